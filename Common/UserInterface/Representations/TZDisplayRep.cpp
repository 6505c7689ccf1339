// The representation tree: types shown, adaptation to the item's sub-items,
// ordering, disposal, selection and hit testing.
#include "Common/UserInterface/Representations/TZDisplayRep.h"

#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

_KT_IMPLEMENT_CLASS(TZDisplayRep, KTObject::getClassDescriptionOfClass(), "KTObject", nullptr)

void TZDisplayRep::initObject() { KTObject::initObject(); }

void TZDisplayRep::releaseObjects()
{
    KTReleaseAndClear(_cachedImage);
    KTReleaseAndClear(_subRepresentationTypes);
    KTReleaseAndClear(_subRepresentations);
    KTReleaseAndClear(_selectedRepresentations);
    KTReleaseAndClear(_invalidRepresentations);
    KTReleaseAndClear(_markedRepresentations);
    KTReleaseAndClear(_pendingInvalidRects);
    KTReleaseAndClear(_displayedItem);
    KTObject::releaseObjects();
}

// From the end: removals mostly take the latest members, and the list's own
// removal ends the program for an absent member.
static void removeLastOccurrence(KTList* list, KTObject* object)
{
    KTObject** members = list->getBytes();
    for (int i = list->getCount() - 1; i >= 0; --i)
        if (members[i] == object) {
            list->removeObjectAtIndex(i);
            return;
        }
}

// Checks nothing: the list must exist and the index must lie inside it.
TZDisplayRep* TZDisplayRep::subAt(int index) const
{
    return static_cast<TZDisplayRep*>(_subRepresentations->getBytes()[index]);
}

// Runs when a type is first shown. _subRepresentations stands for all the lists, so elsewhere a
// test of that one pointer is enough. The selected, invalid and marked lists do not retain their
// members; the children are kept alive by _subRepresentations and must leave these three lists
// before they leave that one.
void TZDisplayRep::createLists()
{
    if (_subRepresentations)
        return;
    _subRepresentationTypes = KTNewObject<KTList>();
    _subRepresentations = KTNewObject<KTList>();
    for (KTList** list : {&_selectedRepresentations, &_invalidRepresentations, &_markedRepresentations}) {
        *list = KTNewObject<KTList>();
        (*list)->disableRetainCounting();
    }
    _pendingInvalidRects = KTNewObject<KTStorage>();
    // The rectangles are copied in by value, which is what allows _removeSubRepresentation to pass
    // the address of a local variable.
    _pendingInvalidRects->setStoresElementsByReference(false);
    _pendingInvalidRects->setElementSize(sizeof(_KTRect));
}

// True means the type is missing and the caller has to stop.
bool TZDisplayRep::logsMissingType(KTNumber* type)
{
    if (type)
        return false;
    KTLog("repType does not exist!!");
    return true;
}

// For a child of this representation, a bit in _parentListBits records its membership in one of
// the parent's lists. That replaces a search of the list for duplicates, so the bit and the list
// must change together.
void TZDisplayRep::addToList(KTList* list, TZDisplayRep* child, uint8_t bit)
{
    if (child->_superRepresentation != this) {
        // Not a child (any more): the bits cannot speak for it.
        if (!list->containsObjectIdenticalTo(child))
            list->addObject(child);
        return;
    }
    if (child->_parentListBits & bit)
        return;
    child->_parentListBits |= bit;
    list->addObject(child);
}

void TZDisplayRep::removeFromList(KTList* list, TZDisplayRep* child, uint8_t bit)
{
    // A cleared bit proves a child absent and saves the search. For a representation that belongs
    // to another parent the bits mean nothing here, so the list itself is searched, which also
    // copes with an absent member.
    if (child->_superRepresentation == this) {
        if (!(child->_parentListBits & bit))
            return;
        child->_parentListBits &= uint8_t(~bit);
    }
    removeLastOccurrence(list, child);
}

// Takes many representations out in one pass: a set answers who leaves, and the rest are written
// back in their old order. Removing them one by one would cost a search and a shift for each.
void TZDisplayRep::removeFlaggedFromList(KTList* list, uint8_t bit, const std::vector<TZDisplayRep*>& drawn)
{
    if (drawn.empty())
        return;
    std::unordered_set<TZDisplayRep*> gone(drawn.begin(), drawn.end());
    std::vector<KTObject*> kept;
    kept.reserve(size_t(list->getCount()));
    for (int i = 0; i < list->getCount(); ++i) {
        auto* rep = static_cast<TZDisplayRep*>(list->getBytes()[i]);
        if (gone.count(rep))
            rep->_parentListBits &= uint8_t(~bit);
        else
            kept.push_back(rep);
    }
    // Between emptying and refilling, the members are held by bare pointers alone, so this suits
    // the lists that do not retain; the children stay alive through _subRepresentations.
    list->removeAllObjects();
    for (KTObject* rep : kept)
        list->addObject(rep);
}

