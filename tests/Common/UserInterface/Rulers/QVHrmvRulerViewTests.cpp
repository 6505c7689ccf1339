// The ruler base and the time ruler's drawing, on rulers in the clip view of
// a melody view in a headless window.
#include "RulerTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <algorithm>
#include <cmath>

using namespace rulertest;

namespace {

// A ruler whose tile is 10 × 10 with a dark first row and column, so that the
// phase of the tiling can be read from the pixels.
class GridTileRuler : public QVHrmvRulerView {
    KT_DECLARE_CLASS(GridTileRuler)
public:
    void makeBackImage() override
    {
        _backgroundTiles->removeAllObjects();
        _tileRect = KTMakeRect(0, 0, 10, 10);
        KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(10, 10), -2, false);
        tile->lockFocus();
        KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
        gc->setColor(KTColor::whiteColor());
        gc->fillRect(_tileRect);
        gc->setColor(KTColor::blackColor());
        gc->fillRect(KTMakeRect(0, 0, 10, 1));
        gc->fillRect(KTMakeRect(0, 0, 1, 10));
        tile->unlockFocus();
        _backgroundTiles->addObject(tile.get());
        _tilesAreValid = true;
    }
};
KT_IMPLEMENT_CLASS(GridTileRuler, QVHrmvRulerView)

class RulerBaseTest : public RulerTest {
protected:
    // Paints the ruler's rectangle into a 200 × 200 image and answers the
    // dark rows of column 5 and dark columns of row 5 below 60.
    std::pair<std::vector<int>, std::vector<int>> darkLines(QVHrmvRulerView* ruler, _KTRect rect)
    {
        PlatformImageSurface surface(200, 200, 0);
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
        target.context->release();
        gc->lockFocus();
        ruler->drawRect(rect);
        gc->unlockFocus();
        std::vector<int> rows, columns;
        const auto dark = [&](int x, int y) { return PlatformPixelFromWord(surface.getPixel(x, y)).red < 60 && PlatformPixelFromWord(surface.getPixel(x, y)).alpha > 0; };
        for (int y = 1; y < 60; ++y)
            if (dark(5, y) && dark(7, y))
                rows.push_back(y);
        for (int x = 1; x < 60; ++x)
            if (dark(x, 10) && dark(x, 12))
                columns.push_back(x);
        return {rows, columns};
    }
};

} // namespace

TEST_F(RulerBaseTest, ThicknessesAndTheBaseTile)
{
    KTRef<QVHrmvRulerView> base = KTRef<QVHrmvRulerView>::adopt(KTNewObject<QVHrmvRulerView>());
    KTRef<QVEditorHorizRulerView> editorRuler = KTRef<QVEditorHorizRulerView>::adopt(KTNewObject<QVEditorHorizRulerView>());
    EXPECT_EQ(base->getRulerWidth(), 25);
    EXPECT_EQ(pitchRuler->getRulerWidth(), 30);
    EXPECT_EQ(timeRuler->getRulerWidth(), 32);
    EXPECT_EQ(editorRuler->getRulerWidth(), 32);
    EXPECT_EQ(timeRuler->getFrame().height, 32);

    base->makeBackImage();
    ASSERT_EQ(base->getBackgroundTiles()->getCount(), 1);
    const _KTRect tileRect = base->getTileRect();
    EXPECT_EQ(tileRect.width, 100);
    EXPECT_EQ(tileRect.height, 100);
    auto* tile = static_cast<KTImage*>(base->getBackgroundTiles()->getObjectAtIndex(0));
    uint8_t r = 0, g = 0, b = 0, a = 0;
    tile->getRGBABytesAtPoint(50, 50, &r, &g, &b, &a);
    EXPECT_EQ(r, 240); // 0.94 of 255
    EXPECT_EQ(g, 240);
    EXPECT_TRUE(base->areTilesValid());
}

