// Time maps taken from outside: a MIDI file's tempo map, MIDI clock and tempo
// tapping become sections; unusable input leaves the map as it was.
#include "TimeMap/TimeMapTestSupport.h"
#include "ModelTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Hands flat lists of time stamps and environments to takeTimeMap and compares the track's
// sections afterwards with values worked out by hand. Each track starts from known sections made
// by makeTimeTrack, so a result shows both what the list changed and what it left alone. fileMap
// and hostMap build lists, while sectionsOf and expectSections read the track back as plain
// values. File maps give tempos at musical positions, whereas clock, host and tap lists carry a
// measured time on their stamps.
class TimeMapsTest : public testing::Test {
protected:
    ScopedPool pool;
};

// A MIDI file's map as its reader builds it: a stamp at a beat, then the
// environment of what changes there.
struct FileEvent {
    double beat;
    double tempo;  // 0: none
    int numerator; // 0: none
    int denominator;
};

// Stamps land on even indices and environments on odd ones, which UnusableListsChangeNothing
// relies on when it casts entries 1 and 3.
KTList* fileMap(std::vector<FileEvent> events)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (const FileEvent& e : events) {
        list->addObject(KTAudioTimeStamp::createWithBeat(e.beat));
        KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
        // A zero leaves the setter uncalled, so the environment says nothing about tempo instead
        // of stating 0. An event with neither value still adds its stamp and only marks a beat.
        if (e.tempo > 0)
            environment->setTempo(e.tempo);
        if (e.numerator > 0)
            environment->setTimeSignature(e.numerator, e.denominator);
        list->addObject(environment.get());
    }
    return list;
}

struct SectionSeen {
    int num;
    int denom;
    double tempo;
    double start;
};

std::vector<SectionSeen> sectionsOf(QVTimeTrack* track)
{
    std::vector<SectionSeen> seen;
    for (int i = 0; i < track->getBarPositions()->getCount(); ++i) {
        QVBarTimeDefinition* s = sectionOf(track, i);
        seen.push_back({s->getSignatureNum(), s->getSignatureDenom(), s->getTempo(), s->getExternalTime()});
    }
    return seen;
}

void expectSections(QVTimeTrack* track, std::vector<SectionSeen> expected, double tolerance = 1e-6)
{
    std::vector<SectionSeen> seen = sectionsOf(track);
    // A failed ASSERT leaves this helper at once, which keeps the loop inside both vectors; the
    // calling test goes on.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].num, expected[i].num) << i;
        EXPECT_EQ(seen[i].denom, expected[i].denom) << i;
        EXPECT_NEAR(seen[i].tempo, expected[i].tempo, tolerance * 100) << i;
        EXPECT_NEAR(seen[i].start, expected[i].start, tolerance) << i;
    }
}

TEST_F(TimeMapsTest, AFileWithOneTempoAndSignatureGivesOneSectionAtTheBarOrigin)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 1.5}}));
    track->takeTimeMap(fileMap({{0, 90, 3, 4}}), QVTimeTrack::midiFileTimeMap);
    expectSections(track.get(), {{3, 4, 90, 1.5}});
    EXPECT_EQ(track->getDetectionState(), QVTimeTrack::detectionDefined);
}

TEST_F(TimeMapsTest, ASmallTempoChangeInsideABarMakesASectionThereAndAtTheNextBar)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    // 120 up to beat 6 (the middle of bar 2), then 120.5 (stated again at beat 16).
    track->takeTimeMap(fileMap({{0, 120, 4, 4}, {6, 120.5, 0, 0}, {16, 120.5, 0, 0}}), QVTimeTrack::midiFileTimeMap);
    std::vector<SectionSeen> seen = sectionsOf(track.get());
    // Bar 2 covers beats 4 to 8 and starts at 4 × 0.5 = 2.0 s, so the change at beat 6 puts a
    // section on that bar line, and another follows at beat 8. The tempo restated at beat 16 adds
    // none.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0].tempo, 120, 1e-6);
    EXPECT_NEAR(seen[1].start, 2.0, 1e-9);
    // Bar 2: two beats at 120 and two at 120.5, timed as one average tempo.
    const double barTwo = 1.0 + 2 * 60 / 120.5;
    // The bar lasts about 1.99585 s, which gives 240 / 1.99585, or about 120.25. The average keeps
    // the bar's length, so the third section starts at the right time.
    EXPECT_NEAR(seen[1].tempo, 4 * 60 / barTwo, 1e-6);
    EXPECT_NEAR(seen[2].start, 2.0 + barTwo, 1e-9);
    EXPECT_NEAR(seen[2].tempo, 120.5, 1e-6);
}

