// The editing context: membership, the per-event change notification, the
// inverse calls of key-value changes, validation results and access rights.
#include "KTFoundation/Model/KTEditingContext.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTValue.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

KT_IMPLEMENT_CLASS(KTEditingContext, KTObjectProvider)

static const char* const kEditingContextSourceName = "KTFoundation/KTEditingContext";

//==============================================================================
// Class-level state. The list of contexts does not retain them; the holder map
// names, for each object without a slot of its own, the contexts that hold it.
// Both live for the whole process, so contexts released during the process's
// clean-up still find them.

static std::vector<KTEditingContext*>& allContexts()
{
    static auto* contexts = new std::vector<KTEditingContext*>;
    return *contexts;
}

static std::unordered_map<KTObject*, std::vector<KTEditingContext*>>& holders()
{
    static auto* map = new std::unordered_map<KTObject*, std::vector<KTEditingContext*>>;
    return *map;
}

static KTEditingContext* gCurrentEditingContext = nullptr;
static uint64_t gNextCreationNumber = 1;

void KTEditingContext::setCurrentEditingContext(KTEditingContext* context) { KTAssign(gCurrentEditingContext, context); }
KTEditingContext* KTEditingContext::getCurrentEditingContext() { return gCurrentEditingContext; }

KTEditingContext* KTEditingContext::getEditingContextForObject(KTObject* object)
{
    if (!object)
        return nullptr;
    if (KTEditingContext** slot = object->getEditingContextReference())
        return *slot;
    auto& map = holders();
    if (map.empty())
        return nullptr;
    auto found = map.find(object);
    if (found == map.end() || found->second.empty())
        return nullptr;
    return *std::min_element(found->second.begin(), found->second.end(),
        [](KTEditingContext* a, KTEditingContext* b) { return a->_creationNumber < b->_creationNumber; });
}

//==============================================================================
// Access-right manager

bool KTAccessRightManager::isAllowedToShowValueOfObjectForKey(KTObject*, KTString*) { return true; }
bool KTAccessRightManager::isAllowedToEditValueOfObjectForKey(KTObject*, KTString*) { return true; }
bool KTAccessRightManager::isAllowedToDeleteObject(KTObject*) { return true; }
bool KTAccessRightManager::isAllowedToCreateObjectOfClass(KTClassDescription*) { return true; }
bool KTAccessRightManager::isAllowedToMakeObjectPerformSelector(KTObject*, KTString*) { return true; }

//==============================================================================
// Lifecycle

KTEditingContext::KTEditingContext() = default;

// Identity look-ups in these lists are hashed: a context may hold and change
// many objects in one event.
static KTList* newHashedList()
{
    KTList* list = KTNewObject<KTList>();
    list->setHashingEnabled(true);
    return list;
}

void KTEditingContext::initObject()
{
    KTObjectProvider::initObject();
    _objects = newHashedList();
    _undoManager = KTNewObject<KTUndoManager>();
    _changedObjects = newHashedList();
    _editableClassNames = KTNewObject<KTList>();
    _creationNumber = gNextCreationNumber++;
    allContexts().push_back(this);
    _validationResults = KTNewObject<KTDictionary>();
    _runLoopObserver = KTNewObject<KTRunLoopObserver>();
    _runLoopObserver->setObservedState(KTRunLoopStateWillCheckRedisplay);
    _runLoopObserver->setDelegate(this);
    _runLoopObserver->registerWithCurrentEventLoop();
}

void KTEditingContext::releaseObjects()
{
    forgetObjects();
    clearRunloopObserver();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    auto& contexts = allContexts();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    KTReleaseAndClear(_validationResults);
    KTReleaseAndClear(_accessRightManager);
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_undoManager);
    KTReleaseAndClear(_changedObjects);
    KTReleaseAndClear(_editableClassNames);
    KTReleaseAndClear(_recommendedKeysForAttributeFaulting);
    KTObjectProvider::releaseObjects();
}

