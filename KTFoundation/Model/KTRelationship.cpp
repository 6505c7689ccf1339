// KTRelationship.
#include "KTFoundation/Model/KTRelationship.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

// Describes a link from one class to another by its key, the class names and cardinalities of both
// ends, and its ownership flags. The factories share one helper that fills a fresh autoreleased
// object, with a key that is passed in or derived from the destination class name. Questions about
// the destination class or the inverse go to the owning class description and give nil, or an
// empty list, while there is no owner. The _edit methods register a call that restores the old
// value before they store the new one, and the method table makes them reachable by the names
// those calls carry.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTRelationship, KTProperty, KTRelationship::setUpClassDescription)

void KTRelationship::initObject()
{
    // The base part is set up first. The member's own initializer is false, so a relationship
    // counts as navigable toward its destination only once this method has run.
    KTProperty::initObject();
    _isDestinationNavigable = true;
}

void KTRelationship::releaseObjects()
{
    // Only the strings declared in this class are released here. The key is inherited, so it is
    // left to KTProperty, whose releaseObjects runs last.
    KTReleaseAndClear(_nameToSource);
    KTReleaseAndClear(_sourceClassname);
    KTReleaseAndClear(_destinationClassname);
    KTProperty::releaseObjects();
}

static KTRelationship* createNamed(KTString* name, KTString* destinationClassname, KTCardinality destination)
{
    // The new object's own reference is handed to the autorelease pool at once, so callers that
    // keep the relationship must retain it. The source side keeps its defaults: no names and a
    // cardinality of 0 to 1.
    KTRelationship* relationship = KTNewObject<KTRelationship>();
    relationship->autorelease();
    relationship->setNameToDestination(name);
    relationship->setDestinationClassname(destinationClassname);
    relationship->setDestinationCardinality(destination);
    return relationship;
}

KTRelationship* KTRelationship::createNamedToOneRelationshipToClassWithName(KTString* name, KTString* destinationClassname)
{
    // A maximum of 1 makes isToMany() answer false; the minimum of 0 lets the destination be
    // absent.
    return createNamed(name, destinationClassname, KTCardinality{0, 1});
}

KTRelationship* KTRelationship::createNamedToManyRelationshipToClassWithName(KTString* name, KTString* destinationClassname)
{
    // kKTCardinalityAny is an ordinary large number, so the test "maximum > 1" in isToMany()
    // covers it without a special case.
    return createNamed(name, destinationClassname, KTCardinality{0, kKTCardinalityAny});
}

// Nil for a name made only of capitals.
static KTString* keyForClassname(KTString* classname, bool toMany)
{
    KTAssert(classname);
    const char* text = classname->getCString();
    const char* rest = text;
    // For "QVTrack" the scan stops at index 3, the "r"; the step back below lands on the "T", and
    // the key becomes "track".
    while (*rest >= 'A' && *rest <= 'Z')
        ++rest;
    // An empty name ends here too, since the scan stops on the terminator at once.
    if (!*rest)
        return nullptr;
    // The first lower-case letter keeps the capital before it ("KTList" gives "list").
    if (rest > text)
        --rest;
    // A name that starts with a lower-case letter never stepped back, so its first character is
    // kept as it is: "track" stays "track".
    char first = rest[0];
    if (first >= 'A' && first <= 'Z')
        first = char(first - 'A' + 'a');
    // The to-many form appends a bare "s" whatever the word: "QVEntry" gives "entrys". A different
    // plural has to be passed to the named factory.
    return KTString::createWithFormat("%c%s%s", first, rest + 1, toMany ? "s" : "");
}

KTRelationship* KTRelationship::createToOneRelationshipToClassWithName(KTString* destinationClassname)
{
    // A name such as "URL" yields a nil key; the relationship is still created, with its
    // destination class name set and no key.
    return createNamedToOneRelationshipToClassWithName(keyForClassname(destinationClassname, false), destinationClassname);
}

KTRelationship* KTRelationship::createToManyRelationshipToClassWithName(KTString* destinationClassname)
{
    return createNamedToManyRelationshipToClassWithName(keyForClassname(destinationClassname, true), destinationClassname);
}

//==============================================================================
// Named cardinalities

