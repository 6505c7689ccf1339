// KTScrollView: the ready-made scrolling container. It holds one clip view
// for the scrolled document and arranges around it, as its own subviews, a
// vertical scroller on the right, a horizontal scroller at the bottom, a
// horizontal ruler above and a vertical ruler left of the document (each in a
// ruler clip view that follows the main clip view), a view in the corner where
// the rulers meet, a horizontal client between the horizontal ruler and the
// document, and four auxiliary views sharing the scrollers' rows. Sizes of
// scrollers and borders come from the current appearance, so the layout
// follows the theme; the clip view itself places nothing (its geometry flags
// are off) and only receives its enclosing frame.
//
//     KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
//     scroll->setFrame(KTMakeRect(0, 0, 300, 200));
//     scroll->setHasVerticalScroller(true);
//     scroll->setDocumentView(list);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Views/KTView.h"

class KTButton;
class KTClipView;
class KTDictionary;
class KTImage;
class KTRulerView;
class KTScroller;

class KTScrollView : public KTView {
    KT_DECLARE_CLASS(KTScrollView)
public:
    // 200 x 200 with a clip view filling it, no scrollers and no border.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The view part, then the twelve pieces, the border style, the space for
    // the resize button and the focus-indicator flag. The invalid indicator
    // is not archived.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Links the decoded pieces to the clip view again, so that the copy
    // scrolls as the original did.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // The designer's edits and the scroller flags by name; others go to KTView.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Document and clip view (the clip view must exist: assertion "_clipView")

    void setDocumentView(KTView* view);
    KTView* getDocumentView();
    void _editDocumentView(KTView* view);
    KTClipView* getClipView() const { return _clipView; }

    //==============================================================================
    // Scrollers: shown while they are subviews of this scroll view

    void setHasVerticalScroller(bool flag);
    void setHasHorizontalScroller(bool flag);
    bool hasVerticalScroller() const { return _verticalScroller != nullptr; }
    bool hasHorizontalScroller() const { return _horizontalScroller != nullptr; }
    // Retained and linked to the clip view; callers add it as subview (or
    // place it elsewhere).
    void setVerticalScroller(KTScroller* scroller);
    void setHorizontalScroller(KTScroller* scroller);
    KTScroller* getVerticalScroller() const { return _verticalScroller; }
    KTScroller* getHorizontalScroller() const { return _horizontalScroller; }

    //==============================================================================
    // Rulers, corner and clients

    // Each in a ruler clip view of its own that follows the clip view.
    void setHorizontalRulerView(KTRulerView* ruler);
    void setVerticalRulerView(KTRulerView* ruler);
    KTRulerView* getHorizontalRulerView();
    KTRulerView* getVerticalRulerView();
    // Retained; shown where the rulers meet while both exist.
    void setRulerAuxiliaryView(KTView* view);
    KTView* getRulerAuxiliaryView() const { return _rulerAuxiliaryView; }
    // Held by the subview list only; shown while the scroller beside them
    // keeps more than 45 units of length.
    void setHorizontalLeftAuxiliaryView(KTView* view);
    void setHorizontalRightAuxiliaryView(KTView* view);
    void setVerticalTopAuxiliaryView(KTView* view);
    void setVerticalBottomAuxiliaryView(KTView* view);
    KTView* getHorizontalLeftAuxiliaryView() const { return _horizontalLeftAuxiliaryView; }
    KTView* getHorizontalRightAuxiliaryView() const { return _horizontalRightAuxiliaryView; }
    KTView* getVerticalTopAuxiliaryView() const { return _verticalTopAuxiliaryView; }
    KTView* getVerticalBottomAuxiliaryView() const { return _verticalBottomAuxiliaryView; }
    // A clip view between the horizontal ruler and the document, scrolled
    // horizontally with it; its vertical ruler continues the ruler column.
    void setHorizontalClient(KTClipView* client);
    KTClipView* getHorizontalClient() const { return _horizontalClient; }
    // Not supported: raises "KTNotImplementedException" and changes nothing.
    void setVerticalClient(KTClipView* client);
    KTClipView* getVerticalClient() const { return _verticalClient; }

