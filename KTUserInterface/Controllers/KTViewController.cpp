// View and window controllers: the window's or view's owner, its place in
// the responder chain, its document's link and its interface definitions.
#include "KTUserInterface/Controllers/KTViewController.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTToolbar.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Ties a window or a view to the responder chain, to a document and to the interface definition it
// is loaded from. _isControllingWindow chooses the role: a window controller stands above _window
// and passes on to the document or application, while a view controller stands between _view and
// its superview. Windows and views are made in code or loaded; for a loaded view, the subviews are
// moved out of the loaded window and the window is released. The window, view and superview point
// back to the controller, so those links have to be undone before it goes away.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTViewController, KTResponder, KTViewController::setUpClassDescription)

namespace {

constexpr int kDefaultWindowStyle = KTClosableWindowMask | KTMiniaturizableWindowMask | KTZoomableWindowMask | 0x20;

// Does not return, so callers need no branch after it. The format must hold one %s, for the name;
// a null name is allowed.
[[noreturn]] void raiseResource(const char* format, KTString* name)
{
    KTException::raiseFormat(KTSTR("KTResourceException"), format, name ? name->getCString() : "");
}

// Runs body with decoded windows making no platform window, and puts the
// setting back whatever happens.
template <class Body>
void withoutWrappedWindows(Body&& body)
{
    // The setting belongs to the whole window class. The saved value is put back instead of a
    // plain true, so a nested call does not switch it on for the outer one.
    const bool saved = KTWindow::createsWrappedWindowOnAwake();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    KTException* failure = KTCatchException(body);
    KTWindow::setCreatesWrappedWindowOnAwake(saved);
    // Raised again only now, so the caller still gets the failure but with the setting restored.
    if (failure)
        failure->raise();
}

// Exact zeros in all four fields; installInView takes such a rectangle to mean that the view keeps
// its own frame.
bool isZeroRect(_KTRect r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

} // namespace

void KTViewController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTViewController, _window, "KTWindow", false);
    KT_RELATIONSHIP_MEMBER(d, KTViewController, _view, "KTView", false);
    KT_RELATIONSHIP_MEMBER(d, KTViewController, _toolbar, "KTView", false);
    KT_RELATIONSHIP_MEMBER(d, KTViewController, _firstKeyboardNavigationTarget, "KTView", false);
    KT_RELATIONSHIP_MEMBER(d, KTViewController, _lastKeyboardNavigationTarget, "KTView", false);
    KT_ATTRIBUTE_MEMBER(d, KTViewController, _isControllingWindow);
}

// The view and window may outlive the controller if others retain them, so their pointers to it
// are cleared first. Each is cleared only while it still points here, as another controller may
// have taken its place.
void KTViewController::releaseObjects()
{
    KTReleaseAndClear(_namedObjects);
    if (_view && _view->getNextResponder() == this)
        _view->setNextResponder(nullptr);
    KTReleaseAndClear(_view);
    if (_window) {
        if (_window->getWindowController() == this)
            _window->setWindowController(nullptr);
        KTReleaseAndClear(_window);
    }
    KTReleaseAndClear(_firstKeyboardNavigationTarget);
    KTReleaseAndClear(_lastKeyboardNavigationTarget);
    KTReleaseAndClear(_toolbar);
    KTResponder::releaseObjects();
}

//==============================================================================
// The responder chain

KTList* KTViewController::getSubresponders()
{
    // A window controller answers with its window even when it also has a view. The casts give
    // both branches one type.
    KTObject* sub = _isControllingWindow ? static_cast<KTObject*>(_window) : static_cast<KTObject*>(_view);
    return sub ? KTList::createWithObjects(sub, nullptr) : KTList::createWithObjects(nullptr);
}

KTResponder* KTViewController::getSuperresponder()
{
    if (!_isControllingWindow)
        return _view ? _view->getSuperview() : nullptr;
    KTApplication* application = KTApplication::getApplication();
    // A modal window ends the chain, so its actions do not travel on to the document or
    // application.
    if (!_window || _window->isModal())
        return nullptr;
    if (_window->isPanel()) {
        // A panel passes actions to the main window's first responder, so a command sent from the
        // panel reaches what is being worked on there. A panel that is itself the main window goes
        // to the application, since otherwise the chain would lead back into the same window.
        KTWindow* main = application ? application->getMainWindow() : nullptr;
        if (main && main != _window)
            return main->getFirstResponder() ? main->getFirstResponder() : main;
        return application;
    }
    if (_document)
        return _document;
    return application;
}

