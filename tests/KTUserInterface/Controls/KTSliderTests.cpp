// The slider over a headless window drawn by the simple appearance: the
// wheel, reset and step clicks, jumping and dragging the knob, scaling,
// orientation, empty ranges, archives and pixels.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/KTRecordingCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Kind = Platform::InputEvent::Kind;

// A horizontal slider whose knob travels 110 pixels: content 128 wide, knob 18.
constexpr _KTRect kHorizontal = {10, 10, 130, 20};
// Works a slider with presses, drags and wheel steps and checks its value, the knob's place and
// the states of the actions it sends. Events that belong to a drag are queued first, because the
// press that follows tracks the knob until a release or an empty queue ends it. A lone action has
// state 0, while a continuous drag sends 1 first, 2 in between and 3 last. This constant turns
// pixels into normalized values: a move of 55 is half the range and one of 11 a tenth.
constexpr float kTravel = 110;

// Shows a value with two decimals.
class SliderHundredthsFormatter : public KTFormatter {
    KT_DECLARE_CLASS(SliderHundredthsFormatter)
public:
    // Returns the text the value tip shows, which the drag test compares literally.
    KTString* getStringForFloatValue(float value) override
    {
        char text[32];
        // Cuts the text at the buffer's size; values from 0 to 1 need only five characters with
        // the ending null.
        std::snprintf(text, sizeof text, "%.2f", double(value));
        return KTString::createWithCString(text);
    }
};
// Completes the class declared with KT_DECLARE_CLASS; the two have to name the same class.
KT_IMPLEMENT_CLASS(SliderHundredthsFormatter, KTFormatter)

class SliderTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        slider = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
        install(slider.get(), kHorizontal);
    }
    // The knob's middle in the slider's coordinates.
    _KTPoint knobMiddle()
    {
        // Read from the knob's present place, so a point taken before a change of value is out of
        // date afterwards.
        const _KTRect knob = slider->getKnobRect();
        return KTMakePoint(knob.x + knob.width / 2, knob.y + knob.height / 2);
    }

    KTRef<KTSlider> slider;
};

TEST_F(SliderTest, ANewSliderIsContinuousOverZeroToOne)
{
    EXPECT_EQ(slider->getControlType(), 14);
    EXPECT_TRUE(slider->isContinuouslySendingActions());
    EXPECT_EQ(slider->getMinFloatValue(), 0.0f);
    EXPECT_EQ(slider->getMaxFloatValue(), 1.0f);
    EXPECT_EQ(KTSlider::getDefaultDefaultKeyFlags(), 8);
    EXPECT_EQ(KTSlider::getDefaultFineTuningKeyFlags(), 4);
    EXPECT_TRUE(slider->isHorizontal());
    KTRef<KTSlider> square = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    // Equal sides count as vertical: a slider is horizontal only when it is wider than high.
    square->setFrame(KTMakeRect(0, 0, 20, 20));
    EXPECT_TRUE(square->isVertical());
    EXPECT_TRUE(square->isVerticallyFlipped());
    EXPECT_FALSE(square->isHorizontal());
}

TEST_F(SliderTest, TheWheelMovesAHundredthOfTheRangePerStep)
{
    // A step is 0.01, so 3 gives 0.53. The steps of 80 would reach 1.3 and -0.3 and are held at
    // the ends of the range.
    struct Case {
        float from;
        int delta;
        float to;
    } cases[] = {{0.5f, 3, 0.53f}, {0.5f, 80, 1.0f}, {0.5f, -80, 0.0f}, {0.2f, -1, 0.19f}};
    for (const Case& c : cases) {
        slider->setFloatValue(c.from);
        recorder->received.clear();
        wheel(slider.get(), c.delta);
        EXPECT_NEAR(slider->getFloatValue(), c.to, 1e-6) << c.from << " + " << c.delta;
        // One action per wheel event, whatever its delta, and also when the value was limited.
        EXPECT_EQ(recorder->states(), std::vector<int>{0});
    }
    slider->setEnabled(false);
    recorder->received.clear();
    wheel(slider.get(), 3);
    // Still the result of the last case: a disabled slider ignores the wheel and sends nothing.
    EXPECT_NEAR(slider->getFloatValue(), 0.19f, 1e-6);
    EXPECT_TRUE(recorder->received.empty());
}

