// The transport: two-phase play and stop with their notifications in order,
// tempo conversions, the slice calls, ranges and cycle, and the requests that
// other threads make.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTThread.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The delegate's calls and the notifications, in one sequence.
class TransportLog : public NotificationRecorder, public KTAudioTimeManagerDelegate {
public:
    // The prefix tells a delegate call from a notification, which is listed under its own full
    // name.
    void audioTimeManagerWillStartPlaying(KTAudioTimeManager*) override { names.push_back("delegate willStart"); }
    void audioTimeManagerDidStartPlaying(KTAudioTimeManager*) override { names.push_back("delegate didStart"); }
    void audioTimeManagerWillStopPlaying(KTAudioTimeManager*) override { names.push_back("delegate willStop"); }
    void audioTimeManagerDidStopPlaying(KTAudioTimeManager*) override { names.push_back("delegate didStop"); }
    void audioTimeManagerDidChangePlayRange(KTAudioTimeManager*) override { names.push_back("delegate playRange"); }
};

// Gives each test a new manager and a log that observes six of its notifications. The log is not
// the delegate until a test makes it so; without that, names holds notifications alone.
class KTAudioTimeManagerTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        manager = KTNewObject<KTAudioTimeManager>();
        log = new TransportLog;
        // Plain new runs just the constructor, so the object's initialisation is called by hand,
        // before the notification center gets to see the log.
        log->_initNewObject();
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        // Each registration names this manager as the sender, so that other managers a test
        // creates do not add to the log.
        for (const char* name : {"KTAudioTimeManagerWillStartPlayingNotification", "KTAudioTimeManagerDidStartPlayingNotification",
                 "KTAudioTimeManagerWillStopPlayingNotification", "KTAudioTimeManagerDidStopPlayingNotification",
                 "KTAudioTimePlayRangeChangedNotification", "KTAudioTimeCycleChangedNotification"})
            center->registerObserver(log, KTString::createWithCString(name), manager);
    }
    void TearDown() override
    {
        // Null for name and sender takes back the six registrations in one call. It comes before
        // the releases so that no registration outlives the log.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(log, nullptr, nullptr);
        // The manager goes before the log, because a test may end with the log still set as its
        // delegate.
        manager->release();
        log->release();
        AudioEngineTest::TearDown();
    }
    // Starts the transport with its log output captured: without a play range start, play() writes
    // a line that most callers here have no interest in.
    void play(KTAudioTimeSynchronisationMode mode = 0)
    {
        LogCapture quiet;
        manager->play(mode);
    }

    KTAudioTimeManager* manager = nullptr;
    TransportLog* log = nullptr;
};

} // namespace

TEST_F(KTAudioTimeManagerTest, PlayAndStopRunInTwoPhasesWithTheirNotificationsInOrder)
{
    // With the log as delegate too, each of the four steps leaves two entries, and the delegate's
    // comes before the notification.
    manager->setAudioTimeManagerDelegate(log);
    play();
    EXPECT_TRUE(manager->isPlaying());
    manager->stop();
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_EQ(log->names, (std::vector<std::string>{"delegate willStart", "KTAudioTimeManagerWillStartPlayingNotification",
                              "delegate didStart", "KTAudioTimeManagerDidStartPlayingNotification", "delegate willStop",
                              "KTAudioTimeManagerWillStopPlayingNotification", "delegate didStop",
                              "KTAudioTimeManagerDidStopPlayingNotification"}));
}

TEST_F(KTAudioTimeManagerTest, PlayingTwiceOrStoppingWhileIdleChangesNothing)
{
    play();
    // Drops what the first, real start recorded, so that anything found after the second play
    // comes from that one.
    log->names.clear();
    play();
    EXPECT_TRUE(log->names.empty());
    // This stop is a real one and does notify; its entries are cleared so that the check covers
    // the idle stop alone.
    manager->_stop();
    log->names.clear();
    manager->_stop();
    EXPECT_TRUE(log->names.empty());
}

// Walks the state through idle, going to play and playing, and tries a call that does not fit at
// each stage. assertionRaisedBy returns the failed condition's text, so the comparison also shows
// which check raised.
TEST_F(KTAudioTimeManagerTest, PhasesOutOfOrderAreAssertionsThatLeaveTheStateAlone)
{
    manager->_preparePlay(0);
    EXPECT_EQ(assertionRaisedBy([this] { manager->_preparePlay(0); }), "_isGoingToPlay == 0");
    EXPECT_TRUE(manager->isGoingToPlay());
    // Going to play is not yet playing, so a stop cannot be prepared between the two phases of a
    // start.
    EXPECT_EQ(assertionRaisedBy([this] { manager->_prepareStop(); }), "_isPlaying == 1");
    {
        LogCapture quiet;
        manager->_concludePlay();
    }
    // The transport plays by now, but no _prepareStop came before, so concluding a stop has
    // nothing to conclude.
    EXPECT_EQ(assertionRaisedBy([this] { manager->_concludeStop(); }), "_isGoingToStop == 1");
    EXPECT_TRUE(manager->isPlaying());
}

