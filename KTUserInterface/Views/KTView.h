// KTView: a node of a window's view tree. A view is a rectangle (its frame, in
// its superview's coordinates) with an ordered list of subviews, back (index
// 0) to front; its bounds are (0, 0, width, height) in its own coordinates,
// origin top-left, y down. A view is a responder: what it does not handle goes
// to its next responder, else its superview, and from the root view to the
// window.
//
// Views never draw on their own initiative: a change marks a rectangle as
// needing display; the rectangle climbs to the top view (the window's root
// view), which draws the collected rectangles after the event, calling
// drawRect and drawSubviewsInRect with the context translated to each view.
//
//     KTRef<KTView> box = KTRef<KTView>::adopt(KTNewObject<KTView>());
//     box->setFrame(KTMakeRect(10, 10, 100, 40));
//     box->setAutoresizingMask(KTViewWidthSizable);
//     window->addView(box.get());
//     box->setNeedsDisplay();               // drawn after the event
//
// Threads: main thread only, as the windows they live in.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTAction;
class KTAppearance;
class KTColor;
class KTCursor;
class KTDictionary;
class KTEvent;
class KTGraphicsContext;
class KTList;
class KTLocale;
class KTMenu;
class KTPrintSession;
class KTRootView;
class KTScroller;
class KTStorage;
class KTViewLayer;
class KTWindow;

// Autoresizing bits: how a view follows its superview's size change, and how
// it takes part when a sibling's size change is negotiated.
enum : int {
    KTViewMinXMargin = 1,     // moves with the width change
    KTViewWidthSizable = 2,   // grows with it (before bit 1)
    KTViewMaxXMargin = 4,
    KTViewMinYMargin = 8,     // moves with the height change
    KTViewHeightSizable = 16, // grows with it (before bit 8)
    KTViewMaxYMargin = 32,
};

// Where addViewPositionedRelativeTo inserts.
using KTViewOrderingMode = int;
enum : int {
    KTViewOrderedAbove = 0, // just in front of the other view
    KTViewOrderedBelow = 1, // just behind it
    KTViewOrderedFront = 2,
    KTViewOrderedBack = 3,  // and any other value
};

// Where a help tag goes: 0 lets the window choose, 1 to 3 are the window's
// alternative sides.
using KTToolTipLocation = int;

class KTView : public KTResponder {
    KT_DECLARE_CLASS(KTView)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The responder part, then the window and superview by reference, frame,
    // mask, cursor, acceptsFirstMouse, tool tip and its location, the next
    // responder by reference and the subviews. Nothing else is archived.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // A decoded tree whose links disagree (a subview that names another
    // superview, a view inside itself) cancels the whole read.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // Replays the undoable edits by name ("_editSubviewsByAddingView",
    // "_editSubviewsByRemovingView", "_editFrame", "_editFrameSize",
    // "_editAutoresizesSubviews"); other names go to KTObject.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // The responder chain

    // Subviews that lead back here (in order), then the additional previous responders.
    KTList* getSubresponders() override;
    // The next responder when set, else the superview.
    KTResponder* getSuperresponder() override;
    // Drops the context menu and the keyboard-navigation links (which may
    // hold siblings in a cycle), then reaches every subresponder.
    void responderHierarchyWillBeReleased() override;
    // Retained; precedes the superview in the chain.
    virtual void setNextResponder(KTResponder* responder);
    KTResponder* getNextResponder() const { return _nextResponder; }
    // Mouse downs track the mouse (mouseDown, mouseMoved..., mouseUp) when the
    // view respondsToMouseEvents; keys go to handleKeyDown; the rest, and
    // what those refuse, up the chain.
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // The tree

