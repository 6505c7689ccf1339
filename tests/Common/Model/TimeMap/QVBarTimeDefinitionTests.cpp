// One section: units, conversions, grids, tempo adaptation, splitting and
// the archive of every class version.
#include "TimeMap/TimeMapTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The caller owns the returned section and has to adopt or release it.
QVBarTimeDefinition* makeSection(int num, int denom, double tempo, double start)
{
    QVBarTimeDefinition* section = KTNewObject<QVBarTimeDefinition>();
    section->initWith(num, denom, tempo, start);
    return section;
}

KTStorage* beatsStorage(const std::vector<double>& values)
{
    KTStorage* storage = KTNewObject<KTStorage>();
    // Storage mode and element size are set before the first element goes in, because addElement
    // gets nothing but an address. Storing by value matters here: that address is the loop
    // variable's, which is gone after the loop.
    storage->setStoresElementsByReference(false);
    storage->setElementSize(sizeof(double));
    for (double v : values)
        storage->addElement(&v);
    return storage;
}

class BarTimeDefinitionTest : public testing::Test {
protected:
    ScopedPool pool;
};

TEST_F(BarTimeDefinitionTest, UnitsOfEachSignature)
{
    struct Case {
        int num, denom;
        bool triplets;
        double beat, bar;
        int perBeat, perBar, perSubBeat, perTick, baseBeat;
        std::vector<int> tripled;
    };
    // Tempo counts quarters whatever the denominator, so at 120 a quarter lasts 0.5 s and has 3072
    // quanta. In 6/8 the beat is an eighth, 1536 quanta or 0.25 s, and six of them make a bar of
    // 9216. A sub-beat is a quarter of a beat and a tick a 96th. The base beat of 6/8 groups three
    // eighths, 3 * 1536 = 4608, while 3/8 keeps the single eighth.
    const Case cases[] = {
        {4, 4, false, 0.5, 2.0, 3072, 12288, 768, 32, 3072, {}},
        {3, 4, false, 0.5, 1.5, 3072, 9216, 768, 32, 3072, {9216}},
        {6, 8, false, 0.25, 1.5, 1536, 9216, 384, 16, 4608, {4608}},
        {3, 8, false, 0.25, 0.75, 1536, 4608, 384, 16, 1536, {4608}},
        {4, 4, true, 0.5, 2.0, 3072, 12288, 768, 32, 3072, {3072}},
    };
    for (const Case& c : cases) {
        KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(c.num, c.denom, 120, 0));
        s->setTriplets(c.triplets);
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.denom) + (c.triplets ? " triplets" : ""));
        EXPECT_DOUBLE_EQ(s->getBeatDuration(), c.beat);
        EXPECT_DOUBLE_EQ(s->getBarDuration(), c.bar);
        EXPECT_EQ(s->getQuantaPerBeat(), c.perBeat);
        EXPECT_EQ(s->getQuantaPerBar(), c.perBar);
        EXPECT_EQ(s->getQuantaPerSubBeat(), c.perSubBeat);
        EXPECT_EQ(s->getQuantaPerTick(), c.perTick);
        EXPECT_EQ(s->getBaseBeatQuanta(), c.baseBeat);
        // The same for every row, because quanta and seconds shrink together: 3072 / 0.5 and 1536
        // / 0.25 both give 6144.
        EXPECT_DOUBLE_EQ(s->getQuantaPerTime(), 6144);
        EXPECT_DOUBLE_EQ(s->getQuarterBeatDuration(), 0.5);
        // Every length is asked of every signature, so a length missing from the row's list must
        // answer false.
        for (int q : {1536, 3072, 4608, 9216})
            EXPECT_EQ(s->isTripledQuanta(q), std::find(c.tripled.begin(), c.tripled.end(), q) != c.tripled.end()) << q;
    }
}

TEST_F(BarTimeDefinitionTest, SubquantaAndTheTooSmallQuantum)
{
    KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    s->setTriplets(true);
    // With triplets on, a beat splits into three, 3072 / 3 = 1024, while the sub-beat of 768 still
    // halves to 384.
    EXPECT_EQ(s->getSubquantaForQuanta(3072), 1024);
    EXPECT_EQ(s->getSubquantaForQuanta(768), 384);
    // The capture has to exist before the call that logs. A quantum of 1 can't be divided further
    // and comes back unchanged.
    LogCapture log;
    EXPECT_EQ(s->getSubquantaForQuanta(1), 1);
    EXPECT_TRUE(log.contains("QVBarTimeDefinition::getSubquantaForQuanta QUANTA TOO SMALL!"));
}