//==============================================================================
// What concrete representations answer

KTList* TZDisplayRep::_displayedSubItemsForType(KTNumber*) { return nullptr; }

// The caller owns the result and releases it once the tree holds it, as _adaptSubrepsToItems does.
// Null means that no representation exists for the type.
TZDisplayRep* TZDisplayRep::_newSubrepForType(KTNumber* type)
{
    if (type && type->getIntValue() == TZBaseRepresentationType)
        return KTNewObject<TZDisplayRep>();
    return nullptr;
}

void TZDisplayRep::newSubrepWasAdded() {}
bool TZDisplayRep::subrepsAreSelectable() { return true; }
bool TZDisplayRep::shouldInvalidateNeighboursOfNewSubreps() { return false; }
bool TZDisplayRep::shouldKnowHitPosition() { return false; }

//==============================================================================
// The tree

void TZDisplayRep::_setDisplayedItem(TZDisplayedItem* item)
{
    if (_displayedItem == item)
        return;
    if (item)
        item->retain();
    // The old item may be on its way out through this very call.
    if (_displayedItem)
        _displayedItem->autorelease();
    _displayedItem = item;
}

void TZDisplayRep::registerAsCurrentRepresentation()
{
    if (_displayedItem)
        _displayedItem->setCurrentRepresentation(this);
}

TZDisplayRep* TZDisplayRep::getRootRepresentation()
{
    TZDisplayRep* rep = this;
    while (rep->_superRepresentation)
        rep = rep->_superRepresentation;
    return rep;
}

// The view is taken from the root alone, so a representation inside a tree that is not attached to
// a view gets null.
TZRepresentationView* TZDisplayRep::getRepresentationView() { return getRootRepresentation()->_representationView; }

int TZDisplayRep::getIndexOfSubRepresentation(TZDisplayRep* representation)
{
    return _subRepresentations ? _subRepresentations->getIndexOfObjectIdenticalTo(representation) : -1;
}

// The position among the siblings or, for a root, among the view's representations; -1 when
// attached to neither.
int TZDisplayRep::getIndex()
{
    if (_superRepresentation)
        return _superRepresentation->getIndexOfSubRepresentation(this);
    if (_representationView)
        return _representationView->getIndexOfObjectRepresentation(this);
    return -1;
}

void TZDisplayRep::addSubRepresentation(TZDisplayRep* representation)
{
    // Ignored until createLists has run, that is, before a type has been shown.
    if (!_subRepresentations || !representation)
        return;
    _subRepresentations->addObject(representation);
    representation->_superRepresentation = this;
    // The bits describe the lists of the present parent, and the newcomer is in none of them yet.
    // Bits left from an earlier parent would make addToList skip it.
    representation->_parentListBits = 0;
}

void TZDisplayRep::_removeSubRepresentation(TZDisplayRep* representation)
{
    if (!_subRepresentations || !representation)
        return;
    // Remembered before the child goes, so that the place it occupied can still be redrawn.
    const _KTRect area = representation->getCurrentBackgroundRect();
    _pendingInvalidRects->addElement(&area);
    // These removals need _superRepresentation and the bits intact, as removeFromList decides by
    // them. The owning list comes last, because leaving it may give up the last reference to the
    // child.
    removeFromList(_selectedRepresentations, representation, InParentSelected);
    removeFromList(_invalidRepresentations, representation, InParentInvalid);
    removeFromList(_markedRepresentations, representation, InParentMarked);
    representation->_superRepresentation = nullptr;
    representation->_parentListBits = 0;
    removeLastOccurrence(_subRepresentations, representation);
}

// Takes down the tree from the leaves: first the view's pointers to this representation, then the
// children from the last to the first, then its own links to parent, view and item.
void TZDisplayRep::disposeRepresentation()
{
    TZRepresentationView* view = _superRepresentation ? _superRepresentation->getRepresentationView() : _representationView;
    if (view) {
        // The view's hit and selected representations are cleared first, or they would go on
        // pointing at a representation that is leaving.
        if (view->getHitRepresentation() == this)
            view->setHitRepresentation(nullptr);
        if (view->getSelectedRepresentation() == this)
            view->setSelectedRepresentation(nullptr);
    }
    while (_subRepresentations && _subRepresentations->getCount() > 0) {
        const int count = _subRepresentations->getCount();
        subAt(count - 1)->disposeRepresentation();
        // A subclass that kept its child would otherwise loop for ever.
        if (_subRepresentations->getCount() == count)
            _removeSubRepresentation(subAt(count - 1));
    }
    // The parent's list may hold the last reference, yet the lines after the removal still read
    // members. This reference keeps the object alive until the method returns.
    KTRef<TZDisplayRep> keep = KTRef<TZDisplayRep>::retain(this);
    if (_superRepresentation)
        _superRepresentation->_removeSubRepresentation(this);
    if (_representationView)
        _representationView->_removeRepresentation(this);
    if (_displayedItem)
        _displayedItem->_removeRepresentation(this);
}

