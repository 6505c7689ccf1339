/*
 * Splits and joins POSIX paths as plain text, with trailing slashes trimmed the same way for
 * parent and last component, so the two agree on where a path divides. makeAbsolutePath puts the
 * current directory in front through joinPath.
 */
#include "Platform/Files/PlatformPaths.h"

#include <unistd.h>

#include <vector>

namespace Platform {

static std::string_view trimTrailingSlashes(std::string_view path)
{
    // Stops at one character so the root survives: "/a//" becomes "/a", but "//" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string getParentPath(std::string_view path)
{
    path = trimTrailingSlashes(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    // Trimmed again for doubled slashes: "/a//b" is cut to "/a/" and then gives "/a".
    return std::string(trimTrailingSlashes(path.substr(0, slash)));
}

std::string_view getLastPathComponent(std::string_view path)
{
    path = trimTrailingSlashes(path);
    if (path == "/")
        return {};
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string makeAbsolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer is too short and is doubled; any other failure gives the path
        // back still relative.
        if (errno != ERANGE)
            return std::string(path);
        buffer.resize(buffer.size() * 2);
    }
    return path.empty() ? std::string(buffer.data()) : joinPath(buffer.data(), path);
}

} // namespace Platform
