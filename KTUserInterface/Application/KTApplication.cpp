// The application singleton: windows, documents, events, modal loops and notifications.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTMasterSyncAssoc.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Windows/KTWindowController.h"
#include "Platform/Events/PlatformEventLoop.h"

// Registered without a superclass name: nothing asks the class description
// whether the application is a responder (the responder chain is walked
// through getSuperresponder, not by class name), and it has no members.
KT_IMPLEMENT_ROOT_CLASS(KTApplication)

static KTApplication* gApplication = nullptr;

// Every instance gets its three collections, but the first one alone becomes the singleton and
// installs the process-wide handlers. A further instance returns early and leaves those handlers
// as they are.
KTApplication::KTApplication()
{
    _documents = KTNewObject<KTList>();
    _mainMenu = KTNewObject<KTMenu>();
    _modalWindows = KTNewObject<KTList>();
    if (gApplication)
        return;
    // A plain pointer, not a retained reference, so it doesn't keep the application alive. The
    // destructor has to clear it.
    gApplication = this;
    getClassDescription();
    KTRegisterErrorHandler(&KTFatalErrorHandler);
    KTMemoryRegisterLowMemoryHandler(&KTApplicationLowMemoryHandler);
    // Foundation code that asks the user reaches the real alert from now on.
    KTSetAlertPanelRunner(&KTApplicationAlertPanelRunner);
}

KTApplication::~KTApplication()
{
    // An instance that didn't become the singleton installed no handlers, so it must not remove
    // those of the one that did.
    if (gApplication != this)
        return;
    gApplication = nullptr;
    KTSetAlertPanelRunner(nullptr);
    KTRegisterErrorHandler(nullptr);
    KTMemoryRegisterLowMemoryHandler(nullptr);
}

// The launching notification is observed from here on, while alert messages are observed from
// awake(). Both arrive in handleNotification.
void KTApplication::initObject()
{
    KTResponder::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTApplicationLaunchingNotification"), nullptr);
    _resourceDirectories = KTNewObject<KTList>();
}

void KTApplication::releaseObjects()
{
    // Observation ends before any member is released, so that no notification reaches an object
    // whose members are already gone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_modalWindows);
    KTReleaseAndClear(_documents);
    KTReleaseAndClear(_mainMenu);
    KTReleaseAndClear(_mainWindow);
    KTReleaseAndClear(_keyWindow);
    KTReleaseAndClear(_recentlyOpenedPaths);
    KTReleaseAndClear(_resourceDirectories);
    KTReleaseAndClear(_openPanelResult);
    KTReleaseAndClear(_openPanelTypeFilter);
    KTReleaseAndClear(_infoPanelWindow);
    KTReleaseAndClear(_infoPanelController);
    KTReleaseAndClear(_savePanelResult);
    KTReleaseAndClear(_saveFileType);
    KTReleaseAndClear(_lastReflectedUndoFrame);
    KTReleaseAndClear(_scriptMenuItem);
    KTReleaseAndClear(_windowsMenuWindows);
    KTReleaseAndClear(_documentlessWindowControllers);
    // These controllers are not members of this object, so another instance going away must leave
    // them alone.
    if (gApplication == this)
        KTApplicationReleaseDiagnosticsControllers();
    KTResponder::releaseObjects();
}

// Null before the first application is constructed and after it is destroyed, so callers outside
// its lifetime must test the result.
KTApplication* KTApplication::getApplication() { return gApplication; }

//==============================================================================
// The program's own steps

bool KTApplication::isStandAlone() { return true; }
bool KTApplication::isUserInterfaceDesigner() { return false; }
void KTApplication::registerClasses() {}

// From here on handleNotification shows messages posted under this name as alerts.
void KTApplication::awake()
{
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAlertMessageNotification"), nullptr);
}

void KTApplication::didBecomeActive() {}
void KTApplication::didResignActive() {}

KTMenu* KTApplication::getMainMenu()
{
    KTApplicationAssert(_mainMenu != 0, "_mainMenu != 0");
    return _mainMenu;
}

//==============================================================================
// Windows

