// KTRelationship.
#include "KTFoundation/Model/KTRelationship.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTRelationship, KTProperty, KTRelationship::setUpClassDescription)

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

// Nil for a name made only of capitals.
static KTString* keyForClassname(KTString* classname, bool toMany)
{
    KTAssert(classname);
    const char* text = classname->getCString();
    const char* rest = text;
    while (*rest >= 'A' && *rest <= 'Z')
        ++rest;
    if (!*rest)
        return nullptr;
    // The first lower-case letter keeps the capital before it ("KTList" gives "list").
    if (rest > text)
        --rest;
    char first = rest[0];
    if (first >= 'A' && first <= 'Z')
        first = char(first - 'A' + 'a');
    return KTString::createWithFormat("%c%s%s", first, rest + 1, toMany ? "s" : "");
}

KTRelationship* KTRelationship::createToOneRelationshipToClassWithName(KTString* destinationClassname)
{
    return createNamedToOneRelationshipToClassWithName(keyForClassname(destinationClassname, false), destinationClassname);
}

KTRelationship* KTRelationship::createToManyRelationshipToClassWithName(KTString* destinationClassname)
{
    return createNamedToManyRelationshipToClassWithName(keyForClassname(destinationClassname, true), destinationClassname);
}

//==============================================================================
// Named cardinalities

namespace {
struct NamedCardinality {
    const char* title;
    KTCardinality cardinality;
};
constexpr NamedCardinality kNamedCardinalities[] = {
    {"0..1", {0, 1}}, {"0..n", {0, kKTCardinalityAny}}, {"1", {1, 1}}, {"1..n", {1, kKTCardinalityAny}},
};
constexpr int kNamedCardinalityCount = 4;
KTList* gCardinalityTitles = nullptr;

bool isSame(KTCardinality a, KTCardinality b) { return a.minimum == b.minimum && a.maximum == b.maximum; }
} // namespace

KTList* KTRelationship::getCardinalityTitles()
{
    if (!gCardinalityTitles) {
        gCardinalityTitles = KTNewObject<KTList>();
        for (const NamedCardinality& named : kNamedCardinalities)
            gCardinalityTitles->addObject(KTString::createStaticWithConstCString(named.title));
    }
    return gCardinalityTitles;
}

KTCardinality KTRelationship::getCardinalityForTitleIndex(int index)
{
    return index >= 0 && index < kNamedCardinalityCount ? kNamedCardinalities[index].cardinality : KTCardinality{0, 0};
}

KTCardinality KTRelationship::getCardinalityForTitle(KTString* title)
{
    return getCardinalityForTitleIndex(title ? getCardinalityTitles()->getIndexOfObject(title) : -1);
}

KTString* KTRelationship::getTitleForCardinality(KTCardinality cardinality)
{
    for (int i = 0; i < kNamedCardinalityCount; ++i)
        if (isSame(kNamedCardinalities[i].cardinality, cardinality))
            return static_cast<KTString*>(getCardinalityTitles()->getObjectAtIndex(i));
    return nullptr;
}