namespace {
// Pairs a title with its range. The position of a row is also its title index, so reordering the
// rows changes what a stored index means.
struct NamedCardinality {
    const char* title;
    KTCardinality cardinality;
};
constexpr NamedCardinality kNamedCardinalities[] = {
    {"0..1", {0, 1}}, {"0..n", {0, kKTCardinalityAny}}, {"1", {1, 1}}, {"1..n", {1, kKTCardinalityAny}},
};
// Must equal the number of rows above: the index lookups stop at this count, while the title list
// is built from the rows themselves.
constexpr int kNamedCardinalityCount = 4;
// Built on first use and kept from then on; it holds the titles in row order.
KTList* gCardinalityTitles = nullptr;

bool isSame(KTCardinality a, KTCardinality b) { return a.minimum == b.minimum && a.maximum == b.maximum; }
} // namespace

KTList* KTRelationship::getCardinalityTitles()
{
    // The same list is handed to every caller, so it must not be changed: getCardinalityForTitle()
    // and getTitleForCardinality() rely on its positions matching the table. The unguarded
    // first-use check also means that first calls must not race.
    if (!gCardinalityTitles) {
        gCardinalityTitles = KTNewObject<KTList>();
        for (const NamedCardinality& named : kNamedCardinalities)
            gCardinalityTitles->addObject(KTString::createStaticWithConstCString(named.title));
    }
    return gCardinalityTitles;
}

KTCardinality KTRelationship::getCardinalityForTitleIndex(int index)
{
    // The range check comes before the table access, so -1 or 4 gives 0, 0 and reads nothing
    // outside the table.
    return index >= 0 && index < kNamedCardinalityCount ? kNamedCardinalities[index].cardinality : KTCardinality{0, 0};
}

KTCardinality KTRelationship::getCardinalityForTitle(KTString* title)
{
    // A nil title is turned into index -1, which the range check above maps to 0, 0. A known title
    // such as "1..n" is found at index 3 and gives 1 to any.
    return getCardinalityForTitleIndex(title ? getCardinalityTitles()->getIndexOfObject(title) : -1);
}

KTString* KTRelationship::getTitleForCardinality(KTCardinality cardinality)
{
    // Both ends must match exactly: 1 to any gives "1..n", but 2 to 5 has no row and gives nil.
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
    // Index 0 is also the proper answer for 0 to 1, so a caller that must tell an unnamed range
    // apart should test getTitleForCardinality() for nil instead.
    return 0;
}

KTRelationship* KTRelationship::createWithRelationship(KTRelationship* other)
{
    KTAssert(other);
    // The helper carries over the key and the destination side; the source side and flags follow.
    // The owner is not carried over here, so the inverse and destination lookups depend on the
    // copy being given an owner of its own.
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
    // The key is replaced before the cache is emptied, so a lookup that refills the cache already
    // sees the new name. Without the second step, the owner could go on answering by the old key.
    KTAssign(_key, name);
    if (_ownerClassDescription)
        _ownerClassDescription->invalidateRelationshipCache();
}

KTClassDescription* KTRelationship::getDestinationClassDescription()
{
    // The owner resolves the class, since the relationship itself holds only a class name.
    return _ownerClassDescription ? _ownerClassDescription->getDestinationClassDescriptionForRelationship(this) : nullptr;
}

KTRelationship* KTRelationship::getInverseRelationship()
{
    // The lookup goes by key, not by object, so it depends on the key being current in the owner's
    // cache.
    return _ownerClassDescription ? _ownerClassDescription->getInverseRelationshipForKey(_key) : nullptr;
}

KTString* KTRelationship::getInverseRelationshipKey()
{
    KTRelationship* inverse = getInverseRelationship();
    return inverse ? inverse->getKey() : nullptr;
}

KTList* KTRelationship::getPossibleInverseRelationshipKeys()
{
    // The list exists before any early return, so callers get an empty list and never nil.
    KTList* keys = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    KTClassDescription* destination = getDestinationClassDescription();
    if (!_ownerClassDescription || !destination)
        return keys;
    KTList* back = destination->getAllRelationshipsToClassDescription(_ownerClassDescription);
    // A nil result from the destination is treated like an empty one.
    for (int i = 0; back && i < back->getCount(); ++i)
        keys->addObject(static_cast<KTRelationship*>(back->getObjectAtIndex(i))->getKey());
    return keys;
}

//==============================================================================
// Undoable edits

void KTRelationship::_editNameToSource(KTString* name)
{
    // The old value must be registered before the setter replaces it. The inverse names this same
    // method, so running it registers the opposite change in turn, which is what makes a redo
    // possible.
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
    // Only the class name is put back by the inverse; the key is left alone, even where it was
    // once derived from that name.
    registerInverseMethodCall("_editDestinationClassname", "v@", _destinationClassname);
    setDestinationClassname(name);
}