KTList* KTApplication::getOpenWindows()
{
    // The result is a new list in front-to-back order, built from the platform's window order and
    // not from KTWindow's own list. Callers may change windows while they walk it. Without an
    // event loop it is empty, not null.
    KTList* windows = KTList::createWithObjects(nullptr);
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (!loop)
        return windows;
    Platform::EventLoop* platform = loop->getPlatformLoop();
    KTList* open = KTWindow::getOpenWindows();
    for (uint64_t windowRef : platform->getWindowsFrontToBack()) {
        // Collapsed and hidden windows are left out, so "open" here means visible on screen.
        // KTWindow::getOpenWindows() is the list to use when those count too.
        if (platform->isWindowCollapsed(windowRef) || !platform->isWindowVisible(windowRef))
            continue;
        KTWindow* window = KTWindow::getWindowForPrivate(windowRef);
        // The platform may report a window that has no KTWindow, or one that is no longer in the
        // open list. Both are skipped.
        if (window && open->containsObjectIdenticalTo(window))
            windows->addObject(window);
    }
    return windows;
}

// Keeps the front-to-back order of getOpenWindows(). A window without a root view adds nothing, so
// the result can be shorter than the window list and the indexes of the two need not match.
KTList* KTApplication::getVisibleRootViews()
{
    KTList* rootViews = KTList::createWithObjects(nullptr);
    KTList* windows = getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i)
        if (KTRootView* rootView = static_cast<KTWindow*>(windows->getObjectAtIndex(i))->getRootView())
            rootViews->addObject(rootView);
    return rootViews;
}

// _modalWindows works as a stack: runModalForWindow adds at the end and stopModalWithResult
// removes from the end, so the last entry is the innermost modal window.
KTWindow* KTApplication::getModalWindow()
{
    if (!_modalWindows || _modalWindows->getCount() == 0)
        return nullptr;
    return static_cast<KTWindow*>(_modalWindows->getLastObject());
}

KTWindow* KTApplication::getOpenWindowWithFrame(_KTRect rect)
{
    KTList* windows = getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        const _KTRect frame = window->getFrame();
        // All four values must match exactly, with no tolerance. When several windows share a
        // frame, the front one is returned, because the list runs from front to back.
        if (rect.x == frame.x && rect.y == frame.y && rect.width == frame.width && rect.height == frame.height)
            return window;
    }
    return nullptr;
}

// Looks at the key window first, then the main window, then falls back to the application itself,
// so the result isn't null. A window that has no first responder stands in for it.
KTResponder* KTApplication::getFirstResponder()
{
    if (_keyWindow)
        return _keyWindow->getFirstResponder() ? _keyWindow->getFirstResponder() : _keyWindow;
    if (_mainWindow)
        return _mainWindow->getFirstResponder() ? _mainWindow->getFirstResponder() : _mainWindow;
    return this;
}

void KTApplication::_setKeyWindow(KTWindow* window)
{
    // Setting the same window again does nothing, which spares it a needless resign and become. A
    // pop-up leaves the key window as it was, while null is let through and clears it.
    if (window == _keyWindow || (window && window->isPopUp()))
        return;
    // The old window is told before the assignment, while _keyWindow still refers to it.
    if (_keyWindow)
        _keyWindow->resignKeyWindow();
    KTAssign(_keyWindow, window);
    // Clearing the key window ends here and leaves the main window untouched. That is why
    // _windowWillClose clears the two separately.
    if (!window)
        return;
    window->becomeKeyWindow();
    KTList* open = KTWindow::getOpenWindows();
    if (open->containsObjectIdenticalTo(window)) {
        // The window moves to the front of the open list. The extra reference holds it during the
        // moment it is in neither place.
        KTRef<KTWindow> keep = KTRef<KTWindow>::retain(window);
        open->removeObjectIdenticalTo(window);
        open->insertObjectAtIndex(window, 0);
    }
    // An ordinary window that becomes key becomes main as well. A panel can't be main, so the
    // search below looks for the front ordinary window instead.
    if (!window->isPanel()) {
        _setMainWindow(window);
        return;
    }
    KTList* windows = getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i) {
        auto* candidate = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        if (!candidate->isPanel() && !candidate->isPopUp()) {
            _setMainWindow(candidate);
            return;
        }
    }
    // With a key panel in front of window A, A has become main above. With panels alone on screen
    // there is no main window. When no window at all is listed, for example without an event loop,
    // the main window stays as it is.
    if (windows->getCount() > 0)
        _setMainWindow(nullptr);
}