TEST_F(KTAudioTimeManagerTest, StartingWithoutAPlayRangeLogsAndTakesTheFirstSlicesSongTime)
{
    LogCapture lines;
    manager->play();
    EXPECT_TRUE(lines.contains("KTAudioTimeManager::play() no play range start start time set."));
    // The start itself succeeds but leaves the song time open, to be filled in by the first slice.
    EXPECT_FALSE(manager->getFirstTimeStamp()->isSongTimeValid());
    KTRef<KTAudioTimeStamp> slice = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(3.5));
    slice->setSystemTime(10.0);
    // The slice's time has to be set before willStartProcessing, which takes the missing first
    // song time from it.
    manager->setCurrentTimeStamp(slice.get());
    runAsAudioThread([this] {
        manager->willStartProcessing(512);
        manager->didStopProcessing();
    });
    // The first stamp takes both times from the slice: song time 3.5 and system time 10.0.
    EXPECT_EQ(manager->getFirstTimeStamp()->getSongTime(), 3.5);
    EXPECT_EQ(manager->getFirstTimeStamp()->getSystemTime(), 10.0);
    EXPECT_EQ(manager->getDisplayTimeStamp()->getSongTime(), 3.5);
    EXPECT_EQ(manager->getPreviousTimeStamp()->getSongTime(), 3.5);
}

TEST_F(KTAudioTimeManagerTest, APlayRangeStartGivesTheFirstSongTime)
{
    // With a start time of 2.0 in the range, the first song time is known at play() and no slice
    // has to run.
    manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(2.0), nullptr);
    LogCapture lines;
    manager->play();
    EXPECT_FALSE(lines.contains("KTAudioTimeManager::play() no play range start start time set."));
    EXPECT_EQ(manager->getFirstTimeStamp()->getSongTime(), 2.0);
}

TEST_F(KTAudioTimeManagerTest, TheStopTimeIsReachedWhenTheSliceArrivesAtIt)
{
    manager->setPlayRangeStopTime(KTAudioTimeStamp::createWithSongTime(4.0));
    play();
    // 3.9 lies just short of the stop time of 4.0, so the first slice must not raise the flag.
    KTRef<KTAudioTimeStamp> slice = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(3.9));
    manager->setCurrentTimeStamp(slice.get());
    runAsAudioThread([this] {
        manager->willStartProcessing(64);
        manager->didStopProcessing();
    });
    EXPECT_FALSE(manager->hasReachedPlayRangeStop());
    // The stamp is changed in place and not set again, so the second slice counts on the manager
    // reading this same object. Landing exactly on 4.0 is enough.
    slice->setSongTime(4.0);
    runAsAudioThread([this] {
        manager->willStartProcessing(64);
        manager->didStopProcessing();
    });
    EXPECT_TRUE(manager->hasReachedPlayRangeStop());
    EXPECT_TRUE(manager->isPlaying()) << "the main thread stops the transport";
    manager->stop();
    // The flag outlasts the stop, so it can still be read afterwards; the next start clears it.
    EXPECT_TRUE(manager->hasReachedPlayRangeStop());
    play();
    EXPECT_FALSE(manager->hasReachedPlayRangeStop());
}

TEST_F(KTAudioTimeManagerTest, BeatsConvertAtTheEnvironmentsTempoElse120)
{
    // Without an environment the tempo reads 0, yet conversions use 120 beats a minute, or two a
    // second: 1.0 s is beat 2.0, and beat 4.0 falls at 2.0 s.
    EXPECT_EQ(manager->getTempo(), 0.0);
    EXPECT_DOUBLE_EQ(manager->getBeatForSongTime(1.0), 2.0);
    EXPECT_DOUBLE_EQ(manager->getSongTimeForBeat(4.0), 2.0);
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    environment->setTempo(60.0);
    manager->setCurrentTimeEnvironment(environment.get());
    // At 60 beats a minute a beat lasts one second, so beat 4.0 now falls at 4.0 s.
    EXPECT_DOUBLE_EQ(manager->getSongTimeForBeat(4.0), 4.0);
    // A delegate that overrides nothing hands the song time back unchanged as the beat, with the
    // origin at 0.
    KTAudioTimeManagerDelegate defaults;
    EXPECT_DOUBLE_EQ(defaults.getBeatForSongTime(manager, 3.0), 3.0);
    EXPECT_EQ(defaults.getSongTimeForBeatOrigin(), 0.0);
}

TEST_F(KTAudioTimeManagerTest, RangeStampsGetTheirSongTimesFromTheDelegate)
{
    class TempoDelegate : public KTAudioTimeManagerDelegate {
    public:
        double getSongTimeForBeat(KTAudioTimeManager*, double beat) override { return beat * 0.5; }
    } delegate;
    manager->setAudioTimeManagerDelegate(&delegate);
    // The stamps are made from beats alone. Setting the range fills in their song times through
    // the delegate: 4.0 * 0.5 = 2.0 and 8.0 * 0.5 = 4.0.
    manager->_setCycleRange(KTAudioTimeStamp::createWithBeat(4.0), KTAudioTimeStamp::createWithBeat(8.0));
    EXPECT_EQ(manager->getCycleStartTime()->getSongTime(), 2.0);
    EXPECT_EQ(manager->getCycleEndTime()->getSongTime(), 4.0);
    EXPECT_EQ(log->count("KTAudioTimeCycleChangedNotification"), 1);
    // The delegate lives on this function's stack while the manager lasts until TearDown, so it
    // has to be taken off here.
    manager->setAudioTimeManagerDelegate(nullptr);
}

