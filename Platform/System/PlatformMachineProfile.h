// The machine profile that bug reports and test plans carry: processor and
// memory from the proc file system, the system from os-release and uname, and
// the sound devices the audio layer lists. Everything is read directly; no
// shell runs and no temporary file is written.
//
//     std::string profile = Platform::getMachineProfile();
//
// Threads: any; the audio layer's device list is asked on the calling thread,
// so call it where the audio system may be used (the main thread).
#pragma once

#include <string>
#include <vector>

namespace Platform {

// Where the profile reads from; tests point these at fixtures.
struct MachineProfileSources {
    std::string cpuInfoPath = "/proc/cpuinfo";
    std::string memInfoPath = "/proc/meminfo";
    std::string osReleasePath = "/etc/os-release";
    // Read from the audio layer's default system when not given.
    bool hasSoundDevices = false;
    std::vector<std::string> soundDevices;
};

// Lines of "Key: value" under the headings "Hardware:", "Software:" and
// "Audio:"; a source that cannot be read leaves its lines out.
std::string getMachineProfile(const MachineProfileSources& sources = MachineProfileSources());

} // namespace Platform
