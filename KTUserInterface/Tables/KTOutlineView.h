// KTOutlineView: a table view that shows a tree as indented rows. Every row
// shows one item; an item with subitems carries a disclosure triangle in the
// first column, and expanding it inserts its subitems as rows right below it,
// one level deeper. The tree stays with an outline data source; an optional
// outline delegate hears of expansion and may colour rows or give icons.
// Rows can be reordered by dragging inside the view; a dragged item resting
// on a triangle for 0.666 s toggles it.
//
//     KTRef<KTOutlineView> outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
//     outline->addTableColumnWithTitle(KTSTR("Name"), 200);
//     outline->setOutlineViewDataSource(tree);   // retained
//     outline->reload();                         // top level, expanded items kept
//     outline->expandItem(outline->getItemForRow(0));
//
// Items are compared by identity everywhere except in revealPathToItem,
// which compares by equality; the null item is the root.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Tables/KTTableView.h"

#include <vector>

class KTDictionary;
class KTDraggingInfo;
class KTImage;
class KTOutlineView;

// The source of an outline's tree; every operation has a default. An
// implementer is a KTObject that also derives from this class.
class KTOutlineViewDataSource {
public:
    virtual ~KTOutlineViewDataSource() = default;
    // Null marks a leaf; an empty list an item without subitems at the moment.
    virtual KTList* getSubitemsForOutlineViewItem(KTOutlineView*, KTObject*) { return nullptr; }
    virtual KTObject* getValueForOutlineViewItem(KTOutlineView*, KTObject*, KTTableColumn*) { return nullptr; }
    virtual void setValueForOutlineViewItem(KTOutlineView*, KTObject*, KTObject*, KTTableColumn*) {}
    // True when the items were moved to the index of the parent (null: root).
    virtual bool outlineViewRequestsRowOrdering(KTList*, KTObject*, int) { return false; }
    virtual KTObject* getObjectForOutlineViewItem(KTOutlineView*, KTObject* item) { return item; }
};

// What an outline tells its outline delegate and asks of it.
class KTOutlineViewDelegate {
public:
    virtual ~KTOutlineViewDelegate() = default;
    virtual void outlineViewWillExpandItem(KTOutlineView*, KTObject*) {}
    virtual void outlineViewWillCollapseItem(KTOutlineView*, KTObject*) {}
    virtual void outlineViewDidExpandItem(KTOutlineView*, KTObject*) {}
    virtual void outlineViewDidCollapseItem(KTOutlineView*, KTObject*) {}
    virtual KTColor* getBackgroundColorForOutlineViewItem(KTOutlineView*, KTObject*, KTTableColumn*) { return nullptr; }
    virtual KTColor* getTextColorForOutlineViewItem(KTOutlineView*, KTObject*, KTTableColumn*) { return nullptr; }
    virtual KTFont* getFontForOutlineViewItem(KTOutlineView*, KTObject*, KTTableColumn*) { return nullptr; }
    virtual KTImage* getIconForOutlineViewItem(KTOutlineView*, KTObject*) { return nullptr; }
};

class KTOutlineView : public KTTableView {
    KT_DECLARE_CLASS(KTOutlineView)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // Set-up (retained; the same object again changes nothing; no reload)

    void setOutlineViewDataSource(KTObject* source);
    KTObject* getOutlineViewDataSource() const { return _outlineViewDataSource; }
    void setOutlineViewDelegate(KTObject* delegate);
    KTObject* getOutlineViewDelegate() const { return _outlineViewDelegate; }
    // Takes effect at the next reload or expansion.
    virtual void setShowsSubitemIndicatorForEmptyEntries(bool flag);
    virtual bool showsSubitemIndicatorForEmptyEntries();

    //==============================================================================
    // Items (visible rows only; others answer null, -1 or false)

    KTObject* getItemForRow(int row);
    int getRowForItem(KTObject* item);
    KTList* getVisibleItems() const { return _visibleItems; }
    KTObject* getLastVisibleItem();
    bool isItemExpanded(KTObject* item);
    bool isItemExpandable(KTObject* item);
    int getLevelForItem(KTObject* item);
    int getCurrentMaxLevel();
    float getIndentationPerLevel() { return getRowHeight(); }
    // New autoreleased list, in row order.
    KTList* getExpandedItems();
    KTList* getSubitemsForItem(KTObject* item);
    // From the top-level ancestor down to the item; new, autoreleased.
    KTList* getPathToItem(KTObject* item);
    KTObject* getParentForItem(KTObject* item);
    KTObject* getSuperitemForItem(KTObject* item) { return getParentForItem(item); }
    // Searches the data source's tree by equality; expands nothing.
    KTList* revealPathToItem(KTObject* item);

