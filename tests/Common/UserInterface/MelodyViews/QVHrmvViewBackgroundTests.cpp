// The melody view's time background drawn into an image surface and probed
// pixel by pixel (beat tiles, grid line pairs, tempo marks), and the rubber
// band: which strips it invalidates and how its selection check re-arms.
#include "HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "KTFoundation/Collections/KTList.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <array>
#include <set>

namespace hrmvtest {
namespace {

using Rgb = std::array<int, 3>;

// Each channel is 0 or 255, so a tile's colour divided by 255 is exactly 0 or 1 and the pixel
// checks can compare for equality.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};
// The grid colour: saturation 0.85 of the blue rule.
constexpr Rgb kGridLine{217, 217, 255};

// Draws the time background at a fixed scale into a surface in memory, then reads single pixels
// back in view coordinates. A test sets the grid and the display mode, calls draw(), and then
// probes with at() or gridColumns(). Both read the surface and the origin that the last draw()
// left behind, so a draw must come first.
class BackgroundTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // 120 beats a minute: a quarter beat is 30 pixels wide.
        view->setPixPerSecond(60);
        // Song time 0 falls on x 100. beatX() adds the same 100, so the two must change together.
        view->setContentAnchor(KTMakePoint(100, 0));
        // Has to match the size of the images from tiles(). At 40 pixels a tile is wider than a
        // beat (30) and narrower than a second (60).
        view->setBackgroundTileSize(KTMakeSize(40, 50));
        view->setTimeDisplayModeValue(0);
        view->setBeatSnapValue(true);
    }
    // Tile 0 red (a bar's first beat), tile 1 green.
    KTList* tiles()
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (const Rgb& c : {kRed, kGreen}) {
            auto* tile = static_cast<KTImage*>(KTNewObject<KTImage>()->autorelease());
            tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(40, 50), -2, false);
            tile->lockFocus();
            // The colour and the fill go to the tile, because lockFocus() made its context the
            // current one.
            KTGraphicsContext::getCurrentContext()->setColor(KTColor::createWithRGBValues(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f));
            KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(0, 0, 40, 50));
            tile->unlockFocus();
            list->addObject(tile);
        }
        return list;
    }
    void draw(_KTRect rect, KTList* backImages)
    {
        drawn = rect;
        // A new surface for each draw keeps pixels of an earlier draw from satisfying a later
        // check. It is a member because at() reads it after draw() has returned.
        surface = std::make_unique<PlatformImageSurface>(int(rect.width), int(rect.height), 0);
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(surface.get());
        KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
        target.context->release();
        gc->lockFocus();
        // Moves the rectangle's corner to surface pixel (0, 0) while the view keeps drawing in its
        // own coordinates. With rect.x at 95, view column 130 lands in surface column 35.
        gc->translateByPoint(KTMakePoint(-rect.x, -rect.y));
        view->drawBackgroundForRect(rect, backImages);
        gc->unlockFocus();
    }
    Rgb at(float x, float y)
    {
        // Undoes the shift made in draw(), so the point must lie inside the rectangle last drawn.
        // Alpha is not returned.
        const PlatformPixel p = PlatformPixelFromWord(surface->getPixel(int(x - drawn.x), int(y - drawn.y)));
        return {p.red, p.green, p.blue};
    }
    // The view columns of grid lines along a row.
    std::vector<int> gridColumns(float y)
    {
        // The match is exact, so the white column beside a line is not counted and a pair gives
        // one entry.
        std::vector<int> xs;
        for (int x = 0; x < int(drawn.width); ++x)
            if (at(drawn.x + x, y) == kGridLine)
                xs.push_back(int(drawn.x) + x);
        return xs;
    }
    float beatX(int beat) { return 100 + 30.0f * beat; }

    _KTRect drawn = KTZeroRect;
    std::unique_ptr<PlatformImageSurface> surface;
};

// A redraw of part of the view meets the rest of it: the lines run through
// its first and last rows as through the middle, with no pale seam.
TEST_F(BackgroundTest, GridLinesCoverTheFirstAndLastRowsOfWhatIsRedrawn)
{
    view->setQuantizeQuanta(1536);
    // The second start, 37, lies inside a 50 pixel tile, so the redraw begins away from a tile
    // edge.
    for (const float top : {0.0f, 37.0f}) {
        draw(KTMakeRect(90, top, 200, 12), tiles());
        const std::vector<int> middle = gridColumns(top + 6);
        // Two empty lists would compare equal below, so the middle row must show some lines first.
        ASSERT_FALSE(middle.empty());
        EXPECT_EQ(gridColumns(top), middle) << "the first row, from " << top;
        EXPECT_EQ(gridColumns(top + 11), middle) << "the last row, from " << top;
    }
}

