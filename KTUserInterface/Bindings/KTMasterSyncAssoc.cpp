// The master-sync association: one group mirrors another's objects.
#include "KTUserInterface/Bindings/KTMasterSyncAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Copies the master group's full object list into the synchronised group at each refresh.
// Connecting first lends the master's class description to a synchronised group that has none, and
// then the base class takes over. Both groups are looked up afresh on every call, so nothing is
// cached here.
KT_IMPLEMENT_CLASS(KTMasterSyncAssoc, KTAssociation)

void KTMasterSyncAssoc::initObject() { KTAssociation::initObject(); }

void KTMasterSyncAssoc::releaseObjects()
{
    // Must come before the base teardown, so that no notification can reach an association that is
    // half released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTAssociation::releaseObjects();
}

KTString* KTMasterSyncAssoc::getName() { return KTSTR("Master Sync"); }

bool KTMasterSyncAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTDisplayGroup")); }

KTList* KTMasterSyncAssoc::getAspects() { return KTList::createWithObjects(KTSTR("displayGroup"), nullptr); }

KTList* KTMasterSyncAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), nullptr); }

KTDisplayGroup* KTMasterSyncAssoc::getSynchronizedGroup() const { return KTCast<KTDisplayGroup>(_object); }

void KTMasterSyncAssoc::establishConnection()
{
    KTDisplayGroup* synchronized = getSynchronizedGroup();
    KTDisplayGroup* master = getDisplayGroupForAspect(KTSTR("displayGroup"));
    // A class description already set on the synchronised group is kept, even if it differs from
    // the master's.
    if (synchronized && !synchronized->getObjectClassDescription() && master && master->getObjectClassDescription())
        synchronized->setObjectClassDescription(master->getObjectClassDescription());
    KTAssociation::establishConnection();
}

void KTMasterSyncAssoc::breakConnection() { KTAssociation::breakConnection(); }

void KTMasterSyncAssoc::subjectChanged()
{
    KTDisplayGroup* synchronized = getSynchronizedGroup();
    KTDisplayGroup* master = getDisplayGroupForAspect(KTSTR("displayGroup"));
    if (!synchronized || !master)
        return;
    // Setting the objects can set off further refreshes, so the association holds itself until the
    // call returns.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    synchronized->setObjects(master->getObjects());
}
