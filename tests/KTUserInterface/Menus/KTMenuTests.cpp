// Menus and their items: the platform items they mirror into, the responder
// an item's action goes to, automatic enabling, sending, lookups and the main
// menu with its application menu.
#include "Support/KTObjectTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformMenus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Validates the names it is told to and records the actions it receives.
class TestMenuResponder : public KTResponder {
    KT_DECLARE_CLASS(TestMenuResponder)
public:
    // The set starts empty, so this responder refuses every name until a test fills it; a null
    // name is refused in any case.
    bool validateActionName(KTString* name) override { return name && valid.count(testUtf8(name)) > 0; }
    void handleAction(KTAction* action) override
    {
        received.push_back(testUtf8(action->getName()));
        // Written to the shared journal too, so that a test can compare the moment of the action
        // with other events, which the received list alone cannot show.
        testJournal().push_back("action " + testUtf8(action->getName()));
    }
    std::set<std::string> valid;
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(TestMenuResponder, KTResponder)

class TestMenuControl : public KTControl {
    KT_DECLARE_CLASS(TestMenuControl)
public:
    // Turning validates off makes the control refuse without detaching it from its item.
    bool validateActionName(KTString* name) override { return validates && name; }
    void handleAction(KTAction* action) override { received.push_back(testUtf8(action->getName())); }
    bool validates = true;
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(TestMenuControl, KTControl)

// Counts the menus alive, to show that a refused read frees them.
class TestLiveMenu : public KTMenu {
    KT_DECLARE_CLASS(TestLiveMenu)
public:
    // Counts objects of this class only; plain KTMenu objects do not show. Tests therefore build
    // their originals from this class, and the menus read back from their archives are counted
    // with them.
    TestLiveMenu() { ++live; }
    ~TestLiveMenu() override { --live; }
    // One counter for the whole program, so tests compare it with a value taken at their start and
    // not with zero.
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveMenu, KTMenu)

class MenuTest : public ViewTest {
protected:
    // The platform side is shared by all tests in the process; each menu finds its own records
    // there through the identifier from _getPrivate.
    Platform::Menus& menus = Platform::Menus::shared();
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<TestMenuResponder> responder = KTRef<TestMenuResponder>::adopt(KTNewObject<TestMenuResponder>());

    // Platform positions start at 1 while getItemAtIndex starts at 0: the item at index 2 is at
    // position 3.
    const Platform::MenuItemRecord* platformItem(KTMenu* m, int position) { return menus.getItem(m->_getPrivate(), position); }
    std::string raisedReason(const std::function<void()>& body)
    {
        // Gives back an empty string when the body raises nothing, so a missing assertion fails
        // the caller's search for its text.
        KTException* raised = KTCatchException(body);
        return raised ? testUtf8(raised->getReason()) : "";
    }
};

TEST_F(MenuTest, ItemsMirrorIntoPlatformItemsAtTheirPositions)
{
    menu->addMenuItem(s("Open"), s("KTOpen"), s("Command-O"));
    menu->addSeparatorItem();
    menu->addMenuItem(s("Close"), s("KTClose"));
    // Retained and not adopted: the factory's result is not the caller's to release, so the test
    // takes a reference of its own.
    KTRef<KTMenuItem> inserted = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(s("New"), s("KTNew"), s("Command-Shift-N")));
    // Inserted last but at the front, so the three items already there must move down on the
    // platform side as well: Open goes from position 1 to 2.
    menu->insertItemAtIndex(inserted.get(), 0);

