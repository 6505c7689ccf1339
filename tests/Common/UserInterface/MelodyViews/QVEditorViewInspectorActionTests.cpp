// The actions the tool inspectors send to the note editor, sent as they send
// them: a slider's values during drag (type 5) or timer (type 3) events and a
// last one during a final event; each gesture is one undo step.
#include "RecordedEditorTestSupport.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "Platform/Midi/PlatformMidi.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Support/KTUndoTestSupport.h"

#include <cmath>

namespace hrmvtest {
namespace {

// Sends named inspector actions straight to the view's handleInspectorAction, with a chosen type
// of event as the current one, then reads the notes and the names of the undo steps. A test calls
// show first, which records the notes and hands the arrangement to the view, and then select, as
// the note actions work on the selection. Events before the mouse up belong to one gesture, so
// however many values are sent, one undo step is expected. Most expected values tell a value that
// replaces the last one from a value added on top of it.
class EditorInspectorTest : public RecordedEditorTest {
protected:
    void show(std::vector<float> pitches)
    {
        recordNotes(pitches);
        view->setArrangement(arrangement);
        view->setNoteSnapModeValue(0);
    }
    void TearDown() override
    {
        KTEvent::setCurrentEvent(nullptr);
        RecordedEditorTest::TearDown();
    }
    QVMelodyNote* note(int index) { return melody->noteAt(index); }
    void select(std::vector<int> indexes)
    {
        view->getCurrentMelodyRep()->deselectAllSubRepresentations();
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i : indexes)
            items->addObject(note(i));
        view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
    }
    // type 0: no event; else the type of the event being dispatched.
    void send(const char* name, float value, KTEventType type = KTMouseUpEvent, KTList* list = nullptr)
    {
        // A timer event has its own factory; other types become a primary button mouse event at
        // (0, 0). The default, a mouse up, makes a single send a complete gesture, as for a typed
        // value.
        KTEvent::setCurrentEvent(type == KTTimerEvent ? KTEvent::createTimerEvent()
                                                       : KTEvent::createMouseEventWith(type, KTMakePoint(0, 0), 0, KTPrimaryMouseButton, 0));
        view->handleInspectorAction(KTAction::createWithName(KTString::createWithCString(name)), value, list);
        // The event is cleared straight after the call, so that a later direct call to the view
        // does not find a stale mouse up.
        KTEvent::setCurrentEvent(nullptr);
    }
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    std::vector<std::string> undoSteps()
    {
        return closedUndoStepNames(undo());
    }
};

// The slider's value is a factor on the amplitude at the start of the gesture, not on the last
// one: 1.5 then 2.0 gives 2, where multiplying on would give 3. Back at 1.0 the amplitude is 1
// again, and the gesture still counts as a step.
TEST_F(EditorInspectorTest, AnAmplitudeSliderThereAndBackLeavesTheAmplitudeInOneStep)
{
    show({6000});
    select({0});
    send("QVTakeAmpOffsetAction", 1.5f, KTMouseMovedEvent);
    send("QVTakeAmpOffsetAction", 2.0f, KTMouseMovedEvent);
    EXPECT_NEAR(note(0)->amplitude(), 2, 1e-5);
    send("QVTakeAmpOffsetAction", 1.2f, KTTimerEvent);
    send("QVTakeAmpOffsetAction", 1.0f, KTMouseUpEvent);
    EXPECT_NEAR(note(0)->amplitude(), 1, 1e-5);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Amplitude"}));
    EXPECT_FALSE(view->isDragEditing());
}

// The value is a note number of 100 cents apiece. With snap mode 3, 61 puts the note on 6100. With
// mode 0 the step is added to the note as it is, so 62 on a note at 6120 gives 6120 + 100 = 6220,
// not 6200.
TEST_F(EditorInspectorTest, ANoteNameStepWithSnapMovesAStepAndWithoutAddsACentury)
{
    show({6000});
    select({0});
    view->setNoteSnapModeValue(3);
    send("QVTakeNoteNameAction", 61);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6100);
    EXPECT_FLOAT_EQ(note(0)->pitchCorrection(), 0);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Pitch"}));

    view->setNoteSnapModeValue(0);
    note(0)->_setPitchOffset(note(0)->pitchOffset() + 20); // 6120: off the grid
    send("QVTakeNoteNameAction", 62);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6220) << "100 cents from the note the inspector showed";
}

