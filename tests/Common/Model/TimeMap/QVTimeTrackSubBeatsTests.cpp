// Sub-beats: resampling outside entries, repairing a displaced sub-beat and
// rebuilding sections with their two tolerances.
#include "TimeMap/TimeMapTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds QVTimeTrack with lists of timed sub-beats and checks the lists and sections that come out.
// Most tests build a regular grid with steady(), disturb one property of it (a time, a tempo, a
// numerator) and compare the result with values worked out by hand. A beat here is a quarter note,
// so one sixteenth is 0.25 beats and lasts 15 / tempo seconds, or 0.125 s at 120. Lists that
// describe whole bars carry one more sub-beat, which marks where the last bar ends.
class SubBeatsTest : public testing::Test {
protected:
    // As a fixture member the pool is constructed before the test body runs and destroyed after
    // the body's locals, so every KTRef in a test lets go while the pool still exists.
    ScopedPool pool;
};

// The signature comes in as int for convenience. The casts are required, because brace
// initialization rejects a narrowing int to int8_t conversion of a variable.
QVTimeMapEntry entry(double time, double beat, double tempo, int num = 4, int denom = 4)
{
    return {time, beat, tempo, int8_t(num), int8_t(denom)};
}

// Sixteenths of a steady tempo, as many as asked, with one signature.
std::vector<QVTimeMapEntry> steady(int count, double tempo, int num = 4, int denom = 4, double start = 0)
{
    std::vector<QVTimeMapEntry> subBeats;
    // Only time is shifted by start; beats count from 0 regardless. With start 0.5 and tempo 100,
    // entry 4 has beat 1 and time 1.1.
    for (int i = 0; i < count; ++i)
        subBeats.push_back(entry(start + i * 15.0 / tempo, i * 0.25, tempo, num, denom));
    return subBeats;
}

TEST_F(SubBeatsTest, EntriesAreResampledToSixteenthsTwoPastTheLast)
{
    std::vector<QVTimeMapEntry> subBeats;
    ASSERT_TRUE(QVTimeTrack::getAllSubBeatsFromTimeMapEntries({entry(0, 0, 120), entry(2, 4, 120)}, &subBeats));
    // Beat 4 is index 16 on the sixteenth grid, and two more follow it, so the last index is 18 at
    // beat 4.5.
    ASSERT_EQ(subBeats.size(), 19u);
    for (size_t i = 0; i < subBeats.size(); ++i) {
        EXPECT_DOUBLE_EQ(subBeats[i].beat, i * 0.25);
        EXPECT_DOUBLE_EQ(subBeats[i].time, i * 0.125);
        EXPECT_DOUBLE_EQ(subBeats[i].tempo, 120);
    }
}

TEST_F(SubBeatsTest, AnOffGridStartBeginsAtTheNextSixteenth)
{
    std::vector<QVTimeMapEntry> subBeats;
    // The entries are 0.9 beats and 0.9 s apart, which agrees with the 60 of the first one. Beat
    // 0.25 is 0.15 beats after the start, hence 0.15 s, and beat 0.5 falls at 0.4 s.
    ASSERT_TRUE(QVTimeTrack::getAllSubBeatsFromTimeMapEntries({entry(0, 0.1, 60), entry(0.9, 1.0, 120)}, &subBeats));
    EXPECT_DOUBLE_EQ(subBeats[0].beat, 0.25);
    EXPECT_NEAR(subBeats[0].time, 0.15, 1e-12);
    EXPECT_NEAR(subBeats[1].time, 0.4, 1e-12);
    // The tempo map beyond the last entry runs at its tempo.
    EXPECT_NEAR(subBeats.back().time - subBeats[subBeats.size() - 2].time, 0.125, 1e-12);

    // Resampling reports failure for a single entry, for an empty list and for a tempo of zero.
    EXPECT_FALSE(QVTimeTrack::getAllSubBeatsFromTimeMapEntries({entry(0, 0.1, 60)}, &subBeats));
    EXPECT_FALSE(QVTimeTrack::getAllSubBeatsFromTimeMapEntries({}, &subBeats));
    EXPECT_FALSE(QVTimeTrack::getAllSubBeatsFromTimeMapEntries({entry(0, 0, 0), entry(1, 4, 0)}, &subBeats));
}

