// The matrix-controller association: the bound index turns one control on,
// a switched control writes the controller's value, selections without one
// common value, and a value the controller refuses.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTMatrixControllerAssoc.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTRadioButton.h"

#include <gtest/gtest.h>

namespace {

// Joins three radio buttons under one controller, whose value is the index of the button that is
// on, and binds that value to the count of the selected item. SetUp already connects, so a test
// that wants another binding has to break the connection first.
class MatrixControllerAssocTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    LogCapture log;
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTMatrixController> controller = KTRef<KTMatrixController>::adopt(KTNewObject<KTMatrixController>());
    KTRef<KTMatrixControllerAssoc> association = KTRef<KTMatrixControllerAssoc>::adopt(KTNewObject<KTMatrixControllerAssoc>());
    std::vector<KTRef<KTRadioButton>> buttons;
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");

    void SetUp() override
    {
        // A button's index is its place in the order of adding, so buttons[i] stands for the value
        // i, from 0 to 2.
        for (int i = 0; i < 3; ++i) {
            buttons.push_back(KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>()));
            controller->addControl(buttons.back().get());
        }
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setObjects(KTList::createWithObjects(a, b, nullptr));
        // With a alone selected the bound value is a's count; b matters only when a test selects
        // both.
        group->setSelectedObject(a);
        association->setObject(controller.get());
        association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("count"), group.get());
        association->establishConnection();
    }
    void TearDown() override
    {
        // The association lets go of the controller and the group before either is told of its
        // release.
        association->breakConnection();
        association->unbind();
        group->responderHierarchyWillBeReleased();
        controller->responderHierarchyWillBeReleased();
    }
    std::vector<int> states()
    {
        std::vector<int> values;
        for (auto& button : buttons)
            values.push_back(button->getIntValue());
        return values;
    }
    // True only if the three buttons and the controller all have the given state. A mixed state
    // fails for both flags, so allEnabled(false) means that everything is disabled, not that
    // something is.
    bool allEnabled(bool flag)
    {
        for (auto& button : buttons)
            if (button->isEnabled() != flag)
                return false;
        return controller->isEnabled() == flag;
    }
};

} // namespace

TEST_F(MatrixControllerAssocTest, TheKindDescribesItselfAndBecomesTheControllersResponder)
{
    EXPECT_STREQ(association->getName()->getCString(), "Matrix Controller");
    EXPECT_EQ(stringsOf(association->getAspects()), (std::vector<std::string>{"value", "enabled"}));
    EXPECT_EQ(stringsOf(association->getAspectSignatures()), (std::vector<std::string>{"A", "A"}));
    EXPECT_TRUE(association->isMultipleSelectionSupported());
    EXPECT_TRUE(association->isValidForObject(controller.get()));
    EXPECT_FALSE(association->isValidForObject(buttons[0].get()));
    EXPECT_EQ(controller->getResponder(), association.get());
    EXPECT_STREQ(controller->getActionName()->getCString(), "KTMatrixControllerAssocAction");
    // Breaking the connection has to clear both the responder and the action name that connecting
    // had set.
    association->breakConnection();
    EXPECT_EQ(controller->getResponder(), nullptr);
    EXPECT_EQ(controller->getActionName(), nullptr);
}

TEST_F(MatrixControllerAssocTest, TheValueTurnsItsControlOnAndASwitchWritesBack)
{
    // The field is written directly, past the group, so the group is told to refresh. Count 2
    // turns on the third button.
    a->_count = 2;
    group->updateAssociations();
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(allEnabled(true));

    buttons[0]->setIntValue(1);
    // The action is sent by hand in place of a click. It carries index 0 back into a's count, and
    // the button of the old value 2 goes off.
    buttons[0]->sendAction();
    EXPECT_EQ(a->_count, 0);
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0}));
}

TEST_F(MatrixControllerAssocTest, SelectionsWithoutOneValue)
{
    a->_count = 1;
    b->_count = 2;
    group->updateAssociations();
    EXPECT_EQ(controller->getIntValue(), 1);
    group->setSelectedObjects(KTList::createWithObjects(nullptr));
    EXPECT_EQ(controller->getIntValue(), -1) << "no selection: no value";
    // Both cases without a value give -1 and differ only here: an empty selection disables the
    // controls, while two differing values leave them usable, so that a choice can be made for
    // both.
    EXPECT_TRUE(allEnabled(false));

    group->setSelectedObject(a);
    EXPECT_EQ(controller->getIntValue(), 1);
    group->setSelectedObjects(KTList::createWithObjects(a, b, nullptr));
    EXPECT_EQ(controller->getIntValue(), -1) << "two differing values: no value";
    EXPECT_TRUE(allEnabled(true));

    // Both items are still selected and now share the count 1, so the value is 1 again and the
    // middle button goes on.
    b->_count = 1;
    group->updateAssociations();
    EXPECT_EQ(states(), (std::vector<int>{0, 1, 0})) << "two equal values";
}

TEST_F(MatrixControllerAssocTest, EnabledFollowsItsBinding)
{
    // Only the connection is broken; the value binding from SetUp stays, and enabled is added
    // beside it.
    association->breakConnection();
    association->bindAspectToKeyOfDisplayGroup(KTSTR("enabled"), KTSTR("enabled"), group.get());
    association->establishConnection();
    group->updateAssociations();
    // Nothing has been stored under the enabled key yet, and a bound null counts as disabled.
    EXPECT_TRUE(allEnabled(false)) << "enabled reads nil";
    a->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("enabled"));
    group->updateAssociations();
    EXPECT_TRUE(allEnabled(true));
}

TEST_F(MatrixControllerAssocTest, AValueTheControllerRefusesIsLoggedAndTheEnabledStateStillSet)
{
    // Disabled beforehand, so that the last check can only hold if the update went on to the
    // enabled state after the value was refused.
    controller->setEnabled(false);
    // Three controls allow the indexes 0 to 2, so 7 has no control to turn on.
    a->_count = 7;
    group->updateAssociations();
    int failures = 0;
    // The first test requires the line to start with the text; what stands between the two parts
    // is left open. One update must log the failure exactly once.
    for (const std::string& line : log.lines())
        if (line.rfind("Setting the value 7 of ", 0) == 0 && line.find(" to count failed. ") != std::string::npos)
            ++failures;
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(allEnabled(true));
}
