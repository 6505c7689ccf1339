// The note editor's zoom limits and fixed points, the first fit of its
// vertical scale, the room around its content, and its pitch-grid
// background: the tile images in their order, the rows of one octave and
// which tile each row and column shows.
#include "EditorViewTestSupport.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <set>
#include <tuple>

namespace hrmvtest {

// Records the tiles and separators it is asked for.
class RecordingAppearance : public QVAppearance {
    KT_DECLARE_CLASS(RecordingAppearance)
public:
    void drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind) override
    {
        tiles().push_back({int(size.width), int(size.height), keyKind, highlight, editorKind});
    }
    void drawEditorViewSeparatorLine(float x0, float y0, float x1, float y1, QVNoteEditorKind editorKind) override
    {
        separators()++;
    }
    static std::vector<std::vector<int>>& tiles()
    {
        static std::vector<std::vector<int>> calls;
        return calls;
    }
    static int& separators()
    {
        static int count = 0;
        return count;
    }
};

KT_IMPLEMENT_CLASS(RecordingAppearance, QVAppearance)

namespace {

class EditorZoomTest : public EditorViewTest {
protected:
    void showMelody()
    {
        addNotes(melody, {6000, 6200, 6400});
        view->setArrangement(arrangement);
    }
    // Four one-colour tiles: red, green, blue, black.
    KTList* colourTiles()
    {
        KTList* tiles = KTList::createWithObjects(nullptr);
        const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        for (const auto& c : colours) {
            auto* tile = static_cast<KTImage*>(KTNewObject<KTImage>()->autorelease());
            tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(400, 200), -2, false);
            tile->lockFocus();
            KTGraphicsContext::getCurrentContext()->setColor(KTColor::createWithRGBValues(c[0], c[1], c[2]));
            KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(0, 0, 400, 200));
            tile->unlockFocus();
            tiles->addObject(tile);
        }
        return tiles;
    }
    // Draws the background of rect into an image surface and answers the
    // tile index (0 red, 1 green, 2 blue, 3 black; -1 none) of each pixel.
    std::vector<std::vector<int>> drawBackground(_KTRect rect, KTList* tiles)
    {
        PlatformImageSurface surface(int(rect.width), int(rect.height), 0);
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
        target.context->release();
        gc->lockFocus();
        gc->translateByPoint(KTMakePoint(-rect.x, -rect.y));
        view->drawBackgroundForRect(rect, tiles);
        gc->unlockFocus();
        std::vector<std::vector<int>> out(int(rect.height), std::vector<int>(int(rect.width), -1));
        for (int y = 0; y < int(rect.height); ++y)
            for (int x = 0; x < int(rect.width); ++x) {
                const PlatformPixel p = PlatformPixelFromWord(surface.getPixel(x, y));
                if (p.alpha == 0)
                    continue;
                out[y][x] = p.red > 128 ? 0 : p.green > 128 ? 1 : p.blue > 128 ? 2 : 3;
            }
        return out;
    }
};

TEST_F(EditorZoomTest, ZoomStaysWithinItsLimits)
{
    showMelody();
    struct Case {
        float h, v;
        int flags;
        float pixPerSecond, pixPerCent;
        float expectedPixPerSecond;
        int expectedOctave;
    } cases[] = {
        {2, 1, 2, 400, 0.1f, 750, 120},
        {0.5f, 1, 2, 15, 0.1f, 10, 120},
        {1, 2, 1, 100, 1.0f, 100, 1800},
        {1, 0.5f, 1, 100, 0.1f, 100, 84},
        {1.2f, 1.2f, 3, 100, 0.1f, 120, 144},
    };
    for (const Case& c : cases) {
        view->setPixPerSecond(c.pixPerSecond);
        view->setPixPerCent(c.pixPerCent);
        view->_doZoom(c.h, c.v, c.flags);
        EXPECT_FLOAT_EQ(view->getPixPerSecond(), c.expectedPixPerSecond) << c.h << " " << c.v;
        EXPECT_EQ(view->getOctaveHeight(), c.expectedOctave) << c.h << " " << c.v;
        EXPECT_FLOAT_EQ(view->getCentHeight(), float(c.expectedOctave * 0.000833333)) << c.h << " " << c.v;
    }
    // Back to the previous scales.
    view->_zoomToPreviousSize();
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), 100);
    EXPECT_EQ(view->getOctaveHeight(), 120);
}

