// Documents: window controllers, change state and saving.
#include "KTUserInterface/Documents/KTDocument.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Registered without a superclass name: what looks documents up by class
// asks for KTDocument itself (KTDisplayGroup's revert handling, whose KTCast
// finds every subclass registered with its superclass), never for a
// responder.
KT_IMPLEMENT_ROOT_CLASS(KTDocument)

void KTDocument::initObject()
{
    // The base class is set up first and torn down last, so releaseObjects() mirrors this order.
    // The list exists from here on, which is why the methods below use it without a null test.
    KTResponder::initObject();
    _windowControllers = KTNewObject<KTList>();
}

void KTDocument::releaseObjects()
{
    KTReleaseAndClear(_filePath);
    KTReleaseAndClear(_windowControllers);
    KTReleaseAndClear(_undoManager);
    KTReleaseAndClear(_rootDisplayGroup);
    KTResponder::releaseObjects();
}

KTList* KTDocument::getSubresponders() { return _windowControllers; }

// Together with getSubresponders() this places the document in the chain: what a window controller
// does not handle reaches the document, and what handleAction() here does not know goes on to the
// application.
KTResponder* KTDocument::getSuperresponder() { return KTApplication::getApplication(); }

//==============================================================================
// Life in the application

void KTDocument::awake() { clearUndoStack(); }
void KTDocument::didAddToApplication() {}
// This starts the teardown of the responders, the root display group and the editing context, so
// the document is not meant to be used with its windows afterwards.
void KTDocument::willRemoveFromApplication() { responderHierarchyWillBeReleased(); }

void KTDocument::documentDidBecomeMain()
{
    // A document without an undo manager leaves the current one as it is.
    if (_undoManager)
        KTUndoManager::setCurrentUndoManager(_undoManager);
}

void KTDocument::documentWillResignMain()
{
    KTUndoManager* current = KTUndoManager::getCurrentUndoManager();
    // Another document may have installed its own manager by now, so the current one is withdrawn
    // only when it is this document's.
    if (current && _undoManager && current->isEqualTo(_undoManager))
        KTUndoManager::setCurrentUndoManager(nullptr);
}

//==============================================================================
// Contents

bool KTDocument::loadContentsOfFile(KTFilePath*) { return false; }
bool KTDocument::loadDataOfType(KTData*, KTFileType*) { return false; }
bool KTDocument::getDataOfType(KTData*, KTFileType*) { return false; }

bool KTDocument::writeToFile(KTFilePath* path)
{
    static const char placeholder[] = "Hallo";
    // The size less one leaves out the terminating zero: six bytes in the array, five in the file.
    // The data is made before path is tested, but a null path writes nothing and gives false.
    KTData* data = KTData::createWithBytes(placeholder, int(sizeof(placeholder) - 1));
    return path && data->writeToFile(path, true);
}

KTFileType* KTDocument::getDefaultFileType() { return KTApplication::getTextFileType(); }

KTList* KTDocument::getWritableFileTypes() { return KTList::createWithObjects(getDefaultFileType(), nullptr); }

// Changes the path alone. Window titles follow when save() succeeds or when
// takeWindowTitleFromFilePath() is called.
void KTDocument::setFilePath(KTFilePath* path) { KTAssign(_filePath, path); }

//==============================================================================
// Window controllers

void KTDocument::makeWindowControllers() { KTLog("KTDocument::makeWindowControllers() should be implemented by a concrete subclass"); }

KTViewController* KTDocument::makeWindowController(KTString*) { KTNotImplemented("makeWindowController", "KTDocument"); }

void KTDocument::addWindowController(KTViewController* windowController)
{
    // The controller knows its document before its window is made, so code that runs in
    // makeWindow() can already reach the document. A controller may end up without a window, hence
    // the test below.
    _addWindowController(windowController);
    windowController->makeWindow();
    if (KTWindow* window = windowController->getWindow())
        window->takeTitleFromFilePath(_filePath);
}

void KTDocument::_addWindowController(KTViewController* windowController)
{
    // Callers that bring a controller whose window already exists use this instead of
    // addWindowController(), which would ask for the window to be made.
    KTAssert(windowController != 0);
    _windowControllers->addObject(windowController);
    windowController->setDocument(this);
}

void KTDocument::removeWindowController(KTViewController* windowController)
{
    KTAssert(windowController != 0);
    KTAssert(_windowControllers->containsObjectIdenticalTo(windowController));
    // The link back is cut while the list still holds the controller; after the removal the
    // controller may be gone.
    windowController->setDocument(nullptr);
    _windowControllers->removeObjectIdenticalTo(windowController);
}

void KTDocument::takeWindowTitleFromFilePath()
{
    // The cast, here and in the loops below, relies on the list holding nothing but view
    // controllers, as _addWindowController() ensures by its parameter type.
    for (int i = _windowControllers->getCount() - 1; i >= 0; --i)
        if (KTWindow* window = static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->getWindow())
            window->takeTitleFromFilePath(_filePath);
}

