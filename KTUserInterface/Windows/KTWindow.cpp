// Top-level windows over the platform's windows: creation, the chain, key
// and main status, ordering and closing, title, size and place on the
// screen, remembered geometry, display, background and help tags.
#include "KTUserInterface/Windows/KTWindow.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"

#include <cmath>
#include <map>

// Ties each window object to a platform window, known by the handle _private and reached through
// the event loop whose serial number was stored at creation. Platform callbacks arrive with the
// object as their info pointer or with a handle that gWindowMap turns into the object. The root
// view does the drawing, holds the first responder and stores the geometry, while the window
// controller is asked or told about size, key status and closing. Showing, focusing and closing
// also go through the application object, which must exist for them. Content size is cached in
// _contentSize; position is read from the platform.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTWindow, KTResponder, KTWindow::setUpClassDescription)

// Main thread only.
static std::map<uint64_t, KTWindow*> gWindowMap;
// Ordered by when windows were added, not by stacking. orderFront and orderBack add a window once,
// and close removes it.
static KTList* gOpenWindows = nullptr;
static bool gCreatesWrappedWindowOnAwake = true;
// Windows keep a serial number instead of a loop pointer, so a loop that no longer exists yields
// null here rather than a dangling pointer. Most callers then skip the platform call.
static Platform::EventLoop* platformLoopOf(uint64_t serialNumber)
{
    KTEventLoop* loop = KTEventLoop::getEventLoopWithSerialNumber(serialNumber);
    return loop ? loop->getPlatformLoop() : nullptr;
}

static std::string utf8Of(KTString* string) { return KTDisplayTextForString(string); }

static void postWindowNotification(const char* name, KTWindow* window)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), window);
}


void KTWindow::setUpClassDescription(KTClassDescription* d)
{
    // Every set-up window has exactly one root view, which nothing takes away.
    KT_RELATIONSHIP_MEMBER(d, KTWindow, _rootView, "KTRootView", false)->setDestinationCardinality({1, 1});
    // The controller and the initial first responder are references: an
    // archive names them instead of carrying a copy, and a window read back
    // holds neither.
    KTRelationship* windowController = KT_RELATIONSHIP_MEMBER(d, KTWindow, _windowController, "KTViewController", false);
    windowController->setSourceOwnsDestination(false);
    windowController->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _contentSize);
    KTRelationship* initialFirstResponder = KT_RELATIONSHIP_MEMBER(d, KTWindow, _initialFirstResponder, "KTResponder", false);
    initialFirstResponder->setSourceOwnsDestination(false);
    initialFirstResponder->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _isWidthSizable);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _isHeightSizable);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _styleMask);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _closesWindowControllerWhenPerformingClose);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _minContentSize);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _title);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _cascadeWindows);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _localizationHint);
    KT_ATTRIBUTE_MEMBER(d, KTWindow, _propagatesChangesOnClose);
}

void KTWindow::initObject()
{
    KTResponder::initObject();
    _invalidRects = KTNewObject<KTStorage>();
    // Rectangles are stored by value: setNeedsDisplayRect passes the address of its own parameter,
    // which is gone once it returns.
    _invalidRects->setStoresElementsByReference(false);
    _invalidRects->setElementSize(sizeof(_KTRect));
    // Starts as an empty string, so createWrappedWindow has a title to hand to the platform before
    // anyone calls setTitle.
    _title = KTNewObject<KTString>();
}

void KTWindow::releaseObjects()
{
    // The root view is told first, while the responder chain is intact, and loses its window
    // pointer before its release, because others may still hold it. It is null by the time
    // disposeWrappedWindow runs, which therefore skips its own call to it.
    if (_rootView) {
        _rootView->responderHierarchyWillBeReleased();
        _rootView->setWindow(nullptr);
        KTReleaseAndClear(_rootView);
    }
    KTReleaseAndClear(_localizationHint);
    // The platform holds this object as a bare info pointer for its callbacks, so the platform
    // window has to go before the object does.
    if (_private)
        disposeWrappedWindow();
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_invalidRects);
    KTReleaseAndClear(_backgroundImage);
    KTReleaseAndClear(_backgroundTile);
    KTReleaseAndClear(_bufferImage);
    KTReleaseAndClear(_viewsNeedingDisplay);
    KTResponder::releaseObjects();
}

KTString* KTWindow::getObjectDescription()
{
    if (_windowController)
        return KTString::createWithFormat("%s of %s", KTResponder::getObjectDescription()->getCString(),
            _windowController->getObjectDescription()->getCString());
    KTString* title = _title && _title->getLength() > 0 ? _title : KTSTR("Untitled");
    return KTString::createWithFormat("Window (%@)", title);
}

//==============================================================================
// Creation

void KTWindow::initWithStyleMask(int mask)
{
    // One object wraps one platform window at a time; a second creation needs disposeWrappedWindow
    // first, which resets the handle to 0.
    KTAssert(_private == 0);
    // With the double-buffering bit removed, _setupRootView switches the root view's own buffering
    // off for windows created this way.
    _styleMask = mask & ~KTDoubleBufferedWindowMask;
    createWrappedWindow();
}

void KTWindow::setCreatesWrappedWindowOnAwake(bool flag) { gCreatesWrappedWindowOnAwake = flag; }

bool KTWindow::createsWrappedWindowOnAwake() { return gCreatesWrappedWindowOnAwake; }

