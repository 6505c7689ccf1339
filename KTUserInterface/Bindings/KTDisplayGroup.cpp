// The display group: objects, displayed objects, selection, fetching,
// reverting, archiving and the refresh of its associations.
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTObjectProvider.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstring>
#include <unordered_set>

// Keeps three lists in step, all objects, the displayed ones and the selection, and passes changes
// on to associations, delegate and notification observers. A change enters at setObjects, goes
// through the filter in updateDisplayedObjects, is compared and sorted in setDisplayedObjects,
// prunes the selection in updateSelection and ends in updateAssociations, which makes established
// associations read the group again. After loading from an archive, an automatic fetch is held
// back until a getter needs the data. Around a document's revert the objects can be let go and
// then found again by global ID or by a new fetch.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTDisplayGroup, KTResponder, KTDisplayGroup::setUpClassDescription)

namespace {

KTObjectProvider* gDefaultFetchHandler = nullptr;

// Owns a copy of list (nil: an empty list).
KTList* newCopyOf(KTList* list)
{
    KTList* copy = KTNewObject<KTList>();
    if (list)
        copy->addObjectsFromList(list);
    return copy;
}

// The copy is made before the old list is released, since list may be the field itself or hold
// objects that only the old list keeps alive. The field already points to the copy when release
// runs.
void replaceList(KTList*& field, KTList* list)
{
    KTList* copy = newCopyOf(list);
    KTList* old = field;
    field = copy;
    if (old)
        old->release();
}

// A retained member decoded from an archive holds whatever the archive named;
// one that is not of the member's class is dropped.
template <class T>
void keepOnlyKindOf(T*& field)
{
    // The cast up to KTObject makes KTCast test the run-time class instead of relying on the
    // declared type: a string decoded into _fetchQualifier is released and the member becomes nil.
    if (field && !KTCast<T>(static_cast<KTObject*>(field)))
        KTReleaseAndClear(field);
}

template <class T>
void keepOnlyMembersOfKind(KTList*& list)
{
    if (list && !KTCast<KTList>(static_cast<KTObject*>(list))) {
        KTReleaseAndClear(list);
        return;
    }
    // A nil list starts the loop at -1, so it does not run. Going from the end keeps a removal
    // from shifting entries not yet checked: if index 2 of four goes, 1 and 0 stay where they
    // were.
    for (int i = list ? list->getCount() - 1 : -1; i >= 0; --i)
        if (!KTCast<T>(list->getObjectAtIndex(i)))
            list->removeObjectAtIndex(i);
}

KTRelationship* addRelationship(KTRelationship* relationship, bool owns, bool retains)
{
    relationship->setSourceOwnsDestination(owns);
    relationship->setSourceRetainsDestination(retains);
    return relationship;
}

} // namespace

void KTDisplayGroup::setUpClassDescription(KTClassDescription* d)
{
    // Delegate, class description and first responder view are marked as retained but not owned:
    // the group keeps them alive without being their owner.
    addRelationship(KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _delegate, "KTObject", false), false, true);
    addRelationship(KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _objectClassDescripton, "KTClassDescription", false), false, true);
    KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _associations, "KTAssociation", true);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _emtpySelectionAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _autoselectNewObjects);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _autoselectObjects);
    KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _displayQualifier, "KTQualifier", false);
    KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _fetchQualifier, "KTQualifier", false);
    KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _filterQualifier, "KTQualifier", false);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _autofetchEnabled);
    addRelationship(KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _newObjectFirstResponder, "KTView", false), false, true);
    KT_RELATIONSHIP_MEMBER(d, KTDisplayGroup, _recommendedKeysForAttributeFaulting, "KTString", true);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _isAddingObjectsEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _isRemovingObjectsEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _revertsObjectsByKeepingGlobalIDs);
    KT_ATTRIBUTE_MEMBER(d, KTDisplayGroup, _revertsObjectsByRefetching);
}

//==============================================================================
// Lifecycle

void KTDisplayGroup::initObject()
{
    KTResponder::initObject();
    _associations = KTNewObject<KTList>();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // handleNotification tells these four apart by name, so a name added here needs a branch
    // there.
    center->registerObserver(this, KTSTR("KTEditingContextObjectsChangedNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTObjectProviderSharedObjectsChangedNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTDocumentWillRevertNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTDocumentDidRevertNotification"), nullptr);
}

void KTDisplayGroup::stopObserving() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }

void KTDisplayGroup::releaseObjects()
{
    // Comes first, so that no notification makes a half-released group refresh its associations or
    // fetch.
    stopObserving();
    // Bindings do not retain their group; an association that outlives the
    // group must not reach it afterwards.
    for (int i = 0; _associations && i < _associations->getCount(); ++i)
        if (auto* association = KTCast<KTAssociation>(_associations->getObjectAtIndex(i)))
            association->_forgetDisplayGroup(this);
    KTReleaseAndClear(_sortOrderings);
    KTReleaseAndClear(_associations);
    KTReleaseAndClear(_objectClassDescripton);
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_selectedObjects);
    KTReleaseAndClear(_displayedObjects);
    KTReleaseAndClear(_displayQualifier);
    KTReleaseAndClear(_fetchQualifier);
    KTReleaseAndClear(_filterQualifier);
    KTReleaseAndClear(_editingContext);
    KTReleaseAndClear(_newObjectFirstResponder);
    KTReleaseAndClear(_delegate);
    KTReleaseAndClear(_recommendedKeysForAttributeFaulting);
    KTReleaseAndClear(_keptGlobalIDs);
    // These two are plain pointers on which the group holds no reference, so they are cleared but
    // not released.
    _fetchHandler = nullptr;
    _masterDetailAssociation = nullptr;
    KTResponder::releaseObjects();
}

KTString* KTDisplayGroup::getObjectDescription()
{
    if (!_objectClassDescripton)
        return KTObject::getObjectDescription();
    KTString* name = _objectClassDescripton->getClassname();
    return KTString::createWithFormat("DisplayGroup (%s)", name ? name->getCString() : "");
}

// Values are read by position, so the order must match encodeWithCoder exactly. A field added to
// one method has to be added at the same place in the other.
void KTDisplayGroup::initWithCoder(KTCoder* coder)
{
    KTResponder::initWithCoder(coder);
    // Releasing first matters for _associations, which is assigned directly below and would
    // otherwise leak the list made by initObject.
    KTReleaseAndClear(_associations);
    KTReleaseAndClear(_objectClassDescripton);
    KTReleaseAndClear(_displayQualifier);
    KTReleaseAndClear(_fetchQualifier);
    KTObject* associations = coder->decodeObject();
    // Both branches leave one owned reference: the decoded list is retained, a new one starts out
    // owned. The members of the list are checked only later, in awakeAfterUsingCoder.
    _associations = KTCast<KTList>(associations) ? static_cast<KTList*>(associations->retain()) : KTNewObject<KTList>();
    KTAssign(_objectClassDescripton, KTCast<KTClassDescription>(coder->decodeObject()));
    _emtpySelectionAllowed = coder->decodeBool();
    _autoselectNewObjects = coder->decodeBool();
    _autoselectObjects = coder->decodeBool();
    KTAssign(_displayQualifier, KTCast<KTQualifier>(coder->decodeObject()));
    KTAssign(_fetchQualifier, KTCast<KTQualifier>(coder->decodeObject()));
}

// Bindings and settings are written, but not objects, displayed objects or selection; those are
// filled again by a fetch or by setObjects.
void KTDisplayGroup::encodeWithCoder(KTCoder* coder)
{
    KTResponder::encodeWithCoder(coder);
    coder->encodeObject(_associations);
    coder->encodeObject(_objectClassDescripton);
    coder->encodeBool(_emtpySelectionAllowed);
    coder->encodeBool(_autoselectNewObjects);
    coder->encodeBool(_autoselectObjects);
    coder->encodeObject(_displayQualifier);
    coder->encodeObject(_fetchQualifier);
}

void KTDisplayGroup::awakeAfterUsingCoder(KTCoder* coder)
{
    KTResponder::awakeAfterUsingCoder(coder);
    // Archives come from files: what was decoded by key is kept only where it
    // is of the class its member needs.
    keepOnlyKindOf(_objectClassDescripton);
    keepOnlyKindOf(_displayQualifier);
    keepOnlyKindOf(_fetchQualifier);
    keepOnlyKindOf(_filterQualifier);
    keepOnlyKindOf(_newObjectFirstResponder);
    keepOnlyMembersOfKind<KTAssociation>(_associations);
    keepOnlyMembersOfKind<KTString>(_recommendedKeysForAttributeFaulting);
    // The check above can have dropped _associations itself, so an empty list takes its place.
    if (!_associations)
        _associations = KTNewObject<KTList>();
    if (!_autofetchEnabled)
        return;
    // Only a mark: the fetch waits for the first getter that calls fetchIfNeeded, so a handler or
    // an editing context can still be set after loading.
    _needsFetch = true;
    if (_revertsObjectsByRefetching)
        return;
    // The loader of an interface definition names the file it loads; outside
    // a loader the group cannot say which definition it came from.
    KTString* uiName = nullptr;
    // Coder, user info, loader and path may each be missing; the log then shows the placeholder
    // name.
    KTDictionary* info = coder ? coder->getUserInfo() : nullptr;
    if (KTObject* loader = info ? info->getObjectForKey(KTSTR("KTCoderLoadingKTUIDLoader")) : nullptr)
        if (KTFilePath* path = KTCast<KTFilePath>(loader->getValueForKey(KTSTR("loadingFilePath"))))
            uiName = path->getLastPathComponentWithoutExtension();
    KTString* className = _objectClassDescripton ? _objectClassDescripton->getClassname() : nullptr;
    KTLog("Warning: %s KTDisplayGroup (%s) does autofetch, but does not refetch on revert.",
        uiName ? uiName->getCString() : "Unkonwn UI", className ? className->getCString() : "");
}

