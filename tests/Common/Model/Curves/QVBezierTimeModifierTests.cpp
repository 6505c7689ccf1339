/*
 * Drives the bezier time modifier with a fake wave segment and fake notes, and checks the reverse
 * time table it fills. Entry k of the table belongs to source frame k and holds the melody time at
 * which that frame sounds, so a note's curve has melody time on x and source time on y. A test
 * adds its notes first and links them afterwards, because linking hands the modifier the notes
 * that exist at that moment. It then runs the calculation for a range of notes and reads the
 * table, the reported first and last frame and the lock count.
 */
#include "CurveTestSupport.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Curves/QVBezierTimeModifier.h"

#include <vector>

namespace {

// A wave segment as the modifier sees it: N frames over D seconds from a
// source offset, with its reverse time table.
class TableSegment : public QVTimeModifierWaveSegment {
public:
    // One entry more than there are frames, so both ends of the wave have one. The tests expect no
    // negative times, so an entry still at -1 was not written.
    TableSegment(int frames, double duration, double offset) : n(frames), d(duration), off(offset), table(size_t(frames) + 1, -1.0) {}
    int getParameterDataSize() override { return n; }
    double getDuration() override { return d; }
    double getTimeOffsetToSourceWave() override { return off; }
    bool hasDetectedNotes() override { return detected; }
    double* getLockedReverseTimeTable() override
    {
        ++locks;
        return table.data();
    }
    void unlockReverseTimeTable() override { --locks; }

    int n;
    double d, off;
    bool detected = true;
    // Goes up on locking and down on unlocking, so 0 after a calculation means the two calls were
    // balanced.
    int locks = 0;
    std::vector<double> table;
};

// A note with its time handle, in a wave segment's note list.
class TimedNote : public KTObject, public QVTimeModifierNote {
public:
    // The handle is the note's own and goes with it; segment and list are only borrowed from the
    // fixture.
    QVBezierTimeHandle* handle = KTNewObject<QVBezierTimeHandle>();
    TableSegment* segment = nullptr;
    std::vector<TimedNote*>* list = nullptr;

    ~TimedNote() override { handle->release(); }
    TZBezierSegment* getBezierSegment() override { return handle->getBezierSegment(); }
    QVTimeModifierWaveSegment* containingWaveSegment() override { return segment; }
    QVTimeModifierNote* previousNoteInSegment() override
    {
        int i = index();
        return i > 0 ? (*list)[size_t(i - 1)] : nullptr;
    }
    QVTimeModifierNote* nextNoteInSegment() override
    {
        int i = index();
        return i + 1 < int(list->size()) ? (*list)[size_t(i + 1)] : nullptr;
    }
    bool isFirstNoteInSegment() override { return !previousNoteInSegment(); }
    bool isLastNoteInSegment() override { return !nextNoteInSegment(); }

private:
    // Searches the list on each call, so neighbours follow its current order.
    int index() const
    {
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == this)
                return int(i);
        return -1;
    }
};

class TimeModifierTest : public ModelTest {
protected:
    void TearDown() override
    {
        // The modifier's curve is emptied and let go while the notes, whose handles own the
        // segments, are still alive.
        if (modifier) {
            modifier->removeBezierSegments();
            modifier->release();
        }
        for (TimedNote* note : notes)
            note->release();
        ModelTest::TearDown();
    }

    // Notes whose curves are straight lines between the given points.
    void addNote(_TZBezierPoint from, _TZBezierPoint to)
    {
        // The reference made here stays with the notes vector until TearDown releases it.
        TimedNote* note = static_cast<TimedNote*>((new TimedNote)->_initNewObject());
        note->handle->getBezierSegment()->initFromPoint_toPoint(from, to);
        note->segment = &wave;
        note->list = &notes;
        notes.push_back(note);
    }
    // Both indexes are inclusive: noteList(2, 2) holds exactly one note. The list is autoreleased,
    // so callers don't release it.
    KTList* noteList(int first, int last)
    {
        KTList* list = KTNewObject<KTList>();
        list->autorelease();
        for (int i = first; i <= last; ++i)
            list->addObject(notes[size_t(i)]);
        return list;
    }
    void link()
    {
        modifier = KTNewObject<QVBezierTimeModifier>();
        ASSERT_EQ(modifier->setupForMelodyNotes(noteList(0, int(notes.size()) - 1)), modifier);
    }

    // With 100 frames in one second, frame k lies at source time k / 100.
    TableSegment wave{100, 1.0, 0.0};
    std::vector<TimedNote*> notes;
    QVBezierTimeModifier* modifier = nullptr;
};

TEST_F(TimeModifierTest, WithoutDetectedNotesTheTableIsTheIdentity)
{
    addNote({0, 0}, {1, 1});
    link();
    wave.detected = false;
    // Starting at -1 shows that the call really writes both results, since 0 is a valid first
    // frame.
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 0), &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 100);
    for (int k = 0; k <= 100; ++k)
        ASSERT_DOUBLE_EQ(wave.table[size_t(k)], k / 100.0);
    EXPECT_EQ(wave.locks, 0);
}

