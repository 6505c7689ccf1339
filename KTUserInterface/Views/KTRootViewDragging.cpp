// Drag and drop at the root view: the platform's drag tracking and drop calls
// of a window turned into the dragging callbacks of the view under the
// pointer, and drags that views start.
#include "KTUserInterface/Views/KTRootView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformDrags.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <memory>
#include <vector>

namespace {

// Not retained: the view that entered last and has not been told it left.
KTResponder* gCurrentDragDestination = nullptr;

// The platform's drags of the window's loop: GTK over a display, the
// scripted ones otherwise.
Platform::Drags* dragsOfLoop(uint64_t serialNumber)
{
    // With serial number 0 the current loop is taken. When no loop is found, or the loop is
    // headless, the answer is the shared scripted drags; null comes back only for a platform loop
    // of some other kind, so callers must test for it.
    KTEventLoop* loop = serialNumber ? KTEventLoop::getEventLoopWithSerialNumber(serialNumber) : KTEventLoop::getCurrentEventLoop();
    if (!loop || loop->getHeadlessLoop())
        return &Platform::HeadlessDrags::shared();
    auto* gtkLoop = dynamic_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    if (!gtkLoop)
        return nullptr;
    // One per display loop, never destroyed: when a loop ends, its windows'
    // widgets went with it, and the drags must not touch them again (nor run
    // at the end of the process, after the loop).
    static uint64_t madeForLoop = 0;
    static std::vector<Platform::GtkDrags*>* const allDrags = new std::vector<Platform::GtkDrags*>;
    // The newest entry belongs to the loop named by madeForLoop. A loop with another serial number
    // gets a new GtkDrags at the back, and the older entries stay in the vector without being
    // handed out again.
    if (madeForLoop != loop->getSerialNumber() || allDrags->empty()) {
        allDrags->push_back(new Platform::GtkDrags(*gtkLoop));
        madeForLoop = loop->getSerialNumber();
    }
    return allDrags->back();
}

// The framework's operations as the platform knows them, and back: the
// private bit never crosses.
int operationsOfPlatformActions(unsigned actions) { return int(actions & Platform::DragActionsOfPlatform); }
unsigned platformActionsOfOperations(int operations) { return unsigned(operations) & Platform::DragActionsOfPlatform; }

// The view gets null instead of a dragging info, so an override of draggingExited must not read
// its argument.
void tellExited(KTResponder* destination)
{
    if (destination)
        destination->draggingExited(nullptr);
}

// The view under the drag's pointer, with the point in root-view
// coordinates; nil without one. status: the platform's error, if any.
KTView* viewUnderDrag(KTRootView* rootView, Platform::Drag& drag, _KTPoint& point, int& status)
{
    // A null view has two meanings here: the platform refused the location (status is not 0 and
    // point is left as it was), or no view lies under the pointer (status is 0). Callers must test
    // status first.
    double x = 0, y = 0;
    status = drag.getMouseLocation(x, y);
    if (status != 0)
        return nullptr;
    point = rootView->transformPointFromScreen(KTMakePoint(float(x), float(y)));
    return rootView->getSubviewForPoint(point);
}

// Carries the arguments through the single void pointer of callFromPlatform, since the callback
// captures nothing. It lives on the handler's stack, and result is read once the call is back; if
// the callback raises, result keeps the last value stored in it.
struct TrackingCall {
    int message;
    KTRootView* rootView;
    Platform::Drag* drag;
    int result;
};

struct ReceiveCall {
    KTRootView* rootView;
    Platform::Drag* drag;
    int result;
};

} // namespace

// Copies no data: the pasteboard is handed the drag's own platform pasteboard. On failure the
// pasteboard keeps its former one, so callers must stop on a status other than 0 or they would
// read the wrong data.
int KTFillPasteboardWithCarbonDrag(KTPasteboard* pasteboard, Platform::Drag& drag)
{
    std::shared_ptr<Platform::Pasteboard> platformPasteboard;
    const int status = drag.getPasteboard(platformPasteboard);
    if (status != 0) {
        KTLog("GetDragPasteboard failed with error: %d", status);
        return status;
    }
    pasteboard->setPlatformPasteboard(std::move(platformPasteboard));
    return 0;
}

KTResponder* KTRootView::getCurrentDragDestination() { return gCurrentDragDestination; }

void KTRootView::registerForDraggedTypes(KTList*) {}
void KTRootView::unregisterDraggedTypes() {}