// Translates the style mask, creates the platform window, connects the root view and only then
// installs the callbacks, so that the first draw request meets a complete window. Needs a current
// event loop.
void KTWindow::createWrappedWindow()
{
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    KTAssert(loop != 0);
    const int m = _styleMask;
    Platform::WindowStyle style;
    style.contentWidth = int(_contentSize.width);
    style.contentHeight = int(_contentSize.height);
    style.contentX = 200;
    style.contentY = 100;
    style.hasCollapseBox = (m & KTMiniaturizableWindowMask) != 0;
    style.hasCloseBox = (m & KTClosableWindowMask) != 0;
    style.hasZoomBox = (m & KTZoomableWindowMask) != 0;
    style.isResizable = _isWidthSizable || _isHeightSizable;
    style.kind = Platform::WindowStyle::Document;
    // The tests run from weak to strong, and a later one overrides the kind chosen before. The
    // progress panel's mask (panel, closable, floating) fails this test because of its close box
    // and then becomes Floating. A mask with both floating and borderless bits ends as Overlay
    // without boxes.
    if ((m & KTPanelWindowMask) && !(m & (KTMiniaturizableWindowMask | KTClosableWindowMask | KTZoomableWindowMask)))
        style.kind = Platform::WindowStyle::MovableModal;
    if (m & KTFloatingWindowMask) {
        style.kind = Platform::WindowStyle::Floating;
        style.hasCloseBox = style.hasCollapseBox = true;
    }
    if (m & (KTBorderlessWindowMask | KTPopUpWindowMask)) {
        style.kind = Platform::WindowStyle::Overlay;
        style.hasCloseBox = style.hasCollapseBox = style.hasZoomBox = style.isResizable = false;
    }
    if (m & KTPopUpWindowMask) {
        // Shadowed help windows only when the appearance wants shadows.
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        style.kind = appearance && appearance->wantsWindowShadows() ? Platform::WindowStyle::Help : Platform::WindowStyle::Overlay;
    }
    Platform::EventLoop* platform = loop->getPlatformLoop();
    _private = platform->createWindow(style);
    // The handle and the serial number must both be set before the root view is connected, since
    // updateGraphicsContext uses them to find the drawing target.
    _eventLoopSerialNumber = loop->getSerialNumber();
    // A root view may already be there, for example one read back from an archive; it is then
    // connected as it stands, keeping its subviews.
    if (_rootView)
        _setupRootView();
    else
        _makeRootView();
    if (!gWindowMap.count(_private))
        gWindowMap.emplace(_private, this);
    installWindowHandlers();
    platform->setWindowMinContentSize(_private, int(_minContentSize.width), int(_minContentSize.height));
    updateTitle();
}

// The root view hears of the removal while the platform window still exists. The map entry is
// erased only if it belongs to this object, and the handle is cleared last because the steps
// before need it.
void KTWindow::disposeWrappedWindow()
{
    KTAssert(_private);
    if (_rootView)
        _rootView->willRemoveFromWindow();
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->destroyWindow(_private);
    auto found = gWindowMap.find(_private);
    if (found != gWindowMap.end() && found->second == this)
        gWindowMap.erase(found);
    _private = 0;
}

void KTWindow::_makeRootView()
{
    KTAssert(_rootView == 0);
    _rootView = KTNewObject<KTRootView>();
    _rootView->setFrame(KTMakeRect(0, 0, _contentSize.width, _contentSize.height));
    _setupRootView();
}

void KTWindow::_setupRootView()
{
    KTAssert(_rootView);
    _rootView->setWindow(this);
    _rootView->setDoubleBufferingEnabled((_styleMask & KTDoubleBufferedWindowMask) != 0);
    updateGraphicsContext();
}

// The root view draws into the platform window's target; a headless window's
// target changes with the content size.
void KTWindow::updateGraphicsContext()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    if (!loop || !_rootView)
        return;
    // A real platform window takes precedence; a headless one offers an image surface instead.
    // With neither, the root view keeps the context it had.
    const Platform::EventLoop::DrawingTarget target = loop->getWindowDrawingTarget(_private);
    KTGrahicsContextPrivate context{};
    if (target.platformWindow)
        context.window = target.platformWindow;
    else if (target.surface)
        context.context = PlatformGraphicsContext::createForImageSurface(target.surface);
    else
        return;
    _rootView->setGraphicsContext(KTGraphicsContext::createWithGraphicsContextPrivate(context));
    // The surface context was created here, so the reference from its creation is given up here.
    // This relies on the KTGraphicsContext holding one of its own.
    if (context.context)
        context.context->release();
}

// The platform calls these from its own frames: each runs behind the event
// loop's barrier, so that nothing raised unwinds through them.
static void windowDrawContent(void* info)
{
    KTEventLoop::callFromPlatform([](void* window) { static_cast<KTWindow*>(window)->displayContent(); }, info);
}

static void windowBoundsChanging(int& width, int& height, void* info)
{
    // The barrier accepts a function without captures and one pointer, so the arguments travel in
    // a struct. Width and height stay references to the platform's variables, which lets
    // _constrainLiveResize answer by changing them.
    struct Call {
        KTWindow* window;
        int& width;
        int& height;
    } call{static_cast<KTWindow*>(info), width, height};
    KTEventLoop::callFromPlatform([](void* data) {
        auto* c = static_cast<Call*>(data);
        c->window->_constrainLiveResize(c->width, c->height);
    }, &call);
}

