// KTViewController: the base of window and view controllers. A window
// controller makes its window (makeWindow, which subclasses override), shows
// it, hears the window's key, main and close events, and belongs to at most
// one document, which it asks before it closes.
//
//     class KTMixerController : public KTViewController {
//         void makeWindow() override { makeWindowWithStyle(KTClosableWindowMask); ... }
//     };
//     controller->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTDocument;
class KTWindow;

class KTViewController : public KTResponder {
    KT_DECLARE_CLASS(KTViewController)
public:
    void releaseObjects() override;
    // A modal window's controller has none; a panel's leads to the main
    // window, else the application; any other to its document, else the application.
    KTResponder* getSuperresponder() override;

    //==============================================================================
    // The window

    // Builds the controller's window; nothing in the base class.
    virtual void makeWindow();
    // Makes a window of the style with this controller as its controller.
    KTWindow* makeWindowWithStyle(int styleMask);
    KTWindow* getWindow() const { return _window; }
    // Makes the window when there is none yet, then shows it.
    void orderWindowFront();

    //==============================================================================
    // The document

    KTDocument* getDocument() const { return _document; }
    // Not retained: the document keeps its controllers.
    void setDocument(KTDocument* document) { _document = document; }
    // The document's answer; true without a document.
    virtual bool shouldClose();
    // Closes and releases the window and leaves the document.
    virtual void close();

    //==============================================================================
    // Window hooks; nothing in the base class

    virtual void windowDidBecomeKey();
    virtual void windowWillResignKey();
    virtual void windowDidBecomeMain();
    virtual void windowWillResignMain();
    virtual void windowWillClose();
    // The size the window's content takes when asked for size; the size itself here.
    virtual _KTSize windowWillSizeContentTo(_KTSize size);
    virtual void windowDidSize();
    virtual void windowDidMove();
    virtual void windowDidClose();
    // A view whose next responder is this controller joined or is about to
    // leave a window's view tree; nothing in the base class.
    virtual void viewWasAddedToRootView();
    virtual void viewWillRemoveFromRootView();

    // Around the document reading its file again; nothing in the base class.
    virtual void documentWillRevert(KTDocument* document);
    virtual void documentDidRevert(KTDocument* document);

private:
    KTWindow* _window = nullptr;
    KTDocument* _document = nullptr;
};

KTObject* _KTNew_KTViewController();
