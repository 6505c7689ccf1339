// The event loop's backends: the headless loop's virtual clock, runs that
// nest, the wake-up from other threads, and the GTK loop on a real display.
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

namespace {

// Callbacks append names to a log, and the timer tests compare that log with the firing order they
// expect. A Mark ties one timer to a shared Recorder, so record() knows who fired and can also
// remove a timer or quit the loop from inside a callback. The headless timer tests move a virtual
// clock, so their due times are exact; the GTK tests run in real time and are skipped when no loop
// can be created. Recorders and Marks live on the test's stack and reach the loop as raw pointers,
// so they must outlive any timer that uses them.
struct Recorder {
    std::vector<std::string> calls;
    Platform::EventLoop* loop = nullptr;
    // Zero means nothing is to be removed. record() sets it back to zero after the removal, so
    // only one fire does it.
    uint64_t timerToRemove = 0;
    // Counts the calls of all timers that share the recorder, not those of one timer. The default
    // of -1 never quits.
    int quitAfter = -1;
};

struct Mark {
    Recorder* recorder;
    const char* name;
};

// The recorder's loop may stay null only while timerToRemove and quitAfter keep their defaults,
// since both branches call through it.
void record(void* info)
{
    auto* mark = static_cast<Mark*>(info);
    mark->recorder->calls.push_back(mark->name);
    if (mark->recorder->timerToRemove) {
        mark->recorder->loop->removeTimer(mark->recorder->timerToRemove);
        mark->recorder->timerToRemove = 0;
    }
    if (mark->recorder->quitAfter > 0 && int(mark->recorder->calls.size()) >= mark->recorder->quitAfter)
        mark->recorder->loop->quit();
}

} // namespace

TEST(PlatformHeadlessEventLoop, TimersFireInDueOrderOnTheVirtualClock)
{
    Platform::HeadlessEventLoop loop;
    Recorder recorder;
    Mark later{&recorder, "later"}, sooner{&recorder, "sooner"}, repeating{&recorder, "repeating"};
    loop.addTimer(0.3, false, &record, &later);
    loop.addTimer(0.1, false, &record, &sooner);
    const uint64_t every = loop.addTimer(0.2, true, &record, &repeating);
    EXPECT_EQ(loop.advanceTime(0.05), 0);
    // The clock goes from 0.05 to 0.55, passing 0.1 (sooner), 0.2 (repeating), 0.3 (later) and 0.4
    // (repeating), which makes four fires. The next repeat would be due at 0.6.
    EXPECT_EQ(loop.advanceTime(0.5), 4);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"sooner", "repeating", "later", "repeating"}));
    EXPECT_DOUBLE_EQ(loop.getTime(), 0.55);
    loop.removeTimer(every);
    // Removing an identifier that is already gone must do no harm.
    loop.removeTimer(every);
    EXPECT_EQ(loop.advanceTime(1.0), 0);
    EXPECT_EQ(loop.getTimerCount(), 0);
}

TEST(PlatformHeadlessEventLoop, ZeroSecondTimersFireOncePerTurn)
{
    Platform::HeadlessEventLoop loop;
    Recorder recorder;
    Mark once{&recorder, "once"}, everyTurn{&recorder, "everyTurn"};
    loop.addTimer(0, false, &record, &once);
    loop.addTimer(0, true, &record, &everyTurn);
    EXPECT_EQ(loop.runOnce(0), 2);
    // A repeating timer of zero seconds is due again at once, so it has to be held to one fire per
    // turn or the advance would never end. The one-shot timer went in the turn before, which
    // leaves one fire.
    EXPECT_EQ(loop.advanceTime(1.0), 1);
    EXPECT_EQ(loop.runOnce(0), 1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"once", "everyTurn", "everyTurn", "everyTurn"}));
}

