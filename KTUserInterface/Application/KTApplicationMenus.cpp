// The application's own menus (windows, recently opened files, undo and its
// history, scripts) and the actions that reach the top of the responder chain.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

namespace {

// Keeps the application's menus in step with its windows, recent files and undo manager, and
// carries out the actions those menus send. The menus are rebuilt rather than patched: old items
// go, new ones are added, and each item's tag tells the action handler which entry was meant. For
// windows and recent files the tag is an index into a list kept by the application, so list and
// menu must change together. validateActionName says which actions are available, handleAction
// performs them, and whatever it does not know goes on to KTResponder.
KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

// The first limit covers the stored list as well as the menu. The undo limit applies to undo and
// redo separately, so the history can show up to 40 steps. The last one gives the first eight
// windows Command-1 to Command-8.
constexpr int kRecentlyOpenedPathsLimit = 20;
constexpr int kUndoHistoryLimit = 20;
constexpr int kNumberedWindowItems = 8;

// The item that sent the action: its submenu item or its control never carries a tag here.
int senderTag(KTAction* action, bool& hasItem)
{
    KTMenuItem* item = action->getSendingMenuItem();
    // Told apart from the tag because 0 is a real tag, that of the first window or file. Without
    // this flag, an action sent by something other than a menu item would pick the first entry.
    hasItem = item != nullptr;
    return item ? item->getTag() : 0;
}

} // namespace

//==============================================================================
// The items that carry the menus

KTMenuItem* KTApplication::getOpenRecentMenuItem() { return nullptr; }
// Nil means the application has no such item. updateUndoMenu tests each of the three on its own,
// so a program can have an undo item without a redo item or a history.
KTMenuItem* KTApplication::getUndoMenuItem() { return nullptr; }
KTMenuItem* KTApplication::getRedoMenuItem() { return nullptr; }
KTMenuItem* KTApplication::getUndoHistoryMenuItem() { return nullptr; }
KTMenuItem* KTApplication::getDocumentWindowMenuItem() { return nullptr; }

//==============================================================================
// The windows menu

void KTApplication::updateWindowsMenu()
{
    // The anchor is the separator below which the window items stand. Without one, the application
    // has no windows menu to keep.
    KTMenuItem* anchor = getDocumentWindowMenuItem();
    if (!anchor)
        return;
    if (!anchor->isSeparatorItem())
        KTNotImplemented("updateWindowsMenu", "KTApplicationMenus");
    KTMenu* menu = anchor->getMenu();
    if (!menu)
        return;
    const int anchorIndex = menu->getIndexOfItem(anchor);
    // Removes the run of window items directly below the anchor and stops at the first item with
    // another action, so fixed items further down stay. The index does not move on, because each
    // removal brings the next item to the same place.
    while (anchorIndex + 1 < menu->getItemCount()) {
        KTMenuItem* next = menu->getItemAtIndex(anchorIndex + 1);
        if (!isNamed(next->getActionName(), "KTChooseWindowAction"))
            break;
        menu->removeItem(next);
    }
    // An item's tag is the index of its window here: a tag cannot hold the
    // window itself, and a window closed since cannot be reached through it.
    KTReleaseAndClear(_windowsMenuWindows);
    // The list is replaced in the same pass as the items; tags from the old items would point to
    // the wrong windows in the new list.
    _windowsMenuWindows = KTNewObject<KTList>();
    KTList* windows = KTWindow::getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        KTViewController* controller = window->getWindowController();
        // Only windows that show a document are listed; panels and the like are passed over and
        // take no number.
        if (!controller || !controller->getDocument())
            continue;
        // The count before adding is the window's index, and from it follow tag, key and place.
        // For the third document window it is 2: tag 2, Command-3, inserted three places below the
        // anchor. Skipped windows leave no gap.
        const int number = _windowsMenuWindows->getCount();
        KTMenuItem* item = KTMenuItem::createWithParameters(window->getTitle() ? window->getTitle() : KTString::getEmptyString(),
            KTSTR("KTChooseWindowAction"));
        item->setTag(number);
        if (number < kNumberedWindowItems)
            item->setEquivalentKeyDescription(KTString::createWithFormat("Command-%i", number + 1));
        _windowsMenuWindows->addObject(window);
        menu->insertItemAtIndex(item, anchorIndex + 1 + number);
    }
}

