/*
 * Gives each shell test a fresh application in a temporary home folder, with scripted dialogs in
 * place of real ones. ShellScope's constructor redirects the environment, clears process-wide
 * state and creates the application; its destructor takes documents, menus and application apart
 * in an order that lets the application really go away, then clears the same state again. The test
 * subclasses of application, document and controller mostly record calls in journals that tests
 * compare, and pass the rest to their base classes. The helpers build files, documents, file types
 * and undo histories on top of that.
 */
#include "KTShellTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Responders/KTActionQueue.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

KT_IMPLEMENT_CLASS(ShellTestApplication, KTApplication)
KT_IMPLEMENT_CLASS(ShellTestDocument, KTDocument)
KT_IMPLEMENT_CLASS(ShellTestController, KTViewController)

void ShellTestApplication::releaseObjects()
{
    KTReleaseAndClear(openRecentItem);
    KTReleaseAndClear(undoItem);
    KTReleaseAndClear(redoItem);
    KTReleaseAndClear(undoHistoryItem);
    KTReleaseAndClear(windowsAnchor);
    KTApplication::releaseObjects();
}

KTList* ShellTestApplication::getReadableFileTypes() { return KTList::createWithObjects(KTSTR("hva"), nullptr); }

// The search covers the whole path, so a folder named "refused" also hides everything below it.
bool ShellTestApplication::validateOpenPanelPosixPath(KTString* posixPath)
{
    return !posixPath->containsString(KTSTR("refused"));
}

// Records the name and reports success without creating a document, so tests can check which files
// were asked for and in what order.
bool ShellTestApplication::openDocumentWithContentsOfFile(KTFilePath* path)
{
    openedFiles.push_back(utf8Of(path->getLastPathComponent()));
    return true;
}

// Handles the three script actions itself and leaves all others to KTApplication. A null action or
// a missing name counts as the empty name and so goes to the base class too.
void ShellTestApplication::handleAction(KTAction* action)
{
    const std::string name = action && action->getName() ? action->getName()->getCString() : "";
    if (name != "scriptStep" && name != "scriptPause" && name != "scriptFail") {
        KTApplication::handleAction(action);
        return;
    }
    // This is null when the action is sent outside a running queue; the step is then still
    // journalled, only the queue calls are left out.
    KTActionQueue* queue = KTActionQueue::getCurrentActionQueue();
    // The exception leaves the method here, so a failing step adds nothing to the journal.
    if (name == "scriptFail")
        KTException::raiseFormat(KTSTR("ScriptTestException"), "step broke");
    if (name == "scriptPause") {
        // Journalled before the modal run starts, so the entry is there while the queue is paused.
        scriptJournal.push_back("pause");
        if (queue)
            queue->runModal();
        return;
    }
    KTString* info = action->getUserInfo()->getFlatObjectDescription();
    scriptJournal.push_back(utf8Of(action->getName()) + " " + utf8Of(info));
    if (queue)
        queue->log("%@ done", action->getName());
}

// Answers one selector that has no matching action name above, so a journal entry "method" proves
// that the call came by method invocation.
intptr_t ShellTestApplication::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::string(selector) != "methodOnly")
        return KTApplication::invokeMethodWithArguments(selector, arguments);
    scriptJournal.push_back("method");
    return 0;
}

// The file is never read: the journal entry is the whole effect, and loading always succeeds.
bool ShellTestDocument::loadContentsOfFile(KTFilePath* path)
{
    journal.push_back("load " + utf8Of(path->getLastPathComponent()));
    return true;
}

// With failsWriting set, the base class isn't called at all, so a simulated failure leaves the
// disk untouched.
bool ShellTestDocument::writeToFile(KTFilePath* path) { return !failsWriting && KTDocument::writeToFile(path); }

void ShellTestController::makeWindow() { makeWindowWithStyle(KTClosableWindowMask); }

// The entry goes into the document's journal, next to its "load" entries, so a test can check the
// order of notice, load and second notice. The cast requires the document to be a
// ShellTestDocument.
void ShellTestController::documentWillRevert(KTDocument* document)
{
    static_cast<ShellTestDocument*>(document)->journal.push_back("will revert " + name);
}

void ShellTestController::documentDidRevert(KTDocument* document)
{
    static_cast<ShellTestDocument*>(document)->journal.push_back("did revert " + name);
}

// Each step registers its own opposite. Undoing a registered -1 takes value from 0 to -1 and
// registers +1, which becomes the redo; redoing that brings value back to 0 and registers -1
// again.
intptr_t UndoStepTarget::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "step") != 0)
        return KTObject::invokeMethodWithArguments(selector, arguments);
    const int delta = KTGetTypedArgument<int>("int", 1, arguments);
    value += delta;
    manager->registerMethodMethodCallForObject(this, "step", "vi", -delta);
    return 0;
}

// The order matters: the folder comes first because the environment and the preferences path point
// into it, and the application comes last so that it starts from cleared state.
ShellScope::ShellScope()
{
    char pattern[] = "/tmp/kt-shell-XXXXXX";
    if (mkdtemp(pattern))
        _folder = pattern;
    // The old values are saved before they are replaced, for the destructor to put back.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        const char* value = std::getenv(name);
        _savedEnvironment.emplace_back(name, value ? value : "");
        setenv(name, _folder.c_str(), 1);
    }
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    // Set after the reset, so preferences are read from and written to the temporary folder and
    // not the user's own.
    KTPreferences::setDefaultFilePath(posixPathOf(_folder + "/Test Preferences"));
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
    Platform::HeadlessFileDialogs::shared().reset();
    KTUndoManager::setCurrentUndoManager(nullptr);
    _application = KTNewObject<ShellTestApplication>();
    // Creating an application while another is alive would leave the old one as the shared
    // instance, and tests would then talk to the wrong object.
    EXPECT_EQ(KTApplication::getApplication(), _application) << "an application of an earlier test is still alive";
}

