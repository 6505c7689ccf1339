// The audio system over RtAudio against a dummy JACK server the test starts:
// a device that records and plays opens both ways; one without inputs, or one
// that lost its inputs between being listed and being opened, plays only;
// one that could not be opened at all records again once it can be; a
// cancel that reaches the stream's thread inside its function ends the thread
// only after the function; a server that refuses clients for a moment, as a
// busy one does, is still taken and played and recorded through.
// Skipped only where no JACK server can be started.
#include "Platform/Audio/PlatformRtAudioSystem.h"
#include "Support/DummyJackServer.h"
#include "Support/LibraryMessageCollector.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How many of the next clients the server refuses, whoever opens them: this
// executable's jack_client_open stands in for libjack's, for RtAudio too, and
// answers as a busy server does for a moment.
static std::atomic<int> gRefusedClientOpens{0};
// How many of the next clients RtAudio opens to probe a device ("RtApiJackInfo")
// the server refuses.
static std::atomic<int> gRefusedInfoOpens{0};

// Takes one of the refusals counted in refused, if one is left.
static bool takeRefusal(std::atomic<int>& refused)
{
    int left = refused.load();
    while (left > 0)
        if (refused.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto libjackOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "jack_client_open"));
    if (takeRefusal(gRefusedClientOpens) || (name && std::strcmp(name, "RtApiJackInfo") == 0 && takeRefusal(gRefusedInfoOpens))) {
        if (status)
            *status = jack_status_t(JackFailure | JackServerError);
        return nullptr;
    }
    if (!(options & JackServerName))
        return libjackOpen(name, options, status);
    va_list more;
    va_start(more, status);
    const char* server = va_arg(more, const char*);
    va_end(more);
    return libjackOpen(name, options, status, server);
}

