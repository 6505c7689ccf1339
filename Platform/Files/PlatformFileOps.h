// Creating, removing, renaming, moving, copying and listing files and folders. Every operation
// keeps a file's type, creator and resource fork with it, and no walk over a tree follows a
// symbolic link: a link is removed, copied or counted as the link it is, so a link can never
// lead a walk out of its tree or round a loop. Each answers 0 or an errno.
//
//     std::vector<Platform::DirectoryEntry> entries;
//     if (Platform::listDirectory(folder, entries) == 0)
//         for (const auto& entry : entries) ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class EntryKind { file, directory, symlink, other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::other; // of the entry itself; a link is a symlink whatever it points at
};

// ------------------------------------------------------------------ creating
// An empty regular file; EEXIST when the name is taken.
int createFile(const std::string& path);
int createDirectory(const std::string& path);
// Every missing folder along the path; 0 when it already is a folder, ENOTDIR when a file is in the way.
int createDirectoryPath(const std::string& path);

// ------------------------------------------------------------------ removing
// One file, link or empty folder.
int removeEntry(const std::string& path);
// A folder and all it holds, or one file or link.
int removeTree(const std::string& path);

// ------------------------------------------------------------------ renaming and moving
// rename(2): replaces a file at 'to'; EXDEV when the two are on different devices.
int renameEntry(const std::string& from, const std::string& to);
// A rename, or across devices a copy followed by removing the original. When the copy fails
// the original stays and what was copied is removed.
int moveEntry(const std::string& from, const std::string& to);

// ------------------------------------------------------------------ copying
// One file's data (a link at 'from' is read through), its permission bits, modification
// time, type, creator and resource fork. An existing file at 'to' is replaced only once the
// copy is complete.
int copyFile(const std::string& from, const std::string& to);
// A file, a link (as a link) or a folder with everything in it. An existing folder at 'to' is
// merged into; copying a folder into itself is EINVAL.
int copyTree(const std::string& from, const std::string& to);

// ------------------------------------------------------------------ reading folders
// Every entry but "." and ".." and the file layer's own side files, in the order the file
// system delivers them (callers sort when they show them).
int listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);
// The data size of all regular files in a tree; links add nothing.
int getTreeSize(const std::string& path, std::int64_t& bytes);

} // namespace Platform
