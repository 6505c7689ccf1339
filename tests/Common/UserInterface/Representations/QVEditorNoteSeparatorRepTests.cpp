// The note editor's separators, transitions and time handles over a recorded
// phrase: their strips and hit areas, the colours of the separation lines by
// tool and selection and the segment flags pointing into the segment
// (probes), transitions collapsing when unwanted or beside silence, the
// pitch transition of notes whose best pitch positions do not move forward,
// and the 4-pixel reach of the handles.
#include "Graphics/KTGraphicsTestSupport.h"
#include "MelodyViews/EditorViewTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteSeparatorRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTransitionRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the narrow representations at and between note edges by comparing whole rectangles,
// probing pixels and testing hits. Each test makes a phrase, adjusts its notes, then calls show(),
// which disposes the previous root and creates one child for each boundary or note of the chosen
// type. xOf() and yOf() turn recording times and cents into view pixels, with xOf() relying on the
// segment that makePhrase() set. The last test adds time curves and follows their angle through to
// the drawn handles.
KTNumber* separatorRepType(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

class EditorSeparatorTest : public WaveSegmentTest {
protected:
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
        // Detaches whatever the last show() attached, while the melody and the view still exist.
        if (root)
            root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>();
        view = KTRef<hrmvtest::TestEditorView>();
        KTGraphicsContext::rollbackToFocusIndex(0);
        WaveSegmentTest::TearDown();
    }
    // Three recorded notes in one segment at the given pitches.
    QVMelody* makePhrase(float a = 6000, float b = 6400, float c = 6700)
    {
        wave = makeWave(3.0);
        fillTable(wave->origEnvelope(), [](int) { return 0.25f; });
        addNote(wave, 0.1, 0.15, 1.1, a);
        addNote(wave, 1.1, 1.15, 2.1, b);
        addNote(wave, 2.1, 2.15, 2.9, c);
        segment = makeSegmentInMelody(wave);
        return segment->getMelody();
    }
    QVEditorMelodyRep* show(QVMelody* melody, int typeNumber)
    {
        // Disposing the earlier root here lets one test show several types of the same melody one
        // after the other.
        if (root)
            root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>::adopt(KTNewObject<QVEditorMelodyRep>());
        melody->addRepresentation(root.get());
        view->addRepresentation(root.get());
        root->addSubRepresentationsOfType(separatorRepType(typeNumber));
        return root.get();
    }
    TZDisplayRep* sub(int index) { return static_cast<TZDisplayRep*>(root->getSubRepresentations()->getObjectAtIndex(index)); }
    double xOf(double sourceTime) { return view->getContentAnchor().x + view->getPixPerSecond() * segment->displayExternalTimeForSourceTime(sourceTime); }
    // Adds a half and cuts off, which rounds correctly for rows at or below the view's top: 6000
    // cents give 300, 6400 give 260.
    int yOf(float cents) { return int(view->getContentAnchor().y - view->getCentHeight() * cents + 0.5f); }
    // Compares floats exactly, so the expected rectangles must be built with the same rounding or
    // truncation as the strips use.
    static bool same(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

    AnalysedWave* wave = nullptr;
    QVWaveSegment* segment = nullptr;
    KTRef<hrmvtest::TestEditorView> view;
    KTRef<QVEditorMelodyRep> root;
};

TEST_F(EditorSeparatorTest, SeparationStripsAreSevenPixelsWideAtTheirEdges)
{
    QVMelody* melody = makePhrase();
    auto y = [&](int index) { return float(yOf(melody->noteAt(index)->displayPitchCenter())); };
    // At 0.1 pixel a cent the reach is 20 pixels and the span, the reach on both sides, is 40.
    const float reach = std::trunc(view->getCentHeight() * 200), span = std::trunc(view->getCentHeight() * 400);
    // Between notes 0 and 1: both pitches and 200 cents beyond them.
    show(melody, QVEditorNoteSeparatorRepType);
    ASSERT_EQ(root->getSubRepresentations()->getCount(), 2);
    // For rows 300 and 260 the strip starts at 260 - 20 = 240 and is 40 + 40 = 80 high, so it ends
    // at 320, 20 below the lower note. Starting 3 pixels left of the boundary puts the boundary in
    // the middle one of the 7 columns.
    EXPECT_TRUE(same(sub(0)->getAppearanceRect(), KTMakeRect(std::round(float(xOf(1.1) - 3)), y(1) - reach, 7, span + y(0) - y(1))));
    EXPECT_TRUE(same(sub(0)->getSelectionRect(), sub(0)->getAppearanceRect()));
    show(melody, QVEditorSegmStartSepaRepType);
    ASSERT_EQ(root->getSubRepresentations()->getCount(), 1);
    // At the segment's start the strip begins one pixel before the edge and so lies mostly inside
    // the segment. At the end it begins 6 pixels before, which makes the edge its last column.
    EXPECT_TRUE(same(sub(0)->getAppearanceRect(), KTMakeRect(std::round(float(xOf(0.1) - 1)), y(0) - reach, 7, span)));
    show(melody, QVEditorSegmEndSepaRepType);
    EXPECT_TRUE(same(sub(0)->getAppearanceRect(), KTMakeRect(std::round(float(xOf(2.9) - 6)), y(2) - reach, 7, span)));
}

TEST_F(EditorSeparatorTest, TheSeparationLineColourFollowsTheToolAndTheSelection)
{
    QVMelody* melody = makePhrase();
    show(melody, QVEditorNoteSeparatorRepType);
    auto* separator = static_cast<QVEditorNoteSeparatorRep*>(sub(0));
    // The selection turns the line red only with the separation tool; with the definition tool a
    // selected separator stays black.
    struct Case {
        int tool;
        bool selected;
        int red, green;
    } cases[] = {
        {QVSelectTool, false, 153, 153},
        {QVNoteSeparationTool, false, 76, 76},
        {QVNoteSeparationTool, true, 255, 0},
        {QVCorrectDefinitionTool, true, 0, 0},
    };
    for (const Case& c : cases) {
        view->setToolModeValue(c.tool);
        separator->setSelected(c.selected);
        ImageTarget target{800, 600};
        separator->draw(KTMakeRect(0, 0, 800, 600));
        const _KTRect r = separator->getAppearanceRect();
        // Column 3 is the middle of the strip and carries the line. Column 1 must stay empty, so
        // the line does not fill the strip.
        const PlatformPixel p = target.pixel(int(r.x + 3), int(r.y + r.height / 2));
        EXPECT_EQ(p.red, c.red) << c.tool << " " << c.selected;
        EXPECT_EQ(p.green, c.green) << c.tool << " " << c.selected;
        EXPECT_FALSE(target.isPainted(int(r.x + 1), int(r.y + r.height / 2)));
    }
}

TEST_F(EditorSeparatorTest, SegmentFlagsPointIntoTheSegment)
{
    QVMelody* melody = makePhrase();
    // The flag's tip towards the segment, and the lines on the side away from it.
    for (auto [typeNumber, tip, line] : {std::tuple{QVEditorSegmStartSepaRepType, 5, 2}, std::tuple{QVEditorSegmEndSepaRepType, 2, 5}}) {
        show(melody, typeNumber);
        ImageTarget target{800, 600};
        sub(0)->draw(KTMakeRect(0, 0, 800, 600));
        const _KTRect r = sub(0)->getAppearanceRect();
        // The flag sits only near the top: its tip column is painted two rows down but empty at
        // half height, where just the line remains.
        const int mid = int(r.y + r.height / 2);
        EXPECT_TRUE(target.isPainted(int(r.x) + tip, int(r.y) + 2)) << typeNumber;
        EXPECT_FALSE(target.isPainted(int(r.x) + tip, mid)) << typeNumber;
        EXPECT_TRUE(target.isPainted(int(r.x) + line, mid)) << typeNumber;
        EXPECT_FALSE(target.isPainted(int(r.x), mid)) << typeNumber;
    }
}

TEST_F(EditorSeparatorTest, TransitionStripsSpanTheBoundaryAndCanBeHitOnlyNearIt)
{
    // The first two notes share a pitch, so the strip gets no height from a pitch difference and
    // its minimum shows.
    QVMelody* melody = makePhrase(6000, 6000, 6700);
    melody->noteAt(0)->setWantsPitchTransition(true);
    melody->noteAt(0)->setBestPitchPosition(0.6);
    melody->noteAt(1)->setBestPitchPosition(1.6);
    show(melody, QVEditorNotePitchTransRepType);
    ASSERT_EQ(root->getSubRepresentations()->getCount(), 1);
    TZDisplayRep* strip = sub(0);
    // These positions are cut off rather than rounded, unlike the separation strips above.
    const float xs = std::trunc(float(xOf(0.6))), xe = std::trunc(float(xOf(1.6))), xb = std::trunc(float(xOf(1.1)));
    const float y = float(yOf(melody->noteAt(0)->displayPitchCenter()));
    const _KTRect r = strip->getAppearanceRect();
    EXPECT_EQ(r.x, xs - 3);
    // Three pixels are added on either side of the inclusive span: best pitches 1 s apart give 100
    // + 7 = 107.
    EXPECT_EQ(r.width, xe - xs + 7);
    const float height = std::trunc(view->getCentHeight() * 200);
    EXPECT_EQ(r.height, height) << "equal pitches: 200 cents high";
    EXPECT_EQ(r.y, std::trunc(y - height / 2));
    // The part that can be hit is 30 percent of the width but 10 pixels at most: for 107 pixels
    // min(10, 32) = 10, so it runs from 5 left of the boundary.
    const float hw = std::min(10.0f, std::trunc(r.width * 0.3f));
    EXPECT_TRUE(same(strip->getSelectionRect(), KTMakeRect(std::trunc(xb - hw / 2), r.y, hw, r.height)));

    // Not wanted: a small box at the boundary around the note's pitch.
    melody->noteAt(0)->setWantsPitchTransition(false);
    // The rectangles were computed while the transition was still wanted, so they are recalculated
    // by hand after the flag changes. The box is 10 pixels high, 5 on each side of the pitch row.
    strip->calcRects();
    EXPECT_TRUE(same(strip->getAppearanceRect(), KTMakeRect(std::trunc(xb - hw / 2), y - 5, hw, 10)));
}

TEST_F(EditorSeparatorTest, APitchTransitionBesideSilenceShrinksToTheBoundaryAndDrawsNothing)
{
    QVMelody* melody = makePhrase();
    for (int i = 0; i < 3; ++i)
        melody->noteAt(i)->setWantsPitchTransition(true);
    // The note after the first boundary is silent although transitions are wanted everywhere, so
    // silence has to win over the flag.
    melody->noteAt(1)->setNoteType(QVMelodyNote::silence);
    show(melody, QVEditorNotePitchTransRepType);
    ASSERT_GE(root->getSubRepresentations()->getCount(), 1);
    TZDisplayRep* strip = sub(0);
    // With both ends drawn in to the boundary the span is 0 and only the 7 pixels of margin
    // remain.
    EXPECT_EQ(strip->getAppearanceRect().width, 7);
    EXPECT_EQ(strip->getAppearanceRect().x, std::trunc(float(xOf(1.1))) - 3);
    ImageTarget target{800, 600};
    strip->draw(KTMakeRect(0, 0, 800, 600));
    const _KTRect r = strip->getAppearanceRect();
    for (int x = int(r.x); x < int(r.x + r.width); ++x)
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            ASSERT_FALSE(target.isPainted(x, y)) << x << "," << y;
}

TEST_F(EditorSeparatorTest, APitchTransitionWhoseNextBestPitchIsNotLaterDrawsNoCurve)
{
    QVMelody* melody = makePhrase();
    melody->noteAt(0)->setWantsPitchTransition(true);
    // The first note's best pitch is at 1.5 s and the next one's at 1.2 s, so a curve between them
    // would run 30 pixels backwards.
    melody->noteAt(0)->setBestPitchPosition(1.5);
    melody->noteAt(1)->setBestPitchPosition(1.2);
    show(melody, QVEditorNotePitchTransRepType);
    ImageTarget target{800, 600};
    sub(0)->draw(KTMakeRect(0, 0, 800, 600));
    int painted = 0;
    // Looks over the whole target, every second pixel each way, because the strip's own rectangle
    // says little when its ends are swapped.
    for (int x = 0; x < 800; x += 2)
        for (int y = 0; y < 600; y += 2)
            painted += target.isPainted(x, y);
    EXPECT_EQ(painted, 0);
}

TEST_F(EditorSeparatorTest, HandlesAreHitWithinFourPixelsAndTheFirstNoteHasNoBackHandle)
{
    // The reach is 4 pixels on each axis, limit included, so a square and not a circle: (104, 96)
    // is about 5.7 away and still hits, while 4.5 along one axis misses.
    EXPECT_TRUE(QVHandlePointHitByPoint(KTMakePoint(100, 100), KTMakePoint(104, 96)));
    EXPECT_FALSE(QVHandlePointHitByPoint(KTMakePoint(100, 100), KTMakePoint(104.5f, 100)));
    EXPECT_FALSE(QVHandlePointHitByPoint(KTMakePoint(100, 100), KTMakePoint(100, 95.5f)));

    // A note without a time curve leaves its handle representation unchanged.
    QVMelody* melody = makePhrase();
    show(melody, QVEditorNoteTimeHandleRepType);
    ASSERT_EQ(root->getSubRepresentations()->getCount(), 3);
    auto* first = static_cast<QVEditorNoteTimeHandleRep*>(sub(0));
    if (!melody->noteAt(0)->getBezierHandle()) {
        EXPECT_TRUE(same(first->getAppearanceRect(), KTZeroRect));
        // Even the back handle's own location must not count as a hit, so a distance of zero
        // cannot bring up a handle that is not shown.
        EXPECT_FALSE(first->backHandleLocationHitByPoint(first->backHandleLocation())) << "the first note shows no back handle";
    }
}

} // namespace

