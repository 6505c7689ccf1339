// Tempo and signature edits: how each moves the later sections, what each
// refuses, and that each is taken back by one undo step.
#include "TimeMap/TimeMapTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Applies tempo, signature and boundary edits to small maps and compares the sections with a
// worked-out result. SectionState is a copy of one section's values, so stateOf() taken before an
// edit stays valid while the track changes, splits or removes its sections. Most tests use the map
// from threeSections(). The undo test runs a table of edits through one sequence of undo and redo
// and compares the full state, the derived positions and the links back to the track.
struct SectionState {
    int num, denom;
    double tempo, start;
    bool beats;
    bool triplets = false;
    bool operator==(const SectionState& o) const
    {
        // Tempos and times are compared with a tolerance, because edits recompute them with
        // rounding; signatures and flags must match exactly.
        return triplets == o.triplets && num == o.num && denom == o.denom && std::fabs(tempo - o.tempo) < 1e-9 && std::fabs(start - o.start) < 1e-9 && beats == o.beats;
    }
};

// Lets the test library print whole states when a comparison fails.
std::ostream& operator<<(std::ostream& out, const SectionState& s)
{
    return out << s.num << "/" << s.denom << "@" << s.tempo << " from " << s.start << (s.beats ? " with beats" : "") << (s.triplets ? " triplets" : "");
}

std::vector<SectionState> stateOf(QVTimeTrack* track)
{
    std::vector<SectionState> state;
    for (int i = 0; i < track->getBarPositions()->getCount(); ++i) {
        QVBarTimeDefinition* s = sectionOf(track, i);
        state.push_back({s->getSignatureNum(), s->getSignatureDenom(), s->getTempo(), s->getExternalTime(), s->hasIndividualBeats(), s->hasTriplets()});
    }
    return state;
}

// Where each section starts in quanta and bars: sums over the sections before it.
std::vector<std::pair<int, int>> positionsOf(QVTimeTrack* track)
{
    // Kept apart from stateOf(): these sums are derived from the section list, so undo could
    // restore every section and still leave them outdated.
    std::vector<std::pair<int, int>> positions;
    for (int i = 0; i < track->getBarPositions()->getCount(); ++i)
        positions.emplace_back(sectionOf(track, i)->getQuantaForDefinitionStart(), sectionOf(track, i)->getBarNumberForDefinitionStart());
    return positions;
}

std::vector<double> startsOf(QVTimeTrack* track)
{
    std::vector<double> starts;
    for (const SectionState& s : stateOf(track))
        starts.push_back(s.start);
    return starts;
}

class TimeTrackEditingTest : public testing::Test {
protected:
    // A 4/4 map at 120 with sections at 0, 8 (3/4 at 90) and 12 s (4/4 at 120).
    QVTimeTrack* threeSections()
    {
        // Every section starts on a bar line of the one before. Bars last 2 s in all three, since
        // three quarters at 90 take as long as four at 120, so the sections before the last have
        // four and two bars.
        QVTimeTrack* track = makeTimeTrack({{4, 4, 120, 0}, {3, 4, 90, 8}, {4, 4, 120, 12}});
        held.push_back(KTRef<QVTimeTrack>::adopt(track));
        return track;
    }
    ScopedPool pool;
    // Owns the maps for the length of a test, so threeSections() can return a plain pointer.
    // Declared after the pool, it is destroyed before it.
    std::vector<KTRef<QVTimeTrack>> held;
};

TEST_F(TimeTrackEditingTest, SetTempoOnTheLastSectionChangesOnlyItsTempo)
{
    QVTimeTrack* track = threeSections();
    KTList* changed = track->setTempo(sectionOf(track, 2), 60, false);
    // The returned list names the changed sections. The last section has no followers to move, so
    // it is the only one.
    ASSERT_EQ(changed->getCount(), 1);
    EXPECT_EQ(sectionOf(track, 2)->getTempo(), 60);
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 8, 12}));
    // An edit of this kind leaves state 2, while the autodetected tempo further down leaves 1.
    EXPECT_EQ(track->getDetectionState(), 2);
}