void KTEditingContext::clearRunloopObserver()
{
    if (!_runLoopObserver)
        return;
    _runLoopObserver->unregisterFromCurrentEventLoop();
    _runLoopObserver->setDelegate(nullptr);
    KTReleaseAndClear(_runLoopObserver);
}

void KTEditingContext::responderHierarchyWillBeReleased() { clearRunloopObserver(); }

//==============================================================================
// Once per event

void KTEditingContext::runLoopSwitchesState(KTRunLoopObserver*, KTRunLoopState)
{
    if (_changedObjects->getCount() == 0)
        return;
    _postChangeNotifications();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
}

void KTEditingContext::_postChangeNotifications()
{
    KTList* changed = _changedObjects;
    _changedObjects = newHashedList();
    for (int i = 0; i < changed->getCount(); ++i)
        validateObject(changed->getObjectAtIndex(i));
    KTDictionary* userInfo = KTDictionary::createWithObjectsAndKeys(changed, KTSTR("objects"), nullptr);
    changed->release();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTEditingContextObjectsChangedNotification"), this,
        userInfo, KTPostWhenIdle, KTNotificationCoalescingOnName | KTNotificationCoalescingOnSender);
}

KTList* KTEditingContext::getChangedObjects() { return _changedObjects; }

void KTEditingContext::noteChangedObject(KTObject* object)
{
    if (!_changedObjects->containsObjectIdenticalTo(object))
        _changedObjects->addObject(object);
}

//==============================================================================
// The objects held

void KTEditingContext::addNewObject(KTObject* object) { addObject(object); }

void KTEditingContext::addNewObjects(KTList* objects)
{
    KTAssert(objects);
    for (int i = 0; i < objects->getCount(); ++i)
        addNewObject(objects->getObjectAtIndex(i));
}

void KTEditingContext::deleteObject(KTObject*) {}

void KTEditingContext::deleteObjects(KTList* objects)
{
    KTAssert(objects);
    for (int i = 0; i < objects->getCount(); ++i)
        deleteObject(objects->getObjectAtIndex(i));
}

void KTEditingContext::addObject(KTObject* object)
{
    _addObject(object);
    _addObjectsOwnedBy(object);
}

void KTEditingContext::addObjects(KTList* objects)
{
    KTAssert(objects);
    for (int i = 0; i < objects->getCount(); ++i)
        addObject(objects->getObjectAtIndex(i));
}

void KTEditingContext::addObjectIfAbsent(KTObject* object)
{
    KTAssert(object);
    if (!containsObject(object))
        addObject(object);
}

void KTEditingContext::addObjectsIfAbsent(KTList* objects)
{
    KTAssert(objects);
    for (int i = 0; i < objects->getCount(); ++i)
        addObjectIfAbsent(objects->getObjectAtIndex(i));
}

void KTEditingContext::removeObject(KTObject* object)
{
    _removeObjectsOwnedBy(object);
    _removeObject(object);
}

void KTEditingContext::removeObjectIfContained(KTObject* object)
{
    KTAssert(object);
    if (containsObject(object))
        removeObject(object);
}

bool KTEditingContext::containsObject(KTObject* object)
{
    KTAssert(object);
    if (KTEditingContext** slot = object->getEditingContextReference())
        return *slot == this;
    return _objects->containsObjectIdenticalTo(object);
}

void KTEditingContext::_addObject(KTObject* object)
{
    KTAssert(object);
    KTAssert(_objects);
    KTAssert(!_objects->containsObjectIdenticalTo(object));
    if (KTEditingContext** slot = object->getEditingContextReference())
        *slot = this;
    else
        holders()[object].push_back(this);
    _objects->addObject(object);
}

void KTEditingContext::forgetMembership(KTObject* object)
{
    if (KTEditingContext** slot = object->getEditingContextReference()) {
        // Another context's claim on the object is not this context's to clear.
        if (*slot == this)
            *slot = nullptr;
        return;
    }
    auto& map = holders();
    auto found = map.find(object);
    if (found == map.end())
        return;
    auto& contexts = found->second;
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    if (contexts.empty())
        map.erase(found);
}

