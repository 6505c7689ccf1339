// The scroller overviews over a recorded phrase in a note editor inside a
// scroll view: the miniatures they make, read back from their images, when
// they rebuild them, their zoom handles and the interpolated visible share.
#include "MelodyViews/EditorViewTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <cmath>

namespace {

// Puts an editor of known size and scale into a scroll view and an overview into each scroller,
// then checks the overviews by their images and rectangles. The editor starts without a melody: a
// test that needs one calls showPhrase, which records the phrase and shows it in the editor, and
// then hands the melody to an overview itself with setCurrentMelody. The expected spans follow
// from the editor's size divided by its scale, so changing either in SetUp changes the numbers in
// the tests. TearDown works from the overviews and the representation outwards to the scroll view
// and the editor.
class ScrollerOverviewTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        editor = KTRef<hrmvtest::TestEditorView>::adopt(KTNewObject<hrmvtest::TestEditorView>());
        editor->setFrame(KTMakeRect(0, 0, 2000, 1200));
        editor->setAutosizeToRepresentations(false);
        editor->setPixPerSecond(100);
        editor->setPixPerCent(0.1f);
        editor->setContentAnchor(KTMakePoint(0, 900));
        scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(0, 0, 600, 300));
        scroll->setHasHorizontalScroller(true);
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(editor.get());
        horizontal = KTRef<QVHorizScrollerOverview>::adopt(KTNewObject<QVHorizScrollerOverview>());
        scroll->getHorizontalScroller()->addSubview(horizontal.get());
        horizontal->tile();
        vertical = KTRef<QVVertiScrollerOverview>::adopt(KTNewObject<QVVertiScrollerOverview>());
        scroll->getVerticalScroller()->addSubview(vertical.get());
        vertical->tile();
    }
    void TearDown() override
    {
        // The two overviews have different types, so both are cast to their common base to share
        // one list. They are told before anything they observe goes away.
        for (QVScrollerOverview* overview : {static_cast<QVScrollerOverview*>(horizontal.get()), static_cast<QVScrollerOverview*>(vertical.get())})
            overview->responderHierarchyWillBeReleased();
        // Only tests that called showPhrase have a root.
        if (root)
            root->disposeRepresentation();
        root = KTRef<QVEditorMelodyRep>();
        horizontal = KTRef<QVHorizScrollerOverview>();
        vertical = KTRef<QVVertiScrollerOverview>();
        scroll = KTRef<KTScrollView>();
        editor = KTRef<hrmvtest::TestEditorView>();
        WaveSegmentTest::TearDown();
    }

    // Three notes at 6000, 6400 and 6700 cents; the middle one louder.
    QVMelody* showPhrase()
    {
        AnalysedWave* wave = makeWave(3.0);
        // At 441 frames a second this raises the second from 1.0 to 2.0 to 0.8 and leaves the rest
        // at 0.2.
        fillTable(wave->origEnvelope(), [](int frame) { return frame >= 441 && frame < 882 ? 0.8f : 0.2f; });
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        addNote(wave, 2.0, 2.05, 2.9, 6700);
        QVMelody* melody = makeSegmentInMelody(wave)->getMelody();
        root = KTRef<QVEditorMelodyRep>::adopt(KTNewObject<QVEditorMelodyRep>());
        // Joined to the melody first and then to the editor, so that the root already has its
        // content when it is selected.
        melody->addRepresentation(root.get());
        editor->addRepresentation(root.get());
        editor->setSelectedRepresentation(root.get());
        return melody;
    }
    // The highest opaque row of a column, or -1.
    static int topOfColumn(KTImage* image, int x)
    {
        // The miniature's background is transparent, so the first pixel with any alpha belongs to
        // the drawing, whatever its colour.
        const _KTSize size = image->getSize();
        for (int y = 0; y < int(size.height); ++y) {
            uint8_t r = 0, g = 0, b = 0, a = 0;
            image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
            if (a > 0)
                return y;
        }
        return -1;
    }

    KTRef<hrmvtest::TestEditorView> editor;
    KTRef<KTScrollView> scroll;
    KTRef<QVHorizScrollerOverview> horizontal;
    KTRef<QVVertiScrollerOverview> vertical;
    KTRef<QVEditorMelodyRep> root;
};

} // namespace

