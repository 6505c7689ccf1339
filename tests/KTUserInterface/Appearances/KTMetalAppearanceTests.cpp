// The metal appearance, probed on offscreen surfaces: its palette and button
// gradients, the glow inside pushed-in buttons wherever they lie, the tiled
// window background under its shading, and its fonts.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTUserInterface/Appearances/KTMetalAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

namespace {

// Draws with a metal appearance into small white targets and checks single pixels, mostly against
// thresholds that leave room for rounding and blending. Image caches are emptied on both sides of
// every test, so the window background depends on the tile the test itself has put in the resource
// folder. One test writes that tile and looks for it under the shading, another writes none and
// expects the shading alone. Palette and fonts are asked for directly, without drawing.
class KTMetalAppearanceTest : public AppearanceTest {
protected:
    void SetUp() override
    {
        AppearanceTest::SetUp();
        KTImage::clearResourceCache();
        _KTMetalAppearanceResetImages();
    }
    void TearDown() override
    {
        _KTMetalAppearanceResetImages();
        KTImage::clearResourceCache();
        KTGraphicsContext::rollbackToFocusIndex(0);
        AppearanceTest::TearDown();
    }

    // The margin keeps greys out, since their red and blue are equal: (200, 200, 226) passes,
    // (200, 200, 225) does not.
    static bool isBluish(const Rgba& p) { return p[2] > p[0] + 25; }
    // Blue is not looked at. White and grey fail, while the pure red tile passes even when shaded,
    // as long as red leads green by more than 40.
    static bool isReddish(const Rgba& p) { return p[0] > p[1] + 40; }
    static bool anyBluish(const WhiteTarget& target, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (isBluish(target.rgba(x, y)))
                    return true;
        return false;
    }

