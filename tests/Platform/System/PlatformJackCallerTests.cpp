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
#include <thread>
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

namespace {

// A client of the process whose process thread the test plays: its cycles
// run while the test lets them, as a server's do until it is stopped.
class CyclingClient {
public:
    CyclingClient()
    {
        _running.start();
        _thread = std::thread([this] {
            while (!_isEnding.load()) {
                if (!_isStopped.load())
                    Platform::noteJackCycle();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~CyclingClient()
    {
        _isEnding.store(true);
        _thread.join();
        _running.stop();
    }
    void stopCycles() { _isStopped.store(true); }
    void runCycles() { _isStopped.store(false); }

private:
    Platform::JackRunningClient _running;
    std::atomic<bool> _isStopped{false};
    std::atomic<bool> _isEnding{false};
    std::thread _thread;
};

// A stall is the process's: one an earlier test left (its late call still
// ending on a thread of its own) ends once that call has.
bool noStallLeft()
{
    return waitUntil([] { return !Platform::isJackServerStalled(); });
}

} // namespace

// A loaded machine: a call takes several limits while the server runs the
// process's clients all along (it tells its other clients first). The waiter
// gives up at its limit, yet nothing is told: the server answers in the end,
// and the call's work is done.
TEST(JackCaller, ACallSlowerThanTheLimitWhileTheClientsCyclesRunIsNoStall)
{
    ASSERT_TRUE(noStallLeft());
    CyclingClient client;
    auto server = std::make_shared<StalledServer>();
    auto told = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const uint64_t stallsBefore = Platform::getJackStallCount();
    {
        Platform::JackCaller caller(kLimit, {}, {}, [told] { ++*told; });
        EXPECT_FALSE(caller.call([server, done] {
            server->wait();
            done->store(true);
        }));
        // Three limits of a late call, looked at by the watcher all the while.
        ASSERT_TRUE(waitUntil([&] { return caller.isStalled(); }));
        const auto lateSince = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - lateSince > 3 * kLimit; }));
        EXPECT_EQ(told->load(), 0);
        EXPECT_FALSE(Platform::isJackServerStalled());
        server->letGo();
        EXPECT_TRUE(waitUntil([&] { return done->load(); }));
    }
    EXPECT_EQ(Platform::getJackStallCount(), stallsBefore);
}

// The server stops running the process's clients (stopped, starved): one
// stall is told once, to every caller, however many calls wait on it and
// whichever caller looks; cycles that run again end it, and only a stall
// after that is told again.
TEST(JackCaller, OneStallIsToldOnceToEveryCallerAndOnlyANewStallAgain)
{
    ASSERT_TRUE(noStallLeft());
    CyclingClient client;
    auto audioTold = std::make_shared<std::atomic<int>>(0);
    auto midiTold = std::make_shared<std::atomic<int>>(0);
    Platform::JackCaller audio(kLimit, {}, {}, [audioTold] { ++*audioTold; });
    Platform::JackCaller midi(kLimit, {}, {}, [midiTold] { ++*midiTold; });
    const uint64_t stallsBefore = Platform::getJackStallCount();

    auto server = std::make_shared<StalledServer>();
    client.stopCycles();
    midi.post([server] { server->wait(); });
    ASSERT_TRUE(waitUntil([] { return Platform::isJackServerStalled(); }));
    EXPECT_FALSE(audio.call([server] { server->wait(); }));
    EXPECT_FALSE(midi.call([] {}));
    // Several looks of both watchers.
    const auto stalledSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - stalledSince > 3 * kLimit; }));
    EXPECT_EQ(audioTold->load(), 1);
    EXPECT_EQ(midiTold->load(), 1);
    EXPECT_EQ(Platform::getJackStallCount(), stallsBefore + 1);

    // The cycles run again while the calls still wait: the server answers.
    client.runCycles();
    ASSERT_TRUE(waitUntil([] { return !Platform::isJackServerStalled(); }));
    server->letGo();
    ASSERT_TRUE(waitUntil([&] { return !audio.isStalled() && !midi.isStalled(); }));
    EXPECT_TRUE(audio.call([] {})) << "answered, the server is waited for again";
    EXPECT_EQ(audioTold->load(), 1);

    // A stall of its own later on is told again.
    client.stopCycles();
    ASSERT_TRUE(waitUntil([] { return Platform::isJackServerStalled(); }));
    EXPECT_TRUE(waitUntil([&] { return audioTold->load() == 2 && midiTold->load() == 2; }));
    EXPECT_EQ(Platform::getJackStallCount(), stallsBefore + 2);
    client.runCycles();
    ASSERT_TRUE(waitUntil([] { return !Platform::isJackServerStalled(); }));
}

