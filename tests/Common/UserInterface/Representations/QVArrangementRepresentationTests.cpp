// The arrangement's track representations over a recorded phrase: which
// notes each shows, the band geometry of the arrangement view, the note
// height from the peak energies, the note shapes' place by pitch in the band,
// the update of the pitch range, and the looks' colours (probes).
#include "Graphics/KTGraphicsTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"
#include "ScoreTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/QVArrangementNoteRep.h"
#include "Common/UserInterface/Representations/TZColorTable.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using scoretest::TestArrangementView;

// Compares exactly, without a tolerance, so it suits rectangles that should be the very same
// values and not ones computed along different paths.
bool reptestSameRectOrPrint(_KTRect a, _KTRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

KTNumber* repType(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

// Sets up a view of fixed geometry: 600 by 400, 100 pixels a second, content starting at x = 20.
// The pixel numbers in the tests below rest on these values, so changing one here moves the
// expected positions and widths.
class ArrangementTrackTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        // The default preferences are dropped before the path is changed, so that the next ones
        // are set up for the test's own folder. TearDown drops them again, which also discards the
        // note lightness that one of the look tests sets.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(path("prefs").c_str()));
        view = KTRef<TestArrangementView>::adopt(KTNewObject<TestArrangementView>());
        view->setFrame(KTMakeRect(0, 0, 600, 400));
        // Without this the view could resize itself as tracks are added, and the frame set above
        // would no longer hold.
        view->setAutosizeToRepresentations(false);
        view->setPixPerSecond(100);
        view->setContentAnchor(KTMakePoint(20, 0));
    }
    void TearDown() override
    {
        // Tracks are disposed while the view still exists, and then released. A representation
        // made outside addTrack() is not in this list, so its test has to dispose of it.
        for (auto& rep : tracks)
            rep->disposeRepresentation();
        tracks.clear();
        view = KTRef<TestArrangementView>();
        KTPreferences::_resetDefaultPreferences();
        KTGraphicsContext::rollbackToFocusIndex(0);
        WaveSegmentTest::TearDown();
    }

    // A melody of three recorded notes (1 s, 1 s, 0.8 s) at the given
    // pitches, of a steady envelope of 0.25 and each of peak energy 0.25.
    QVMelody* makePhrase(std::vector<float> cents, bool detected = true)
    {
        // The list must hold at least three pitches, as they are indexed without a check. Each
        // note starts where the one before ends, at 1.1 and 2.1 s, so neighbouring shapes touch.
        // With detected false the wave counts as having no detected notes, and the pitches no
        // longer place the shapes.
        AnalysedWave* wave = makeWave(3.0, detected);
        fillTable(wave->origEnvelope(), [](int) { return 0.25f; });
        addNote(wave, 0.1, 0.15, 1.1, cents[0]);
        addNote(wave, 1.1, 1.15, 2.1, cents[1]);
        addNote(wave, 2.1, 2.15, 2.9, cents[2]);
        QVWaveSegment* segment = makeSegmentInMelody(wave);
        QVMelody* melody = segment->getMelody();
        for (int i = 0; i < 3; ++i)
            melody->noteAt(i)->setMaximumEnergy(0.25f, 0);
        return melody;
    }
    // A track of the view showing the melody's notes with the type.
    QVArrangementMelodyRep* addTrack(QVMelody* melody, int typeNumber = QVArrangementNoteRepType)
    {
        KTRef<QVArrangementMelodyRep> rep = KTRef<QVArrangementMelodyRep>::adopt(KTNewObject<QVArrangementMelodyRep>());
        melody->addRepresentation(rep.get());
        view->addRepresentation(rep.get());
        // Bands are stacked by this list. A representation that is not in it gets the origin 0, as
        // the stranger in the band test shows.
        view->getTrackOrderList()->addObject(rep.get());
        // Comes last because making the note shapes asks the view for its note height, so the
        // track must already belong to the melody and the view. For the same reason peak energies
        // are set before addTrack() is called.
        rep->addSubRepresentationsOfType(repType(typeNumber));
        // The list keeps a reference, so the plain pointer returned here stays valid until
        // TearDown.
        tracks.push_back(rep);
        return rep.get();
    }
    static QVArrangementNoteRep* noteRep(QVArrangementMelodyRep* track, int index)
    {
        // The cast is unchecked, so this is for tracks filled with the default type; the index
        // follows the order of the notes in the melody.
        return static_cast<QVArrangementNoteRep*>(track->getSubRepresentations()->getObjectAtIndex(index));
    }

    KTRef<TestArrangementView> view;
    std::vector<KTRef<QVArrangementMelodyRep>> tracks;
};