TEST_F(TimeTrackEditingTest, ShiftingFollowersKeepsTheirDurations)
{
    QVTimeTrack* track = threeSections();
    KTList* changed = track->setTempo(sectionOf(track, 0), 60, true);
    EXPECT_EQ(changed->getCount(), 3);
    // Four bars at half the tempo take 16 s instead of 8, and both followers move by the same 8 s.
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 16, 20}));
    EXPECT_EQ(sectionOf(track, 1)->getTempo(), 90);
}

TEST_F(TimeTrackEditingTest, WithoutShiftingTheNextSectionAdaptsOrGivesWay)
{
    QVTimeTrack* track = threeSections();
    // Faster: the next section starts earlier and fills the gap with whole bars.
    track->setTempo(sectionOf(track, 0), 240, false);
    // Four bars at 240 take 4 s. The third section stays at 12 s, so the second now has 8 s to
    // fill, which is four bars of 2 s at its old tempo.
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 4, 12}));
    EXPECT_NEAR(sectionOf(track, 1)->getTempo(), 90, 1e-9);
    EXPECT_EQ(sectionOf(track, 1)->getBarCountToNextDefinition(), 4);

    // Slower: the next section would start after its successor and is removed.
    QVTimeTrack* other = threeSections();
    other->setTempo(sectionOf(other, 0), 60, false);
    ASSERT_EQ(other->getBarPositions()->getCount(), 2);
    // At 60 the four bars end at 16 s, past the third section's old start at 12 s. The 3/4 section
    // is dropped and the last one moves to 16 s.
    EXPECT_EQ(startsOf(other), (std::vector<double>{0, 16}));
    EXPECT_EQ(sectionOf(other, 1)->getSignatureNum(), 4);
}

TEST_F(TimeTrackEditingTest, ChangingANumeratorMovesLaterSectionsByTheNearestBeatRemainder)
{
    struct Case {
        double secondStart; // bars of 2 s in the first section before it
        double expectedShift;
    };
    // 2 bars: 8 beats mod 3 = 2 > 1, so one beat later; 3 bars: 12 mod 3 = 0.
    for (Case c : {Case{4, 0.5}, Case{6, 0}}) {
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, c.secondStart}}));
        KTList* changed = track->setSignatureNum(sectionOf(track.get(), 0), 3);
        EXPECT_EQ(sectionOf(track.get(), 0)->getSignatureNum(), 3) << c.secondStart;
        // The small addition puts the lookup just inside the moved section, so rounding of its
        // start cannot return the one before.
        QVBarTimeDefinition* moved = track->getBarTimeDefinitionForExternalTime(c.secondStart + c.expectedShift + 0.001);
        EXPECT_NEAR(moved->getExternalTime(), c.secondStart + c.expectedShift, 1e-6) << c.secondStart;
        EXPECT_EQ(moved->getSignatureNum(), 4) << c.secondStart;
        EXPECT_GE(changed->getCount(), 1);
    }
    QVTimeTrack* single = threeSections();
    // The last section has nothing behind it to move, so only the section itself is reported.
    EXPECT_EQ(single->setSignatureNum(sectionOf(single, 2), 5)->getCount(), 1);
    EXPECT_EQ(sectionOf(single, 2)->getSignatureNum(), 5);
}

