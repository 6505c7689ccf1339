// KTEditingContext: the set of objects one document or editor edits through
// key-value coding. It gives objects that are not model objects what
// KTModelObject gives model objects: every change made through key-value
// coding registers its inverse call with the context's undo manager, and the
// changed objects are collected and announced once per event, at run-loop
// state 4, in "KTEditingContextObjectsChangedNotification" with the user info
// {"objects": the changed objects in first-change order}.
//
//     KTEditingContext* context = KTNewObject<KTEditingContext>();
//     context->addObject(track);                  // and what track owns
//     track->setValueForKey(title, KTSTR("title")); // undoable, announced
//     ...
//     context->responderHierarchyWillBeReleased(); // the observer holds it
//     context->release();
//
// An object's context is found in O(1): in the object's own slot when its
// class keeps one (getEditingContextReference), else in a map from object to
// the contexts that hold it, so change hooks do not scan contexts or objects.
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "KTFoundation/Model/KTObjectProvider.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include <cstdarg>
#include <cstdint>

class KTFetchSpecification;
class KTMethodInvocation;
class KTUndoManager;

// An optional judge of access rights; each answer defaults to allowed.
class KTAccessRightManager : public KTObject {
public:
    virtual bool isAllowedToShowValueOfObjectForKey(KTObject* object, KTString* key);
    virtual bool isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* key);
    virtual bool isAllowedToDeleteObject(KTObject* object);
    virtual bool isAllowedToCreateObjectOfClass(KTClassDescription* description);
    virtual bool isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* methodName);
};

class KTEditingContext : public KTObjectProvider, public virtual KTRunLoopObserverDelegate {
    KT_DECLARE_CLASS(KTEditingContext)
public:
    KTEditingContext();
    void initObject() override;
    void releaseObjects() override;
    // The first held object whose global identifier equals id.
    KTObject* getObjectForGlobalID(KTGlobalID* id) override;
    virtual void setRecommendedKeysForAttributeFaulting(KTList* keys);

    //==============================================================================
    // Once per event

    // Posts the change notification when objects changed, and delivers it at
    // once, before the windows are redrawn.
    void runLoopSwitchesState(KTRunLoopObserver* observer, KTRunLoopState state) override;
    virtual void _postChangeNotifications();
    // Objects changed since the last notification, each once, in first-change order.
    virtual KTList* getChangedObjects();

    //==============================================================================
    // The objects held

    virtual void addNewObject(KTObject* object);
    virtual void addNewObjects(KTList* objects);
    virtual void deleteObject(KTObject* object);
    virtual void deleteObjects(KTList* objects);
    // Also adds, recursively, what the object directly owns.
    virtual void addObject(KTObject* object);
    virtual void addObjects(KTList* objects);
    virtual void addObjectIfAbsent(KTObject* object);
    virtual void addObjectsIfAbsent(KTList* objects);
    // Also removes what the object directly owns.
    virtual void removeObject(KTObject* object);
    virtual void removeObjectIfContained(KTObject* object);
    virtual bool containsObject(KTObject* object);
    // Asserts that the context does not hold this very object yet.
    virtual void _addObject(KTObject* object);
    virtual void _removeObject(KTObject* object);
    virtual void _addObjectsOwnedBy(KTObject* object);
    virtual void _removeObjectsOwnedBy(KTObject* object);
    virtual KTList* _getObjectsDirectlyOwendBy(KTObject* object);
    virtual KTObject* getLoadedObjectForGlobalID(KTGlobalID* id);
    // Not provided: raises "KTNotImplementedException".
    virtual KTList* getObjectsForFetchSpecification(KTFetchSpecification* specification);
    // Lets go of every object without announcing anything.
    virtual void forgetObjects();

    //==============================================================================
    // Undo

    virtual void setUndoManager(KTUndoManager* manager);
    virtual KTUndoManager* getUndoManager();
    virtual bool hasChanges();
    // Forgets the pending changed objects and empties the undo stacks.
    virtual void discardChanges();

    //==============================================================================
    // Access rights: without a manager everything is allowed.