TEST_F(SubBeatsTest, ASingleDisplacedSubBeatIsMovedBackOntoTheGrid)
{
    std::vector<QVTimeMapEntry> subBeats = steady(20, 120);
    // Index 10 belongs at 10 * 0.125 = 1.25 s. Moving it makes the interval before it longer and
    // the one after it shorter by the same 0.03 s, while the rest of the grid stays regular.
    subBeats[10].time += 0.03;
    QVTimeTrack::adjustTempoJumpsAndRecalcTempoValues(&subBeats);
    EXPECT_NEAR(subBeats[10].time, 1.25, 1e-12);
    // Each tempo is checked, not just the moved one, because the displacement would otherwise show
    // in the tempi of both neighbouring intervals.
    for (const QVTimeMapEntry& e : subBeats)
        EXPECT_NEAR(e.tempo, 120, 1e-9);

    // Too close to the start: not enough steady intervals before it.
    std::vector<QVTimeMapEntry> early = steady(20, 120);
    early[4].time += 0.03;
    QVTimeTrack::adjustTempoJumpsAndRecalcTempoValues(&early);
    EXPECT_NEAR(early[4].time, 0.53, 1e-12);
    // The time stays displaced, but the tempi are still recalculated. The interval from index 3 to
    // 4 is now 0.53 - 0.375 = 0.155 s, which gives index 3 a tempo of about 96.8.
    EXPECT_NEAR(early[3].tempo, 0.25 * 60 / 0.155, 1e-9);
}

TEST_F(SubBeatsTest, SteadyBarsBecomeOneSection)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    // 33 sub-beats are two 4/4 bars of 16 plus the closing one. The start of 0.5 s has to reappear
    // as the section's external time.
    std::vector<QVTimeMapEntry> subBeats = steady(33, 100, 4, 4, 0.5);
    track->makeNewBarPositionsFromSubBeatEntries(&subBeats);
    ASSERT_EQ(track->getBarPositions()->getCount(), 1);
    EXPECT_NEAR(track->getFirstTimeDefinition()->getTempo(), 100, 1e-9);
    EXPECT_EQ(track->getFirstTimeDefinition()->getExternalTime(), 0.5);
    EXPECT_TRUE(track->getFirstTimeDefinition()->isNewDefinitionSequenceStart());
    EXPECT_EQ(track->getDetectionState(), 2);
}

TEST_F(SubBeatsTest, ATempoWithinTheToleranceJoinsAndTheSectionTakesItsAverage)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    // Bar 1 at 100, bar 2 at 100.5 (joins), bar 3 at 110 (a new section).
    std::vector<QVTimeMapEntry> subBeats;
    double time = 0, beat = 0;
    // Time is accumulated rather than computed from the index, since the length of a sixteenth
    // changes with each bar.
    for (double tempo : {100.0, 100.5, 110.0})
        for (int k = 0; k < 16; ++k) {
            subBeats.push_back(entry(time, beat, tempo));
            time += 15.0 / tempo;
            beat += 0.25;
        }
    // Without this entry the third bar would have no end, and so no measurable length.
    subBeats.push_back(entry(time, beat, 110));
    track->makeNewBarPositionsFromSubBeatEntries(&subBeats, 1.0, 1.0);
    ASSERT_EQ(track->getBarPositions()->getCount(), 2);
    // The average is taken over elapsed time: eight beats in 2.4 + 2.388 s give about 100.249. The
    // mean of the two tempi, 100.25, would miss the 1e-9 limit.
    double twoBars = 16 * 15.0 / 100 + 16 * 15.0 / 100.5;
    EXPECT_NEAR(sectionOf(track.get(), 0)->getTempo(), 8 * 60 / twoBars, 1e-9);
    EXPECT_NEAR(sectionOf(track.get(), 1)->getTempo(), 110, 1e-9);
    EXPECT_NEAR(sectionOf(track.get(), 1)->getExternalTime(), twoBars, 1e-12);
}

