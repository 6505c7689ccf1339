// String drawing read back from pixels: the baseline, the placement in a
// rectangle, the colour, and paragraphs drawn through the multi-paragraph layout.
#include "KTTextTestSupport.h"

#include "../Graphics/KTGraphicsTestSupport.h"

#include "KTUserInterface/Text/KTTextLayout.h"

namespace {

// The ink's extent: the first and last painted column and row.
struct Ink {
    // -1 stands for no ink, so a blank target leaves all four fields at -1.
    int left = -1, right = -1, top = -1, bottom = -1;
};

// Rows are scanned from the top down, so the first row with ink is the top and the latest one seen
// is the bottom. Columns restart at 0 on every row and need a real minimum and maximum. The
// default threshold leaves out faint smoothed edges; a threshold of 1 counts a pixel with the
// slightest alpha.
Ink inkOf(const ImageTarget& target, int threshold = 100)
{
    Ink ink;
    for (int y = 0; y < target.surface.getHeight(); ++y)
        for (int x = 0; x < target.surface.getWidth(); ++x)
            if (target.pixel(x, y).alpha >= threshold) {
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                ink.right = std::max(ink.right, x);
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    return ink;
}

using KTTextDrawingTest = GraphicsTest;

TEST_F(KTTextDrawingTest, TheBaselineIsAtTheGivenY)
{
    ImageTarget target(60, 50);
    target.gc->setFont(dejaVuSans(20));
    target.gc->drawString(KTSTR("H"), 10, 30);
    const Ink ink = inkOf(target);
    // The pixel row above y 30 is the last one the "H" covers.
    EXPECT_EQ(ink.bottom, 29);
    EXPECT_NEAR(ink.top, 30 - 15, 1);
    EXPECT_NEAR(ink.left, 10 + 2, 1);
}

TEST_F(KTTextDrawingTest, NothingIsDrawnWithoutAFontOrAString)
{
    ImageTarget target(40, 40);
    // No font has been set yet at this point, so setFont has to stay below this call.
    target.gc->drawString(KTSTR("H"), 10, 30);
    target.gc->setFont(dejaVuSans(20));
    target.gc->drawStringInRect(nullptr, KTMakeRect(0, 0, 40, 40), 0);
    EXPECT_EQ(inkOf(target, 1).right, -1);
}

TEST_F(KTTextDrawingTest, TheColourIsTheContextsColour)
{
    ImageTarget target(40, 40);
    target.gc->setFont(dejaVuSans(20));
    target.gc->setColor(KTColor::createWithRGBValues(1, 0, 0));
    target.gc->drawString(KTSTR("H"), 5, 30);
    const Ink ink = inkOf(target);
    // Halfway between top and bottom, the leftmost ink column lies inside the left stem of the
    // "H", where coverage is full and the colour is not blended.
    const PlatformPixel stem = target.pixel(ink.left, (ink.top + ink.bottom) / 2);
    EXPECT_EQ(stem.alpha, 255);
    EXPECT_EQ(stem.red, 255);
    EXPECT_EQ(stem.green, 0);
}

// Records where drawStringInRect asks for the string, and the clip it set.
class PlacementRecorder : public KTGraphicsContext {
public:
    // Nothing is painted here. The clip is read during the call because drawStringInRect has
    // undone it by the time it returns.
    void drawString(KTString*, float x, float y) override
    {
        calls.push_back(KTMakePoint(x, y));
        clips.push_back(getClipRect());
    }
    std::vector<_KTPoint> calls;
    std::vector<_KTRect> clips;
};

TEST_F(KTTextDrawingTest, PlacementInARectangle)
{
    KTFont* font = dejaVuSans(20);
    const _KTSize size = font->getSizeOfString(KTSTR("H"));
    const float ascent = font->getAscender();
    struct Case {
        _KTRect rect;
        int alignment;
        float x, y;
    };
    // Alignment 0 starts at the left edge, 1 ends one point short of the right edge and 2 centres;
    // 0x12 places like 2, and 5 like 0. Vertically the line is centred and the ascent then leads
    // down to the baseline. A string 12 wide and 24 high, aligned by 1, would start at x 10 + 100
    // - 1 - 12 = 97, with its baseline at 5 + 8 + ascent.
    const Case cases[] = {
        {KTMakeRect(10, 7, 0, 0), 2, 10, 7 + ascent},  // no width, no height: at the rectangle's corner
        {KTMakeRect(10, 5, 100, 40), 0, 10, 5 + (40 - size.height) / 2 + ascent},
        {KTMakeRect(10, 5, 100, 40), 1, 10 + 100 - 1 - size.width, 5 + (40 - size.height) / 2 + ascent},
        {KTMakeRect(10, 5, 100, 40), 2, 10 + (100 - size.width) / 2, 5 + (40 - size.height) / 2 + ascent},
        {KTMakeRect(10, 5, 100, 40), 0x12, 10 + (100 - size.width) / 2, 5 + (40 - size.height) / 2 + ascent},
        {KTMakeRect(10, 5, 100, 40), 5, 10, 5 + (40 - size.height) / 2 + ascent},
    };
    // Declared before the context that draws on it, so it is destroyed after that context.
    PlatformImageSurface surface(20, 20, 0);
    KTRef<PlacementRecorder> gc = KTRef<PlacementRecorder>::adopt(static_cast<PlacementRecorder*>((new PlacementRecorder)->_initNewObject()));
    gc->_getPrivate().context = PlatformGraphicsContext::createForImageSurface(&surface);
    gc->lockFocus();
    gc->setFont(font);
    for (const Case& c : cases) {
        gc->calls.clear();
        gc->clips.clear();
        gc->drawStringInRect(KTSTR("H"), c.rect, c.alignment);
        ASSERT_EQ(gc->calls.size(), 1u);
        EXPECT_FLOAT_EQ(gc->calls[0].x, c.x) << c.alignment << " " << c.rect.width;
        EXPECT_FLOAT_EQ(gc->calls[0].y, c.y) << c.alignment << " " << c.rect.width;
        // The clip is the rectangle grown by 2 points on every side: (10, 5, 100, 40) gives (8, 3,
        // 104, 44), and the empty rectangle still gets a 4 by 4 clip.
        expectRect(gc->clips[0], c.rect.x - 2, c.rect.y - 2, c.rect.width + 4, c.rect.height + 4);
    }
    // A clip state left behind by one of the draws would raise this index.
    EXPECT_EQ(gc->getCurrentStateIndex(), 1);
    gc->unlockFocus();
}

TEST_F(KTTextDrawingTest, ATextLayoutDrawsEachParagraphInItsFrame)
{
    ImageTarget target(80, 60);
    KTRef<KTTextLayout> layout = KTRef<KTTextLayout>::adopt(KTNewObject<KTTextLayout>());
    // Two newlines make three paragraphs with an empty one in the middle, so the second "H" is at
    // index 2.
    layout->setStringValue(KTSTR("H\n\nH"));
    layout->setGraphicsContext(target.gc.get());
    layout->drawRect(KTMakeRect(0, 0, 80, 60));
    const Ink ink = inkOf(target);
    ASSERT_GE(ink.top, 0);
    const _KTRect third = layout->getParagraphLayoutAtIndex(2)->getFrame();
    EXPECT_GT(ink.bottom, int(third.y));
    EXPECT_LT(ink.top, int(layout->getParagraphLayoutAtIndex(0)->getFrame().height));
    // Moving to a paragraph's frame must not leave the context translated for whoever draws next.
    EXPECT_EQ(target.gc->getTranslation().y, 0.0f);
}

} // namespace