void KTEditingContext::_removeObject(KTObject* object)
{
    KTAssert(object);
    if (!_objects->containsObjectIdenticalTo(object)) {
        forgetMembership(object);
        return;
    }
    // Held until the membership is gone: the list may hold the last reference.
    KTRef<KTObject> keep = KTRef<KTObject>::retain(object);
    forgetMembership(object);
    _objects->removeObjectIdenticalTo(object);
}

void KTEditingContext::_addObjectsOwnedBy(KTObject* object)
{
    KTAssert(object);
    KTList* owned = _getObjectsDirectlyOwendBy(object);
    for (int i = 0; owned && i < owned->getCount(); ++i)
        addObjectIfAbsent(owned->getObjectAtIndex(i));
}

void KTEditingContext::_removeObjectsOwnedBy(KTObject* object)
{
    KTAssert(object);
    KTList* owned = _getObjectsDirectlyOwendBy(object);
    for (int i = 0; owned && i < owned->getCount(); ++i)
        removeObjectIfContained(owned->getObjectAtIndex(i));
}

KTList* KTEditingContext::_getObjectsDirectlyOwendBy(KTObject* object)
{
    return object ? object->getDirectlyOwnedObjects() : nullptr;
}

KTObject* KTEditingContext::getLoadedObjectForGlobalID(KTGlobalID* id) { return getObjectForGlobalID(id); }

// Global identifiers are objects of their own kind, compared by equality.
KTObject* KTEditingContext::getObjectForGlobalID(KTGlobalID* id)
{
    auto* wanted = reinterpret_cast<KTObject*>(id);
    for (int i = 0; wanted && i < _objects->getCount(); ++i) {
        KTObject* object = _objects->getObjectAtIndex(i);
        auto* own = reinterpret_cast<KTObject*>(object->getGlobalID());
        if (own && own->isEqualTo(wanted))
            return object;
    }
    return nullptr;
}

KTList* KTEditingContext::getObjectsForFetchSpecification(KTFetchSpecification*)
{
    KTNotImplemented("getObjectsForFetchSpecification", kEditingContextSourceName);
}

void KTEditingContext::forgetObjects()
{
    if (!_objects)
        return;
    for (int i = _objects->getCount() - 1; i >= 0; --i)
        forgetMembership(_objects->getObjectAtIndex(i));
    _objects->removeAllObjects();
}

//==============================================================================
// Undo

void KTEditingContext::setUndoManager(KTUndoManager* manager) { KTAssign(_undoManager, manager); }
KTUndoManager* KTEditingContext::getUndoManager() { return _undoManager; }
bool KTEditingContext::hasChanges() { return _undoManager && _undoManager->hasChanges(); }

void KTEditingContext::discardChanges()
{
    _changedObjects->removeAllObjects();
    if (getUndoManager())
        getUndoManager()->clearStack();
}

void KTEditingContext::registerMethodInvocation(KTMethodInvocation* invocation)
{
    KTAssert(invocation);
    if (invocation->getTarget())
        noteChangedObject(invocation->getTarget());
    if (_undoManager)
        _undoManager->registerMethodInvocation(invocation);
}

void KTEditingContext::registerMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodName, const char* signature,
    va_list args)
{
    KTAssert(target);
    noteChangedObject(target);
    if (_undoManager)
        _undoManager->registerMethodMethodCallForObjectWithArguments(target, methodName, signature, args);
}

void KTEditingContext::registerActionName(const char* format, KTString* subject)
{
    if (_undoManager && _undoManager->isAutocreateActionNamesEnabled())
        _undoManager->registerActionNameIfNeeded(KTString::createWithFormat(format, subject ? subject : KTString::getEmptyString()));
}

//==============================================================================
// Change hooks

void KTEditingContext::objectWillChange(KTObject* object)
{
    KTAssert(object);
    noteChangedObject(object);
}

void KTEditingContext::objectWillSetScalarForKey(KTObject* object, KTString* key, void*, const char* type)
{
    objectWillChange(object);
    if (!_undoManager)
        return;
    KTAssert(type);
    KTValue* old = KTValue::createWithCTypeCharAndBytes(type[0], object->getScalarForKey(type, key));
    _undoManager->registerMethodMethodCallForObject(object, "_setValueForKeyDirectly", "v@@b", old, key, 0);
    registerActionName("Edit %@", object->getClassDescription()->getTitleForKeyPath(key));
}