// Undoes the links that viewWasAddedToSuperview makes. The next responder is left alone if
// something else has been put there since.
void KTViewController::responderHierarchyWillBeReleased()
{
    if (_view) {
        if (_view->getNextResponder() == this)
            _view->setNextResponder(nullptr);
        if (KTView* superview = _view->getSuperview())
            superview->removeAdditionalPreviousResponder(this);
    }
    KTResponder::responderHierarchyWillBeReleased();
}

void KTViewController::handleAction(KTAction* action)
{
    KTAssert(action);
    // Ends here for a window controller that has a window. Otherwise the action takes the
    // inherited way.
    if (_isControllingWindow && _window && action->getName() && action->getName()->isEqualToCString("KTCloseWindow")) {
        _window->performClose();
        return;
    }
    KTResponder::handleAction(action);
}

bool KTViewController::validateActionName(KTString* actionName)
{
    KTAssert(actionName);
    if (_isControllingWindow) {
        // Valid exactly when handleAction would act on it: with a window there to close.
        if (actionName->isEqualToCString("KTCloseWindow"))
            return _window != nullptr;
        // Outside a modal window these two names get the inherited answer.
        if ((actionName->isEqualToCString("performOK") || actionName->isEqualToCString("performCancel")) && _window && _window->isModal())
            return true;
    }
    return KTResponder::validateActionName(actionName);
}

bool KTViewController::handleEvent(KTEvent* event)
{
    // A key the shortcuts leave alone goes on as any other event does.
    if (_isControllingWindow && _window && _window->isModal() && event && event->getEventType() == KTKeyDownEvent)
        if (KTShortCutHandler* handler = KTShortCutHandler::defaultShortCutHandler(); handler && handler->handleEvent(event))
            return true;
    // getSuperresponder is null for a modal window, so a key press would not reach the application
    // along the chain; that is why the shortcuts are tried first.
    return KTResponder::handleEvent(event);
}

// A window controller takes no part in drags: this method and the five after it answer 0 or false,
// or do nothing. A view controller uses the inherited handling.
int KTViewController::draggingEntered(KTDraggingInfo* info) { return _isControllingWindow ? 0 : KTResponder::draggingEntered(info); }
int KTViewController::draggingUpdated(KTDraggingInfo* info) { return _isControllingWindow ? 0 : KTResponder::draggingUpdated(info); }

void KTViewController::draggingExited(KTDraggingInfo* info)
{
    if (!_isControllingWindow)
        KTResponder::draggingExited(info);
}

bool KTViewController::prepareForDragOperation(KTDraggingInfo* info)
{
    return _isControllingWindow ? false : KTResponder::prepareForDragOperation(info);
}

bool KTViewController::performDragOperation(KTDraggingInfo* info)
{
    return _isControllingWindow ? false : KTResponder::performDragOperation(info);
}

void KTViewController::concludeDragOperation(KTDraggingInfo* info)
{
    if (!_isControllingWindow)
        KTResponder::concludeDragOperation(info);
}

//==============================================================================
// The window

void KTViewController::makeWindow()
{
    _isControllingWindow = true;
    makeWindowWithStyle(kDefaultWindowStyle);
}

// Needs a window in _window. It points the window back at this controller and, with a document,
// makes performing a close on the window close the controller too. A window without a geometry
// name gets the class name, so unnamed windows of one controller class share a name. Callers run
// this before setupGeometryFromPreferences, so the window is named by then.
void KTViewController::adoptWindow()
{
    _window->setWindowController(this);
    if (_document)
        _window->setClosesWindowControllerWhenPerformingClose(true);
    KTString* geometryName = _window->getGeometryName();
    if (!geometryName || geometryName->getLength() == 0)
        _window->setGeometryName(getClassDescription()->getClassname());
}