void KTApplication::_setMainWindow(KTWindow* window)
{
    // As with the key window, a repeated call is ignored and a pop-up is refused. The early return
    // also keeps the selection notice below from going out when nothing changed.
    if (window == _mainWindow || (window && window->isPopUp()))
        return;
    if (_mainWindow)
        _mainWindow->wilResignMainWindow();
    KTAssign(_mainWindow, window);
    if (window)
        window->didBecomeMainWindow();
    // Sent after both windows have been told, and also when the main window becomes null, since
    // the selection may then have gone with it.
    gobalSelectionDidChange();
}

void KTApplication::_windowDidBecomeFront(KTWindow* window)
{
    KTApplicationAssert(window != 0, "window != 0");
    // Bringing a panel or a pop-up to the front leaves the ordinary window below it as the main
    // window.
    if (window->isPanel() || window->isPopUp())
        return;
    _setMainWindow(window);
}

void KTApplication::_windowWillClose(KTWindow* window)
{
    if (!window || window->isPopUp())
        return;
    // The references are given up through the setters, not just cleared, so that the closing
    // window still hears that it is no longer key and main.
    if (window == _keyWindow)
        _setKeyWindow(nullptr);
    if (window == _mainWindow)
        _setMainWindow(nullptr);
    // A controller opened without a document goes with its window, once the
    // close that is under way no longer needs it.
    for (int i = _documentlessWindowControllers ? _documentlessWindowControllers->getCount() - 1 : -1; i >= 0; --i) {
        // The loop runs downwards because entries are removed on the way. If index 1 of three is
        // removed, index 2 moves to 1, which has been looked at already, and the loop goes on with
        // 0.
        auto* controller = static_cast<KTViewController*>(_documentlessWindowControllers->getObjectAtIndex(i));
        if (controller->getWindow() != window)
            continue;
        // The list may hold the last reference. The autoreleased one keeps the controller alive
        // until the pool drains, after the caller has finished with it.
        controller->retain();
        controller->autorelease();
        _documentlessWindowControllers->removeObjectAtIndex(i);
    }
}

//==============================================================================
// Documents

KTList* KTApplication::getSubresponders() { return _documents; }

// The order matters: the document is in the list before didAddToApplication(), its windows exist
// and are in front before awake(). Work in awake() can therefore count on the windows.
void KTApplication::addDocument(KTDocument* aDocument)
{
    KTApplicationAssert(aDocument != 0, "aDocument != 0");
    // A document may be in the list once. A second entry would survive removeDocument, which takes
    // out one.
    KTApplicationAssert(!_documents->containsObjectIdenticalTo(aDocument), "containsDoc == 0");
    _documents->addObject(aDocument);
    aDocument->didAddToApplication();
    KTList* windowControllers = aDocument->getWindowControllers();
    // A document built from a definition already has its controller and keeps it. One without
    // controllers is asked to make them now.
    if (!windowControllers || windowControllers->getCount() == 0) {
        aDocument->makeWindowControllers();
        windowControllers = aDocument->getWindowControllers();
        KTApplicationAssert(windowControllers != 0, "windowControllers != 0");
    }
    for (int i = 0; i < windowControllers->getCount(); ++i)
        static_cast<KTViewController*>(windowControllers->getObjectAtIndex(i))->orderWindowFront();
    aDocument->awake();
}

void KTApplication::removeDocument(KTDocument* document)
{
    // Null and a document that was not added are both errors here, so a second removal fails the
    // assertion.
    KTApplicationAssert(document && _documents->containsObjectIdenticalTo(document), "containsDoc == 1");
    _documents->removeObjectIdenticalTo(document);
}

KTDocument* KTApplication::createNewDocument()
{
    // The base class has no document class to create. It logs and returns null, which makes
    // newDocument do nothing and the opening methods return false or null.
    KTLog("KTApplication::createNewDocument() should be implemented by a concrete subclass");
    return nullptr;
}

