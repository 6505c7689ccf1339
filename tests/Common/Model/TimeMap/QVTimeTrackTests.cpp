// The time map: choosing the section in force, positions across sections,
// bar starts on the quanta scale, the list primitives with their undo, the
// archive of each class version and a round trip of random song times.
#include "TimeMap/TimeMapTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks QVTimeTrack by building small maps, mostly with makeTimeTrack() from numerator,
// denominator, tempo and start time, and asking them for sections, positions, quanta and times.
// Quanta run at 3072 per quarter note and count from the first section's start, so a 4/4 bar has
// 12288 and a 3/4 or 6/8 bar 9216, whatever the tempo. Tempo counts quarter notes even when the
// signature's beat is another note value. Later tests modify a map and follow the change through
// undo, reports to the arrangement, copies and the archive.
class TimeTrackTest : public testing::Test {
protected:
    // Helpers such as equivalenceTestBeats() return autoreleased objects. The fixture outlives the
    // locals of the test body, so the pool is still there when they are released.
    ScopedPool pool;
};

// Bundles the four results of a position query so that one comparison covers them together and a
// failure shows the whole position.
struct Position {
    int bar, beat, subBeat, tick;
    bool operator==(const Position&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of Position. Without it a failure would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Position& p)
{
    return out << p.bar << "." << p.beat << "." << p.subBeat << "." << p.tick;
}

Position positionAt(QVTimeTrack* track, double time)
{
    // Zero-initialized, so a value the track failed to write would show up as 0, which no expected
    // bar, beat or sub-beat has.
    Position p{};
    track->getPositionValuesForTime(time, &p.bar, &p.beat, &p.subBeat, &p.tick);
    return p;
}

TEST_F(TimeTrackTest, TheInitialMapIsOneSectionInFourFourAt120)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    ASSERT_EQ(track->getBarPositions()->getCount(), 1);
    QVBarTimeDefinition* s = track->getFirstTimeDefinition();
    EXPECT_EQ(s->getSignatureNum(), 4);
    EXPECT_EQ(s->getSignatureDenom(), 4);
    EXPECT_EQ(s->getTempo(), 120);
    EXPECT_TRUE(s->isNewDefinitionSequenceStart());
    // Sections point back to their track. The initial one must be linked as well, not only those
    // added later.
    EXPECT_EQ(s->getTimeTrack(), track.get());
    EXPECT_NE(track->getClickTable(), nullptr);
    EXPECT_EQ(track->getDetectionState(), 0);
}