TEST_F(TimeTrackEditingTest, HalvingKeepsBarLines)
{
    struct Case {
        int num, denom;
        int halvedNum, halvedDenom;
    };
    // At half the tempo, half as many quarters fill the same bar. An even numerator is halved, 4/4
    // to 2/4; an odd one keeps its value and the denominator doubles, 3/4 to 3/8.
    for (Case c : {Case{4, 4, 2, 4}, Case{3, 4, 3, 8}}) {
        KTRef<QVBarTimeDefinition> probe = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
        probe->initWith(c.num, c.denom, 120, 0);
        // The second section must start exactly one bar after the first, so a separate section
        // with the same values supplies the bar's length.
        double bar = probe->getBarDuration();
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{c.num, c.denom, 120, 0}, {4, 4, 120, bar}}));
        track->setHalfTempo(sectionOf(track.get(), 0));
        EXPECT_EQ(sectionOf(track.get(), 0)->getSignatureNum(), c.halvedNum);
        EXPECT_EQ(sectionOf(track.get(), 0)->getSignatureDenom(), c.halvedDenom);
        EXPECT_EQ(sectionOf(track.get(), 0)->getTempo(), 60);
        EXPECT_DOUBLE_EQ(sectionOf(track.get(), 0)->getBarDuration(), bar);
    }
    // Three bars: the first two become one slow bar, the third a section of its own.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 6}}));
    track->setHalfTempo(sectionOf(track.get(), 0));
    ASSERT_EQ(track->getBarPositions()->getCount(), 3);
    EXPECT_EQ(stateOf(track.get())[0], (SectionState{4, 4, 60, 0, false}));
    // The slow 4/4 bar takes 4 of the 6 s. The remaining 2 s hold two quarters at 60, hence the
    // 2/4 section.
    EXPECT_EQ(stateOf(track.get())[1], (SectionState{2, 4, 60, 4, false}));
    track->setAllDoubleTempo();
    EXPECT_EQ(sectionOf(track.get(), 0)->getTempo(), 120);
}

TEST_F(TimeTrackEditingTest, EqualTempoAveragesAndMergesEqualSignatures)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 60, 2}, {3, 4, 120, 6}}));
    EXPECT_TRUE(track->setEqualTempo());
    // 8 quarters in 6 s: 0.75 s a quarter.
    ASSERT_EQ(track->getBarPositions()->getCount(), 2);
    // The two 4/4 sections differ in nothing once the tempo is the same, so they become one. The
    // 3/4 section keeps its start because 8 quarters of 0.75 s still end at 6 s.
    EXPECT_EQ(stateOf(track.get())[0], (SectionState{4, 4, 80, 0, false}));
    EXPECT_EQ(stateOf(track.get())[1], (SectionState{3, 4, 80, 6, false}));

    KTRef<QVTimeTrack> single = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    // With a single section there is no span between section starts to average over.
    EXPECT_FALSE(single->setEqualTempo());
    // The last section at the origin's quanta: no average exists, nothing changes.
    KTRef<QVTimeTrack> stacked = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 0.5}}));
    std::vector<SectionState> before = stateOf(stacked.get());
    EXPECT_FALSE(stacked->setEqualTempo());
    EXPECT_EQ(stateOf(stacked.get()), before);
}

TEST_F(TimeTrackEditingTest, DefiningByABarDuration)
{
    QVTimeTrack* track = threeSections();
    std::vector<SectionState> before = stateOf(track);
    // Refused durations must leave the map as it was, which the comparison after the three calls
    // confirms.
    EXPECT_FALSE(track->defineByBarDuration(0, 0.24, 0)); // 1000 quarters a minute
    EXPECT_FALSE(track->defineByBarDuration(0, 0, 0));
    EXPECT_FALSE(track->defineByBarDuration(0, -2, 0));
    EXPECT_EQ(stateOf(track), before);
    // A 4/4 bar of 4 s has quarters of 1 s, hence tempo 60. The other sections are discarded.
    EXPECT_TRUE(track->defineByBarDuration(10, 4, 1));
    ASSERT_EQ(track->getBarPositions()->getCount(), 1);
    // 10 s moves back by whole bars until within half a bar of 1 s.
    EXPECT_EQ(stateOf(track)[0], (SectionState{4, 4, 60, 2, false}));
    EXPECT_EQ(track->getFirstTimeDefinition()->getExternalTimeAnchor(), 2);
}

TEST_F(TimeTrackEditingTest, DerivingTheBarFromAMultiple)
{
    struct Case {
        double duration, bar;
    };
    // The duration is divided into the whole number of bars that fits the present 2 s bar: 9 s is
    // 4.5 such bars and becomes five of 1.8 s, 4.5 s becomes two of 2.25 s, and 1.5 s still counts
    // as one bar.
    for (Case c : {Case{8, 2}, Case{9, 1.8}, Case{1.5, 1.5}, Case{4.5, 2.25}}) {
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}}));
        EXPECT_TRUE(track->deriveTempoFromBarMultipleDuration(1, c.duration)) << c.duration;
        ASSERT_EQ(track->getBarPositions()->getCount(), 1);
        EXPECT_NEAR(track->getFirstTimeDefinition()->getBarDuration(), c.bar, 1e-12) << c.duration;
        // The new section starts at the time given as the first argument.
        EXPECT_EQ(track->getFirstTimeDefinition()->getExternalTime(), 1);
    }
}

