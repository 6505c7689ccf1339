// The note editor's note blobs over a recorded phrase: which notes a melody
// shows with each type, the blob's rectangle and its rounding, what a
// position or a shape change keeps, the envelope of muted notes, the pitch
// curve across unvoiced frames, which picture each tool draws, the frames of
// the definition tools and the inner lines of rhythm notes (probes).
#include "Graphics/KTGraphicsTestSupport.h"
#include "MelodyViews/EditorViewTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "Common/Model/Melody/QVRhythmNote.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteQuantRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Builds a three-note recording, hangs a melody representation between that melody and a test
// view, and asks the sub-representations for rectangles, cached pictures, painted pixels and hits.
// makePhrase() sets the wave and segment that xOf() reads, show() creates the root that blob()
// indexes, and TearDown() disposes that root. Expected positions are computed from the view's
// anchor and scales, so a test that changes a scale, tool or anchor has to do so before it reads a
// rectangle, or invalidate the representation afterwards. Pixel checks draw into an ImageTarget
// and read back single points.
KTNumber* noteRepType(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

class EditorNoteRepTest : public WaveSegmentTest {
protected:
    // Fixes the scales the expected numbers rest on: 100 pixels a second, 0.1 pixel a cent and the
    // anchor at (20, 900). Pitch 6000 then lies at y = 900 - 600 = 300 and pitch 6700 at 230, both
    // inside the 600-pixel frame.
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        view = KTRef<hrmvtest::TestEditorView>::adopt(KTNewObject<hrmvtest::TestEditorView>());
        view->setFrame(KTMakeRect(0, 0, 800, 600));
        view->setAutosizeToRepresentations(false);
        view->setPixPerSecond(100);
        view->setPixPerCent(0.1f);
        view->setContentAnchor(KTMakePoint(20, 900));
    }
    void TearDown() override
    {
        // The root is null in a test that never called show() or that cleared it after its last
        // round, hence the check. Disposal comes before the references to root and view are
        // dropped, while both objects still exist.
        if (root)
            root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>();
        view = KTRef<hrmvtest::TestEditorView>();
        // Graphics focus is shared between tests, so it goes back to index 0 before the base class
        // tears down its part.
        KTGraphicsContext::rollbackToFocusIndex(0);
        WaveSegmentTest::TearDown();
    }

    // Three recorded notes (1 s, 1 s, 0.8 s) of a steady analysed envelope of
    // 0.25; each of peak energy 0.25 unless given.
    QVMelody* makePhrase(std::vector<float> energies = {0.25f, 0.25f, 0.25f})
    {
        // The notes adjoin: each end is the next note's start, and each of the three times after
        // the wave is start, anchor, end. The 3 s wave outlasts the last note, which ends at 2.9
        // s.
        wave = makeWave(3.0);
        fillTable(wave->origEnvelope(), [](int) { return 0.25f; });
        addNote(wave, 0.1, 0.15, 1.1, 6000);
        addNote(wave, 1.1, 1.15, 2.1, 6400);
        addNote(wave, 2.1, 2.15, 2.9, 6700);
        segment = makeSegmentInMelody(wave);
        QVMelody* melody = segment->getMelody();
        // Reads three entries whatever the caller passed, so a shorter energies list would be
        // indexed past its end.
        for (int i = 0; i < 3; ++i)
            melody->noteAt(i)->setMaximumEnergy(energies[size_t(i)], 0);
        return melody;
    }
    // Attaches a new root to the melody and to the view before asking for sub-representations,
    // which need both the notes and the scales. An earlier root is only released here, not
    // disposed, so a test that shows several types in turn disposes it and clears the member
    // itself.
    QVEditorMelodyRep* show(QVMelody* melody, int typeNumber = QVEditorNoteRepType)
    {
        root = KTRef<QVEditorMelodyRep>::adopt(KTNewObject<QVEditorMelodyRep>());
        melody->addRepresentation(root.get());
        view->addRepresentation(root.get());
        root->addSubRepresentationsOfType(noteRepType(typeNumber));
        return root.get();
    }
    // The cast is unchecked: use it only after show() with a type whose representations derive
    // from QVEditorNoteRep. The quantize, assignment and formant tests fetch their objects with
    // their own casts instead.
    QVEditorNoteRep* blob(int index) { return static_cast<QVEditorNoteRep*>(root->getSubRepresentations()->getObjectAtIndex(index)); }
    // Maps a time in the recording to a view x through the segment's display time, then 100 pixels
    // a second from the anchor at the default scale. The segment must have been made first.
    float xOf(double sourceTime) { return float(view->getContentAnchor().x + view->getPixPerSecond() * segment->displayExternalTimeForSourceTime(sourceTime)); }

    AnalysedWave* wave = nullptr;
    QVWaveSegment* segment = nullptr;
    KTRef<hrmvtest::TestEditorView> view;
    KTRef<QVEditorMelodyRep> root;
};

