/*
 * Checks how an arrangement clamps, reports, undoes and bakes its overall tempo, pitch, formant
 * and portamento values, and how its click, time map and tone scale are changed. The tests set a
 * value on the fixture's arrangement and read it back through getters, the play info record,
 * notification recorders and the undo manager. Calls to step() close an undo step, so a following
 * undo covers just what came after the previous one. The later tests need score positions to be
 * found before the time map changes, because notes can follow a new map by those positions alone.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"

#include <cmath>
#include <limits>

namespace {

using namespace arrangementtest;

class FactorsTest : public ArrangementFixture {};

TEST_F(FactorsTest, FactorsCanBeResetWhenTheyDifferFromOneByMoreThanATenthOfAPerMille)
{
    // The cases bracket a threshold of 0.0001 from both sides: 1.00005 is off by 0.00005 and
    // counts as unchanged, 1.0002 is off by 0.0002 and can be reset.
    struct Case {
        double factor;
        bool resettable;
    } cases[] = {{1.0, false}, {1.00005, false}, {0.99995, false}, {1.0002, true}, {0.9998, true}, {0.5, true}, {2.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        arrangement->setArrangementPlayTempo(c.factor);
        // Pitch and formant take floats. Near 1 the narrowing costs less than 0.0000001, too
        // little to carry a case over the threshold.
        arrangement->setArrangementPitch(float(c.factor));
        arrangement->setArrangementFormant(float(c.factor));
        EXPECT_EQ(arrangement->arrangementPlayTempoCanBeReset(), c.resettable);
        EXPECT_EQ(arrangement->arrangementPitchCanBeReset(), c.resettable);
        EXPECT_EQ(arrangement->arrangementFormantCanBeReset(), c.resettable);
    }
}

TEST_F(FactorsTest, FactorsAreClampedToSaneRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Tempo is held within 1/64 to 64, pitch and formant within 1/16 to 16. Zero and negative
    // values land on the lower limit, and NaN, which has no order to clamp by, becomes the neutral
    // 1. The limits are powers of two and therefore exact as float and double, which allows
    // comparing with EXPECT_EQ.
    struct Case {
        double set;
        double tempo;
        float pitch;
    } cases[] = {{0, 1.0 / 64, 1.0f / 16}, {-3, 1.0 / 64, 1.0f / 16}, {1000, 64, 16}, {nan, 1, 1}, {1.5, 1.5, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        arrangement->setArrangementPlayTempo(c.set);
        arrangement->setArrangementPitch(float(c.set));
        arrangement->setArrangementFormant(float(c.set));
        EXPECT_EQ(arrangement->getArrangementPlayTempo(), c.tempo);
        EXPECT_EQ(arrangement->getArrangementPitch(), c.pitch);
        // Formant shares the limits of pitch, so the same column serves both; it is read from the
        // record that playback uses.
        EXPECT_EQ(arrangement->getPlayInfo()->formantFactor, c.pitch);
        // The render thread's setter has to keep to the same limits: a raw 0, 1000 or NaN stored
        // here would fail the next comparison.
        arrangement->setArrangementPlayTempoInRenderThread(c.set);
        EXPECT_EQ(arrangement->getArrangementPlayTempo(), c.tempo);
    }
    arrangement->setArrangementPortamentoTime(-1);
    EXPECT_EQ(arrangement->getArrangementPortamentoTime(), 0.0f);
}

TEST_F(FactorsTest, TheRenderThreadSetsTheTempoWithOneStoreAndNothingElse)
{
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementPlayTempoDidChangeNotification"});
    {
        // The scope encloses the setter alone, since the recorder and the expectations are not
        // real-time work.
        KTRealTimeScope realTime;
        arrangement->setArrangementPlayTempoInRenderThread(1.25);
    }
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), 1.25);
    // Sending a notification or recording undo would be extra work on the audio thread, so the
    // setter must leave no trace of either.
    EXPECT_TRUE(recorder->names.empty());
    EXPECT_FALSE(undo()->hasChangesInCurrentStackFrame());
}

TEST_F(FactorsTest, ADragIsOneUndoStepWhilePortamentoRecordsEachChange)
{
    KTRef<ChangeRecorder> observer = KTRef<ChangeRecorder>::adopt(KTNewObject<ChangeRecorder>());
    arrangement->registerObserverForChangeNotifications(observer.get());
    // Three rounds stand in for a drag: each setter call reports its change kind, while undo has
    // to return to the value before the first round and not to 1.2.
    for (float p : {1.1f, 1.2f, 1.3f}) {
        arrangement->setArrangementPitch(p);
        arrangement->setArrangementFormant(p);
        arrangement->setArrangementPlayTempo(p);
    }
    arrangement->setArrangementPortamentoTime(0.1f);
    arrangement->setArrangementPortamentoTime(0.2f);
    arrangement->unregisterObserverForChangeNotifications(observer.get());
    // Three pitch changes and two portamento changes make five, because both arrive under one
    // kind.
    EXPECT_EQ(observer->count("arrPitchDidChangeKind"), 5) << "portamento reports the pitch kind";
    EXPECT_EQ(observer->count("arrFormantDidChangeKind"), 3);
    EXPECT_EQ(observer->count("arrTempoDidChangeKind"), 3);
    step();
    undo()->undo();
    EXPECT_EQ(arrangement->getArrangementPitch(), 1.0f);
    EXPECT_EQ(arrangement->getArrangementFormant(), 1.0f);
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), 1.0);
    // 0.03 is the portamento time a new arrangement starts with, so the single undo has passed
    // over both 0.1 and 0.2.
    EXPECT_FLOAT_EQ(arrangement->getArrangementPortamentoTime(), 0.03f);
}

TEST_F(FactorsTest, TestParametersOutsideTheRecordAreIgnored)
{
    // Test parameter i is stored in float i + 3 of the play info: 0 goes to record[3] and 19, the
    // last accepted index, to record[22].
    arrangement->setTestParameter(0, 5);
    arrangement->setTestParameter(19, 6);
    arrangement->setTestParameter(20, 7);
    arrangement->setTestParameter(-1, 8);
    // Reading the record as a plain float array ties this test to its field order; inserting or
    // moving a field shifts the indices below.
    const float* record = reinterpret_cast<const float*>(arrangement->getPlayInfo());
    EXPECT_EQ(record[3], 5);
    EXPECT_EQ(record[22], 6);
    EXPECT_EQ(record[0], 0.03f);
    // Index -1 would have landed here, so the untouched 1.0 shows that it was rejected.
    EXPECT_EQ(record[2], 1.0f);
}

TEST_F(FactorsTest, BakingWithinATooShortRangeDoesNothing)
{
    arrangement->setArrangementPlayTempo(2);
    arrangement->setArrangementPitch(1.5f);
    // Closes the step that holds the two factor changes; otherwise the final check would find them
    // in the current frame.
    step();
    // The range is just 0.05 s long. The refusal must be complete: factors kept and nothing
    // recorded for undo.
    arrangement->setArrangementPlayRange(1, 1.05, false);
    arrangement->applyGlobalOffsetsToArrangement(true);
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), 2);
    EXPECT_EQ(arrangement->getArrangementPitch(), 1.5f);
    EXPECT_FALSE(undo()->hasChangesInCurrentStackFrame());
}

TEST_F(FactorsTest, BakingIsOneUndoStepAndKeepsTheHeardTempo)
{
    addTracks({true});
    arrangement->setArrangementPlayTempo(2);
    arrangement->setArrangementPitch(1.5f);
    arrangement->setArrangementFormant(0.8f);
    // At 120 in 4/4 a bar lasts 2 s, so these locators enclose exactly the second bar.
    arrangement->setArrangementPlayRange(2, 4, false);
    step();
    const double heard = arrangement->getArrangementDisplayTempo();
    // The displayed tempo is the map's 120 times the factor 2.
    EXPECT_EQ(heard, 240);
    arrangement->applyGlobalOffsetsToArrangement(false);
    step();
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), 1);
    EXPECT_EQ(arrangement->getArrangementPitch(), 1);
    EXPECT_EQ(arrangement->getArrangementFormant(), 1);
    // With the factor back at 1, the display can stay at 240 only if the map itself has taken over
    // the doubled tempo.
    EXPECT_NEAR(arrangement->getArrangementDisplayTempo(), heard, 1e-9);
    // At 240 a bar lasts 1 s, so the second bar now starts at 1.0 s instead of 2.0 s.
    EXPECT_NEAR(arrangement->getArrangementPlayRangeStartPos(), 1.0, 1e-9) << "the locators stay on their bars";
    // A single undo must bring back the three factors and the map's tempo together, and the
    // locators must return with the map.
    undo()->undo();
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), 2);
    EXPECT_EQ(arrangement->getArrangementPitch(), 1.5f);
    EXPECT_EQ(arrangement->getArrangementFormant(), 0.8f);
    EXPECT_NEAR(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 120, 1e-9);
    EXPECT_NEAR(arrangement->getArrangementPlayRangeStartPos(), 2.0, 1e-9);
}

TEST_F(FactorsTest, BakingAtTempoOneLeavesTheMapAlone)
{
    // Pitch alone is changed. The tempo factor stays at 1, so the map needs no scaling and its
    // tempo is compared exactly, without a tolerance.
    arrangement->setArrangementPitch(1.5f);
    step();
    arrangement->applyGlobalOffsetsToArrangement(false);
    EXPECT_EQ(arrangement->getArrangementPitch(), 1);
    EXPECT_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 120);
}

TEST_F(FactorsTest, TheClickIsSwitchedThroughTheTimeTrack)
{
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementClickStateDidChangeNotification"});
    EXPECT_FALSE(arrangement->isArrangementClickActive());
    QVPlaySegStruct* click = arrangement->getTimeTrack()->playStruct();
    // Set beforehand so that the setter's clearing of the flag can be seen.
    click->started.store(true);
    arrangement->setArrangementClickActive(true);
    EXPECT_TRUE(arrangement->isArrangementClickActive());
    EXPECT_FALSE(click->started.load()) << "the click finds its place again";
    EXPECT_EQ(click->mode.load(), 0);
    EXPECT_EQ(click->getEventDataObject(), arrangement->getTimeTrack()->getClickTable());
    // A tempo change replaces the click table. The play struct must then point to the new one, or
    // the click would go on with the old beat times.
    arrangement->getTimeTrack()->setTempo(arrangement->getTimeTrack()->getFirstTimeDefinition(), 100, true);
    EXPECT_EQ(click->getEventDataObject(), arrangement->getTimeTrack()->getClickTable()) << "a new table reaches the player";
    // Switching the click on reports once; the tempo change after it must not count as a change of
    // click state.
    EXPECT_EQ(recorder->count("ArrangementClickStateDidChangeNotification"), 1);
    EXPECT_EQ(arrangement->getTimeTrack()->getClickGain(), 1.0f);
}

TEST_F(FactorsTest, TimeMapsAndToneScalesAreCopiedIn)
{
    KTRef<QVTimeTrack> other = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    other->setTempo(other->getFirstTimeDefinition(), 90, true);
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementTimeScaleDidChangeNotification"});
    arrangement->setArrangementTimeTrackTo(other.get());
    EXPECT_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 90);
    EXPECT_EQ(recorder->count("ArrangementTimeScaleDidChangeNotification"), 1);

    // The step string has one digit per semitone. The second digit is 0, so note 1 is unused here,
    // while the scale of twelve ones below turns it on.
    KTRef<TZToneScale> minor = KTRef<TZToneScale>::retain(TZToneScale::createWithNameAndScaleSteps(KTSTR("Some"), KTSTR("101101011010")));
    arrangement->setArrangementToneScaleTo(minor.get(), 2);
    // The second argument of the setter comes back as the definition state.
    EXPECT_EQ(arrangement->getToneScale()->definitionState(), 2);
    EXPECT_FALSE(arrangement->getToneScale()->isScaleUsedNote(1));
    KTRef<TZToneScale> all = KTRef<TZToneScale>::retain(TZToneScale::createWithNameAndScaleSteps(KTSTR("All"), KTSTR("111111111111")));
    arrangement->setToneScaleStepsTo(all.get());
    EXPECT_TRUE(arrangement->getToneScale()->isScaleUsedNote(1));
}

TEST_F(FactorsTest, TakeTimeMapAdaptsTheNotesOnlyWhenAsked)
{
    // Adaptation 2 replaces the map and leaves the notes at their seconds; 1 keeps them on their
    // beats and so moves them.
    struct Case {
        int adaptation;
        bool notesMove;
    } cases[] = {{2, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adaptation);
        // Taking a time map changes the arrangement, so each case builds a new one that starts at
        // 120 again. The old tracks are disposed before the reference to their arrangement is
        // replaced.
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        addTracks({false});
        addNote(track(0), 1.0, 1.5);
        QVMelody* melody = track(0)->getMelody();
        // Must run while the map is still at 120: it ties the note at 1.0 s to beat 2, which is
        // what adaptation later follows.
        melody->findCurrentScoreNotePositions(nullptr, 0);
        KTList* taps = KTList::createWithObjects(nullptr);
        // Eight taps, one per beat and 0.6 s apart, give 60 / 0.6 = 100 beats per minute.
        for (int k = 0; k < 8; ++k)
            taps->addObject(KTAudioTimeStamp::createWithBeat(k)->setSongTime(k * 0.6));
        arrangement->takeTimeMap(taps, QVTimeTrack::tempoTappingTimeMap, c.adaptation, 1, 1);
        EXPECT_NEAR(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 100, 1e-6);
        const double start = static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(0))->externalTimeStart();
        if (c.notesMove)
            EXPECT_NEAR(start, 1.2, 1e-3) << "beat 2 now lies at 1.2 s";
        else
            EXPECT_EQ(start, 1.0);
    }
}

TEST_F(FactorsTest, OnlyTheNotesOfTheGivenSectionsFollowOrAreReassigned)
{
    // Notes at 0.5 s and 4.5 s; from bar 3 (4 s) on the tempo halves, so the
    // second note's score position (a beat into bar 3) now lies at 5 s.
    addTracks({false});
    addNote(track(0), 0.5, 1.0);
    addNote(track(0), 4.5, 5.0);
    QVMelody* melody = track(0)->getMelody();
    auto note = [&](int i) { return static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(i)); };
    QVTimeTrack* map = arrangement->getTimeTrack();
    melody->findCurrentScoreNotePositions(nullptr, 0);
    // At 120 the note at 4.5 s lies on beat 9, and 9 * 3072 quanta make 27648. The rest of the
    // test builds on this position, hence the assertion.
    ASSERT_EQ(note(1)->getCurrentScoreNotePositionQuanta(), 27648);
    // Splits the map at the third bar so that the tempo can change from there on without touching
    // the first two bars.
    map->addOrRemoveBarDefinitionAtTime(4.0, true);
    QVBarTimeDefinition* first = map->getBarTimeDefinitionForExternalTime(0.5);
    QVBarTimeDefinition* later = map->getBarTimeDefinitionForExternalTime(4.5);
    ASSERT_NE(first, later);
    map->setTempo(later, 60, false);

    struct Case {
        const char* name;
        KTList* sections;
        double secondStart;
    };
    // The order matters: the first case expects the second note still at 4.5 s, and the second
    // case moves it to 5.0 s.
    const Case cases[] = {
        {"first section only", KTList::createWithObjects(first, nullptr), 4.5},
        {"the later section", KTList::createWithObjects(later, nullptr), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(melody->adaptNotesToScorePositionForBarDefRange(true, c.sections));
        // The first note lies before the tempo change, so its score position means 0.5 s whether
        // or not its section is adapted.
        EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.5, 1e-9);
        EXPECT_NEAR(note(1)->timeAnchorInMelody(), c.secondStart, 1e-6);
    }

    // Reassigning keeps the times: the moved note's position is found again
    // on the eighth grid of the slower bars, the other note's is left alone.
    note(0)->_setScoreQuanta(99);
    // Shifts by the difference to the present anchor, which puts the note back at 4.5 s wherever
    // the cases above left it.
    note(1)->shiftInMelodyBy(4.5 - note(1)->timeAnchorInMelody());
    note(1)->freezeQuantizedPosition();
    melody->findCurrentScoreNotePositionsForBarDefRange(KTList::createWithObjects(later, nullptr), 0);
    // 99 is a marker that survives only if the note outside the given section is skipped.
    EXPECT_EQ(note(0)->getCurrentScoreNotePositionQuanta(), 99);
    // Bar 3 starts at 8 * 3072 = 24576 quanta. At 60 the note's 0.5 s into that bar is half a
    // quarter, 1536 quanta.
    EXPECT_EQ(note(1)->getCurrentScoreNotePositionQuanta(), 24576 + 1536);
}

} // namespace