//==============================================================================
// Recently opened files

void KTApplication::loadRecentlyOpenedPaths()
{
    // Read once. The list is kept even when it is empty, so the preferences are not searched again
    // on later calls.
    if (_recentlyOpenedPaths)
        return;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTList* loaded = KTNewObject<KTList>();
    // The POSIX strings are the current form and win whenever they are present as a list, even an
    // empty one. The older list of path objects is read only when they are missing.
    auto* posixPaths = preferences ? KTCast<KTList>(preferences->getObjectForKey(KTSTR("RecentlyOpenedPosixPaths"))) : nullptr;
    if (posixPaths) {
        for (int i = 0; i < posixPaths->getCount(); ++i)
            if (auto* posixPath = KTCast<KTString>(posixPaths->getObjectAtIndex(i)))
                if (KTFilePath* path = KTFilePath::createWithPosixPath(posixPath))
                    loaded->addObject(path);
        // Once the newer form exists the older entry is removed, so the same files are not kept
        // twice.
        if (preferences->getObjectForKey(KTSTR("RecentlyOpenedFiles")))
            preferences->setObjectForKey(nullptr, KTSTR("RecentlyOpenedFiles"));
    } else if (auto* old = preferences ? KTCast<KTList>(preferences->getObjectForKey(KTSTR("RecentlyOpenedFiles"))) : nullptr) {
        // Only paths: a damaged preferences file may hold anything here.
        for (int i = 0; i < old->getCount(); ++i)
            if (auto* path = KTCast<KTFilePath>(old->getObjectAtIndex(i)))
                loaded->addObject(path);
    }
    // The member takes over the reference from the creation above; there is no matching release
    // here.
    _recentlyOpenedPaths = loaded;
}

KTList* KTApplication::getRecentlyOpenedPaths()
{
    loadRecentlyOpenedPaths();
    // This is the application's own list, not a copy: the Clear action empties it in place through
    // this pointer.
    return _recentlyOpenedPaths;
}

void KTApplication::addRecentlyOpenedPath(KTFilePath* path)
{
    if (!path)
        return;
    loadRecentlyOpenedPaths();
    // The caller's path may be the very object in the list, for instance when a recent file is
    // opened again. Without this reference its removal below could free it before it is inserted.
    KTRef<KTFilePath> keep = KTRef<KTFilePath>::retain(path);
    // Runs backwards, because a removal shifts the entries behind it. Equal paths go, so a
    // reopened file moves to the top instead of appearing twice.
    for (int i = _recentlyOpenedPaths->getCount() - 1; i >= 0; --i)
        if (_recentlyOpenedPaths->getObjectAtIndex(i)->isEqualTo(path))
            _recentlyOpenedPaths->removeObjectAtIndex(i);
    _recentlyOpenedPaths->insertObjectAtIndex(path, 0);
    // With 20 entries and a new one in front there are 21, and the last, the one unused for
    // longest, is dropped.
    while (_recentlyOpenedPaths->getCount() > kRecentlyOpenedPathsLimit)
        _recentlyOpenedPaths->removeObjectAtIndex(_recentlyOpenedPaths->getCount() - 1);
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        KTList* posixPaths = KTList::createWithObjects(nullptr);
        // Written in the list's order, newest first, as loadRecentlyOpenedPaths expects. A path
        // that has no POSIX form stays in the menu for this run but is not stored.
        for (int i = 0; i < _recentlyOpenedPaths->getCount(); ++i)
            if (KTString* posixPath = static_cast<KTFilePath*>(_recentlyOpenedPaths->getObjectAtIndex(i))->getPosixPath())
                posixPaths->addObject(posixPath);
        preferences->setObjectForKey(posixPaths, KTSTR("RecentlyOpenedPosixPaths"));
    }
    updateOpenRecentMenu();
}