TEST_F(KTAudioTimeManagerTest, CycleModeNotifiesOncePerChangeAndNeverOffline)
{
    manager->setCycleMode(1);
    // Setting the mode it already has is no change, so the count stays at one.
    manager->setCycleMode(1);
    EXPECT_EQ(log->count("KTAudioTimeCycleChangedNotification"), 1);
    // In client mode 4, offline, the cycle mode still changes but no notification is posted: the
    // count stays at one while getCycleMode returns 0.
    manager->setClientMode(4);
    manager->setCycleMode(0);
    EXPECT_EQ(manager->getCycleMode(), 0);
    EXPECT_EQ(log->count("KTAudioTimeCycleChangedNotification"), 1);
}

TEST_F(KTAudioTimeManagerTest, PlayRangeNotifiesAtOnceAndTellsTheDelegateOnce)
{
    manager->setAudioTimeManagerDelegate(log);
    manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(1.0), KTAudioTimeStamp::createWithSongTime(2.0));
    // Nothing idles between the call and this check, so both entries must have been made inside
    // setPlayRange. Start and stop set together count as one change.
    EXPECT_EQ(log->names, (std::vector<std::string>{"delegate playRange", "KTAudioTimePlayRangeChangedNotification"}));
    manager->setAudioTimeManagerDelegate(nullptr);
}

TEST_F(KTAudioTimeManagerTest, StateDescriptions)
{
    // The two spaces before "doing" belong to the expected text.
    EXPECT_EQ(textOf(manager->getStateDescription()), "Stand alone application is  doing nothing.");
    // Synchronisation mode 2 is what turns the description into "synchronously playing".
    play(2);
    EXPECT_EQ(textOf(manager->getStateDescription()), "Stand alone application is synchronously playing.");
    manager->setClientMode(2);
    EXPECT_FALSE(manager->applicationCanPlay()) << "a Bridge-driven transport is the host's";
    EXPECT_FALSE(manager->applicationCanFastForward());
    manager->setClientMode(0);
}

//==============================================================================
// Requests

TEST_F(KTAudioTimeManagerTest, TenTempoRequestsFromAnotherThreadAreDrainedByOneNotificationInOrder)
{
    // A recorder of its own keeps the enqueue notification out of the fixture's log, which is not
    // registered for it.
    NotificationRecorder* enqueued = KTNewObject<NotificationRecorder>();
    KTNotificationCenter::getDefaultCenter()->registerObserver(enqueued, KTSTR("KTAudioTimeManagerDidEnqueueRequestNotification"),
        manager);
    // The new thread brings its own autorelease pool, which must exist before the first request
    // and ends with the thread.
    std::thread other([this] {
        KTScopedAutoreleasePool threadPool;
        for (int i = 1; i <= 10; ++i)
            manager->requestTempo(100.0 + i);
    });
    // Joining first means that all ten requests are queued before anything is checked or drained.
    other.join();
    EXPECT_TRUE(manager->requestIsPending());
    EXPECT_EQ(manager->getTempo(), 0.0) << "carried out on the main thread only";
    idle();
    // Ten requests share one notification, and its handling drains them in order: 101 to 110, so
    // the last one, 110, remains.
    EXPECT_EQ(enqueued->count("KTAudioTimeManagerDidEnqueueRequestNotification"), 1);
    EXPECT_EQ(manager->getTempo(), 110.0);
    EXPECT_FALSE(manager->requestIsPending());
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(enqueued, nullptr, nullptr);
    enqueued->release();
}

TEST_F(KTAudioTimeManagerTest, TheAudioThreadRequestsWithoutAllocatingAndArrivalOrderHolds)
{
    // The main thread asks before and after the audio thread does. Carried out by arrival the
    // order is 90, 120, range, play, 130; draining one thread's requests ahead of the other's
    // would break it.
    manager->requestTempo(90.0);
    KTRef<KTAudioTimeStamp> start = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(1.5));
    // Taken before the request, so that the queue's own hold on the stamp shows as exactly one
    // more.
    const int retainsBefore = start->getRetainCount();
    runAsAudioThread([&] {
        manager->requestTempo(120.0);
        manager->requestSetPlayRange(start.get(), nullptr);
        manager->requestPlay(0);
    });
    manager->requestTempo(130.0);
    EXPECT_EQ(start->getRetainCount(), retainsBefore + 1) << "the queue holds the stamp";
    {
        LogCapture quiet;
        idle();
    }
    // 130 was asked for last and from the main thread, after the audio thread's 120.
    EXPECT_EQ(manager->getTempo(), 130.0);
    EXPECT_EQ(manager->getPlayRangeStartTime(), start.get());
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_EQ(manager->getFirstTimeStamp()->getSongTime(), 1.5) << "the range was set before the play";
    // The tempos 90 and 120 arrived next to each other, yet neither replaced the other: with room
    // in the ring, requests are not merged.
    EXPECT_EQ(manager->getCoalescedRequestCount(), 0u);
}

