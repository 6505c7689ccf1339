// MIDI keys played into the front melody view: transposing, stepping through
// the melody while stopped, recording pitches while playing, and what the
// input ignores.
#include "HrmvViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "Platform/Midi/PlatformMidi.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <chrono>
#include <thread>

using namespace hrmvtest;

namespace {

// Counts the notifications of one name.
class NotificationCounter : public KTObject {
    KT_DECLARE_CLASS(NotificationCounter)
public:
    // Does not look at the notification itself. The name given at registration decides what is
    // counted.
    void handleNotification(KTNotification*) override { ++count; }
    int count = 0;
};
KT_IMPLEMENT_CLASS(NotificationCounter, KTObject)

class MidiInputTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // 0-1 s F, 1-2 s G, 2-3 s a silence, 3-4 s A.
        addNotes({6500, 6700, 6700, 6900});
        // The silence must be marked before the score positions are found, and the undo stack is
        // cleared last, so that none of this preparation shows up as a step of the test.
        note(2)->setNoteType(1);
        melody->findCurrentScoreNotePositions(melody->melodyNotes(), 1);
        undo()->clearStack();
        showMelody();
    }
    // Hands the event straight to the view, past any queue. Time 0 will do while stopped; while
    // playing, the time must fit the stamp set by play, where 100.2 means 0.2 s into the song.
    void key(bool on, int number, double systemTime = 0, int channel = 0)
    {
        KTMidiEvent* event = on ? KTMidiEvent::createNoteOnEvent(channel, number, 100) : KTMidiEvent::createNoteOffEvent(channel, number, 0);
        view->handleMidiEvent(event, systemTime);
    }
    // The transport plays with song time 0 at system time 100.
    void play()
    {
        application->playing = true;
        application->songStamp = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(0)->setSystemTime(100));
    }
    // Moves song and system time on together, so key times given earlier keep their meaning: after
    // playAt(0.9) a key at 100.8 still lies at 0.8 s.
    void playAt(double songTime)
    {
        application->songStamp =
            KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(songTime)->setSystemTime(100 + songTime));
    }
    // Asks the melody's own scale for the pitch, so the expected values follow the tuning in use
    // and are not fixed numbers of cents.
    float pitchOfKey(int number) { return melody->scaleOrDefault(nullptr)->centForNote(number); }
    std::vector<std::string> ranges()
    {
        std::vector<std::string> found;
        for (const std::string& call : application->calls)
            if (call.rfind("range", 0) == 0)
                found.push_back(call);
        return found;
    }
    // The 0.1 s after a release run on the real clock and not on the song stamp, so the test has
    // to sleep. 130 ms leaves a margin of 30.
    static void waitPastRelease() { std::this_thread::sleep_for(std::chrono::milliseconds(130)); }
};

} // namespace

TEST_F(MidiInputTest, TranspositionKeysSetTheFactorFromC3AndTellTheRemoteControl)
{
    KTRef<NotificationCounter> counter = KTRef<NotificationCounter>::adopt(KTNewObject<NotificationCounter>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), KTSTR("QVChangesMadeByRemoteControlNotification"), nullptr);
    application->setMidiMode(3);
    struct Case {
        // The factor is 2^((key - 60) / 12): key 72 gives 2, key 48 gives 0.5. The row with 60
        // comes last and brings the arrangement back to 1 for the mode 4 check.
        int key;
        float factor;
    } cases[] = {{72, 2.0f}, {48, 0.5f}, {60, 1.0f}};
    for (const Case& c : cases) {
        key(true, c.key);
        // The message to the remote control is queued, so the counter sees it only after the queue
        // has been fired.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), c.factor) << c.key;
    }
    EXPECT_EQ(counter->count, 3);
    application->setMidiMode(4);
    key(true, 72);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_FLOAT_EQ(melody->getPitchRatio(), 2.0f);
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f) << "mode 4 leaves the arrangement alone";
    EXPECT_EQ(counter->count, 4);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
}

TEST_F(MidiInputTest, SystemMessagesModeZeroAndForeignNoteOffsAreIgnored)
{
    application->setMidiMode(3);
    // 0xF2 is a system message whose first data byte happens to be 72. Read as a key it would
    // double the pitch, so the status byte has to be checked before the number.
    view->handleMidiEvent(KTMidiEvent::createEventWith3Bytes(0xF2, 72, 0), 0);
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f);
    application->setMidiMode(0);
    key(true, 72);
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f);
    EXPECT_EQ(view->getLastMidiNoteNumber(16), -1);

    application->setMidiMode(1);
    play();
    key(true, 64, 100.2);
    // The key came in on channel 0 but is also found under index 16, one past the 16 MIDI
    // channels.
    EXPECT_EQ(view->getLastMidiNoteNumber(16), 64);
    key(false, 65, 100.3);
    EXPECT_EQ(view->getLastMidiNoteNumber(16), 64) << "a note-off of another key";
    key(false, 64, 100.4);
    EXPECT_EQ(view->getLastMidiNoteNumber(16), -1);
}