    virtual bool isRootView();
    KTView* getSuperview() const { return _superview; }
    // The view's own list; callers do not change it.
    KTList* getSubviews() const { return _subviews; }
    // Only the tree operations call it.
    virtual void setSuperview(KTView* superview);
    void _setSuperview(KTView* superview) { _superview = superview; }
    // Appends the view (front-most); it must not be a subview yet.
    virtual void addSubview(KTView* view);
    // Inserts by mode without checking membership; not told
    // wasAddedToRootView. Above or below a view that is not a subview
    // inserts at the back.
    virtual void addViewPositionedRelativeTo(KTView* view, KTViewOrderingMode mode, KTView* otherView);
    virtual void removeSubview(KTView* view);
    virtual void removeFromSuperview();
    // As removeFromSuperview, nothing without a superview.
    virtual void removeFromWindow();
    virtual void removeAllSubviews();
    // The subviews move to the target in their back-to-front order.
    virtual void moveSubviewsToView(KTView* target);
    virtual void moveToSuperview(KTView* target);
    // The top view when it is a root view, else nil.
    KTRootView* getRootView();
    // Whether the view is this one or lies inside it.
    virtual bool isViewPartOfViewHierarchy(KTView* view);
    // point in this view's coordinates: the front-most subview containing it.
    virtual KTView* getDirectSubviewForPoint(_KTPoint point);
    // The deepest view under the point; this view when no subview is hit.
    virtual KTView* getSubviewForPoint(_KTPoint point);
    // The nearest ancestor that is a kind of the named class.
    KTView* getSuperviewOfClassWithName(KTString* name);
    // The nearest ancestor that is a kind of "KTScrollView".
    virtual KTView* getEnclosingScrollView();
    // The nearest ancestor of exactly the class "KTClipView".
    virtual KTView* getEnclosingClipView();
    // Neither marks anything for display; a move that changes nothing does
    // not reach reorderSubviews.
    virtual void sendToBack();
    virtual void bringToFront();
    // Not implemented: "KTNotImplementedException".
    virtual void sendToBackOf(KTView* view);
    virtual void bringToFrontOf(KTView* view);
    // The subviews take the order of the list (recorded for undo in the
    // interface designer).
    virtual void reorderSubviews(KTList* order);
    // Swap the subview list without retaining or releasing anything, for an
    // operation over another set of subviews; the old list goes back with
    // _resetSubviews.
    KTList* _setSubviewsTemporary(KTList* list);
    void _resetSubviews(KTList* list);
    // Subviews first, front to back; then the view controller that is the
    // next responder is told.
    virtual void wasAddedToRootView();
    virtual void willRemoveFromRootView();

    //==============================================================================
    // Undoable tree edits (the interface designer's, also replayed by name)

    void _editSubviewsByAddingView(KTView* view);
    void _editSubviewsByRemovingView(KTView* view);

    //==============================================================================
    // The window

    virtual KTWindow* getWindow();
    // Obsolete: logs so, then stores the window (not retained).
    virtual void setWindow(KTWindow* window);
    // The root view's window, else the superview's, else the view's own.
    virtual KTWindow* getEffectiveWindow();

    //==============================================================================
    // Geometry and autoresizing