TEST_F(KTAudioTimeManagerTest, RequestsMadeAfterTheRingFilledAreCarriedOutAsTheyWouldBeWithRoom)
{
    // Each case's requests are made three times on a fresh manager: with room,
    // after requests that leave the ring a few places, and after requests that
    // fill it. Those come first and change nothing (a mixer set-up is ignored
    // stand-alone), so what the user hears must be the same every time.
    enum Step { RangeAt4, RangeAt2_5, Play, Stop, Tempo200, Tempo210, Signature, MainPlay, MainRangeAt4 };
    // One sequence of requests and the song times its starts must have. A step with the prefix
    // Main is made outside the real-time scope, the others inside it.
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::vector<double> startsAt; // the song time each start began at, -1 for none
    };
    // In the first case the range at 4.0 is set when the play is carried out, so the start is 4.0
    // and the later 2.5 changes just the range. In the last case the first play finds no range,
    // hence -1, and the second starts at 2.5.
    const Case cases[] = {
        {"a range, a play, another range: the play starts at the first", {RangeAt4, Play, RangeAt2_5}, {4.0}},
        {"two ranges, then a play: it starts at the second", {RangeAt4, RangeAt2_5, Play}, {2.5}},
        {"tempo, range, signature, range, tempo, play", {Tempo200, RangeAt4, Signature, RangeAt2_5, Tempo210, Play}, {2.5}},
        {"a play on the main thread between two ranges", {RangeAt4, MainPlay, RangeAt2_5}, {4.0}},
        {"a range on the main thread between two of the audio thread's", {RangeAt2_5, MainRangeAt4, RangeAt2_5, Play}, {2.5}},
        {"a range on the main thread right before a play", {RangeAt2_5, Tempo200, MainRangeAt4, Play, Tempo210}, {4.0}},
        {"play, stop, another range, play, stop", {RangeAt4, Play, Stop, RangeAt2_5, Play, Stop, Tempo200}, {4.0, 2.5}},
        {"a stop and a play between tempos", {Tempo200, Play, Tempo210, Stop, Tempo200, RangeAt2_5, Play}, {-1.0, 2.5}},
    };
    // What the user hears of a run: every start and stop in order, then the
    // transport's state. (A range that the next one replaced is not heard.)
    struct Listener : KTAudioTimeManagerDelegate {
        KTAudioTimeManager* manager = nullptr;
        std::vector<std::string> events;
        std::vector<double> startsAt;
        // Reads the start time as the transport starts, because a later range or start in the same
        // drain would hide it. A start without a range has no valid song time yet and is written
        // as -1.
        void audioTimeManagerDidStartPlaying(KTAudioTimeManager*) override
        {
            KTAudioTimeStamp* first = manager->getFirstTimeStamp();
            startsAt.push_back(first && first->isSongTimeValid() ? first->getSongTime() : -1.0);
            // The tempo is part of the entry, so a tempo carried out on the wrong side of a play
            // shows up as a difference.
            events.push_back("start at " + std::to_string(startsAt.back()) + ", tempo " + std::to_string(manager->getTempo()));
        }
        void audioTimeManagerDidStopPlaying(KTAudioTimeManager*) override { events.push_back("stop"); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The events of the run with an empty ring, against which the two fuller runs are
        // compared.
        std::vector<std::string> withRoom;
        // The run with 0 must come first, as it supplies the reference. With capacity - 2, two
        // places are left: of a range, a play and a range, the first two still fit and the third
        // meets a full ring.
        for (int before : {0, KTAudioTimeManager::kRealTimeRequestCapacity - 2, KTAudioTimeManager::kRealTimeRequestCapacity}) {
            SCOPED_TRACE("requests before: " + std::to_string(before));
            // A new manager for each run keeps tempo, range and play state from leaking into the
            // next.
            KTRef<KTAudioTimeManager> fresh = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
            KTRef<KTAudioTimeStamp> at4 = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(4.0));
            KTRef<KTAudioTimeStamp> at2_5 = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(2.5));
            // Shared by the lambda and the loop below, so that each takes up the steps where the
            // other left off.
            size_t step = 0;
            // The audio thread's requests up to the next main-thread one; the
            // test executable fails on any allocation or wait inside the scope.
            auto makeAudioThreadSteps = [&] {
                runAsAudioThread([&] {
                    // Stops in front of a main-thread step without using it up; the loop outside
                    // consumes that step.
                    for (; step < c.steps.size() && c.steps[step] != MainPlay && c.steps[step] != MainRangeAt4; ++step) {
                        switch (c.steps[step]) {
                        case RangeAt4: fresh->requestSetPlayRange(at4.get(), nullptr); break;
                        case RangeAt2_5: fresh->requestSetPlayRange(at2_5.get(), nullptr); break;
                        case Play: fresh->requestPlay(0); break;
                        case Stop: fresh->requestStop(); break;
                        case Tempo200: fresh->requestTempo(200.0); break;
                        case Tempo210: fresh->requestTempo(210.0); break;
                        case Signature: fresh->requestSignature(7, 8); break;
                        // The loop condition keeps these two out; they are listed so that the
                        // switch names every step.
                        case MainPlay:
                        case MainRangeAt4: break;
                        }
                    }
                });
            };
            // The filler takes ring places while leaving tempo, range and play state as they were.
            runAsAudioThread([&] {
                for (int i = 0; i < before; ++i)
                    fresh->requestSetupMixer(0, 0, 0);
            });
            makeAudioThreadSteps();
            // After each main-thread step the audio thread's steps go on up to the next one. Two
            // main-thread steps in a row would merely make the lambda do nothing.
            while (step < c.steps.size()) {
                if (c.steps[step++] == MainPlay)
                    fresh->requestPlay(0);
                else
                    fresh->requestSetPlayRange(at4.get(), nullptr);
                makeAudioThreadSteps();
            }
            Listener listener;
            listener.manager = fresh.get();
            // Set after the requests are made, so the listener hears just what the drain below
            // carries out.
            fresh->setAudioTimeManagerDelegate(&listener);
            {
                LogCapture quiet;
                fresh->_dequeueRequests();
            }
            EXPECT_FALSE(fresh->requestIsPending());
            int32_t numerator = 0, denominator = 0;
            fresh->getSignature(&numerator, &denominator);
            // Stays null when no range was set, which the text below writes as "nil".
            KTAudioTimeStamp* rangeStart = fresh->getPlayRangeStartTime();
            // The final state goes in as one more event, so a single comparison covers both what
            // happened and what is left.
            listener.events.push_back(std::string(fresh->isPlaying() ? "playing" : "stopped") + ", tempo "
                + std::to_string(fresh->getTempo()) + ", signature " + std::to_string(numerator) + "/"
                + std::to_string(denominator) + ", range from "
                + (rangeStart ? std::to_string(rangeStart->getSongTime()) : std::string("nil")));
            if (before == 0) {
                withRoom = listener.events;
                // The absolute start times are checked in this run alone. The other runs follow
                // from it, as each start's time is part of the events compared.
                EXPECT_EQ(listener.startsAt, c.startsAt);
            } else {
                EXPECT_EQ(listener.events, withRoom);
            }
            LogCapture quiet;
            // Several cases end while playing. The stop still reaches the listener, so it has to
            // come after the comparison.
            fresh->_stop();
            // The listener is declared after the manager and so destroyed before it; the manager
            // must not keep it as its delegate.
            fresh->setAudioTimeManagerDelegate(nullptr);
        }
    }
}

