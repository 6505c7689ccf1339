// KTCustomAssoc: binds any object without an association kind of its own.
// Under the key it names, the object receives by key-value coding either
// the display group bound to "displayGroup" or, without one, the value that
// "value" reaches at the group's selected object (the selected object itself
// when "value" has no key path). Breaking the connection hands it nil.
//
//     association->setObject(waveformView);
//     association->setObjectsValueKey(KTSTR("sourceWave"));
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("sourceWave"), tracks);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTCustomAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTCustomAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    // "Custom".
    KTString* getName() override;
    // Any object.
    bool isValidForObject(KTObject* object) override;
    // "value", "displayGroup".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // The object receives nil under the key first.
    void breakConnection() override;
    void subjectChanged() override;

    // The key under which the object receives the group or the value; retained.
    void setObjectsValueKey(KTString* key);
    KTString* getObjectsValueKey() const { return _objectsValueKey; }

private:
    KTString* _objectsValueKey = nullptr;
};

KTObject* _KTNew_KTCustomAssoc();
