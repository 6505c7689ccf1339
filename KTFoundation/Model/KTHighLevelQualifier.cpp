/*
 * Lets a condition be stated as a key path, an operator and a list of global identifiers, and
 * turns it into a tree of plain qualifiers when one is needed. The chosen operators are kept as
 * identifier strings; getPrimitiveQualifier reads them and builds KTGlobalIDQualifier leaves,
 * joined by not, and, or. Evaluation, equality and the empty test of the high-level classes go
 * through that tree, so a changed setting counts from the next call and there is no cache to
 * invalidate. A nil tree means no condition and lets every object through.
 */
#include "KTFoundation/Model/KTHighLevelQualifier.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTHighLevelQualifier, KTQualifier, KTHighLevelQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTComponentQualifier, KTHighLevelQualifier, KTComponentQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGlobalIDsQualifier, KTComponentQualifier, KTGlobalIDsQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGlobalIDQualifier, KTQualifier, KTGlobalIDQualifier::setUpClassDescription)

KTObject* _KTNew_KTEditableQualifier() { return _KTNew_KTHighLevelQualifier(); }

namespace {

constexpr const char* kQualifierSourceName = "KTFoundation/KTHighLevelQualifier";

// A relationship the class answers through operations, not a member.
void addTransientRelationship(KTClassDescription* d, const char* key, const char* destination, bool toMany)
{
    KTString* name = KTString::createWithCString(key);
    KTString* classname = KTString::createStaticWithConstCString(destination);
    KTRelationship* relationship = toMany ? KTRelationship::createNamedToManyRelationshipToClassWithName(name, classname)
                                          : KTRelationship::createNamedToOneRelationshipToClassWithName(name, classname);
    // The value is worked out on request and has no storage of its own, so the relationship is
    // marked transient and neither owns nor retains what it leads to.
    relationship->setIsTransient(true);
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(false);
    d->addRelationship(relationship);
}

// Compares the identifier of the object, not the object itself. A nil object, or one without an
// identifier, never matches, even when globalID is nil; callers test for "not set" themselves.
bool isGlobalID(KTObject* value, KTGlobalID* globalID)
{
    KTGlobalID* own = value ? value->getGlobalID() : nullptr;
    return own && own->isEqualTo(globalID);
}

} // namespace

//==============================================================================
// KTHighLevelQualifier

void KTHighLevelQualifier::setUpClassDescription(KTClassDescription* d)
{
    // Only the two strings are described with a member offset. The operators are transient
    // relationships derived from them.
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTHighLevelQualifier, _keyPath), "_keyPath");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTHighLevelQualifier, _operatorIdentifier), "_operatorIdentifier");
    addTransientRelationship(d, "findOperator", "KTHighLevelQualifierOperator", false);
    addTransientRelationship(d, "supportedOperators", "KTHighLevelQualifierOperator", true);
}

void KTHighLevelQualifier::initObject()
{
    KTQualifier::initObject();
    // This reaches the subclass's list while the subclass's own initObject is still waiting for
    // this call to return, so an override of getSupportedOperators must not use fields that are
    // set up later. The first operator in the list becomes the default; a nil list leaves no
    // operator chosen.
    KTList* supported = getSupportedOperators();
    setFindOperator(supported ? static_cast<KTHighLevelQualifierOperator*>(supported->getFirstObject()) : nullptr);
}

void KTHighLevelQualifier::releaseObjects()
{
    KTReleaseAndClear(_keyPath);
    KTReleaseAndClear(_operatorIdentifier);
    KTQualifier::releaseObjects();
}

// Keeps the identifier only. getFindOperator looks the operator up again by that string, so nil
// here makes it answer nil later.
void KTHighLevelQualifier::setFindOperator(KTHighLevelQualifierOperator* findOperator)
{
    KTAssign(_operatorIdentifier, findOperator ? findOperator->getIdentifier() : nullptr);
}

KTHighLevelQualifierOperator* KTHighLevelQualifier::getFindOperator()
{
    return _operatorIdentifier ? KTHighLevelQualifierOperator::getOperatorForIdentifier(_operatorIdentifier) : nullptr;
}