TEST_F(TimeTrackEditingTest, MovingTheWholeMap)
{
    struct Case {
        int quanta;
        double shift;
    };
    // 1 and -1 stand for a whole bar, not for one quantum, and move the map against their sign: -1
    // is 2 s later. Other values are real quanta and move it with their sign: 3072 is one quarter,
    // 0.5 s.
    for (Case c : {Case{-1, 2}, Case{1, -2}, Case{3072, 0.5}, Case{-6144, -1}}) {
        QVTimeTrack* track = threeSections();
        EXPECT_EQ(track->offsetByQuanta(c.quanta)->getCount(), 3);
        EXPECT_EQ(startsOf(track), (std::vector<double>{c.shift, 8 + c.shift, 12 + c.shift})) << c.quanta;
    }
    QVTimeTrack* track = threeSections();
    track->setBarOriginTo(-1);
    EXPECT_EQ(startsOf(track), (std::vector<double>{-1, 7, 11}));
    // The anchor moves together with the start.
    EXPECT_EQ(sectionOf(track, 1)->getExternalTimeAnchor(), 7);

    QVTimeTrack* reduced = threeSections();
    // Only whole bars are taken off. The first section's four bars hold 4 * 12288 quanta, and the
    // remaining 100 are less than one 3/4 bar of 9216, so they are left out of the returned
    // amount.
    EXPECT_EQ(reduced->reduceOriginByQuanta(4 * 12288 + 100), 4 * 12288 + 0 * 9216);
    ASSERT_EQ(reduced->getBarPositions()->getCount(), 2);
    // The section that becomes the first has to be marked as the start of a sequence.
    EXPECT_TRUE(sectionOf(reduced, 0)->isNewDefinitionSequenceStart());
    EXPECT_EQ(sectionOf(reduced, 0)->getExternalTime(), 8);

    QVTimeTrack* cut = threeSections();
    cut->deleteDefinitionsAfterTime(9);
    // The section at 8 s starts before the limit and stays, although it runs past 9 s.
    EXPECT_EQ(startsOf(cut), (std::vector<double>{0, 8}));
}

TEST_F(TimeTrackEditingTest, DraggingBeats)
{
    QVTimeTrack* track = threeSections();
    std::vector<SectionState> before = stateOf(track);
    EXPECT_EQ(track->modifyTimeByMovingBeat(0.1, 1, false)->getCount(), 0) << "the first section's start stays";
    EXPECT_EQ(stateOf(track), before);
    EXPECT_EQ(track->modifyTimeByMovingBeat(3.1, 3.4, false)->getCount(), 0) << "only section starts move between sections";

    // The start of the 3/4 section moves 1 s later: both neighbours keep their bar counts.
    KTList* changed = track->modifyTimeByMovingBeat(8.0, 9.0, false);
    ASSERT_EQ(changed->getCount(), 2);
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 9, 12}));
    // The first section's 16 quarters now fill 9 s instead of 8, and the second's 6 quarters fill
    // 3 s, which is tempo 120.
    EXPECT_NEAR(sectionOf(track, 0)->getTempo(), 120.0 * 8 / 9, 1e-9);
    EXPECT_NEAR(sectionOf(track, 1)->getTempo(), 120, 1e-9);

    // In the last section a beat is stretched around the section's start.
    track->modifyTimeByMovingBeat(13.0, 14.0, false);
    // The beat was 1 s from the section's start at 12 s and is now 2 s from it, so the tempo is
    // halved.
    EXPECT_NEAR(sectionOf(track, 2)->getTempo(), 60, 1e-9);
    EXPECT_EQ(sectionOf(track, 2)->getExternalTime(), 12);
}

