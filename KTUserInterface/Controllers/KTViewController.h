// KTViewController: the base of window and view controllers. A controller
// works in window mode (it owns a KTWindow, is its window controller and
// hears its key, main and close events) or in view mode (it owns a KTView
// installed somewhere else and sits in the responder chain between that view
// and its superview). It gets its window or view by code (makeWindow,
// makeView) or from a named interface definition, in which it stands for
// "Files Owner"; createWindowControllerWithName and
// createViewControllerWithName let the definition make the controller too.
// A window controller belongs to at most one document, which it asks before
// it closes, and its window remembers its geometry under the controller's
// class name.
//
//     class KTMixerController : public KTViewController {
//         void makeWindow() override { makeWindowWithStyle(KTClosableWindowMask); ... }
//     };
//     controller->orderWindowFront();
//     controller->loadWindowWithName(KTSTR("AudioMixer"));     // or from a definition
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTDocument;
class KTToolbar;
class KTRootView;
class KTView;
class KTWindow;

class KTViewController : public KTResponder {
    KT_DECLARE_CLASS(KTViewController)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // The responder chain

    // The window in window mode, else the view.
    KTList* getSubresponders() override;
    // View mode: the view's superview. Window mode: none for a modal window;
    // a panel's leads to the main window's first responder (or the main
    // window, or the application when there is none or it is this window);
    // any other to its document, else the application.
    KTResponder* getSuperresponder() override;
    // Leaves the view's chain, then reaches the subresponders.
    void responderHierarchyWillBeReleased() override;
    // Window mode: "KTCloseWindow" performs the window's close.
    void handleAction(KTAction* action) override;
    // Window mode: "KTCloseWindow" with a window; "performOK" and
    // "performCancel" while the window is modal.
    bool validateActionName(KTString* name) override;
    // A modal window's key events go to the default shortcut handler.
    bool handleEvent(KTEvent* event) override;
    // Window mode refuses drags; view mode passes them on.
    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;

    //==============================================================================
    // The window

    // Window mode, then makeWindowWithStyle(54): a document window with
    // close, minimise and zoom boxes.
    virtual void makeWindow();
    // A new window of the style with this controller as its controller, its
    // geometry under the controller's class name; not ordered front. A
    // window the controller had is closed and released first.
    virtual KTWindow* makeWindowWithStyle(int styleMask);
    KTWindow* getWindow() const { return _window; }
    // Makes the window when there is none yet, then shows it.
    virtual void orderWindowFront();
    virtual void orderWindowBack();
    // Closes the window; the controller keeps it.
    virtual void closeWindow();
    virtual bool isWindowVisible();
    bool isControllingWindow() const { return _isControllingWindow; }
    void setIsControllingWindow(bool flag) { _isControllingWindow = flag; }

    //==============================================================================
    // The document

    KTDocument* getDocument() const { return _document; }
    // Not retained: the document keeps its controllers.
    void setDocument(KTDocument* document) { _document = document; }
    // The document's answer; true without a document.
    virtual bool shouldClose();
    // Leaves the responder chain, closes and releases the window and leaves the document.
    virtual void close();

    //==============================================================================
    // Window hooks; nothing in the base class unless said

    // Gives the root view its default first responder when the root view is its own.
    virtual void windowDidBecomeKey();
    virtual void windowWillResignKey();
    // Tells the document documentDidBecomeMain.
    virtual void windowDidBecomeMain();
    // Tells the document documentWillResignMain.
    virtual void windowWillResignMain();
    virtual void windowWillClose();
    // The size the window's content takes when asked for size; the size itself here.
    virtual _KTSize windowWillSizeContentTo(_KTSize size);
    virtual void windowDidSize();
    virtual void windowDidMove();
    virtual void windowDidClose();

    // Around the document reading its file again; nothing in the base class.
    virtual void documentWillRevert(KTDocument* document);
    virtual void documentDidRevert(KTDocument* document);

    //==============================================================================
    // The view