// Changes in an editing context or a shared provider refresh all established associations,
// whichever objects changed. The document handlers do not read their argument, so a sender that
// the cast turns into nil makes no difference.
void KTDisplayGroup::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualToCString("KTEditingContextObjectsChangedNotification")
        || name->isEqualToCString("KTObjectProviderSharedObjectsChangedNotification"))
        updateAssociations();
    else if (name->isEqualToCString("KTDocumentWillRevertNotification"))
        documentWillRevert(KTCast<KTDocument>(notification->getSender()));
    else if (name->isEqualToCString("KTDocumentDidRevertNotification"))
        documentDidRevert(KTCast<KTDocument>(notification->getSender()));
    else
        KTResponder::handleNotification(notification);
}

// Selectors are matched by exact text, so renaming either method means changing its string too.
// Other selectors go on to the base class.
intptr_t KTDisplayGroup::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "_editAttributeFaultingEnabled") == 0) {
        _editAttributeFaultingEnabled(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "isAttributeFaultingEnabled") == 0)
        return KTSetTypedResult("bool", arguments, isAttributeFaultingEnabled());
    return KTResponder::invokeMethodWithArguments(selector, arguments);
}

// Lets go of delegate, associations and objects before the group itself is freed. The lists are
// emptied in place instead of through setObjects, so no refresh, sort or selection change runs
// during teardown.
void KTDisplayGroup::responderHierarchyWillBeReleased()
{
    stopObserving();
    KTReleaseAndClear(_delegate);
    if (_associations) {
        // An association may take itself out of _associations during the call; the copy keeps the
        // indexes steady and the associations alive.
        KTRef<KTList> associations = KTRef<KTList>::adopt(newCopyOf(_associations));
        for (int i = 0; i < associations->getCount(); ++i)
            static_cast<KTAssociation*>(associations->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
        _associations->removeAllObjects();
    }
    for (KTList* list : {_objects, _displayedObjects, _selectedObjects})
        if (list)
            list->removeAllObjects();
    KTResponder::responderHierarchyWillBeReleased();
}

KTList* KTDisplayGroup::getValidActionNames()
{
    // Built on the first call and shared by all groups, so callers must not change it.
    static KTList* names = KTList::createStaticWithObjects(KTSTR("KTAdd"), KTSTR("KTRemove"), nullptr);
    return names;
}

//==============================================================================
// Objects and display

void KTDisplayGroup::setObjects(KTList* list)
{
    // Stores a copy, so later changes to the caller's list go unnoticed until setObjects is called
    // again. Nil empties the group.
    replaceList(_objects, list);
    updateDisplayedObjects();
}

void KTDisplayGroup::setObject(KTObject* object)
{
    KTList* list = object ? KTList::createWithObjects(object, nullptr) : nullptr;
    setObjects(list);
}

// Nil unless there is exactly one object. Reads _objects as it stands, without starting a pending
// fetch.
KTObject* KTDisplayGroup::getObject() { return _objects && _objects->getCount() == 1 ? _objects->getObjectAtIndex(0) : nullptr; }

// Returns the group's own list, not a copy. The next setDisplayedObjects releases it, so a caller
// that goes on using it must retain or copy it. It is nil as long as no objects were ever set.
KTList* KTDisplayGroup::getDisplayedObjects()
{
    fetchIfNeeded();
    return _displayedObjects;
}

// The filter works on _objects, not on the displayed list, so relaxing it brings hidden objects
// back: five objects filtered down to two are five again once the qualifier is nil.
void KTDisplayGroup::updateDisplayedObjects()
{
    KTList* candidate = _objects;
    if (_filterQualifier && _objects)
        candidate = _objects->getFilteredListUsingQualifier(_filterQualifier);
    setDisplayedObjects(candidate);
}

// With a, b and c displayed, b selected and autoselection on, a new list of a and c drops b,
// selects a and refreshes once, through selectionDidChange. Had a been selected from the start,
// the selection would hold and the updateAssociations at the end would do the refresh.
void KTDisplayGroup::setDisplayedObjects(KTList* list)
{
    _didChangeSelection = false;
    KTList* copy = newCopyOf(list);
    // The new list is compared unsorted with the old, sorted one: passing c, a, b again while a,
    // b, c is shown counts as a change. So does the first list, even an empty one, because
    // _displayedObjects is still nil.
    const bool changed = !(_displayedObjects && _displayedObjects->isEqualTo(copy));
    KTList* old = _displayedObjects;
    _displayedObjects = copy;
    if (old)
        old->release();
    if (!changed)
        return;
    // Sorting must precede updateSelection, because autoselection takes the object at index 0 and
    // that has to be the first one in the final order.
    orderDisplayedObjects();
    // The delegate sees the new, sorted list but still the old selection, which may hold objects
    // that are no longer displayed.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidChangeDisplayedObjects(this);
    updateSelection();
    // If selectionDidChange ran, it has refreshed the associations already; a second pass would
    // repeat the work.
    if (!_didChangeSelection)
        updateAssociations();
}

void KTDisplayGroup::setFilterQualifier(KTQualifier* qualifier)
{
    // The pointer test covers nil to nil, the second one equal qualifiers. Going from a qualifier
    // to nil gets past both and shows all objects.
    if (qualifier == _filterQualifier || (qualifier && _filterQualifier && qualifier->isEqualTo(_filterQualifier)))
        return;
    KTAssign(_filterQualifier, qualifier);
    updateDisplayedObjects();
}

void KTDisplayGroup::setDisplayQualifier(KTQualifier* qualifier)
{
    if (qualifier == _displayQualifier || (qualifier && _displayQualifier && qualifier->isEqualTo(_displayQualifier)))
        return;
    KTAssign(_displayQualifier, qualifier);
    updateDisplayedObjects();
}

void KTDisplayGroup::setFetchQualifier(KTQualifier* qualifier)
{
    if (qualifier == _fetchQualifier || (qualifier && _fetchQualifier && qualifier->isEqualTo(_fetchQualifier)))
        return;
    KTAssign(_fetchQualifier, qualifier);
    // Without autofetch the new qualifier waits for the next performFetch.
    if (_autofetchEnabled)
        performFetch();
}

// Only stores a copy; the displayed objects keep their order until setDisplayedObjects next finds
// a change and sorts.
void KTDisplayGroup::setSortOrderings(KTList* orderings)
{
    if (orderings == _sortOrderings)
        return;
    KTList* copy = orderings ? newCopyOf(orderings) : nullptr;
    KTList* old = _sortOrderings;
    _sortOrderings = copy;
    if (old)
        old->release();
}

void KTDisplayGroup::orderDisplayedObjects()
{
    // Nil and empty orderings both mean that the objects stay in the order they came in.
    if (!_sortOrderings || _sortOrderings->getCount() == 0 || !_displayedObjects)
        return;
    KTList* orderings = _sortOrderings;
    // The delegate may return other orderings, used for this sort only, or nil to leave the list
    // unsorted.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        orderings = delegate->displayGroupWillSortDisplayedObjectsWithSortOrderings(this, orderings);
    if (orderings)
        _displayedObjects->sortByFunction(compareUsingSortOrderings, orderings);
}

void KTDisplayGroup::orderDidChange() { updateAssociations(); }

// Takes effect at the next fetch; objects already in the group stay.
void KTDisplayGroup::setObjectClassDescription(KTClassDescription* description) { KTAssign(_objectClassDescripton, description); }

//==============================================================================
// Selection

KTList* KTDisplayGroup::getSelectedObjects()
{
    fetchIfNeeded();
    return _selectedObjects;
}

// The objects are not checked against the displayed list here; updateSelection removes those not
// displayed when that list next changes. Nil clears the selection.
void KTDisplayGroup::setSelectedObjects(KTList* list)
{
    // An empty selection and none are the same: neither changes the other.
    const bool hasNone = !_selectedObjects || _selectedObjects->getCount() == 0;
    if ((hasNone && (!list || list->getCount() == 0)) || (_selectedObjects && list && _selectedObjects->isEqualTo(list)))
        return;
    replaceList(_selectedObjects, list);
    selectionDidChange();
}

void KTDisplayGroup::setSelectedObject(KTObject* object)
{
    setSelectedObjects(object ? KTList::createWithObjects(object, nullptr) : KTList::getEmptyList());
}

KTObject* KTDisplayGroup::getSelectedObject()
{
    KTList* selection = getSelectedObjects();
    // Several selected objects give nil just as none does; hasMultipleSelection tells the two
    // cases apart.
    return selection && selection->getCount() == 1 ? selection->getObjectAtIndex(0) : nullptr;
}

int KTDisplayGroup::getSelectedIndex()
{
    fetchIfNeeded();
    return singleSelectedPosition();
}

// Unlike getSelectedIndex this does not fetch, so it gives the position as things stand. None or
// several selected objects give -1.
int KTDisplayGroup::singleSelectedPosition()
{
    if (!_selectedObjects || _selectedObjects->getCount() != 1)
        return -1;
    return positionOfObject(_selectedObjects->getObjectAtIndex(0));
}

bool KTDisplayGroup::hasSelection()
{
    KTList* selection = getSelectedObjects();
    return selection && selection->getCount() > 0;
}

bool KTDisplayGroup::hasMultipleSelection()
{
    KTList* selection = getSelectedObjects();
    return selection && selection->getCount() > 1;
}

void KTDisplayGroup::selectAllObjects()
{
    // Needed because the next line reads _displayedObjects directly and setSelectedObjects does
    // not fetch.
    fetchIfNeeded();
    setSelectedObjects(_displayedObjects);
}

// Drops selected objects that are no longer displayed, then selects the first displayed one if
// nothing is left and autoselection is on. Removals are made in place and announced together at
// the end, not one by one.
void KTDisplayGroup::updateSelection()
{
    bool removed = false;
    if (_selectedObjects && _selectedObjects->getCount() > 0) {
        const int displayedCount = _displayedObjects ? _displayedObjects->getCount() : 0;
        // A large selection is checked against a set, so that keeping it
        // across a change of many displayed objects stays linear.
        std::unordered_set<KTObject*> displayed;
        // Nine selected among 65 displayed use the set; eight among 1000 are searched directly,
        // with at most 8000 comparisons. Both ways compare pointers, so an equal but different
        // object does not count as the selected one.
        const bool useSet = _selectedObjects->getCount() > 8 && displayedCount > 64;
        if (useSet) {
            displayed.reserve(size_t(displayedCount));
            KTObject** members = _displayedObjects->getBytes();
            displayed.insert(members, members + displayedCount);
        }
        for (int i = _selectedObjects->getCount() - 1; i >= 0; --i) {
            KTObject* object = _selectedObjects->getObjectAtIndex(i);
            // With nothing displayed each selected object is dropped, and the count test keeps a
            // nil _displayedObjects from being used.
            const bool kept = displayedCount > 0
                && (useSet ? displayed.count(object) > 0 : _displayedObjects->containsObjectIdenticalTo(object));
            if (!kept) {
                _selectedObjects->removeObjectAtIndex(i);
                removed = true;
            }
        }
    }
    if (_displayedObjects && _displayedObjects->getCount() > 0 && (!_selectedObjects || _selectedObjects->getCount() == 0)
        && _autoselectObjects) {
        // The selection is empty here and the new one is not, so setSelectedObjects calls
        // selectionDidChange itself; returning avoids a second call for the removed objects.
        setSelectedObjects(KTList::createWithObjects(_displayedObjects->getObjectAtIndex(0), nullptr));
        return;
    }
    if (removed)
        selectionDidChange();
}

void KTDisplayGroup::selectionDidChange()
{
    // Associations come first, so the delegate finds them already refreshed for the new selection.
    updateAssociations();
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidChangeSelection(this);
    // Posted when idle and merged by name and sender: three quick changes can reach observers as
    // one notification, so they must read the current selection from the group and not count
    // steps.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDisplayGroupDidChangeSelectionNotification"), this,
        nullptr, KTPostWhenIdle, KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
    // Set last, because an association refreshed above may call setDisplayedObjects on this group,
    // which resets the flag to false.
    _didChangeSelection = true;
}

//==============================================================================
// Fetching and the model context

KTObjectProvider* KTDisplayGroup::getFetchHandler()
{
    // An explicit handler wins over the group's own context, and that over the shared default. The
    // current editing context, which getEditingContext falls back to, is not consulted here.
    if (_fetchHandler)
        return _fetchHandler;
    if (_editingContext)
        return _editingContext;
    return gDefaultFetchHandler;
}

// Shared by all groups and retained; nil removes it.
void KTDisplayGroup::setDefaultFetchHandler(KTObjectProvider* handler) { KTAssign(gDefaultFetchHandler, handler); }
KTObjectProvider* KTDisplayGroup::getDefaultFetchHandler() { return gDefaultFetchHandler; }

void KTDisplayGroup::performFetch()
{
    // Without a class there is nothing to ask for and the objects stay as they are; a missing
    // handler, by contrast, empties the group.
    if (!_objectClassDescripton)
        return;
    KTObjectProvider* handler = getFetchHandler();
    if (!handler) {
        setObjects(nullptr);
        return;
    }
    setObjects(handler->getObjectsForClassDescriptionNameAndQualifier(_objectClassDescripton->getClassname(), _fetchQualifier,
        _recommendedKeysForAttributeFaulting));
}

// Only writes a log line; nil names print as empty text.
void KTDisplayGroup::warnIfRootWithoutKeptGlobalIDs(KTString* uiName)
{
    if (_revertsObjectsByKeepingGlobalIDs)
        return;
    KTString* classname = _objectClassDescripton ? _objectClassDescripton->getClassname() : nullptr;
    KTLog("Warning: %s DisplayGroup %s seems to be root, but does not keep global ids on revert.", uiName ? uiName->getCString() : "",
        classname ? classname->getCString() : "");
}

void KTDisplayGroup::fetchIfNeeded()
{
    if (!_needsFetch)
        return;
    // Cleared before the fetch: setObjects refreshes associations, which may read the group
    // through getters that call fetchIfNeeded again. With the flag still set, that would fetch
    // over and over.
    _needsFetch = false;
    performFetch();
}

void KTDisplayGroup::setEditingContext(KTEditingContext* context) { KTAssign(_editingContext, context); }

KTEditingContext* KTDisplayGroup::getEditingContext() { return _editingContext ? _editingContext : KTEditingContext::getCurrentEditingContext(); }

KTEditingContext* KTDisplayGroup::getCurrentOrOwnEditingContext() { return getEditingContext(); }

void KTDisplayGroup::setRecommendedKeysForAttributeFaulting(KTList* keys)
{
    if (keys == _recommendedKeysForAttributeFaulting)
        return;
    // Nil must stay nil and not become the empty copy that newCopyOf would make:
    // _editAttributeFaultingEnabled uses nil for off and an empty list for on without keys.
    KTList* copy = keys ? newCopyOf(keys) : nullptr;
    KTList* old = _recommendedKeysForAttributeFaulting;
    _recommendedKeysForAttributeFaulting = copy;
    if (old)
        old->release();
}

// Switching on keeps an existing list of keys, switching off discards it. With one key stored, on
// changes nothing, off leaves nil, and on again gives an empty list, not the old key.
void KTDisplayGroup::_editAttributeFaultingEnabled(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("attributeFaultingEnabled"));
    if (flag && !_recommendedKeysForAttributeFaulting)
        setRecommendedKeysForAttributeFaulting(KTList::getEmptyList());
    else if (!flag && _recommendedKeysForAttributeFaulting)
        setRecommendedKeysForAttributeFaulting(nullptr);
}