TEST_F(EditorNoteRepTest, EachTypeShowsItsNotesWithItsClass)
{
    // The rhythm count is taken from the melody itself, while 7 and 23 stand for types that give a
    // melody representation no children at all.
    QVMelody* melody = makePhrase();
    struct Case {
        int type;
        int count;
        bool rhythm;
    } cases[] = {{QVEditorNoteRepType, 3, false}, {QVEditorRhythmNoteRepType, melody->rhythmNotes()->getCount(), true}, {7, 0, false}, {23, 0, false}};
    for (const Case& c : cases) {
        QVEditorMelodyRep* rep = show(melody, c.type);
        ASSERT_EQ(rep->getSubRepresentations()->getCount(), c.count) << "type " << c.type;
        for (int i = 0; i < c.count; ++i) {
            TZDisplayRep* sub = blob(i);
            // The dynamic_cast tells the two classes apart in both directions: plain blobs must
            // not be rhythm representations, and rhythm ones must be.
            EXPECT_EQ(dynamic_cast<QVEditorRhythmNoteRep*>(sub) != nullptr, c.rhythm) << "type " << c.type;
            EXPECT_EQ(sub->getRepresentationType(), noteRepType(c.type));
        }
        // show() does not dispose the previous root, so each round detaches its own before the
        // next type is shown on the same melody.
        root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>();
    }
    EXPECT_EQ(show(melody)->_newSubrepForType(nullptr), nullptr);
}

TEST_F(EditorNoteRepTest, BlobsSpanTheirTimeAroundTheirPitchAndFollowThePeakAmplitude)
{
    QVEditorMelodyRep* rep = show(makePhrase({0.25f, 0, 0.5f}));
    // Pixels for an amplitude of 1. The product of cent height and note height is held at 1 or
    // more, so the scale cannot fall below 0.4 however far the view is zoomed out.
    const float scale = std::max(1.0f, view->getCentHeight() * view->getNoteHeight()) * 0.4f;
    const float pitches[] = {6000, 6400, 6700};
    const double starts[] = {0.1, 1.1, 2.1}, ends[] = {1.1, 2.1, 2.9};
    const float peaks[] = {0.25f, 0, 0.5f};
    for (int i = 0; i < 3; ++i) {
        QVEditorNoteRep* note = blob(i);
        const _KTRect r = note->getAppearanceRect();
        // floor(x + 0.5) agrees with rounding half away from zero for positive positions; the two
        // part only below zero, which the next test covers.
        const int left = int(std::floor(xOf(starts[i]) + 0.5f));
        EXPECT_EQ(r.x, left) << i;
        // Both edge pixels belong to the blob, hence the + 1: ends that round to pixels 100 apart
        // give a width of 101.
        EXPECT_EQ(r.width, int(std::floor(xOf(ends[i]) + 0.5f)) - left + 1) << i;
        // The rounded amplitude counts once above and once below the centre, on top of a fixed 22
        // pixels. A peak of 0 gives 2 * 0 + 22 = 22.
        const float height = float(2 * int(peaks[i] * scale + 0.5f) + 22);
        EXPECT_EQ(r.height, height) << i;
        // The centre row is a whole pixel: 900 - 0.1 * 6400 = 260 for the second note and 230 for
        // the third.
        EXPECT_FLOAT_EQ(r.y + r.height / 2, int(900 - 0.1f * pitches[i] + 0.5f)) << i;
        EXPECT_FLOAT_EQ(note->getAmplitudeScale(), scale);
    }
    EXPECT_EQ(blob(1)->getAppearanceRect().height, 22) << "no amplitude: the bare minimum";
    EXPECT_TRUE(sameRect(blob(0)->getSelectionRect(), blob(0)->getAppearanceRect()));
    const _KTRect r = blob(0)->getAppearanceRect();
    // The background to be redrawn is the blob grown by one pixel on every side, so two wider and
    // two higher.
    EXPECT_TRUE(sameRect(blob(0)->getNewBackgroundRect(), KTMakeRect(r.x - 1, r.y - 1, r.width + 2, r.height + 2)));
    (void)rep;
}