static void windowBoundsChanged(unsigned changes, void* info)
{
    std::pair<KTWindow*, unsigned> call(static_cast<KTWindow*>(info), changes);
    KTEventLoop::callFromPlatform([](void* data) {
        auto* c = static_cast<std::pair<KTWindow*, unsigned>*>(data);
        c->first->_boundsDidChange(c->second);
    }, &call);
}

static void windowCollapsedChanged(bool, void*)
{
    KTEventLoop::callFromPlatform([](void*) {
        // A collapsed window can no longer take input, so focus is chosen again among the visible,
        // uncollapsed windows; neither argument is needed for that.
        KTAutosetUserFocusWindow();
        KTEvent::didDispatchEvent(nullptr);
    }, nullptr);
}

static bool windowHelpTagContent(double x, double y, Platform::HelpTag& tag, void* info)
{
    KTString* text = nullptr;
    _KTRect hot = KTZeroRect;
    int side = 0;
    if (!static_cast<KTWindow*>(info)->_getHelpTagAtScreenPoint(KTMakePoint(float(x), float(y)), text, hot, side))
        return false;
    tag.text = utf8Of(text);
    tag.hotRect = Platform::ScreenRect{hot.x, hot.y, hot.width, hot.height};
    tag.side = side;
    return true;
}

void KTWindow::installWindowHandlers()
{
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    if (!loop)
        return;
    Platform::WindowHandlers handlers;
    handlers.drawContent = &windowDrawContent;
    handlers.boundsChanging = &windowBoundsChanging;
    handlers.boundsChanged = &windowBoundsChanged;
    handlers.collapsedChanged = &windowCollapsedChanged;
    handlers.helpTagContent = &windowHelpTagContent;
    // An unretained pointer: it stays valid because releaseObjects destroys the platform window
    // before the object goes away.
    handlers.info = this;
    loop->setWindowHandlers(_private, handlers);
}

// Null for a handle that belongs to no KTWindow, which callers use as a filter for foreign or
// already disposed windows.
KTWindow* KTWindow::getWindowForPrivate(uint64_t windowRef)
{
    auto found = gWindowMap.find(windowRef);
    return found == gWindowMap.end() ? nullptr : found->second;
}

KTList* KTWindow::getOpenWindows()
{
    if (!gOpenWindows)
        gOpenWindows = KTNewObject<KTList>();
    return gOpenWindows;
}

//==============================================================================
// The chain and the views

KTList* KTWindow::getSubresponders()
{
    return _rootView ? KTList::createWithObjects(_rootView, nullptr) : KTList::getEmptyList();
}

KTResponder* KTWindow::getSuperresponder() { return _windowController; }

void KTWindow::handleAction(KTAction* action)
{
    KTAssert(action != 0);
    KTString* name = action->getName();
    if (name->isEqualTo(KTSTR("KTMiniaturizeWindow"))) {
        if (!isMiniaturized())
            miniaturize();
        return;
    }
    // validateActionName reports this name as valid, and here it is consumed without effect, so it
    // is not passed on to KTResponder.
    if (name->isEqualTo(KTSTR("-9997")))
        return;
    KTResponder::handleAction(action);
}

bool KTWindow::validateActionName(KTString* name)
{
    KTAssert(name != 0);
    if (name->isEqualTo(KTSTR("KTMiniaturizeWindow")))
        return (_styleMask & KTMiniaturizableWindowMask) != 0;
    if (name->isEqualTo(KTSTR("-9997")))
        return true;
    return KTResponder::validateActionName(name);
}

bool KTWindow::hasNotPropagatedChanges() { return _rootView ? _rootView->hasNotPropagatedChanges() : false; }

// Without a root view there is nothing to propagate, which counts as success.
bool KTWindow::propergateNotPropagatedChanges() { return _rootView ? _rootView->propergateNotPropagatedChanges() : true; }

void KTWindow::addView(KTView* view)
{
    KTAssert(view != 0);
    KTAssert(_rootView != 0);
    _rootView->addSubview(view);
}

void KTWindow::addViewPositionedRelativeTo(KTView* aView, int orderingMode, KTView* otherView)
{
    KTAssert(aView != 0);
    KTAssert(_rootView != 0);
    _rootView->addViewPositionedRelativeTo(aView, orderingMode, otherView);
}

void KTWindow::removeView(KTView* view)
{
    KTAssert(view != 0);
    KTAssert(_rootView != 0);
    _rootView->removeSubview(view);
}

void KTWindow::removeAllViews()
{
    KTAssert(_rootView != 0);
    _rootView->removeAllSubviews();
}

// Yields the root view itself as the only element, not the views added with addView; those are its
// subviews.
KTList* KTWindow::getViews()
{
    return _rootView ? KTList::createWithObjects(_rootView, nullptr) : KTList::createWithObjects(nullptr);
}

// Takes a point in window coordinates and does not return null: where no subview is hit, the root
// view answers. _getHelpTagAtScreenPoint uses the result unchecked.
KTView* KTWindow::viewForMouseDownAtPoint(_KTPoint point)
{
    KTAssert(_rootView);
    KTView* view = _rootView->getSubviewForPoint(point);
    return view ? view : _rootView;
}

_KTPoint KTWindow::mouseDownLocationForView(KTView* view)
{
    // A null source view in transformPointFromView stands for window coordinates, in which
    // _mouseDownLocation is kept.
    return view ? view->transformPointFromView(_mouseDownLocation, nullptr) : _mouseDownLocation;
}

//==============================================================================
// First responder

KTResponder* KTWindow::getFirstResponder() { return _rootView ? _rootView->getFirstResponder() : nullptr; }

