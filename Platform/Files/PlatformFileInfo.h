// What the file system knows about one path (kind, 64-bit size, dates, owner), read in one
// call, plus the few single-path queries and changes that go with it.
//
//     const auto info = Platform::getFileInfo("/home/me/Song.wav");
//     if (info.isFile) total += info.size;
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// Whether a symbolic link at the end of the path is looked through (stat) or described
// itself (lstat). Walks over trees always use noFollow.
enum class LinkPolicy { follow, noFollow };

struct FileInfo {
    bool exists = false;      // the path names something (its target, when following)
    bool isDirectory = false;
    bool isFile = false;      // a regular file
    bool isSymlink = false;   // the path itself is a link, under either policy
    std::int64_t size = 0;
    double modificationTime = 0.0; // seconds since the Unix epoch, UTC
    // Birth time where the file system records one; otherwise the modification time, so
    // that a creation date is never later than the modification date.
    double creationTime = 0.0;
    std::uint32_t mode = 0;   // st_mode: file-type and permission bits
    std::uint32_t userID = 0;
    std::uint32_t groupID = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// A record with exists == false when the path names nothing; error (optional) receives 0 or
// the errno. A dangling link followed answers exists == false with isSymlink == true.
FileInfo getFileInfo(const std::string& path, LinkPolicy policy = LinkPolicy::follow,
                     int* error = nullptr);

// Sets the modification (and access) time; answers 0 or an errno. Linux offers no way to set a
// birth time, so there is no counterpart for the creation time.
int setModificationTime(const std::string& path, double secondsSinceEpoch);

// The text stored in a symbolic link, unresolved.
int readSymbolicLink(const std::string& path, std::string& target);

// The canonical absolute path with every link resolved; the path must exist.
int resolvePath(const std::string& path, std::string& resolved);

} // namespace Platform
