// KTModelObject and KTModelObjectChangeKind.
#include "KTFoundation/Model/KTModelObject.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"

// Spreads word of a change from a model object to three audiences: its superobject, its
// representations and its observers. Each audience has its own disable counter, and a change made
// while that counter is above zero is dropped for it, not queued. Superobjects are called directly
// through modelObjectDidChange, and a model object that observes another ends up in the same
// method by way of handleNotification. Undo registration climbs the same superobject chain to the
// root, whose class has to supply the undo manager.
KT_IMPLEMENT_CLASS(KTModelObjectChangeKind, KTObject)
KT_IMPLEMENT_CLASS(KTModelObject, KTObject)

//==============================================================================
// KTModelObjectChangeKind

void KTModelObjectChangeKind::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

KTString* KTModelObjectChangeKind::getObjectDescription()
{
    if (_name)
        return KTString::createWithFormat("ChangeKind: %@", _name);
    return KTObject::getObjectDescription();
}

bool KTModelObjectChangeKind::isEqualTo(KTObject* other)
{
    // Identity comes first, so a kind without a name still equals itself, though it equals no
    // other.
    if (other == this)
        return true;
    if (!other || !other->isKindOfClassWithName(KTSTR("KTModelObjectChangeKind")))
        return false;
    auto* kind = static_cast<KTModelObjectChangeKind*>(other);
    // Two static kinds are equal only when they are the same object, even if their names match. A
    // static kind and one made by createWithName do compare by name, so a kind created on the fly
    // can be matched against a static one.
    if (_isStatic && kind->_isStatic)
        return false;
    return _name && kind->_name && _name->isEqualTo(kind->_name);
}

KTModelObjectChangeKind* KTModelObjectChangeKind::createStaticWithName(KTString* name)
{
    // Not autoreleased, unlike the kinds from the other create functions: the reference goes to
    // the caller, which suits a kind kept for the life of the program.
    KTModelObjectChangeKind* kind = KTNewObject<KTModelObjectChangeKind>();
    kind->setName(name);
    kind->setIsStatic(true);
    return kind;
}

KTModelObjectChangeKind* KTModelObjectChangeKind::createWithNameAndUserInfo(KTString* name, KTDictionary* userInfo)
{
    KTModelObjectChangeKind* kind = KTNewObject<KTModelObjectChangeKind>();
    kind->setName(name);
    kind->setUserInfo(userInfo);
    return static_cast<KTModelObjectChangeKind*>(kind->autorelease());
}

KTModelObjectChangeKind* KTModelObjectChangeKind::createWithName(KTString* name) { return createWithNameAndUserInfo(name, nullptr); }

KTModelObjectChangeKind* KTModelObjectChangeKind::createWithNameAndAddedObjects(KTString* name, KTList* objects)
{
    // Each value comes before its key, and the null ends the argument list.
    return createWithNameAndUserInfo(name, KTDictionary::createWithObjectsAndKeys(objects, KTSTR("addedObjects"), nullptr));
}

KTModelObjectChangeKind* KTModelObjectChangeKind::createWithNameAndRemovedObjects(KTString* name, KTList* objects)
{
    return createWithNameAndUserInfo(name, KTDictionary::createWithObjectsAndKeys(objects, KTSTR("removedObjects"), nullptr));
}

//==============================================================================
// Lifecycle

KTString* KTModelObject::didChangeNotificationName()
{
    // Created once and then shared: handleNotification compares names by pointer, so senders have
    // to use this very string object.
    static KTString* const name = KTString::createStaticWithConstCString("KTModelObjectDidChangeNotification");
    return name;
}

KTString* KTModelObject::didChangeNotificationChangeKindKey()
{
    static KTString* const key = KTString::createStaticWithConstCString("kind");
    return key;
}

KTModelObject::KTModelObject()
{
    // Creates both shared strings no later than the first model object.
    didChangeNotificationName();
    didChangeNotificationChangeKindKey();
}

void KTModelObject::initObject()
{
    KTObject::initObject();
    // The representation methods assert this list, so a subclass that overrides initObject must
    // call this one before they are used. The observer list, by contrast, is created on demand.
    _modelObjectReps = KTNewObject<KTList>();
}

