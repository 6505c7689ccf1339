// The outline-view association: a tree from a display group and one to-many
// key, the visible rows and selection mirrored into a second group, removal
// and moves by drag.
#include "KTUserInterface/Bindings/KTOutlineViewAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"

#include <algorithm>
#include <vector>

// Feeds an outline view from the group and to-many key bound to "objects", and mirrors its visible
// rows and selection into the group bound to "displayGroup". Model changes arrive in
// subjectChanged, which reloads the outline and then refreshes the mirror; user changes arrive as
// actions, expand and collapse callbacks, edits and drops. Two flags keep these paths apart:
// _updating stops the mirror's own changes from causing a reload, and _reloading stops expand and
// collapse callbacks from updating the mirror halfway. Removal and drops change the model first
// and finish with subjectChanged.
KT_IMPLEMENT_CLASS(KTOutlineViewAssoc, KTAssociation)

namespace {

constexpr int kOutlineInsertionFeedback = 3;
constexpr int kMoveOperation = 16;
constexpr int kCopyOperation = 1;

KTString* outlineObjectsAspect() { return KTSTR("objects"); }
KTString* maintainedAspect() { return KTSTR("displayGroup"); }

// Keeps a flag set for the life of the scope.
struct FlagScope {
    // Clears the flag on an early return or exception too. It resets to false and not to the
    // former value, so scopes on the same flag must not be nested.
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

} // namespace

void KTOutlineViewAssoc::initObject() { KTAssociation::initObject(); }

void KTOutlineViewAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTOutlineView* KTOutlineViewAssoc::getOutlineView() const { return KTCast<KTOutlineView>(_object); }

KTString* KTOutlineViewAssoc::getName() { return KTSTR("Outline View"); }

bool KTOutlineViewAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTTableView")); }

KTList* KTOutlineViewAssoc::getAspects()
{
    return KTList::createWithObjects(maintainedAspect(), outlineObjectsAspect(), KTSTR("textColor"), KTSTR("backgroundColor"), nullptr);
}

// Matches getAspects position by position; the two lists have to be changed together.
KTList* KTOutlineViewAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("M"), KTSTR("A"), KTSTR("A"), nullptr); }

// The outline's next responder is this association, so an action handled by neither travels on
// from here to the view that contains the outline.
KTResponder* KTOutlineViewAssoc::getSuperresponder()
{
    KTOutlineView* outline = getOutlineView();
    return outline ? outline->getSuperview() : nullptr;
}

//==============================================================================
// Connection. A plain table is accepted as object but never driven as an
// outline: every hook needs an outline view.

void KTOutlineViewAssoc::establishConnection()
{
    if (KTOutlineView* outline = getOutlineView()) {
        // Being responder brings in the outline's actions, being data source its rows and edits,
        // and being delegate its colours, icons, expansion and drags. breakConnection must undo
        // each of these, or the outline would keep pointing here.
        outline->setResponder(this);
        outline->setActionName(KTSTR("KTOutlineViewAssocAction"));
        outline->setNextResponder(this);
        outline->setOutlineViewDelegate(this);
        outline->setOutlineViewDataSource(this);
        outline->setTableViewDelegate(this);
    }
    KTAssociation::establishConnection();
}

void KTOutlineViewAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    KTOutlineView* outline = getOutlineView();
    if (!outline)
        return;
    // The outline may hold the last reference to this association.
    KTRef<KTOutlineViewAssoc> keep = KTRef<KTOutlineViewAssoc>::retain(this);
    outline->setResponder(nullptr);
    outline->setActionName(nullptr);
    outline->setNextResponder(nullptr);
    outline->setOutlineViewDelegate(nullptr);
    outline->setOutlineViewDataSource(nullptr);
    outline->setTableViewDelegate(nullptr);
}

//==============================================================================
// The maintained group and refreshing