// Does nothing without a platform window or when the handlers are already installed. The flag is
// set only if the platform answers 0, so a failed installation can be tried again and _disableDrop
// never removes handlers that were not installed. The handlers hold this root view as a plain
// pointer, so they must be removed before it goes away.
void KTRootView::_enableDrop()
{
    if (!_platformWindow || _isDropEnabled)
        return;
    Platform::Drags* drags = dragsOfLoop(_eventLoopSerialNumber);
    if (!drags)
        return;
    auto tracking = [](int message, Platform::WindowIdentifier window, Platform::Drag& drag, void* info) {
        return KTCarbonDragTrackingHandler(message, window, static_cast<KTRootView*>(info), drag);
    };
    auto receive = [](Platform::WindowIdentifier window, Platform::Drag& drag, void* info) {
        return KTCarbonDragReceiveHandler(window, static_cast<KTRootView*>(info), drag);
    };
    _isDropEnabled = drags->installHandlers(_platformWindow, tracking, receive, this) == 0;
}

// Finds the handlers again by _eventLoopSerialNumber and _platformWindow, so both must still have
// the values they had in _enableDrop when this runs.
void KTRootView::_disableDrop()
{
    if (!_isDropEnabled)
        return;
    _isDropEnabled = false;
    if (Platform::Drags* drags = dragsOfLoop(_eventLoopSerialNumber))
        drags->removeHandlers(_platformWindow);
}

// Entering and moving take the same path: fill the pasteboard, find the view under the pointer,
// tell it, then pass its answer to the platform as cursor and drop action. Other messages, apart
// from leaving, answer 0 and change nothing.
int KTRootView::KTCarbonDragTrackingHandler(int message, uint64_t, KTRootView* rootView, Platform::Drag& drag)
{
    TrackingCall call{message, rootView, &drag, 0};
    // Called from the platform's frames: nothing raised may unwind through them.
    KTEventLoop::callFromPlatform([](void* data) {
        auto* c = static_cast<TrackingCall*>(data);
        if (c->message == Platform::DragMessageLeaveWindow) {
            // The global is cleared before the view is told, so an exception in draggingExited
            // cannot leave a departed view recorded as the destination.
            KTResponder* destination = gCurrentDragDestination;
            gCurrentDragDestination = nullptr;
            tellExited(destination);
            c->drag->setCursor(Platform::DragCursor::Arrow);
            return;
        }
        if (c->message != Platform::DragMessageEnterWindow && c->message != Platform::DragMessageInWindow)
            return;
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        if (!pasteboard)
            return;
        if (int status = KTFillPasteboardWithCarbonDrag(pasteboard, *c->drag)) {
            c->result = status;
            return;
        }
        if (!c->rootView)
            return;
        _KTPoint point{0, 0};
        int status = 0;
        KTView* view = viewUnderDrag(c->rootView, *c->drag, point, status);
        if (status != 0) {
            c->result = status;
            return;
        }
        if (!view)
            return;
        int operations = operationsOfPlatformActions(c->drag->getAllowableActions());
        // The Option key narrows the offer to copying: copy and move become copy alone, and an
        // offer of move alone becomes no operation at all.
        if (c->drag->isOptionKeyDown())
            operations &= KTDragOperationCopy;
        KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
        info->init(operations, point, pasteboard, c->rootView->getWindow());
        // Moving from view A to view B gives A draggingExited, then B draggingEntered and, within
        // the same message, draggingUpdated. B is recorded only after draggingEntered returns: if
        // that raises, the next message enters B again.
        if (view != gCurrentDragDestination) {
            KTResponder* previous = gCurrentDragDestination;
            gCurrentDragDestination = nullptr;
            tellExited(previous);
            view->draggingEntered(info.get());
            gCurrentDragDestination = view;
        }
        // The view must answer a single operation. A combination such as copy with move matches
        // none of the cases and ends in the default, which sets no drop action and leaves the
        // cursor as it was.
        const int answer = view->draggingUpdated(info.get());
        switch (answer) {
        case KTDragOperationNone:
            c->drag->setCursor(Platform::DragCursor::NotAllowed);
            c->drag->setDropAction(Platform::DragActionNone);
            break;
        case KTDragOperationCopy:
            c->drag->setCursor(Platform::DragCursor::CopyArrow);
            c->drag->setDropAction(Platform::DragActionCopy);
            break;
        case KTDragOperationLink:
            c->drag->setCursor(Platform::DragCursor::AliasArrow);
            c->drag->setDropAction(Platform::DragActionLink);
            break;
        case KTDragOperationMove:
            c->drag->setCursor(Platform::DragCursor::Arrow);
            c->drag->setDropAction(Platform::DragActionMove);
            break;
        case KTDragOperationGeneric:
            // The generic operation drops as itself: the platform's default action.
            c->drag->setCursor(Platform::DragCursor::Arrow);
            c->drag->setDropAction(Platform::DragActionGeneric);
            break;
        default:
            c->drag->setDropAction(Platform::DragActionNone);
            break;
        }
        // Gives up this function's reference before the end-of-event processing runs, not after
        // it.
        info = KTRef<KTDraggingInfo>();
        KTDidHandlePlatformEvent(nullptr, true);
    }, &call);
    return call.result;
}

