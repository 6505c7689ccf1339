// The instrument's default look shipped in resources/: it registers from the
// application's resource folder without an alert, answers the colours the
// instrument reads, and draws the control types of the instrument window.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

namespace {

// Copies the shipped Green bundle into the test's resource folder, lets it register, and checks
// its answers and the pixels it draws. The four colours here are the expected fills of push
// button, pressed push button, data field and slider knob. They are mostly compared exactly, so a
// change to the bundle's pictures has to be matched here. SetUp looks the appearance up, and each
// test asserts that it was found before using it.
const Rgba face{150, 190, 150, 255};
const Rgba pressedFace{88, 128, 92, 255};
const Rgba field{22, 36, 26, 255};
const Rgba knob{226, 236, 220, 255};

class KTShippedAppearanceTest : public AppearanceTest {
protected:
    void SetUp() override
    {
        AppearanceTest::SetUp();
        // Has to come before the appearances are first asked for, so that the bundle is on disk by
        // then. The recursive option brings its subfolders along.
        std::filesystem::copy(std::string(KT_DEFAULT_APPEARANCE_DIR) + "/Green.appearance", resources() + "/Green.appearance",
            std::filesystem::copy_options::recursive);
        // The result is dropped; the call is made for its effect, ahead of the lookup by
        // identifier.
        KTAppearance::getCurrentAppearance();
        green = KTCast<KTBitmapAppearance>(KTAppearance::getAppearanceWithIdentifier(KTSTR("org.zephra.Zephra.green")));
    }

