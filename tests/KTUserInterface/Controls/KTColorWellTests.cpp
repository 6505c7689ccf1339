// The colour well in a headless window: sub-wells of gradients, the null-value
// indicator, Backspace, the scripted desktop picker (live picks, choosing,
// cancelling), the helper bundle's panel, archives and the frame's pixels.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTCocoaBundle.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "Platform/Events/PlatformColorPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Platform::PickerColor;

// Each call makes a fresh colour, so tests that compare colours by pointer keep the result instead
// of calling this twice.
KTColor* rgb(float red, float green, float blue) { return KTColor::createWithRGBValues(red, green, blue); }

// Spaces the colours evenly from 0 to 1: four of them land at 0, 1/3, 2/3 and 1. A single colour
// goes to 0, because dividing by size minus one would be 0/0. The result is autoreleased, so a
// test that needs it beyond the well's own use must retain it.
KTColorGradient* gradientOf(std::vector<KTColor*> colors)
{
    KTColorGradient* gradient = KTNewObject<KTColorGradient>();
    gradient->autorelease();
    for (size_t i = 0; i < colors.size(); ++i)
        gradient->_addColorAndPosition(colors[i], colors.size() > 1 ? float(i) / float(colors.size() - 1) : 0);
    return gradient;
}

// The colour parts have passed through floats and 16-bit rounding before they get here as doubles,
// hence the tolerance. Alpha is compared exactly, since the expected value is a plain 1.
bool isNear(const PickerColor& a, const PickerColor& b)
{
    return std::abs(a.red - b.red) < 1e-6 && std::abs(a.green - b.green) < 1e-6 && std::abs(a.blue - b.blue) < 1e-6
        && a.alpha == b.alpha;
}

// The colour's components as the picker's 16 bits give them back.
float sixteenBits(float component) { return float(int(component * 65535)) / 65535.0f; }

// Each test starts with one empty well, 100 by 40 at (20, 20) in the window, and with a cleared
// picker script. Points given to press() are in the well's own coordinates, pixels read from the
// window are not.
class ColorWellTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The scripted picker is shared by the whole process, so picks or records left by an
        // earlier test would show up in this one.
        Platform::HeadlessColorPicker::shared().reset();
        // No helper bundle: the desktop picker.
        _KTResetCocoaBundleState(KTSTR("/nonexistent-zephra-frameworks"));
        well = KTRef<KTColorWell>::adopt(KTNewObject<KTColorWell>());
        install(well.get(), KTMakeRect(20, 20, 100, 40));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the global picker and bundle state go back first,
        // the window fixture last.
        Platform::HeadlessColorPicker::shared().reset();
        _KTResetCocoaBundleState(nullptr);
        ControlWindowTest::TearDown();
    }
    Platform::HeadlessColorPicker& picker() { return Platform::HeadlessColorPicker::shared(); }
    // Lists the subviews in order, which the gradient tests take as left to right. The pointers
    // are borrowed from the well, so they may dangle once another colour is set.
    std::vector<KTColorWell*> subwells()
    {
        std::vector<KTColorWell*> result;
        KTList* subviews = well->getSubviews();
        for (int i = 0; i < subviews->getCount(); ++i)
            result.push_back(KTCast<KTColorWell>(subviews->getObjectAtIndex(i)));
        return result;
    }
    // A failed ASSERT leaves only this helper, not the test that called it; it is there to keep a
    // null colour from being dereferenced below.
    static void expectColor(KTColor* color, float red, float green, float blue, float alpha, const std::string& label)
    {
        ASSERT_NE(color, nullptr) << label;
        EXPECT_FLOAT_EQ(color->getRedValue(), red) << label;
        EXPECT_FLOAT_EQ(color->getGreenValue(), green) << label;
        EXPECT_FLOAT_EQ(color->getBlueValue(), blue) << label;
        EXPECT_FLOAT_EQ(color->getAlphaValue(), alpha) << label;
    }

    KTRef<KTColorWell> well;
};