    // Made while the fixture is constructed, so it exists before SetUp resets the images, and each
    // test gets its own. The adopted reference is released with the fixture.
    KTRef<KTMetalAppearance> metal = KTRef<KTMetalAppearance>::adopt(KTNewObject<KTMetalAppearance>());
};

TEST_F(KTMetalAppearanceTest, PaletteGradientsAndFonts)
{
    EXPECT_FLOAT_EQ(metal->getDarkGrayColor()->getRedValue(), 0.4f);
    EXPECT_FLOAT_EQ(metal->getLightGrayColor()->getGreenValue(), 0.85f);
    // These lines compare object identity, not colour values, so an equal colour in a new object
    // would fail. The two flags are enabled and pressed: neither gives light grey, the first alone
    // the raised gradient, both the pressed one.
    EXPECT_EQ(metal->getControlBackgroundColor(KTControlTypePushButton, false, false), metal->getLightGrayColor());
    EXPECT_EQ(metal->getControlBackgroundColor(KTControlTypePushButton, true, false), KTMetalAppearance::_getRaisedGradient());
    EXPECT_EQ(metal->getControlBackgroundColor(KTControlTypePullDownButton, true, true), KTMetalAppearance::_getPressedGradient());
    EXPECT_NE(metal->getControlBackgroundColor(KTControlTypeTextField, true, false), KTMetalAppearance::_getRaisedGradient());
    EXPECT_EQ(metal->getControlKnobColor(KTControlTypeSlider, true, false), KTMetalAppearance::_getRaisedGradient());
    EXPECT_NE(metal->getControlKnobColor(KTControlTypeSlider, false, false), KTMetalAppearance::_getRaisedGradient());
    EXPECT_TRUE(metal->wantsWindowShadows());
    EXPECT_TRUE(metal->suggestsWindowBackgroundCaching());
    // Asserted rather than expected, because the next line calls a method on this font.
    ASSERT_NE(metal->getSystemFont(), nullptr) << "Gill Sans is known under an installed family";
    EXPECT_LT(metal->getSmallSystemFont()->getHeight(), metal->getSystemFont()->getHeight());
}

TEST_F(KTMetalAppearanceTest, PushButtonsAreFilledByStateWithTheTheme)
{
    // The red of the button's column 30 at rows 8 and 31, each drawn on a
    // surface of its own (gradients fill into the current context).
    auto rowsOf = [&](char enabled, char pressed) {
        WhiteTarget target(80, 50);
        // The button covers rows 5 to 35, so row 8 is probed near its top and row 31 near its
        // bottom, both clear of the rim.
        metal->drawControlBackground(target.gc.get(), KTControlTypePushButton, KTMakeRect(5, 5, 60, 30), 0, 0, enabled, pressed, false);
        return std::pair{target.rgba(30, 8)[0], target.rgba(30, 31)[0]};
    };
    const auto disabled = rowsOf(false, false);
    const auto raised = rowsOf(true, false);
    const auto pressed = rowsOf(true, true);
    const int lightGrey = rgbaOfColor(0.85f, 0.85f, 0.85f)[0];
    EXPECT_NEAR(disabled.first, lightGrey, 1) << "disabled: light grey";
    EXPECT_NEAR(disabled.second, lightGrey, 1) << "disabled: flat";
    // The raised gradient runs from 0.91 at the top to 0.67 at the bottom, the
    // pressed one from 0.88 to 0.76.
    EXPECT_GT(raised.first, 224);
    // Row 31 lies about 0.88 of the way down: 0.91 - 0.24 * 0.88 is roughly 0.70, or 178. The
    // pressed gradient gives about 0.77 there, or 197, so 185 separates the two.
    EXPECT_LT(raised.second, 185);
    EXPECT_GT(pressed.second, 185);
    EXPECT_LT(pressed.first, raised.first);
}

TEST_F(KTMetalAppearanceTest, TheGlowLiesInsideAPushedInButtonWhereverItIs)
{
    WhiteTarget target(220, 120);
    const _KTRect first = KTMakeRect(10, 10, 60, 24);
    // Differs from the first in place and size, so a glow positioned from the surface's origin
    // instead of the button's would miss it. It ends at column 210, which keeps the outside probe
    // at 212 on the surface.
    const _KTRect second = KTMakeRect(130, 80, 80, 30);
    metal->drawControlBackground(target.gc.get(), KTControlTypePushButton, first, 0, 1, true, false, false);
    metal->drawControlBackground(target.gc.get(), KTControlTypePushButton, second, 0, 1, true, false, false);
    for (const _KTRect r : {first, second}) {
        const int x = int(r.x), y = int(r.y), w = int(r.width), h = int(r.height);
        const std::string where = "button at " + std::to_string(x) + "," + std::to_string(y);
        EXPECT_TRUE(isBluish(target.rgba(x + 3, y + 3))) << where << ": blue near the rim";
        EXPECT_TRUE(isBluish(target.rgba(x + w - 4, y + h - 4))) << where << ": blue at the far corner";
        const Rgba middle = target.rgba(x + w / 2, y + h / 2);
        // The glow has to fade towards the centre; a button filled evenly with blue would pass the
        // two rim checks but not this one.
        EXPECT_GT(middle[0], target.rgba(x + 3, y + 3)[0] + 30) << where << ": almost white in the middle";
        EXPECT_FALSE(isBluish(target.rgba(x + w + 2, y + h / 2))) << where << ": nothing outside";
    }

    // Needs a target of its own, because the scan covers the whole surface and would find the glow
    // of the buttons above.
    WhiteTarget switches(80, 40);
    metal->drawControlBackground(switches.gc.get(), KTControlTypeSwitchButton, KTMakeRect(5, 5, 60, 20), 0, 1, true, false, false);
    EXPECT_FALSE(anyBluish(switches, 80, 40)) << "a switch button that is on has no glow";
}

TEST_F(KTMetalAppearanceTest, WindowBackgroundTilesOnlyWhereDirty)
{
    // Written before the first draw, so the tile is there when the background looks for it. With
    // tiles starting at 0, 128 and 256, the three columns and two rows below probe six different
    // tiles.
    writeSolidPng(resources() + "/MetalBG.png", 128, 128, Rgba{255, 0, 0, 255});
    const _KTRect area = KTMakeRect(0, 0, 300, 200);
    const int columns[] = {64, 192, 290};
    const int rows[] = {64, 190};

    WhiteTarget all(300, 200);
    metal->drawWindowBackground(all.gc.get(), area, area);
    for (int y : rows)
        for (int x : columns)
            EXPECT_TRUE(isReddish(all.rgba(x, y))) << "the tile under " << x << "," << y;
    // The tile is one flat red, so a difference between these two pixels can come only from the
    // shading.
    EXPECT_LT(all.rgba(2, 100)[0], all.rgba(150, 100)[0]) << "shaded darker at the side";

    WhiteTarget corner(300, 200);
    metal->drawWindowBackground(corner.gc.get(), area, KTMakeRect(0, 0, 100, 100));
    EXPECT_TRUE(isReddish(corner.rgba(64, 64)));
    // The limit is the tile's edge at 128, not the dirty rectangle's at 100, so a tile painted
    // whole is accepted. Of the six probes only (64, 64) is left out, having been checked above.
    for (int y : rows)
        for (int x : columns)
            if (x > 128 || y > 128) {
                EXPECT_FALSE(isReddish(corner.rgba(x, y))) << "no tile outside the dirty rectangle at " << x << "," << y;
            }
}

TEST_F(KTMetalAppearanceTest, WithoutATileTheShadingIsDrawnAlone)
{
    // No tile is written here, and the reset in SetUp keeps one loaded by another test from
    // turning up.
    WhiteTarget target(300, 200);
    metal->drawWindowBackground(target.gc.get(), KTMakeRect(0, 0, 300, 200), KTMakeRect(0, 0, 300, 200));
    expectNear(target.rgba(0, 100), rgbaOfColor(0.4f, 0.4f, 0.4f), 6, "dark at the side");
    expectNear(target.rgba(150, 100), rgbaOfColor(0.845f, 0.845f, 0.845f), 6, "light in the middle");
    // Taken at row 10 instead of 100: the shading runs from side to side, so the row should make
    // no difference.
    expectNear(target.rgba(299, 10), rgbaOfColor(0.4f, 0.4f, 0.4f), 8, "dark at the other side");
}

TEST_F(KTMetalAppearanceTest, PixelsOfACheckBoxThatIsOnAndASlider)
{
    WhiteTarget target(160, 60);
    metal->drawControlBackground(target.gc.get(), KTControlTypeSwitchButton, KTMakeRect(5, 5, 60, 20), 0, 1, true, false, false);
    metal->drawControlBackground(target.gc.get(), KTControlTypeSlider, KTMakeRect(5, 35, 150, 16), 0, 0, true, false, false);
    // The value 1 moves the knob to the right end at column 155, which puts column 146 on the knob
    // and leaves column 40 to the track.
    metal->drawControlKnob(target.gc.get(), KTControlTypeSlider, KTMakeRect(5, 35, 150, 16), 1, 0, true, false, false);
    EXPECT_EQ(target.rgba(14, 15), (Rgba{0, 0, 0, 255})) << "the check mark";
    // The knob sits at the right end in the raised gradient; the track is the
    // mix of light and dark grey.
    const Rgba knob = target.rgba(146, 38);
    EXPECT_GT(knob[0], 215) << "the knob's light top";
    // 0.625 is the mean of the light grey 0.85 and the dark grey 0.4.
    expectNear(target.rgba(40, 43), rgbaOfColor(0.625f, 0.625f, 0.625f), 2, "the track");
}

} // namespace