bool KTDocument::hasNotPropagatedChanges()
{
    for (int i = 0; i < _windowControllers->getCount(); ++i) {
        KTWindow* window = static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->getWindow();
        if (window && window->hasNotPropagatedChanges())
            return true;
    }
    return false;
}

void KTDocument::orderFront()
{
    if (_windowControllers->getCount() > 0)
        static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(0))->orderWindowFront();
}

bool KTDocument::shouldCloseWindowController(KTViewController* controller)
{
    // Closing one window of several loses nothing, since the document lives on in the others. A
    // null controller asks about the document as a whole, so then the number of windows does not
    // matter and only unsaved changes lead to the question.
    if ((controller && _windowControllers->getCount() > 1) || !hasChanges())
        return true;
    KTApplication* application = KTApplication::getApplication();
    // 0 means save, 1 means stay open, and other answers close without saving. Without an
    // application there is nobody to ask, and 2 lets the window close.
    const int answer = application ? application->runShouldCloseDocumentPanel(this) : 2;
    if (answer == 0) {
        save();
        // save() reports nothing itself, so the change state decides: after a cancelled panel, a
        // veto or a failed write the changes are still there and the window stays.
        return !hasChanges();
    }
    return answer != 1;
}

void KTDocument::didCloseWindowController(KTViewController*)
{
    if (_windowControllers->getCount() > 0)
        return;
    // The document takes itself apart before it leaves the application's list. The identity test
    // below skips the removal when the document is not in that list, for instance because it was
    // taken out earlier.
    willRemoveFromApplication();
    if (KTApplication* application = KTApplication::getApplication())
        if (application->getDocuments()->containsObjectIdenticalTo(this))
            application->removeDocument(this);
}

//==============================================================================
// Change state and saving

bool KTDocument::hasChanges() { return _undoManager ? _undoManager->hasChanges() : true; }

void KTDocument::reflectSaveState()
{
    const bool changed = hasChanges();
    if (changed == _lastReflectedChangeState)
        return;
    // The new state is stored before the windows are told, so a call that comes back here from a
    // window finds no difference and stops. Going from false to true tells the windows once; a
    // second true is silent.
    _lastReflectedChangeState = changed;
    saveStateChanged();
}

void KTDocument::saveStateChanged()
{
    for (int i = 0; i < _windowControllers->getCount(); ++i)
        if (KTWindow* window = static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->getWindow())
            window->documentSaveStateChanged();
}

bool KTDocument::registerAsRecentlySaved() { return true; }

void KTDocument::save()
{
    // Cleared before anything can return early, so didSave() answers for this call and not for an
    // earlier success.
    _didSave = false;
    KTApplication* application = KTApplication::getApplication();
    // Remembered now because _filePath is about to be set. A veto or a failed write must clear a
    // path chosen here, but must leave alone one that the document already had.
    const bool isFirstSave = _filePath == nullptr;
    if (isFirstSave) {
        KTHFSFilePath* chosen = application ? application->runSavePanel(nullptr, KTList::createWithObjects(getDefaultFileType(), nullptr)) : nullptr;
        if (!chosen)
            return;
        KTAssign(_filePath, chosen);
    }
    KTDictionary* userInfo = KTDictionary::create();
    // KTPostNow matters: observers have to put their veto into userInfo before the next line reads
    // it. The path is already set, so an observer can ask for it.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillSaveNotification"), this, userInfo, KTPostNow);
    if (userInfo->getObjectForKey(KTSTR("KTDocumentSaveDeniedKey"))) {
        // A document must not name a file that was never written: revert
        // would read it.
        if (isFirstSave)
            KTReleaseAndClear(_filePath);
        return;
    }
    // Holds the path through the write and, after a failed first save has cleared _filePath, for
    // the file name in the alert.
    KTRef<KTFilePath> path = KTRef<KTFilePath>::retain(_filePath);
    if (writeToFile(path.get())) {
        _didSave = true;
        if (application && registerAsRecentlySaved())
            application->addRecentlyOpenedPath(path.get());
        if (application)
            application->updateWindowsMenu();
        takeWindowTitleFromFilePath();
        // The undo manager learns of the save before saveStateChanged() runs at the end, so a
        // window that asks hasChanges() then gets the answer that follows the save.
        if (_undoManager)
            _undoManager->objectsWereSaved();
        // Posted when idle and coalesced on name and sender, so several quick saves of one
        // document can reach observers as one notification, while those of other documents stay
        // separate.
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentSaveStateChangedNotification"), this, nullptr,
            KTPostWhenIdle, KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
    } else {
        if (isFirstSave)
            KTReleaseAndClear(_filePath);
        KTString* name = path->getLastPathComponent();
        KTString* text = KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Saving %s failed.", "Application"),
            name ? name->getCString() : "");
        if (application)
            application->runAlertPanel(KTLocale::getUserLocalizedCString("Save", "Application"), text, nullptr, nullptr, nullptr);
    }
    // Reached after a success and after a failed write alike. A cancelled panel or a veto returns
    // earlier and leaves the windows as they are.
    saveStateChanged();
}