TEST_F(TimeTrackTest, PositionsAroundTheOrigin)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    struct Case {
        double time;
        Position position;
    };
    // At 120 a bar lasts 2 s, a beat 0.5 s and a sub-beat 0.125 s; 0.0052083 s is about a 24th of
    // a sub-beat. Bars, beats and sub-beats count from 1, ticks from 0. There is no bar 0: the bar
    // before bar 1 is -1, and beats still count forward within it, so -0.5 s is beat 4 of bar -1.
    const Case cases[] = {
        {0, {1, 1, 1, 0}},       {0.5, {1, 2, 1, 0}},     {0.125, {1, 1, 2, 0}},   {0.0052083, {1, 1, 1, 1}},
        {2.0, {2, 1, 1, 0}},     {-0.5, {-1, 4, 1, 0}},   {-2.0, {-1, 1, 1, 0}},   {-2.5, {-2, 4, 1, 0}},
        {-20000.0, {-10000, 1, 1, 0}}, {-20002.0, {-10001, 1, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(positionAt(track.get(), c.time), c.position) << c.time;
    EXPECT_DOUBLE_EQ(track->getTimeForPositionValues(1, 1, 1, 0), 0);
    EXPECT_DOUBLE_EQ(track->getTimeForPositionValues(-1, 1, 1, 0), -2);
    // Two bars and one beat after the origin: 4 + 0.5 s.
    EXPECT_DOUBLE_EQ(track->getTimeForPositionValues(3, 2, 1, 0), 4.5);
    // Bar numbers, unlike the bars of a position, count from 0 and have no gap. Time 0 is number 0
    // but position bar 1, while before the origin both say -1.
    EXPECT_EQ(track->getBarNumberForExternalTime(-0.1), -1);
    EXPECT_EQ(track->getBarNumberForExternalTime(0), 0);
    EXPECT_EQ(track->getBarNumberForExternalTime(5.9), 2);
}

TEST_F(TimeTrackTest, SlowLongBarsBeforeTheOriginDoNotOverflow)
{
    // 99/1 at 15 quarter beats per minute: 1.2 million quanta per bar.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{99, 1, 15, 0}}));
    double bar = track->getFirstTimeDefinition()->getBarDuration();
    // Two and a half bars before the origin is the middle of bar -3. 49.5 of its 99 beats have
    // passed there, which puts the time in beat 50.
    Position p = positionAt(track.get(), -bar * 2.5);
    EXPECT_EQ(p.bar, -3);
    EXPECT_EQ(p.beat, 50);
}

TEST_F(TimeTrackTest, ASectionOwnsTheTimeAtItsStart)
{
    // The first section has two bars of 2 s. A 3/4 bar at 90 also lasts 2 s, so the second has
    // three bars from 4 s to 10 s.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 90, 4}, {6, 8, 120, 10}}));
    QVBarTimeDefinition* first = sectionOf(track.get(), 0);
    QVBarTimeDefinition* second = sectionOf(track.get(), 1);
    QVBarTimeDefinition* third = sectionOf(track.get(), 2);
    EXPECT_EQ(track->getBarTimeDefinitionForExternalTime(4.0), second);
    // 1/6144 s is one quantum at 120, the smallest step back that must still find the first
    // section.
    EXPECT_EQ(track->getBarTimeDefinitionForExternalTime(4.0 - 1.0 / 6144), first);
    // The first section also covers everything before its start, and the last one everything after
    // its own.
    EXPECT_EQ(track->getBarTimeDefinitionForExternalTime(-5), first);
    EXPECT_EQ(track->getBarTimeDefinitionForExternalTime(100), third);
    EXPECT_EQ(second->getBarCountToNextDefinition(), 3);
    EXPECT_EQ(second->getBarNumberForDefinitionStart(), 2);
    EXPECT_EQ(second->getQuantaForDefinitionStart(), 2 * 12288);
    EXPECT_EQ(third->getBarNumberForDefinitionStart(), 5);
    // Quanta add up section by section, each with its own bar length: 24576 + 27648 = 52224.
    EXPECT_EQ(third->getQuantaForDefinitionStart(), 2 * 12288 + 3 * 9216);
    EXPECT_EQ(track->getBarTimeDefinitionForQuanta(2 * 12288), second);
    EXPECT_EQ(track->getBarTimeDefinitionForQuanta(2 * 12288 - 1), first);
    EXPECT_EQ(track->getBarTimeDefinitionForBeatTime(0), first);
    EXPECT_EQ(track->getBarTimeDefinitionForBeatTime(-3), first);
    // The second section holds the bar numbers 2, 3 and 4, so number 5 is the first of the third.
    EXPECT_EQ(track->getBarTimeDefinitionForBarNumber(4), second);
    EXPECT_EQ(track->getBarTimeDefinitionForBarNumber(5), third);
    EXPECT_TRUE(track->hasBarTimeDefinitionsAfterTime(9.9));
    // The comparison is strict: a section that starts exactly at the given time is not after it.
    EXPECT_FALSE(track->hasBarTimeDefinitionsAfterTime(10));
    EXPECT_EQ(positionAt(track.get(), 4.0), (Position{3, 1, 1, 0}));
    EXPECT_EQ(positionAt(track.get(), 10.0), (Position{6, 1, 1, 0}));
    // The beat of 6/8 is an eighth note, which lasts 0.25 s at 120 quarter notes per minute.
    EXPECT_EQ(positionAt(track.get(), 10.25), (Position{6, 2, 1, 0}));
    EXPECT_DOUBLE_EQ(track->getTimeForPositionValues(6, 2, 1, 0), 10.25);
    // Bar 4 is the second bar of the 3/4 section and starts at 6 s. Two beats of 60 / 90 s lead to
    // its third beat.
    EXPECT_DOUBLE_EQ(track->getTimeForPositionValues(4, 3, 1, 0), 4 + 2 + 4.0 / 3);
    double from = 3.0;
    // The start of the range is also an output: on success it receives the start that was found.
    // Both 4 and 10 lie between 3 and 12, and the earlier one is returned.
    EXPECT_TRUE(track->isBarDefinitionStartInRange(&from, 12));
    EXPECT_EQ(from, 4.0);
    from = 4.5;
    EXPECT_FALSE(track->isBarDefinitionStartInRange(&from, 9));
}

TEST_F(TimeTrackTest, BarStartsOnTheQuantaScale)
{
    // The map starts at 1 s, so quanta 0 is at 1 s and each quanta position has a time that
    // differs from the plain conversion by that offset.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 1}, {3, 4, 120, 5}}));
    struct Case {
        int quanta;
        int next, previous;
        double nextTime, previousTime;
    };
    // A position exactly on a bar line is its own next and previous start. One quantum past it the
    // two separate, and past 24576 the next bar is a 3/4 one: 9216 quanta or 1.5 s, hence 6.5 s.
    // Negative quanta follow the same rule, so -1 lies between -12288 and 0.
    const Case cases[] = {
        {12288, 12288, 12288, 3, 3},
        {12289, 24576, 12288, 5, 3},
        {24577, 24576 + 9216, 24576, 6.5, 5},
        {-1, 0, -12288, 1, -1},
        {-12288, -12288, -12288, -1, -1},
    };
    for (const Case& c : cases) {
        int q = c.quanta;
        EXPECT_DOUBLE_EQ(track->getNextBarStartForQuanta(&q), c.nextTime) << c.quanta;
        EXPECT_EQ(q, c.next) << c.quanta;
        // The call overwrites its argument with the bar start, so the input has to be restored
        // before asking the other way.
        q = c.quanta;
        EXPECT_DOUBLE_EQ(track->getPreviousBarStartForQuanta(&q), c.previousTime) << c.quanta;
        EXPECT_EQ(q, c.previous) << c.quanta;
    }
}

TEST_F(TimeTrackTest, ACoarseGridThatDoesNotDivideTheBarFallsBackToTheBeat)
{
    KTRef<QVTimeTrack> fourFour = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    double out = 0;
    // 0.6 s is about 3686 quanta. A grid of 9216 does not divide the 12288 of the bar, so with the
    // last argument true the beat of 3072 takes its place, and the nearest beat is at 0.5 s.
    EXPECT_EQ(fourFour->getQuantaForTime(0.6, 3 * 3072, &out, true), 3072);
    EXPECT_DOUBLE_EQ(out, 0.5);
    // With the fallback off the grid of 9216 is kept, and 3686 is closer to 0 than to 9216.
    EXPECT_EQ(fourFour->getQuantaForTime(0.6, 3 * 3072, &out, false), 0);
    KTRef<QVTimeTrack> sixEight = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{6, 8, 120, 0}}));
    // 4608 divides the 9216 quanta of a 6/8 bar, so the grid is used as asked even with the
    // fallback on. The result also shows that the time is rounded to the nearest step: rounding
    // down would give 0.
    EXPECT_EQ(sixEight->getQuantaForTime(0.6, 3 * 1536, &out, true), 4608);
}