int KTRelationship::getCardinalityTitleIndex(KTCardinality cardinality)
{
    for (int i = 0; i < kNamedCardinalityCount; ++i)
        if (isSame(kNamedCardinalities[i].cardinality, cardinality))
            return i;
    return 0;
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

KTString* KTRelationship::getInverseRelationshipKey()
{
    KTRelationship* inverse = getInverseRelationship();
    return inverse ? inverse->getKey() : nullptr;
}

KTList* KTRelationship::getPossibleInverseRelationshipKeys()
{
    KTList* keys = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    KTClassDescription* destination = getDestinationClassDescription();
    if (!_ownerClassDescription || !destination)
        return keys;
    KTList* back = destination->getAllRelationshipsToClassDescription(_ownerClassDescription);
    for (int i = 0; back && i < back->getCount(); ++i)
        keys->addObject(static_cast<KTRelationship*>(back->getObjectAtIndex(i))->getKey());
    return keys;
}

//==============================================================================
// Undoable edits

void KTRelationship::_editNameToSource(KTString* name)
{
    registerInverseMethodCall("_editNameToSource", "v@", _nameToSource);
    setNameToSource(name);
}

void KTRelationship::_editSourceClassname(KTString* name)
{
    registerInverseMethodCall("_editSourceClassname", "v@", _sourceClassname);
    setSourceClassname(name);
}

void KTRelationship::_editDestinationClassname(KTString* name)
{
    registerInverseMethodCall("_editDestinationClassname", "v@", _destinationClassname);
    setDestinationClassname(name);
}

void KTRelationship::_editNameToDestination(KTString* name)
{
    // A copy: the old key object is released by the rename below.
    KTString* old = _key ? KTString::createWithString(_key) : nullptr;
    registerInverseMethodCall("_editNameToDestination", "v@", old);
    setNameToDestination(name);
    if (_ownerClassDescription && _ownerClassDescription->getClassModel())
        _ownerClassDescription->getClassModel()->relationshipNameDidEditFromTo(this, old, name);
}

void KTRelationship::_editSourceCardinality(KTCardinality cardinality)
{
    registerInverseMethodCall("_editSourceCardinality", "vC", _sourceCardinality);
    setSourceCardinality(cardinality);
}

void KTRelationship::_editDestinationCardinality(KTCardinality cardinality)
{
    registerInverseMethodCall("_editDestinationCardinality", "vC", _destinationCardinality);
    setDestinationCardinality(cardinality);
}

void KTRelationship::_editSourceOwnsDestination(bool flag)
{
    registerInverseMethodCall("_editSourceOwnsDestination", "vc", int(_sourceOwnsDestination));
    setSourceOwnsDestination(flag);
}

void KTRelationship::_editSourceRetainsDestination(bool flag)
{
    registerInverseMethodCall("_editSourceRetainsDestination", "vc", int(_sourceRetainsDestination));
    setSourceRetainsDestination(flag);
}

void KTRelationship::_editIsDestinationListOrdered(bool flag)
{
    registerInverseMethodCall("_editIsDestinationListOrdered", "vc", int(_isDestinationListOrdered));
    setIsDestinationListOrdered(flag);
}

void KTRelationship::setUpClassDescription(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _nameToSource), "_nameToSource", '@');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _sourceClassname), "_sourceClassname", '@');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _destinationClassname), "_destinationClassname", '@');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _sourceCardinality), "_sourceCardinality", 'C');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _destinationCardinality), "_destinationCardinality", 'C');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _isSourceNavigable), "_isSourceNavigable", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _isDestinationNavigable), "_isDestinationNavigable", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _sourceOwnsDestination), "_sourceOwnsDestination", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _destinationOwnsSource), "_destinationOwnsSource", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _sourceRetainsDestination), "_sourceRetainsDestination", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTRelationship, _isDestinationListOrdered), "_isDestinationListOrdered", 'b');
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
    struct StringEdit {
        const char* name;
        void (KTRelationship::*edit)(KTString*);
    };
    static const StringEdit stringEdits[] = {
        {"_editNameToSource", &KTRelationship::_editNameToSource},
        {"_editSourceClassname", &KTRelationship::_editSourceClassname},
        {"_editNameToDestination", &KTRelationship::_editNameToDestination},
        {"_editDestinationClassname", &KTRelationship::_editDestinationClassname},
    };
    for (const StringEdit& e : stringEdits)
        if (std::strcmp(selector, e.name) == 0) {
            (this->*e.edit)(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
            return 0;
        }
    if (std::strcmp(selector, "_editSourceCardinality") == 0) {
        _editSourceCardinality(KTGetTypedArgument<KTCardinality>("KTCardinality", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editDestinationCardinality") == 0) {
        _editDestinationCardinality(KTGetTypedArgument<KTCardinality>("KTCardinality", 1, arguments));
        return 0;
    }
    struct FlagEdit {
        const char* name;
        void (KTRelationship::*edit)(bool);
    };
    static const FlagEdit flagEdits[] = {
        {"_editSourceOwnsDestination", &KTRelationship::_editSourceOwnsDestination},
        {"_editSourceRetainsDestination", &KTRelationship::_editSourceRetainsDestination},
        {"_editIsDestinationListOrdered", &KTRelationship::_editIsDestinationListOrdered},
    };
    for (const FlagEdit& e : flagEdits)
        if (std::strcmp(selector, e.name) == 0) {
            (this->*e.edit)(KTGetTypedArgument<bool>("bool", 1, arguments));
            return 0;
        }
    if (std::strcmp(selector, "getPossibleInverseRelationshipKeys") == 0)
        return KTSetTypedResult("KTList *", arguments, getPossibleInverseRelationshipKeys());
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
