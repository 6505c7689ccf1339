// The dictionary editor's outline association: tree items, cell values,
// renaming, removing, dragging out and dropping in.
#include "KTUserInterface/Editors/KTDictionaryEditorAssoc.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <cinttypes>

// Presents a nested dictionary to an outline view and writes the user's edits straight back into
// it. Each shown entry is wrapped in an item that remembers its title, its value and the
// dictionary holding it, so a rename, removal or move can change both the item list and the
// dictionary. The root comes from the "objects" display group, while visible items and selection
// are mirrored in the "displayGroup" one. A level's item list and dictionary must stay in step:
// moves and file drops rearrange the list first, then rebuild the dictionary from it. Two flags
// stop the reloads and group updates from answering themselves.
KT_IMPLEMENT_CLASS(KTDictionaryEditorAssocItem, KTObject)
KT_IMPLEMENT_CLASS(KTDictionaryEditorAssoc, KTAssociation)

namespace {
// Carries the dragged items themselves by reference. A drop looks for this type before file paths,
// so a drag offering both is handled as a move and the archive file is left unread.
const char* const kItemsType = "WQDictionaryEditorPboardType";
// Carries the path of an archive file, both for entries dragged out and for files dropped in.
const char* const kPathsType = "KTPosixPathPboardType";
} // namespace

//==============================================================================
// Items

void KTDictionaryEditorAssocItem::initObject()
{
    KTObject::initObject();
    // Created up front because setSubitems and the parent search use the list without a null
    // check; a plain value simply keeps it empty.
    _subitems = KTNewObject<KTList>();
}

void KTDictionaryEditorAssocItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_object);
    KTReleaseAndClear(_dictionary);
    KTReleaseAndClear(_subitems);
    KTReleaseAndClear(_subitemsDictionary);
    KTObject::releaseObjects();
}

// Prints the value, the title and the address of the owning dictionary, which tells apart items
// with equal titles on different levels. A missing value or title is replaced by text first, since
// both are passed on as C strings.
KTString* KTDictionaryEditorAssocItem::getObjectDescription()
{
    KTString* object = _object ? _object->getObjectDescription() : KTSTR("(null)");
    return KTString::createWithFormat("%s %s KTDictionary (0X%" PRIXPTR ")", object->getCString(),
        _title ? _title->getCString() : "", reinterpret_cast<uintptr_t>(_dictionary));
}

// Looks the value up once, at creation, and keeps it in the item. Later changes to the dictionary
// are not followed, but the value also survives the dictionary being emptied, which renumberLevel
// depends on. The result is autoreleased, so a caller that needs it for longer must retain it or
// put it in a list.
KTDictionaryEditorAssocItem* KTDictionaryEditorAssocItem::createWithTitle(KTString* key, KTDictionary* dictionary)
{
    auto* item = KTNewObject<KTDictionaryEditorAssocItem>();
    item->setTitle(key);
    item->setDictionary(dictionary);
    item->setObject(dictionary && key ? dictionary->getObjectForKey(key) : nullptr);
    item->autorelease();
    return item;
}

void KTDictionaryEditorAssocItem::setTitle(KTString* title) { KTAssign(_title, title); }
void KTDictionaryEditorAssocItem::setObject(KTObject* object) { KTAssign(_object, object); }
void KTDictionaryEditorAssocItem::setDictionary(KTDictionary* dictionary) { KTAssign(_dictionary, dictionary); }
void KTDictionaryEditorAssocItem::setSubitemsDictionary(KTDictionary* dictionary) { KTAssign(_subitemsDictionary, dictionary); }

// Copies the entries into the item's own list instead of adopting the one passed in, so a pointer
// from getSubitems stays valid across calls.
void KTDictionaryEditorAssocItem::setSubitems(KTList* items)
{
    // Without this test, passing the item's own list would empty it before it could be copied.
    if (items == _subitems)
        return;
    _subitems->removeAllObjects();
    if (items)
        _subitems->addObjectsFromList(items);
}

