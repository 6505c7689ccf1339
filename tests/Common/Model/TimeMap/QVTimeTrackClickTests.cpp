// The click table, the quanta-per-beat changes and the walks of the
// time-track client over sections and over the table.
#include "TimeMap/TimeMapTestSupport.h"

#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Compares the click table and the quanta-per-beat list of small hand-made maps with worked-out
// numbers, then walks the same kind of maps with a time-track client. The client is created and
// deleted by its track and keeps its place between calls: a get call with a time sets the
// position, and each next call moves on by one beat or bar. Walks over the table and walks over
// the sections are checked apart. A recalculated table makes the client's cached section invalid.
class ClickTest : public testing::Test {
protected:
    ScopedPool pool;
};

// Copies the table while its address is locked, because the pointer to the bytes is only used
// between lock and unlock. The copy can then be compared after later recalculations.
std::vector<double> tableOf(QVTimeTrack* track)
{
    KTData* data = track->getClickTable();
    data->lockAddress();
    const double* values = reinterpret_cast<const double*>(data->getBytes());
    std::vector<double> table(values, values + data->getLength() / sizeof(double));
    data->unlockAddress();
    return table;
}

TEST_F(ClickTest, ASingleSectionHasOnlyTheHeader)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{3, 4, 90, 1.5}}));
    std::vector<double> table = tableOf(track.get());
    ASSERT_EQ(table.size(), 7u);
    // In order: start of the map, its beat duration and beats per bar, the time where the table
    // ends, the number of table entries, and the last section's beat duration and beats per bar.
    // Counts are stored with 0.1 added, so converting to int gives the count. One section needs no
    // entries, so the table ends where it starts, at 1.5 s.
    const double header[] = {1.5, 60.0 / 90, 3.1, 1.5, 0.1, 60.0 / 90, 3.1};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(table[i], header[i]) << i;
}

TEST_F(ClickTest, TwoSectionsListEveryBeatUpToTheEndOfTheLastSectionsFirstBar)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}}));
    std::vector<double> table = tableOf(track.get());
    // The table ends at 5.5 s, which is 4 s plus one 3/4 bar of three half-second beats.
    const double header[] = {0, 0.5, 4.1, 5.5, 11.1, 0.5, 3.1};
    // Each beat takes two values, its start and its number in the bar: eight beats before 4 s and
    // three after make 11 pairs behind the header of 7.
    ASSERT_EQ(table.size(), 7u + 2 * 11);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(table[i], header[i]) << i;
    const double starts[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5};
    const int numbers[] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2};
    for (int i = 0; i < 11; ++i) {
        EXPECT_DOUBLE_EQ(table[7 + 2 * i], starts[i]) << i;
        EXPECT_EQ(int(table[8 + 2 * i]), numbers[i]) << i;
        EXPECT_NEAR(table[8 + 2 * i] - numbers[i], 0.1, 1e-12) << i;
    }
}

TEST_F(ClickTest, QuantaPerBeatChangesOnlyWhereTheBeatUnitChanges)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}, {6, 8, 120, 7}, {3, 8, 100, 10}}));
    KTList* changes = track->getQuantaPerBeatChanges();
    // Four sections give two entries. 3/4 after 4/4 keeps the quarter of 3072 quanta, and 3/8
    // after 6/8 keeps the eighth of 1536 although the tempo changes.
    ASSERT_EQ(changes->getCount(), 2);
    auto at = [changes](int i) { return static_cast<TZPosValue*>(changes->getObjectAtIndex(i)); };
    EXPECT_EQ(at(0)->position, 0);
    EXPECT_EQ(int(at(0)->value), 3072);
    EXPECT_EQ(at(1)->position, 7);
    EXPECT_EQ(int(at(1)->value), 1536);
}

TEST_F(ClickTest, ASuspendedCalculationLeavesTheTableAlone)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}}));
    KTData* before = track->getClickTable();
    track->setClickCalculationSuspended(true);
    track->calcClicks();
    // Comparing pointers is enough: while suspended, calcClicks() keeps the same data object, and
    // once resumed it puts a new one in its place.
    EXPECT_EQ(track->getClickTable(), before);
    track->setClickCalculationSuspended(false);
    track->calcClicks();
    EXPECT_NE(track->getClickTable(), before);
}