TEST_F(EditorZoomTest, AVisibleMarkerKeepsItsScreenXAndAHiddenOneTheLeftEdgesTime)
{
    showMelody();
    view->setPixPerSecond(100);
    view->_doZoom(1, 1, 2);
    const _KTPoint anchor = view->getContentAnchor();
    clip->setDocumentViewOffset(KTMakePoint(anchor.x + 50, view->getVisibleRect().y));
    arrangement->setArrangementCurrentPos(2);
    const float before = view->getExpectedPositionMarkerCoord() - view->getVisibleRect().x;
    ASSERT_GT(before, 0);
    ASSERT_LT(before, 800);
    view->_doZoom(1.5f, 1, 2);
    EXPECT_NEAR(view->getExpectedPositionMarkerCoord() - view->getVisibleRect().x, before, 1);

    // The marker out of sight: the time at the left edge stays there.
    arrangement->setArrangementCurrentPos(1000);
    const float left = (view->getVisibleRect().x - view->getContentAnchor().x) / view->getPixPerSecond();
    view->_doZoom(0.5f, 1, 2);
    EXPECT_NEAR((view->getVisibleRect().x - view->getContentAnchor().x) / view->getPixPerSecond(), left, 0.02);
}

TEST_F(EditorZoomTest, TheFirstFitPutsThePitchRangeAnd800CentsIntoTheHeight)
{
    view->setFrame(KTMakeRect(0, 0, 8000, 600));
    view->setPixPerCent(0.1f);
    KTRef<SpanMelodyRep> rep = KTRef<SpanMelodyRep>::adopt(KTNewObject<SpanMelodyRep>());
    melody->addRepresentation(rep.get());
    view->addRepresentation(rep.get());
    view->adaptScalesToSize();
    // 1200 + 800 cents in 600 pixels.
    EXPECT_FLOAT_EQ(view->getCentHeight(), float(360 * 0.000833333));
    EXPECT_EQ(view->getOctaveHeight(), 360);
    melody->disposeRepresentations();
}

TEST_F(EditorZoomTest, TheContentKeepsRoomAroundTheNotesAndAfterTheSoundEnd)
{
    addNotes(melody, {6000, 6000}, 99);
    ASSERT_DOUBLE_EQ(arrangement->getArrangementSoundEnd(), 198);
    view->setPixPerSecond(50);
    KTRef<SpanMelodyRep> rep = KTRef<SpanMelodyRep>::adopt(KTNewObject<SpanMelodyRep>());
    rep->end = 198;
    melody->addRepresentation(rep.get());
    view->addRepresentation(rep.get());
    view->setContentAnchor(KTMakePoint(0, 0));
    EXPECT_TRUE(view->adaptSizeToContentIncludingRect(KTZeroRect));
    const float w0 = view->getWidthBeforeZero();
    // 10 s after the sound end.
    EXPECT_NEAR(view->getFrame().width, w0 + 208 * 50, 1);
    // 500 pixels of room above the highest note.
    const _KTRect notes = view->getRepresentationsRect();
    EXPECT_GE(notes.y, 500);
    EXPECT_GE(view->getFrame().height - (notes.y + notes.height), 500);
    // A frame that already has the computed size is left alone, and an
    // extra rectangle without width is ignored.
    EXPECT_FALSE(view->adaptSizeToContentIncludingRect(KTMakeRect(0, 0, 0, 50000)));
    melody->disposeRepresentations();
}