TEST_F(EditorNoteRepTest, HorizontalAndVerticalRoundingDifferBelowZero)
{
    // With one pixel a cent the anchor below becomes 6000 - 2.5 = 5997.5, which a float holds
    // exactly. A scale of 0.1 could land slightly off the half and hide the rounding rule.
    view->setPixPerCent(1);
    show(makePhrase());
    QVEditorNoteRep* note = blob(0);
    // Put the note's start at x = -2.5 and its centre at y = -2.5 (exact at a pixel a cent).
    const double t0 = segment->displayExternalTimeForSourceTime(0.1);
    // Moving the anchor by hand leaves an already computed rectangle as it was, so the note is
    // invalidated before it is read again.
    view->setContentAnchor(KTMakePoint(float(-2.5 - 100 * t0), view->getCentHeight() * 6000 - 2.5f));
    note->invalidate(TZInvalidAll, TZInvalidateRegister);
    const _KTRect r = note->getAppearanceRect();
    // At -2.5 the two rules differ: half away from zero gives -3, while half up, int-floor of -2.5
    // + 0.5, gives -2. Using one rule for both axes would shift blobs left of or above the origin
    // by a pixel.
    EXPECT_EQ(r.x, -3) << "x rounds half away from zero";
    EXPECT_FLOAT_EQ(r.y + r.height / 2, -2) << "y rounds half up ";
}

TEST_F(EditorNoteRepTest, AShortNoteStillGetsAOnePixelBlob)
{
    // A one-second note now spans 0.4 pixel. When both ends round to the same pixel, right - left
    // is 0 and the inclusive + 1 leaves a width of 1, so the note stays visible.
    view->setPixPerSecond(0.4f);
    show(makePhrase());
    EXPECT_EQ(blob(0)->getAppearanceRect().width, 1);
}

TEST_F(EditorNoteRepTest, APositionChangeKeepsThicknessAndPicturesAShapeChangeRebuildsThem)
{
    QVMelody* melody = makePhrase();
    show(melody);
    QVEditorNoteRep* note = blob(0);
    const float height = note->getAppearanceRect().height;
    {
        // Drawing needs a focused target, and drawing is what fills the cache. The block ends the
        // target before the model is changed.
        ImageTarget target{400, 200};
        note->drawUnselectedImageAtPoint(KTMakePoint(10, 10));
    }
    KTImage* picture = note->getCachedImageOfKind(0);
    ASSERT_NE(picture, nullptr) << "small pictures are cached";
    // The model changes first, and then only the position is invalidated: the old height, picture
    // and envelope must all survive although the new peak would ask for a thicker blob.
    melody->noteAt(0)->setMaximumEnergy(0.5f, 0);
    note->invalidate(TZInvalidPosition, TZInvalidateRegister);
    EXPECT_EQ(note->getAppearanceRect().height, height);
    EXPECT_EQ(note->getCachedImageOfKind(0), picture);
    EXPECT_FALSE(note->getDisplayEnvelope().empty());
    // Now the shape is given up as well. Reading the rectangle gives the greater height from the
    // peak of 0.5, but does not bring back the picture or the envelope; those stay empty until
    // something draws or asks for them.
    note->invalidate(TZInvalidShape, TZInvalidateRegister);
    EXPECT_GT(note->getAppearanceRect().height, height);
    EXPECT_EQ(note->getCachedImageOfKind(0), nullptr);
    EXPECT_TRUE(note->getDisplayEnvelope().empty());
}

TEST_F(EditorNoteRepTest, AMutedNoteShowsItsAnalysedEnvelopeScaledByItsAmplitude)
{
    QVMelody* melody = makePhrase();
    // Amplitude and mute are set before show(), so no envelope made from the earlier state can be
    // left over.
    melody->noteAt(1)->setAmplitude(0.5f);
    melody->noteAt(1)->setMuted(true);
    show(melody);
    struct Case {
        int index;
        float factor;
    } cases[] = {{0, 1.0f}, {1, 0.5f}};
    for (const Case& c : cases) {
        QVEditorNoteRep* note = blob(c.index);
        // The rectangle is asked for before the envelope, which holds one value for each pixel
        // column of its width.
        note->getAppearanceRect();
        note->makeDisplayEnvelopeIfNeeded();
        const std::vector<float>& envelope = note->getDisplayEnvelope();
        ASSERT_EQ(envelope.size(), size_t(note->getAppearanceRect().width));
        // Samples every seventh column and leaves out the first and last, where the ends of the
        // note may differ from the steady middle. For the muted note the expected value is 0.25 *
        // 0.5 = 0.125 times the scale, so muting does not flatten it to zero.
        for (size_t i = 1; i + 1 < envelope.size(); i += 7)
            EXPECT_NEAR(envelope[i], 0.25f * note->getAmplitudeScale() * c.factor, 1e-3f) << "note " << c.index << " column " << i;
    }
}