ShellScope::~ShellScope()
{
    // A test may end with a queue still current, for instance after a pause; it is stopped before
    // the objects its actions may use are taken apart.
    if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
        queue->stop();
    KTUndoManager::setCurrentUndoManager(nullptr);
    KTList* documents = _application->getDocuments();
    while (documents->getCount() > 0) {
        auto* document = static_cast<KTDocument*>(documents->getLastObject());
        // The extra reference keeps the document valid after the application drops it, since its
        // controllers are still needed below.
        KTRef<KTDocument> keep = KTRef<KTDocument>::retain(document);
        _application->removeDocument(document);
        KTList* controllers = document->getWindowControllers();
        while (controllers->getCount() > 0) {
            // Held for the same reason: close is called after the document has let the controller
            // go. Each pass takes the last entry and shortens the list, which ends the loop.
            KTRef<KTViewController> controller = KTRef<KTViewController>::retain(static_cast<KTViewController*>(controllers->getLastObject()));
            document->removeWindowController(controller.get());
            controller->close();
        }
    }
    // Unregistering comes before the queued notifications are fired, so that they don't reach an
    // application being taken down.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(_application, nullptr, nullptr);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // The recent menu's "Clear" item names the application as its responder:
    // the menus go first, or the application would keep itself alive.
    for (KTMenuItem** item : {&_application->openRecentItem, &_application->undoItem, &_application->redoItem,
             &_application->undoHistoryItem, &_application->windowsAnchor}) {
        // The submenu is emptied before its item is released, because its entries may hold the
        // application. Tests that never set an item leave it null.
        if (*item && (*item)->getSubmenu())
            (*item)->getSubmenu()->removeAllItems();
        KTReleaseAndClear(*item);
    }
    _application->removeScriptMenu();
    _application->release();
    // The resets of the constructor are repeated, so nothing set by this test carries over to a
    // later one that uses no ShellScope.
    Platform::HeadlessFileDialogs::shared().reset();
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
    for (const auto& [name, value] : _savedEnvironment)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

// Missing parent folders are created, so "list/melody.hva" works straight away. The stream is a
// temporary that closes at the end of its statement, so the contents are on disk when the full
// path is returned.
std::string ShellScope::write(const std::string& relative, const std::string& contents) const
{
    std::filesystem::path path = std::filesystem::path(_folder) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

// Builds a history with the given numbers of undo and redo steps. With 2 and 1 it records Step 1
// to Step 3 and undoes once, leaving Step 1 and Step 2 to undo, Step 3 to redo and the target's
// value at -1. The manager is autoreleased, so a caller who needs it beyond the current pool must
// retain it.
KTUndoManager* ShellScope::makeUndoManager(int undos, int redos)
{
    auto* manager = static_cast<KTUndoManager*>(KTNewObject<KTUndoManager>()->autorelease());
    // The limit lies ten above the steps recorded here, so none is dropped and a test can add a
    // few of its own.
    manager->setNumberOfLevels(undos + redos + 10);
    KTRef<UndoStepTarget> target = KTRef<UndoStepTarget>::adopt(static_cast<UndoStepTarget*>((new UndoStepTarget)->_initNewObject()));
    target->manager = manager;
    for (int i = 1; i <= undos + redos; ++i) {
        // The step is only registered, not carried out, so the value stays 0 until something is
        // undone. Closing a frame after each one makes every step a separate undo.
        manager->registerMethodMethodCallForObject(target.get(), "step", "vi", -1);
        manager->registerActionName(KTString::createWithFormat("Step %d", i));
        manager->newUndoFrame();
    }
    for (int i = 0; i < redos; ++i)
        manager->undo();
    // The scope keeps the target, so it is still alive when a test undoes or redoes after this
    // method has returned.
    _targets.push_back(target);
    return manager;
}

// An empty path leaves the document without a file, like one never saved. Path and controllers are
// set before the application gets the document. The controllers are named from 1, as in
// "controller 1", which is the name seen in the revert journal.
ShellTestDocument* ShellScope::addDocumentWithWindow(const std::string& filePath, int controllers)
{
    auto* document = static_cast<ShellTestDocument*>(KTNewObject<ShellTestDocument>()->autorelease());
    if (!filePath.empty())
        document->setFilePath(posixPathOf(filePath));
    for (int i = 0; i < controllers; ++i) {
        KTRef<ShellTestController> controller = KTRef<ShellTestController>::adopt(KTNewObject<ShellTestController>());
        controller->name = "controller " + std::to_string(i + 1);
        document->addWindowController(controller.get());
    }
    _application->addDocument(document);
    return document;
}

KTFileType* registeredType(const char* title, const char* extension, const char* code)
{
    KTFileType* type = static_cast<KTFileType*>(KTNewObject<KTFileType>()->autorelease());
    // The identifier is built from extension and code, giving for example test.shell.hva.HVA1. The
    // title isn't part of it, so two types that differ only in title share one identifier.
    type->setIdentifier(KTString::createWithFormat("test.shell.%s.%s", extension, code));
    type->setTitle(KTString::createWithCString(title));
    type->addExtension(KTString::createWithCString(extension));
    type->addHFSType(KTString::createWithCString(code));
    // Registration comes last, once the type has its identifier, extension and code.
    KTFileType::registerFileType(type);
    return type;
}
