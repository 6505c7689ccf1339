// The fader and the rotary knob: what they hand the appearance, turning the
// knob by drags with and without the fine-tuning key, the tracking states,
// resets to the default value, empty ranges and the context menu.
#include "Controls/KTControlTestSupport.h"
#include "Controls/KTKnobSpyAppearance.h"

#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTCustomSlider.h"
#include "KTUserInterface/Menus/KTMenu.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Turns a knob and a fader in a headless window and checks their value, the actions sent and what
// reaches the spy appearance. A test queues the drags and the release with post first and calls
// press last, because the press starts the tracking that takes those events from the queue. The
// recorder then holds one state for each action: 0 for a single action, 1 for the first movement,
// 2 for further ones and 3 for the release. The drawn helper forces a redraw and returns the last
// call the spy saw.
class CustomSliderTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        // The base class has to go first, since install needs its window.
        ControlWindowTest::SetUp();
        spy = KTRef<TestKnobSpyAppearance>::adopt(KTNewObject<TestKnobSpyAppearance>());
        // The spy becomes current before the knob exists, so all the knob's drawing goes through
        // it.
        KTAppearance::setCurrentAppearance(spy.get());
        knob = KTRef<KTCustomCircularSlider>::adopt(KTNewObject<KTCustomCircularSlider>());
        install(knob.get(), KTMakeRect(50, 20, 40, 40));
    }
    // The knob drawn last, after a full redraw.
    TestKnobCall drawn(KTView* view)
    {
        // Calls from earlier drawing are dropped, so the last entry belongs to this redraw.
        spy->knobs.clear();
        view->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
        // This check does not stop the function, so the next line still guards against calling
        // back() on an empty vector.
        EXPECT_FALSE(spy->knobs.empty());
        return spy->knobs.empty() ? TestKnobCall{} : spy->knobs.back();
    }

    KTRef<TestKnobSpyAppearance> spy;
    KTRef<KTCustomCircularSlider> knob;
};

TEST_F(CustomSliderTest, DraggingTurnsTheKnobByTheMovementRightAndUp)
{
    // A hundred points cover the range from 0 to 1, and movement right and up adds together: 20 +
    // 10 = 30 points give 0.5 + 0.3 = 0.8. With Shift the same drag counts a tenth, 0.03. Moving
    // 200 points would give 2.5 or -1.5, which stop at 1 and 0.
    struct Case {
        const char* label;
        unsigned modifiers;
        float dx, dy;
        float expected;
    } cases[] = {
        {"right and up", 0, 20, -10, 0.8f},
        {"fine", Platform::ShiftModifier, 20, -10, 0.53f},
        {"left and down", 0, -20, 10, 0.2f},
        {"beyond the end", 0, 200, 0, 1.0f},
        {"beyond the start", 0, 0, 200, 0.0f},
    };
    for (const Case& c : cases) {
        // Every case starts again from the middle with an empty recorder, so neither value nor
        // states carry over.
        knob->setFloatValue(0.5f);
        recorder->received.clear();
        post(Kind::MouseDragged, knob.get(), 20 + c.dx, 20 + c.dy, c.modifiers);
        // The release is at the point of the drag, so it adds no movement of its own and only ends
        // the tracking.
        post(Kind::MouseUp, knob.get(), 20 + c.dx, 20 + c.dy, c.modifiers);
        press(knob.get(), 20, 20);
        EXPECT_NEAR(knob->getFloatValue(), c.expected, 1e-5) << c.label;
        EXPECT_EQ(recorder->states(), (std::vector<int>{1, 3})) << c.label;
        EXPECT_FALSE(knob->isPressed()) << c.label;
    }
}

TEST_F(CustomSliderTest, TheValueFollowsTheLastPointSoItTurnsBackAtOnce)
{
    // 0.9 + 0.2 stops at 1, then 5 and 2 points back give 0.95 and 0.93. Measured from the press
    // at 20 instead, the last point would give 0.9 + 0.13 and the knob would still stand at 1.
    knob->setFloatValue(0.9f);
    post(Kind::MouseDragged, knob.get(), 40, 20);
    post(Kind::MouseDragged, knob.get(), 35, 20);
    post(Kind::MouseDragged, knob.get(), 33, 20);
    post(Kind::MouseUp, knob.get(), 33, 20);
    press(knob.get(), 20, 20);
    EXPECT_NEAR(knob->getFloatValue(), 0.93f, 1e-5) << "stopped at 1, then back by 7 hundredths";
    EXPECT_EQ(recorder->states(), (std::vector<int>{1, 2, 2, 3}));
}

TEST_F(CustomSliderTest, AClickWithoutMovementSendsOneSingleAction)
{
    knob->setFloatValue(0.4f);
    // The release is where the press is, so there is no movement and the states 1 and 3 of a drag
    // must not appear.
    post(Kind::MouseUp, knob.get(), 20, 20);
    press(knob.get(), 20, 20);
    EXPECT_EQ(knob->getFloatValue(), 0.4f);
    EXPECT_EQ(recorder->states(), std::vector<int>{0});
}

