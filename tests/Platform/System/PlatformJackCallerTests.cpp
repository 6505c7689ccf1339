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
        EXPECT_FALSE(caller.call([] {})) << "a second waiter gives up too";
        EXPECT_EQ(told->load(), 1) << "once for the whole stall";
        // The end goes on without the stuck call.
    }
    EXPECT_FALSE(ran->load());
    // Answered at last, the server gets the calls that waited.
    server->letGo();
    EXPECT_TRUE(waitUntil([&] { return ran->load(); }));
    EXPECT_EQ(told->load(), 1);
}
