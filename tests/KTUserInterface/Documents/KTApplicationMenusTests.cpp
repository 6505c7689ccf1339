// The application's recent-files, windows, undo-history and script menus, and
// the actions it answers at the top of the chain.
#include "KTShellTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace {

// The tests put these items into plain pointer fields of the application, so each is retained to
// outlive the autorelease pool. Without an action name the item gets none.
KTMenuItem* newItem(const char* title, const char* action = nullptr)
{
    KTMenuItem* item = KTMenuItem::createWithParameters(KTString::createWithCString(title), action ? KTString::createWithCString(action) : nullptr);
    item->retain();
    return item;
}

// The menu item is attached only when one is given. Actions that depend on the chosen entry, such
// as opening a recent file or choosing a window, learn from it which entry was meant.
KTAction* actionFrom(const char* name, KTMenuItem* item = nullptr)
{
    KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
    if (item)
        action->setSendingMenuItem(item);
    return action;
}

// Separators have a title as well, "-", so one comparison covers the order of the items and the
// place of the separators.
std::vector<std::string> titlesOf(KTMenu* menu)
{
    std::vector<std::string> titles;
    for (int i = 0; i < menu->getItemCount(); ++i)
        titles.push_back(utf8Of(menu->getItemAtIndex(i)->getTitle()));
    return titles;
}

class ApplicationMenusTest : public ::testing::Test {
protected:
    KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    // Only the last part of each path is kept, in list order, so f21 stands for that file in the
    // scratch folder.
    std::vector<std::string> recentNames()
    {
        std::vector<std::string> names;
        KTList* paths = shell->getRecentlyOpenedPaths();
        for (int i = 0; i < paths->getCount(); ++i)
            names.push_back(utf8Of(static_cast<KTFilePath*>(paths->getObjectAtIndex(i))->getLastPathComponent()));
        return names;
    }

    LogCapture log;
    ShellScope shell;
};

//==============================================================================
// Recently opened files

TEST_F(ApplicationMenusTest, ARecentFileIsListedOnceNewestFirstAndTwentyAtMost)
{
    // Each new path goes to the front. The 21st pushes out the oldest, f1, which leaves f21 down
    // to f2. The files need not exist to be listed.
    for (int i = 1; i <= 21; ++i)
        shell->addRecentlyOpenedPath(posixPathOf(shell.folder() + "/f" + std::to_string(i)));
    std::vector<std::string> names = recentNames();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "f21");
    EXPECT_EQ(names.back(), "f2");
    // A path already in the list moves to the front instead of being added again, so the length
    // stays 20 and nothing falls off the end.
    shell->addRecentlyOpenedPath(posixPathOf(shell.folder() + "/f10"));
    names = recentNames();
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], "f10");
    EXPECT_EQ(std::count(names.begin(), names.end(), "f10"), 1);
    // The preferences hold the same list in the same order, but as strings with the full path.
    auto* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("RecentlyOpenedPosixPaths")));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->getCount(), 20);
    EXPECT_EQ(utf8Of(static_cast<KTString*>(stored->getObjectAtIndex(0))), shell.folder() + "/f10");
}

TEST_F(ApplicationMenusTest, TheRecentMenuNamesItsFilesDisablesGoneOnesAndEndsWithClear)
{
    // The item has to be in place before the paths are added, because adding a path is what fills
    // its submenu. No separate update is called here.
    shell->openRecentItem = newItem("Open Recent");
    const std::string present = shell.write("present.hva");
    // This file is never created. It is added first and therefore stands second in the menu,
    // behind the newer one.
    shell->addRecentlyOpenedPath(posixPathOf(shell.folder() + "/gone.hva"));
    shell->addRecentlyOpenedPath(posixPathOf(present));
    KTMenu* submenu = shell->openRecentItem->getSubmenu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(titlesOf(submenu), (std::vector<std::string>{"present.hva", "gone.hva", "-", "Clear"}));
    // The menu must not enable its items by itself, or the entry disabled for the missing file
    // could be enabled again.
    EXPECT_FALSE(submenu->autoenablesItems());
    EXPECT_TRUE(submenu->getItemAtIndex(0)->isEnabled());
    EXPECT_FALSE(submenu->getItemAtIndex(1)->isEnabled());
    EXPECT_TRUE(submenu->getItemAtIndex(2)->isSeparatorItem());
    EXPECT_EQ(utf8Of(submenu->getItemAtIndex(3)->getActionName()), "KTClearOpenRecentMenu");
    // Clear names the application as its responder, so it does not depend on what has the focus.
    EXPECT_EQ(submenu->getItemAtIndex(3)->getFixedResponder(), shell.get());
}