static bool holdsIdentical(KTList* list, KTObject* object)
{
    return list && list->containsObjectIdenticalTo(object);
}

void KTEditingContext::objectWillSetValueForKey(KTObject* object, KTString* key, KTObject* newValue)
{
    if (auto* newList = dynamic_cast<KTList*>(newValue)) {
        auto* current = dynamic_cast<KTList*>(object->getValueForKey(key));
        const int currentCount = current ? current->getCount() : 0;
        if (currentCount != newList->getCount()) {
            for (int i = 0; i < newList->getCount(); ++i)
                if (!holdsIdentical(current, newList->getObjectAtIndex(i)))
                    objectWillAddObjectToRelationshipWithKey(object, key, newList->getObjectAtIndex(i));
            for (int i = 0; i < currentCount; ++i)
                if (!newList->containsObjectIdenticalTo(current->getObjectAtIndex(i)))
                    objectWillRemoveObjectFromRelationshipWithKey(object, key, current->getObjectAtIndex(i));
            return;
        }
    }
    objectWillChange(object);
    if (!_undoManager)
        return;
    KTObject* old = object->getValueForKey(key);
    // A copy, so later changes of the list do not reach the registered call.
    if (auto* oldList = dynamic_cast<KTList*>(old))
        old = KTList::createWithList(oldList);
    _undoManager->registerMethodMethodCallForObject(object, "_setValueForKeyDirectly", "v@@b", old, key, 0);
    registerActionName("Edit %@", object->getClassDescription()->getTitleForKeyPath(key));
}

// The class name without its two-letter prefix.
static KTString* unprefixedClassname(KTObject* object)
{
    KTClassDescription* description = object ? object->getClassDescription() : nullptr;
    KTString* name = description ? description->getClassname() : nullptr;
    if (!name)
        return KTString::getEmptyString();
    return name->getLength() > 2 ? name->getSubstringFromIndex(2) : KTString::getEmptyString();
}

static KTRelationship* relationshipOf(KTObject* object, KTString* key)
{
    KTClassDescription* description = object->getClassDescription();
    return description ? description->getRelationshipForKey(key) : nullptr;
}

void KTEditingContext::objectWillAddObjectToRelationshipWithKey(KTObject* object, KTString* key, KTObject* added)
{
    objectWillChange(object);
    if (_undoManager)
        _undoManager->registerMethodMethodCallForObject(object, "_removeObjectFromRelationshipWithKeyDirectly", "v@@c", added, key, 0);
    KTRelationship* relationship = relationshipOf(object, key);
    if (relationship && relationship->sourceOwnsDestination() && added)
        addObjectIfAbsent(added);
    registerActionName("Add %@", unprefixedClassname(added));
}

void KTEditingContext::objectWillInsertObjectInRelationshipWithKeyAtIndex(KTObject* object, KTString* key, KTObject* inserted, int)
{
    objectWillAddObjectToRelationshipWithKey(object, key, inserted);
}

void KTEditingContext::objectWillRemoveObjectFromRelationshipWithKey(KTObject* object, KTString* key, KTObject* removed)
{
    objectWillChange(object);
    KTRelationship* relationship = relationshipOf(object, key);
    if (_undoManager) {
        auto* list = relationship && relationship->isDestinationListOrdered() ? dynamic_cast<KTList*>(object->getValueForKey(key)) : nullptr;
        const int index = list ? list->getIndexOfObjectIdenticalTo(removed) : -1;
        if (index >= 0)
            _undoManager->registerMethodMethodCallForObject(object, "_insertObjectIntoRelationshipWithKeyAtIndexDirectly", "v@@ic", removed,
                key, index, 0);
        else
            _undoManager->registerMethodMethodCallForObject(object, "_addObjectToRelationshipWithKeyDirectly", "v@@c", removed, key, 0);
    }
    if (relationship && relationship->sourceOwnsDestination() && removed)
        removeObjectIfContained(removed);
    registerActionName("Remove %@", unprefixedClassname(removed));
}