// A quarter, 3072, is 30 pixels wide, so 1024 gives 1024 / 3072 * 30 = 10 pixels between pairs and
// 2048 gives 20. 768 breaks this proportion: its pairs stay 15 pixels apart, as for eighths.
TEST_F(BackgroundTest, GridLinePairsDivideTheBeatsAsTheGridAsks)
{
    struct Case {
        const char* label;
        int grid;
        std::vector<int> offsets; // within the first two beats, from the first beat's x
    } cases[] = {
        {"quarters: one pair a beat", 3072, {0, 30}},
        {"eighths: two", 1536, {0, 15, 30, 45}},
        {"sixteenths doubled once: two", 768, {0, 15, 30, 45}},
        {"triplets on quarter beats: three", 1024, {0, 10, 20, 30, 40, 50}},
        {"2048: on its own grid points", 2048, {0, 20, 40}},
        {"bars: only at bar starts", -1, {0}},
    };
    for (const Case& c : cases) {
        view->setQuantizeQuanta(c.grid);
        // Covers columns 95 to 159, which is two whole beats. Beat 2 starts at 160, so its line is
        // not in the list.
        draw(KTMakeRect(beatX(0) - 5, 0, 65, 60), tiles());
        std::vector<int> expected;
        for (int offset : c.offsets)
            expected.push_back(int(beatX(0)) + offset);
        EXPECT_EQ(gridColumns(10), expected) << c.label;
    }
}

TEST_F(BackgroundTest, EachLineIsAPaleBlueColumnBesideAWhiteOneOverTheTiles)
{
    view->setQuantizeQuanta(3072);
    draw(KTMakeRect(beatX(0) - 5, 0, 160, 120), tiles());
    // One probe in each of three tile rows, which start at 0, 50 and 100.
    for (float y : {5.0f, 55.0f, 115.0f}) {
        EXPECT_EQ(at(beatX(1), y), kGridLine);
        EXPECT_EQ(at(beatX(1) + 1, y), kWhite);
        EXPECT_EQ(at(beatX(1) + 5, y), kGreen) << "a beat inside the bar";
        EXPECT_EQ(at(beatX(4) + 5, y), kRed) << "the next bar's first beat";
    }
    EXPECT_EQ(at(beatX(0) + 5, 10), kRed) << "the first bar's first beat";
}

TEST_F(BackgroundTest, ASecondsDisplayShowsTheBeatTileEverySecondAndNoLines)
{
    // In the beat display this grid draws a pair on each beat, so the missing lines below come
    // from the seconds display.
    view->setQuantizeQuanta(3072);
    view->setTimeDisplayModeValue(1);
    draw(KTMakeRect(beatX(0) - 5, 0, 160, 60), tiles());
    EXPECT_TRUE(view->showsSecondsBackground());
    EXPECT_TRUE(gridColumns(10).empty());
    // Each second's column starts with tile 1 (60 pixels a second, tiles 40 wide).
    for (float x : {5.0f, 20.0f, 35.0f, 65.0f, 80.0f, 95.0f})
        EXPECT_EQ(at(beatX(0) + x, 10), kGreen) << x;
}

TEST_F(BackgroundTest, WithoutTilesOnlyTheWhiteFillIsDrawn)
{
    view->setQuantizeQuanta(1536);
    // Both probes sit where the eighth grid has its lines, at 0 and 15 pixels, so white there
    // rules out lines as well as tiles.
    draw(KTMakeRect(beatX(0), 0, 60, 20), nullptr);
    EXPECT_EQ(at(beatX(0), 5), kWhite);
    EXPECT_EQ(at(beatX(0) + 15, 5), kWhite);
}

