/*
 * Wraps single-path Linux calls (statx, utimensat, readlink, realpath) so that failures come back
 * as errno values instead of exceptions. A lookup first examines the path itself, then its target
 * if links are followed, and turns the kernel's record into a FileInfo. The functions share no
 * state.
 */
#include "Platform/Files/PlatformFileInfo.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

namespace Platform {

static double toSeconds(const statx_timestamp& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

static void fill(FileInfo& info, const struct statx& sx)
{
    info.exists = true;
    info.isDirectory = S_ISDIR(sx.stx_mode);
    info.isFile = S_ISREG(sx.stx_mode);
    info.size = std::int64_t(sx.stx_size);
    info.modificationTime = toSeconds(sx.stx_mtime);
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // means nothing.
    info.creationTime = (sx.stx_mask & STATX_BTIME) ? toSeconds(sx.stx_btime) : info.modificationTime;
    info.mode = sx.stx_mode;
    info.userID = sx.stx_uid;
    info.groupID = sx.stx_gid;
    info.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info.inode = sx.stx_ino;
}

FileInfo getFileInfo(const std::string& path, LinkPolicy policy, int* error)
{
    FileInfo info;
    struct statx sx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // The link itself is examined first under either policy, since a following call could not tell
    // that there was one.
    int result = statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx);
    if (result == 0 && S_ISLNK(sx.stx_mode)) {
        info.isSymlink = true;
        if (policy == LinkPolicy::follow)
            result = statx(AT_FDCWD, path.c_str(), 0, mask, &sx);
    }
    // For a dangling link the second call fails, leaving isSymlink true and exists false.
    if (result != 0) {
        if (error)
            *error = errno;
        return info;
    }
    fill(info, sx);
    if (error)
        *error = 0;
    return info;
}

int setModificationTime(const std::string& path, double secondsSinceEpoch)
{
    if (!std::isfinite(secondsSinceEpoch))
        return EINVAL;
    // Rounding down keeps the nanoseconds from being negative before 1970: -1.25 becomes -2 s plus
    // 750000000 ns.
    const double whole = std::floor(secondsSinceEpoch);
    timespec times[2];
    times[0].tv_sec = time_t(whole);
    times[0].tv_nsec = long((secondsSinceEpoch - whole) * 1e9);
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

int readSymbolicLink(const std::string& path, std::string& target)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return errno;
        // readlink cuts long targets silently and adds no terminator, so a full buffer may mean a
        // cut: a length of 256 in 256 bytes is retried with 512.
        if (std::size_t(length) < buffer.size()) {
            target.assign(buffer.data(), std::size_t(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int resolvePath(const std::string& path, std::string& resolved)
{
    // Given a null buffer, realpath allocates the result, which must be freed here.
    char* canonical = realpath(path.c_str(), nullptr);
    if (canonical == nullptr)
        return errno;
    resolved = canonical;
    std::free(canonical);
    return 0;
}

} // namespace Platform
