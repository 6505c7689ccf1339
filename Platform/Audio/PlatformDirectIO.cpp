/*
 * Loads the DirectIO driver wrapper at run time and binds the functions the program calls.
 * loadDirectIOWrapper first checks that the file exists, then loads it, then looks up every name
 * of the table, and only after that fills the caller's function table. Each step that fails has a
 * result of its own, so the caller can tell a wrapper that is not installed from one that cannot
 * be loaded or lacks an entry point.
 */
#include "Platform/Audio/PlatformDirectIO.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace Platform {

// The entry points a wrapper must export to be accepted. The list is longer than the set bound
// below: a library that lacks one of the others is refused too. A name bound below must also stand
// here, since this list is what guarantees that its lookup succeeds. The array size is written
// out, so it has to change with the list; a size too large would leave null names at the end.
const char* const kDirectIOEntryPointNames[65] = {"KTIODriverInit", "KTIODriverClose", "KTIODriverReset",
    "KTIODriverGetVersion", "KTIODriverFindDevices", "KTIODriverGetDeviceOptions", "KTIODriverGetNumInputChannels",
    "KTIODriverGetNumOutputChannels", "KTIODriverGetInputChannelOptions", "KTIODriverGetOutputChannelOptions",
    "KTIODriverGetNumInputStreams", "KTIODriverGetNumOutputStreams", "KTIODriverGetBufferOptions",
    "KTIODriverSetInputStreamDataFormat", "KTIODriverSetOutputStreamDataFormat", "KTIODriverGetInputStreamDataFormat",
    "KTIODriverGetOutputStreamDataFormat", "KTDirectIOGetInputStreamBuffer", "KTDirectIOGetOutputStreamBuffer",
    "KTIODriverSetDefaultStreamFormat", "KTIODriverAcquireDevice", "KTIODriverReleaseDevice",
    "KTIODriverGetSampleRate", "KTIODriverSetSampleRate", "KTIODriverSetPeripheralValue",
    "KTIODriverGetPeripheralValue", "KTIODriverGetSyncMode", "KTIODriverSetSyncMode", "KTIODriverEnableInputStream",
    "KTIODriverEnableOutputStream", "KTIODriverDisableInputStream", "KTIODriverDisableOutputStream",
    "KTIODriverGetPosition", "KTIODriverHardwareSetup", "KTIODriverPrime", "KTIODriverStart", "KTIODriverStop",
    "KTIODriverDePrime", "KTIODriverSetGlobalByteOrder", "KTIODriverGetGlobalByteOrder",
    "KTIODriverResetUSDCounterAndLocalTime", "KTIODriverOpenSerialPort", "KTIODriverCloseSerialPort",
    "KTIODriverConfigureAsychronousSerialPort", "KTIODriverSetupSerialTransmitRequest",
    "KTIODriverGetSerialTransmitRequestStatus", "KTIODriverAbortSerialTransmitRequest",
    "KTIODriverSetupSerialReceiveRequest", "KTIODriverGetSerialReceiveRequestStatus",
    "KTIODriverAbortSerialReceiveRequest", "KTIODriverFlushSerialRxHardware", "KTIODriverClearAllSerialRxData",
    "KTIODriverPreAllocateBuffers", "KTIODriverReleasePreAllocatedBuffers", "KTIODriverGetContiguousMemRequirements",
    "KTIODriverPrimeDevice", "KTIODriverStartDevice", "KTIODriverStopDevice", "KTIODriverDePrimeDevice",
    "KTIODriverGetPerformanceStats", "KTIODriverSetMonitorMixerGain", "KTIODriverGetMonitorMixerGain",
    "KTIODriverSetMonitorMixerBank", "KTIODriverGetMonitorMixerBank", "KTIODriverSetAudioCallbackProc"};