bool KTWindow::setFirstResponder(KTResponder* responder)
{
    KTAssert(_rootView);
    return _rootView->setFirstResponder(responder);
}

KTResponder* KTWindow::getDefaultFirstResponder()
{
    KTAssert(_rootView);
    return _rootView->getDefaultFirstResponder();
}

void KTWindow::setDefaultFirstResponder(KTResponder* responder)
{
    KTAssert(_rootView);
    _rootView->setDefaultFirstResponder(responder);
}

//==============================================================================
// Style and state

void KTWindow::setIsWidthSizable(bool flag)
{
    KTAssert(_private != 0);
    _isWidthSizable = flag;
    // The platform knows one resizable state for both directions. If only the width is sizable the
    // window still counts as resizable, and _constrainLiveResize holds the height.
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->setWindowResizable(_private, isSizable());
}

void KTWindow::setIsHeightSizable(bool flag)
{
    KTAssert(_private != 0);
    _isHeightSizable = flag;
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->setWindowResizable(_private, isSizable());
}

bool KTWindow::isVisible()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    return loop && loop->isWindowVisible(_private);
}

bool KTWindow::isMiniaturized()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    return loop && loop->isWindowCollapsed(_private);
}

void KTWindow::miniaturize()
{
    if (Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowCollapsed(_private, true);
}

void KTWindow::deminiaturize()
{
    if (Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowCollapsed(_private, false);
}

bool KTWindow::isModal()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->getModalWindow() == this;
}

bool KTWindow::isMainWindow()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->getMainWindow() == this;
}

bool KTWindow::isKeyWindow()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->getKeyWindow() == this;
}

void KTWindow::setLocalizationHint(KTString* hint) { KTAssign(_localizationHint, hint); }

//==============================================================================
// Key and main status

void KTWindow::becomeKeyWindow()
{
    if (_windowController)
        _windowController->windowDidBecomeKey();
    postWindowNotification("KTWindowDidBecomeKeyNotification", this);
}

void KTWindow::resignKeyWindow()
{
    KTResponder* first = getFirstResponder();
    // An open completion menu belongs to the text being edited, so it is closed before the first
    // responder may change and before anyone is told.
    if (auto* text = KTCast<KTTextView>(first)) {
        if (KTTextAutoCompleter* completer = text->getAutoCompleter())
            completer->closeMenuWindow();
    }
    // A first responder can only come from a root view, so _rootView needs no check here.
    // Responders that do not ask for it keep their status while the window is not key.
    if (first && first->resignsFirstResponderWhenResigningKeyWindow())
        _rootView->setFirstResponder(_rootView->getDefaultFirstResponder());
    if (_windowController)
        _windowController->windowWillResignKey();
    postWindowNotification("KTWindowDidResignKeyNotification", this);
}

void KTWindow::didBecomeMainWindow()
{
    if (_windowController)
        _windowController->windowDidBecomeMain();
    postWindowNotification("KTWindowDidBecomeMainNotification", this);
}

void KTWindow::wilResignMainWindow()
{
    if (_windowController)
        _windowController->windowWillResignMain();
    postWindowNotification("KTWindowDidResignMainNotification", this);
}

//==============================================================================
// Ordering and closing

void KTWindow::orderFront()
{
    KTAssert(_private != 0);
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    KTAssert(loop != 0);
    // Read before showWindow, after which the answer would be lost. Only a window coming up from
    // hidden is pushed onto the screen; one that is already visible stays where the user put it.
    const bool wasVisible = loop->isWindowVisible(_private);
    loop->showWindow(_private);
    KTList* open = getOpenWindows();
    if (!open->containsObjectIdenticalTo(this))
        open->addObject(this);
    // Makes this the application's key window by way of the handle, and asserts that an
    // application exists.
    KTSetUserFocusWindow(_private);
    if (!wasVisible)
        moveAndSizeToBeCompletelyVisibleInRect(getScreenVisibleBounds());
    if (_windowController)
        _windowController->windowDidBecomeKey();
    postWindowNotification("KTWindowDidBecomeKeyNotification", this);
    if (KTApplication* application = KTApplication::getApplication())
        application->updateWindowsMenu();
}

void KTWindow::orderBack()
{
    KTAssert(_private != 0);
    KTList* open = getOpenWindows();
    if (!open->containsObjectIdenticalTo(this))
        open->addObject(this);
    KTLog("KTWindow::orderBack() is not implemented for carbon.");
    if (KTApplication* application = KTApplication::getApplication())
        application->updateWindowsMenu();
}

// Hides the platform window instead of destroying it, so orderFront can show the same object
// again. The controller is called on both sides of the hiding, and observers hear of it after the
// window has left the open list.
void KTWindow::close()
{
    KTAssert(_private != 0);
    KTApplication* application = KTApplication::getApplication();
    KTAssert(KTApplication::getApplication() != 0);
    // Comes first, while the window is still shown and its views are in place to be recorded.
    storeGeometryInPreferences();
    // Lives until the pool drains, whoever releases it while it closes.
    retain();
    autorelease();
    // Takes the first responder away from an edited view before the controller's windowWillClose,
    // so an edit can end while everything still exists.
    if (getFirstResponder())
        _rootView->setFirstResponder(_rootView->getDefaultFirstResponder());
    if (_windowController)
        _windowController->windowWillClose();
    if (getOpenWindows()->containsObjectIdenticalTo(this))
        getOpenWindows()->removeObjectIdenticalTo(this);
    application->_windowWillClose(this);
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->hideWindow(_private);
    // Must follow hideWindow: the search takes the frontmost visible window and could otherwise
    // pick this one again.
    KTAutosetUserFocusWindow();
    if (_windowController)
        _windowController->windowDidClose();
    application->updateWindowsMenu();
    postWindowNotification("KTWindowDidCloseNotification", this);
}