TEST_F(TimeTrackEditingTest, AddingAndRemovingSectionBoundaries)
{
    QVTimeTrack* track = threeSections();
    std::vector<SectionState> before = stateOf(track);
    // 3 s lies in the middle of the bar from 2 to 4 s.
    EXPECT_EQ(track->addOrRemoveBarDefinitionAtTime(3.0, false)->getCount(), 0) << "far from a bar line";
    EXPECT_EQ(stateOf(track), before);

    KTList* split = track->addOrRemoveBarDefinitionAtTime(4.1, false);
    EXPECT_EQ(split->getCount(), 2);
    // 4.1 s is close enough to the bar line at 4 s, and the new boundary is put on the line
    // itself, not at the given time.
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 4, 8, 12}));

    // Near an existing boundary the same call removes it. The section before takes over the bars,
    // and both had the same tempo, so the timing does not change.
    KTList* removed = track->addOrRemoveBarDefinitionAtTime(4.05, false);
    EXPECT_EQ(removed->getCount(), 1);
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 8, 12}));
    EXPECT_EQ(sectionOf(track, 0)->getTempo(), 120);

    // The 3/4 section spans 3 bars of 1.33 s: from the first section's start
    // that is no whole number of 4/4 bars, so it stays.
    EXPECT_EQ(track->addOrRemoveBarDefinitionAtTime(8.0, false)->getCount(), 0);
    EXPECT_EQ(track->getBarPositions()->getCount(), 3);
}

TEST_F(TimeTrackEditingTest, ScalingTheTempoOfTheWholeMap)
{
    QVTimeTrack* track = threeSections();
    // With both range limits 0 the whole map is scaled.
    track->changeTempoByFactor(2, 0, 0);
    EXPECT_EQ(startsOf(track), (std::vector<double>{0, 4, 6}));
    EXPECT_EQ(sectionOf(track, 1)->getTempo(), 180);
    QVTimeTrack* shifted = makeTimeTrack({{4, 4, 120, 2}, {4, 4, 120, 6}});
    held.push_back(KTRef<QVTimeTrack>::adopt(shifted));
    shifted->changeTempoByFactor(2, 0, 0);
    // Times are scaled around 0, not around the first section: with factor 2 the starts at 2 and 6
    // s go to 1 and 3 s.
    EXPECT_EQ(startsOf(shifted), (std::vector<double>{1, 3}));
}

TEST_F(TimeTrackEditingTest, ScalingTheTempoOfARange)
{
    QVTimeTrack* track = makeTimeTrack({{4, 4, 120, 0}});
    held.push_back(KTRef<QVTimeTrack>::adopt(track));
    // The range is widened to the bar lines around it, from 4 to 8 s.
    track->changeTempoByFactor(2, 4.1, 7.9);
    // Bars 3 and 4 become a section at double speed; the rest follows it.
    ASSERT_EQ(track->getBarPositions()->getCount(), 3);
    EXPECT_EQ(stateOf(track)[0], (SectionState{4, 4, 120, 0, false}));
    EXPECT_EQ(stateOf(track)[1], (SectionState{4, 4, 240, 4, false}));
    // The 4 s of the range now take 2 s, so the rest starts at 6 s with its old tempo.
    EXPECT_EQ(stateOf(track)[2], (SectionState{4, 4, 120, 6, false}));
}

TEST_F(TimeTrackEditingTest, FollowingBarsTakeTheTempoOrTheSignature)
{
    QVTimeTrack* track = threeSections();
    KTList* changed = track->setFollowingBarsToSameTempo(sectionOf(track, 1));
    EXPECT_GE(changed->getCount(), 1);
    // From 8 s on everything runs at 90; the 4/4 bar lines stay 4/4.
    QVBarTimeDefinition* last = track->getLastTimeDefinition();
    EXPECT_NEAR(last->getTempo(), 90, 1.0);
    EXPECT_EQ(last->getSignatureNum(), 4);
    // The two 3/4 bars from 8 s on hold 6 quarters, each 60/90 s long, so the last section stays
    // at 12 s.
    EXPECT_NEAR(last->getExternalTime(), 8 + 6 * 60.0 / 90, 1e-6);

    QVTimeTrack* signature = threeSections();
    signature->setFollowingBarsToSameSignature(sectionOf(signature, 1));
    QVBarTimeDefinition* end = signature->getLastTimeDefinition();
    // The section at the end takes the 3/4 signature, while the tempo at 13 s is checked to be
    // still about 120.
    EXPECT_EQ(end->getSignatureNum(), 3);
    EXPECT_NEAR(signature->getTempoAtTime(13), 120, 1.0) << "the timing stays";
}