TEST_F(BarTimeDefinitionTest, DenominatorIsRoundedToAPowerOfTwo)
{
    // Values halfway between two powers go up, as 3, 6 and 12 show. 11 goes down to 8, which is 3
    // away where 16 is 5 away. Zero and negative values become 1.
    const std::pair<int, int> cases[] = {{3, 4}, {6, 8}, {11, 8}, {12, 16}, {0, 1}, {-5, 1}, {1, 1}, {64, 64}};
    KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    for (auto [given, stored] : cases) {
        s->_setSignatureDenom(given);
        EXPECT_EQ(s->getSignatureDenom(), stored) << given;
    }
    s->_setSignatureDenom(32);
    // A thirty-second is shorter than the sixteenth steps used by the beat maps further down, so
    // the count is 0. Code that divides by it has to expect that.
    EXPECT_EQ(s->getSubBeatCountPerDefinedBeatForIndividualBeatsMap(), 0);
    // Shorter beats than a sixty-fourth would have no whole quanta per tick
    // and could not be read back: they are stored as sixty-fourths.
    s->_setSignatureDenom(256);
    EXPECT_EQ(s->getSignatureDenom(), 64);
    // A quarter has 3072 quanta and 32 per tick, so a sixty-fourth has 192 and 2 per tick. A 256th
    // would come to half a quantum, which is 0 as an integer.
    EXPECT_GT(s->getQuantaPerTick(), 0);
}

// Whatever a writer asks for, the section keeps a signature that its archive
// reads back (the reader refuses numerators beyond 1000 and beats shorter than
// a sixty-fourth).
TEST_F(BarTimeDefinitionTest, SignaturesAreKeptToWhatAnArchiveReadsBack)
{
    struct Case {
        // The numerator is held to 1 to 1000 and the denominator to at most 64, each on its own:
        // 1200/100 becomes 1000/64. The cases with 1 << 30 check that huge input is limited as
        // well, and 1000/64 shows that the limits themselves are allowed.
        int num, denom, storedNum, storedDenom;
    } cases[] = {{1200, 100, 1000, 64}, {0, 4, 1, 4}, {-3, 4, 1, 4}, {1000, 64, 1000, 64}, {7, 1 << 30, 7, 64}, {1 << 30, 8, 1000, 8}};
    for (const Case& c : cases) {
        KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
        s->setSignature(c.num, c.denom);
        EXPECT_EQ(s->getSignatureNum(), c.storedNum) << c.num << "/" << c.denom;
        EXPECT_EQ(s->getSignatureDenom(), c.storedDenom) << c.num << "/" << c.denom;
        EXPECT_GT(s->getQuantaPerTick(), 0);
    }
}

TEST_F(BarTimeDefinitionTest, TempoIsClampedAndTheOnlySectionKeepsItsAnchor)
{
    KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    // Tempo stays within 15 to 960, and values outside are moved to the nearer limit instead of
    // being refused.
    s->setTempo(1000);
    EXPECT_EQ(s->getTempo(), 960);
    s->setTempo(5);
    EXPECT_EQ(s->getTempo(), 15);

    KTRef<QVBarTimeDefinition> anchored = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    // The anchor keeps its musical distance from the section start. At 120 the 10 s between them
    // hold 20 beats. At 60 those beats take 20 s, so the start moves to 10 - 20 = -10.
    anchored->_setExternalTimeAnchor(10);
    anchored->setTempo(60);
    EXPECT_DOUBLE_EQ(anchored->getExternalTime(), -10);
    EXPECT_DOUBLE_EQ(anchored->getPrevExternalTime(), -10);
}