// The closing path for user requests. When the window is set to close its controller, the
// controller may refuse through shouldClose, and if it agrees its own close takes over; otherwise
// the window closes directly. close() by itself asks nobody.
void KTWindow::performClose()
{
    if (_propagatesChangesOnClose && hasNotPropagatedChanges())
        propergateNotPropagatedChanges();
    if (_closesWindowControllerWhenPerformingClose && _windowController) {
        if (_windowController->shouldClose())
            _windowController->close();
        return;
    }
    close();
}

static KTList* windowsAround(KTWindow* window, bool above)
{
    KTList* result = KTList::createWithObjects(nullptr);
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return result;
    KTList* windows = application->getOpenWindows();
    const int index = windows->getIndexOfObjectIdenticalTo(window);
    if (index < 0)
        return result;
    // The application's list is read as running from front to back. For index 2 of 5 windows,
    // those above are 0 and 1, those below 3 and 4. A window that is not listed gets an empty
    // result.
    for (int i = above ? 0 : index + 1; i < (above ? index : windows->getCount()); ++i)
        result->addObject(windows->getObjectAtIndex(i));
    return result;
}

KTList* KTWindow::getWindowsAbove() { return windowsAround(this, true); }

KTList* KTWindow::getWindowsBelow() { return windowsAround(this, false); }

void KTWindow::applicationWillTerminate() { storeGeometryInPreferences(); }

//==============================================================================
// Title

void KTWindow::setTitle(KTString* title)
{
    // The pointer comparison also covers null against null, and equal text ends here without a
    // call to the platform.
    if (title == _title || (title && _title && title->isEqualTo(_title)))
        return;
    KTAssign(_title, title);
    updateTitle();
}

void KTWindow::updateTitle()
{
    // Before the platform window exists this does nothing; createWrappedWindow calls it again at
    // its end, so a title set early is not lost.
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    if (loop)
        loop->setWindowTitle(_private, utf8Of(_title));
}

void KTWindow::takeTitleFromFilePath(KTFilePath* path)
{
    // Without a path the window gets the localized default title.
    KTString* title = path ? path->getLastPathComponent()
                           : KTLocale::getUserLocalizedString(KTSTR("Untitled"), KTSTR("Default Window Title"));
    setTitle(title);
    // No proxy icon on this platform.
    if (_windowController && _windowController->getDocument())
        _windowController->getDocument()->reflectSaveState();
    documentSaveStateChanged();
}

void KTWindow::documentSaveStateChanged()
{
    KTDocument* document = _windowController ? _windowController->getDocument() : nullptr;
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    if (document && loop)
        loop->setWindowModified(_private, document->hasChanges());
}

void KTWindow::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    // The window's own hint replaces the one passed in, for its title and for all views below,
    // since the replaced value is handed on to the root view.
    if (_localizationHint)
        hint = _localizationHint;
    if (_title && locale) {
        KTString* localized = locale->getLocalizedString(_title, hint);
        if (localized && !localized->isEqualTo(_title))
            setTitle(localized);
    }
    if (_rootView)
        _rootView->localizeWithLocal(locale, hint);
}

//==============================================================================
// Size