TEST_F(TimeTrackTest, BeatAndBarStartsNearATime)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 60, 4}}));
    EXPECT_DOUBLE_EQ(track->getBeatStartForExternalTime(3.9), 3.5);
    // 3.8 s is 0.3 after the beat at 3.5 and 0.2 before the one at 4. The nearest beat may
    // therefore be the start of the next section.
    EXPECT_DOUBLE_EQ(track->getClosestBeatStartForExternalTime(3.8), 4.0);
    // From 4 s on a beat lasts 1 s, so 4.4 is still closer to 4. At the earlier tempo 4.5 would
    // have been nearer.
    EXPECT_DOUBLE_EQ(track->getClosestBeatStartForExternalTime(4.4), 4.0);
    EXPECT_DOUBLE_EQ(track->getClosestBarStartForExternalTime(3.1), 4.0);
    EXPECT_DOUBLE_EQ(track->getClosestBarStartForExternalTime(2.9), 2.0);
    // The plain mean of the two sections' beats of 0.5 s and 1 s, not weighted by how long each
    // section lasts.
    EXPECT_DOUBLE_EQ(track->getAverageBeatDuration(), 0.75);
    EXPECT_DOUBLE_EQ(track->getMaximumBeatDuration(), 1.0);
    EXPECT_DOUBLE_EQ(track->getTempoAtQuanta(2 * 12288 + 10), 60);
}