TEST_F(EditorNoteRepTest, UnvoicedFramesBreakThePitchCurve)
{
    // The tonality table belongs to the wave that makePhrase() creates, so it can be filled only
    // after this call. Frame 176 is 0.4 * 441 rounded down and 265 is 0.6 * 441 rounded up. Frame
    // 915 is at about 2.07 s, just before the last note starts at 2.1 s, so the second note loses
    // only its tail and keeps a single stroke.
    makePhrase();
    // Frames 441 a second: no tonality from 0.4 s to 0.6 s, and none at all in the last note.
    fillTable(wave->origTonality(), [](int k) { return (k >= 176 && k < 265) || k >= 915 ? 0.0f : 0.9f; });
    show(segment->getMelody());
    // The curve is wanted here with the melody selected and tool mode 6; the assertion below stops
    // the test if that combination no longer asks for it, since the stroke counts would then mean
    // nothing.
    root->setSelected(true);
    view->setToolMode(6);
    ASSERT_TRUE(root->wantsToShowPitchCurve());
    struct Case {
        int index;
        int strokes;
    } cases[] = {{0, 2}, {1, 1}, {2, 0}};
    for (const Case& c : cases) {
        QVEditorNoteRep* note = blob(c.index);
        // Marks the curve as stale, after which asking for the background rectangle rebuilds it;
        // the rectangle's value is not needed here.
        note->invalidatePitchCurve();
        note->getNewBackgroundRect();
        ASSERT_TRUE(note->isPitchCurveValid()) << c.index;
        const PlatformPath& path = note->getPitchCurvePath()->getPlatformPath();
        int moves = 0;
        // Each MoveTo begins a separate stroke. The first note has voiced stretches on both sides
        // of the gap and so two strokes, the second has one, and the wholly unvoiced last note has
        // none.
        for (int e = 0; e < path.getElementCount(); ++e) {
            const PlatformPath::Element& element = path.getElement(e);
            moves += element.type == PlatformPath::ElementType::MoveTo ? 1 : 0;
            // A Close element has no point of its own to compare, so it is left out of the height
            // check. Both voiced notes are held to the same height although their pitches are 6000
            // and 6400: the curve follows the sounding pitch, not the note's row.
            if (element.type != PlatformPath::ElementType::Close) {
                EXPECT_NEAR(element.y[0], -6903.9 * 0.1, 0.5) << "the output pitch, above the anchor";
            }
        }
        EXPECT_EQ(moves, c.strokes) << c.index;
    }
    // The bounds' y counts from the anchor, -690 for a curve at about -690.4, while their x is
    // compared directly with the blob's x in the view.
    const _KTRect bounds = blob(0)->getPitchCurveBounds();
    EXPECT_EQ(bounds.y, -690);
    EXPECT_EQ(bounds.x, blob(0)->getAppearanceRect().x);
}

TEST_F(EditorNoteRepTest, InPitchCentreCorrectionTheBlobIsHitOnePixelFurther)
{
    show(makePhrase());
    QVEditorNoteRep* note = blob(0);
    const _KTRect r = note->getAppearanceRect();
    // Half a pixel outside the blob: inside an area grown by one pixel, outside one that ends at
    // the blob's own edge.
    const _KTPoint justLeft = KTMakePoint(r.x - 0.5f, r.y + r.height / 2);
    struct Case {
        int tool;
        bool hit;
    } cases[] = {{QVCorrectPitchCenterTool, true}, {0, false}};
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        ImageTarget target{800, 600};
        // The background rectangle is brought up to date for the new tool before drawing, and the
        // hit is tested after that.
        note->getNewBackgroundRect();
        note->draw(KTMakeRect(0, 0, 800, 600));
        EXPECT_EQ(root->getRepresentationAtPoint(justLeft) == note, c.hit) << "tool " << c.tool;
    }
}

TEST_F(EditorNoteRepTest, EachToolDrawsItsPictures)
{
    show(makePhrase());
    // Lists for each tool and selection exactly which pictures a draw may leave in the cache. The
    // definition tool caches the melody-selected picture even when the note itself is selected.
    struct Case {
        int tool;
        bool noteSelected, melodySelected;
        std::vector<int> cached; // 0 unselected, 1 melody, 2 note, 3 outline
        const char* name;
    } cases[] = {
        {0, false, false, {0}, "plain"},
        {0, true, true, {2}, "selected"},
        {0, false, true, {1}, "its melody selected"},
        {QVAssignScoreNoteTool, true, true, {3}, "score-note assignment: the outline"},
        {QVEditQuantizeTool, true, true, {1, 2}, "quantize: two pictures"},
        {QVEditQuantizeTool, false, false, {0}, "quantize, unselected twice"},
        {QVCorrectDefinitionTool, true, true, {1}, "pale notes"},
    };
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        // Selection from the previous case is cleared first, then the melody's state is set, and
        // the note is selected last and only where the case asks for it.
        root->deselectAllSubRepresentations();
        root->setSelected(c.melodySelected);
        QVEditorNoteRep* note = blob(1);
        if (c.noteSelected)
            root->selectSubRepresentation(note);
        // Empties the picture cache, so whatever is found after the draw was made by this case and
        // not by an earlier one.
        note->invalidate(TZInvalidShape, TZInvalidateRegister);
        note->getNewBackgroundRect();
        ImageTarget target{800, 600};
        note->draw(KTMakeRect(0, 0, 800, 600));
        // Goes through every kind, so a picture drawn without need fails just as a missing one
        // does.
        for (int kind = 0; kind < 4; ++kind) {
            const bool expected = std::find(c.cached.begin(), c.cached.end(), kind) != c.cached.end();
            EXPECT_EQ(note->getCachedImageOfKind(kind) != nullptr, expected) << c.name << ", picture " << kind;
        }
        const _KTRect r = note->getAppearanceRect();
        // Probes one pixel below the blob's centre. The score-note tool is exempt because it draws
        // only the outline, which need not cover that point.
        EXPECT_TRUE(target.isPainted(int(r.x + r.width / 2), int(r.y + r.height / 2 + 1)) || c.tool == QVAssignScoreNoteTool) << c.name;
    }
}

