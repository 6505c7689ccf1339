// The root view: event entry, first responder, redisplay, background, help
// tags and the window's geometry.
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Text/KTTextView.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <vector>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTRootView, KTView, KTRootView::setUpClassDescription)

namespace {

// Main thread only: the class-wide state of all root views.
bool gIsReportingDrawingException = false;
KTString* gLastToolTipText = nullptr;
_KTRect gLastToolTipRect = {0, 0, 0, 0};


float areaOf(_KTRect rect) { return rect.width > 0 && rect.height > 0 ? rect.width * rect.height : 0; }

bool isKeyboardType(KTEventType type)
{
    return type == KTKeyDownEvent || type == KTKeyModifiersChangedEvent || type == KTKeyRepeatEvent || type == KTKeyUpEvent;
}

bool isMouseType(KTEventType type)
{
    return type == KTMouseDownEvent || type == KTMouseMovedEvent || type == KTMouseUpEvent || type == KTMouseWheelEvent;
}

Platform::EventLoop* platformLoopOf(uint64_t serialNumber)
{
    KTEventLoop* loop = KTEventLoop::getEventLoopWithSerialNumber(serialNumber);
    return loop ? loop->getPlatformLoop() : nullptr;
}

std::string utf8Of(KTString* string) { return KTDisplayTextForString(string); }

} // namespace

void KTRootView::setUpClassDescription(KTClassDescription* d)
{
    // A reference only: the root view is its own default first responder
    // after initialisation, and one read back must not hold itself or the
    // view it gives way to.
    KTRelationship* defaultFirstResponder = KT_RELATIONSHIP_MEMBER(d, KTRootView, _defaultFirstResponder, "KTResponder", false);
    defaultFirstResponder->setSourceOwnsDestination(false);
    defaultFirstResponder->setSourceRetainsDestination(false);
}

void KTRootView::initObject()
{
    KTView::initObject();
    _defaultFirstResponder = this;
    _toolbarActions = KTNewObject<KTDictionary>();
    _toolbarActionsInProgress = KTNewObject<KTList>();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
    _definesViewGrid = true;
    _gridViewSize = KTMakeSize(6, 6);
    _gridViewOrigin = KTMakePoint(0, 0);
    setViewLayersEnabled(true);
    _autoresizesSubviews = true;
}

void KTRootView::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_graphicsContext);
    KTReleaseAndClear(_toolbarActions);
    KTReleaseAndClear(_toolbarActionsInProgress);
    KTReleaseAndClear(_undoManager);
    KTReleaseAndClear(_currentCursor);
    KTReleaseAndClear(_fieldEditor);
    KTReleaseAndClear(_backgroundImage);
    KTReleaseAndClear(_doubleBuffer);
    KTReleaseAndClear(_sheetController);
    KTView::releaseObjects();
}

void KTRootView::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTSTR("KTAppearanceChangedNotification"))) {
        // The cached background shows the old appearance.
        KTReleaseAndClear(_backgroundImage);
        setNeedsDisplay();
    }
    KTView::handleNotification(notification);
}

void KTRootView::responderHierarchyWillBeReleased()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTView::responderHierarchyWillBeReleased();
}

bool KTRootView::isRootView() { return true; }

//==============================================================================
// The window

void KTRootView::setWindow(KTWindow* window)
{
    if (_window)
        willRemoveFromWindow();
    _window = window;
    _platformWindow = window ? window->getPrivate() : 0;
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    _eventLoopSerialNumber = loop ? loop->getSerialNumber() : 0;
    if (window)
        wasAddedToWindow();
}

KTResponder* KTRootView::getSuperresponder() { return _window; }

