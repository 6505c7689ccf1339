// KTRootView: the top view of every window, filling its content. The
// window's mouse, key and text-input events enter the framework here: they are
// translated (KTPlatformEvents.h) and sent, mouse events to the deepest view
// under the pointer and keys to the first responder, then the end-of-event
// processing runs. The root view also keeps the first responder, collects the
// rectangles that need drawing and draws them (optionally through an
// offscreen double buffer), draws the window background behind the views,
// sets the cursor, shows help tags, forwards toolbar actions, stores the
// window geometry in the preferences and lets a subview's growth resize the
// window. Views track the mouse by fetching the next event here (getNextEvent).
//
//     KTRootView* root = window->getRootView();
//     root->setFirstResponder(textField);     // false when the current one refuses
//     root->setNeedsDisplayRect(KTMakeRect(0, 0, 50, 50));
//     root->displayIfNeeded();                // merges and draws the rectangles
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTAction;
class KTCursor;
class KTEvent;
class KTGraphicsContext;
class KTImage;
class KTTextView;
class KTToolbarItem;
class KTUndoManager;
class KTViewController;

class KTPasteboard;

namespace Platform {
struct InputEvent;
class Drag;
}

class KTRootView : public KTView {
    KT_DECLARE_CLASS(KTRootView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void responderHierarchyWillBeReleased() override;
    static void setUpClassDescription(KTClassDescription* d);

    bool isRootView() override;

    //==============================================================================
    // The window

    // Detaches from the old window (willRemoveFromWindow) and attaches to the
    // new one (wasAddedToWindow); not retained.
    void setWindow(KTWindow* window) override;
    // The window's platform window, 0 without one.
    uint64_t getWindowPrivate() const { return _platformWindow; }
    // The window.
    KTResponder* getSuperresponder() override;
    // Installs and removes the platform input handler.
    virtual void wasAddedToWindow();
    virtual void willRemoveFromWindow();

    //==============================================================================
    // Events

    // The platform's input handler of the window: answers whether the event
    // was handled (false lets the platform go on, e.g. to turn a key whose
    // text was requested into text input).
    static bool handlePlatformEvent(const Platform::InputEvent& platformEvent, void* rootView);
    // Delivers one event: keys to the first responder (else the window), mouse
    // events to the deepest view under the pointer; then the end-of-event
    // processing. Answers whether it was handled.
    bool dispatchEvent(KTEvent* event);
    // Mouse events stop here; keys go up to the application.
    bool handleEvent(KTEvent* event) override;
    // The next mouse or key event of any window, waiting at most timeout
    // seconds (negative: without limit); nil on time-out, on deactivation and
    // on failure. Other events stay queued.
    KTEvent* getNextEvent(double timeout);
    KTEvent* getNextEvent() override;
    // While set, keys are left to the platform (menus).
    void setIsIgnoringSystemKeyEvents(bool flag) { _isIgnoringSystemKeyEvents = flag; }
    bool isIgnoringSystemKeyEvents() const { return _isIgnoringSystemKeyEvents; }
    // A view handling a key asks for the platform's text input of that key.
    void setTextInputEventRequested(bool flag);
    bool isTextInputEventRequested() const { return _isTextInputEventRequested; }
    void setTextInputEventsEnabled(bool flag) { _areTextInputEventsEnabled = flag; }
    bool areTextInputEventsEnabled() const { return _areTextInputEventsEnabled; }

    //==============================================================================
    // First responder

    // True when it is already first responder; false (nothing changes) when
    // the current one refuses to resign; otherwise it becomes first responder
    // and "KTResponderDidBecomeFirst" is posted.
    bool setFirstResponder(KTResponder* responder);
    KTResponder* getFirstResponder() const { return _firstResponder; }
    KTResponder* getDefaultFirstResponder() const { return _defaultFirstResponder; }
    void setDefaultFirstResponder(KTResponder* responder) { _defaultFirstResponder = responder; }
    void resetFirstResponder();
    virtual KTList* getGloballySelectedObjects();
    bool hasNotPropagatedChanges() override;
    bool propergateNotPropagatedChanges() override;

    //==============================================================================
    // Actions

    // Toolbars register the responders of their items by action name.
    void registerToolbarActionName(KTString* name, KTResponder* responder);
    void unregisterToolbarActionName(KTString* name);
    KTResponder* getResponderForToolbarActionName(KTString* name);
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // Sends the action into the window from the top: first responder, else
    // window, else application, when that one validates it.
    void dispatchAction(KTAction* action);

    //==============================================================================
    // Display

    // fromSubview false: the root view itself is invalid (its background is drawn).
    void setNeedsDisplayRect(_KTRect rect, bool fromSubview) override;
    void setNeedsDisplayRect(_KTRect rect) override;
    bool needsDisplay() override;
    // Merges rectangles that overlap by more than half of either and draws them.
    void displayIfNeeded() override;
    void displayRect(_KTRect rect) override;
    // One drawing pass over the rectangles; an exception in one is reported
    // once and the others are still drawn.
    virtual void displayRectArray(const _KTRect* rects, int count);
    // The window background, when the root view itself is invalid.
    void drawRect(_KTRect rect) override;
    virtual void setGraphicsContext(KTGraphicsContext* context);
    KTGraphicsContext* getGraphicsContext() override;
    // As specified this switches double buffering off whatever the flag
    // (setDoubleBufferingDisabled(false) switches it on).
    virtual void setDoubleBufferingEnabled(bool flag);
    void setDoubleBufferingDisabled(bool disabled);
    virtual bool isDoubleBufferingEnabled();
    virtual void displayDoubleBuffer();
    void invalidateDoubleBuffer();
    KTImage* getDoubleBuffer() const { return _doubleBuffer; }
    // Where the window background shows; all zero: anywhere.
    _KTRect getBackgroundRect() const { return _backgroundRect; }
    void setFrame(_KTRect frame) override;
    void setFrameSize(_KTSize size) override;
    void addSubview(KTView* view) override;
    void addViewPositionedRelativeTo(KTView* view, KTViewOrderingMode mode, KTView* otherView) override;
    void removeSubview(KTView* view) override;
    // Whether a drawing exception is being reported (no root view draws or
    // dispatches meanwhile).
    static bool isReportingDrawingException();

    //==============================================================================
    // Help tags

    // hotRect in root-view coordinates.
    void showToolTip(KTString* text, KTToolTipLocation location, _KTRect hotRect) override;
    void hideToolTip() override;
    // The platform's side for a location: 0, 2, 16, 12; 0 for others.
    static int getHelpTagSideForLocation(KTToolTipLocation location);

    //==============================================================================
    // Geometry

    // A rectangle value of the window's frame; nil without window.
    KTObject* getGeometryDescription() override;
    // The rectangle, no smaller than the minimum content size, becomes the frame.
    void setGeometryWithDescription(KTObject* description) override;
    // Damaged entries are removed with a log line.
    void setupGeometryFromPreferences();
    void storeGeometryInPreferences();
    bool canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    // The window's content follows the growth, or "KTViewGeometryException".
    void subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;

    //==============================================================================
    // Other

    void setUndoManager(KTUndoManager* manager);
    KTUndoManager* getUndoManager() const { return _undoManager; }

    // The name of the notification posted when a responder becomes first.
    static KTString* KTResponderDidBecomeFirstFunc();

private:
    void updateBackgroundRect();
    void drawRectsInto(KTGraphicsContext* context, const _KTRect* rects, int count);

    KTGraphicsContext* _graphicsContext = nullptr;
    KTResponder* _firstResponder = nullptr;
    KTResponder* _defaultFirstResponder = nullptr;
    KTImage* _doubleBuffer = nullptr;
    bool _isDoubleBufferingEnabled = false;
    bool _isDisplaying = false;
    bool _needsOwnDrawing = false;
    bool _isIgnoringSystemKeyEvents = false;
    KTImage* _backgroundImage = nullptr;
    _KTRect _backgroundRect = {0, 0, 0, 0};
    KTDictionary* _toolbarActions = nullptr;
    KTList* _toolbarActionsInProgress = nullptr;
    KTUndoManager* _undoManager = nullptr;
    uint64_t _platformWindow = 0;
    uint64_t _eventLoopSerialNumber = 0;
    bool _keyFellThrough = false;
    bool _isTextInputEventRequested = false;
    bool _isTextInputPending = false;
    bool _areTextInputEventsEnabled = true;

public:
    //==============================================================================
    // Cursors (KTRootViewInput.cpp)

    // point in root coordinates: the cursor of the deepest view under it
    // (asked in that view's coordinates) when that is not the root view and
    // answers one, else the root view's own.
    KTCursor* getCursorAtPoint(_KTPoint point) override;
    // Retained while shown; nil shows the platform's arrow. The cursor shown
    // already changes nothing.
    void setCurrentCursor(KTCursor* cursor);
    KTCursor* getCurrentCursor() const { return _currentCursor; }

private:
    KTCursor* _currentCursor = nullptr;

    //==============================================================================
    // The field editor
public:
    // The window's one text view that text fields edit in: made on first use
    // (a field editor, editable, selectable, growing sideways only) and kept
    // for the root view's life.
    KTTextView* getFieldEditor();

private:
    KTTextView* _fieldEditor = nullptr;

    //==============================================================================
    // Drag and drop: the window's receiving end of platform drags, and drags
    // of its views (KTRootViewDragging.cpp)
public:
    // Runs a drag of the shared drag pasteboard (filled by the caller; the
    // pasteboard argument is not used) until it is dropped or cancelled. at is
    // in root-view coordinates; event is the mouse-down that starts the drag
    // (the current event when nil). A drag the platform cannot create is
    // logged ("Cannot create drag") and not started.
    void dragImage(KTImage* image, _KTPoint at, KTEvent* event, KTPasteboard* pasteboard, int operations);
    // The window's platform drag handlers.
    static int KTCarbonDragTrackingHandler(int message, uint64_t window, KTRootView* rootView, Platform::Drag& drag);
    static int KTCarbonDragReceiveHandler(uint64_t window, KTRootView* rootView, Platform::Drag& drag);
    // Install and remove the handlers; the window's arrival and departure call them.
    void _enableDrop();
    void _disableDrop();
    bool isDropEnabled() const { return _isDropEnabled; }
    // Nothing: every view of a window may be a drop target and decides in its callbacks.
    void registerForDraggedTypes(KTList* types);
    void unregisterDraggedTypes();
    // The view that received the last draggingEntered and no draggingExited
    // since; one drag is tracked at a time, across all windows.
    static KTResponder* getCurrentDragDestination();

private:
    bool _isDropEnabled = false;
    //==============================================================================
    // Archiving and the toolbar
public:
    // After the view's data, the default first responder as a reference.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // The first direct subview of class "KTToolbar" or a subclass, by class name.
    KTView* getToolbar();

    //==============================================================================
    // The toolbar's items (KTRootViewToolbar.cpp)
public:
    // The toolbar's shown item with the identifier; nil without a toolbar or item.
    KTToolbarItem* getToolbarItemForIdentifier(KTString* identifier);

    //==============================================================================
    // Sheets: a view controller's view shown at the top edge of the window,
    // centred, the only part of the window that takes the mouse while it runs
    // (KTRootViewSheets.cpp)
public:
    // Retains the controller and slides its view in at (floor((W - w) / 2), 0).
    // One sheet at a time ("_sheetController == 0").
    void runSheetController(KTViewController* controller);
    // Slides the sheet out and lets go of its controller ("_sheetController").
    void stopSheetController();
    KTViewController* getSheetController() const { return _sheetController; }
    // The running sheet's view; nil without a sheet.
    KTView* getSheetView();
    // Class-wide, on at start: sheets slide in and out.
    static void setDoAnimateSheetController(bool flag);
    static bool getDoAnimateSheetController();
    // Called after each frame of a sliding sheet has been flushed, with the
    // number of sheet rows visible; lets a caller pace or watch the slide.
    // The program installs none: a seam for tests.
    using SheetAnimationFrameFunction = void (*)(KTRootView* rootView, int visibleHeight, void* info);
    static void setSheetAnimationFrameFunction(SheetAnimationFrameFunction function, void* info);

private:
    KTViewController* _sheetController = nullptr;
};

KTObject* _KTNew_KTRootView();

// Points the pasteboard at the drag's data; 0 or the platform's status.
int KTFillPasteboardWithCarbonDrag(KTPasteboard* pasteboard, Platform::Drag& drag);