TEST_F(KTAudioTimeManagerTest, ARequestMadeRightAfterAWaitingOneOfItsKindReplacesItAndLetsGoOfItsStamps)
{
    KTRef<KTAudioTimeStamp> early = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(4.0));
    KTRef<KTAudioTimeStamp> late = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(2.5));
    // Counts taken before any request, so that the checks below show exactly which holds the queue
    // adds and drops.
    const int earlyRetains = early->getRetainCount();
    const int lateRetains = late->getRetainCount();
    // The asking thread's pool, as a device's I/O thread has one; it lets go
    // of what the real-time work let go of once that work is over.
    KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
    // Room made beforehand lets the real-time work hand objects to the pool without allocating.
    threadPool->setCapacity(16);
    // The test executable fails on any allocation or wait inside the scope.
    runAsAudioThread([&] {
        // These tempos fill the ring. Although they are all of one kind, none replaces another, as
        // the count of two below shows.
        for (int i = 0; i < KTAudioTimeManager::kRealTimeRequestCapacity; ++i)
            manager->requestTempo(60.0 + i);
        // The ring is full from here on.
        manager->requestTempo(200.0);
        // Follows a waiting request of its own kind and takes its place: 205 replaces 200, just as
        // the late range replaces the early one below.
        manager->requestTempo(205.0);
        manager->requestSetPlayRange(early.get(), nullptr);
        manager->requestSetPlayRange(late.get(), nullptr);
        manager->requestPlay(0);
        // A second play does not replace the first. The count of replaced requests therefore stays
        // at two, one tempo and one range.
        manager->requestPlay(0);
    });
    EXPECT_EQ(manager->getCoalescedRequestCount(), 2u) << "the first tempo and play range were replaced, no play";
    EXPECT_EQ(late->getRetainCount(), lateRetains + 1) << "the waiting request holds its stamp";
    // The replaced stamp is let go of through this pool, so its count is back to where it was only
    // after the release.
    threadPool->release();
    EXPECT_EQ(early->getRetainCount(), earlyRetains) << "a replaced request lets go of its stamp";
    EXPECT_TRUE(manager->requestIsPending());
    {
        LogCapture quiet;
        idle();
    }
    EXPECT_FALSE(manager->requestIsPending());
    EXPECT_EQ(manager->getTempo(), 205.0);
    EXPECT_EQ(manager->getPlayRangeStartTime(), late.get());
    EXPECT_TRUE(manager->isPlaying()) << "the play after the full ring is not lost";
    EXPECT_EQ(manager->getFirstTimeStamp()->getSongTime(), 2.5) << "the newest range was set before the play";
    // The count is the same as while waiting, but the holder has changed: the queue has let go and
    // the manager keeps the stamp.
    EXPECT_EQ(late->getRetainCount(), lateRetains + 1) << "now the manager's range";
    LogCapture quiet;
    manager->stop();
}