// Searches the whole subtree depth first; a representation counts as containing itself.
bool TZDisplayRep::isOrContainsRepresentation(TZDisplayRep* representation)
{
    if (representation == this)
        return true;
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
        if (subAt(i)->isOrContainsRepresentation(representation))
            return true;
    return false;
}

TZDisplayRep* TZDisplayRep::getSubRepresentationForItem(TZDisplayedItem* item, KTNumber* type)
{
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        // Types are compared by identity, so an equal number in another object does not match.
        // With several matches the first in list order is answered.
        if (rep->_displayedItem == item && rep->_representationType == type)
            return rep;
    }
    return nullptr;
}

// An item selected through several representations appears once, at the place of its first: items
// A, B, A give A, B. The list is autoreleased, so a caller that keeps it must retain it.
KTList* TZDisplayRep::getItemsForSelectedRepresentations()
{
    KTList* items = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    std::unordered_set<TZDisplayedItem*> seen;
    for (int i = 0; _selectedRepresentations && i < _selectedRepresentations->getCount(); ++i) {
        TZDisplayedItem* item = static_cast<TZDisplayRep*>(_selectedRepresentations->getBytes()[i])->_displayedItem;
        if (item && seen.insert(item).second)
            items->addObject(item);
    }
    return items;
}

bool TZDisplayRep::anyRepForItemIsSelected(TZDisplayedItem* item)
{
    for (int i = 0; _selectedRepresentations && i < _selectedRepresentations->getCount(); ++i)
        if (static_cast<TZDisplayRep*>(_selectedRepresentations->getBytes()[i])->_displayedItem == item)
            return true;
    return false;
}

// Comparing counts is enough because addToList enters a child at most once. Without lists the
// answer is false; with lists but no children it is true, as 0 equals 0.
bool TZDisplayRep::allInvalid()
{
    return _subRepresentations && _invalidRepresentations->getCount() == _subRepresentations->getCount();
}

KTObject* TZDisplayRep::getRepresentationViewObject() { return getRepresentationView(); }

void TZDisplayRep::disableViewDisplay(bool conditionally)
{
    if (TZRepresentationView* view = getRepresentationView()) {
        if (conditionally)
            view->disableDisplayConditionally();
        else
            view->disableDisplay();
    }
}

void TZDisplayRep::reenableViewDisplay()
{
    if (TZRepresentationView* view = getRepresentationView()) {
        view->reenableDisplay();
        view->displayIfNeeded();
    }
}

//==============================================================================
// Types shown

void TZDisplayRep::addSubRepresentationsOfType(KTNumber* type)
{
    if (logsMissingType(type))
        return;
    createLists();
    if (_subRepresentationTypes->containsObject(type))
        return;
    // The type is recorded before the items are looked at, so it stays shown even when there is
    // nothing to display yet, and a later update picks up items that arrive.
    _subRepresentationTypes->addObject(type);
    _adaptSubrepsToItems(type);
}

void TZDisplayRep::removeSubRepresentationsOfType(KTNumber* type)
{
    if (logsMissingType(type) || !_subRepresentationTypes || !_subRepresentationTypes->containsObject(type))
        return;
    // Collected first, since disposing shortens the list that is being walked.
    std::vector<TZDisplayRep*> leaving;
    for (int i = 0; i < _subRepresentations->getCount(); ++i)
        if (subAt(i)->_representationType == type)
            leaving.push_back(subAt(i));
    for (TZDisplayRep* rep : leaving)
        rep->disposeRepresentation();
    _subRepresentationTypes->removeObject(type);
}

void TZDisplayRep::setSubRepresentationTypes(KTList* types)
{
    if (!types)
        return;
    createLists();
    // Walks a copy, because removing a type changes the original. With types 1 and 2 shown and 2
    // and 3 wanted, 1 is removed, 2 keeps its representations untouched and 3 is added.
    KTRef<KTList> shown = KTRef<KTList>::retain(KTList::createWithList(_subRepresentationTypes));
    for (int i = 0; i < shown->getCount(); ++i)
        if (!types->containsObject(shown->getObjectAtIndex(i)))
            removeSubRepresentationsOfType(static_cast<KTNumber*>(shown->getObjectAtIndex(i)));
    for (int i = 0; i < types->getCount(); ++i) {
        auto* type = static_cast<KTNumber*>(types->getObjectAtIndex(i));
        if (!_subRepresentationTypes->containsObject(type))
            addSubRepresentationsOfType(type);
    }
}