void KTRootView::wasAddedToWindow()
{
    if (Platform::EventLoop* loop = _platformWindow ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowInputHandler(_platformWindow, &KTRootView::handlePlatformEvent, this);
    _enableDrop();
}

void KTRootView::willRemoveFromWindow()
{
    _disableDrop();
    if (Platform::EventLoop* loop = _platformWindow ? platformLoopOf(_eventLoopSerialNumber) : nullptr)
        loop->setWindowInputHandler(_platformWindow, nullptr, nullptr);
}

//==============================================================================
// Events

bool KTRootView::handlePlatformEvent(const Platform::InputEvent& platformEvent, void* rootView)
{
    struct Call {
        const Platform::InputEvent& input;
        KTRootView* view;
        bool handled;
    } call{platformEvent, static_cast<KTRootView*>(rootView), false};
    // Called from the platform's frames: nothing raised may unwind through them.
    KTEventLoop::callFromPlatform([](void* data) {
        auto* c = static_cast<Call*>(data);
        KTRootView* self = c->view;
        const Platform::InputEvent& input = c->input;
        Platform::EventLoop* loop = platformLoopOf(self->_eventLoopSerialNumber);
        if (input.kind == Platform::InputEvent::MouseDown && loop) {
            bool activatedByClick = false;
            if (!loop->isApplicationActive()) {
                loop->activateApplication(self->_platformWindow);
                activatedByClick = true;
            }
            KTApplication* application = KTApplication::getApplication();
            if (!application || application->getPanelLevel() == 0) {
                if (application && application->getKeyWindow() != self->_window)
                    KTSetUserFocusWindow(self->_platformWindow);
            }
            // A click into an inactive program only activates it.
            if (activatedByClick)
                return;
        }
        const bool isKeyboard = input.kind == Platform::InputEvent::KeyDown || input.kind == Platform::InputEvent::KeyRepeat
            || input.kind == Platform::InputEvent::KeyUp || input.kind == Platform::InputEvent::ModifiersChanged
            || input.kind == Platform::InputEvent::TextInput;
        if (self->_isIgnoringSystemKeyEvents && isKeyboard)
            return;
        std::unique_ptr<KTScopedAutoreleasePool> pool;
        if (!KTAutoreleasePool::autoreleasePool())
            pool = std::make_unique<KTScopedAutoreleasePool>();
        KTEvent* event = KTEventForPlatformEvent(input);
        if (!event)
            return;
        if (input.kind == Platform::InputEvent::MouseDown)
            DeactivateCarbonMouseLocationTracker();
        const bool handled = self->dispatchEvent(event);
        c->handled = handled && !self->_isTextInputEventRequested;
        if (input.kind == Platform::InputEvent::MouseUp)
            ActivateCarbonMouseLocationTrackerIfNeeded();
    }, &call);
    return call.handled;
}

bool KTRootView::dispatchEvent(KTEvent* event)
{
    if (!event || gIsReportingDrawingException)
        return false;
    _isTextInputEventRequested = false;
    KTRef<KTEvent> keep = KTRef<KTEvent>::retain(event);
    KTEvent::setCurrentEvent(event);
    // The developer switch that shows how an exception inside an event ends.
    if (KTApplication* application = KTApplication::getApplication(); application && application->isProvokingEventException())
        KTException::raiseFormat(KTSTR("KTTestException"), "Event exception handling test.");
    bool handled = false;
    const KTEventType type = event->getEventType();
    if (isKeyboardType(type) || (type == KTTextInputEvent && _isTextInputPending)) {
        if (!_firstResponder) {
            if (_window) {
                _window->handleEvent(event);
                handled = true;
            }
        } else if (!_firstResponder->skipsEvent(event)) {
            _keyFellThrough = false;
            _firstResponder->handleEvent(event);
            handled = !_keyFellThrough;
            _isTextInputPending = _isTextInputEventRequested && _areTextInputEventsEnabled;
        }
    } else if (isMouseType(type)) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        KTView* view = getSubviewForPoint(point);
        KTView* sheetView = getSheetView();
        if (view && !(view == this && !KTPointInRect(point, getBounds()))
            && !(sheetView && !sheetView->isViewPartOfViewHierarchy(view))) {
            bool done = false;
            if (type == KTMouseDownEvent && _firstResponder && _firstResponder->resignsFirstResponderASAP()
                && _firstResponder != view) {
                view->retain();
                view->autorelease();
                setFirstResponder(_defaultFirstResponder);
                if (view != this && !view->getSuperview()) {
                    handled = true;
                    done = true;
                }
            }
            if (!done && !view->skipsEvent(event)) {
                view->handleEvent(event);
                handled = true;
            }
        }
        // Where the mouse is now: a tracking loop may have ended elsewhere.
        KTEvent* last = KTEvent::getCurrentEvent();
        const KTEventType lastType = last ? last->getEventType() : 0;
        const bool isLastMouse = lastType == KTMouseDownEvent || lastType == KTMouseMovedEvent || lastType == KTMouseUpEvent
            || lastType == KTMouseWheelEvent;
        if (_window)
            setCurrentCursor(getCursorAtPoint(isLastMouse ? transformPointFromScreen(last->getMouseLocation()) : point));
    }
    if (_undoManager)
        KTUndoManager::setCurrentUndoManager(_undoManager);
    KTEvent::didDispatchEvent(KTEvent::getCurrentEvent());
    return handled;
}

