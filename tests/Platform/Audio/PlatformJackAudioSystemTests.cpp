// The audio system on a JACK server through a client of its own, against a
// dummy JACK server the test starts (a period of 256 frames), with a client of
// the test's that records what the system plays, as a user's recorder would.
// Skipped only where no JACK server can be started.
#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Support/DummyJackServer.h"
#include "Support/JackRecorder.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the system's I/O function and listener saw.
struct JackSystemWitness {
    std::atomic<int> cycles{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> configurationChanges{0};

    // Plays 0.5 on every channel and notes the period of the call.
    static int play(PlatformAudioDeviceID, const PlatformAudioBufferList*, double, PlatformAudioBufferList* output, double,
        void* context)
    {
        auto* self = static_cast<JackSystemWitness*>(context);
        const PlatformAudioBuffer& buffer = output->buffers[0];
        const int samples = buffer.byteSize / int(sizeof(float));
        for (int i = 0; i < samples; ++i)
            buffer.data[i] = 0.5f;
        self->lastFrames.store(samples / buffer.channels);
        self->cycles.fetch_add(1);
        return 0;
    }
    static void changed(PlatformAudioDeviceID, void* context) { static_cast<JackSystemWitness*>(context)->configurationChanges.fetch_add(1); }
};

class JackAudioSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<DummyJackServer>();
        if (!server->isStarted())
            GTEST_SKIP() << "no JACK server (jackd) can be started here";
        // A fresh server takes clients a moment after it listens.
        ASSERT_TRUE(waitUntil([this] { return (system = PlatformJackAudioSystem::createIfServerRuns()) != nullptr; }))
            << server->getOutput();
        std::vector<PlatformAudioDeviceID> devices;
        ASSERT_EQ(system->getDevices(devices), kPlatformAudioNoError);
        ASSERT_FALSE(devices.empty());
        device = devices.front();
        std::string name;
        ASSERT_EQ(system->getDeviceName(device, name), kPlatformAudioNoError);
        ASSERT_EQ(name, "system");
        ASSERT_EQ(system->addConfigurationListener(device, &JackSystemWitness::changed, &witness), kPlatformAudioNoError);
        ASSERT_EQ(system->addIOFunction(device, &JackSystemWitness::play, &witness), kPlatformAudioNoError);
    }
    void TearDown() override
    {
        if (system)
            system->removeConfigurationListener(device, &JackSystemWitness::changed, &witness);
        system.reset();
        server.reset();
    }

    std::unique_ptr<DummyJackServer> server;
    std::unique_ptr<PlatformJackAudioSystem> system;
    PlatformAudioDeviceID device = 0;
    JackSystemWitness witness;
};

} // namespace

// The server's period changes while the device plays: the listeners hear of
// it, the device tells the new size, and once restarted it plays at that size
// through the same port, whose connection to a recorder stayed.
TEST_F(JackAudioSystemTest, APeriodChangeIsToldAndTheRestartedDevicePlaysOnThroughItsConnections)
{
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the recorder hears the device";
    EXPECT_EQ(witness.lastFrames.load(), 256);

    ASSERT_TRUE(recorder.setServerBufferSize(512));
    ASSERT_TRUE(waitUntil([&] { return witness.configurationChanges.load() > 0; })) << "the listener hears of the change";
    int frames = 0;
    bool isSettable = true;
    ASSERT_EQ(system->getBufferSize(device, frames, isSettable), kPlatformAudioNoError);
    EXPECT_EQ(frames, 512);
    EXPECT_FALSE(isSettable);

    // The engine answers a change by stopping and starting the device.
    ASSERT_EQ(system->stop(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return recorder.getServerBufferSize() == 512; }));
    recorder.forget();
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.0f; })) << "a stopped device plays silence";
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the restarted device is heard";
    EXPECT_EQ(witness.lastFrames.load(), 512);
    EXPECT_TRUE(recorder.isConnected());
}

// The server goes away while the device plays: the listeners hear of it and
// the device is gone, with the reason.
TEST_F(JackAudioSystemTest, AServerThatGoesAwayIsToldAndItsDevicesAreGone)
{
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return witness.cycles.load() > 0; }));
    EXPECT_EQ(system->getAbsenceReason(device), "");
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return witness.configurationChanges.load() > 0; })) << "the listener hears of it";
    EXPECT_TRUE(system->isServerGone());
    EXPECT_EQ(system->getAbsenceReason(device), "The JACK server went away.");
    int channels = 0;
    EXPECT_EQ(system->getChannelCount(device, false, channels), kPlatformAudioBadDeviceError);
    EXPECT_EQ(system->stop(device), kPlatformAudioNoError) << "a stop does not wait for a cycle that never comes";
}

// Closing the connections closes the client before the process ends: the
// server has nothing to clean up after it.
TEST_F(JackAudioSystemTest, ClosingLeavesTheServerNothingToCleanUp)
{
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return witness.cycles.load() > 0; }));
    system->closeConnections();
    const size_t closed = server->getOutputSize();
    std::vector<PlatformAudioDeviceID> devices;
    EXPECT_EQ(system->getDevices(devices), kPlatformAudioNoError);
    EXPECT_TRUE(devices.empty()) << "a closed system lists nothing";
    server->stop();
    EXPECT_EQ(server->getCleanUpLines(closed, "Zephra"), "") << server->getOutput();
}