KTWindow* KTViewController::makeWindowWithStyle(int styleMask)
{
    _isControllingWindow = true;
    // A window the controller had is closed and let go of, not left on screen.
    if (KTWindow* old = _window) {
        // The old window has to survive the release of _window until it is closed below. Both
        // pointers between it and the controller are cleared before the close, so the closing
        // window no longer reaches this controller.
        KTRef<KTWindow> keep = KTRef<KTWindow>::retain(old);
        KTReleaseAndClear(_window);
        if (old->getWindowController() == this)
            old->setWindowController(nullptr);
        if (old->getPrivate() && KTApplication::getApplication())
            old->close();
    }
    _window = KTNewObject<KTWindow>();
    _window->initWithStyleMask(styleMask);
    adoptWindow();
    // A toolbar the controller already has goes into the new window before the geometry is set up.
    if (_toolbar)
        _addToolbarToWindow();
    _window->setupGeometryFromPreferences();
    return _window;
}

void KTViewController::orderWindowFront()
{
    // Makes the window on first use. orderWindowBack and closeWindow do nothing without one.
    if (!_window)
        makeWindow();
    if (_window)
        _window->orderFront();
}

void KTViewController::orderWindowBack()
{
    if (_window)
        _window->orderBack();
}

void KTViewController::closeWindow()
{
    if (_window)
        _window->close();
}

// A window whose getPrivate is null counts as not visible, and isVisible is not asked.
bool KTViewController::isWindowVisible() { return _window && _window->getPrivate() && _window->isVisible(); }

//==============================================================================
// The document and closing

bool KTViewController::shouldClose() { return _document ? _document->shouldCloseWindowController(this) : true; }

void KTViewController::close()
{
    // Closing the window or leaving the document may drop the last reference to this controller,
    // and members are still used after both steps.
    KTRef<KTViewController> keep = KTRef<KTViewController>::retain(this);
    // Comes first, while the view and its superview are still linked and can be found.
    responderHierarchyWillBeReleased();
    if (_window) {
        // An open window is closed, whether it shows or was ordered to the
        // back; one never opened, or already closing (a controller may close
        // itself when told its window closed), has nothing left to close.
        if (KTWindow::getOpenWindows()->containsObjectIdenticalTo(_window) && KTApplication::getApplication())
            _window->close();
        _window->setWindowController(nullptr);
        KTReleaseAndClear(_window);
    }
    if (KTDocument* document = _document) {
        // The document is called again after it has removed this controller, so it is kept until
        // both calls are done.
        KTRef<KTDocument> keepDocument = KTRef<KTDocument>::retain(document);
        document->removeWindowController(this);
        document->didCloseWindowController(this);
    }
}

//==============================================================================
// Window hooks

void KTViewController::windowDidBecomeKey()
{
    KTRootView* root = _window ? _window->getRootView() : nullptr;
    // A root view that is its own first responder means that no view inside has the focus. Only
    // then does the default get it, so coming back to a window keeps the focus where it was.
    if (root && root->getFirstResponder() == root && root->getDefaultFirstResponder())
        root->setFirstResponder(root->getDefaultFirstResponder());
}

void KTViewController::windowWillResignKey() {}

void KTViewController::windowDidBecomeMain()
{
    if (_document)
        _document->documentDidBecomeMain();
}

void KTViewController::windowWillResignMain()
{
    if (_document)
        _document->documentWillResignMain();
}

void KTViewController::windowWillClose() {}
void KTViewController::windowDidClose() {}
_KTSize KTViewController::windowWillSizeContentTo(_KTSize size) { return size; }
void KTViewController::windowDidSize() {}
void KTViewController::windowDidMove() {}
void KTViewController::documentWillRevert(KTDocument*) {}
void KTViewController::documentDidRevert(KTDocument*) {}

//==============================================================================
// The view

KTView* KTViewController::getView()
{
    // The first call makes the view. isInstalled, getSuperview and getRootView read _view directly
    // and so make none.
    if (!_view)
        makeView();
    return _view;
}

void KTViewController::_setView(KTView* view) { KTAssign(_view, view); }

void KTViewController::makeView()
{
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, 64, 64));
    // _setView retains the view, and the KTRef gives up the reference from creation on return,
    // which leaves the controller's own.
    _setView(view.get());
}