TEST_F(ArrangementTrackTest, TracksShowAllNotesAsShapesAndOnlySoundingOnesAsScoreNotes)
{
    QVMelody* melody = makePhrase({6000, 6400, 6700});
    melody->noteAt(1)->setMuted(true);
    // This representation joins the melody but no view: which notes are shown depends on the
    // melody alone.
    KTRef<QVArrangementMelodyRep> rep = KTRef<QVArrangementMelodyRep>::adopt(KTNewObject<QVArrangementMelodyRep>());
    melody->addRepresentation(rep.get());
    EXPECT_EQ(rep->getRepresentationType()->getIntValue(), QVArrangementMelodyRepType);
    EXPECT_EQ(rep->_displayedSubItemsForType(repType(QVArrangementNoteRepType))->getCount(), 3);
    KTList* scoreNotes = rep->_displayedSubItemsForType(repType(QVArrangementScoreNoteRepType));
    ASSERT_EQ(scoreNotes->getCount(), 2);
    // The muted middle note is left out and not shown as a gap, so the second entry is the third
    // note.
    EXPECT_EQ(scoreNotes->getObjectAtIndex(1), melody->noteAt(2));
    // A type that a track does not show gives an empty list here and a null subrepresentation
    // further down, while a null type gives a null list and a log message.
    EXPECT_EQ(rep->_displayedSubItemsForType(repType(QVScoreNoteRepType))->getCount(), 0);
    // The new representation is handed over with its reference, so it is adopted and not retained
    // once more.
    KTRef<TZDisplayRep> shape = KTRef<TZDisplayRep>::adopt(rep->_newSubrepForType(repType(QVArrangementNoteRepType)));
    KTRef<TZDisplayRep> score = KTRef<TZDisplayRep>::adopt(rep->_newSubrepForType(repType(QVArrangementScoreNoteRepType)));
    EXPECT_EQ(shape->getRepresentationType()->getIntValue(), QVArrangementNoteRepType);
    EXPECT_EQ(score->getRepresentationType()->getIntValue(), QVArrangementScoreNoteRepType);
    EXPECT_EQ(rep->_newSubrepForType(repType(QVScoreNoteRepType)), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(rep->_displayedSubItemsForType(nullptr), nullptr);
        EXPECT_TRUE(log.contains("repType does not exist!!"));
    }
    // The start values cannot be a result, so an output left unwritten would fail the checks.
    float average = -1, maximum = -1;
    rep->getNoteAmplitudes(&average, &maximum);
    EXPECT_FLOAT_EQ(average, 0.25f);
    EXPECT_FLOAT_EQ(maximum, 0.25f);
    rep->disposeRepresentation();
}

