// KTMasterDetailAssoc: fills one display group (the association's object,
// the detail group) with a relationship of the objects selected in another
// group (the master, bound to "objects" with the relationship's key path).
// Whenever the master refreshes, the detail group gets the related objects;
// adding, inserting and removing in the detail group go back into the
// master's relationship, so the items of the selected folder can be edited
// through the detail group with its usual actions.
//
//     association->setObject(itemsGroup);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("items"), foldersGroup);
//     association->establishConnection();      // filled at the master's next refresh
//
// Adding and inserting reach every selected master object; removing needs
// exactly one.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTRelationship;

class KTMasterDetailAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTMasterDetailAssoc)
public:
    void initObject() override;
    // Lets go of the detail group's pointer to this association.
    void releaseObjects() override;

    // "Master Detail".
    KTString* getName() override;
    // Display groups.
    bool isValidForObject(KTObject* object) override;
    // "objects".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Registers with the detail group, which then routes add, insert and
    // remove through this association.
    void establishConnection() override;
    void breakConnection() override;
    // The master's relationship becomes the detail group's objects.
    void subjectChanged() override;

    // The object, added to the relationship of every selected master object.
    virtual KTObject* displayGroupWillAddObject(KTDisplayGroup* detailGroup, KTObject* object);
    // Removed from the one selected master object's relationship; false
    // without exactly one.
    virtual bool displayGroupWillRemoveObject(KTDisplayGroup* detailGroup, KTObject* object);
    // The master's selected objects, as a new list.
    virtual KTList* getSourceObjects();
    // The relationship the key path ends in; nil for attribute paths. Raises
    // "KTAssertionException" without master, class or key path.
    virtual KTRelationship* getRelationship();
    virtual KTClassDescription* getDestinationClassDescription();
    virtual bool isDestinationListOrdered();
    // With attribute faulting in the detail group, the master's single
    // selected object is read with the recommended keys; else the base's.
    virtual KTObject* getValueForAspect(KTString* aspect);

    KTObject* displayGroupWillInsertObject(KTDisplayGroup* detailGroup, KTObject* object, int index);

    KTDisplayGroup* getDetailGroup() const;
};

// An association kind of its own without aspects or behaviour.
class KTDisplayGroupAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTDisplayGroupAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
};

KTObject* _KTNew_KTMasterDetailAssoc();
KTObject* _KTNew_KTDisplayGroupAssoc();
