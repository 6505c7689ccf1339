/*
 * Turns a library path into a filled table of function pointers, and packs MIDI messages into
 * event blocks. Loading checks the path, opens the library, then looks up the entry points into a
 * local table that reaches the caller only when complete. The library handle is not handed back,
 * so nothing outside can unload it.
 */
#include "Platform/Processes/PlatformReWireMixer.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace Platform {

ReWireLoadResult loadReWireMixerLibrary(const std::string& path, ReWireMixerFunctions* functions, std::string* missing)
{
    struct stat info = {};
    // A missing file or a folder counts as not installed, which keeps an absent library apart from
    // one that is there but fails to open.
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReWireNotInstalled;
    // RTLD_NOW resolves the library's own undefined functions here, so a broken one fails at load
    // and not in the middle of a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return ReWireCannotLoad;
    ReWireMixerFunctions found = {};
    struct Entry {
        const char* name;
        void** field;
    };
    const Entry entries[] = {
        {"KTReWireOpenMixer", reinterpret_cast<void**>(&found.openMixer)},
        {"KTReWireIsCloseMixerOK", reinterpret_cast<void**>(&found.isCloseMixerOK)},
        {"KTReWireCloseMixer", reinterpret_cast<void**>(&found.closeMixer)},
        {"KTReWireGetDeviceCount", reinterpret_cast<void**>(&found.getDeviceCount)},
        {"KTReWireGetDeviceInfo", reinterpret_cast<void**>(&found.getDeviceInfo)},
        {"KTReWireOpenDevice", reinterpret_cast<void**>(&found.openDevice)},
        {"KTReWireIsCloseDeviceOK", reinterpret_cast<void**>(&found.isCloseDeviceOK)},
        {"KTReWireCloseDevice", reinterpret_cast<void**>(&found.closeDevice)},
        {"KTReWireDriveAudio", reinterpret_cast<void**>(&found.driveAudio)},
        {"KTReWireIdle", reinterpret_cast<void**>(&found.idle)},
        {"KTReWireSetAudioInfo", reinterpret_cast<void**>(&found.setAudioInfo)},
        {"KTReWireGetEventInfo", reinterpret_cast<void**>(&found.getEventInfo)},
        {"KTReWireGetEventBusInfo", reinterpret_cast<void**>(&found.getEventBusInfo)},
        {"KTReWireGetEventChannelInfo", reinterpret_cast<void**>(&found.getEventChannelInfo)},
        {"KTReWireIsPanelAppLaunched", reinterpret_cast<void**>(&found.isPanelAppLaunched)},
        {"KTReWireLaunchPanelApp", reinterpret_cast<void**>(&found.launchPanelApp)},
        {"KTReWireQuitPanelApp", reinterpret_cast<void**>(&found.quitPanelApp)},
    };
    // The first name not found, in table order, ends the search; the caller's table is then still
    // untouched, so closing the library leaves it no dangling pointers.
    for (const Entry& entry : entries) {
        *entry.field = dlsym(library, entry.name);
        if (!*entry.field) {
            if (missing)
                *missing = entry.name;
            dlclose(library);
            return ReWireEntryPointMissing;
        }
    }
    // Kept for the life of the process: devices may call back until exit.
    *functions = found;
    return ReWireLoaded;
}

ReWireEvent makeReWireMidiEvent(int32_t frameOffset, int32_t target, uint8_t status, uint8_t data1, uint8_t data2)
{
    // The target arrives already packed: bus 2, channel 3 is (2 << 4) | 3 = 35. Frame 64, status
    // 0x90, data 60 and 100 give the words 64, 35, 144, 60, 100.
    return ReWireEvent{kReWireMidiEvent, {frameOffset, target, status, data1, data2}};
}

} // namespace Platform