void KTApplication::runOpenRecentMenu()
{
    KTMenuItem* recentItem = getOpenRecentMenuItem();
    KTMenu* submenu = recentItem ? recentItem->getSubmenu() : nullptr;
    // An empty submenu is not opened, nor is anything done when the application has no
    // recent-files item.
    if (submenu && submenu->getItemCount() > 0)
        submenu->runAtPoint(KTMakePoint(100, 100), -1, KTMakeSize(0, 0));
}

void KTApplication::updateOpenRecentMenu()
{
    // The loop below reads the member directly, so it has to be loaded first.
    loadRecentlyOpenedPaths();
    KTMenuItem* recentItem = getOpenRecentMenuItem();
    if (!recentItem)
        return;
    KTMenu* submenu = recentItem->getSubmenu();
    if (!submenu) {
        KTRef<KTMenu> made = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        recentItem->setSubmenu(made.get());
        // The plain pointer outlives the local reference because the item holds the submenu from
        // setSubmenu on.
        submenu = made.get();
    }
    submenu->removeAllItems();
    // Automatic enabling would judge the items by their action name. It is off because each item
    // here is enabled by whether its own file or folder still exists.
    submenu->setAutoenablesItems(false);
    for (int i = 0; i < _recentlyOpenedPaths->getCount(); ++i) {
        auto* path = static_cast<KTFilePath*>(_recentlyOpenedPaths->getObjectAtIndex(i));
        KTString* name = path->getLastPathComponent();
        if (!name || name->getLength() == 0)
            continue;
        submenu->addMenuItem(name, KTSTR("KTOpenRecentDocument"));
        KTMenuItem* item = submenu->getLastItem();
        // The item names its own path: entries without a name are left out,
        // so its place in the menu need not be its place in the list.
        item->setTag(i);
        // A vanished file stays listed but greyed, so it becomes usable again when, say, its
        // volume is back and the menu is rebuilt.
        item->setEnabled(path->isFile() || path->isDirectory());
    }
    if (_recentlyOpenedPaths->getCount() > 0) {
        submenu->addSeparatorItem();
        // The Clear item names the application as its target, and it appears only when there is
        // something to clear.
        submenu->addMenuItem(localized("Clear"), KTSTR("KTClearOpenRecentMenu"), nullptr, this);
    }
}

//==============================================================================
// Undo, redo and the undo history

void KTApplication::updateUndoMenu()
{
    KTUndoManager* manager = KTUndoManager::getCurrentUndoManager();
    KTObject* frame = manager ? manager->getNextUndoStackFrame() : nullptr;
    // The next undo frame serves as the mark of change: while it is the same object as last time,
    // titles and history are left as they are. This spares rebuilding the submenu on every call.
    if (frame == _lastReflectedUndoFrame)
        return;
    KTAssign(_lastReflectedUndoFrame, frame);
    if (KTMenuItem* undoItem = getUndoMenuItem()) {
        // With no manager or no named step the plain localized word stands in, so an old action
        // name never stays in the title.
        KTString* name = manager ? manager->getNextUndoActionName() : nullptr;
        undoItem->setTitle(name ? name : localized("Undo"));
    }
    if (KTMenuItem* redoItem = getRedoMenuItem()) {
        KTString* name = manager ? manager->getNextRedoActionName() : nullptr;
        redoItem->setTitle(name ? name : localized("Redo"));
    }
    KTMenuItem* historyItem = getUndoHistoryMenuItem();
    if (!historyItem)
        return;
    KTMenu* submenu = historyItem->getSubmenu();
    if (!submenu) {
        KTRef<KTMenu> made = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        historyItem->setSubmenu(made.get());
        submenu = made.get();
    }
    submenu->removeAllItems();
    KTList* redoNames = manager ? manager->getRedoActionNames() : nullptr;
    KTList* undoNames = manager ? manager->getUndoActionNames() : nullptr;
    // Index 0 is the nearest step in both lists, so the limit cuts off the farthest ones.
    const int redoCount = redoNames ? std::min(redoNames->getCount(), kUndoHistoryLimit) : 0;
    const int undoCount = undoNames ? std::min(undoNames->getCount(), kUndoHistoryLimit) : 0;
    // The sign of the tag gives the direction and its size the number of steps. Two redos and
    // three undos give, from top to bottom, -2, -1, a separator, 1, 2, 3. Tag 0 does not occur.
    const auto addStep = [&](KTObject* name, const char* fallback, int tag) {
        auto* title = KTCast<KTString>(name);
        submenu->addMenuItem(title ? title : localized(fallback), KTSTR("KTUndoHistory"));
        submenu->getLastItem()->setTag(tag);
    };
    // The farthest redo first, so that the nearest one stands next to the undos.
    for (int i = redoCount - 1; i >= 0; --i)
        addStep(redoNames->getObjectAtIndex(i), "Redo", -(i + 1));
    if (redoCount > 0 && undoCount > 0)
        submenu->addSeparatorItem();
    for (int i = 0; i < undoCount; ++i)
        addStep(undoNames->getObjectAtIndex(i), "Undo", i + 1);
}