bool KTRootView::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    const KTEventType type = event->getEventType();
    if (isMouseType(type))
        return false;
    if (!isKeyboardType(type) && type != KTTextInputEvent)
        return KTView::handleEvent(event);
    _keyFellThrough = true;
    KTApplication* application = KTApplication::getApplication();
    if (application)
        application->setKeyEventReachedApplication(false);
    const bool handled = KTView::handleEvent(event);
    if (!application || !application->isKeyEventReachedApplication())
        _keyFellThrough = false;
    return handled;
}

KTEvent* KTRootView::getNextEvent(double timeout)
{
    if (KTEvent* current = KTEvent::getCurrentEvent())
        KTEvent::didDispatchEvent(current);
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    if (!loop)
        return nullptr;
    Platform::InputEvent input;
    const Platform::EventLoop::WaitResult result = loop->waitForInputEvent(timeout, input);
    if (result == Platform::EventLoop::WaitResult::Failed) {
        KTLog("KTRootView::getNextEvent(): ReceiveNextEvent() returned %i", -1);
        return nullptr;
    }
    if (result == Platform::EventLoop::WaitResult::Timeout)
        return nullptr;
    KTEvent* event = KTEventForPlatformEvent(input);
    KTEvent::setCurrentEvent(event);
    if (event && event->getEventType() == KTMouseUpEvent)
        ActivateCarbonMouseLocationTrackerIfNeeded();
    else if (event && event->getEventType() == KTMouseDownEvent)
        DeactivateCarbonMouseLocationTracker();
    return event;
}

KTEvent* KTRootView::getNextEvent() { return getNextEvent(-1); }

void KTRootView::setTextInputEventRequested(bool flag)
{
    if (_areTextInputEventsEnabled)
        _isTextInputEventRequested = flag;
}

//==============================================================================
// First responder

KTString* KTRootView::KTResponderDidBecomeFirstFunc()
{
    static KTString* name = KTString::createStaticWithConstCString("KTResponderDidBecomeFirst");
    return name;
}

bool KTRootView::setFirstResponder(KTResponder* responder)
{
    if (responder == _firstResponder)
        return true;
    if (_firstResponder && !_firstResponder->willResignFirstResponder())
        return false;
    _firstResponder = responder;
    if (responder)
        responder->didBecomeFirstResponder();
    // Inspectors follow the first responder of ordinary windows only.
    if (_window && !_window->isPanel())
        if (KTApplication* application = KTApplication::getApplication())
            application->gobalSelectionDidChange();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTResponderDidBecomeFirstFunc(), responder);
    return true;
}

void KTRootView::resetFirstResponder()
{
    if (_firstResponder && _firstResponder != _defaultFirstResponder && _firstResponder->isKindOfClassWithName(KTSTR("KTView")))
        static_cast<KTView*>(_firstResponder)->releaseFirstResponderState();
}

KTList* KTRootView::getGloballySelectedObjects()
{
    return _firstResponder ? _firstResponder->getSelectedObjects() : getSelectedObjects();
}

bool KTRootView::hasNotPropagatedChanges()
{
    if (_firstResponder && _firstResponder != this && _firstResponder != _window)
        return _firstResponder->hasNotPropagatedChanges();
    return false;
}

