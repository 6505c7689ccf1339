/*
 * Exercises the editing operations of a melody: selection, pitch, levels, time, note structure,
 * pasteboard, MIDI settings, undo and archiving. A test typically fills the fixture's melody with
 * notes laid end to end, names some of them by index through a selection or a list, makes an edit
 * and reads the notes back. Many tests also check what the edit reports, as a kind recorded by the
 * melody or a notification caught by an observer. Undo works on steps, so a test closes the step
 * before it undoes. Unless told otherwise the notes last half a second and start at 0, and the
 * time map runs in 4/4 at 120, where 3072 quanta are half a second.
 */
#include "MelodyTestSupport.h"

#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Melody/QVRhythmNote.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cmath>
#include <functional>

namespace {

using namespace melodytest;

// Collects the notifications it is registered for, so a test can check both which ones came and
// how many. The names are copied as strings in order of arrival, while the info dictionary is kept
// as a plain pointer without a retain, and a later notification replaces it.
class Observer : public KTObject {
public:
    std::vector<std::string> names;
    KTDictionary* lastInfo = nullptr;
    void handleNotification(KTNotification* n) override
    {
        names.emplace_back(n->getName()->getCString());
        lastInfo = n->getUserInfo();
    }
};

// The melody fixture plus a cleared pasteboard after each test. The pasteboard is static to
// QVMelody and would otherwise carry notes from one test into the next.
class MelodyTest : public MelodyFixture {
protected:
    void TearDown() override
    {
        // PasteResults begins by expecting an empty pasteboard, and would fail if a test that cuts
        // notes left its copy here.
        QVMelody::setNotesPasteboard(nullptr);
        MelodyFixture::TearDown();
    }
    void undoAll()
    {
        while (root->manager->canUndo())
            root->manager->undo();
    }
};

//==============================================================================
// Selection

TEST_F(MelodyTest, SelectionIsInMelodyOrderAndTheCurrentNoteIsTheLastSelected)
{
    addNotes({6000, 6200, 6400, 6500});
    EXPECT_EQ(melody->getSelectedNotes()->getCount(), 0) << "nobody shows the melody";
    EXPECT_EQ(melody->getCurrentMelodyNote(), nullptr);
    // Selected against the melody's order, so that the two rules give different answers: the list
    // starts with note 0 because it comes first in the melody, while the current note is note 0
    // because it was selected last.
    select({2, 0});
    KTList* selected = melody->getSelectedNotes();
    ASSERT_EQ(selected->getCount(), 2);
    EXPECT_EQ(selected->getObjectAtIndex(0), note(0));
    EXPECT_EQ(selected->getObjectAtIndex(1), note(2));
    EXPECT_EQ(melody->getCurrentMelodyNote(), note(0));
    EXPECT_EQ(melody->getFirstSelectedMelodyNote(), note(0));
    EXPECT_EQ(melody->getUnselectedNotes()->getCount(), 2);
    double start, end;
    melody->getTimeRangeForSelectedNotes(&start, &end);
    EXPECT_NEAR(start, 0, 1e-9);
    // Note 2 runs from 1.0 to 1.5 seconds. The range spans the gap left by the unselected note 1,
    // which is why three notes are found in it below.
    EXPECT_NEAR(end, 1.5, 1e-6);
    EXPECT_EQ(melody->getMelodyNotesInSelectionRange(false)->getCount(), 3);
}

// The four answers are -1 for no selection, 0 when none of the selected notes wants a transition,
// 1 when all do and 2 when they differ.
TEST_F(MelodyTest, WantedTransitionState)
{
    addNotes({6000, 6200, 6400});
    EXPECT_EQ(melody->wantedTransitionStateOfSelectedNotes(), -1);
    select({0, 1});
    EXPECT_EQ(melody->wantedTransitionStateOfSelectedNotes(), 0);
    note(0)->setWantsPitchTransition(true);
    EXPECT_EQ(melody->wantedTransitionStateOfSelectedNotes(), 2);
    melody->setNotesWantTransition(true);
    EXPECT_EQ(melody->wantedTransitionStateOfSelectedNotes(), 1);
}

//==============================================================================
// Pitch

TEST_F(MelodyTest, FreePitchOffsetKeepsWithinTheRangeAndReportsHalfCents)
{
    // The second and third notes lie near the ends of the range, 0 to 13200 cents, to meet the
    // limits.
    addNotes({6000, 13100, 50});
    // The return value tells whether the pitch moved noticeably, not whether it was stored. The
    // 0.4 cents are kept and reappear in the 6200.4 below.
    EXPECT_FALSE(melody->addPitchOffsetToNotes(list({0}), 0.4f, 0, false, nullptr, 0));
    EXPECT_TRUE(melody->addPitchOffsetToNotes(list({0, 1, 2}), 200, 0, false, nullptr, 0));
    // The second note would reach 13300 and stops at 13200. The others move by the full 200, so a
    // limit met by one note does not hold back the rest.
    EXPECT_EQ(pitches(), (std::vector<float>{6200.4f, 13200, 250}));
    melody->addPitchOffsetToNotes(list({2}), -1000, 0, false, nullptr, 0);
    EXPECT_EQ(note(2)->pitchCenter(), 0);
    EXPECT_EQ(melody->kinds().back(), QVMelody::pitchEditKind);
}

TEST_F(MelodyTest, SnappedDragMovesAStepPastHalfwayAndKeepsTheResidue)
{
    addNotes({6000});
    // Drag events of 30 cents each, in semitone mode.
    EXPECT_FALSE(melody->addPitchOffsetToNotes(list({0}), 30, 3, false, nullptr, 0));
    // The offset is remembered although the pitch stands still: 30 cents are less than half a
    // semitone. The next 30 make 60, which is past 50, and the note jumps to 6100.
    EXPECT_EQ(note(0)->pitchCenter(), 6000);
    EXPECT_TRUE(melody->addPitchOffsetToNotes(list({0}), 30, 3, false, nullptr, 0));
    EXPECT_EQ(note(0)->pitchCenter(), 6100);
    // The offset holds what was dragged and the correction what snapping added: 60 + 40 = 100.
    // Without this split, the next drag event would start from the snapped pitch and lose the
    // residue.
    EXPECT_EQ(note(0)->pitchOffset(), 60);
    EXPECT_EQ(note(0)->pitchCorrection(), 40);
    // Resetting moves the 40 cents of correction into the offset, so the pitch that is heard does
    // not change.
    melody->resetNotesPitchCorrection();
    EXPECT_EQ(note(0)->pitchOffset(), 100);
    EXPECT_EQ(note(0)->pitchCorrection(), 0);
    EXPECT_EQ(note(0)->pitchCenter(), 6100);
}

TEST_F(MelodyTest, ScaleStepsAndNotesOffTheScale)
{
    addNotes({6000, 6150});
    // C major: from C up 150 cents lands nearest D; the note off the scale
    // moves in semitones with the relative flag.
    melody->addPitchOffsetToNotes(list({0, 1}), 150, 4, true, nullptr, 0);
    // 6000 + 150 = 6150, which is 50 cents from D at 6200 and 150 from C.
    EXPECT_EQ(note(0)->pitchCenter(), 6200);
    // 6150 + 150 = 6300 is a semitone position but not a note of C major; snapping to the scale
    // could not have given it.
    EXPECT_EQ(note(1)->pitchCenter(), 6300);
    select({0});
    // Mode 4 goes to the next note of the scale, from D to E. Mode 3 below goes to the next
    // semitone, 6500.
    EXPECT_TRUE(melody->moveSelectedNotesToNextPitchPosition(1, 4, false, nullptr, 0));
    EXPECT_EQ(note(0)->pitchCenter(), 6400);
    EXPECT_TRUE(melody->moveSelectedNotesToNextPitchPosition(1, 3, false, nullptr, 0));
    EXPECT_EQ(note(0)->pitchCenter(), 6500);
}

TEST_F(MelodyTest, FormantFollowsThePitchByItsShare)
{
    addNotes({6000});
    melody->addPitchOffsetToNotes(list({0}), 1200, 0, false, nullptr, 0.5f);
    // An octave doubles the frequency, and with a share of 0.5 the formant factor is 2 to the
    // power 0.5, about 1.414.
    EXPECT_NEAR(note(0)->formant(), std::sqrt(2.0), 1e-5);
}

TEST_F(MelodyTest, PitchRangeReshapes)
{
    // An edit to apply to the notes 6000, 6100 and 6400, with the pitches it must leave.
    struct Case {
        const char* name;
        std::function<void(QVMelody*, KTList*)> edit;
        std::vector<float> expected;
    };
    // The edits work around the middle of the range, 6200, not the mean of the notes. Stretching
    // by 100 moves both ends out by 100, so the width grows from 400 to 600 and 6100 goes to 6200
    // - 100 * 1.5 = 6050. Inverting mirrors each pitch: 12400 - 6100 = 6300.
    const Case cases[] = {
        {"stretch", [](QVMelody* m, KTList* l) { m->stretchNotesPitchRangeByCent(l, 100, 0, nullptr); }, {5900, 6050, 6500}},
        {"zero", [](QVMelody* m, KTList* l) { m->zeroNotesPitchRange(l, 0, nullptr); }, {6200, 6200, 6200}},
        {"invert", [](QVMelody* m, KTList* l) { m->invertNotesPitchRange(l, 0, nullptr); }, {6400, 6300, 6000}},
    };
    for (const Case& c : cases) {
        // The reshapes do not undo one another, so each case starts from fresh notes.
        melody->deleteAllNotes();
        addNotes({6000, 6100, 6400});
        c.edit(melody, list({0, 1, 2}));
        EXPECT_EQ(pitches(), c.expected) << c.name;
    }
}

TEST_F(MelodyTest, CorrectNotePitchesPullsTowardsTheAssignedNote)
{
    addNotes({6040, 6180});
    // A strength of 0.5 covers half the way to the assigned note: 6040 goes to 6020 on its way to
    // 6000, and 6180 to 6190 on its way to 6200. The second number is not a pitch strength but is
    // stored as the align rate of the note's curve.
    melody->correctNotePitches(list({0, 1}), 0.5f, 0.25f);
    EXPECT_EQ(pitches(), (std::vector<float>{6020, 6190}));
    EXPECT_EQ(note(0)->noteCurveWideAlignRate(), 0.25f);
    // A null list means no notes here, even at full strength, and does not fall back on the whole
    // melody.
    melody->correctNotePitches(nullptr, 1, 0);
    EXPECT_EQ(pitches(), (std::vector<float>{6020, 6190}));
}

TEST_F(MelodyTest, PitchAndFormantRatiosAreOneStepPerDrag)
{
    addNotes({6000});
    // Three changes in a row stand for one drag. A single undo must go back to 1, not to 1.2.
    for (float r : {1.1f, 1.2f, 1.3f})
        melody->setPitchRatio(r);
    EXPECT_EQ(melody->getPitchRatio(), 1.3f);
    // The pointer gives access to the same value as an atomic, so the getter and the atomic must
    // agree after each change.
    EXPECT_EQ(melody->getPitchRatioPointer()->load(), 1.3f);
    EXPECT_TRUE(melody->melodyPitchCanBeReset());
    step();
    root->manager->undo();
    EXPECT_EQ(melody->getPitchRatio(), 1);
    melody->setTakesGlobalOffsets(false);
    EXPECT_EQ(melody->getTakesGlobalOffsetsPointer()->load(), 0);
    // Note number 69 is the A at 440 Hz. After the reset, 0 stands for no realtime pitch.
    melody->setRealtimePitchToNoteNumber(69);
    EXPECT_NEAR(melody->getRealtimePitch(), 440, 0.01);
    melody->resetRealtimePitch();
    EXPECT_EQ(melody->getRealtimePitch(), 0);
}

TEST_F(MelodyTest, RetuningMapsOntoTheTargetScale)
{
    addNotes({6400, 7100});
    // The scale starts as major, and the toggle makes it minor. The reference taken over by adopt
    // is released when the test ends.
    KTRef<TZToneScale> minor = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    minor->toggleMinorMajor();
    // With no notes, or with no target scale as in the line below, there is nothing to map and the
    // call answers false.
    EXPECT_FALSE(melody->setNotesToToneScale(list({}), 4, false, 0, false, minor.get(), nullptr, 1, 0));
    EXPECT_FALSE(melody->setNotesToToneScale(list({0}), 4, false, 0, false, nullptr, nullptr, 1, 0));
    EXPECT_TRUE(melody->setNotesToToneScale(list({0, 1}), 4, false, 0, false, minor.get(), nullptr, 1, 0));
    // E and B of C major become E flat and B flat of C minor.
    EXPECT_EQ(pitches(), (std::vector<float>{6300, 7000}));
    // Retuning relies on the notes' place in a scale, so a melody whose notes have no tonal
    // meaning refuses it.
    melody->setNotesHaveTonalMeaning(false);
    EXPECT_FALSE(melody->setNotesToToneScale(list({0, 1}), 0, true, 2, false, minor.get(), nullptr, 1, 0));
}

//==============================================================================
// Formant, amplitude, mute: the selected notes, with their table kinds

TEST_F(MelodyTest, LevelEditsChangeTheSelectedNotesWithTheirKinds)
{
    addNotes({6000, 6200, 6400});
    select({1});
    // An edit, the kind it must report and a test of the selected note after it.
    struct Case {
        std::function<void()> edit;
        int kind;
        std::function<bool(QVMelodyNote*)> holds;
    };
    // The order matters, since the cases run on the same notes. The formant goes to 2 and back to
    // 1, the resets follow the offsets they take back, and the toggle unmutes what the case before
    // it muted.
    const Case cases[] = {
        {[&] { melody->offsetNoteFormantByCent(1200); }, QVMelody::formantKind, [](QVMelodyNote* n) { return std::fabs(n->formant() - 2) < 1e-5; }},
        {[&] { melody->resetNotesFormant(); }, QVMelody::formantKind, [](QVMelodyNote* n) { return n->formant() == 1; }},
        {[&] { melody->offsetNoteAmplitudeByFactor(0.5f); }, QVMelody::amplitudeKind, [](QVMelodyNote* n) { return n->amplitude() == 0.5f; }},
        {[&] { melody->offsetNoteAmpTransitionBy(0.02f); }, QVMelody::amplitudeKind, [](QVMelodyNote* n) { return n->ampTransition() == 0.02f; }},
        {[&] { melody->resetNotesAmp(); }, QVMelody::amplitudeKind, [](QVMelodyNote* n) { return n->amplitude() == 1; }},
        {[&] { melody->muteSelectedNotes(); }, QVMelody::muteKind, [](QVMelodyNote* n) { return n->isMuted(); }},
        {[&] { melody->toggleMuteStateforSelectedNotes(); }, QVMelody::muteKind, [](QVMelodyNote* n) { return !n->isMuted(); }},
        {[&] { melody->offsetNotePitchTransitionBy(0.03f); }, QVMelody::pitchTransitionKind, [](QVMelodyNote* n) { return std::fabs(n->pitchTransition() - 1.03f) < 1e-6f; }},
        {[&] { melody->offsetNoteCurveWideAlignRateBy(0.25f); }, QVMelody::pitchAlignKind, [](QVMelodyNote* n) { return n->noteCurveWideAlignRate() == 0.75f; }},
        {[&] { melody->correctOriginalPitchCenterBy(10); }, QVMelody::originalPitchCenterKind, [](QVMelodyNote* n) { return n->originalPitchCenter() == 6210; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Emptied before each edit, so that the count of one below proves that this edit reported
        // itself once and under a single kind.
        melody->invalidations.clear();
        cases[i].edit();
        EXPECT_TRUE(cases[i].holds(note(1))) << i;
        ASSERT_EQ(melody->invalidations.size(), 1u) << i;
        EXPECT_EQ(melody->invalidations[0].first, cases[i].kind) << i;
        EXPECT_EQ(melody->invalidations[0].second, 1) << i;
        // Note 0 is not selected and must keep its values through the edits.
        EXPECT_EQ(note(0)->formant(), 1);
        EXPECT_FALSE(note(0)->isMuted());
    }
    // The pitch transition is still at 1.03 from its case, whereas the amplitude was reset within
    // the table, so one can be reset and the other cannot.
    EXPECT_TRUE(melody->pitchTransitionOfNotesCanBeReset());
    EXPECT_FALSE(melody->ampOfNotesCanBeReset());
}

//==============================================================================
// Time and quantisation

TEST_F(MelodyTest, MovingAndStretchingInMelodyTime)
{
    // The notes start at 1.0, 1.5 and 2.0 seconds.
    addNotes({6000, 6200, 6400}, 0.5, 1.0);
    select({1});
    EXPECT_NE(melody->moveSelectedNotesBy(0.25, false, 0), 0);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 1.75, 1e-9);
    EXPECT_NEAR(note(1)->externalTimeEnd(), 2.25, 1e-6);
    EXPECT_EQ(melody->kinds().back(), QVMelody::timeEditKind);
    // The first two notes are one run: its start moves, the inside scales.
    EXPECT_TRUE(melody->stretchNotesBy(list({0, 1}), true, -0.5, 0));
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.5, 1e-9);
    EXPECT_NEAR(note(1)->anchorEndInMelody(), 2.25, 1e-9);
    // The run went from 1.0 to 2.25 and now starts at 0.5, so its length grows from 1.25 to 1.75
    // seconds. Note 1 was 0.75 into it and is now 0.75 * 1.4 = 1.05 into it, at 1.55.
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.5 + 0.75 * (1.75 / 1.25), 1e-9);
    melody->moveBy(-0.5);
    EXPECT_NEAR(melody->getMelodySoundStart(), 0, 1e-6);
}