TEST_F(MidiInputTest, StoppedKeysWalkThroughTheNonSilentNotesWithTheirTrailingSilences)
{
    application->setMidiMode(1);
    // 1.1 s is 0.1 s from the end of the first note and 0.9 s from the end of the second, so the
    // first counts as the current one and the key moves on to the second.
    arrangement->setArrangementCurrentPos(1.1);
    key(true, 62);
    // A release does not step: three presses and this release give exactly three ranges.
    key(false, 62);
    key(true, 64);
    key(true, 65);
    // From the note ending closest to 1.1 s (the first), on to G with its
    // silence, then A, then round to the start.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"range 1.000000 3.000000", "range 3.000000 4.000000", "range 0.000000 1.000000"}));
    EXPECT_EQ(view->getStepNote(), note(0));
    EXPECT_NE(melody->getRealtimePitch(), 0) << "the melody sings at the key";
    // Mode 1 only makes the key heard through the realtime pitch. The pitch stored in the note
    // stays as it was.
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6700);
}

TEST_F(MidiInputTest, EditModeMovesTheSteppedNotesToTheKey)
{
    application->setMidiMode(2);
    // 1.0 s is exactly the end of the first note, so the key steps to the second one and the first
    // keeps its pitch.
    arrangement->setArrangementCurrentPos(1.0);
    key(true, 60);
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), pitchOfKey(60));
    EXPECT_FLOAT_EQ(note(2)->pitchCenter(), pitchOfKey(60)) << "the trailing silence goes along";
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6500);
    EXPECT_NE(std::find(application->calls.begin(), application->calls.end(), "validate"), application->calls.end());
}

TEST_F(MidiInputTest, KeysPlayedWhilePlayingAreWrittenAfterAllKeysAreUp)
{
    application->setMidiMode(2);
    play();
    key(true, 62, 100.2);
    EXPECT_TRUE(view->isRecordingMidiPitches());
    EXPECT_TRUE(view->isCheckingMidiEvents());
    // Pressed at 0.2 s and released at 0.8 s, the key lies wholly inside the first note, so the
    // second must keep its 6700.
    key(false, 62, 100.8);
    playAt(0.9);
    view->checkMidiEventsState();
    EXPECT_TRUE(view->isCheckingMidiEvents()) << "released less than 0.1 s ago";
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6500);
    waitPastRelease();
    view->checkMidiEventsState();
    EXPECT_FALSE(view->isCheckingMidiEvents());
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), pitchOfKey(62));
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6700);
    EXPECT_FLOAT_EQ(melody->getRealtimePitch(), 0);
    EXPECT_EQ(view->getRecordedPitchPositions()->getCount(), 0);
}

TEST_F(MidiInputTest, AKeyHeldAcrossANoteBoundaryIsWrittenIntoBothNotes)
{
    application->setMidiMode(2);
    play();
    playAt(0.5);
    key(true, 64, 100.5);
    playAt(1.5);
    // The check at 1.5 s finds the boundary at 1 s passed while the key is still down. It writes
    // the finished note at once and moves the start of the press from 0.5 to 1.0 s for the next
    // one.
    view->checkMidiEventsState();
    // The first note has its key already; the second keeps the press at 1 s.
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), pitchOfKey(64));
    ASSERT_EQ(view->getRecordedPitchPositions()->getCount(), 1);
    EXPECT_DOUBLE_EQ(static_cast<TZPosValue2*>(view->getRecordedPitchPositions()->getObjectAtIndex(0))->position, 1.0);
    key(false, 64, 101.8);
    waitPastRelease();
    view->checkMidiEventsState();
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), pitchOfKey(64));
}

TEST_F(MidiInputTest, StoppingEndsTheCheckAndWritesWhatWasRecorded)
{
    application->setMidiMode(2);
    play();
    key(true, 67, 100.1);
    key(false, 67, 100.7);
    // Once the transport has stopped, the check does not wait out the 0.1 s after the release: the
    // pitch is written in the very next call, with no sleep before it.
    application->playing = false;
    view->checkMidiEventsState();
    EXPECT_FALSE(view->isCheckingMidiEvents());
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), pitchOfKey(67));
    EXPECT_EQ(view->getLastMidiNoteNumber(16), -1);
}