bool KTRootView::propergateNotPropagatedChanges()
{
    if (_firstResponder && _firstResponder != this && _firstResponder != _window)
        return _firstResponder->propergateNotPropagatedChanges();
    return true;
}

//==============================================================================
// Actions

void KTRootView::registerToolbarActionName(KTString* name, KTResponder* responder)
{
    _toolbarActions->setObjectForKey(responder, name);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTResponderChainChangedNotification"), this);
}

void KTRootView::unregisterToolbarActionName(KTString* name)
{
    _toolbarActions->removeObjectForKey(name);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTResponderChainChangedNotification"), this);
}

KTResponder* KTRootView::getResponderForToolbarActionName(KTString* name)
{
    return name ? static_cast<KTResponder*>(_toolbarActions->getObjectForKey(name)) : nullptr;
}

void KTRootView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTResponder* responder = getResponderForToolbarActionName(name);
    if (responder && !_toolbarActionsInProgress->containsObject(name)) {
        _toolbarActionsInProgress->addObject(name);
        // The name leaves the list however the forwarding ends.
        KTException* exception = KTCatchException([&] { responder->handleAction(action); });
        _toolbarActionsInProgress->removeObject(name);
        if (exception)
            exception->raise();
        return;
    }
    KTView::handleAction(action);
}

bool KTRootView::validateActionName(KTString* name) { return KTView::validateActionName(name); }

void KTRootView::dispatchAction(KTAction* action)
{
    if (!action)
        return;
    KTResponder* receiver = _firstResponder ? _firstResponder
        : _window                          ? static_cast<KTResponder*>(_window)
                                           : KTApplication::getApplication();
    if (receiver && receiver->validateActionName(action->getName()))
        receiver->handleAction(action);
}

//==============================================================================
// Display

void KTRootView::setNeedsDisplayRect(_KTRect rect, bool fromSubview)
{
    if (!fromSubview)
        _needsOwnDrawing = true;
    KTView::setNeedsDisplayRect(rect);
    if (_window)
        _window->viewWillNeedDisplay(this);
}

void KTRootView::setNeedsDisplayRect(_KTRect rect) { setNeedsDisplayRect(rect, false); }

bool KTRootView::needsDisplay() { return KTView::needsDisplay(); }

void KTRootView::displayIfNeeded()
{
    if (!needsDisplay())
        return;
    const int count = _invalidRects->getCount();
    auto* stored = static_cast<_KTRect*>(_invalidRects->getBytes());
    std::vector<_KTRect> rects;
    if (count >= 16) {
        // Full: the first entry is the union of everything invalidated.
        rects.push_back(stored[0]);
    } else {
        rects.assign(stored, stored + count);
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = rects.size() - 1; j > i; --j) {
                const float overlap = areaOf(KTIntersectionRect(rects[i], rects[j]));
                if (overlap > areaOf(rects[i]) / 2 || overlap > areaOf(rects[j]) / 2) {
                    rects[i] = KTUnionRect(rects[i], rects[j]);
                    rects.erase(rects.begin() + long(j));
                }
            }
    }
    // Emptied before drawing, so that what the drawing invalidates stays for
    // the next pass.
    _invalidRects->removeAllElements();
    displayRectArray(rects.data(), int(rects.size()));
    _needsOwnDrawing = false;
}

void KTRootView::displayRect(_KTRect rect)
{
    _needsOwnDrawing = true;
    displayRectArray(&rect, 1);
}

bool KTRootView::isReportingDrawingException() { return gIsReportingDrawingException; }

void KTRootView::drawRectsInto(KTGraphicsContext* context, const _KTRect* rects, int count)
{
    for (int i = 0; i < count; ++i) {
        const _KTRect rect = rects[i];
        context->saveState();
        context->addClipRect(rect);
        const int stateIndex = context->getCurrentStateIndex();
        const int focusIndex = KTGraphicsContext::getCurrentFocusIndex();
        KTException* exception = KTCatchException([&] {
            drawRect(rect);
            drawSubviewsInRect(rect);
        });
        if (exception) {
            gIsReportingDrawingException = true;
            exception->log();
            if (KTApplication* application = KTApplication::getApplication())
                application->handleRunLoopException(exception);
            KTGraphicsContext::rollbackToFocusIndex(focusIndex);
            context->rollbackToStateIndex(stateIndex);
            gIsReportingDrawingException = false;
        }
        context->restoreState();
    }
}