    //==============================================================================
    // Expansion

    void expandItem(KTObject* item);
    void collapseItem(KTObject* item);
    void setExpandedItems(KTList* items);
    virtual void expandSelectedRow();
    virtual void collapseSelectedRow();
    // The top level only.
    virtual void expandAllRows();
    virtual void collapseAllRows();
    // The data source's top-level items, last first.
    void collapseAllItems();

    //==============================================================================
    // Selection

    KTObject* getSelectedItem();
    KTList* getSelectedItems();
    KTList* getSelectedItemsForClassName(KTString* className);
    KTList* getSelectedObjects() override;
    void setSelectedItem(KTObject* item);
    void setSelectedItems(KTList* items);
    KTList* getSelectedItemPath();
    void setSelectedItemPath(KTList* path);

    //==============================================================================
    // Actions and events

    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // A press on a disclosure square toggles its item; the rest is the table's.
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // Cells

    KTObject* getValueAtRowAndColumn(int row, int column) override;
    void takeValueAtRowAndColumn(KTObject* value, int row, int column) override;
    KTColor* getBackgroundColorAtRowAndColumn(int row, int column) override;
    KTColor* getTextColorAtRowAndColumn(int row, int column) override;
    KTFont* getFontForRowAndColumn(int row, int column) override;
    void reload() override;

    //==============================================================================
    // Geometry and drawing

    // The row's disclosure square; zero for rows without one.
    _KTRect getTriangleRectForRow(int row);
    // The square grown by 10 on every side.
    _KTRect getTriangleDrawRectForRow(int row);
    _KTRect getTextRectForRowAndColumn(int row, int column) override;
    float getMinWidthOfColumnAtIndex(int index) override;
    float getMaxWidthOfColumnAtIndex(int index) override;
    void drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row) override;
    void drawDropTarget(_KTRect rect) override;

    //==============================================================================
    // Reordering by drag

    // Where a drop before the row goes: the parent (null: root) and the index in it.
    void calcInsertLocationForRow(int row, KTObject** parent, int* index);
    void calcInsertLocationForDrag(KTDraggingInfo* info, KTObject** parent, int* index);
    int draggingUpdated(KTDraggingInfo* info) override;
    void setupPasteboardForReordering(KTPasteboard* pasteboard) override;
    int reorderDraggaingUpdated(KTDraggingInfo* info, KTDictionary* reorderInfo) override;
    bool performReorderDragOperation(KTDraggingInfo* info, KTDictionary* reorderInfo) override;
    // The row whose triangle a drag hovers over; -1 when none.
    int getHoverRow() const { return _hoverRow; }

private:
    struct RowRecord {
        int level = 0;
        bool expandable = false;
        bool expanded = false;
    };

    KTOutlineViewDataSource* outlineSource() const;
    KTOutlineViewDelegate* outlineDelegate() const;
    bool isValidRow(int row) const { return row >= 0 && size_t(row) < _rows.size(); }
    bool isExpandableSubitemList(KTList* subitems);
    KTObject* itemForRowOrNull(int row) { return isValidRow(row) ? getItemForRow(row) : nullptr; }
    void removeRowBelow(int itemRow);
    void setHoverRow(int row);
    void autoexpand();
    void stopAutoexpandTimer();
    // The dragged items, from the numbers on the pasteboard, matched against
    // the visible items; null when none is on it or one matches no item.
    KTList* getDraggedItems(KTPasteboard* pasteboard);
    _KTPoint dragLocationInView(KTDraggingInfo* info);

    KTObject* _outlineViewDataSource = nullptr;
    KTObject* _outlineViewDelegate = nullptr;
    KTList* _rootItems = nullptr;
    KTList* _visibleItems = nullptr;
    std::vector<RowRecord> _rows;
    bool _showsSubitemIndicatorForEmptyEntries = true;
    int _hoverRow = -1;
    KTTimer* _autoexpandTimer = nullptr;
};

KTObject* _KTNew_KTOutlineView();