// A new value replaces the last: 10 then 25 gives 6025, not 6035. The mouse up repeats 25 and must
// add nothing, or the note would end at 6050.
TEST_F(EditorInspectorTest, CentOffsetsApplyEachValueOnce)
{
    show({6000});
    select({0});
    send("QVTakeCentOffsetAction", 10, KTMouseMovedEvent);
    send("QVTakeCentOffsetAction", 25, KTMouseMovedEvent);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6025);
    send("QVTakeCentOffsetAction", 25, KTMouseUpEvent);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6025) << "the final value is not applied again";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Pitch"}));
    // A typed value: one final event applies it.
    send("QVTakeCentOffsetAction", 40);
    // From 6025 the typed 40 moves the note by the difference of 15 cents to 6040; adding it whole
    // would give 6065.
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6040);
    EXPECT_EQ(undoSteps().size(), 2u);
}

TEST_F(EditorInspectorTest, WithSeveralNotesTheStartValuesAreNeutral)
{
    show({6000, 6200});
    select({0, 1});
    struct Case {
        const char* action;
        float start;
    } cases[] = {{"QVTakeFormantOffsetAction", 1}, {"QVTakeAmpOffsetAction", 1}, {"QVTakePitchAlignmentAction", 0},
        {"QVTakeSpeedAngleOffsetAction", 0}};
    for (const Case& c : cases) {
        // The start value follows the last value sent, 1.25 or 0.25 here. Sending the neutral
        // value at mouse up takes the change back, so that nothing is left over for the formant
        // check after the loop.
        send(c.action, c.start + 0.25f, KTMouseMovedEvent);
        EXPECT_FLOAT_EQ(view->getInspectorStartValue(), c.start + 0.25f) << c.action;
        send(c.action, c.start, KTMouseUpEvent);
    }
    // The formant ratio 1.5 from 1 is ln 1.5 × 1731.234049 cents.
    send("QVTakeFormantOffsetAction", 1.5f);
    // ln 1.5 is about 0.4055, which makes about 702 cents; the factor is 1200 / ln 2.
    EXPECT_NEAR(note(0)->formantOffsetInCent(), std::log(1.5) * 1731.234049, 0.05);
    EXPECT_NEAR(note(1)->formantOffsetInCent(), std::log(1.5) * 1731.234049, 0.05);
}

