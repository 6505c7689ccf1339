// Documents: window controllers, change state and saving.
#include "KTUserInterface/Documents/KTDocument.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTDocument, KTResponder)

void KTDocument::initObject()
{
    KTResponder::initObject();
    _windowControllers = KTNewObject<KTList>();
}

void KTDocument::releaseObjects()
{
    KTReleaseAndClear(_filePath);
    KTReleaseAndClear(_windowControllers);
    KTReleaseAndClear(_undoManager);
    KTResponder::releaseObjects();
}

KTList* KTDocument::getSubresponders() { return _windowControllers; }

KTResponder* KTDocument::getSuperresponder() { return KTApplication::getApplication(); }

//==============================================================================
// Life in the application

void KTDocument::awake() { clearUndoStack(); }
void KTDocument::didAddToApplication() {}
void KTDocument::willRemoveFromApplication() { responderHierarchyWillBeReleased(); }

//==============================================================================
// Contents

bool KTDocument::loadContentsOfFile(KTFilePath*) { return false; }

bool KTDocument::writeToFile(KTFilePath* path)
{
    static const char placeholder[] = "Hallo";
    KTData* data = KTData::createWithBytes(placeholder, int(sizeof(placeholder) - 1));
    return path && data->writeToFile(path, true);
}

KTFileType* KTDocument::getDefaultFileType() { return KTApplication::getTextFileType(); }

void KTDocument::setFilePath(KTFilePath* path) { KTAssign(_filePath, path); }

//==============================================================================
// Window controllers

void KTDocument::makeWindowControllers() { KTLog("KTDocument::makeWindowControllers() should be implemented by a concrete subclass"); }

void KTDocument::_addWindowController(KTViewController* windowController)
{
    KTAssert(windowController != 0);
    _windowControllers->addObject(windowController);
    windowController->setDocument(this);
}

void KTDocument::removeWindowController(KTViewController* windowController)
{
    KTAssert(windowController != 0);
    KTAssert(_windowControllers->containsObjectIdenticalTo(windowController));
    windowController->setDocument(nullptr);
    _windowControllers->removeObjectIdenticalTo(windowController);
}

void KTDocument::orderFront()
{
    if (_windowControllers->getCount() > 0)
        static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(0))->orderWindowFront();
}

bool KTDocument::shouldCloseWindowController(KTViewController* controller)
{
    if ((controller && _windowControllers->getCount() > 1) || !hasChanges())
        return true;
    KTApplication* application = KTApplication::getApplication();
    const int answer = application ? application->runShouldCloseDocumentPanel(this) : 2;
    if (answer == 0) {
        save();
        return !hasChanges();
    }
    return answer != 1;
}

void KTDocument::didCloseWindowController(KTViewController*)
{
    if (_windowControllers->getCount() > 0)
        return;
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
    _lastReflectedChangeState = changed;
    saveStateChanged();
}

void KTDocument::saveStateChanged() {}

bool KTDocument::registerAsRecentlySaved() { return true; }

void KTDocument::save()
{
    // A document that was never saved needs a path from the save panel, which
    // does not exist yet: such a save ends as a cancelled panel does.
    if (!_filePath)
        return;
    KTDictionary* userInfo = KTDictionary::create();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillSaveNotification"), this, userInfo, KTPostNow);
    if (userInfo->getObjectForKey(KTSTR("KTDocumentSaveDeniedKey")))
        return;
    KTApplication* application = KTApplication::getApplication();
    if (writeToFile(_filePath)) {
        if (application && registerAsRecentlySaved())
            application->addRecentlyOpenedPath(_filePath);
        if (application)
            application->updateWindowsMenu();
        for (int i = _windowControllers->getCount() - 1; i >= 0; --i)
            if (KTWindow* window = static_cast<KTViewController*>(_windowControllers->getObjectAtIndex(i))->getWindow())
                window->setTitle(_filePath->getLastPathComponent());
        if (_undoManager)
            _undoManager->objectsWereSaved();
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentSaveStateChangedNotification"), this);
    } else {
        KTString* name = _filePath->getLastPathComponent();
        KTString* text = KTString::createWithFormat(KTLocale::getUserLocalizedCString("Saving %s failed.", "Application")->getCString(),
            name ? name->getCString() : "");
        if (application)
            application->runAlertPanel(KTLocale::getUserLocalizedCString("Save", "Application"), text, nullptr, nullptr, nullptr);
    }
    saveStateChanged();
}

//==============================================================================
// Undo

void KTDocument::setUndoManager(KTUndoManager* manager) { KTAssign(_undoManager, manager); }

void KTDocument::clearUndoStack()
{
    if (_undoManager)
        _undoManager->clearStack();
}
