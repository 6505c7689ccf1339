// The shortcut preferences page: its layout in the preferences window, the
// outline of shortcut actions, keys pressed on it, the Options menu's clear,
// reset, import and export, and letting go of its views.
#include "Definitions/KTDefinitionTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The tests use the event as a key press as it stands. Those that need another kind call
// setEventType on it, which returns the event and so can be chained.
KTEvent* key(const char* description) { return KTEvent::createKeyEventWithKeyDescription(s(description)); }
std::string text(KTObject* value)
{
    // The cast gives null for a missing value and for an object that is not a string, and both
    // become "(nil)". Expected values can thus tell no value at all from an empty string.
    auto* string = KTCast<KTString>(value);
    return string ? string->getCString() : "(nil)";
}

// The page's actions live in the shared pool, which lives for the process:
// registered once, under groups no other test uses.
void registerPaneActions()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    KTActionPool* pool = KTActionPool::getActionPool();
    // registerAction names no group: an action lands in the group registered just before it, so
    // the order of these lines matters. Moving the line for TestPaneMark above its group, for
    // instance, would put the action in TestPaneEdit.
    pool->registerActionGroup(s("TestPaneEdit"), s("Pane Edit"), nullptr);
    pool->registerAction(s("TestPaneCopy"), s("Pane Copy"), s("Command-Shift-J"));
    pool->registerAction(s("TestPanePlain"), s("Pane Plain"), nullptr);
    pool->registerActionGroup(s("TestPaneMarkers"), s("Pane Markers"), s("TestPaneEdit"));
    pool->registerAction(s("TestPaneMark"), s("Pane Mark"), s("Command-Shift-Y"));
    // This subgroup and the top-level TestPaneNothing hold only actions without a key. They are
    // here so that the outline has something to leave out, and giving one of their actions a key
    // would change the lists that the outline test expects.
    pool->registerActionGroup(s("TestPaneKeyless"), s("Pane Keyless"), s("TestPaneEdit"));
    pool->registerAction(s("TestPaneKeylessAction"), s("Pane Keyless Action"), nullptr);
    pool->registerActionGroup(s("TestPaneNothing"), s("Pane Nothing"), nullptr);
    pool->registerAction(s("TestPaneNothingAction"), s("Pane Nothing Action"), nullptr);
}

KTFileType* shortCutsType()
{
    // The type is built on the first call and its reference is never released, so the same object
    // serves every test until the process ends.
    static KTFileType* type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setIdentifier(s("org.zephra.test.shortcuts"));
        made->addExtension(s("shortcuts"));
        made->addHFSType(s("HVSC"));
        return made;
    }();
    return type;
}

class KTShortCutPrefCtrlTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        Platform::HeadlessFileDialogs::shared().reset();
        headless()->clearShownAlerts();
        registerPaneActions();
        // The handler is shared too. It is made anew and filled from the pool, so each test starts
        // with Command-Shift-J on TestPaneCopy and Command-Shift-Y on TestPaneMark.
        KTShortCutHandler::_resetDefaultShortCutHandler();
        handler()->takeDefaultKeysFromActionPool(KTActionPool::getActionPool());
        // The file type belongs to the class and not to one page, so a type left by an earlier
        // test would add Import and Export to this test's menu.
        KTShortCutPrefCtrl::setFileType(nullptr);
        panel->setWindowWidth(450);
    }
    void TearDown() override
    {
        // The members would otherwise live until the fixture is destroyed, which happens after
        // TearDown. They are let go here, window first, while the handler and the base fixture are
        // still in place.
        panel->close();
        page = KTRef<KTShortCutPrefCtrl>();
        panel = KTRef<KTPreferencesPanel>();
        KTShortCutPrefCtrl::setFileType(nullptr);
        KTShortCutHandler::_resetDefaultShortCutHandler();
        Platform::HeadlessFileDialogs::shared().reset();
        DefinitionTest::TearDown();
    }
    static KTShortCutHandler* handler() { return KTShortCutHandler::defaultShortCutHandler(); }
    // Files the page alone in its group and shows it.
    void show()
    {
        page->setKey(s("KTShortCuts"));
        page->setTitle(s("Short Cuts"));
        panel->addPreferenceController(s("Short Cuts"), page.get());
        panel->orderFront();
        // The page has no table of its own before it is shown, so tests call show() before they
        // touch the outline.
        ASSERT_NE(page->getTableView(), nullptr);
    }
    KTActionPool* pool() { return KTActionPool::getActionPool(); }
    KTObject* group(const char* identifier) { return pool()->getActionGroupForIdentifier(s(identifier)); }
    KTObject* action(const char* name) { return pool()->getActionRegistrationForActionName(s(name)); }
    // Expands the way to the item and selects it.
    void select(KTObject* item)
    {
        KTShortCutTableView* table = page->getTableView();
        // The outline is reloaded before anything is expanded. TestPaneEdit has to be opened
        // before TestPaneMarkers, because the subgroup has no row until its parent is open.
        table->reload();
        for (KTObject* parent : {group("TestPaneEdit"), group("TestPaneMarkers")})
            table->expandItem(parent);
        table->setSelectedItem(item);
        // Selecting an item that has no row might leave the old selection, so the result is
        // checked here and not left to confuse a later check.
        ASSERT_EQ(table->getSelectedItem(), item);
    }
    std::string keyColumn(const char* actionName)
    {
        KTShortCutTableView* table = page->getTableView();
        // This asks the page for the value as the table would, and gives "(nil)" for an action
        // without a key. keyOf asks the handler instead and gives "(none)", so using both shows
        // whether the page and the handler agree.
        return text(page->getValueForOutlineViewItem(table, action(actionName), table->getTableColumnWithIdentifer(s("key"))));
    }
    std::string keyOf(const char* actionName)
    {
        KTEvent* event = handler()->getKeyDownEventForActionName(s(actionName));
        return event ? event->getLocalizedKeyDescription()->getCString() : "(none)";
    }
    // The action goes straight to the page, without a menu or the responder chain, so these tests
    // cover what the page does and not how the menu reaches it.
    void perform(const char* actionName) { page->handleAction(KTAction::createWithName(s(actionName))); }
    std::string scratchFile(const char* name) { return scratchPath(name); }

    // Member initializers run when the fixture is constructed, before SetUp, which is why SetUp
    // can already use the panel. Each test gets its own fixture, and so its own panel and page.
    KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
    KTRef<KTShortCutPrefCtrl> page = KTRef<KTShortCutPrefCtrl>::adopt(KTNewObject<KTShortCutPrefCtrl>());
};

std::vector<std::string> menuEntries(KTMenu* menu)
{
    std::vector<std::string> entries;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        // Title and action name are joined into one text, so that a single comparison covers the
        // entries, their order and the actions they send.
        entries.push_back(text(item->getTitle()) + " -> " + text(item->getActionName()));
    }
    return entries;
}

TEST_F(KTShortCutPrefCtrlTest, ThePageFillsThePanelWithTheOutlineAndOptionsEndingAtThePullDownPlace)
{
    // The page is asked before it is in a panel: the width comes back as given, while a height of
    // 10 becomes 300.
    EXPECT_EQ(page->getSizeForSize(KTMakeSize(398, 10)).height, 300);
    EXPECT_EQ(page->getSizeForSize(KTMakeSize(398, 10)).width, 398);
    show();
    KTShortCutTableView* table = page->getTableView();
    KTScrollView* scroll = page->getScrollView();
    EXPECT_EQ(scroll->getAutoresizingMask(), 18);
    EXPECT_TRUE(scroll->hasVerticalScroller());
    EXPECT_FALSE(scroll->hasHorizontalScroller());
    EXPECT_EQ(scroll->getBorderStyle(), 2);
    EXPECT_EQ(scroll->getDocumentView(), table);
    EXPECT_NE(scroll->getHorizontalRulerView(), nullptr);
    // This link lets an event that the table does not use pass on to the page. It is also what has
    // to be undone when the page is taken away.
    EXPECT_EQ(table->getNextResponder(), page.get());
    EXPECT_EQ(panel->getWindow()->getFirstResponder(), table);

    ASSERT_EQ(table->getNumberOfColumns(), 2);
    struct Column {
        const char* title;
        const char* identifier;
    } columns[] = {{"Action", "title"}, {"Key", "key"}};
    for (int i = 0; i < 2; ++i) {
        KTTableColumn* column = table->getTableColumnAtIndex(i);
        EXPECT_EQ(text(column->getTitle()), columns[i].title);
        EXPECT_EQ(text(column->getIdentifier()), columns[i].identifier);
    }
    // Made 140 and 60 wide, then fitted to the page: the title keeps the larger share.
    KTTableColumn* action = table->getTableColumnAtIndex(0);
    KTTableColumn* keys = table->getTableColumnAtIndex(1);
    EXPECT_GT(action->getWidth(), keys->getWidth());
    EXPECT_GE(action->getWidth() + keys->getWidth(), 200);

    KTPullDownButton* options = page->getOptionsButton();
    const _KTRect place = panel->getPullDownButtonRect();
    const _KTRect f = options->getFrame();
    // The button is 80 wide and ends at the right edge of the panel's place for it. With a place
    // at x 20 that is 200 wide, it would run from 140 to 220. Comparing vectors shows all four
    // numbers when one is wrong.
    EXPECT_EQ(std::vector<float>({f.x, f.y, f.width, f.height}),
        std::vector<float>({place.x + place.width - 80, place.y, 80, place.height}));
    EXPECT_EQ(options->getAutoresizingMask(), 33);
    EXPECT_EQ(text(options->getTitle()), "Options");
    EXPECT_FALSE(options->getMenu()->autoenablesItems());
    EXPECT_EQ(menuEntries(options->getMenu()),
        (std::vector<std::string>{"Clear Selected Short Cut -> KTDelete", "Reset to Factory Defaults -> KTShortCutCtrlResetAction"}));
    // The fixed responder ties the item to the page, so the clear command does not depend on which
    // view has the keyboard focus.
    EXPECT_EQ(options->getMenu()->getItemAtIndex(0)->getFixedResponder(), page.get());
}