    virtual _KTRect getFrame();
    _KTRect getBounds() const { return KTMakeRect(0, 0, _frame.width, _frame.height); }
    // Marks the old and new place for display and autoresizes the subviews;
    // never negotiates with the superview.
    virtual void setFrame(_KTRect frame);
    // With autoresizesSuperview, the superview negotiates first (and may raise
    // "KTViewGeometryException", leaving this view as it was).
    virtual void setFrameSize(_KTSize size);
    virtual void moveBy(_KTPoint delta);
    // Writes the origin alone: nothing is marked, autoresized or told.
    void _setFrameOrigin(_KTPoint origin)
    {
        _frame.x = origin.x;
        _frame.y = origin.y;
    }
    // Puts the view outside its superview, at (-2 width, -2 height).
    virtual void moveToBeInvisible();
    // The area the view's drawing may cover, in superview and own coordinates.
    virtual _KTRect getDrawingFrame();
    virtual _KTRect getDrawingBounds();
    virtual void absoluteFrameDidChange();
    virtual _KTSize getMinFrameSize();
    // The size the content needs; the base answers the current size.
    virtual _KTSize getSizeToFit();
    virtual _KTSize getSizeToFitCurrentContent();
    virtual void sizeToFit();
    // Moves the subviews so that their union starts at the margins and sizes
    // the view to the union plus the margins on every side.
    void trimToMargins(_KTSize margins);
    void trim();
    virtual void setAutoresizingMask(int mask);
    virtual int getAutoresizingMask();
    // Follows the superview's size change by the autoresizing mask.
    virtual void adjust(_KTSize oldSuperviewSize, _KTSize newSuperviewSize);
    virtual void setAutoresizesSubviews(bool flag);
    virtual bool autoresizesSubviews();
    virtual void setAutoresizesSuperview(bool flag);
    virtual bool autoresizesSuperview();
    virtual void autoresizesSubviewsIfNeeded(_KTSize oldSize, _KTSize newSize);
    virtual bool canChangeFrameSize(_KTSize delta);
    virtual bool canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator);
    // Moves, stretches or grows around a subview about to change its size by
    // delta; raises "KTViewGeometryException" on views that can do neither.
    virtual void subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator);
    virtual void superviewDidChangeSize();
    // Whether an interface designer is editing view geometry now.
    static bool _isEditingFrameSize();
    // Undoable frame edits: every frame a size negotiation changes is
    // recorded too, so one undo reverts the whole negotiation.
    void _editFrame(_KTRect frame);
    void _editFrameSize(_KTSize size);
    void _editAutoresizesSubviews(bool flag);
    // Inside a clip view only: the height or width times or over 1.41421,
    // truncated.
    virtual void zoomIn();
    virtual void zoomOut();
    virtual void zoomInVertically();
    virtual void zoomOutVertically();
    virtual void zoomInHorizontally();
    virtual void zoomOutHorizontally();

    //==============================================================================
    // Coordinates: root coordinates are those of the root view's bounds.

    _KTPoint transformPointToView(_KTPoint point, KTView* view);
    // view nil: from root coordinates.
    _KTPoint transformPointFromView(_KTPoint point, KTView* view);
    _KTPoint transformPointToRootView(_KTPoint point) { return transformPointToView(point, nullptr); }
    _KTPoint transformPointFromRootView(_KTPoint point) { return transformPointFromView(point, nullptr); }
    _KTPoint transformPointToWindow(_KTPoint point);
    _KTPoint transformPointFromWindow(_KTPoint point);
    // Need a root view in a window.
    _KTPoint transformPointToScreen(_KTPoint point);
    _KTPoint transformPointFromScreen(_KTPoint point);

    //==============================================================================
    // Invalidation and drawing

    virtual void setNeedsDisplay();
    // rect in the view's coordinates; climbs to the top view.
    virtual void setNeedsDisplayRect(_KTRect rect);
    virtual void setNeedsDisplayRect(_KTRect rect, bool opaque);
    virtual void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect);
    virtual void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque);
    // Only a view without superview collects rectangles.
    virtual bool needsDisplay();
    // The collected rectangles: at most 16, the first covering all when full.
    KTStorage* getInvalidRects() const { return _invalidRects; }
    virtual void display();
    // Draws at once through the root view; the zero rectangle is the whole view.
    virtual void displayRect(_KTRect rect);
    virtual void displayIfNeeded();
    // The part rect of the view, with the context translated to its origin.
    virtual void drawRect(_KTRect rect);
    // The subviews that intersect rect, back to front.
    virtual void drawSubviewsInRect(_KTRect rect);
    virtual bool drawsOutsidedSubviews();
    // Asks the window for its background behind this view.
    virtual void drawBackgroundRect(_KTRect rect);
    virtual bool isOpaque();
    // The part of the view (superview coordinates) that opaque subviews
    // cover as a full-width band reaching the bottom; zero when none.
    virtual _KTRect getOpaqueFrame();
    // An empty autoreleased storage of rectangles: nothing is reported hidden.
    KTStorage* getHiddenRects();
    virtual KTGraphicsContext* getGraphicsContext();
    virtual KTAppearance* getAppearance();
    // The colour of the parts without content; nil here.
    virtual KTColor* getUnusedColor();
    virtual bool isSmall();
    virtual bool shouldDrawDraggingDestinationIndicator();
    virtual void drawDraggingDestinationIndicator(_KTRect rect);
    // Drawing outside the pass, on the root view's context, translated and
    // clipped to the view's visible part. Calls pair.
    void lockFocus();
    void unlockFocus();
    _KTRect getVisibleRect();
    // Scrolls the enclosing clip view (when this is its document view) so
    // that the rectangle shows; always true.
    bool scrollRectToVisible(_KTRect rect);

    //==============================================================================
    // The rubber band: one saved rectangle of pixels for the whole program,
    // put back at the place of the view that saved it.

    void saveRect(_KTRect rect);
    // Puts the saved pixels back (dropped when their view has left its window).
    void restoreRect();
    static bool hasSavedRect();
    static _KTRect getSavedRect();
    // A negative width or height counts from the other corner; stroked in black.
    void drawSelectionRect(_KTRect rect);
    void drawSelectionLine(_KTPoint from, _KTPoint to);
    void clearSelectionRect();
    void clearSelectionLine();
    void clearSelectionRectIfNeeded();
    // Before the content scrolls: the saved pixels would no longer match.
    virtual void willScroll(_KTPoint from, _KTPoint to);
    virtual void didScroll();
    virtual void willScrollWithScroller(KTScroller* scroller);

    //==============================================================================
    // Mouse and keys

    // The next event of a mouse-tracking loop (the root view waits for it);
    // nil without root view.
    virtual KTEvent* getNextEvent();
    virtual bool respondsToMouseEvents();
    virtual void mouseDown(_KTPoint point, int keyFlags, int clickCount);
    virtual void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags);
    virtual void mouseUp(_KTPoint point, int keyFlags);
    static _KTPoint mouseDownLocation();
    virtual bool becomesFirstResponderOnMouseDown();
    void setAcceptsFirstMouse(bool flag) { _acceptsFirstMouse = flag; }
    bool acceptsFirstMouse() const { return _acceptsFirstMouse; }
    // Retained.
    void setCursor(KTCursor* cursor);
    KTCursor* getCursor() const { return _cursor; }
    virtual KTCursor* getCursorAtPoint(_KTPoint point);
    // Retained.
    virtual void setContextMenu(KTMenu* menu);
    KTMenu* getContextMenu() const { return _contextMenu; }
    // Retained.
    virtual void setNextKeyboardNavigationTarget(KTView* view);
    virtual void setPreviousKeyboardNavigationTarget(KTView* view);
    KTView* getNextKeyboardNavigationTarget() const { return _nextKeyboardNavigationTarget; }
    KTView* getPreviousKeyboardNavigationTarget() const { return _previousKeyboardNavigationTarget; }
    // The default first responder takes over when this view is first responder.
    void releaseFirstResponderState();

    //==============================================================================
    // Help tags

    virtual void setToolTip(KTString* toolTip);
    virtual KTString* getToolTip();
    virtual void setToolTipLocation(KTToolTipLocation location);
    virtual KTToolTipLocation getToolTipLocation();
    virtual KTString* getToolTipForPoint(_KTPoint point);
    // The bounds: where the tip stays valid.
    virtual _KTRect getToolTipRectForPoint(_KTPoint point);
    virtual void showToolTip(KTString* text, KTToolTipLocation location, _KTRect rect);
    virtual void hideToolTip();
    static void setToolTipsEnabled(bool flag);
    static bool areToolTipsEnabled();

    //==============================================================================
    // Geometry in the preferences

    void setGeometryName(KTString* name);
    // The name, after the UI name of the enclosing module view and a "."
    // when there is one.
    KTString* getGeometryName();
    virtual KTObject* getGeometryDescription();
    virtual void setGeometryWithDescription(KTObject* description);
    // Subviews first; two views of one name raise the assertion.
    virtual void collectGeometryDescriptions(KTDictionary* descriptions);
    virtual void setupGeometryWithDescriptions(KTDictionary* descriptions);

    //==============================================================================
    // The interface designer's grid and layers

    void setDefinesViewGrid(bool flag) { _definesViewGrid = flag; }
    bool definesViewGrid() const { return _definesViewGrid; }
    void setViewGridSize(_KTSize size) { _gridViewSize = size; }
    _KTSize getViewGridSize() const { return _gridViewSize; }
    void setViewGridOrigin(_KTPoint origin) { _gridViewOrigin = origin; }
    _KTPoint getViewGridOrigin() const { return _gridViewOrigin; }
    // Not implemented: "KTNotImplementedException".
    void alignSubviewOriginsToViewGrid(KTList* views);
    void alignSubviewSizesToViewGrid(KTList* views);
    // Enabling makes an empty layer list, disabling drops it.
    void setViewLayersEnabled(bool flag);
    bool areViewLayersEnabled() const { return _viewLayersEnabled; }
    // Nil while layers are disabled and none were made.
    KTList* getViewLayers();
    void addViewLayer(KTViewLayer* layer);
    void removeViewLayer(KTViewLayer* layer);
    // The first layer of this view that holds the subview.
    KTViewLayer* getViewLayerForSubview(KTView* view);
    // The layer holding this view, else the one holding its superview, and so on up.
    KTViewLayer* getViewLayer();
    // Not implemented: "KTNotImplementedException".
    void orderViewLayers(KTList* layers);
    void orderSubviewsByLayers();

    // Passes the call to the subviews; subclasses translate their texts.
    virtual void localizeWithLocal(KTLocale* locale, KTString* hint);