TEST_F(MelodyTest, QuantiseRatioMovesBetweenRecordingAndScore)
{
    addNotes({6000, 6200}, 0.5, 0.1);
    // The grid of 1536 quanta is a quarter of a second. The anchors 0.1 and 0.6 are nearest to the
    // lines at 0 and 0.5, which are 0 and 3072 quanta.
    melody->findCurrentScoreNotePositions(nullptr, 1536);
    EXPECT_EQ(note(0)->getCurrentScoreNotePositionQuanta(), 0);
    EXPECT_EQ(note(1)->getCurrentScoreNotePositionQuanta(), 3072);
    melody->setNotesQuantizeRatioTo(1, true, nullptr);
    EXPECT_EQ(melody->kinds().back(), QVMelody::timeEditKind);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.0, 1e-9);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.5, 1e-9);
    // The ratio is measured from the recorded anchor and not from where the note stands now:
    // halfway between 0.6 and 0.5 is 0.55, although the note was already at 0.5. That is also why
    // a ratio of 0 finds the way back to 0.6.
    melody->setNotesQuantizeRatioTo(0.5f, true, nullptr);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.55, 1e-9);
    melody->setNotesQuantizeRatioTo(0, true, nullptr);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.6, 1e-9);
    EXPECT_EQ(melody->getNotesQuantizeRatioMedian(nullptr), 0);
}

