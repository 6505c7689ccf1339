// The simple appearance's plain look, probed pixel by pixel on an offscreen
// surface: borders, control backgrounds and knobs, text placement, menus and
// indicators.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTUserInterface/Text/KTFont.h"

namespace {

const Rgba blackPixel{0, 0, 0, 255};
const Rgba whitePixel{255, 255, 255, 255};
const Rgba darkGreyPixel = rgbaOfColor(0.6f, 0.625f, 0.65f);
const Rgba lightGreyPixel = rgbaOfColor(0.825f, 0.85f, 0.8f);
const Rgba lightAndWhitePixel = rgbaOfColor(0.9125f, 0.925f, 0.9f);
const Rgba lightAndDarkPixel = rgbaOfColor(0.7125f, 0.7375f, 0.725f);
const Rgba red = rgbaOfColor(0.8f, 0.1f, 0.2f);

// Googletest builds a new fixture for each test, so every test starts with its own appearance in
// its default state. Each drawing goes to a new white target, which makes white the sign of an
// unpainted pixel.
class KTAppearanceDrawingTest : public GraphicsTest {
protected:
    void expectPixel(const WhiteTarget& target, int x, int y, const Rgba& expected, const std::string& what)
    {
        // One step of tolerance per channel absorbs the rounding from float colours to bytes. The
        // position goes into the message because one test probes many pixels.
        expectNear(target.rgba(x, y), expected, 1, what + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    // Whether any pixel of the rectangle is (nearly) the colour.
    static bool anyPixel(const WhiteTarget& target, int x, int y, int width, int height, const Rgba& colour)
    {
        // The right and bottom limits are exclusive, and alpha is not compared. Callers keep the
        // rectangle within the target.
        for (int j = y; j < y + height; ++j)
            for (int i = x; i < x + width; ++i) {
                const Rgba p = target.rgba(i, j);
                if (std::abs(p[0] - colour[0]) <= 1 && std::abs(p[1] - colour[1]) <= 1 && std::abs(p[2] - colour[2]) <= 1)
                    return true;
            }
        return false;
    }

    // The reference that KTNewObject returns is adopted, so no test releases the appearance
    // itself.
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
};

TEST_F(KTAppearanceDrawingTest, BorderStyles)
{
    WhiteTarget target(40, 30);
    // The last column is 5 + 20 - 1 = 24 and the last row 5 + 10 - 1 = 14, so the probes there hit
    // the border line itself and not the pixel beyond it.
    const _KTRect r = KTMakeRect(5, 5, 20, 10);   // right 24, bottom 14
    simple->drawBorder(target.gc.get(), 2, r);
    expectPixel(target, 10, 5, blackPixel, "top");
    expectPixel(target, 5, 10, blackPixel, "left");
    expectPixel(target, 24, 10, darkGreyPixel, "right");
    expectPixel(target, 10, 14, darkGreyPixel, "bottom");
    expectPixel(target, 10, 10, whitePixel, "inside");

    WhiteTarget raised(40, 30);
    // Style 4 reverses the colours of style 2: the dark grey is now at the top and the black at
    // the right. One pixel further in, at row 6 and at columns 6 and 23, it must be white, so the
    // outer line is a single pixel wide.
    simple->drawBorder(raised.gc.get(), 4, r);
    expectPixel(raised, 10, 5, darkGreyPixel, "raised top");
    expectPixel(raised, 24, 10, blackPixel, "raised right");
    expectPixel(raised, 10, 6, whitePixel, "inner top");
    expectPixel(raised, 6, 10, whitePixel, "inner left");
    expectPixel(raised, 23, 10, whitePixel, "inside the inner right");

    // These styles draw no border. Looking for black is enough, as both styles above have black
    // edges.
    for (KTBorderStyle none : {0, 6, 7, 11}) {
        WhiteTarget nothing(40, 30);
        simple->drawBorder(nothing.gc.get(), none, r);
        EXPECT_FALSE(anyPixel(nothing, 0, 0, 40, 30, blackPixel)) << none;
    }
}

TEST_F(KTAppearanceDrawingTest, RadioButtonOnHasABlackDotInsideTheKnobColour)
{
    WhiteTarget target(40, 30);
    // The control is 60 wide and the target only 40, which does no harm because the knob sits at
    // the left end, where all the probes are.
    simple->drawControlBackground(target.gc.get(), 3, KTMakeRect(0, 0, 60, 20), 0, 1, true, false, false);
    // Centre (10, 10): radius 5 discs, a dot of radius 3.
    expectPixel(target, 10, 10, blackPixel, "dot");
    // Distances from the centre choose the colour: 2 is within the dot's radius of 3, 4 lies
    // between the dot and the disc's radius of 5, and 8 is outside both.
    expectPixel(target, 12, 10, blackPixel, "dot edge");
    expectPixel(target, 14, 10, lightAndWhitePixel, "knob ring");
    expectPixel(target, 10, 14, lightAndWhitePixel, "knob ring below");
    expectPixel(target, 10, 18, whitePixel, "outside");

    WhiteTarget off(40, 30);
    // State 0 in place of 1 keeps the disc and leaves out the dot, so the centre shows the knob
    // colour.
    simple->drawControlBackground(off.gc.get(), 3, KTMakeRect(0, 0, 60, 20), 0, 0, true, false, false);
    expectPixel(off, 10, 10, lightAndWhitePixel, "no dot when off");
}

TEST_F(KTAppearanceDrawingTest, SwitchButtonStates)
{
    const _KTRect r = KTMakeRect(0, 0, 60, 16);   // box (2, 2, 12, 12)
    WhiteTarget mixed(30, 20);
    // State -1 is the mixed state. The box covers rows 2 to 13, so the two-pixel bar lies on its
    // middle rows, 7 and 8.
    simple->drawControlBackground(mixed.gc.get(), 2, r, 0, -1, true, false, false);
    expectPixel(mixed, 8, 7, blackPixel, "mixed bar");
    expectPixel(mixed, 8, 8, blackPixel, "mixed bar second row");
    expectPixel(mixed, 5, 11, lightAndWhitePixel, "no check mark");

    WhiteTarget off(30, 20);
    simple->drawControlBackground(off.gc.get(), 2, r, 0, 0, true, false, false);
    expectPixel(off, 8, 7, lightAndWhitePixel, "no bar when off");

    WhiteTarget on(30, 20);
    simple->drawControlBackground(on.gc.get(), 2, r, 0, 1, true, false, false);
    // The stroke is slanted, so one black pixel among nine is enough; the test does not fix which
    // pixels the line covers.
    EXPECT_TRUE(anyPixel(on, 5, 6, 3, 3, blackPixel)) << "the check mark's first stroke";
    // The pixel that was black in the mixed state must keep the face colour here, which tells a
    // check mark from a bar.
    expectPixel(on, 8, 7, lightAndWhitePixel, "no bar when on");
}

TEST_F(KTAppearanceDrawingTest, ProgressBarBelowTwoPixelsDrawsNoBar)
{
    const _KTRect r = KTMakeRect(0, 0, 102, 12);   // content 100 wide
    WhiteTarget tiny(110, 16);
    // A one-pixel border on either side leaves 100 of the 102 pixels, so 0.01 makes a bar of 1
    // pixel, below the minimum of 2.
    simple->drawControlKnob(tiny.gc.get(), 8, r, 0.01f, 0, true, false, false);
    EXPECT_FALSE(anyPixel(tiny, 0, 0, 110, 16, lightAndDarkPixel));
    expectPixel(tiny, 1, 5, whitePixel, "nothing");

    WhiteTarget half(110, 16);
    // Half of 100 is 50 pixels, starting after the border: column 20 is inside the bar and column
    // 60 beyond it.
    simple->drawControlKnob(half.gc.get(), 8, r, 0.5f, 0, true, false, false);
    expectPixel(half, 20, 5, lightAndDarkPixel, "bar");
    expectPixel(half, 60, 5, whitePixel, "beyond the bar");
}

TEST_F(KTAppearanceDrawingTest, TrianglePointsRightWhenOffAndDownWhenOn)
{
    // An arrow of size 5 with its base through (9, 9): right (9, 4)-(9, 14)-(14, 9), down (4, 9)-(14, 9)-(9, 14).
    const _KTRect r = KTMakeRect(0, 0, 20, 20);
    WhiteTarget off(20, 20);
    simple->drawControlBackground(off.gc.get(), 20, r, 0, 0, true, false, false);
    // Both drawings are probed at the same two points, which must exchange colours. At column 12
    // the right-pointing arrow spans rows 7 to 11, so (12, 8) is inside, while the downward one
    // only begins at row 9. At row 10 the downward arrow spans columns 5 to 13, so (7, 10) is
    // inside, while the other begins at column 9.
    expectPixel(off, 12, 8, blackPixel, "towards the right tip");
    expectPixel(off, 7, 10, whitePixel, "left of the base");

    WhiteTarget on(20, 20);
    simple->drawControlBackground(on.gc.get(), 20, r, 0, 1, true, false, false);
    expectPixel(on, 7, 10, blackPixel, "towards the bottom tip");
    expectPixel(on, 12, 8, whitePixel, "above the base");
}

TEST_F(KTAppearanceDrawingTest, OnStateMarksTheMaximumQuarterRed)
{
    // All four types must mark the maximum in the same way; the trace names the type at fault when
    // a probe fails.
    for (KTControlType type : {8, 14, 16, 39}) {
        SCOPED_TRACE("type " + std::to_string(type));
        WhiteTarget horizontal(110, 20);
        simple->drawControlBackground(horizontal.gc.get(), type, KTMakeRect(0, 0, 100, 12), 0, 1, true, false, false);
        // The last quarter of 100 pixels begins at 75, so column 90 is red and column 60 is not.
        expectPixel(horizontal, 90, 6, red, "right quarter");
        EXPECT_NE(horizontal.rgba(60, 6), red);
        expectPixel(horizontal, 0, 0, blackPixel, "sunken border");

        WhiteTarget vertical(20, 110);
        // The longer side decides the direction. In an upright control the maximum is at the top,
        // so red covers about the first 25 rows: row 10 is in it, row 40 is not.
        simple->drawControlBackground(vertical.gc.get(), type, KTMakeRect(0, 0, 12, 100), 0, 1, true, false, false);
        expectPixel(vertical, 6, 10, red, "top quarter");
        EXPECT_NE(vertical.rgba(6, 40), red);

        WhiteTarget off(110, 20);
        simple->drawControlBackground(off.gc.get(), type, KTMakeRect(0, 0, 100, 12), 0, 0, true, false, false);
        EXPECT_FALSE(anyPixel(off, 0, 0, 110, 20, red));
    }
}

TEST_F(KTAppearanceDrawingTest, PushButtonBevelsAndFocusRing)
{
    // The margin of 4 pixels around the button leaves room for the focus ring, which is drawn
    // outside the rectangle.
    const _KTRect r = KTMakeRect(4, 4, 40, 16);   // right 43, bottom 19
    WhiteTarget raised(50, 26);
    // The last argument turns the focus ring on. Row 2 lies two pixels above the button's top
    // edge, so only the ring can colour it.
    simple->drawControlBackground(raised.gc.get(), 1, r, 0, 0, true, false, true);
    expectPixel(raised, 20, 12, lightAndWhitePixel, "face");
    expectPixel(raised, 43, 12, blackPixel, "raised right edge");
    expectPixel(raised, 20, 4, darkGreyPixel, "raised top edge");
    expectPixel(raised, 20, 2, darkGreyPixel, "focus ring outside");

    WhiteTarget pressed(50, 26);
    // Pressing exchanges the bevel's colours: the top edge goes from dark grey to black and the
    // right edge from black to dark grey. A white line follows just inside, at column 42.
    simple->drawControlBackground(pressed.gc.get(), 1, r, 0, 0, true, true, false);
    expectPixel(pressed, 20, 4, blackPixel, "sunken top edge");
    expectPixel(pressed, 43, 12, darkGreyPixel, "sunken right edge");
    expectPixel(pressed, 42, 12, whitePixel, "inner right");
    expectPixel(pressed, 20, 2, whitePixel, "no focus ring");

    WhiteTarget defaultButton(50, 26);
    // Type 45 gets the same rectangle and state as the raised button but must not paint the face
    // colour anywhere.
    simple->drawControlBackground(defaultButton.gc.get(), 45, r, 0, 0, true, false, false);
    EXPECT_FALSE(anyPixel(defaultButton, 0, 0, 50, 26, lightAndWhitePixel)) << "the default push button has no background";
}

TEST_F(KTAppearanceDrawingTest, VerticalScrollerDrawsTrackAndArrowButtons)
{
    const _KTRect r = KTMakeRect(2, 2, 16, 100);
    WhiteTarget target(20, 104);
    // Where other calls pass true or false for pressed, a scroller takes a number: with 2 the down
    // button is drawn pressed while the up button keeps its normal face.
    simple->drawControlBackground(target.gc.get(), 9, r, 0, 0, true, 2, false);
    expectPixel(target, 10, 30, lightAndDarkPixel, "track");
    expectPixel(target, 2, 2, blackPixel, "track's sunken corner");
    // Both arrow buttons sit together at the lower end. The two face probes are 16 rows apart, as
    // far as the scroller is wide, so each falls into its own button.
    expectPixel(target, 4, 76, lightAndWhitePixel, "up button face");
    expectPixel(target, 4, 92, darkGreyPixel, "pressed down button face");
    // Column 1 is one pixel left of the rectangle, so the buttons' outline reaches beyond the
    // control's own bounds.
    expectPixel(target, 1, 80, blackPixel, "button outline");
}

TEST_F(KTAppearanceDrawingTest, LevelMeterWithNothingButAPeak)
{
    const _KTRect r = KTMakeRect(0, 0, 12, 102);   // content (1, 1, 10, 100)
    WhiteTarget target(14, 104);
    // The level is 0 and the peak 0.5. Heights count from the bottom of the content, so the peak
    // lies at 1 + 100 × (1 - 0.5) = 51 and takes two rows. Below it everything stays white,
    // because a level of 0 has no bar.
    simple->drawControlKnob(target.gc.get(), 39, r, 0, 0.5f, true, false, false);
    expectPixel(target, 5, 51, blackPixel, "peak mark");
    expectPixel(target, 5, 52, blackPixel, "peak mark's second row");
    expectPixel(target, 5, 53, whitePixel, "no level bar");
    expectPixel(target, 5, 90, whitePixel, "no level bar at the bottom");
}

TEST_F(KTAppearanceDrawingTest, ControlTextPlacement)
{
    KTFont* font = simple->getSystemFont();
    ASSERT_TRUE(font);
    KTString* text = KTSTR("Wm");
    const float width = font->getSizeOfString(text).width;
    // Finds the leftmost column and the topmost row holding dark pixels, which need not belong to
    // the same pixel. Without any ink it returns the width and height themselves. Only the red
    // channel is looked at, so pure red text would not count as ink.
    auto inkBounds = [](const WhiteTarget& t, int w, int h) {
        int left = w, top = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (t.rgba(x, y)[0] < 128) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
        return std::pair<int, int>(left, top);
    };
    const _KTRect r = KTMakeRect(0, 0, 120, 24);
    WhiteTarget field(120, 24);
    simple->drawControlText(field.gc.get(), 17, r, text, nullptr, 255, true, false, false);
    const auto [fieldLeft, fieldTop] = inkBounds(field, 120, 24);
    EXPECT_LT(fieldLeft, 10) << "a text field aligns left";

    WhiteTarget button(120, 24);
    simple->drawControlText(button.gc.get(), 1, r, text, nullptr, 255, true, false, false);
    const auto [buttonLeft, buttonTop] = inkBounds(button, 120, 24);
    // The measured width is that of the text as set, not of its ink, so the first dark pixel may
    // lie a little off the computed start: hence the tolerance of 3.
    EXPECT_NEAR(buttonLeft, (120 - width) / 2, 3) << "a push button centres";

    WhiteTarget pressed(120, 24);
    simple->drawControlText(pressed.gc.get(), 1, r, text, nullptr, 255, true, true, false);
    const auto [pressedLeft, pressedTop] = inkBounds(pressed, 120, 24);
    // The title of a pressed button moves by exactly one pixel to the right and one down.
    // Comparing with the unpressed drawing keeps the check independent of the font's shapes.
    EXPECT_EQ(pressedLeft, buttonLeft + 1);
    EXPECT_EQ(pressedTop, buttonTop + 1);

    WhiteTarget popUp(120, 24), popUpPressed(120, 24);
    simple->drawControlText(popUp.gc.get(), 4, r, text, nullptr, 0, true, false, false);
    simple->drawControlText(popUpPressed.gc.get(), 4, r, text, nullptr, 0, true, true, false);
    EXPECT_EQ(inkBounds(popUp, 120, 24), inkBounds(popUpPressed, 120, 24)) << "a pressed pop-up's title stays";

    WhiteTarget slider(120, 24);
    simple->drawControlText(slider.gc.get(), 14, r, text, nullptr, 255, true, false, false);
    // A left bound equal to the target's width means that no ink was found.
    EXPECT_EQ(inkBounds(slider, 120, 24).first, 120) << "sliders have no text";

    WhiteTarget coloured(120, 24);
    // The colour stays set on the appearance, so it is taken back with null once the label is
    // drawn. The check looks for red pixels directly, since the ink search would miss them.
    simple->setControlTextColor(KTColor::createWithRGBValues(1, 0, 0));
    simple->drawControlText(coloured.gc.get(), 7, r, text, nullptr, 0, true, false, false);
    simple->setControlTextColor(nullptr);
    EXPECT_TRUE(anyPixel(coloured, 0, 0, 120, 24, Rgba{255, 0, 0, 255})) << "a label takes the control text colour";
}

TEST_F(KTAppearanceDrawingTest, MenuCellsAndCheckMarks)
{
    WhiteTarget unchecked(20, 20);
    simple->drawCheckMark(unchecked.gc.get(), KTMakeRect(0, 0, 12, 16), true, false, false);
    EXPECT_FALSE(anyPixel(unchecked, 0, 0, 20, 20, blackPixel));

    WhiteTarget selected(120, 20);
    simple->drawMenuCell(selected.gc.get(), KTMakeRect(0, 0, 120, 18), KTSTR("Open"), nullptr, 255, true, true, true, true, true);
    // The cell is 18 high, so row 17 is its last: the selection must fill the whole height.
    expectPixel(selected, 2, 17, darkGreyPixel, "selected background down to the cell's bottom");
    EXPECT_TRUE(anyPixel(selected, 2, 2, 14, 14, blackPixel)) << "the check mark, black whatever the selection";
    // The selection has covered the target's white here, so white in this area at the right end
    // must have been drawn on top of it.
    EXPECT_TRUE(anyPixel(selected, 100, 4, 16, 12, whitePixel)) << "the submenu arrow";

    WhiteTarget separator(120, 20);
    // The title "-" stands for a separator and must not appear as text.
    simple->drawMenuCell(separator.gc.get(), KTMakeRect(0, 0, 120, 6), KTSTR("-"), nullptr, 255, false, true, false, false, false);
    EXPECT_FALSE(anyPixel(separator, 0, 0, 120, 20, blackPixel)) << "a separator draws no title";
}

TEST_F(KTAppearanceDrawingTest, InvalidIndicatorOverlapsTheTopRightCorner)
{
    WhiteTarget target(80, 40);
    // The control's top right corner is at (70, 10). The 13 × 13 image covers columns 60 to 72 and
    // rows 5 to 17, so it lies partly over the control and partly outside.
    simple->drawInvalidIndicator(target.gc.get(), 17, KTMakeRect(20, 10, 50, 20));
    // The image's red disc is centred at (7, 7) of the 13 × 13 image at (60, 5).
    expectPixel(target, 64, 12, Rgba{255, 0, 0, 255}, "the disc");
    // The disc's centre falls on (60 + 7, 5 + 7) = (67, 12). The white mark runs through its
    // column, so the red probe is taken 3 pixels to the left.
    expectPixel(target, 67, 11, whitePixel, "the mark");
    expectPixel(target, 59, 12, whitePixel, "left of the image");
}

TEST_F(KTAppearanceDrawingTest, InnerShadowFadesIntoTheBackground)
{
    WhiteTarget target(60, 60);
    simple->drawBackgroundForClippedView(target.gc.get(), KTZeroRect, KTMakeRect(0, 0, 60, 40), KTColor::createWithRGBValues(1, 1, 1));
    expectPixel(target, 30, 0, rgbaOfColor(0.6f, 0.65f, 0.7f), "the edge colour on the outer ring");
    const Rgba inner = target.rgba(30, 10);
    // The rings grow lighter from the edge inwards, so row 10 must be brighter than row 1.
    // Comparing the two leaves the exact steps open.
    EXPECT_GT(inner[0], target.rgba(30, 1)[0]) << "lighter further in";
    // Row 25 is 14 rows above the last one, 39, and further from the other edges, so the shadow
    // may be at most 14 rings deep.
    expectPixel(target, 30, 25, whitePixel, "untouched inside the rings");
}

TEST_F(KTAppearanceDrawingTest, WindowBackgroundIsFilledWithTheWindowColour)
{
    WhiteTarget target(20, 20);
    simple->drawWindowBackground(target.gc.get(), KTMakeRect(0, 0, 10, 10), KTMakeRect(0, 0, 10, 10));
    // A width of 10 covers columns 0 to 9. Probing (9, 9) and (10, 10) therefore catches a fill
    // that is one pixel too small or too large.
    expectPixel(target, 9, 9, lightGreyPixel, "inside");
    expectPixel(target, 10, 10, whitePixel, "outside");
}

} // namespace
