// Top-level windows over the platform's windows.
#include "KTUserInterface/Windows/KTWindow.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <map>

KT_IMPLEMENT_CLASS(KTWindow, KTResponder)

// Main thread only.
static std::map<uint64_t, KTWindow*> gWindowMap;
static KTList* gOpenWindows = nullptr;

static Platform::EventLoop* platformLoopOf(uint64_t serialNumber)
{
    KTEventLoop* loop = KTEventLoop::getEventLoopWithSerialNumber(serialNumber);
    return loop ? loop->getPlatformLoop() : nullptr;
}

static std::string utf8Of(KTString* string)
{
    if (!string)
        return {};
    char* text = string->getCStringWithEncoding(KTStringEncodingUTF8);
    std::string result = text ? text : "";
    KTFree(text);
    return result;
}

static void postWindowNotification(const char* name, KTWindow* window)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), window);
}

void KTWindow::initObject()
{
    KTResponder::initObject();
    _title = KTNewObject<KTString>();
}

void KTWindow::releaseObjects()
{
    if (_private)
        disposeWrappedWindow();
    KTReleaseAndClear(_title);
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
    KTAssert(_private == 0);
    _styleMask = mask & ~KTDoubleBufferedWindowMask;
    createWrappedWindow();
}

void KTWindow::createWrappedWindow()
{
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    KTAssert(loop != 0);
    const int m = _styleMask;
    Platform::WindowStyle style;
    style.contentWidth = int(_contentSize.width);
    style.contentHeight = int(_contentSize.height);
    style.hasCollapseBox = (m & KTMiniaturizableWindowMask) != 0;
    style.hasCloseBox = (m & KTClosableWindowMask) != 0;
    style.hasZoomBox = (m & KTZoomableWindowMask) != 0;
    style.isResizable = _isWidthSizable || _isHeightSizable;
    style.kind = Platform::WindowStyle::Document;
    if ((m & KTPanelWindowMask) && !(m & (KTMiniaturizableWindowMask | KTClosableWindowMask | KTZoomableWindowMask)))
        style.kind = Platform::WindowStyle::MovableModal;
    if (m & KTFloatingWindowMask) {
        style.kind = Platform::WindowStyle::Floating;
        style.hasCloseBox = style.hasCollapseBox = true;
    }
    if (m & (KTBorderlessWindowMask | KTPopUpWindowMask)) {
        // No appearance asks for shadows yet: pop-ups are overlays.
        style.kind = Platform::WindowStyle::Overlay;
        style.hasCloseBox = style.hasCollapseBox = style.hasZoomBox = style.isResizable = false;
    }
    _private = loop->getPlatformLoop()->createWindow(style);
    _eventLoopSerialNumber = loop->getSerialNumber();
    gWindowMap.emplace(_private, this);
    updateTitle();
}

void KTWindow::disposeWrappedWindow()
{
    KTAssert(_private);
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->destroyWindow(_private);
    auto found = gWindowMap.find(_private);
    if (found != gWindowMap.end() && found->second == this)
        gWindowMap.erase(found);
    _private = 0;
}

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
// The chain

KTList* KTWindow::getSubresponders() { return KTList::getEmptyList(); }

KTResponder* KTWindow::getSuperresponder() { return _windowController; }

//==============================================================================
// Style and state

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
    loop->showWindow(_private);
    KTList* open = getOpenWindows();
    if (!open->containsObjectIdenticalTo(this))
        open->addObject(this);
    KTSetUserFocusWindow(_private);
    if (_windowController)
        _windowController->windowDidBecomeKey();
    postWindowNotification("KTWindowDidBecomeKeyNotification", this);
}

void KTWindow::close()
{
    KTAssert(_private != 0);
    KTApplication* application = KTApplication::getApplication();
    KTAssert(KTApplication::getApplication() != 0);
    // Lives until the pool drains, whoever releases it while it closes.
    retain();
    autorelease();
    if (_windowController)
        _windowController->windowWillClose();
    if (getOpenWindows()->containsObjectIdenticalTo(this))
        getOpenWindows()->removeObjectIdenticalTo(this);
    application->_windowWillClose(this);
    if (Platform::EventLoop* loop = platformLoopOf(_eventLoopSerialNumber))
        loop->hideWindow(_private);
    KTAutosetUserFocusWindow();
    if (_windowController)
        _windowController->windowDidClose();
    postWindowNotification("KTWindowDidCloseNotification", this);
}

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

void KTWindow::applicationWillTerminate() {}

//==============================================================================
// Title

void KTWindow::setTitle(KTString* title)
{
    if (title == _title || (title && _title && title->isEqualTo(_title)))
        return;
    KTAssign(_title, title);
    updateTitle();
}

void KTWindow::updateTitle()
{
    Platform::EventLoop* loop = _private ? platformLoopOf(_eventLoopSerialNumber) : nullptr;
    if (loop)
        loop->setWindowTitle(_private, utf8Of(_title));
}

//==============================================================================
// Focus

void KTSetUserFocusWindow(uint64_t windowRef)
{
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
    for (uint64_t window : platform->getWindowsFrontToBack())
        if (platform->isWindowVisible(window) && !platform->isWindowCollapsed(window) && KTWindow::getWindowForPrivate(window)) {
            KTSetUserFocusWindow(window);
            return;
        }
}

void KTWindowPlatformFocusChanged(uint64_t windowRef, bool hasFocus)
{
    if (hasFocus && KTApplication::getApplication())
        KTSetUserFocusWindow(windowRef);
}

void KTWindowPlatformCloseRequested(uint64_t windowRef)
{
    if (KTWindow* window = KTWindow::getWindowForPrivate(windowRef))
        window->performClose();
}