// The type is ignored here. A subclass with several kinds of document overrides this to choose
// between them.
KTDocument* KTApplication::createNewDocumentForType(KTFileType*) { return createNewDocument(); }

KTDocument* KTApplication::createNewDocumentWithContentsOfFile(KTFilePath* path)
{
    KTDocument* document = createNewDocument();
    // Null stands both for no document created and for contents that couldn't be loaded. The
    // caller can't tell the two apart.
    if (document && !document->loadContentsOfFile(path))
        return nullptr;
    return document;
}

void KTApplication::newDocument()
{
    if (KTDocument* document = createNewDocument())
        addDocument(document);
}

bool KTApplication::openDocumentWithContentsOfFile(KTFilePath* path)
{
    // A file that is already open counts as opened: its document comes to the front and the result
    // is true. The recent paths aren't touched in that case.
    if (KTDocument* open = getDocumentForFile(path)) {
        open->orderFront();
        return true;
    }
    // Each return below this call is preceded by didProcess(), so the level comes back to where it
    // was. A new early return has to do the same.
    willProcess();
    KTDocument* document = createNewDocumentWithContentsOfFile(path);
    if (!document) {
        didProcess();
        return false;
    }
    addDocument(document);
    // The path is recorded after the document has loaded and been added, so a file that fails to
    // open doesn't enter the recent list.
    addRecentlyOpenedPath(path);
    didProcess();
    return true;
}

KTDocument* KTApplication::getDocumentForFile(KTFilePath* filePath)
{
    KTApplicationAssert(filePath, "filePath");
    for (int i = 0; i < _documents->getCount(); ++i) {
        auto* document = static_cast<KTDocument*>(_documents->getObjectAtIndex(i));
        // Equal paths, not the same object: a path made afresh for an open
        // file must find its document instead of opening it a second time.
        if (document->getFilePath() && document->getFilePath()->isEqualTo(filePath))
            return document;
    }
    return nullptr;
}

KTDocument* KTApplication::getDocumentForQualifier(KTClassDescription*, KTQualifier*)
{
    KTNotImplemented("getDocumentForQualifier", "KTApplication");
}

void KTApplication::openDocument()
{
    KTList* fileTypes = getReadableFileTypes();
    KTApplicationAssert(fileTypes != 0, "fileTypes != 0");
    KTList* chosen = runOpenPanel(nullptr, fileTypes, false, true);
    // Null and an empty list both mean that nothing was chosen.
    if (!chosen || chosen->getCount() == 0)
        return;
    // Opening may run the open panel again, which empties its list.
    KTList* paths = KTList::createWithList(chosen);
    willProcess();
    // An exception is held back until didProcess() has lowered the level, then raised again. It
    // ends the loop, whereas a file that merely fails to open returns false and the next one is
    // still tried. The level nests: 1 here, 2 while a file is being opened, back to 1 between
    // files and 0 at the end, if it began at 0.
    KTException* raised = KTCatchException([&] {
        for (int i = 0; i < paths->getCount(); ++i)
            openDocumentWithContentsOfFile(static_cast<KTFilePath*>(paths->getObjectAtIndex(i)));
    });
    didProcess();
    if (raised)
        raised->raise();
}

//==============================================================================
// Opening from an interface definition

KTViewController* KTApplication::createWindowControllerFromDefinition(KTString* uiName, KTDictionary* objects, KTDocument* document)
{
    KTViewController* controller = KTViewController::createWindowControllerWithName(uiName, objects, document);
    // A document takes the controller into its own list. Without one the caller must keep the
    // controller, as openWindowControllerWithQualifier does.
    if (document)
        document->_addWindowController(controller);
    KTWindow* window = controller->getWindow();
    KTString* geometryName = window->getGeometryName();
    // A window without a geometry name takes the name of its definition. This must come before the
    // preferences are read on the next step, or there would be no name to find the saved geometry
    // by. Unnamed windows from the same definition share that name.
    if (!geometryName || geometryName->getLength() == 0)
        window->setGeometryName(uiName);
    window->setupGeometryFromPreferences();
    return controller;
}