//==============================================================================
// Access rights

void KTEditingContext::setAccessRightManager(KTAccessRightManager* manager) { KTAssign(_accessRightManager, manager); }

bool KTEditingContext::isAllowedToShowValueOfObjectForKey(KTObject* object, KTString* key)
{
    return !_accessRightManager || _accessRightManager->isAllowedToShowValueOfObjectForKey(object, key);
}

bool KTEditingContext::isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* key)
{
    return !_accessRightManager || _accessRightManager->isAllowedToEditValueOfObjectForKey(object, key);
}

bool KTEditingContext::isAllowedToDeleteObject(KTObject* object)
{
    return !_accessRightManager || _accessRightManager->isAllowedToDeleteObject(object);
}

bool KTEditingContext::isAllowedToCreateObjectOfClass(KTClassDescription* description)
{
    return !_accessRightManager || _accessRightManager->isAllowedToCreateObjectOfClass(description);
}

bool KTEditingContext::isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* methodName)
{
    return !_accessRightManager || _accessRightManager->isAllowedToMakeObjectPerformSelector(object, methodName);
}

//==============================================================================
// Validation

void KTEditingContext::validateObject(KTObject* object)
{
    if (!object)
        return;
    KTDictionary* details = nullptr;
    if (object->performValidation(&details)) {
        if (_validationResults->getCount() > 0 && _validationResults->hasKeyIdenticalTo(object))
            _validationResults->removeObjectForKey(object);
        return;
    }
    _validationResults->setObjectForKeyIdenticalTo(details ? details : KTDictionary::create(), object);
}

void KTEditingContext::validateObjects(KTList* objects)
{
    for (int i = 0; objects && i < objects->getCount(); ++i)
        validateObject(objects->getObjectAtIndex(i));
}

void KTEditingContext::validateAllObjects()
{
    _validationResults->removeAllObjects();
    for (int i = 0; i < _objects->getCount(); ++i)
        validateObject(_objects->getObjectAtIndex(i));
}

bool KTEditingContext::hasInvaidObjects() { return _validationResults->getCount() > 0; }

KTDictionary* KTEditingContext::getValidationForObject(KTObject* object)
{
    return object ? static_cast<KTDictionary*>(_validationResults->getObjectForKeyIdenticalTo(object)) : nullptr;
}

void KTEditingContext::disableAutovalidation() { ++_autovalidationDisableLevel; }

void KTEditingContext::reenableAutovalidation()
{
    --_autovalidationDisableLevel;
    KTAssert(_autovalidationDisableLevel >= 0);
}

//==============================================================================
// Editors

void KTEditingContext::willEditObject(KTObject*) {}

void KTEditingContext::addNameOfEditableClass(KTString* name)
{
    if (name && !_editableClassNames->containsObject(name))
        _editableClassNames->addObject(name);
}

void KTEditingContext::addNamesOfEditableClasses(KTList* names)
{
    for (int i = 0; names && i < names->getCount(); ++i)
        addNameOfEditableClass(static_cast<KTString*>(names->getObjectAtIndex(i)));
}

bool KTEditingContext::canEditObjectsOfClassWithName(KTString*) { return true; }

bool KTEditingContext::canEditObjectsOfClassDescription(KTClassDescription* value)
{
    KTAssert(value);
    return canEditObjectsOfClassWithName(value->getClassname());
}

void KTEditingContext::updateFromChangesOfEditingContext(KTEditingContext*) {}

void KTEditingContext::setRecommendedKeysForAttributeFaulting(KTList* keys) { KTAssign(_recommendedKeysForAttributeFaulting, keys); }
KTList* KTEditingContext::getRecommendedKeysForAttributeFaulting() { return _recommendedKeysForAttributeFaulting; }

KTObject* KTEditingContext::getMigratedObject(KTObject*) { KTNotImplemented("getMigratedObject", kEditingContextSourceName); }