    ASSERT_EQ(menus.getItemCount(menu->_getPrivate()), 4);
    EXPECT_EQ(menus.getMenuTitle(menu->_getPrivate()), "MyMenu");
    // What each position must hold. Command in a key description becomes the Control modifier and
    // the letter becomes lower case, so Command-Shift-N gives n with Control and Shift; an item
    // without a key has neither symbol nor modifiers. The ordinary items share one command number,
    // so it does not tell them apart: the position does.
    struct Expected {
        const char* text;
        bool separator;
        uint32_t command;
        uint32_t key;
        unsigned modifiers;
    } expected[] = {
        {"New", false, 1111, 'n', Platform::ControlModifier | Platform::ShiftModifier},
        {"Open", false, 1111, 'o', Platform::ControlModifier},
        {"-", true, 0, 0, 0},
        {"Close", false, 1111, 0, 0},
    };
    for (int i = 0; i < 4; ++i) {
        const Platform::MenuItemRecord* item = platformItem(menu.get(), i + 1);
        // Stops the test before a missing record is read.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, expected[i].text) << i;
        EXPECT_EQ(item->isSeparator, expected[i].separator) << i;
        EXPECT_EQ(item->commandID, expected[i].command) << i;
        EXPECT_EQ(item->keySymbol, expected[i].key) << i;
        EXPECT_EQ(item->modifiers, expected[i].modifiers) << i;
    }
    // After the insertion index 1 is Open, and adding it has set its way back to the menu.
    EXPECT_EQ(menu->getItemAtIndex(1)->getMenu(), menu.get());
    // A separator is off in the framework's item and in the platform's record alike, without
    // anyone having disabled it.
    EXPECT_FALSE(menu->getItemAtIndex(2)->isEnabled());
    EXPECT_FALSE(platformItem(menu.get(), 3)->isEnabled);

    // Changes made after an item was added must reach its platform record at once, without adding
    // it again. Index 3 here is position 4 below.
    menu->getItemAtIndex(3)->setTitle(s("Close All"));
    menu->getItemAtIndex(3)->setChecked(true);
    menu->getItemAtIndex(1)->setEnabled(false);
    EXPECT_EQ(platformItem(menu.get(), 4)->text, "Close All");
    EXPECT_TRUE(platformItem(menu.get(), 4)->isChecked);
    EXPECT_FALSE(platformItem(menu.get(), 2)->isEnabled);

    KTMenuItem* open = menu->getItemAtIndex(1);
    // Removing the item drops the menu's hold on it; this reference keeps it alive for the check
    // that follows.
    KTRef<KTMenuItem> kept = KTRef<KTMenuItem>::retain(open);
    menu->removeItem(open);
    // A removed item must forget its menu, since it does not retain it and would otherwise point
    // at one that may be gone.
    EXPECT_EQ(open->getMenu(), nullptr);
    EXPECT_EQ(menus.getItemCount(menu->_getPrivate()), 3);
    // The positions close up after the removal: the separator moves from 3 to 2.
    EXPECT_EQ(platformItem(menu.get(), 2)->text, "-");
    menu->removeAllItems();
    EXPECT_EQ(menu->getItemCount(), 0);
    EXPECT_EQ(menus.getItemCount(menu->_getPrivate()), 0);
}

TEST_F(MenuTest, BrokenPreconditionsRaiseTheirAssertions)
{
    // With one item the only valid index is 0, so the cases below try the first value outside on
    // either side, -1 and 1.
    menu->addMenuItem(s("One"), s("one"));
    // Belongs to no menu, which makes it the item that removeItem must refuse.
    KTRef<KTMenuItem> stranger = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(s("Two"), s("two")));
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { menu->addMenuItem(nullptr, s("x")); }, "newTitle != 0"},
        {[&] { stranger->setTitle(nullptr); }, "newTitle != 0"},
        {[&] { menu->getItemAtIndex(-1); }, "index >= 0"},
        {[&] { menu->getItemAtIndex(1); }, "index < _items->getCount()"},
        {[&] { menu->removeItem(stranger.get()); }, "_items->containsObject(item)"},
        {[&] { menu->removeItem(nullptr); }, "item != 0"},
        {[&] { menu->_checkMenuItem(nullptr, true); }, "item != 0"},
    };
    for (const auto& [body, expression] : cases) {
        const std::string reason = raisedReason(body);
        // The reason must hold the text of the failed condition between a colon and a full stop.
        // The match is literal, so renaming a variable or a parameter in one of those conditions
        // means changing this table too.
        EXPECT_NE(reason.find(": " + expression + "."), std::string::npos) << reason;
    }
    // A refused call must leave the menu as it was; in particular the item with a null title was
    // not added.
    EXPECT_EQ(menu->getItemCount(), 1);
}