TEST_F(SliderTest, AnOptionClickResetsToTheDefaultValue)
{
    slider->setFloatValue(0.8f);
    slider->setDefaultObjectValue(KTNumber::createWithFloatValue(0.25f));
    // No release is queued, as the reset is done at once and starts no tracking. The value is
    // taken from the default object as it stands.
    press(slider.get(), 20, 10, Platform::AltModifier);
    EXPECT_EQ(slider->getFloatValue(), 0.25f);
    EXPECT_EQ(recorder->states(), std::vector<int>{0});
    EXPECT_FALSE(slider->isPressed());
    // Without a default value the click grabs the knob like any other.
    slider->setDefaultObjectValue(nullptr);
    recorder->received.clear();
    const _KTPoint middle = knobMiddle();
    // 11 of 110 pixels is a tenth, so the value goes from 0.25 to 0.35.
    post(Kind::MouseDragged, slider.get(), middle.x + 11, middle.y, Platform::AltModifier);
    press(slider.get(), middle.x, middle.y, Platform::AltModifier);
    EXPECT_NEAR(slider->getFloatValue(), 0.25f + 11 / kTravel, 1e-5);
    // One move and then the end of the drag: no action with state 2 lies between them.
    EXPECT_EQ(recorder->states(), (std::vector<int>{1, 3}));
}

TEST_F(SliderTest, AShiftClickOnTheTrackStepsAndIsLimited)
{
    // A step is a twentieth of the range. From 0.98 it would reach 1.03 and stops at 1; there the
    // knob covers about 109 to 127, which is why that click is at 128.5. A click on the knob
    // itself, 56 to 74 at value 0.5, changes nothing.
    struct Case {
        const char* label;
        bool vertical;
        float from;
        float x, y;
        float to;
    } cases[] = {
        {"right of the knob", false, 0.98f, 128.5f, 10, 1.0f},
        {"left of the knob", false, 0.5f, 3, 10, 0.45f},
        // Vertical sliders grow upward: below the knob is less.
        {"below the knob", true, 0.5f, 10, 125, 0.45f},
        {"above the knob", true, 0.5f, 10, 3, 0.55f},
        {"on the knob", false, 0.5f, 64, 10, 0.5f},
    };
    KTRef<KTSlider> vertical = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    // Placed beside the horizontal slider, which ends at x 140, so presses reach the one intended.
    install(vertical.get(), KTMakeRect(150, 0, 20, 130));
    for (const Case& c : cases) {
        KTSlider* target = c.vertical ? vertical.get() : slider.get();
        target->setFloatValue(c.from);
        recorder->received.clear();
        press(target, c.x, c.y, Platform::ShiftModifier);
        EXPECT_NEAR(target->getFloatValue(), c.to, 1e-6) << c.label;
        EXPECT_FALSE(target->isPressed()) << c.label;
        // The action is sent for the click on the knob too, although its value stays the same.
        EXPECT_EQ(recorder->states(), std::vector<int>{0}) << c.label;
    }
}

TEST_F(SliderTest, AClickOnTheTrackCentresTheKnobUnderThePointer)
{
    slider->setFloatValue(0);
    press(slider.get(), 60, 10);
    // The knob's middle under x = 60: its origin at 60 - 9 along 110.
    EXPECT_NEAR(slider->getNormalizedFloatValue(), 51 / kTravel, 1e-6);
    EXPECT_EQ(recorder->states(), std::vector<int>{0});
    // Near the end it stops at the end.
    press(slider.get(), 129, 10);
    EXPECT_EQ(slider->getNormalizedFloatValue(), 1.0f);
}