// Any song time converts to quanta and back within one quantum, however
// many sections of whatever signature and tempo lie before it.
TEST_F(TimeTrackTest, RandomSongTimesRoundTripThroughQuanta)
{
    // The fixed seed makes runs repeatable with one toolchain. The distributions and the order in
    // which function arguments are evaluated are up to the implementation, so another toolchain
    // may draw other maps; the failure messages therefore print the map and the time.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> numerators(1, 12), denominatorExponent(0, 4), bars(1, 6);
    std::uniform_real_distribution<double> tempos(30, 300);
    for (int map = 0; map < 40; ++map) {
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        double start = std::uniform_real_distribution<double>(-10, 10)(random);
        track->getFirstTimeDefinition()->initWith(numerators(random), 1 << denominatorExponent(random), tempos(random), start);
        for (int i = 1; i < 6; ++i) {
            QVBarTimeDefinition* last = track->getLastTimeDefinition();
            // Each section starts a whole number of the previous section's bars later, so section
            // starts coincide with bar lines as in a regular map.
            double next = last->getExternalTime() + bars(random) * last->getBarDuration();
            KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
            section->initWith(numerators(random), 1 << denominatorExponent(random), tempos(random), next);
            // The track has to keep the section alive itself, because the local reference ends
            // with this iteration.
            track->_addBarPosition(section.get());
        }
        double end = track->getLastTimeDefinition()->getExternalTime() + 10;
        // The range reaches 10 s past both ends, so that times before the first section and after
        // the last start are drawn as well.
        std::uniform_real_distribution<double> times(start - 10, end);
        for (int i = 0; i < 200; ++i) {
            double t = times(random);
            int q = track->getQuantaForTime(t, 1);
            double back = track->getTimeForQuanta(q);
            // Quanta are whole numbers, so the time may move by up to one of them. Its length
            // depends on the tempo in force at t: about 0.00065 s at 30, a tenth of that at 300.
            double quantum = 60.0 / (3072 * track->getBarTimeDefinitionForExternalTime(t)->getTempo());
            ASSERT_LE(std::fabs(back - t), quantum) << "map " << map << " time " << t << " quanta " << q;
            // Beats are fractional and nothing is rounded to a grid, so this way back has to be
            // far more exact.
            double beat = track->getBeatForSongTime(t);
            ASSERT_NEAR(track->getSongTimeForBeat(beat), t, 1e-9) << "map " << map << " time " << t;
        }
    }
}

//==============================================================================
// Primitives and undo

TEST_F(TimeTrackTest, ListPrimitivesAreUndoneAndKeepTheMapNonEmpty)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(makeUndoRoot());
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 120, 4}}));
    // The track is attached to the root before any change, since the undo manager used below
    // belongs to the root.
    track->_setArrangement(root.get());
    QVBarTimeDefinition* first = sectionOf(track.get(), 0);
    QVBarTimeDefinition* second = sectionOf(track.get(), 1);
    KTUndoManager* undo = root->manager;
    // Closes the frame before the first change, so that the setup is not undone together with it.
    undo->newUndoFrame();

    track->_removeBarPosition(second);
    undo->newUndoFrame();
    EXPECT_EQ(track->getBarPositions()->getCount(), 1);
    // The section is read after it left the list, so the test relies on it outliving its removal.
    // Its link to the track must be gone by then.
    EXPECT_EQ(second->getTimeTrack(), nullptr);
    // Both ways to empty the map are refused: removing the only section and setting an empty list.
    track->_removeBarPosition(first);
    track->_setBarPositions(KTList::createWithObjects(nullptr));
    EXPECT_EQ(track->getBarPositions()->getCount(), 1) << "the last section stays";
    undo->newUndoFrame();
    undo->undo();
    undo->undo();
    ASSERT_EQ(track->getBarPositions()->getCount(), 2);
    // Undo puts back the very same object, not an equal copy, and renews its link to the track.
    // Its bar number has to be right again too: 4 s at 120 are two bars of 4/4.
    EXPECT_EQ(sectionOf(track.get(), 1), second);
    EXPECT_EQ(second->getTimeTrack(), track.get());
    EXPECT_EQ(second->getBarNumberForDefinitionStart(), 2);

    undo->newUndoFrame();
    // The primitive moves the section to the index it is given and does not look at start times:
    // the one at 4 s now precedes the one at 0.
    track->_resortBarPositionToIndex(second, 0);
    undo->newUndoFrame();
    EXPECT_EQ(sectionOf(track.get(), 0), second);
    undo->undo();
    EXPECT_EQ(sectionOf(track.get(), 0), first);

    KTRef<QVBarTimeDefinition> replacement = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
    undo->newUndoFrame();
    // The list and the detection state change within one frame, so the single undo below has to
    // revert both, along with the links of the old and new sections.
    track->_setBarPositions(KTList::createWithObjects(replacement.get(), nullptr));
    track->_setDetectionState(2);
    undo->newUndoFrame();
    EXPECT_EQ(first->getTimeTrack(), nullptr);
    EXPECT_EQ(replacement->getTimeTrack(), track.get());
    undo->undo();
    EXPECT_EQ(track->getDetectionState(), 0);
    ASSERT_EQ(track->getBarPositions()->getCount(), 2);
    EXPECT_EQ(sectionOf(track.get(), 0), first);
    EXPECT_EQ(first->getTimeTrack(), track.get());
    EXPECT_EQ(replacement->getTimeTrack(), nullptr);
}