// Searches depth first and returns the direct parent, not the topmost ancestor; null means the
// item is not below this one. An item does not count as its own parent. Only subitems already
// filled in for the outline can be found.
KTDictionaryEditorAssocItem* KTDictionaryEditorAssocItem::getSuperItemForItem(KTDictionaryEditorAssocItem* item)
{
    for (int i = 0; i < _subitems->getCount(); i++) {
        auto* sub = static_cast<KTDictionaryEditorAssocItem*>(_subitems->getObjectAtIndex(i));
        if (sub == item)
            return this;
        if (KTDictionaryEditorAssocItem* found = sub->getSuperItemForItem(item))
            return found;
    }
    return nullptr;
}

// Counts the item itself as part of its subtree, so a folder dropped directly among its own
// children is caught as well as one dropped deeper down.
bool KTDictionaryEditorAssocItem::subtreeContainsItem(KTDictionaryEditorAssocItem* item)
{
    return item == this || getSuperItemForItem(item) != nullptr;
}

//==============================================================================
// The association

void KTDictionaryEditorAssoc::initObject()
{
    KTAssociation::initObject();
    _rootItems = KTNewObject<KTList>();
}

void KTDictionaryEditorAssoc::releaseObjects()
{
    KTReleaseAndClear(_rootItems);
    KTReleaseAndClear(_controller);
    KTAssociation::releaseObjects();
}

KTString* KTDictionaryEditorAssoc::getName() { return KTSTR("Dictionary Editor View"); }

bool KTDictionaryEditorAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTOutlineView")); }

// "objects" supplies the dictionary to show; "displayGroup" names the group that is kept filled
// with the visible items and the selection.
KTList* KTDictionaryEditorAssoc::getAspects() { return KTList::createWithObjects(KTSTR("displayGroup"), KTSTR("objects"), nullptr); }

KTList* KTDictionaryEditorAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("M"), nullptr); }

void KTDictionaryEditorAssoc::setController(KTDictionaryEditor* controller) { KTAssign(_controller, controller); }

KTOutlineView* KTDictionaryEditorAssoc::getOutlineView() const { return KTCast<KTOutlineView>(_object); }

// Takes over every role the outline needs: action target, next responder, delegate and data
// source. The wiring is done before the base class connects, so the outline can already ask for
// its items by then.
void KTDictionaryEditorAssoc::establishConnection()
{
    if (KTOutlineView* outline = getOutlineView()) {
        outline->setResponder(this);
        outline->setNextResponder(this);
        outline->setActionName(KTSTR("KTDictionaryEditorAssocAction"));
        outline->setTableViewDelegate(this);
        outline->setOutlineViewDelegate(this);
        outline->setOutlineViewDataSource(this);
    }
    KTAssociation::establishConnection();
}

// Undoes establishConnection. The delegate and data source are cleared only while they still point
// here, so an object that has since taken over a role keeps it.
void KTDictionaryEditorAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    if (KTOutlineView* outline = getOutlineView()) {
        outline->setResponder(nullptr);
        outline->setActionName(nullptr);
        outline->setNextResponder(nullptr);
        // The outline retains its delegate and data source: letting go of
        // them here is what frees the editor, its outline and this association.
        if (outline->getTableViewDelegate() == this)
            outline->setTableViewDelegate(nullptr);
        if (outline->getOutlineViewDelegate() == this)
            outline->setOutlineViewDelegate(nullptr);
        if (outline->getOutlineViewDataSource() == this)
            outline->setOutlineViewDataSource(nullptr);
    }
    // Drops the cached items, and with them their hold on the dictionaries; a new connection
    // builds them again from the root.
    _rootItems->removeAllObjects();
}

// The outline's next responder is this association, so returning the outline itself would send an
// unhandled action round in a circle. Its superview carries the chain on past both.
KTResponder* KTDictionaryEditorAssoc::getSuperresponder()
{
    KTOutlineView* outline = getOutlineView();
    return outline ? outline->getSuperview() : nullptr;
}

