// The thread for calls that may wait on the JACK server, with a call that
// stands for a server that does not answer: it waits until the test lets it
// go. The calls run in order, a waiter gives up at the limit and the stall is
// told once, and the end does not wait for a stuck call.
#include "Platform/System/PlatformJackCaller.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A server that answers once it is let go.
struct StalledServer {
    std::mutex mutex;
    std::condition_variable answered;
    bool isLetGo = false;

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return isLetGo; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> guard(mutex);
        isLetGo = true;
        answered.notify_all();
    }
};

constexpr std::chrono::milliseconds kLimit{100};

} // namespace

TEST(JackCaller, CallsRunInOrderAndAWaiterHasTheEndOfItsCall)
{
    auto order = std::make_shared<std::vector<std::string>>();
    auto told = std::make_shared<std::atomic<int>>(0);
    Platform::JackCaller caller(kLimit, {}, {}, [told] { ++*told; });
    caller.post([order] { order->push_back("posted"); });
    EXPECT_TRUE(caller.call([order] { order->push_back("waited for"); }));
    EXPECT_EQ(*order, (std::vector<std::string>{"posted", "waited for"}));
    EXPECT_FALSE(caller.isStalled());
    EXPECT_EQ(told->load(), 0);
}

TEST(JackCaller, AStalledCallIsToldOnceAndKeepsNoWaiterOrTheEndWaiting)
{
    auto server = std::make_shared<StalledServer>();
    auto told = std::make_shared<std::atomic<int>>(0);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        Platform::JackCaller caller(kLimit, {}, {}, [told] { ++*told; });
        caller.post([server] { server->wait(); });
        EXPECT_FALSE(caller.call([ran] { ran->store(true); })) << "the waiter gave up at the limit";
        EXPECT_TRUE(waitUntil([&] { return caller.isStalled(); })) << "the call under way outlasts the limit";
        EXPECT_FALSE(caller.call([] {})) << "a second waiter does not wait behind the stuck call";
        EXPECT_EQ(told->load(), 1) << "once for the whole stall";
        // The end goes on without the stuck call.
    }
    EXPECT_FALSE(ran->load());
    // Answered at last, the server gets the calls that waited.
    server->letGo();
    EXPECT_TRUE(waitUntil([&] { return ran->load(); }));
    EXPECT_EQ(told->load(), 1);
}

// Quitting closes the audio client and then the MIDI client, each through a
// caller of its own: once one caller's call has outlasted its limit on a
// silent server, a waiter of the other does not wait out a limit of its own.
TEST(JackCaller, OnceOneCallerFindsTheServerSilentAnothersWaiterAndEndGoOnAtOnce)
{
    auto server = std::make_shared<StalledServer>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        Platform::JackCaller audio(kLimit, {}, {}, [] {});
        audio.post([server] { server->wait(); });
        ASSERT_TRUE(waitUntil([&] { return audio.isStalled(); }));
        // A limit no test would wait out: neither the waiter nor the end may
        // wait at all.
        auto midi = std::make_unique<Platform::JackCaller>(std::chrono::hours(1), std::function<void()>(),
            std::chrono::milliseconds(0), [] {});
        auto closing = std::async(std::launch::async, [&] {
            const bool answered = midi->call([server, ran] {
                server->wait();
                ran->store(true);
            });
            midi.reset();
            return answered;
        });
        EXPECT_TRUE(waitUntil([&] { return closing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            << "the second caller waited on the silent server";
        server->letGo();
        EXPECT_FALSE(closing.get());
    }
    // Answering again, the server gets the call that did not wait.
    EXPECT_TRUE(waitUntil([&] { return ran->load(); }));
}

// The MIDI client closes first, at the program's end: a caller whose end gave
// up on a call the server did not answer spares the next caller's waiter.
TEST(JackCaller, AnEndThatGaveUpOnTheServerSparesAnotherCallersWaiter)
{
    auto server = std::make_shared<StalledServer>();
    {
        Platform::JackCaller midi(kLimit, {}, {}, [] {});
        midi.post([server] { server->wait(); });
    }
    Platform::JackCaller audio(std::chrono::hours(1), {}, {}, [] {});
    auto closing = std::async(std::launch::async, [&] { return audio.call([server] { server->wait(); }); });
    EXPECT_TRUE(waitUntil([&] { return closing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
        << "the audio caller waited on the silent server";
    server->letGo();
    EXPECT_FALSE(closing.get());
}