// Every edit, whatever it does to the list, is taken back by one undo step.
TEST_F(TimeTrackEditingTest, EachEditIsOneUndoStep)
{
    struct Case {
        const char* what;
        std::function<void(QVTimeTrack*)> edit;
    };
    // Sections are looked up inside the edit, because each case runs on a map of its own.
    auto s = [](QVTimeTrack* t, int i) { return sectionOf(t, i); };
    const Case cases[] = {
        {"setTempo", [&](QVTimeTrack* t) { t->setTempo(s(t, 0), 60, false); }},
        {"setTempo shifting", [&](QVTimeTrack* t) { t->setTempo(s(t, 0), 90, true); }},
        {"setSignature", [&](QVTimeTrack* t) { t->setSignature(s(t, 1), 5, 8); }},
        {"setSignatureDenom", [&](QVTimeTrack* t) { t->setSignatureDenom(s(t, 1), 6); }},
        {"setAllTriplets", [&](QVTimeTrack* t) { t->setAllTriplets(true); }},
        {"setSignatureNum", [&](QVTimeTrack* t) { t->setSignatureNum(s(t, 0), 3); }},
        {"setHalfTempo", [&](QVTimeTrack* t) { t->setHalfTempo(s(t, 1)); }},
        {"setAllHalfTempo", [&](QVTimeTrack* t) { t->setAllHalfTempo(); }},
        {"setEqualTempo", [&](QVTimeTrack* t) { t->setEqualTempo(); }},
        {"defineByBarDuration", [&](QVTimeTrack* t) { t->defineByBarDuration(1, 3, 0); }},
        {"modifyTimeByMovingBeat", [&](QVTimeTrack* t) { t->modifyTimeByMovingBeat(8, 9, false); }},
        {"modifyTimeByMovingBeatForDefinition", [&](QVTimeTrack* t) { t->modifyTimeByMovingBeatForDefinition(8, 8.5, 0, true, true); }},
        {"addOrRemoveBarDefinitionAtTime split", [&](QVTimeTrack* t) { t->addOrRemoveBarDefinitionAtTime(4, true); }},
        {"addOrRemoveBarDefinitionAtTime remove", [&](QVTimeTrack* t) { t->addOrRemoveBarDefinitionAtTime(12, true); }},
        {"setFollowingBarsToSameTempo", [&](QVTimeTrack* t) { t->setFollowingBarsToSameTempo(s(t, 1)); }},
        {"setFollowingBarsToSameSignature", [&](QVTimeTrack* t) { t->setFollowingBarsToSameSignature(s(t, 0)); }},
        {"changeTempoByFactor", [&](QVTimeTrack* t) { t->changeTempoByFactor(1.5, 2.1, 5.9); }},
        {"offsetByQuanta", [&](QVTimeTrack* t) { t->offsetByQuanta(-1); }},
        {"setBarOriginTo", [&](QVTimeTrack* t) { t->setBarOriginTo(3); }},
        {"setSmoothTempoChanges", [&](QVTimeTrack* t) { t->setSmoothTempoChanges(); }},
    };
    for (const Case& c : cases) {
        KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(makeUndoRoot());
        QVTimeTrack* track = threeSections();
        // The undo manager is attached only after the map is built, so building it is not recorded
        // as a step.
        track->_setArrangement(root.get());
        std::vector<SectionState> before = stateOf(track);
        std::vector<std::pair<int, int>> positionsBefore = positionsOf(track);
        // One frame is opened before the edit and one after it, so a single undo covers exactly
        // what the edit recorded.
        root->manager->newUndoFrame();
        c.edit(track);
        root->manager->newUndoFrame();
        std::vector<SectionState> after = stateOf(track);
        std::vector<std::pair<int, int>> positionsAfter = positionsOf(track);
        // An edit without effect would pass every check below, so it is reported as a failure
        // here.
        EXPECT_NE(after, before) << c.what << " changed nothing";
        root->manager->undo();
        EXPECT_EQ(stateOf(track), before) << c.what;
        EXPECT_EQ(positionsOf(track), positionsBefore) << c.what;
        // The detection state has to go back with the sections.
        EXPECT_EQ(track->getDetectionState(), 0) << c.what;
        // Sections that an edit took out and undo put back must refer to their track again.
        EXPECT_EQ(sectionOf(track, 1)->getTimeTrack(), track) << c.what;
        root->manager->redo();
        EXPECT_EQ(stateOf(track), after) << c.what;
        EXPECT_EQ(positionsOf(track), positionsAfter) << c.what;
        // The track outlives the loop pass in `held`, but the undo root is released at its end, so
        // the link between them is cut first.
        track->_setArrangement(nullptr);
    }
}