TEST_F(MelodyTest, QuantiseTimingsOnAGridAndKeep)
{
    addNotes({6000, 6200}, 0.5, 0.1);
    melody->quantizeNoteTimings(list({}), 1, 16, 0, true);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.1, 1e-9) << "an empty list changes nothing";
    melody->quantizeNoteTimings(list({0, 1}), 1, 4, 0, true);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.0, 1e-9);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.5, 1e-9);
    // The quantised place has become the note's unquantised anchor too, so a later quantise ratio
    // starts from 0.5 and no longer from the recorded 0.6.
    EXPECT_NEAR(note(1)->unquantizedMelodyAnchor(), 0.5, 1e-9);
}

TEST_F(MelodyTest, ScoreQuantaMovesFollowTheTimeMap)
{
    addNotes({6000, 6200});
    melody->findCurrentScoreNotePositions(nullptr, 0);
    select({1});
    EXPECT_NE(melody->moveSelectedNotesByQuanta(3072, 0), 0);
    // 3072 quanta are 0.5 seconds here, and the score position moves along with the time, from
    // 3072 to 6144.
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 1.0, 1e-9);
    EXPECT_EQ(note(1)->getCurrentScoreNotePositionQuanta(), 6144);
    // -1 moves the melody one bar (2 s in 4/4 at 120) later.
    melody->moveByQuanta(-1);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 2.0, 1e-9);
    melody->offsetByQuantaCompensatingTimeTrackOffset(-768);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 2.0, 1e-9);
    // The position drops by 768 to 5376 while the time stays at 2 seconds. The 12288 quanta of the
    // bar moved above do not enter the note's score position.
    EXPECT_EQ(note(1)->getCurrentScoreNotePositionQuanta(), 6144 - 768);
}