void TZDisplayRep::updateSubRepresentations()
{
    // No type has ever been shown here, so there are no children to adapt and the representation
    // itself is marked for recalculation.
    if (!_subRepresentationTypes) {
        invalidate(TZInvalidAll, TZInvalidateRegister);
        return;
    }
    // A retained copy, so that a change to the shown types during an adaptation cannot disturb the
    // loop.
    KTRef<KTList> types = KTRef<KTList>::retain(KTList::createWithList(_subRepresentationTypes));
    for (int i = 0; i < types->getCount(); ++i)
        _adaptSubrepsToItems(static_cast<KTNumber*>(types->getObjectAtIndex(i)));
}

void TZDisplayRep::updateSubRepresentationsOfType(KTNumber* type)
{
    if (logsMissingType(type))
        return;
    if (!_subRepresentationTypes) {
        invalidate(TZInvalidAll, TZInvalidateRegister);
        return;
    }
    // A type that is not being shown is left alone; updating does not start showing it.
    if (_subRepresentationTypes->containsObject(type))
        _adaptSubrepsToItems(type);
}

// The specified pass moves every kept or new sub-representation of the type
// to the end of the list, item by item; doing that move by move costs a
// search and a shift per item. The same order is built here in one pass:
// what was not moved keeps its order, followed by the moved ones in the
// order of their last move.
void TZDisplayRep::_adaptSubrepsToItems(KTNumber* type)
{
    if (!_subRepresentations)
        return;
    KTList* items = _displayedSubItemsForType(type);
    // Null means no answer for this type and leaves its representations as they are. An empty list
    // is different: it makes all of them leave.
    if (!items)
        return;
    // Held for the whole pass, because disposing and creating representations runs other code that
    // could drop the list.
    KTRef<KTList> itemsHeld = KTRef<KTList>::retain(items);
    const int itemCount = items->getCount();
    std::unordered_set<KTObject*> itemSet(items->getBytes(), items->getBytes() + itemCount);
    const bool withNeighbours = shouldInvalidateNeighboursOfNewSubreps();
    std::vector<TZDisplayRep*> neighbours;
    auto addNeighbour = [&](TZDisplayRep* rep) {
        if (rep && std::find(neighbours.begin(), neighbours.end(), rep) == neighbours.end())
            neighbours.push_back(rep);
    };

    // Leavers, and their neighbours of the same type.
    std::vector<TZDisplayRep*> leavers;
    const int count = _subRepresentations->getCount();
    for (int i = 0; i < count; ++i) {
        TZDisplayRep* rep = subAt(i);
        if (rep->_representationType != type || itemSet.count(rep->_displayedItem))
            continue;
        // Disposal waits until the walk is over, so that i - 1 and i + 1 still name the neighbours
        // in the unchanged list.
        leavers.push_back(rep);
        if (withNeighbours) {
            if (i > 0 && subAt(i - 1)->_representationType == type)
                addNeighbour(subAt(i - 1));
            if (i + 1 < count && subAt(i + 1)->_representationType == type)
                addNeighbour(subAt(i + 1));
        }
    }
    for (TZDisplayRep* rep : leavers) {
        // A leaver may have been noted as the neighbour of another leaver and must not be
        // invalidated after its disposal. In a, b, c of one type with b and c leaving, the walk
        // notes a, c and b, and a alone remains.
        neighbours.erase(std::remove(neighbours.begin(), neighbours.end(), rep), neighbours.end());
        rep->disposeRepresentation();
    }

    // Kept ones not moved yet, and moved ones by their slot in the moved
    // sequence: per item a chain in list (or move) order, linked by index so
    // that thousands of items cost no allocation each.
    struct Chain {
        int head = -1, tail = -1;
    };
    std::vector<TZDisplayRep*> kept, moved;
    std::vector<int> keptNext, movedNext;
    std::unordered_map<KTObject*, Chain> keptChains, movedChains;
    keptChains.reserve(size_t(itemCount) * 2);
    movedChains.reserve(size_t(itemCount) * 2);
    // Adds to the shared sequence and links the entry behind the last one of the same item.
    // Indices serve as links because the vectors may move their memory as they grow.
    auto append = [](std::vector<TZDisplayRep*>& reps, std::vector<int>& next, Chain& chain, TZDisplayRep* rep) {
        const int index = int(reps.size());
        reps.push_back(rep);
        next.push_back(-1);
        if (chain.tail >= 0)
            next[size_t(chain.tail)] = index;
        else
            chain.head = index;
        chain.tail = index;
    };
    // The chain must not be empty. Resetting the tail with the last entry makes the next append
    // start a new chain instead of linking to an entry already taken.
    auto popFront = [](std::vector<int>& next, Chain& chain) {
        const int index = chain.head;
        chain.head = next[size_t(index)];
        if (chain.head < 0)
            chain.tail = -1;
        return index;
    };
    // The leavers are gone by now, so each representation found here shows one of the items.
    for (int i = 0; i < _subRepresentations->getCount(); ++i)
        if (subAt(i)->_representationType == type)
            append(kept, keptNext, keptChains[subAt(i)->_displayedItem], subAt(i));
    // Looks among the kept ones before the moved ones, because in the order being built the kept
    // ones still stand ahead of the moved ones.
    auto firstShowing = [&](KTObject* item) -> TZDisplayRep* {
        auto k = keptChains.find(item);
        if (k != keptChains.end() && k->second.head >= 0)
            return kept[size_t(k->second.head)];
        auto m = movedChains.find(item);
        if (m != movedChains.end() && m->second.head >= 0)
            return moved[size_t(m->second.head)];
        return nullptr;
    };
    auto moveToEnd = [&](KTObject* item, TZDisplayRep* rep) { append(moved, movedNext, movedChains[item], rep); };

    bool added = false;
    // Each item takes its first unmoved representation, else reuses one already moved, and gets a
    // new one when it has none. An item listed twice therefore shares a single existing
    // representation: with a1 and b1 present, the items B, A, A take b1, a1 and a1 again.
    for (int k = 0; k < itemCount; ++k) {
        KTObject* item = items->getBytes()[k];
        if (auto kc = keptChains.find(item); kc != keptChains.end() && kc->second.head >= 0) {
            TZDisplayRep* rep = kept[size_t(popFront(keptNext, kc->second))];
            moveToEnd(item, rep);
            continue;
        }
        if (auto mc = movedChains.find(item); mc != movedChains.end() && mc->second.head >= 0) {
            const int slot = popFront(movedNext, mc->second);
            TZDisplayRep* rep = moved[size_t(slot)];
            // The old slot is emptied rather than erased, because erasing would shift the indices
            // that the chains hold. The loops over moved skip the empty slots.
            moved[size_t(slot)] = nullptr;
            moveToEnd(item, rep);
            continue;
        }
        added = true;
        TZDisplayRep* rep = _newSubrepForType(type);
        if (!rep)
            continue;
        // An item that has no representation yet adds no neighbour. If the next item is new too,
        // its representation is invalidated in its own turn.
        if (withNeighbours) {
            if (k > 0)
                addNeighbour(firstShowing(items->getBytes()[k - 1]));
            if (k + 1 < itemCount)
                addNeighbour(firstShowing(items->getBytes()[k + 1]));
        }
        // The item and the parent must know the representation before it is invalidated. The
        // creation reference is given up after that, and from then on the list keeps the
        // representation alive.
        static_cast<TZDisplayedItem*>(item)->addRepresentation(rep);
        addSubRepresentation(rep);
        rep->invalidate(TZInvalidAll, TZInvalidateRegister | TZInvalidateRecurse);
        rep->release();
        moveToEnd(item, rep);
    }

    // The new order, written only when it differs.
    std::unordered_set<TZDisplayRep*> movedSet;
    for (TZDisplayRep* rep : moved)
        if (rep)
            movedSet.insert(rep);
    // Puts the unmoved ones first and the moved ones behind them. A list x, a, b in which x is of
    // another type, with items B, A, becomes x, b, a.
    std::vector<KTObject*> order;
    order.reserve(size_t(_subRepresentations->getCount()));
    for (int i = 0; i < _subRepresentations->getCount(); ++i)
        if (!movedSet.count(subAt(i)))
            order.push_back(subAt(i));
    for (TZDisplayRep* rep : moved)
        if (rep)
            order.push_back(rep);
    // Overwriting in place needs the same number of entries. The same pointers are merely
    // permuted, so no reference counts change, but the list has to be told because its own methods
    // were bypassed.
    if (int(order.size()) == _subRepresentations->getCount()
        && !std::equal(order.begin(), order.end(), _subRepresentations->getBytes())) {
        std::copy(order.begin(), order.end(), _subRepresentations->getBytes());
        _subRepresentations->_didChange();
    }

    // Removed children left rectangles that need a redraw even when nothing else changed. With
    // neighbours present, their invalidation below does the registering instead.
    if (neighbours.empty() && _pendingInvalidRects->getCount() > 0)
        invalidate(TZInvalidRedraw, TZInvalidateRegister);
    for (TZDisplayRep* rep : neighbours)
        rep->invalidate(TZInvalidAll, TZInvalidateRegister | TZInvalidateRecurse);
    // Called once for the pass, however many were added, and after the final order is in place.
    if (added)
        newSubrepWasAdded();
}

