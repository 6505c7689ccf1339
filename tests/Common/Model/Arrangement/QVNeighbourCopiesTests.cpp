#include "ArrangementTestSupport.h"

#include "../Melody/MelodyTestSupport.h"

#include "KTAudio/Mixer/KTAudioMixer.h"

namespace {

using namespace arrangementtest;

class NeighbourCopiesTest : public ArrangementFixture {
protected:
    void TearDown() override
    {
        // The melodies are held as plain pointers, so this has to run before the base TearDown. A
        // melody selected twice has two entries and is asked twice.
        for (auto& [melody, rep] : reps) {
            melody->disposeRepresentations();
            (void)rep;
        }
        reps.clear();
        // The pasteboard and both track limits are set through static calls and would otherwise
        // carry over into the next test of the same process.
        QVMelody::setNotesPasteboard(nullptr);
        QVArrangement::setMaximumNumberOfMelodyTracks(64);
        QVArrangement::setMaximumNumberOfMelodyTracksFunction(nullptr);
        ArrangementFixture::TearDown();
    }
    QVMelodyNote* noteOf(QVTrack* t, int i) { return static_cast<QVMelodyNote*>(t->getMelody()->melodyNotes()->getObjectAtIndex(i)); }
    int noteCount(QVTrack* t) { return t->getMelody()->melodyNotes()->getCount(); }
    // Selects notes of the track's melody through a stand-in view.
    KTList* select(QVTrack* t, std::vector<int> indexes)
    {
        auto rep = KTRef<melodytest::TestRep>::adopt(static_cast<melodytest::TestRep*>((new melodytest::TestRep)->_initNewObject()));
        t->getMelody()->addRepresentation(rep.get());
        t->getMelody()->setCurrentRepresentation(rep.get());
        KTList* list = KTList::createWithObjects(nullptr);
        for (int i : indexes) {
            rep->select(noteOf(t, i));
            list->addObject(noteOf(t, i));
        }
        // Keeps the view alive until TearDown, after the melody has been told to dispose of it.
        reps.emplace_back(t->getMelody(), rep);
        return list;
    }
    std::vector<std::pair<QVMelody*, KTRef<melodytest::TestRep>>> reps;
};

TEST_F(NeighbourCopiesTest, ANeighbourThatTakesTheNotesGetsThemWhereTheyWere)
{
    addTracks({true, false});
    // The note made by addTracks has index 0, so this one, starting at 2, is index 1 in the
    // selection below.
    addNote(track(0), 2, 3, 6200);
    KTList* pasted = arrangement->copyNotesToNeighbourTrack(select(track(0), {1}), false, 1, false, false, false);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->getCount(), 1);
    EXPECT_EQ(noteCount(track(1)), 1);
    EXPECT_NEAR(noteOf(track(1), 0)->externalTimeStart(), 2, 1e-6);
    EXPECT_EQ(noteCount(track(0)), 2) << "a copy leaves the source";
}

// The order goes from empty, A, source to A, source, empty. No track is added, because an empty
// one can be moved. Tracks are kept as pointers since their indexes shift.
TEST_F(NeighbourCopiesTest, FromTheLastTrackTheFirstEmptyTrackMovesBelowIt)
{
    addTracks({false, true, true});
    QVTrack* empty = track(0);
    QVTrack* source = track(2);
    KTList* pasted = arrangement->copyNotesToNeighbourTrack(select(source, {0}), true, 1, false, false, false);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(track(2), empty) << "moved below the source";
    EXPECT_EQ(track(1), source);
    EXPECT_EQ(noteCount(empty), 1);
    EXPECT_EQ(noteCount(source), 0) << "cut";
    // The mixer channel moves with its track; its index in the mixer is one higher, 3 for track 2.
    EXPECT_EQ(arrangement->getMixer()->getTrackAtIndex(3), empty->getMixerTrack());
    step();
    // A single undo takes back both the move of the track and the cut.
    undo()->undo();
    EXPECT_EQ(track(0), empty);
    EXPECT_EQ(noteCount(source), 1);
}