TEST_F(BarTimeDefinitionTest, QuantaOnAGridRoundSymmetricallyAboutTheStart)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 2}}));
    QVBarTimeDefinition* first = sectionOf(track.get(), 0);
    QVBarTimeDefinition* second = sectionOf(track.get(), 1);
    // Fatal on failure, because the expected quanta of the second section all build on this
    // offset: 2 s * 6144 = 12288.
    ASSERT_EQ(second->getQuantaForDefinitionStart(), 12288);
    struct Case {
        QVBarTimeDefinition* section;
        double time;
        int grid, quanta;
    };
    // A second has 6144 quanta, so 0.2 s is 1228.8, under half the grid of 3072, and rounds to 0,
    // while 0.3 s is 1843.2 and rounds up to 3072. Before the start of the second section the
    // distance is rounded the same way: 0.3 s early gives 12288 - 3072 = 9216. Grids 0 and 1 both
    // leave the 1536 quanta of 0.25 s as they are.
    const Case cases[] = {
        {first, 0.2, 3072, 0},
        {first, 0.3, 3072, 3072},
        {first, 0.25, 0, 1536},
        {first, 0.25, 1, 1536},
        {second, 2 - 0.2, 3072, 12288},
        {second, 2 - 0.3, 3072, 9216},
        {second, 2 + 0.3, 3072, 15360},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.section->getQuantaForTime(c.time, c.grid), c.quanta) << c.time << " grid " << c.grid;
}

TEST_F(BarTimeDefinitionTest, BeatGridAroundATime)
{
    KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    struct Case {
        double time, start;
        int index;
    };
    // The start is the last beat at or before the time, and the index counts within the bar, also
    // before the section. -2.3 falls into the beat from -2.5, which is beat -5, and in bars of
    // four that is index 3.
    for (Case c : {Case{1.3, 1.0, 2}, Case{-0.3, -0.5, 3}, Case{2.1, 2.0, 0}, Case{-2.3, -2.5, 3}}) {
        double start;
        int index;
        s->getBeatStartTimeForExternalTime(c.time, &start, &index);
        EXPECT_DOUBLE_EQ(start, c.start) << c.time;
        EXPECT_EQ(index, c.index) << c.time;
    }
    // Here the nearest beat counts, and the index runs on from the section start without wrapping:
    // 5.3 is nearest to 5.5, beat 11. Before the start it turns negative, so -0.3 gives -1, not 3.
    for (Case c : {Case{1.3, 1.5, 3}, Case{5.3, 5.5, 11}, Case{-0.2, 0.0, 0}, Case{-0.3, -0.5, -1}}) {
        double start;
        int index;
        s->getClosestBeatStartTimeForExternalTime(c.time, &start, &index);
        EXPECT_DOUBLE_EQ(start, c.start) << c.time;
        EXPECT_EQ(index, c.index) << c.time;
    }
    double barStart;
    bool isSectionStart;
    // Bars continue backwards from the section at 0 in steps of 2 s. The flag is true only for the
    // bar that begins where the section does.
    s->getBarStartTimeForExternalTime(-0.1, &barStart, &isSectionStart);
    EXPECT_DOUBLE_EQ(barStart, -2.0);
    EXPECT_FALSE(isSectionStart);
    s->getBarStartTimeForExternalTime(1.9, &barStart, &isSectionStart);
    EXPECT_DOUBLE_EQ(barStart, 0.0);
    EXPECT_TRUE(isSectionStart);
}

TEST_F(BarTimeDefinitionTest, AdaptingTheTempoToTheNextSection)
{
    // The first section spans 8 s. The calls below build on one another, each leaving its tempo on
    // the same section.
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 8}}));
    QVBarTimeDefinition* first = sectionOf(track.get(), 0);
    // A bar at 120 lasts 2 s, so four bars already fill the span and the tempo stays.
    EXPECT_TRUE(first->adaptTempoToNextBarDefinition());
    EXPECT_EQ(first->getTempo(), 120);
    EXPECT_EQ(first->getBarCountToNextDefinition(), 4);
    // Two bars in 8 s are 4 s each, or 1 s per beat, which is tempo 60.
    EXPECT_TRUE(first->adaptTempoToNextBarDefinition(2));
    EXPECT_EQ(first->getTempo(), 60);
    // A hundred bars would need 0.08 s each, a tempo of 3000. The section is left at the limit of
    // 960 and the call returns false, so false doesn't mean that nothing changed.
    EXPECT_FALSE(first->adaptTempoToNextBarDefinition(100));
    EXPECT_EQ(first->getTempo(), 960);
    EXPECT_TRUE(first->adaptTempoToNextBarDefinition(-1)); // a count below 1 fills the span with one bar
    EXPECT_EQ(first->getTempo(), 30);
    // The last section has no next one to fit to, and the call still returns true.
    EXPECT_TRUE(sectionOf(track.get(), 1)->adaptTempoToNextBarDefinition(3));
}

