// The headless audio system: scripted devices, changes confirmed later through
// the listeners, and I/O on a thread of its own with its hooks.
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The tests script a device of the headless audio system and watch it through callbacks. Requested
// changes stay pending until they are delivered, and only then reach the listener; I/O cycles call
// writeRamp on a thread of the system's own. Listeners and I/O functions get their state through a
// context pointer, but the thread hooks take no argument and so count in these globals, which are
// atomic because another thread may raise them. A device needs an I/O function before it can
// start.
std::atomic<int> gHookStarts{0};
std::atomic<int> gHookEnds{0};
void willStart() { ++gHookStarts; }
void didEnd() { ++gHookEnds; }

// Written on the I/O thread without a lock, so the test reads it only after runCycles has
// returned.
struct IORecord {
    std::thread::id thread;
    int calls = 0;
    int outputFrames = 0;
};

int writeRamp(PlatformAudioDeviceID, const PlatformAudioBufferList*, double, PlatformAudioBufferList* output, double, void* context)
{
    auto* record = static_cast<IORecord*>(context);
    record->thread = std::this_thread::get_id();
    ++record->calls;
    PlatformAudioBuffer& buffer = output->buffers[0];
    // Bytes become samples and then frames: 512 bytes are 128 floats, which on 2 channels are 64
    // frames.
    record->outputFrames = buffer.byteSize / int(sizeof(float)) / buffer.channels;
    for (int i = 0; i < buffer.byteSize / int(sizeof(float)); ++i)
        buffer.data[i] = float(i);
    return 0;
}

void countChange(PlatformAudioDeviceID, void* context)
{
    ++*static_cast<int*>(context);
}

} // namespace

TEST(PlatformHeadlessAudioSystem, ChangesArriveThroughTheListenersWhenDelivered)
{
    PlatformHeadlessAudioSystem audio;
    PlatformHeadlessAudioDeviceSettings settings;
    settings.name = "Card";
    const PlatformAudioDeviceID id = audio.addDevice(settings);
    int changes = 0;
    ASSERT_EQ(audio.addConfigurationListener(id, &countChange, &changes), kPlatformAudioNoError);
    EXPECT_EQ(audio.requestBufferSize(id, false, 256), kPlatformAudioNoError);
    EXPECT_EQ(audio.requestSampleRate(id, false, 48000.0), kPlatformAudioNoError);
    // A refused request answers at once and does not disturb the accepted ones, which still arrive
    // below as 256 frames and 48000.
    EXPECT_EQ(audio.requestSampleRate(id, false, 12345.0), kPlatformAudioUnsupportedError);
    EXPECT_EQ(audio.requestBufferSize(id, false, 16), kPlatformAudioUnsupportedError) << "below the range";
    int frames = 0;
    bool settable = false;
    audio.getBufferSize(id, frames, settable);
    EXPECT_EQ(frames, 512) << "not before the hardware confirms";
    EXPECT_EQ(changes, 0);
    // Two requests are pending, but they belong to one device and reach the listener as a single
    // change.
    EXPECT_EQ(audio.deliverPendingChanges(), 1);
    EXPECT_EQ(changes, 1);
    audio.getBufferSize(id, frames, settable);
    double rate = 0;
    audio.getSampleRate(id, rate);
    EXPECT_EQ(frames, 256);
    EXPECT_EQ(rate, 48000.0);
    // The function and context are the same pair that was added. The change made next must no
    // longer be counted.
    audio.removeConfigurationListener(id, &countChange, &changes);
    audio.changeDevice(id, 44100.0, 128);
    EXPECT_EQ(changes, 1);
    std::string identity;
    EXPECT_EQ(audio.getDeviceIdentity(99, identity), kPlatformAudioBadDeviceError);
    EXPECT_EQ(audio.getDeviceIdentity(id, identity), kPlatformAudioNoError);
    EXPECT_EQ(identity, "test:Card");
}

TEST(PlatformHeadlessAudioSystem, CyclesRunOnTheSystemsThreadAfterItsStartHook)
{
    gHookStarts = 0;
    gHookEnds = 0;
    // Declared outside the block, so it outlives the audio system whose thread writes to it.
    IORecord record;
    {
        PlatformHeadlessAudioSystem audio;
        audio.setIOThreadHooks(&willStart, &didEnd);
        PlatformHeadlessAudioDeviceSettings settings;
        settings.name = "Card";
        settings.bufferSize = 64;
        const PlatformAudioDeviceID id = audio.addDevice(settings);
        EXPECT_EQ(audio.start(id), kPlatformAudioUnknownFunctionError);
        ASSERT_EQ(audio.addIOFunction(id, &writeRamp, &record), kPlatformAudioNoError);
        ASSERT_EQ(audio.start(id), kPlatformAudioNoError);
        audio.runCycles(id, 3);
        EXPECT_EQ(record.calls, 3);
        EXPECT_EQ(record.outputFrames, 64);
        EXPECT_NE(record.thread, std::this_thread::get_id());
        // Index 127 is the last of 64 frames times 2 channels, and the ramp gives each sample its
        // own index.
        EXPECT_EQ(audio.getLastOutput(id, 0)[127], 127.0f);
        EXPECT_EQ(audio.stop(id), kPlatformAudioNoError);
        audio.runCycles(id, 2);
        EXPECT_EQ(record.calls, 3) << "a stopped device is not called";
        EXPECT_EQ(gHookStarts, 1);
    }
    // Read after the block, when the system has been destroyed and its thread must have run the
    // end hook.
    EXPECT_EQ(gHookEnds, 1);
}

TEST(PlatformAudioSystem, StatusTextsAreTheirFourCharacters)
{
    EXPECT_EQ(PlatformAudioStatusText(kPlatformAudioBadDeviceError), "!dev");
    EXPECT_EQ(PlatformAudioStatusText(0), "");
}