// Stable: the relative order within the type and outside it stays.
void TZDisplayRep::orderSubRepresentationsOfTypeToFront(KTNumber* type)
{
    if (logsMissingType(type) || !_subRepresentations || !_subRepresentationTypes->containsObject(type))
        return;
    // The order of types has to follow as well: updateSubRepresentations adapts them in this
    // order, and each pass moves its representations to the end of the list, so the type adapted
    // last ends up in front.
    _subRepresentationTypes->moveObjectToEnd(type);
    KTObject** begin = _subRepresentations->getBytes();
    // The end of the list is the front, where hitTest begins. Bringing T forward turns t1, u1, t2,
    // u2 into u1, u2, t1, t2.
    std::stable_partition(begin, begin + _subRepresentations->getCount(),
        [type](KTObject* rep) { return static_cast<TZDisplayRep*>(rep)->_representationType != type; });
    _subRepresentations->_didChange();
}

// The mirror image of ordering to the front: the type goes first in both lists, so it is hit last,
// and a later update appends it ahead of the other types again.
void TZDisplayRep::orderSubRepresentationsOfTypeToBack(KTNumber* type)
{
    if (logsMissingType(type) || !_subRepresentations || !_subRepresentationTypes->containsObject(type))
        return;
    _subRepresentationTypes->moveObjectTo0(type);
    KTObject** begin = _subRepresentations->getBytes();
    std::stable_partition(begin, begin + _subRepresentations->getCount(),
        [type](KTObject* rep) { return static_cast<TZDisplayRep*>(rep)->_representationType == type; });
    _subRepresentations->_didChange();
}