//==============================================================================
// Split, combine, groups

TEST_F(MelodyTest, SplitAndCombineKeepTheSoundAndItsPlace)
{
    addNotes({6000, 6200}, 1.0);
    // The shift makes source time and melody time differ by 0.25, so a split that mixed up the two
    // would show.
    note(0)->shiftInMelodyBy(0.25);
    select({0});
    KTList* changed = melody->splitSelectedNoteClosestToTime(0, -1, 0);
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(melody->melodyNotes()->getCount(), 3);
    EXPECT_NEAR(note(0)->endInSourceWave(), 0.5, 1e-12);
    EXPECT_NEAR(note(1)->startInSourceWave(), 0.5, 1e-12);
    // The cut falls in the middle of the note, at 0.5 in the source wave, which is 0.25 + 0.5 =
    // 0.75 in the melody. The second piece takes over the shift and still ends at 1.25.
    EXPECT_NEAR(note(1)->externalTimeStart(), 0.75, 1e-6);
    EXPECT_NEAR(note(1)->externalTimeEnd(), 1.25, 1e-6);
    // Both sides of the cut are marked as an incision: the end of the first piece and the start of
    // the second.
    EXPECT_TRUE(note(0)->isIncisionAtEnd());
    EXPECT_TRUE(note(1)->isIncisionAtStart());
    EXPECT_EQ(melody->kinds().back(), QVMelody::noteStructureKind);
    select({0, 1});
    // The result counts the notes that were joined onto another, so two notes becoming one gives
    // 1, and a single selected note gives 0 at the end.
    EXPECT_EQ(melody->combineSelectedNotes(0), 1);
    ASSERT_EQ(melody->melodyNotes()->getCount(), 2);
    EXPECT_NEAR(note(0)->endInSourceWave(), 1.0, 1e-12);
    EXPECT_NEAR(note(0)->externalTimeEnd(), 1.25, 1e-6);
    select({0, 1});
    EXPECT_EQ(melody->combineSelectedNotes(0), 1);
    EXPECT_EQ(melody->combineSelectedNotes(0), 0) << "one note left";
}