// Builds the document, its window and its root display group, and makes the group loaded with the
// window follow the root group. The document is returned without being added, so that callers can
// fill the root group before addDocument brings the window to the front.
KTDocument* KTApplication::createDocumentFromDefinition(KTClassDescription* classDescription, KTString* uiName, bool requiresEditingContext)
{
    KTDocument* document = createNewDocument();
    if (!document)
        return nullptr;
    KTEditingContext* context = document->getEditingContext();
    // Callers that pass true use the editing context afterwards without testing it, as
    // openDocumentWithRootObjects does.
    if (requiresEditingContext)
        KTApplicationAssert(context != 0, "editingContext");
    // The editable classes are named to the context before the window is loaded and before any
    // object is fetched or added.
    if (context)
        if (auto* names = KTCast<KTList>(KTUIDLoader::getObjectFromFileWithNameForKey(uiName, KTSTR("namesOfEditableClasses"))))
            context->addNamesOfEditableClasses(names);
    // The same dictionary goes to the loader and then to the search for the loaded group, so it
    // has to stay one object across both calls.
    KTDictionary* objects = KTDictionary::create();
    KTViewController* controller = createWindowControllerFromDefinition(uiName, objects, document);
    auto* loadedGroup = KTCast<KTDisplayGroup>(KTUIDLoader::findLoadedDisplayGroup(controller, objects));
    KTDisplayGroup* rootGroup = document->getRootDisplayGroup();
    if (!rootGroup) {
        // A document without an editing context has no root group yet; the
        // window's group needs one to follow.
        rootGroup = static_cast<KTDisplayGroup*>(KTNewObject<KTDisplayGroup>()->autorelease());
        document->setRootDisplayGroup(rootGroup);
    }
    // The context may be null here when the caller didn't require one.
    rootGroup->setFetchHandler(context);
    // A class given by the caller wins over the one set in the definition. With neither, the root
    // group keeps what it had.
    if (classDescription)
        rootGroup->setObjectClassDescription(classDescription);
    else if (loadedGroup)
        rootGroup->setObjectClassDescription(loadedGroup->getObjectClassDescription());
    if (loadedGroup) {
        KTMasterSyncAssoc* association = KTNewObject<KTMasterSyncAssoc>();
        association->autorelease();
        // The object and the bound aspect are both set before the connection is established,
        // because that step works with them.
        association->setObject(loadedGroup);
        association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, rootGroup);
        association->establishConnection();
    }
    return document;
}

bool KTApplication::openDocumentWithQualifier(KTClassDescription* classDescription, KTQualifier* qualifier)
{
    // Passes a null name on, so in this class the call logs and returns false. Subclasses that can
    // choose a definition for a class supply the behaviour.
    return openDocumentWithQualifier(classDescription, qualifier, nullptr);
}

bool KTApplication::openDocumentWithQualifier(KTClassDescription* classDescription, KTQualifier* qualifier, KTString* uiName)
{
    if (!uiName) {
        KTLog("KTApplication::openDocumentWithQualifier() should be implemented for uiName==0 by concrete subclasses");
        return false;
    }
    KTDocument* document = createDocumentFromDefinition(classDescription, uiName, false);
    if (!document)
        return false;
    // Without a qualifier nothing is fetched and the document opens with its root group as it
    // stands. The fetch comes before addDocument so that the window appears with its objects.
    if (qualifier) {
        KTDisplayGroup* rootGroup = document->getRootDisplayGroup();
        rootGroup->setFetchQualifier(qualifier);
        rootGroup->performFetch();
    }
    addDocument(document);
    return true;
}

KTDocument* KTApplication::openDocumentWithRootObjects(KTList* rootObjects, KTString* uiName)
{
    KTApplicationAssert(rootObjects, "rootObjects");
    // An empty list is an error, not a request for an empty document.
    KTApplicationAssert(rootObjects->getCount(), "rootObjects->getCount()");
    if (!uiName) {
        KTLog("KTApplication::openDocumentWithRootObjects() should be implemented for uiName==0 by concrete subclasses");
        return nullptr;
    }
    KTDocument* document = createDocumentFromDefinition(nullptr, uiName, true);
    if (!document)
        return nullptr;
    // The objects enter the editing context before the root group gets them, so the context knows
    // them by the time the views can edit them.
    document->getEditingContext()->addNewObjects(rootObjects);
    KTDisplayGroup* rootGroup = document->getRootDisplayGroup();
    rootGroup->setObjects(rootObjects);
    rootGroup->warnIfRootWithoutKeptGlobalIDs(uiName);
    addDocument(document);
    return document;
}

