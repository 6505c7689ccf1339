// The real MIDI backend against ports the test opens: virtual ports of the
// ALSA sequencer where the sequencer exists, and of a dummy JACK server where
// it does not (the backend's second system). The client lists a keyboard port,
// hears what it plays, sends to a monitor port and notices a port that comes.
// A thread that is cancelled while it delivers ends after the delivery.
#include "Platform/Audio/PlatformRtAudioSystem.h"
#include "Platform/Midi/PlatformMidi.h"
#include "Support/DummyJackServer.h"
#include "Support/WaitUntil.h"

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform_rtmidi_test {

bool hasSequencerDevice()
{
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// Whether the ALSA sequencer can be opened. As root, the kernel's dummy
// sequencer client is loaded first when the device is missing; where modules
// cannot be loaded (a container) that fails and changes nothing.
bool sequencerExists()
{
    if (hasSequencerDevice())
        return true;
    if (geteuid() == 0) {
        const char* arguments[] = {"modprobe", "-q", "snd-seq-dummy", nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "modprobe", &actions, nullptr, const_cast<char**>(arguments), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    return hasSequencerDevice();
}

// What a port of the test received, in order.
struct Heard {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;

    void add(const uint8_t* bytes, size_t length)
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.emplace_back(bytes, bytes + length);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.size();
    }
    std::vector<uint8_t> first()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages.empty() ? std::vector<uint8_t>() : messages.front();
    }
};

void monitorReceive(double, std::vector<unsigned char>* message, void* context)
{
    if (message && !message->empty())
        static_cast<Heard*>(context)->add(message->data(), message->size());
}

// The endpoint whose name holds the text; empty when none does.
std::string identityNamed(const std::vector<Platform::MidiEndpoint>& endpoints, const std::string& text)
{
    for (const auto& endpoint : endpoints)
        if (endpoint.name.find(text) != std::string::npos)
            return endpoint.identity;
    return "";
}

enum class MidiSystem { alsaSequencer, jack };

class RtMidiBackendTest : public testing::TestWithParam<MidiSystem> {
protected:
    void TearDown() override
    {
        client.reset();
        morePorts.reset();
        monitor.reset();
        keyboard.reset();
        server.reset();
    }
    // The system's ports of the test; false (with a skip) where the system is missing.
    void openTestPorts()
    {
        if (GetParam() == MidiSystem::alsaSequencer) {
            if (!sequencerExists())
                GTEST_SKIP() << "no ALSA sequencer here: /dev/snd/seq is missing and cannot be loaded";
            api = RtMidi::LINUX_ALSA;
        } else {
            if (sequencerExists())
                GTEST_SKIP() << "the ALSA sequencer exists, so the backend takes it, not JACK";
            server = std::make_unique<DummyJackServer>();
            if (!server->isStarted())
                GTEST_SKIP() << server->getWhyNotStarted();
            // RtMidi cannot be asked whether the server is up; the audio
            // system can, and the server takes a moment.
            const bool up = waitUntil(
                [] {
                    PlatformRtAudioSystem audio;
                    std::vector<PlatformAudioDeviceID> devices;
                    return audio.getTitle() == "JACK" && audio.getDevices(devices) == 0 && !devices.empty();
                },
                std::chrono::milliseconds(5000));
            if (!up)
                GTEST_SKIP() << "the JACK server did not come up";
            api = RtMidi::UNIX_JACK;
        }
        keyboard = std::make_unique<RtMidiOut>(api, "Zephra test keyboard");
        keyboard->openVirtualPort("Keys");
        monitor = std::make_unique<RtMidiIn>(api, "Zephra test monitor");
        monitor->setCallback(&monitorReceive, &monitorHeard);
        monitor->openVirtualPort("Monitor");
    }

    std::unique_ptr<DummyJackServer> server;
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    std::unique_ptr<RtMidiOut> keyboard;
    std::unique_ptr<RtMidiIn> monitor;
    std::unique_ptr<RtMidiOut> morePorts;
    Heard monitorHeard;
    std::unique_ptr<Platform::MidiClient> client;
};

TEST_P(RtMidiBackendTest, ListsHearsAndSendsToPortsOfTheSystem)
{
    openTestPorts();
    if (IsSkipped())
        return;
    std::string error;
    client = Platform::createMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    EXPECT_EQ(client->getBackendName(), api == RtMidi::LINUX_ALSA ? "RtMidi (ALSA)" : "JACK");

    const std::string keys = identityNamed(client->getSources(), "Keys");
    ASSERT_FALSE(keys.empty()) << "the keyboard's port is a source";
    const std::string monitorPort = identityNamed(client->getDestinations(), "Monitor");
    ASSERT_FALSE(monitorPort.empty()) << "the monitor's port is a destination";

    Heard clientHeard;
    ASSERT_TRUE(client->connectSource(keys, [&](const uint8_t* bytes, size_t length, double) { clientHeard.add(bytes, length); }));
    // A connection is carried from a later moment than the one it is made
    // at: JACK puts it into its graph at the start of a cycle, and a cycle
    // already under way (long on a loaded machine) plays the keyboard's port
    // to nowhere. The key is played again until the client hears it.
    const std::vector<unsigned char> noteOn = {0x90, 60, 100};
    ASSERT_TRUE(waitUntil(
        [&] {
            if (clientHeard.count() > 0)
                return true;
            keyboard->sendMessage(&noteOn);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return clientHeard.count() > 0;
        },
        std::chrono::milliseconds(5000)))
        << "nothing heard from the keyboard";
    EXPECT_EQ(clientHeard.first(), (std::vector<uint8_t>{0x90, 60, 100}));

    // The first message opens the client's output port to the monitor; the
    // system may carry what is sent before that connection is complete to
    // nowhere, so the message is sent again until it arrives.
    const uint8_t noteOff[] = {0x80, 60, 0};
    ASSERT_TRUE(client->send(monitorPort, noteOff, sizeof noteOff, 0.0));
    ASSERT_TRUE(waitUntil(
        [&] {
            if (monitorHeard.count() > 0)
                return true;
            client->send(monitorPort, noteOff, sizeof noteOff, 0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return monitorHeard.count() > 0;
        },
        std::chrono::milliseconds(5000)))
        << "nothing reached the monitor";
    EXPECT_EQ(monitorHeard.first(), (std::vector<uint8_t>{0x80, 60, 0}));
    EXPECT_FALSE(client->send("no such port", noteOff, sizeof noteOff, 0.0));

    // A port that comes is noticed by the client's watcher.
    std::atomic<int> changes{0};
    client->setConfigurationChangedCallback([&] { ++changes; });
    morePorts = std::make_unique<RtMidiOut>(api, "Zephra test pads");
    morePorts->openVirtualPort("Pads");
    EXPECT_TRUE(waitUntil([&] { return changes.load() > 0; }, std::chrono::milliseconds(4000)));
    EXPECT_FALSE(identityNamed(client->getSources(), "Pads").empty());
    client->setConfigurationChangedCallback(nullptr);
    client->disconnectSource(keys);
}

// What the client's callback did when the test cancelled its thread.
struct CancelledInside {
    std::atomic<pid_t> task{0};
    std::atomic<pthread_t> thread{};
    std::atomic<bool> cancelSent{false};
    std::atomic<bool> returned{false};
};

// libjack stops the process thread that delivers what a JACK port hears by
// cancelling it, at any instruction, and the cancel may come while the
// client's callback runs. It takes effect once the callback has returned;
// taken inside, it would leave the callback half done. The first delivery
// waits until the test has cancelled its thread, then passes a cancellation
// point.
TEST_P(RtMidiBackendTest, AThreadCancelledWhileItDeliversEndsAfterTheDelivery)
{
    openTestPorts();
    if (IsSkipped())
        return;
    if (api != RtMidi::UNIX_JACK)
        GTEST_SKIP() << "RtMidi ends its ALSA thread without cancelling it";
    std::string error;
    client = Platform::createMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    const std::string keys = identityNamed(client->getSources(), "Keys");
    ASSERT_FALSE(keys.empty());
    CancelledInside inside;
    ASSERT_TRUE(client->connectSource(keys, [&](const uint8_t*, size_t, double) {
        if (inside.task.load() != 0)
            return;
        inside.thread = pthread_self();
        inside.task = gettid();
        while (!inside.cancelSent.load()) {
        }
        pthread_testcancel();
        inside.returned = true;
    }));
    const std::vector<unsigned char> noteOn = {0x90, 60, 100};
    ASSERT_TRUE(waitUntil(
        [&] {
            if (inside.task.load() == 0)
                keyboard->sendMessage(&noteOn);
            return inside.task.load() != 0;
        },
        std::chrono::milliseconds(5000)))
        << "nothing heard from the keyboard";

    ASSERT_EQ(pthread_cancel(inside.thread.load()), 0);
    inside.cancelSent = true;
    // A thread's task leaves /proc as the thread ends, joined or not.
    const std::filesystem::path task = "/proc/self/task/" + std::to_string(inside.task.load());
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(task); }, std::chrono::milliseconds(10000)))
        << "the delivering thread ended";
    EXPECT_TRUE(inside.returned.load()) << "the callback ran to its end first";
}

INSTANTIATE_TEST_SUITE_P(Systems, RtMidiBackendTest, testing::Values(MidiSystem::alsaSequencer, MidiSystem::jack),
    [](const testing::TestParamInfo<MidiSystem>& info) {
        return info.param == MidiSystem::alsaSequencer ? std::string("AlsaSequencer") : std::string("Jack");
    });

} // namespace platform_rtmidi_test
