// KTModelObject: the base of editable model objects. A model object may sit in
// a tree (subclasses answer the tree operations), reports each change with a
// KTModelObjectChangeKind to its superobject, its representations and its
// observers, in that order, and registers inverse calls with the undo manager
// of its tree's root.
//
//     registerInverseMethodCall("setTitle", "v@", _title);   // before the change
//     KTAssign(_title, title);
//     didChange(titleChangeKind());                           // after it
//
#pragma once

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdarg>

class KTModelObject;
class KTUndoManager;

// What changed: a named kind, normally a static one that receivers recognise
// by identity.
class KTModelObjectChangeKind : public KTObject {
    KT_DECLARE_CLASS(KTModelObjectChangeKind)
public:
    KTString* getObjectDescription() override;
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;

    // Kept by the caller for the life of the process; never looked up, so two
    // calls with one name give two kinds.
    static KTModelObjectChangeKind* createStaticWithName(KTString* name);
    static KTModelObjectChangeKind* createWithName(KTString* name);
    static KTModelObjectChangeKind* createWithNameAndUserInfo(KTString* name, KTDictionary* userInfo);
    static KTModelObjectChangeKind* createWithNameAndAddedObjects(KTString* name, KTList* objects);
    static KTModelObjectChangeKind* createWithNameAndRemovedObjects(KTString* name, KTList* objects);

    void setName(KTString* name) { KTAssign(_name, name); }
    KTString* getName() const { return _name; }
    void setIsStatic(bool isStatic) { _isStatic = isStatic; }
    bool isStatic() const { return _isStatic; }
    void setUserInfo(KTDictionary* userInfo) { KTAssign(_userInfo, userInfo); }
    KTDictionary* getUserInfo() const { return _userInfo; }

private:
    KTString* _name = nullptr;
    bool _isStatic = false;
    KTDictionary* _userInfo = nullptr;
};

// A display object attached to a model object; the only call it receives.
class KTModelObjectRep : public KTObject {
public:
    virtual void representedObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind) = 0;
};

class KTModelObject : public KTObject {
    KT_DECLARE_CLASS(KTModelObject)
public:
    KTModelObject();

    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    // Undo goes to the root's undo manager, never through an editing context.
    void registerInverseMethodCall(const char* methodName, const char* signature, ...) override;

    static KTString* didChangeNotificationName();
    static KTString* didChangeNotificationChangeKindKey();

    //==============================================================================
    // The tree; the base class is a lone root.

    virtual bool hasSuperobject();
    virtual bool hasSubobjects();
    virtual KTModelObject* getSuperobject();
    virtual KTModelObject* getRootobject();
    virtual KTList* getSubobjects();

    //==============================================================================
    // Representations, retained in the order they were added

    virtual KTList* getModelObjectRepresentations();
    virtual int getModelObjectRepresentationCount();
    virtual KTModelObjectRep* getModelObjectRepresentationAtIndex(int index);
    virtual void addModelObjectRepresentation(KTModelObjectRep* representation);
    virtual void removeModelObjectRepresentation(KTModelObjectRep* representation);

    //==============================================================================
    // Change notification: superobject, representations, observers; each path
    // is silent while its own disable count is above 0.

    virtual void didChange(KTModelObjectChangeKind* kind);
    virtual void didChange(KTList* kinds);
    virtual void disableChangeNotification();
    virtual void reenableChangeNotification();
    virtual void disableChangeNotificationForSuperobjects();
    virtual void reenableChangeNotificationForSuperobjects();
    virtual bool isNotifyingSuperobjectsAboutChanges();
    virtual void notifySuperobjectAboutChangeOfKind(KTModelObjectChangeKind* kind);
    virtual void _notifySuperobjectAboutChangeOfKind(KTModelObjectChangeKind* kind);
    virtual void disableChangeNotificationForRepresentations();
    virtual void reenableChangeNotificationForRepresentations();
    virtual bool isNotifyingRepresentationsAboutChanges();
    virtual void notifyRepresentationsAboutChangeOfKind(KTModelObjectChangeKind* kind);
    virtual void _notifyRepresentationsAboutChangeOfKind(KTModelObjectChangeKind* kind);
    // Observers are not retained: an observer unregisters before it is released.
    virtual void registerObserverForChangeNotifications(KTObject* observer);
    virtual void unregisterObserverForChangeNotifications(KTObject* observer);
    virtual KTList* getObserversForChangeNotifications();
    virtual void disableChangeNotificationForObservers();
    virtual void reenableChangeNotificationForObservers();
    virtual bool isNotifyingObserversAboutChanges();
    virtual void notifyObserversAboutChangeOfKind(KTModelObjectChangeKind* kind);
    virtual void _notifyObserversAboutChangeOfKind(KTModelObjectChangeKind* kind);
    // A subobject or an observed object changed; the base does not pass it on.
    virtual void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind);

    //==============================================================================
    // Undo

    // The root's undo manager; a root class that owns one overrides this.
    virtual KTUndoManager* getUndoManager();
    virtual void registerAndFreezeInverseMethodCall(const char* methodName, const char* signature, ...);
    virtual void ignorePreviouslyRegisteredMethodCalls();
    virtual void ignoreSucceedingMethodCalls();

protected:
    KTList* _modelObjectReps = nullptr;
    int32_t _notifyingSuperobjectsAboutChangesDisabled = 0;
    int32_t _notifyingRepresentationsAboutChangesDisabled = 0;
    int32_t _notifyingObserversAboutChangesDisabled = 0;
    KTList* _observersForChangeNotifications = nullptr;
};

KTObject* _KTNew_KTModelObjectChangeKind();
KTObject* _KTNew_KTModelObject();
