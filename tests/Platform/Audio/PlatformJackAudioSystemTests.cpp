// The audio system on a JACK server through a client of its own, against a
// dummy JACK server the test starts (a period of 256 frames), with a client of
// the test's that records what the system plays, as a user's recorder would.
// Skipped only where no JACK server can be started.
#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Platform/System/PlatformJackCaller.h"
#include "Platform/System/PlatformJackServer.h"
#include "Support/DummyJackServer.h"
#include "Support/JackRecorder.h"
#include "Support/LibraryMessageCollector.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

// What the system's I/O function and listener saw.
struct JackSystemWitness {
    std::atomic<int> cycles{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> largestFrames{0};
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
        const int frames = samples / buffer.channels;
        self->lastFrames.store(frames);
        int largest = self->largestFrames.load();
        while (frames > largest && !self->largestFrames.compare_exchange_weak(largest, frames)) {
        }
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
            GTEST_SKIP() << server->getWhyNotStarted();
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
        // A server a test stopped runs again, whatever the test's end.
        if (server && server->isStarted() && !server->hasExited())
            kill(server->getPid(), SIGCONT);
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
    // A whole cycle heard after the stop: the recorder may still be taking
    // in the last one the device played when it stopped.
    recorder.forget();
    ASSERT_TRUE(waitUntil([&] { return recorder.getSilentCycles() > 0; })) << "a stopped device plays silence";
    recorder.forget();
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the restarted device is heard";
    EXPECT_EQ(witness.lastFrames.load(), 512);
    EXPECT_TRUE(recorder.isConnected());
}

// The server's period changes while the device plays, before the engine has
// restarted it: a whole multiple of the period the device started with
// sounds from its first buffer on, played in parts of the started size; a
// shorter one never hands the device a buffer of another size either. The
// restarted device plays at the new period.
TEST_F(JackAudioSystemTest, APeriodChangePlaysAtTheStartedSizeUntilTheRestartAndSoundsWhereItIsAMultiple)
{
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the recorder hears the device";
    struct Change {
        int frames;
        bool soundsAtOnce;
    };
    int started = 256;
    for (const Change change : {Change{512, true}, Change{2048, true}, Change{128, false}}) {
        SCOPED_TRACE(std::to_string(started) + " to " + std::to_string(change.frames) + " frames");
        witness.largestFrames.store(0);
        recorder.forget();
        ASSERT_TRUE(recorder.setServerBufferSize(jack_nframes_t(change.frames)));
        ASSERT_TRUE(waitUntil([&] { return recorder.getLastCycleFrames() == jack_nframes_t(change.frames); }));
        const long long first = recorder.getCycles();
        ASSERT_TRUE(waitUntil([&] { return recorder.getCycles() >= first + 20; }));
        if (change.soundsAtOnce) {
            EXPECT_EQ(witness.largestFrames.load(), started) << "the device is called at the size it started with";
            EXPECT_EQ(recorder.getSilentCycles(), 0) << "no buffer is silent, the first of the new period included";
        } else {
            EXPECT_LE(witness.largestFrames.load(), started) << "the device is never called at another size";
        }

        // The engine answers the change by stopping and starting the device.
        ASSERT_EQ(system->stop(device), kPlatformAudioNoError);
        ASSERT_EQ(system->start(device), kPlatformAudioNoError);
        ASSERT_TRUE(waitUntil([&] { return witness.lastFrames.load() == change.frames; })) << "the restarted device plays at the new period";
        recorder.forget();
        ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the recorder hears the restarted device";
        started = change.frames;
    }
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

// The server goes away and is started again under its name: the system lets
// go of the gone client (no new one while no server answers), reaches the
// new server, lists the device again under its identifier, and a start plays
// through connections made anew, the device's own and a recorder's.
TEST_F(JackAudioSystemTest, AServerStartedAgainIsReachedAgainAndTheDevicePlaysThroughNewConnections)
{
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return witness.cycles.load() > 0; }));
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return witness.configurationChanges.load() > 0; })) << "the listener hears of it";
    ASSERT_EQ(system->stop(device), kPlatformAudioNoError);
    EXPECT_FALSE(system->reopenConnections()) << "no server answers yet";
    EXPECT_EQ(system->getAbsenceReason(device), "The JACK server went away.");

    ASSERT_TRUE(server->startAgain()) << server->getOutput();
    ASSERT_TRUE(system->reopenConnections()) << server->getOutput();
    EXPECT_FALSE(system->isServerGone());
    EXPECT_EQ(system->getAbsenceReason(device), "");
    std::vector<PlatformAudioDeviceID> devices;
    ASSERT_EQ(system->getDevices(devices), kPlatformAudioNoError);
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.front(), device) << "the device keeps its identifier";
    std::string name;
    ASSERT_EQ(system->getDeviceName(device, name), kPlatformAudioNoError);
    EXPECT_EQ(name, "system");

    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    const int cyclesBefore = witness.cycles.load();
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
    ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.5f; })) << "the recorder hears the device";
    EXPECT_GT(witness.cycles.load(), cyclesBefore);
    EXPECT_TRUE(recorder.isConnectedBetween("Zephra:output_1", "system:playback_1"));
    EXPECT_TRUE(recorder.isConnectedBetween("Zephra:output_2", "system:playback_2"));
}