// Counts the change reports that reach the root.
class ChangeCountingRoot : public UndoRoot {
public:
    void modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override
    {
        // Kinds are shared objects that are compared by address. Other kinds of change may arrive
        // here and are not counted.
        if (kind == QVTimeTrack::timeTrackDidChangeKind())
            ++changes;
    }
    int changes = 0;
};

TEST_F(TimeTrackTest, ASectionsChangeIsAnnouncedAsAChangeOfTheMap)
{
    // Created with plain new and _initNewObject(), so the test owns the reference and gives it
    // back with release() at the end.
    auto* root = static_cast<ChangeCountingRoot*>((new ChangeCountingRoot)->_initNewObject());
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    track->_setArrangement(root);
    // The change is made on the section, yet the root must hear of it as a change of the track,
    // and exactly once.
    track->getFirstTimeDefinition()->_setTempo(100);
    EXPECT_EQ(root->changes, 1);
    // The track lives until the end of the test, so it is detached before the root is released and
    // keeps no link to it.
    track->_setArrangement(nullptr);
    root->release();
}

TEST_F(TimeTrackTest, CopiesAndTheBackup)
{
    KTRef<QVTimeTrack> original = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 90, 4}}));
    original->_setDetectionState(1);
    KTRef<QVTimeTrack> copy = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    copy->initFromTimeTrack(original.get());
    ASSERT_EQ(copy->getBarPositions()->getCount(), 2);
    // The copy has sections of its own that point to the copy. With shared sections, the tempo
    // change below would reach the original as well.
    EXPECT_NE(sectionOf(copy.get(), 1), sectionOf(original.get(), 1));
    EXPECT_EQ(sectionOf(copy.get(), 1)->getTempo(), 90);
    EXPECT_EQ(sectionOf(copy.get(), 1)->getTimeTrack(), copy.get());
    EXPECT_EQ(copy->getDetectionState(), 1);

    // A reset without a backup reports false. A successful one uses the backup up, so the second
    // reset in a row fails again.
    EXPECT_FALSE(copy->resetToBackup());
    copy->backup();
    sectionOf(copy.get(), 1)->setTempo(200);
    EXPECT_TRUE(copy->resetToBackup());
    EXPECT_EQ(sectionOf(copy.get(), 1)->getTempo(), 90);
    EXPECT_FALSE(copy->resetToBackup());
    // Repeated calls return the same shared track.
    EXPECT_EQ(QVTimeTrack::defaultTimeTrack(), QVTimeTrack::defaultTimeTrack());
    EXPECT_EQ(QVTimeTrack::defaultTimeTrack()->getBarPositions()->getCount(), 1);
}

// Builds an autoreleased list of beat times held as plain doubles, the layout in which the archive
// test reads the bytes back.
KTStorage* equivalenceTestBeats(std::initializer_list<double> values)
{
    KTStorage* beats = KTNewObject<KTStorage>();
    beats->setStoresElementsByReference(false);
    beats->setElementSize(sizeof(double));
    beats->setDataEncoding(KTDataEncoding64);
    for (double b : values)
        beats->addElement(&b);
    return static_cast<KTStorage*>(beats->autorelease());
}