bool KTApplication::openWindowControllerWithQualifier(KTClassDescription*, KTQualifier* qualifier, KTString* uiName)
{
    if (!uiName) {
        KTLog("KTApplication::openDocumentWithQualifier() should be implemented for uiName==0 by concrete subclasses");
        return false;
    }
    KTDictionary* objects = KTDictionary::create();
    KTViewController* controller = createWindowControllerFromDefinition(uiName, objects, nullptr);
    // The list is made on first use, so other code must allow for null, as the loop in
    // _windowWillClose does.
    if (!_documentlessWindowControllers)
        _documentlessWindowControllers = KTNewObject<KTList>();
    // No document owns this controller, so this list keeps it until _windowWillClose finds its
    // window closing.
    _documentlessWindowControllers->addObject(controller);
    if (auto* group = KTCast<KTDisplayGroup>(KTUIDLoader::findLoadedDisplayGroup(controller, objects))) {
        if (qualifier)
            group->setFetchQualifier(qualifier);
        // Tests the group and not the argument: a qualifier that came with the definition causes a
        // fetch too, even when the caller passed none.
        if (group->getFetchQualifier())
            group->performFetch();
    }
    controller->orderWindowFront();
    return true;
}

//==============================================================================
// Events and the work after every event

bool KTApplication::handleEvent(KTEvent* event)
{
    // A null event is treated as type 0 and goes on to the shortcut handler like the others.
    switch (event ? event->getEventType() : 0) {
    case KTKeyDownEvent:
    case KTKeyModifiersChangedEvent:
    case KTKeyRepeatEvent:
    case KTKeyUpEvent:
    case KTTextInputEvent:
        // Tells that a key event got as far as the application. It is set before the shortcuts are
        // tried, so it says nothing about whether one of them used the key.
        _keyEventReachedApplication = true;
        break;
    default:
        break;
    }
    // Keys no responder used become actions through the user's shortcuts.
    return KTShortCutHandler::defaultShortCutHandler()->handleEvent(event);
}

void KTApplication::dispatchEvent(KTEvent* event)
{
    // The key window's root view gets the event first. Without a key window, or when it has no
    // root view, the application handles the event itself.
    if (KTRootView* rootView = _keyWindow ? _keyWindow->getRootView() : nullptr)
        rootView->dispatchEvent(event);
    else
        handleEvent(event);
}

void KTApplication::dispatchAction(KTAction* action)
{
    // A root view receives the action as it is, null included. When the application handles it
    // directly, a null action is dropped and the name must pass validateActionName first.
    if (KTRootView* rootView = _keyWindow ? _keyWindow->getRootView() : nullptr)
        rootView->dispatchAction(action);
    else if (action && validateActionName(action->getName()))
        handleAction(action);
}

void KTApplication::didDispatchEvents() {}

bool KTApplication::needsToDisplayWindows() { return true; }

void KTApplication::displayWindowsIfNeeded()
{
    // Drawing autoreleases per window; the pool keeps that out of the event's.
    KTScopedAutoreleasePool pool;
    // The list is a snapshot, so drawing that opens or closes a window doesn't disturb the loop.
    KTList* windows = getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i)
        static_cast<KTWindow*>(windows->getObjectAtIndex(i))->displayContentIfNeeded();
}

void KTApplication::willWaitForNextEvent()
{
    // Starting a new frame before each wait keeps the changes from one round of events apart from
    // the next. The menu is updated afterwards so that it reflects the new frame.
    if (KTUndoManager* manager = KTUndoManager::getCurrentUndoManager()) {
        manager->newUndoFrame();
        updateUndoMenu();
    }
    // Done whether or not there is an undo manager, so the windows of all documents show their
    // save state before the user can act again.
    for (int i = 0; i < _documents->getCount(); ++i)
        static_cast<KTDocument*>(_documents->getObjectAtIndex(i))->reflectSaveState();
}

