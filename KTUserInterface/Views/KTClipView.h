// KTClipView: shows a rectangular part of a larger view, its document view,
// which is its subview. Scrolling moves the document view's frame origin to
// the negative of the offset, so that the part of the document at the offset
// shows at the clip view's top-left corner; offsets are whole pixels.
//
// Around the visible area the clip view keeps, as siblings in its own
// superview (never as its subviews), its scrollers with their zoom buttons,
// a horizontal and a vertical ruler (each the document of a ruler clip view
// of its own that follows this one), a corner view where the rulers meet, a
// horizontal client stacked above it and a border box behind everything. All of them lie inside the enclosing frame; the
// clip view's own frame is what they leave free (tile). A scroll view turns
// the four geometry flags off and places the pieces itself.
//
// Scrolling moves the pixels that stay visible and draws only the exposed
// strips, while the clip view paints its own background; a transparent clip
// view is redrawn as a whole.
//
//     KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
//     clip->setDocumentView(score);             // a view larger than the clip view
//     container->addSubview(clip.get());
//     clip->setEnclosingFrame(KTMakeRect(0, 0, 200, 100));
//     clip->setHorizontalRulerView(ruler);      // a ruler clip view appears above
//     clip->scrollToOffset(KTMakePoint(0, 40)); // moves pixels, draws one strip
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTBoxView;
class KTButton;
class KTColor;
class KTRulerView;
class KTDraggingInfo;
class KTScroller;

class KTClipView : public KTView {
    KT_DECLARE_CLASS(KTClipView)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // A zero enclosing frame in a key-value archive becomes the frame.
    void _initWithCoderDirectly(KTCoder* coder) override;
    // Binary archives hold only the view part: the only subview of a decoded
    // clip view is its document view again.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void _adoptArchivedDocumentView();
    // "_editDocumentView" with one "KTView *"; other names go to KTView.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Document view and offset

    // Replaces the document view (a subview; retained), then keeps it inside.
    void setDocumentView(KTView* view);
    KTView* getDocumentView() const { return _docView; }
    // The undoable form of the interface designer.
    void _editDocumentView(KTView* view);
    // The point of the document shown at the top-left corner: (-x, -y) of
    // the document view's origin; (0, 0) without one.
    _KTPoint getDocumentViewOffset();
    // Whole numbers (truncated), kept inside the document; redisplays the
    // clip view without moving pixels. Nothing for the current offset.
    void setDocumentViewOffset(_KTPoint offset);
    // Only writes the document view's origin, without autoresizing.
    void _setDocumentViewOffset(_KTPoint offset);
    // Keeps the document view inside the clip view (a vertically sizable
    // document is exactly as tall while there is no vertical scroller), fits
    // the rulers and the client to it and updates the scrollers.
    void adjustViewOffsetAndRulers();
    void anySizeDidChange() { adjustViewOffsetAndRulers(); }

    //==============================================================================
    // Enclosing frame and layout

    // Stores the rectangle (superview coordinates) and tiles.
    void setEnclosingFrame(_KTRect rect);
    _KTRect getEnclosingFrame() const { return _enclosingFrame; }
    // Lays out the pieces inside the enclosing frame and takes what they
    // leave as the frame; nothing while a master places this clip view.
    virtual void tile();
    // Moves the enclosing frame and tiles.
    void moveBy(_KTPoint delta) override;
    // The enclosing frame follows the autoresizing mask.
    void adjust(_KTSize oldSuperviewSize, _KTSize newSuperviewSize) override;
    void setWindowAligned(bool flag);
    bool isWindowAligned() const { return _isWindowAligned; }
    // The flags are only stored: the next tile applies them.
    void setMaintainsVerticalScrollerGeometry(bool flag) { _maintainsVerticalScrollerGeometry = flag; }
    bool maintainsVerticalScrollerGeometry() const { return _maintainsVerticalScrollerGeometry; }
    void setMaintainsHorizontalScrollerGeometry(bool flag) { _maintainsHorizontalScrollerGeometry = flag; }
    bool maintainsHorizontalScrollerGeometry() const { return _maintainsHorizontalScrollerGeometry; }
    void setMaintainsVerticalRulerGeometry(bool flag) { _maintainsVerticalRulerGeometry = flag; }
    bool maintainsVerticalRulerGeometry() const { return _maintainsVerticalRulerGeometry; }
    void setMaintainsHorizontalRulerGeometry(bool flag) { _maintainsHorizontalRulerGeometry = flag; }
    bool maintainsHorizontalRulerGeometry() const { return _maintainsHorizontalRulerGeometry; }
    // The frames of the pieces in superview coordinates; a ruler's needs the ruler.
    _KTRect getHorizontalScrollerFrame();
    _KTRect getVerticalScrollerFrame();
    _KTRect getHorizontalZoomInButtonFrame();
    _KTRect getHorizontalZoomOutButtonFrame();
    _KTRect getVerticalZoomInButtonFrame();
    _KTRect getVerticalZoomOutButtonFrame();
    _KTRect getHorizontalRulerClipViewFrame();
    _KTRect getVerticalRulerClipViewFrame();

