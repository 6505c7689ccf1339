// String helpers for POSIX paths that the file layer shares; nothing here touches the disk
// except makeAbsolutePath, which reads the current directory.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// "/a" + "b" gives "/a/b"; a folder that already ends in '/' (such as "/") gets no second one.
std::string joinPath(std::string_view folder, std::string_view name);

// The enclosing folder, trailing slashes ignored: "/a/b" gives "/a", "/a" gives "/",
// "/" gives "/", and a bare name gives ".".
std::string getParentPath(std::string_view path);

// The last component, trailing slashes ignored: "/a/b/" gives "b"; "/" and "" give "".
std::string_view getLastPathComponent(std::string_view path);

// A relative path put in front of the current directory; no link is resolved and no
// "." or ".." removed, so the answer names the same file as the question.
std::string makeAbsolutePath(std::string_view path);

} // namespace Platform
