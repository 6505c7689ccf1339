// KTQualifierAssoc: restricts a qualifier editor (the find editor) to the
// objects related to the selection of another display group. Whenever that
// group has selected objects, the editor's additional qualifier becomes "the
// relationship refers to one of these objects", over their global
// identifiers. The relationship is the key path bound to "backrelation", or
// else the only relationship from the editor's class to the group's class.
//
//     association->setObject(soundFinder);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, banks);
//     association->establishConnection();      // finds only sounds of the selected banks
//
// An object that is no qualifier editor is logged and the association stays
// unestablished. Without "backrelation", an editor class equal to the
// group's, or not exactly one relationship between them, raises
// "KTAssertionException" during the update and leaves the editor's
// qualifier as it was.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTQualifierEditor;

class KTQualifierAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTQualifierAssoc)
public:
    void initObject() override;
    void releaseObjects() override;

    // "Additional Qualifier".
    KTString* getName() override;
    // Qualifier editors.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup", "backrelation", "objects".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    void breakConnection() override;
    // Raises "KTNotImplementedException" for "objects" without "displayGroup".
    void subjectChanged() override;

    KTQualifierEditor* getQualifierEditor() const;
};

KTObject* _KTNew_KTQualifierAssoc();
