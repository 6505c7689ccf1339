// The master-detail association: a relationship of the master's selection
// as the detail group's objects, and the detail group's edits back into it.
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Fills a detail group from a relationship of the master's selection and carries detail edits back
// to the master. The detail group is the object this association is attached to, and the master is
// the group bound to "objects". When the master changes, subjectChanged reads the relationship and
// hands the result to the detail; in the other direction, the displayGroupWill methods change the
// relationship itself. The detail's pointer back to the association is set on connecting and must
// be cleared on breaking or release. KTDisplayGroupAssoc only forwards its setup and release to
// KTAssociation.
KT_IMPLEMENT_CLASS(KTMasterDetailAssoc, KTAssociation)
KT_IMPLEMENT_CLASS(KTDisplayGroupAssoc, KTAssociation)

namespace {

KTString* objectsAspect() { return KTSTR("objects"); }

} // namespace

void KTMasterDetailAssoc::initObject() { KTAssociation::initObject(); }

void KTMasterDetailAssoc::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The detail group does not retain its master-detail association.
    if (KTDisplayGroup* detail = getDetailGroup(); detail && detail->getMasterDetailAssociation() == this)
        detail->setMasterDetailAssociation(nullptr);
    // Runs last because the steps above still need _object to find the detail group.
    KTAssociation::releaseObjects();
}

KTDisplayGroup* KTMasterDetailAssoc::getDetailGroup() const { return KTCast<KTDisplayGroup>(_object); }

KTString* KTMasterDetailAssoc::getName() { return KTSTR("Master Detail"); }

bool KTMasterDetailAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTDisplayGroup")); }

KTList* KTMasterDetailAssoc::getAspects() { return KTList::createWithObjects(objectsAspect(), nullptr); }

KTList* KTMasterDetailAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("1M"), nullptr); }

void KTMasterDetailAssoc::establishConnection()
{
    if (KTDisplayGroup* detail = getDetailGroup())
        detail->setMasterDetailAssociation(this);
    KTAssociation::establishConnection();
}

void KTMasterDetailAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    // If a second association has connected to the same detail group since, breaking this one
    // leaves the newer pointer alone.
    if (KTDisplayGroup* detail = getDetailGroup(); detail && detail->getMasterDetailAssociation() == this)
        detail->setMasterDetailAssociation(nullptr);
}

//==============================================================================
// Master to detail

void KTMasterDetailAssoc::subjectChanged()
{
    KTDisplayGroup* detail = getDetailGroup();
    if (!detail)
        return;
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(detail);
    // The context stays null when attribute faulting is off, which skips both the setting and the
    // clearing of the keys.
    KTEditingContext* context = detail->isAttributeFaultingEnabled() ? detail->getEditingContext() : nullptr;
    if (context)
        context->setRecommendedKeysForAttributeFaulting(detail->getRecommendedKeysForAttributeFaulting());
    KTObject* value = nullptr;
    // The exception is caught so that the recommended keys are always cleared from the context.
    // Left in place, they would also affect later faulting there that has nothing to do with this
    // detail group.
    KTException* failure = KTCatchException([&] { value = getValueForAspect(objectsAspect()); });
    if (context)
        context->setRecommendedKeysForAttributeFaulting(nullptr);
    // Raised again only after the cleanup; the detail group then keeps its previous objects.
    if (failure)
        failure->raise();
    // A to-many relationship arrives as a list and replaces the detail's objects; a single object,
    // or null, goes through setObject.
    if (auto* list = KTCast<KTList>(value))
        detail->setObjects(list);
    else
        detail->setObject(value);
}

KTObject* KTMasterDetailAssoc::getValueForAspect(KTString* aspect)
{
    KTAssert(aspect);
    KTDisplayGroup* detail = getDetailGroup();
    KTList* keys = detail ? detail->getRecommendedKeysForAttributeFaulting() : nullptr;
    // Only this case passes the detail's keys along with the read; other aspects, or a detail
    // without recommended keys, use the inherited lookup.
    if (keys && keys->getCount() > 0 && aspect->isEqualTo(objectsAspect())) {
        KTDisplayGroup* master = getDisplayGroupForAspect(aspect);
        KTString* keyPath = getDisplayGroupKeyForAspect(aspect);
        if (!master || !keyPath)
            return nullptr;
        KTList* selection = master->getSelectedObjects();
        // With three masters selected and multiple selection on, the read falls through to the
        // base class. With it off, or with fewer than two selected, only getSelectedObject is
        // read, and no selected object gives null.
        if (!_isMultipleSelectionSupported || !selection || selection->getCount() < 2) {
            KTObject* selected = master->getSelectedObject();
            return selected ? master->getValueOfObjectForKey(selected, keyPath, keys) : nullptr;
        }
    }
    return KTAssociation::getValueForAspect(aspect);
}

