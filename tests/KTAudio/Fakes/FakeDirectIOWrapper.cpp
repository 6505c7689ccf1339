// A DirectIO wrapper for the tests: every entry point the device resolves,
// one device with two streams each way, and a driver thread of its own that
// calls the device back. The tests steer it through the FakeDirectIO calls.
#include "Platform/Audio/PlatformDirectIO.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kStreams = 2;
// Matches the largest buffer KTIODriverGetBufferOptions offers. At four bytes a frame each stream
// gets 16384 bytes, so a device acquired within the offered range fits.
constexpr int kMaxFrames = 4096;

Platform::DirectIOCallback gCallback = nullptr;
void* gRefCon = nullptr;
// No format from zero up equals -1, so until a setup names one KTIODriverSetDefaultStreamFormat
// accepts them.
int gRefusedFormat = -1;
double gHardwareRate = 44100.0;
int gFrames = 256;
int gOutputFormat = 3;
int gInputFormat = 3;
int gCallbacksPerStart = 3;
uint32_t gMask = 1;
int32_t gSetupNumber = 0;
// Atomic because the driver thread writes these two while the test thread may be reading them.
std::atomic<int> gCallbackCount{0};
std::atomic<int> gLastResult{0};
// Holds at most one run. Assigning to a std::thread that is still joinable ends the process, so a
// run has to be joined before the next drive().
std::thread gDriverThread;
unsigned char gOutput[kStreams][kMaxFrames * 4];
unsigned char gInput[kStreams][kMaxFrames * 4];

void callOnce()
{
    Platform::DirectIOStream outputs[kStreams];
    Platform::DirectIOStream inputs[kStreams];
    for (int i = 0; i < kStreams; ++i) {
        // The whole buffer is refilled before the callback, so bytes it leaves unwritten still
        // read 0xAB and can be told from silence, which is zeros.
        std::memset(gOutput[i], 0xAB, sizeof gOutput[i]);
        outputs[i] = {gOutput[i], gFrames, gOutputFormat};
        inputs[i] = {gInput[i], gFrames, gInputFormat};
    }
    // The stream arrays live on this stack frame, so the callback may use them only until it
    // returns.
    Platform::DirectIOAudioParameterBlock block = {gRefCon, kStreams, outputs, kStreams, inputs};
    // Without a callback the result is 0 and the round still counts. The result is stored before
    // the count goes up, so whoever sees the new count also sees a result at least that recent.
    gLastResult.store(gCallback ? gCallback(&block) : 0);
    gCallbackCount.fetch_add(1);
}

// Returns while the callbacks may still be running. The count is captured by value because this
// call's frame can be gone before the thread reads it.
void drive(int count)
{
    gDriverThread = std::thread([count] {
        for (int i = 0; i < count; ++i)
            callOnce();
    });
}

} // namespace