void KTOutlineViewAssoc::updateMaintainedDisplayGroup(bool takeOutlineSelection)
{
    // The argument decides which selection wins: true copies the outline's into the group after
    // something the user did, false copies the group's into the outline after a reload.
    KTOutlineView* outline = getOutlineView();
    KTDisplayGroup* group = getDisplayGroupForAspect(maintainedAspect());
    if (!outline || !group)
        return;
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    // Filling the group can make it refresh its associations, this one included. With the flag
    // set, subjectChanged returns at once instead of reloading the outline from within its own
    // update.
    FlagScope updating(_updating);
    // The rows go in before the selection, so that the selected objects are already among the
    // group's objects.
    group->setObjects(outline->getVisibleItems());
    if (takeOutlineSelection)
        group->setSelectedObjects(outline->getSelectedItems());
    else
        outline->setSelectedItems(group->getSelectedObjects());
}

void KTOutlineViewAssoc::subjectChanged()
{
    KTOutlineView* outline = getOutlineView();
    if (_updating || !outline)
        return;
    KTRef<KTOutlineView> keep = KTRef<KTOutlineView>::retain(outline);
    {
        // A reload may expand or collapse items and report it. Acting on those reports would
        // mirror unfinished rows and let the outline's passing selection replace the group's, so
        // the mirror is updated once, after the scope ends.
        FlagScope reloading(_reloading);
        outline->reload();
    }
    updateMaintainedDisplayGroup(false);
}

void KTOutlineViewAssoc::outlineViewDidExpandItem(KTOutlineView*, KTObject*)
{
    // Expanding changes which rows are visible, and the mirrored group holds exactly the visible
    // ones.
    if (!_reloading)
        updateMaintainedDisplayGroup(true);
}

void KTOutlineViewAssoc::outlineViewDidCollapseItem(KTOutlineView*, KTObject*)
{
    if (!_reloading)
        updateMaintainedDisplayGroup(true);
}

//==============================================================================
// Actions

void KTOutlineViewAssoc::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTRef<KTOutlineViewAssoc> keep = KTRef<KTOutlineViewAssoc>::retain(this);
    // The action the outline was given in establishConnection; the outline's selection becomes
    // that of the mirrored group.
    if (isNamed(name, "KTOutlineViewAssocAction")) {
        updateMaintainedDisplayGroup(true);
        return;
    }
    if (!isNamed(name, "KTRemove") && !isNamed(name, "KTDelete")) {
        KTAssociation::handleAction(action);
        return;
    }
    KTOutlineView* outline = getOutlineView();
    KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
    KTString* key = getDisplayGroupKeyForAspect(outlineObjectsAspect());
    // The top group's permission covers nested items as well, although those are removed from
    // their parents and not from the group.
    if (!outline || !group || !group->isRemovingObjectsEnabled())
        return;
    KTRef<KTDisplayGroup> keepGroup = KTRef<KTDisplayGroup>::retain(group);
    KTList* selected = outline->getSelectedItems();
    // A copy, because the removals below can change the outline's selection while the loop runs.
    KTRef<KTList> items = KTRef<KTList>::retain(KTList::createWithList(selected));
    // Parents first, while every item is still shown where it was.
    std::vector<KTObject*> parents;
    for (int i = 0; i < items->getCount(); ++i)
        parents.push_back(outline->getParentForItem(items->getObjectAtIndex(i)));
    // Holds the parents through the loop. If A contains B, B contains C, and A and C are selected,
    // removing A could free B before C is taken out of it.
    KTRef<KTList> keepParents = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (KTObject* parent : parents)
        if (parent)
            keepParents->addObject(parent);
    for (int i = 0; i < items->getCount(); ++i) {
        KTObject* item = items->getObjectAtIndex(i);
        // A nested item leaves its parent's relationship; an item without a parent is a top row
        // and leaves the group itself. A nested item is skipped when there is no key.
        if (parents[size_t(i)] && key)
            parents[size_t(i)]->removeObjectFromRelationshipWithKey(item, key);
        else if (!parents[size_t(i)])
            group->performRemove(KTList::createWithObjects(item, nullptr));
    }
    subjectChanged();
}