void KTDisplayGroup::setMasterDetailAssociation(KTMasterDetailAssoc* association)
{
    // Not retained. Both revert modes are switched off, also when association is nil, so
    // documentWillRevert and documentDidRevert then leave the objects alone.
    _masterDetailAssociation = association;
    _revertsObjectsByKeepingGlobalIDs = false;
    _revertsObjectsByRefetching = false;
}

void KTDisplayGroup::setNewObjectFirstResponder(KTView* view) { KTAssign(_newObjectFirstResponder, view); }

void KTDisplayGroup::documentWillRevert(KTDocument*)
{
    // Keeping global IDs wins when both modes are on, but it needs a context; without one the
    // group falls back to refetching if that is on.
    if (_revertsObjectsByKeepingGlobalIDs && getEditingContext()) {
        // The IDs are collected before setObjects empties the group. Objects without a global ID
        // are not recorded and so do not return after the revert.
        KTList* kept = KTNewObject<KTList>();
        if (_objects)
            for (int i = 0; i < _objects->getCount(); ++i)
                if (KTGlobalID* id = _objects->getObjectAtIndex(i)->getGlobalID())
                    kept->addObject(id);
        KTReleaseAndClear(_keptGlobalIDs);
        _keptGlobalIDs = kept;
        setObjects(nullptr);
    } else if (_revertsObjectsByRefetching) {
        setObjects(nullptr);
    }
}