TEST_F(ScrollerOverviewTest, TheOverviewsSitInTheirScrollersAndFindTheMelodyView)
{
    EXPECT_EQ(horizontal->getHrmvView(), editor.get());
    EXPECT_EQ(horizontal->getScroller(), scroll->getHorizontalScroller());
    const _KTRect content = scroll->getHorizontalScroller()->getContentRect();
    // The overview covers the track between the scroller's ends, not the whole scroller.
    EXPECT_EQ(horizontal->getFrame().width, content.width);
    EXPECT_EQ(horizontal->getAutoresizingMask(), 2);
    EXPECT_EQ(vertical->getAutoresizingMask(), 0x10);
    EXPECT_EQ(horizontal->getRunLoopObserver()->getObservedState(), 4);
}

TEST_F(ScrollerOverviewTest, TheLoudestColumnReachesEightyPercentOfHalfTheHeight)
{
    QVMelody* melody = showPhrase();
    horizontal->setCurrentMelody(melody);
    KTImage* image = horizontal->getContentImage();
    ASSERT_NE(image, nullptr);
    const _KTSize size = image->getSize();
    const float half = size.height / 2;
    // Starts one past the last row, so an image without any drawing fails the check instead of
    // passing as a peak at row 0.
    int highest = int(size.height);
    for (int x = 0; x < int(size.width); ++x) {
        const int top = topOfColumn(image, x);
        // Empty columns return -1 and must be left out, or they would always win the minimum. They
        // do occur, as the phrase ends at 2.9 s in an image that spans 20 s.
        if (top >= 0)
            highest = std::min(highest, top);
    }
    // With a height of 20 the half is 10 and the top should be row 2; the tolerance covers
    // rounding to whole rows.
    EXPECT_NEAR(highest, half - 0.8f * half, 1.5);
    // The span is the view's whole width in seconds.
    EXPECT_DOUBLE_EQ(horizontal->getImageRangeStart(), 0);
    // 2000 pixels at 100 pixels a second; the length of the phrase plays no part.
    EXPECT_DOUBLE_EQ(horizontal->getImageRangeLength(), 20);
}

TEST_F(ScrollerOverviewTest, NoMiniatureForAnEmptyTimeSpan)
{
    QVMelody* melody = showPhrase();
    horizontal->setCurrentMelody(melody);
    // Makes sure there is a picture to lose, or the null check below would prove nothing.
    ASSERT_NE(horizontal->getContentImage(), nullptr);
    // Without pixels per second there is no time span to divide the width into.
    editor->setPixPerSecond(0);
    horizontal->setCurrentMelody(melody);
    EXPECT_EQ(horizontal->getContentImage(), nullptr) << "the old picture goes and no new one comes";
    double start = 0, length = 0;
    // An empty span is reported by a length of zero or less, so callers must test the length
    // before they use it.
    QVHorizScrollerOverview::timeSpanOfView(0, 500, 100, &start, &length);
    EXPECT_LE(length, 0);
}

TEST_F(ScrollerOverviewTest, TheVerticalMiniatureIsForNoteEditorsOnly)
{
    QVMelody* melody = showPhrase();
    vertical->setCurrentMelody(melody);
    EXPECT_NE(vertical->getContentImage(), nullptr);
    // 12000 cents, from 1200 pixels at 0.1 pixel a cent; the scale is a float, hence the
    // tolerance.
    EXPECT_NEAR(vertical->getImageRangeLength(), 1200 / 0.1, 0.01);

    KTRef<hrmvtest::TestHrmvView> plain = KTRef<hrmvtest::TestHrmvView>::adopt(KTNewObject<hrmvtest::TestHrmvView>());
    plain->setFrame(KTMakeRect(0, 0, 2000, 1200));
    // The overview looks up its melody view through the scroll view, so swapping the document is
    // enough to give it one that is no note editor.
    scroll->setDocumentView(plain.get());
    vertical->makeContentImage();
    EXPECT_EQ(vertical->getContentImage(), nullptr);
    // The plain view is local to the test, so the editor goes back before that view is released.
    scroll->setDocumentView(editor.get());
}

