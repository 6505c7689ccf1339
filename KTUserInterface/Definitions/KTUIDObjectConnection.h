// KTUIDObjectConnection: one outlet of an interface definition, "object's
// property is target", made by the loader after every object of the file is
// decoded and before any is woken. The property is set by key-value coding,
// so an outlet may name a registered member or a set method.
//
//     KTUIDObjectConnection* outlet = KTUIDObjectConnection::createWithParameters(
//         owner, KTSTR("window"), window, false, true);
//     outlet->establishConnection();            // owner.window = window
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTUIDObjectConnection : public KTObject {
    KT_DECLARE_CLASS(KTUIDObjectConnection)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Binary archives: object, propertyName, target, then the two flags.
    // Keyed coders code the registered members by their keys.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    // A new autoreleased connection.
    static KTUIDObjectConnection* createWithParameters(KTObject* object, KTString* propertyName, KTObject* target,
        bool ownsTarget, bool needsToBeEstablished);
    virtual void initWithParameters(KTObject* object, KTString* propertyName, KTObject* target, bool ownsTarget,
        bool needsToBeEstablished);
    virtual KTObject* getObject();
    virtual KTString* getPropertyName();
    virtual KTObject* getTarget();
    virtual bool objectOwnsTarget();
    virtual bool needsToBeEstablished();
    // Sets the object's value for the property to the target; nothing without
    // an object. A key the object has neither a set method nor a registered
    // member for raises "KTKeyValueCodingException".
    virtual void establishConnection();
    // Told when the designer removes the connection; nothing here.
    virtual void willRemove();

protected:
    KTObject* _object = nullptr;
    KTString* _propertyName = nullptr;
    KTObject* _target = nullptr;
    bool _ownsTarget = false;
    bool _needsToBeEstablished = false;
};

KTObject* _KTNew_KTUIDObjectConnection();
