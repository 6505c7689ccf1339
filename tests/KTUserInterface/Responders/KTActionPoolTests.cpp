// The action registry: groups, registrations, lookups and the menus of actions.
#include "KTUITestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTActionPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a fresh action pool through registration, lookup by name and the building of menus.
// registerTree() depends on its order: registerAction() takes no group, so an action joins the
// group registered last. The tests then read the tree back through identifiers and action names,
// or ask for menus and turn the tag of an item back into an action name. text() and titles()
// flatten strings and menus into std values, with "(nil)" for null, so that a failed comparison
// prints readably.
std::string text(KTString* string) { return string ? string->getCString() : "(nil)"; }

class ActionPoolTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so actions gives up its reference while loop and
    // pool still exist. Keep pool first.
    ScopedPool pool;
    HeadlessLoopScope loop;
    // adopt() takes over the reference that KTNewObject() returns. gtest builds a new fixture for
    // each test, so counts of groups and registrations start at zero.
    KTRef<KTActionPool> actions = KTRef<KTActionPool>::adopt(KTNewObject<KTActionPool>());

    // Edit: Copy (shortcut), Tidy (none), then Edit/Find: Find (shortcut);
    // Edit/Plain: Plain (none); View: Zoom (none).
    void registerTree()
    {
        actions->registerActionGroup(s("Edit"), s("Edit"), nullptr);
        actions->registerAction(s("KTCopy"), s("Copy"), s("Command-c"));
        actions->registerAction(s("KTTidy"), s("Tidy"), nullptr);
        // The third argument is the identifier of the parent, which has to be registered already:
        // an unknown one raises. Null, as for Edit and View, makes a top level group.
        actions->registerActionGroup(s("Find"), s("Find"), s("Edit"));
        actions->registerAction(s("KTFind"), s("Find..."), s("Command-f"));
        actions->registerActionGroup(s("Plain"), s("Plain"), s("Edit"));
        // Lands in Plain and not in Edit, because the line before made Plain the current group.
        // Moving a registration across a registerActionGroup() call changes its group.
        actions->registerAction(s("KTPlain"), s("Plain"), nullptr);
        actions->registerActionGroup(s("View"), s("View"), nullptr);
        actions->registerAction(s("KTZoom"), s("Zoom"), nullptr);
    }
    static std::vector<std::string> titles(KTMenu* menu)
    {
        std::vector<std::string> result;
        for (int i = 0; i < menu->getItemCount(); ++i)
            result.push_back(text(menu->getItemAtIndex(i)->getTitle()));
        return result;
    }
};