namespace platform_rtaudio_test {

// What the stream's callbacks saw.
struct StreamSeen {
    std::atomic<int64_t> outputFrames{0};
    std::atomic<int> callsWithInput{0};
    std::atomic<int> calls{0};
};

int countFrames(PlatformAudioDeviceID, const PlatformAudioBufferList* input, double, PlatformAudioBufferList* output,
    double, void* context)
{
    auto* seen = static_cast<StreamSeen*>(context);
    ++seen->calls;
    if (input && input->count > 0 && input->buffers[0].data)
        ++seen->callsWithInput;
    if (output && output->count > 0 && output->buffers[0].channels > 0) {
        const PlatformAudioBuffer& buffer = output->buffers[0];
        const int frames = buffer.byteSize / int(sizeof(float)) / buffer.channels;
        for (int i = 0; i < frames * buffer.channels; ++i)
            buffer.data[i] = 0.0f;
        seen->outputFrames += frames;
    }
    return 0;
}

// A server of the test's name that answers clients; nil (with the reason)
// when none can be started.
std::unique_ptr<DummyJackServer> startServer(const std::vector<std::string>& options, std::string* why)
{
    auto server = std::make_unique<DummyJackServer>(options);
    if (!server->isStarted()) {
        *why = server->getWhyNotStarted();
        return nullptr;
    }
    for (int i = 0; i < 100 && !server->hasExited(); ++i) {
        PlatformRtAudioSystem probe;
        std::vector<PlatformAudioDeviceID> devices;
        if (probe.getTitle() == "JACK" && probe.getDevices(devices) == 0 && !devices.empty())
            return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why = "the JACK server did not come up: " + server->getOutput();
    return nullptr;
}

// Starts the device on the test's JACK server. A loaded server may refuse a
// new client for a moment, while it still lets go of the one before: a
// refused start is made again, for at most ten seconds.
int32_t startOnTheServer(PlatformRtAudioSystem& system, PlatformAudioDeviceID device)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t started = system.start(device);
    while (started == kPlatformAudioHardwareError && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started = system.start(device);
    }
    return started;
}

struct DuplexCase {
    const char* name;
    // The server's ports when the device is listed, and (when not empty)
    // those of the server that runs when it is opened.
    std::vector<std::string> listedWith;
    std::vector<std::string> openedWith;
    int listedInputs;
    bool records;
};

// Under load a system made at once may still miss a fresh JACK server and
// settle on another backend: it is made again until it has the server, whose
// devices go to devices.
std::unique_ptr<PlatformRtAudioSystem> makeSystemOnTheFreshServer(std::vector<PlatformAudioDeviceID>& devices)
{
    std::unique_ptr<PlatformRtAudioSystem> made;
    for (int i = 0; i < 100; ++i) {
        made = std::make_unique<PlatformRtAudioSystem>();
        devices.clear();
        if (made->getTitle() == "JACK" && made->getDevices(devices) == kPlatformAudioNoError && !devices.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return made;
}

// A dummy JACK server of the test's name and a system on it, with the first
// of its devices; what the libraries report meanwhile is kept. A test is
// skipped where no JACK server can be started.
class RtAudioJackTest : public testing::Test {
protected:
    // Starts a server with options in place of the test's last one. Skips the
    // test where none starts; use with ASSERT_NO_FATAL_FAILURE, then return
    // when IsSkipped().
    void openOnServer(const std::vector<std::string>& options)
    {
        made.reset();
        server.reset();
        std::string why;
        server = startServer(options, &why);
        if (!server)
            GTEST_SKIP() << why;
        std::vector<PlatformAudioDeviceID> devices;
        made = makeSystemOnTheFreshServer(devices);
        ASSERT_FALSE(devices.empty());
        device = devices[0];
    }

    ~RtAudioJackTest() override
    {
        gRefusedClientOpens = 0;
        gRefusedInfoOpens = 0;
    }

    LibraryMessageCollector reported;
    std::unique_ptr<DummyJackServer> server;
    std::unique_ptr<PlatformRtAudioSystem> made;
    PlatformAudioDeviceID device = 0;
};

// A busy server refuses a client for a moment now and then (RtAudio's own,
// which counts the devices, probes one or opens the stream, too). A system
// made then still takes the server rather than another system, still lists
// the device, and a device started then still records and plays.
using RtAudioJackRefusalTest = RtAudioJackTest;

TEST_F(RtAudioJackRefusalTest, AServerThatRefusesTwoClientsIsStillTakenAndRecordedFrom)
{
    ASSERT_NO_FATAL_FAILURE(openOnServer({}));
    if (IsSkipped())
        return;
    gRefusedClientOpens = 2;
    PlatformRtAudioSystem system;
    ASSERT_EQ(system.getTitle(), "JACK") << "reported:" << reported.takeText();
    std::vector<PlatformAudioDeviceID> devices;
    gRefusedInfoOpens = 2;
    ASSERT_EQ(system.getDevices(devices), kPlatformAudioNoError);
    ASSERT_FALSE(devices.empty()) << "reported:" << reported.takeText();
    EXPECT_EQ(gRefusedInfoOpens.load(), 0) << "the device was probed through the refused clients";
    StreamSeen seen;
    ASSERT_EQ(system.addIOFunction(devices[0], &countFrames, &seen), kPlatformAudioNoError);

    gRefusedClientOpens = 2;
    ASSERT_EQ(system.start(devices[0]), kPlatformAudioNoError) << "reported:" << reported.takeText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.calls.load() < 8 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(system.stop(devices[0]), kPlatformAudioNoError);
    EXPECT_EQ(system.removeIOFunction(devices[0], &countFrames, &seen), kPlatformAudioNoError);

    ASSERT_GE(seen.calls.load(), 8);
    EXPECT_EQ(seen.callsWithInput.load(), seen.calls.load()) << "every cycle records";
    EXPECT_FALSE(system.isPlayingOnly(devices[0]));
}

class RtAudioDuplexTest : public RtAudioJackTest, public testing::WithParamInterface<DuplexCase> {};

TEST_P(RtAudioDuplexTest, ADeviceThatCannotRecordStillPlays)
{
    const DuplexCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openOnServer(c.listedWith));
    if (IsSkipped())
        return;
    PlatformRtAudioSystem& system = *made;
    int inputs = -1, outputs = -1;
    ASSERT_EQ(system.getChannelCount(device, true, inputs), kPlatformAudioNoError);
    ASSERT_EQ(system.getChannelCount(device, false, outputs), kPlatformAudioNoError);
    EXPECT_EQ(inputs, c.listedInputs);
    EXPECT_EQ(outputs, 2);
    StreamSeen seen;
    ASSERT_EQ(system.addIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
    if (!c.openedWith.empty()) {
        std::string why;
        server.reset();
        server = startServer(c.openedWith, &why);
        ASSERT_NE(server, nullptr) << why;
    }

    ASSERT_EQ(startOnTheServer(system, device), kPlatformAudioNoError) << "reported: " << reported.takeText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.outputFrames.load() < 9600 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(system.stop(device), kPlatformAudioNoError);
    EXPECT_EQ(system.removeIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);

    EXPECT_GE(seen.outputFrames.load(), 9600) << "a fifth of a second played";
    const std::vector<std::string> lines = reported.takeLines();
    if (c.records)
        EXPECT_EQ(seen.callsWithInput.load(), seen.calls.load()) << "every cycle records; reported: " << LibraryMessageCollector::joined(lines);
    else
        EXPECT_EQ(seen.callsWithInput.load(), 0) << "plays only";
    // Only a device that has inputs and could not open them plays only, and
    // the log says why.
    EXPECT_EQ(system.isPlayingOnly(device), c.listedInputs > 0 && !c.records);
    if (c.listedInputs > 0 && !c.records) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.find("RtApiJack") != std::string::npos; }))
            << LibraryMessageCollector::joined(lines);
    }
}