void KTModelObject::releaseObjects()
{
    KTReleaseAndClear(_observersForChangeNotifications);
    KTReleaseAndClear(_modelObjectReps);
    KTObject::releaseObjects();
}

//==============================================================================
// Tree

bool KTModelObject::hasSuperobject() { return false; }
// By default an object stands alone. A subclass with a parent overrides both hasSuperobject and
// getSuperobject, because the walk to the root and the notification ask the first before they call
// the second.
bool KTModelObject::hasSubobjects() { return false; }
KTModelObject* KTModelObject::getSuperobject() { return nullptr; }
KTList* KTModelObject::getSubobjects() { return nullptr; }

static KTModelObject* superobjectOf(KTModelObject* object)
{
    return object->hasSuperobject() ? object->getSuperobject() : nullptr;
}

KTModelObject* KTModelObject::getRootobject()
{
    // Superobjects may come from an archive, and a damaged one can make them
    // a ring: the walk ends where it would come round again (a second walker
    // at twice the pace meets the first inside a ring), and an object in a
    // ring is its own root.
    KTModelObject* object = this;
    // In a chain A, B, C the fast walker runs off the end and stays null, so the loop stops at C.
    // In a ring A, B, A starting from A, the first step leaves object at B and ahead at A; the
    // second brings both to A, and A is returned.
    KTModelObject* ahead = this;
    while (KTModelObject* next = superobjectOf(object)) {
        object = next;
        for (int step = 0; step < 2 && ahead; ++step)
            ahead = superobjectOf(ahead);
        // Compared only after both have moved, since they start on the same object. An object that
        // merely leads into a ring also gets itself back here.
        if (ahead == object)
            return this;
    }
    return object;
}

//==============================================================================
// Representations

KTList* KTModelObject::getModelObjectRepresentations() { return _modelObjectReps; }

int KTModelObject::getModelObjectRepresentationCount()
{
    // Fails if initObject has not run or releaseObjects already has.
    KTAssert(_modelObjectReps);
    return _modelObjectReps->getCount();
}

KTModelObjectRep* KTModelObject::getModelObjectRepresentationAtIndex(int index)
{
    KTAssert(_modelObjectReps);
    KTAssert(index >= 0);
    KTAssert(index < _modelObjectReps->getCount());
    return static_cast<KTModelObjectRep*>(_modelObjectReps->getObjectAtIndex(index));
}

void KTModelObject::addModelObjectRepresentation(KTModelObjectRep* representation)
{
    KTAssert(_modelObjectReps);
    KTAssert(representation);
    _modelObjectReps->addObject(representation);
}

void KTModelObject::removeModelObjectRepresentation(KTModelObjectRep* representation)
{
    KTAssert(_modelObjectReps);
    KTAssert(representation);
    // The representation must be listed; unlike unregistering an observer, removing an absent one
    // is an error.
    KTAssert(_modelObjectReps->containsObject(representation));
    _modelObjectReps->removeObject(representation);
}

//==============================================================================
// Change notification

void KTModelObject::didChange(KTModelObjectChangeKind* kind)
{
    // The superobject hears first, then representations, then observers. The base
    // modelObjectDidChange does nothing, so a change climbs one level only, unless the
    // superobject's class passes it on.
    notifySuperobjectAboutChangeOfKind(kind);
    notifyRepresentationsAboutChangeOfKind(kind);
    notifyObserversAboutChangeOfKind(kind);
}

void KTModelObject::didChange(KTList* kinds)
{
    // Each kind makes a full round of all three audiences before the next one starts; a null list
    // does nothing.
    for (int i = 0; kinds && i < kinds->getCount(); ++i)
        didChange(static_cast<KTModelObjectChangeKind*>(kinds->getObjectAtIndex(i)));
}

void KTModelObject::disableChangeNotification()
{
    // Raises all three counters. Calls nest: after two disables, one reenable still leaves
    // notification off, and the second turns it on again.
    disableChangeNotificationForSuperobjects();
    disableChangeNotificationForRepresentations();
    disableChangeNotificationForObservers();
}