TEST_F(TimeTrackTest, ACopyIsEquivalentAndEveryChangeOfAConversionIsNot)
{
    KTRef<QVTimeTrack> original = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0.5}, {3, 4, 90, 4.5}}));
    sectionOf(original.get(), 1)->setIndividualBeats(equivalenceTestBeats({0.0, 0.2, 0.5}));
    EXPECT_TRUE(original->isEquivalentToTimeTrack(original.get()));
    EXPECT_FALSE(original->isEquivalentToTimeTrack(nullptr));

    // Each case applies one change to a fresh copy. The lambdas capture nothing, which is what
    // lets them convert to plain function pointers.
    struct Case {
        const char* change;
        void (*apply)(QVTimeTrack*);
        bool equivalent;
    } cases[] = {
        {"none", [](QVTimeTrack*) {}, true},
        {"the detection state", [](QVTimeTrack* t) { t->_setDetectionState(2); }, true},
        {"the tempo", [](QVTimeTrack* t) { sectionOf(t, 1)->_setTempo(91); }, false},
        {"the tempo by a millionth of a beat", [](QVTimeTrack* t) { sectionOf(t, 1)->_setTempo(90 + 1e-7); }, true},
        {"the start", [](QVTimeTrack* t) { sectionOf(t, 1)->_setExternalTime(4.6); }, false},
        {"the numerator", [](QVTimeTrack* t) { sectionOf(t, 0)->_setSignatureNum(3); }, false},
        {"the denominator", [](QVTimeTrack* t) { sectionOf(t, 0)->_setSignatureDenom(8); }, false},
        {"triplets", [](QVTimeTrack* t) { sectionOf(t, 0)->_setTriplets(true); }, false},
        {"an individual beat", [](QVTimeTrack* t) { sectionOf(t, 1)->setIndividualBeats(equivalenceTestBeats({0.0, 0.25, 0.5})); }, false},
        {"no individual beats", [](QVTimeTrack* t) { sectionOf(t, 1)->deleteIndividualBeats(); }, false},
        {"one section less", [](QVTimeTrack* t) { t->_removeBarPosition(sectionOf(t, 1)); }, false},
    };
    for (const Case& c : cases) {
        KTRef<QVTimeTrack> copy = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        copy->initFromTimeTrack(original.get());
        c.apply(copy.get());
        EXPECT_EQ(copy->isEquivalentToTimeTrack(original.get()), c.equivalent) << c.change;
        // Asking both ways shows that the comparison is symmetric, which matters for the cases
        // where just one side has individual beats or an additional section.
        EXPECT_EQ(original->isEquivalentToTimeTrack(copy.get()), c.equivalent) << c.change << ", asked the other way";
    }
}

TEST_F(TimeTrackTest, ClientsAreHeldOnlyByTheTrack)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    QVTimeTrackClient* client = track->createTimeTrackClient();
    // A count of 1 means that the track's reference is the only one. The caller gets a plain
    // pointer and must not release it.
    EXPECT_EQ(client->getRetainCount(), 1);
    EXPECT_EQ(client->getTimeTrack(), track.get());
    track->deleteTimeTrackClient(nullptr);
    KTRef<QVTimeTrack> other = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    // Deleting null or a client of another track has no effect, so the client still belongs to its
    // own track afterwards.
    other->deleteTimeTrackClient(client);
    EXPECT_EQ(client->getTimeTrack(), track.get());
    // This gives up the reference counted above, so the pointer is not used any more.
    track->deleteTimeTrackClient(client);
}

//==============================================================================
// Archive

KTData* archive(KTObject* root)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(root);
}

// The unarchiver is released on return, while the caller goes on using the root object.
KTObject* unarchive(KTData* data)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    return unarchiver->getRootObjectForData(data);
}