    // Makes the view while there is none.
    KTView* getView();
    void _setView(KTView* view);
    // A plain 64 x 64 view.
    virtual void makeView();
    // Adds the view (made if needed) to superview, with frame unless that is
    // all zero; the view must not have a superview yet.
    virtual void installInView(KTView* superview, _KTRect frame);
    void installInView(KTView* superview);
    virtual void removeFromView();
    // A view whose next responder is this controller joined or is about to
    // leave a window's view tree; nothing in the base class.
    virtual void viewWasAddedToRootView();
    virtual void viewWillRemoveFromRootView();
    // Joins (leaves) the chain between the view and its superview.
    virtual void viewWasAddedToSuperview();
    virtual void viewWillRemoveFromSuperview();
    bool isInstalled();
    KTView* getSuperview();
    // The window's root view in window mode, else the view's.
    KTRootView* getRootView();
    // Sizes the view (made if needed) to its subviews.
    void trimView();
    // Puts the view (made if needed) into a new window of the style; the
    // window's view tree owns it from then on.
    virtual void makeWindowWithStyleAndView(int styleMask);

    //==============================================================================
    // Interface definitions

    // Window mode; loads the window from the definition with this controller
    // as "Files Owner", gives it this controller and the geometry name,
    // restores its geometry and posts "KTUserInterfaceActivatedNotification".
    virtual void loadWindowWithName(KTString* name);
    virtual void loadWindowWithName(KTString* name, KTDictionary* objects);
    // View mode: the definition's window gives its content as the view.
    virtual void loadViewWithName(KTString* name);
    virtual void loadViewWithName(KTString* name, KTDictionary* objects);
    // Moves the loaded window's root view content into a new view.
    virtual void takeViewFromLoadedWindow();
    // The common step: nothing when there is a view already. Raises
    // "KTResourceException" with "%s not found." or "%s: window not connected.".
    virtual void loadUIWithName(KTString* name, KTDictionary* objects);
    // A definition was loaded for this controller; nothing here.
    virtual void didLoadUI();
    // The last definition's named objects, but for the controller itself.
    KTDictionary* getNamedObjects() const { return _namedObjects; }
    void _setNamedObjects(KTDictionary* objects);

    // The definition makes the controller: its "Files Owner" must be a view
    // controller. objects (may be nil) receives the file's named objects.
    static KTViewController* createWindowControllerWithName(KTString* name);
    static KTViewController* createWindowControllerWithName(KTString* name, KTDictionary* objects);
    static KTViewController* createWindowControllerWithName(KTString* name, KTDictionary* objects, KTDocument* document);
    static KTViewController* createViewControllerWithName(KTString* name);
    static KTViewController* createViewControllerWithName(KTString* name, KTDictionary* objects);

    //==============================================================================
    // Keyboard navigation

    KTView* getFirstKeyboardNavigationTarget() const { return _firstKeyboardNavigationTarget; }
    void setFirstKeyboardNavigationTarget(KTView* view);
    KTView* getLastKeyboardNavigationTarget() const { return _lastKeyboardNavigationTarget; }
    void setLastKeyboardNavigationTarget(KTView* view);
    // The first target when navigation is enabled on it, else the next valid
    // one after it; nil without a first target.
    virtual KTView* getFirstValidKeyboardNavigationTarget();

private:
    // Gives the window this controller, the close rule of a document's
    // controller and the class name as geometry name.
    void adoptWindow();
    void postActivated();

    KTView* _view = nullptr;
    KTWindow* _window = nullptr;
    KTDocument* _document = nullptr;
    KTView* _firstKeyboardNavigationTarget = nullptr;
    KTView* _lastKeyboardNavigationTarget = nullptr;
    bool _isControllingWindow = false;
    KTDictionary* _namedObjects = nullptr;

    //==============================================================================
    // The toolbar (KTViewControllerToolbar.cpp)
public:
    // Nothing here; a subclass makes its toolbar (setToolbar).
    virtual void makeToolbar();
    // Retained.
    void setToolbar(KTToolbar* toolbar);
    // Calls makeToolbar while there is none; may answer nil.
    KTToolbar* getToolbar();
    // A toolbar that is in no view tree yet joins the window's root view.
    void _addToolbarToWindow();

private:
    KTToolbar* _toolbar = nullptr;
};

KTObject* _KTNew_KTViewController();