TEST_F(TimeModifierTest, ANotePlayedAsRecordedGivesTheIdentity)
{
    addNote({0, 0}, {1, 1});
    link();
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 0), &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 100);
    for (int k = 0; k <= 100; ++k)
        ASSERT_NEAR(wave.table[size_t(k)], k / 100.0, 2e-5) << k;
    EXPECT_EQ(modifier->bezierSegments()->getCount(), 1); // the guards are gone
    EXPECT_EQ(wave.locks, 0);
}

TEST_F(TimeModifierTest, AStretchedNoteDoublesTheGrowthOfTheTable)
{
    // The line takes 2 units of melody time for 1 of source time: frame 50, at source time 0.5, is
    // expected at 1.0.
    addNote({0, 0}, {2, 1});
    link();
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 0), &first, &last);
    for (int k = 0; k <= 100; ++k)
        ASSERT_NEAR(wave.table[size_t(k)], 2 * k / 100.0, 1e-4) << k;
}

TEST_F(TimeModifierTest, TheSourceOffsetShiftsTheTable)
{
    // Frame 0 now lies at source time 0.5, where the note starts at x = 3. Entries count from that
    // start: frame 40 is source time 0.9, x is 3.4, and the entry is 0.4.
    wave.off = 0.5;
    addNote({3, 0.5}, {4, 1.5});
    link();
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 0), &first, &last);
    for (int k = 0; k <= 100; ++k)
        ASSERT_NEAR(wave.table[size_t(k)], k / 100.0, 1e-4) << k;
}

TEST_F(TimeModifierTest, EditingAMiddleNoteRecomputesOnlyItsNeighbourhood)
{
    // Five notes of 20 frames each; note 2 covers frames 40 to 60.
    for (int i = 0; i < 5; ++i)
        addNote({0.2 * i, 0.2 * i}, {0.2 * (i + 1), 0.2 * (i + 1)});
    link();
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 4), &first, &last);
    std::vector<double> before = wave.table;
    // Wiping the table after the full run makes the entries written by the partial run stand out.
    std::fill(wave.table.begin(), wave.table.end(), -1.0);
    modifier->calcTimeTable(noteList(2, 2), &first, &last);
    // Notes 1 to 3 cover source frames 20 to 80.
    EXPECT_EQ(first, 20 + 1);
    EXPECT_GE(last, 79);
    EXPECT_LE(last, 81);
    for (int k = 0; k < first; ++k)
        EXPECT_EQ(wave.table[size_t(k)], -1.0) << k;
    for (int k = first; k <= last; ++k)
        EXPECT_NEAR(wave.table[size_t(k)], before[size_t(k)], 1e-9) << k;
    for (int k = last + 1; k <= 100; ++k)
        EXPECT_EQ(wave.table[size_t(k)], -1.0) << k;
}

TEST_F(TimeModifierTest, ATinyNoteIsFilledFromItsNeighboursSamples)
{
    addNote({0, 0}, {0.5, 0.5});
    addNote({0.5, 0.5}, {0.504, 0.51}); // shorter than two thirds of a frame in melody time
    addNote({0.504, 0.51}, {1.0, 1.0});
    link();
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 2), &first, &last);
    // Times must not step back where the tiny note meets its neighbours.
    for (int k = 1; k <= 100; ++k)
        EXPECT_GE(wave.table[size_t(k)], wave.table[size_t(k - 1)]) << k;
    EXPECT_NEAR(wave.table[50], 0.5, 1e-3);
    // Source frame 51 is the tiny note's end, y = 0.51, which its curve puts at x = 0.504.
    EXPECT_NEAR(wave.table[51], 0.504, 2e-3);
}

TEST_F(TimeModifierTest, ResetAndSetUp)
{
    modifier = KTNewObject<QVBezierTimeModifier>();
    EXPECT_EQ(modifier->setupForMelodyNotes(KTList::getEmptyList()), nullptr);
    // Without notes the curve becomes three pieces of the wave's length, 1.0: one before the wave,
    // one over it and one after, from -1 to 2.
    modifier->resetForWaveSegment(&wave);
    ASSERT_EQ(modifier->bezierSegments()->getCount(), 3);
    EXPECT_POINT_NEAR(static_cast<TZBezierSegment*>(modifier->bezierSegments()->getObjectAtIndex(0))->startPoint(), -1, -1, 0);
    EXPECT_POINT_NEAR(static_cast<TZBezierSegment*>(modifier->bezierSegments()->getObjectAtIndex(2))->endPoint(), 2, 2, 0);
    addNote({0, 0}, {1, 1});
    // A note outside any wave segment makes the setup fail and leaves the three pieces as they
    // were. The calculation for it reports the range 0 to 0.
    notes[0]->segment = nullptr;
    EXPECT_EQ(modifier->setupForMelodyNotes(noteList(0, 0)), nullptr);
    EXPECT_EQ(modifier->bezierSegments()->getCount(), 3);
    int first = -1, last = -1;
    modifier->calcTimeTable(noteList(0, 0), &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

} // namespace