TEST_F(ColorWellTest, AGradientShowsOneSubwellPerColourAcrossTheBounds)
{
    // Kept in an array so that the sub-wells can be checked for holding these very objects, not
    // equal copies.
    KTColor* colors[] = {rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1), rgb(1, 1, 0)};
    well->setColor(gradientOf({colors[0], colors[1], colors[2], colors[3]}));
    std::vector<KTColorWell*> four = subwells();
    ASSERT_EQ(four.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(four[size_t(i)], nullptr);
        // Frames are relative to the well, so y is 0 rather than 20. The width of 100 is split
        // evenly: four colours give 25 each, with the third at x 50.
        const _KTRect frame = four[size_t(i)]->getFrame();
        EXPECT_EQ(frame.x, 25.0f * float(i));
        EXPECT_EQ(frame.y, 0.0f);
        EXPECT_EQ(frame.width, 25.0f);
        EXPECT_EQ(frame.height, 40.0f);
        EXPECT_EQ(four[size_t(i)]->getColor(), colors[i]);
        EXPECT_EQ(testUtf8(four[size_t(i)]->getActionName()), "KTChooseSubColorAction");
    }

    // Shrinking from four colours to two widens the shares to 50. The old pointers are only
    // compared here, never followed, as the surplus sub-wells may be gone.
    well->setColor(gradientOf({colors[2], colors[3]}));
    std::vector<KTColorWell*> two = subwells();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], four[0]) << "the first sub-wells are reused";
    EXPECT_EQ(two[1], four[1]);
    EXPECT_EQ(two[0]->getColor(), colors[2]);
    EXPECT_EQ(two[1]->getFrame().x, 50.0f);
    EXPECT_EQ(two[1]->getFrame().width, 50.0f);

    well->setColor(rgb(0, 0, 0));
    EXPECT_TRUE(subwells().empty());
    // Sub-wells are brought back first, so that the null colour has something to remove.
    well->setColor(gradientOf({colors[0], colors[1]}));
    well->setColor(nullptr);
    EXPECT_TRUE(subwells().empty());
}

TEST_F(ColorWellTest, PickingInASubwellReplacesThatColourOfACopiedGradient)
{
    KTColorGradient* original = gradientOf({rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1)});
    // The well lets go of this gradient when it takes the changed one, and the checks below still
    // read it.
    KTRef<KTColorGradient> keep = KTRef<KTColorGradient>::retain(original);
    well->setColor(original);
    // The script has to be queued before the press, because the picker runs inside it and the
    // result is checked right after. In thirds of 100, x 50 falls in the middle sub-well, from
    // 33.3 to 66.7.
    picker().queuePicks({PickerColor{1, 1, 1, 1}}, true);
    press(well.get(), 50, 20);
    auto* changed = KTCast<KTColorGradient>(well->getColor());
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, original) << "the well's gradient is a new one";
    ASSERT_EQ(changed->getColorCount(), 3);
    expectColor(changed->getColorAtIndex(1), 1, 1, 1, 1, "the picked sub-colour");
    // Colours that were not picked are shared with the original, not copied.
    EXPECT_EQ(changed->getColorAtIndex(0), original->getColorAtIndex(0));
    expectColor(original->getColorAtIndex(1), 0, 1, 0, 1, "the original stays");
    // Only the outer well's action arrives; the sub-well's own one does not reach the recorder.
    ASSERT_EQ(recorder->received.size(), 1u);
    EXPECT_EQ(recorder->received[0].name, "controlDidChange");
    EXPECT_EQ(recorder->received[0].sender, well.get());
    ASSERT_EQ(picker().getRecords().size(), 1u);
    EXPECT_EQ(picker().getRecords()[0].start, (PickerColor{0, 1, 0, 1})) << "the sub-well's own colour";
}