// The outline's own action means the user changed the selection there, so the display group is
// updated from it. Names other than that and the delete command go to the base class.
void KTDictionaryEditorAssoc::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("KTDictionaryEditorAssocAction"))
        updateMaintainedDisplayGroup(true);
    else if (name && name->isEqualToCString("KTDelete"))
        performRemove();
    else
        KTAssociation::handleAction(action);
}

// Prefers the group's first selected object and falls back to its object when nothing is selected.
// A selected object that is not a dictionary gives null; the fallback is not tried then.
KTDictionary* KTDictionaryEditorAssoc::getRootDictionary()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("objects"));
    KTList* selected = group ? group->getSelectedObjects() : nullptr;
    KTObject* root = selected && selected->getCount() > 0 ? selected->getObjectAtIndex(0) : nullptr;
    if (!root && group)
        root = group->getObject();
    return KTCast<KTDictionary>(root);
}

// Discards the cached root items before the reload, because getSubitemsForOutlineViewItem builds
// them only when the list is empty; otherwise the outline would go on showing the previous tree.
// The selection then goes from the group to the outline.
void KTDictionaryEditorAssoc::subjectChanged()
{
    // A change caused by updateMaintainedDisplayGroup itself must not reload the outline in the
    // middle of that update.
    if (_updating)
        return;
    if (!_reloading) {
        _reloading = true;
        _rootItems->removeAllObjects();
        if (KTOutlineView* outline = getOutlineView())
            outline->reload();
        _reloading = false;
    }
    updateMaintainedDisplayGroup(false);
}

// Publishes the visible items as the group's objects and copies the selection one way: from the
// outline after a user's action, from the group after a change of the subject.
void KTDictionaryEditorAssoc::updateMaintainedDisplayGroup(bool fromOutline)
{
    KTOutlineView* outline = getOutlineView();
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    if (!outline || !group || _updating)
        return;
    _updating = true;
    // Copied before setObjects runs, so that what is restored afterwards is the selection as it
    // stood before the group's contents were replaced.
    KTList* selected = KTList::createWithList(fromOutline ? outline->getSelectedItems() : group->getSelectedObjects());
    group->setObjects(KTList::createWithList(outline->getVisibleItems()));
    if (fromOutline)
        group->setSelectedObjects(selected);
    else
        outline->setSelectedItems(selected);
    _updating = false;
}

//==============================================================================
// The tree

KTList* KTDictionaryEditorAssoc::getSubitemsForDictionary(KTDictionary* dictionary)
{
    KTList* items = KTList::createWithObjects(nullptr);
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); i++)
        if (auto* key = KTCast<KTString>(keys->getObjectAtIndex(i)))
            items->addObject(KTDictionaryEditorAssocItem::createWithTitle(key, dictionary));
    return items;
}

// Answers the outline's request for children. A null object stands for the root. A folder's
// children are read from its dictionary anew on each request, so items of nested levels do not
// keep their identity from one request to the next.
KTList* KTDictionaryEditorAssoc::getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* object)
{
    if (auto* item = KTCast<KTDictionaryEditorAssocItem>(object)) {
        if (auto* folder = KTCast<KTDictionary>(item->getObject())) {
            item->setSubitems(getSubitemsForDictionary(folder));
            // Set together with the subitems: getLevelOfItem hands the two out as a pair, and a
            // list joined with another level's dictionary would make renumberLevel overwrite the
            // wrong entries.
            item->setSubitemsDictionary(folder);
        }
        return item->getSubitems();
    }
    if (object)
        return nullptr;
    KTDictionary* root = getRootDictionary();
    if (!root)
        return nullptr;
    // Root items are cached so that they stay the same objects across reloads, which parent
    // lookups and reselecting after a move need. An empty list counts as not yet built, so an
    // empty root is simply read again.
    if (_rootItems->getCount() == 0)
        _rootItems->addObjectsFromList(getSubitemsForDictionary(root));
    return _rootItems;
}