bool KTOutlineViewAssoc::validateActionName(KTString* name)
{
    if (isNamed(name, "KTRemove") || isNamed(name, "KTDelete")) {
        KTOutlineView* outline = getOutlineView();
        KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
        // The same permission that handleAction checks. If a condition fails, the base class gives
        // the answer instead of a plain false.
        if (outline && group && group->isRemovingObjectsEnabled() && outline->getSelectedItems())
            return true;
    }
    return KTAssociation::validateActionName(name);
}

//==============================================================================
// Data source

KTList* KTOutlineViewAssoc::getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* item)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
    // A null item asks for the top rows. These are the group's displayed objects, so its filter
    // and order apply to them, while deeper levels come straight from the relationship.
    if (!item)
        return group ? group->getDisplayedObjects() : nullptr;
    KTString* key = getDisplayGroupKeyForAspect(outlineObjectsAspect());
    if (!key)
        return nullptr;
    // A value that is not a list becomes null here, so such an item shows no children.
    return KTCast<KTList>(group ? group->getValueOfObjectForKey(item, key) : item->getValueForKey(key));
}

KTString* KTOutlineViewAssoc::getColumnKey(KTTableColumn* column)
{
    // The link from a column to its key is the column association stored as the identifier. A
    // column with any other identifier has no key and so shows no value and takes no edits.
    auto* association = column ? KTCast<KTTableColumnAssoc>(column->getIdentifier()) : nullptr;
    return association ? association->getDisplayGroupKeyForAspect(KTSTR("value")) : nullptr;
}

KTObject* KTOutlineViewAssoc::getValueForOutlineViewItem(KTOutlineView*, KTObject* item, KTTableColumn* column)
{
    KTString* key = getColumnKey(column);
    if (!key || !item)
        return nullptr;
    KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
    return group ? group->getValueOfObjectForKey(item, key) : item->getValueForKey(key);
}

void KTOutlineViewAssoc::setValueForOutlineViewItem(KTOutlineView* outline, KTObject* value, KTObject* item, KTTableColumn* column)
{
    KTString* key = getColumnKey(column);
    KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
    if (!key || !group || !item)
        return;
    KTRef<KTOutlineViewAssoc> keep = KTRef<KTOutlineViewAssoc>::retain(this);
    // Writing the value may make the item drop out of its group, yet its row is still looked up
    // afterwards.
    KTRef<KTObject> keepItem = KTRef<KTObject>::retain(item);
    group->takeValueForObjectForKey(value, item, key);
    // The row is looked up after the write, since a new value can change the item's place.
    if (outline)
        outline->selectRow(outline->getRowForItem(item), false);
    // Passes true so that the row just selected also becomes the selection of the mirrored group.
    updateMaintainedDisplayGroup(true);
}

//==============================================================================
// Delegate

KTColor* KTOutlineViewAssoc::getColorForItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column, bool background)
{
    KTString* aspect = background ? KTSTR("backgroundColor") : KTSTR("textColor");
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    // The aspect must be bound on this association before any colour is given, even one that the
    // column's association would supply.
    if (!group)
        return nullptr;
    if (auto* association = column ? KTCast<KTTableColumnAssoc>(column->getIdentifier()) : nullptr) {
        // The column's association works by row and goes first; without an outline it is asked
        // with row -1. If it has no colour, the item's own key decides.
        const int row = outline ? outline->getRowForItem(item) : -1;
        KTColor* color = background ? association->getBackgroundColorForTableViewRow(outline, row, column)
                                    : association->getTextColorForTableViewRow(outline, row, column);
        if (color)
            return color;
    }
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    // The item yields an identifier, not a colour; the current appearance resolves it, so the same
    // identifier can give different colours under different appearances.
    KTString* identifier = key ? group->getColorIdentifierOfObjectForKey(item, key, background ? 1 : 0) : nullptr;
    KTAppearance* appearance = identifier ? KTAppearance::getCurrentAppearance() : nullptr;
    return appearance ? appearance->getColorForIdentifier(identifier) : nullptr;
}