TEST_F(TimeTrackEditingTest, EditsOfASectionOutsideTheMapChangeNothing)
{
    QVTimeTrack* track = threeSections();
    // This section was never added to the map. The edits must report nothing, and it must keep its
    // own tempo as well.
    KTRef<QVBarTimeDefinition> stranger = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
    std::vector<SectionState> before = stateOf(track);
    EXPECT_EQ(track->setTempo(stranger.get(), 60, true)->getCount(), 0);
    EXPECT_EQ(track->setSignature(stranger.get(), 3, 4)->getCount(), 0);
    EXPECT_EQ(track->setSignatureDenom(stranger.get(), 8)->getCount(), 0);
    EXPECT_EQ(track->setTriplets(stranger.get(), true)->getCount(), 0);
    EXPECT_EQ(track->setSignatureNum(stranger.get(), 3)->getCount(), 0);
    EXPECT_EQ(stateOf(track), before);
    EXPECT_EQ(stranger->getTempo(), 120);
}

TEST_F(TimeTrackEditingTest, AutodetectedTempoMovesTheOnlySectionToTheNearestBar)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    KTRef<QVBarTimeDefinition> detected = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
    detected->initWith(3, 4, 100, 0.3);
    track->setAutodetectedTempo(detected.get(), 7.0);
    QVBarTimeDefinition* first = track->getFirstTimeDefinition();
    // Bars of 1.8 s from 0.3 s: the bar start nearest 7 s is 7.5 s.
    EXPECT_NEAR(first->getExternalTime(), 7.5, 1e-9);
    // The anchor moves to the same bar start, unlike in the next test.
    EXPECT_NEAR(first->getExternalTimeAnchor(), 7.5, 1e-9);
    EXPECT_EQ(first->getSignatureNum(), 3);
    EXPECT_EQ(track->getDetectionState(), 1);
}

TEST_F(TimeTrackEditingTest, TheFirstBarMovesBarByBarUntilTheTimeIsWithinHalfABar)
{
    // Bars of 2 s from 0: a time exactly half way between two bar starts
    // leaves the start on the side it comes from.
    struct Case {
        // 3.0 s is reached from below and stops at 2 s, -3.0 s from above and stops at -2 s; only
        // past the half bar, as with 3.1 s, does the start go one bar further. The case at 2001 s
        // does the same over a thousand bars.
        double time, start;
    } cases[] = {{1.0, 0}, {-1.0, 0}, {1.1, 2}, {3.0, 2}, {-3.0, -2}, {3.1, 4}, {9.0, 8}, {-9.0, -8}, {9.2, 10}, {2001.0, 2000}};
    for (const Case& c : cases) {
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
        track->adaptFirstBarStartToStartTime(c.time);
        QVBarTimeDefinition* first = track->getFirstTimeDefinition();
        EXPECT_NEAR(first->getExternalTime(), c.start, 1e-9) << c.time;
        // Only the start moves; the anchor stays where the map was defined.
        EXPECT_NEAR(first->getExternalTimeAnchor(), 0, 1e-9) << c.time;
    }
}

} // namespace
