// The two bindings of the find editor. KTQualifierEditorAssoc connects an
// editor to a display group: the editor's Find fetches the group with the
// editor's qualifier (mode 0) or filters it (mode 1), and the current preset
// is mirrored into the "value" aspect. KTQualifierEditorRowCtrlAssoc offers a
// display group's objects to a row template and the rows made from it.
//
//     association->setObject(editor);
//     association->setMode(1);                        // filter
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, tracks);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTAssociation.h"

class KTQualifierEditor;

class KTQualifierEditorAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTQualifierEditorAssoc)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    bool isValidForObject(KTObject* object) override;
    // "Qualifier Editor".
    KTString* getName() override;
    // "displayGroup", "value".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Logs and stays unconnected on anything but a qualifier editor.
    void establishConnection() override;
    void breakConnection() override;
    void handleAction(KTAction* action) override;
    void bindAspectToKeyOfDisplayGroup(KTString* aspect, KTString* key, KTDisplayGroup* group) override;
    void subjectChanged() override;

    // 0 fetch, 1 filter; other values run no query.
    virtual void setMode(int mode) { _mode = mode; }
    virtual int getMode() { return _mode; }
    virtual void performQuery();

    KTQualifierEditor* getQualifierEditor() const;

private:
    int32_t _mode = 0;
};

class KTQualifierEditorRowCtrlAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTQualifierEditorRowCtrlAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // "FindObjects".
    KTString* getName() override;
    bool isValidForObject(KTObject* object) override;
    // "objects".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Records itself as its object's objects association.
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override {}
};

KTObject* _KTNew_KTQualifierEditorAssoc();
KTObject* _KTNew_KTQualifierEditorRowCtrlAssoc();
KTObject* _KTNew_KTFindInputControllerAssoc();
