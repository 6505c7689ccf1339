// KTObjectProvider: answers for the user interface which objects of a class
// there are and which object has a given global identifier, so that a control
// can offer the candidates of a relationship without knowing where the objects
// live. The base class answers nothing itself; a subclass that knows a store
// answers, and the base keeps a per-class buffer of those answers.
//
//     KTList* candidates = KTObjectProvider::getDefaultProvider()
//         ->getBufferedObjectsForClassDescriptionName(KTSTR("QVTrack"));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTQualifier;

class KTObjectProvider : public KTObject {
    KT_DECLARE_CLASS(KTObjectProvider)
public:
    void initObject() override;
    void releaseObjects() override;

    // The objects of the named class that satisfy the qualifier (nil: all of
    // them); what list carries is the providing subclass's matter. Nil here.
    virtual KTList* getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier* qualifier, KTList* list);
    // The object whose global identifier equals id; nil here.
    virtual KTObject* getObjectForGlobalID(KTGlobalID* id);
    // The buffered answer, asking once when there is none; a nil answer is not
    // buffered, so the next call asks again. Never refreshed by itself.
    virtual KTList* getBufferedObjectsForClassDescriptionName(KTString* className);
    virtual void removeBufferedObjectsForClassDescriptionName(KTString* className);
    virtual KTObject* getObjectPool();

    // Process-wide, retained while set. No part of the program makes a
    // provider the default (its combo boxes then offer no candidates); tests
    // set one to drive the bindings that ask it.
    static void setDefaultProvider(KTObjectProvider* provider);
    static KTObjectProvider* getDefaultProvider();
    static void setObjectPool(KTObject* pool);
    static KTObject* _getObjectPool();

private:
    KTDictionary* _bufferedObjects = nullptr;
};

KTObject* _KTNew_KTObjectProvider();