TEST_F(SliderTest, DraggingFollowsThePointerOrATenthWithShift)
{
    // The moves are 50 pixels each, from 10 to 60 to 110. Plain they add up to 100 / 110; with
    // shift held throughout to a tenth of that; with shift released after the first to 5 / 110 +
    // 50 / 110 = 0.5.
    struct Case {
        const char* label;
        unsigned first;
        unsigned second;
        float expected;
    } cases[] = {
        {"plain", 0, 0, 100 / kTravel},
        {"shift throughout", Platform::ShiftModifier, Platform::ShiftModifier, 100 / kTravel / 10},
        // Shift once: relative for the rest of the drag, slowed only while held.
        {"shift released", Platform::ShiftModifier, 0, 50 / kTravel / 10 + 50 / kTravel},
    };
    for (const Case& c : cases) {
        slider->setFloatValue(0);
        recorder->received.clear();
        post(Kind::MouseDragged, slider.get(), 60, 10, c.first);
        post(Kind::MouseDragged, slider.get(), 110, 10, c.second);
        post(Kind::MouseUp, slider.get(), 110, 10, c.second);
        // At value 0 the knob's middle is at x 10, so the press grabs it without a jump and the
        // moves alone make the result.
        press(slider.get(), 10, 10);
        EXPECT_NEAR(slider->getNormalizedFloatValue(), c.expected, 1e-5) << c.label;
        // Two moves and the release give one action each.
        EXPECT_EQ(recorder->states(), (std::vector<int>{1, 2, 3})) << c.label;
        EXPECT_FALSE(slider->isPressed()) << c.label;
    }
}

TEST_F(SliderTest, DraggingShowsTheValueTipUntilTheButtonIsReleased)
{
    slider->setToolTipFormatter(KTRef<SliderHundredthsFormatter>::adopt(KTNewObject<SliderHundredthsFormatter>()).get());
    slider->setFloatValue(0);
    // The tip on screen when each action arrives: the tip is renewed before
    // each awaited event, so it shows the value the knob had before that move.
    std::vector<std::string> tips;
    // Runs inside the tracking loop, so it sees the tip as it stands on screen in the middle of
    // the drag.
    recorder->whenReceived = [&] {
        const Platform::HelpTag* tag = headless()->getShownHelpTag();
        tips.push_back(tag ? tag->text : "none");
    };
    // Half the travel, then all of it: the values 0.5 and 1.
    post(Kind::MouseDragged, slider.get(), 10 + 55, 10);
    post(Kind::MouseDragged, slider.get(), 10 + 110, 10);
    post(Kind::MouseUp, slider.get(), 10 + 110, 10);
    press(slider.get(), 10, 10);
    EXPECT_EQ(recorder->states(), (std::vector<int>{1, 2, 3}));
    // The callback refers to locals of this test, so it is taken off before they go out of scope.
    recorder->whenReceived = nullptr;
    // No "1.00" appears: the tip is hidden before the release sends its action, the only one that
    // could still have shown it.
    EXPECT_EQ(tips, (std::vector<std::string>{"0.00", "0.50", "none"}));
    EXPECT_EQ(headless()->getShownHelpTag(), nullptr);
}

TEST_F(SliderTest, AVerticalDragGrowsUpward)
{
    KTRef<KTSlider> vertical = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    install(vertical.get(), KTMakeRect(150, 0, 20, 130));
    vertical->setFloatValue(0);
    const _KTRect knob = vertical->getKnobRect();
    // The border of 1 plus the full travel of 110.
    EXPECT_EQ(knob.y, 111) << "value 0 at the bottom";
    // The press at 120 is the knob's middle, 111 + 9; 55 pixels up is half the travel, so a
    // smaller y gives a larger value.
    post(Kind::MouseDragged, vertical.get(), 10, 120 - 55, 0);
    press(vertical.get(), 10, 120);
    EXPECT_NEAR(vertical->getNormalizedFloatValue(), 0.5f, 1e-6);
}