// A subclass must override this: initObject calls it, so without an override setting up the object
// already raises.
KTList* KTHighLevelQualifier::getSupportedOperators() { KTNotImplemented("getSupportedOperators", kQualifierSourceName); }

bool KTHighLevelQualifier::isEmpty() { return getPrimitiveQualifier() == nullptr; }

bool KTHighLevelQualifier::evaluateWithObject(KTObject* object)
{
    KTQualifier* primitive = getPrimitiveQualifier();
    // Without a primitive there is nothing to fail, so an empty qualifier accepts each object, nil
    // included.
    return !primitive || primitive->evaluateWithObject(object);
}

// Two high-level qualifiers are equal when their primitives are, whatever settings led there. With
// a single identifier A and the same key path, one joined by "or" equals one joined by "and",
// since both reduce to the same leaf. Two distinct empty qualifiers are not equal, because there
// is no primitive to compare.
bool KTHighLevelQualifier::isEqualTo(KTObject* other)
{
    if (!other || !other->isKindOfClassWithName(KTSTR("KTHighLevelQualifier")))
        return false;
    if (other == this)
        return true;
    KTQualifier* mine = getPrimitiveQualifier();
    KTQualifier* theirs = static_cast<KTHighLevelQualifier*>(other)->getPrimitiveQualifier();
    return mine && theirs && mine->isEqualTo(theirs);
}

KTString* KTHighLevelQualifier::getObjectDescription()
{
    KTString* description = KTObject::getObjectDescription();
    return _keyPath ? KTString::createWithFormat("%@ %@", description, _keyPath) : description;
}

KT_IMPLEMENT_METHOD_TABLE(KTHighLevelQualifier, KTQualifier,
    KT_GETTER(KTHighLevelQualifier, "getSupportedOperators", "KTList *", getSupportedOperators),
    KT_GETTER(KTHighLevelQualifier, "getFindOperator", "KTHighLevelQualifierOperator *", getFindOperator),
    KT_SETTER(KTHighLevelQualifier, "setFindOperator", "KTHighLevelQualifierOperator *", setFindOperator))

//==============================================================================
// KTComponentQualifier

void KTComponentQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTComponentQualifier, _componentOperatorIdentifier),
        "_componentOperatorIdentifier");
    addTransientRelationship(d, "componentOperator", "KTComponentQualifierOperator", false);
}

void KTComponentQualifier::initObject()
{
    KTHighLevelQualifier::initObject();
    // Runs after the base class has chosen its find operator. The list of component operators is
    // used unchecked, so it must not be nil.
    setComponentOperator(static_cast<KTComponentQualifierOperator*>(KTComponentQualifierOperator::getOperators()->getFirstObject()));
}

void KTComponentQualifier::releaseObjects()
{
    KTReleaseAndClear(_componentOperatorIdentifier);
    KTHighLevelQualifier::releaseObjects();
}

void KTComponentQualifier::setComponentOperator(KTComponentQualifierOperator* componentOperator)
{
    KTAssign(_componentOperatorIdentifier, componentOperator ? componentOperator->getIdentifier() : nullptr);
}

KTComponentQualifierOperator* KTComponentQualifier::getComponentOperator()
{
    return _componentOperatorIdentifier ? KTComponentQualifierOperator::getOperatorForIdentifier(_componentOperatorIdentifier)
                                        : nullptr;
}

KT_IMPLEMENT_METHOD_TABLE(KTComponentQualifier, KTHighLevelQualifier,
    KT_GETTER(KTComponentQualifier, "getComponentOperator", "KTComponentQualifierOperator *", getComponentOperator),
    KT_SETTER(KTComponentQualifier, "setComponentOperator", "KTComponentQualifierOperator *", setComponentOperator))

//==============================================================================
// KTGlobalIDsQualifier

void KTGlobalIDsQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTGlobalIDsQualifier, _globalids), "_globalids", "KTGlobalID", true);
    addTransientRelationship(d, "objects", "KTObject", true);
}

void KTGlobalIDsQualifier::initObject()
{
    KTComponentQualifier::initObject();
    // The new list belongs to this object and is given up in releaseObjects. The methods below use
    // it without a nil check, so they may run only between those two calls.
    _globalids = KTNewObject<KTList>();
}