    //==============================================================================
    // Border, resize button, indicators

    void setBorderStyle(KTBorderStyle style);
    KTBorderStyle getBorderStyle() const { return _borderStyle; }
    // true keeps a border style already set; false removes the border.
    void setBordered(bool flag);
    bool isBordered() const { return _borderStyle != 0; }
    void setKeepsSpaceForWindowResizeButton(bool flag);
    bool keepsSpaceForWindowResizeButton() const { return _keepsSpaceForWindowResizeButton; }
    // Stored and archived; nothing draws it.
    void setShowsFocusIndicator(bool flag);
    bool showsFocusIndicator() const { return _showsFocusIndicator; }
    // The first information of a run of equal calls is kept (retained); the
    // indicator is drawn over the visible rectangle.
    void setInvalidIndicator(bool show, KTDictionary* info);
    bool showsInvalidIndicator() const { return _showsInvalidIndicator; }
    KTDictionary* getInvalidIndicatorInfo() const { return _invalidIndicatorInfo; }

    //==============================================================================
    // Undoable edits of the interface designer

    void _editHasVerticalScroller(bool flag);
    void _editHasHorizontalScroller(bool flag);
    void _editBorderStyle(int style);
    void _editKeepsSpaceForWindowResizeButton(bool flag);

    //==============================================================================
    // Layout and drawing

    // Places every piece inside the bounds by the appearance's metrics.
    virtual void tile();
    void absoluteFrameDidChange() override;
    void drawRect(_KTRect rect) override;
    void drawSubviewsInRect(_KTRect rect) override;
    bool shouldDrawDraggingDestinationIndicator() override;

private:
    // Replaces an auxiliary view of the subview list.
    void replaceAuxiliaryView(KTView*& member, KTView* view, int mask);

    KTClipView* _clipView = nullptr;
    KTScroller* _horizontalScroller = nullptr;
    KTScroller* _verticalScroller = nullptr;
    KTClipView* _horizontalRulerClipView = nullptr;
    KTClipView* _verticalRulerClipView = nullptr;
    KTClipView* _verticalClient = nullptr;
    KTClipView* _horizontalClient = nullptr;
    KTView* _rulerAuxiliaryView = nullptr;
    KTView* _verticalBottomAuxiliaryView = nullptr;
    KTView* _verticalTopAuxiliaryView = nullptr;
    KTView* _horizontalRightAuxiliaryView = nullptr;
    KTView* _horizontalLeftAuxiliaryView = nullptr;
    KTBorderStyle _borderStyle = 0;
    bool _keepsSpaceForWindowResizeButton = false;
    bool _showsFocusIndicator = false;
    bool _showsInvalidIndicator = false;
    KTDictionary* _invalidIndicatorInfo = nullptr;

public:
    //==============================================================================
    // Zoom buttons (KTScrollViewZoomButtons.cpp)

    // A zoom-in and a zoom-out button beside each scroller, in containers
    // that become the horizontal right and the vertical bottom auxiliary
    // views; they send their actions to the clip view, which hands them to
    // the document. Called again, new containers replace the old ones. The
    // two pictures are made once for all scroll views (drawn as small peaks
    // when the resources have none) and kept until the task's clean-up.
    void makeZoomButtons();
    // The cached pictures, nil before the first makeZoomButtons.
    static KTImage* getZoomInImage();
    static KTImage* getZoomOutImage();
};

KTObject* _KTNew_KTScrollView();
// A new autoreleased zoom button: border style 6, the zoom-in picture of the
// resources, bordered, continuous, frame (0, 0, 10, 10).
KTButton* KTScrollViewCreateZoomButtons();
// Releases the cached zoom pictures; the next scroll view registers again.
void KTScrollViewCleanUpHandler(void* data);
// Registers the clean-up handler with the current task once.
void _KTScrollViewRegisterCleanUpHandler();
