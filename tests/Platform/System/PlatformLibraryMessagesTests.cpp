// The audio and MIDI libraries' own printing, routed to a handler: ALSA's
// error lines as ALSA makes them, what the C++ libraries write to std::cerr
// while a capture lives, and texts the platform passes on, one line at a time.
#include "Platform/Audio/PlatformRtAudioSystem.h"
#include "Platform/System/PlatformLibraryMessages.h"
#include "Support/LibraryMessageCollector.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class LibraryMessagesTest : public testing::Test {
protected:
    std::vector<std::string> takeLines() { return collector.takeLines(); }

private:
    LibraryMessageCollector collector;
};

TEST_F(LibraryMessagesTest, AlsasErrorsReachTheHandlerInsteadOfStandardError)
{
    ASSERT_TRUE(Platform::areLibraryMessagesRouted());
    snd_pcm_t* pcm = nullptr;
    testing::internal::CaptureStderr();
    const int opened = snd_pcm_open(&pcm, "zephra_no_such_device", SND_PCM_STREAM_PLAYBACK, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_LT(opened, 0);
    const std::vector<std::string> lines = takeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("ALSA lib ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("zephra_no_such_device"), std::string::npos) << lines[0];
}

// ALSA reports an error and then returns -errno: a handler that changes
// errno on its way (a log file opened for the first line does) must not
// turn the failure into a success, whose empty handle the caller then uses.
TEST_F(LibraryMessagesTest, AReportLeavesErrnoAsTheLibrarySetIt)
{
    ASSERT_TRUE(Platform::areLibraryMessagesRouted());
    Platform::setLibraryMessageHandler([](const char*, void*) { errno = 0; }, nullptr);
    errno = ENOENT;
    snd_lib_error(__FILE__, __LINE__, __func__, 0, "open %s failed", "/dev/snd/zephra-none");
    EXPECT_EQ(errno, ENOENT);
    Platform::setLibraryMessageHandler(nullptr, nullptr);
}

TEST_F(LibraryMessagesTest, WhatIsWrittenToTheErrorStreamDuringACaptureArrivesAsLines)
{
    std::streambuf* before = std::cerr.rdbuf();
    {
        Platform::LibraryErrorStreamCapture capture;
        std::cerr << "\nMidiInAlsa::initialize: error creating ALSA sequencer client object.\n\n";
        std::cerr << "a line without its end";
    }
    EXPECT_EQ(std::cerr.rdbuf(), before);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"MidiInAlsa::initialize: error creating ALSA sequencer client object.",
                               "a line without its end"}));
}

TEST_F(LibraryMessagesTest, ATextOfSeveralLinesArrivesLineByLineAndANullHandlerDropsIt)
{
    Platform::reportLibraryMessage("RtApiPulse::DeviceInfo: failed\n\n  second line\n");
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"RtApiPulse::DeviceInfo: failed", "  second line"}));
    Platform::setLibraryMessageHandler(nullptr, nullptr);
    testing::internal::CaptureStderr();
    Platform::reportLibraryMessage("dropped");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(takeLines().empty());
}

// RtAudio's JACK API sets libjack's error function to one that drops every
// line whenever one of its objects is made; the audio system takes it back.
TEST_F(LibraryMessagesTest, LibjacksLinesStillArriveAfterTheRtAudioSystemIsMade)
{
    {
        PlatformRtAudioSystem system(true);
    }
    takeLines(); // what looking for the systems said
    ASSERT_NE(jack_error_callback, nullptr);
    jack_error_callback("after RtAudio");
    EXPECT_EQ(takeLines(), std::vector<std::string>{"JACK: after RtAudio"});
}