TEST_F(EditorInspectorTest, NotesActionsWithoutSelectedNotesDoNothing)
{
    show({6000});
    // Nothing is selected after show. The value 2 would double the amplitude if the action reached
    // the note, so an amplitude of 1 shows that it did not.
    for (const char* name : {"QVTakeAmpOffsetAction", "QVResetNotesPitchAction", "QVTimeMoveForwardAction", "QVTakeNoteNameAction"})
        send(name, 2);
    EXPECT_FLOAT_EQ(note(0)->amplitude(), 1);
    EXPECT_TRUE(undoSteps().empty());
    send("QVNoSuchAction", 1);
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(EditorInspectorTest, TheGridPopUpMapsItsItems)
{
    show({6000});
    // Indexed by the pop-up's item. From item 2 on, each grid is half the one two places before
    // it: 3072, 1536, 768, 384 and 2048, 1024, 512, 256, where the table goes back that far.
    const int expected[] = {0, -1, 3072, 2048, 1536, 1024, 768, 512, 384, 256};
    for (int item = 0; item < 10; ++item) {
        send("QVTakeQuantizeSizeAction", float(item));
        EXPECT_EQ(view->getQuantizeQuanta(), expected[item]) << item;
    }
    // Item 10 is one past the table, so the grid keeps the 256 that item 9 set.
    send("QVTakeQuantizeSizeAction", 10);
    EXPECT_EQ(view->getQuantizeQuanta(), 256) << "an unknown item only redraws";
    EXPECT_TRUE(undoSteps().empty());
}

// The value is one running number: 0 turns sending off, the next numbers pick a destination, those
// after them an instrument track, and the rest an entry of the list sent along. With two
// destinations and no track, 2 is the destination at index 1 and 3 is the list entry at 3 - 2 - 0
// - 1 = 0.
TEST_F(EditorInspectorTest, MidiSendValuesCountDestinationsThenInstrumentTracksThenHostEntries)
{
    show({6000});
    // Two in-memory destinations, no instrument track and no host bus.
    KTMidiPort::closeMidi();
    // The in-memory system is static state, so it is emptied before two destinations are added; a
    // leftover one would shift the numbers below.
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    Platform::InMemoryMidi::addDestination("Synth A");
    Platform::InMemoryMidi::addDestination("Synth B");
    KTList* ports = KTMidiPort::getDestinations();
    ASSERT_EQ(ports->getCount(), 2);
    send("QVSetMidiSendPortIdentifierAction", 2);
    EXPECT_TRUE(melody->getMidiSendPortIdentifier()->isEqualTo(static_cast<KTMidiPort*>(ports->getObjectAtIndex(1))->getIdentifier()));
    // Past the destinations and the (absent) instrument tracks: the list's entry.
    send("QVSetMidiSendPortIdentifierAction", 3, KTMouseUpEvent, KTList::createWithObjects(KTSTR("bus 7"), nullptr));
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    ASSERT_NE(melody->getMidiSendReWireIdentifier(), nullptr);
    EXPECT_TRUE(melody->getMidiSendReWireIdentifier()->isEqualToCString("bus 7"));
    send("QVSetMidiSendPortIdentifierAction", 0);
    EXPECT_EQ(melody->getMidiSendReWireIdentifier(), nullptr);
    EXPECT_FALSE(melody->shouldSendMidi());
    EXPECT_EQ(undoSteps().back(), "Changing Midi Send Mode");
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();

    // Three numbers or nothing.
    const size_t steps = undoSteps().size();
    // The sends above have already made steps, so the count is compared with the one just taken,
    // not with zero.
    send("QVSetVelocityMapValuesAction", 0, KTMouseUpEvent, KTList::createWithObjects(KTNumber::createWithFloatValue(0.1f), KTNumber::createWithFloatValue(0.9f), nullptr));
    EXPECT_EQ(undoSteps().size(), steps);
    send("QVSetVelocityMapValuesAction", 0, KTMouseUpEvent,
        KTList::createWithObjects(KTNumber::createWithFloatValue(0.1f), KTNumber::createWithFloatValue(0.9f), KTNumber::createWithFloatValue(0.7f), nullptr));
    EXPECT_FLOAT_EQ(melody->getVelocityMapHighLimit(), 0.9f);
    EXPECT_FLOAT_EQ(melody->getVelocityMapPower(), 0.7f);
}

// With two destinations and three instrument tracks: 2 is the second
// destination, 3 the first instrument track, 6 the first host-bus entry, or
// without a host the list's first entry.
TEST_F(EditorInspectorTest, MidiSendValuesPastTheDestinationsChooseInstrumentTracks)
{
    show({6000});
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    Platform::InMemoryMidi::addDestination("Synth A");
    Platform::InMemoryMidi::addDestination("Synth B");
    KTAudioMixer* mixer = arrangement->getMixer();
    ASSERT_NE(mixer, nullptr);
    for (int i = 0; i < 3; ++i) {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithType(KTAudioMixerInstrumentTrack);
        ASSERT_TRUE(mixer->addTrack(track.get()));
    }
    KTList* tracks = mixer->getInstrumentTracks();
    ASSERT_EQ(tracks->getCount(), 3);
    KTList* ports = KTMidiPort::getDestinations();
    ASSERT_EQ(ports->getCount(), 2);

    send("QVSetMidiSendPortIdentifierAction", 2);
    EXPECT_TRUE(melody->getMidiSendPortIdentifier()->isEqualTo(static_cast<KTMidiPort*>(ports->getObjectAtIndex(1))->getIdentifier()));
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), nullptr);
    // 3 less 2 destinations less 1 is index 0 of the tracks, and 5 gives index 2, the last track.
    // 6 - 2 - 3 - 1 = 0 is the first entry of the list. Picking a track drops the port, and
    // picking the entry drops the track.
    send("QVSetMidiSendPortIdentifierAction", 3);
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), tracks->getObjectAtIndex(0));
    send("QVSetMidiSendPortIdentifierAction", 5);
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), tracks->getObjectAtIndex(2));
    send("QVSetMidiSendPortIdentifierAction", 6, KTMouseUpEvent, KTList::createWithObjects(KTSTR("bus 7"), nullptr));
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), nullptr);
    ASSERT_NE(melody->getMidiSendReWireIdentifier(), nullptr);
    EXPECT_TRUE(melody->getMidiSendReWireIdentifier()->isEqualToCString("bus 7")) << "no host: the list's entry";
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
}