void KTDocument::saveAs()
{
    KTApplication* application = KTApplication::getApplication();
    KTHFSFilePath* chosen = application ? application->runSavePanel(_filePath, getWritableFileTypes()) : nullptr;
    if (!chosen)
        return;
    // save() sees a path and does not treat this as a first save, so it will not clear the new
    // path on failure. The old one is kept here to be put back, and may be null.
    KTRef<KTFilePath> previous = KTRef<KTFilePath>::retain(_filePath);
    KTAssign(_filePath, chosen);
    save();
    // The document goes on naming the file it was last written to.
    if (!_didSave)
        KTAssign(_filePath, previous.get());
}

void KTDocument::revert()
{
    if (!_filePath)
        return;
    KTApplication* application = KTApplication::getApplication();
    if (!application || application->runShouldRevertDocumentPanel(this) != 0)
        return;
    // Observers and controllers run during a revert and might drop the last other reference to the
    // document, while didRevert() still has to follow.
    KTRef<KTDocument> keep = KTRef<KTDocument>::retain(this);
    willRevert();
    loadContentsOfFile(_filePath);
    didRevert();
}

void KTDocument::willRevert()
{
    for (int i = _windowControllers->getCount() - 1; i >= 0; --i)
        static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->documentWillRevert(this);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillRevertNotification"), this, nullptr, KTPostNow);
}

void KTDocument::didRevert()
{
    for (int i = _windowControllers->getCount() - 1; i >= 0; --i)
        static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->documentDidRevert(this);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentDidRevertNotification"), this, nullptr, KTPostNow);
}

void KTDocument::close()
{
    // Closing the last controller can take the document out of the application through
    // didCloseWindowController(), and the loop still reads the members afterwards.
    KTRef<KTDocument> keep = KTRef<KTDocument>::retain(this);
    while (_windowControllers->getCount() > 0) {
        // Progress is measured by the count: with three controllers, a close that leaves three
        // ends the loop, while one that leaves two goes on to the next.
        const int count = _windowControllers->getCount();
        static_cast<KTViewController*>(_windowControllers->getLastObject())->close();
        // A controller that would not leave must not hold the loop.
        if (_windowControllers->getCount() >= count)
            break;
    }
}

//==============================================================================
// Actions

void KTDocument::handleAction(KTAction* action)
{
    KTAssert(action != 0);
    KTString* name = action->getName();
    if (name && name->isEqualToCString("KTSaveDocument")) {
        save();
    } else if (name && name->isEqualToCString("KTSaveDocumentAs")) {
        saveAs();
    } else if (name && name->isEqualToCString("KTUndo")) {
        undo();
    } else if (name && name->isEqualToCString("KTRedo")) {
        redo();
    } else if (name && name->isEqualToCString("performRevert")) {
        revert();
    } else if (name && name->isEqualToCString("KTUndoHistory")) {
        if (!_undoManager)
            return;
        // The sign chooses the loop: a tag of 3 undoes up to three steps and skips the second
        // loop, while -2 skips the first and redoes up to two. Both stop early when the manager
        // has no more steps, and the windows are told once at the end, not after each step.
        const int steps = action->getSenderTag();
        for (int i = 0; i < steps && _undoManager->canUndo(); ++i)
            _undoManager->undo();
        for (int i = 0; i < -steps && _undoManager->canRedo(); ++i)
            _undoManager->redo();
        if (steps != 0)
            saveStateChanged();
    } else {
        KTResponder::handleAction(action);
    }
}

bool KTDocument::validateActionName(KTString* name)
{
    if (!name)
        return false;
    // A document that has no file can be saved even when nothing has changed.
    if (name->isEqualToCString("KTSaveDocument"))
        return hasChanges() || !_filePath;
    if (name->isEqualToCString("KTSaveDocumentAs"))
        return true;
    if (name->isEqualToCString("KTUndo"))
        return _undoManager && _undoManager->canUndo();
    if (name->isEqualToCString("KTRedo"))
        return _undoManager && _undoManager->canRedo();
    if (name->isEqualToCString("performRevert"))
        return _filePath && hasChanges();
    // Enabled whenever there is an undo manager; handleAction() then finds out how many steps can
    // be taken.
    if (name->isEqualToCString("KTUndoHistory"))
        return _undoManager != nullptr;
    return KTResponder::validateActionName(name);
}

//==============================================================================
// Undo

void KTDocument::setUndoManager(KTUndoManager* manager) { KTAssign(_undoManager, manager); }

void KTDocument::clearUndoStack()
{
    // Without an undo manager there is nothing to clear, as in a document that has no editing
    // context yet when awake() runs.
    if (_undoManager)
        _undoManager->clearStack();
}

void KTDocument::undo()
{
    if (!_undoManager)
        return;
    _undoManager->undo();
    saveStateChanged();
}

void KTDocument::redo()
{
    if (!_undoManager)
        return;
    _undoManager->redo();
    saveStateChanged();
}