void KTWindow::setContentSize(_KTSize newSize)
{
    KTAssert(newSize.width > 0);
    KTAssert(newSize.height > 0);
    const _KTSize oldSize = _contentSize;
    // The controller may change the size before it is compared. If it answers with the current
    // size, the request ends here without touching the platform or the views.
    if (_windowController)
        newSize = _windowController->windowWillSizeContentTo(newSize);
    if (newSize.width == oldSize.width && newSize.height == oldSize.height)
        return;
    if (Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowContentSize(_private, int(newSize.width), int(newSize.height));
    // Has to be stored before adjustViews, which ignores its arguments and lays out the root view
    // from this member. Images made for the old size are dropped before the redraw.
    _contentSize = newSize;
    releaseSizeDependentImages();
    adjustViews(oldSize, newSize);
    displayContent();
}

void KTWindow::_editContentSize(_KTSize size)
{
    willSetValueForKey(KTValue::createWithSize(size), KTSTR("contentSize"));
    setContentSize(size);
}

void KTWindow::setMinContentSize(_KTSize size)
{
    _minContentSize = size;
    if (Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowMinContentSize(_private, int(size.width), int(size.height));
    // Only the side that falls short grows: content of 300 x 200 with a minimum of 400 x 100
    // becomes 400 x 200. The change runs through setContentSize, so the controller still has its
    // say.
    if (_contentSize.width < size.width || _contentSize.height < size.height)
        setContentSize(KTMakeSize(std::max(_contentSize.width, size.width), std::max(_contentSize.height, size.height)));
}

void KTWindow::setMaxContentSize(_KTSize size)
{
    _maxContentSize = size;
    // The mirror case: content of 500 x 300 with a maximum of 400 x 400 shrinks to 400 x 300.
    if (_contentSize.width > size.width || _contentSize.height > size.height)
        setContentSize(KTMakeSize(std::min(_contentSize.width, size.width), std::min(_contentSize.height, size.height)));
}

void KTWindow::adjustViews(_KTSize, _KTSize)
{
    if (_rootView)
        _rootView->setFrame(KTMakeRect(0, 0, _contentSize.width, _contentSize.height));
    updateGraphicsContext();
}

//==============================================================================
// Position

_KTPoint KTWindow::getWindowLocation()
{
    KTAssert(_private);
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    KTAssert(loop);
    const Platform::ScreenRect content = loop->getWindowContentRect(_private);
    return KTMakePoint(float(content.x), float(content.y));
}

_KTSize KTWindow::getWindowSize()
{
    KTAssert(_private);
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    KTAssert(loop);
    const Platform::ScreenRect content = loop->getWindowContentRect(_private);
    return KTMakeSize(float(content.width), float(content.height));
}

// The frame is the content area in screen coordinates, without title bar and borders; the
// rectangle that includes them is called the structure. It is read from the platform, not from
// _contentSize.
_KTRect KTWindow::getFrame()
{
    const _KTPoint location = getWindowLocation();
    const _KTSize size = getWindowSize();
    return KTMakeRect(location.x, location.y, size.width, size.height);
}

void KTWindow::setFrame(_KTRect frame)
{
    // Sized before it is moved. The controller may alter the size, but the position is applied as
    // given, with fractions cut off: 10.7 becomes 10.
    setContentSize(KTMakeSize(frame.width, frame.height));
    moveTo(KTMakePoint(frame.x, frame.y));
}

void KTWindow::moveTo(_KTPoint point)
{
    KTAssert(_private);
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->moveWindowContentTo(_private, int(point.x), int(point.y));
}

void KTWindow::moveBy(float dx, float dy)
{
    const _KTPoint location = getWindowLocation();
    moveTo(KTMakePoint(location.x + dx, location.y + dy));
}

void KTWindow::center()
{
    KTAssert(_private);
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->centerWindow(_private);
}

_KTPoint KTWindow::transformPointToScreen(_KTPoint point)
{
    const _KTPoint location = getWindowLocation();
    // With the content at (200, 100), the window point (10, 20) is the screen point (210, 120).
    // transformPointFromScreen is the exact reverse.
    return KTMakePoint(point.x + location.x, point.y + location.y);
}

_KTPoint KTWindow::transformPointFromScreen(_KTPoint point)
{
    const _KTPoint location = getWindowLocation();
    return KTMakePoint(point.x - location.x, point.y - location.y);
}

_KTSize KTWindow::getScreenSize()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    Platform::ScreenRect whole, usable;
    if (!loop || !loop->getScreenBounds(_private, whole, usable)) {
        KTLog("Cannot get screen's rect. (%i)", -1);
        return KTMakeSize(640, 400);
    }
    return KTMakeSize(float(whole.width), float(whole.height));
}

// The usable part of the screen, as opposed to the whole one in getScreenSize. There is no
// fallback size here: a missing window, loop or screen fails the assertion.
_KTRect KTWindow::getScreenVisibleBounds()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    Platform::ScreenRect whole, usable;
    const int err = loop && loop->getScreenBounds(_private, whole, usable) ? 0 : -1;
    KTAssert(err == 0);
    return KTMakeRect(float(usable.x), float(usable.y), float(usable.width), float(usable.height));
}

void KTWindow::arrangeWindowOnScreen(_KTRect rect)
{
    if (!_cascadeWindows) {
        setFrame(rect);
        return;
    }
    const _KTRect visible = getScreenVisibleBounds();
    KTApplication* application = KTApplication::getApplication();
    float column = 0;
    for (;;) {
        // Only a window with this very frame counts as a collision; overlapping ones do not.
        // Without an application nothing can collide and the loop ends at once.
        KTWindow* other = application ? application->getOpenWindowWithFrame(rect) : nullptr;
        if (!other || other == this)
            break;
        rect.x += 22;
        rect.y += 22;
        // Tests the outer rectangle, so the title bar and borders have to fit as well. From a
        // taken (100, 100) the next try is (122, 122). On leaving the visible area the cascade
        // restarts at (0, 44), the next time at (22, 44), so that it does not repeat the same
        // diagonal.
        if (!KTContainsRect(visible, KTWindowGetStructureRectForFrameRect(this, rect))) {
            rect.x = column;
            rect.y = 44;
            column += 22;
        }
    }
    setFrame(rect);
}

void KTWindow::moveAndSizeToBeCompletelyVisibleInRect(_KTRect r)
{
    const _KTRect frame = getFrame();
    // Works on the outer rectangle, so that title bar and borders end up on the screen too, and
    // converts back to a content frame at the end.
    _KTRect s = KTWindowGetStructureRectForFrameRect(this, frame);
    if (s.x + s.width - 1 > r.x + r.width - 1)
        s.x = r.x + r.width - 1 - s.width;
    if (s.y + s.height - 1 > r.y + r.height - 1)
        s.y = r.y + r.height - 1 - s.height;
    // Comes after the right and bottom corrections so that the top left corner wins when the
    // window is too large. In an area of 1000 x 800 at (0, 0), an outer rectangle of 300 x 900 at
    // (900, -10) moves to (699, -101), then to (699, 0), and its height is cut to 800.
    s.x = std::max(r.x, s.x);
    s.y = std::max(r.y, s.y);
    s.width = std::min(r.width, s.width);
    s.height = std::min(r.height, s.height);
    const _KTRect f = KTWindowGetFrameRectForStructureRect(this, s);
    if (!KTEqualRects(f, frame))
        setFrame(f);
}