TEST_F(MenuTest, SeparatorsKeepTheirReservedActionName)
{
    // Must exist before the refused call below, whose message it is to catch.
    LogCapture log;
    menu->addSeparatorItem();
    KTMenuItem* separator = menu->getLastItem();
    EXPECT_TRUE(separator->isSeparatorItem());
    EXPECT_EQ(testUtf8(separator->getTitle()), "-");
    // Unlike the broken preconditions above this raises nothing: the call is logged and the name
    // stays.
    separator->setActionName(s("KTCopy"));
    EXPECT_EQ(testUtf8(separator->getActionName()), "KTSeparatorItemActionName");
    EXPECT_TRUE(log.contains("KTMenuItem::setActionName() is not allowed to be called for separator items."));
    // No responder validates the reserved name: automatic enabling keeps it off.
    menu->autoenableItems();
    EXPECT_FALSE(separator->isEnabled());
    // Giving up the separator state clears the reserved name to null; the KTCopy refused earlier
    // does not come back.
    separator->setIsSeparatorItem(false);
    EXPECT_EQ(separator->getActionName(), nullptr);
}

TEST_F(MenuTest, TheResponderFollowsItsOrder)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    ASSERT_EQ(application->getKeyWindow(), window.get());
    KTRef<TestMenuControl> control = KTRef<TestMenuControl>::adopt(KTNewObject<TestMenuControl>());
    // The item is in no menu, so the answers below come from the item itself, the windows and the
    // application alone.
    KTMenuItem* item = KTMenuItem::createWithParameters(s("Copy"), s("KTCopy"));

    // The key window itself when it has no first responder.
    window->setFirstResponder(nullptr);
    // An item with an action falls back step by step: here the window stands in for the first
    // responder it lacks.
    EXPECT_EQ(item->getResponder(), window.get());
    window->setFirstResponder(responder.get());
    EXPECT_EQ(item->getResponder(), responder.get());
    // A validating sending control wins over the key window; a refusing one does not.
    item->setSendingControl(control.get());
    // The control is asked to validate the action name and accepts it, so the first responder is
    // passed over.
    EXPECT_EQ(item->getResponder(), control.get());
    control->validates = false;
    // The control is still attached; its refusal alone sends the search on to the first responder.
    EXPECT_EQ(item->getResponder(), responder.get());
    // The item's own responder wins over everything, validating or not.
    KTRef<TestMenuResponder> own = KTRef<TestMenuResponder>::adopt(KTNewObject<TestMenuResponder>());
    // The valid set of this responder is empty, so it would refuse KTCopy, and yet it is the one
    // returned.
    item->setResponder(own.get());
    EXPECT_EQ(item->getResponder(), own.get());
    // Both are cleared so that the last check depends on the missing key window and on nothing set
    // on the item.
    item->setResponder(nullptr);
    item->setSendingControl(nullptr);
    // No action name: no responder.
    KTMenuItem* plain = KTMenuItem::createWithParameters(s("Plain"), nullptr);
    // There is still a key window with a first responder here, so the null comes from the missing
    // action name.
    EXPECT_EQ(plain->getResponder(), nullptr);
    // No key window: the application.
    window->close();
    EXPECT_EQ(item->getResponder(), application.get());
}

