// KTOverlayedView: a placeholder view whose content lives in a borderless
// window of its own (the overlay) kept exactly over the view's place on the
// screen, for content that must have its own window, such as the editors of
// hosted plug-ins, which draw into the overlay's native window. The delegate
// fills the overlay when it opens; the view keeps it in place, in size and
// in the right stacking order while the host window moves, resizes, hides,
// is minimised, activates and closes. The view itself draws nothing.
//
//     KTRef<KTOverlayedView> editor = KTRef<KTOverlayedView>::adopt(KTNewObject<KTOverlayedView>());
//     editor->setFrame(KTMakeRect(0, 0, 400, 300));
//     editor->setDelegate(plugInEditor);        // a KTObject that is a KTOverlayedViewDelegate
//     window->addView(editor.get());            // opens the overlay over the view
//     uint64_t x11Window = editor->getNativeWindow();
//
// Only one overlay is in front of the program's windows at a time (the one
// brought there last); the others stack just above their host windows.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"
#include "Platform/Events/PlatformOverlayWindows.h"

#include <cstdint>

class KTOverlayedView;

// What the owner of an overlay hears; every operation must be implemented.
class KTOverlayedViewDelegate {
public:
    virtual ~KTOverlayedViewDelegate() = default;
    // The overlay window exists and is about to be sized and shown: the
    // delegate puts its content in (getNativeWindow).
    virtual void overlayedViewOverlayIsOpen(KTOverlayedView* view) = 0;
    virtual void overlayedViewOverlayWillClose(KTOverlayedView* view) = 0;
    // New minus old size, before the view stores the new size.
    virtual void overlayedViewOverlayResized(KTOverlayedView* view, float dw, float dh) = 0;
};

class KTOverlayedView : public KTView {
    KT_DECLARE_CLASS(KTOverlayedView)
public:
    // Closes the overlay.
    void releaseObjects() override;

    // The object must be a KTObject (retained); one that does not implement
    // the interface is kept but told nothing. Nil clears.
    void setDelegate(KTOverlayedViewDelegate* delegate);
    KTOverlayedViewDelegate* getDelegate();
    // For the next overlay made.
    void setCompositingAttribute(bool flag) { _compositingAttribute = flag; }
    bool getCompositingAttribute() const { return _compositingAttribute; }

    // Opens the overlay over the view; a failure raises "Assertion failed in
    // line %d of %s. Error code: %i" and leaves what was made for close.
    void wasAddedToRootView() override;
    void willRemoveFromRootView() override;
    // Tells the delegate, then removes whatever was made; twice is harmless.
    void close();
    // With an open overlay: placed over the view and shown.
    void show();
    void hide();
    // In front of the program's windows (the one in front before goes back),
    // and its window becomes key.
    void front();
    // Just above the host window.
    void back();

    _KTSize getOverlaySize() const { return _overlaySize; }
    // Tells the delegate, stores the size and, when open, places and shows the overlay.
    void setOverlaySize(_KTSize size);
    void resize(_KTSize size) { setOverlaySize(size); }

    bool isOpen() const { return _overlay != 0; }
    bool isInFront() const { return _isInFront; }
    // The overlay's native window (X11), 0 while closed or without one.
    uint64_t getNativeWindow() const;
    Platform::OverlayIdentifier getOverlayIdentifier() const { return _overlay; }
    // The overlayed view brought to the front last, nil when none.
    static KTOverlayedView* getLast();

    bool isOpaque() override { return true; }
    void drawRect(_KTRect) override {}
    void drawBackgroundRect(_KTRect) override {}

    // What the two windows report, from the platform's handlers.
    static void overlayEvent(Platform::OverlayWindowEvent kind, KTOverlayedView* view);
    static void viewEvent(Platform::HostWindowEvent kind, KTOverlayedView* view);

private:
    void open();
    // close without holding the view (also while it is deallocated).
    void closeOverlay();
    // The overlay's content over the view's place, of the overlay size.
    void place();
    KTWindow* getHostWindow();

    Platform::OverlayWindows* _server = nullptr;
    Platform::OverlayIdentifier _overlay = 0;
    Platform::OverlayHandlerIdentifier _hostHandler = 0;
    Platform::OverlayHandlerIdentifier _overlayHandler = 0;
    _KTSize _overlaySize = {0, 0};
    KTObject* _delegate = nullptr;
    bool _isInFront = false;
    bool _compositingAttribute = false;
};

KTObject* _KTNew_KTOverlayedView();