protected:
    KTWindow* _window = nullptr;
    int32_t _autoresizingMask = 0;
    bool _autoresizesSubviews = false;
    bool _autoresizesSuperview = false;
    KTStorage* _invalidRects = nullptr;
    KTView* _superview = nullptr;
    KTList* _subviews = nullptr;
    KTCursor* _cursor = nullptr;
    bool _acceptsFirstMouse = false;
    KTString* _toolTip = nullptr;
    KTToolTipLocation _toolTipLocation = 0;
    KTResponder* _nextResponder = nullptr;
    KTMenu* _contextMenu = nullptr;
    KTView* _previousKeyboardNavigationTarget = nullptr;
    KTView* _nextKeyboardNavigationTarget = nullptr;
    KTString* _geometryName = nullptr;
    KTList* _additionalPreviousResponders = nullptr;
    bool _definesViewGrid = false;
    _KTSize _gridViewSize = {6, 6};
    _KTPoint _gridViewOrigin = {0, 0};
    bool _viewLayersEnabled = false;
    KTList* _viewLayers = nullptr;
    _KTRect _frame = {0, 0, 0, 0};

private:
    // Adds to the top view's list: clipped, at most 16 entries.
    void addInvalidRect(_KTRect rect);
    // A frame change made by a size negotiation: recorded for undo while a
    // frame-size edit runs, and for putting back should the negotiation fail.
    void setNegotiatedFrame(_KTRect frame);
    friend struct KTViewNegotiation;