void KTRootView::displayRectArray(const _KTRect* rects, int count)
{
    if (gIsReportingDrawingException || _isDisplaying)
        return;
    KTAssert(rects);
    KTAssert(count > 0);
    KTGraphicsContext* context = _graphicsContext;
    if (!context)
        return;
    _isDisplaying = true;
    KTException* exception = KTCatchException([&] {
        const _KTRect bounds = getBounds();
        _KTRect whole = bounds;
        if (_isDoubleBufferingEnabled && bounds.width > 0 && bounds.height > 0) {
            if (_doubleBuffer && (_doubleBuffer->getSize().width != bounds.width || _doubleBuffer->getSize().height != bounds.height))
                KTReleaseAndClear(_doubleBuffer);
            if (!_doubleBuffer) {
                // A new buffer holds nothing yet: all of it is drawn.
                _doubleBuffer = KTNewObject<KTImage>();
                _doubleBuffer->initOffscreenBitmapWithSizeForRootView(KTMakeSize(bounds.width, bounds.height), this);
                rects = &whole;
                count = 1;
            }
        }
        if (_doubleBuffer && _isDoubleBufferingEnabled) {
            KTImage* buffer = _doubleBuffer;
            buffer->lockFocus();
            drawRectsInto(buffer->getGraphicsContext(), rects, count);
            buffer->unlockFocus();
            context->lockFocus();
            context->saveState();
            context->resetTransform();
            for (int i = 0; i < count; ++i)
                buffer->compositeRectAtPoint(rects[i], KTMakePoint(rects[i].x, rects[i].y), 1);
            context->restoreState();
            context->flush();
            context->unlockFocus();
            return;
        }
        context->lockFocus();
        context->saveState();
        context->resetTransform();
        drawRectsInto(context, rects, count);
        context->restoreState();
        context->unlockFocus();
    });
    _isDisplaying = false;
    if (exception)
        exception->raise();
}

// The window background, when the root view itself is invalid: from a cached
// image where the appearance suggests one, else drawn by the appearance.
void KTRootView::drawRect(_KTRect rect)
{
    if (!_needsOwnDrawing)
        return;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // The native appearance draws a metal window's background in its metal
    // variant; the views on it draw in the plain one.
    auto* native = _window && _window->isMetalWindow() ? KTCast<KTCarbonAppearance>(appearance) : nullptr;
    if (native)
        native->setIsMetal(true);
    KTScopeExit plainAgain([native] {
        if (native)
            native->setIsMetal(false);
    });
    const _KTRect bounds = getBounds();
    if (!appearance->suggestsWindowBackgroundCaching()) {
        appearance->drawWindowBackground(context, bounds, rect);
        return;
    }
    if (_backgroundImage && (_backgroundImage->getSize().width != bounds.width || _backgroundImage->getSize().height != bounds.height))
        KTReleaseAndClear(_backgroundImage);
    if (!_backgroundImage) {
        _backgroundImage = KTNewObject<KTImage>();
        _backgroundImage->initOffscreenBitmapWithSizeForRootView(KTMakeSize(bounds.width, bounds.height), this);
        _backgroundImage->lockFocus();
        KTException* failure = KTCatchException(
            [&] { appearance->drawWindowBackground(_backgroundImage->getGraphicsContext(), bounds, bounds); });
        _backgroundImage->unlockFocus();
        if (failure)
            failure->raise();
    }
    updateBackgroundRect();
    const _KTRect shown = KTIntersectionRect(rect, _backgroundRect);
    if (!KTEqualRects(_backgroundRect, KTZeroRect) && (shown.width <= 0 || shown.height <= 0))
        return;
    _backgroundImage->compositeRectAtPoint(rect, KTMakePoint(rect.x, rect.y), 1);
}

void KTRootView::setGraphicsContext(KTGraphicsContext* context)
{
    if (context == _graphicsContext)
        return;
    KTAssign(_graphicsContext, context);
}