TEST_F(ApplicationMenusTest, ARecentItemOpensItsOwnPathEvenAfterASkippedEntry)
{
    shell->openRecentItem = newItem("Open Recent");
    shell->addRecentlyOpenedPath(posixPathOf(shell.write("second.hva")));
    shell->addRecentlyOpenedPath(posixPathOf(shell.write("first.hva")));
    // An entry without a name has no item of its own.
    KTFilePath* nameless = posixPathOf("/");
    if (KTString* last = nameless->getLastPathComponent(); last && last->getLength() > 0)
        GTEST_SKIP() << "the root has a name here";
    // The list returned is the application's own, so the entry lands in it directly. That goes
    // past addRecentlyOpenedPath, which is why the menu has to be updated by hand.
    shell->getRecentlyOpenedPaths()->insertObjectAtIndex(nameless, 1);
    shell->updateOpenRecentMenu();
    KTMenu* submenu = shell->openRecentItem->getSubmenu();
    ASSERT_EQ(titlesOf(submenu), (std::vector<std::string>{"first.hva", "second.hva", "-", "Clear"}));
    // The list is now first.hva, the root, second.hva, while the menu leaves the root out. The
    // item at menu position 1 belongs to list position 2. Taking the position in the menu as the
    // position in the list would open the root.
    shell->handleAction(actionFrom("KTOpenRecentDocument", submenu->getItemAtIndex(1)));
    EXPECT_EQ(shell->openedFiles, (std::vector<std::string>{"second.hva"}));
}

TEST_F(ApplicationMenusTest, TheRunActionPopsTheRecentMenuUpAtAFixedPointOnlyWhenItHasItems)
{
    // A menu that pops up is a window of the platform with the title "Menu", so the open ones are
    // found by that title.
    auto menuWindows = [this] {
        std::vector<Platform::WindowIdentifier> found;
        for (Platform::WindowIdentifier identifier : shell.platform()->getWindowsFrontToBack())
            if (shell.platform()->getWindowTitle(identifier) == "Menu")
                found.push_back(identifier);
        return found;
    };
    // The action is enabled even with no item to show. Whether anything pops up is decided only
    // when it is handled.
    EXPECT_TRUE(shell->validateActionName(KTSTR("KTRunOpenRecentMenuAction")));
    shell->handleAction(actionFrom("KTRunOpenRecentMenuAction"));
    EXPECT_TRUE(menuWindows().empty()) << "no open-recent item";

    shell->openRecentItem = newItem("Open Recent");
    shell->updateOpenRecentMenu();
    // The submenu exists but is emptied by hand, which sets this case apart from the one above,
    // where there was no item at all.
    shell->openRecentItem->getSubmenu()->removeAllItems();
    shell->handleAction(actionFrom("KTRunOpenRecentMenuAction"));
    EXPECT_TRUE(menuWindows().empty()) << "an empty submenu";

    shell->addRecentlyOpenedPath(posixPathOf(shell.write("Song.hva")));
    shell->handleAction(actionFrom("KTRunOpenRecentMenuAction"));
    std::vector<Platform::WindowIdentifier> windows = menuWindows();
    ASSERT_EQ(windows.size(), 1u);
    // No mouse position is given, so the menu has to open at its fixed place, 100 from the left.
    EXPECT_EQ(shell.platform()->getWindowContentRect(windows[0]).x, 100);
    EXPECT_FALSE(shell->openRecentItem->getSubmenu()->isRunning());
}