TEST_F(ColorWellTest, TheNullValueIndicatorFollowsAndSwitchesTheColour)
{
    KTRef<KTSwitchButton> indicator = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    well->setNullValueIndicatorButton(indicator.get());
    indicator->setActionName(KTSTR("KTColorWellNullValueIndicatorAction"));
    // The indicator is not in the window; the action name and this responder are what tie its
    // clicks to the well.
    indicator->setResponder(well.get());
    well->setColor(rgb(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(indicator->getIntValue(), 1);
    well->setColor(nullptr);
    EXPECT_EQ(indicator->getIntValue(), 0);
    EXPECT_TRUE(recorder->received.empty()) << "setting the colour in code sends nothing";

    // Setting the value only changes the button; the action sent next carries it to the well.
    // Checking gives opaque black, unchecking gives no colour, and each sends one action, hence
    // two in all.
    indicator->setIntValue(1);
    indicator->sendAction();
    expectColor(well->getColor(), 0, 0, 0, 1, "checked");
    indicator->setIntValue(0);
    indicator->sendAction();
    EXPECT_EQ(well->getColor(), nullptr);
    EXPECT_EQ(recorder->received.size(), 2u);
    indicator->setResponder(nullptr);
}

TEST_F(ColorWellTest, BackspaceRemovesTheColourAndSendsTheAction)
{
    well->setColor(rgb(1, 0, 0));
    // The key is delivered to the window and reaches the well only as its first responder.
    ASSERT_TRUE(well->makeFirstResponder());
    headless()->deliverInputEvent(keyRecord(Platform::InputEvent::KeyDown, window.get(), Platform::KeySymbol::BackSpace, 8, 8));
    EXPECT_EQ(well->getColor(), nullptr);
    ASSERT_EQ(recorder->received.size(), 1u);
    EXPECT_EQ(recorder->received[0].state, 0);
    // Other keys are not the well's.
    EXPECT_FALSE(well->handleKeyDown(KTSTR("x"), 0));
}

TEST_F(ColorWellTest, ObjectValuesOtherThanColoursRemoveTheColour)
{
    // Starting from a real colour shows that the string clears it; the text is not read as a
    // colour name.
    well->setObjectValue(rgb(0, 1, 0));
    expectColor(KTCast<KTColor>(well->getObjectValue()), 0, 1, 0, 1, "a colour");
    well->setObjectValue(KTSTR("red"));
    EXPECT_EQ(well->getObjectValue(), nullptr);
}

TEST_F(ColorWellTest, APressOutsideTheBoundsOpensNoPicker)
{
    // x 150 lies beyond the width of 100, so the event is handed straight to the well. It still
    // counts as handled. The press inside afterwards shows that the same setup does open the
    // picker.
    const _KTPoint outside = well->transformPointToScreen(KTMakePoint(150, 20));
    EXPECT_TRUE(well->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, outside, 1, 1, 0)));
    EXPECT_TRUE(picker().getRecords().empty());
    press(well.get(), 10, 10);
    EXPECT_EQ(picker().getRecords().size(), 1u);
}

TEST_F(ColorWellTest, TheDesktopPickerSetsEachNewColourLiveAndRestoresTheStartWhenCancelled)
{
    const PickerColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    struct Case {
        const char* label;
        bool hasColor;
        std::vector<PickerColor> picks;
        bool chooses;
        // Expected afterwards: no colour, the start at 16 bits, or the pick.
        enum { None, Start, Picked } result;
        PickerColor picked;
        // One action per pick that changes the colour, plus one for the restore on cancelling.
        // Red, blue and cancel give 3; cancelling at once still gives 1; choosing adds none of its
        // own.
        int actions;
    } cases[] = {
        {"chosen", true, {red, blue}, true, Case::Picked, blue, 2},
        {"the start picked again is ignored", true, {red, PickerColor{0.2, 0.4, 0.6, 1}}, true, Case::Picked, red, 1},
        {"the same colour twice counts once", true, {red, red}, true, Case::Picked, red, 1},
        {"cancelled", true, {red, blue}, false, Case::Start, {}, 3},
        {"cancelled at once", true, {}, false, Case::Start, {}, 1},
        {"cancelled without colour", false, {red}, false, Case::None, {}, 2},
    };
    for (const Case& c : cases) {
        // The alpha of 0.5 does not survive the picker: it starts at alpha 1, and a cancelled run
        // leaves 1 as well.
        well->setColor(c.hasColor ? KTColor::createWithRGBAValues(0.2f, 0.4f, 0.6f, 0.5f) : nullptr);
        // Clears what the previous case left, so the counts and record 0 belong to this case
        // alone.
        recorder->received.clear();
        picker().reset();
        picker().queuePicks(c.picks, c.chooses);
        press(well.get(), 30, 10);
        ASSERT_EQ(picker().getRecords().size(), 1u) << c.label;
        const PickerColor start = picker().getRecords()[0].start;
        EXPECT_EQ(picker().getRecords()[0].prompt, "Select a color:");
        if (c.hasColor)
            EXPECT_TRUE(isNear(start, PickerColor{sixteenBits(0.2f), sixteenBits(0.4f), sixteenBits(0.6f), 1})) << c.label;
        else
            EXPECT_EQ(start, (PickerColor{0, 0, 0, 1})) << c.label << ": no colour starts at black";
        EXPECT_EQ(int(recorder->received.size()), c.actions) << c.label;
        switch (c.result) {
        case Case::None:
            EXPECT_EQ(well->getColor(), nullptr) << c.label;
            break;
        case Case::Start:
            // Cancelling restores the start as the picker held it: 0.2 becomes 13107 of 65535 and
            // is turned back into a float.
            expectColor(well->getColor(), sixteenBits(0.2f), sixteenBits(0.4f), sixteenBits(0.6f), 1, c.label);
            break;
        case Case::Picked:
            expectColor(well->getColor(), float(c.picked.red), float(c.picked.green), float(c.picked.blue), 1, c.label);
            break;
        }
    }
}