TEST_F(EditorNoteRepTest, DefinitionToolsFrameSilenceRedAndNoiseBlue)
{
    QVMelody* melody = makePhrase();
    // Note type 1 is framed in red and type 2 in blue; both are set before the blobs exist.
    melody->noteAt(0)->setNoteType(1);
    melody->noteAt(1)->setNoteType(2);
    show(melody);
    view->setToolMode(QVCorrectDefinitionTool);
    struct Case {
        int index;
        int red, blue;
    } cases[] = {{0, 255, 0}, {1, 0, 255}};
    for (const Case& c : cases) {
        QVEditorNoteRep* note = blob(c.index);
        note->getNewBackgroundRect();
        ImageTarget target{800, 600};
        note->draw(KTMakeRect(0, 0, 800, 600));
        const _KTRect r = note->getAppearanceRect();
        // Reads the middle of the blob's top row, where a frame must show. Exact channel values
        // are compared, so a blended or half-transparent edge would fail.
        const PlatformPixel edge = target.pixel(int(r.x + r.width / 2), int(r.y));
        EXPECT_EQ(edge.red, c.red) << c.index;
        EXPECT_EQ(edge.blue, c.blue) << c.index;
        EXPECT_EQ(edge.green, 0) << c.index;
    }
    // The same silent note is drawn again on a fresh target without being invalidated, so the
    // frame has to depend on the current tool and not on anything kept from the earlier draw.
    view->setToolMode(0);
    QVEditorNoteRep* note = blob(0);
    ImageTarget target{800, 600};
    note->draw(KTMakeRect(0, 0, 800, 600));
    const _KTRect r = note->getAppearanceRect();
    EXPECT_FALSE(target.pixel(int(r.x + r.width / 2), int(r.y)).red == 255 && target.pixel(int(r.x + r.width / 2), int(r.y)).green == 0)
        << "no frame outside the definition tools";
}

TEST_F(EditorNoteRepTest, RhythmNotesMarkWhereEachInnerNoteStarts)
{
    QVMelody* melody = makePhrase();
    show(melody, QVEditorRhythmNoteRepType);
    QVEditorNoteRep* rep = blob(0);
    // The list ends at the null pointer, which must stay the last argument.
    KTList* notes = KTList::createWithObjects(melody->noteAt(0), melody->noteAt(1), nullptr);
    KTRef<QVRhythmNote> group = KTRef<QVRhythmNote>::retain(QVRhythmNote::createWithMelodyNotes(notes));
    // Shown alone: the group of the first two notes, 2 s at 100 px a second.
    KTRef<QVEditorRhythmNoteRep> shown = KTRef<QVEditorRhythmNoteRep>::adopt(KTNewObject<QVEditorRhythmNoteRep>());
    // The group is the item shown and the root its parent; the representation needs both before
    // its rectangle can be computed.
    group->addRepresentation(shown.get());
    root->addSubRepresentation(shown.get());
    const _KTRect r = shown->getAppearanceRect();
    const int n = int(r.width);
    // Guards the probes: the group must be wide enough for a point 20 pixels left of the line to
    // lie well inside the blob.
    ASSERT_GT(n, 150);
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(r.width, r.height), 32, true, nullptr);
    shown->_drawImage(image.get(), 0, 0.5f, false, true);
    // Without glow the inside stays empty but for the inner note's line.
    const int column = int(1.0 / 2.0 * n + 0.5);
    const int mid = int(r.height / 2);
    ImageTarget target{int(r.width) + 20, int(r.height) + 20};
    image->drawAtPoint(KTMakePoint(0, 0));
    EXPECT_TRUE(target.isPainted(column, mid + 3));
    EXPECT_FALSE(target.isPainted(column - 20, mid + 3));
    shown->disposeRepresentation();
    (void)rep;
}

