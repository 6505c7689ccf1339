// KTSplitView: a container that lays the views of its items out one after
// another along one axis, separated by dividers 12 points thick that the
// user drags. Stacked from top to bottom by default (horizontal); side by side
// from left to right when vertical. Every size change is shared out over the
// items within their minimum and maximum lengths, the items that prefer
// resizing first; collapsed items take no length and are out of the view
// tree. The lengths can be kept in the preferences or in a geometry
// description.
//
//     KTRef<KTSplitView> split = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
//     split->addItemForViewAndContrains(browser, KTMakeSize(100, 80), false);
//     split->addItemForViewAndContrains(editor, KTMakeSize(100, 120), false);
//     split->setFrame(KTMakeRect(0, 0, 400, 500));   // lays the items out
//     split->setGeometryPreferencesKey(KTSTR("Editor Split"));
//     split->saveGeometryToPreferences();
//
// After every layout pass with visible items, and after every divider move
// of a drag, "KTSplitViewDidResizeNotification" is queued until idle; a drag
// that moved a divider ends with "KTSplitViewDidFinishResizingSubviewsNotification".
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTDictionary;

// How a scroll view in an item follows a size change of the item: 0 and 1
// leave its position alone, 2 keeps the content at the item's far edge.
using KTSplitViewAutoscrollingKind = int32_t;

class KTSplitViewItem : public KTObject {
    KT_DECLARE_CLASS(KTSplitViewItem)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Retains the view; clears the collapsed flag.
    void initWithViewAndConstrains(KTView* view, _KTSize minSize, bool canCollapse);
    KTView* getView() const { return _view; }
    // Changed only by key-value coding of "isCollapsed"; applied at the next
    // layout pass.
    bool isCollapsed() const { return _isCollapsed; }
    bool canCollapse() const { return _canCollapse; }
    void setCanCollapse(bool flag) { _canCollapse = flag; }
    // Only the split-axis component limits the item.
    _KTSize getMinSize() const { return _minSize; }
    void setMinSize(_KTSize size) { _minSize = size; }
    _KTSize getMaxSize() const { return _maxSize; }
    void setMaxSize(_KTSize size) { _maxSize = size; }
    bool preferesResizing() const { return _preferesResizing; }
    void setPreferesResizing(bool flag) { _preferesResizing = flag; }
    KTSplitViewAutoscrollingKind getAutoscrollingKind() const { return _autoscrollingKind; }
    void setAutoscrollingKind(KTSplitViewAutoscrollingKind kind) { _autoscrollingKind = kind; }
    // The divider after the item, in the split view's coordinates.
    _KTRect getDeviderRect() const { return _deviderRect; }
    void setDeviderRect(_KTRect rect) { _deviderRect = rect; }
    // The view takes the minimum size.
    void sizeToMinSize();

private:
    bool _canCollapse = false;
    bool _isCollapsed = false;
    _KTSize _minSize = {1, 1};
    _KTSize _maxSize = {16000, 16000};
    KTView* _view = nullptr;
    _KTRect _deviderRect = {0, 0, 0, 0};
    KTSplitViewAutoscrollingKind _autoscrollingKind = 0;
    bool _preferesResizing = true;
};

KTObject* _KTNew_KTSplitViewItem();

class KTSplitView : public KTView {
    KT_DECLARE_CLASS(KTSplitView)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // False for "subviews": the item views belong to the items.
    bool ownsDestinationOfRelationship(KTRelationship* relationship) override;
    // "_editIsVertical" (one "bool") and "_editItemsByAddingView" (one
    // "KTView *"); other names go to the view.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // "makeVertical" and "makeHorizontal"; other actions go to the view.
    void handleAction(KTAction* action) override;
    // A press on a divider drags it; everything else goes to the view.
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // Items. Adding and removing do not lay out: the next frame change or
    // adjustSubviews does.

    void addItem(KTSplitViewItem* item);
    // Takes the item's view out of the split view first.
    void removeItem(KTSplitViewItem* item);
    // With the view's minimum frame size, not collapsible.
    void addItemForView(KTView* view);
    void addItemForViewAndContrains(KTView* view, _KTSize minSize, bool canCollapse);
    void addItemForViewAndContrains(KTView* view, _KTSize minSize, _KTSize maxSize, bool canCollapse, bool preferesResizing,
        KTSplitViewAutoscrollingKind autoscrollingKind);
    KTList* getItems() const { return _items; }
    KTSplitViewItem* getItemForView(KTView* view);
    // The items not collapsed, in order, autoreleased; nil when there is none.
    KTList* getVisibleItems();