TEST_F(EditorInspectorTest, PlaySettingsActionsChangeTheSegmentsInOneNamedStep)
{
    QVWaveSegment* segment = recordNotes({6000, 6200});
    view->setArrangement(arrangement);
    struct Case {
        const char* action;
        float value;
        // -1 marks a setting the case does not check. Time mode 9 arrives as mode 1 for plain
        // playback, while 2 is set as the time mode itself.
        int fourier, timeMode, plainTimeMode;
    } cases[] = {
        {"QVSelectFourierSizeAction", 0, 4096, -1, -1},
        {"QVSelectFourierSizeAction", 1, 2048, -1, -1},
        {"QVSelectTimeModeAction", 9, -1, -1, 1},
        {"QVSelectTimeModeAction", 2, -1, 2, -1},
    };
    for (const Case& c : cases) {
        send(c.action, c.value);
        QVPlayAlgorithmParams* params = segment->getPlayAlgorithm();
        if (c.fourier >= 0) {
            EXPECT_EQ(params->getFourierSize(), c.fourier) << c.action << " " << c.value;
        }
        if (c.timeMode >= 0) {
            EXPECT_EQ(params->getTimeMode(), c.timeMode) << c.value;
        }
        if (c.plainTimeMode >= 0) {
            EXPECT_EQ(params->getTimeModeForPlainPlayback(), c.plainTimeMode) << c.value;
        }
        EXPECT_EQ(params->getPlayAlgorithmState(), 2);
        EXPECT_EQ(undoSteps().back(), "Changing Algorithm");
    }
    // Periods move by whole multiples, toward zero.
    const int periods = segment->getPlayAlgorithm()->getPeriodMultiple();
    // 2.9 counts as 2 and -1.7 as -1, where rounding down would give -2. The result does not go
    // below 1. Starting from 1, the values are 3, then 2, and 3 again after the undo.
    send("QVTakePeriodMultipleAction", 2.9f);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), std::max(1, periods + 2));
    // Closing the frame keeps the two changes apart, so that one undo takes back just the second.
    undo()->newUndoFrame();
    send("QVTakePeriodMultipleAction", -1.7f);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), std::max(1, periods + 1));
    undo()->newUndoFrame();
    undo()->undo();
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), std::max(1, periods + 2));
}

// Numbers 0 to 2 stand for a set of playback mode, time mode and algorithm, given to the segments
// of both tracks. Nine takes another path: the current melody's notes go to their average, (6000 +
// 6400) / 2 = 6200.
TEST_F(EditorInspectorTest, AnOldAlgorithmNumberGoesToEveryMelodyAndNineAveragesTheCurrentOnesPitch)
{
    QVWaveSegment* first = recordNotes({6000, 6400});
    arrangement->addTrack();
    QVMelody* other = arrangement->getTrackAtIndex(1)->getMelody();
    QVWaveSegment* second = recordPhrase(other, {5000}, folder, waves);
    view->setArrangement(arrangement);
    view->selectMelodyWithTrackIndex(0);
    ASSERT_EQ(view->getCurrentMelody(), melody);
    struct Case {
        int number, playback, timeMode, algorithm;
    };
    for (const Case& c : {Case{0, 1, 2, 1}, Case{1, 2, 1, 1}, Case{2, 2, 2, 2}}) {
        view->setAllMelodiesPlayAlgorithm(c.number);
        for (QVWaveSegment* segment : {first, second}) {
            QVPlayAlgorithmParams* params = segment->getPlayAlgorithm();
            EXPECT_EQ(params->getPlaybackMode(), c.playback) << c.number;
            EXPECT_EQ(params->getTimeMode(), c.timeMode) << c.number;
            EXPECT_EQ(params->getAlgorithm(), c.algorithm) << c.number;
            EXPECT_EQ(params->getPlayAlgorithmState(), 2) << c.number;
        }
    }
    view->setAllMelodiesPlayAlgorithm(9);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6200);
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6200);
    EXPECT_FLOAT_EQ(other->noteAt(0)->pitchCenter(), 5000) << "only the current melody";
    EXPECT_EQ(first->getPlayAlgorithm()->getAlgorithm(), 2) << "nine sets no algorithm";
}

} // namespace
} // namespace hrmvtest