void KTGlobalIDsQualifier::releaseObjects()
{
    KTReleaseAndClear(_globalids);
    KTComponentQualifier::releaseObjects();
}

// Does not touch _globalids, which does not exist yet when the base class asks for the operators
// during initObject.
KTList* KTGlobalIDsQualifier::getSupportedOperators()
{
    return KTHighLevelQualifierOperator::getSupportedOperatorsForClassname(KTSTR("KTObject"));
}

void KTGlobalIDsQualifier::setGlobalids(KTList* globalids)
{
    // Clearing the list first would empty the argument too if both are the same list. Otherwise
    // the members are copied over, so later changes to the caller's list have no effect here; nil
    // leaves the qualifier without identifiers.
    if (globalids == _globalids)
        return;
    _globalids->removeAllObjects();
    if (globalids)
        _globalids->addObjectsFromList(globalids);
}

// Nil and identifiers already in the list are ignored, so adding A, B, A one by one leaves A, B.
void KTGlobalIDsQualifier::addGlobalid(KTGlobalID* globalid)
{
    if (globalid && !_globalids->containsObject(globalid))
        _globalids->addObject(globalid);
}

void KTGlobalIDsQualifier::addGlobalidsFromList(KTList* globalids)
{
    if (!globalids)
        return;
    // A copy: the qualifier's own list may be the one given.
    KTList* members = KTList::createWithList(globalids);
    for (int i = 0; i < members->getCount(); ++i)
        addGlobalid(static_cast<KTGlobalID*>(members->getObjectAtIndex(i)));
}

void KTGlobalIDsQualifier::removeGlobalid(KTGlobalID* globalid)
{
    if (globalid && _globalids->containsObject(globalid))
        _globalids->removeObject(globalid);
}

void KTGlobalIDsQualifier::removeGlobalidsFromList(KTList* globalids)
{
    if (!globalids)
        return;
    // Walking the own list while removing from it would skip every other member.
    KTList* members = KTList::createWithList(globalids);
    for (int i = 0; i < members->getCount(); ++i)
        removeGlobalid(static_cast<KTGlobalID*>(members->getObjectAtIndex(i)));
}

// The key path must be set once there is a leaf to build, as creating a leaf asserts it. "Not set"
// is handled first because it ignores the identifiers and works with an empty list.
KTQualifier* KTGlobalIDsQualifier::getPrimitiveQualifier()
{
    KTString* keyPath = getKeyPath();
    KTString* operatorIdentifier = getOperatorIdentifier();
    if (operatorIdentifier && operatorIdentifier->isEqualToCString("KTHighLevelQualifierOperatorNotSet"))
        return KTGlobalIDQualifier::createWithKeyAndGlobalID(keyPath, nullptr);
    const bool notEqual = operatorIdentifier && operatorIdentifier->isEqualToCString("KTHighLevelQualifierOperatorNotEqual");
    KTList* qualifiers = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _globalids->getCount(); ++i) {
        KTQualifier* leaf = KTGlobalIDQualifier::createWithKeyAndGlobalID(keyPath,
            static_cast<KTGlobalID*>(_globalids->getObjectAtIndex(i)));
        // Each leaf is negated before joining. For A and B, "not equal" becomes (not A and not B)
        // or not set; the component operator plays no part in it.
        qualifiers->addObject(notEqual ? KTNotQualifier::createWithQualifier(leaf) : leaf);
    }
    if (qualifiers->getCount() == 0)
        return nullptr;
    if (notEqual) {
        // Matches none of the identifiers, or is not set at all.
        return KTOrQualifier::createWithQualifiers(KTAndQualifier::createWithQualifierList(qualifiers),
            KTGlobalIDQualifier::createWithKeyAndGlobalID(keyPath, nullptr), nullptr);
    }
    // A single condition needs no joining, so this comes before the component operator is read and
    // works even when none is chosen.
    if (qualifiers->getCount() == 1)
        return static_cast<KTQualifier*>(qualifiers->getFirstObject());
    // The choice matters for to-many key paths. With identifiers A and B, a list holding A and C
    // passes "or" but fails "and"; a list holding A, B and C passes both.
    KTString* component = getComponentOperatorIdentifier();
    if (component && component->isEqualToCString("or"))
        return KTOrQualifier::createWithQualifierList(qualifiers);
    if (component && component->isEqualToCString("and"))
        return KTAndQualifier::createWithQualifierList(qualifiers);
    // With two or more identifiers and neither "or" nor "and" chosen there is no primitive, so
    // isEmpty answers true.
    return nullptr;
}