TEST_F(TimeTrackTest, ArchiveRoundTripKeepsSectionsMarkersAndState)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0.5}, {6, 8, 75, 4.5}}));
    track->_setDetectionState(2);
    KTRef<KTStorage> beats = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    beats->setStoresElementsByReference(false);
    beats->setElementSize(sizeof(double));
    beats->setDataEncoding(KTDataEncoding64);
    for (double b : {0.0, 0.2, 0.5})
        beats->addElement(&b);
    sectionOf(track.get(), 1)->setIndividualBeats(beats.get());
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    marker->setTitle(KTSTR("Chorus"));
    marker->_setStartQuanta(12288);
    marker->_setEndQuanta(24576);
    // Added to the track before archiving: the marker stores quanta only and needs a map to turn
    // them into times.
    track->addTimeMarker(marker.get());
    KTData* data = archive(track.get());
    ASSERT_NE(data, nullptr);
    auto* read = static_cast<QVTimeTrack*>(unarchive(data));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getBarPositions()->getCount(), 2);
    EXPECT_EQ(sectionOf(read, 1)->getSignatureDenom(), 8);
    EXPECT_EQ(sectionOf(read, 1)->getTempo(), 75);
    EXPECT_EQ(sectionOf(read, 1)->getTimeTrack(), read);
    ASSERT_TRUE(sectionOf(read, 1)->hasIndividualBeats());
    // Compared for equality and not with a tolerance, since the doubles have to survive the
    // archive bit for bit.
    EXPECT_EQ(static_cast<double*>(sectionOf(read, 1)->getIndividualBeats()->getBytes())[1], 0.2);
    EXPECT_EQ(read->getDetectionState(), 2);
    ASSERT_NE(read->getMarkerAtIndex(0), nullptr);
    // The links from sections and markers to their track must lead to the newly read track.
    EXPECT_EQ(read->getMarkerAtIndex(0)->getTimeTrack(), read);
    // The marker's 12288 quanta are one bar of 2 s after the map's start at 0.5 s.
    EXPECT_DOUBLE_EQ(read->getMarkerAtIndex(0)->getStartTime(), 2.5);
    EXPECT_TRUE(read->getMarkerWithTitle(KTSTR("Chorus")) != nullptr);
    EXPECT_NE(read->getClickTable(), nullptr);
}

// Writes the fields of a track by hand as the given class version lays them out. Values are read
// back in the order they were written, so the order and the version limits here must match those
// in initWithCoder(). Version 1 has nothing but the sections, while version 7 has every field
// except the bool, which exists from 2 to 6.
void writeTrack(SerialTestCoder* coder, int version, KTList* sections, KTList* markers)
{
    coder->setVersionForClassname(KTSTR("QVTimeTrack"), version);
    if (version > 3)
        coder->encodeObjectReference(nullptr);
    coder->encodeObject(sections);
    if (version >= 2 && version <= 6)
        coder->encodeBool(true);
    if (version > 3)
        coder->encodeInt(2);
    if (version > 4)
        coder->encodeObject(nullptr);
    if (version > 5)
        coder->encodeObject(markers);
}

TEST_F(TimeTrackTest, EveryArchiveVersionReadsBack)
{
    for (int version = 1; version <= 7; ++version) {
        SCOPED_TRACE(version);
        KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
        section->initWith(3, 4, 100, 1);
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        writeTrack(coder.get(), version, KTList::createWithObjects(section.get(), nullptr), KTList::createWithObjects(marker.get(), nullptr));
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        // Reading takes both steps in this order, and the links and counts are checked only after
        // the second.
        track->initWithCoder(coder.get());
        track->awakeAfterUsingCoder(coder.get());
        // Every written value has been consumed. A field read or skipped under the wrong version
        // would leave the position elsewhere.
        EXPECT_EQ(coder->position, coder->values.size());
        EXPECT_EQ(track->getFirstTimeDefinition(), section.get());
        EXPECT_EQ(section->getTimeTrack(), track.get());
        // Versions up to 3 have no state in the archive, so the track keeps the 0 of a new one.
        EXPECT_EQ(track->getDetectionState(), version > 3 ? 2 : 0);
        EXPECT_EQ(track->getTimeMarkers()->getCount(), version > 5 ? 1 : 0);
    }
}

TEST_F(TimeTrackTest, AnArchiveWithoutSectionsKeepsTheInitialMap)
{
    // No list, an empty list and a list whose only element is a string instead of a section. The
    // cast gives the null the same type as the others, without which the braced list has no common
    // element type.
    for (KTList* sections : {(KTList*)nullptr, KTList::createWithObjects(nullptr), KTList::createWithObjects(KTSTR("x"), nullptr)}) {
        KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        writeTrack(coder.get(), 7, sections, nullptr);
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        track->initWithCoder(coder.get());
        track->awakeAfterUsingCoder(coder.get());
        // The reader has to cancel the coder and still leave a usable track: the initial section
        // stays in place and linked, even after awakeAfterUsingCoder().
        EXPECT_TRUE(coder->cancelled);
        ASSERT_EQ(track->getBarPositions()->getCount(), 1);
        EXPECT_EQ(track->getFirstTimeDefinition()->getTimeTrack(), track.get());
    }
}

} // namespace