//==============================================================================
// Detail edits into the master's relationship

KTList* KTMasterDetailAssoc::getSourceObjects()
{
    // A fresh list, never null, so callers can loop without a check, and edits that alter the
    // master's selection do not disturb the loop.
    KTList* sources = KTList::createWithObjects(nullptr);
    KTDisplayGroup* master = getDisplayGroupForAspect(objectsAspect());
    if (KTList* selection = master ? master->getSelectedObjects() : nullptr)
        sources->addObjectsFromList(selection);
    return sources;
}

KTObject* KTMasterDetailAssoc::displayGroupWillAddObject(KTDisplayGroup*, KTObject* object)
{
    KTString* keyPath = getDisplayGroupKeyForAspect(objectsAspect());
    KTList* sources = getSourceObjects();
    // Each selected master receives the object: with two selected, it joins both relationships. A
    // missing key path ends the loop at once, and the object is still returned.
    for (int i = 0; keyPath && i < sources->getCount(); ++i)
        sources->getObjectAtIndex(i)->addObjectToRelationshipWithKey(object, keyPath);
    return object;
}

KTObject* KTMasterDetailAssoc::displayGroupWillInsertObject(KTDisplayGroup*, KTObject* object, int index)
{
    KTString* keyPath = getDisplayGroupKeyForAspect(objectsAspect());
    KTList* sources = getSourceObjects();
    // The detail's index is used unchanged for each selected master.
    for (int i = 0; keyPath && i < sources->getCount(); ++i)
        sources->getObjectAtIndex(i)->insertObjectIntoRelationshipWithKeyAtIndex(object, keyPath, index);
    return object;
}

bool KTMasterDetailAssoc::displayGroupWillRemoveObject(KTDisplayGroup*, KTObject* object)
{
    KTDisplayGroup* master = getDisplayGroupForAspect(objectsAspect());
    KTString* keyPath = getDisplayGroupKeyForAspect(objectsAspect());
    // Removal works on the one selected master object, not on the whole selection as adding does.
    KTObject* owner = master ? master->getSelectedObject() : nullptr;
    if (!owner || !keyPath)
        return false;
    // The relationship may hold the last reference, so the object is kept alive until the detail
    // has been refreshed.
    KTRef<KTObject> keep = KTRef<KTObject>::retain(object);
    owner->removeObjectFromRelationshipWithKey(object, keyPath);
    // Reads the relationship again so that the detail no longer shows the removed object.
    subjectChanged();
    return true;
}

//==============================================================================
// What may be dropped into the detail group

KTRelationship* KTMasterDetailAssoc::getRelationship()
{
    KTDisplayGroup* master = getDisplayGroupForAspect(objectsAspect());
    // An unbound master, like a missing class description or key path below, is treated as a
    // programming error, so ask only once "objects" is bound.
    if (!master)
        _KTRaiseAssertion(__LINE__, __FILE__, "getDisplayGroupForAspect(KTObjectsAspect)");
    KTClassDescription* rootCD = master->getObjectClassDescription();
    KTAssert(rootCD);
    KTString* keyPath = getDisplayGroupKeyForAspect(objectsAspect());
    KTAssert(keyPath);
    // A key path that ends in a plain attribute is a valid binding but has no relationship, hence
    // null rather than an assertion.
    if (rootCD->isAttributePath(keyPath) || !rootCD->isRelationshipPath(keyPath))
        return nullptr;
    // For a path such as "department.employees", the last property is employees, and its
    // destination decides what the detail accepts.
    return KTCast<KTRelationship>(rootCD->getLastProperty(keyPath));
}

KTClassDescription* KTMasterDetailAssoc::getDestinationClassDescription()
{
    KTRelationship* relationship = getRelationship();
    return relationship ? relationship->getDestinationClassDescription() : nullptr;
}

bool KTMasterDetailAssoc::isDestinationListOrdered()
{
    KTRelationship* relationship = getRelationship();
    // Without a relationship the answer is false, so a binding to an attribute counts as
    // unordered.
    return relationship && relationship->isDestinationListOrdered();
}

//==============================================================================
// KTDisplayGroupAssoc

void KTDisplayGroupAssoc::initObject() { KTAssociation::initObject(); }

void KTDisplayGroupAssoc::releaseObjects() { KTAssociation::releaseObjects(); }
