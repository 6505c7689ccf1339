/*
 * Checks how a mount table is read and how a folder is traced to its volume and free space, once
 * with a written table whose outcome is fixed and otherwise against the running system. The
 * fixture adds nothing to TemporaryFolder, which supplies the fresh folder in root and the path()
 * helper.
 */
#include "Platform/Files/PlatformVolumes.h"

#include "TemporaryFolder.h"

#include <algorithm>
#include <sys/statvfs.h>

using namespace Platform;
using namespace PlatformTesting;

class PlatformVolumes : public TemporaryFolder {};

TEST_F(PlatformVolumes, MountTableNamesAreUnescapedAndSystemVolumesMarked)
{
    // In the written file \040 is the octal escape for a space and \134 the one for a backslash.
    // Five lines give four volumes, as the one without fields is skipped.
    writeText(path("mounts"),
              "/dev/sda1 / ext4 rw,relatime 0 0\n"
              "proc /proc proc rw,nosuid 0 0\n"
              "/dev/sdb1 /media/My\\040Disk\\134x vfat rw 0 0\n"
              "garbage\n"
              "tmpfs /tmp tmpfs rw 0 0\n");
    const auto volumes = readMountTable(path("mounts"));
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_FALSE(volumes[0].isSystem);
    EXPECT_TRUE(volumes[1].isSystem);
    EXPECT_EQ(volumes[2].mountPoint, "/media/My Disk\\x");
    EXPECT_EQ(volumes[2].device, "/dev/sdb1");
    EXPECT_EQ(volumes[2].fileSystemType, "vfat");
    EXPECT_FALSE(volumes[3].isSystem);
    EXPECT_TRUE(readMountTable(path("absent")).empty());
}

TEST_F(PlatformVolumes, VolumeRootOfAFolderIsAMountedVolume)
{
    std::string top;
    ASSERT_EQ(getVolumeRoot(root, top), 0);
    const auto volumes = getMountedVolumes();
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.mountPoint == top; })) << top;
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(), [](const Volume& v) { return v.mountPoint == "/"; }));
    EXPECT_EQ(getVolumeRoot(path("missing"), top), ENOENT);
}

TEST_F(PlatformVolumes, FreeSpaceIsTheVolumesOwnFigure)
{
    std::int64_t bytes = -1;
    ASSERT_EQ(getFreeSpace(root, bytes), 0);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(root.c_str(), &vfs), 0);
    EXPECT_GE(bytes, 0);
    // The bound is the volume's total size, because free space can change between the two calls
    // and an exact figure could not be compared.
    EXPECT_LE(bytes, std::int64_t(vfs.f_blocks) * std::int64_t(vfs.f_frsize));
    EXPECT_EQ(getFreeSpace(path("missing"), bytes), ENOENT);
}