TEST_F(EditorZoomTest, TheFourTilesComeInTheirOrderAsHighAsTheTallestRow)
{
    RecordingAppearance::getClassDescriptionOfClass();
    QVAppearance::registerAppearanceWithTitle(KTSTR("RecordingAppearance"), KTSTR("Recording"));
    ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTSTR("Recording")));
    RecordingAppearance::tiles().clear();
    RecordingAppearance::separators() = 0;
    showMelody();
    view->setPixPerSecond(100);
    view->setPixPerCent(0.1f);
    view->makeBackImage();
    // Beats of 0.5 s at 100 px/s: 50 + 1 wide; rows of 10 px plus 2.
    const std::vector<std::vector<int>> expected = {
        {51, 12, 1, 1, 0}, {51, 12, 2, 1, 0}, {51, 12, 1, 0, 0}, {51, 12, 2, 0, 0}};
    EXPECT_EQ(RecordingAppearance::tiles(), expected);
    EXPECT_EQ(RecordingAppearance::separators(), 4);
    const float* rows = view->getRowBoundaries();
    for (int k = 0; k <= 12; ++k)
        EXPECT_FLOAT_EQ(rows[k], 120 - 10 * k) << k;

    // An unequal tuning: rows of different heights that still fill the octave.
    TZToneScale* scale = view->getToneScale();
    scale->_setKeyNoteCentAtIndex(130, 1);
    scale->_setKeyNoteCentAtIndex(180, 2);
    scale->_setKeyNoteCentAtIndex(330, 3);
    view->makeBackImage();
    float sum = 0;
    for (int k = 0; k < 12; ++k) {
        EXPECT_GE(rows[k] - rows[k + 1], 0) << k;
        sum += rows[k] - rows[k + 1];
    }
    EXPECT_FLOAT_EQ(sum, 120);
    EXPECT_FLOAT_EQ(rows[0] - rows[1], 13);
    EXPECT_FLOAT_EQ(rows[1] - rows[2], 5);
    EXPECT_EQ(RecordingAppearance::tiles().back()[1], 15 + 2);
    QVAppearance::releaseCurrentAppearance();
}

TEST_F(EditorZoomTest, RowsAndBeatsChooseTheirTilesAndSecondsUseTheOrdinaryOnes)
{
    showMelody();
    view->setPixPerSecond(100);
    view->setPixPerCent(0.1f);
    view->makeBackImage();
    KTList* tiles = colourTiles();
    const _KTPoint anchor = view->getContentAnchor();
    // One octave band, over a bar start (song time 0 is a bar start) and the beats after it.
    const float bandTop = float(int(anchor.y + view->getTileOffset().y));
    const _KTRect rect = KTMakeRect(anchor.x - 10, bandTop, 200, 120);
    std::vector<std::vector<int>> pixels = drawBackground(rect, tiles);
    // Rows from the top: step 11 at the top (white), step 10 (black) below.
    auto at = [&](float x, float y) { return pixels[int(y - rect.y)][int(x - rect.x)]; };
    EXPECT_EQ(at(anchor.x + 20, bandTop + 5), 2);   // bar start, white key: image 2
    EXPECT_EQ(at(anchor.x + 20, bandTop + 15), 3);  // bar start, black key (step 10): image 3
    EXPECT_EQ(at(anchor.x + 70, bandTop + 5), 0);   // second beat, white key
    EXPECT_EQ(at(anchor.x + 70, bandTop + 15), 1);  // second beat, black key
    EXPECT_EQ(at(anchor.x + 70, bandTop + 115), 0); // step 0

    view->setTimeDisplayModeValue(1);
    view->setBeatSnapActive(false);
    ASSERT_TRUE(view->shouldShowSecondsBackground());
    view->makeBackImage();
    pixels = drawBackground(rect, tiles);
    std::set<int> used;
    for (const auto& row : pixels)
        for (int p : row)
            used.insert(p);
    EXPECT_EQ(used, (std::set<int>{0, 1}));
}

} // namespace
} // namespace hrmvtest
