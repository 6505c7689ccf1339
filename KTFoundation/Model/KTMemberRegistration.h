// Helpers for a class's class-description setup: each registers one member
// variable and the attribute or relationship of its key (the member's name
// without its leading underscore). The macros take the member itself, so the
// compiler writes its name and derives its type code; a member type without a
// code does not compile.
//
//     KT_ATTRIBUTE_MEMBER(d, KTAttributeType, _maxLength);                       // int32_t: 'i'
//     KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _title);                   // KTString*: the type "KTString"
//     KT_CLASS_ATTRIBUTE_MEMBER(d, KTAudioPlugInDescription, _binary, "KTAudioPlugInBinary");
//     KT_OBJECT_ATTRIBUTE_MEMBER(d, KTProperty, _key);              // '@', no class named
//     KT_RELATIONSHIP_MEMBER(d, KTAttribute, _type, "KTAttributeType", false);  // to-one
//
// A KTString member's attribute names its class, so that what reads the type
// (the qualifier editor's text field, maximum lengths) knows it holds text.
//
#pragma once

#include "KTFoundation/Runtime/KTClassDescription.h"

#include "KTFoundation/Runtime/KTGeometry.h"

#include <cstdint>
#include <type_traits>

class KTRelationship;
class KTString;

// The width of a member of the given type code; 'b' members are one byte.
int32_t KTMemberWidthForCType(char cType);

// With a class name the attribute has that class's default type (code '@'),
// without one the default type of the code.
KTAttribute* KTAddAttributeMember(KTClassDescription* d, int32_t offset, const char* member, char cType,
    const char* classname = nullptr);
KTRelationship* KTAddRelationshipMember(KTClassDescription* d, int32_t offset, const char* member,
    const char* destinationClassname, bool toMany);

//==============================================================================
// Type codes from member types

// The type code of a member of type T, 0 when T has none. A value type of
// another layer adds its code with a specialisation of KTMemberTypeCode.
template <class T>
struct KTMemberTypeCode {
    static constexpr char compute()
    {
        if constexpr (std::is_same_v<T, bool>)
            return 'b';
        else if constexpr (std::is_enum_v<T>)
            return KTMemberTypeCode<std::underlying_type_t<T>>::value;
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 1)
            return 'c';
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 2)
            return 's';
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 4)
            return 'i';
        else if constexpr (std::is_same_v<T, float>)
            return 'f';
        else if constexpr (std::is_same_v<T, double>)
            return 'd';
        else if constexpr (std::is_same_v<T, KTRange>)
            return 'C';
        else if constexpr (std::is_same_v<T, _KTPoint>)
            return 'P';
        else if constexpr (std::is_same_v<T, _KTSize>)
            return 'S';
        else if constexpr (std::is_same_v<T, _KTRect>)
            return 'R';
        else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>)
            return '@';
        else
            return 0;
    }
    static constexpr char value = compute();
};

// The class name a member of type T records with its attribute: "KTString"
// for text, none for any other type.
template <class T>
constexpr const char* KTMemberAttributeClassname()
{
    return std::is_same_v<T, KTString*> ? "KTString" : nullptr;
}

#define _KT_ATTRIBUTE_MEMBER_OF_CLASS(d, Class, member, classname)                                    \
    ([&]() -> KTAttribute* {                                                                           \
        using _KTMemberType = std::remove_cv_t<decltype(Class::member)>;                               \
        constexpr char _ktCode = KTMemberTypeCode<_KTMemberType>::value;                               \
        static_assert(_ktCode != 0, "the member's type has no type code");                            \
        static_assert(#member[0] == '_', "registered members are named with a leading underscore");   \
        return KTAddAttributeMember(d, KT_MEMBER_OFFSET(Class, member), #member, _ktCode, classname);  \
    }())

#define KT_ATTRIBUTE_MEMBER(d, Class, member)                                                          \
    _KT_ATTRIBUTE_MEMBER_OF_CLASS(d, Class, member,                                                    \
        KTMemberAttributeClassname<std::remove_cv_t<decltype(Class::member)>>())

// An object member whose attribute names the class of its values.
#define KT_CLASS_ATTRIBUTE_MEMBER(d, Class, member, classname)                                         \
    ([&]() -> KTAttribute* {                                                                           \
        static_assert(KTMemberTypeCode<std::remove_cv_t<decltype(Class::member)>>::value == '@',       \
            "a class-typed attribute member holds an object pointer");                               \
        return _KT_ATTRIBUTE_MEMBER_OF_CLASS(d, Class, member, classname);                             \
    }())

// An object member with the plain object type '@', whatever class it holds:
// the model's own classes, which describe every other class, are registered so.
#define KT_OBJECT_ATTRIBUTE_MEMBER(d, Class, member)                                                   \
    ([&]() -> KTAttribute* {                                                                           \
        static_assert(KTMemberTypeCode<std::remove_cv_t<decltype(Class::member)>>::value == '@',       \
            "an object attribute member holds an object pointer");                                   \
        return _KT_ATTRIBUTE_MEMBER_OF_CLASS(d, Class, member, nullptr);                               \
    }())

#define KT_RELATIONSHIP_MEMBER(d, Class, member, destinationClassname, toMany)                         \
    ([&]() -> KTRelationship* {                                                                        \
        using _KTMemberType = std::remove_cv_t<decltype(Class::member)>;                               \
        static_assert(KTMemberTypeCode<_KTMemberType>::value == '@', "a relationship member holds an object pointer"); \
        static_assert(#member[0] == '_', "registered members are named with a leading underscore");   \
        return KTAddRelationshipMember(d, KT_MEMBER_OFFSET(Class, member), #member, destinationClassname, toMany); \
    }())