public:
    //==============================================================================
    // Input: responders, the keyboard focus, Tab navigation, context menus,
    // the view actions and the scrolling and printing answers (KTViewInput.cpp)

    // Responders that are not subviews yet count among the subresponders:
    // appended and retained; removing an absent or nil one is ignored.
    void addAdditionalPreviousResponder(KTResponder* responder);
    void removeAdditionalPreviousResponder(KTResponder* responder);
    KTList* getAdditionalPreviousResponders() const { return _additionalPreviousResponders; }
    // An enclosing clip view asks whether to pass presses outside it on.
    virtual bool acceptsMouseEventsOutOfBounds();
    // False outside a root view; true when already first responder; else the
    // root view's answer.
    bool makeFirstResponder();
    bool isFirstResponder();
    // Both redisplay the view (for its focus mark) while navigation is enabled.
    void didBecomeFirstResponder() override;
    bool willResignFirstResponder() override;
    virtual bool isKeyboardNavigationSupported();
    // Supported, and switched on for the application.
    virtual bool isKeyboardNavigationEnabled();
    // The own target, else the superview's; nil at the top.
    virtual KTView* _findNextKeyboardNavigationTarget();
    virtual KTView* _findPreviousKeyboardNavigationTarget();
    // The first target along the chain whose navigation is enabled, or the
    // view itself; nil at the end of the chain, and nil when the walk comes
    // back to a view it passed (a ring without an enabled view would never end).
    virtual KTView* getNextValidKeyboardNavigationTarget();
    virtual KTView* getPreviousValidKeyboardNavigationTarget();
    virtual void selectNextKeyboardNavigationTarget();
    virtual void selectPreviousKeyboardNavigationTarget();
    // Makes the view first responder unless it is; false outside a root view.
    virtual bool becomeKeyboardNavigationTarget();
    // Links the subviews into a closed ring in list order (two or more).
    virtual void buildKeyboardNavigationChainForSubviews();
    // The context menu, whatever the point.
    virtual KTMenu* getContextMenuForPoint(_KTPoint point);
    // -1: the view opens no menu on its own while the mouse is held.
    virtual double getAutoContextMenuTimeInterval();
    // The zoom and scroll actions of every view ("KTZoomIn", "KTScrollLeft",
    // ...); the two tool-box names are consumed without being validated.
    bool validateActionName(KTString* name) override;
    void handleAction(KTAction* action) override;
    // What a clip view scrolls by: 1, and the visible size.
    virtual float getLineScrollAmount();
    virtual _KTSize getPageScrollAmount();
    // Printing prints the bounds as one page.
    virtual int getPageCount();
    virtual KTRange getPageRange();
    virtual _KTRect getRectOfPageAtIndex(int index);
    virtual void beginPrintDocument(KTPrintSession* session);
    virtual void endPrintDocument(KTPrintSession* session);
    virtual void beginPrintPage(KTPrintSession* session);
    virtual void endPrintPage(KTPrintSession* session);
};

KTObject* _KTNew_KTView();