TEST_F(RulerBaseTest, TilesRepeatInPhaseWithTheContentAnchorAndTileOffset)
{
    KTRef<GridTileRuler> ruler = KTRef<GridTileRuler>::adopt(KTNewObject<GridTileRuler>());
    clip->setVerticalRulerView(ruler.get());
    // Anchor (23, 47); the tile offset of a new melody view is (0, 0): rows
    // at 47 mod 10, columns at 23 mod 10, whatever rectangle is repainted.
    view->setContentAnchor(KTMakePoint(23, 47));
    for (_KTRect rect : {KTMakeRect(0, 0, 60, 60), KTMakeRect(4, 0, 56, 60), KTMakeRect(0, 8, 60, 52), KTMakeRect(0, 1.7f, 60, 58)}) {
        auto [rows, columns] = darkLines(ruler.get(), rect);
        std::vector<int> expectedRows, expectedColumns;
        for (int y : {7, 17, 27, 37, 47, 57})
            if (y >= rect.y)
                expectedRows.push_back(y);
        for (int x : {3, 13, 23, 33, 43, 53})
            if (x >= rect.x)
                expectedColumns.push_back(x);
        EXPECT_EQ(rows, expectedRows) << rect.x << "," << rect.y;
        EXPECT_EQ(columns, expectedColumns) << rect.x << "," << rect.y;
    }
    // The vertical base keeps only the vertical phase.
    auto [rows, columns] = darkLines(pitchRuler.get(), KTMakeRect(0, 0, 30, 60));
    EXPECT_TRUE(rows.empty()); // its own plain grey tile
    EXPECT_EQ(pitchRuler->adaptTileOffset(KTMakePoint(23, 47)).x, 0);
    EXPECT_EQ(pitchRuler->adaptTileOffset(KTMakePoint(23, 47)).y, 47);
    EXPECT_EQ(timeRuler->adaptTileOffset(KTMakePoint(23, 47)).y, 0);
}

TEST_F(RulerBaseTest, InvalidatedTilesAreRebuiltByTheNextDrawing)
{
    drawTimeRuler();
    ASSERT_TRUE(timeRuler->areTilesValid());
    EXPECT_EQ(timeRuler->getBackgroundTiles()->getCount(), 2);
    timeRuler->invalidateBackground();
    EXPECT_TRUE(timeRuler->areTilesValid());
    timeRuler->invalidateBackgroundTiles();
    EXPECT_FALSE(timeRuler->areTilesValid());
    drawTimeRuler();
    EXPECT_TRUE(timeRuler->areTilesValid());
}

TEST_F(RulerBaseTest, TheTimeRulerIsRedWhileAnExternalTempoIsRecorded)
{
    struct TransferOffAfterwards {
        ~TransferOffAfterwards() { KTAudioTimeManager::getTimeManager()->setTimeMapTransferEnabled(false); }
    } transferOffAfterwards;
    // Red over green in the upper band of the tile of a beat, after the next drawing.
    auto redOverGreen = [&] {
        drawTimeRuler();
        auto* tile = static_cast<KTImage*>(timeRuler->getBackgroundTiles()->getLastObject());
        uint8_t r = 0, g = 0, b = 0, a = 0;
        tile->getRGBABytesAtPoint(4, 5, &r, &g, &b, &a);
        return int(r) - int(g);
    };
    EXPECT_EQ(redOverGreen(), 0);
    // The application tells the views, which throw the tiles away.
    application->handleAction(KTAction::createWithName(KTSTR("QVTakeTimeFromMidiClockAction")));
    ASSERT_TRUE(application->isRecordingExternalTempoEnabled());
    EXPECT_GT(redOverGreen(), 20);
    application->disableRecordingExternalTempo();
    EXPECT_EQ(redOverGreen(), 0);
}

TEST_F(RulerBaseTest, WithoutDocumentViewRulersDrawNothingAndIgnoreKeys)
{
    KTRef<QVHrmvHorizRulerView> loose = KTRef<QVHrmvHorizRulerView>::adopt(KTNewObject<QVHrmvHorizRulerView>());
    KTRef<QVHrmvVertiRulerView> looseVertical = KTRef<QVHrmvVertiRulerView>::adopt(KTNewObject<QVHrmvVertiRulerView>());
    timeRuler = loose;
    EXPECT_TRUE(drawTimeRuler(KTMakeRect(0, 0, 300, 32)).strings.empty());
    EXPECT_FALSE(loose->areTilesValid());
    EXPECT_FALSE(looseVertical->handleKeyDown(KTSTR("a"), 0));
    loose->setArrangementPlayRangeStartPos(3);
    EXPECT_NE(arrangement->getArrangementPlayRangeStartPos(), 3);
}

//==============================================================================
// The time ruler's labels

namespace {

class TimeRulerDrawingTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        view->setTimeDisplayModeValue(1); // seconds
        view->checkTimeDisplayMode();
    }
    // The x of the labels in the drawing, and the texts in order.
    static std::vector<std::string> texts(const Drawing& d)
    {
        std::vector<std::string> all;
        for (const DrawnString& s : d.strings)
            all.push_back(s.text);
        return all;
    }
};

} // namespace