TEST_F(KTShortCutPrefCtrlTest, WithAShortcutsFileTypeTheOptionsOfferImportAndExportFirst)
{
    // The type is set before show(), because the menu is built together with the page's views.
    KTShortCutPrefCtrl::setFileType(shortCutsType());
    show();
    EXPECT_EQ(menuEntries(page->getOptionsButton()->getMenu()),
        (std::vector<std::string>{"Import ... -> KTShortCutCtrlImportAction", "Export ... -> KTShortCutCtrlExportAction",
            "Clear Selected Short Cut -> KTDelete", "Reset to Factory Defaults -> KTShortCutCtrlResetAction"}));
}

TEST_F(KTShortCutPrefCtrlTest, TheOutlineListsOnlyActionsWithShortcutsAndTheGroupsThatHoldThem)
{
    show();
    KTShortCutTableView* table = page->getTableView();
    // A null item stands for the top level. The checks ask whether a group is in the list and not
    // how long the list is, since other tests may have put groups into the shared pool.
    KTList* top = page->getSubitemsForOutlineViewItem(table, nullptr);
    EXPECT_TRUE(top->containsObjectIdenticalTo(group("TestPaneEdit")));
    EXPECT_FALSE(top->containsObjectIdenticalTo(group("TestPaneNothing")));
    EXPECT_FALSE(top->containsObjectIdenticalTo(group("TestPaneMarkers"))); // a subgroup stays below its group

    // Actions first, then the subgroups that hold shortcut actions.
    KTList* edit = page->getSubitemsForOutlineViewItem(table, group("TestPaneEdit"));
    // Here the count can be exact. Of the four entries registered under TestPaneEdit,
    // TestPanePlain has no key and TestPaneKeyless holds no action with one, which leaves
    // TestPaneCopy and TestPaneMarkers.
    ASSERT_EQ(edit->getCount(), 2);
    EXPECT_EQ(edit->getObjectAtIndex(0), action("TestPaneCopy"));
    EXPECT_EQ(edit->getObjectAtIndex(1), group("TestPaneMarkers"));
    // An action has no subitems, and the page answers with an empty list and not with null, so the
    // count can be read directly.
    EXPECT_EQ(page->getSubitemsForOutlineViewItem(table, action("TestPaneCopy"))->getCount(), 0);

    KTTableColumn* title = table->getTableColumnWithIdentifer(s("title"));
    KTTableColumn* keyColumn = table->getTableColumnWithIdentifer(s("key"));
    EXPECT_EQ(text(page->getValueForOutlineViewItem(table, group("TestPaneEdit"), title)), "Pane Edit");
    EXPECT_EQ(text(page->getValueForOutlineViewItem(table, action("TestPaneMark"), title)), "Pane Mark");
    EXPECT_EQ(text(page->getValueForOutlineViewItem(table, group("TestPaneEdit"), keyColumn)), "(nil)");
    // The local variable keyColumn hides the method of the same name, so the method is called
    // through this.
    EXPECT_EQ(this->keyColumn("TestPaneMark"), "Command-Shift-Y");

    // The rows the user sees, with the groups expanded.
    select(action("TestPaneMark"));
    // The rows are counted from the group's own row, because groups of other tests may stand above
    // it. The page's missing key for a group shows up in the table as an empty text, not as
    // "(nil)".
    const int editRow = table->getRowForItem(group("TestPaneEdit"));
    ASSERT_GE(editRow, 0);
    std::vector<std::string> rows;
    for (int row = editRow; row < editRow + 3; ++row)
        rows.push_back(text(table->getValueAtRowAndColumn(row, 0)) + " | " + text(table->getValueAtRowAndColumn(row, 1)));
    EXPECT_EQ(rows, (std::vector<std::string>{"Pane Edit | ", "Pane Copy | Command-Shift-J", "Pane Markers | "}));
}