TEST_F(SliderTest, ASliderThatSendsOnlyAtTheEndSendsOneSingleAction)
{
    // Both moves still shift the knob, but their actions are saved up into a single one with state
    // 0 at the end.
    slider->setContinuouslySendingActions(false);
    post(Kind::MouseDragged, slider.get(), 30, 10);
    post(Kind::MouseDragged, slider.get(), 40, 10);
    press(slider.get(), 10, 10);
    EXPECT_EQ(recorder->states(), std::vector<int>{0});
    slider->setEnabled(false);
    recorder->received.clear();
    press(slider.get(), 60, 10);
    EXPECT_TRUE(recorder->received.empty());
}

TEST_F(SliderTest, TheSquareRootLawPutsAQuarterInTheMiddle)
{
    slider->setScalingFunction(&KTSqrtScalingFunc);
    // The law maps the value to a position, the root of 0.25 being 0.5. The knob and the
    // normalized value use the position; getFloatValue and the object value give back 0.25.
    slider->setFloatValue(0.25f);
    EXPECT_FLOAT_EQ(slider->getNormalizedFloatValue(), 0.5f);
    EXPECT_EQ(slider->getKnobRect().x, 1 + 0.5f * kTravel);
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 0.25f);
    auto* number = KTCast<KTNumber>(slider->getObjectValue());
    ASSERT_NE(number, nullptr);
    EXPECT_FLOAT_EQ(number->getFloatValue(), 0.25f);
}

TEST_F(SliderTest, ObjectValuesAreNumbersOrStringsElseTheMinimum)
{
    // A minimum other than 0 separates falling back to the minimum from simply reading an
    // unsuitable object as zero.
    slider->setMinFloatValue(-2);
    struct Case {
        const char* label;
        KTObject* object;
        float value;
    } cases[] = {
        {"number", KTNumber::createWithFloatValue(0.3f), 0.3f},
        {"string", KTSTR("0.7"), 0.7f},
        {"value", KTValue::createWithPoint(KTMakePoint(1, 1)), -2},
        {"none", nullptr, -2},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so an ignored object would be noticed.
        slider->setFloatValue(0.5f);
        slider->setObjectValue(c.object);
        EXPECT_FLOAT_EQ(slider->getFloatValue(), c.value) << c.label;
    }
}

TEST_F(SliderTest, FloatAndIntegerBoundsFollowEachOther)
{
    // The integer bound is the float cut toward zero: 10.75 gives 10 and -3.5 gives -3, not -4.
    // Reading it leaves the float bound's fraction in place.
    slider->setMaxFloatValue(10.75f);
    EXPECT_EQ(slider->getMaxIntValue(), 10);
    slider->setMinFloatValue(-3.5f);
    EXPECT_EQ(slider->getMinIntValue(), -3);
    slider->setMaxIntValue(20);
    EXPECT_EQ(slider->getMaxFloatValue(), 20.0f);
    slider->setNormalizedFloatValue(0.5f);
    // Halfway between -3.5 and 20 is 8.25. With the integer minimum of -3 it would be 8.5, so the
    // float bounds are the ones that count.
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 8.25f);
}

TEST_F(SliderTest, AnEmptyRangeOrNoTravelAnswersPositionZero)
{
    // With equal bounds the normalized value would be 0 / 0; the slider answers 0 instead, and a
    // wheel step of a hundredth of nothing stays a number.
    slider->setMinFloatValue(5);
    slider->setMaxFloatValue(5);
    slider->setFloatValue(5);
    EXPECT_EQ(slider->getNormalizedFloatValue(), 0.0f);
    wheel(slider.get(), 3);
    EXPECT_FALSE(std::isnan(slider->getFloatValue()));
    // A square slider's knob fills its track: clicks and drags stay finite.
    KTRef<KTSlider> square = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    // 20 pixels less the border leave 18, the knob's own length, so the travel is 0 and pixels
    // cannot be divided by it.
    install(square.get(), KTMakeRect(150, 0, 20, 20));
    square->setFloatValue(0.5f);
    // Shift makes the drag relative and the next move drops it, so both ways of following the
    // pointer meet the missing travel.
    post(Kind::MouseDragged, square.get(), 5, 15, Platform::ShiftModifier);
    post(Kind::MouseDragged, square.get(), 5, 2);
    press(square.get(), 10, 10);
    EXPECT_FALSE(std::isnan(square->getFloatValue()));
    EXPECT_GE(square->getNormalizedFloatValue(), 0.0f);
    EXPECT_LE(square->getNormalizedFloatValue(), 1.0f);
}