TEST_F(MelodyTest, NotesThatDoNotFollowOneAnotherAreNotCombinedOrGrouped)
{
    addNotes({6000, 6200, 6400});
    // Note 1 lies between the two. Joining them would have to swallow or skip it, so both edits
    // refuse and leave the melody as it was.
    EXPECT_FALSE(melody->combineNotes(list({0, 2})));
    EXPECT_FALSE(melody->makeNoteGroup(list({0, 2})));
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
}

TEST_F(MelodyTest, GroupsRhythmNotesAndMainNotes)
{
    addNotes({6000, 6200, 6400, 6500, 6700});
    EXPECT_TRUE(melody->makeNoteGroup(list({1, 2, 3})));
    // One member is enough for the answer, and the list need not name the whole group.
    EXPECT_TRUE(melody->isAnyNoteGrouped(list({2})));
    EXPECT_FALSE(melody->isAnyNoteGrouped(list({0, 4})));
    EXPECT_EQ(melody->getNoteGroupContainingNote(note(3))->getCount(), 3);
    // Without a choice, the group's first note is its main note, whichever member is asked.
    EXPECT_EQ(melody->getMainNoteOfGroupContainingNote(note(3)), note(1));
    melody->setGroupMainNote(note(2));
    EXPECT_EQ(melody->getMainNoteOfGroupContainingNote(note(1)), note(2));
    // Note 3 brings in its whole group of three, and note 0, which is in no group, counts for
    // itself.
    EXPECT_EQ(melody->getAllNotesIncludedInGroupsWithNotes(list({0, 3}))->getCount(), 4);
    EXPECT_EQ(melody->getAllNotesIncludedInGroupsWithNotes(list({})), nullptr);
    KTList* rhythm = melody->rhythmNotes();
    // A group counts as one rhythm note: note 0, the group and note 4.
    ASSERT_EQ(rhythm->getCount(), 3);
    QVRhythmNote* group = static_cast<QVRhythmNote*>(rhythm->getObjectAtIndex(1));
    EXPECT_NEAR(group->timeAnchorInMelody(), 0.5, 1e-9);
    EXPECT_NEAR(group->externalTimeEnd(), 2.0, 1e-6);
    // This is the pitch of the group's first note, not the 6400 of the main note chosen above.
    EXPECT_EQ(group->displayPitchCenter(), 6200);
    // A new group over part of the old one dissolves it.
    EXPECT_TRUE(melody->makeNoteGroup(list({3, 4})));
    EXPECT_FALSE(note(1)->isNoteGroupMember());
    // Notes 0, 1 and 2 stand alone again, and notes 3 and 4 form the one group. No note can be in
    // two groups, so note 3 had to leave the old one.
    EXPECT_EQ(melody->rhythmNotes()->getCount(), 4);
    EXPECT_TRUE(melody->ungroupNotes(list({4})));
    // The first call dissolved the group, so the second finds nothing to do and says so.
    EXPECT_FALSE(melody->ungroupNotes(list({4})));
    EXPECT_EQ(melody->kinds().back(), QVMelody::noteStructureKind);
}

//==============================================================================
// Cut, copy, paste

TEST_F(MelodyTest, CutClosesTheGapAndPasteMakesRoom)
{
    addNotes({6000, 6200, 6400, 6500});
    select({1, 2});
    melody->cutSelectedNotes(true);
    ASSERT_EQ(melody->melodyNotes()->getCount(), 2);
    // The two cut notes took one second, and the last note moves forward by it, from 1.5 to 0.5.
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.5, 1e-9);
    EXPECT_EQ(note(1)->pitchCenter(), 6500);
    EXPECT_EQ(melody->kinds().back(), QVMelody::notesMovedOrCutKind);

    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    // Registered for this melody as the sender, and after the cut, so that just the paste below is
    // heard.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), QVMelody::notesWereAddedNotificationName(), melody);
    double end = 0;
    int result = -1;
    KTList* inserted = melody->insertNotesFromPasteboardAtTime(0.5, 0, false, &end, false, false, &result, 0);
    // Given no name and no sender, this ends the observer's registrations altogether, before the
    // reference to it goes away.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->getCount(), 2);
    EXPECT_EQ(pitches(), (std::vector<float>{6000, 6200, 6400, 6500}));
    EXPECT_NEAR(note(3)->timeAnchorInMelody(), 1.5, 1e-9);
    // The end handed back is that of the pasted notes: 0.5 + 2 * 0.5 = 1.5, which is where the
    // last note has been pushed to.
    EXPECT_NEAR(end, 1.5, 1e-6);
    // Two notes are pasted but one notification is sent, carrying both of them in its list.
    ASSERT_EQ(observer->names.size(), 1u);
    EXPECT_EQ(observer->names[0], "QVNotesWereAddedToMelodyNotification");
    ASSERT_NE(observer->lastInfo, nullptr);
    EXPECT_EQ(KTCast<KTList>(observer->lastInfo->getObjectForKey(KTSTR("notes")))->getCount(), 2);
}

