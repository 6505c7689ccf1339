// KTIconsView: a grid of icons, each an image with an optional title below
// it, in cells of one size that fill the view's width row by row. A double
// click sends the double-click action; with dragging on, the user drags an
// item out (the delegate fills the drag pasteboard); with dropping on, the
// delegate decides whether a drop is taken. The view can also show a single
// item over its whole area (setItem), which is how a bound icons view shows
// the icon of the selected model object.
//
//     KTRef<KTIconsView> icons = KTRef<KTIconsView>::adopt(KTNewObject<KTIconsView>());
//     icons->setFrame(KTMakeRect(0, 0, 412, 300));        // 4 columns of 98 x 60
//     icons->addItem(KTIconsViewItem::createWithTitleAndImage(KTSTR("Bass"), bassIcon));
//     icons->setDoubleClickActionName(KTSTR("openBank"));
//     icons->setDoubleClickResponder(controller);
//
// The intercell spacing is also the margin between the view's edges and the
// outer cells. A view narrower than one cell stacks its items in a single
// column at the width there is.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTColor;
class KTFont;
class KTIconsView;
class KTImage;
class KTPasteboard;

class KTIconsViewItem : public KTObject {
    KT_DECLARE_CLASS(KTIconsViewItem)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // A new autoreleased item.
    static KTIconsViewItem* createWithTitleAndImage(KTString* title, KTImage* image);
    void initWithTitleAndImage(KTString* title, KTImage* image);
    // Both retained.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setImage(KTImage* image);
    KTImage* getImage() const { return _image; }

private:
    KTString* _title = nullptr;
    KTImage* _image = nullptr;
};

KTObject* _KTNew_KTIconsViewItem();

// For the view's users: the view keeps its items itself and never asks.
class KTIconsViewDataSource {
public:
    virtual ~KTIconsViewDataSource() = default;
    virtual int getIconsViewIconCount(KTIconsView* view);
    virtual KTString* getTitleForIconsViewIconAtIndex(KTIconsView* view, int index);
    virtual KTImage* getImageForIconsViewIconAtIndex(KTIconsView* view, int index);
};

// Drags out and in. The drop position is not passed on: the index of the
// two dropping questions is always 0.
class KTIconsViewDelegate {
public:
    virtual ~KTIconsViewDelegate() = default;
    // True (after filling the pasteboard) starts the drag; false here.
    virtual bool iconsViewWillProvideItemAtIndex(KTIconsView* view, KTPasteboard* pasteboard, int index);
    // The drag operation offered, 0 refuses; 0 here.
    virtual uint8_t iconsViewWillUpdateDraging(KTIconsView* view, KTPasteboard* pasteboard, int index);
    // True when the drop was taken; false here.
    virtual bool iconsViewWillPerformDragging(KTIconsView* view, KTPasteboard* pasteboard, int index);
};

class KTIconsView : public KTView {
    KT_DECLARE_CLASS(KTIconsView)
public:
    // The empty item list, cells of at least 96 x 60 spaced by 4 x 4.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Recomputes the cells after the view's own awakening.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // Items

    // Appends; leaves single-item mode.
    void addItem(KTIconsViewItem* item);
    // The item alone over the whole view; nil empties it.
    void setItem(KTIconsViewItem* item);
    // Neither recomputes the cells.
    void removeItem(KTIconsViewItem* item);
    void removeAllItems();
    KTList* getItems() const { return _items; }
    bool isSingleItemMode() const { return _isSingleItemMode; }
    // Nothing: the view keeps its items itself.
    void reload() {}

    //==============================================================================
    // Layout and look

    // Both recompute the cells without redisplaying.
    void setMinCellSize(_KTSize size);
    _KTSize getMinCellSize() const { return _minCellSize; }
    void setIntercellSpacing(_KTSize size);
    _KTSize getIntercellSpacing() const { return _intercellSpacing; }
    _KTSize getCellSize() const { return _cellSize; }
    int getColumnCount() const { return _columnCount; }
    // The cell of the item at the index, in the view's coordinates.
    _KTRect getCellRectAtIndex(int index) const;
    // The index of the item whose cell the point falls in (the spacing after
    // a cell, and the margin before the first, count to it), -1 outside
    // every item.
    int getItemIndexAtPoint(_KTPoint point) const;
    void setShowsTitles(bool flag) { _showsTitles = flag; }
    bool showsTitles() const { return _showsTitles; }
    void setBorderStyle(int style);
    int getBorderStyle() const { return _borderStyle; }
    // Retained; nil draws no background.
    void setBackgroundColor(KTColor* color);
    KTColor* getBackgroundColor() const { return _backgroundColor; }
    // The bounds within the border.
    _KTRect getContentRect();
    // The appearance's system font, used for the titles.
    KTFont* getFont();
    bool isShowingDropHighlight() const { return _isDropHighlighted; }

    //==============================================================================
    // Actions, data source and delegate

    // Setters retain.
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }
    void setDoubleClickActionName(KTString* name);
    KTString* getDoubleClickActionName() const { return _doubleClickActionName; }
    void setDoubleClickResponder(KTResponder* responder);
    KTResponder* getDoubleClickResponder() const { return _doubleClickResponder; }
    // For a count of 2 the double-click action when it is configured, else
    // the plain action when that is; the action carries only its name.
    virtual void sendActionWithClickCount(int count);
    // Retained; an object that does not implement the interface is kept but
    // never asked.
    void setIconsViewDataSource(KTObject* source);
    KTObject* getIconsViewDataSource() const { return _dataSource; }
    void setIconsViewDelegate(KTObject* delegate);
    KTObject* getIconsViewDelegate() const { return _delegate; }
    void setDragEnabled(bool flag) { _isDragEnabled = flag; }
    bool isDragEnabled() const { return _isDragEnabled; }
    void setDropEnabled(bool flag) { _isDropEnabled = flag; }
    bool isDropEnabled() const { return _isDropEnabled; }

    //==============================================================================
    // The view

    // A double click sends the double-click action; with dragging on a press
    // moved over an item drags it out when the delegate provides it.
    bool handleEvent(KTEvent* event) override;
    // While dropping is on the delegate decides; the highlight shows while
    // it offers an operation.
    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;
    // Keeps the width; as high as the rows of cells need.
    void sizeToFit() override;
    void drawRect(_KTRect rect) override;
    // Takes the superview's width and grows downwards as the grid needs.
    void superviewDidChangeSize() override;

    // Draws the item into the cell of the current graphics context.
    void drawItemInCellRect(KTIconsViewItem* item, _KTRect cell);

private:
    void _updateCellSize();
    void setDropHighlight(bool flag);
    KTIconsViewDelegate* getDelegate() const;
    bool dragItemOut(KTEvent* press, KTEvent* moved);

    KTColor* _backgroundColor = nullptr;
    int32_t _borderStyle = 0;
    KTObject* _dataSource = nullptr;
    KTObject* _delegate = nullptr;
    bool _isDragEnabled = false;
    bool _isDropEnabled = false;
    KTList* _items = nullptr;
    _KTSize _minCellSize = {0, 0};
    _KTSize _cellSize = {0, 0};
    _KTSize _intercellSpacing = {0, 0};
    int _columnCount = 0;
    bool _isSingleItemMode = false;
    bool _showsTitles = false;
    bool _isDropHighlighted = false;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    KTResponder* _doubleClickResponder = nullptr;
    KTString* _doubleClickActionName = nullptr;
};

KTObject* _KTNew_KTIconsView();
