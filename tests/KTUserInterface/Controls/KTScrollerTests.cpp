// The scroller over a headless window drawn by the simple appearance:
// arrows and their repeat on the virtual clock, paging, usability, the knob
// of a vertical scroller and the link to the clip view.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// 200 x 15: arrows at x 170 and 185, the track 168 long inside its border.
constexpr _KTRect kHorizontalScroller = {0, 80, 200, 15};

// Drives a scroller through presses, wheel steps and timers on a headless window and checks its
// value, its geometry and the actions it sends. The fixture's knob proportion of 0.25 fixes the
// expected numbers: an arrow step is 0.025 and a page is 0.25 / 0.75, a third of the range.
// Tracking runs inside the press, so a test that wants a single arrow step queues the release
// first. A test of a held arrow has a timer post the release while the tracking loop is waiting.
class ScrollerTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        scroller = KTRef<KTScroller>::adopt(KTNewObject<KTScroller>());
        install(scroller.get(), kHorizontalScroller);
        scroller->setKnobProportion(0.25f);
    }

    KTRef<KTScroller> scroller;
};

// Posts a mouse release into the queue when its timer fires.
struct TimedRelease {
    // Not owned. The struct itself sits on the test's stack and has to outlive the timer that
    // holds its address.
    Platform::HeadlessEventLoop* loop;
    Platform::InputEvent release;
    // Static, as the timer takes a plain function and hands the struct back through info.
    static void fire(void* info)
    {
        auto* self = static_cast<TimedRelease*>(info);
        self->loop->postInputEvent(self->release);
    }
};

TEST_F(ScrollerTest, ANewScrollerHasItsSettings)
{
    KTRef<KTScroller> fresh = KTRef<KTScroller>::adopt(KTNewObject<KTScroller>());
    EXPECT_EQ(fresh->getControlType(), 9);
    EXPECT_TRUE(fresh->isContinuouslySendingActions());
    EXPECT_EQ(fresh->getKnobProportion(), 0.33333f);
    EXPECT_EQ(KTScroller::scrollerWidth(), 15);
    EXPECT_FALSE(fresh->isSmall());
    EXPECT_EQ(fresh->getMaxFloatValue(), 1.0f);
}

TEST_F(ScrollerTest, TheArrowsSitAtTheEndOneThicknessApart)
{
    const _KTRect increase = scroller->getIncreaseArrowRect();
    const _KTRect decrease = scroller->getDecreaseArrowRect();
    // The increase arrow is outermost, at 200 - 15 = 185, and the decrease arrow one thickness
    // before it, at 185 - 15 = 170.
    EXPECT_EQ(increase.x, 185);
    EXPECT_EQ(decrease.x, 170);
    for (const _KTRect& arrow : {increase, decrease}) {
        EXPECT_EQ(arrow.y, 0);
        EXPECT_EQ(arrow.width, 15);
        EXPECT_EQ(arrow.height, 15);
    }
    // A vertical scroller's value grows downward.
    KTRef<KTScroller> vertical = KTRef<KTScroller>::adopt(KTNewObject<KTScroller>());
    install(vertical.get(), KTMakeRect(185, 0, 15, 200));
    vertical->setKnobProportion(0.25f);
    EXPECT_FALSE(vertical->isVerticallyFlipped());
    EXPECT_EQ(vertical->getIncreaseArrowRect().y, 185);
    vertical->setFloatValue(0);
    // The track starts inside a border of one pixel.
    EXPECT_EQ(vertical->getKnobRect().y, 1);
    vertical->setFloatValue(1);
    // The knob takes a quarter of the 168 long track, 42 pixels, so at value 1 it runs from 127 to
    // 169.
    const _KTRect knob = vertical->getKnobRect();
    EXPECT_EQ(knob.y + knob.height, 169) << "at the bottom of the track";
}

TEST_F(ScrollerTest, AnArrowStepIsATenthOfTheProportionAndATrackClickAPage)
{
    // The knob moves by its own length on a page: 0.25 of the track out of the 0.75 left to
    // travel, so a third of the range and not a quarter.
    EXPECT_FLOAT_EQ(scroller->getNormalizedClickIncrement(), 1.0f / 3);
    scroller->setFloatValue(0.5f);
    // Already queued, so the arrow makes its first step, 0.5 + 0.025, and stops before the repeat.
    post(Kind::MouseUp, scroller.get(), 190, 7);
    press(scroller.get(), 190, 7);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 0.525f);
    // A step that is not repeated sends one action, with state 0.
    EXPECT_EQ(recorder->states(), std::vector<int>{0});
    EXPECT_FALSE(scroller->isIncreaseArrowPressed());
    post(Kind::MouseUp, scroller.get(), 175, 7);
    press(scroller.get(), 175, 7);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 0.5f);
    // Shift-click past the knob: one page.
    scroller->setFloatValue(0);
    // At value 0 the knob ends at 43, so x 120 lies past it. No release is queued: the page is a
    // single step without tracking.
    press(scroller.get(), 120, 7, Platform::ShiftModifier);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 1.0f / 3);
    // Near the end the step stops at the end.
    scroller->setFloatValue(0.99f);
    // A full step would give 0.99 + 0.025 = 1.015; the value is limited to 1.
    post(Kind::MouseUp, scroller.get(), 190, 7);
    press(scroller.get(), 190, 7);
    EXPECT_EQ(scroller->getFloatValue(), 1.0f);
    // Proportion 0: a tenth of the range.
    scroller->setKnobProportion(0);
    scroller->setFloatValue(0.5f);
    scroller->_performButtonScrolling();
    EXPECT_EQ(scroller->getFloatValue(), 0.5f) << "no arrow held: no step";
}