namespace {
// The value key a column shows: an association's "value" key or a non-empty
// string identifier; *named is false for a column that shows nothing.
KTString* getColumnKey(KTTableColumn* column, bool* named)
{
    KTObject* identifier = column ? column->getIdentifier() : nullptr;
    *named = true;
    // An association without a key for "value" returns null with *named still true, which makes
    // its column the title column, just as an empty string identifier does.
    if (auto* association = KTCast<KTAssociation>(identifier))
        return association->getDisplayGroupKeyForAspect(KTSTR("value"));
    if (auto* key = KTCast<KTString>(identifier))
        return key->getLength() > 0 ? key : nullptr;
    *named = false;
    return nullptr;
}
} // namespace

// A column without a key shows the title, one with a key shows that property of the value. With
// the identifier "" an entry "Lead" shows "Lead"; with "size" it shows the value's "size". Folders
// leave keyed columns empty.
KTObject* KTDictionaryEditorAssoc::getValueForOutlineViewItem(KTOutlineView*, KTObject* object, KTTableColumn* column)
{
    auto* item = KTCast<KTDictionaryEditorAssocItem>(object);
    bool named = false;
    KTString* key = getColumnKey(column, &named);
    if (!item || !named)
        return nullptr;
    if (!key)
        return item->getTitle() ? item->getTitle() : KTSTR("");
    KTObject* value = item->getObject();
    return value && !KTCast<KTDictionary>(value) ? value->getValueForKey(key) : nullptr;
}

// A keyed column changes a property of the value; the title column renames the entry. A rename to
// an empty, unchanged or already used name is dropped without a message, and the old title stays.
void KTDictionaryEditorAssoc::setValueForOutlineViewItem(KTOutlineView* outline, KTObject* value, KTObject* object, KTTableColumn* column)
{
    auto* item = KTCast<KTDictionaryEditorAssocItem>(object);
    bool named = false;
    KTString* key = getColumnKey(column, &named);
    if (!item || !named || !item->getDictionary())
        return;
    KTDictionary* owner = item->getDictionary();
    // Read from the dictionary under the present title, so it has to happen before the rename
    // replaces that key.
    KTObject* entry = item->getTitle() ? owner->getObjectForKey(item->getTitle()) : nullptr;
    if (key) {
        if (entry && !KTCast<KTDictionary>(entry))
            entry->setValueForKey(value, key);
        return;
    }
    auto* name = KTCast<KTString>(value);
    if (!name || name->getLength() == 0 || !item->getTitle() || name->isEqualTo(item->getTitle()))
        return;
    // Another entry of that name would be lost by the rename.
    if (owner->containsKey(name))
        return;
    KTRef<KTString> keep = KTRef<KTString>::retain(name);
    // The dictionary goes first because the item's title is still the old key here; with setTitle
    // ahead of it, there would be no old key left to replace.
    owner->replaceKeyWithKey(item->getTitle(), name);
    item->setTitle(name);
    KTString* titleKey = _controller ? _controller->getTitleKey() : nullptr;
    // Keeps the name stored inside the value equal to its key. Folders have no such property and
    // are left out, since setting it could add an entry to them.
    if (titleKey && entry && !KTCast<KTDictionary>(entry))
        entry->setValueForKey(name, titleKey);
    if (outline)
        outline->setNeedsDisplay();
}

// Expanding changes which items are visible, and the group's objects are the visible items. During
// a reload this is skipped, because the outline's passing selection would overwrite the group's,
// which subjectChanged is about to restore.
void KTDictionaryEditorAssoc::outlineViewDidExpandItem(KTOutlineView*, KTObject*)
{
    if (!_reloading)
        updateMaintainedDisplayGroup(true);
}

void KTDictionaryEditorAssoc::outlineViewDidCollapseItem(KTOutlineView*, KTObject*)
{
    if (!_reloading)
        updateMaintainedDisplayGroup(true);
}

