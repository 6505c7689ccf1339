// The mounted volumes, as the kernel lists them, and the space left on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct Volume {
    std::string mountPoint;
    std::string device;
    std::string fileSystemType;
    // Kernel and pseudo file systems (proc, sysfs, cgroup, ...) that hold no user files;
    // a volume list shown to the user leaves them out.
    bool isSystem = false;
};

// From /proc/self/mounts, in mount order (the root first); empty when it cannot be read.
std::vector<Volume> getMountedVolumes();
// The same from a file in the mounts format (fstab-like lines, octal escapes in names).
std::vector<Volume> readMountTable(const std::string& mountsFile);

// The mount point of the volume that holds the path: the highest folder above it on the
// same device. The path must exist.
int getVolumeRoot(const std::string& path, std::string& mountPoint);

// Bytes an unprivileged process may still write on the path's volume (statvfs f_bavail).
int getFreeSpace(const std::string& path, std::int64_t& bytes);

} // namespace Platform
