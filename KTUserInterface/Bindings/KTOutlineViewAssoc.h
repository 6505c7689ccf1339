// KTOutlineViewAssoc: binds an outline view to display groups without
// controller code. The top-level rows are the displayed objects of the group
// bound to "objects", and every item's subitems are its value for that
// binding's to-many key, the same key at every level; cell values come from
// the columns' KTTableColumnAssoc. The group bound to "displayGroup" is kept
// filled with the outline's visible items and mirrors its selection, so the
// rest of a window can bind to what the outline selects. Items are removed
// with "KTRemove" and "KTDelete" and moved by drag, also into other items.
//
//     association->setObject(outline);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items"), folders);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, visibleItems);
//     association->establishConnection();
//
// The outline retains the association (data source, delegate, responder)
// while connected; breakConnection takes every role back.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Tables/KTOutlineView.h"

class KTOutlineViewAssoc : public KTAssociation,
                           public KTOutlineViewDelegate,
                           public KTOutlineViewDataSource,
                           public KTTableViewDelegate {
    KT_DECLARE_CLASS(KTOutlineViewAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // The outline's superview.
    KTResponder* getSuperresponder() override;
    // "KTOutlineViewAssocAction" takes the outline's selection; "KTRemove"
    // and "KTDelete" remove the selected items from their places.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    // "Outline View".
    KTString* getName() override;
    // Outline views and other table views.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup", "objects", "textColor", "backgroundColor".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    void breakConnection() override;
    // Reloads the outline and brings the maintained group up to date.
    void subjectChanged() override;

    // The maintained group's objects become the visible items; its selection
    // follows the outline's (true) or the outline's follows it (false).
    virtual void updateMaintainedDisplayGroup(bool takeOutlineSelection);

    //==============================================================================
    // Outline data source and delegate

    KTList* getSubitemsForOutlineViewItem(KTOutlineView* outline, KTObject* item) override;
    KTObject* getValueForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;
    void setValueForOutlineViewItem(KTOutlineView* outline, KTObject* value, KTObject* item, KTTableColumn* column) override;
    void outlineViewDidExpandItem(KTOutlineView* outline, KTObject* item) override;
    void outlineViewDidCollapseItem(KTOutlineView* outline, KTObject* item) override;
    KTColor* getBackgroundColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;
    KTColor* getTextColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;
    // The item's "outlineViewIcon" through the maintained group.
    KTImage* getIconForOutlineViewItem(KTOutlineView* outline, KTObject* item) override;

    //==============================================================================
    // Table delegate: drag and drop

    // The selected items and the outline as in-process references.
    bool tableViewWillProvideSelectedObjects(KTTableView* outline, KTPasteboard* pasteboard) override;
    // 16 for a move inside this outline, 1 from another, 0 without items.
    int tableViewWillUpdateDraging(KTTableView* outline, KTPasteboard* pasteboard, int row) override;
    // Moves the dragged items to the drop place, one after another. An item
    // dropped into itself or below itself is refused.
    bool tableViewWillPerformDragging(KTTableView* outline, KTPasteboard* pasteboard, int row) override;

    KTOutlineView* getOutlineView() const;

private:
    KTColor* getColorForItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column, bool background);
    // The "value" key of the column's association, nil for other columns.
    KTString* getColumnKey(KTTableColumn* column);
    // Whether the target parent is the item or lies below it.
    bool isItemOrDescendant(KTObject* item, KTObject* parent);

    bool _reloading = false;
    bool _updating = false;
};

KTObject* _KTNew_KTOutlineViewAssoc();