// Another part of the program (MIDI's client, a look at the server's period)
// opens a client of its own after the server went away and was started again,
// while the system still holds its gone client: libjack would take that open
// for a restarted server and free the gone client under the system. The open
// is refused until the system has let go of it, and then the system comes back
// on the new server and plays.
TEST_F(JackAudioSystemTest, NoClientOpensWhileTheClientOfAServerThatWentAwayIsOpen)
{
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return witness.cycles.load() > 0; }));
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return system->isServerGone(); })) << "the system hears of it";
    ASSERT_EQ(system->stop(device), kPlatformAudioNoError);
    ASSERT_TRUE(server->startAgain()) << server->getOutput();
    EXPECT_TRUE(Platform::isJackClientOfGoneServerOpen());
    EXPECT_EQ(Platform::getJackServerBufferSize(), 0) << "no client opens beside the gone one";
    bool isServerThere = false;
    EXPECT_EQ(PlatformJackAudioSystem::createIfServerRuns(std::chrono::milliseconds(0), &isServerThere), nullptr);
    EXPECT_TRUE(isServerThere) << "nor does another library's client open in its place";

    ASSERT_TRUE(system->closeGoneConnections());
    EXPECT_FALSE(Platform::isJackClientOfGoneServerOpen());
    // The new server takes clients a moment after it listens.
    EXPECT_TRUE(waitUntil([] { return Platform::getJackServerBufferSize() == 256; })) << server->getOutput();
    ASSERT_TRUE(system->reopenConnections()) << server->getOutput();
    const int cyclesBefore = witness.cycles.load();
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    EXPECT_TRUE(waitUntil([&] { return witness.cycles.load() > cyclesBefore; })) << "it plays on the new server";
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

// The server stalls (stopped by a signal) while the device plays: closing the
// system, as the program does at its end, returns within the time limit
// instead of waiting for the server. Running again, the server gets the close
// and has nothing to clean up after the client.
TEST_F(JackAudioSystemTest, ClosingOnAStalledServerReturnsAndTheServerGetsTheCloseWhenItRunsAgain)
{
    ASSERT_EQ(system->start(device), kPlatformAudioNoError);
    ASSERT_TRUE(waitUntil([&] { return witness.cycles.load() > 0; }));
    system->removeConfigurationListener(device, &JackSystemWitness::changed, &witness);

    ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
    auto closing = std::async(std::launch::async, [this] {
        system->closeConnections();
        system.reset();
    });
    const bool returned = closing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    ASSERT_EQ(kill(server->getPid(), SIGCONT), 0);
    closing.get();
    EXPECT_TRUE(returned) << "closing waited for the stopped server";

    JackRecorder recorder;
    ASSERT_TRUE(recorder.open()) << server->getOutput();
    EXPECT_TRUE(waitUntil([&] { return !recorder.isConnectedBetween("Zephra:output_1", "system:playback_1"); }))
        << "the client's close reaches the server";
    const size_t closed = server->getOutputSize();
    server->stop();
    EXPECT_EQ(server->getCleanUpLines(closed, "Zephra"), "") << server->getOutput();
}

// A server stalled for longer than an open's two seconds (a loaded machine)
// is still there: a system asked for without patience is not made, and says
// the server was there; one asked for with patience gets its client once the
// server runs again, so that the program plays through a client of its own.
TEST(JackAudioSystemPatienceTest, AServerThatAnswersLateGivesTheClientWithinThePatience)
{
    DummyJackServer server;
    if (!server.isStarted())
        GTEST_SKIP() << server.getWhyNotStarted();
    ASSERT_TRUE(waitUntil([] { return PlatformJackAudioSystem::createIfServerRuns() != nullptr; })) << server.getOutput();
    LibraryMessageCollector reported;
    ASSERT_EQ(kill(server.getPid(), SIGSTOP), 0);
    struct Thawing {
        DummyJackServer& server;
        ~Thawing() { kill(server.getPid(), SIGCONT); }
    } thawing{server};

    bool isServerThere = false;
    EXPECT_EQ(PlatformJackAudioSystem::createIfServerRuns(std::chrono::milliseconds(0), &isServerThere), nullptr);
    EXPECT_TRUE(isServerThere);
    EXPECT_NE(reported.takeText().find("did not answer within 2 seconds"), std::string::npos);

    auto patient = std::async(std::launch::async, [] {
        bool isThere = false;
        auto system = PlatformJackAudioSystem::createIfServerRuns(std::chrono::minutes(1), &isThere);
        return std::make_pair(std::move(system), isThere);
    });
    // Its open is late too, and it waits on; the stall it waits in has been
    // told already.
    ASSERT_TRUE(Platform::isJackServerStalled());
    EXPECT_EQ(patient.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_EQ(kill(server.getPid(), SIGCONT), 0);
    auto [system, isThere] = patient.get();
    ASSERT_NE(system, nullptr) << server.getOutput();
    EXPECT_TRUE(isThere);
    const std::string told = reported.takeText();
    EXPECT_EQ(told.find("did not answer"), std::string::npos) << "one stall, one sentence:\n" << told;
    EXPECT_TRUE(waitUntil([] { return !Platform::isJackServerStalled(); })) << "the answer ends the stall";
    std::vector<PlatformAudioDeviceID> devices;
    ASSERT_EQ(system->getDevices(devices), kPlatformAudioNoError);
    EXPECT_FALSE(devices.empty());
}
