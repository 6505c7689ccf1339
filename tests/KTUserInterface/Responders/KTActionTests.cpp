// What an action tells of its name and its senders.
#include "KTUITestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <gtest/gtest.h>

namespace {

// Attaches senders to an action one after another and checks which of them answers for its name,
// tag, title and value. The fixture gives the control, the menu item and the matrix different
// names, and the control and the item different tags, so an answer shows where it came from. The
// order of precedence is not the same for the name as for the values, and the tests pin both.
class ActionTest : public testing::Test {
protected:
    ScopedPool pool;
    KTRef<KTControl> control = KTRef<KTControl>::adopt(KTNewObject<KTControl>());
    KTRef<KTMatrixController> matrix = KTRef<KTMatrixController>::adopt(KTNewObject<KTMatrixController>());
    KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("Save As..."), KTSTR("saveAs"));
    void SetUp() override
    {
        control->setActionName(KTSTR("controlAction"));
        control->setTag(7);
        control->setTitle(KTSTR("Gain"));
        // The fraction separates truncation from rounding: 2.75 read as an integer must give 2,
        // not 3.
        control->setFloatValue(2.75f);
        matrix->setActionName(KTSTR("matrixAction"));
        item->setTag(3);
    }
    // The grouped controls hold the controller as their responder.
    void TearDown() override { matrix->responderHierarchyWillBeReleased(); }
};

} // namespace

TEST_F(ActionTest, TheNameComesFromTheFirstSenderThatIsSet)
{
    // Made without createWithName(), since a name of its own would hide the names of the senders.
    KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    EXPECT_EQ(action->getName(), nullptr);
    action->setSendingControl(control.get());
    EXPECT_STREQ(action->getName()->getCString(), "controlAction");
    // Senders are added from the weakest to the strongest, so each addition changes the answer:
    // the item beats the control, the matrix beats the item, and an own name beats them all.
    action->setSendingMenuItem(item);
    EXPECT_STREQ(action->getName()->getCString(), "saveAs");
    action->setSendingMatrixController(matrix.get());
    EXPECT_STREQ(action->getName()->getCString(), "matrixAction");
    action->setName(KTSTR("ownName"));
    EXPECT_STREQ(action->getName()->getCString(), "ownName");
    // The first sender decides even without a name of its own.
    KTRef<KTAction> unnamed = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    // The control still has the name "controlAction", yet the answer is null: a nameless item ends
    // the search and does not pass it on to the control.
    item->setActionName(nullptr);
    unnamed->setSendingMenuItem(item);
    unnamed->setSendingControl(control.get());
    EXPECT_EQ(unnamed->getName(), nullptr);
}

TEST_F(ActionTest, AMenuItemStandingForAControlGivesTheControlsValues)
{
    KTAction* action = KTAction::createWithName(KTSTR("x"));
    EXPECT_EQ(action->getSenderTag(), 0);
    EXPECT_EQ(action->getSenderTitle(), nullptr);
    EXPECT_EQ(action->getSenderValue(), 0);
    action->setSendingMenuItem(item);
    EXPECT_EQ(action->getSenderTag(), 3);
    EXPECT_STREQ(action->getSenderTitle()->getCString(), "Save As...");
    EXPECT_EQ(action->getSenderValue(), 0);
    // For tag, title and value the control beats the menu item, the reverse of the order used for
    // the name.
    action->setSendingControl(control.get());
    EXPECT_EQ(action->getSenderTag(), 7);
    EXPECT_STREQ(action->getSenderTitle()->getCString(), "Gain");
    EXPECT_EQ(action->getSenderValue(), 2);
    EXPECT_FLOAT_EQ(action->getSenderFloatValue(), 2.75f);
}

TEST_F(ActionTest, AMatrixOfRadiosGivesTheIndexOfTheOneThatIsOn)
{
    KTRef<KTControl> radios[3];
    for (auto& radio : radios) {
        radio = KTRef<KTControl>::adopt(KTNewObject<KTControl>());
        matrix->addControl(radio.get());
    }
    // With no radio on there is no index to give, and -1 keeps that apart from index 0.
    EXPECT_EQ(matrix->getIntValue(), -1);
    radios[1]->setIntValue(1);
    EXPECT_STREQ(radios[1]->getActionName()->getCString(), "KTControlDidAct");
    KTAction* action = KTAction::createWithName(KTSTR("x"));
    action->setSendingControl(radios[1].get());
    action->setSendingMatrixController(matrix.get());
    EXPECT_EQ(action->getSenderValue(), 1);
    // The matrix answers for the value, but the control that was clicked stays available beside
    // it.
    EXPECT_EQ(action->getSendingControl(), radios[1].get());
}

TEST_F(ActionTest, UserInfoAndTrackingState)
{
    KTAction* action = KTAction::createWithName(KTSTR("x"));
    EXPECT_EQ(action->getTrackingState(), KTActionTrackingNone);
    action->setTrackingState(KTActionTrackingContinues);
    EXPECT_EQ(action->getTrackingState(), 2);
    KTDictionary* info = action->getUserInfo();
    ASSERT_NE(info, nullptr);
    // Repeated calls return the same dictionary, made without the caller supplying one, so entries
    // added to it are found later.
    EXPECT_EQ(action->getUserInfo(), info);
}

TEST_F(ActionTest, ANameIsRequired)
{
    KTAction* action = KTAction::createWithName(KTSTR("x"));
    KTException* caught = KTCatchException([&] { action->setName(nullptr); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find(": name."), std::string::npos) << caught->getReason()->getCString();
    // The null name is refused before it is stored, so the action keeps "x".
    EXPECT_STREQ(action->getName()->getCString(), "x");
}
