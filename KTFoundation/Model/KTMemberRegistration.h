// Helpers for a class's class-description setup: each registers one member
// variable and the attribute or relationship of its key (the member's name
// without its leading underscore).
//
//     KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTAttributeType, _maxLength), "_maxLength", 'i');
//
#pragma once

#include "KTFoundation/Runtime/KTClassDescription.h"

#include <cstdint>

class KTRelationship;

// The width of a member of the given type code; 'b' members are one byte.
int32_t KTMemberWidthForCType(char cType);

KTAttribute* KTAddAttributeMember(KTClassDescription* d, int32_t offset, const char* member, char cType);
KTRelationship* KTAddRelationshipMember(KTClassDescription* d, int32_t offset, const char* member,
    const char* destinationClassname, bool toMany);
