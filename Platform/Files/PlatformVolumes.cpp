/*
 * Reads the mount table into Volume records, finds the root folder of the volume a path lies on,
 * and measures free space. The table is parsed from any file in the mounts format, while the other
 * two ask the file system directly and do not consult the table.
 */
#include "Platform/Files/PlatformVolumes.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformPaths.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace Platform {

// The mounts file writes space, tab, newline and backslash in names as three octal digits.
static std::string unescapeMountField(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow the backslash, otherwise it is copied as it stands.
        // "My\040Disk" gives 0*64 + 4*8 + 0 = 32, a space: "My Disk".
        if (field[i] == '\\' && i + 3 < field.size()
            && field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

static bool isSystemFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 24> types = {
        "proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "securityfs", "debugfs",
        "tracefs", "mqueue", "hugetlbfs", "pstore", "bpf", "configfs", "fusectl", "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "ramfs", "nfsd", "fuse.gvfsd-fuse"};
    for (const auto candidate : types)
        if (candidate == type)
            return true;
    return false;
}

std::vector<Volume> getMountedVolumes() { return readMountTable("/proc/self/mounts"); }

std::vector<Volume> readMountTable(const std::string& mountsFile)
{
    std::vector<Volume> volumes;
    std::ifstream mounts(mountsFile);
    std::string line;
    while (std::getline(mounts, line)) {
        // The line is split at white space before the escapes are undone; the other way round, a
        // space in a mount point would cut the name in two. Lines with fewer than three fields are
        // skipped.
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        Volume volume;
        volume.device = unescapeMountField(device);
        volume.mountPoint = unescapeMountField(mountPoint);
        volume.fileSystemType = type;
        volume.isSystem = isSystemFileSystem(type);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

int getVolumeRoot(const std::string& path, std::string& mountPoint)
{
    std::string current;
    // Links are resolved first, since climbing by name from a link would lead through the folders
    // around the link instead of those around its target.
    if (const int error = resolvePath(path, current); error != 0)
        return error;
    struct stat st;
    if (stat(current.c_str(), &st) != 0)
        return errno;
    // Kept apart because the loop reuses st for each parent. The climb ends at "/", at a parent on
    // another device, or at one that cannot be examined.
    const dev_t device = st.st_dev;
    while (current != "/") {
        const std::string parent = getParentPath(current);
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        current = parent;
    }
    mountPoint = current;
    return 0;
}

int getFreeSpace(const std::string& path, std::int64_t& bytes)
{
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0)
        return errno;
    // f_bavail counts units of f_frsize: 1000 free units of 4096 are 4,096,000 bytes. Both are
    // widened before multiplying, so the product is formed in 64 bits.
    bytes = std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize);
    return 0;
}

} // namespace Platform
