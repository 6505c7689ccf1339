// The simple appearance's palette, derived colours and metrics: the answers
// that views lay themselves out and colour themselves by.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTUserInterface/Text/KTFont.h"

namespace {

struct Components {
    float red, green, blue;
};

// The ASSERT_TRUE returns from this helper alone, so a null colour fails its own row and the
// caller's loop goes on to the next one. Alpha is not compared. The tolerance of 1e-5 leaves room
// for float arithmetic in the mixed colours.
void expectColour(KTColor* colour, Components expected, const std::string& where)
{
    ASSERT_TRUE(colour) << where;
    EXPECT_NEAR(colour->getRedValue(), expected.red, 1e-5) << where;
    EXPECT_NEAR(colour->getGreenValue(), expected.green, 1e-5) << where;
    EXPECT_NEAR(colour->getBlueValue(), expected.blue, 1e-5) << where;
}

const Components black{0, 0, 0};
const Components white{1, 1, 1};
// The two greys are the base values; the two mixed colours below are their midpoints. For example,
// lightAndWhite has red (0.825 + 1) / 2 = 0.9125, and lightAndDark has red (0.825 + 0.6) / 2 =
// 0.7125. When a grey changes, both mixtures must be worked out again.
const Components darkGrey{0.6f, 0.625f, 0.65f};
const Components lightGrey{0.825f, 0.85f, 0.8f};
const Components lightAndWhite{0.9125f, 0.925f, 0.9f};
const Components lightAndDark{0.7125f, 0.7375f, 0.725f};

class KTAppearanceMetricsTest : public GraphicsTest {
protected:
    // Made directly, not taken from the registry, so these tests need no bundles and no current
    // appearance. Googletest builds a new fixture for each test, so nothing set on the object
    // carries over.
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
};

TEST_F(KTAppearanceMetricsTest, PaletteAndDerivedColours)
{
    KTAppearance* a = simple.get();
    // The initialiser calls every getter before the first comparison, so a colour fetched by an
    // early row must still be alive after the later getters have run.
    const struct {
        const char* name;
        KTColor* colour;
        Components expected;
    } cases[] = {
        {"black", a->getBlackColor(), black},
        {"white", a->getWhiteColor(), white},
        {"dark grey", a->getDarkGrayColor(), darkGrey},
        {"light grey", a->getLightGrayColor(), lightGrey},
        {"window background", a->getWindowBackgroundColor(), lightGrey},
        {"window border", a->getWindowBorderColor(), black},
        {"grid", a->getGridColor(), lightGrey},
        {"focus", a->getKeyboardFocusIndicatorColor(), darkGrey},
        {"dragging", a->getDraggingDestinationIndicatorColor(), darkGrey},
        {"clip view", a->getClipViewBackgroundColor(), lightGrey},
        {"menu background", a->getMenuBackgroundColor(), lightAndWhite},
        {"menu text", a->getMenuTextColor(), black},
        {"menu selected text", a->getMenuSelectedTextColor(), white},
        {"menu selected background", a->getMenuSelectedTextBackgroundColor(), darkGrey},
        {"control text", a->getControlTextColor(17, true, false), black},
        {"selected text background", a->getSelectedTextBackgroundColor(17, true), lightAndWhite},
        {"marked text background", a->getMarkedTextBackgroundColor(17, false), lightAndWhite},
        {"selected text", a->getSelectedTextColor(17, true), black},
    };
    for (const auto& c : cases)
        expectColour(c.colour, c.expected, c.name);
}

TEST_F(KTAppearanceMetricsTest, ControlBackgroundColoursInTheirOrderOfTests)
{
    // The rows fix which test wins. Type 39 answers the same disabled as pressed, and type 12 is
    // dark when pressed although disabled, so both must be decided before the disabled case. Type
    // 14, disabled and pressed, falls through to light grey. Types 0 and 2 are enabled and still
    // get light grey, the answer when no other group matches.
    const struct {
        KTControlType type;
        bool enabled, pressed;
        Components expected;
    } cases[] = {
        {39, false, false, lightAndDark}, {39, true, true, lightAndDark},   // the level meter whatever the flags
        {12, false, true, darkGrey}, {10, true, true, darkGrey},            // pressed scroller arrows, even disabled
        {1, true, false, lightAndWhite}, {4, true, true, lightAndWhite}, {25, true, false, lightAndWhite},
        {11, true, false, lightAndWhite},
        {9, true, false, lightAndDark}, {14, true, false, lightAndDark}, {16, true, true, lightAndDark},
        {17, true, false, white}, {23, true, false, white}, {24, true, false, white},
        {2, true, false, lightGrey}, {0, true, false, lightGrey},
        {1, false, false, lightGrey}, {17, false, false, lightGrey}, {14, false, true, lightGrey},
    };
    for (const auto& c : cases)
        expectColour(simple->getControlBackgroundColor(c.type, c.enabled, c.pressed), c.expected,
            "type " + std::to_string(c.type) + (c.enabled ? " enabled" : "") + (c.pressed ? " pressed" : ""));
}

TEST_F(KTAppearanceMetricsTest, ControlKnobColours)
{
    // Here disabled comes first: types 14 and 20 turn light grey when disabled, and pressing a
    // disabled 20 changes nothing. Among the enabled types, being pressed changes 20 from black to
    // dark grey and 39 from white to black, while type 1 gets the light grey fallback.
    const struct {
        KTControlType type;
        bool enabled, pressed;
        Components expected;
    } cases[] = {
        {2, true, false, lightAndWhite}, {3, true, false, lightAndWhite}, {9, true, false, lightAndWhite},
        {14, true, true, lightAndWhite}, {15, true, false, lightAndWhite}, {16, true, false, lightAndWhite},
        {8, true, false, lightAndDark}, {20, true, false, black}, {20, true, true, darkGrey},
        {39, true, false, white}, {39, true, true, black}, {1, true, false, lightGrey},
        {14, false, false, lightGrey}, {20, false, true, lightGrey},
    };
    for (const auto& c : cases)
        expectColour(simple->getControlKnobColor(c.type, c.enabled, c.pressed), c.expected,
            "type " + std::to_string(c.type) + (c.enabled ? " enabled" : "") + (c.pressed ? " pressed" : ""));
}

TEST_F(KTAppearanceMetricsTest, BorderWidthsAndContentRects)
{
    // The loop also covers style numbers that draw no line, such as 0, 6 and 7, so that a width
    // given to one of them by mistake fails here. The edges of a lined style are alike, 1 each.
    for (KTBorderStyle style = 0; style <= 14; ++style) {
        const bool lined = style == 1 || style == 2 || style == 3 || style == 4 || style == 5 || style == 8;
        for (KTEdge edge = 0; edge < 4; ++edge)
            EXPECT_EQ(simple->getBorderWidth(style, edge), lined ? 1 : 0) << style << " " << edge;
    }
    // The content rect is the frame less the border width on each edge. Style 6 has width 0 and
    // gives the frame back; style 2 has 1, so x is 5 + 1 = 6 and the width 30 - 2 = 28.
    expectRect(simple->getContentRectForBorderStyle(6, KTMakeRect(5, 6, 30, 20)), 5, 6, 30, 20);
    expectRect(simple->getContentRectForBorderStyle(2, KTMakeRect(5, 6, 30, 20)), 6, 7, 28, 18);
}

TEST_F(KTAppearanceMetricsTest, DefaultTextAlignment)
{
    // Four types answer 0 and the rest of the range 0 to 45 answer 2, so a type added in this
    // range gets 2 unless it is named here.
    for (KTControlType type = 0; type <= 45; ++type) {
        const bool left = type == 17 || type == 23 || type == 24 || type == 43;
        EXPECT_EQ(simple->getDefaultTextAlignment(type), left ? 0 : 2) << type;
    }
}

TEST_F(KTAppearanceMetricsTest, ControlContentRects)
{
    // From x 10 and width 100, type 1 loses 4 on each side: x 14, width 92; vertically it loses
    // only the 2 of the inset. Type 4 first gives up 20, the frame's height, leaving 72. Type 2
    // moves its left edge by the same 20 and keeps the full height. For 35 two buttons of 16 leave
    // 68, and an inset of 1 makes 66; 36 and 9 do the same downwards. Type 7 keeps its frame.
    const _KTRect r = KTMakeRect(10, 20, 100, 20);
    const struct {
        KTControlType type;
        _KTRect rect;
        float x, y, width, height;
    } cases[] = {
        {1, r, 14, 22, 92, 16},       // margin 2 each side, then inset by 2
        {17, r, 14, 22, 92, 16},
        {4, r, 14, 22, 72, 16},       // the arrow area of the height first
        {2, r, 30, 20, 80, 20},       // the text beside the box
        {14, r, 11, 21, 98, 18},
        {24, r, 14, 22, 76, 16},
        {35, KTMakeRect(0, 0, 100, 16), 1, 1, 66, 14},
        {36, KTMakeRect(0, 0, 16, 100), 1, 1, 14, 66},
        {9, KTMakeRect(5, 7, 16, 100), 6, 8, 14, 66},
        {7, r, 10, 20, 100, 20},
    };
    for (const auto& c : cases) {
        // The rect comparison is not told which row it checks, so the trace adds the type to a
        // failure.
        SCOPED_TRACE("type " + std::to_string(c.type));
        expectRect(simple->getControlContentRect(c.type, c.rect), c.x, c.y, c.width, c.height);
    }
}

TEST_F(KTAppearanceMetricsTest, ScrollerButtonsAndKnobs)
{
    // Both buttons sit together at the far end of the track, each a square of its thickness.
    // Vertically the end is 7 + 100 = 107, so they start at 107 - 32 = 75 and 107 - 16 = 91;
    // horizontally at 68 and 84.
    const _KTRect vertical = KTMakeRect(5, 7, 16, 100);
    expectRect(simple->getControlKnobRect(12, vertical, 0, 0), 5, 75, 16, 16);
    expectRect(simple->getControlKnobRect(13, vertical, 0, 0), 5, 91, 16, 16);
    const _KTRect horizontal = KTMakeRect(0, 0, 100, 16);
    expectRect(simple->getControlKnobRect(10, horizontal, 0, 0), 68, 0, 16, 16);
    expectRect(simple->getControlKnobRect(11, horizontal, 0, 0), 84, 0, 16, 16);
    // A knob of a quarter of the track, half way along; never thinner than thick.
    expectRect(simple->getControlKnobRect(36, KTMakeRect(0, 0, 16, 100), 0.5f, 0.25f), 1, 1 + (66 - 16.5f) / 2, 14, 16.5f);
    // One hundredth of the 66 long track would be 0.66, so the knob takes its thickness of 14
    // instead. At value 1 it ends where the track ends: 1 + 66 - 14 = 53.
    expectRect(simple->getControlKnobRect(36, KTMakeRect(0, 0, 16, 100), 1, 0.01f), 1, 53, 14, 14);
    // Type 14 has a square knob: inside the inset of 1 the track is 100 by 10, so at value 1 the
    // knob starts at 1 + 100 - 10 = 91.
    expectRect(simple->getControlKnobRect(14, KTMakeRect(0, 0, 102, 12), 1, 0), 91, 1, 10, 10);
    // Types 8 and 39 do not move a knob but fill a share of the track. Half of 100 is 50, counted
    // from the left when the frame is wide and from the bottom when it is tall, so the upright
    // meter starts at 1 + 100 - 50 = 51.
    expectRect(simple->getControlKnobRect(8, KTMakeRect(0, 0, 102, 12), 0.5f, 0), 1, 1, 50, 10);
    expectRect(simple->getControlKnobRect(39, KTMakeRect(0, 0, 10, 102), 0.5f, 0), 1, 51, 8, 50);
    // A share of 0.255 would be 25.5 wide; the answer is a whole 25.
    expectRect(simple->getControlKnobRect(39, KTMakeRect(0, 0, 102, 10), 0.255f, 0), 1, 1, 25, 8);
}

TEST_F(KTAppearanceMetricsTest, TextRectsFollowTheVerticalAlignment)
{
    KTFont* font = simple->getSystemFont();
    ASSERT_TRUE(font);
    // The height of 31 leaves 17 over a text line of 14. Flag 0x10 puts the text at the top, y 10,
    // and 0x20 at the bottom, 10 + 17 = 27. Without either it is centred, and the odd 17 makes the
    // rounding visible: 10 + 8 = 18, not 18.5.
    const _KTRect r = KTMakeRect(0, 10, 50, 31);
    expectRect(simple->getControlTextRect(1, r, font, 0x10), 0, 10, 50, 14);
    expectRect(simple->getControlTextRect(1, r, font, 0x20), 0, 27, 50, 14);
    expectRect(simple->getControlTextRect(1, r, font, 2), 0, 18, 50, 14);
}

TEST_F(KTAppearanceMetricsTest, MenuCellSizes)
{
    KTFont* font = simple->getSystemFont();
    ASSERT_TRUE(font);
    // Widths are measured at run time because they depend on the font found on the machine; only
    // the added 18 + 2, and 12 + 8 more for the item whose last argument is true, are fixed. The
    // title "-" makes the cell a separator, 5 high and not 16.
    const float dash = font->getSizeOfString(KTSTR("-")).width;
    const _KTSize separator = simple->getMenuCellSize(KTSTR("-"), nullptr, false);
    EXPECT_EQ(separator.height, 5);
    EXPECT_FLOAT_EQ(separator.width, dash + 18 + 2);
    const float open = font->getSizeOfString(KTSTR("Open")).width;
    const _KTSize item = simple->getMenuCellSize(KTSTR("Open"), nullptr, true);
    EXPECT_EQ(item.height, 16);
    EXPECT_FLOAT_EQ(item.width, open + 18 + 2 + 12 + 8);
}

TEST_F(KTAppearanceMetricsTest, IndicatorsAndBoxes)
{
    KTImage* image = simple->getInvalidIndicatorImage();
    ASSERT_TRUE(image);
    // The same pointer twice shows that the image is made once and then reused.
    EXPECT_EQ(image, simple->getInvalidIndicatorImage());
    // The 13 by 13 mark straddles the top right corner of the frame: its right edge lies 3 beyond
    // the frame's 70, so x is 60, and it starts 5 above the top at 30.
    expectRect(simple->getInvalidIndicatorRect(nullptr, 17, KTMakeRect(20, 30, 50, 20)), 20 + 50 + 3 - 13, 25, 13, 13);
    EXPECT_EQ(pixelOf(image, 4, 7), (Rgba{255, 0, 0, 255})) << "the red disc";
    EXPECT_EQ(pixelOf(image, 7, 5), (Rgba{255, 255, 255, 255})) << "the white mark";
    EXPECT_EQ(pixelOf(image, 0, 0)[3], 0) << "transparent outside";
    // A title takes 16 from the top of the box, leaving 60 - 16 = 44; an empty title takes
    // nothing.
    expectRect(simple->getBoxDrawingRect(3, KTMakeRect(0, 0, 80, 60), KTSTR("Box")), 0, 16, 80, 44);
    expectRect(simple->getBoxDrawingRect(3, KTMakeRect(0, 0, 80, 60), KTSTR("")), 0, 0, 80, 60);
    // The ring reaches 3 beyond the frame on each side, so 10 becomes 7 and 20 becomes 26.
    // Redrawing must cover this larger rect.
    expectRect(simple->getKeyboardFocusIndicatorDrawingRect(1, KTMakeRect(10, 10, 20, 20)), 7, 7, 26, 26);
}

TEST_F(KTAppearanceMetricsTest, PlainMetrics)
{
    // The text margin of 2 is the one that ControlContentRects counts on each side, and 16 is the
    // thickness its scroller frames are given.
    EXPECT_EQ(simple->getHorizontalScrollerHeight(), 16);
    EXPECT_EQ(simple->getVerticalScrollerWidth(), 16);
    EXPECT_TRUE(simple->scrollersHaveButtons());
    EXPECT_FALSE(simple->scrollBarUsesSingleArrows());
    EXPECT_EQ(simple->getHorizontalTextMargin(), 2);
    EXPECT_EQ(simple->getControlRecommendedSize(1).width, 21);
    EXPECT_EQ(simple->getControlMaximumSize(1).height, 99999);
    EXPECT_EQ(simple->getPressedButtonTextOffset().width, 1);
    EXPECT_EQ(simple->getClipViewInnerShadowWidth(), 20);
    EXPECT_FALSE(simple->wantsWindowShadows());
    EXPECT_FALSE(simple->suggestsWindowBackgroundCaching());
}

} // namespace