struct SignatureCase {
    const char* name;
    double changeBeat;
    double effectiveBeat;
};

class SignatureChangeTest : public TimeMapsTest, public testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureChangeTest, ASignatureChangeMovesToABarLine)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    // The last event states neither tempo nor signature; it only carries the list 12 beats past
    // the change.
    track->takeTimeMap(fileMap({{0, 120, 4, 4}, {GetParam().changeBeat, 0, 3, 4}, {GetParam().changeBeat + 12, 0, 0, 0}}),
        QVTimeTrack::midiFileTimeMap);
    std::vector<SectionSeen> seen = sectionsOf(track.get());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].num, 3);
    // A beat lasts 0.5 s at 120, so effective beat 4 means 2 s and beat 8 means 4 s.
    EXPECT_NEAR(seen[1].start, GetParam().effectiveBeat / 2, 1e-9);
}

// Bar 2 runs from beat 4 to 8: a change at 4.25 goes back to 4, one at 7.25 goes on to 8.
INSTANTIATE_TEST_SUITE_P(Cases, SignatureChangeTest,
    testing::Values(SignatureCase{"OneSixteenthLate", 4.25, 4}, SignatureCase{"ThirteenSixteenthsIn", 7.25, 8},
        SignatureCase{"OnTheBarLine", 8, 8}),
    [](const testing::TestParamInfo<SignatureCase>& info) { return std::string(info.param.name); });

TEST_F(TimeMapsTest, UnusableListsChangeNothing)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 100, 0.5}}));
    // Stamps come 24 to the beat. 47 of them end at beat 46 / 24, just short of two beats, whereas
    // 200 reach past beat 8, so that list tests its kind, 7, and not its length.
    auto clock = [](int ticks) {
        KTList* list = KTList::createWithObjects(nullptr);
        for (int k = 0; k < ticks; ++k)
            list->addObject(KTAudioTimeStamp::createWithBeat(k / 24.0)->setSystemTime(10 + k * 0.025));
        return list;
    };
    track->takeTimeMap(nullptr, QVTimeTrack::midiFileTimeMap);
    track->takeTimeMap(KTList::createWithObjects(nullptr), QVTimeTrack::midiFileTimeMap);
    track->takeTimeMap(clock(47), QVTimeTrack::midiClockTimeMap);
    track->takeTimeMap(clock(200), 7);
    KTList* oneTap = KTList::createWithObjects(KTAudioTimeStamp::createWithBeat(0)->setSongTime(0), nullptr);
    track->takeTimeMap(oneTap, QVTimeTrack::tempoTappingTimeMap);
    // A tempo of 0 from a broken file would time every later beat at infinity.
    KTList* broken = fileMap({{0, 0, 4, 4}, {4, 0, 0, 0}});
    // fileMap only passes on tempos above 0, so the bad ones are set on the finished environments.
    static_cast<KTAudioTimeEnvironment*>(broken->getObjectAtIndex(1))->setTempo(0);
    static_cast<KTAudioTimeEnvironment*>(broken->getObjectAtIndex(3))->setTempo(-5);
    track->takeTimeMap(broken, QVTimeTrack::midiFileTimeMap);
    expectSections(track.get(), {{4, 4, 100, 0.5}});
}

