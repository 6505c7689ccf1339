// The system's MIDI ports on a JACK server of the test's own, where the ALSA
// sequencer is missing: sources are `jack_midiseq` processes. While the server
// is stopped (SIGSTOP) and sources come and go, listing, closing and opening
// MIDI again return; once it runs again the ports are the sources there now.
// A server that does not answer is told to the application as a failure of
// the audio device that plays through it. The reading of its cycles that the
// MIDI client's process thread does keeps the real-time rules.
#include "KTAudioJackServerTestSupport.h"

#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"

#include "KTMidiTestSupport.h"

#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Platform/Midi/PlatformJackMidiCycles.h"
#include "Platform/System/PlatformJackServer.h"
#include "Support/DummyJackServer.h"
#include "Support/JackMidiSequencer.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {

class KTMidiPortOnJackTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (access("/dev/snd/seq", R_OK | W_OK) == 0)
            GTEST_SKIP() << "the ALSA sequencer exists here: MIDI goes through it, not JACK";
        server = std::make_unique<DummyJackServer>();
        if (!server->isStarted())
            GTEST_SKIP() << server->getWhyNotStarted();
        ASSERT_TRUE(waitUntil([] { return Platform::getJackServerBufferSize() > 0; }))
            << "the server takes no client:\n" << server->getOutput();
        KTMidiPort::closeMidi();
        KTMidiPort::setUsesInMemoryMidiSystem(false);
    }
    void TearDown() override
    {
        if (server && server->isStarted() && !server->hasExited())
            kill(server->getPid(), SIGCONT);
        KTMidiPort::closeMidi();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        keys.reset();
        pads.reset();
        drums.reset();
        server.reset();
    }

    static KTMidiPort* presentSource(const std::string& identifier)
    {
        KTMidiPort* port = KTMidiPort::getSourceWithIdentifier(KTString::createWithCString(identifier.c_str()));
        return port && port->isPresent() ? port : nullptr;
    }
    // Whether a note-on of the sequencers' key reached the queue.
    static bool heardKey(KTMidiQueue* queue)
    {
        while (KTMidiEvent* event = queue->getNextEvent())
            if (describeEvent(event) == "90 3C 40")
                return true;
        return false;
    }

    ScopedPool pool;
    std::unique_ptr<DummyJackServer> server;
    std::unique_ptr<JackMidiSequencer> keys, pads, drums;
};

TEST_F(KTMidiPortOnJackTest, SourcesComingAndGoingOnAStoppedServerKeepNoListingOrClosingWaiting)
{
    keys = std::make_unique<JackMidiSequencer>("keys");
    pads = std::make_unique<JackMidiSequencer>("pads");
    ASSERT_TRUE(keys->isStarted() && pads->isStarted()) << "jack_midiseq cannot be started";
    ASSERT_TRUE(waitUntil([] { return presentSource("keys:out") && presentSource("pads:out"); }));
    EXPECT_STREQ(KTMidiPort::getBackendName()->getCString(), "JACK");
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::adopt(KTNewObject<KTMidiQueue>());
    KTRef<KTMidiConnection> connection =
        KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(presentSource("keys:out"), queue.get()));
    ASSERT_TRUE(waitUntil([&] { return heardKey(queue.get()); })) << "the key the source plays";
    connection->disconnect();

    ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
    keys.reset();
    drums = std::make_unique<JackMidiSequencer>("drums");
    // The window's thread looks at the sources, closes MIDI at its end, and
    // a new start opens it again on the same stopped server.
    auto looks = std::async(std::launch::async, [] {
        ScopedPool threadPool;
        KTMidiPort::getSources();
        KTMidiPort::closeMidi();
        KTMidiPort::getSources();
        KTMidiPort::closeMidi();
    });
    const bool returned = looks.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    ASSERT_EQ(kill(server->getPid(), SIGCONT), 0);
    looks.get();
    EXPECT_TRUE(returned) << "listing or closing waited for the stopped server";

    // Running again, the server tells of the source that went and the one that came.
    ASSERT_TRUE(waitUntil([] { return presentSource("drums:out") && presentSource("pads:out") && !presentSource("keys:out"); }));
    connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(presentSource("drums:out"), queue.get()));
    EXPECT_TRUE(waitUntil([&] { return heardKey(queue.get()); })) << "the key the new source plays";
    connection->disconnect();
}

// The sound on the same server as the MIDI: the device plays through the
// program's audio client.
class KTMidiPortOnJackWithSoundTest : public JackServerAudioTest {
protected:
    std::unique_ptr<PlatformAudioSystem> openSystem() override { return PlatformJackAudioSystem::createIfServerRuns(); }
    void SetUp() override
    {
        JackServerAudioTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (access("/dev/snd/seq", R_OK | W_OK) == 0)
            GTEST_SKIP() << "the ALSA sequencer exists here: MIDI goes through it, not JACK";
        KTMidiPort::closeMidi();
        KTMidiPort::setUsesInMemoryMidiSystem(false);
    }
    void TearDown() override
    {
        if (server && server->isStarted() && !server->hasExited())
            kill(server->getPid(), SIGCONT);
        KTMidiPort::closeMidi();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        JackServerAudioTest::TearDown();
    }
};