TEST_F(ApplicationMenusTest, ClearingEmptiesTheListAndAnEmptyListIsLeftAlone)
{
    // The list is still empty here. Clearing it must not write the key, or an untouched
    // preferences file would gain entries.
    shell->handleAction(actionFrom("KTClearOpenRecentMenu"));
    EXPECT_EQ(preferences()->getObjectForKey(KTSTR("RecentlyOpenedFiles")), nullptr);
    shell->addRecentlyOpenedPath(posixPathOf(shell.write("a.hva")));
    shell->handleAction(actionFrom("KTClearOpenRecentMenu"));
    EXPECT_EQ(shell->getRecentlyOpenedPaths()->getCount(), 0);
    // After a real clear the key stays, with an empty list in it, so nothing but an empty list is
    // read back later.
    auto* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("RecentlyOpenedPosixPaths")));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getCount(), 0);
    EXPECT_NE(preferences()->getObjectForKey(KTSTR("RecentlyOpenedFiles")), nullptr);
}

TEST(ApplicationRecentFilesTest, TheOldRecentKeyIsReadAloneAndRemovedOnceTheNewOneExists)
{
    // With the old key alone its list is used and the key stays. With both, only the new list
    // counts and reading it removes the old key: the result is new.hva, not both names.
    const struct {
        bool hasNewKey;
        std::vector<std::string> expected;
        bool oldKeyStays;
    } cases[] = {{false, {"old.hva"}, true}, {true, {"new.hva"}, false}};
    for (const auto& c : cases) {
        // Each case has its own scope and so starts from fresh preferences. A key left by the case
        // before would change which list is read.
        ShellScope scope;
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        // The two keys hold different things: the old one path objects, the new one plain strings.
        preferences->setObjectForKey(KTList::createWithObjects(posixPathOf(scope.folder() + "/old.hva"), nullptr), KTSTR("RecentlyOpenedFiles"));
        if (c.hasNewKey)
            preferences->setObjectForKey(KTList::createWithObjects(utf8String(scope.folder() + "/new.hva"), nullptr),
                KTSTR("RecentlyOpenedPosixPaths"));
        KTList* paths = scope->getRecentlyOpenedPaths();
        ASSERT_EQ(paths->getCount(), int(c.expected.size()));
        EXPECT_EQ(utf8Of(static_cast<KTFilePath*>(paths->getObjectAtIndex(0))->getLastPathComponent()), c.expected[0]);
        EXPECT_EQ(preferences->getObjectForKey(KTSTR("RecentlyOpenedFiles")) != nullptr, c.oldKeyStays);
    }
}

//==============================================================================
// Undo