TEST_F(ArrangementTrackTest, BandsStackByTheirHeightFactorsAndNeverGetLowerThan41Pixels)
{
    // Odd heights go up to the next even one and are then held between 41 and 200: 41 becomes 42,
    // and 201 becomes 202 and is cut to 200. The lower limit is itself odd and stays so: 40 gives
    // 41, not 42.
    struct Case {
        int set, normalised;
    } heights[] = {{80, 80}, {41, 42}, {201, 200}, {40, 41}, {7, 41}, {500, 200}};
    for (const Case& c : heights) {
        view->setTrackHeightValue(c.set);
        EXPECT_EQ(view->getTrackHeight(), c.normalised) << c.set;
    }
    // The loop leaves the height at 200, so it is set back to the 80 that the sums below start
    // from.
    view->setTrackHeightValue(80);
    QVArrangementMelodyRep* a = addTrack(makePhrase({6000, 6400, 6700}));
    QVArrangementMelodyRep* b = addTrack(makePhrase({6000, 6400, 6700}));
    QVArrangementMelodyRep* c = addTrack(makePhrase({6000, 6400, 6700}));
    // The offset is kept as a factor of the view's height: (80 + 40) / 80 = 1.5. The third band
    // therefore starts at 80 + 120 = 200.
    b->offsetTrackHeightBy(40);
    EXPECT_FLOAT_EQ(b->getTrackHeightFactor(), 1.5f);
    EXPECT_EQ(b->getTrackHeight(), 120);
    EXPECT_EQ(a->getVerticalOrigin(), 0);
    EXPECT_EQ(b->getVerticalOrigin(), 80);
    EXPECT_EQ(c->getVerticalOrigin(), 200);
    KTRef<QVArrangementMelodyRep> stranger = KTRef<QVArrangementMelodyRep>::adopt(KTNewObject<QVArrangementMelodyRep>());
    EXPECT_EQ(view->getTrackOriginFor(stranger.get(), true), 0);

    // 80 - 1000 is far below zero, so the track stops at the minimum of 41, and the band below
    // moves up to that origin.
    a->offsetTrackHeightBy(-1000);
    EXPECT_EQ(a->getTrackHeight(), 41);
    EXPECT_EQ(b->getVerticalOrigin(), 41);
    // A track's height is its factor times the view's track height, so without a view there is
    // nothing to scale.
    EXPECT_EQ(stranger->getTrackHeight(), 0) << "outside a view";
}

TEST_F(ArrangementTrackTest, TheNoteHeightFollowsThePeakEnergiesBeyondTenPercent)
{
    // With no notes to measure, the height starts at 1.
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 1.0f);
    QVMelody* melody = makePhrase({6000, 6400, 6700});
    // Adding the note shapes asks the view: 0.5 / 0.25.
    addTrack(melody);
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 2.0f);
    // A mean of 0.24 would give 2.083: within 10 %, ignored.
    for (int i = 0; i < 3; ++i)
        melody->noteAt(i)->setMaximumEnergy(0.24f, 0);
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 2.0f);
    // A loud peak caps the scale at 1.2 / peak.
    melody->noteAt(0)->setMaximumEnergy(2.0f, 0);
    view->calcNoteHeight();
    // The cap is 1.2 / 2.0 = 0.6. The plain mean of 2.0, 0.24 and 0.24 is about 0.827 and would
    // give about 0.605, so the cap is the smaller one, and the step down from 2.0 is far beyond
    // ten percent.
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 0.6f);
    // Next to silence the candidate is 1.
    for (int i = 0; i < 3; ++i)
        melody->noteAt(i)->setMaximumEnergy(0.00001f, 0);
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 1.0f);
}