TEST_F(TimeRulerDrawingTest, SecondsLabelsThinOutAtLowZoom)
{
    ASSERT_TRUE(view->shouldShowSecondsBackground());
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    // Pixels per second, the label step in seconds and the last label.
    struct Case {
        float pixPerSecond;
        int step, last;
    };
    for (const Case& c : {Case{100, 1, 6}, Case{20, 2, 34}, Case{10, 4, 68}}) {
        // The origin at x 40; the repainted rectangle from 60 to 735. The
        // walk starts 18 pixels left of it, so the label at 40 is drawn whole.
        setGeometry(c.pixPerSecond, float(40 - origin * c.pixPerSecond));
        const Drawing d = drawTimeRuler(KTMakeRect(60, 0, 660, 32));
        std::vector<std::string> expected;
        for (int second = 0; second <= c.last; second += c.step) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d", second / 60, second % 60);
            expected.push_back(text);
        }
        EXPECT_EQ(texts(d), expected) << c.pixPerSecond;
        // Each 13 left of its second's x, on baseline 14.
        EXPECT_TRUE(d.has(expected[1], 40 + c.pixPerSecond * float(c.step) - 13, 14)) << c.pixPerSecond;
    }
}

TEST_F(TimeRulerDrawingTest, TheSecondBeforeTheOriginReadsNegative)
{
    const double origin = timeTrack()->getSongTimeForBeatOrigin();
    setGeometry(100, float(300 - origin * 100));
    const Drawing d = drawTimeRuler(KTMakeRect(150, 0, 200, 32));
    EXPECT_TRUE(d.has("-00:01", 200 - 16, 14));
    EXPECT_TRUE(d.has("00:00", 300 - 13, 14));
    EXPECT_TRUE(d.named("-00:00").empty());
}

TEST_F(TimeRulerDrawingTest, BarsSignatureAndTempoAtEachSectionStart)
{
    view->setTimeDisplayModeValue(0);
    view->checkTimeDisplayMode();
    ASSERT_FALSE(view->shouldShowSecondsBackground());
    QVBarTimeDefinition* first = firstSection();
    const double origin = first->getExternalTime();
    const double bar = first->getBarDuration();
    const float p = float(200 / bar); // a bar is 200 pixels
    setGeometry(p, float(300 - origin * p));
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    struct Case {
        double tempo;
        int precision;
        const char* text;
    };
    for (const Case& c : {Case{120, 3, "120.0"}, Case{97.25, 3, "97.25"}, Case{120, 1, "120.0"}, Case{97.25, 2, "97.25"}}) {
        preferences->setObjectForKey(KTNumber::createWithIntValue(c.precision), KTSTR("QVTempoFieldPrecision"));
        timeTrack()->setTempo(first, c.tempo, true);
        const double barNow = first->getBarDuration();
        setGeometry(float(200 / barNow), float(300 - origin * 200 / barNow));
        const Drawing d = drawTimeRuler(KTMakeRect(0, 0, 700, 32));
        // The bar before the first is −1, then 1, 2: 200 pixels apart.
        EXPECT_TRUE(d.has("-1", 100 + 5, 15)) << c.text;
        EXPECT_TRUE(d.has("1", 300 + 5, 15)) << c.text;
        EXPECT_TRUE(d.has("2", 500 + 5, 15)) << c.text;
        EXPECT_TRUE(d.named("0").empty());
        EXPECT_TRUE(d.has(std::to_string(first->getSignatureNum()), 300 + 20, 11));
        EXPECT_TRUE(d.has(std::to_string(first->getSignatureDenom()), 300 + 20, 19));
        EXPECT_TRUE(d.has(c.text, 300 + 35, 14)) << c.text << " at precision " << c.precision;
    }
}