namespace {
// Asks the column's identifier first, if it can act as a table delegate, and otherwise the
// aspect's display group for a color name that the current appearance resolves. Without a group
// for the aspect the result is null at once, and the column is not asked either.
KTColor* getColorForItem(KTAssociation* association, KTOutlineView* outline, KTObject* item, KTTableColumn* column,
    const char* aspect, bool background)
{
    KTDisplayGroup* group = association->getDisplayGroupForAspect(KTString::createStaticWithConstCString(aspect));
    if (!group)
        return nullptr;
    if (auto* columnDelegate = dynamic_cast<KTTableViewDelegate*>(column ? column->getIdentifier() : nullptr)) {
        const int row = outline->getRowForItem(item);
        KTColor* color = background ? columnDelegate->getBackgroundColorForTableViewRow(outline, row, column)
                                    : columnDelegate->getTextColorForTableViewRow(outline, row, column);
        if (color)
            return color;
    }
    KTString* key = association->getDisplayGroupKeyForAspect(KTString::createStaticWithConstCString(aspect));
    KTString* identifier = group->getColorIdentifierOfObjectForKey(item, key, background ? 1 : 0);
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return identifier && appearance ? appearance->getColorForIdentifier(identifier) : nullptr;
}
} // namespace

KTColor* KTDictionaryEditorAssoc::getBackgroundColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column)
{
    return getColorForItem(this, outline, item, column, "backgroundColor", true);
}

KTColor* KTDictionaryEditorAssoc::getTextColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column)
{
    return getColorForItem(this, outline, item, column, "textColor", false);
}

//==============================================================================
// Editing

KTDictionaryEditorAssocItem* KTDictionaryEditorAssoc::getSuperItemForItem(KTDictionaryEditorAssocItem* item)
{
    KTAssert(item);
    if (_rootItems->containsObjectIdenticalTo(item))
        return nullptr;
    for (int i = 0; i < _rootItems->getCount(); i++) {
        auto* root = static_cast<KTDictionaryEditorAssocItem*>(_rootItems->getObjectAtIndex(i));
        if (KTDictionaryEditorAssocItem* found = root->getSuperItemForItem(item))
            return found;
    }
    KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "KTDictionaryEditorAssoc has no item 0x%" PRIxPTR "!",
        reinterpret_cast<uintptr_t>(item));
}

// Returns the live list and the dictionary of the level the item is on, not copies, so changes to
// them change the tree. For a root item the parent is null and the pair is the root items and the
// root dictionary.
void KTDictionaryEditorAssoc::getLevelOfItem(KTDictionaryEditorAssocItem* item, KTList** list, KTDictionary** dictionary,
    KTDictionaryEditorAssocItem** parent)
{
    KTDictionaryEditorAssocItem* super = getSuperItemForItem(item);
    *parent = super;
    *list = super ? super->getSubitems() : _rootItems;
    *dictionary = super ? super->getSubitemsDictionary() : getRootDictionary();
}

// Removes each selected entry from its dictionary and from its item list, then reloads once at the
// end, so the rows do not change during the loop.
void KTDictionaryEditorAssoc::performRemove()
{
    KTOutlineView* outline = getOutlineView();
    if (!outline)
        return;
    // A copy, because the selection may change while items are being removed.
    KTList* selected = KTList::createWithList(outline->getSelectedItems());
    // Runs backwards so that entries further down the selection, such as children listed after
    // their folder, go first; once a folder has left the tree, the parent lookup for its children
    // would raise.
    for (int i = selected->getCount() - 1; i >= 0; i--) {
        auto* item = KTCast<KTDictionaryEditorAssocItem>(selected->getObjectAtIndex(i));
        if (!item)
            continue;
        KTRef<KTDictionaryEditorAssocItem> keep = KTRef<KTDictionaryEditorAssocItem>::retain(item);
        if (item->getDictionary() && item->getTitle())
            item->getDictionary()->removeObjectForKey(item->getTitle());
        KTDictionaryEditorAssocItem* parent = getSuperItemForItem(item);
        (parent ? parent->getSubitems() : _rootItems)->removeObjectIdenticalTo(item);
    }
    outline->reload();
}