void KTDisplayGroup::documentDidRevert(KTDocument*)
{
    KTEditingContext* context = getEditingContext();
    if (_revertsObjectsByKeepingGlobalIDs && context) {
        KTRef<KTList> found = KTRef<KTList>::adopt(KTNewObject<KTList>());
        // The order is preserved and IDs without a loaded object are skipped: with three kept and
        // the second not found, the group gets the first and the third.
        if (_keptGlobalIDs)
            for (int i = 0; i < _keptGlobalIDs->getCount(); ++i)
                if (KTObject* object = context->getLoadedObjectForGlobalID(KTCast<KTGlobalID>(_keptGlobalIDs->getObjectAtIndex(i))))
                    found->addObject(object);
        KTReleaseAndClear(_keptGlobalIDs);
        setObjects(found.get());
    } else if (_revertsObjectsByRefetching) {
        performFetch();
    }
}

//==============================================================================
// Associations and refreshing

void KTDisplayGroup::_addAssociation(KTAssociation* association)
{
    if (!_associations)
        _associations = KTNewObject<KTList>();
    // Duplicates are not filtered: an association added twice is refreshed twice, and
    // _removeAssociation takes out one entry per call.
    _associations->addObject(association);
}

void KTDisplayGroup::_removeAssociation(KTAssociation* association)
{
    if (!_associations)
        return;
    // Searched by identity, so an association that is merely equal stays in place. An unknown one
    // is ignored.
    const int index = _associations->getIndexOfObjectIdenticalTo(association);
    if (index >= 0)
        _associations->removeObjectAtIndex(index);
}