int KTRootView::KTCarbonDragReceiveHandler(uint64_t, KTRootView* rootView, Platform::Drag& drag)
{
    // Starts as not accepted, so an exception in one of the view's callbacks is reported to the
    // platform as a refused drop.
    ReceiveCall call{rootView, &drag, Platform::DragNotAcceptedError};
    KTEventLoop::callFromPlatform([](void* data) {
        auto* c = static_cast<ReceiveCall*>(data);
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        if (int status = KTFillPasteboardWithCarbonDrag(pasteboard, *c->drag)) {
            c->result = status;
            return;
        }
        _KTPoint point{0, 0};
        int status = 0;
        KTView* view = c->rootView ? viewUnderDrag(c->rootView, *c->drag, point, status) : nullptr;
        if (status != 0) {
            c->result = status;
            return;
        }
        bool dropped = false;
        if (view) {
            KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
            // The info carries the drag's drop action, the one operation settled during tracking,
            // where the tracking handler passes the whole set of allowed ones.
            info->init(operationsOfPlatformActions(c->drag->getDropAction()), point, pasteboard, c->rootView->getWindow());
            // The order is prepare, perform, conclude, and a false answer ends it: a view that
            // refuses to prepare is never asked to perform, and concludeDragOperation runs only
            // after a performed drop.
            if (view->prepareForDragOperation(info.get()) && view->performDragOperation(info.get())) {
                view->concludeDragOperation(info.get());
                dropped = true;
            }
        }
        KTDidHandlePlatformEvent(nullptr, dropped);
        c->result = dropped ? 0 : Platform::DragNotAcceptedError;
    }, &call);
    return call.result;
}

void KTRootView::dragImage(KTImage* image, _KTPoint at, KTEvent* event, KTPasteboard*, int operations)
{
    if (!image)
        _KTRaiseAssertion(__LINE__, __FILE__, "anImage");
    if (!event)
        event = KTEvent::getCurrentEvent();
    if (!event)
        _KTRaiseAssertion(__LINE__, __FILE__, "event");
    KTPasteboard* dragPasteboard = KTPasteboard::getDragPasteboard();
    Platform::Drags* drags = dragsOfLoop(_eventLoopSerialNumber);
    int status = 0;
    std::unique_ptr<Platform::OutgoingDrag> drag;
    // An unbound pasteboard leaves drag null and so ends in the same way as a platform that cannot
    // create the drag.
    if (drags && dragPasteboard->isBound())
        drag = drags->createDrag(dragPasteboard->getSharedPlatformPasteboard(), status);
    if (!drag) {
        // Ending the program here would lose unsaved documents: the drag is not started.
        KTLog("Cannot create drag");
        return;
    }
    drag->setAllowableActions(platformActionsOfOperations(operations & ~KTDragOperationPrivate));
    // Tracking needs the platform event behind the mouse-down, so an event without one cannot
    // start a drag. Returning here releases the drag just created.
    const Platform::InputEvent* platformEvent = KTPlatformEventForKTEvent(event);
    if (!platformEvent) {
        KTLog("Cannot convert carbon event to event record");
        return;
    }
    // Only offscreen bitmaps supply a drag picture; with other images the drag runs without one.
    if (image->isOffscreenBitmap()) {
        PlatformImageSurface* surface = image->_getPrivate().imageRef;
        const int width = surface ? surface->getWidth() : 0;
        const int height = surface ? surface->getHeight() : 0;
        // Four bytes a pixel: a 32 by 16 image needs 2048 bytes. The sizes are widened before
        // multiplying so that a large image does not overflow int.
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        if (surface)
            surface->getStraightRGBA(rgba.data());
        const _KTPoint origin = transformPointToScreen(at);
        if (int refused = drag->setImage(rgba, width, height, origin.x, origin.y)) {
            KTLog("Cannot set drag image: %i", refused);
            return;
        }
    }
    // The tracking handler sends draggingEntered only when the view differs from the recorded one.
    // A destination left over from an earlier drag would make this drag skip that call if it came
    // to the same view.
    gCurrentDragDestination = nullptr;
    status = drag->track(_platformWindow, *platformEvent);
    // The tracking handler sets the global while track runs, and the receive handler does not
    // clear it. A view that took the drop is therefore still recorded and gets its draggingExited
    // here, after concludeDragOperation.
    if (KTResponder* destination = gCurrentDragDestination) {
        gCurrentDragDestination = nullptr;
        destination->draggingExited(nullptr);
    }
    // A cancelled drag is an ordinary outcome: the pasteboard is told and nothing is logged. Other
    // failures are only logged, and the caller gets no result either way.
    if (status == Platform::DragCancelledError)
        KTPasteboard::getDragPasteboard()->dragIsCanceled();
    else if (status != 0)
        KTLog("TrackDrag error: %i", status);
}
