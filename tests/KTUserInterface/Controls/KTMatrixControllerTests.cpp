// Matrix controllers: separate radio buttons and check boxes acting as one
// control, clicked through the window; the index value with its cleared
// state; the failed preconditions; membership in views.
#include "KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTRadioButton.h"

#include <gtest/gtest.h>

namespace {

// What one received action told of its senders.
struct GroupAction {
    std::string name;
    int senderValue;
    // Both senders are plain pointers, meant for identity checks; the record does not keep them
    // alive.
    KTControl* sendingControl;
    KTMatrixController* sendingController;
};

// Stands in as the controller's responder and copies the details out of an action while handling
// it, so tests can check them after the click is over.
class GroupActionRecorder : public KTResponder {
    KT_DECLARE_CLASS(GroupActionRecorder)
public:
    void handleAction(KTAction* action) override
    {
        received.push_back({testUtf8(action->getName()), action->getSenderValue(), action->getSendingControl(),
            action->getSendingMatrixController()});
    }
    std::vector<GroupAction> received;
};

KT_IMPLEMENT_CLASS(GroupActionRecorder, KTResponder)

template <class Button>
class MatrixControllerTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        controller->setActionName(testString("setChannelMode"));
        controller->setResponder(group.get());
        for (int i = 0; i < 3; ++i) {
            buttons[i] = KTRef<Button>::adopt(KTNewObject<Button>());
            // Tags 10, 11 and 12 differ from the indexes 0, 1 and 2, so a mix-up of tag and index
            // shows in the results.
            buttons[i]->setTag(10 + i);
            controller->addControl(buttons[i].get());
        }
    }
    void TearDown() override
    {
        // The controller holds its controls and they name it as their responder. This call cuts
        // those links before the base fixture is taken down.
        controller->responderHierarchyWillBeReleased();
        ControlTest::TearDown();
    }
    // Asks the buttons directly and not the controller, so the index the controller reports can be
    // checked against what the buttons really hold.
    std::vector<int> values()
    {
        std::vector<int> found;
        for (auto& button : buttons)
            found.push_back(button->getIntValue());
        return found;
    }
    // Needed only by tests that click. The tops are at 10, 35 and 60 with a height of 20, so the
    // rows leave a gap of 5 and a click inside one button cannot hit its neighbour.
    void placeAll()
    {
        for (int i = 0; i < 3; ++i)
            add(buttons[i].get(), KTMakeRect(10, 10 + 25 * float(i), 100, 20));
    }

    KTRef<KTMatrixController> controller = KTRef<KTMatrixController>::adopt(KTNewObject<KTMatrixController>());
    KTRef<GroupActionRecorder> group = KTRef<GroupActionRecorder>::adopt(KTNewObject<GroupActionRecorder>());
    // Kept in the order of joining, so buttons[i] is the control at index i until a test inserts
    // another before it.
    KTRef<Button> buttons[3];
};

using RadioControllerTest = MatrixControllerTest<KTRadioButton>;
using CheckBoxControllerTest = MatrixControllerTest<KTSwitchButton>;

TEST_F(RadioControllerTest, ControlsJoiningTheGroupAnswerToTheController)
{
    // Disabled before the new button joins, so that the button's own disabled state can only come
    // from joining.
    controller->setEnabled(false);
    KTRef<KTRadioButton> late = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
    controller->insertControlAtIndex(late.get(), 0);
    EXPECT_EQ(controller->numberOfControls(), 4);
    EXPECT_EQ(controller->controlAtIndex(0), late.get());
    // The controller gives its controls this action name and goes by it when an action arrives; an
    // action with another name has no effect on the group.
    EXPECT_EQ(testUtf8(late->getActionName()), "KTControlDidAct");
    EXPECT_EQ(late->getResponder(), controller.get());
    EXPECT_FALSE(late->isEnabled());
    EXPECT_FALSE(buttons[2]->isEnabled());
    // The insertion at 0 moved buttons[1] to index 2, but its tag still finds it.
    EXPECT_EQ(controller->controlWithTag(11), buttons[1].get());
    EXPECT_EQ(controller->controlWithTag(99), nullptr);
    // The responder set in SetUp also serves as the next one in the responder chain.
    EXPECT_EQ(controller->getSuperresponder(), group.get());
}