//==============================================================================
// Scripts

void KTApplication::addScriptMenu()
{
    // The member doubles as the mark that the menu is there, so calling this twice adds only one.
    if (_scriptMenuItem)
        return;
    KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    submenu->addMenuItem(localized("Open Script"), KTSTR("KTOpenScript"));
    KTMenu* mainMenu = getMainMenu();
    mainMenu->addMenuItem(localized("Scripting"), nullptr);
    // The item is fetched back from the menu bar, where it was just appended, and kept so that
    // removeScriptMenu can find it whatever is added after it.
    KTAssign(_scriptMenuItem, mainMenu->getLastItem());
    _scriptMenuItem->setSubmenu(submenu.get());
}

void KTApplication::removeScriptMenu()
{
    if (!_scriptMenuItem)
        return;
    KTMenu* mainMenu = getMainMenu();
    // The item may no longer be in the menu bar, so its place is looked up before it is removed.
    // The member is cleared either way, which lets addScriptMenu build the menu anew.
    if (mainMenu->getIndexOfItem(_scriptMenuItem) >= 0)
        mainMenu->removeItem(_scriptMenuItem);
    KTReleaseAndClear(_scriptMenuItem);
}

void KTApplication::addScriptMenuIfEnabled()
{
    // Works in both directions and can be called at any time: both branches do nothing when the
    // menu is already as the preference wants it. No preferences counts as switched off.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (preferences && preferences->getBoolValueForKey(KTSTR("KTScriptingEnabled")))
        addScriptMenu();
    else
        removeScriptMenu();
}

void KTApplication::openScript()
{
    KTList* chosen = runOpenPanel(nullptr, KTList::createWithObjects(getXmlFileType(), nullptr), false, false);
    if (chosen->getCount() == 0)
        return;
    // Held for as long as the script runs, since its actions can do anything in between, including
    // work that lets the chosen list go.
    KTRef<KTFilePath> path = KTRef<KTFilePath>::retain(static_cast<KTFilePath*>(chosen->getObjectAtIndex(0)));
    // Errors raised while reading or running the script end here as an alert with the reason, so
    // they do not reach the event loop. A script that merely answers false shows no alert.
    KTException* raised = KTCatchException([&] { openScriptWithContentsOfFile(path.get()); });
    if (!raised)
        return;
    KTString* reason = raised->getReason();
    runAlertPanel(localized("Open Script"),
        KTString::createWithFormatString(localized("Cannot open script: %@"), reason ? reason : KTString::getEmptyString()), nullptr,
        nullptr, nullptr);
}

bool KTApplication::openScriptWithContentsOfFile(KTFilePath* filePath)
{
    KTApplicationAssert(filePath, "filePath");
    KTString* name = filePath->getLastPathComponent();
    KTString* extension = filePath->getFileExtension();
    // Only the extension "xml" is dropped: "build.xml" logs to "build.log", while "build.txt" logs
    // to "build.txt.log". The log stands in the script's own folder.
    KTString* logName = extension && extension->isEqualToCString("xml") ? filePath->getLastPathComponentWithoutExtension() : name;
    KTFilePath* folder = filePath->getDirectory();
    KTRef<KTActionQueue> queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
    // Without a folder or a name the script still runs, only without a log file of its own.
    if (folder && logName) {
        KTFilePath* logPath = folder->getSubpath(KTString::createWithFormat("%@.log", logName));
        if (logPath) {
            logPath->setHFSType(KTSTR("TEXT"));
            queue->setLogFilePath(logPath);
        }
    }
    // The log path is set before the file is read, so it is already in place when the queue starts
    // its work.
    queue->initWithContentsOfFile(filePath);
    return queue->run();
}

