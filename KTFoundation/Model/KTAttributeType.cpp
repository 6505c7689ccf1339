// KTAttributeType and the shared default types.
#include "KTFoundation/Model/KTAttributeType.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTAttributeType, KTObject)

// Created on first use, during class registration at start-up, and kept.
static KTDictionary* gDefaultTypesByCType = nullptr;
static KTDictionary* gDefaultTypesByClassname = nullptr;

void KTAttributeType::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_cType);
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_enumName);
    KTObject::releaseObjects();
}

static KTAttributeType* newType(KTString* name, KTString* cType, KTString* classname)
{
    KTAttributeType* type = KTNewObject<KTAttributeType>();
    type->setName(name);
    type->setCType(cType);
    type->setClassname(classname);
    return type;
}

KTAttributeType* KTAttributeType::createAttributeTypeWithNameAndCType(KTString* name, KTString* cType)
{
    return static_cast<KTAttributeType*>(newType(name, cType, nullptr)->autorelease());
}

KTAttributeType* KTAttributeType::createAttributeTypeWithName(KTString* name)
{
    return static_cast<KTAttributeType*>(newType(name, nullptr, nullptr)->autorelease());
}

KTAttributeType* KTAttributeType::createAttributeTypeWithNameAndClassname(KTString* name, KTString* classname)
{
    return static_cast<KTAttributeType*>(newType(name, KTSTR("@"), classname)->autorelease());
}

KTAttributeType* KTAttributeType::getDefaultTypeForCType(KTString* cType)
{
    KTAssert(cType);
    if (!gDefaultTypesByCType)
        gDefaultTypesByCType = KTNewObject<KTDictionary>();
    auto* type = static_cast<KTAttributeType*>(gDefaultTypesByCType->getObjectForKey(cType));
    if (!type) {
        type = newType(cType, cType, nullptr);
        gDefaultTypesByCType->setObjectForKey(type, cType);
        type->release();
    }
    return type;
}

KTAttributeType* KTAttributeType::getDefaultTypeForCType(char cType)
{
    char text[2] = {cType, 0};
    KTString* code = KTNewObject<KTString>();
    code->appendChars(text, 1);
    KTAttributeType* type = getDefaultTypeForCType(code);
    code->release();
    return type;
}

KTAttributeType* KTAttributeType::getDefaultTypeForClassname(KTString* classname)
{
    KTAssert(classname);
    if (!gDefaultTypesByClassname)
        gDefaultTypesByClassname = KTNewObject<KTDictionary>();
    auto* type = static_cast<KTAttributeType*>(gDefaultTypesByClassname->getObjectForKey(classname));
    if (!type) {
        type = newType(classname, KTSTR("@"), classname);
        gDefaultTypesByClassname->setObjectForKey(type, classname);
        type->release();
    }
    return type;
}

bool KTAttributeType::hasMaxLength()
{
    if (!_cType || !_cType->isEqualToCString("@") || !_classname || _classname->getLength() == 0)
        return false;
    return _classname->isEqualToCString("KTString") || _classname->isEqualToCString("KTData");
}