namespace {

// The handles of a time curve that starts faster than recorded: the centre
// sits at the curve's start on the note's pitch row, the handles leave it at
// the speed angle less a quarter turn, 0.707 of their length on the time
// scale, and the centre circle is filled only when selected (probes).
TEST_F(EditorSeparatorTest, TimeHandlesAreDrawnAlongTheCurvesStartAngle)
{
    QVMelody* melody = makePhrase();
    // Time curves played as recorded, from anchor to anchor.
    const double anchors[] = {0.15, 1.15, 2.15, 2.9};
    // Each curve runs from the note's anchor to the next anchor, with equal values on both axes,
    // so at 45 degrees. The fourth entry is the end of the last note, which has no following
    // anchor.
    for (int i = 0; i < 3; ++i)
        melody->noteAt(i)->getBezierSegment()->initFromPoint_toPoint({anchors[i], anchors[i]}, {anchors[i + 1], anchors[i + 1]});
    QVBezierTimeHandle* curve = melody->noteAt(1)->getBezierHandle();
    ASSERT_NE(curve, nullptr);
    // 60 degrees is steeper than the 45 of recorded speed, so this note starts faster while the
    // other curves keep their angle.
    curve->_setManualEditedSpeedAngle(M_PI / 3);
    show(melody, QVEditorNoteTimeHandleRepType);
    root->getSubRepresentations();
    struct Case {
        int index;
        bool selected;
    } cases[] = {{1, true}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        auto* rep = static_cast<QVEditorNoteTimeHandleRep*>(sub(c.index));
        QVBezierTimeHandle* handle = melody->noteAt(c.index)->getBezierHandle();
        root->deselectAllSubRepresentations();
        if (c.selected)
            root->selectSubRepresentation(rep);
        // The handles depend on selection and curve, so everything is computed anew before the
        // locations are read.
        rep->invalidate(TZInvalidAll, TZInvalidateRegister);
        const _KTRect area = rep->getNewBackgroundRect();
        const _KTPoint centre = rep->centerLocation();
        EXPECT_NEAR(centre.x, xOf(anchors[c.index]), 0.5) << c.index;
        EXPECT_EQ(centre.y, yOf(melody->noteAt(c.index)->displayPitchCenter())) << c.index;
        // The drawn angle is measured from recorded speed: 60 - 45 = 15 degrees for the edited
        // note. A curve left at 45 degrees gives 0, and its handles lie level.
        const double alpha = handle->manualEditedSpeedAngle() - M_PI / 4;
        // An extension of 0.1 s would reach 0.1 * 0.707 * 100 = 7.07 pixels from the centre.
        const double reach = handle->forwardExtension() * 0.707106781 * view->getPixPerSecond();
        const _KTPoint forward = rep->forwardHandleLocation();
        EXPECT_NEAR(forward.x, centre.x + std::cos(alpha) * reach, 1) << c.index;
        // The sine is subtracted because y grows downwards in the view, so a positive angle points
        // up.
        EXPECT_NEAR(forward.y, centre.y - std::sin(alpha) * reach, 1) << c.index;
        if (c.index == 1) {
            EXPECT_LT(forward.y, centre.y - 2) << "a faster start rises";
        }

        ImageTarget target{800, 600};
        rep->draw(area);
        // Searches 9 by 9 pixels around a point for full red without blue or full blue without
        // red, which allows for the rounding of the handle's position. Unpainted pixels are
        // skipped by their alpha.
        auto colourNear = [&](float x, float y, bool red) {
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const PlatformPixel p = target.pixel(int(x) + dx, int(y) + dy);
                    if (p.alpha != 0 && (red ? p.red == 255 && p.blue == 0 : p.blue == 255 && p.red == 0))
                        return true;
                }
            return false;
        };
        EXPECT_TRUE(colourNear(forward.x, forward.y, false)) << "the forward handle's end";
        EXPECT_TRUE(colourNear(centre.x, centre.y, true)) << "the centre circle";
        // Inside the circle, off the handles' line.
        EXPECT_EQ(target.isPainted(int(centre.x) - 1, int(centre.y) - 2), c.selected) << "filled only when selected";
        // Ten pixels along the back handle's direction, beyond the circle.
        const float backX = float(centre.x - 10 * std::cos(alpha)), backY = float(centre.y + 10 * std::sin(alpha));
        EXPECT_EQ(colourNear(backX, backY, false), c.index != 0) << "no back handle on the segment's first note";
    }
}

} // namespace