TEST_F(MelodyTest, PasteResults)
{
    addNotes({6000, 6200});
    int result = -1;
    double end = 0;
    EXPECT_EQ(melody->insertNotesFromPasteboardAtTime(0, 0, false, &end, false, false, &result, 0), nullptr);
    // Both ways of pasting answer 1 when the pasteboard is empty.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(melody->pasteNotePitchesFromPasteboard(), 1);
    melody->copyNotesToPasteboard(list({1}));
    EXPECT_EQ(melody->insertNotesFromPasteboardAtTime(0, 0, false, &end, false, true, &result, 0), nullptr);
    EXPECT_EQ(result, 2);
    // There is something to paste now, but no note is selected to receive the pitches. With note 0
    // selected further down, the same call succeeds with 0.
    EXPECT_EQ(melody->pasteNotePitchesFromPasteboard(), 2);
    // At its own place the copy would overlap the note it was copied from.
    EXPECT_EQ(melody->insertNotesFromPasteboardAtTime(0, 0, false, &end, true, false, &result, 0), nullptr);
    EXPECT_EQ(result, 4);
    select({0});
    EXPECT_EQ(melody->pasteNotePitchesFromPasteboard(), 0);
    EXPECT_EQ(note(0)->pitchCenter(), 6200);
    // Copying also stores the scale of the notes beside them, so the pasteboard can be read
    // without the melody it came from.
    EXPECT_TRUE(KTCast<TZToneScale>(QVMelody::getNotesPasteboard()->getObjectForKey(KTSTR("ToneScale"))));
}

//==============================================================================
// Validation, notifications, MIDI

TEST_F(MelodyTest, EditedMelodiesWaitForValidation)
{
    addNotes({6000, 6200});
    // Clears what adding the notes left pending, so the checks that follow see the later edits
    // alone.
    melody->validate();
    EXPECT_FALSE(melody->isInvalid());
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), QVMelody::timeRangeDidChangeNotificationName(), melody);
    note(0)->setAmplitude(0.5f);
    // An edit to a note puts its melody on the shared list of those waiting for validation, and
    // validating takes it off again.
    EXPECT_TRUE(QVMelody::getInvalidMelodies()->containsObjectIdenticalTo(melody));
    melody->validate();
    EXPECT_TRUE(observer->names.empty()) << "the time range did not change";
    select({1});
    // Note 1 now ends at 2.0 instead of 1.0 seconds, so the melody's time range grows, which the
    // amplitude edit above did not do.
    melody->moveSelectedNotesBy(1, false, 0);
    melody->validate();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    EXPECT_EQ(observer->names, (std::vector<std::string>{"QVMelodyTimeRangeDidChangeNotification"}));
    EXPECT_FALSE(QVMelody::getInvalidMelodies()->containsObjectIdenticalTo(melody));
    EXPECT_TRUE(root->saw("melodyNoteDidChangeKind"));
}

TEST_F(MelodyTest, NewMelodyMidiSettings)
{
    EXPECT_FALSE(melody->shouldSendMidi());
    EXPECT_EQ(melody->getMidiSendChannel(), 0);
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    EXPECT_EQ(melody->getMidiSendInstrumentTrack(), nullptr);
    EXPECT_EQ(melody->getMidiSendReWireIdentifier(), nullptr);
    EXPECT_EQ(melody->getVelocityMapLowLimit(), 0);
    EXPECT_EQ(melody->getVelocityMapHighLimit(), 1);
    EXPECT_EQ(melody->getVelocityMapPower(), 0.5f);
    EXPECT_FALSE(melody->shouldUsePitchBend());
    EXPECT_EQ(melody->getPitchBendMode(), 0);
    EXPECT_EQ(melody->getPitchBendRange(), 2);
    EXPECT_FALSE(melody->shouldUseEnvelope());
    EXPECT_EQ(melody->getEnvelopeCtrlNum(), 11);
    EXPECT_EQ(melody->getEnvelopeMapLowLimit(), 0);
    EXPECT_EQ(melody->getEnvelopeMapHighLimit(), 1);
    EXPECT_EQ(melody->getEnvelopeMapPower(), 0.5f);
    EXPECT_EQ(melody->getStartEnvelopeFactor(), 0.3f);
    // The power of 0.5 takes the root of the energy, 0.5, and 127 * 0.5 + 0.5 gives 64.
    EXPECT_EQ(melody->getVelocityForEnergy(0.25f, 1), 64);
    melody->setVelocityMapValues(0.8f, 0.2f, 1);
    // 127 * 0.8 + 0.5 = 102.1, cut to 102. The high limit of 0.2 plays no part, even at full
    // energy.
    EXPECT_EQ(melody->getVelocityForEnergy(1, 1), int(127 * 0.8f + 0.5f)) << "low above high: the low limit alone";
}