TEST_F(CustomSliderTest, TheDefaultKeyResetsOnPressAndDuringADrag)
{
    knob->setDefaultObjectValue(KTNumber::createWithFloatValue(0.25f));
    knob->setFloatValue(0.7f);
    // No events are queued here: the reset has to finish within the press itself, as one single
    // action.
    press(knob.get(), 20, 20, Platform::AltModifier);
    EXPECT_EQ(knob->getFloatValue(), 0.25f);
    EXPECT_EQ(recorder->states(), std::vector<int>{0});

    knob->setFloatValue(0.7f);
    recorder->received.clear();
    // The first drag turns the knob to 0.8, the second has the key down and resets it to 0.25. The
    // release comes without the key at the same point and must leave the default in place.
    post(Kind::MouseDragged, knob.get(), 30, 20);
    post(Kind::MouseDragged, knob.get(), 40, 20, Platform::AltModifier);
    post(Kind::MouseUp, knob.get(), 40, 20);
    press(knob.get(), 20, 20);
    EXPECT_EQ(knob->getFloatValue(), 0.25f);
    EXPECT_EQ(recorder->states(), (std::vector<int>{1, 2, 3}));

    // Without a default value the key makes an ordinary drag.
    knob->setDefaultObjectValue(nullptr);
    // Ten points to the right give 0.5 + 0.1, with the key held on both the press and the drag.
    knob->setFloatValue(0.5f);
    post(Kind::MouseDragged, knob.get(), 30, 20, Platform::AltModifier);
    post(Kind::MouseUp, knob.get(), 30, 20);
    press(knob.get(), 20, 20, Platform::AltModifier);
    EXPECT_NEAR(knob->getFloatValue(), 0.6f, 1e-5);
}

TEST_F(CustomSliderTest, AnEmptyRangeNeitherTurnsNorDividesByZero)
{
    // With both ends at 2 the span is 0, so a share of the range cannot be computed by division;
    // the value stays 2 and the appearance gets 0.
    knob->setMinFloatValue(2);
    knob->setMaxFloatValue(2);
    knob->setFloatValue(2);
    post(Kind::MouseDragged, knob.get(), 40, 0);
    post(Kind::MouseUp, knob.get(), 40, 0);
    press(knob.get(), 20, 20);
    EXPECT_EQ(knob->getFloatValue(), 2.0f);
    EXPECT_EQ(drawn(knob.get()).value, 0.0f);

    // The fader's drawing is recorded in the same list as the knob's, so drawn works for it too.
    KTRef<KTCustomSlider> fader = KTRef<KTCustomSlider>::adopt(KTNewObject<KTCustomSlider>());
    install(fader.get(), KTMakeRect(10, 10, 120, 20));
    fader->setMinFloatValue(1);
    fader->setMaxFloatValue(1);
    EXPECT_EQ(drawn(fader.get()).value, 0.0f);
}

TEST_F(CustomSliderTest, TheKnobsSecondValueTellsSymmetricRanges)
{
    // The second value arrives in the call's size field: 0 where the minimum is the negative of
    // the maximum, as in -12 to 12, and 1 otherwise. A range that merely contains zero, such as -1
    // to 2, still gives 1.
    struct Case {
        float minimum, maximum, second;
    } cases[] = {{-1, 1, 0}, {-12, 12, 0}, {0, 1, 1}, {-1, 2, 1}};
    for (const Case& c : cases) {
        knob->setMinFloatValue(c.minimum);
        knob->setMaxFloatValue(c.maximum);
        // At the maximum the drawn value is 1 whatever the range, which shows that the appearance
        // gets a share of the range and not the raw value.
        knob->setFloatValue(c.maximum);
        const TestKnobCall call = drawn(knob.get());
        EXPECT_EQ(call.type, 15);
        EXPECT_EQ(call.size, c.second) << c.minimum << " to " << c.maximum;
        EXPECT_EQ(call.value, 1.0f);
    }
    EXPECT_EQ(knob->getControlType(), 14) << "the stored type stays the slider's";
}

TEST_F(CustomSliderTest, AVerticalFaderDrawsAtOneLessTheValue)
{
    KTRef<KTCustomSlider> fader = KTRef<KTCustomSlider>::adopt(KTNewObject<KTCustomSlider>());
    // Taller than wide makes the fader vertical, so 0.25 is drawn as 1 - 0.25 = 0.75.
    install(fader.get(), KTMakeRect(10, 0, 20, 100));
    fader->setFloatValue(0.25f);
    TestKnobCall call = drawn(fader.get());
    EXPECT_EQ(call.type, 16);
    EXPECT_EQ(call.value, 0.75f);
    EXPECT_TRUE(fader->isContinuouslySendingActions());
    // The direction follows the frame: once wider than tall, the same value is drawn as it is.
    fader->setFrame(KTMakeRect(10, 0, 100, 20));
    EXPECT_EQ(drawn(fader.get()).value, 0.25f);
}

TEST_F(CustomSliderTest, TheSecondaryButtonOpensTheMenuOnlyWhenThereIsOne)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->addMenuItem(KTSTR("Reset"), KTSTR("controlDidChange"), KTSTR(""), recorder.get());
    knob->setMenu(menu.get());
    knob->setFloatValue(0.5f);
    recorder->validNames.push_back("controlDidChange");
    // Return chooses the menu's first item when the menu opens.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), 0xff54, 0, 0));
    // Both keys are queued before the button goes down, because the open menu takes them before
    // the call that delivers the button returns.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), 0xff0d, 13, 13));
    // The mouse record takes screen coordinates, so the middle of the knob is converted first.
    const _KTPoint screen = knob->transformPointToScreen(KTMakePoint(20, 20));
    headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), screen.x, screen.y, Platform::SecondaryButton));
    Platform::InputEvent left;
    // Whatever is still queued is taken out before the results are checked.
    while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
    }
    ASSERT_EQ(recorder->received.size(), 1u);
    EXPECT_EQ(recorder->received[0].sender, nullptr) << "the menu item's action, not the knob's";
    // The press that opened the menu must not have turned the knob as well.
    EXPECT_EQ(knob->getFloatValue(), 0.5f);
    knob->setMenu(nullptr);
    EXPECT_EQ(knob->getMenu(), nullptr);
}

} // namespace