TEST_F(TimeMapsTest, ASteadyClockRecordingBecomesItsTempo)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0.25}}));
    // 24 clocks of 0.025 s make a beat of 0.6 s, hence 100. The jitter cycles through -0.4, 0 and
    // 0.4 ms. System time starts at 50 s, an offset that must not reach song time.
    KTList* list = KTList::createWithObjects(nullptr);
    // 100 quarter notes per minute: a clock every 0.025 s, with a little jitter.
    for (int k = 0; k < 24 * 16; ++k)
        list->addObject(KTAudioTimeStamp::createWithBeat(k / 24.0)->setSystemTime(50 + k * 0.025 + ((k % 3) - 1) * 0.0004));
    track->takeTimeMap(list, QVTimeTrack::midiClockTimeMap);
    std::vector<SectionSeen> seen = sectionsOf(track.get());
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen[0].start, 0.25, 1e-6) << "beat 0 stays on the map's first section";
    // The number of sections is left open; the check of beat 8 below catches a drift that these
    // loose tempo limits would let pass.
    for (const SectionSeen& s : seen)
        EXPECT_NEAR(s.tempo, 100, 0.5);
    EXPECT_NEAR(track->getSongTimeForBeat(8), 0.25 + 8 * 0.6, 0.01);
}

// A host's transport: a stamp per sixteenth with its host time, the host's
// environment at the start.
KTList* hostMap(int stamps, double tempo, int numerator, bool withSignature)
{
    KTList* list = KTList::createWithObjects(nullptr);
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    environment->setTempo(tempo);
    if (withSignature)
        environment->setTimeSignature(numerator, 4);
    for (int k = 0; k < stamps; ++k) {
        // A sixteenth lasts a quarter of 60 / tempo: 0.15 s at 100.
        list->addObject(KTAudioTimeStamp::createWithBeat(k * 0.25)->setSystemTime(1000 + k * 15.0 / tempo));
        if (k == 0)
            list->addObject(environment.get());
    }
    return list;
}

TEST_F(TimeMapsTest, AHostsSteadyTransportBecomesItsTempoAndSignature)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0.5}}));
    track->takeTimeMap(hostMap(200, 100, 3, true), QVTimeTrack::harmovaBridgeTimeMap);
    std::vector<SectionSeen> seen = sectionsOf(track.get());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].num, 3);
    EXPECT_NEAR(seen[0].start, 0.5, 1e-6);
    // Beats of 0.6 s put beat 12 at 0.5 + 7.2 = 7.7 s, whatever the host's clock read at the
    // start.
    EXPECT_NEAR(track->getSongTimeForBeat(12), 0.5 + 12 * 0.6, 1e-6);

    // Too short a recording changes nothing.
    KTRef<QVTimeTrack> other = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    other->takeTimeMap(hostMap(49, 100, 3, true), QVTimeTrack::harmovaBridgeTimeMap);
    expectSections(other.get(), {{4, 4, 120, 0}});
}

TEST_F(TimeMapsTest, TappingSetsTheTempoOfTheTaps)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    KTList* taps = KTList::createWithObjects(nullptr);
    // Taps carry song time, not system time. Spaced 0.6 s apart they mean 60 / 0.6 = 100, and beat
    // 4 falls at 2.4 s.
    for (int k = 0; k < 8; ++k)
        taps->addObject(KTAudioTimeStamp::createWithBeat(k)->setSongTime(k * 0.6));
    track->takeTimeMap(taps, QVTimeTrack::tempoTappingTimeMap);
    EXPECT_NEAR(track->getSongTimeForBeat(4), 2.4, 1e-6);
    EXPECT_NEAR(sectionOf(track.get(), 0)->getTempo(), 100, 1e-6);
}

TEST_F(TimeMapsTest, TapsThatDisagreeWithTheFollowingMapAreRefused)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 90, 8}}));
    KTList* taps = KTList::createWithObjects(nullptr);
    // The map has beat 3 at 1.5 s; the taps put it at 2.1 s.
    for (int k = 0; k < 4; ++k)
        taps->addObject(KTAudioTimeStamp::createWithBeat(k)->setSongTime(k * 0.7));
    // The collector must exist before the call to catch the line it logs.
    LogLines log;
    track->takeTimeMap(taps, QVTimeTrack::tempoTappingTimeMap);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "*** invalid beat sequence! ***"), log.lines.end());
    expectSections(track.get(), {{4, 4, 120, 0}, {4, 4, 90, 8}});
}

} // namespace