TEST_F(BarTimeDefinitionTest, SplittingLeavesABarOnEachSide)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 8}}));
    QVBarTimeDefinition* first = sectionOf(track.get(), 0);
    // Bars are 2 s long. 1.7 lies less than a bar after the start and 7.9 less than a bar before
    // the next section, so neither can be split.
    EXPECT_EQ(first->splitAt(1.7), nullptr);
    EXPECT_EQ(first->splitAt(7.9), nullptr);
    // Moves the anchor off the start, so that the check after the split can tell that it was set
    // back to 0.
    first->_setExternalTimeAnchor(0.5);
    QVBarTimeDefinition* split = first->splitAt(4.1);
    ASSERT_NE(split, nullptr);
    EXPECT_DOUBLE_EQ(split->getExternalTime(), 4.0);
    EXPECT_DOUBLE_EQ(split->getExternalTimeAnchor(), 4.0);
    EXPECT_DOUBLE_EQ(split->getPrevExternalTime(), 4.0);
    EXPECT_DOUBLE_EQ(first->getExternalTimeAnchor(), 0.0);
    // The new section doesn't belong to a track yet; adding it is left to the caller.
    EXPECT_EQ(split->getTimeTrack(), nullptr);
}

TEST_F(BarTimeDefinitionTest, EvenIndividualBeatsChangeNothing)
{
    KTRef<QVBarTimeDefinition> plain = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 1));
    KTRef<QVBarTimeDefinition> beats = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 1));
    std::vector<double> even;
    // Seventeen boundaries enclose the sixteen sixteenths of a bar. They count from the section
    // start, so with the section at 1 the first lies at song time 1.0 and the last at 3.0.
    for (int k = 0; k <= 16; ++k)
        even.push_back(k * 0.125);
    KTRef<KTStorage> storage = KTRef<KTStorage>::adopt(beatsStorage(even));
    beats->setIndividualBeats(storage.get());
    // Without a map in place the comparisons below would only set one plain section against
    // another.
    ASSERT_TRUE(beats->hasIndividualBeats());
    // 3.2 lies past the last boundary at 3.0, so the constant tempo must carry on seamlessly
    // there.
    for (double t : {1.0, 1.1, 1.6, 2.37, 2.99, 3.2}) {
        EXPECT_NEAR(beats->getBeatForSongTime(t), plain->getBeatForSongTime(t), 1e-9) << t;
        EXPECT_EQ(beats->getQuantaForTime(t, 1), plain->getQuantaForTime(t, 1)) << t;
        double a, b;
        int ia, ib;
        beats->getBeatStartTimeForExternalTime(t, &a, &ia);
        plain->getBeatStartTimeForExternalTime(t, &b, &ib);
        EXPECT_NEAR(a, b, 1e-9) << t;
        EXPECT_EQ(ia, ib) << t;
    }
    for (double beat : {0.0, 0.3, 1.75, 3.9})
        EXPECT_NEAR(beats->getSongTimeForBeat(beat), plain->getSongTimeForBeat(beat), 1e-9) << beat;
}

