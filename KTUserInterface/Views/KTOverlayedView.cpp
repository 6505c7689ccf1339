// The overlayed view and its overlay window.
#include "KTUserInterface/Views/KTOverlayedView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <cmath>
#include <vector>

// Keeps a separate overlay window over the place of a view. Joining a root view opens the overlay
// and leaving it closes the overlay; in between, events of the host window and of the overlay
// arrive through two handlers and are turned into show, hide, front, back and close. _overlay and
// _server are set by open and cleared by closeOverlay, and most methods do nothing without an
// overlay. gLast links the views: bringing one overlay in front sends the previous one back.
KT_IMPLEMENT_CLASS(KTOverlayedView, KTView)

namespace {

// Not retained: cleared when that view goes back or away.
KTOverlayedView* gLast = nullptr;

// The overlay windows of the current loop: GTK over a display, the fake
// window server otherwise.
Platform::OverlayWindows* currentOverlayWindows()
{
    // Without an event loop the headless windows are used too, so an overlay can be opened there
    // without a display. Null is returned only for a platform loop that is not the GTK one.
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (!loop || loop->getHeadlessLoop())
        return &Platform::HeadlessOverlayWindows::shared();
    auto* gtkLoop = dynamic_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    if (!gtkLoop)
        return nullptr;
    // One per display loop, never destroyed: a loop that ends takes its
    // windows with it, and nothing may touch them again at exit.
    static uint64_t madeForLoop = 0;
    static std::vector<Platform::GtkOverlayWindows*>* const all = new std::vector<Platform::GtkOverlayWindows*>;
    // The serial number identifies the loop. A second call in the same loop returns the last
    // entry; a new loop gets a new entry, and the older ones stay in the vector untouched.
    if (madeForLoop != loop->getSerialNumber() || all->empty()) {
        all->push_back(new Platform::GtkOverlayWindows(*gtkLoop));
        madeForLoop = loop->getSerialNumber();
    }
    return all->back();
}

// Carries the two handler arguments through the single data pointer of callFromPlatform. It lives
// on the handler's stack, so it is valid only until that call returns.
struct HostCall {
    Platform::HostWindowEvent event;
    KTOverlayedView* view;
};

struct OverlayCall {
    Platform::OverlayWindowEvent event;
    KTOverlayedView* view;
};

// Both run behind the event loop's barrier: nothing unwinds into the platform.
void hostWindowHandler(Platform::HostWindowEvent event, void* info)
{
    HostCall call{event, static_cast<KTOverlayedView*>(info)};
    KTEventLoop::callFromPlatform(
        [](void* data) {
            auto* record = static_cast<HostCall*>(data);
            // Handling the event may close the overlay, and the delegate may then let go of the
            // view. This reference keeps the view valid until the event is done.
            KTRef<KTOverlayedView> keep = KTRef<KTOverlayedView>::retain(record->view);
            KTOverlayedView::viewEvent(record->event, record->view);
        },
        &call);
}

void overlayWindowHandler(Platform::OverlayWindowEvent event, void* info)
{
    OverlayCall call{event, static_cast<KTOverlayedView*>(info)};
    KTEventLoop::callFromPlatform(
        [](void* data) {
            auto* record = static_cast<OverlayCall*>(data);
            KTRef<KTOverlayedView> keep = KTRef<KTOverlayedView>::retain(record->view);
            KTOverlayedView::overlayEvent(record->event, record->view);
        },
        &call);
}

} // namespace

void KTOverlayedView::releaseObjects()
{
    // No retain here: the view is being deallocated.
    closeOverlay();
    if (gLast == this)
        gLast = nullptr;
    KTReleaseAndClear(_delegate);
    KTView::releaseObjects();
}

void KTOverlayedView::setDelegate(KTOverlayedViewDelegate* delegate)
{
    // The delegate is stored as a KTObject, the type KTAssign and KTReleaseAndClear are used with
    // here. A delegate that is not a KTObject is stored as null and hears nothing.
    KTObject* object = delegate ? dynamic_cast<KTObject*>(delegate) : nullptr;
    KTAssign(_delegate, object);
}

KTOverlayedViewDelegate* KTOverlayedView::getDelegate()
{
    return _delegate ? dynamic_cast<KTOverlayedViewDelegate*>(_delegate) : nullptr;
}

KTOverlayedView* KTOverlayedView::getLast() { return gLast; }

uint64_t KTOverlayedView::getNativeWindow() const { return _overlay && _server ? _server->getNativeWindow(_overlay) : 0; }