// Rebuilds a level's dictionary in place from its item list, giving it the list's order. Whatever
// the list lacks is gone afterwards, so it must hold the whole level. Equal titles are told apart
// in list order: two items "Lead" become "Lead" and "Lead1".
void KTDictionaryEditorAssoc::renumberLevel(KTList* list, KTDictionary* dictionary)
{
    if (!list || !dictionary)
        return;
    // The values survive this because the items retain them. The same dictionary object is
    // refilled rather than replaced, since its parent entry and the items refer to it.
    dictionary->removeAllObjects();
    for (int i = 0; i < list->getCount(); i++) {
        auto* item = static_cast<KTDictionaryEditorAssocItem*>(list->getObjectAtIndex(i));
        KTString* name = KTDictionaryEditor::getFreeKeyInDictionary(item->getTitle() ? item->getTitle() : KTSTR(""), dictionary);
        item->setTitle(name);
        dictionary->setObjectForKey(item->getObject(), name);
        item->setDictionary(dictionary);
    }
}

// Moves items to the level of the item at the given row, in front of it. A row without an item
// means behind the last visible one, on that one's level: if that is a child of an open folder,
// the items land in the folder. Returns false, with nothing changed, when there is no target or a
// folder would end up inside itself.
bool KTDictionaryEditorAssoc::moveObjectsToRow(KTList* items, int row)
{
    KTOutlineView* outline = getOutlineView();
    if (!outline || !items || items->getCount() == 0)
        return false;
    auto* target = KTCast<KTDictionaryEditorAssocItem>(outline->getItemForRow(row));
    bool after = false;
    if (!target) {
        target = KTCast<KTDictionaryEditorAssocItem>(outline->getLastVisibleItem());
        after = true;
    }
    if (!target)
        return false;
    KTList* list = nullptr;
    KTDictionary* dictionary = nullptr;
    KTDictionaryEditorAssocItem* parent = nullptr;
    getLevelOfItem(target, &list, &dictionary, &parent);
    // A folder dropped into itself or below itself would make the tree a ring.
    for (int i = 0; parent && i < items->getCount(); i++) {
        auto* moved = KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(i));
        if (moved && moved->subtreeContainsItem(parent))
            return false;
    }
    // A retained copy, so the set of moved items stays fixed while the lists and the outline's
    // selection change below.
    KTRef<KTList> moving = KTRef<KTList>::retain(KTList::createWithList(items));
    KTList* fromOtherDictionaries = KTList::createWithObjects(nullptr);
    int index = list->getIndexOfObjectIdenticalTo(target) + (after ? 1 : 0);
    for (int i = 0; i < moving->getCount(); i++) {
        auto* item = KTCast<KTDictionaryEditorAssocItem>(moving->getObjectAtIndex(i));
        if (!item)
            continue;
        KTRef<KTDictionaryEditorAssocItem> keep = KTRef<KTDictionaryEditorAssocItem>::retain(item);
        const int current = list->getIndexOfObjectIdenticalTo(item);
        if (current >= 0 && current < index) {
            // Taking an item out from in front of the slot shifts the target down by one. Moving A
            // in front of D in A B C D turns slot 3 into 2 and gives B C A D.
            index--;
            list->removeObjectAtIndex(current);
            list->insertObjectAtIndex(item, index);
        } else if (current >= 0) {
            // An item from the slot or behind it does not shift the target when taken out. The
            // slot then steps past it: moving C and D in front of A gives C A B D, then C D A B.
            list->removeObjectAtIndex(current);
            list->insertObjectAtIndex(item, index);
            index++;
        } else {
            // The item comes from another level, so its old list has to be found before it is
            // inserted here; afterwards the search would find the new place as well.
            KTDictionaryEditorAssocItem* oldParent = getSuperItemForItem(item);
            (oldParent ? oldParent->getSubitems() : _rootItems)->removeObjectIdenticalTo(item);
            list->insertObjectAtIndex(item, index);
            index++;
        }
        if (item->getDictionary() != dictionary)
            fromOtherDictionaries->addObject(item);
    }
    // Old entries are removed before renumberLevel, while each item still knows its former title
    // and dictionary. Renumbering overwrites both, and the entry would then stay behind in the
    // folder it came from.
    for (int i = 0; i < fromOtherDictionaries->getCount(); i++) {
        auto* item = static_cast<KTDictionaryEditorAssocItem*>(fromOtherDictionaries->getObjectAtIndex(i));
        if (item->getDictionary() && item->getTitle())
            item->getDictionary()->removeObjectForKey(item->getTitle());
    }
    renumberLevel(list, dictionary);
    outline->reload();
    outline->deselectAllRows();
    for (int i = 0; i < moving->getCount(); i++) {
        // Rows are looked up again after the reload, since the move changed them. An item the
        // outline no longer shows has a negative row and is left unselected.
        const int shown = outline->getRowForItem(moving->getObjectAtIndex(i));
        if (shown >= 0)
            outline->selectRow(shown, true);
    }
    return true;
}