//==============================================================================
// KTGlobalIDQualifier

void KTGlobalIDQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTGlobalIDQualifier, _key), "_key");
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTGlobalIDQualifier, _globalID), "_globalID", "KTGlobalID", false);
}

void KTGlobalIDQualifier::releaseObjects()
{
    KTReleaseAndClear(_key);
    KTReleaseAndClear(_globalID);
    KTQualifier::releaseObjects();
}

void KTGlobalIDQualifier::setGlobalID(KTGlobalID* globalID) { KTAssign(_globalID, globalID); }

// The key is required; a nil identifier is valid and makes the qualifier test for "not set".
void KTGlobalIDQualifier::initWithKeyAndGlobalID(KTString* key, KTGlobalID* globalID)
{
    KTAssert(key);
    setGlobalID(globalID);
    setKey(key);
}

KTGlobalIDQualifier* KTGlobalIDQualifier::createWithKeyAndGlobalID(KTString* key, KTGlobalID* globalID)
{
    // The reference owns the new object until detach, so leaving early by an exception still
    // releases it. The caller gets an autoreleased object and must retain it to keep it.
    KTRef<KTGlobalIDQualifier> qualifier = KTRef<KTGlobalIDQualifier>::adopt(KTNewObject<KTGlobalIDQualifier>());
    qualifier->initWithKeyAndGlobalID(key, globalID);
    return static_cast<KTGlobalIDQualifier*>(qualifier.detach()->autorelease());
}

bool KTGlobalIDQualifier::evaluateWithObject(KTObject* object)
{
    // A nil object or key counts as a missing value, which matches only when no identifier is
    // asked for.
    KTObject* value = object && _key ? object->getValueForKeyPath(_key) : nullptr;
    const bool isList = value && value->isKindOfClassWithName(KTSTR("KTList"));
    // "Not set" covers both a missing value and an empty list, so to-one and to-many key paths
    // share this test.
    if (!_globalID)
        return !value || (isList && static_cast<KTList*>(value)->getCount() == 0);
    if (!value)
        return false;
    if (isList) {
        KTList* list = static_cast<KTList*>(value);
        // One matching member is enough: for a list of A and B, the identifier B passes at the
        // second step.
        for (int i = 0; i < list->getCount(); ++i)
            if (isGlobalID(list->getObjectAtIndex(i), _globalID))
                return true;
        return false;
    }
    return isGlobalID(value, _globalID);
}

bool KTGlobalIDQualifier::isEqualTo(KTObject* other)
{
    if (!other || !other->isKindOfClassWithName(KTSTR("KTGlobalIDQualifier")))
        return false;
    auto* qualifier = static_cast<KTGlobalIDQualifier*>(other);
    KTGlobalID* theirs = qualifier->getGlobalID();
    // Nil equals only nil, for the identifier here and for the key below, so a "not set" test
    // never equals a test for a real identifier.
    const bool sameIdentifier = _globalID ? (theirs && _globalID->isEqualTo(theirs)) : theirs == nullptr;
    const bool sameKey = _key ? (qualifier->_key && _key->isEqualTo(qualifier->_key)) : qualifier->_key == nullptr;
    return sameIdentifier && sameKey;
}

KTString* KTGlobalIDQualifier::getObjectDescription()
{
    return KTString::createWithFormat("%@ %@ %@", KTObject::getObjectDescription(), _key,
        _globalID ? _globalID->getObjectDescription() : KTSTR("null"));
}

// The identifier is held directly and there are no variables to fill in, so both arguments are
// ignored and the same object is returned, not a copy.
KTQualifier* KTGlobalIDQualifier::qualifierWithBindingsRequiresAllVariables(KTDictionary*, bool) { return this; }
void KTGlobalIDQualifier::addBindingsToDictionary(KTDictionary*) {}
void KTGlobalIDQualifier::addQualifierKeysToSet(KTSet*) {}
