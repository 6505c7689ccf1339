// KTWindow: the framework's top-level window. It wraps one platform window
// (Platform/Events), owns the root view that holds all its views, keeps its
// style, title, content size and size limits, places itself on the screen
// (cascading new windows, pulling them back onto the screen, remembering
// their geometry in the preferences), draws its background behind the views,
// answers help-tag requests, tells the application when it becomes key, main
// or closes, and sits in the responder chain between its root view and its
// window controller. Every panel and editor window is one.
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

class KTCoder;
class KTEvent;
class KTFilePath;
class KTImage;
class KTList;
class KTLocale;
class KTRootView;
class KTStorage;
class KTView;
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
    static void setUpClassDescription(KTClassDescription* d);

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
    // Whether decoded windows make their platform window when they awake.
    static void setCreatesWrappedWindowOnAwake(bool flag);
    static bool createsWrappedWindowOnAwake();
    // Makes a root view of the content size; there must be none.
    void _makeRootView();
    // Gives the root view this window, its double buffering and a drawing context.
    void _setupRootView();

    //==============================================================================
    // The chain and the views

    KTRootView* getRootView() const { return _rootView; }
    KTViewController* getWindowController() const { return _windowController; }
    // Not retained: the controller owns the window.
    void setWindowController(KTViewController* controller) { _windowController = controller; }
    // The root view.
    KTList* getSubresponders() override;
    KTResponder* getSuperresponder() override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // The root view's answers; false and true without one.
    bool hasNotPropagatedChanges() override;
    bool propergateNotPropagatedChanges() override;
    void addView(KTView* view);
    void addViewPositionedRelativeTo(KTView* view, int orderingMode, KTView* otherView);
    void removeView(KTView* view);
    void removeAllViews();
    KTList* getViews();
    // point in window coordinates: the deepest view there, else the root view.
    virtual KTView* viewForMouseDownAtPoint(_KTPoint point);
    _KTPoint mouseDownLocationForView(KTView* view);

    //==============================================================================
    // First responder (the root view's)

    KTResponder* getFirstResponder();
    bool setFirstResponder(KTResponder* responder);
    KTResponder* getDefaultFirstResponder();
    void setDefaultFirstResponder(KTResponder* responder);
    KTResponder* getInitialFirstResponder() const { return _initialFirstResponder; }
    void setInitialFirstResponder(KTResponder* responder) { _initialFirstResponder = responder; }

    //==============================================================================
    // Style and state

    int getStyleMask() const { return _styleMask; }
    bool isPanel() const { return (_styleMask & KTPanelWindowMask) != 0; }
    bool isFloating() const { return (_styleMask & KTFloatingWindowMask) != 0; }
    bool isPopUp() const { return (_styleMask & KTPopUpWindowMask) != 0; }
    bool isMetalWindow() const { return (_styleMask & KTMetalWindowMask) != 0; }
    bool isWidthSizable() const { return _isWidthSizable; }
    bool isHeightSizable() const { return _isHeightSizable; }
    bool isSizable() const { return _isWidthSizable || _isHeightSizable; }
    void setIsWidthSizable(bool flag);
    void setIsHeightSizable(bool flag);
    bool isVisible();
    bool isMiniaturized();
    void miniaturize();
    void deminiaturize();
    bool isModal();
    bool isMainWindow();
    bool isKeyWindow();
    void setPreferresSmallControls(bool flag) { _preferresSmallControls = flag; }
    bool preferresSmallControls() const { return _preferresSmallControls; }
    void setPropagatesChangesOnClose(bool flag) { _propagatesChangesOnClose = flag; }
    bool propagatesChangesOnClose() const { return _propagatesChangesOnClose; }
    void setClosesWindowControllerWhenPerformingClose(bool flag) { _closesWindowControllerWhenPerformingClose = flag; }
    void setCascadeWindows(bool flag) { _cascadeWindows = flag; }
    bool getCascadeWindows() const { return _cascadeWindows; }
    void setLocalizationHint(KTString* hint);
    KTString* getLocalizationHint() const { return _localizationHint; }
    // Never raised in this system.
    bool isDisplaying() const { return _isDisplaying; }
    bool isDisplayingToBuffer() const { return _isDisplayingToBuffer; }

    //==============================================================================
    // Key and main status, told by the application

    void becomeKeyWindow();
    void resignKeyWindow();
    void didBecomeMainWindow();
    void wilResignMainWindow();

    //==============================================================================
    // Ordering and closing

    // Shows the window and makes it key; a window that was hidden is first
    // pulled into the screen's usable area.
    void orderFront();
    void orderBack();
    // Stores the geometry, hides the window and posts "KTWindowDidCloseNotification".
    void close();
    // Propagates pending changes, then closes the window or its controller.
    void performClose();
    // Windows of the application's open windows in front of and behind this one.
    KTList* getWindowsAbove();
    KTList* getWindowsBelow();
    // The application is about to end: stores the geometry.
    virtual void applicationWillTerminate();

    //==============================================================================
    // Title

    // Nothing happens for an equal title.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void updateTitle();
    // The path's last component, or "Untitled" without path.
    void takeTitleFromFilePath(KTFilePath* path);
    // Marks the platform window modified while the document has changes.
    void documentSaveStateChanged();
    virtual void localizeWithLocal(KTLocale* locale, KTString* hint);

    //==============================================================================
    // Size: the content area in points (the frame's size is the same).

    _KTSize getContentSize() const { return _contentSize; }
    // The controller may change the size (windowWillSizeContentTo); sizes
    // must be above 0. Minimum and maximum are not applied here.
    void setContentSize(_KTSize size);
    void sizeContentTo(_KTSize size) { setContentSize(size); }
    void sizeContentTo(float width, float height) { setContentSize(KTMakeSize(width, height)); }
    // Recorded for undo first.
    void _editContentSize(_KTSize size);
    void editContentSize(float width, float height) { _editContentSize(KTMakeSize(width, height)); }
    _KTSize getMinContentSize() const { return _minContentSize; }
    // Grows the content to the minimum where it is smaller.
    void setMinContentSize(_KTSize size);
    _KTSize getMaxContentSize() const { return _maxContentSize; }
    // Shrinks the content to the maximum where it is larger.
    void setMaxContentSize(_KTSize size);
    _KTSize getContentSizeForFrameSize(_KTSize size) const { return size; }
    _KTSize getFrameSizeForContentSize(_KTSize size) const { return size; }
    void adjustViews(_KTSize oldSize, _KTSize newSize);

    //==============================================================================
    // Position: screen coordinates, origin top-left, y down. These need the
    // platform window.

    _KTPoint getWindowLocation();
    _KTSize getWindowSize();
    // The content rectangle on the screen.
    _KTRect getFrame();
    void setFrame(_KTRect frame);
    // The content's top-left corner to the point (truncated); no clamping.
    void moveTo(_KTPoint point);
    void moveBy(float dx, float dy);
    void center();
    _KTPoint transformPointToScreen(_KTPoint point);
    _KTPoint transformPointFromScreen(_KTPoint point);
    // The screen holding the window; 640 x 400 (logged) when unknown.
    _KTSize getScreenSize();
    // Its usable area; "err == 0" raised when unknown.
    _KTRect getScreenVisibleBounds();
    // Cascades by (22, 22) off open windows of the same frame when asked to.
    void arrangeWindowOnScreen(_KTRect rect);
    void moveAndSizeToBeCompletelyVisibleInRect(_KTRect rect);
    void moveAndSizeToBeCompletelyVisible();
    // Restores the stored geometry, then arranges the window on the screen.
    void setupGeometryFromPreferences();
    void setGeometryName(KTString* name);
    KTString* getGeometryName();
    void storeGeometryInPreferences();
    // A user resize proposes a content size: the controller's answer, and the
    // current size in a dimension that is not sizable.
    void _constrainLiveResize(int& width, int& height);
    // The platform reports a change of the content's bounds.
    void _boundsDidChange(unsigned changes);

    //==============================================================================
    // Display

    // Draws all of the content now when the window is visible.
    void displayContent();
    void displayContentRect(_KTRect rect);
    // Visits the views that announced they will need display, then draws
    // what the root view collected.
    void displayContentIfNeeded();
    // Sizes above 0.
    void setNeedsDisplayRect(_KTRect rect);
    void setNeedsDisplay();
    void viewWillNeedDisplay(KTView* view);
    bool needsDisplay() const { return _needsDisplay; }
    // Every open window under the screen rectangle redraws that part.
    static void displayScreenRect(_KTRect screenRect);
    // rect in the view's coordinates (the window's own without view): clears
    // it and draws the background image there.
    void _drawBackgroundRect(_KTRect rect);
    void _drawBackgroundRectForView(_KTRect rect, KTView* view);
    // The help tag of the view under a screen point; false for none.
    bool _getHelpTagAtScreenPoint(_KTPoint point, KTString*& text, _KTRect& hotRect, int& side);

