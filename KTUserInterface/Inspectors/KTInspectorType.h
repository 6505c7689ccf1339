// KTInspectorType: a named choice of the inspector window ("Attributes",
// "Connections", ...); the application defines the types and files each
// inspector under one of them. Types live in a process-wide registry.
//
//     KTInspectorType::registerTypeWithName(KTSTR("Attributes"), KTSTR("Attributes"), nullptr);
//     KTInspectorType* type = KTInspectorType::getRegisteredTypeWithName(KTSTR("Attributes"));
//
// Threads: main thread only; the registry is unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTImage;
class KTList;

class KTInspectorType : public KTObject {
    KT_DECLARE_CLASS(KTInspectorType)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setName(KTString* name);
    virtual KTString* getName();
    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setImage(KTImage* image);
    virtual KTImage* getImage();

    //==============================================================================
    // The registry; a missing type or name fails an assertion.

    // Replaces an earlier type of the same name.
    static void registerType(KTInspectorType* type);
    static void unregisterType(KTInspectorType* type);
    static KTInspectorType* registerTypeWithName(KTString* name, KTString* title, KTImage* image);
    static KTInspectorType* getRegisteredTypeWithName(KTString* name);
    // In registration order; empty while nothing is registered.
    static KTList* getRegisteredTypeNames();

    KTString* _name = nullptr;
    KTString* _title = nullptr;
    KTImage* _image = nullptr;
};

KTObject* _KTNew_KTInspectorType();