TEST_F(KTMidiPortOnJackWithSoundTest, AServerThatDoesNotAnswerIsToldOnceAsAFailureOfTheDevicePlayingThroughIt)
{
    KTAudioHALDevice::registerHardwareDevices();
    KTList* devices = KTAudioDevice::getDevices();
    ASSERT_GT(devices->getCount(), 0) << reported.takeText();
    auto* device = static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(0));
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    KTAudioDevice::setDefaultDevice(device);
    device->run();
    ASSERT_TRUE(device->isRunning()) << textOf(device->getErrorDescription());
    KTMidiPort::getSources();
    observe("KTAudioDeviceProcessingExceptionNotification");

    ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
    // MIDI opened again (a new start) waits for the server up to its limit.
    KTMidiPort::closeMidi();
    KTMidiPort::getSources();
    idle();
    KTMidiPort::getSources();
    // The stall is found by the callers' watcher on its own thread once the
    // server has run none of the clients for the limit.
    ASSERT_TRUE(idleUntil([&] { return !recorder->names.empty(); }));
    KTMidiPort::getSources();
    idle();
    ASSERT_EQ(kill(server->getPid(), SIGCONT), 0);
    ASSERT_EQ(recorder->names, std::vector<std::string>{"KTAudioDeviceProcessingExceptionNotification"});
    EXPECT_EQ(recorder->senders[0], device);
    EXPECT_NE(reported.takeText().find("The JACK server did not answer within 2 seconds."), std::string::npos);
}

// The server goes away while the device plays and a source's keys are heard,
// and is started again under its name with the source there again: the
// reload of the device's driver brings MIDI back with the sound. Its
// listeners are told of the change, and the source, listed on the server that
// answers now (not on the stand-in that took over while none answered), is
// heard again.
TEST_F(KTMidiPortOnJackWithSoundTest, ReloadingTheDriverOnAServerStartedAgainBringsItsSourcesBack)
{
    KTAudioHALDevice::registerHardwareDevices();
    KTList* devices = KTAudioDevice::getDevices();
    ASSERT_GT(devices->getCount(), 0) << reported.takeText();
    auto* device = static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(0));
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    device->run();
    ASSERT_TRUE(device->isRunning()) << textOf(device->getErrorDescription());
    auto keys = std::make_unique<JackMidiSequencer>("keys");
    ASSERT_TRUE(keys->isStarted()) << "jack_midiseq cannot be started";
    auto presentKeys = [] {
        KTMidiPort* port = KTMidiPort::getSourceWithIdentifier(KTSTR("keys:out"));
        return port && port->isPresent() ? port : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return presentKeys() != nullptr; }));
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::adopt(KTNewObject<KTMidiQueue>());
    KTRef<KTMidiConnection> connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(presentKeys(), queue.get()));
    auto heardKey = [&] {
        while (KTMidiEvent* event = queue->getNextEvent())
            if (describeEvent(event) == "90 3C 40")
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(heardKey)) << "the key the source plays";
    connection->disconnect();

    keys->stop();
    server->stop();
    ASSERT_TRUE(idleUntil([&] { return !device->isRunning(); })) << "the device stops when its server goes";
    // A listing while no server answers finds no MIDI system there.
    KTCatchException([] { KTMidiPort::getSources(); });
    ASSERT_TRUE(server->startAgain()) << server->getOutput();
    keys = std::make_unique<JackMidiSequencer>("keys");
    ASSERT_TRUE(keys->isStarted()) << "jack_midiseq cannot be started";

    observe("KTMidiPortConfigurationDidChangeNotification");
    device->unloadDriver();
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << reported.takeText();
    ASSERT_TRUE(idleUntil([&] {
        return std::find(recorder->names.begin(), recorder->names.end(), "KTMidiPortConfigurationDidChangeNotification")
            != recorder->names.end();
    })) << "the sources' listeners hear of the change";
    ASSERT_TRUE(waitUntil([&] { return presentKeys() != nullptr; })) << "the source on the new server";
    EXPECT_STREQ(KTMidiPort::getBackendName()->getCString(), "JACK");
    connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(presentKeys(), queue.get()));
    EXPECT_TRUE(waitUntil(heardKey)) << "the key the source plays on the new server";
    connection->disconnect();
    device->stop();
    device->unloadDriver();
}

} // namespace

// What the MIDI client's process thread asks of the reading of its cycles,
// under the real-time rules: a late cycle read twice, with more events than
// the reading keeps, allocates, locks and logs nothing.
TEST(JackMidiCycleReadingOnTheProcessThread, ACycleReadTwiceKeepsTheRealTimeRules)
{
    Platform::JackMidiCycleReading reading;
    const uint8_t note[3] = {0x90, 48, 100};
    const uint32_t count = 2 * uint32_t(Platform::JackMidiCycleReading::kKeptEvents);
    int passed = 0;
    {
        KTRealTimeScope realTime;
        for (int call = 0; call < 2; ++call) {
            reading.beginCall(4096);
            for (uint32_t i = 0; i < count; ++i)
                passed += reading.isNew(i % 4, i, note, sizeof note) ? 1 : 0;
        }
    }
    // The second call finds the kept events again; the rest pass twice.
    EXPECT_EQ(passed, int(count + count / 2));
    EXPECT_EQ(reading.getLateCallCount(), 1u);
}