TEST_F(ArrangementTrackTest, NoteShapesSitByPitchInTheBand)
{
    // Range 700 cents in an 80-pixel band: usable 74, band
    // floor(74 / 8^0.3) = 39; note height 2, so the envelope scale is
    // 39 * 0.4 * 2 = 31.2 and the shapes 2 * floor(0.25 * 31.2 + 0.5) + 2 = 18
    // high; top = floor(80 - 3 - 19.5) - floor(35 * (p - 6000) / 700 + 0.5) - 9.
    QVMelody* melody = makePhrase({6000, 6400, 6700});
    QVArrangementMelodyRep* track = addTrack(melody);
    ASSERT_EQ(track->getSubRepresentations()->getCount(), 3);
    // For the middle note: floor(57.5) = 57, less floor(35 * 400 / 700 + 0.5) = 20, less 9 for
    // half the height, gives 28. The 35 is what the band of 39 leaves of the usable 74.
    const float tops[] = {48, 28, 13};
    for (int i = 0; i < 3; ++i) {
        QVArrangementNoteRep* rep = noteRep(track, i);
        const _KTRect r = rep->getAppearanceRect();
        EXPECT_EQ(r.y, tops[i]) << i;
        EXPECT_EQ(r.height, 18) << i;
        // The scale comes from the band and the note height and not from the pitch, so it is the
        // same for all three notes.
        EXPECT_FLOAT_EQ(rep->getEnvelopeScale(), 31.2f) << i;
        EXPECT_TRUE(reptestSameRectOrPrint(rep->getSelectionRect(), r)) << i;
        // The background reaches one pixel beyond the shape on each side, hence x - 1 and a height
        // larger by 2.
        const _KTRect background = rep->getNewBackgroundRect();
        EXPECT_EQ(background.x, r.x - 1);
        EXPECT_EQ(background.height, r.height + 2);
    }
    // Notes follow each other: one note's right edge is the next one's left.
    const _KTRect first = noteRep(track, 0)->getAppearanceRect();
    const _KTRect second = noteRep(track, 1)->getAppearanceRect();
    // Neighbours share one pixel column. A second is 100 pixels, and counting both border columns
    // makes the width 101, give or take a pixel of rounding.
    EXPECT_EQ(first.x + first.width - 1, second.x);
    EXPECT_NEAR(first.width, 101, 1);

    // A second track below starts 80 pixels further down.
    QVArrangementMelodyRep* below = addTrack(makePhrase({6000, 6400, 6700}));
    EXPECT_EQ(noteRep(below, 0)->getAppearanceRect().y, 80 + 48);
}

TEST_F(ArrangementTrackTest, WithoutDetectedNotesEveryNoteIsCentred)
{
    // Band 80 - 12 = 68: scale 68 * 0.4 * 2 = 54.4, height 2 * 14 + 2 = 30.
    QVArrangementMelodyRep* track = addTrack(makePhrase({6000, 6400, 6700}, false));
    EXPECT_FALSE(track->wantsToShowPitch());
    for (int i = 0; i < 3; ++i) {
        const _KTRect r = noteRep(track, i)->getAppearanceRect();
        // The band's middle is 40 and half the height is 15, so each top is 25 whatever the pitch.
        // The height comes from floor(0.25 * 54.4 + 0.5) = 14.
        EXPECT_EQ(r.y, 40 - 15) << i;
        EXPECT_EQ(r.height, 30) << i;
    }
}