TEST_F(SliderTest, KeyFlagsOfZeroAreRefused)
{
    for (auto set : {&KTSlider::setDefaultDefaultKeyFlags, &KTSlider::setDefaultFineTuningKeyFlags}) {
        KTException* raised = KTCatchException([&] { set(0); });
        ASSERT_NE(raised, nullptr);
        // The exception's reason quotes the failed condition, so rewording that condition breaks
        // this check.
        EXPECT_NE(std::string(raised->getReason()->getCString()).find("flags != 0"), std::string::npos);
    }
    KTSlider::setDefaultFineTuningKeyFlags(KTControlKeyFlag);
    EXPECT_EQ(KTSlider::getDefaultFineTuningKeyFlags(), KTControlKeyFlag);
    // The flags belong to the class, not to one slider: left on control, they would spoil the
    // later tests that drag with shift.
    KTSlider::setDefaultFineTuningKeyFlags(KTShiftKeyFlag);
}

TEST_F(SliderTest, TheArchiveAddsTheBoundsAfterTheControl)
{
    slider->setMinFloatValue(-1.5f);
    slider->setMaxFloatValue(2.5f);
    slider->setFloatValue(0.75f);
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(static_cast<KTRecordingCoder*>((new KTRecordingCoder)->_initNewObject()));
    slider->encodeWithCoder(coder.get());
    const std::vector<std::string> calls = coder->calls();
    // Checked first, since the unsigned subtractions below would wrap around on a shorter list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], "encodeBool") << "the control's small flag";
    // The two bounds come after everything the control writes; a reader has to take them in the
    // same order.
    EXPECT_EQ(calls[calls.size() - 2], "encodeFloat");
    EXPECT_EQ(calls[calls.size() - 1], "encodeFloat");
    // Never put into a window, so the archive holds the slider without the views and the recorder
    // around it.
    KTRef<KTSlider> loose = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    loose->setMinFloatValue(-1.5f);
    loose->setMaxFloatValue(2.5f);
    loose->setFloatValue(0.75f);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(loose.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* copy = KTCast<KTSlider>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(copy, nullptr);
    // The three values are exact in binary, so a round trip has to return them unchanged.
    EXPECT_EQ(copy->getMinFloatValue(), -1.5f);
    EXPECT_EQ(copy->getMaxFloatValue(), 2.5f);
    EXPECT_EQ(copy->getFloatValue(), 0.75f);
    EXPECT_EQ(copy->getControlType(), 14);
}

TEST_F(SliderTest, TheSimpleAppearanceDrawsTheKnobAtEitherEnd)
{
    KTRef<KTSlider> probe = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    // 100 wide leaves a travel of 100 - 2 - 18 = 80: the knob covers 1 to 19 at value 0 and 81 to
    // 99 at value 1.
    install(probe.get(), KTMakeRect(20, 50, 100, 20));
    const uint64_t identifier = window->getPrivate();
    auto pixelsAtTheEnds = [&](float value) {
        probe->setFloatValue(value);
        // Draws before the pixels are read; otherwise they would still show the previous value.
        window->getRootView()->displayIfNeeded();
        // Offsets 8 and 91 lie inside the knob's two end places, in the slider's middle row, 50 +
        // 10.
        return std::make_pair(headless()->getWindowPixel(identifier, 20 + 8, 60), headless()->getWindowPixel(identifier, 20 + 91, 60));
    };
    const auto atZero = pixelsAtTheEnds(0);
    const auto atOne = pixelsAtTheEnds(1);
    EXPECT_NE(atZero.first, atZero.second);
    EXPECT_EQ(atZero.first, atOne.second) << "the knob moved from the left to the right end";
    EXPECT_EQ(atZero.second, atOne.first);
}

} // namespace
