// Outlet connections of interface definitions.
#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

// Holds an object, a property name and a target, and on request sets the target as the object's
// value for that name. initWithParameters fills a connection for both the factory and the binary
// decoder, while keyed coders go by the members registered in the class description.
// establishConnection first checks that the object can take the key, then assigns through
// key-value coding. The connection retains both ends, so they live at least as long as it does.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTUIDObjectConnection, KTObject, KTUIDObjectConnection::setUpClassDescription)

void KTUIDObjectConnection::setUpClassDescription(KTClassDescription* d)
{
    // The document's lists own the objects; a connection only points at them,
    // but retains them.
    KTRelationship* object = KT_RELATIONSHIP_MEMBER(d, KTUIDObjectConnection, _object, "KTObject", false);
    object->setSourceOwnsDestination(false);
    KTArchiveDeclareRetainedReference(d, object);
    KT_ATTRIBUTE_MEMBER(d, KTUIDObjectConnection, _propertyName);
    // The target follows the same rule as the object: retained, but not owned in the model's
    // sense. The value of _ownsTarget is plain archived data and does not alter this declaration.
    KTRelationship* target = KT_RELATIONSHIP_MEMBER(d, KTUIDObjectConnection, _target, "KTObject", false);
    target->setSourceOwnsDestination(false);
    KTArchiveDeclareRetainedReference(d, target);
    KT_ATTRIBUTE_MEMBER(d, KTUIDObjectConnection, _ownsTarget);
    KT_ATTRIBUTE_MEMBER(d, KTUIDObjectConnection, _needsToBeEstablished);
}

void KTUIDObjectConnection::releaseObjects()
{
    KTReleaseAndClear(_object);
    KTReleaseAndClear(_propertyName);
    KTReleaseAndClear(_target);
    KTObject::releaseObjects();
}

void KTUIDObjectConnection::encodeWithCoder(KTCoder* coder)
{
    // Keyed coders leave here, so the fixed order below concerns the other archives only. Nothing
    // in it names a value: a field added, dropped or moved has to change the same way in
    // initWithCoder, or the values after it are read as the wrong ones.
    if (coder->supportsKeyedEncoding())
        return KTObject::encodeWithCoder(coder);
    coder->encodeObject(_object);
    coder->encodeObject(_propertyName);
    coder->encodeObject(_target);
    coder->encodeBool(_ownsTarget);
    coder->encodeBool(_needsToBeEstablished);
}

void KTUIDObjectConnection::initWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedDecoding())
        return KTObject::initWithCoder(coder);
    KTObject* object = coder->decodeObject();
    // A value that is no string becomes null, and establishConnection then raises for the missing
    // name if there is an object. The values are read into locals because C++ leaves the
    // evaluation order of call arguments open; decoding inside the call could take them out of
    // sequence.
    KTString* propertyName = KTCast<KTString>(coder->decodeObject());
    KTObject* target = coder->decodeObject();
    const bool ownsTarget = coder->decodeBool();
    const bool needsToBeEstablished = coder->decodeBool();
    initWithParameters(object, propertyName, target, ownsTarget, needsToBeEstablished);
}

KTUIDObjectConnection* KTUIDObjectConnection::createWithParameters(KTObject* object, KTString* propertyName,
    KTObject* target, bool ownsTarget, bool needsToBeEstablished)
{
    KTUIDObjectConnection* connection = KTNewObject<KTUIDObjectConnection>();
    connection->initWithParameters(object, propertyName, target, ownsTarget, needsToBeEstablished);
    connection->autorelease();
    return connection;
}

void KTUIDObjectConnection::initWithParameters(KTObject* object, KTString* propertyName, KTObject* target,
    bool ownsTarget, bool needsToBeEstablished)
{
    KTAssign(_object, object);
    KTAssign(_propertyName, propertyName);
    KTAssign(_target, target);
    _ownsTarget = ownsTarget;
    _needsToBeEstablished = needsToBeEstablished;
}

KTObject* KTUIDObjectConnection::getObject() { return _object; }
KTString* KTUIDObjectConnection::getPropertyName() { return _propertyName; }
KTObject* KTUIDObjectConnection::getTarget() { return _target; }
bool KTUIDObjectConnection::objectOwnsTarget() { return _ownsTarget; }
bool KTUIDObjectConnection::needsToBeEstablished() { return _needsToBeEstablished; }

void KTUIDObjectConnection::establishConnection()
{
    // Tested before the name, so an outlet without an object passes quietly even when its name is
    // empty too. The raises below need the object for their messages.
    if (!_object)
        return;
    if (!_propertyName || _propertyName->getLength() == 0)
        KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "%s: outlet without a property name.",
            _object->getFlatObjectDescription()->getCString());
    // Key-value coding only logs a key it cannot set; a definition naming a
    // key its object lacks is a broken file, and says so.
    KTClassDescription* description = _object->getClassDescription();
    // The key must be known both as a property and as a member variable; with only one of the two,
    // a set method has to exist.
    const bool hasMember = description && description->getPropertyForKey(_propertyName)
        && description->getMemberVariableInfoForKey(_propertyName);
    const KTMethodTable* methods = _object->getMethodTable();
    const bool hasSetter = methods && methods->find(_object->getSetMethodNameForKey(_propertyName)->getCString());
    if (!hasMember && !hasSetter)
        KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot set value for key %s of %s",
            _propertyName->getCString(), _object->getFlatObjectDescription()->getCString());
    // The target is not tested, so a null target is handed on as the value. The
    // _needsToBeEstablished flag is not consulted either; whether to call is the caller's
    // decision.
    _object->setValueForKey(_target, _propertyName);
}

void KTUIDObjectConnection::willRemove() {}