    //==============================================================================
    // Orientation

    void setIsVertical(bool flag);
    bool isVertical() const { return _isVertical; }
    void setIsHorizontal(bool flag);
    bool isHorizontal() const { return !_isVertical; }
    // Switch the orientation and resize the window so that the items keep
    // their sizes side by side (stacked).
    virtual void makeVertical();
    virtual void makeHorizontal();
    float getDeviderThickness() const { return 12; }
    // 12 for each divider between visible items.
    float getCompleteDeviderThickness();
    // The split-axis (var) and cross-axis (static) parts of geometry.
    float getVarLengthOfSize(_KTSize size) const { return _isVertical ? size.width : size.height; }
    float getVarLengthOfRect(_KTRect rect) const { return _isVertical ? rect.width : rect.height; }
    float getStaticLengthOfRect(_KTRect rect) const { return _isVertical ? rect.height : rect.width; }
    float getVarOriginOfPoint(_KTPoint point) const { return _isVertical ? point.x : point.y; }
    float getVarOriginOfRect(_KTRect rect) const { return _isVertical ? rect.x : rect.y; }
    void setVarLengthOfRect(_KTRect& rect, float length) const { (_isVertical ? rect.width : rect.height) = length; }
    void setStaticLengthOfRect(_KTRect& rect, float length) const { (_isVertical ? rect.height : rect.width) = length; }
    void setVarOriginOfRect(_KTRect& rect, float origin) const { (_isVertical ? rect.x : rect.y) = origin; }
    void setVarOriginOfPoint(_KTPoint& point, float origin) const { (_isVertical ? point.x : point.y) = origin; }

    //==============================================================================
    // Layout

    // Shares the difference between the length and the items out over them,
    // places them and their dividers, and announces the new division.
    virtual void adjustSubviews();
    void setFrame(_KTRect frame) override;
    void setFrameSize(_KTSize size) override;
    // Every visible item at its minimum size, the split view around them.
    void sizeToFit() override;
    bool autoresizesSubviews() override { return false; }
    void autoresizesSubviewsIfNeeded(_KTSize, _KTSize) override {}
    bool canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    void subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    // Collapsed items, listed ones skipped.
    float getVarLengthForItems(KTList* items);
    void refreshItemVisibility();
    void adjustStaticDimension();
    void adjustOrigins();
    bool isItemResizebleForAdjustment(KTSplitViewItem* item, float change);
    // Nil instead of an empty list.
    KTList* getResizebleItemsForAdjustment(float change);
    KTList* getPreferredResizebleItemsForAdjustment(float change);
    // The maximum size for growth, the minimum otherwise.
    _KTSize getLimitSizeFromItemForAdjustment(KTSplitViewItem* item, float change);
    // Answers the change actually made, within the item's limits.
    float adjustItem(KTSplitViewItem* item, float change);
    // Answers the part of the change the items did not take.
    float distributeAdjustmentToItems(float change, KTList* items);

    //==============================================================================
    // Geometry

    // Retained: the preference key of the divider positions.
    void setGeometryPreferencesKey(KTString* key);
    KTString* getGeometryPreferencesKey() const { return _geometryPreferencesKey; }
    void saveGeometryToPreferences();
    // Takes the older bare list of lengths as well.
    void loadGeometryFromPreferences();
    // {"items": the lengths, -1 for collapsed items; "isVertical"}.
    KTObject* getGeometryDescription() override;
    // Anything but a dictionary is ignored; "items" of the wrong shape
    // restores only the orientation.
    void setGeometryWithDescription(KTObject* description) override;

    //==============================================================================
    // Undoable edits (the interface designer's, also reached by name)

    void _editIsVertical(bool flag);
    void _editItemsByAddingView(KTView* view);

    //==============================================================================
    // Drawing

    void drawRect(_KTRect rect) override;
    virtual void drawDevider(_KTRect rect, bool pressed);
    _KTRect getDrawingFrame() override;
    _KTRect getDrawingBounds() override;

private:
    void postDidResize();
    // "isVertical" and "items" of a description, as both restoring paths apply them.
    void applyGeometry(KTDictionary* description);
    // _editFrame while the interface designer edits sizes, else setFrame.
    static void placeView(KTView* view, _KTRect frame);
    bool isAbsorbable(KTView* view, _KTSize delta);
    void switchOrientationResizingWindow(bool vertical);

    bool _isVertical = false;
    KTList* _items = nullptr;
    KTString* _geometryPreferencesKey = nullptr;
};

KTObject* _KTNew_KTSplitView();