TEST_F(TimeRulerDrawingTest, GridLinesRunFromNineteenToTheBottomAndThinOut)
{
    view->setTimeDisplayModeValue(0);
    view->checkTimeDisplayMode();
    const double beat = firstSection()->getBarDuration() / firstSection()->getSignatureNum();
    // 30 pixels a beat, the first beat at x 0.
    const float p = float(30 / beat);
    setGeometry(p, float(-firstSection()->getExternalTime() * p));
    struct Case {
        int grid;
        std::vector<float> x; // grid lines in the first two beats
    };
    // A sixteenth grid (4 lines a beat, 7.5 pixels) is doubled to 15 pixels;
    // a bar grid marks only the first beat of each bar.
    for (const Case& c : {Case{768, {0, 15, 30, 45}}, Case{-1, {0}}, Case{3072, {0, 30}}}) {
        view->setQuantizeQuanta(c.grid);
        const Drawing d = drawTimeRuler(KTMakeRect(0, 0, 59, 32));
        std::vector<float> xs;
        for (const DrawnLine& line : d.lines)
            if (line.y1 == 19 && line.y2 == 32 && line.red < 0.5f)
                xs.push_back(line.x1);
        EXPECT_EQ(xs, c.x) << c.grid;
    }
    // With note adaption the lines are red, six to a line.
    document->setNoteAdaptionToTempoActive(true);
    view->setQuantizeQuanta(3072);
    const Drawing d = drawTimeRuler(KTMakeRect(0, 0, 20, 32));
    std::vector<std::string> colours;
    for (const DrawnLine& line : d.lines)
        if (line.y1 == 19 && line.x1 < 10) {
            char text[48];
            std::snprintf(text, sizeof text, "%g %.1f %.1f %.1f", line.x1, line.red, line.green, line.blue);
            colours.push_back(text);
        }
    EXPECT_EQ(colours, (std::vector<std::string>{"-1 1.0 0.5 0.5", "0 0.8 0.0 0.0", "1 1.0 1.0 1.0", "2 1.0 0.5 0.5", "3 1.0 0.5 0.5",
                           "4 1.0 0.5 0.5"}));
}

TEST_F(TimeRulerDrawingTest, MarkerTitlesSitThreePixelsAboveTheBottom)
{
    setGeometry(50, 100);
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    marker->setTitle(KTSTR("Verse"));
    timeTrack()->addTimeMarker(marker.get());
    marker->setStartTime(2);
    marker->setEndTime(4);
    const float x = std::trunc(float(marker->getStartTime()) * 50 + 100 + 0.5f);
    const Drawing d = drawTimeRuler(KTMakeRect(0, 0, 500, 32));
    ASSERT_EQ(d.named("Verse").size(), 2u);
    EXPECT_TRUE(d.has("Verse", x + 4, 29)); // white shadow first
    EXPECT_TRUE(d.has("Verse", x + 3, 29));
}

namespace {

// The time ruler drawn into the headless window, its pixels read back.
class TimeRulerPixelTest : public RulerTest {
protected:
    // The window pixel under a point of the ruler.
    PlatformPixel pixel(float x, float y)
    {
        const _KTPoint w = timeRuler->transformPointToWindow(KTMakePoint(x, y));
        return PlatformPixelFromWord(headless()->getWindowPixel(view->getEffectiveWindow()->getPrivate(), int(w.x), int(w.y)));
    }
    bool isLocatorBlue(float x, float y)
    {
        const PlatformPixel p = pixel(x, y);
        return p.blue > 120 && p.red < 60;
    }
    void redraw()
    {
        timeRuler->setNeedsDisplay();
        view->getEffectiveWindow()->getRootView()->displayIfNeeded();
    }
};

} // namespace

TEST_F(TimeRulerPixelTest, LocatorsSitInTheBottomRowAtTheirTimes)
{
    setGeometry(50, 40);
    arrangement->setArrangementPlayRange(2, 6, false);
    redraw();
    const float startX = 40 + 2 * 50, endX = 40 + 6 * 50;
    // The start locator's staff on its x, its flag to the left; the end
    // locator's staff on its x, its flag to the right; nothing above the row.
    EXPECT_TRUE(isLocatorBlue(startX, 31));
    EXPECT_TRUE(isLocatorBlue(startX - 3, 24));
    EXPECT_FALSE(isLocatorBlue(startX + 3, 24));
    EXPECT_FALSE(isLocatorBlue(startX, 19));
    EXPECT_TRUE(isLocatorBlue(endX, 31));
    EXPECT_TRUE(isLocatorBlue(endX + 3, 24));
    EXPECT_FALSE(isLocatorBlue(endX - 3, 24));
}

TEST_F(TimeRulerPixelTest, ALockedSoundRangeShowsNoIndicators)
{
    setGeometry(50, 40);
    view->editsSoundRange = true;
    arrangement->setSoundStartTime(1);
    arrangement->setSoundEndTime(5);
    const float startX = 40 + 50, endX = 40 + 5 * 50;
    const auto green = [&](float x) {
        const PlatformPixel p = pixel(x, 2);
        return p.green > 90 && p.red < 60 && p.blue < 60;
    };
    redraw();
    EXPECT_TRUE(green(startX - 0.5f));
    EXPECT_TRUE(green(endX));
    arrangement->setSoundRangeLocked(true);
    redraw();
    EXPECT_FALSE(green(startX - 0.5f));
    EXPECT_FALSE(green(endX));
}