TEST_F(ApplicationMenusTest, TheUndoHistoryShowsTwentyUndosAfterTheRedosFarthestFirst)
{
    shell->undoItem = newItem("Undo");
    shell->redoItem = newItem("Redo");
    shell->undoHistoryItem = newItem("History");
    // Of the 28 steps the manager has 25 to undo and 3 to redo. Step 25 is thus the next to undo
    // and step 26 the next to redo.
    KTUndoManager::setCurrentUndoManager(shell.makeUndoManager(25, 3));
    shell->updateUndoMenu();
    KTMenu* history = shell->undoHistoryItem->getSubmenu();
    ASSERT_NE(history, nullptr);
    // The tag tells how far an entry goes: -3 redoes three steps, 1 undoes one. No entry has 0, so
    // 0 can stand for the separator in the comparison.
    std::vector<int> tags;
    for (int i = 0; i < history->getItemCount(); ++i) {
        KTMenuItem* item = history->getItemAtIndex(i);
        if (item->isSeparatorItem()) {
            tags.push_back(0);
            continue;
        }
        tags.push_back(item->getTag());
        EXPECT_EQ(utf8Of(item->getActionName()), "KTUndoHistory");
        EXPECT_EQ(item->getEquivalentKeyDescription(), nullptr);
    }
    // That makes 3 redos, the separator and 20 undos, 24 rows in all. The 5 oldest of the 25 undos
    // are left out.
    std::vector<int> expected{-3, -2, -1, 0};
    for (int i = 1; i <= 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(tags, expected);
    // Row 0 has tag -3 and so names step 28, the farthest redo, and row 2 names step 26, the
    // nearest. Row 3 is the separator, so row 4 is the nearest undo, step 25. The entries next to
    // the separator match the titles of the two plain items.
    EXPECT_EQ(utf8Of(history->getItemAtIndex(0)->getTitle()), "Redo Step 28");
    EXPECT_EQ(utf8Of(history->getItemAtIndex(2)->getTitle()), "Redo Step 26");
    EXPECT_EQ(utf8Of(history->getItemAtIndex(4)->getTitle()), "Undo Step 25");
    EXPECT_EQ(utf8Of(shell->undoItem->getTitle()), "Undo Step 25");
    EXPECT_EQ(utf8Of(shell->redoItem->getTitle()), "Redo Step 26");

    // Without an undo manager the items fall back to their plain titles.
    KTUndoManager::setCurrentUndoManager(nullptr);
    shell->updateUndoMenu();
    EXPECT_EQ(utf8Of(shell->undoItem->getTitle()), "Undo");
    EXPECT_EQ(utf8Of(shell->redoItem->getTitle()), "Redo");
    // The same submenu is emptied, not replaced, so the pointer taken earlier still shows the
    // current state.
    EXPECT_EQ(history->getItemCount(), 0);
}

//==============================================================================
// Windows

TEST_F(ApplicationMenusTest, OfTenDocumentWindowsOnlyTheFirstEightGetKeys)
{
    KTRef<KTMenu> windowsMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    windowsMenu->addMenuItem(KTSTR("Minimize"), KTSTR("miniaturize"));
    windowsMenu->addSeparatorItem();
    windowsMenu->addMenuItem(KTSTR("Bring All to Front"), KTSTR("arrange"));
    // The separator marks where the window items go in. It is retained because the application's
    // field is a plain pointer.
    shell->windowsAnchor = windowsMenu->getItemAtIndex(1);
    shell->windowsAnchor->retain();
    for (int i = 0; i < 10; ++i)
        shell.addDocumentWithWindow(shell.write("w" + std::to_string(i) + ".hva"));
    // A window without a document is no document window.
    KTRef<KTViewController> loose = KTRef<KTViewController>::adopt(KTNewObject<ShellTestController>());
    loose->orderWindowFront();
    // The second update must replace the items of the first. Adding them again would give 23 items
    // instead of 3 + 10 = 13, and counting the loose window would give 14.
    shell->updateWindowsMenu();
    shell->updateWindowsMenu();
    ASSERT_EQ(windowsMenu->getItemCount(), 13);
    EXPECT_EQ(utf8Of(windowsMenu->getLastItem()->getTitle()), "Bring All to Front");
    // The window items fill rows 2 to 11, right after the separator in row 1. The first gets
    // Command-1 and the eighth Command-8. The last two have no key.
    for (int i = 0; i < 10; ++i) {
        KTMenuItem* item = windowsMenu->getItemAtIndex(2 + i);
        EXPECT_EQ(utf8Of(item->getActionName()), "KTChooseWindowAction");
        KTString* key = item->getEquivalentKeyDescription();
        EXPECT_EQ(key ? utf8Of(key) : "", i < 8 ? "Command-" + std::to_string(i + 1) : "") << i;
    }
    // Choosing an item brings its window to the front.
    KTMenuItem* third = windowsMenu->getItemAtIndex(4);
    shell->handleAction(actionFrom("KTChooseWindowAction", third));
    // The list of open windows runs from front to back, so the chosen window must now be its first
    // entry.
    KTWindow* front = KTWindow::getOpenWindows()->getCount() > 0 ? static_cast<KTWindow*>(KTWindow::getOpenWindows()->getObjectAtIndex(0)) : nullptr;
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(utf8Of(front->getTitle()), utf8Of(third->getTitle()));
    loose->close();
}

TEST_F(ApplicationMenusTest, AWindowsAnchorThatIsNoSeparatorIsNotImplemented)
{
    KTRef<KTMenu> windowsMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    windowsMenu->addMenuItem(KTSTR("Windows"), KTSTR("arrange"));
    shell->windowsAnchor = windowsMenu->getItemAtIndex(0);
    shell->windowsAnchor->retain();
    // The anchor has to be a separator. Any other item raises instead of having window items put
    // in at a wrong place.
    KTException* raised = KTCatchException([&] { shell->updateWindowsMenu(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(utf8Of(raised->getName()), "KTNotImplementedException");
}

//==============================================================================
// Actions

TEST_F(ApplicationMenusTest, ValidationFollowsTheTable)
{
    // Validation only says whether an item is enabled. The folder action for scripts is disabled
    // here and still works when it is sent, as a later test shows. A name the application does not
    // know is disabled.
    const struct {
        const char* name;
        bool enabled;
    } withoutWindow[] = {{"KTTerminateApplication", true}, {"KTOpenDocument", true}, {"KTNewDocument", true}, {"KTOpenScript", true},
        {"KTChooseWindowAction", true}, {"KTClearOpenRecentMenu", true}, {"KTProvokeExceptionAction", true},
        {"KTRunOpenRecentMenuAction", true}, {"KTRunAppearanceEditorAction", true}, {"-9999", true}, {"-9998", true},
        {"newBugReport", true}, {"openBetaCheckList", true}, {"newBugReportWithCrashLog", false},
        {"KTOpenRecentDocument", false}, {"_ create directoy", false}, {"KTCloseDocumentWindow", false}, {"performRevert", false},
        {"somethingElse", false}};
    for (const auto& c : withoutWindow)
        EXPECT_EQ(shell->validateActionName(KTString::createWithCString(c.name)), c.enabled) << c.name;

    ShellTestDocument* document = shell.addDocumentWithWindow(shell.write("Song.hva"));
    auto* controller = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    // Closing and reverting act on the main window's document, so it takes a main window to enable
    // them.
    shell->_setMainWindow(controller->getWindow());
    EXPECT_TRUE(shell->validateActionName(KTSTR("KTCloseDocumentWindow")));
    // Without an undo manager the document has changes, and it has a file.
    EXPECT_TRUE(shell->validateActionName(KTSTR("performRevert")));
    // An undo manager with nothing to undo means there are no changes, so there is nothing to
    // revert to.
    document->setUndoManager(shell.makeUndoManager(0, 0));
    EXPECT_FALSE(shell->validateActionName(KTSTR("performRevert")));
    // The main window is taken back before the scope ends, so that the application does not go on
    // naming a window of this test.
    shell->_setMainWindow(nullptr);
}

TEST_F(ApplicationMenusTest, TheProvokingActionsRaiseTheirExceptions)
{
    const struct {
        const char* action;
        const char* name;
        const char* reason;
    } cases[] = {{"KTProvokeAssertionAction", "KTAssertionException", "provokeAssertion"},
        {"KTProvokeExceptionAction", "KTTestException", "Exception handling test."}};
    for (const auto& c : cases) {
        KTException* raised = KTCatchException([&] { shell->handleAction(actionFrom(c.action)); });
        ASSERT_NE(raised, nullptr) << c.action;
        EXPECT_EQ(utf8Of(raised->getName()), c.name);
        // The reason is only searched for the text, as an assertion may say more than its own
        // words.
        EXPECT_NE(utf8Of(raised->getReason()).find(c.reason), std::string::npos) << utf8Of(raised->getReason());
    }
    // The third action raises nothing when it is handled. It sets a state that can be asked for,
    // which is why it is not in the table.
    EXPECT_FALSE(shell->isProvokingEventException());
    shell->handleAction(actionFrom("KTProvokeExceptionWithinEventAction"));
    EXPECT_TRUE(shell->isProvokingEventException());
}

TEST_F(ApplicationMenusTest, CreatingFoldersForScriptsNeedsAPathAndReportsAFailure)
{
    // Sends the action with or without a path and gives back the exception raised, or null if
    // there was none.
    const auto send = [&](KTString* path) {
        KTAction* action = actionFrom("_ create directoy");
        if (path)
            action->getUserInfo()->setObjectForKey(path, KTSTR("path"));
        return KTCatchException([&] { shell->handleAction(action); });
    };
    // Without a path the action does nothing and raises nothing. With one, all missing folders on
    // the way are made, here a, b and c in one go.
    EXPECT_EQ(send(nullptr), nullptr);
    EXPECT_EQ(send(utf8String(shell.folder() + "/a/b/c")), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(shell.folder() + "/a/b/c"));
    // A plain file cannot hold a folder, so this path has to fail. The exception is the kind that
    // a running script turns into its alert.
    shell.write("file", "x");
    KTException* raised = send(utf8String(shell.folder() + "/file/below"));
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(utf8Of(raised->getName()), "ScriptingException");
    EXPECT_EQ(utf8Of(raised->getReason()), "Cannot create dirs.");
}

TEST_F(ApplicationMenusTest, OpenDocumentOpensEveryChosenFileOfTheReadableTypes)
{
    const std::string a = shell.write("a.hva");
    const std::string b = shell.write("b.hva");
    // The answer is queued before the action is sent, because the action asks for files and opens
    // them before it returns.
    shell.dialogs().queueOpenAnswer({a, b});
    shell->handleAction(actionFrom("KTOpenDocument"));
    EXPECT_EQ(shell->openedFiles, (std::vector<std::string>{"a.hva", "b.hva"}));
    // The level is back at 0, so whatever raised it while the files opened also lowered it again.
    EXPECT_EQ(shell->getProcessingLevel(), 0);
}

//==============================================================================
// The script menu

TEST_F(ApplicationMenusTest, TheScriptMenuFollowsThePreference)
{
    KTMenu* mainMenu = shell->getMainMenu();
    // Adding twice must leave one menu, and removing twice must do no harm, as the preference may
    // be reported again without having changed.
    shell->addScriptMenu();
    shell->addScriptMenu();
    ASSERT_NE(shell->getScriptMenuItem(), nullptr);
    EXPECT_EQ(titlesOf(mainMenu), (std::vector<std::string>{"Scripting"}));
    EXPECT_EQ(titlesOf(shell->getScriptMenuItem()->getSubmenu()), (std::vector<std::string>{"Open Script"}));
    EXPECT_EQ(utf8Of(shell->getScriptMenuItem()->getSubmenu()->getItemAtIndex(0)->getActionName()), "KTOpenScript");
    shell->removeScriptMenu();
    shell->removeScriptMenu();
    EXPECT_EQ(mainMenu->getItemCount(), 0);

    // From here on the menu is not touched directly. The application hears of the change through
    // this notification, which is queued, so nothing happens until the queue is fired.
    KTNotificationCenter::getDefaultCenter()->registerObserver(shell.get(), KTSTR("KTPreferencesDidChangeNotification"), nullptr);
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("KTScriptingEnabled"));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_NE(shell->getScriptMenuItem(), nullptr);
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("KTScriptingEnabled"));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(shell->getScriptMenuItem(), nullptr);
}

TEST_F(ApplicationMenusTest, AScriptThatCannotBeReadIsReportedAndWritesNoLog)
{
    const std::string script = shell.write("broken.xml", "<plist><dict><key>actions</key>");
    // The action asks for the file through a dialog, so the scripted answer has to wait there
    // beforehand.
    shell.dialogs().queueOpenAnswer({script});
    shell->handleAction(actionFrom("KTOpenScript"));
    const auto& shown = shell.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Open Script");
    EXPECT_EQ(shown[0].text, "Cannot open script: Parsing XML property list failed.");
    // The script fails while it is read, before any action runs, and no log may be left beside it.
    EXPECT_FALSE(std::filesystem::exists(shell.folder() + "/broken.log"));
    ASSERT_EQ(shell.dialogs().getOpenRecords().size(), 1u);
    EXPECT_FALSE(shell.dialogs().getOpenRecords()[0].choosesFolders);
}

TEST_F(ApplicationMenusTest, AScriptRunsWithItsLogBesideIt)
{
    const std::string body = "<dict><key>actions</key><array><dict><key>action</key><string>scriptStep</string></dict></array></dict>";
    // Only the ending .xml is replaced by .log. Any other name keeps its ending and has .log
    // added, so run.plist gives run.plist.log and run gives run.log.
    const struct {
        const char* script;
        const char* log;
    } cases[] = {{"run.xml", "run.log"}, {"run.plist", "run.plist.log"}, {"run", "run.log"}};
    for (const auto& c : cases) {
        const std::string script = shell.write(std::string("scripts/") + c.script, xmlPlistOf(body));
        EXPECT_TRUE(shell->openScriptWithContentsOfFile(posixPathOf(script))) << c.script;
        const std::string log = shell.folder() + "/scripts/" + c.log;
        EXPECT_TRUE(std::filesystem::is_regular_file(log)) << c.log;
        // The first and the last case share the name run.log. Without removing it, the last case
        // would pass on the file left by the first.
        std::filesystem::remove(log);
    }
}

TEST_F(ApplicationMenusTest, AnUnhandledActionDuringAScriptAsksAndStopStopsTheQueue)
{
    const std::string script = shell.write("ask.xml", xmlPlistOf("<dict><key>actions</key><array>"
                                                                 "<dict><key>action</key><string>nobodyAnswers</string></dict>"
                                                                 "<dict><key>action</key><string>scriptStep</string></dict>"
                                                                 "<dict><key>action</key><string>nobodyAnswers</string></dict>"
                                                                 "<dict><key>action</key><string>scriptStep</string></dict>"
                                                                 "</array></dict>"));
    // Both answers are queued before the script starts, since it runs to its end within the call
    // below. They are used in order, one for each unhandled action.
    shell.platform()->queueAlertAnswer(0); // Continue
    shell.platform()->queueAlertAnswer(1); // Stop
    shell->openScriptWithContentsOfFile(posixPathOf(script));
    const auto& shown = shell.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Scripting");
    EXPECT_EQ(shown[0].text, "Action 'nobodyAnswers' was not handled.");
    EXPECT_EQ(shown[0].defaultButton, "Continue");
    EXPECT_EQ(shown[0].cancelButton, "Stop");
    // After Continue the first step runs. Stop then ends the queue at the third action, so the
    // second step never runs and the journal has one entry.
    EXPECT_EQ(shell->scriptJournal.size(), 1u);
    EXPECT_EQ(KTActionQueue::getCurrentActionQueue(), nullptr);

    // Outside a script the action only climbs to the end of the chain.
    shell.platform()->clearShownAlerts();
    // The same action sent without a script asks nobody and only leaves a line in the log.
    shell->handleAction(actionFrom("nobodyAnswers"));
    EXPECT_TRUE(shell.platform()->getShownAlerts().empty());
    EXPECT_TRUE(log.contains("Action nobodyAnswers not handled"));
}

} // namespace

namespace {

TEST_F(ApplicationMenusTest, DuringAScriptAnActionOnlyAMethodAnswersIsAskedAboutAndOutsideItTheMethodRuns)
{
    const std::string script = shell.write("method.xml", xmlPlistOf("<dict><key>actions</key><array>"
                                                                    "<dict><key>action</key><string>methodOnly</string></dict>"
                                                                    "<dict><key>action</key><string>scriptStep</string></dict>"
                                                                    "</array></dict>"));
    // The action is asked about although the application has a method of that name. One answer is
    // enough, since the step after it is handled.
    shell.platform()->queueAlertAnswer(0); // Continue
    shell->openScriptWithContentsOfFile(posixPathOf(script));
    const auto& shown = shell.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Scripting");
    EXPECT_EQ(shown[0].text, "Action 'methodOnly' was not handled.");
    ASSERT_EQ(shell->scriptJournal.size(), 1u) << "only the step ran, the method did not";
    EXPECT_EQ(shell->scriptJournal[0].rfind("scriptStep", 0), 0u);

    // Without a running script the responder chain calls the method by name.
    shell.platform()->clearShownAlerts();
    // The journal is emptied so that the entry "method" can come only from the action sent next.
    shell->scriptJournal.clear();
    shell->handleAction(actionFrom("methodOnly"));
    EXPECT_TRUE(shell.platform()->getShownAlerts().empty());
    EXPECT_EQ(shell->scriptJournal, (std::vector<std::string>{"method"}));
}

// Answers the report and checklist actions by its own members, as an
// application of the family may, and records which member got which action.
class ReportActionsApplication : public ShellTestApplication {
public:
    void newBugReport(KTAction* action) override { record("newBugReport", action); }
    void newBugReportWithCrashLog(KTAction* action) override { record("newBugReportWithCrashLog", action); }
    void openBugReport(KTAction* action) override { record("openBugReport", action); }
    void newBetaCheckList(KTAction* action) override { record("newBetaCheckList", action); }
    void openBetaCheckList(KTAction* action) override { record("openBetaCheckList", action); }
    void openBetaCheckListEnvironment(KTAction* action) override { record("openBetaCheckListEnvironment", action); }
    void toggleAutosaveBugReportItem(KTAction* action) override { record("toggleAutosaveBugReportItem", action); }
    void toggleAutocreateBugReportItem(KTAction* action) override { record("toggleAutocreateBugReportItem", action); }
    // Compares the pointers, so a member that was handed a copy or a new action of the same name
    // is told apart.
    void record(const char* member, KTAction* action)
    {
        calls.push_back(std::string(member) + (action == expected ? " with its action" : " with another action"));
    }
    // Set by the test before each action is sent. It is only compared, never owned.
    KTAction* expected = nullptr;
    std::vector<std::string> calls;
};

TEST_F(ApplicationMenusTest, TheReportAndChecklistActionsReachMembersASubclassReplaces)
{
    // The object is made with plain new, so its set-up has to be called by hand before it handles
    // anything. The reference from new is adopted, not retained once more.
    KTRef<ReportActionsApplication> application = KTRef<ReportActionsApplication>::adopt(new ReportActionsApplication);
    application->_initNewObject();
    const char* names[] = {"newBugReport", "newBugReportWithCrashLog", "openBugReport", "newBetaCheckList", "openBetaCheckList",
        "openBetaCheckListEnvironment", "toggleAutosaveBugReportItem", "toggleAutocreateBugReportItem"};
    // Each action is checked right after it is sent, so the last entry belongs to it. The name of
    // the action and that of the member must be the same.
    for (const char* name : names) {
        KTAction* action = actionFrom(name);
        application->expected = action;
        application->handleAction(action);
        ASSERT_FALSE(application->calls.empty()) << name;
        EXPECT_EQ(application->calls.back(), std::string(name) + " with its action");
    }
    // Eight names must give eight calls. The checks in the loop look only at the last entry and
    // would miss a member called twice.
    EXPECT_EQ(application->calls.size(), std::size(names)) << "each action reached its member once";
    // The framework's own newBugReport would have added a document, so an empty list shows that
    // the replaced member took its place.
    EXPECT_TRUE(application->getDocuments()->getCount() == 0) << "the framework's own handling did not run";
}

} // namespace