void KTRelationship::_editNameToDestination(KTString* name)
{
    // A copy: the old key object is released by the rename below.
    KTString* old = _key ? KTString::createWithString(_key) : nullptr;
    // The saved text is nil when there was no key, and undoing then sets the key back to nil.
    registerInverseMethodCall("_editNameToDestination", "v@", old);
    setNameToDestination(name);
    // The model is told after the rename, so it finds the relationship under its new key and still
    // gets the old one to look for. A relationship without an owner, or whose owner has no model,
    // is renamed silently.
    if (_ownerClassDescription && _ownerClassDescription->getClassModel())
        _ownerClassDescription->getClassModel()->relationshipNameDidEditFromTo(this, old, name);
}

void KTRelationship::_editSourceCardinality(KTCardinality cardinality)
{
    // The "C" in the signature is the type code that KTMemberTypeCode gives KTCardinality. The
    // struct travels by value, so both counts are restored together.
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
    // The flag is passed as an int because a bool is widened to int in a variable argument list
    // anyway; "c" is the code used for such flags here.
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
    // Object members are registered with a macro of their own, apart from the plain values. The
    // key is not listed, since it is not a member of this class.
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTRelationship, _nameToSource);
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTRelationship, _sourceClassname);
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTRelationship, _destinationClassname);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _sourceCardinality);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _destinationCardinality);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _isSourceNavigable);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _isDestinationNavigable);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _sourceOwnsDestination);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _destinationOwnsSource);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _sourceRetainsDestination);
    KT_ATTRIBUTE_MEMBER(d, KTRelationship, _isDestinationListOrdered);
}

// "setNameToDestination" goes through its setter, which clears the cached
// inverse; the other setters store directly.
KT_IMPLEMENT_METHOD_TABLE(KTRelationship, KTProperty,
    KT_GETTER(KTRelationship, "getNameToSource", "KTString *", getNameToSource),
    KT_GETTER(KTRelationship, "getSourceClassname", "KTString *", getSourceClassname),
    KT_GETTER(KTRelationship, "getDestinationClassname", "KTString *", getDestinationClassname),
    KT_GETTER(KTRelationship, "getNameToDestination", "KTString *", getNameToDestination),
    KT_SETTER(KTRelationship, "setNameToDestination", "KTString *", setNameToDestination),
    KT_SETTER(KTRelationship, "setNameToSource", "KTString *", setNameToSource),
    KT_SETTER(KTRelationship, "setSourceClassname", "KTString *", setSourceClassname),
    KT_SETTER(KTRelationship, "setDestinationClassname", "KTString *", setDestinationClassname),
    KT_SETTER(KTRelationship, "setSourceCardinality", "KTCardinality", setSourceCardinality),
    KT_SETTER(KTRelationship, "setDestinationCardinality", "KTCardinality", setDestinationCardinality),
    KT_HIDDEN_SETTER(KTRelationship, "_editNameToSource", "KTString *", _editNameToSource),
    KT_HIDDEN_SETTER(KTRelationship, "_editSourceClassname", "KTString *", _editSourceClassname),
    KT_HIDDEN_SETTER(KTRelationship, "_editNameToDestination", "KTString *", _editNameToDestination),
    KT_HIDDEN_SETTER(KTRelationship, "_editDestinationClassname", "KTString *", _editDestinationClassname),
    KT_HIDDEN_SETTER(KTRelationship, "_editSourceCardinality", "KTCardinality", _editSourceCardinality),
    KT_HIDDEN_SETTER(KTRelationship, "_editDestinationCardinality", "KTCardinality", _editDestinationCardinality),
    KT_HIDDEN_SETTER(KTRelationship, "_editSourceOwnsDestination", "bool", _editSourceOwnsDestination),
    KT_HIDDEN_SETTER(KTRelationship, "_editSourceRetainsDestination", "bool", _editSourceRetainsDestination),
    KT_HIDDEN_SETTER(KTRelationship, "_editIsDestinationListOrdered", "bool", _editIsDestinationListOrdered),
    KT_HIDDEN_GETTER(KTRelationship, "getPossibleInverseRelationshipKeys", "KTList *", getPossibleInverseRelationshipKeys),
    KT_HIDDEN_GETTER(KTRelationship, "getDestinationClassDescription", "KTClassDescription *", getDestinationClassDescription))