TEST_F(MenuTest, WhileAnAlertRunsItemsHaveNoResponder)
{
    KTRef<TestMenuControl> control = KTRef<TestMenuControl>::adopt(KTNewObject<TestMenuControl>());
    // The three items cover the ways to a responder: the first has to search for one, the second
    // names its own, the third has a sending control.
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    menu->addMenuItem(s("Own"), s("KTOwn"), nullptr, responder.get());
    menu->addMenuItem(s("Controlled"), s("KTControlled"));
    menu->getItemAtIndex(2)->setSendingControl(control.get());
    std::vector<bool> enabled;
    // The body runs while the alert is up, the only time this state can be seen. It uses locals by
    // reference, which holds because runAlertPanel returns before they go.
    headless()->queueAlertAnswer(0, [&] {
        menu->autoenableItems();
        for (int i = 0; i < 3; ++i)
            enabled.push_back(menu->getItemAtIndex(i)->isEnabled());
        // Sending without a responder must do nothing, not even fail.
        menu->getItemAtIndex(0)->sendAction();
    });
    // An item's own responder is found without being asked, but automatic enabling still asks it
    // to validate; without this entry the second item would be off.
    responder->valid = {"KTOwn"};
    application->runAlertPanel(s("Alert"), s("Text"), nullptr, nullptr, nullptr);
    // Copy finds no responder and goes off, Own is validated by its responder, and Controlled by
    // its control, which accepts by default.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(responder->received.empty());
}

TEST_F(MenuTest, AutomaticEnablingRecursesKeepsPlainItemsAndSkipsMenusThatDoNotAutoenable)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    window->setFirstResponder(responder.get());
    // KTPaste and KTOther are left out, so both the outer menu and the submenu have one item that
    // goes on and one that goes off.
    responder->valid = {"KTCopy", "KTInner"};
    KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    submenu->addMenuItem(s("Inner"), s("KTInner"));
    submenu->addMenuItem(s("Other"), s("KTOther"));
    KTRef<KTMenu> fixed = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // No responder here validates KTFixed, so the item would be turned off if this menu were
    // asked. That it stays on below shows that the recursion passed the menu by.
    fixed->setAutoenablesItems(false);
    fixed->addMenuItem(s("Fixed"), s("KTFixed"));
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    menu->addMenuItem(s("Paste"), s("KTPaste"));
    menu->addMenuItem(s("Plain"), nullptr);
    // Items start enabled, so this one is turned off by hand: enabling it by mistake would then
    // show.
    menu->getLastItem()->setEnabled(false);
    menu->addMenuItem(s("Sub"), nullptr);
    menu->getLastItem()->setSubmenu(submenu.get());
    menu->addMenuItem(s("Fixed menu"), nullptr);
    menu->getLastItem()->setSubmenu(fixed.get());
    menu->addSeparatorItem();

    // Called once, on the outer menu; the submenu's results below come from the recursion.
    menu->autoenableItems();
    EXPECT_TRUE(menu->getItemAtIndex(0)->isEnabled());
    EXPECT_FALSE(menu->getItemAtIndex(1)->isEnabled());
    EXPECT_FALSE(menu->getItemAtIndex(2)->isEnabled()) << "an item without action keeps its state";
    EXPECT_TRUE(submenu->getItemAtIndex(0)->isEnabled());
    EXPECT_FALSE(submenu->getItemAtIndex(1)->isEnabled());
    EXPECT_TRUE(fixed->getItemAtIndex(0)->isEnabled()) << "a menu that does not autoenable keeps its states";
    EXPECT_FALSE(menu->getItemAtIndex(5)->isEnabled());
    // The result is written through to the platform: position 2 is Paste, at index 1.
    EXPECT_FALSE(platformItem(menu.get(), 2)->isEnabled);
    EXPECT_TRUE(platformItem(submenu.get(), 1)->isEnabled);

    // Opening the platform menu asks every item first.
    responder->valid = {"KTPaste"};
    // Stands for the platform announcing that the menu is about to open. Nothing calls
    // autoenableItems here, yet the states of Copy and Paste change places to match the new valid
    // set.
    menus.willOpenMenu(menu->_getPrivate());
    EXPECT_FALSE(menu->getItemAtIndex(0)->isEnabled());
    EXPECT_TRUE(menu->getItemAtIndex(1)->isEnabled());
}