TEST_F(BarTimeDefinitionTest, UnevenIndividualBeatsGiveALocalTempo)
{
    KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(makeSection(4, 4, 120, 0));
    // Sixteenths of 0.125 s, except the four after the first beat at 0.25 s.
    std::vector<double> b{0};
    // The boundaries reach 0.5 after the first beat, 1.5 after the second, 2.0 after the third and
    // 2.5 at the end.
    for (int k = 1; k <= 16; ++k)
        b.push_back(b.back() + ((k >= 5 && k <= 8) ? 0.25 : 0.125));
    KTRef<KTStorage> storage = KTRef<KTStorage>::adopt(beatsStorage(b));
    s->setIndividualBeats(storage.get());
    // 0.6 lies in the second beat, which runs from 0.5 to 1.5. A quarter of 1 s is tempo 60,
    // though the section's own tempo is 120.
    double t = 0.6;
    EXPECT_NEAR(s->getTempoAtSongTime(t), 60, 1e-9);
    EXPECT_NEAR(s->getQuarterBeatDurationAtSongTime(t), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(s->getTempoAtSongTime(2.1), 120);
    EXPECT_NEAR(s->getMaximumBeatDuration(), 1.0, 1e-9);
    // Four sixteenths make a beat, so beat 2 starts at boundary 8, at 1.5 s. Beat 5 is beyond the
    // four beats of the map.
    EXPECT_NEAR(s->getBeatStartForBeatNumber(2), b[8], 1e-12);
    EXPECT_NEAR(s->getBeatStartForBeatNumber(5), 2.5, 1e-12);
}

TEST_F(BarTimeDefinitionTest, SettersAreUndoneOneByOne)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(makeUndoRoot());
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {4, 4, 120, 8}}));
    // Ties the track to the root whose manager takes back the setters below.
    track->_setArrangement(root.get());
    QVBarTimeDefinition* s = sectionOf(track.get(), 1);
    root->manager->newUndoFrame();
    s->setSignature(3, 6);
    s->setTriplets(true);
    s->setTempo(90);
    s->offsetExternalTimeBy(1, true);
    // Closes the frame, so a single undo takes back all four changes together.
    root->manager->newUndoFrame();
    // The 6 was rounded up to 8 on the way in; undo has to bring back the 4 from before.
    EXPECT_EQ(s->getSignatureDenom(), 8);
    root->manager->undo();
    EXPECT_EQ(s->getSignatureNum(), 4);
    EXPECT_EQ(s->getSignatureDenom(), 4);
    EXPECT_FALSE(s->hasTriplets());
    EXPECT_EQ(s->getTempo(), 120);
    EXPECT_EQ(s->getExternalTime(), 8);
    EXPECT_EQ(s->getExternalTimeAnchor(), 8);
    root->manager->redo();
    EXPECT_EQ(s->getSignatureNum(), 3);
    EXPECT_EQ(s->getTempo(), 90);
    // The start was 8 and the offset of 1 is applied again.
    EXPECT_EQ(s->getExternalTime(), 9);
}

//==============================================================================
// Archive

void writeSection(SerialTestCoder* coder, int version, QVTimeTrack* track, int num, int denom, double tempo, double start)
{
    // Version 0 has four values: numerator, denominator, tempo and start. Version 6 has nine. The
    // reader goes by the version set here, so each condition must match the one it uses.
    coder->setVersionForClassname(KTSTR("QVBarTimeDefinition"), version);
    if (version >= 3)
        coder->encodeObjectReference(track);
    coder->encodeInt(num);
    coder->encodeInt(denom);
    if (version >= 5)
        coder->encodeBool(true);
    if (version >= 4) {
        coder->encodeDouble(tempo);
        coder->encodeDouble(start);
        // The anchor is one second off the start, so a reader that mixes up the two is noticed.
        coder->encodeDouble(start + 1);
    } else {
        // Before version 4 the times are floats, and the anchor exists only from version 2 on.
        coder->encodeFloat(float(tempo));
        coder->encodeFloat(float(start));
        if (version >= 2)
            coder->encodeFloat(float(start + 1));
    }
    if (version >= 3)
        coder->encodeBool(true);
    if (version >= 6)
        coder->encodeObject(nullptr);
}