TEST(LibraryMessages, AHandlerReplacedWhileALineReachesItIsLeftOnlyOnceThatLineIsDone)
{
    // A handler whose context goes as soon as it is replaced, as a collector
    // of a test does: it must not be inside the handler any more by then.
    struct Context {
        std::atomic<bool> entered{false};
        std::atomic<bool> changing{false};
        std::atomic<bool> alive{true};
        std::atomic<bool> usedAfterItWent{false};
    } context;
    auto handler = [](const char*, void* data) {
        auto* c = static_cast<Context*>(data);
        if (c->entered.exchange(true))
            return;
        while (!c->changing.load())
            std::this_thread::yield();
        // Long enough for the change to have returned, were it not waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!c->alive.load())
            c->usedAfterItWent.store(true);
    };
    Platform::setLibraryMessageHandler(handler, &context);
    std::thread library([] { Platform::reportLibraryMessage("a line from the library's thread"); });
    while (!context.entered.load())
        std::this_thread::yield();
    context.changing.store(true);
    Platform::setLibraryMessageHandler(nullptr, nullptr);
    context.alive.store(false);
    library.join();
    EXPECT_FALSE(context.usedAfterItWent.load());
}

// libjack cancels its threads as a client closes; one cancelled while its
// line is on the way to the handler must not keep the next change of handler
// waiting for good.
TEST(LibraryMessages, AThreadCancelledWhileItsLineIsOnTheWayKeepsNoChangeWaiting)
{
    struct Context {
        std::atomic<bool> entered{false};
    } context;
    auto handler = [](const char*, void* data) {
        static_cast<Context*>(data)->entered.store(true);
        // A cancellation point that never returns by itself.
        for (;;)
            pause();
    };
    Platform::setLibraryMessageHandler(handler, &context);
    pthread_t library;
    ASSERT_EQ(pthread_create(
                  &library, nullptr,
                  [](void*) -> void* {
                      Platform::reportLibraryMessage("a line from a thread about to be cancelled");
                      return nullptr;
                  },
                  nullptr),
        0);
    ASSERT_TRUE(waitUntil([&] { return context.entered.load(); }));
    ASSERT_EQ(pthread_cancel(library), 0);
    ASSERT_EQ(pthread_join(library, nullptr), 0);
    // Changed on a thread of its own, so that a change that waits for good
    // fails the test instead of holding it.
    auto changed = std::make_shared<std::atomic<bool>>(false);
    std::thread([changed] {
        Platform::setLibraryMessageHandler(nullptr, nullptr);
        changed->store(true);
    }).detach();
    EXPECT_TRUE(waitUntil([&] { return changed->load(); })) << "the change waits for the cancelled thread's line";
}

// libjack's own threads log through its error function and are cancelled
// asynchronously, at any instruction, when their client closes. A line on
// its way is delivered whole, and the cancel takes effect once it is.
TEST(LibraryMessages, AJackThreadCancelledWhileItsLineIsOnTheWayEndsOnlyOnceTheLineIsDelivered)
{
    struct Context {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> delivered{false};
    } context;
    auto handler = [](const char*, void* data) {
        auto* c = static_cast<Context*>(data);
        c->entered.store(true);
        while (!c->release.load())
            ; // no cancellation point: only an asynchronous cancel stops it here
        c->delivered.store(true);
    };
    Platform::setLibraryMessageHandler(handler, &context);
    ASSERT_NE(jack_error_callback, nullptr);
    pthread_t library;
    ASSERT_EQ(pthread_create(
                  &library, nullptr,
                  [](void*) -> void* {
                      pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                      jack_error_callback("a line from a JACK thread about to be cancelled");
                      return nullptr;
                  },
                  nullptr),
        0);
    ASSERT_TRUE(waitUntil([&] { return context.entered.load(); }));
    ASSERT_EQ(pthread_cancel(library), 0);
    context.release.store(true);
    ASSERT_EQ(pthread_join(library, nullptr), 0);
    EXPECT_TRUE(context.delivered.load()) << "the line was cut off by the cancel";
    auto changed = std::make_shared<std::atomic<bool>>(false);
    std::thread([changed] {
        Platform::setLibraryMessageHandler(nullptr, nullptr);
        changed->store(true);
    }).detach();
    EXPECT_TRUE(waitUntil([&] { return changed->load(); })) << "the change waits for the cancelled thread's line";
}

} // namespace