private:
    void createWrappedWindow();
    void disposeWrappedWindow();
    void installWindowHandlers();
    void updateGraphicsContext();

    KTRootView* _rootView = nullptr;
    KTViewController* _windowController = nullptr;
    bool _isDisplaying = false;
    bool _isDisplayingToBuffer = false;
    KTResponder* _initialFirstResponder = nullptr;
    bool _isWidthSizable = true;
    bool _isHeightSizable = true;
    bool _closesWindowControllerWhenPerformingClose = false;
    int32_t _styleMask = KTClosableWindowMask | KTMiniaturizableWindowMask;
    _KTSize _minContentSize = {16, 16};
    _KTSize _maxContentSize = {20000, 20000};
    bool _needsDisplay = true;
    KTStorage* _invalidRects = nullptr;
    KTString* _title = nullptr;
    bool _preferresSmallControls = false;
    bool _cascadeWindows = false;
    KTString* _localizationHint = nullptr;
    bool _propagatesChangesOnClose = true;
    _KTSize _contentSize = {200, 100};
    _KTPoint _mouseDownLocation = {0, 0};
    uint64_t _private = 0;
    // The loop the platform window belongs to, by serial number, so a window
    // outliving its loop never reaches a dead one.
    uint64_t _eventLoopSerialNumber = 0;

    //==============================================================================
    // Background image and tile, buffer image, archiving and by-name access