TEST_F(EditorNoteRepTest, RhythmNoteBlobsAreDrawnByTheAppearanceAsNoteBlobsAre)
{
    QVMelody* melody = makePhrase();
    show(melody, QVEditorRhythmNoteRepType);
    KTList* notes = KTList::createWithObjects(melody->noteAt(0), melody->noteAt(1), nullptr);
    KTRef<QVRhythmNote> group = KTRef<QVRhythmNote>::retain(QVRhythmNote::createWithMelodyNotes(notes));
    // The group of two notes as a rhythm note, and the same group as a plain
    // note blob: the look the appearance gives a note of that envelope.
    KTRef<QVEditorRhythmNoteRep> rhythm = KTRef<QVEditorRhythmNoteRep>::adopt(KTNewObject<QVEditorRhythmNoteRep>());
    KTRef<QVEditorNoteRep> plain = KTRef<QVEditorNoteRep>::adopt(KTNewObject<QVEditorNoteRep>());
    group->addRepresentation(rhythm.get());
    // One group carries both representations, so any difference between the pictures comes from
    // the class and not from the notes. The rectangles must match first, or a comparison pixel by
    // pixel would be pointless.
    group->addRepresentation(plain.get());
    root->addSubRepresentation(rhythm.get());
    root->addSubRepresentation(plain.get());
    const _KTRect r = rhythm->getAppearanceRect();
    ASSERT_TRUE(sameRect(r, plain->getAppearanceRect()));
    ASSERT_GT(r.width, 150);
    const int inner = int(r.x) + int(1.0 / 2.0 * r.width + 0.5);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "unselected");
        root->deselectAllSubRepresentations();
        // Both are selected together, so the two pictures are compared in the same state.
        if (selected) {
            root->selectSubRepresentation(rhythm.get());
            root->selectSubRepresentation(plain.get());
        }
        ImageTarget drawn{800, 600};
        rhythm->getNewBackgroundRect();
        rhythm->draw(KTMakeRect(0, 0, 800, 600));
        // Focus is given back before the second target takes it. Both surfaces stay alive, as they
        // are read side by side below.
        drawn.gc->unlockFocus();
        ImageTarget expected{800, 600};
        plain->getNewBackgroundRect();
        plain->draw(KTMakeRect(0, 0, 800, 600));
        expected.gc->unlockFocus();
        // The painted count keeps two empty surfaces from passing as equal. The comparison leaves
        // out the last pixel column.
        int painted = 0, differing = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width) - 1; ++x) {
                painted += drawn.isPainted(x, y);
                differing += drawn.surface.getPixel(x, y) != expected.surface.getPixel(x, y);
            }
        EXPECT_GT(painted, 0);
        EXPECT_EQ(differing, 0) << "pixels that differ from the note blob's";
        // No line is drawn where the inner note starts, above the envelope's outline.
        EXPECT_EQ(drawn.surface.getPixel(inner, int(r.y + r.height / 2)), expected.surface.getPixel(inner, int(r.y + r.height / 2)));
    }
    rhythm->disposeRepresentation();
    plain->disposeRepresentation();
}

TEST_F(EditorNoteRepTest, QuantizeTargetsSpanToTheNextNoteAndAreNeverLowerThanASemitone)
{
    // A middling, a silent and a very loud peak cover both branches of the height rule: the
    // semitone minimum and the amplitude.
    QVMelody* melody = makePhrase({0.25f, 0, 2.0f});
    show(melody, QVEditorNoteQuantRepType);
    ASSERT_EQ(root->getSubRepresentations()->getCount(), 3);
    const float scale = view->getCentHeight() * view->getNoteHeight() * 0.4f;
    const float pps = view->getPixPerSecond(), ax = view->getContentAnchor().x;
    for (int i = 0; i < 3; ++i) {
        auto* rep = static_cast<QVEditorNoteQuantRep*>(root->getSubRepresentations()->getObjectAtIndex(i));
        QVMelodyNote* note = melody->noteAt(i);
        const _KTRect r = rep->getAppearanceRect();
        const double xq = ax + pps * note->getQuantizedPositionForQuantizeMaster(nullptr);
        // The target ends where the next note would start once quantized: its quantized position
        // less the lead from start to anchor, 1.15 - 1.1 = 0.05 s or 5 pixels at the recorded
        // speed. The last note has no neighbour and uses its own anchor-to-end time, 2.9 - 2.15 =
        // 0.75 s.
        QVMelodyNote* next = note->nextNoteInSegment();
        // Without a next note: the anchor-to-end duration from the quantized position.
        const double xEnd = next ? ax + pps * (next->getQuantizedPositionForQuantizeMaster(nullptr) - (next->timeAnchorInMelody() - next->externalTimeStart()))
                                 : xq + pps * note->anchorDistDurationInMelody();
        EXPECT_EQ(r.x, int(xq + 0.5)) << i;
        EXPECT_EQ(r.width, int(xEnd + 0.5) - int(xq + 0.5) + 1) << i;
        // Twice the rounded amplitude plus 60 cents, or 100 cents if that is more. At 0.1 pixel a
        // cent a silent note has 0 + 6 = 6 and is raised to 10.
        const int amplitudeHeight = 2 * int(note->getMaximumDisplayAmplitude() * scale + 0.5f) + int(view->getCentHeight() * 60);
        EXPECT_EQ(r.height, std::max(amplitudeHeight, int(view->getCentHeight() * 100 + 0.5f))) << i;
        EXPECT_GE(r.height, 10) << i;
    }
    EXPECT_EQ(static_cast<TZDisplayRep*>(root->getSubRepresentations()->getObjectAtIndex(1))->getAppearanceRect().height, 10)
        << "a silent note still gets a semitone";
}