void KTApplication::willProcess()
{
    // A counter rather than a flag, because the calls nest: openDocument holds one level while
    // openDocumentWithContentsOfFile adds its own. Each call needs one didProcess().
    ++_processingLevel;
}

void KTApplication::didProcess()
{
    --_processingLevel;
}

bool KTApplication::receivedStopEvent()
{
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    // Without an event loop there can be no stop event, so the answer is false.
    return loop && loop->getPlatformLoop()->takeUserCancelEvent();
}

//==============================================================================
// Modal loops

int KTApplication::runModalForWindow(KTWindow* window)
{
    KTApplicationAssert(window != 0, "window != 0");
    if (!window->isVisible())
        KTLog("KTApplication::runModalForWindow(): Window is not visible.");
    // The window is pushed before the loop starts, because stopModalWithResult finds the window to
    // stop through this list. The push is undone there, not here.
    _modalWindows->addObject(window);
    KTApplicationAssert(window->getPrivate(), "window->_private");
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (!loop)
        KTExitOnError("KTApplication::runModalForWindow(): Cannot run modal (%i)", -1);
    if (loop) {
        // Objects autoreleased while the modal loop runs, beyond the pools inside it, are released
        // when this block ends and not held for the outer event.
        KTScopedAutoreleasePool pool;
        loop->getPlatformLoop()->runModalLoop(window->getPrivate());
    }
    // Set by stopModalWithResult before it ends the loop. Nested loops share the one field: the
    // inner result is read as the inner call returns, before the outer stop writes its own.
    return _modalResult;
}

void KTApplication::stopModalWithResult(int result)
{
    KTApplicationAssert(_modalWindows != 0, "_modalWindows != 0");
    // Stored before the loop is told to quit, so runModalForWindow finds it on return. It is
    // stored even when there turns out to be no modal window.
    _modalResult = result;
    KTWindow* window = getModalWindow();
    if (!window) {
        KTLog("KTApplication::stopModal(): Cannot stop because there is no modal window.");
        return;
    }
    if (KTEventLoop* loop = KTEventLoop::getCurrentEventLoop())
        loop->getPlatformLoop()->quitModalLoop(window->getPrivate());
    // Takes off the window just stopped. With A and then B modal, one call ends B's loop and
    // leaves A as the modal window.
    _modalWindows->removeObjectAtIndex(_modalWindows->getCount() - 1);
}

void KTApplication::stopModal() { stopModalWithResult(0); }

void KTApplication::lowerPanelLevel()
{
    // Catches a lowering without a matching raise before the count could go below zero.
    KTAssert(_panelLevel > 0);
    --_panelLevel;
}

void KTApplication::lowerAlertLevel()
{
    KTAssert(_alertLevel > 0);
    --_alertLevel;
}

//==============================================================================
// The alert panel