// The functions pointer must not be null. The table behind it is written only when the result is
// DirectIOLoaded, and missing is written only when it is DirectIOEntryPointMissing.
DirectIOLoadResult loadDirectIOWrapper(const std::string& path, DirectIOFunctions* functions, std::string* missing)
{
    struct stat info = {};
    // stat follows symbolic links, so a link to a regular file is accepted, while a folder or a
    // dangling link counts as not installed.
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return DirectIONotInstalled;
    // Kept for the life of the process, as the driver's callbacks may run until exit.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's undefined functions during the load, so an unmet dependency
    // shows up here and not in the middle of a later driver call. RTLD_LOCAL keeps its symbols out
    // of the lookup of libraries loaded afterwards, which is why they are fetched through the
    // handle.
    if (!library)
        return DirectIOCannotLoad;
    for (const char* name : kDirectIOEntryPointNames)
        if (!dlsym(library, name)) {
            // The search stops at the first absent name in table order, so only that one is
            // reported, even if more are absent. A caller that does not want the name passes null.
            if (missing)
                *missing = name;
            // The library can be unloaded here because no pointer into it has been handed out and
            // no driver function has been called yet.
            dlclose(library);
            return DirectIOEntryPointMissing;
        }
    auto find = [library](const char* name) { return dlsym(library, name); };
// dlsym returns an object pointer, which C++ does not convert implicitly to a function pointer.
// Writing it through a void** lets one macro serve fields of different signatures. The compiler
// therefore cannot check that field and name belong together, so each pair below has to be matched
// by hand.
#define KT_DIRECTIO_BIND(field, name) *reinterpret_cast<void**>(&functions->field) = find(name)
    KT_DIRECTIO_BIND(init, "KTIODriverInit");
    KT_DIRECTIO_BIND(close, "KTIODriverClose");
    KT_DIRECTIO_BIND(findDevices, "KTIODriverFindDevices");
    KT_DIRECTIO_BIND(getBufferOptions, "KTIODriverGetBufferOptions");
    KT_DIRECTIO_BIND(acquireDevice, "KTIODriverAcquireDevice");
    KT_DIRECTIO_BIND(releaseDevice, "KTIODriverReleaseDevice");
    KT_DIRECTIO_BIND(setDefaultStreamFormat, "KTIODriverSetDefaultStreamFormat");
    KT_DIRECTIO_BIND(getNumOutputChannels, "KTIODriverGetNumOutputChannels");
    KT_DIRECTIO_BIND(getNumOutputStreams, "KTIODriverGetNumOutputStreams");
    KT_DIRECTIO_BIND(getNumInputChannels, "KTIODriverGetNumInputChannels");
    KT_DIRECTIO_BIND(getNumInputStreams, "KTIODriverGetNumInputStreams");
    KT_DIRECTIO_BIND(setSampleRate, "KTIODriverSetSampleRate");
    KT_DIRECTIO_BIND(getSampleRate, "KTIODriverGetSampleRate");
    KT_DIRECTIO_BIND(enableOutputStream, "KTIODriverEnableOutputStream");
    KT_DIRECTIO_BIND(enableInputStream, "KTIODriverEnableInputStream");
    KT_DIRECTIO_BIND(disableOutputStream, "KTIODriverDisableOutputStream");
    KT_DIRECTIO_BIND(disableInputStream, "KTIODriverDisableInputStream");
    KT_DIRECTIO_BIND(setOutputStreamDataFormat, "KTIODriverSetOutputStreamDataFormat");
    KT_DIRECTIO_BIND(setInputStreamDataFormat, "KTIODriverSetInputStreamDataFormat");
    KT_DIRECTIO_BIND(setAudioCallbackProc, "KTIODriverSetAudioCallbackProc");
    KT_DIRECTIO_BIND(prime, "KTIODriverPrime");
    KT_DIRECTIO_BIND(start, "KTIODriverStart");
    KT_DIRECTIO_BIND(stop, "KTIODriverStop");
    KT_DIRECTIO_BIND(dePrime, "KTIODriverDePrime");
    KT_DIRECTIO_BIND(hardwareSetup, "KTIODriverHardwareSetup");
#undef KT_DIRECTIO_BIND
    // The handle is not returned, so the caller has no means to close the library through it.
    return DirectIOLoaded;
}

} // namespace Platform