TEST_F(KTAudioTimeManagerTest, ARequestBeyondTheOverflowTakesTheNewestPlaceAndNothingRunsOutOfOrder)
{
    // The room beside the ring. The numbers below follow from it, so the test holds for another
    // capacity as long as it is even.
    constexpr int kCapacity = KTAudioTimeManager::kRealTimeOverflowCapacity;
    // Twice the overflow's room of alternating kinds, none standing for another.
    constexpr int kPairs = kCapacity;
    // Index i holds song time i, so a range's start tells which request it came from. Index 0 is
    // not requested.
    std::vector<KTRef<KTAudioTimeStamp>> stamps;
    for (int i = 0; i <= kPairs; ++i)
        stamps.push_back(KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(double(i))));
    const int lastRetains = stamps.back()->getRetainCount();
    KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
    // One place for each tempo and range made below, so that letting go of stamps in the real-time
    // scope needs no allocation.
    threadPool->setCapacity(2 * kPairs);
    runAsAudioThread([&] {
        // Mixer set-ups fill the ring without changing the transport, so each request after them
        // goes to the overflow.
        for (int i = 0; i < KTAudioTimeManager::kRealTimeRequestCapacity; ++i)
            manager->requestSetupMixer(0, 0, 0);
        // Tempo and range alternate so that no request follows a waiting one of its own kind,
        // which would replace it and not count as dropped.
        for (int i = 1; i <= kPairs; ++i) {
            manager->requestTempo(double(i));
            manager->requestSetPlayRange(stamps[size_t(i)].get(), nullptr);
        }
        manager->requestPlay(0);
    });
    threadPool->release();
    // The overflow's last place went to each request after it filled in turn.
    const uint64_t dropped = manager->getDroppedRequestCount();
    // With a capacity of 8 there are 8 pairs and a play, 17 requests for 8 places, so 9 are
    // dropped.
    EXPECT_EQ(dropped, uint64_t(2 * kPairs + 1 - kCapacity));
    EXPECT_EQ(manager->getCoalescedRequestCount(), 0u);
    // The last range held the last place until the play took it, so its stamp is back to the count
    // from before.
    EXPECT_EQ(stamps.back()->getRetainCount(), lastRetains) << "a request that gave its place let go of its stamp";
    // Each range as it is set, with the tempo then.
    struct RangeWatch : KTAudioTimeManagerDelegate {
        KTAudioTimeManager* manager = nullptr;
        std::vector<std::pair<double, double>> ranges;
        // Pairs each range's start with the tempo at that moment, which shows whether the tempo
        // before it had already been carried out.
        void audioTimeManagerDidChangePlayRange(KTAudioTimeManager*) override
        {
            ranges.emplace_back(manager->getPlayRangeStartTime()->getSongTime(), manager->getTempo());
        }
    } watch;
    watch.manager = manager;
    manager->setAudioTimeManagerDelegate(&watch);
    {
        LogCapture log;
        manager->_dequeueRequests();
        // The second drain has nothing new to report; it is there to show that the dropped count
        // is not logged again.
        manager->_dequeueRequests();
        const std::string reported = std::to_string(dropped) + " transport requests";
        const auto lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.find(reported) != std::string::npos; }),
            1) << "reported once";
    }
    manager->setAudioTimeManagerDelegate(nullptr);
    EXPECT_FALSE(manager->requestIsPending());
    // The overflow held the first pairs and, in its last place, the play.
    const size_t kept = size_t(kCapacity / 2 - 1);
    ASSERT_EQ(watch.ranges.size(), kept);
    for (size_t i = 0; i < kept; ++i)
        EXPECT_EQ(watch.ranges[i], std::make_pair(double(i + 1), double(i + 1))) << "each range in its place";
    EXPECT_TRUE(manager->isPlaying()) << "the newest request waits";
    // The last range kept starts at that same number, so the play begins there.
    EXPECT_EQ(manager->getFirstTimeStamp()->getSongTime(), double(kept));
    LogCapture quiet;
    manager->stop();
}