KTWindow* KTOverlayedView::getHostWindow()
{
    KTRootView* root = getRootView();
    return root ? root->getWindow() : nullptr;
}

//==============================================================================
// Opening and closing

void KTOverlayedView::wasAddedToRootView()
{
    KTView::wasAddedToRootView();
    open();
}

void KTOverlayedView::willRemoveFromRootView()
{
    // Closes before the base class runs, while the host window can still be reached for the
    // delegate.
    close();
    KTView::willRemoveFromRootView();
}

void KTOverlayedView::open()
{
    KTRootView* root = getRootView();
    const uint64_t host = root ? root->getWindowPrivate() : 0;
    // An open overlay is left as it is, so calling open twice makes no second window. Without a
    // native host window nothing happens.
    if (_overlay || !host)
        return;
    // Kept until closeOverlay, so that the overlay is destroyed by the same server that made it,
    // even if the current loop has changed.
    _server = currentOverlayWindows();
    KTAssertNoErr(_server ? Platform::OverlayNoError : Platform::OverlayCannotCreateError);

    // The view's own origin on the screen: its place, whatever its superview.
    const _KTPoint origin = transformPointToScreen(KTMakePoint(0, 0));
    // Positions and sizes are cut to whole numbers separately: an origin of 10.7 and a width of
    // 300.5 give left 10, right 310 and a width of 300.
    const int left = int(origin.x);
    const int top = int(origin.y);
    const _KTRect frame = getFrame();
    const int right = left + int(frame.width);
    const int bottom = top + int(frame.height);
    KTAssertNoErr(_server->createOverlay(host, Platform::ScreenRect{double(left), double(top), double(right - left), double(bottom - top)},
        _compositingAttribute, _overlay));

    // The delegate may close the overlay or drop the view during the call. The reference protects
    // the view, and the test of _overlay afterwards stops the rest when the overlay is gone and
    // _server is null.
    KTRef<KTOverlayedView> keep = KTRef<KTOverlayedView>::retain(this);
    if (KTOverlayedViewDelegate* delegate = getDelegate())
        delegate->overlayedViewOverlayIsOpen(this);
    if (!_overlay)
        return;

    // The delegate may have given the view the size its content took.
    const _KTRect placed = getFrame();
    // Only the size is taken from the view again; the position is the one the server reports for
    // the overlay.
    Platform::ScreenRect content = _server->getContentRect(_overlay);
    content.width = double(int(placed.width));
    content.height = double(int(placed.height));
    _server->setContentRect(_overlay, content);
    _server->setStacking(_overlay, Platform::OverlayStacking::InFront);
    _overlaySize = KTMakeSize(float(content.width), float(content.height));

    // The handlers are installed after the delegate call and the first sizing, so those steps do
    // not come back as events. Both receive a plain pointer to this view, which is why
    // closeOverlay must remove them.
    KTAssertNoErr(_server->installHostHandler(host, &hostWindowHandler, this, _hostHandler));
    KTAssertNoErr(_server->installOverlayHandler(_overlay, &overlayWindowHandler, this, _overlayHandler));

    _server->showOverlay(_overlay);
    _isInFront = true;
    // Opening brings this overlay in front: the one there before goes back,
    // so that only one overlay at a time stays above the other windows.
    if (gLast && gLast != this)
        gLast->back();
    gLast = this;
}

// A no-op when nothing was opened. Deallocation uses closeOverlay directly, because a view being
// deallocated must not be retained.
void KTOverlayedView::close()
{
    if (!_server)
        return;
    // The delegate may let go of the view while it is told.
    KTRef<KTOverlayedView> keep = KTRef<KTOverlayedView>::retain(this);
    closeOverlay();
}

void KTOverlayedView::closeOverlay()
{
    if (!_server)
        return;
    // The delegate is told first, while the overlay still exists and getNativeWindow still
    // answers.
    if (_overlay)
        if (KTOverlayedViewDelegate* delegate = getDelegate())
            delegate->overlayedViewOverlayWillClose(this);
    // Handlers go before the window they watch, so destroying the overlay cannot call back into
    // this view. _server is needed for each of these steps and is cleared after them.
    if (_overlayHandler) {
        _server->removeHandler(_overlayHandler);
        _overlayHandler = 0;
    }
    if (_hostHandler) {
        _server->removeHandler(_hostHandler);
        _hostHandler = 0;
    }
    if (_overlay) {
        _server->destroyOverlay(_overlay);
        _overlay = 0;
    }
    _server = nullptr;
    _isInFront = false;
    if (gLast == this)
        gLast = nullptr;
}