//==============================================================================
// Selection

void TZDisplayRep::deselectChild(TZDisplayRep* child)
{
    // Changes the child and what lies below it, but not this parent's lists: the caller has to
    // take the child out of the selection and enter it as invalid.
    child->_isSelected = false;
    child->deselectAllSubRepresentations();
    child->invalidate(TZInvalidRedraw, TZInvalidateRegister | TZInvalidateRecurse);
}

// As with deselectChild, the caller must add the child to the selected and invalid lists. The
// child's own sub-representations are not selected with it.
void TZDisplayRep::selectChild(TZDisplayRep* child)
{
    child->_isSelected = true;
    child->invalidate(TZInvalidRedraw, TZInvalidateRegister | TZInvalidateRecurse);
}

// Sets this representation's own flag without entering it in the parent's selection list, so flag
// and list can differ afterwards. Answers whether the flag changed. Deselecting clears the
// selection below it too, while selecting leaves that as it is.
bool TZDisplayRep::setSelected(char flag)
{
    const bool selected = flag != 0;
    if (selected == _isSelected)
        return false;
    _isSelected = selected;
    if (!selected)
        deselectAllSubRepresentations();
    invalidate(TZInvalidRedraw, TZInvalidateRegister | TZInvalidateRecurse);
    return true;
}

// Needs the lists to exist. Works from the end, where the removal finds its member at once.
// Members whose flag was already cleared through setSelected are dropped from the list without
// counting as a change.
bool TZDisplayRep::deselectSelectedChildren()
{
    bool changed = false;
    while (_selectedRepresentations->getCount() > 0) {
        auto* rep = static_cast<TZDisplayRep*>(_selectedRepresentations->getLastObject());
        removeSelected(rep);
        if (!rep->_isSelected)
            continue;
        deselectChild(rep);
        addInvalid(rep);
        changed = true;
    }
    return changed;
}

// Registers this representation once for all the children, and not at all when nothing was
// deselected. Without lists it does nothing.
void TZDisplayRep::deselectAllSubRepresentations()
{
    if (_selectedRepresentations && deselectSelectedChildren())
        invalidate(TZInvalidRedraw, TZInvalidateRegister);
}

void TZDisplayRep::selectAllSubRepresentations()
{
    if (!_subRepresentations)
        return;
    // Starting from an empty selection puts the selected list in the order of the
    // sub-representations, and also clears whatever was selected inside children that were
    // selected before.
    bool changed = deselectSelectedChildren();
    for (int i = 0; i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (rep->_isSelected)
            continue;
        selectChild(rep);
        addSelected(rep);
        addInvalid(rep);
        changed = true;
    }
    if (changed)
        invalidate(TZInvalidRedraw, TZInvalidateRegister);
}