//==============================================================================
// Dragging

KTString* KTDictionaryEditorAssoc::getDragFilePathInFolder(KTString* folder)
{
    KTString* classname = _controller ? _controller->getClassname() : nullptr;
    KTFileType* type = _controller ? _controller->getFileType() : nullptr;
    KTString* extension = type && type->getExtensions() && type->getExtensions()->getCount() > 0 ? type->getExtension() : nullptr;
    if (!folder || !classname || !extension || classname->getLength() == 0)
        return nullptr;
    // The base name is the searched class's name; it must stay one plain name.
    const std::string base = classname->getCString();
    if (base.find('/') != std::string::npos || base[0] == '.')
        return nullptr;
    return KTString::createWithFormat("%@/%s.%@", folder, base.c_str(), extension);
}

// Offers the drag in two forms: the items by reference, for a move, and the path of an archive
// written to the temporary folder, for receivers that take files. The drag still starts if the
// archive cannot be made or written; it then carries the items alone.
bool KTDictionaryEditorAssoc::tableViewWillProvideSelectedObjects(KTTableView*, KTPasteboard* pasteboard)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    KTList* selected = group ? group->getSelectedObjects() : nullptr;
    if (!pasteboard || !selected || selected->getCount() == 0)
        return false;
    KTList* dragged = KTList::createWithList(selected);
    pasteboard->reset();
    pasteboard->setObjectReferenceForType(dragged, KTString::createStaticWithConstCString(kItemsType));
    KTData* data = _controller ? _controller->getArchiveDataFromSelection() : nullptr;
    const std::string folder = Platform::getProcessTemporaryDirectory();
    KTString* path = data && !folder.empty() ? getDragFilePathInFolder(KTStringForSystemText(folder)) : nullptr;
    if (path && data->writeToFile(path, true))
        pasteboard->setObjectForType(KTFilePath::createWithPosixPath(path), KTString::createStaticWithConstCString(kPathsType), 0);
    return true;
}

// Archives the selection as it is at the time of this call and does not read the pasteboard. False
// means there was nothing to write, no usable file name or a failed write.
bool KTDictionaryEditorAssoc::pasteboardRequestsWriteToFile(KTPasteboard*, KTString* folder)
{
    KTAssert(folder);
    KTData* data = _controller ? _controller->getArchiveDataFromSelection() : nullptr;
    KTString* path = data ? getDragFilePathInFolder(folder) : nullptr;
    return path && data->writeToFile(path, true);
}

void KTDictionaryEditorAssoc::writePasteboardDatasForTypeToDirectory(KTPasteboard* pasteboard, KTString*, KTString* directory)
{
    pasteboardRequestsWriteToFile(pasteboard, directory);
}