KTColor* KTOutlineViewAssoc::getBackgroundColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column)
{
    return getColorForItem(outline, item, column, true);
}

KTColor* KTOutlineViewAssoc::getTextColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column)
{
    return getColorForItem(outline, item, column, false);
}

KTImage* KTOutlineViewAssoc::getIconForOutlineViewItem(KTOutlineView*, KTObject* item)
{
    // Asks the group bound to "displayGroup", not the one bound to "objects"; without that binding
    // there are no icons.
    KTDisplayGroup* group = getDisplayGroupForAspect(maintainedAspect());
    auto* icon = group && item ? KTCast<KTImage>(group->getValueOfObjectForKey(item, KTSTR("outlineViewIcon"))) : nullptr;
    return icon;
}

//==============================================================================
// Drag and drop

bool KTOutlineViewAssoc::tableViewWillProvideSelectedObjects(KTTableView*, KTPasteboard* pasteboard)
{
    KTOutlineView* outline = getOutlineView();
    if (!pasteboard || !outline)
        return false;
    pasteboard->reset();
    pasteboard->setObjectReferenceForType(outline->getSelectedItems(), KTSTR("selectedItems"));
    // Lets the drop target tell a drag within one outline from a drag between two, as
    // tableViewWillUpdateDraging does.
    pasteboard->setObjectReferenceForType(outline, KTSTR("sendingTableView"));
    return true;
}

int KTOutlineViewAssoc::tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row)
{
    KTDisplayGroup* maintained = getDisplayGroupForAspect(maintainedAspect());
    // The mirrored group's delegate is asked first. Any operation other than 0 is final; 0 leaves
    // the decision to the default below.
    if (KTDisplayGroupDelegate* delegate = maintained ? maintained->getDelegate() : nullptr)
        if (int operation = delegate->displayGroupWillUpdateDraging(maintained, pasteboard, row, table))
            return operation;
    KTOutlineView* outline = getOutlineView();
    if (!outline || !pasteboard || !KTCast<KTList>(pasteboard->getObjectReferenceForType(KTSTR("selectedItems"))))
        return 0;
    outline->setDropFeedback(kOutlineInsertionFeedback);
    // A drag that began in this same outline gives 16, one from another table gives 1.
    return pasteboard->getObjectReferenceForType(KTSTR("sendingTableView")) == outline ? kMoveOperation : kCopyOperation;
}

bool KTOutlineViewAssoc::isItemOrDescendant(KTObject* item, KTObject* parent)
{
    KTOutlineView* outline = getOutlineView();
    // A null parent is the top level, which lies below no item.
    if (!parent)
        return false;
    if (parent == item)
        return true;
    // The path to the parent contains its ancestors. With A containing B and B containing C,
    // dropping A into C finds A on the path to C, so the answer is true.
    KTList* path = outline->getPathToItem(parent);
    return path && path->containsObjectIdenticalTo(item);
}