void TZDisplayRep::selectSubRepresentation(TZDisplayRep* representation)
{
    if (!representation || representation->_isSelected || !_subRepresentations)
        return;
    selectChild(representation);
    addSelected(representation);
    addInvalid(representation);
    invalidate(TZInvalidRedraw, TZInvalidateRegister);
    // Selecting reaches the item's other representations when _selectAllRepsOfItem is set;
    // otherwise this one is selected alone.
    if (_selectAllRepsOfItem)
        spreadSelectionState(representation, nullptr);
}

void TZDisplayRep::deselectSubRepresentation(TZDisplayRep* representation)
{
    if (!representation || !representation->_isSelected || !_subRepresentations)
        return;
    deselectChild(representation);
    removeSelected(representation);
    addInvalid(representation);
    invalidate(TZInvalidRedraw, TZInvalidateRegister);
    // Deselecting spreads whatever _selectAllRepsOfItem says, so no other representation of the
    // item stays selected here.
    spreadSelectionState(representation, nullptr);
}

void TZDisplayRep::setSelectionStateToAllRepresentationsForItemOfRep(TZDisplayRep* representation)
{
    if (representation && _subRepresentations)
        spreadSelectionState(representation, nullptr);
}

// repsOfItem: the sub-representations of the representation's item, when
// the caller has them at hand; else the whole list is searched.
void TZDisplayRep::spreadSelectionState(TZDisplayRep* representation, const std::vector<TZDisplayRep*>* repsOfItem)
{
    // The given representation is the model: its state is read once and copied to the others of
    // its item, and apply skips it because the caller has already dealt with it.
    TZDisplayedItem* item = representation->_displayedItem;
    const bool selected = representation->_isSelected;
    auto apply = [&](TZDisplayRep* rep) {
        if (rep == representation || rep->_displayedItem != item)
            return;
        if (rep->_isSelected != selected) {
            if (selected)
                selectChild(rep);
            else
                deselectChild(rep);
        }
        // Done even when the flag already agreed, because setSelected changes a flag without
        // touching this list. For a child already entered, addToList does nothing.
        if (selected)
            addSelected(rep);
        else
            removeSelected(rep);
        addInvalid(rep);
    };
    if (repsOfItem) {
        for (TZDisplayRep* rep : *repsOfItem)
            apply(rep);
        return;
    }
    for (int i = 0; i < _subRepresentations->getCount(); ++i)
        apply(subAt(i));
}

void TZDisplayRep::setSelectAllRepsOfItem(char flag)
{
    const bool selectAll = flag != 0;
    // Only the change from off to on widens the present selection; turning it off leaves what is
    // selected alone.
    const bool turnedOn = selectAll && !_selectAllRepsOfItem;
    _selectAllRepsOfItem = selectAll;
    if (!turnedOn || !_selectedRepresentations)
        return;
    // Spreading adds to the selected list, so the walk uses a copy of it.
    std::vector<TZDisplayRep*> selected;
    for (int i = 0; i < _selectedRepresentations->getCount(); ++i)
        selected.push_back(static_cast<TZDisplayRep*>(_selectedRepresentations->getBytes()[i]));
    for (TZDisplayRep* rep : selected)
        spreadSelectionState(rep, nullptr);
}

void TZDisplayRep::selectRepsOfTypesForItems(KTList* types, KTList* items)
{
    if (!_subRepresentations || !types || !items)
        return;
    std::unordered_set<KTObject*> itemSet(items->getBytes(), items->getBytes() + items->getCount());
    for (int i = 0; i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (!itemSet.count(rep->_displayedItem) || !types->containsObject(rep->_representationType))
            continue;
        // Adds to the selection and deselects nothing. A child whose flag is already set is still
        // entered in the list, in case it was selected through setSelected.
        if (!rep->_isSelected)
            selectChild(rep);
        addSelected(rep);
        addInvalid(rep);
    }
}

bool TZDisplayRep::selectSubRepresentationsInRect(_KTRect rect, KTList* types) { return selectSubRepresentationsInRect(rect, types, nullptr); }