TEST_F(MenuTest, ChoosingAPlatformItemSendsItsActionToTheResponder)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    window->setFirstResponder(responder.get());
    responder->valid = {"KTCopy"};
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    menu->addMenuItem(s("Plain"), nullptr);
    KTRef<TestMenuControl> control = KTRef<TestMenuControl>::adopt(KTNewObject<TestMenuControl>());
    // The control comes before the key window's first responder, so the first choice below must
    // reach it and not the responder.
    menu->getItemAtIndex(0)->setSendingControl(control.get());
    // The second argument is a position, so 1 is Copy. The result says whether the item could be
    // chosen, not whether an action was sent.
    EXPECT_TRUE(menus.chooseItem(menu->_getPrivate(), 1));
    EXPECT_EQ(control->received, (std::vector<std::string>{"KTCopy"}));
    // The sending control served one send only.
    EXPECT_EQ(menu->getItemAtIndex(0)->getSendingControl(), nullptr);
    // The same choice again, now with no control, goes to the first responder.
    EXPECT_TRUE(menus.chooseItem(menu->_getPrivate(), 1));
    EXPECT_EQ(responder->received, (std::vector<std::string>{"KTCopy"}));
    // An item without action sends nothing; a disabled one cannot be chosen.
    EXPECT_TRUE(menus.chooseItem(menu->_getPrivate(), 2));
    // Only the item's state keeps the next choice from going through: the responder would still
    // accept KTCopy.
    menu->getItemAtIndex(0)->setEnabled(false);
    EXPECT_FALSE(menus.chooseItem(menu->_getPrivate(), 1));
    // Still the one action from the second choice: neither the plain item nor the disabled one
    // added another.
    EXPECT_EQ(responder->received.size(), 1u);
}

TEST_F(MenuTest, AnAsynchronousItemsActionArrivesAfterItsEvent)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    window->setFirstResponder(responder.get());
    menu->setSendsActionsAsynchronously(true);
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    // Drops what the setup has written, so that the searches below find entries made by this
    // choice.
    testJournal().clear();
    // The choice counts as made although its action is still waiting.
    EXPECT_TRUE(menus.chooseItem(menu->_getPrivate(), 1));
    testJournal().push_back("event done");
    EXPECT_TRUE(responder->received.empty());
    // Runs what is already due without letting any time pass: the action waits for the loop's next
    // turn, not for a delay.
    loop.advanceTime(0);
    EXPECT_EQ(responder->received, (std::vector<std::string>{"KTCopy"}));
    const std::vector<std::string>& journal = testJournal();
    // A missing entry is found as the end of the journal, behind every other. A missing idle entry
    // therefore fails the first comparison, and a missing action has already failed the check of
    // the received list.
    const auto done = std::find(journal.begin(), journal.end(), "event done");
    const auto idle = std::find(journal.begin(), journal.end(), "idle");
    const auto action = std::find(journal.begin(), journal.end(), "action KTCopy");
    EXPECT_LT(idle, done) << "the choice's event was processed to its end first";
    // The whole order is idle, event done, action KTCopy.
    EXPECT_LT(done, action);
}