    //==============================================================================
    // Scrollers (KTClipViewScrollers.cpp). The clip view retains the scrollers
    // it holds and lets them go when it is released; each scroller names this
    // clip view as its clip view and sends it "KTClipViewScrollerAction".

    // Makes a scroller (placed and, with a superview, installed there) or
    // takes the current one out; then tiles.
    void setHasVerticalScroller(bool flag);
    void setHasHorizontalScroller(bool flag);
    bool hasVerticalScroller() const { return _vScroller != nullptr; }
    bool hasHorizontalScroller() const { return _hScroller != nullptr; }
    // A replaced scroller that the clip view installed leaves the superview
    // and the new one takes its place.
    void setVerticalScroller(KTScroller* scroller);
    void setHorizontalScroller(KTScroller* scroller);
    KTScroller* getVerticalScroller() const { return _vScroller; }
    KTScroller* getHorizontalScroller() const { return _hScroller; }

    //==============================================================================
    // Rulers and corner

    // Retained, so that a clip view moved to another superview still has it.
    // A ruler clip view is made for it (and one made for an
    // earlier ruler is taken down) while the clip view has a superview and
    // maintains that ruler's geometry.
    void setVerticalRulerView(KTRulerView* ruler);
    void setHorizontalRulerView(KTRulerView* ruler);
    KTRulerView* getVerticalRulerView() const { return _vRulerView; }
    KTRulerView* getHorizontalRulerView() const { return _hRulerView; }
    // The ruler's enclosing clip view; nil without ruler.
    KTClipView* getVerticalRulerClipView();
    KTClipView* getHorizontalRulerClipView();
    // Retained; placed by the next tile.
    void setCornerView(KTView* view);
    KTView* getCornerView() const { return _cornerView; }

    //==============================================================================
    // Master and clients: a clip view with a master is placed by it

    void setMasterClipView(KTClipView* master) { _master = master; }
    KTClipView* getMasterClipView() const { return _master; }
    // A clip view stacked above this one that scrolls horizontally with it.
    void setHorizontalClient(KTClipView* client);
    KTClipView* getHorizontalClient() const { return _horizontalClient; }
    // Only recorded: a vertical client is neither placed nor scrolled.
    void setVerticalClient(KTClipView* client);
    KTClipView* getVerticalClient() const { return _verticalClient; }

    //==============================================================================
    // Background

    // Retained; nil uses the appearance's clip-view background colour.
    void setBackgroundColor(KTColor* color);
    KTColor* getBackgroundColor() const { return _backgroundColor; }
    void setDrawsBackground(bool flag);
    bool drawsBackground() const { return _drawsBackground; }
    // Whether there is a background to fill: only then do scrolls move pixels.
    bool isDrawingBackground();
    // Whether the document leaves part of the clip view uncovered.
    bool isBackgroundVisible();
    void setAutoscrollingEnabled(bool flag) { _autoscrollingEnabled = flag; }
    bool isAutoscrollingEnabled() const { return _autoscrollingEnabled; }

    //==============================================================================
    // Scrolling (KTClipViewScrolling.cpp)

    // Clamps, moves the pixels that stay visible, draws the exposed strips at
    // once and carries the offset to the followers and the master.
    void scrollToOffsetAndDisplay(_KTPoint offset);
    // The same, then the scrollers show the new offset.
    void scrollToOffset(_KTPoint offset);
    // The knobs show the visible share and the offset.
    void notifyScrollers();
    // The offset along the scroller's axis follows its value.
    void scrollWithScroller(KTScroller* scroller);
    // location in the clip view's coordinates: a point outside scrolls by its
    // distance from the edge.
    void performAutoscrollingWithMouseLocation(_KTPoint location);
    // location in root-view coordinates, as drags report it: near an edge,
    // scrolls by up to twice the edge margin.
    void performAutoscrollingWithDraggingLocation(_KTPoint location);
    // The same for a drag hovering over the document (its draggingUpdated).
    void performAutoscrollingWithDraggingInfo(KTDraggingInfo* info);