TEST_F(RadioControllerTest, AClickTurnsTheOthersOffAndSendsOneActionForTheGroup)
{
    placeAll();
    // Set on the button itself, past the controller, to give the click a button that it has to
    // turn off.
    buttons[0]->setIntValue(1);
    clickInside(buttons[1].get());
    ASSERT_EQ(group->received.size(), 1u);
    EXPECT_EQ(group->received[0].name, "setChannelMode");
    // The value sent is the index of the clicked button, 1, and not its tag, 11.
    EXPECT_EQ(group->received[0].senderValue, 1);
    EXPECT_EQ(group->received[0].sendingControl, buttons[1].get());
    EXPECT_EQ(group->received[0].sendingController, controller.get());
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(controller->selectedControl(), buttons[1].get());
    EXPECT_EQ(controller->tagOfSelectedControl(), 11);
}

TEST_F(RadioControllerTest, WithoutNameOrResponderTheGroupStillSwitchesButSendsNothing)
{
    placeAll();
    // Taking away the name alone is enough to stop the sending; the responder is still set.
    controller->setActionName(nullptr);
    clickInside(buttons[2].get());
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(group->received.empty());
}

TEST_F(CheckBoxControllerTest, InAnotherModeEachCheckBoxKeepsItsOwnState)
{
    placeAll();
    // In mode 1 a click leaves the other controls as they were.
    controller->setMode(1);
    buttons[0]->setIntValue(1);
    clickInside(buttons[2].get());
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 1}));
    ASSERT_EQ(group->received.size(), 1u);
    // The click was on index 2, yet the group reports 0: several controls can be on, and the
    // lowest index among them is the value.
    EXPECT_EQ(group->received[0].senderValue, 0) << "the first control that is on";
}

TEST_F(RadioControllerTest, ActionsOfOtherNamesEndAtTheController)
{
    // This is the name the group sends under. Coming in, it is not taken for a control's click,
    // even with a member as the sending control.
    KTAction* action = KTAction::createWithName(testString("setChannelMode"));
    action->setSendingControl(buttons[1].get());
    controller->handleAction(action);
    EXPECT_TRUE(group->received.empty());
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
}

TEST_F(RadioControllerTest, TheClearedStateReadsAsNoIndex)
{
    controller->setIntValue(2);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(controller->getIntValue(), 2);
    controller->setIntValue(-1);
    // Clearing writes -1 into the buttons too, which is not the same as the 0 of a button that is
    // merely off.
    EXPECT_EQ(values(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(controller->getIntValue(), -1);
    EXPECT_EQ(controller->selectedControl(), nullptr);
    EXPECT_EQ(controller->tagOfSelectedControl(), -1);

    controller->setObjectValue(KTNumber::createWithIntValue(0));
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 0}));
    // A null object value clears the group just as the index -1 does.
    controller->setObjectValue(nullptr);
    EXPECT_EQ(values(), (std::vector<int>{-1, -1, -1}));
    auto* value = KTCast<KTNumber>(controller->getObjectValue());
    ASSERT_NE(value, nullptr);
    // The cleared state comes back as a number holding -1, not as null.
    EXPECT_EQ(value->getIntValue(), -1);
}

TEST_F(RadioControllerTest, ANonNumberIsLoggedAndChangesNothing)
{
    // With a button on beforehand, a rejected value that cleared the group after all would show as
    // -1 in the buttons.
    controller->setIntValue(1);
    LogCapture log;
    controller->setObjectValue(testString("1"));
    EXPECT_TRUE(log.contains("KTMatrixController::setObjectValue(): Not a number !"));
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 0}));
}