TEST_F(ColorWellTest, TheHelperBundlesPanelReportsThroughItsCallback)
{
    // Replaces the missing path from SetUp and must come before the press that looks for the
    // panel.
    _KTResetCocoaBundleState(KTStringForSystemText(KT_TEST_HELPER_FRAMEWORKS_DIR "/Complete"));
    // The complement is 1 - 0.25 = 0.75, 1 - 0.5 = 0.5 and 1 - 1 = 0. Alpha stays at 0.75, unlike
    // with the desktop picker.
    well->setColor(KTColor::createWithRGBAValues(0.25f, 0.5f, 1, 0.75f));
    press(well.get(), 30, 10);
    // The test bundle picks the complement at once.
    expectColor(well->getColor(), 0.75f, 0.5f, 0, 0.75f, "the complement");
    EXPECT_EQ(recorder->received.size(), 1u);
    EXPECT_TRUE(picker().getRecords().empty()) << "the desktop picker stays closed";
}

TEST_F(ColorWellTest, TheArchiveKeepsTheColour)
{
    well->setColor(KTColor::createWithRGBAValues(0.1f, 0.2f, 0.3f, 0.4f));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(well.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* copy = KTCast<KTColorWell>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(copy, nullptr);
    expectColor(copy->getColor(), 0.1f, 0.2f, 0.3f, 0.4f, "decoded");
    // The test never sets this flag, so a decoded well has it without being told.
    EXPECT_TRUE(copy->isContinuouslySendingActions());
}

TEST_F(ColorWellTest, TheFrameIsLightGreyAndBlackWhileFirstResponder)
{
    well->setColor(rgb(1, 0, 0));
    const uint64_t identifier = window->getPrivate();
    // Pixels show only what has been drawn, so drawing comes before reading. Values are alpha,
    // red, green, blue from the top byte down. The well covers 20 to 119 across and 20 to 59 down,
    // so x 21 and y 58 are one pixel inside its edge.
    window->getRootView()->displayIfNeeded();
    // The well's top-left pixel is at (20, 20) of the window's content.
    EXPECT_EQ(headless()->getWindowPixel(identifier, 20, 20), 0xFFF0F0F0u) << "light grey frame";
    EXPECT_EQ(headless()->getWindowPixel(identifier, 21, 30), 0xFFAAAAAAu) << "dark bevel on the left";
    EXPECT_EQ(headless()->getWindowPixel(identifier, 30, 58), 0xFFFFFFFFu) << "white bevel at the bottom";
    EXPECT_EQ(headless()->getWindowPixel(identifier, 60, 40), 0xFFFF0000u) << "the colour";
    ASSERT_TRUE(well->makeFirstResponder());
    // Marks the well for redrawing explicitly, so the check does not depend on the focus change
    // doing so.
    well->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    EXPECT_EQ(headless()->getWindowPixel(identifier, 20, 20), 0xFF000000u) << "black frame";
}

} // namespace