void KTModelObject::reenableChangeNotification()
{
    reenableChangeNotificationForSuperobjects();
    reenableChangeNotificationForRepresentations();
    reenableChangeNotificationForObservers();
}

void KTModelObject::disableChangeNotificationForSuperobjects() { ++_notifyingSuperobjectsAboutChangesDisabled; }

void KTModelObject::reenableChangeNotificationForSuperobjects()
{
    // Catches a reenable without a matching disable, which would take the counter below zero and
    // leave notification off, as only exactly zero counts as enabled.
    KTAssert(_notifyingSuperobjectsAboutChangesDisabled > 0);
    --_notifyingSuperobjectsAboutChangesDisabled;
}

bool KTModelObject::isNotifyingSuperobjectsAboutChanges() { return _notifyingSuperobjectsAboutChangesDisabled == 0; }

void KTModelObject::notifySuperobjectAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    if (isNotifyingSuperobjectsAboutChanges())
        _notifySuperobjectAboutChangeOfKind(kind);
}

// The underscored variants send without looking at the counter; the check is in the caller of the
// same name without the underscore.
void KTModelObject::_notifySuperobjectAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    if (hasSuperobject())
        if (KTModelObject* superobject = getSuperobject())
            superobject->modelObjectDidChange(this, kind);
}

void KTModelObject::disableChangeNotificationForRepresentations() { ++_notifyingRepresentationsAboutChangesDisabled; }

void KTModelObject::reenableChangeNotificationForRepresentations()
{
    KTAssert(_notifyingRepresentationsAboutChangesDisabled > 0);
    --_notifyingRepresentationsAboutChangesDisabled;
}

bool KTModelObject::isNotifyingRepresentationsAboutChanges() { return _notifyingRepresentationsAboutChangesDisabled == 0; }

void KTModelObject::notifyRepresentationsAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    if (isNotifyingRepresentationsAboutChanges())
        _notifyRepresentationsAboutChangeOfKind(kind);
}

void KTModelObject::_notifyRepresentationsAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    // The count is read again each step: a representation may detach itself.
    for (int i = 0; i < getModelObjectRepresentationCount(); ++i)
        getModelObjectRepresentationAtIndex(i)->representedObjectDidChange(this, kind);
}

static KTList* newObserverList()
{
    KTList* list = KTNewObject<KTList>();
    // Set while the list is still empty, so that no observer is ever retained by it. Observers
    // therefore have to unregister before they are released.
    list->disableRetainCounting();
    return list;
}

void KTModelObject::registerObserverForChangeNotifications(KTObject* object)
{
    KTAssert(object);
    if (!_observersForChangeNotifications)
        _observersForChangeNotifications = newObserverList();
    KTAssert(_observersForChangeNotifications);
    _observersForChangeNotifications->addObject(object);
}

void KTModelObject::unregisterObserverForChangeNotifications(KTObject* object)
{
    KTAssert(object);
    // Goes by identity, so an equal but different observer stays registered. Unregistering an
    // object that is not listed, or before any list exists, does nothing.
    if (_observersForChangeNotifications && _observersForChangeNotifications->containsObjectIdenticalTo(object))
        _observersForChangeNotifications->removeObjectIdenticalTo(object);
}

KTList* KTModelObject::getObserversForChangeNotifications()
{
    // Never returns null, and hands out the live list rather than a copy: changes to it change who
    // is notified.
    if (!_observersForChangeNotifications)
        _observersForChangeNotifications = newObserverList();
    return _observersForChangeNotifications;
}

void KTModelObject::disableChangeNotificationForObservers() { ++_notifyingObserversAboutChangesDisabled; }

void KTModelObject::reenableChangeNotificationForObservers()
{
    KTAssert(_notifyingObserversAboutChangesDisabled > 0);
    --_notifyingObserversAboutChangesDisabled;
}

bool KTModelObject::isNotifyingObserversAboutChanges() { return _notifyingObserversAboutChangesDisabled == 0; }