KTGraphicsContext* KTRootView::getGraphicsContext() { return _graphicsContext; }

// Honours its flag: a window read from an archive with the double-buffer bit
// draws through the buffer.
void KTRootView::setDoubleBufferingEnabled(bool flag) { setDoubleBufferingDisabled(!flag); }

void KTRootView::setDoubleBufferingDisabled(bool disabled)
{
    _isDoubleBufferingEnabled = !disabled;
    if (disabled)
        invalidateDoubleBuffer();
}

bool KTRootView::isDoubleBufferingEnabled() { return _isDoubleBufferingEnabled; }

void KTRootView::displayDoubleBuffer()
{
    if (!_isDoubleBufferingEnabled || !_doubleBuffer)
        return;
    lockFocus();
    _doubleBuffer->compositeAtPoint(KTZeroPoint, 1);
    unlockFocus();
}

void KTRootView::invalidateDoubleBuffer() { KTReleaseAndClear(_doubleBuffer); }

void KTRootView::updateBackgroundRect()
{
    const _KTRect opaque = getOpaqueFrame();
    const _KTRect bounds = getBounds();
    if (KTEqualRects(opaque, KTZeroRect)) {
        _backgroundRect = KTZeroRect;
        return;
    }
    const bool fullWidth = opaque.x == bounds.x && opaque.x + opaque.width == bounds.x + bounds.width;
    if (fullWidth && opaque.y == bounds.y)
        _backgroundRect = KTMakeRect(bounds.x, bounds.y + opaque.height, bounds.width, bounds.height - opaque.height);
    else if (fullWidth && opaque.y + opaque.height == bounds.y + bounds.height)
        _backgroundRect = KTMakeRect(bounds.x, bounds.y, bounds.width, bounds.height - opaque.height);
    else
        _backgroundRect = KTZeroRect;
}

void KTRootView::setFrame(_KTRect frame)
{
    const _KTRect old = _frame;
    KTView::setFrame(frame);
    if (old.width != frame.width || old.height != frame.height)
        invalidateDoubleBuffer();
    updateBackgroundRect();
}

void KTRootView::setFrameSize(_KTSize size)
{
    const _KTRect old = _frame;
    KTView::setFrameSize(size);
    if (old.width != _frame.width || old.height != _frame.height)
        invalidateDoubleBuffer();
    updateBackgroundRect();
}

void KTRootView::addSubview(KTView* view)
{
    KTView::addSubview(view);
    updateBackgroundRect();
}

void KTRootView::addViewPositionedRelativeTo(KTView* view, KTViewOrderingMode mode, KTView* otherView)
{
    KTView::addViewPositionedRelativeTo(view, mode, otherView);
    updateBackgroundRect();
}

void KTRootView::removeSubview(KTView* view)
{
    KTView::removeSubview(view);
    updateBackgroundRect();
}

//==============================================================================
// Help tags

int KTRootView::getHelpTagSideForLocation(KTToolTipLocation location)
{
    switch (location) {
    case 1:
        return Platform::HelpTagOutsideLeftCentered;
    case 2:
        return Platform::HelpTagInsideLeftCentered;
    case 3:
        return Platform::HelpTagOutsideRightBottomAligned;
    default:
        return Platform::HelpTagDefaultSide;
    }
}

void KTRootView::showToolTip(KTString* text, KTToolTipLocation location, _KTRect hotRect)
{
    if (!KTEqualRects(hotRect, gLastToolTipRect))
        hideToolTip();
    if (text)
        text->retain();
    if (gLastToolTipText)
        gLastToolTipText->release();
    gLastToolTipText = text;
    gLastToolTipRect = hotRect;
    Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber);
    if (!loop || !_window)
        return;
    const _KTPoint origin = transformPointToScreen(KTMakePoint(hotRect.x, hotRect.y));
    Platform::HelpTag tag;
    tag.text = utf8Of(text);
    tag.hotRect = Platform::ScreenRect{origin.x, origin.y, hotRect.width, hotRect.height};
    tag.side = getHelpTagSideForLocation(location);
    if (location == 3)
        tag.hotRect.y += 15;
    loop->showHelpTag(_platformWindow, tag);
}