//==============================================================================
// Actions

bool KTApplication::validateActionName(KTString* name)
{
    // Names that are valid in any state. Those that depend on a window or a document are tested
    // one by one further down.
    static const char* const always[] = {"KTTerminateApplication", "KTOpenDocument", "KTNewDocument", "KTOpenScript",
        "KTChooseWindowAction", "KTClearOpenRecentMenu", "KTProvokeCrashAction", "KTProvokeAssertionAction",
        "KTProvokeExceptionAction", "KTProvokeExceptionWithinEventAction", "KTRunAppearanceEditorAction",
        "KTRunOpenRecentMenuAction", "KTOpenPreferencesPanel", "-9998"};
    if (!name)
        return false;
    // The report with the crash log is made by the launch after a crash,
    // never chosen from a menu.
    if (name->isEqualToCString("newBugReportWithCrashLog"))
        return false;
    // Stands after the refusal above, so that it cannot let that name through.
    if (isDiagnosticsActionName(name))
        return true;
    for (const char* text : always)
        if (name->isEqualToCString(text))
            return true;
    if (name->isEqualToCString("KTShowInfoPanel") || name->isEqualToCString("KTHideInfoPanel"))
        return true;
    if (name->isEqualToCString("KTCloseDocumentWindow"))
        return _mainWindow != nullptr;
    if (name->isEqualToCString("performRevert")) {
        KTViewController* controller = _mainWindow ? _mainWindow->getWindowController() : nullptr;
        KTDocument* document = controller ? controller->getDocument() : nullptr;
        // Reverting needs changes to throw away and a file to return to, so a document never saved
        // cannot be reverted.
        return document && document->hasChanges() && document->getFilePath();
    }
    // KTOpenRecentDocument is not among the names above: the recent-files menu has automatic
    // enabling off and sets its items itself.
    return false;
}