void KTModelObject::notifyObserversAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    if (isNotifyingObserversAboutChanges())
        _notifyObserversAboutChangeOfKind(kind);
}

void KTModelObject::_notifyObserversAboutChangeOfKind(KTModelObjectChangeKind* kind)
{
    // Without a list no notification is built, which keeps changes cheap for objects nobody has
    // ever observed.
    if (!_observersForChangeNotifications)
        return;
    KTNotification* notification = KTNewObject<KTNotification>();
    notification->setName(didChangeNotificationName());
    notification->setSender(this);
    // The kind travels under the shared key, where handleNotification looks it up on the receiving
    // side.
    notification->setUserInfo(KTDictionary::createWithObjectsAndKeys(kind, didChangeNotificationChangeKindKey(), nullptr));
    for (int i = 0; i < _observersForChangeNotifications->getCount(); ++i) {
        KTObject* observer = _observersForChangeNotifications->getObjectAtIndex(i);
#if !defined(NDEBUG) || defined(KT_OBJECT_CHECK)
        // Observers are not retained: one released without unregistering is
        // reported by the check and skipped rather than called (in debug
        // builds and the sanitizer builds).
        if (!KTObjectCheck(observer))
            continue;
#endif
        observer->handleNotification(notification);
    }
    // All observers were handed this one notification; the reference from KTNewObject is given up
    // only after the last call.
    notification->release();
}

void KTModelObject::modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind*) {}

void KTModelObject::handleNotification(KTNotification* notification)
{
    // A pointer comparison: a notification whose name is an equal but separate string goes to the
    // base class. One that matches must carry user info and have a model object as sender, since
    // the sender is cast unchecked.
    if (notification && notification->getName() == didChangeNotificationName()) {
        KTAssert(notification->getUserInfo());
        auto* kind = static_cast<KTModelObjectChangeKind*>(
            notification->getUserInfo()->getObjectForKey(didChangeNotificationChangeKindKey()));
        modelObjectDidChange(static_cast<KTModelObject*>(notification->getSender()), kind);
        return;
    }
    KTObject::handleNotification(notification);
}

//==============================================================================
// Undo

KTUndoManager* KTModelObject::getUndoManager()
{
    KTModelObject* root = getRootobject();
    // The root is asked directly, so classes in between have no say. A root whose class does not
    // override this finds itself as root and returns null, which also ends the recursion; an
    // object in a ring gets null the same way.
    return root && root != this ? root->getUndoManager() : nullptr;
}

void KTModelObject::registerInverseMethodCall(const char* methodName, const char* signature, ...)
{
    KTUndoManager* manager = getUndoManager();
    // Without a manager nothing is recorded and the change simply cannot be undone; objects
    // outside a document tree can thus call this freely. The return precedes va_start, so no
    // va_end is owed.
    if (!manager)
        return;
    va_list args;
    va_start(args, signature);
    // The compiler does not check the variadic arguments against the signature, so the two must
    // agree in number and type at each call.
    manager->registerMethodMethodCallForObjectWithArguments(this, methodName, signature, args);
    va_end(args);
}

void KTModelObject::registerAndFreezeInverseMethodCall(const char* methodName, const char* signature, ...)
{
    KTUndoManager* manager = getUndoManager();
    if (!manager)
        return;
    va_list args;
    va_start(args, signature);
    // Registers and freezes in a single manager call, with the same rules for a missing manager
    // and for the arguments as registerInverseMethodCall.
    manager->registerAndFreezeMethodMethodCallForObjectWithArguments(this, methodName, signature, args);
    va_end(args);
}

void KTModelObject::ignorePreviouslyRegisteredMethodCalls()
{
    // The manager normally belongs to the root, so this reaches beyond this object to calls
    // registered by others in the tree.
    if (KTUndoManager* manager = getUndoManager())
        manager->clearMethodInvocations();
}

void KTModelObject::ignoreSucceedingMethodCalls()
{
    // Also acts on the manager found through the root, not on this object alone; without a manager
    // it does nothing.
    if (KTUndoManager* manager = getUndoManager())
        manager->freezeMethodInvocations();
}