TEST_F(RadioControllerTest, IndexesOutsideTheGroupFailTheirAssertions)
{
    KTRef<KTMatrixController> empty = KTRef<KTMatrixController>::adopt(KTNewObject<KTMatrixController>());
    // With no controls the count is 0, so even index 0 is past the end, while -1 is still accepted
    // because clearing needs no control.
    EXPECT_EQ(failedAssertion([&] { empty->setIntValue(0); }), "selectedRow<_controls->getCount()");
    EXPECT_EQ(failedAssertion([&] { empty->setIntValue(-1); }), "");
    // The accepted range is -1 to the count less one. With three buttons, -2 and 3 are the first
    // values beyond either end.
    EXPECT_EQ(failedAssertion([&] { controller->setIntValue(-2); }), "selectedRow >= -1");
    EXPECT_EQ(failedAssertion([&] { controller->setIntValue(3); }), "selectedRow<_controls->getCount()");
    // The range is checked before any button is touched, so the failed calls leave no trace.
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 0}));
    EXPECT_NE(failedAssertion([&] { controller->selectControlAtIndex(3); }), "");
}

TEST_F(RadioControllerTest, SelectingByControlTagAndIndex)
{
    struct Case {
        const char* what;
        std::function<void()> select;
        std::vector<int> expected;
    };
    KTRef<KTRadioButton> outsider = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
    // The cases run in order on the same group and build on each other: the unknown tag is
    // expected to leave the {1, 0, 0} of the case before it. Reordering them changes the expected
    // values.
    const Case cases[] = {
        {"by control", [&] { controller->selectControl(buttons[2].get()); }, {0, 0, 1}},
        {"by tag", [&] { controller->selectControlWithTag(10); }, {1, 0, 0}},
        {"by an unknown tag", [&] { controller->selectControlWithTag(42); }, {1, 0, 0}},
        {"by index", [&] { controller->selectControlAtIndex(1); }, {0, 1, 0}},
        {"an outsider", [&] { controller->selectControl(outsider.get()); }, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        c.select();
        EXPECT_EQ(values(), c.expected) << c.what;
    }
    // Selecting does not ask for membership: the given control is turned on although it is no
    // member, and the members all go off.
    EXPECT_EQ(outsider->getIntValue(), 1);
}

TEST_F(RadioControllerTest, ControlsMoveIntoAViewAsASetAndOutAgain)
{
    KTView* panel = addView(window.get(), KTMakeRect(0, 0, 150, 90));
    KTView* elsewhere = addView(window.get(), KTMakeRect(150, 0, 50, 90));
    // The three buttons start out differently: one already in the panel, one in another view and
    // one in no view.
    panel->addSubview(buttons[1].get());
    elsewhere->addSubview(buttons[2].get());
    controller->addControlsToView(panel);
    ASSERT_EQ(panel->getSubviews()->getCount(), 3);
    // The one already inside keeps its place.
    EXPECT_EQ(panel->getSubviews()->getObjectAtIndex(0), buttons[1].get());
    // The missing buttons follow in group order behind the one that was there, which gives 1, 0,
    // 2.
    EXPECT_EQ(panel->getSubviews()->getObjectAtIndex(1), buttons[0].get());
    EXPECT_EQ(panel->getSubviews()->getObjectAtIndex(2), buttons[2].get());
    // Joining the panel took the button out of its former view.
    EXPECT_EQ(elsewhere->getSubviews()->getCount(), 0);
    controller->removeControlsFromWindow();
    EXPECT_EQ(panel->getSubviews()->getCount(), 0);
    controller->addControlsToWindow(window.get());
    // The window variant puts the controls into the window's root view.
    EXPECT_EQ(buttons[0]->getSuperview(), window->getRootView());
}

TEST_F(RadioControllerTest, ReleasingTheHierarchyBreaksTheCycles)
{
    // TearDown makes this call again, so it has to work on a controller whose links are already
    // cut.
    controller->responderHierarchyWillBeReleased();
    for (auto& button : buttons)
        EXPECT_EQ(button->getResponder(), nullptr);
    EXPECT_EQ(controller->getResponder(), nullptr);
    EXPECT_EQ(controller->getSuperresponder(), nullptr);
}

} // namespace