TEST(PlatformHeadlessEventLoop, ATimerRemovedByAnEarlierFireDoesNotFire)
{
    Platform::HeadlessEventLoop loop;
    Recorder recorder;
    recorder.loop = &loop;
    Mark first{&recorder, "first"}, second{&recorder, "second"};
    loop.addTimer(0.1, false, &record, &first);
    // Both timers fall due within the single advance below, so the removal at 0.1 has to take
    // effect before the same call reaches 0.2.
    recorder.timerToRemove = loop.addTimer(0.2, true, &record, &second);
    loop.advanceTime(1.0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first"}));
}

TEST(PlatformHeadlessEventLoop, RunsNestAndQuitEndsTheInnermost)
{
    Platform::HeadlessEventLoop loop;
    std::vector<std::string> calls;
    loop.postEvent([&] {
        calls.push_back("outer event");
        // Posted while the outer handler is still running, so it is the nested run() that delivers
        // it, at depth 2.
        loop.postEvent([&] {
            calls.push_back("inner event");
            EXPECT_EQ(loop.getRunDepth(), 2);
            loop.quit();
        });
        loop.run();
        calls.push_back("inner run ended");
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(loop.getRunDepth(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer event", "inner event", "inner run ended"}));
}

TEST(PlatformHeadlessEventLoop, RunMovesTheClockToTheNextTimer)
{
    Platform::HeadlessEventLoop loop;
    Recorder recorder;
    recorder.loop = &loop;
    recorder.quitAfter = 3;
    Mark tick{&recorder, "tick"};
    loop.addTimer(5.0, true, &record, &tick);
    loop.run();
    EXPECT_EQ(recorder.calls.size(), 3u);
    // The fires come at 5, 10 and 15 seconds, and the third one quits. The clock stays at the last
    // fire.
    EXPECT_DOUBLE_EQ(loop.getTime(), 15.0);
}

namespace {
// A plain int shared by the headless and GTK wake-up tests. Each sets it to zero first, and it
// relies on the handler running on the loop's thread, not on the one that calls wakeUp().
int gWakeUps = 0;
void countWakeUp(void*) { ++gWakeUps; }
} // namespace

TEST(PlatformHeadlessEventLoop, WakeUpsFromOtherThreadsArriveOncePerBurst)
{
    Platform::HeadlessEventLoop loop;
    gWakeUps = 0;
    loop.setWakeUpHandler(&countWakeUp, nullptr);
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(loop.wakeUp());
    });
    // Joining before the loop turns puts all 100 wake-ups into one burst; otherwise they could
    // spread over several turns and call the handler more than once.
    poster.join();
    EXPECT_EQ(loop.runOnce(1000), 1);
    EXPECT_EQ(gWakeUps, 1);
    EXPECT_EQ(loop.getWakeUpCount(), 100u);
    EXPECT_EQ(loop.runOnce(0), 0);
    // A wake-up while the loop waits ends the wait.
    std::thread late([&] { loop.wakeUp(); });
    // The result is 1 whether the thread wakes the loop before or after the wait begins, so the
    // test does not depend on scheduling.
    EXPECT_EQ(loop.runOnce(-1), 1);
    late.join();
    EXPECT_EQ(gWakeUps, 2);
}

//==============================================================================
// GTK

namespace {
// The accessibility bridge that GTK loads talks D-Bus and keeps its buffers
// for the life of the process; the tests need no accessibility.
std::unique_ptr<Platform::GtkEventLoop> createGtkLoop()
{
    // Has to come before create(), as GTK looks at the variable while it starts. The last
    // argument, 0, keeps a value the environment already has.
    setenv("NO_AT_BRIDGE", "1", 0);
    return Platform::GtkEventLoop::create();
}
} // namespace

TEST(PlatformGtkEventLoop, TimersFireInOrderAndATimerQuitsTheLoop)
{
    std::unique_ptr<Platform::GtkEventLoop> loop = createGtkLoop();
    if (!loop)
        GTEST_SKIP() << "no display";
    Recorder recorder;
    recorder.loop = loop.get();
    Mark immediately{&recorder, "immediately"}, repeating{&recorder, "repeating"}, removed{&recorder, "removed"};
    loop->addTimer(0, false, &record, &immediately);
    const uint64_t every = loop->addTimer(0.01, true, &record, &repeating);
    // Due at 5 ms, before the first repeat at 10 ms, so a removal that failed would show up in the
    // log.
    loop->removeTimer(loop->addTimer(0.005, false, &record, &removed));
    recorder.quitAfter = 4;
    loop->run();
    // Quitting leaves the repeating timer in place; it must go before the count can be zero.
    loop->removeTimer(every);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"immediately", "repeating", "repeating", "repeating"}));
    EXPECT_EQ(loop->getTimerCount(), 0);
    EXPECT_EQ(loop->getRunDepth(), 0);
}

TEST(PlatformGtkEventLoop, AWakeUpFromAnotherThreadReachesTheHandler)
{
    std::unique_ptr<Platform::GtkEventLoop> loop = createGtkLoop();
    if (!loop)
        GTEST_SKIP() << "no display";
    // A static variable can be used in a lambda without a capture, which lets the handler convert
    // to a plain function pointer.
    static Platform::GtkEventLoop* running;
    running = loop.get();
    gWakeUps = 0;
    loop->setWakeUpHandler(
        [](void*) {
            ++gWakeUps;
            running->quit();
        },
        nullptr);
    // The wake-up may come before run() has started. It must be kept until then, because the
    // handler's quit() is what ends the run.
    std::thread poster([&] { loop->wakeUp(); });
    loop->run();
    poster.join();
    EXPECT_EQ(gWakeUps, 1);
}