TEST_F(MenuTest, LookupsByTitleAndActionName)
{
    KTRef<KTMenu> early = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    early->addMenuItem(s("Early copy"), s("KTCopy"));
    KTRef<KTMenu> late = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    late->addMenuItem(s("Late copy"), s("KTCopy"));
    // Added twice with the same title and action, so that a search from the front and one from the
    // back give different items: index 0 or index 1.
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    menu->addMenuItem(s("Copy"), s("KTCopy"));
    menu->addMenuItem(s("Early"), nullptr);
    menu->getLastItem()->setSubmenu(early.get());
    // The last match wins, and a later item's submenu comes before earlier items.
    EXPECT_EQ(menu->getItemWithActionName(s("KTCopy")), early->getItemAtIndex(0));
    // Comes after Early, so a search from the back now enters this submenu first and the answer
    // changes from Early copy to Late copy.
    menu->addMenuItem(s("Late"), nullptr);
    menu->getLastItem()->setSubmenu(late.get());
    EXPECT_EQ(menu->getItemWithActionName(s("KTCopy")), late->getItemAtIndex(0));
    // Submenus without a match must not end the search: it goes on to the plain items, and the
    // last of those is at index 1.
    early->removeAllItems();
    late->removeAllItems();
    EXPECT_EQ(menu->getItemWithActionName(s("KTCopy")), menu->getItemAtIndex(1));
    EXPECT_EQ(menu->getItemWithActionName(nullptr), nullptr);
    // Titles are matched from the front, the other way round from action names: the same two items
    // give index 0 here.
    EXPECT_EQ(menu->getItemWithTitle(s("Copy")), menu->getItemAtIndex(0));
    EXPECT_EQ(menu->getItemWithTitle(nullptr), nullptr);
    // Both submenus are empty by now; having one attached is enough.
    EXPECT_TRUE(menu->hasSubmenu());
    EXPECT_EQ(KTMenu::getMenuWithPrivate(late->_getPrivate()), late.get());
    // Searches downwards from the menu given: late hangs below menu, while early has no items left
    // to lead anywhere.
    EXPECT_EQ(KTMenu::CarbonFindMenuWithMenuRef(menu.get(), late->_getPrivate()), late.get());
    EXPECT_EQ(KTMenu::CarbonFindMenuWithMenuRef(early.get(), late->_getPrivate()), nullptr);
}

TEST_F(MenuTest, ASubmenuAttachedBeforeAddingKeepsItsPlatformTitle)
{
    KTRef<KTMenu> before = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<KTMenu> after = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTMenuItem* item = KTMenuItem::createWithParameters(s("Before"), nullptr);
    // Set while the item is in no menu and so has no platform item yet. Adding it later links the
    // submenu but leaves the submenu's platform title alone.
    item->setSubmenu(before.get());
    menu->addItem(item);
    menu->addMenuItem(s("After"), nullptr);
    // Here the item is already in the menu, so attaching the submenu also gives its platform menu
    // the item's title.
    menu->getLastItem()->setSubmenu(after.get());
    EXPECT_EQ(platformItem(menu.get(), 1)->submenu, before->_getPrivate());
    EXPECT_EQ(platformItem(menu.get(), 2)->submenu, after->_getPrivate());
    // MyMenu is the title a new menu starts with.
    EXPECT_EQ(menus.getMenuTitle(before->_getPrivate()), "MyMenu");
    EXPECT_EQ(menus.getMenuTitle(after->_getPrivate()), "After");
}

TEST_F(MenuTest, MenusRoundTripThroughArchives)
{
    // Menus enable their items automatically by default, so an archive that dropped this flag
    // would show in the copy.
    menu->setAutoenablesItems(false);
    menu->addMenuItem(s("Copy"), s("KTCopy"), s("Command-C"));
    menu->getLastItem()->setTag(7);
    menu->getLastItem()->setChecked(true);
    menu->addSeparatorItem();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(menu.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* copy = KTCast<KTMenu>(unarchiver->getRootObjectForData(data));
    // A refused read gives null, so the test stops here before using the copy.
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->autoenablesItems());
    ASSERT_EQ(copy->getItemCount(), 2);
    KTMenuItem* item = copy->getItemAtIndex(0);
    EXPECT_EQ(testUtf8(item->getTitle()), "Copy");
    EXPECT_EQ(testUtf8(item->getEquivalentKeyDescription()), "Command-C");
    EXPECT_EQ(item->getTag(), 7);
    EXPECT_TRUE(item->isChecked());
    // The way back must lead to the menu just read and not to the original, which is still alive.
    EXPECT_EQ(item->getMenu(), copy);
    EXPECT_TRUE(copy->getItemAtIndex(1)->isSeparatorItem());
    // Reading must also build the platform side, one record for each item, or the menu read back
    // could not be shown.
    EXPECT_EQ(menus.getItemCount(copy->_getPrivate()), 2);
    EXPECT_EQ(testUtf8(item->getObjectDescription()), "MenuItem: Copy");
}