TEST_F(MidiInputTest, ChannelsAddressTracksInChannelMode)
{
    application->setMidiMode(1);
    application->setMidiChannelMode(1);
    EXPECT_EQ(view->getMelodyForMidiChannel(0), melody);
    EXPECT_EQ(view->getMelodyForMidiChannel(16), melody);
    EXPECT_EQ(view->getMelodyForMidiChannel(15), nullptr) << "no such track";
    application->setMidiMode(3);
    // Mode 3 changes the whole arrangement, yet the key must first find a melody through its
    // channel. Without one, nothing is transposed.
    key(true, 72, 0, 5);
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f) << "channel 5 addresses no melody";
}

namespace {

// Keys as a keyboard sends them: packets from a MIDI source of the system
// (the in-memory one) arriving at the application's default MIDI input
// queue, delivered by the main loop's notifications.
class MidiQueueInputTest : public MidiInputTest {
protected:
    void SetUp() override
    {
        // The in-memory system must be chosen and have its source before the application makes its
        // input queue further down, and anything still open from before is closed first.
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        keyboard = Platform::InMemoryMidi::addSource("Keyboard");
        MidiInputTest::SetUp();
        // The application makes its queue at its start, before any window
        // comes to the front: the fixture's window goes behind and comes back.
        application->setupDefaultMidiInQueue();
        queue = application->getDefaultMidiInQueue();
        ASSERT_NE(queue, nullptr);
        view->otherHrmvViewControllerDidBecomeCurrent(nullptr);
    }
    void TearDown() override
    {
        // The fixture goes first, while the MIDI system its view listens to still exists. Then the
        // switch is turned back, so later tests do not get the in-memory system.
        MidiInputTest::TearDown();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(false);
    }
    // 0x90 and 0x80 are note-on and note-off for channel 0. A failed assertion leaves only this
    // function, and the calling test goes on.
    void send(bool on, int number)
    {
        const uint8_t bytes[] = {uint8_t(on ? 0x90 : 0x80), uint8_t(number), uint8_t(on ? 100 : 0)};
        ASSERT_TRUE(Platform::InMemoryMidi::injectPacket(keyboard, bytes, sizeof bytes, 0.0));
    }
    static void deliver() { KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications(); }
    std::string keyboard;
    KTMidiQueue* queue = nullptr;
};

} // namespace

TEST_F(MidiQueueInputTest, KeysAtTheDefaultQueueReachTheFrontViewAndNoViewBehind)
{
    application->setMidiMode(3);
    controller->windowDidBecomeMain();
    send(true, 72);
    deliver();
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 2.0f) << "the front view transposes";
    EXPECT_EQ(view->getLastMidiNoteNumber(16), 72);
    EXPECT_TRUE(queue->isEmpty());

    // Without a current controller the packets are still taken from the queue but reach no view.
    // If they stayed there, the view would play old keys on coming to the front again.
    application->setCurrentHrmvViewController(nullptr);
    send(true, 48);
    deliver();
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 2.0f) << "a view no longer in front hears nothing";
    EXPECT_TRUE(queue->isEmpty()) << "the key does not stay in the queue";

    controller->windowDidBecomeMain();
    // Key 60 gives a factor of 1, unlike the 2 left from before, so the change proves that this
    // key was heard.
    send(true, 60);
    deliver();
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f) << "in front again, it hears the keys again";
}

TEST_F(MidiQueueInputTest, AFloodOfKeysLeavesNothingBehindWhateverViewIsInFront)
{
    // In mode 0 the view does nothing with the keys, but the queue has to be emptied all the same.
    application->setMidiMode(0);
    for (bool front : {true, false}) {
        if (front)
            controller->windowDidBecomeMain();
        else
            application->setCurrentHrmvViewController(nullptr);
        KTRef<KTMidiEventPacket> watched;
        {
            // The inner pool lets go of the temporary references when it closes. After that the
            // count of 1 stands for watched alone, and a higher count would mean that something
            // still held the packet.
            ScopedPool inner;
            watched = KTRef<KTMidiEventPacket>::retain(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 64, 90), 0));
            queue->receiveEventPacket(watched.get());
            for (int i = 0; i < 5000; ++i) {
                send(true, 36 + i % 48);
                send(false, 36 + i % 48);
            }
            deliver();
        }
        EXPECT_TRUE(queue->isEmpty()) << (front ? "with a view in front" : "with no view in front");
        EXPECT_EQ(watched->getRetainCount(), 1) << "the queue let go of the packets it held";
    }
}