bool KTOutlineViewAssoc::tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row)
{
    KTDisplayGroup* maintained = getDisplayGroupForAspect(maintainedAspect());
    // A delegate that returns true has done the whole drop; neither the moves nor the refresh
    // below take place.
    if (KTDisplayGroupDelegate* delegate = maintained ? maintained->getDelegate() : nullptr)
        if (delegate->displayGroupWillPerformDragging(maintained, pasteboard, row, table))
            return true;
    KTString* key = getDisplayGroupKeyForAspect(outlineObjectsAspect());
    KTDisplayGroup* group = getDisplayGroupForAspect(outlineObjectsAspect());
    KTOutlineView* outline = getOutlineView();
    auto* dragged = pasteboard ? KTCast<KTList>(pasteboard->getObjectReferenceForType(KTSTR("selectedItems"))) : nullptr;
    if (!key || !outline || !dragged)
        return false;
    KTRef<KTOutlineViewAssoc> keep = KTRef<KTOutlineViewAssoc>::retain(this);
    KTRef<KTOutlineView> keepOutline = KTRef<KTOutlineView>::retain(outline);
    // Copies and holds the dragged items, as each is taken out of one place before it is put into
    // the next.
    KTRef<KTList> items = KTRef<KTList>::retain(KTList::createWithList(dragged));
    std::vector<KTObject*> ordered;
    for (int i = 0; i < items->getCount(); ++i)
        ordered.push_back(items->getObjectAtIndex(i));
    // Sorted by row, so the items arrive in the order seen on screen and not in the order in which
    // they were selected.
    std::stable_sort(ordered.begin(), ordered.end(),
        [&](KTObject* a, KTObject* b) { return outline->getRowForItem(a) < outline->getRowForItem(b); });

    KTObject* targetParent = nullptr;
    int targetIndex = 0;
    // Turns the drop row into a parent and an index among its children; a parent left null means
    // the top level.
    outline->calcInsertLocationForRow(row, &targetParent, &targetIndex);
    KTRef<KTObject> keepTarget = KTRef<KTObject>::retain(targetParent);
    // Moving an item into itself or below itself would cut the subtree off
    // the tree or make the model cyclic.
    for (KTObject* item : ordered)
        if (isItemOrDescendant(item, targetParent))
            return false;

    // The check above has passed for all items before the first one moves, so a refused drop
    // leaves the model unchanged.
    for (KTObject* item : ordered) {
        const int itemRow = outline->getRowForItem(item);
        KTRef<KTObject> parent = KTRef<KTObject>::retain(outline->getParentForItem(item));
        if (itemRow == row) {
            // Stays where it is.
        } else if (parent && parent.get() == targetParent) {
            // A move under the same parent reorders a copy and sets it in one step, so the item is
            // never missing from the relationship in between.
            KTList* siblings = KTList::createWithList(KTCast<KTList>(parent->getValueForKey(key)));
            const int position = siblings->getIndexOfObjectIdenticalTo(item);
            // Taking the item out shifts its later siblings down by one. With A, B, C, D and A
            // dropped before D, the target 3 becomes 2, and the result is B, C, A, D.
            if (position >= 0 && position < targetIndex)
                --targetIndex;
            siblings->moveObjectToIndex(item, targetIndex);
            parent->setValueForKey(siblings, key);
        } else {
            if (parent)
                parent->removeObjectFromRelationshipWithKey(item, key);
            else if (group) {
                KTList* displayed = group->getDisplayedObjects();
                const int position = displayed ? displayed->getIndexOfObjectIdenticalTo(item) : -1;
                // The same correction for top rows, needed just when the item also lands at the
                // top. With X, Y, Z and X dropped before Z, 2 becomes 1. An item that goes under a
                // parent does not shift that parent's children.
                if (!targetParent && position >= 0 && position < targetIndex)
                    --targetIndex;
                group->performRemove(KTList::createWithObjects(item, nullptr));
            }
            if (targetParent)
                targetParent->insertObjectIntoRelationshipWithKeyAtIndex(item, key, targetIndex);
            else if (group)
                group->performInsertAtIndex(item, targetIndex);
        }
        KTList* subitems = targetParent ? getSubitemsForOutlineViewItem(outline, targetParent) : (group ? group->getDisplayedObjects() : nullptr);
        // The next item goes right behind this one, wherever it really landed: found at 2, the
        // next index is 3. If it is not in the list, the search gives -1 and the next index is 0.
        targetIndex = (subitems ? subitems->getIndexOfObjectIdenticalTo(item) : -1) + 1;
    }

    // The reload has to come before the selection, because the rows looked up below are those of
    // the new arrangement. It also brings back the group's selection, which is then replaced by
    // the moved items.
    subjectChanged();
    outline->deselectAllRows();
    for (KTObject* item : ordered)
        outline->selectRow(outline->getRowForItem(item), true);
    return true;
}