TEST_F(EditorNoteRepTest, AQuantizeTargetWithoutSpanBetweenAnchorAndEndKeepsItsEnvelopeFinite)
{
    wave = makeWave(2.0);
    addNote(wave, 0.1, 0.15, 1.0, 6000);
    // Anchor and end are both 1.5 s, and no note follows, so the span from anchor to end is zero.
    // Dividing by it would put infinities or NaN into the envelope.
    addNote(wave, 1.0, 1.5, 1.5, 6200);
    segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        melody->noteAt(i)->setMaximumEnergy(0.25f, 0);
    show(melody, QVEditorNoteQuantRepType);
    auto* rep = static_cast<QVEditorNoteQuantRep*>(root->getSubRepresentations()->getObjectAtIndex(melody->melodyNotes()->getCount() - 1));
    // The rectangle is computed first, since the stretch ratio is read from the representation
    // right after it. The ratio falls back to 1 for the empty span.
    rep->getAppearanceRect();
    EXPECT_EQ(rep->getStretchRatio(), 1.0f);
    rep->_makeDispEnvelope();
    for (float value : rep->getDisplayEnvelope())
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(EditorNoteRepTest, AssignmentBoxesSitOneSemitoneHighAtTheSnappedPitch)
{
    wave = makeWave(2.0);
    addNote(wave, 0.1, 0.15, 1.1, 6040);
    segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    melody->noteAt(0)->setMaximumEnergy(0.25f, 0);
    show(melody, QVEditorNoteAssignmentRepType);
    auto* rep = static_cast<QVEditorNoteAssignmentRep*>(root->getSubRepresentations()->getObjectAtIndex(0));
    const float pps = view->getPixPerSecond(), ax = view->getContentAnchor().x;
    struct Case {
        int snap;
    } cases[] = {{0}, {3}};
    for (const Case& c : cases) {
        view->setNoteSnapModeValue(c.snap);
        // Changing the snap mode does not by itself count on a new rectangle here, so the box is
        // invalidated in each round.
        rep->invalidate(TZInvalidAll, TZInvalidateRegister);
        const _KTRect r = rep->getAppearanceRect();
        const float pitch = melody->noteAt(0)->assignedPitchCenter(c.snap, c.snap ? view->getToneScale() : nullptr);
        EXPECT_EQ(r.height, 10) << c.snap;
        // The box is 10 pixels high, so its top lies 5 above the pitch row. A pitch of 6040 would
        // give int(900 - 604 - 5 + 0.5) = 291.
        EXPECT_EQ(r.y, int(900 - view->getCentHeight() * pitch - 5 + 0.5f)) << c.snap;
        const int left = int(ax + pps * segment->displayExternalTimeForSourceTime(0.1) + 0.5);
        EXPECT_EQ(r.x, left);
        EXPECT_EQ(r.width, int(ax + pps * segment->displayExternalTimeForSourceTime(1.1) + 0.5) - left) << "no extra pixel";
    }
}

TEST_F(EditorNoteRepTest, TargetBoxesShadeGreyOnGreyAndBlueOtherwise)
{
    // The appearances have to be registered before one can be selected by its title.
    QVAppearance::registerStandardAppearances();
    show(makePhrase(), QVEditorNoteAssignmentRepType);
    auto* rep = static_cast<QVEditorNoteAssignmentRep*>(root->getSubRepresentations()->getObjectAtIndex(0));
    struct Case {
        const char* title;
        int frameRed, frameBlue;
        bool blueBands;
    } cases[] = {{"Gray", 51, 51, false}, {"Blue", 0, 255, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTString::createWithCString(c.title)));
        rep->invalidate(TZInvalidAll, TZInvalidateRegister);
        const _KTRect r = rep->getAppearanceRect();
        ImageTarget target{200, 40};
        rep->drawAssignmentImageAtPoint(KTMakePoint(10, 10));
        // The frame's upper edge one pixel below the top, and a band inside.
        const PlatformPixel frame = target.pixel(10 + 5, 11);
        EXPECT_EQ(frame.red, c.frameRed) << c.title;
        EXPECT_EQ(frame.blue, c.frameBlue) << c.title;
        // Three pixels above the middle of the 10-pixel box, so on row 12 of the target: inside
        // the frame, on one of the bands.
        const PlatformPixel band = target.pixel(10 + int(r.width / 2), 10 + int(r.height / 2) - 3);
        EXPECT_GT(band.red, 150) << c.title;
        // White also has a blue of 255, so a band counts as blue only when its red is lower.
        EXPECT_EQ(band.blue == 255 && band.red < 255, c.blueBands) << c.title;
    }
    // The current appearance is shared by the whole process, so the grey one is selected again and
    // then released for the tests that follow.
    QVAppearance::selectAppearanceWithTitle(KTSTR("Gray"));
    QVAppearance::releaseCurrentAppearance();
}