void KTDisplayGroup::_removeAllAssociations()
{
    if (_associations)
        _associations->removeAllObjects();
}

void KTDisplayGroup::updateAssociations()
{
    if (_associations && _associations->getCount() > 0) {
        // A refreshed association may unbind itself or others.
        KTRef<KTList> associations = KTRef<KTList>::adopt(newCopyOf(_associations));
        for (int i = 0; i < associations->getCount(); ++i) {
            auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(i));
            // Asked right before each call, since an association earlier in the pass may have
            // broken this one's connection. One added during the pass is not in the copy and waits
            // for the next refresh.
            if (association->isEstablished())
                association->subjectChanged();
        }
    }
    // Told after each pass, even if no association was refreshed.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidUpdateAssociation(this);
}

void KTDisplayGroup::updateAssociationsForKey(KTString* keyPath)
{
    if (_associations && _associations->getCount() > 0) {
        KTRef<KTList> associations = KTRef<KTList>::adopt(newCopyOf(_associations));
        for (int i = 0; i < associations->getCount(); ++i) {
            auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(i));
            // The association itself decides whether the key path concerns it; needsUpdateForKey
            // is asked only once the connection stands.
            if (association->isEstablished() && association->needsUpdateForKey(keyPath))
                association->subjectChanged();
        }
    }
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidUpdateAssociationsForKey(this, keyPath);
}