TEST_F(BarTimeDefinitionTest, EveryArchiveVersionReadsBack)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    // Neither number fits a float exactly, so the old versions return slightly different values
    // than the newer ones. The checks below compare exactly and therefore expect the value after
    // its trip through float.
    const double tempo = 123.456789, start = 1.1;
    for (int version = 0; version <= 6; ++version) {
        SCOPED_TRACE(version);
        KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        writeSection(coder.get(), version, track.get(), 3, 8, tempo, start);
        KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(static_cast<QVBarTimeDefinition*>((new QVBarTimeDefinition)->_initNewObject()));
        s->initWithCoder(coder.get());
        // All values must be used up; a leftover means that the reader took the layout of another
        // version.
        EXPECT_EQ(coder->position, coder->values.size());
        EXPECT_FALSE(coder->cancelled);
        EXPECT_EQ(s->getTimeTrack(), version >= 3 ? track.get() : nullptr);
        EXPECT_EQ(s->getSignatureNum(), 3);
        EXPECT_EQ(s->getSignatureDenom(), 8);
        EXPECT_EQ(s->hasTriplets(), version >= 5);
        double expectedTempo = version >= 4 ? tempo : double(float(tempo));
        EXPECT_EQ(s->getTempo(), expectedTempo);
        EXPECT_EQ(s->getExternalTime(), version >= 4 ? start : double(float(start)));
        // Versions 0 and 1 have no anchor to read, and it comes out as 0.
        double anchor = version >= 4 ? start + 1 : version >= 2 ? double(float(start + 1)) : 0;
        EXPECT_EQ(s->getExternalTimeAnchor(), anchor);
        // The previous values aren't in the archive. They must start out equal to the ones just
        // read.
        EXPECT_EQ(s->getPrevExternalTime(), s->getExternalTime());
        EXPECT_EQ(s->getPrevExternalTimeAnchor(), anchor);
        EXPECT_EQ(s->isNewDefinitionSequenceStart(), version >= 3);
    }
}

TEST_F(BarTimeDefinitionTest, CurrentArchiveRoundTripsWithItsBeats)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    QVBarTimeDefinition* s = track->getFirstTimeDefinition();
    // This section belongs to the track, so it isn't adopted here, unlike the copy below.
    s->initWith(7, 16, 99.5, -3.25);
    KTRef<KTStorage> beats = KTRef<KTStorage>::adopt(beatsStorage({0, 0.1, 0.25}));
    s->setIndividualBeats(beats.get());
    KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
    s->encodeWithCoder(coder.get());
    // Needed before reading: version 6 is the one whose layout ends with the individual beats.
    coder->setVersionForClassname(KTSTR("QVBarTimeDefinition"), 6);
    KTRef<QVBarTimeDefinition> copy = KTRef<QVBarTimeDefinition>::adopt(static_cast<QVBarTimeDefinition*>((new QVBarTimeDefinition)->_initNewObject()));
    copy->initWithCoder(coder.get());
    EXPECT_EQ(copy->getSignatureNum(), 7);
    EXPECT_EQ(copy->getSignatureDenom(), 16);
    EXPECT_EQ(copy->getTempo(), 99.5);
    EXPECT_EQ(copy->getExternalTime(), -3.25);
    EXPECT_TRUE(copy->isNewDefinitionSequenceStart());
    // Compares pointers, not contents: this coder hands back the very object that was encoded.
    EXPECT_EQ(copy->getIndividualBeats(), beats.get());
}

TEST_F(BarTimeDefinitionTest, DamagedSectionsAreRefusedInsteadOfDividingByZero)
{
    struct Case {
        const char* what;
        int num, denom;
        double tempo;
    };
    // Each row breaks one rule and leaves the other fields valid. 2^20 is beyond the 1000 allowed,
    // 3 is no power of two, and 128 is shorter than a sixty-fourth. NaN compares false with
    // everything, so a check for "too small or too large" would let it pass; the range test has to
    // ask whether the tempo lies inside.
    const Case cases[] = {
        {"numerator 0", 0, 4, 120},
        {"numerator 2^20", 1 << 20, 4, 120},
        {"denominator 0", 4, 0, 120},
        {"denominator 3", 4, 3, 120},
        {"denominator 128", 4, 128, 120},
        {"tempo 0", 4, 4, 0},
        {"tempo 2000", 4, 4, 2000},
        {"tempo NaN", 4, 4, std::nan("")},
    };
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    for (const Case& c : cases) {
        KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        writeSection(coder.get(), 6, track.get(), c.num, c.denom, c.tempo, 0);
        KTRef<QVBarTimeDefinition> s = KTRef<QVBarTimeDefinition>::adopt(static_cast<QVBarTimeDefinition*>((new QVBarTimeDefinition)->_initNewObject()));
        s->initWithCoder(coder.get());
        EXPECT_TRUE(coder->cancelled) << c.what;
        // Cancelling doesn't stop the object from being used, so even a refused section must be
        // left with a signature and tempo that can be divided by.
        EXPECT_TRUE(std::isfinite(s->getBarDuration())) << c.what;
        EXPECT_GT(s->getQuantaPerBar(), 0) << c.what;
    }
}

} // namespace