void KTWindow::moveAndSizeToBeCompletelyVisible() { moveAndSizeToBeCompletelyVisibleInRect(getScreenVisibleBounds()); }

void KTWindow::setupGeometryFromPreferences()
{
    if (_rootView)
        _rootView->setupGeometryFromPreferences();
    // The root view restores the remembered frame first; this then steps the window aside if
    // cascading is on and another window already has that frame.
    arrangeWindowOnScreen(getFrame());
}

void KTWindow::setGeometryName(KTString* name)
{
    if (_rootView)
        _rootView->setGeometryName(name);
}

KTString* KTWindow::getGeometryName() { return _rootView ? _rootView->getGeometryName() : nullptr; }

void KTWindow::storeGeometryInPreferences()
{
    if (_rootView)
        _rootView->storeGeometryInPreferences();
}

void KTWindow::_constrainLiveResize(int& width, int& height)
{
    if (_windowController) {
        const _KTSize answer = _windowController->windowWillSizeContentTo(KTMakeSize(float(width), float(height)));
        if (answer.width != float(width) || answer.height != float(height)) {
            width = int(answer.width);
            height = int(answer.height);
        }
    }
    // Applied after the controller's answer, so a direction that is not sizable stays fixed
    // whatever the controller says. A proposed width of 500 goes back to 300 if the content is 300
    // wide.
    if (!_isWidthSizable)
        width = int(_contentSize.width);
    if (!_isHeightSizable)
        height = int(_contentSize.height);
}

void KTWindow::_boundsDidChange(unsigned changes)
{
    if (!_private)
        return;
    if (changes & (Platform::BoundsUserResize | Platform::BoundsZoom)) {
        // Kept because setContentSize overwrites the member, and the growth test below needs the
        // size from before.
        const _KTSize old = _contentSize;
        const _KTSize size = getWindowSize();
        // A miniaturized window keeps its content size, so the views are not laid out for its
        // collapsed state.
        if (!isMiniaturized())
            setContentSize(size);
        if ((changes & Platform::BoundsUserResize) && (size.width > old.width || size.height > old.height))
            displayContent();
        KTEvent::didDispatchEvent(nullptr);
        if (_windowController)
            _windowController->windowDidSize();
        // A resize that also moves the origin, such as dragging the left edge, is reported to the
        // controller only as windowDidSize.
        return;
    }
    if ((changes & Platform::BoundsOriginChanged) && _windowController)
        _windowController->windowDidMove();
}

//==============================================================================
// Display

void KTWindow::displayContent()
{
    if (_rootView && isVisible())
        _rootView->displayRect(KTMakeRect(0, 0, _contentSize.width, _contentSize.height));
}

void KTWindow::displayContentRect(_KTRect rect)
{
    if (_rootView)
        _rootView->displayRect(rect);
}

void KTWindow::displayContentIfNeeded()
{
    if (_viewsNeedingDisplay && _viewsNeedingDisplay->getCount() > 0) {
        // The list is taken over before drawing. A view that asks for display while being drawn
        // lands in a fresh list for the next call, so this loop cannot grow without end. The
        // adopted reference frees the old list when the block is left.
        KTRef<KTList> views = KTRef<KTList>::adopt(_viewsNeedingDisplay);
        _viewsNeedingDisplay = nullptr;
        for (int i = 0; i < views->getCount(); ++i) {
            auto* view = static_cast<KTView*>(views->getObjectAtIndex(i));
            // A view that left this window meanwhile is not drawn here.
            if (_rootView && view->getRootView() == _rootView)
                view->displayIfNeeded();
        }
    }
    if (_rootView)
        _rootView->displayIfNeeded();
}

void KTWindow::setNeedsDisplayRect(_KTRect rect)
{
    // Empty rectangles are refused, and so setNeedsDisplay must not be called while either side of
    // the content size is zero.
    KTAssert(rect.width > 0);
    KTAssert(rect.height > 0);
    KTAssert(_invalidRects);
    _invalidRects->addElement(&rect);
    _needsDisplay = true;
}

void KTWindow::setNeedsDisplay() { setNeedsDisplayRect(KTMakeRect(0, 0, _contentSize.width, _contentSize.height)); }

void KTWindow::viewWillNeedDisplay(KTView* view)
{
    _needsDisplay = true;
    // The root view is left out because displayContentIfNeeded asks it in any case. Other views
    // are noted once, however often they report.
    if (!view || view == static_cast<KTView*>(_rootView))
        return;
    if (!_viewsNeedingDisplay)
        _viewsNeedingDisplay = KTNewObject<KTList>();
    if (!_viewsNeedingDisplay->containsObjectIdenticalTo(view))
        _viewsNeedingDisplay->addObject(view);
}

void KTWindow::displayScreenRect(_KTRect screenRect)
{
    KTList* windows = getOpenWindows();
    for (int i = 0; i < windows->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        if (!window->_private || !window->_rootView)
            continue;
        const _KTRect frame = window->getFrame();
        if (KTIntersectsRect(frame, screenRect))
            window->_rootView->displayRect(
                KTMakeRect(screenRect.x - frame.x, screenRect.y - frame.y, screenRect.width, screenRect.height));
    }
}

void KTWindow::_drawBackgroundRect(_KTRect rect)
{
    KTAssert(rect.width > 0);
    KTAssert(rect.height > 0);
    _drawBackgroundRectForView(rect, nullptr);
}

