#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <vector>

namespace {

class ScorePositionsTest : public ModelTest {
protected:
    // At 120 BPM (the new map's tempo is checked below) a quarter is 0.5 s.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
};

QVMelodyNote* scoreNoteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }

// Notes from each onset to the next; negative onsets are silent notes.
KTList* notesAt(const std::vector<double>& onsets, double end)
{
    KTList* notes = KTList::createWithObjects(nullptr);
    for (size_t i = 0; i < onsets.size(); ++i) {
        const double start = std::abs(onsets[i]);
        const double stop = i + 1 < onsets.size() ? std::abs(onsets[i + 1]) : end;
        QVMelodyNote* note = KTNewObject<QVMelodyNote>();
        note->initWithValues(start, start, stop, 6000);
        if (onsets[i] < 0)
            note->setSilence(true);
        notes->addObject(note);
        note->release();
    }
    return notes;
}

TEST_F(ScorePositionsTest, GridHelpers)
{
    EXPECT_EQ(reduceToTripletsQuantaIfDemanded(768, 1024), 512);
    EXPECT_EQ(reduceToTripletsQuantaIfDemanded(768, 1536), 768);
    EXPECT_EQ(reduceToTripletsQuantaIfDemanded(769, 1024), 769);
    EXPECT_EQ(reduceToTripletsQuantaIfDemanded(768, 0), 768);
    EXPECT_EQ(getSubquantaForQuanta(1536, 1024, nullptr), 1024);
    EXPECT_EQ(getSubquantaForQuanta(1536, 512, nullptr), 512);
    EXPECT_EQ(getSubquantaForQuanta(1536, 3072, nullptr), 768);
    EXPECT_EQ(getSubquantaForQuanta(1536, 0, nullptr), 1536);
}

TEST_F(ScorePositionsTest, NotesTakeTheNearestFreeSlot)
{
    ASSERT_DOUBLE_EQ(track->getTempoAtTime(0), 120);
    const double origin = track->getTimeForQuanta(0);
    // Two notes close to one eighth: the closer wins it, the other a finer slot.
    KTList* notes = notesAt({origin + 0.01, origin + 0.25, origin + 0.29, origin + 0.76}, origin + 1.5);
    QVDetection_findScoreNotePositionsInQuantizeMode(notes, notes, track.get(), 1536, 0, true, true);
    EXPECT_EQ(scoreNoteAt(notes, 0)->getOrigScoreNotePositionQuanta(), 0);
    EXPECT_EQ(scoreNoteAt(notes, 1)->getOrigScoreNotePositionQuanta(), 1536);
    EXPECT_GT(scoreNoteAt(notes, 2)->getOrigScoreNotePositionQuanta(), 1536);
    EXPECT_LT(scoreNoteAt(notes, 2)->getOrigScoreNotePositionQuanta(), 3072);
    EXPECT_EQ(scoreNoteAt(notes, 3)->getOrigScoreNotePositionQuanta(), 3072 + 1536);
    for (int i = 1; i < notes->getCount(); ++i)
        EXPECT_GT(scoreNoteAt(notes, i)->getOrigScoreNotePositionQuanta(), scoreNoteAt(notes, i - 1)->getOrigScoreNotePositionQuanta());
}

TEST_F(ScorePositionsTest, SilentNotesLieBetweenTheirNeighbours)
{
    const double origin = track->getTimeForQuanta(0);
    // Halfway by start between sounding notes at 0 and 3072: 1536.
    KTList* notes = notesAt({origin, -(origin + 0.25), origin + 0.5}, origin + 1);
    QVDetection_findScoreNotePositionsInQuantizeMode(notes, notes, track.get(), 1536, 0, true, true);
    EXPECT_EQ(scoreNoteAt(notes, 2)->getOrigScoreNotePositionQuanta(), 3072);
    EXPECT_EQ(scoreNoteAt(notes, 1)->getOrigScoreNotePositionQuanta(), 1536);
    // One that would land on 3071 is kept 3 before the next note, on a multiple of 3.
    scoreNoteAt(notes, 1)->setInitialStartInSourceWave(origin + 0.4999, false);
    QVDetection_setSilentNoteQuanta(notes, notes, track.get(), true, true);
    EXPECT_EQ(scoreNoteAt(notes, 1)->getOrigScoreNotePositionQuanta(), 3069);
}

TEST_F(ScorePositionsTest, VariableModeGivesEachNoteAGridThatFitsItsLength)
{
    const double origin = track->getTimeForQuanta(0);
    // Quarters, then two sixteenths a little late, then a quarter again.
    KTList* notes = notesAt({origin, origin + 0.5, origin + 1.0 + 0.01, origin + 1.125 + 0.01, origin + 1.25}, origin + 1.75);
    QVDetection_findScoreNotePositions(notes, notes, track.get(), 0, true, true);
    const std::vector<int> expected = {0, 3072, 6144, 6144 + 768, 6144 + 1536};
    for (int i = 0; i < notes->getCount(); ++i)
        EXPECT_EQ(scoreNoteAt(notes, i)->getOrigScoreNotePositionQuanta(), expected[size_t(i)]) << i;
}

TEST_F(ScorePositionsTest, VariableModeNeverGivesTwoNotesOnePosition)
{
    const double origin = track->getTimeForQuanta(0);
    // A long note 10 ms after the first would share its beat: the walk goes
    // back with ever finer grids until the two part.
    KTList* notes = notesAt({origin, origin + 0.01, -(origin + 0.3), origin + 0.5}, origin + 1.0);
    QVDetection_findScoreNotePositionsInVariableMode(notes, notes, track.get(), 0, true, true);
    for (int i = 1; i < notes->getCount(); ++i)
        EXPECT_GT(scoreNoteAt(notes, i)->getOrigScoreNotePositionQuanta(), scoreNoteAt(notes, i - 1)->getOrigScoreNotePositionQuanta()) << i;
    EXPECT_EQ(scoreNoteAt(notes, 0)->getOrigScoreNotePositionQuanta(), 0);
    EXPECT_LT(scoreNoteAt(notes, 1)->getOrigScoreNotePositionQuanta(), 768);
    EXPECT_EQ(scoreNoteAt(notes, 3)->getOrigScoreNotePositionQuanta(), 3072);
    // A subset whose ends are not in the list changes nothing.
    KTList* strangers = notesAt({origin}, origin + 0.5);
    scoreNoteAt(notes, 0)->setOrigScoreNotePositionQuanta(-3, track.get(), true);
    QVDetection_findScoreNotePositionsInVariableMode(notes, strangers, track.get(), 0, true, true);
    EXPECT_EQ(scoreNoteAt(notes, 0)->getOrigScoreNotePositionQuanta(), -3);
}

} // namespace