// The program hears of a stall late when its own threads were starved: by
// then the server may have answered. Cycles that ran again end the stall
// for whoever asks, also when no caller is left whose watcher would look.
TEST(JackCaller, CyclesThatRunAgainEndTheStallAlsoWithNoCallerToLook)
{
    ASSERT_TRUE(noStallLeft());
    CyclingClient client;
    {
        Platform::JackCaller caller(kLimit, {}, {}, {});
        client.stopCycles();
        ASSERT_TRUE(waitUntil([] { return Platform::isJackServerStalled(); }));
    }
    client.runCycles();
    EXPECT_TRUE(waitUntil([] { return !Platform::isJackServerStalled(); })) << "the server answers again";
}

// A test that fails while the server is silent (a JACK test whose server it
// stopped) ends its clients and callers before the server answers: the stall
// has nothing left to wait for, and the next test finds none.
TEST(JackCaller, AStallWhoseClientsAndCallersHaveAllGoneIsOver)
{
    ASSERT_TRUE(noStallLeft());
    {
        CyclingClient client;
        Platform::JackCaller caller(kLimit, {}, {}, {});
        client.stopCycles();
        ASSERT_TRUE(waitUntil([] { return Platform::isJackServerStalled(); }));
        // The caller goes first, then the client (its close ran on the
        // caller's thread after the caller's end), as a failed test's
        // tear-down ends them, with no cycle in between.
    }
    EXPECT_FALSE(Platform::isJackServerStalled()) << "a stall of clients and calls that have all gone";
}

// The stall begins while the one caller that would tell the user is closing
// (MIDI opened again on a stopped server): the caller that takes its place
// hears it once, and one more caller does not hear it again.
TEST(JackCaller, AStallThatBeganWhileNoCallerCouldHearItIsToldToTheNextCallerOnce)
{
    ASSERT_TRUE(noStallLeft());
    CyclingClient client;
    Platform::JackCaller audio(kLimit, {}, {}, {});
    const uint64_t stallsBefore = Platform::getJackStallCount();
    client.stopCycles();
    ASSERT_TRUE(waitUntil([] { return Platform::isJackServerStalled(); }));
    EXPECT_EQ(Platform::getJackStallCount(), stallsBefore + 1);

    auto told = std::make_shared<std::atomic<int>>(0);
    auto toldLater = std::make_shared<std::atomic<int>>(0);
    {
        Platform::JackCaller midi(kLimit, {}, {}, [told] { ++*told; });
        EXPECT_TRUE(waitUntil([&] { return told->load() == 1; }));
        Platform::JackCaller another(kLimit, {}, {}, [toldLater] { ++*toldLater; });
        // Several looks of every watcher.
        const auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return std::chrono::steady_clock::now() - since > 3 * kLimit; }));
        EXPECT_EQ(told->load(), 1);
        EXPECT_EQ(toldLater->load(), 0);
    }
    EXPECT_EQ(Platform::getJackStallCount(), stallsBefore + 1);
    client.runCycles();
    ASSERT_TRUE(waitUntil([] { return !Platform::isJackServerStalled(); }));
}

// A caller that ends while the server keeps its call leaves its thread to
// finish the call alone; whoever must know that no libjack call of the
// process is under way (a test about to change the environment libjack
// reads) waits for that thread's end, not for the caller's.
TEST(JackCaller, AThreadLeftRunningByItsCallerIsWaitedForUntilItsCallHasEnded)
{
    auto server = std::make_shared<StalledServer>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    {
        Platform::JackCaller caller(kLimit, {}, {}, {});
        caller.post([server, answered] {
            server->wait();
            answered->store(true);
        });
    }
    EXPECT_FALSE(Platform::waitForJackCallersLeftRunning(std::chrono::milliseconds(0))) << "the stuck call runs on";
    server->letGo();
    EXPECT_TRUE(Platform::waitForJackCallersLeftRunning(std::chrono::minutes(1)));
    EXPECT_TRUE(answered->load()) << "the wait ended after the call had";
}