//==============================================================================
// Client walks

struct Beat {
    double start;
    int number;
};

TEST_F(ClickTest, TheClickTableWalkContinuesTheGridOnBothSides)
{
    // The tempo counts quarters, so the eighths of the second section last 0.25 s at 120.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 8, 120, 4}}));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double start;
    int number, index, quanta;
    client->getBeatStartTimeForExternalTime(-2.2, &start, &number, &index, &quanta);
    // The time is taken down to the beat at or before it: -2.2 lies in the beat from -2.5, which
    // is five beats before the map. Index -5 in bars of four gives the number 3, not a negative
    // one.
    EXPECT_DOUBLE_EQ(start, -2.5);
    EXPECT_EQ(index, -5);
    EXPECT_EQ(quanta, 3072);
    // Before the map the beats carry the numbers of the bars before bar 1.
    std::vector<Beat> expected = {{-2.5, 3}, {-2, 0}, {-1.5, 1}, {-1, 2}, {-0.5, 3}, {0, 0}, {0.5, 1}};
    EXPECT_EQ(number, expected[0].number);
    for (size_t i = 1; i < expected.size(); ++i) {
        client->getNextBeatStartTime(&start, &number, &index, &quanta);
        EXPECT_DOUBLE_EQ(start, expected[i].start) << i;
        EXPECT_EQ(number, expected[i].number) << i;
    }
    // Table entries up to 4.5, then the grid of the last section from E.
    client->getBeatStartTimeForExternalTime(4.3, &start, &number, &index, &quanta);
    // 4.3 lies in the second eighth of the section that starts at 4 s.
    EXPECT_DOUBLE_EQ(start, 4.25);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(quanta, 1536);
    // The table ends at 4.75 s. The walk has to cross from its last entry to the calculated grid
    // without a gap or a repeated beat.
    std::vector<Beat> after = {{4.5, 2}, {4.75, 0}, {5.0, 1}, {5.25, 2}, {5.5, 0}};
    for (const Beat& beat : after) {
        client->getNextBeatStartTime(&start, &number, &index, &quanta);
        EXPECT_DOUBLE_EQ(start, beat.start);
        EXPECT_EQ(number, beat.number) << beat.start;
    }
    // Far behind the table the beat is calculated from the last section: 996.1 s / 0.25 s is 3984
    // whole beats, which end at 1000 s.
    client->getBeatStartTimeForExternalTime(1000.1, &start, &number, &index, &quanta);
    EXPECT_DOUBLE_EQ(start, 1000.0);
    EXPECT_EQ(quanta, 1536);

    // The quanta per beat changes when the walk passes the change.
    client->getBeatStartTimeForExternalTime(3.6, &start, &number, &index, &quanta);
    // The beat from 3.5 s still belongs to the 4/4 section and has the quanta of a quarter.
    EXPECT_EQ(quanta, 3072);
    client->getNextBeatStartTime(&start, &number, &index, &quanta);
    EXPECT_DOUBLE_EQ(start, 4.0);
    EXPECT_EQ(quanta, 1536);
    track->deleteTimeTrackClient(client);
}

TEST_F(ClickTest, TheWalkToATimeBeyondAnyBeatCountEnds)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double start = 0;
    int number, index, quanta;
    // Half-second beats: the count saturates, and no half second adds to a
    // time this large.
    client->getBeatStartTimeForExternalTime(1e20, &start, &number, &index, &quanta);
    EXPECT_LE(start, 1e20);
    EXPECT_EQ(index, std::numeric_limits<int>::max());
    // The same client still finds an ordinary time afterwards; the saturated count leaves nothing
    // behind.
    client->getBeatStartTimeForExternalTime(1000.1, &start, &number, &index, &quanta);
    EXPECT_DOUBLE_EQ(start, 1000.0);
    track->deleteTimeTrackClient(client);
}

