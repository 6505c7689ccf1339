// KTProperty and KTAttribute.
#include "KTFoundation/Model/KTProperty.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTProperty, KTObject)
KT_IMPLEMENT_CLASS(KTAttribute, KTProperty)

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
    if (std::strcmp(selector, "getKey") == 0)
        return KTSetTypedResult("KTString *", arguments, getKey());
    if (std::strcmp(selector, "isTransient") == 0)
        return KTSetTypedResult("bool", arguments, isTransient());
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

bool KTProperty::respondsToSelector(const char* selector)
{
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
    KTProperty::releaseObjects();
}

KTAttribute* KTAttribute::createAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    KTAttribute* attribute = KTNewObject<KTAttribute>();
    attribute->setName(name);
    attribute->setType(type);
    return static_cast<KTAttribute*>(attribute->autorelease());
}

KTAttribute* KTAttribute::createTransientAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    KTAttribute* attribute = createAttributeWithNameAndType(name, type);
    attribute->setIsTransient(true);
    return attribute;
}

KTAttribute* KTAttribute::createWithAttribute(KTAttribute* other)
{
    KTAssert(other);
    KTAttribute* attribute = createAttributeWithNameAndType(other->getName(), other->getType());
    attribute->setIsTransient(other->isTransient());
    return attribute;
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
    if (std::strcmp(selector, "getName") == 0)
        return KTSetTypedResult("KTString *", arguments, getName());
    if (std::strcmp(selector, "getType") == 0)
        return KTSetTypedResult("KTAttributeType *", arguments, getType());
    return KTProperty::invokeMethodWithArguments(selector, arguments);
}

bool KTAttribute::respondsToSelector(const char* selector)
{
    KTAssert(selector);
    for (const char* name : {"setName", "getName", "setType", "getType"})
        if (std::strcmp(selector, name) == 0)
            return true;
    return KTProperty::respondsToSelector(selector);
}