void KTViewController::installInView(KTView* superview) { installInView(superview, KTMakeRect(0, 0, 0, 0)); }

// The view must not be in a superview yet; call removeFromView before installing it elsewhere. The
// superview must not be null.
void KTViewController::installInView(KTView* superview, _KTRect frame)
{
    if (!_view)
        makeView();
    KTAssert(_view);
    KTAssert(!_view->getSuperview());
    if (!isZeroRect(frame))
        _view->setFrame(frame);
    superview->addSubview(_view);
    // Comes after addSubview because the hook looks up the view's superview and root view.
    viewWasAddedToSuperview();
}

void KTViewController::removeFromView()
{
    KTAssert(_view);
    // Runs while the view is still in place: the hook needs the superview to take the controller
    // off it, and the root view to know whether to report leaving it.
    viewWillRemoveFromSuperview();
    if (_view->getSuperview())
        _view->removeFromSuperview();
}

void KTViewController::viewWasAddedToRootView() {}
void KTViewController::viewWillRemoveFromRootView() {}

// Puts the controller between the view and its superview: the view's next responder is the
// controller, whose superresponder is the superview. The superview is told of the controller as an
// additional previous responder. viewWasAddedToRootView follows only if the superview is already
// inside a root view.
void KTViewController::viewWasAddedToSuperview()
{
    if (!_view)
        return;
    _view->setNextResponder(this);
    if (KTView* superview = _view->getSuperview())
        superview->addAdditionalPreviousResponder(this);
    if (_view->getRootView())
        viewWasAddedToRootView();
}

void KTViewController::viewWillRemoveFromSuperview()
{
    if (!_view)
        return;
    if (KTView* superview = _view->getSuperview())
        superview->removeAdditionalPreviousResponder(this);
    // Told before the next responder is cleared, so an override still finds the view linked to the
    // controller.
    if (_view->getRootView())
        viewWillRemoveFromRootView();
    _view->setNextResponder(nullptr);
}

bool KTViewController::isInstalled() { return _view && _view->getSuperview(); }

KTView* KTViewController::getSuperview() { return _view ? _view->getSuperview() : nullptr; }

KTRootView* KTViewController::getRootView()
{
    if (_isControllingWindow)
        return _window ? _window->getRootView() : nullptr;
    return _view ? _view->getRootView() : nullptr;
}

// Goes through getView, so it makes a view if there is none.
void KTViewController::trimView() { getView()->trim(); }

void KTViewController::makeWindowWithStyleAndView(int styleMask)
{
    if (!_view)
        makeView();
    // Holds the view for the rest of the call, as _view is released at the end.
    KTRef<KTView> view = KTRef<KTView>::retain(_view);
    makeWindowWithStyle(styleMask);
    KTAssert(_view);
    KTAssert(_window);
    const _KTRect frame = view->getFrame();
    // Set after makeWindowWithStyle, so the view's size replaces the one the window got there. A
    // view with the frame 10, 20, 300, 200 gives a content size of 300 by 200 and moves to 0, 0
    // inside it.
    _window->setContentSize(KTMakeSize(frame.width, frame.height));
    view->setFrame(KTMakeRect(0, 0, frame.width, frame.height));
    _window->addView(view.get());
    // The view now belongs to the window's hierarchy. A later getView would make a new view, not
    // return this one.
    KTReleaseAndClear(_view);
}

//==============================================================================
// Interface definitions

// Kept without the controller's own entries ("Files Owner" is the controller
// itself), which would keep the controller alive through its own member.
void KTViewController::_setNamedObjects(KTDictionary* objects)
{
    // The entries are removed from a new dictionary, so the caller's own still holds its owner.
    KTDictionary* kept = objects ? KTDictionary::createWithDictionary(objects) : nullptr;
    if (kept)
        kept->removeKeysForObject(this);
    KTAssign(_namedObjects, kept);
}

void KTViewController::didLoadUI() {}

void KTViewController::postActivated()
{
    // Posted when idle and coalesced on the name, so controllers loaded one after another may
    // share one notification. Observers should not count on one for each controller.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTUserInterfaceActivatedNotification"), this, nullptr,
        KTPostWhenIdle, KTNotificationCoalescingOnName);
}