    // A plain pointer that the fixture does not release; it stays null if the lookup fails.
    KTBitmapAppearance* green = nullptr;
};

TEST_F(KTShippedAppearanceTest, RegistersWithoutAlertAndAnswersTheInstrumentsColours)
{
    ASSERT_TRUE(green);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(textOf(green->getTitle()), "Green");
    for (const char* name : {"editorGidColor", "lineColor", "browserGidColor", "cycleRangeColor", "waveFillColor", "waveBorderColor",
             "dataFieldTextColor", "dataFieldSelectedTextBackgroundColor", "dataFieldSelectedTextColor",
             "textFieldSelectedTextBackgroundColor", "textFieldSelectedTextColor", "draggingDestinationIndicatorColor"})
        EXPECT_TRUE(green->getColorForIdentifier(str(name))) << name;
    ASSERT_TRUE(green->getSystemFont());
    EXPECT_EQ(green->getSystemFont()->getHeight(), 11);
    ASSERT_TRUE(green->getFixedWidthFont());
    // The record is tested before its image is read, so a missing type is reported by number
    // instead of crashing the test.
    for (KTControlType type : {1, 2, 4, 5, 14, 15, 22, 23, 32, 41})
        EXPECT_TRUE(green->getBackgroundRecord(type) && green->getBackgroundRecord(type)->image) << type;
    EXPECT_TRUE(green->getKnobRecord(14));
    KTAppearance::setCurrentAppearance(green);
    // Checked a second time because making the appearance current may raise alerts that
    // registering it did not.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(KTShippedAppearanceTest, DrawsTheInstrumentWindowsControls)
{
    ASSERT_TRUE(green);
    WhiteTarget target(240, 120);
    KTGraphicsContext* gc = target.gc.get();
    // Painted first, so that clear parts of the control pictures show the window's colour and not
    // the target's white.
    green->drawWindowBackground(gc, KTMakeRect(0, 0, 240, 120), KTMakeRect(0, 0, 240, 120));
    const Rgba background = target.rgba(100, 2);
    EXPECT_EQ(background, (Rgba{70, 104, 78, 255})) << "the window image";

    green->drawControlBackground(gc, 1, KTMakeRect(10, 10, 60, 24), 0, 0, true, false, false);
    EXPECT_EQ(target.rgba(40, 20), face) << "push button";
    green->drawControlBackground(gc, 1, KTMakeRect(80, 10, 60, 24), 0, 0, true, true, false);
    EXPECT_EQ(target.rgba(110, 20), pressedFace) << "pressed push button";
    green->drawControlBackground(gc, 23, KTMakeRect(150, 10, 80, 16), 0, 0, true, false, false);
    EXPECT_EQ(target.rgba(190, 18), field) << "data field";
    green->drawControlBackground(gc, 4, KTMakeRect(10, 40, 100, 20), 0, 0, true, false, false);
    EXPECT_EQ(target.rgba(30, 50), face) << "pop-up face";
    // The pop-up spans columns 10 to 110, so column 100 falls on the arrows near its right end and
    // column 30 on the plain face.
    EXPECT_EQ(target.rgba(100, 48), (Rgba{28, 44, 32, 255})) << "pop-up arrows at the right";

    green->drawControlBackground(gc, 14, KTMakeRect(10, 70, 120, 12), 0, 0, true, false, false);
    // The value 1 puts the knob at the right end, column 130: the probe at 124 hits it, and the
    // one at 60 sees the bare groove.
    green->drawControlKnob(gc, 14, KTMakeRect(10, 70, 120, 12), 1, 0, true, false, false);
    EXPECT_EQ(target.rgba(124, 76), knob) << "the knob at the slider's end";
    EXPECT_EQ(target.rgba(60, 76), (Rgba{40, 62, 46, 255})) << "the groove";

    // Must be read before the check box is drawn. The point lies inside the box's rectangle,
    // columns 150 to 230, but well right of the mark probed at 157.
    const Rgba titlePlace = target.rgba(200, 47);
    green->drawControlBackground(gc, 2, KTMakeRect(150, 40, 80, 14), 0, 1, true, false, false);
    EXPECT_EQ(target.rgba(157, 47), (Rgba{120, 240, 120, 255})) << "a check box that is on";
    EXPECT_EQ(target.rgba(200, 47), titlePlace) << "the check box leaves its title's place alone";

    green->drawControlBackground(gc, 15, KTMakeRect(150, 70, 30, 30), 0, 0, true, false, false);
    green->drawControlKnob(gc, 15, KTMakeRect(150, 70, 30, 30), 1, 1, true, false, false);
    expectNear(target.rgba(165, 76), Rgba{77, 77, 77, 255}, 1, "the rotary knob's position");
}

} // namespace

namespace {

// A disabled slider is drawn so: its knob faded into the groove, never as the
// bright knob of one that answers a drag.
TEST_F(KTShippedAppearanceTest, ADisabledSlidersKnobIsDrawnFaded)
{
    ASSERT_TRUE(green);
    WhiteTarget target(240, 60);
    KTGraphicsContext* gc = target.gc.get();
    green->drawWindowBackground(gc, KTMakeRect(0, 0, 240, 60), KTMakeRect(0, 0, 240, 60));
    for (const bool enabled : {true, false}) {
        // Both sliders share their columns and differ only in row and enabled state, so the probes
        // at rows 16 and 36 hit the same spot of each knob.
        const float y = enabled ? 10 : 30;
        green->drawControlBackground(gc, 14, KTMakeRect(10, y, 120, 12), 0, 0, enabled, false, false);
        green->drawControlKnob(gc, 14, KTMakeRect(10, y, 120, 12), 1, 0, enabled, false, false);
    }
    EXPECT_EQ(target.rgba(124, 16), knob) << "enabled";
    const Rgba faded = target.rgba(124, 36);
    EXPECT_NE(faded, knob) << "disabled";
    // The bright knob adds up to 226 + 236 + 220 = 682, so the faded one must stay below 562. An
    // even mix with the groove (40, 62, 46) would give 415.
    EXPECT_LT(faded[0] + faded[1] + faded[2], knob[0] + knob[1] + knob[2] - 120) << "darker: the groove shows through";
}

TEST_F(KTShippedAppearanceTest, GivesTheMixersMonoAndStereoPicturesByNumber)
{
    ASSERT_TRUE(green);
    // The lookup by number names no appearance, so the one to search has to be made current first.
    KTAppearance::setCurrentAppearance(green);
    KTImage* mono = KTImage::imageWithResourceId(164);
    KTImage* stereo = KTImage::imageWithResourceId(163);
    ASSERT_TRUE(mono);
    ASSERT_TRUE(stereo);
    // Compares the objects themselves: number and name must lead to the same image, not to two
    // equal copies.
    EXPECT_EQ(mono, green->getImageWithName(str("Mono")));
    EXPECT_EQ(stereo, green->getImageWithName(str("Stereo")));
    EXPECT_EQ(mono->getSize().width, 16);
    EXPECT_EQ(stereo->getSize().height, 16);
    // Drawn over white: one ring round the middle for mono, two rings side by side for stereo.
    WhiteTarget target(40, 20);
    // No context is passed, so the picture goes to the current one; the white target has to be set
    // up before this and still exist.
    mono->drawAtPoint(KTMakePoint(0, 0));
    stereo->drawAtPoint(KTMakePoint(20, 0));
    const Rgba white{255, 255, 255, 255};
    EXPECT_EQ(target.rgba(7, 7), white) << "mono: the middle is clear";
    EXPECT_NE(target.rgba(3, 7), white) << "mono: the ring";
    // Stereo is drawn from column 20, so its own column 4 is found at 24. Column 28 is then its
    // column 8, in the middle of the picture, where the rings overlap.
    EXPECT_EQ(target.rgba(20 + 4, 7), white) << "stereo: the left ring's middle";
    EXPECT_NE(target.rgba(20 + 8, 7), white) << "stereo: the left ring inside the right one";
}

} // namespace