// Makes the selection match the rectangle: what it touches becomes selected and what it misses is
// deselected, with the representations in keep left out of the decision. Answers whether anything
// changed, so a repeated call with the same rectangle can tell that there is nothing new.
bool TZDisplayRep::selectSubRepresentationsInRect(_KTRect rect, KTList* types, KTList* keep)
{
    // Null or empty types give no first type, which is logged and answered with false.
    KTNumber* firstType = types && types->getCount() > 0 ? static_cast<KTNumber*>(types->getFirstObject()) : nullptr;
    if (logsMissingType(firstType) || !_subRepresentations)
        return false;
    std::unordered_set<KTObject*> kept;
    if (keep)
        kept.insert(keep->getBytes(), keep->getBytes() + keep->getCount());
    const int count = _subRepresentations->getCount();
    bool changed = false;

    // In this mode the first type alone takes part; children of the other types keep their state
    // even inside the rectangle.
    if (!_selectAllRepsOfItem) {
        for (int i = 0; i < count; ++i) {
            TZDisplayRep* rep = subAt(i);
            if (rep->_representationType != firstType || kept.count(rep))
                continue;
            const bool hit = KTIntersectsRect(rep->getSelectionRect(), rect);
            if (hit == rep->_isSelected)
                continue;
            if (hit) {
                selectChild(rep);
                addSelected(rep);
            } else {
                deselectChild(rep);
                removeSelected(rep);
            }
            addInvalid(rep);
            invalidate(TZInvalidRedraw, TZInvalidateRegister);
            changed = true;
        }
        return changed;
    }

    // Per item: the positions of its sub-representations, in list order.
    std::unordered_map<TZDisplayedItem*, std::vector<int>> positions;
    // Gathered once, so that finding an item's representations does not search the whole list
    // again for each item.
    for (int i = 0; i < count; ++i)
        positions[subAt(i)->_displayedItem].push_back(i);
    std::unordered_set<TZDisplayedItem*> decided;
    std::vector<TZDisplayRep*> repsOfItem;
    for (int i = 0; i < count; ++i) {
        TZDisplayRep* rep = subAt(i);
        TZDisplayedItem* item = rep->_displayedItem;
        // The first representation that is not in keep decides for its whole item, and the later
        // ones are passed over.
        if (kept.count(rep) || decided.count(item))
            continue;
        decided.insert(item);
        const std::vector<int>& places = positions[item];
        bool hit = false;
        bool anySelected = false;
        for (int place : places) {
            TZDisplayRep* other = subAt(place);
            anySelected = anySelected || other->_isSelected;
            // Places before i belong to representations in keep, since any other would have
            // decided the item already. With places 2, 5 and 9 and the one at 2 kept, 5 and 9 are
            // tested against the rectangle, but a selection at 2 still counts in anySelected.
            if (!hit && place >= i && types->containsObject(other->_representationType)
                && KTIntersectsRect(other->getSelectionRect(), rect))
                hit = true;
        }
        if (hit == anySelected)
            continue;
        if (hit) {
            selectChild(rep);
            addSelected(rep);
        } else {
            // The selected one may be another representation of the item. This one then has no
            // flag to clear, just a possible selection among its own children.
            if (rep->_isSelected)
                deselectChild(rep);
            else
                rep->deselectAllSubRepresentations();
            removeSelected(rep);
        }
        addInvalid(rep);
        invalidate(TZInvalidRedraw, TZInvalidateRegister);
        repsOfItem.clear();
        for (int place : places)
            repsOfItem.push_back(subAt(place));
        // Comes after the representation has its new state, because that state is what gets
        // copied. Passing the item's own representations saves a search of the full list.
        spreadSelectionState(rep, &repsOfItem);
        changed = true;
    }
    return changed;
}

//==============================================================================
// Hit testing

TZDisplayRep* TZDisplayRep::hitTest(_KTPoint point, KTList* types)
{
    // Goes through the children from the end, so the one in front wins. A representation with
    // selectable children does not answer for itself: a point between them hits nothing.
    if (_subRepresentations && _subRepresentations->getCount() > 0 && subrepsAreSelectable()) {
        for (int i = _subRepresentations->getCount() - 1; i >= 0; --i) {
            TZDisplayRep* rep = subAt(i);
            // The types filter the direct children alone; below them the search goes on through
            // getRepresentationAtPoint, which has no filter.
            if (types && !types->containsObject(rep->_representationType))
                continue;
            if (TZDisplayRep* hit = rep->getRepresentationAtPoint(point))
                return hit;
        }
        return nullptr;
    }
    const _KTRect r = getSelectionRect();
    // Refusing an empty rectangle also keeps the divisions below from dividing by zero.
    if (r.width <= 0 || r.height <= 0 || !KTPointInRect(point, r))
        return nullptr;
    if (shouldKnowHitPosition()) {
        // The position as fractions of the selection rectangle: in one at (10, 20), 40 wide and 10
        // high, the point (20, 25) gives (0.25, 0.5).
        _relativeHitPosition = KTMakePoint((point.x - r.x) / r.width, (point.y - r.y) / r.height);
        _hitPosition = point;
    }
    return this;
}

TZDisplayRep* TZDisplayRep::getRepresentationAtPoint(_KTPoint point) { return hitTest(point, nullptr); }

TZDisplayRep* TZDisplayRep::getRepresentationOfTypesAtPoint(KTList* types, _KTPoint point)
{
    // Null means any type. An empty list differs, as it excludes every child.
    if (!types)
        return getRepresentationAtPoint(point);
    return hitTest(point, types);
}