TEST_F(ScrollerOverviewTest, RebuildsOnlyBeyondTheThresholds)
{
    QVMelody* melody = showPhrase();
    horizontal->setCurrentMelody(melody);
    KTImage* first = horizontal->getContentImage();
    ASSERT_NE(first, nullptr);
    // Half a pixel at 100 pixels a second stays below the threshold, and the same image object
    // must be kept. The later move to 2 pixels is 0.02 s and goes beyond it.
    editor->setContentAnchor(KTMakePoint(0.5f, 900));   // 0.005 s
    horizontal->updateContentImageIfNeeded();
    EXPECT_EQ(horizontal->getContentImage(), first);
    editor->setContentAnchor(KTMakePoint(2, 900));      // 0.02 s
    horizontal->updateContentImageIfNeeded();
    EXPECT_NE(horizontal->getContentImage(), first);
}

TEST_F(ScrollerOverviewTest, HandlesAreAThicknessLongOrAQuarterOfIt)
{
    // The handle is as long as the knob is thick while two of them fit. For a thickness of 15, a
    // length of 30 still gives 15, but 29 gives a quarter, 3.75.
    struct Case {
        _KTRect knob;
        float handle;
    } cases[] = {{{10, 0, 100, 15}, 15}, {{10, 0, 30, 15}, 15}, {{10, 0, 29, 15}, 3.75f}};
    for (const Case& c : cases) {
        const float hw = c.knob.width >= 2 * c.knob.height ? c.knob.height : 0.25f * c.knob.height;
        EXPECT_FLOAT_EQ(hw, c.handle);
    }
    const _KTRect knob = horizontal->getKnobRect();
    const _KTRect left = horizontal->getLeftZoomRect();
    const _KTRect right = horizontal->getRightZoomRect();
    // The same rule applied to the knob as it really is, whose size depends on the scroll view.
    const float expected = knob.width >= 2 * knob.height ? knob.height : 0.25f * knob.height;
    EXPECT_FLOAT_EQ(left.width, expected);
    EXPECT_FLOAT_EQ(left.x, knob.x);
    // Both handles lie inside the knob: the left begins where it begins and the right ends where
    // it ends.
    EXPECT_FLOAT_EQ(right.x + right.width, knob.x + knob.width);
    EXPECT_EQ(horizontal->getCursorAtPoint(KTMakePoint(left.x + 1, left.y + 1)), horizontal->getZoomCursor());
}

TEST_F(ScrollerOverviewTest, TheVisibleShareIsInterpolatedAndAnEmptyRangeChangesNothing)
{
    // The second and third arguments are the ends of the range, the last two the shares at those
    // ends. The range may run downwards: 30 lies halfway from 50 to 10, so the result is 0.3 + 0.5
    // * 0.6 = 0.6.
    EXPECT_DOUBLE_EQ(QVScrollerOverview::interpolatedVisibleFraction(50, 50, 10, 0.3, 0.9), 0.3);
    EXPECT_DOUBLE_EQ(QVScrollerOverview::interpolatedVisibleFraction(10, 50, 10, 0.3, 0.9), 0.9);
    EXPECT_DOUBLE_EQ(QVScrollerOverview::interpolatedVisibleFraction(30, 50, 10, 0.3, 0.9), 0.6);
    // Both ends are 20, which would mean dividing by zero; the first share comes back unchanged.
    EXPECT_DOUBLE_EQ(QVScrollerOverview::interpolatedVisibleFraction(30, 20, 20, 0.3, 0.9), 0.3);
}