// An item refers to the menu that holds it without retaining it: a menu read
// back from a key-value archive is held by its reader alone and goes when it
// is let go, whatever the number of its items.
TEST_F(MenuTest, AMenuReadFromAKeyValueArchiveIsNotHeldByItsItems)
{
    // Several sizes, because a hold by the items would grow with their number: five items would
    // leave five references too many.
    for (int items : {1, 2, 5}) {
        const int before = TestLiveMenu::live;
        {
            // Declared first and so drained last, after the references below have gone; the count
            // outside this scope then sees no object that merely waits in a pool.
            ScopedPool casePool;
            KTRef<TestLiveMenu> original = KTRef<TestLiveMenu>::adopt(KTNewObject<TestLiveMenu>());
            for (int i = 0; i < items; ++i)
                original->addMenuItem(KTString::createWithFormat("Item %d", i), s("KTCopy"));
            KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
            KTData* data = archiver->getDataForRootObject(original.get());
            ASSERT_NE(data, nullptr);
            // Declared outside the inner pool and filled inside it, so that this one reference
            // outlives the reader and the pool.
            KTRef<KTMenu> copy;
            {
                // Ends before the retain count is read. While the reader or this pool still held
                // the menu, the count would be above 1 for reasons that have nothing to do with
                // its items.
                ScopedPool readPool;
                KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
                copy = KTRef<KTMenu>::retain(KTCast<KTMenu>(unarchiver->getRootObjectForData(data)));
            }
            ASSERT_NE(copy.get(), nullptr) << items;
            ASSERT_EQ(copy->getItemCount(), items);
            for (int i = 0; i < items; ++i)
                EXPECT_EQ(copy->getItemAtIndex(i)->getMenu(), copy.get()) << items;
            EXPECT_EQ(copy->getRetainCount(), 1) << items << " items: only the test holds the menu";
            original->removeAllItems();
        }
        // Covers the original and the copy: a menu kept alive by its own items would leave the
        // count above its start.
        EXPECT_EQ(TestLiveMenu::live, before) << items << " items: the menu read back is freed";
    }
}

// A menu item retains its submenu: an archive in which an item's submenu is
// the menu holding it, directly or a level further down, would keep the ring
// alive for ever. The read is refused and frees what it made.
TEST_F(MenuTest, AMenuThatIsASubmenuOfItsOwnItemsIsRefusedAndFreed)
{
    // Two shapes of ring: first the menu as the submenu of its own item, then ring to inner and
    // back to ring.
    for (bool throughASubmenu : {false, true}) {
        const int before = TestLiveMenu::live;
        {
            // What the archiver and the menus autorelease goes with it.
            ScopedPool casePool;
            KTRef<TestLiveMenu> ring = KTRef<TestLiveMenu>::adopt(KTNewObject<TestLiveMenu>());
            // Made in both rounds, though only the second one links it in.
            KTRef<TestLiveMenu> inner = KTRef<TestLiveMenu>::adopt(KTNewObject<TestLiveMenu>());
            ring->addMenuItem(s("Ring"), nullptr);
            if (throughASubmenu) {
                inner->addMenuItem(s("Back"), nullptr);
                inner->getLastItem()->setSubmenu(ring.get());
                ring->getLastItem()->setSubmenu(inner.get());
            } else {
                ring->getLastItem()->setSubmenu(ring.get());
            }
            KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
            // Writing a ring succeeds and gives data; the refusal is the reader's.
            KTData* data = archiver->getDataForRootObject(ring.get());
            ASSERT_NE(data, nullptr);
            KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
            EXPECT_EQ(unarchiver->getRootObjectForData(data), nullptr) << throughASubmenu;
            // The original is a ring as well and would keep itself alive, so it is cut by hand.
            // Without this the count below would stay high whatever the reader did.
            ring->getLastItem()->setSubmenu(nullptr);
            // In the second round the item in here retains the outer menu, so it has to go too.
            inner->removeAllItems();
        }
        // Back at the start only if the originals and everything the refused read had built are
        // freed.
        EXPECT_EQ(TestLiveMenu::live, before) << throughASubmenu << ": the read freed what it made";
    }
}

} // namespace
