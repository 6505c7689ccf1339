// The machine profile is read from files and the audio layer, never from a shell.
#include "Platform/System/PlatformMachineProfile.h"

#include "../Files/TemporaryFolder.h"

using namespace Platform;
using namespace PlatformTesting;

using PlatformMachineProfile = TemporaryFolder;

// The fixture is only a temporary folder, so the profile is built from small files with known
// contents and the expected lines hold on whatever machine runs the test.
TEST_F(PlatformMachineProfile, HardwareSystemAndSoundDevicesComeFromTheirSources)
{
    // Two "processor" entries give the expected count of 2. Both carry the same model name, so the
    // check does not tell which one the name is taken from.
    writeText(path("cpuinfo"), "processor\t: 0\nmodel name\t: Test CPU 3000\n\nprocessor\t: 1\nmodel name\t: Test CPU 3000\n");
    writeText(path("meminfo"), "MemTotal:       16318480 kB\nMemFree:         1000 kB\n");
    // Only PRETTY_NAME holds "12 (bookworm)", so a profile that took NAME instead would fail the
    // System Version check.
    writeText(path("os-release"), "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    MachineProfileSources sources;
    sources.cpuInfoPath = path("cpuinfo");
    sources.memInfoPath = path("meminfo");
    sources.osReleasePath = path("os-release");
    sources.hasSoundDevices = true;
    sources.soundDevices = {"Built-in Output", "USB Interface"};
    const std::string profile = getMachineProfile(sources);
    // Each text is searched for on its own, except that the two devices share one string and so
    // must be adjacent and in order. The kernel line stops after "Linux " because the rest depends
    // on the running machine.
    for (const char* line : {"Hardware:\n", "    Processor Name: Test CPU 3000\n", "    Number Of Processors: 2\n",
             "    Memory: 16318480 kB\n", "Software:\n", "    System Version: Debian GNU/Linux 12 (bookworm)\n",
             "    Kernel Version: Linux ", "Audio:\n", "    Device: Built-in Output\n    Device: USB Interface\n"})
        EXPECT_NE(profile.find(line), std::string::npos) << line << "\nin\n" << profile;
    // A missing later heading would give npos, the largest value, and pass here; the loop above is
    // what catches it.
    EXPECT_LT(profile.find("Hardware:"), profile.find("Software:"));
    EXPECT_LT(profile.find("Software:"), profile.find("Audio:"));
}

TEST_F(PlatformMachineProfile, UnreadableSourcesLeaveTheirLinesOut)
{
    MachineProfileSources sources;
    sources.cpuInfoPath = path("missing-cpuinfo");
    sources.memInfoPath = path("missing-meminfo");
    sources.osReleasePath = path("missing-os-release");
    // The flag is set but the list stays empty, so a Device line could only come from an invented
    // entry.
    sources.hasSoundDevices = true;
    const std::string profile = getMachineProfile(sources);
    EXPECT_EQ(profile.find("Processor Name"), std::string::npos);
    EXPECT_EQ(profile.find("Memory:"), std::string::npos);
    EXPECT_EQ(profile.find("System Version"), std::string::npos);
    EXPECT_EQ(profile.find("Device:"), std::string::npos);
    EXPECT_NE(profile.find("Kernel Version"), std::string::npos);
}