void KTDisplayGroup::objectDidChange(KTObject*, KTString* keyPath)
{
    // A nil key path means that anything may have changed, hence the full refresh. The object is
    // not examined, so changes of objects that are not displayed refresh as well.
    if (keyPath)
        updateAssociationsForKey(keyPath);
    else
        updateAssociations();
}

//==============================================================================
// Delegate

void KTDisplayGroup::setDelegate(KTObject* delegate) { KTAssign(_delegate, delegate); }

// Nil for no delegate and also for one that does not implement KTDisplayGroupDelegate, so callers
// test the result before use.
KTDisplayGroupDelegate* KTDisplayGroup::getDelegate() const { return dynamic_cast<KTDisplayGroupDelegate*>(_delegate); }

//==============================================================================
// Positions

int KTDisplayGroup::positionOfObject(KTObject* object)
{
    if (!object || !_displayedObjects)
        return -1;
    return _displayedObjects->getIndexOfObject(object);
}

bool KTDisplayGroup::isValidPosition(int position) const
{
    // With three displayed objects 0 to 2 are valid; the -1 that positionOfObject gives for a nil
    // object is not.
    return _displayedObjects && position >= 0 && position < _displayedObjects->getCount();
}

//==============================================================================
// Association queries

KTList* KTDisplayGroup::getAssociationsForAspectAndKey(KTString* aspect, KTString* key)
{
    KTAssert(aspect);
    KTAssert(key);
    KTList* found = KTList::createWithObjects(nullptr);
    if (_associations)
        for (int i = 0; i < _associations->getCount(); ++i) {
            auto* association = static_cast<KTAssociation*>(_associations->getObjectAtIndex(i));
            // An aspect without a key gives nil and is skipped. No match at all returns an empty
            // list, not nil.
            KTString* bound = association->getDisplayGroupKeyForAspect(aspect);
            if (bound && bound->isEqualTo(key))
                found->addObject(association);
        }
    return found;
}

KTList* KTDisplayGroup::getAssociationsForClassname(KTString* classname)
{
    KTAssert(classname);
    KTList* found = KTList::createWithObjects(nullptr);
    if (_associations)
        for (int i = 0; i < _associations->getCount(); ++i) {
            KTObject* association = _associations->getObjectAtIndex(i);
            if (association->isKindOfClassWithName(classname))
                found->addObject(association);
        }
    return found;
}

KTList* KTDisplayGroup::getAssociationsForObject(KTObject* object)
{
    KTList* found = KTList::createWithObjects(nullptr);
    // Nil matches nothing; without this test it would find the associations that have no object.
    if (object && _associations)
        for (int i = 0; i < _associations->getCount(); ++i) {
            auto* association = static_cast<KTAssociation*>(_associations->getObjectAtIndex(i));
            if (association->getObject() == object)
                found->addObject(association);
        }
    return found;
}