int KTApplication::runAlertPanel(KTString* title, KTString* text, KTString* defaultButton, KTString* cancelButton, KTString* otherButton,
    int harmlessAnswer)
{
    // The text is required. A missing title is replaced by the application's own.
    KTApplicationAssert(text != 0, "text != 0");
    if (!title)
        title = getTitle();
    ++_panelLevel;
    ++_alertLevel;
    // Stays the answer when there is no event loop to show the alert. The text is then logged and
    // the method returns 0, as if the default button had been pressed.
    int answer = Platform::AlertDefaultButton;
    // The levels come down again whatever the alert or the work after it raises.
    KTException* raised = KTCatchException([&] {
        Platform::AlertRequest request;
        request.title = KTApplicationUTF8(title);
        request.text = KTApplicationUTF8(text);
        // A null or empty default button becomes "OK", so the alert has at least one named button.
        request.defaultButton = defaultButton && defaultButton->getLength() > 0 ? KTApplicationUTF8(defaultButton) : "OK";
        request.cancelButton = cancelButton ? KTApplicationUTF8(cancelButton) : "";
        request.otherButton = otherButton ? KTApplicationUTF8(otherButton) : "";
        // Says which answer the alert gives when it is dismissed without a button. A value that
        // names none of the three answers keeps the alert open until a button is chosen.
        switch (harmlessAnswer) {
        case KTAlertDefaultAnswer:
            request.dismissalAnswer = Platform::AlertDefaultButton;
            break;
        case KTAlertAlternateAnswer:
            request.dismissalAnswer = Platform::AlertCancelButton;
            break;
        case KTAlertOtherAnswer:
            request.dismissalAnswer = Platform::AlertOtherButton;
            break;
        default:
            request.dismissalAnswer = Platform::AlertKeepsOpen;
            break;
        }
        if (KTEventLoop* loop = KTEventLoop::getCurrentEventLoop())
            answer = loop->getPlatformLoop()->runAlert(request);
        else
            KTLog("%s: %s", request.title.c_str(), request.text.c_str());
        KTEvent::didDispatchEvent(nullptr);
    });
    // Lowered in the reverse order of raising, and before the exception goes on, so that an alert
    // that failed doesn't leave the application counted as inside a panel.
    lowerAlertLevel();
    lowerPanelLevel();
    if (raised)
        raised->raise();
    // Translates the platform's button into the number callers expect: 0 for the default button, 1
    // for cancel and 2 for the other one.
    if (answer == Platform::AlertOtherButton)
        return 2;
    if (answer == Platform::AlertCancelButton)
        return 1;
    return 0;
}

int KTApplicationAlertPanelRunner(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer)
{
    KTApplication* application = KTApplication::getApplication();
    // With no application there is nobody to ask, and 0 is the same answer as the default button.
    if (!application)
        return 0;
    // runAlertPanel takes its strings without const while the runner's signature has it, hence the
    // casts.
    return application->runAlertPanel(const_cast<KTString*>(title), const_cast<KTString*>(text), const_cast<KTString*>(defaultButton),
        const_cast<KTString*>(alternateButton), const_cast<KTString*>(otherButton), harmlessAnswer);
}

//==============================================================================
// Memory

void KTApplication::memoryIsGettingLow(int) {}

// The level passed in makes no difference. The answer comes from the memory code alone.
bool KTApplication::isMemoryGettingLow(int) { return KTMemoryIsGettingLow(); }

void KTApplication::memoryIsGettingVeryLow(int)
{
    // The alert offers a single button and its result is ignored: whatever happens in it, a normal
    // return is followed by terminate().
    runAlertPanel(getTitle(), KTLocale::getUserLocalizedCString("Sorry, but I am out of memory.", "Application"),
        KTLocale::getUserLocalizedCString("Quit", "Application"), nullptr, nullptr);
    terminate();
}

//==============================================================================
// Notifications

void KTApplication::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualTo(KTSTR("KTPreferencesDidChangeNotification"))) {
        KTDictionary* userInfo = notification->getUserInfo();
        KTObject* key = userInfo ? userInfo->getObjectForKey(KTSTR("key")) : nullptr;
        // A notice without a key doesn't say which preference changed, so it is treated as if
        // scripting might have. One that names another key is ignored.
        if (!key || key->isEqualTo(KTSTR("KTScriptingEnabled")))
            addScriptMenuIfEnabled();
        return;
    }
    if (name->isEqualTo(KTSTR("KTAlertMessageNotification"))) {
        KTDictionary* userInfo = notification->getUserInfo();
        // A message that is missing or isn't a string shows no alert, but the notification still
        // counts as handled.
        auto* message = userInfo ? KTCast<KTString>(userInfo->getObjectForKey(KTSTR("message"))) : nullptr;
        if (message)
            runAlertPanel(KTLocale::getUserLocalizedCString("Error", "Application"), message, nullptr, nullptr, nullptr);
        return;
    }
    // Unlike the two cases above, the launch notice doesn't return here. It goes on to KTResponder
    // together with the names this method doesn't know.
    if (name->isEqualTo(KTSTR("KTApplicationLaunchingNotification")))
        showLaunchProgressInInfoPanel(notification->getUserInfo());
    KTResponder::handleNotification(notification);
}