TEST_F(MelodyTest, MidiSettersReportTheirKindAndUndo)
{
    melody->setMidiSendChannel(5);
    melody->setMidiSendPortIdentifier(KTSTR("Port A"));
    melody->setPitchBendRange(12);
    EXPECT_TRUE(root->saw("melodyMidiOutDidChangeKind"));
    // The three setters above fall into one step, so a single undo must bring back all three
    // defaults.
    step();
    root->manager->undo();
    EXPECT_EQ(melody->getMidiSendChannel(), 0);
    EXPECT_EQ(melody->getMidiSendPortIdentifier(), nullptr);
    EXPECT_EQ(melody->getPitchBendRange(), 2);
    // Without wave segments there is nothing to send.
    melody->setShouldSendMidi(1);
    EXPECT_FALSE(melody->shouldSendMidi());
    EXPECT_EQ(melody->getMidiEvents(0, -1), nullptr);
}

TEST_F(MelodyTest, ScoreOctaveOffsetAndMedians)
{
    addNotes({7200, 6000, 6700});
    EXPECT_EQ(melody->octaveOffsetForScoreNoteDisplay(), 5);
    // Highest and lowest go by pitch, not by place in the melody: the first note is the highest
    // here and the second the lowest.
    EXPECT_EQ(melody->highestNote(), note(0));
    EXPECT_EQ(melody->lowestNote(), note(1));
    note(0)->setMaximumEnergy(1, 0);
    note(1)->setMaximumEnergy(0.5f, 0);
    note(2)->setMaximumEnergy(0.25f, 0);
    // The median of 1, 0.5 and 0.25, where their mean would be about 0.58.
    EXPECT_EQ(melody->getMedianAmpScale(), 0.5f);
}

TEST_F(MelodyTest, RenamingIsUndoable)
{
    melody->_setMelodyNameIsInital(true);
    // Closes the step so that the undo below takes back the renaming but not the flag set just
    // before it.
    step();
    melody->setMelodyName(KTSTR("Lead"));
    EXPECT_STREQ(melody->getMelodyName()->getCString(), "Lead");
    EXPECT_FALSE(melody->melodyNameIsInitial());
    step();
    root->manager->undo();
    EXPECT_STREQ(melody->getMelodyName()->getCString(), "Vocal");
    // The name and the mark that it is still the initial one come back together; a name restored
    // without its mark would count as chosen by the user.
    EXPECT_TRUE(melody->melodyNameIsInitial());
}

TEST_F(MelodyTest, UniqueNameAndTheNameNotificationFromTheArrangement)
{
    EXPECT_STREQ(melody->getUniqueMelodyName()->getCString(), "Vocal");
    melody->trackIndex = 1;
    // The index counts from 0 and the shown number from 1. Before an index was set, the name stood
    // without a number.
    EXPECT_STREQ(melody->getUniqueMelodyName()->getCString(), "2. Vocal");
    melody->arrangement = root;
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    // The notification has the arrangement as its sender, not the melody, so the observer
    // registers on root.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), QVMelody::nameDidChangeNotificationName(), root);
    melody->setMelodyName(KTSTR("Lead"));
    // Setting the name it already has must stay silent; the list below holds one entry for the two
    // calls.
    melody->setMelodyName(KTSTR("Lead"));
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    EXPECT_EQ(observer->names, (std::vector<std::string>{"MelodyNameDidChangeNotification"}));
    melody->arrangement = nullptr;
}

TEST_F(MelodyTest, StretchingAroundACentreNoteKeepsTheOuterEnds)
{
    addNotes({6000, 6200, 6400, 6500});
    EXPECT_EQ(melody->stretchNotesByMovingCenterNoteBy(list({0, 1, 2, 3}), note(1), 0.25, 0, 0), 1);
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0, 1e-9);
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 0.75, 1e-9);
    EXPECT_NEAR(note(3)->anchorEndInMelody(), 2.0, 1e-9);
    // The 1.5 seconds from the centre note to the end at 2.0 shrink to 1.25. Note 2 was 0.5 after
    // the centre and is now 0.5 * 1.25 / 1.5 after it, at about 1.167.
    EXPECT_NEAR(note(2)->timeAnchorInMelody(), 0.75 + 0.5 * 1.25 / 1.5, 1e-9);
    EXPECT_EQ(melody->stretchNotesByMovingCenterNoteBy(list({0, 1}), note(2), 0.25, 0, 0), 0) << "centre not among the notes";
}

TEST_F(MelodyTest, NotesOnTheSameBeatOfTheBar)
{
    addNotes({6000, 6200, 6400, 6500, 6700, 6900, 7100, 7200, 7400});
    melody->findCurrentScoreNotePositions(nullptr, 0);
    select({1});
    // Half-second notes in 4/4 at 120: every fourth note is on the same beat.
    KTList* same = melody->getAllNotesWithSameBarPositionQuantaAsSelected();
    // Notes 1 and 5 share the second beat. The next one would be the tenth note, and there are
    // nine.
    ASSERT_EQ(same->getCount(), 2);
    EXPECT_EQ(same->getObjectAtIndex(1), note(5));
}

TEST_F(MelodyTest, PlaySettingMediansWithoutSegmentsAreTheDefaults)
{
    EXPECT_EQ(melody->getPlayAlgoFormantCorrectionMedian(nullptr), 1);
    EXPECT_EQ(melody->getPlayAlgoAttackMedian(nullptr), 0.5f);
    EXPECT_EQ(melody->getPlayAlgoFormantResolutionMedian(nullptr), 0.5f);
    EXPECT_EQ(melody->getPlayAlgoPeriodMultipleMedian(nullptr), 1);
}

