// Member registration for class-description setups.
#include "KTFoundation/Model/KTMemberRegistration.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Strings/KTString.h"

// Direct access reads a 'b' member as exactly one byte.
static_assert(sizeof(bool) == 1, "boolean members must be one byte");

// Records a member variable twice in a class description: as raw storage (offset, width and full
// name) and as an attribute or relationship whose key is the name without its underscore. An
// attribute's width comes from its type code through the switch here, while a relationship's is
// that of a pointer. Both add functions return the new object after adding it, so a setup can go
// on configuring it.
int32_t KTMemberWidthForCType(char cType)
{
    switch (cType) {
    case 'b':
    case 'c': return 1;
    case 's': return 2;
    case 'i':
    case 'f': return 4;
    case 'd': return 8;
    case 'C': return int32_t(sizeof(KTRange));
    case 'P': return int32_t(sizeof(_KTPoint));
    case 'S': return int32_t(sizeof(_KTSize));
    case 'R': return int32_t(sizeof(_KTRect));
    // '@' ends up here, and so does a code without a case: a new value type needs its own case, or
    // it is registered with a pointer's width.
    default: return int32_t(sizeof(void*));
    }
}

KTAttribute* KTAddAttributeMember(KTClassDescription* d, int32_t offset, const char* member, char cType, const char* classname)
{
    KTAssert(member && member[0] == '_');
    KTString* name = KTString::createStaticWithConstCString(member);
    d->addRegisteredMemberVariable(KTMemberVariableInfo{offset, KTMemberWidthForCType(cType), name});
    KTAssert(!classname || cType == '@');
    KTAttributeType* type = classname ? KTAttributeType::getDefaultTypeForClassname(KTString::createStaticWithConstCString(classname))
                                      : KTAttributeType::getDefaultTypeForCType(cType);
    // Skipping one character drops the underscore: "_maxLength" with code 'i' is registered as
    // four bytes under that name, and its attribute is called "maxLength".
    KTAttribute* attribute = KTAttribute::createAttributeWithNameAndType(KTString::createWithCString(member + 1), type);
    d->addAttribute(attribute);
    return attribute;
}

KTRelationship* KTAddRelationshipMember(KTClassDescription* d, int32_t offset, const char* member,
    const char* destinationClassname, bool toMany)
{
    KTAssert(member && member[0] == '_');
    KTString* name = KTString::createStaticWithConstCString(member);
    // To-many or to-one, the member itself is one pointer; toMany only selects the kind of
    // relationship created below.
    d->addRegisteredMemberVariable(KTMemberVariableInfo{offset, int32_t(sizeof(void*)), name});
    KTString* key = KTString::createWithCString(member + 1);
    KTString* destination = KTString::createStaticWithConstCString(destinationClassname);
    KTRelationship* relationship = toMany
        ? KTRelationship::createNamedToManyRelationshipToClassWithName(key, destination)
        : KTRelationship::createNamedToOneRelationshipToClassWithName(key, destination);
    d->addRelationship(relationship);
    return relationship;
}
