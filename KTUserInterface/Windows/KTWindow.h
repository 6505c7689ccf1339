// KTWindow: the framework's top-level window. It wraps one platform window
// (Platform/Events), keeps its style, title and content size, tells the
// application when it becomes key, main or closes, and sits in the responder
// chain below its window controller. Every panel and editor window is one.
//
//     KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
//     window->initWithStyleMask(KTClosableWindowMask | KTMiniaturizableWindowMask);
//     window->setTitle(KTSTR("Mixer"));
//     window->orderFront();          // shown, key, in the open-window list
//
// Threads: main thread only; the platform window lives in the current KTEventLoop.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <cstdint>

class KTViewController;

// Bits of the style mask.
enum : int {
    KTPanelWindowMask = 0x1,
    KTMiniaturizableWindowMask = 0x2,
    KTClosableWindowMask = 0x4,
    KTFloatingWindowMask = 0x8,
    KTZoomableWindowMask = 0x10,
    KTDoubleBufferedWindowMask = 0x20,
    KTBorderlessWindowMask = 0x80,
    KTPopUpWindowMask = 0x100, // never key or main
    KTMetalWindowMask = 0x200,
};

class KTWindow : public KTResponder {
    KT_DECLARE_CLASS(KTWindow)
public:
    void initObject() override;
    void releaseObjects() override;
    KTString* getObjectDescription() override;

    //==============================================================================
    // Creation

    // Stores the mask without the double-buffer bit and makes the platform
    // window in the current event loop (hidden until orderFront).
    void initWithStyleMask(int mask);
    // The platform window's identifier, 0 before it exists and after it is gone.
    uint64_t getPrivate() const { return _private; }
    static KTWindow* getWindowForPrivate(uint64_t windowRef);
    // The windows shown and not closed since, the key window first.
    static KTList* getOpenWindows();

    //==============================================================================
    // The chain

    KTViewController* getWindowController() const { return _windowController; }
    // Not retained: the controller owns the window.
    void setWindowController(KTViewController* controller) { _windowController = controller; }
    KTList* getSubresponders() override;
    KTResponder* getSuperresponder() override;
    // No views yet: the window answers for itself.
    KTResponder* getFirstResponder() { return nullptr; }

    //==============================================================================
    // Style and state

    int getStyleMask() const { return _styleMask; }
    bool isPanel() const { return (_styleMask & KTPanelWindowMask) != 0; }
    bool isFloating() const { return (_styleMask & KTFloatingWindowMask) != 0; }
    bool isPopUp() const { return (_styleMask & KTPopUpWindowMask) != 0; }
    bool isMetalWindow() const { return (_styleMask & KTMetalWindowMask) != 0; }
    bool isVisible();
    bool isMiniaturized();
    void miniaturize();
    void deminiaturize();
    bool isModal();
    bool isMainWindow();
    bool isKeyWindow();
    _KTSize getContentSize() const { return _contentSize; }
    void setPropagatesChangesOnClose(bool flag) { _propagatesChangesOnClose = flag; }
    bool propagatesChangesOnClose() const { return _propagatesChangesOnClose; }
    void setClosesWindowControllerWhenPerformingClose(bool flag) { _closesWindowControllerWhenPerformingClose = flag; }

    //==============================================================================
    // Key and main status, told by the application

    void becomeKeyWindow();
    void resignKeyWindow();
    void didBecomeMainWindow();
    void wilResignMainWindow();

    //==============================================================================
    // Ordering and closing

    void orderFront();
    void close();
    void performClose();
    // The application is about to end.
    virtual void applicationWillTerminate();

    //==============================================================================
    // Title

    // Nothing happens for an equal title.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void updateTitle();

private:
    void createWrappedWindow();
    void disposeWrappedWindow();

    KTViewController* _windowController = nullptr;
    bool _isWidthSizable = true;
    bool _isHeightSizable = true;
    bool _closesWindowControllerWhenPerformingClose = false;
    int32_t _styleMask = KTClosableWindowMask | KTMiniaturizableWindowMask;
    _KTSize _minContentSize = {16, 16};
    KTString* _title = nullptr;
    bool _propagatesChangesOnClose = true;
    _KTSize _contentSize = {200, 100};
    uint64_t _private = 0;
    // The loop the platform window belongs to, by serial number, so a window
    // outliving its loop never reaches a dead one.
    uint64_t _eventLoopSerialNumber = 0;
};

KTObject* _KTNew_KTWindow();

// Makes the window of the platform window the application's key window.
void KTSetUserFocusWindow(uint64_t windowRef);
// The front visible, uncollapsed window becomes key; nothing when none is.
void KTAutosetUserFocusWindow();
// The platform's focus and close reports, from the application's handlers.
void KTWindowPlatformFocusChanged(uint64_t windowRef, bool hasFocus);
void KTWindowPlatformCloseRequested(uint64_t windowRef);