TEST_F(ClickTest, TheDefinedBeatWalkSnapsToTheNextSection)
{
    // 3/4 at 100 from 0: beats of 0.6 s; the next section starts 0.00005 s
    // after the fourth bar line would fall, so the walk lands on it.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{3, 4, 100, 0}, {4, 4, 120, 1.80005}}));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double start;
    int number;
    client->getDefinedBeatStartTimeForExternalTime(0.7, &start, &number);
    EXPECT_DOUBLE_EQ(start, 0.6);
    EXPECT_EQ(number, 1);
    // The first step goes to 1.2 s. The second would reach 1.8 s but takes the section's own
    // start, 1.80005 s, and counts from 0 again.
    client->getNextDefinedBeatStartTime(&start, &number);
    client->getNextDefinedBeatStartTime(&start, &number);
    EXPECT_DOUBLE_EQ(start, 1.80005);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(client->getBarTimeDefinitionForSongTime(1.9), sectionOf(track.get(), 1));
    client->getNextDefinedBeatStartTime(&start, &number);
    // The grid goes on from the section's real start: 1.80005 + 0.5.
    EXPECT_DOUBLE_EQ(start, 2.30005);
    EXPECT_EQ(number, 1);
    track->deleteTimeTrackClient(client);
}

TEST_F(ClickTest, TheBarWalkReportsSectionStarts)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}}));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    double start;
    int bar;
    bool startsSection;
    client->getBarStartTimeAndNumberForExternalTime(-1, &start, &bar, &startsSection);
    // Bars before the map continue the first section's grid. The bar holding -1 s starts at -2 s
    // and has index -1, so the bar at the origin is 0.
    EXPECT_DOUBLE_EQ(start, -2);
    EXPECT_EQ(bar, -1);
    struct Bar {
        double start;
        int index;
        bool startsSection;
    };
    // The section start is reported at 0 and 4 s only. The last bar follows after three beats of
    // the 3/4 section, at 5.5 s.
    for (Bar expected : {Bar{0, 0, true}, Bar{2, 1, false}, Bar{4, 2, true}, Bar{5.5, 3, false}}) {
        client->getNextBarStartTime(&start, &bar, &startsSection);
        EXPECT_DOUBLE_EQ(start, expected.start);
        EXPECT_EQ(bar, expected.index);
        EXPECT_EQ(startsSection, expected.startsSection) << expected.start;
    }
    track->deleteTimeTrackClient(client);
}

TEST_F(ClickTest, TheCachedSectionMovesOnlyAtSectionStarts)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 60, 4}}));
    QVTimeTrackClient* client = track->createTimeTrackClient();
    // A section includes its start and excludes its end: 3.999 s still finds the first one, 4.0 s
    // the second. The third lookup goes backwards, so the cached section must also move back.
    EXPECT_EQ(client->getBarTimeDefinitionForSongTime(3.999), sectionOf(track.get(), 0));
    EXPECT_EQ(client->getBarTimeDefinitionForSongTime(4.0), sectionOf(track.get(), 1));
    EXPECT_EQ(client->getBarTimeDefinitionForSongTime(1.0), sectionOf(track.get(), 0));
    // Eight beats of 0.5 s fill the first section, so beat 8 is the first at tempo 60 and beat 9
    // lies a full second later, at 5 s.
    EXPECT_EQ(client->getTempoForBeatTime(8.0), 60);
    EXPECT_DOUBLE_EQ(client->getSongTimeForBeat(9.0), 5.0);
    EXPECT_EQ(client->getQuantaForTime(5.0, 1), 9 * 3072);
    int bar, beat, subBeat, tick;
    client->getPositionValuesForTime(5.0, &bar, &beat, &subBeat, &tick);
    // Position values count from 1, unlike the bar walk: two bars lie before 4 s, and 5 s is the
    // second beat of the third.
    EXPECT_EQ(bar, 3);
    EXPECT_EQ(beat, 2);
    // A new table invalidates the client; the next lookup starts afresh.
    track->getLastTimeDefinition()->setTempo(120);
    track->calcClicks();
    // The lookups above left the client on the second section; after the recalculation it is back
    // on the first.
    EXPECT_EQ(client->getCurrentBarTimeDefinition(), sectionOf(track.get(), 0));
    track->deleteTimeTrackClient(client);
}

} // namespace
