// KTRelationship.
#include "KTFoundation/Model/KTRelationship.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTRelationship, KTProperty)

void KTRelationship::initObject()
{
    KTProperty::initObject();
    _isDestinationNavigable = true;
}

void KTRelationship::releaseObjects()
{
    KTReleaseAndClear(_nameToSource);
    KTReleaseAndClear(_sourceClassname);
    KTReleaseAndClear(_destinationClassname);
    KTProperty::releaseObjects();
}

static KTRelationship* createNamed(KTString* name, KTString* destinationClassname, KTCardinality destination)
{
    KTRelationship* relationship = KTNewObject<KTRelationship>();
    relationship->autorelease();
    relationship->setNameToDestination(name);
    relationship->setDestinationClassname(destinationClassname);
    relationship->setDestinationCardinality(destination);
    return relationship;
}

KTRelationship* KTRelationship::createNamedToOneRelationshipToClassWithName(KTString* name, KTString* destinationClassname)
{
    return createNamed(name, destinationClassname, KTCardinality{0, 1});
}

KTRelationship* KTRelationship::createNamedToManyRelationshipToClassWithName(KTString* name, KTString* destinationClassname)
{
    return createNamed(name, destinationClassname, KTCardinality{0, kKTCardinalityAny});
}

KTRelationship* KTRelationship::createWithRelationship(KTRelationship* other)
{
    KTAssert(other);
    KTRelationship* copy = createNamed(other->getNameToDestination(), other->getDestinationClassname(),
        other->getDestinationCardinality());
    copy->setNameToSource(other->getNameToSource());
    copy->setSourceClassname(other->getSourceClassname());
    copy->setSourceCardinality(other->getSourceCardinality());
    copy->_isSourceNavigable = other->_isSourceNavigable;
    copy->_isDestinationNavigable = other->_isDestinationNavigable;
    copy->_sourceOwnsDestination = other->_sourceOwnsDestination;
    copy->_destinationOwnsSource = other->_destinationOwnsSource;
    copy->_sourceRetainsDestination = other->_sourceRetainsDestination;
    return copy;
}

void KTRelationship::setNameToDestination(KTString* name)
{
    KTAssign(_key, name);
    if (_ownerClassDescription)
        _ownerClassDescription->invalidateRelationshipCache();
}

KTClassDescription* KTRelationship::getDestinationClassDescription()
{
    return _ownerClassDescription ? _ownerClassDescription->getDestinationClassDescriptionForRelationship(this) : nullptr;
}

KTRelationship* KTRelationship::getInverseRelationship()
{
    return _ownerClassDescription ? _ownerClassDescription->getInverseRelationshipForKey(_key) : nullptr;
}

intptr_t KTRelationship::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(this != 0);
    KTAssert(selector);
    KTAssert(arguments);
    struct StringGetter {
        const char* name;
        KTString* (KTRelationship::*get)() const;
    };
    static const StringGetter getters[] = {
        {"getNameToSource", &KTRelationship::getNameToSource},
        {"getSourceClassname", &KTRelationship::getSourceClassname},
        {"getDestinationClassname", &KTRelationship::getDestinationClassname},
        {"getNameToDestination", &KTRelationship::getNameToDestination},
    };
    for (const StringGetter& g : getters)
        if (std::strcmp(selector, g.name) == 0)
            return KTSetTypedResult("KTString *", arguments, (this->*g.get)());
    if (std::strcmp(selector, "setNameToDestination") == 0) {
        setNameToDestination(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setNameToSource") == 0) {
        setNameToSource(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setSourceClassname") == 0) {
        setSourceClassname(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setDestinationClassname") == 0) {
        setDestinationClassname(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setSourceCardinality") == 0) {
        setSourceCardinality(KTGetTypedArgument<KTCardinality>("KTCardinality", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setDestinationCardinality") == 0) {
        setDestinationCardinality(KTGetTypedArgument<KTCardinality>("KTCardinality", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getDestinationClassDescription") == 0)
        return KTSetTypedResult("KTClassDescription *", arguments, getDestinationClassDescription());
    return KTProperty::invokeMethodWithArguments(selector, arguments);
}

bool KTRelationship::respondsToSelector(const char* selector)
{
    KTAssert(selector);
    for (const char* name : {"getNameToSource", "getSourceClassname", "getDestinationClassname", "getNameToDestination",
             "setNameToSource", "setSourceClassname", "setDestinationClassname", "setNameToDestination",
             "setSourceCardinality", "setDestinationCardinality"})
        if (std::strcmp(selector, name) == 0)
            return true;
    return KTProperty::respondsToSelector(selector);
}
