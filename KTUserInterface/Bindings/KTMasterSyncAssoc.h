// KTMasterSyncAssoc: keeps one display group (the association's object)
// filled with the objects of another, the master bound to "displayGroup":
// the whole list, so that the synchronised group applies its own filter,
// order and selection. A document window's group is bound so to the
// document's root group.
//
//     association->setObject(windowGroup);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, documentRootGroup);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTMasterSyncAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTMasterSyncAssoc)
public:
    void initObject() override;
    // Stops observing every notification first.
    void releaseObjects() override;

    // "Master Sync".
    KTString* getName() override;
    // Display groups.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // A group without a class of its objects takes the master's.
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override;

    KTDisplayGroup* getSynchronizedGroup() const;
};

KTObject* _KTNew_KTMasterSyncAssoc();
