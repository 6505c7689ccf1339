// The DirectIO driver wrapper: a shared library, present only where
// high-end audio hardware is installed, that exports the driver's entry
// points under names of its own ("KTIODriverInit", ...). Our interface to it:
// the calls, the stream records the driver's callback receives, and a loader
// that answers "not available" when no wrapper is installed.
//
//     Platform::DirectIOFunctions functions;
//     if (Platform::loadDirectIOWrapper(path, &functions, &missing) == Platform::DirectIOLoaded)
//         functions.init();
//
// Every entry point answers 0 for success or a DirectIO error code (-6001 to -6050, -7000).
//
// Threads: load once on the main thread; the callback runs on the driver's thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// One stream of a callback: its buffer, frame count and sample format
// (0 16-bit, 1 24-bit packed big-endian, 2 32-bit integer, 3 32-bit float,
// 4 64-bit float).
struct DirectIOStream {
    void* buffer;
    int32_t frameCount;
    int32_t format;
};

struct DirectIOAudioParameterBlock {
    void* refCon;
    int32_t outputStreamCount;
    DirectIOStream* outputStreams;
    int32_t inputStreamCount;
    DirectIOStream* inputStreams;
};

using DirectIOCallback = int16_t (*)(DirectIOAudioParameterBlock* block);
using DirectIOEntry = int16_t (*)();

struct DirectIOFunctions {
    int16_t (*init)();
    int16_t (*close)();
    int16_t (*findDevices)(uint32_t* mask);
    int16_t (*getBufferOptions)(int32_t device, int32_t* minimum, int32_t* maximum, int32_t* preferred,
        int32_t* granularity);
    int16_t (*acquireDevice)(int32_t device, int32_t requested, int32_t* granted);
    int16_t (*releaseDevice)(int32_t device);
    int16_t (*setDefaultStreamFormat)(int32_t device, int32_t format);
    int16_t (*getNumOutputChannels)(int32_t device, int32_t* count);
    int16_t (*getNumOutputStreams)(int32_t device, int32_t* count);
    int16_t (*getNumInputChannels)(int32_t device, int32_t* count);
    int16_t (*getNumInputStreams)(int32_t device, int32_t* count);
    int16_t (*setSampleRate)(int32_t device, double rate);
    int16_t (*getSampleRate)(int32_t device, double* rate);
    int16_t (*enableOutputStream)(int32_t device, int32_t stream);
    int16_t (*enableInputStream)(int32_t device, int32_t stream);
    int16_t (*disableOutputStream)(int32_t device, int32_t stream);
    int16_t (*disableInputStream)(int32_t device, int32_t stream);
    int16_t (*setOutputStreamDataFormat)(int32_t device, int32_t stream, int32_t format);
    int16_t (*setInputStreamDataFormat)(int32_t device, int32_t stream, int32_t format);
    int16_t (*setAudioCallbackProc)(int32_t device, DirectIOCallback callback, void* refCon);
    int16_t (*prime)();
    int16_t (*start)();
    int16_t (*stop)();
    int16_t (*dePrime)();
    int16_t (*hardwareSetup)(int32_t* device);
};

// The names of all 65 entry points a wrapper must export.
extern const char* const kDirectIOEntryPointNames[65];

enum DirectIOLoadResult {
    DirectIOLoaded = 0,
    // No wrapper at the path: DirectIO is not available, nothing to report.
    DirectIONotInstalled,
    // A file that is not a loadable library.
    DirectIOCannotLoad,
    // An entry point is missing; its name is in missing.
    DirectIOEntryPointMissing,
};

DirectIOLoadResult loadDirectIOWrapper(const std::string& path, DirectIOFunctions* functions, std::string* missing);

} // namespace Platform