//==============================================================================
// Place, visibility and stacking

void KTOverlayedView::place()
{
    if (!_overlay)
        return;
    const _KTPoint origin = transformPointToScreen(KTMakePoint(0, 0));
    const int left = int(origin.x);
    const int top = int(origin.y);
    const int right = int(float(left) + _overlaySize.width);
    const int bottom = int(float(top) + _overlaySize.height);
    _server->setContentRect(_overlay, Platform::ScreenRect{double(left), double(top), double(right - left), double(bottom - top)});
}

void KTOverlayedView::show()
{
    if (!_overlay)
        return;
    // The view may have moved while the overlay was hidden, so the overlay is placed before it is
    // shown.
    place();
    _server->showOverlay(_overlay);
}

void KTOverlayedView::hide()
{
    if (_overlay)
        _server->hideOverlay(_overlay);
}

void KTOverlayedView::front()
{
    // Both conditions are needed: back clears gLast even when it could not change the stacking,
    // and such an overlay must be able to come in front again.
    if (!_overlay || (_isInFront && gLast == this))
        return;
    // back sets gLast to null, so the assignment below must follow it.
    if (gLast && gLast != this)
        gLast->back();
    gLast = this;
    _server->setStacking(_overlay, Platform::OverlayStacking::InFront);
    _isInFront = true;
    KTApplication* application = KTApplication::getApplication();
    if (KTWindow* window = getHostWindow(); window && application)
        application->_setKeyWindow(window);
}

void KTOverlayedView::back()
{
    // Going back means directly above the host window, not behind it. Without a host window the
    // stacking and _isInFront stay as they are, but gLast is cleared all the same.
    if (_isInFront && _overlay && getHostWindow()) {
        _server->setStacking(_overlay, Platform::OverlayStacking::AboveHost);
        _isInFront = false;
    }
    if (gLast == this)
        gLast = nullptr;
}

void KTOverlayedView::setOverlaySize(_KTSize size)
{
    // The delegate gets the change, not the new size, so it must be told before _overlaySize is
    // replaced. Going from 300 × 200 to 320 × 180 reports 20 and -20.
    if (KTOverlayedViewDelegate* delegate = getDelegate())
        delegate->overlayedViewOverlayResized(this, size.width - _overlaySize.width, size.height - _overlaySize.height);
    _overlaySize = size;
    if (_overlay)
        show();
}

//==============================================================================
// Events

void KTOverlayedView::viewEvent(Platform::HostWindowEvent kind, KTOverlayedView* view)
{
    using Event = Platform::HostWindowEvent;
    switch (kind) {
    case Event::Activated: view->front(); break;
    case Event::Deactivated: view->back(); break;
    case Event::Shown:
    case Event::BoundsChanging:
    case Event::BoundsChanged:
    case Event::Expanded: view->show(); break;
    case Event::Hidden:
    case Event::Collapsed: view->hide(); break;
    case Event::Close: view->close(); break;
    }
}

void KTOverlayedView::overlayEvent(Platform::OverlayWindowEvent kind, KTOverlayedView* view)
{
    using Event = Platform::OverlayWindowEvent;
    switch (kind) {
    case Event::Activated:
    case Event::FocusAcquired:
        // Activation and focus can both arrive for one click; the second finds the overlay in
        // front and stops. A click activation skips this test and always raises the host too.
        if (view->_isInFront)
            break;
        [[fallthrough]];
    case Event::ClickActivation:
        view->front();
        if (KTWindow* host = view->getHostWindow())
            host->orderFront();
        break;
    case Event::BoundsChanged: {
        if (!view->_overlay)
            break;
        const Platform::ScreenRect content = view->_server->getContentRect(view->_overlay);
        const float width = float(content.width);
        const float height = float(content.height);
        // A pure move ends here. This also ends the circle: show sets the content rectangle again,
        // and a resulting event with an unchanged size goes no further.
        if (width == view->_overlaySize.width && height == view->_overlaySize.height)
            break;
        // Told before _overlaySize is updated, so the differences are measured against the old
        // size, as in setOverlaySize.
        if (KTOverlayedViewDelegate* delegate = view->getDelegate())
            delegate->overlayedViewOverlayResized(view, width - view->_overlaySize.width, height - view->_overlaySize.height);
        view->_overlaySize = KTMakeSize(width, height);
        view->show();
        break;
    }
    }
}