TEST_F(KTAudioTimeManagerTest, ARequestWaitingBesideTheFullRingKeepsItsPlaceBeforeLaterOnes)
{
    // The real-time request meets a full ring; the main thread's comes after it.
    struct Case {
        const char* label;
        // Which request meets the full ring: a play when true, a stop when false. The main thread
        // then asks for the opposite.
        bool realTimePlays;
        bool playingAfter;
    };
    const Case cases[] = {
        {"a waiting stop, then a play", false, true},
        {"a waiting play, then a stop", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A waiting stop needs a running transport. Carried out in order, the stop and then the
        // play leave it playing; the other way round, the play would change nothing and the stop
        // would end it.
        if (!c.realTimePlays)
            play();
        runAsAudioThread([&] {
            for (int i = 0; i < KTAudioTimeManager::kRealTimeRequestCapacity; ++i)
                manager->requestTempo(100.0);
            if (c.realTimePlays)
                manager->requestPlay(0);
            else
                manager->requestStop();
        });
        // Made after the real-time scope has ended, so this request is the later one and must
        // decide the outcome.
        if (c.realTimePlays)
            manager->requestStop();
        else
            manager->requestPlay(0);
        {
            LogCapture quiet;
            idle();
        }
        EXPECT_EQ(manager->isPlaying(), c.playingAfter);
        EXPECT_FALSE(manager->requestIsPending());
        LogCapture quiet;
        // The cases share one manager, so each has to leave it stopped for the next.
        manager->_stop();
    }
}

TEST_F(KTAudioTimeManagerTest, AnAudioThreadOutpacingTheMainThreadLosesNoRequestAndNeverGoesBack)
{
    // Each request's tempo is its own number, so the values rise steadily and a lower one after a
    // higher one means that the order was broken.
    constexpr int kRequests = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // Thread and pool are set up before the real-time scope begins, where allocating would
        // fail the test.
        KTThread::prepareCurrentThread();
        KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
        threadPool->setCapacity(64);
        {
            KTRealTimeScope realTime;
            for (int i = 1; i <= kRequests; ++i)
                manager->requestTempo(double(i));
        }
        // Released once the scope is over, since freeing what gathered in the pool is no work for
        // the real-time part.
        threadPool->release();
        // Stored after the last request, so the loop below goes on draining for as long as
        // requests may arrive.
        done.store(true);
    });
    double seen = 0.0;
    bool wentBack = false;
    // Drains while the requests arrive, as a busy main thread would now and then.
    while (!done.load()) {
        manager->_dequeueRequests();
        wentBack = wentBack || manager->getTempo() < seen;
        seen = manager->getTempo();
    }
    audio.join();
    // Requests may have come in between the loop's last drain and the end of the thread, so one
    // more drain is needed before the final checks.
    manager->_dequeueRequests();
    EXPECT_FALSE(wentBack) << "requests are carried out in the order they were made";
    EXPECT_EQ(manager->getTempo(), double(kRequests)) << "the last request is never lost";
    EXPECT_FALSE(manager->requestIsPending());
}

TEST_F(KTAudioTimeManagerTest, AnAudioThreadOutpacingTheMainThreadWithMixedRequestsHasEachCarriedOutInItsPlace)
{
    // Rounds of requests made faster than the main thread carries them out,
    // each round within the ring and overflow's room: for every index a
    // tempo that the next one replaces, the index's tempo, then a range
    // starting at the index. Every range must be set, in order, and right
    // after its own tempo.
    constexpr int kRounds = 40;
    // Each index makes three requests, so a third of the combined room keeps a round within it
    // even if the main thread drains nothing meanwhile.
    constexpr int kPerRound = (KTAudioTimeManager::kRealTimeRequestCapacity + KTAudioTimeManager::kRealTimeOverflowCapacity) / 3;
    constexpr int kIndexes = kRounds * kPerRound;
    // Index i holds song time i, and the vector keeps the stamps alive until both threads are done
    // with them.
    std::vector<KTRef<KTAudioTimeStamp>> stamps;
    for (int i = 0; i <= kIndexes; ++i)
        stamps.push_back(KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(double(i))));
    struct RangeCheck : KTAudioTimeManagerDelegate {
        KTAudioTimeManager* manager = nullptr;
        int ranges = 0;
        int outOfPlace = 0;
        // The nth range must start at n with tempo n. A lost or swapped range breaks the first
        // comparison; the replaced tempo, n - 0.5, or the next one's tempo breaks the second.
        void audioTimeManagerDidChangePlayRange(KTAudioTimeManager*) override
        {
            const double start = manager->getPlayRangeStartTime()->getSongTime();
            ++ranges;
            if (start != double(ranges) || manager->getTempo() != start)
                ++outOfPlace;
        }
    } check;
    check.manager = manager;
    manager->setAudioTimeManagerDelegate(&check);
    // The last round made, and the last the main thread has seen carried out whole.
    std::atomic<int> roundsMade{-1};
    // The two counters pass the turn: the audio thread publishes a finished round, and the main
    // thread answers once it is carried out.
    std::atomic<int> roundsCarriedOut{-1};
    std::thread audio([&] {
        KTThread::prepareCurrentThread();
        for (int round = 0; round < kRounds; ++round) {
            {
                KTRealTimeScope realTime;
                // Indexes count from 1 across the rounds: with 10 a round, round 0 makes 1 to 10
                // and round 1 makes 11 to 20.
                for (int i = round * kPerRound + 1; i <= (round + 1) * kPerRound; ++i) {
                    manager->requestTempo(double(i) - 0.5);
                    manager->requestTempo(double(i));
                    manager->requestSetPlayRange(stamps[size_t(i)].get(), nullptr);
                }
            }
            roundsMade.store(round, std::memory_order_release);
            // Waits outside the real-time scope until the round is drained, so the next one starts
            // with its full room again.
            while (roundsCarriedOut.load(std::memory_order_acquire) < round)
                KTThread::yieldToOtherThread();
        }
    });
    int carriedOut = -1;
    while (carriedOut < kRounds - 1) {
        // Read before the drain: a round published by now has its requests queued, so the drain
        // that follows can reach them. A round finished later is left for another pass.
        const int made = roundsMade.load(std::memory_order_acquire);
        manager->_dequeueRequests();
        // Everything of the round read before this drain is out now.
        if (made > carriedOut && !manager->requestIsPending()) {
            // Reaching the last round ends this loop, and the store below frees the audio thread
            // from its wait so that it can be joined.
            carriedOut = made;
            roundsCarriedOut.store(made, std::memory_order_release);
        }
    }
    audio.join();
    manager->setAudioTimeManagerDelegate(nullptr);
    EXPECT_EQ(check.ranges, kIndexes) << "no range lost";
    EXPECT_EQ(check.outOfPlace, 0) << "each range right after its own tempo";
    EXPECT_EQ(manager->getTempo(), double(kIndexes));
}