void KTViewController::loadUIWithName(KTString* name, KTDictionary* objects)
{
    if (!objects)
        objects = KTDictionary::create();
    // An owner the caller put in stays. The caller's dictionary is changed in place.
    if (!objects->containsKey(KTSTR("Files Owner")))
        objects->setObjectForKey(this, KTSTR("Files Owner"));
    KTAssert(name);
    // A controller that has a view counts as loaded: nothing is read and didLoadUI is not called
    // again.
    if (_view)
        return;
    if (!KTUIDLoader::loadWithNameAndObjects(name, objects))
        raiseResource("%s not found.", name);
    // The definition may have connected _window during the load. If not, a window is looked for
    // among the loaded objects, and finding none raises.
    if (!_window) {
        KTWindow* window = KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(this, objects));
        if (!window)
            raiseResource("%s: window not connected.", name);
        KTAssign(_window, window);
    }
    _setNamedObjects(objects);
    didLoadUI();
}

void KTViewController::loadWindowWithName(KTString* name) { loadWindowWithName(name, nullptr); }

void KTViewController::loadWindowWithName(KTString* name, KTDictionary* objects)
{
    // Set before the load, so code that runs during it already finds a window controller.
    _isControllingWindow = true;
    loadUIWithName(name, objects);
    if (!_window)
        return;
    adoptWindow();
    getToolbar();
    _addToolbarToWindow();
    _window->setupGeometryFromPreferences();
    postActivated();
}

void KTViewController::loadViewWithName(KTString* name) { loadViewWithName(name, nullptr); }

void KTViewController::loadViewWithName(KTString* name, KTDictionary* objects)
{
    // The definition's window only carries the subviews here, so it gets no platform window and is
    // released once they are taken out.
    withoutWrappedWindows([&] { loadUIWithName(name, objects); });
    // With a view already there nothing was loaded, so there may be no window to take one from.
    if (!_window)
        return;
    takeViewFromLoadedWindow();
    KTReleaseAndClear(_window);
    postActivated();
}

void KTViewController::takeViewFromLoadedWindow()
{
    KTAssert(_window);
    KTRootView* root = _window->getRootView();
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The frame is set while the view is still empty, so the subviews moved in later are not
    // resized by it.
    view->setFrame(root ? root->getFrame() : KTMakeRect(0, 0, _window->getContentSize().width, _window->getContentSize().height));
    // The view resizes the way the window could: a window sizable in width alone gives
    // KTViewWidthSizable alone. A window of fixed size gives 0, and the view's autoresizing of its
    // subviews stays as it was.
    int mask = 0;
    if (_window->isWidthSizable())
        mask |= KTViewWidthSizable;
    if (_window->isHeightSizable())
        mask |= KTViewHeightSizable;
    view->setAutoresizingMask(mask);
    if (mask)
        view->setAutoresizesSubviews(true);
    while (root && root->getSubviews()->getCount() > 0) {
        // Removal shortens the list, so index 0 is the next subview each time, and A, B, C arrive
        // in that order. The reference keeps a subview alive between its old parent and its new
        // one.
        KTRef<KTView> subview = KTRef<KTView>::retain(static_cast<KTView*>(root->getSubviews()->getObjectAtIndex(0)));
        subview->removeFromSuperview();
        view->addSubview(subview.get());
    }
    _setView(view.get());
}

KTViewController* KTViewController::createWindowControllerWithName(KTString* name)
{
    return createWindowControllerWithName(name, nullptr, nullptr);
}

KTViewController* KTViewController::createWindowControllerWithName(KTString* name, KTDictionary* objects)
{
    return createWindowControllerWithName(name, objects, nullptr);
}