TEST_F(EditorNoteRepTest, SilenceKeepsItsTargetBoxesButDrawsNothingInThem)
{
    QVMelody* melody = makePhrase();
    melody->noteAt(1)->setNoteType(1);
    for (int type : {QVEditorNoteQuantRepType, QVEditorNoteAssignmentRepType}) {
        show(melody, type);
        auto* rep = static_cast<TZDisplayRep*>(root->getSubRepresentations()->getObjectAtIndex(1));
        const _KTRect r = rep->getAppearanceRect();
        ASSERT_GT(r.width, 1) << type;
        ImageTarget target{800, 600};
        rep->draw(KTMakeRect(0, 0, 800, 600));
        EXPECT_FALSE(target.isPainted(int(r.x + r.width / 2), int(r.y + r.height / 2))) << type;
        // The box still answers a hit at a point where nothing was painted, so a silent note can
        // be picked up.
        EXPECT_EQ(root->getRepresentationAtPoint(KTMakePoint(r.x + r.width / 2, r.y + r.height / 2)), rep) << type;
        root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>();
    }
}

TEST_F(EditorNoteRepTest, FormantBarsAreHitFourPixelsBeyondTheirDrawnHeight)
{
    show(makePhrase(), QVEditorNoteFormantRepType);
    auto* rep = static_cast<TZDisplayRep*>(root->getSubRepresentations()->getObjectAtIndex(0));
    const _KTRect r = rep->getAppearanceRect();
    EXPECT_EQ(r.height, 8);
    // The pitch row is 900 - 600 = 300 and the bar is centred on it, so its top is at 296.
    EXPECT_EQ(r.y, int(900 - 0.1f * 6000 + 0.5f) - 4) << "at the pitch: this algorithm cannot move formants";
    const float x = r.x + r.width / 2;
    // The bar covers 0 to 8 from its top and the reach adds 4 on each side, so -4 to 12: -3.5 and
    // 11 lie inside, -4.5 and 12.5 outside.
    struct Case {
        float y;
        bool hit;
    } cases[] = {{r.y - 3.5f, true}, {r.y + 11, true}, {r.y - 4.5f, false}, {r.y + 12.5f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(root->getRepresentationAtPoint(KTMakePoint(x, c.y)) == rep, c.hit) << c.y - r.y;
    ImageTarget target{800, 600};
    rep->draw(KTMakeRect(0, 0, 800, 600));
    EXPECT_TRUE(target.isPainted(int(x), int(r.y))) << "the frame";
}

TEST_F(EditorNoteRepTest, AFormantBarOfNoWidthIsNeitherDrawnNorHit)
{
    // At 3 pixels a second the bar's rectangle has no positive width left; the assertion below
    // makes sure the case really arises.
    view->setPixPerSecond(3);
    show(makePhrase(), QVEditorNoteFormantRepType);
    auto* rep = static_cast<TZDisplayRep*>(root->getSubRepresentations()->getObjectAtIndex(0));
    const _KTRect r = rep->getAppearanceRect();
    ASSERT_LE(r.width, 0);
    ImageTarget target{100, 1000};
    rep->draw(KTMakeRect(0, 0, 100, 1000));
    // Searches a few pixels around the bar's place on all sides, since a rectangle of zero or
    // negative width has no inside to probe.
    for (int dx = -3; dx <= 3; ++dx)
        for (int y = int(r.y) - 2; y < int(r.y) + 10; ++y)
            EXPECT_FALSE(target.isPainted(int(r.x) + dx, y));
    EXPECT_EQ(root->getRepresentationAtPoint(KTMakePoint(r.x, r.y + 4)), nullptr);
}

} // namespace