TEST_F(ArrangementTrackTest, ANoteFarOutsideTheRangeReLaysTheTrackOnce)
{
    QVMelody* melody = makePhrase({6000, 6400, 6700});
    QVArrangementMelodyRep* track = addTrack(melody);
    // Each rectangle is asked for once, so that all three notes are laid out and the invalid bits
    // checked later stem from the pitch change.
    for (int i = 0; i < 3; ++i)
        noteRep(track, i)->getAppearanceRect();
    EXPECT_EQ(melody->maxNotePitch(), 6700);

    // The middle note goes 700 cents above the known maximum.
    melody->noteAt(1)->setPitchOffset(1000);
    // 6400 + 1000 = 7400 cents, which widens the range from 700 to 7400 - 6000 = 1400.
    QVArrangementNoteRep* moved = noteRep(track, 1);
    // The position alone is marked invalid, and on the moved note alone. The wider range is
    // noticed when its rectangle is asked for next, and that query updates the melody's maximum
    // and marks the other notes.
    moved->invalidate(TZInvalidPosition, TZInvalidateRegister);
    // Range now 1400: band floor(74 / 15^0.3) = 32, scale 32 * 0.4 * 2 =
    // 25.6, height 2 * 6 + 2 = 14; top of the highest note
    // floor(80 - 3 - 16) - floor(42 * 1400 / 1400 + 0.5) - 7 = 12.
    EXPECT_EQ(moved->getAppearanceRect().y, 12);
    EXPECT_EQ(moved->getAppearanceRect().height, 14);
    EXPECT_EQ(melody->maxNotePitch(), 7400);
    // The other notes are re-laid with the new range at their next query.
    EXPECT_NE(noteRep(track, 0)->getInvalidMask() & TZInvalidShape, 0);
    EXPECT_NE(noteRep(track, 2)->getInvalidMask() & TZInvalidShape, 0);
    EXPECT_EQ(moved->getInvalidMask() & (TZInvalidShape | TZInvalidPosition), 0) << "the moved note is laid out once";
    // This query lays out the lowest note: its top is 61 - 0 - 7 = 54, and adding half its height
    // gives 61 again.
    const _KTRect lowest = noteRep(track, 0)->getAppearanceRect();
    EXPECT_EQ(lowest.y + lowest.height / 2, 80 - 3 - 16) << "the lowest note sits at the band's bottom";
    // Nothing is left to recompute.
    const float again = moved->getAppearanceRect().y;
    EXPECT_EQ(again, 12);
    EXPECT_EQ(noteRep(track, 0)->getInvalidMask() & TZInvalidShape, 0);
    // Laying out the last note must not mark the moved one again, or the notes would keep
    // invalidating each other with each query; the check below relies on this query coming first.
    EXPECT_EQ(noteRep(track, 2)->getAppearanceRect().height, 14);
    EXPECT_EQ(moved->getInvalidMask() & TZInvalidShape, 0) << "no second re-layout";
}

// Reads a pixel of the note shape's centre drawn in a look.
class ArrangementLookTest : public ArrangementTrackTest {
protected:
    struct Rgb {
        int r, g, b;
    };
    Rgb tableColour(int index)
    {
        float red, green, blue;
        // The table gives components from 0 to 1. They are rounded to 0 to 255 so that they can be
        // compared with pixels.
        QVAppearance::si()->getNoteColorTable()->getRGB(index, &red, &green, &blue);
        return {int(std::lround(red * 255)), int(std::lround(green * 255)), int(std::lround(blue * 255))};
    }
    // The look is passed as a pointer to a drawing method, so one probe serves them all. The shape
    // is drawn at (10, 10) and not at its place in the view, so the centre is 10 plus half the
    // width and half the height.
    Rgb centreOf(QVArrangementNoteRep* rep, void (QVArrangementNoteRep::*look)(_KTPoint))
    {
        // The target has to exist before the look is called, as it receives the drawing. At 300 by
        // 100 it has room for a note about 101 wide and 18 high.
        ImageTarget target{300, 100};
        const _KTRect r = rep->getAppearanceRect();
        (rep->*look)(KTMakePoint(10, 10));
        const PlatformPixel p = target.pixel(10 + int(r.width / 2), 10 + int(r.height / 2));
        return {p.red, p.green, p.blue};
    }
    static void expectColour(Rgb actual, Rgb expected, const std::string& what)
    {
        EXPECT_NEAR(actual.r, expected.r, 1) << what;
        EXPECT_NEAR(actual.g, expected.g, 1) << what;
        EXPECT_NEAR(actual.b, expected.b, 1) << what;
    }
};