TEST_F(BackgroundTest, TempoEditingMarksTheSectionStartWithThreeDarkColumns)
{
    view->setQuantizeQuanta(0);
    view->setTempoEditingByMovingBackgroundEnabled(true);
    const double start = arrangement->getTimeTrack()->getFirstTimeDefinition()->getExternalTime();
    // Adding 0.5 before the cast rounds to the nearest pixel: a start at 0.51 s gives 130.6 and so
    // column 131. The 60 and the 100 are the scale and the anchor from SetUp().
    const float x = float(int64_t(60 * start + 100 + 0.5));
    draw(KTMakeRect(x - 10, 0, 40, 20), tiles());
    EXPECT_EQ(at(x, 5), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(x + 1, 5), (Rgb{51, 51, 255}));
    EXPECT_EQ(at(x + 2, 5), (Rgb{102, 102, 255}));
    view->setTempoEditingByMovingBackgroundEnabled(false);
    // Drawn again on a fresh surface, since the first one still holds the marks.
    draw(KTMakeRect(x - 10, 0, 40, 20), tiles());
    EXPECT_NE(at(x + 1, 5), (Rgb{51, 51, 255}));
}

//==============================================================================
// Rubber band

class RubberBandTest : public HrmvViewTest {
protected:
    // Hands over the rectangles recorded since the last call and empties the record, so each check
    // sees just the latest change. The set makes their order irrelevant and merges duplicates.
    std::set<std::tuple<float, float, float, float>> invalidated()
    {
        std::set<std::tuple<float, float, float, float>> rects;
        for (const _KTRect& r : view->invalidRects)
            rects.insert({r.x, r.y, r.width, r.height});
        view->invalidRects.clear();
        return rects;
    }
};

TEST_F(RubberBandTest, OnlyTheOutlinesOfTheOldAndTheNewRectangleAreInvalidated)
{
    view->recordsInvalidRects = true;
    view->setSelectionRect(KTMakeRect(10, 20, 100, 50));
    // The strips are 3 pixels thick and start one pixel outside the rectangle's left and top
    // edges. The right one starts at 10 + 100 - 3 = 107 and the bottom one at 20 + 50 - 3 = 67.
    const std::set<std::tuple<float, float, float, float>> strips{
        {9, 19, 3, 51}, {107, 19, 3, 51}, {9, 19, 101, 3}, {9, 67, 101, 3}};
    EXPECT_EQ(invalidated(), strips);
    view->setSelectionRect(KTMakeRect(10, 20, 100, 50));
    EXPECT_TRUE(invalidated().empty()) << "an equal rectangle changes nothing";
    view->setSelectionRect(KTZeroRect);
    EXPECT_EQ(invalidated(), strips) << "clearing redraws the old outline only";
}

TEST_F(RubberBandTest, TheCheckSelectsWhatTheRectangleMeetsAndRearmsUntilCalledWithoutRestart)
{
    addNotes({6000, 6200, 6400, 6500});
    showMelody();
    view->setPixPerSecond(100);
    // Set before the first check, which arms the timer.
    view->setSelectionCheckIntervalValue(0.1);
    const float anchor = view->getContentAnchor().x;
    // Over the second and third notes.
    view->setSelectionRect(KTMakeRect(anchor + 120, 5, 150, 20));
    view->checkSelectionRect(true);
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(view->hasSelectionCheckTimer());
    // The mouse grows the rectangle; the timer applies it.
    view->setSelectionRect(KTMakeRect(anchor + 120, 5, 250, 20));
    // Setting the rectangle does not select by itself; note 3, from 300 to 400 pixels after the
    // anchor, waits for the timer.
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2}));
    // Longer than one interval of 0.1 s but shorter than two, so the check fires once.
    loop.advanceTime(0.15);
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(view->hasSelectionCheckTimer()) << "re-armed by its own fire";
    view->checkSelectionRect(false);
    EXPECT_FALSE(view->hasSelectionCheckTimer());
    view->setSelectionRect(KTMakeRect(anchor + 20, 5, 10, 20));
    // Five intervals pass with the rectangle over the first note, and the selection still does not
    // move.
    loop.advanceTime(0.5);
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2, 3})) << "no check runs any more";
}

TEST_F(RubberBandTest, DrawingTheRubberBandNeedsAGraphicsContext)
{
    KTException* failure = KTCatchException([&] { view->drawSelectionRect(KTMakeRect(0, 0, 10, 10)); });
    // Stops the test here if nothing was thrown, because the next line reads the exception.
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(std::string(failure->getReason()->getCString()).find("gc"), std::string::npos);
}

} // namespace
} // namespace hrmvtest