TEST_F(KTAudioTimeManagerTest, RequestsByClientMode)
{
    // Pairs a client mode and a requested synchronisation with the outcome; prepared means that
    // the first phase of the start has already run.
    struct Case {
        const char* label;
        KTAudioTimeClientMode mode;
        bool prepared;
        int requestedSync;
        bool playing;
        int sync;
    };
    const Case cases[] = {
        {"stand-alone plays in the requested mode", 0, false, 1, true, 1},
        {"ReWire concludes a start it prepared", 1, true, 2, true, 2},
        {"ReWire2 prepares synchronously whatever the request", 3, false, 0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KTRef<KTAudioTimeManager> m = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
        m->setClientMode(c.mode);
        if (c.prepared) {
            LogCapture quiet;
            // Brings the manager to going to play in mode 2, so that the request has just the
            // second phase left to carry out.
            m->_preparePlay(2);
        }
        m->requestPlay(c.requestedSync);
        {
            LogCapture quiet;
            m->_dequeueRequests();
        }
        EXPECT_EQ(m->isPlaying(), c.playing);
        // In the last case 0 is asked for and 2 results, so client mode 3 overrides the request;
        // in the first the requested 1 is kept.
        EXPECT_EQ(m->getSynchronisationMode(), c.sync);
        m->_stop();
    }
}

TEST_F(KTAudioTimeManagerTest, SignatureRequestsCountOnlyStandAlone)
{
    manager->requestSignature(3, 4);
    manager->_dequeueRequests();
    int32_t numerator = 0, denominator = 0;
    manager->getSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 3);
    // Outside stand-alone mode the request is taken off the queue without effect: 6/8 is ignored
    // and 3/4 stays.
    manager->setClientMode(1);
    manager->requestSignature(6, 8);
    manager->_dequeueRequests();
    manager->getSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);
}

TEST_F(KTAudioTimeManagerTest, TimeMapRequestsReplaceOrRemoveTheMap)
{
    KTList* map = KTList::createWithObjects(KTSTR("section"), nullptr);
    manager->requestSetTimeMapObjects(map);
    manager->_dequeueRequests();
    // Compares pointers: the manager must hand back the very list it was given, and a null request
    // must clear it.
    EXPECT_EQ(manager->getTimeMap(), map);
    manager->requestSetTimeMapObjects(nullptr);
    manager->_dequeueRequests();
    EXPECT_EQ(manager->getTimeMap(), nullptr);
}

TEST_F(KTAudioTimeManagerTest, OfflineExportKeepsRequestsQueued)
{
    manager->setClientMode(4);
    manager->requestTempo(99.0);
    // In client mode 4 idling carries nothing out, but the request stays queued and is not thrown
    // away.
    idle();
    EXPECT_TRUE(manager->requestIsPending());
    manager->setClientMode(0);
    // Back in stand-alone mode the drain is called directly, and the tempo asked for during the
    // export takes effect.
    manager->_dequeueRequests();
    EXPECT_EQ(manager->getTempo(), 99.0);
}

TEST_F(KTAudioTimeManagerTest, ASampleRateRequestReachesTheDevice)
{
    // An empty subclass gives the manager a device to pass the rate to without any hardware behind
    // it.
    class RateDevice : public KTAudioDevice {};
    KTRef<RateDevice> device = KTRef<RateDevice>::adopt(KTNewObject<RateDevice>());
    manager->setAudioDevice(device.get());
    manager->requestSampleRate(48000.0);
    manager->_dequeueRequests();
    // The rate must arrive in both places, the manager's own value and the device's.
    EXPECT_EQ(manager->getSampleRate(), 48000.0);
    EXPECT_EQ(device->getSampleRate(), 48000.0);
    // Takes the device off before the local reference to it ends, as the manager lives on until
    // TearDown.
    manager->setAudioDevice(nullptr);
}