// The names are compared in turn and the first match ends the search. A new action needs a branch
// here and, if a menu is to offer it, an answer in validateActionName as well.
void KTApplication::handleAction(KTAction* action)
{
    KTApplicationAssert(action != 0, "action != 0");
    KTString* name = action->getName();
    if (isNamed(name, "-9999")) {
        showAllocationMonitor();
    } else if (isNamed(name, "KTRunAppearanceEditorAction")) {
        KTAppearance::getCurrentAppearance()->runEditor();
    } else if (isNamed(name, "KTRunOpenRecentMenuAction")) {
        runOpenRecentMenu();
    } else if (isNamed(name, "KTTerminateApplication")) {
        terminate();
    } else if (isNamed(name, "KTOpenDocument")) {
        openDocument();
    } else if (isNamed(name, "newBugReport")) {
        newBugReport(action);
    } else if (isNamed(name, "newBugReportWithCrashLog")) {
        newBugReportWithCrashLog(action);
    } else if (isNamed(name, "toggleAutosaveBugReportItem")) {
        toggleAutosaveBugReportItem(action);
    } else if (isNamed(name, "toggleAutocreateBugReportItem")) {
        toggleAutocreateBugReportItem(action);
    } else if (isNamed(name, "openBugReport")) {
        openBugReport(action);
    } else if (isNamed(name, "newBetaCheckList")) {
        newBetaCheckList(action);
    } else if (isNamed(name, "openBetaCheckList")) {
        openBetaCheckList(action);
    } else if (isNamed(name, "openBetaCheckListEnvironment")) {
        openBetaCheckListEnvironment(action);
    } else if (isNamed(name, "KTNewDocument")) {
        newDocument();
    } else if (isNamed(name, "KTOpenRecentDocument")) {
        bool hasItem = false;
        const int index = senderTag(action, hasItem);
        KTList* paths = getRecentlyOpenedPaths();
        // The tag is checked against the list as it is now, since the list may have become shorter
        // after the menu was built.
        if (hasItem && index >= 0 && index < paths->getCount()) {
            // Opening the document may bring this path to the top through addRecentlyOpenedPath,
            // which takes the old entry out of the list first; the reference keeps the path alive
            // meanwhile.
            KTRef<KTFilePath> path = KTRef<KTFilePath>::retain(static_cast<KTFilePath*>(paths->getObjectAtIndex(index)));
            openDocumentWithContentsOfFile(path.get());
        }
    } else if (isNamed(name, "KTOpenScript")) {
        openScript();
    } else if (isNamed(name, "KTOpenPreferencesPanel")) {
        KTPreferencesPanel::getDefaultPreferencesController()->orderFront();
    } else if (isNamed(name, "KTShowInfoPanel")) {
        showInfoPanel();
    } else if (isNamed(name, "KTHideInfoPanel")) {
        hideInfoPanel();
    } else if (isNamed(name, "_ create directoy")) {
        // Without a "path" string in the user info nothing is created and nothing is raised. A
        // failed creation raises, which openScript turns into its alert when a script opened there
        // sent the action.
        auto* posixPath = KTCast<KTString>(action->getUserInfo()->getObjectForKey(KTSTR("path")));
        if (posixPath && !KTFilePath::createDirectoryPathWithPosixPath(posixPath))
            KTException::raiseFormat(KTSTR("ScriptingException"), "Cannot create dirs.");
    } else if (isNamed(name, "KTCloseDocumentWindow")) {
        if (_mainWindow) {
            // Closing can change _mainWindow and let the window go, so a reference is held until
            // performClose has returned.
            KTRef<KTWindow> window = KTRef<KTWindow>::retain(_mainWindow);
            window->performClose();
        }
    } else if (isNamed(name, "KTChooseWindowAction")) {
        bool hasItem = false;
        const int index = senderTag(action, hasItem);
        KTWindow* window = hasItem && _windowsMenuWindows && index >= 0 && index < _windowsMenuWindows->getCount()
            ? static_cast<KTWindow*>(_windowsMenuWindows->getObjectAtIndex(index))
            : nullptr;
        // Compared by identity with the windows open now: the menu's list may still name a window
        // that has been closed since it was built, and that one must not be brought forward.
        if (window && KTWindow::getOpenWindows()->containsObjectIdenticalTo(window))
            window->orderFront();
    } else if (isNamed(name, "KTClearOpenRecentMenu")) {
        KTList* paths = getRecentlyOpenedPaths();
        if (paths->getCount() == 0)
            return;
        paths->removeAllObjects();
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
            // Both the current and the older entry are overwritten, so neither form can bring the
            // cleared files back at the next start.
            preferences->setObjectForKey(KTList::createWithObjects(nullptr), KTSTR("RecentlyOpenedPosixPaths"));
            preferences->setObjectForKey(KTList::createWithObjects(nullptr), KTSTR("RecentlyOpenedFiles"));
        }
        // The menu is rebuilt at once, because its items still carry indexes into the list that
        // was just emptied.
        updateOpenRecentMenu();
    } else if (isNamed(name, "KTProvokeCrashAction")) {
        // The orderly end of a crash: the fatal-error path that a real one takes.
        KTExitOnError("Crash provoked by the developer action %s.", "KTProvokeCrashAction");
    } else if (isNamed(name, "KTProvokeAssertionAction")) {
        KTApplicationAssert(false, "provokeAssertion");
    } else if (isNamed(name, "KTProvokeExceptionAction")) {
        KTException::raiseFormat(KTSTR("KTTestException"), "Exception handling test.");
    } else if (isNamed(name, "KTProvokeExceptionWithinEventAction")) {
        // Only sets a flag here; nothing is raised within this action, in contrast to the branch
        // above.
        _provokesEventException = true;
    } else if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue(); queue && queue->isRunning()) {
        KTString* text = KTString::createWithFormatString(localized("Action '%@' was not handled."), name ? name : KTString::getEmptyString());
        if (runAlertPanel(localized("Scripting"), text, localized("Continue"), localized("Stop"), nullptr, KTAlertAlternateAnswer) == 1)
            if (KTActionQueue* running = KTActionQueue::getCurrentActionQueue())
                running->stop();
    } else {
        KTResponder::handleAction(action);
    }
}