void KTDisplayGroup::breakAssociationConnectionsForObject(KTObject* object)
{
    // The result is a list of its own, so a breakConnection that takes its association out of the
    // group does not disturb the loop.
    KTList* found = getAssociationsForObject(object);
    for (int i = 0; i < found->getCount(); ++i)
        static_cast<KTAssociation*>(found->getObjectAtIndex(i))->breakConnection();
}

void KTDisplayGroup::removeAssociationsForObject(KTObject* object)
{
    // Takes the entries out of the group without breaking their connections. To do both, call
    // breakAssociationConnectionsForObject first: once removed, the associations are no longer
    // found.
    KTList* found = getAssociationsForObject(object);
    for (int i = 0; i < found->getCount(); ++i)
        _removeAssociation(static_cast<KTAssociation*>(found->getObjectAtIndex(i)));
}

//==============================================================================
// Delegate defaults

KTObject* KTDisplayGroupDelegate::displayGroupWillAddObject(KTDisplayGroup*, KTObject* object) { return object; }
// The defaults let a delegate override just the hooks it needs: the did-methods do nothing and the
// questions whether something is allowed answer true.
void KTDisplayGroupDelegate::displayGroupDidAddObject(KTDisplayGroup*, KTObject*) {}
bool KTDisplayGroupDelegate::displayGroupWillRemoveObjects(KTDisplayGroup*, KTList*) { return true; }
void KTDisplayGroupDelegate::displayGroupDidRemoveObjects(KTDisplayGroup*, KTList*) {}
KTObject* KTDisplayGroupDelegate::displayGroupWillGetValueForKey(KTDisplayGroup*, KTObject*, KTString*) { return nullptr; }
bool KTDisplayGroupDelegate::displayGroupWillTakeValueForKey(KTDisplayGroup*, KTObject*, KTString*, KTObject*) { return false; }
void KTDisplayGroupDelegate::displayGroupDidTakeValueForKey(KTDisplayGroup*, KTObject*, KTString*, KTObject*) {}
bool KTDisplayGroupDelegate::displayGroupWillMakeObjectPerformSelector(KTDisplayGroup*, KTObject*, KTString*) { return false; }
bool KTDisplayGroupDelegate::displayGroupWillValidateValueForKey(KTDisplayGroup*, KTObject*, KTString*, KTObject*, KTDictionary**) { return true; }
bool KTDisplayGroupDelegate::displayGroupWillValidateObject(KTDisplayGroup*, KTObject*, KTDictionary**) { return true; }
KTObject* KTDisplayGroupDelegate::displayGroupWillReturnValueForMultipleSelection(KTDisplayGroup*, KTList*, KTString*, KTList*, KTObject* commonValue)
{
    // Passes the common value on unchanged; an override can put another in its place.
    return commonValue;
}
// Called at the end of each updateAssociations, hence for selection changes too. An override that
// starts another full refresh from here would recurse.
void KTDisplayGroupDelegate::displayGroupDidUpdateAssociation(KTDisplayGroup*) {}
void KTDisplayGroupDelegate::displayGroupDidUpdateAssociationsForKey(KTDisplayGroup*, KTString*) {}
KTList* KTDisplayGroupDelegate::displayGroupWillSortDisplayedObjectsWithSortOrderings(KTDisplayGroup*, KTList* orderings) { return orderings; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToShowValueOfObjectForKey(KTDisplayGroup*, KTObject*, KTString*) { return true; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToEditValueOfObjectForKey(KTDisplayGroup*, KTObject*, KTString*) { return true; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToEditObject(KTDisplayGroup*, KTObject*) { return true; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToDeleteObject(KTDisplayGroup*, KTObject*) { return true; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToCreateObjectOfClass(KTDisplayGroup*, KTClassDescription*) { return true; }
bool KTDisplayGroupDelegate::isDisplayGroupAllowedToMakeObjectPerformSelector(KTDisplayGroup*, KTObject*, KTString*) { return true; }
KTString* KTDisplayGroupDelegate::displayGroupWillGetColorIdentifierForKey(KTDisplayGroup*, KTObject*, KTString*, int) { return nullptr; }
bool KTDisplayGroupDelegate::displayGroupWillUpdateDraging(KTDisplayGroup*, KTPasteboard*, int, KTView*) { return false; }
bool KTDisplayGroupDelegate::displayGroupWillPerformDragging(KTDisplayGroup*, KTPasteboard*, int, KTView*) { return false; }
void KTDisplayGroupDelegate::displayGroupDidReorderByMovingObjectsToIndex(KTDisplayGroup*, KTList*, int) {}
// Not called when a new list equals the displayed one.
void KTDisplayGroupDelegate::displayGroupDidChangeDisplayedObjects(KTDisplayGroup*) {}
// Runs at once for each change, unlike the notification, which waits for idle time.
void KTDisplayGroupDelegate::displayGroupDidChangeSelection(KTDisplayGroup*) {}