TEST_F(ActionPoolTest, GroupsAndRegistrationsFormATree)
{
    // No group exists yet, so KTLoose gets no group. It counts in the pool's total below but not
    // among the two actions of Edit.
    actions->registerAction(s("KTLoose"), s("Loose"), nullptr);
    registerTree();
    // KTLoose and the five actions of the tree make 6. The four groups are Edit, Find, Plain and
    // View, of which Edit and View have no parent.
    EXPECT_EQ(actions->getActionRegistrations()->getCount(), 6);
    EXPECT_EQ(actions->getRegisteredActionGroups()->getCount(), 4);
    EXPECT_EQ(actions->getRegisteredActionTopLevelGroups()->getCount(), 2);
    KTActionGroup* edit = actions->getActionGroupForIdentifier(s("Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getActionRegistrations()->getCount(), 2) << "an action before any group joins the pool only";
    EXPECT_EQ(actions->getActionGroupForIdentifier(s("Find"))->getSupergroup(), edit);
    EXPECT_EQ(actions->getCurrentActionGroup(), actions->getActionGroupForIdentifier(s("View")));
    EXPECT_TRUE(edit->containsActionRegistrationsWithKeyboardShortCuts());
    EXPECT_FALSE(actions->getActionGroupForIdentifier(s("Plain"))->containsActionRegistrationsWithKeyboardShortCuts());
    EXPECT_EQ(text(actions->getActionTitleForActionName(s("KTFind"))), "Find...");
    EXPECT_EQ(actions->getActionTitleForActionName(s("KTMissing")), nullptr);
    EXPECT_EQ(actions->getActionGroupForIdentifier(s("Missing")), nullptr);
    EXPECT_EQ(actions->getActionRegistrationForKeyboardShortCut(s("Command-c")), nullptr);
    KTEvent* key = actions->getActionRegistrationForActionName(s("KTCopy"))->getKeyboardShortCutEvent();
    ASSERT_NE(key, nullptr);
    // The mask leaves only the command bit, so the check holds whatever other flags the event
    // carries.
    EXPECT_EQ(key->getKeyFlags() & KTCommandKeyFlag, KTCommandKeyFlag);
    EXPECT_EQ(actions->getActionRegistrationForActionName(s("KTTidy"))->getKeyboardShortCutEvent(), nullptr);
}

TEST_F(ActionPoolTest, UnknownParentsAndTheCurrentGroupSetterRaise)
{
    KTException* raised = KTCatchException([&] { actions->registerActionGroup(s("Child"), s("Child"), s("Nobody")); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(text(raised->getReason()).find(": otherGroup."), std::string::npos);
    // The parent is checked before anything is added, so a refused group leaves no trace in the
    // pool.
    EXPECT_EQ(actions->getRegisteredActionGroups()->getCount(), 0);
    raised = KTCatchException([&] { actions->setCurrentActionGroup(s("Child")); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(text(raised->getName()), "KTNotImplementedException");
    EXPECT_NE(text(raised->getReason()).find("setCurrentActionGroup"), std::string::npos);
}

TEST_F(ActionPoolTest, UserInfoAndEventTypes)
{
    // Arguments come as value, then key, with null ending the list. The value 0 shows that
    // willActionHaveUserInfoKey() asks for the presence of the key, not for a value other than
    // zero.
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(0), s("minValue"), nullptr);
    KTList* types = KTList::createWithObjects(KTNumber::createWithIntValue(2), KTNumber::createWithIntValue(9), nullptr);
    actions->registerAction(s("KTVolume"), s("Volume"), nullptr, info, types);
    // A name registered twice does not raise; lookups by name go on answering with the first
    // registration.
    actions->registerAction(s("KTVolume"), s("Second"), nullptr);
    // Shares the user info of KTVolume but has no list of event types, so the difference in
    // release sensitivity can come only from that list.
    actions->registerAction(s("KTPlain"), s("Plain"), nullptr, info);
    EXPECT_TRUE(actions->willActionHaveUserInfoKey(s("KTVolume"), s("minValue")));
    EXPECT_FALSE(actions->willActionHaveUserInfoKey(s("KTVolume"), s("maxValue")));
    EXPECT_FALSE(actions->willActionHaveUserInfoKey(s("KTMissing"), s("minValue")));
    EXPECT_TRUE(actions->isActionForActionNameKeyReleaseSensitive(s("KTVolume")));
    EXPECT_FALSE(actions->isActionForActionNameKeyReleaseSensitive(s("KTPlain")));
    EXPECT_EQ(text(actions->getActionTitleForActionName(s("KTVolume"))), "Volume") << "the first registration answers";
}

TEST_F(ActionPoolTest, MenusOfShortCutActionsFilterRegistrationsAndSubgroups)
{
    registerTree();
    KTMenu* edit = actions->getMenuWithShortCutEnabledActionsForActionGroup(s("Edit"));
    ASSERT_NE(edit, nullptr);
    // Tidy has no shortcut, Plain none below it; the separator stands for
    // the group's registrations and subgroups, counted unfiltered.
    EXPECT_EQ(titles(edit), (std::vector<std::string>{"Copy", "-", "Find"}));
    EXPECT_TRUE(edit->getItemAtIndex(1)->isSeparatorItem());
    EXPECT_FALSE(edit->autoenablesItems());
    KTMenuItem* copy = edit->getItemAtIndex(0);
    // The items checked here share one action name, so the tag alone tells which registration was
    // chosen; the pool maps it back to the registered name.
    EXPECT_EQ(text(copy->getActionName()), "KTActionPoolMenuAction");
    EXPECT_EQ(text(actions->getActionNameForMenuItemTag(copy->getTag())), "KTCopy");
    KTMenu* find = edit->getItemAtIndex(2)->getSubmenu();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(titles(find), (std::vector<std::string>{"Find..."})) << "no subgroups: no separator";
    // Tags of submenu items are resolved by the same pool call, so a tag needs no group beside it.
    EXPECT_EQ(text(actions->getActionNameForMenuItemTag(find->getItemAtIndex(0)->getTag())), "KTFind");
    EXPECT_EQ(edit->getItemAtIndex(2)->getActionName(), nullptr);

    KTMenu* all = actions->getMenuForActionGroup(s("Edit"));
    EXPECT_EQ(titles(all), (std::vector<std::string>{"Copy", "Tidy", "-", "Find", "Plain"}));
    EXPECT_NE(all, edit);
    // One menu per group and kind, kept even when actions come later.
    actions->registerAction(s("KTLate"), s("Late"), s("Command-l"));
    EXPECT_EQ(actions->getMenuWithShortCutEnabledActionsForActionGroup(s("Edit")), edit);
    EXPECT_EQ(actions->getMenuForActionGroup(s("Edit")), all);
    // An unknown identifier answers null, unlike a null identifier, which asks for the top level
    // menu.
    EXPECT_EQ(actions->getMenuForActionGroup(s("Unknown")), nullptr);
}

TEST_F(ActionPoolTest, TheTopLevelMenuStartsWithTheBlankItem)
{
    registerTree();
    KTMenu* top = actions->getMenuWithShortCutEnabledActionsForActionGroup(nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(titles(top), (std::vector<std::string>{" ", "Edit"})) << "View has no shortcut anywhere";
    EXPECT_EQ(top->getItemAtIndex(0)->getTag(), 0);
    EXPECT_EQ(text(top->getItemAtIndex(0)->getActionName()), "KTActionPoolMenuAction");
    // Tag 0 belongs to the blank item and maps to no action. A tag that was not handed out, such
    // as 99, answers null as well instead of raising.
    EXPECT_EQ(actions->getActionNameForMenuItemTag(0), nullptr);
    EXPECT_EQ(actions->getActionNameForMenuItemTag(99), nullptr);
    // The submenu is the same object that a direct request for Edit returns, so a change made to
    // one shows in the other.
    EXPECT_EQ(top->getItemAtIndex(1)->getSubmenu(), actions->getMenuWithShortCutEnabledActionsForActionGroup(s("Edit")));
    EXPECT_EQ(titles(actions->getMenuForActionGroup(nullptr)), (std::vector<std::string>{" ", "Edit", "View"}));
    EXPECT_EQ(actions->getMenuForActionGroup(nullptr), actions->getMenuForActionGroup(nullptr));
}

} // namespace