// A system made without JACK (its server is there but gave the program no
// client of its own) takes another of RtAudio's systems, never the server's
// devices, though the server runs.
TEST_F(RtAudioJackTest, ASystemWithoutJackTakesNoneOfTheServersDevices)
{
    ASSERT_NO_FATAL_FAILURE(openOnServer({}));
    if (IsSkipped())
        return;
    PlatformRtAudioSystem system(false);
    EXPECT_NE(system.getTitle(), "JACK");
    std::vector<PlatformAudioDeviceID> devices;
    ASSERT_EQ(system.getDevices(devices), kPlatformAudioNoError);
    for (PlatformAudioDeviceID each : devices) {
        std::string identity;
        ASSERT_EQ(system.getDeviceIdentity(each, identity), kPlatformAudioNoError);
        EXPECT_NE(identity.rfind("jack:", 0), 0u) << identity;
    }
}

// A JACK server fixes the period of every client: the device has the
// server's size from the listing on, not settable, and its stream runs at it
// from the first buffer, with no change to tell its listeners.
using RtAudioJackPeriodTest = RtAudioJackTest;

TEST_F(RtAudioJackPeriodTest, TheDeviceHasTheServersPeriodFromTheListingOn)
{
    const struct {
        std::vector<std::string> options;
        int period;
    } servers[] = {{{}, 256}, {{"-p", "128"}, 128}};
    for (const auto& each : servers) {
        SCOPED_TRACE(each.period);
        ASSERT_NO_FATAL_FAILURE(openOnServer(each.options));
        if (IsSkipped())
            return;
        PlatformRtAudioSystem& system = *made;
        int frames = 0;
        bool settable = true;
        ASSERT_EQ(system.getBufferSize(device, frames, settable), kPlatformAudioNoError);
        EXPECT_EQ(frames, each.period);
        EXPECT_FALSE(settable);
        double minimum = 0, maximum = 0;
        ASSERT_EQ(system.getBufferSizeRange(device, minimum, maximum), kPlatformAudioNoError);
        EXPECT_EQ(minimum, each.period);
        EXPECT_EQ(maximum, each.period);

        std::atomic<int> changes{0};
        auto counted = [](PlatformAudioDeviceID, void* context) { ++*static_cast<std::atomic<int>*>(context); };
        ASSERT_EQ(system.addConfigurationListener(device, counted, &changes), kPlatformAudioNoError);
        StreamSeen seen;
        ASSERT_EQ(system.addIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
        ASSERT_EQ(startOnTheServer(system, device), kPlatformAudioNoError) << "reported: " << reported.takeText();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.calls.load() < 8 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(system.stop(device), kPlatformAudioNoError);
        EXPECT_EQ(system.removeIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
        system.removeConfigurationListener(device, counted, &changes);
        ASSERT_GE(seen.calls.load(), 8);
        EXPECT_EQ(seen.outputFrames.load(), int64_t(seen.calls.load()) * each.period) << "every buffer at the server's period";
        EXPECT_EQ(changes.load(), 0) << "nothing to follow after the start";
    }
}

// A device that could not be opened at all, either way, still records once
// it can be opened again: a passing failure is no refusal to record.
using RtAudioDuplexRecoveryTest = RtAudioJackTest;

TEST_F(RtAudioDuplexRecoveryTest, AStartThatFailsBothWaysLeavesRecordingOn)
{
    ASSERT_NO_FATAL_FAILURE(openOnServer({}));
    if (IsSkipped())
        return;
    PlatformRtAudioSystem& system = *made;
    StreamSeen seen;
    ASSERT_EQ(system.addIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);

    // The server goes away: no server of that name answers either way.
    server.reset();
    // No libjack call of an earlier test reads the environment meanwhile.
    Platform::waitForJackCallersLeftRunning(std::chrono::minutes(1));
    setenv("JACK_DEFAULT_SERVER", ("zephra-test-" + std::to_string(getpid()) + "-none").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    EXPECT_EQ(system.start(device), kPlatformAudioHardwareError);
    EXPECT_FALSE(system.isPlayingOnly(device));

    std::string why;
    server = startServer({}, &why);
    ASSERT_NE(server, nullptr) << why;
    ASSERT_EQ(startOnTheServer(system, device), kPlatformAudioNoError) << "reported: " << reported.takeText();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.outputFrames.load() < 9600 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(system.stop(device), kPlatformAudioNoError);
    EXPECT_EQ(system.removeIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
    EXPECT_GE(seen.outputFrames.load(), 9600);
    EXPECT_GT(seen.calls.load(), 0);
    EXPECT_EQ(seen.callsWithInput.load(), seen.calls.load()) << "every cycle records again";
    EXPECT_FALSE(system.isPlayingOnly(device));
}

// Stopping a running JACK stream returns, however its callback's timing
// falls against the stop: a stop that waited for a signal the callback had
// already sent would hang here. Each round stops while the stream plays.
using RtAudioStopTest = RtAudioJackTest;

TEST_F(RtAudioStopTest, AJackStreamStopsAndStartsManyTimesWithoutWaitingForever)
{
    ASSERT_NO_FATAL_FAILURE(openOnServer({"-C", "0", "-P", "2"}));
    if (IsSkipped())
        return;
    PlatformRtAudioSystem& system = *made;
    StreamSeen seen;
    ASSERT_EQ(system.addIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
    for (int round = 0; round < 30; ++round) {
        const int callsBefore = seen.calls.load();
        ASSERT_EQ(startOnTheServer(system, device), kPlatformAudioNoError) << "round " << round << "; reported: " << reported.takeText();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen.calls.load() == callsBefore && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_GT(seen.calls.load(), callsBefore) << "round " << round << ": the stream ran";
        ASSERT_EQ(system.stop(device), kPlatformAudioNoError) << "round " << round;
    }
    EXPECT_EQ(system.removeIOFunction(device, &countFrames, &seen), kPlatformAudioNoError);
}

// What the stream's thread did when the test cancelled it inside the device's
// function.
struct CancelledInside {
    std::atomic<pthread_t> thread{};
    std::atomic<bool> entered{false};
    std::atomic<bool> cancelSent{false};
    std::atomic<bool> returned{false};
};

std::atomic<int> streamThreadsEnded{0};

void countStreamThreadEnd()
{
    ++streamThreadsEnded;
}

// The first call waits, inside the function, until the test has cancelled
// its thread, and then passes a cancellation point.
int waitForTheCancel(PlatformAudioDeviceID, const PlatformAudioBufferList*, double, PlatformAudioBufferList* output,
    double, void* context)
{
    auto* inside = static_cast<CancelledInside*>(context);
    if (output && output->count > 0 && output->buffers[0].data)
        std::fill_n(output->buffers[0].data, output->buffers[0].byteSize / int(sizeof(float)), 0.0f);
    if (inside->entered.load())
        return 0;
    inside->thread = pthread_self();
    inside->entered = true;
    while (!inside->cancelSent.load()) {
    }
    pthread_testcancel();
    inside->returned = true;
    return 0;
}

// libjack stops a client's process thread by cancelling it, at any
// instruction, and the cancel may come while the device's function runs. It
// takes effect once the function has returned: the thread then ends as
// libjack asked and the program goes on. Taken inside, the cancel would
// unwind into the stream's own catch-all, and glibc would end the program.
using RtAudioCancelTest = RtAudioJackTest;

TEST_F(RtAudioCancelTest, AStreamThreadCancelledInsideTheFunctionEndsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(openOnServer({"-C", "0", "-P", "2"}));
    if (IsSkipped())
        return;
    PlatformRtAudioSystem& system = *made;
    system.setIOThreadHooks(nullptr, &countStreamThreadEnd);
    CancelledInside inside;
    ASSERT_EQ(system.addIOFunction(device, &waitForTheCancel, &inside), kPlatformAudioNoError);
    const int endedBefore = streamThreadsEnded.load();
    ASSERT_EQ(startOnTheServer(system, device), kPlatformAudioNoError) << "reported: " << reported.takeText();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inside.entered.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(inside.entered.load()) << "the stream ran";

    ASSERT_EQ(pthread_cancel(inside.thread.load()), 0);
    inside.cancelSent = true;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (streamThreadsEnded.load() == endedBefore && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(streamThreadsEnded.load(), endedBefore + 1) << "the stream's thread ended";
    EXPECT_TRUE(inside.returned.load()) << "the function ran to its end first";
    EXPECT_EQ(system.stop(device), kPlatformAudioNoError);
    EXPECT_EQ(system.removeIOFunction(device, &waitForTheCancel, &inside), kPlatformAudioNoError);
}

INSTANTIATE_TEST_SUITE_P(Devices, RtAudioDuplexTest,
    testing::Values(DuplexCase{"RecordsAndPlays", {}, {}, 2, true},
        DuplexCase{"HasNoInputs", {"-C", "0", "-P", "2"}, {}, 0, false},
        DuplexCase{"LostItsInputsBeforeOpening", {}, {"-C", "0", "-P", "2"}, 2, false}),
    [](const testing::TestParamInfo<DuplexCase>& info) { return std::string(info.param.name); });

} // namespace platform_rtaudio_test