TEST_F(ScrollerTest, AHeldArrowRepeatsAfterItsDelayAtItsPaceUntilAnEvent)
{
    scroller->setFloatValue(0);
    TimedRelease release{headless(), mouseAt(Kind::MouseUp, scroller.get(), 190, 7)};
    const double start = headless()->getTime();
    // 0.42 falls between the step at 0.4 and the one due at 0.45, so exactly four steps of 0.025
    // are made.
    headless()->addTimer(0.42, false, &TimedRelease::fire, &release);
    press(scroller.get(), 190, 7);
    // Steps at 0, 0.3, 0.35 and 0.4; the release comes during the wait to 0.45.
    EXPECT_EQ(recorder->received.size(), 4u);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 0.1f);
    // The clock stops at 0.45, not 0.42: the wait under way runs to its end before the release is
    // seen. The tolerance covers the rounding of the added delays.
    EXPECT_NEAR(headless()->getTime() - start, 0.45, 1e-9);
    EXPECT_FALSE(scroller->isIncreaseArrowPressed());
    // A release left in the queue would cut short whatever tracking comes next.
    EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << "the event that ended it was taken";
}

TEST_F(ScrollerTest, AFullProportionMakesTheScrollerUnusableButTheWheelWorks)
{
    scroller->setFloatValue(0.5f);
    EXPECT_TRUE(scroller->_isUsable());
    scroller->setKnobProportion(1);
    EXPECT_FALSE(scroller->_isUsable());
    // One press on an arrow and one on the track, both without a release, since an unusable
    // scroller starts no tracking.
    press(scroller.get(), 190, 7);
    press(scroller.get(), 40, 7);
    EXPECT_EQ(scroller->getFloatValue(), 0.5f);
    EXPECT_TRUE(recorder->received.empty());
    // The wheel moves a hundredth of the range per step whatever the proportion, so 3 steps add
    // 0.03.
    wheel(scroller.get(), 3);
    EXPECT_FLOAT_EQ(scroller->getFloatValue(), 0.53f);
    // A disabled scroller is not usable either.
    scroller->setKnobProportion(0.25f);
    scroller->setEnabled(false);
    EXPECT_FALSE(scroller->_isUsable());
}

TEST_F(ScrollerTest, AnUnusableScrollerDrawsNoKnob)
{
    const uint64_t identifier = window->getPrivate();
    scroller->setFloatValue(0);
    auto pixels = [&](float proportion) {
        scroller->setKnobProportion(proportion);
        window->getRootView()->displayIfNeeded();
        // Both points lie in the middle row, 80 + 7. With value 0 and proportion 0.25 the knob
        // covers 1 to 43, so x 20 is on it and x 150 on the bare track.
        return std::make_pair(headless()->getWindowPixel(identifier, 20, 87), headless()->getWindowPixel(identifier, 150, 87));
    };
    const auto withKnob = pixels(0.25f);
    const auto without = pixels(1);
    EXPECT_NE(withKnob.first, withKnob.second) << "the knob covers the start of the track";
    EXPECT_EQ(without.first, without.second) << "the bare track";
}

TEST_F(ScrollerTest, ActionsGoToTheClipViewUnlessAResponderIsSet)
{
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    // Removes the recorder, so the order of fallback shows: the scroller itself handles its
    // actions until a clip view is linked.
    scroller->setResponder(nullptr);
    EXPECT_EQ(scroller->getActionHandler(), scroller.get());
    scroller->setClipView(clip.get());
    EXPECT_EQ(scroller->getResponder(), clip.get());
    EXPECT_EQ(scroller->getActionHandler(), clip.get());
    // A responder set explicitly wins over the clip view, which stays linked.
    scroller->setResponder(recorder.get());
    EXPECT_EQ(scroller->getResponder(), recorder.get());
    // Unlinked before the action below, which is therefore counted at the recorder alone.
    scroller->setClipView(nullptr);
    // The button action makes one step; the unfinished button handling says so.
    scroller->handleAction(KTAction::createWithName(KTSTR("KTScrollerButtonPressedAction")));
    EXPECT_EQ(recorder->received.size(), 1u);
    KTException* raised = KTCatchException([&] { scroller->handleButtonEvent(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
}

} // namespace