KTViewController* KTViewController::createWindowControllerWithName(KTString* name, KTDictionary* objects, KTDocument* document)
{
    // The dictionary is needed even when the caller passes none, as the loaded owner is read back
    // from it.
    if (!objects)
        objects = KTDictionary::create();
    // The file's "EditingContext" placeholder becomes the document's.
    KTEditingContext* context = document ? document->getEditingContext() : nullptr;
    if (context)
        objects->setObjectForKey(context, KTSTR("EditingContext"));
    KTAssert(name);
    KTFilePath* path = KTUIDLoader::findFilePathForName(name);
    KTUIDLoader* loader = path ? KTNewObject<KTUIDLoader>() : nullptr;
    if (loader) {
        loader->autorelease();
        // No controller exists yet. Unlike in loadWindowWithName, it comes out of the load as the
        // "Files Owner" entry.
        loader->setMakesFilesOwnerAWindowController(true);
    }
    // A name without a file and a file that fails to load raise the same exception.
    if (!loader || !loader->loadWithNamedObjects(path, objects))
        raiseResource("%s not found.", name);
    KTObject* owner = objects->getObjectForKey(KTSTR("Files Owner"));
    if (!owner)
        raiseResource("%s: No file owner found.", name);
    auto* controller = KTCast<KTViewController>(owner);
    if (!controller)
        raiseResource("%s: Files owner is not a view controller.", name);
    if (!controller->_window) {
        KTWindow* window = KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(controller, objects));
        if (!window)
            raiseResource("%s: window not connected.", name);
        KTAssign(controller->_window, window);
    }
    controller->_setNamedObjects(objects);
    KTWindow* window = controller->_window;
    // A controller the window already has stays, where adoptWindow would replace it.
    if (!window->getWindowController())
        window->setWindowController(controller);
    controller->_isControllingWindow = true;
    controller->_document = document;
    if (document)
        window->setClosesWindowControllerWhenPerformingClose(true);
    if (context)
        KTUIDLoader::propagateEditingContext(context, objects);
    // The same fallback as in adoptWindow, again before the geometry is set up.
    KTString* geometryName = window->getGeometryName();
    if (!geometryName || geometryName->getLength() == 0)
        window->setGeometryName(controller->getClassDescription()->getClassname());
    controller->getToolbar();
    controller->_addToolbarToWindow();
    window->setupGeometryFromPreferences();
    controller->postActivated();
    return controller;
}

KTViewController* KTViewController::createViewControllerWithName(KTString* name)
{
    return createViewControllerWithName(name, nullptr);
}

KTViewController* KTViewController::createViewControllerWithName(KTString* name, KTDictionary* objects)
{
    if (!objects)
        objects = KTDictionary::create();
    KTAssert(name);
    bool loaded = false;
    // The helper returns nothing, so the result comes out through the captured variable.
    withoutWrappedWindows([&] { loaded = KTUIDLoader::loadWithNameAndObjects(name, objects); });
    if (!loaded)
        raiseResource("%s not found.", name);
    KTObject* owner = objects->getObjectForKey(KTSTR("Files Owner"));
    if (!owner)
        raiseResource("%s: No file owner found.", name);
    auto* controller = KTCast<KTViewController>(owner);
    if (!controller)
        raiseResource("%s: Files owner is not a view controller.", name);
    // A definition for a view must hold a window too, since the view is built from the window's
    // contents.
    if (!controller->_window) {
        KTWindow* window = KTCast<KTWindow>(KTUIDLoader::findLoadedWindow(controller, objects));
        if (!window)
            raiseResource("%s: window not connected.", name);
        KTAssign(controller->_window, window);
    }
    controller->_setNamedObjects(objects);
    controller->takeViewFromLoadedWindow();
    KTReleaseAndClear(controller->_window);
    // Called after the view is taken, so an override finds _view set and _window already released.
    controller->didLoadUI();
    controller->postActivated();
    return controller;
}

//==============================================================================
// Keyboard navigation

void KTViewController::setFirstKeyboardNavigationTarget(KTView* view) { KTAssign(_firstKeyboardNavigationTarget, view); }
void KTViewController::setLastKeyboardNavigationTarget(KTView* view) { KTAssign(_lastKeyboardNavigationTarget, view); }

// Gives the first target itself if it takes keyboard navigation, otherwise the next valid target
// after it. Without a first target the answer is null; the last target is not looked at.
KTView* KTViewController::getFirstValidKeyboardNavigationTarget()
{
    KTView* first = _firstKeyboardNavigationTarget;
    if (!first)
        return nullptr;
    return first->isKeyboardNavigationEnabled() ? first : first->getNextValidKeyboardNavigationTarget();
}