extern "C" {

// The tests' controls.
void FakeDirectIOSetUp(int refusedFormat, double hardwareRate, int callbacksPerStart, uint32_t mask)
{
    // Only these settings and the callback count start afresh: the registered callback, the frame
    // count, the stream formats and the last result carry over from earlier use.
    gRefusedFormat = refusedFormat;
    gHardwareRate = hardwareRate;
    gCallbacksPerStart = callbacksPerStart;
    gMask = mask;
    gCallbackCount.store(0);
    // Input stream i holds the value (i + 1) / 4 in its format, set by the device's choice.
    for (int i = 0; i < kStreams; ++i)
        for (int k = 0; k < kMaxFrames; ++k) {
            // Stream 0 holds 0.25 and stream 1 holds 0.5, stored as the host's own float bytes.
            const float value = float(i + 1) / 4.0f;
            std::memcpy(gInput[i] + 4 * k, &value, 4);
        }
}
void FakeDirectIOSetHardwareSetupNumber(int32_t number) { gSetupNumber = number; }
int FakeDirectIOCallbackCount() { return gCallbackCount.load(); }
int FakeDirectIOLastResult() { return gLastResult.load(); }
// Points into the live buffer, which the next callback refills. Read it once the driver thread is
// joined, after KTIODriverStop or FakeDirectIOCallFromDriverThread.
const unsigned char* FakeDirectIOOutput(int stream) { return gOutput[stream]; }
void FakeDirectIOSetOutputFormat(int format) { gOutputFormat = format; }
void FakeDirectIOCallFromDriverThread(int count)
{
    // Joining at once makes the call synchronous: the callbacks run on another thread than the
    // caller's, yet all have finished on return.
    drive(count);
    gDriverThread.join();
}

int16_t KTIODriverInit() { return 0; }
int16_t KTIODriverClose() { return 0; }
int16_t KTIODriverFindDevices(uint32_t* mask) { *mask = gMask; return 0; }
int16_t KTIODriverGetBufferOptions(int32_t, int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity)
{
    *minimum = 64;
    *maximum = 4096;
    *preferred = 256;
    *granularity = 32;
    return 0;
}
int16_t KTIODriverAcquireDevice(int32_t, int32_t requested, int32_t* granted)
{
    *granted = requested;
    // The request is granted unchanged and becomes the frame count of both directions in later
    // callbacks.
    gFrames = requested;
    return 0;
}
int16_t KTIODriverReleaseDevice(int32_t) { return 0; }
int16_t KTIODriverSetDefaultStreamFormat(int32_t, int32_t format) { return format == gRefusedFormat ? -6030 : 0; }
// As many channels as streams, so each stream carries one channel and a frame is a single sample.
int16_t KTIODriverGetNumOutputChannels(int32_t, int32_t* count) { *count = kStreams; return 0; }
int16_t KTIODriverGetNumOutputStreams(int32_t, int32_t* count) { *count = kStreams; return 0; }
int16_t KTIODriverGetNumInputChannels(int32_t, int32_t* count) { *count = kStreams; return 0; }
int16_t KTIODriverGetNumInputStreams(int32_t, int32_t* count) { *count = kStreams; return 0; }
int16_t KTIODriverSetSampleRate(int32_t, double) { return 0; }
// Reports the rate the test chose, whatever KTIODriverSetSampleRate was given, so a test can
// present hardware that runs at another rate than the one asked for.
int16_t KTIODriverGetSampleRate(int32_t, double* rate) { *rate = gHardwareRate; return 0; }
int16_t KTIODriverEnableOutputStream(int32_t, int32_t) { return 0; }
int16_t KTIODriverEnableInputStream(int32_t, int32_t) { return 0; }
int16_t KTIODriverDisableOutputStream(int32_t, int32_t) { return 0; }
int16_t KTIODriverDisableInputStream(int32_t, int32_t) { return 0; }
// One format serves both output streams, as the stream number is ignored.
// FakeDirectIOSetOutputFormat writes the same variable, so the later call wins.
int16_t KTIODriverSetOutputStreamDataFormat(int32_t, int32_t, int32_t format) { gOutputFormat = format; return 0; }
int16_t KTIODriverSetInputStreamDataFormat(int32_t, int32_t, int32_t format) { gInputFormat = format; return 0; }
int16_t KTIODriverSetAudioCallbackProc(int32_t, Platform::DirectIOCallback callback, void* refCon)
{
    // Neither is locked. They must be in place before drive() creates the thread, and that
    // creation makes them visible to it.
    gCallback = callback;
    gRefCon = refCon;
    return 0;
}
// Priming asks for one buffer, which the device fills with silence.
int16_t KTIODriverPrime()
{
    // The one callback is over before this returns. With the default of three per start, priming,
    // starting and stopping give a count of 1 + 3 = 4.
    FakeDirectIOCallFromDriverThread(1);
    return 0;
}
int16_t KTIODriverStart()
{
    // Returns without waiting, so the callbacks overlap whatever the caller does next, until
    // KTIODriverStop joins them.
    drive(gCallbacksPerStart);
    return 0;
}
int16_t KTIODriverStop()
{
    // Waits for the remaining callbacks and cuts none short. The test lets a stop without a start,
    // or a second stop, pass, where join() would throw.
    if (gDriverThread.joinable())
        gDriverThread.join();
    return 0;
}
int16_t KTIODriverDePrime() { return 0; }
int16_t KTIODriverHardwareSetup(int32_t* device)
{
    *device = gSetupNumber;
    return 0;
}

// Under C linkage the name carries no parameter types, so a lookup by name finds these stubs. They
// report success and leave a caller's output arguments as they were.
#define FAKE_DIRECTIO_UNUSED(name) \
    int16_t name() { return 0; }
FAKE_DIRECTIO_UNUSED(KTIODriverReset)
FAKE_DIRECTIO_UNUSED(KTIODriverGetVersion)
FAKE_DIRECTIO_UNUSED(KTIODriverGetDeviceOptions)
FAKE_DIRECTIO_UNUSED(KTIODriverGetInputChannelOptions)
FAKE_DIRECTIO_UNUSED(KTIODriverGetOutputChannelOptions)
FAKE_DIRECTIO_UNUSED(KTIODriverGetInputStreamDataFormat)
FAKE_DIRECTIO_UNUSED(KTIODriverGetOutputStreamDataFormat)
FAKE_DIRECTIO_UNUSED(KTDirectIOGetInputStreamBuffer)
FAKE_DIRECTIO_UNUSED(KTDirectIOGetOutputStreamBuffer)
FAKE_DIRECTIO_UNUSED(KTIODriverSetPeripheralValue)
FAKE_DIRECTIO_UNUSED(KTIODriverGetPeripheralValue)
FAKE_DIRECTIO_UNUSED(KTIODriverGetSyncMode)
FAKE_DIRECTIO_UNUSED(KTIODriverSetSyncMode)
FAKE_DIRECTIO_UNUSED(KTIODriverGetPosition)
FAKE_DIRECTIO_UNUSED(KTIODriverSetGlobalByteOrder)
FAKE_DIRECTIO_UNUSED(KTIODriverGetGlobalByteOrder)
FAKE_DIRECTIO_UNUSED(KTIODriverResetUSDCounterAndLocalTime)
FAKE_DIRECTIO_UNUSED(KTIODriverOpenSerialPort)
FAKE_DIRECTIO_UNUSED(KTIODriverCloseSerialPort)
FAKE_DIRECTIO_UNUSED(KTIODriverConfigureAsychronousSerialPort)
FAKE_DIRECTIO_UNUSED(KTIODriverSetupSerialTransmitRequest)
FAKE_DIRECTIO_UNUSED(KTIODriverGetSerialTransmitRequestStatus)
FAKE_DIRECTIO_UNUSED(KTIODriverAbortSerialTransmitRequest)
FAKE_DIRECTIO_UNUSED(KTIODriverSetupSerialReceiveRequest)
FAKE_DIRECTIO_UNUSED(KTIODriverGetSerialReceiveRequestStatus)
FAKE_DIRECTIO_UNUSED(KTIODriverAbortSerialReceiveRequest)
FAKE_DIRECTIO_UNUSED(KTIODriverFlushSerialRxHardware)
FAKE_DIRECTIO_UNUSED(KTIODriverClearAllSerialRxData)
FAKE_DIRECTIO_UNUSED(KTIODriverPreAllocateBuffers)
FAKE_DIRECTIO_UNUSED(KTIODriverReleasePreAllocatedBuffers)
FAKE_DIRECTIO_UNUSED(KTIODriverGetContiguousMemRequirements)
FAKE_DIRECTIO_UNUSED(KTIODriverPrimeDevice)
FAKE_DIRECTIO_UNUSED(KTIODriverStartDevice)
FAKE_DIRECTIO_UNUSED(KTIODriverStopDevice)
FAKE_DIRECTIO_UNUSED(KTIODriverDePrimeDevice)
FAKE_DIRECTIO_UNUSED(KTIODriverGetPerformanceStats)
FAKE_DIRECTIO_UNUSED(KTIODriverSetMonitorMixerGain)
FAKE_DIRECTIO_UNUSED(KTIODriverGetMonitorMixerGain)
FAKE_DIRECTIO_UNUSED(KTIODriverSetMonitorMixerBank)
// The damaged variant lacks this one entry point.
#ifndef FAKE_DIRECTIO_WITHOUT_GET_MONITOR_MIXER_BANK
FAKE_DIRECTIO_UNUSED(KTIODriverGetMonitorMixerBank)
#endif
#undef FAKE_DIRECTIO_UNUSED

} // extern "C"