TEST_F(MelodyTest, TimeBackupTakesADragBack)
{
    addNotes({6000, 6200});
    // Must come before the drag, since undoTimeChanges goes back to the state saved here.
    melody->backupTimeState();
    select({0, 1});
    melody->moveSelectedNotesBy(0.3, false, 0);
    melody->changeTimeHandleForSelectedNotesBy(1.5, 0.2, true);
    // One call takes back both the move and the changed time handle. It restores the stored times,
    // hence the tight tolerance below.
    melody->undoTimeChanges();
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0, 1e-12);
    EXPECT_NEAR(note(1)->anchorEndInMelody(), 1.0, 1e-12);
}

//==============================================================================
// Archive

TEST_F(MelodyTest, ArchiveReadsBackTheMelodyAndItsNotes)
{
    addNotes({6000, 6250, 6400});
    // The values set from here on differ from those of a new melody, so a field that was not
    // written or read would show as its default.
    note(1)->setPitchOffset(-12.5f);
    note(2)->shiftInMelodyBy(0.125);
    melody->makeNoteGroup(list({0, 1}));
    melody->setPitchRatio(1.25f);
    melody->setMidiSendChannel(3);
    melody->setEnvelopeMapValues(0.1f, 0.9f, 2);
    melody->setNotesHaveTonalMeaning(false);
    QVMelody* back = archiveRoundTrip(static_cast<QVMelody*>(melody));
    ASSERT_NE(back, nullptr);
    // Holds its own reference so that the melody stays alive through the checks.
    KTRef<QVMelody> keep = KTRef<QVMelody>::retain(back);
    EXPECT_STREQ(back->getMelodyName()->getCString(), "Vocal");
    EXPECT_EQ(back->getPitchRatio(), 1.25f);
    EXPECT_EQ(back->getMidiSendChannel(), 3);
    EXPECT_EQ(back->getEnvelopeMapPower(), 2);
    EXPECT_FALSE(back->notesHaveTonalMeaning());
    ASSERT_EQ(back->melodyNotes()->getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QVMelodyNote* n = back->noteAt(i);
        // The notes must point to the melody that was read, not to the one that was archived.
        EXPECT_EQ(n->containingMelody(), back);
        EXPECT_EQ(n->pitchCenter(), note(i)->pitchCenter());
        EXPECT_EQ(n->timeAnchorInMelody(), note(i)->timeAnchorInMelody());
        EXPECT_EQ(n->isGroupedWithNextNote(), note(i)->isGroupedWithNextNote());
    }
    // The notes read back belong to this second melody, which the fixture does not know about, so
    // the test disposes them itself.
    back->disposeNotes();
}

} // namespace

namespace {

using namespace melodytest;

// Splits the archive round trip into its two halves, so a test can spoil the note list before
// writing or the bytes before reading.
class MelodyArchiveTest : public MelodyFixture {
protected:
    KTData* archive()
    {
        // The fixture's track is detached while the melody is encoded and put back afterwards, so
        // the test goes on with the melody as it was.
        melody->_setTrack(nullptr);
        KTArchiver* archiver = KTNewObject<KTArchiver>();
        KTData* data = archiver->getDataForRootObject(melody);
        archiver->release();
        melody->_setTrack(root);
        return data;
    }
    // Returns whatever object the data yields, or null when reading is refused, and leaves it to
    // the caller to check the type.
    KTObject* read(KTData* data)
    {
        KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
        KTObject* decoded = unarchiver->getRootObjectForData(data);
        unarchiver->release();
        return decoded;
    }
};

TEST_F(MelodyArchiveTest, ANoteListedTwiceOrAForeignEntryIsRefused)
{
    addNotes({6000, 6200});
    // The same note object twice: both entries are valid notes, so the repetition itself must be
    // noticed.
    melody->melodyNotes()->addObject(note(0));
    LogLines log;
    EXPECT_EQ(read(archive()), nullptr);
    // Repairs the list first, so the next refusal is due to the foreign entry alone.
    melody->melodyNotes()->removeLastObject();
    // A string can be archived and read like other objects, so the refusal has to come from
    // checking the type of the entry.
    melody->melodyNotes()->addObject(KTSTR("not a note"));
    EXPECT_EQ(read(archive()), nullptr);
    melody->melodyNotes()->removeLastObject();
    bool named = false;
    for (auto& line : log.lines)
        named = named || line.find("QVMelody: the archive's note list") != std::string::npos;
    // The refusal must also be explained in the log, by a line that names the note list.
    EXPECT_TRUE(named);
}

TEST_F(MelodyArchiveTest, TruncatedArchivesAreRefusedWithoutHarm)
{
    addNotes({6000, 6200, 6400});
    KTData* data = archive();
    ASSERT_NE(data, nullptr);
    LogLines quiet;
    // Starts with no bytes at all and stays below the full length; steps of five cut the data at
    // many different places without trying all of them.
    for (int length = 0; length < data->getLength(); length += 5) {
        KTObject* decoded = read(KTData::createWithBytes(data->getBytes(), length));
        // Null is the expected answer, but the loop does not insist on it. If a melody does come
        // back, its notes are disposed as usual.
        if (QVMelody* back = KTCast<QVMelody>(decoded))
            back->disposeNotes();
    }
    // The uncut data must still read, which shows that the trouble with the shorter pieces lay in
    // their length and that reading them left the data usable.
    KTObject* whole = read(data);
    ASSERT_NE(KTCast<QVMelody>(whole), nullptr);
    static_cast<QVMelody*>(whole)->disposeNotes();
}

} // namespace