TEST_F(KTShortCutPrefCtrlTest, AKeyPressedOnTheOutlineAssignsAsksOrDoesNothing)
{
    show();
    KTShortCutTableView* table = page->getTableView();
    struct Case {
        const char* name;
        const char* selected; // action selected in the outline
        const char* pressed;
        // The number is the index of the button: 0 is the default button, "Yes" in this alert, and
        // 1 is the cancel button, "No". The alert for resetting has them the other way round.
        int answer;           // -1: no alert expected
        const char* copyKey;  // TestPaneCopy's key afterwards
        const char* markKey;  // TestPaneMark's key afterwards
    } cases[] = {
        {"own key", "TestPaneMark", "Command-Shift-Y", -1, "Command-Shift-J", "Command-Shift-Y"},
        {"free key", "TestPaneMark", "Command-Shift-K", -1, "Command-Shift-J", "Command-Shift-K"},
        {"a key that moves a plain outline", "TestPaneCopy", "Up", -1, "Up", "Command-Shift-Y"},
        {"another's key, No", "TestPaneMark", "Command-Shift-J", 1, "Command-Shift-J", "Command-Shift-Y"},
        {"another's key, Yes", "TestPaneMark", "Command-Shift-J", 0, "(none)", "Command-Shift-J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults and without old alerts, so the cases do not depend on
        // each other. In the last one TestPaneMark takes Command-Shift-J, and TestPaneCopy, which
        // had it, is left with no key.
        handler()->resetToDefaults();
        headless()->clearShownAlerts();
        select(action(c.selected));
        // The alert is answered while the key event is being handled, so the answer must be queued
        // before the event is sent.
        if (c.answer >= 0)
            headless()->queueAlertAnswer(c.answer);
        // The outline never moves its selection on a key: the page has it.
        EXPECT_TRUE(table->handleEvent(key(c.pressed)));
        EXPECT_EQ(table->getSelectedItem(), action(c.selected));
        EXPECT_EQ(keyOf("TestPaneCopy"), c.copyKey);
        EXPECT_EQ(keyOf("TestPaneMark"), c.markKey);
        // A wrong count stops the test here, because the first alert is read next and an empty
        // list has none.
        ASSERT_EQ(headless()->getShownAlerts().size(), c.answer >= 0 ? 1u : 0u);
        if (c.answer >= 0) {
            const Platform::AlertRequest& alert = headless()->getShownAlerts()[0];
            EXPECT_EQ(alert.title, "Short Cut");
            EXPECT_EQ(alert.text, "The 'Command-Shift-J' key is already used for 'Pane Copy'. Change anyway?");
            EXPECT_EQ(alert.defaultButton, "Yes");
            EXPECT_EQ(alert.cancelButton, "No");
        }
    }
    // The Key column follows the handler.
    EXPECT_EQ(keyColumn("TestPaneCopy"), "(nil)");
    EXPECT_EQ(keyColumn("TestPaneMark"), "Command-Shift-J");
}

TEST_F(KTShortCutPrefCtrlTest, AnotherActionsKeyAsksEvenWithAGroupSelectedButChangesNothing)
{
    show();
    select(group("TestPaneMarkers"));
    // The answer is "Yes", so it is not a refusal that keeps the keys as they are: a group has no
    // action that could take the key.
    headless()->queueAlertAnswer(0);
    EXPECT_TRUE(page->handleEvent(key("Command-Shift-J")));
    EXPECT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(keyOf("TestPaneCopy"), "Command-Shift-J");
    // A free key with a group selected goes nowhere either.
    EXPECT_TRUE(page->handleEvent(key("Command-Shift-K")));
    // Looking up by key covers all actions at once, where keyOf would show only that one
    // particular action did not get it.
    EXPECT_EQ(text(handler()->getActionNameForKeyDown(key("Command-Shift-K"))), "(nil)");
}

TEST_F(KTShortCutPrefCtrlTest, KeyUpsAreUsedUpAndOtherEventsPassOn)
{
    show();
    // The key belongs to TestPaneCopy, so a key-up wrongly treated as a press could show itself as
    // an alert. The last check of this test looks for that.
    KTEvent* up = key("Command-Shift-J")->setEventType(KTKeyUpEvent);
    EXPECT_TRUE(page->handleEvent(up));
    EXPECT_TRUE(page->getTableView()->handleEvent(key("Command-Shift-J")->setEventType(KTKeyUpEvent)));
    EXPECT_FALSE(page->handleEvent(key("Command-Shift-J")->setEventType(KTMouseWheelEvent)));
    EXPECT_EQ(keyOf("TestPaneCopy"), "Command-Shift-J");
    EXPECT_TRUE(headless()->getShownAlerts().empty());
}

TEST_F(KTShortCutPrefCtrlTest, ClearingTakesTheSelectedActionsKeyAndNothingFromAGroup)
{
    show();
    // Delete and Cut are two names for the same command on this page. Both are valid before
    // anything is selected, so the validation does not depend on the selection.
    EXPECT_TRUE(page->validateActionName(s("KTDelete")));
    EXPECT_TRUE(page->validateActionName(s("KTCut")));
    select(group("TestPaneMarkers"));
    // TestPaneMark lies inside the selected group and must keep its key, so clearing does not
    // reach down into a group.
    perform("KTDelete");
    EXPECT_EQ(keyOf("TestPaneMark"), "Command-Shift-Y");
    select(action("TestPaneMark"));
    perform("KTCut");
    EXPECT_EQ(keyOf("TestPaneMark"), "(none)");
    EXPECT_EQ(keyColumn("TestPaneMark"), "(nil)");
    EXPECT_EQ(keyOf("TestPaneCopy"), "Command-Shift-J");
}

TEST_F(KTShortCutPrefCtrlTest, ResetAsksAndOnlyYesRestoresTheDefaults)
{
    show();
    select(action("TestPaneMark"));
    // The key is taken away first, so that a reset would be visible: "(none)" means nothing was
    // restored and Command-Shift-Y means the defaults are back.
    perform("KTCut");
    ASSERT_EQ(keyOf("TestPaneMark"), "(none)");

    // "No", the default button, and Escape or the close box, which used to
    // answer the second button, "Yes".
    for (int answer : {0, int(Platform::AlertDismissed)}) {
        SCOPED_TRACE(answer);
        // Old alerts are cleared in each round, so the count of one below covers this round only.
        headless()->clearShownAlerts();
        headless()->queueAlertAnswer(answer);
        perform("KTShortCutCtrlResetAction");
        EXPECT_EQ(keyOf("TestPaneMark"), "(none)");
        ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
        const Platform::AlertRequest& alert = headless()->getShownAlerts()[0];
        EXPECT_EQ(alert.title, "Short Cuts");
        EXPECT_EQ(alert.text, "Reset to factory defaults?");
        EXPECT_EQ(alert.defaultButton, "No");
        EXPECT_EQ(alert.cancelButton, "Yes");
    }

    // "Yes" is the cancel button here and so has index 1. Whoever swaps the buttons has to change
    // this answer and the ones in the loop.
    headless()->queueAlertAnswer(1); // "Yes"
    perform("KTShortCutCtrlResetAction");
    EXPECT_EQ(keyOf("TestPaneMark"), "Command-Shift-Y");
    EXPECT_EQ(keyColumn("TestPaneMark"), "Command-Shift-Y");
}

TEST_F(KTShortCutPrefCtrlTest, ExportedShortcutsImportBackAndFailuresAlert)
{
    KTShortCutPrefCtrl::setFileType(shortCutsType());
    show();
    auto& dialogs = Platform::HeadlessFileDialogs::shared();
    const std::string saved = scratchFile("Mine.shortcuts");

    select(action("TestPaneMark"));
    // The key is changed before the export, so the file differs from the defaults. After the reset
    // below, only the import can bring Command-Shift-K back.
    page->handleEvent(key("Command-Shift-K"));
    dialogs.queueSaveAnswer(saved);
    perform("KTShortCutCtrlExportAction");
    EXPECT_TRUE(headless()->getShownAlerts().empty());

    handler()->resetToDefaults();
    ASSERT_EQ(keyOf("TestPaneMark"), "Command-Shift-Y");
    dialogs.queueOpenAnswer({saved});
    perform("KTShortCutCtrlImportAction");
    EXPECT_EQ(keyOf("TestPaneMark"), "Command-Shift-K");
    EXPECT_EQ(keyColumn("TestPaneMark"), "Command-Shift-K");
    EXPECT_TRUE(headless()->getShownAlerts().empty());

    // A file that holds no table, and a folder where the file should go.
    std::ofstream(scratchFile("Bad.shortcuts")) << "not a table";
    dialogs.queueOpenAnswer({scratchFile("Bad.shortcuts")});
    perform("KTShortCutCtrlImportAction");
    // A folder that already has the chosen name cannot be opened for writing as a file, so the
    // export fails without any need to change access rights.
    std::filesystem::create_directory(scratchFile("Taken.shortcuts"));
    dialogs.queueSaveAnswer(scratchFile("Taken.shortcuts"));
    perform("KTShortCutCtrlExportAction");
    // The failed import leaves the keys as they were. It neither clears the table nor falls back
    // to Command-Shift-Y.
    EXPECT_EQ(keyOf("TestPaneMark"), "Command-Shift-K");
    ASSERT_EQ(headless()->getShownAlerts().size(), 2u);
    EXPECT_EQ(headless()->getShownAlerts()[0].title, "Import");
    EXPECT_EQ(headless()->getShownAlerts()[0].text, "Loading short cuts failed.");
    EXPECT_EQ(headless()->getShownAlerts()[1].title, "Export");
    EXPECT_EQ(headless()->getShownAlerts()[1].text, "Saving short cuts failed.");
    // An empty cancel title means that the alert has a single button, since there is nothing to
    // choose after a failure.
    EXPECT_EQ(headless()->getShownAlerts()[1].cancelButton, "");

    // Cancelled panels change nothing and say nothing.
    headless()->clearShownAlerts();
    // Each queued cancel answers one dialog, so one is queued before each command.
    dialogs.queueCancel();
    perform("KTShortCutCtrlImportAction");
    dialogs.queueCancel();
    perform("KTShortCutCtrlExportAction");
    EXPECT_TRUE(headless()->getShownAlerts().empty());
    EXPECT_EQ(keyOf("TestPaneMark"), "Command-Shift-K");
}

TEST_F(KTShortCutPrefCtrlTest, TakingThePageAwayLetsGoOfItsViewsAndTheWindowKeepsNoLinkToIt)
{
    show();
    KTWindow* window = panel->getWindow();
    // The test keeps its own references to the table and the button, so that it can still look at
    // them after the page has let them go.
    KTRef<KTShortCutTableView> table = KTRef<KTShortCutTableView>::retain(page->getTableView());
    KTRef<KTPullDownButton> options = KTRef<KTPullDownButton>::retain(page->getOptionsButton());
    page->removeViewsFromPreferencesController();
    EXPECT_EQ(page->getTableView(), nullptr);
    EXPECT_EQ(page->getScrollView(), nullptr);
    EXPECT_EQ(page->getOptionsButton(), nullptr);
    EXPECT_EQ(page->getPanel(), nullptr);
    EXPECT_EQ(table->getNextResponder(), nullptr);
    // The table had the keyboard focus. With the table gone the window takes it back itself, so no
    // later key is sent to a view that has left.
    EXPECT_EQ(window->getFirstResponder(), window);
    EXPECT_EQ(options->getWindow(), nullptr);
    // Shown again, the page builds fresh views.
    page->addViewsToPreferencesController(panel.get(), KTMakeRect(26, 42, 398, 300));
    // The old table is still held by the test, so its memory cannot be reused. Different addresses
    // therefore really mean a new table.
    EXPECT_NE(page->getTableView(), table.get());
    // The views were added by a direct call and not through the panel, so they are taken away in
    // the same manner before TearDown closes the panel.
    page->removeViewsFromPreferencesController();
}

} // namespace