// Draws the background as the window sees it, so that an image runs on unbroken behind the views.
// For a view at (20, 30) the context shifts by (-20, -30) and the rect (0, 0, 10, 10) becomes (20,
// 30, 10, 10), which is the same place on screen but the matching part of the image.
void KTWindow::_drawBackgroundRectForView(_KTRect rect, KTView* view)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    _KTPoint origin = KTZeroPoint;
    if (view) {
        const _KTRect frame = view->getFrame();
        origin = KTMakePoint(frame.x, frame.y);
        context->translateByPoint(KTMakePoint(-origin.x, -origin.y));
        rect.x += origin.x;
        rect.y += origin.y;
    }
    // The tiled image is built on first use, and an image that is already there takes precedence
    // over the tile.
    if (_backgroundTile && !_backgroundImage)
        _calcBackgroundImageFromTile();
    context->eraseRect(rect);
    if (_backgroundImage)
        _backgroundImage->compositeRectAtPoint(rect, KTMakePoint(rect.x, rect.y), 1);
    // Undoes the shift from above, so that the view's own drawing afterwards starts from its usual
    // origin.
    if (view)
        context->translateByPoint(origin);
}

bool KTWindow::_getHelpTagAtScreenPoint(_KTPoint screenPoint, KTString*& text, _KTRect& hotRect, int& side)
{
    if (!KTView::areToolTipsEnabled() || !_rootView || !_private)
        return false;
    const _KTPoint location = getWindowLocation();
    const _KTPoint point = KTMakePoint(screenPoint.x - location.x, screenPoint.y - location.y);
    KTView* view = viewForMouseDownAtPoint(point);
    const _KTPoint inView = view->transformPointFromView(point, nullptr);
    text = view->getToolTipForPoint(inView);
    // A view without a tip at this point ends the search; its superviews are not asked.
    if (!text)
        return false;
    hotRect = view->getToolTipRectForPoint(inView);
    const _KTPoint origin = view->transformPointToScreen(KTZeroPoint);
    // The tip rectangle arrives in view coordinates, while the platform expects it on the screen,
    // so the view's origin on the screen is added.
    hotRect.x += origin.x;
    hotRect.y += origin.y;
    const KTToolTipLocation tipLocation = view->getToolTipLocation();
    side = KTRootView::getHelpTagSideForLocation(tipLocation);
    if (tipLocation == 1)
        text = KTString::createWithFormat("%@:", text);
    return true;
}

//==============================================================================
// The outer frame

_KTRect KTWindowGetStructureRectForFrameRect(KTWindow* window, _KTRect frame)
{
    KTAssert(window != 0);
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    const int err = loop && window->getPrivate() ? 0 : -1;
    KTAssert(err == 0);
    const Platform::ScreenRect s = loop->getPlatformLoop()->getWindowOuterRect(window->getPrivate());
    const Platform::ScreenRect c = loop->getPlatformLoop()->getWindowContentRect(window->getPrivate());
    return KTMakeRect(frame.x + float(s.x - c.x), frame.y + float(s.y - c.y), frame.width + float(s.width - c.width),
        frame.height + float(s.height - c.height));
}

// The exact reverse: it subtracts the same differences, so converting there and back returns the
// frame that was put in, as long as the borders do not change in between.
_KTRect KTWindowGetFrameRectForStructureRect(KTWindow* window, _KTRect structure)
{
    KTAssert(window != 0);
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    const int err = loop && window->getPrivate() ? 0 : -1;
    KTAssert(err == 0);
    const Platform::ScreenRect s = loop->getPlatformLoop()->getWindowOuterRect(window->getPrivate());
    const Platform::ScreenRect c = loop->getPlatformLoop()->getWindowContentRect(window->getPrivate());
    return KTMakeRect(structure.x - float(s.x - c.x), structure.y - float(s.y - c.y),
        structure.width - float(s.width - c.width), structure.height - float(s.height - c.height));
}

//==============================================================================
// Focus

void KTSetUserFocusWindow(uint64_t windowRef)
{
    // Handles without a KTWindow are ignored before the application is required, so foreign
    // windows do no harm even when there is no application.
    if (!KTWindow::getWindowForPrivate(windowRef))
        return;
    KTApplication* application = KTApplication::getApplication();
    KTAssert(KTApplication::getApplication() != 0);
    application->_setKeyWindow(KTWindow::getWindowForPrivate(windowRef));
}

void KTAutosetUserFocusWindow()
{
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (!loop)
        return;
    Platform::EventLoop* platform = loop->getPlatformLoop();
    // The first match from the front wins and becomes key. If no window qualifies, the key window
    // stays as it was.
    for (uint64_t window : platform->getWindowsFrontToBack())
        if (platform->isWindowVisible(window) && !platform->isWindowCollapsed(window) && KTWindow::getWindowForPrivate(window)) {
            KTSetUserFocusWindow(window);
            return;
        }
}

void KTWindowPlatformFocusChanged(uint64_t windowRef, bool hasFocus)
{
    // Losing focus changes nothing here; the key window is replaced only when another one gains
    // focus. The check for an application avoids the assertion in KTSetUserFocusWindow.
    if (hasFocus && KTApplication::getApplication())
        KTSetUserFocusWindow(windowRef);
}

void KTWindowPlatformCloseRequested(uint64_t windowRef)
{
    // Uses performClose rather than close, so that pending changes are propagated and the
    // controller can refuse. A request for a window that is already gone is dropped.
    if (KTWindow* window = KTWindow::getWindowForPrivate(windowRef))
        window->performClose();
}
