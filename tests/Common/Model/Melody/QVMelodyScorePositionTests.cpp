// The score positions of a melody's notes, where quantising puts them: found
// in the notes' order with no two sounding notes on one position, found for a
// melody read without them, and the quantised MIDI notes made from them, none
// of which is empty.
#include "MelodyArrangementTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace melody_score_position_tests {

class MelodyScorePositionTest : public MelodyArrangementTest {
protected:

    // A melody of notes anchored at the seconds (each note up to the next
    // anchor, the last one 0.3 s long, a semitone apart), on a track of a new
    // arrangement at 120 beats a minute: a quarter note is 3072 quanta and
    // half a second.
    QVMelody* melodyWithAnchors(const std::vector<double>& anchors)
    {
        AnalysedWave* wave = makeWave(anchors.back() + 0.5);
        for (size_t i = 0; i < anchors.size(); ++i) {
            const double end = i + 1 < anchors.size() ? anchors[i + 1] : anchors[i] + 0.3;
            addNote(wave, anchors[i], anchors[i], end, float(6000 + 100 * i));
        }
        QVMelody* melody = melodyInArrangement(wave);
        EXPECT_DOUBLE_EQ(arrangement->getTimeTrack()->getTimeForQuanta(3072), 0.5);
        return melody;
    }

    static std::vector<int> positionsOf(QVMelody* melody)
    {
        std::vector<int> positions;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            positions.push_back(melody->noteAt(i)->getCurrentScoreNotePositionQuanta());
        return positions;
    }
};

// Each note on the grid position nearest its anchor; a note that would land
// on or before the one before it takes a finer grid, else the quantum after.
TEST_F(MelodyScorePositionTest, FoundPositionsKeepTheNotesOrderAndNeverStack)
{
    const struct {
        std::vector<double> anchors;
        int grid;
        std::vector<int> positions;
    } cases[] = {
        {{0.0, 0.49, 0.98}, 0, {0, 3072, 6144}},        // the beats of a figure played a little early
        {{0.0, 0.1, 0.2}, 0, {0, 768, 1536}},           // the second note takes sixteenths
        {{0.0, 0.01}, 0, {0, 96}},                      // a grace note: the grid halves until it is free
        {{0.0, 0.3, 0.32}, 3072, {0, 1536, 2304}},      // the third note within the second's quarter
        {{0.5, 0.5}, 0, {3072, 3073}},                  // two notes on one anchor: the quantum after
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.anchors));
        QVMelody* melody = melodyWithAnchors(c.anchors);
        melody->findCurrentScoreNotePositions(nullptr, c.grid);
        EXPECT_EQ(positionsOf(melody), c.positions);
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
    }
}

// A map that begins long before the melody puts its notes beyond the last
// quantum there is: they all stay on that quantum, not wrapped round to the
// first one.
TEST_F(MelodyScorePositionTest, NotesBeyondTheLastQuantumStayOnIt)
{
    QVMelody* melody = melodyWithAnchors({0.0, 0.1});
    arrangement->getTimeTrack()->getFirstTimeDefinition()->setExternalTime(-1e6);
    ASSERT_EQ(arrangement->getTimeTrack()->getQuantaForTime(0.0, 1), std::numeric_limits<int>::max());
    melody->findCurrentScoreNotePositions(nullptr, 0);
    EXPECT_EQ(positionsOf(melody), std::vector<int>(2, std::numeric_limits<int>::max()));
}

// Quantised at 100 %, the notes start at their positions, in their order.
TEST_F(MelodyScorePositionTest, QuantisedNotesStartOnTheirFoundPositions)
{
    QVMelody* melody = melodyWithAnchors({0.0, 0.1, 0.2, 0.49});
    melody->findCurrentScoreNotePositions(nullptr, 0);
    melody->setNotesQuantizeRatioTo(1, true, nullptr);
    const double expected[] = {0.0, 0.125, 0.25, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(melody->noteAt(i)->timeAnchorInMelody(), expected[i], 1e-9) << i;
}

// A melody read from a file of an earlier version has every note at 0: when
// its track joins the play chain the positions are found; positions it has
// stay.
TEST_F(MelodyScorePositionTest, AMelodyReadWithoutPositionsFindsThemOnItsTrack)
{
    QVMelody* melody = melodyWithAnchors({0.0, 0.49, 0.98});
    QVTrack* track = static_cast<QVTrack*>(arrangement->getTracks()->getObjectAtIndex(0));
    QVTimeTrack* map = arrangement->getTimeTrack();
    for (int i = 0; i < 3; ++i)
        melody->noteAt(i)->setScoreNotePositionQuanta(0, map, false, false);
    track->addAllWaveSegmentsOfMelody();
    EXPECT_EQ(positionsOf(melody), (std::vector<int>{0, 3072, 6144}));

    melody->noteAt(1)->setScoreNotePositionQuanta(1536, map, false, false);
    track->addAllWaveSegmentsOfMelody();
    EXPECT_EQ(positionsOf(melody), (std::vector<int>{0, 1536, 6144})) << "positions once found are kept";
}

// The quantised MIDI notes: on at the score position, off one quantum before
// the next later position (the last at its end), and never on and off at once.
TEST_F(MelodyScorePositionTest, QuantisedMidiNotesAreNeverEmpty)
{
    const struct {
        const char* name;
        std::vector<int> positions;
        std::vector<std::pair<int, int>> onOff; // in quanta
    } cases[] = {
        {"apart", {0, 3072, 6144}, {{0, 3071}, {3072, 6143}, {6144, 7987}}},
        {"sharing a position", {0, 0, 6144}, {{0, 6143}, {0, 6143}, {6144, 7987}}},
        {"a quantum apart", {0, 1, 6144}, {{0, 1}, {1, 6143}, {6144, 7987}}},
        {"the last after its end", {0, 3072, 9216}, {{0, 3071}, {3072, 9215}, {9216, 9216 + 1843}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Anchors 0, 0.5 and 1 s; the last note ends at 1.3 s (7987 quanta).
        QVMelody* melody = melodyWithAnchors({0.0, 0.5, 1.0});
        for (int i = 0; i < 3; ++i)
            melody->noteAt(i)->setScoreNotePositionQuanta(c.positions[size_t(i)], arrangement->getTimeTrack(), false, false);
        KTList* packets = melody->getQuantizedMidiNotes(0, -1);
        ASSERT_NE(packets, nullptr);
        ASSERT_EQ(packets->getCount(), 6);
        for (int i = 0; i < 3; ++i) {
            auto* on = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(2 * i));
            auto* off = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(2 * i + 1));
            EXPECT_TRUE(static_cast<KTMidiEvent*>(on->getEvents()->getObjectAtIndex(0))->indicatesNoteOn()) << i;
            EXPECT_FALSE(static_cast<KTMidiEvent*>(off->getEvents()->getObjectAtIndex(0))->indicatesNoteOn()) << i;
            EXPECT_EQ(int(std::lround(on->getTimestamp() * 3072)), c.onOff[size_t(i)].first) << i;
            EXPECT_EQ(int(std::lround(off->getTimestamp() * 3072)), c.onOff[size_t(i)].second) << i;
            EXPECT_GE(std::lround(off->getTimestamp() * 3072), std::lround(on->getTimestamp() * 3072) + 1) << i;
        }
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
    }
}

} // namespace melody_score_position_tests