TEST_F(NeighbourCopiesTest, UpwardsANewTrackGoesAboveTheSource)
{
    addTracks({true});
    KTList* pasted = arrangement->copyNotesToNeighbourTrack(select(track(0), {0}), false, 0, false, false, false);
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(arrangement->getTracks()->getCount(), 2);
    EXPECT_EQ(noteCount(track(0)), 1);
    EXPECT_EQ(track(0)->getMelody()->getTrack(), track(0));
}

// Both tracks hold notes and the limit of 2 is reached, so there is neither an empty track to move
// nor room for a new one. The cut flag must then leave the source untouched. An empty list also
// gives null.
TEST_F(NeighbourCopiesTest, WithoutRoomNothingIsCutOrCopied)
{
    addTracks({true, true});
    QVArrangement::setMaximumNumberOfMelodyTracks(2);
    EXPECT_EQ(arrangement->copyNotesToNeighbourTrack(select(track(1), {0}), true, 1, false, false, false), nullptr);
    EXPECT_EQ(noteCount(track(1)), 1);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 2);
    EXPECT_EQ(arrangement->copyNotesToNeighbourTrack(KTList::createWithObjects(nullptr), true, 1, false, false, false), nullptr);
}

// The application's answer counts, not the arrangement's own count.
TEST_F(NeighbourCopiesTest, TheRoomIsWhatTheApplicationAllows)
{
    addTracks({true, true});
    QVArrangement::setMaximumNumberOfMelodyTracksFunction([] { return 2; });
    EXPECT_EQ(arrangement->copyNotesToNeighbourTrack(select(track(1), {0}), true, 1, false, false, false), nullptr);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 2);
    // The two limits now disagree: the function allows 3, the plain number 2. With two tracks
    // present, the copy can only succeed if the function is the one asked.
    QVArrangement::setMaximumNumberOfMelodyTracksFunction([] { return 3; });
    QVArrangement::setMaximumNumberOfMelodyTracks(2);
    EXPECT_NE(arrangement->copyNotesToNeighbourTrack(select(track(1), {0}), true, 1, false, false, false), nullptr);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 3) << "a track was added for the notes";
}

TEST_F(NeighbourCopiesTest, DuplicatesGetOffsetsAndOctavesFromTheIndexOn)
{
    // The notes start at 6000. The offset of 100 gives 6100, and from firstOctaveIndex on another
    // 1200 gives 7300. An index of -1 adds no octave to any copy.
    struct Case {
        int firstOctaveIndex;
        std::vector<float> expectedPitches;
    } cases[] = {{1, {6100, 7300, 7300}}, {-1, {6100, 6100, 6100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstOctaveIndex);
        // Each case needs a fresh arrangement, as the duplicates of the case before would change
        // the track count. The old tracks are disposed of before the last reference held here is
        // replaced.
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        addTracks({true, true, true});
        arrangement->duplicateAllMelodies(0.25, 100, 0, 0, c.firstOctaveIndex, 0);
        ASSERT_EQ(arrangement->getTracks()->getCount(), 6);
        for (int i = 0; i < 3; ++i) {
            // Each copy sits right below its original, so originals have even indexes and copies
            // odd ones: for i = 2 the pair is 4 and 5.
            QVTrack* copy = track(2 * i + 1);
            EXPECT_STREQ(copy->getTrackName()->getCString(), (std::string(track(2 * i)->getTrackName()->getCString()) + "_1").c_str());
            ASSERT_EQ(noteCount(copy), 1);
            EXPECT_NEAR(noteOf(copy, 0)->pitchCenter(), c.expectedPitches[size_t(i)], 0.5);
            EXPECT_NEAR(noteOf(copy, 0)->externalTimeStart(), 0.25, 1e-6);
        }
    }
}

TEST_F(NeighbourCopiesTest, AMelodyCopyGoesRightBelowItsTrack)
{
    addTracks({true, false});
    // The melody returned is the very one track 1 holds, not a further copy. A null melody is
    // answered with null.
    QVMelody* copy = arrangement->copyMelodyToNeighbourTrack(track(0)->getMelody());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(track(1)->getMelody(), copy);
    EXPECT_EQ(copy->melodyNotes()->getCount(), 1);
    EXPECT_EQ(arrangement->copyMelodyToNeighbourTrack(nullptr), nullptr);
}

} // namespace