    virtual bool isAllowedToShowValueOfObjectForKey(KTObject* object, KTString* key);
    virtual bool isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* key);
    virtual bool isAllowedToDeleteObject(KTObject* object);
    virtual bool isAllowedToCreateObjectOfClass(KTClassDescription* description);
    virtual bool isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* methodName);

    //==============================================================================
    // Change hooks, reached from KTObject's will... operations

    virtual void objectWillSetScalarForKey(KTObject* object, KTString* key, void* newValue, const char* type);
    // A list value of another length is announced member by member as adds
    // and removes; any other value registers the old value (a copy of a list).
    virtual void objectWillSetValueForKey(KTObject* object, KTString* key, KTObject* newValue);
    // Objects put into an owning relationship join the context.
    virtual void objectWillAddObjectToRelationshipWithKey(KTObject* object, KTString* key, KTObject* added);
    virtual void objectWillInsertObjectInRelationshipWithKeyAtIndex(KTObject* object, KTString* key, KTObject* inserted, int index);
    // Undoing the removal from an ordered relationship puts the object back at
    // its old index; an unordered one appends it.
    virtual void objectWillRemoveObjectFromRelationshipWithKey(KTObject* object, KTString* key, KTObject* removed);
    virtual void objectWillChange(KTObject* object);

    //==============================================================================
    // Editors

    virtual void willEditObject(KTObject* object);
    virtual void addNameOfEditableClass(KTString* name);
    virtual void addNamesOfEditableClasses(KTList* names);
    virtual bool canEditObjectsOfClassWithName(KTString* name);
    virtual bool canEditObjectsOfClassDescription(KTClassDescription* value);
    // Changes nothing in either context.
    virtual void updateFromChangesOfEditingContext(KTEditingContext* other);
    virtual KTList* getRecommendedKeysForAttributeFaulting();
    // Not provided: raises "KTNotImplementedException".
    virtual KTObject* getMigratedObject(KTObject* object);

    //==============================================================================
    // Not virtual

    static void setCurrentEditingContext(KTEditingContext* context);
    static KTEditingContext* getCurrentEditingContext();
    // Nil for nil; the object's slot where it keeps one; else the first
    // context, in creation order, that holds it.
    static KTEditingContext* getEditingContextForObject(KTObject* object);

    bool registersMethodInvocationsForObjectChanges() { return true; }
    void registerMethodInvocation(KTMethodInvocation* invocation);
    void registerMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodName, const char* signature, va_list args);

    void validateObject(KTObject* object);
    void validateObjects(KTList* objects);
    void validateAllObjects();
    bool hasInvaidObjects();
    KTDictionary* getValidationForObject(KTObject* object);
    // Nothing here consults the level: posting always validates.
    void disableAutovalidation();
    void reenableAutovalidation();
    bool isAutovalidationEnabled() { return _autovalidationDisableLevel == 0; }

    void setAccessRightManager(KTAccessRightManager* manager);
    KTAccessRightManager* getAccessRightManager() { return _accessRightManager; }

    // Unregisters and lets go of the run-loop observer, which holds the
    // context: owners call one of these when they are torn down.
    void clearRunloopObserver();
    void responderHierarchyWillBeReleased();

private:
    void noteChangedObject(KTObject* object);
    void registerActionName(const char* format, KTString* subject);
    void forgetMembership(KTObject* object);

    KTList* _objects = nullptr;
    KTList* _changedObjects = nullptr;
    KTUndoManager* _undoManager = nullptr;
    KTList* _editableClassNames = nullptr;
    KTAccessRightManager* _accessRightManager = nullptr;
    KTDictionary* _validationResults = nullptr;
    int32_t _autovalidationDisableLevel = 0;
    KTRunLoopObserver* _runLoopObserver = nullptr;
    KTList* _recommendedKeysForAttributeFaulting = nullptr;
    // Creation order among all contexts: the first context holding an object
    // is the one with the lowest number.
    uint64_t _creationNumber = 0;
};

KTObject* _KTNew_KTEditingContext();