TEST_F(ArrangementLookTest, EachLookSpansItsColourRange)
{
    // Nine layers in an 80-pixel band: the centre shows the innermost layer,
    // entry floor((start + range * 8 / 9) * 100).
    QVArrangementMelodyRep* track = addTrack(makePhrase({6000, 6400, 6700}));
    struct Case {
        void (QVArrangementNoteRep::*look)(_KTPoint);
        int entry;
        const char* name;
    } cases[] = {
        {&QVArrangementNoteRep::drawUnselectedImageAtPoint, 96, "unselected, 0.72 to 1"},
        {&QVArrangementNoteRep::drawMelodySelectedImageAtPoint, 88, "melody selected, 0 to 1"},
        {&QVArrangementNoteRep::drawNoteSelectedImageAtPoint, 44, "note selected, 0 to 0.5"},
    };
    for (const Case& c : cases) {
        QVArrangementNoteRep* rep = noteRep(track, 0);
        // Dropping the envelope makes the note build its picture anew, so no earlier drawing is
        // probed.
        rep->invalidateEnvelope();
        expectColour(centreOf(rep, c.look), tableColour(c.entry), c.name);
    }
    // The preference moves the unselected range: 0.8 * 0.5 = 0.4 gives
    // floor((0.4 + 0.6 * 8 / 9) * 100) = 93; past 1 the table's last entry.
    struct Lightness {
        float preference;
        int entry;
    } lightnesses[] = {{0.5f, 93}, {1.3f, 99}};
    // For 1.3 the start is 0.8 * 1.3 = 1.04. The computed entry would be 100, one past the end, so
    // it is held at 99.
    for (const Lightness& l : lightnesses) {
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithFloatValue(l.preference), KTSTR("QVUnselectedNoteLightness"));
        QVArrangementNoteRep* rep = noteRep(track, 1);
        rep->invalidateEnvelope();
        expectColour(centreOf(rep, &QVArrangementNoteRep::drawUnselectedImageAtPoint), tableColour(l.entry),
            "lightness " + std::to_string(l.preference));
    }
}

TEST_F(ArrangementLookTest, TheOutlineIsDrawnAloneAndCached)
{
    QVArrangementMelodyRep* track = addTrack(makePhrase({6000, 6400, 6700}));
    QVArrangementNoteRep* rep = noteRep(track, 2);
    ImageTarget target{300, 100};
    const _KTRect r = rep->getAppearanceRect();
    rep->drawOutlineImageAtPoint(KTMakePoint(10, 10));
    EXPECT_FALSE(target.isPainted(10 + int(r.width / 2), 10 + int(r.height / 2))) << "not filled";
    int painted = 0;
    // The whole centre column is counted and not just the note's own rows, so the edges are found
    // wherever the outline puts them.
    for (int y = 0; y < 100; ++y)
        painted += target.isPainted(10 + int(r.width / 2), y) ? 1 : 0;
    EXPECT_GE(painted, 2) << "the upper and lower edges";
    // The envelope has one value for each pixel column of the shape.
    EXPECT_EQ(rep->getDisplayEnvelope().size(), size_t(r.width));
}

} // namespace

namespace {

TEST_F(ArrangementTrackTest, ANoteWithoutRecordingKeepsItsRectangles)
{
    // This melody is built by hand, since makePhrase() would give its notes a wave. The one note
    // has times and a pitch but no recording from which a shape could be drawn.
    QVMelody* melody = KTNewObject<QVMelody>();
    melody->initEmptyWithName(KTSTR("Unrecorded"));
    melodies.push_back(melody);
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    note->initWithValues(0, 0, 1, 6000);
    melody->_insertNoteAtIndex(note.get(), 0);
    QVArrangementMelodyRep* track = addTrack(melody);
    ASSERT_EQ(track->getSubRepresentations()->getCount(), 1);
    QVArrangementNoteRep* rep = noteRep(track, 0);
    // Nothing can be laid out without a recording, so the rectangle stays the zero one it began
    // with, and drawing must cope with that.
    EXPECT_TRUE(reptestSameRectOrPrint(rep->getAppearanceRect(), KTZeroRect));
    ImageTarget target{100, 100};
    rep->draw(KTMakeRect(0, 0, 100, 100));
    // Probing every third pixel in both directions is enough to hit any filled patch of 3 by 3
    // pixels.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3)
            ASSERT_FALSE(target.isPainted(x, y));
}

} // namespace