    //==============================================================================
    // The view and responder bases

    void drawRect(_KTRect rect) override;
    // Subviews are clipped to the bounds.
    void drawSubviewsInRect(_KTRect rect) override;
    // Parts of the document scrolled out of sight are dropped.
    void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect) override;
    void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque) override;
    bool canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    void subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    bool shouldDrawDraggingDestinationIndicator() override;
    // Installs the pieces in the new superview, or takes them out.
    void setSuperview(KTView* superview) override;
    // Drag messages go to the document view; one that comes back while
    // forwarded goes to the superresponder.
    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;
    // Clicks go to a document view that accepts them out of bounds; wheel
    // events scroll ten units per step.
    bool handleEvent(KTEvent* event) override;
    // The zoom and scroll actions go to the document view; the scrollers'
    // action scrolls.
    void handleAction(KTAction* action) override;

private:
    // A ruler clip view for the ruler, kept by the superview.
    void createRulerClipView(KTRulerView* ruler, bool vertical);
    // Takes down the ruler clip view holding the ruler, when there is one.
    void dismantleRulerClipView(KTRulerView* ruler);
    bool handleWheelEvent(KTEvent* event);
    // The scrollers' part of tile, installing and removing (KTClipViewScrollers.cpp).
    void tileScrollers(_KTRect& area);
    void attachScrollers();
    void detachScrollers();
    void releaseScrollers();

    KTView* _docView = nullptr;
    KTScroller* _hScroller = nullptr;
    KTScroller* _vScroller = nullptr;
    KTRulerView* _hRulerView = nullptr;
    KTRulerView* _vRulerView = nullptr;
    KTClipView* _master = nullptr;
    _KTRect _enclosingFrame = {0, 0, 0, 0};
    bool _autoscrollingEnabled = true;
    KTColor* _backgroundColor = nullptr;
    KTView* _cornerView = nullptr;
    KTClipView* _verticalClient = nullptr;
    KTClipView* _horizontalClient = nullptr;
    bool _isWindowAligned = true;
    bool _isForwardingDraggingInfoToDocumentView = false;
    bool _isForwardingMouseEventsToDocumentView = false;
    bool _maintainsVerticalScrollerGeometry = true;
    bool _maintainsHorizontalScrollerGeometry = true;
    bool _maintainsVerticalRulerGeometry = true;
    bool _maintainsHorizontalRulerGeometry = true;
    bool _drawsBackground = true;

public:
    //==============================================================================
    // Zoom buttons and border box (KTClipViewBorderAndZoom.cpp). The clip view
    // holds the buttons it made until it is released; the box is owned.

    // Makes a zoom-in and a zoom-out button at the end of each scroller that
    // exists (responder: this clip view; sent continuously while pressed),
    // then tiles and installs them. Buttons are made once and never removed;
    // proportional zooming is not supported (logged, nothing made).
    void setHasZoomButtons(bool flag, bool proportional);
    KTButton* getVerticalZoomInButton() const { return _vZoomInButton; }
    KTButton* getVerticalZoomOutButton() const { return _vZoomOutButton; }
    KTButton* getHorizontalZoomInButton() const { return _hZoomInButton; }
    KTButton* getHorizontalZoomOutButton() const { return _hZoomOutButton; }
    // A box of border style 2 just behind the clip view in its superview; it
    // is placed, and moves the pieces inward, at the next tile.
    void setBordered(bool flag);
    bool isBordered() const { return _boxView != nullptr; }
    // Passed to the box: 0 and nothing without one.
    void setBorderStyle(int style);
    int getBorderStyle() const;
    KTBoxView* getBoxView() const { return _boxView; }

private:
    // The area the pieces share: the enclosing frame, inside the border when bordered.
    _KTRect getLayoutRect();
    // The zoom buttons' and the box's part of tile, installing and removing.
    void tileZoomButtons();
    void attachZoomButtonsAndBox();
    void detachZoomButtonsAndBox();
    void releaseZoomButtonsAndBox();

    KTButton* _vZoomInButton = nullptr;
    KTButton* _vZoomOutButton = nullptr;
    KTButton* _hZoomInButton = nullptr;
    KTButton* _hZoomOutButton = nullptr;
    KTBoxView* _boxView = nullptr;
};

KTObject* _KTNew_KTClipView();