public:
    // Setting an image drops the tile and the other way round.
    void setBackgroundImage(KTImage* image);
    KTImage* getBackgroundImage() const { return _backgroundImage; }
    void setBackgroundTile(KTImage* tile);
    KTImage* getBackgroundTile() const { return _backgroundTile; }
    // Builds the background image of the content size from the tile.
    void _calcBackgroundImageFromTile();
    // The buffer image's part rect, drawn at rect's origin; nothing without one.
    void drawBufferedRect(_KTRect rect);
    bool hasBuffer() const { return _bufferImage != nullptr; }
    void setBufferImage(KTImage* image);
    KTImage* getBufferImage() const { return _bufferImage; }
    // Class version 2: version 1 carried one more object, read and dropped.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Makes the platform window, and with it sets up the root view, when
    // createsWrappedWindowOnAwake is on; otherwise the window stays as read,
    // its views to be taken into another window.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // "getTitle", "getStyleMask", "setTitle", "setContentSize", "_editTitle",
    // "_editStyleMask", "_editContentSize"; other names go to the object.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    bool respondsToSelector(const char* selector) override;
    void _editTitle(KTString* title);
    // Only stored: the platform window keeps its kind.
    void _editStyleMask(int mask);

private:
    // A content-size change: the tile's image and the buffer no longer fit.
    void releaseSizeDependentImages();

    KTImage* _backgroundImage = nullptr;
    KTImage* _backgroundTile = nullptr;
    KTImage* _bufferImage = nullptr;

    // Views other than the root view that announced viewWillNeedDisplay: the
    // next displayContentIfNeeded visits them (retained until then), so that
    // views that derive their invalid areas late get to do so.
    KTList* _viewsNeedingDisplay = nullptr;
};

KTObject* _KTNew_KTWindow();

// Makes the window of the platform window the application's key window.
void KTSetUserFocusWindow(uint64_t windowRef);
// The front visible, uncollapsed window becomes key; nothing when none is.
void KTAutosetUserFocusWindow();
// The frame grown by the platform window's outer frame, and back.
_KTRect KTWindowGetStructureRectForFrameRect(KTWindow* window, _KTRect frame);
_KTRect KTWindowGetFrameRectForStructureRect(KTWindow* window, _KTRect structure);
// The platform's focus and close reports, from the application's handlers.
void KTWindowPlatformFocusChanged(uint64_t windowRef, bool hasFocus);
void KTWindowPlatformCloseRequested(uint64_t windowRef);
