// What a melody does after it took the detected notes of a segment again
// (the check a reset to the definition skips and then owes), and whether the
// arrangement's time map is the one of the melody's recording.
#include "MelodyArrangementTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gtest/gtest.h>

namespace melody_detected_notes_check_tests {

// Counts the arrangement's change notices.
class ArrangementChangeCounter : public KTObject {
public:
    int count = 0;
    void handleNotification(KTNotification*) override { ++count; }
};

class MelodyDetectedNotesCheckTest : public MelodyArrangementTest {
protected:
    void TearDown() override
    {
        if (counter)
            KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
        counter = KTRef<ArrangementChangeCounter>();
        MelodyArrangementTest::TearDown();
    }

    void countArrangementChanges()
    {
        counter = KTRef<ArrangementChangeCounter>::adopt(static_cast<ArrangementChangeCounter*>((new ArrangementChangeCounter)->_initNewObject()));
        KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), KTSTR("ArrangementDidChangeNotification"), arrangement.get());
    }

    KTRef<ArrangementChangeCounter> counter;
};

// A reset takes the notes without the check; the melody owes it until asked,
// then finds the score positions, tells the arrangement and takes the
// recording's tonal meaning, once.
TEST_F(MelodyDetectedNotesCheckTest, AResetOwesTheCheckUntilTheMelodyIsAskedForIt)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.0, 0.0, 0.5, 6000);
    addNote(wave, 0.5, 0.5, 1.0, 6200);
    wave->setNotesHaveTonalMeaning(false);
    QVMelody* melody = melodyInArrangement(wave);
    ASSERT_TRUE(melody->notesHaveTonalMeaning());
    countArrangementChanges();

    QVWaveSegment* segment = melody->baseWaveSegment();
    segment->takeNotesFromDetectedSourceWave(false, true);
    EXPECT_TRUE(melody->isTakeCheckOwed());
    EXPECT_TRUE(melody->notesHaveTonalMeaning());
    EXPECT_EQ(counter->count, 0);
    QVTimeTrack* map = melody->getTimeTrack();
    melody->findCurrentScoreNotePositions(nullptr, 0);
    const int found = melody->noteAt(1)->getCurrentScoreNotePositionQuanta();
    ASSERT_NE(found, 99);
    // A score position out of place, to be found again.
    melody->noteAt(1)->setScoreNotePositionQuanta(99, map, false, false);
    ASSERT_EQ(melody->noteAt(1)->getCurrentScoreNotePositionQuanta(), 99);

    melody->checkTakeDetectedNotesFromWaveSegmentForSkippedCheck();
    EXPECT_FALSE(melody->isTakeCheckOwed());
    EXPECT_FALSE(melody->notesHaveTonalMeaning());
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(melody->noteAt(1)->getCurrentScoreNotePositionQuanta(), found);

    melody->checkTakeDetectedNotesFromWaveSegmentForSkippedCheck();
    EXPECT_EQ(counter->count, 1) << "nothing is owed any more";
}

// The checked take runs the check at once and owes nothing.
TEST_F(MelodyDetectedNotesCheckTest, ACheckedTakeOwesNothing)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.0, 0.0, 1.0, 6000);
    QVMelody* melody = melodyInArrangement(wave);
    countArrangementChanges();
    melody->takeDetectedNotesFromWaveSegment(melody->baseWaveSegment());
    EXPECT_FALSE(melody->isTakeCheckOwed());
    EXPECT_EQ(counter->count, 1);
}

// A segment whose notes sound on into the segment after it ends where that
// one begins, its sound sized anew; the melody takes the recording's pitch
// barycentre.
TEST_F(MelodyDetectedNotesCheckTest, ATakenSegmentEndsWhereTheNextOneBeginsAndGivesItsPitchBarycenter)
{
    AnalysedWave* first = makeWave(1.0, true, "first.wav");
    addNote(first, 0.0, 0.0, 0.5, 6000);
    addNote(first, 0.5, 0.5, 1.0, 6200);
    first->setPitchBarycenter(220);
    QVMelody* melody = melodyInArrangement(first);
    QVWaveSegment* earlier = melody->baseWaveSegment();
    AnalysedWave* second = makeWave(1.0, true, "second.wav");
    addNote(second, 0.0, 0.0, 1.0, 6400);
    QVWaveSegment* later = makeSegment(second);
    later->insertInMelodyAtTimeAfterNote(melody, 0.8, melody->noteAt(1));
    later->validate();
    earlier->validate();
    ASSERT_EQ(melody->melodyNotes()->getCount(), 3);
    ASSERT_EQ(melody->noteAt(2)->containingWaveSegment(), later);
    ASSERT_NEAR(melody->noteAt(1)->externalTimeEnd(), 1.0, 1e-9);
    ASSERT_NEAR(melody->noteAt(2)->externalTimeStart(), 0.8, 1e-9);
    ASSERT_NEAR(earlier->externalTimeEndWithoutFade(), 1.0, 0.01);

    melody->takeDetectedNotesFromWaveSegment(earlier);
    EXPECT_NEAR(melody->noteAt(1)->externalTimeEnd(), 0.8, 1e-9);
    EXPECT_NEAR(melody->noteAt(1)->endInSourceWave(), 0.8, 1e-9);
    EXPECT_NEAR(melody->noteAt(2)->externalTimeStart(), 0.8, 1e-9) << "the later segment keeps its place";
    EXPECT_NEAR(melody->noteAt(2)->endInSourceWave(), 1.0, 1e-9);
    earlier->validate();
    EXPECT_NEAR(earlier->externalTimeEndWithoutFade(), 0.8, 0.01) << "its sound ends where the later one's begins";
    EXPECT_FLOAT_EQ(melody->getPitchBarycenter(), 220);

    // Segments that meet without overlapping are left as they are.
    melody->takeDetectedNotesFromWaveSegment(later);
    EXPECT_NEAR(melody->noteAt(1)->externalTimeEnd(), 0.8, 1e-9);
    EXPECT_NEAR(melody->noteAt(2)->externalTimeStart(), 0.8, 1e-9);
    EXPECT_FLOAT_EQ(melody->getPitchBarycenter(), second->getPitchBarycenter());
}

// The arrangement's map is the recording's while both hold the same
// sections; a tempo or signature of its own makes it another map.
TEST_F(MelodyDetectedNotesCheckTest, TheArrangementsTimeMapIsTheRecordingsWhileTheirSectionsAgree)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.0, 0.0, 1.0, 6000);
    wave->getTimeTrack()->setTempo(wave->getTimeTrack()->getFirstTimeDefinition(), 93, false);
    QVMelody* alone = makeSegmentInMelody(wave)->getMelody();
    EXPECT_FALSE(alone->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "no arrangement map to compare";

    QVMelody* melody = melodyInArrangement(wave);
    QVTimeTrack* map = arrangement->getTimeTrack();
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "120 against 93";
    map->initFromTimeTrack(wave->getTimeTrack());
    EXPECT_TRUE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());
    map->setSignature(map->getFirstTimeDefinition(), 3, 4);
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());
    map->initFromTimeTrack(wave->getTimeTrack());
    map->setTempo(map->getFirstTimeDefinition(), 93.5, false);
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());

    KTRef<QVMelody> empty = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    empty->initEmptyWithName(KTSTR("Empty"));
    EXPECT_FALSE(empty->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "no recording";
}

} // namespace melody_detected_notes_check_tests