TEST_F(SubBeatsTest, AnUnevenBarGetsIndividualBeatsAndASectionAfterIt)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    std::vector<QVTimeMapEntry> subBeats = steady(49, 120);
    // Stretch the sixteenths of the second bar's second beat.
    for (size_t i = 21; i < subBeats.size(); ++i)
        subBeats[i].time += std::min<double>(i - 20, 4) * 0.05;
    track->makeNewBarPositionsFromSubBeatEntries(&subBeats);
    ASSERT_EQ(track->getBarPositions()->getCount(), 3);
    EXPECT_FALSE(sectionOf(track.get(), 0)->hasIndividualBeats());
    QVBarTimeDefinition* uneven = sectionOf(track.get(), 1);
    ASSERT_TRUE(uneven->hasIndividualBeats());
    // 16 sixteenths plus the end of the bar.
    EXPECT_EQ(uneven->getIndividualBeats()->getCount(), 17);
    EXPECT_DOUBLE_EQ(uneven->getExternalTime(), 2.0);
    // Bar 3 would start at 4.0 s on the steady grid; the stretch adds 0.2 s.
    EXPECT_NEAR(sectionOf(track.get(), 2)->getExternalTime(), 4.2, 1e-12);
    EXPECT_NEAR(sectionOf(track.get(), 2)->getTempo(), 120, 1e-9);
    // Song times inside the uneven bar land on its sixteenths.
    EXPECT_NEAR(track->getSongTimeForBeat(4 + 1.5), subBeats[22].time, 1e-9);
}

TEST_F(SubBeatsTest, ASignatureChangeStartsASection)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    // One 4/4 bar, one 3/4 bar of 12 sixteenths and the closing sub-beat, which carries the new
    // signature too. The tempo is the same throughout, so the signature alone has to split the
    // map.
    std::vector<QVTimeMapEntry> subBeats = steady(16 + 12 + 1, 120);
    for (size_t i = 16; i < subBeats.size(); ++i)
        subBeats[i].numerator = 3;
    track->makeNewBarPositionsFromSubBeatEntries(&subBeats);
    ASSERT_EQ(track->getBarPositions()->getCount(), 2);
    EXPECT_EQ(sectionOf(track.get(), 1)->getSignatureNum(), 3);
    EXPECT_EQ(sectionOf(track.get(), 1)->getExternalTime(), 2);
}

TEST_F(SubBeatsTest, NoUsableSubBeatKeepsTheMap)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{3, 4, 90, 1}}));
    // A lone entry spans no bar, and its tempo of 500 is not accepted as a substitute either, so
    // the existing 3/4 map at 90 must survive.
    std::vector<QVTimeMapEntry> single{entry(0, 0, 500)};
    LogCapture log;
    track->makeNewBarPositionsFromSubBeatEntries(&single);
    EXPECT_TRUE(log.contains("QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(): Cannot read tempo map."));
    EXPECT_FALSE(log.contains("QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(): Taking tempo from first entry."));
    ASSERT_EQ(track->getBarPositions()->getCount(), 1);
    EXPECT_EQ(track->getFirstTimeDefinition()->getTempo(), 90);

    // Again a lone entry, but with a tempo that is accepted: the map takes over its tempo and its
    // start at 2 s.
    std::vector<QVTimeMapEntry> fallback{entry(2, 0, 100)};
    LogCapture second;
    track->makeNewBarPositionsFromSubBeatEntries(&fallback);
    EXPECT_TRUE(second.contains("QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(): Taking tempo from first entry."));
    EXPECT_EQ(track->getFirstTimeDefinition()->getTempo(), 100);
    EXPECT_EQ(track->getFirstTimeDefinition()->getExternalTime(), 2);
}

