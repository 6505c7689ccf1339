// KTProperty and KTAttribute.
#include "KTFoundation/Model/KTProperty.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTProperty, KTObject, KTProperty::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAttribute, KTProperty, KTAttribute::setUpClassDescription)

void KTProperty::releaseObjects()
{
    KTReleaseAndClear(_key);
    KTReleaseAndClear(_potentialValues);
    KTObject::releaseObjects();
}

void KTProperty::setKey(KTString* key)
{
    KTAssert(this != 0);
    KTAssign(_key, key);
}

void KTProperty::_editKey(KTString* key)
{
    registerInverseMethodCall("_editKey", "v@", _key);
    setKey(key);
}

void KTProperty::_editIsTransient(bool isTransient)
{
    registerInverseMethodCall("_editIsTransient", "vc", int(_isTransient));
    _isTransient = isTransient;
}

// Archives come from files: a slot of the wrong class reads as nil.
static KTObject* decodeObjectOfClass(KTCoder* coder, const char* classname)
{
    KTObject* object = coder->decodeObject();
    return object && object->isKindOfClassWithName(KTString::createStaticWithConstCString(classname)) ? object : nullptr;
}

void KTProperty::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_key);
}

void KTProperty::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    KTAssign(_key, static_cast<KTString*>(decodeObjectOfClass(coder, "KTString")));
}

void KTProperty::setUpClassDescription(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTProperty, _key), "_key", '@');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTProperty, _isTransient), "_isTransient", 'b');
    KTRelationship* owner = KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTProperty, _ownerClassDescription),
        "_ownerClassDescription", "KTClassDescription", false);
    owner->setSourceOwnsDestination(false);
    owner->setSourceRetainsDestination(false);
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTProperty, _potentialValues), "_potentialValues", "KTObject", true);
}

intptr_t KTProperty::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(this != 0);
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "setKey") == 0) {
        setKey(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setIsTransient") == 0) {
        setIsTransient(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editKey") == 0) {
        _editKey(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editIsTransient") == 0) {
        _editIsTransient(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getKey") == 0)
        return KTSetTypedResult("KTString *", arguments, getKey());
    if (std::strcmp(selector, "isTransient") == 0)
        return KTSetTypedResult("bool", arguments, isTransient());
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

bool KTProperty::respondsToSelector(const char* selector)
{
    KTAssert(this != 0);
    KTAssert(selector);
    for (const char* name : {"setKey", "getKey", "setIsTransient", "isTransient"})
        if (std::strcmp(selector, name) == 0)
            return true;
    return KTObject::respondsToSelector(selector);
}

//==============================================================================

void KTAttribute::releaseObjects()
{
    KTReleaseAndClear(_type);
    KTReleaseAndClear(_defaultFormatter);
    KTProperty::releaseObjects();
}

KTAttribute* KTAttribute::createAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTFormatter* formatter)
{
    KTAttribute* attribute = KTNewObject<KTAttribute>();
    attribute->setName(name);
    attribute->setType(type);
    attribute->setDefaultFormatter(formatter);
    return static_cast<KTAttribute*>(attribute->autorelease());
}

KTAttribute* KTAttribute::createAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    return createAttributeWithNameAndTypeAndDefaultFormatter(name, type, nullptr);
}

KTAttribute* KTAttribute::createTransientAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTFormatter* formatter)
{
    KTAttribute* attribute = createAttributeWithNameAndTypeAndDefaultFormatter(name, type, formatter);
    attribute->setIsTransient(true);
    return attribute;
}

KTAttribute* KTAttribute::createTransientAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    return createTransientAttributeWithNameAndTypeAndDefaultFormatter(name, type, nullptr);
}

KTAttribute* KTAttribute::createWithAttribute(KTAttribute* other)
{
    KTAssert(other);
    KTAttribute* attribute = createAttributeWithNameAndTypeAndDefaultFormatter(other->getName(), other->getType(),
        other->getDefaultFormatter());
    attribute->setIsTransient(other->isTransient());
    return attribute;
}

void KTAttribute::_editName(KTString* name)
{
    registerInverseMethodCall("_editName", "v@", _key);
    setName(name);
}

void KTAttribute::_editType(KTAttributeType* type)
{
    registerInverseMethodCall("_editType", "v@", _type);
    setType(type);
}

void KTAttribute::setDefaultFormatter(KTFormatter* formatter) { KTAssign(_defaultFormatter, formatter); }

void KTAttribute::_editDefaultFormatter(KTFormatter* formatter)
{
    registerInverseMethodCall("_editDefaultFormatter", "v@", _defaultFormatter);
    setDefaultFormatter(formatter);
}

void KTAttribute::encodeWithCoder(KTCoder* coder)
{
    KTProperty::encodeWithCoder(coder);
    coder->encodeObject(_type);
    coder->encodeObject(_defaultFormatter);
    coder->encodeBool(_isTransient);
}

void KTAttribute::initWithCoder(KTCoder* coder)
{
    KTProperty::initWithCoder(coder);
    KTReleaseAndClear(_type);
    KTReleaseAndClear(_defaultFormatter);
    setType(static_cast<KTAttributeType*>(decodeObjectOfClass(coder, "KTAttributeType")));
    setDefaultFormatter(static_cast<KTFormatter*>(decodeObjectOfClass(coder, "KTFormatter")));
    _isTransient = coder->decodeBool();
}

void KTAttribute::setUpClassDescription(KTClassDescription* d)
{
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTAttribute, _type), "_type", "KTAttributeType", false);
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTAttribute, _defaultFormatter), "_defaultFormatter", "KTFormatter", false);
}

intptr_t KTAttribute::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(this != 0);
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "setName") == 0) {
        setName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setType") == 0) {
        setType(KTGetTypedArgument<KTAttributeType*>("KTAttributeType *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setDefaultFormatter") == 0) {
        setDefaultFormatter(KTGetTypedArgument<KTFormatter*>("KTFormatter *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editName") == 0) {
        _editName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editType") == 0) {
        _editType(KTGetTypedArgument<KTAttributeType*>("KTAttributeType *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editDefaultFormatter") == 0) {
        _editDefaultFormatter(KTGetTypedArgument<KTFormatter*>("KTFormatter *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getName") == 0)
        return KTSetTypedResult("KTString *", arguments, getName());
    if (std::strcmp(selector, "getType") == 0)
        return KTSetTypedResult("KTAttributeType *", arguments, getType());
    if (std::strcmp(selector, "getDefaultFormatter") == 0)
        return KTSetTypedResult("KTFormatter *", arguments, getDefaultFormatter());
    return KTProperty::invokeMethodWithArguments(selector, arguments);
}

bool KTAttribute::respondsToSelector(const char* selector)
{
    KTAssert(selector);
    for (const char* name : {"setName", "getName", "setType", "getType", "setDefaultFormatter", "getDefaultFormatter"})
        if (std::strcmp(selector, name) == 0)
            return true;
    return KTProperty::respondsToSelector(selector);
}