// Items are tested before paths, the same order tableViewWillPerformDragging uses, so the answer
// given while hovering matches what the drop will do.
int KTDictionaryEditorAssoc::tableViewWillUpdateDraging(KTTableView*, KTPasteboard* pasteboard, int)
{
    KTList* types = pasteboard ? pasteboard->getTypes() : nullptr;
    if (!types)
        return 0;
    if (types->containsObject(KTString::createStaticWithConstCString(kItemsType)))
        return 16;
    if (types->containsObject(KTString::createStaticWithConstCString(kPathsType)))
        return 1;
    return 0;
}

// Items present by reference are moved and end the drop there. Otherwise each path with the
// configured extension is decoded, and its entries are added at the target's level; other files
// are passed over.
bool KTDictionaryEditorAssoc::tableViewWillPerformDragging(KTTableView*, KTPasteboard* pasteboard, int row)
{
    KTOutlineView* outline = getOutlineView();
    if (!pasteboard || !outline)
        return false;
    if (auto* items = KTCast<KTList>(pasteboard->getObjectReferenceForType(KTString::createStaticWithConstCString(kItemsType))))
        return moveObjectsToRow(items, row);
    KTList* paths = pasteboard->getObjectsForType(KTString::createStaticWithConstCString(kPathsType));
    if (!paths || paths->getCount() == 0)
        return false;

    // Defaults for an outline without items: the entries go to the start of the root level.
    KTList* list = _rootItems;
    KTDictionary* dictionary = getRootDictionary();
    int index = 0;
    auto* target = KTCast<KTDictionaryEditorAssocItem>(outline->getItemForRow(row));
    bool after = false;
    if (!target) {
        target = KTCast<KTDictionaryEditorAssocItem>(outline->getLastVisibleItem());
        after = true;
    }
    if (target) {
        KTDictionaryEditorAssocItem* parent = nullptr;
        getLevelOfItem(target, &list, &dictionary, &parent);
        index = list->getIndexOfObjectIdenticalTo(target) + (after ? 1 : 0);
    }
    if (!dictionary)
        return false;
    KTFileType* type = _controller ? _controller->getFileType() : nullptr;
    KTString* extension = type && type->getExtensions() && type->getExtensions()->getCount() > 0 ? type->getExtension() : nullptr;
    for (int i = 0; extension && i < paths->getCount(); i++) {
        KTObject* entry = paths->getObjectAtIndex(i);
        auto* filePath = KTCast<KTFilePath>(entry);
        KTString* path = filePath ? filePath->getPosixPath() : KTCast<KTString>(entry);
        // The dot belongs to the comparison: with the extension "set", "a.set" is taken and
        // "preset" is not.
        if (!path || !path->hasSuffix(KTString::createWithFormat(".%s", extension->getCString())))
            continue;
        KTDictionary* dropped = _controller->getDictionaryFromArchiveData(KTData::createWithContentsOfFile(KTFilePath::createWithPosixPath(path)));
        KTList* keys = dropped ? dropped->getAllKeys() : nullptr;
        for (int k = 0; keys && k < keys->getCount(); k++) {
            auto* key = KTCast<KTString>(keys->getObjectAtIndex(k));
            if (!key)
                continue;
            dictionary->setObjectForKey(dropped->getObjectForKey(key), key);
            // The item is created from the decoded dictionary, so it picks up the dropped value,
            // and is then assigned to the destination, where it will live.
            KTDictionaryEditorAssocItem* item = KTDictionaryEditorAssocItem::createWithTitle(key, dropped);
            item->setDictionary(dictionary);
            // Advancing the index keeps the entries in their key order, and those of a later file
            // behind those of an earlier one.
            list->insertObjectAtIndex(item, index++);
        }
    }
    // Settles names that clash. If "Lead" is dropped on an existing "Lead", the new one stands
    // first and keeps the name, and the old one becomes "Lead1" with its value intact, because its
    // item still holds it.
    renumberLevel(list, dictionary);
    outline->reload();
    return true;
}