TEST_F(SubBeatsTest, TheCurrentMapAsSubBeatsAndCopiedSignatures)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 60, 2}}));
    // The requested beat 0 lies before the last section's start, so that start decides how far the
    // list reaches: indices 0 to 16 for beat 4, then one more.
    std::vector<QVTimeMapEntry> subBeats = track->getSubBeatsFromCurrentTimeTrackUpToBeat(0);
    // Up to the last section's start (beat 4) plus one sixteenth.
    ASSERT_EQ(subBeats.size(), 18u);
    EXPECT_DOUBLE_EQ(subBeats[15].tempo, 120);
    EXPECT_DOUBLE_EQ(subBeats[16].time, 2.0);
    // The sub-beat exactly on the boundary already belongs to the new section, in tempo as well as
    // in signature.
    EXPECT_DOUBLE_EQ(subBeats[16].tempo, 60);
    EXPECT_EQ(subBeats[16].numerator, 3);

    std::vector<QVTimeMapEntry> to = steady(4, 120);
    std::vector<QVTimeMapEntry> from = steady(6, 120, 5, 8);
    from[1].numerator = 7;
    QVTimeTrack::writeSignatureOfBeatsToOtherBeats(from, &to);
    // The target had four entries and grows to the length of the source. Both lists run at 120
    // from zero, so index 5 is expected at 0.625 s.
    ASSERT_EQ(to.size(), 6u);
    EXPECT_EQ(to[1].numerator, 7);
    EXPECT_EQ(to[5].denominator, 8);
    EXPECT_DOUBLE_EQ(to[5].time, 5 * 0.125);
    std::vector<QVTimeMapEntry> longer = steady(3, 120);
    QVTimeTrack::writeSignatureOfBeatsToOtherBeats(std::vector<QVTimeMapEntry>{entry(0, 0, 120, 6, 8)}, &longer);
    EXPECT_EQ(longer[2].numerator, 6) << "the last signature of the source runs on";
}

TEST_F(SubBeatsTest, SmoothingSoftensATempoJumpAndKeepsTheTimeline)
{
    KTRef<QVTimeTrack> single = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    // With one section there is no jump to soften, so the map has to come back unchanged.
    single->setSmoothTempoChanges();
    ASSERT_EQ(single->getBarPositions()->getCount(), 1);
    EXPECT_EQ(single->getFirstTimeDefinition()->getTempo(), 120);

    // Four bars at 120, then a jump to 60 at 8 s.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 60, 8}}));
    track->setSmoothTempoChanges();
    ASSERT_GE(track->getBarPositions()->getCount(), 2);
    // Far from the jump the tempi stay; around it they pass through values
    // between, and no section is faster or slower than the two ends.
    EXPECT_NEAR(track->getTempoAtTime(1), 120, 1.0);
    // 12 s after the jump is three bars of 4/4 at 60, far enough for the smoothing to have faded
    // out.
    EXPECT_NEAR(track->getTempoAtTime(8 + 12), 60, 1.0);
    bool between = false;
    for (int i = 0; i < track->getBarPositions()->getCount(); ++i) {
        double tempo = static_cast<QVBarTimeDefinition*>(track->getBarPositions()->getObjectAtIndex(i))->getTempo();
        EXPECT_GE(tempo, 60 - 1.0);
        EXPECT_LE(tempo, 120 + 1.0);
        // The limits of 61 and 119 leave out sections that merely sit within the 1.0 tolerance of
        // either end, so only a real intermediate tempo counts.
        between = between || (tempo > 61 && tempo < 119);
    }
    EXPECT_TRUE(between) << "the jump is softened";
    // The start of the map stays where it was.
    EXPECT_NEAR(track->getFirstTimeDefinition()->getExternalTime(), 0, 1e-3);
}

} // namespace