void KTRootView::hideToolTip()
{
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->hideHelpTag();
}

//==============================================================================
// Geometry

KTObject* KTRootView::getGeometryDescription() { return _window ? KTValue::createWithRect(_window->getFrame()) : nullptr; }

void KTRootView::setGeometryWithDescription(KTObject* description)
{
    if (!_window)
        return;
    if (!description || !description->isKindOfClassWithName(KTSTR("KTValue")))
        KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "%s is not a window frame",
            description ? description->getObjectDescription()->getCString() : "(null)");
    _KTRect rect = static_cast<KTValue*>(description)->getRect();
    const _KTSize minimum = _window->getFrameSizeForContentSize(_window->getMinContentSize());
    rect.width = std::max(rect.width, minimum.width);
    rect.height = std::max(rect.height, minimum.height);
    _window->setFrame(rect);
}

void KTRootView::setupGeometryFromPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* name = getGeometryName();
    if (!preferences || !name)
        return;
    KTObject* entry = preferences->getObjectForKey(name);
    if (!entry)
        return;
    KTException* exception = KTCatchException([&] {
        if (!entry->isKindOfClassWithName(KTSTR("KTDictionary")))
            KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "%s is not a dictionary of geometries",
                name->getCString());
        setupGeometryWithDescriptions(static_cast<KTDictionary*>(entry));
    });
    if (!exception)
        return;
    KTString* reason = exception->getReason();
    KTLog("Removing damaged preferences for window geometry due to %s", reason ? reason->getCString() : "");
    preferences->setObjectForKey(nullptr, name);
    preferences->storeNow();
}

void KTRootView::storeGeometryInPreferences()
{
    KTString* name = getGeometryName();
    if (!name)
        return;
    KTRef<KTDictionary> descriptions = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    collectGeometryDescriptions(descriptions.get());
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (descriptions->getCount() > 0 && preferences)
        preferences->setObjectForKey(descriptions.get(), name);
}

bool KTRootView::canSubviewChangeFrameSize(KTView*, _KTSize delta, KTView*)
{
    if (!_window)
        return false;
    const _KTSize minimum = _window->getMinContentSize();
    if (delta.height != 0 && _window->isHeightSizable() && minimum.height > _frame.height + delta.height)
        return false;
    if (delta.width != 0 && _window->isWidthSizable() && minimum.width > _frame.width + delta.width)
        return false;
    return true;
}

void KTRootView::subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    const bool autoresizes = _autoresizesSubviews;
    _autoresizesSubviews = false;
    const _KTSize before = KTMakeSize(_frame.width, _frame.height);
    KTException* exception = KTCatchException([&] {
        KTView::subviewWillChangeFrameSize(view, delta, originator);
        const _KTSize change = KTMakeSize(_frame.width - before.width, _frame.height - before.height);
        _frame.width = before.width;
        _frame.height = before.height;
        if (!_window)
            KTException::raiseFormat(KTSTR("KTViewGeometryException"), "%s is not able to be resized",
                getObjectDescription()->getCString());
        const _KTSize minimum = _window->getMinContentSize();
        const float height = before.height + change.height;
        const float width = before.width + change.width;
        if ((change.height != 0 && _window->isHeightSizable() && minimum.height > height)
            || (change.width != 0 && _window->isWidthSizable() && minimum.width > width))
            KTException::raiseFormat(KTSTR("KTViewGeometryException"),
                "%s is not able to be resized due to the windows min content size.", getObjectDescription()->getCString());
        if (change.width == 0 && change.height == 0)
            return;
        if (KTView::_isEditingFrameSize())
            _window->editContentSize(width, height);
        else
            _window->sizeContentTo(width, height);
    });
    _autoresizesSubviews = autoresizes;
    if (exception) {
        _frame.width = before.width;
        _frame.height = before.height;
        exception->raise();
    }
}

//==============================================================================
// Other

void KTRootView::setUndoManager(KTUndoManager* manager)
{
    if (manager != _undoManager)
        KTAssign(_undoManager, manager);
}
