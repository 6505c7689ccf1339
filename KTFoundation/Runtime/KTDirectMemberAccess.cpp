// Direct member access: KTObject reads and writes the member variables a
// class registered in its class description, converting between a member's
// C type and its object form. Key-value coding falls back to it when no
// accessor method answers a key. Writes call the change hooks first and
// register their inverse calls for undo as the class's policy says; the same
// member table drives direct coding.
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <cstring>

namespace {

// Reduces an attribute's C type to its first character, the code that the switches below branch
// on. A missing or empty C type gives 0, which matches no case, so such a member can be neither
// read nor written directly.
char typeCodeOf(KTAttribute* attribute)
{
    KTAssert(attribute->getType());
    KTString* cType = attribute->getType()->getCType();
    return cType && cType->getLength() > 0 ? cType->getCharAtIndex(0) : 0;
}

// Never returns, so a caller can use the member record and the property after its test without
// checking them again. A nil value or key still gives a readable message.
[[noreturn]] void raiseCannotSet(KTObject* value, KTString* key)
{
    KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot set value %s for key %s directly.",
        value ? value->getObjectDescription()->getCString() : "NULL", key ? key->getCString() : "");
}

[[noreturn]] void raiseCannotGet(KTString* key)
{
    KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot get stored value for key %s directly",
        key ? key->getCString() : "");
}

// Only these four spellings count as true. Any other text, "1" for example, stores false in a
// boolean member and raises nothing.
bool isTrueText(KTString* text)
{
    for (const char* yes : {"YES", "Yes", "yes", "true"})
        if (text->isEqualToCString(yes))
            return true;
    return false;
}

// Members are addressed by byte offset, so the bytes are copied and not assigned through a cast
// pointer. T alone decides how many bytes are written: it must have the width of the member, or
// the write runs into its neighbour. That is why the callers cast to uint8_t, int16_t or int32_t
// first.
template <class T>
void store(void* member, T value) { std::memcpy(member, &value, sizeof(T)); }

// The counterpart of store, with the same demand on T: its size must be that of the member, and it
// must be a type that can be copied byte by byte.
template <class T>
T load(const void* member)
{
    T value;
    std::memcpy(&value, member, sizeof(T));
    return value;
}

// Fetches the list object held in the member itself, not a copy, so inserting into it or removing
// from it changes the relationship. A key without member or property raises in the read.
KTList* listForRelationship(KTObject* object, KTString* key)
{
    auto* list = static_cast<KTList*>(object->_getValueForKeyDirectly(key));
    KTAssert(list->isKindOfClassWithName((KTString::createStaticWithConstCString("KTList"))));
    return list;
}

// The object form in which the old value of an attribute is registered for
// undo; nil for the geometry codes, which register nothing.
KTObject* undoFormOfMember(char code, const void* member)
{
    switch (code) {
    case '@': return load<KTObject*>(member);
    // A boolean is read as a byte and compared with 0, because loading a byte other than 0 or 1 as
    // a bool would be undefined.
    case 'b': return KTNumber::createWithBoolValue(load<uint8_t>(member) != 0);
    case 'c': return KTNumber::createWithIntValue(load<char>(member));
    case 'i': return KTNumber::createWithIntValue(load<int32_t>(member));
    case 's': return KTNumber::createWithIntValue(load<int16_t>(member));
    case 'd': return KTNumber::createWithDoubleValue(load<double>(member));
    case 'f': return KTNumber::createWithFloatValue(load<float>(member));
    default: return nullptr;
    }
}

bool registersInverse(char code)
{
    // strchr also finds the terminating zero of its string, so code 0 would pass as a match
    // without the second test. The codes listed here must stay the same as the cases of
    // undoFormOfMember.
    return std::strchr("@bcidfs", code) != nullptr && code != 0;
}

// The inverse side of key's relationship, when it has one.
KTRelationship* inverseOf(KTObject* object, KTString* key, KTString** inverseKey)
{
    // Needs both a name for the way back and a relationship found under it. inverseKey is written
    // only when an inverse is returned, so callers set it to nil beforehand and use it only
    // together with the result.
    KTRelationship* relationship = object->getClassDescription()->getRelationshipForKey(key);
    if (!relationship || !relationship->getNameToSource())
        return nullptr;
    KTRelationship* inverse = relationship->getInverseRelationship();
    if (inverse)
        *inverseKey = relationship->getNameToSource();
    return inverse;
}

// Makes destination point back at source. The false flag ends the exchange: the destination
// changes its own side and does not link source in turn, which would otherwise go back and forth
// without end.
void linkInverse(KTObject* destination, KTObject* source, KTRelationship* inverse, KTString* inverseKey)
{
    if (inverse->isToMany())
        destination->_addObjectToRelationshipWithKeyDirectly(source, inverseKey, false);
    else
        destination->_setValueForKeyDirectly(source, inverseKey, false);
}

// Undoes linkInverse: a to-many inverse loses source from its list, a to-one inverse becomes nil
// whatever it held. Here too false keeps the destination from calling back.
void unlinkInverse(KTObject* destination, KTObject* source, KTRelationship* inverse, KTString* inverseKey)
{
    if (inverse->isToMany())
        destination->_removeObjectFromRelationshipWithKeyDirectly(source, inverseKey, false);
    else
        destination->_setValueForKeyDirectly(nullptr, inverseKey, false);
}

} // namespace

//==============================================================================
// Policy

bool KTObject::_isDirectMemberVariableAccessAllowed()
{
    // Direct access depends on the class having listed member variables at registration; without a
    // member table there are no offsets to work with.
    KTClassDescription* description = getClassDescription();
    return description && description->hasRegisteredMemberVariables();
}

// The forms that take a key ignore it here and pass on the answer of the form without one, so one
// answer holds for the whole class unless a key is treated separately.
bool KTObject::_isDirectMemberVariableAccessAllowed(KTString*) { return _isDirectMemberVariableAccessAllowed(); }
bool KTObject::_isDirectMemberVariablePostingChanges() { return true; }
bool KTObject::_isDirectMemberVariablePostingChanges(KTString*) { return _isDirectMemberVariablePostingChanges(); }
// Undo is off by default: direct writes register inverse calls only where a class answers true.
// Change hooks, by contrast, are on by default.
bool KTObject::_isDirectMemberVariableAccessRegisteringInverseMethodCalls() { return false; }
bool KTObject::_isDirectMemberVariableAccessRegisteringInverseMethodCalls(KTString*)
{
    return _isDirectMemberVariableAccessRegisteringInverseMethodCalls();
}
bool KTObject::_isDirectCodingEnabled() { return _isDirectMemberVariableAccessAllowed(); }

//==============================================================================
// Reads

KTObject* KTObject::_getValueForKeyDirectly(KTString* key)
{
    // An attribute takes precedence over a relationship of the same key. A key needs both a member
    // record and a property: the record gives the place, the property tells how to interpret the
    // bytes. For key "title" the member is named "_title".
    KTClassDescription* description = getClassDescription();
    KTMemberVariableInfo* info = description->getMemberVariableInfoForKey(key);
    KTAttribute* attribute = description->getAttributeForKey(key);
    KTRelationship* relationship = attribute ? nullptr : description->getRelationshipForKey(key);
    if (!info || (!attribute && !relationship))
        raiseCannotGet(key);
    return _getValueForMemberVariableDirectly(info, attribute, relationship);
}

KTObject* KTObject::_getValueForMemberVariableDirectly(KTMemberVariableInfo* info, KTAttribute* attribute, KTRelationship* relationship)
{
    KTAssert(info);
    // The offset counts bytes from the start of the object, hence the cast to a char pointer
    // before adding.
    const char* member = reinterpret_cast<const char*>(this) + info->offset;
    if (attribute) {
        switch (typeCodeOf(attribute)) {
        // An object member is handed out as it is, without a retain here; the other codes create a
        // new boxed copy, so changing the result does not touch the member.
        case '@': return load<KTObject*>(member);
        case 'C': return KTValue::createWithRange(load<KTRange>(member));
        case 'P': return KTValue::createWithPoint(load<_KTPoint>(member));
        case 'R': return KTValue::createWithRect(load<_KTRect>(member));
        case 'S': return KTValue::createWithSize(load<_KTSize>(member));
        case 'b': return KTNumber::createWithBoolValue(load<uint8_t>(member) != 0);
        case 'c': return KTNumber::createWithIntValue(load<char>(member));
        case 'i': return KTNumber::createWithIntValue(load<int32_t>(member));
        case 's': return KTNumber::createWithIntValue(load<int16_t>(member));
        case 'd': return KTNumber::createWithDoubleValue(load<double>(member));
        case 'f': return KTNumber::createWithFloatValue(load<float>(member));
        default: raiseCannotGet(attribute->getKey());
        }
    }
    // A to-one relationship (maximum 1) and a to-many one (above 1) are both stored as a single
    // object pointer, to the destination or to its list. One load therefore serves both, and a
    // maximum below 1 raises.
    if (relationship && relationship->getDestinationCardinality().maximum >= 1)
        return load<KTObject*>(member);
    raiseCannotGet(relationship ? relationship->getKey() : nullptr);
}

KTObject* KTObject::_getValueForKeyPathDirectly(KTString* path)
{
    KTAssert(path);
    // Only a path without a dot is read directly. For "a.b.c" the container comes from "a.b"
    // through getValueForKeyPath, and "c" is then read from it by getValueForKey, so accessor
    // methods can take part.
    if (path->getIndexOfChar('.') < 0)
        return _getValueForKeyDirectly(path);
    // Works on a separate list because the last key is removed from it below.
    KTList* keys = KTList::createWithList(path->getComponentsSeparatedByString(KTSTR(".")));
    auto* last = static_cast<KTString*>(keys->getLastObject());
    keys->removeLastObject();
    KTObject* container = getValueForKeyPath(KTString::createWithComponentsJoinedByString(keys, KTSTR(".")));
    // A path through nil has no container to read from: a failed assertion,
    // as the class test below would raise for it.
    KTAssert(container);
    if (container->isKindOfClassWithName(KTSTR("KTList")))
        return container->getValueForKeyFromList(last, static_cast<KTList*>(container));
    return container->getValueForKey(last);
}

//==============================================================================
// Writes

void KTObject::_setValueForKeyDirectly(KTObject* value, KTString* key, char inverseFlag)
{
    // The hook runs before any test, so it sees failed writes too.
    if (_isDirectMemberVariablePostingChanges(key))
        willSetValueForKey(value, key);
    KTClassDescription* description = getClassDescription();
    KTMemberVariableInfo* info = description->getMemberVariableInfoForKey(key);
    KTAttribute* attribute = description->getAttributeForKey(key);
    KTRelationship* relationship = attribute ? nullptr : description->getRelationshipForKey(key);
    // Past this test the record exists and exactly one of attribute and relationship is set, which
    // the rest of the method relies on.
    if (!info || (!attribute && !relationship))
        raiseCannotSet(value, key);
    char* member = reinterpret_cast<char*>(this) + info->offset;

    if (attribute) {
        const char code = typeCodeOf(attribute);
        // Registered only once the value is known to convert, so a refused
        // write leaves no inverse call behind.
        auto registerInverse = [&] {
            // Must run before the store, since it boxes what the member holds at that moment.
            // Called afterwards it would register the new value, and undo would change nothing.
            if (registersInverse(code) && _isDirectMemberVariableAccessRegisteringInverseMethodCalls(key))
                registerInverseMethodCall("_setValueForKeyDirectly", "v@@b", undoFormOfMember(code, member), key, int(inverseFlag));
        };
        if (code == '@') {
            registerInverse();
            // The new object is retained before the old one is released: if both are the same
            // object, releasing first could destroy it. The store comes before the release too, so
            // code run by the old object's destruction finds the new value in the member.
            if (value)
                value->retain();
            KTObject* old = load<KTObject*>(member);
            store(member, value);
            if (old)
                old->release();
            return;
        }
        // Nil is a valid value only for object members, handled above. A scalar or a structure has
        // no form for it, so the write is refused and the member keeps its value.
        if (!value)
            raiseCannotSet(value, key);
        const bool isNumber = value->isMemberOfClassWithName(KTSTR("KTNumber"));
        const bool isString = value->isMemberOfClassWithName(KTSTR("KTString"));
        const bool isValue = value->isMemberOfClassWithName(KTSTR("KTValue"));
        // Cast only after the class test has said what the value is.
        auto number = [&] { return static_cast<KTNumber*>(value); };
        auto string = [&] { return static_cast<KTString*>(value); };
        auto boxed = [&] { return static_cast<KTValue*>(value); };
        switch (code) {
        case 'C':
            // The comma runs registerInverse first and the store second, the order that undo
            // depends on. Every conversion below has this form; a value whose class does not suit
            // the code leaves the switch and raises at the end.
            if (isString) return registerInverse(), store(member, KTRangeWithString(string()));
            if (isValue) return registerInverse(), store(member, boxed()->getRange());
            break;
        case 'P':
            if (isString) return registerInverse(), store(member, KTPointWithString(string()));
            if (isValue) return registerInverse(), store(member, boxed()->getPoint());
            break;
        case 'R':
            if (isString) return registerInverse(), store(member, KTRectWithString(string()));
            if (isValue) return registerInverse(), store(member, boxed()->getRect());
            break;
        case 'S':
            if (isString) return registerInverse(), store(member, KTSizeWithString(string()));
            if (isValue) return registerInverse(), store(member, boxed()->getSize());
            break;
        case 'b':
            if (isNumber) return registerInverse(), store(member, uint8_t(number()->getBoolValue() ? 1 : 0));
            if (isString) return registerInverse(), store(member, uint8_t(isTrueText(string()) ? 1 : 0));
            break;
        case 'c':
            // The conversion keeps only the low byte: the number 300 is stored as 300 - 256 = 44.
            if (isNumber) return registerInverse(), store(member, char(number()->getIntValue()));
            if (isString) return registerInverse(), store(member, char(_KTIntValueOfString(string())));
            break;
        case 'd':
            if (isNumber) return registerInverse(), store(member, number()->getDoubleValue());
            if (isString) return registerInverse(), store(member, double(_KTFloatValueOfString(string())));
            break;
        case 'f':
            if (isNumber) return registerInverse(), store(member, number()->getFloatValue());
            if (isString) return registerInverse(), store(member, _KTFloatValueOfString(string()));
            break;
        case 'i':
            if (isNumber) return registerInverse(), store(member, int32_t(number()->getIntValue()));
            if (isString) return registerInverse(), store(member, int32_t(_KTIntValueOfString(string())));
            break;
        case 's':
            // Likewise cut to 16 bits: 70000 becomes 70000 - 65536 = 4464.
            if (isNumber) return registerInverse(), store(member, int16_t(number()->getIntValue()));
            if (isString) return registerInverse(), store(member, int16_t(_KTIntValueOfString(string())));
            break;
        default: break;
        }
        // Reached for an unknown type code or for a value of an unsuitable class. No inverse call
        // has been registered and the member is unchanged.
        raiseCannotSet(value, key);
    }

    // From here on the key names a relationship. The maximum selects the storage: 1 holds the
    // destination itself, more than 1 holds a list.
    const int32_t maximum = relationship->getDestinationCardinality().maximum;
    if (maximum < 1)
        raiseCannotSet(value, key);
    // Looked up only when the caller wants both sides maintained. If A sets its destination to B
    // with the flag, B is updated through linkInverse with false and leaves A alone.
    KTString* inverseKey = nullptr;
    KTRelationship* inverse = inverseFlag ? inverseOf(this, key, &inverseKey) : nullptr;
    KTObject* old = load<KTObject*>(member);
    // The whole list is replaced. The member retains its list whatever sourceRetainsDestination
    // says, and the retain again precedes the release, so storing the same list twice is harmless
    // to its count.
    if (maximum > 1) {
        if (value) {
            KTAssert(value->isKindOfClassWithName(KTSTR("KTList")));
            value->retain();
        }
        store(member, value);
        if (old)
            old->release();
        // The members of the new list are linked only after it has been stored, so a hook that
        // reads this relationship already sees them.
        if (inverse && value) {
            auto* list = static_cast<KTList*>(value);
            for (int i = 0; i < list->getCount(); ++i)
                linkInverse(list->getObjectAtIndex(i), this, inverse, inverseKey);
        }
        return;
    }
    // Setting the destination it already has changes nothing: unlinking it
    // first would move this object to the end of the destination's list, and
    // the removal could release the list's last hold on this very object.
    if (old == value)
        return;
    // The previous destination lets go of this object before the new one is linked, so this object
    // does not stay listed on two sides.
    if (inverse && old)
        unlinkInverse(old, this, inverse, inverseKey);
    // A relationship that does not retain leaves both reference counts alone; retaining on one
    // side and skipping the release on the other would unbalance them, so a single answer governs
    // both.
    const bool retains = relationship->sourceRetainsDestination();
    if (retains && value)
        value->retain();
    // Read again, because unlinking ran code on the old destination, its change hook included,
    // that may have altered this member. The object released must be the one actually replaced.
    old = load<KTObject*>(member);
    store(member, value);
    if (retains && old)
        old->release();
    // Linked last, when the member already holds the value, so code run by the destination sees
    // this side complete.
    if (inverse && value)
        linkInverse(value, this, inverse, inverseKey);
}

//==============================================================================
// To-many relationships

void KTObject::_insertObjectIntoRelationshipWithKeyAtIndexDirectly(KTObject* object, KTString* key, int index, char inverseFlag)
{
    // A list that is still a fault is left untouched: the method returns before the hook, the undo
    // registration and the inverse link.
    KTList* list = listForRelationship(this, key);
    if (list->isFault())
        return;
    if (_isDirectMemberVariablePostingChanges(key))
        willInsertObjectIntoRelationshipWithKeyAtIndex(object, key, index);
    // The inverse of an insertion is the removal of the same object. The flag travels with it, so
    // undo also clears the other side. The side reached through linkInverse passes false and
    // registers nothing, which keeps one change from being undone twice.
    if (inverseFlag && _isDirectMemberVariableAccessRegisteringInverseMethodCalls(key))
        registerInverseMethodCall("_removeObjectFromRelationshipWithKeyDirectly", "v@@c", object, key, int(inverseFlag));
    list->insertObjectAtIndex(object, index);
    KTString* inverseKey = nullptr;
    if (KTRelationship* inverse = inverseFlag ? inverseOf(this, key, &inverseKey) : nullptr)
        linkInverse(object, this, inverse, inverseKey);
}

void KTObject::_addObjectToRelationshipWithKeyDirectly(KTObject* object, KTString* key, char inverseFlag)
{
    // An addition announces itself here and then again as an insertion in the method called below,
    // so an observer of both hooks hears of it twice. This hook runs even when the list is a
    // fault.
    if (_isDirectMemberVariablePostingChanges(key))
        willAddObjectToRelationshipWithKey(object, key);
    KTList* list = listForRelationship(this, key);
    if (list->isFault())
        return;
    // The index equals the count, which appends: with three members the new one goes to index 3.
    // Undo and the inverse link are left to the insertion.
    _insertObjectIntoRelationshipWithKeyAtIndexDirectly(object, key, list->getCount(), inverseFlag);
}

void KTObject::_removeObjectFromRelationshipWithKeyDirectly(KTObject* object, KTString* key, char inverseFlag)
{
    KTList* list = listForRelationship(this, key);
    if (list->isFault())
        return;
    if (_isDirectMemberVariablePostingChanges(key))
        willRemoveObjectFromRelationshipWithKey(object, key);
    // The index is taken while the object is still in the list. An object removed from index 2 is
    // put back at index 2 by undo, not at the end.
    if (inverseFlag && _isDirectMemberVariableAccessRegisteringInverseMethodCalls(key))
        registerInverseMethodCall("_insertObjectIntoRelationshipWithKeyAtIndexDirectly", "v@@ic", object, key,
            list->getIndexOfObject(object), int(inverseFlag));
    KTString* inverseKey = nullptr;
    // The other side is unlinked while the list still holds the object; after the removal, that
    // hold may be gone and the object with it.
    if (KTRelationship* inverse = inverseFlag ? inverseOf(this, key, &inverseKey) : nullptr)
        unlinkInverse(object, this, inverse, inverseKey);
    if (list->containsObject(object))
        list->removeObject(object);
}

//==============================================================================
// Scalars

void KTObject::_setScalarForKeyDirectly(void* value, const char* type, KTString* key)
{
    KTAssert(value);
    KTAssert(type);
    KTClassDescription* description = getClassDescription();
    KTAttribute* attribute = description->getAttributeForKey(key);
    KTMemberVariableInfo* info = description->getMemberVariableInfoForKey(key);
    // The C type must match the caller's type as a whole string, not just in its first character.
    // An unknown key, an attribute without a type and a mismatch all end in the same exception.
    KTString* cType = attribute && attribute->getType() ? attribute->getType()->getCType() : nullptr;
    if (!info || !cType || !cType->isEqualToCString(type))
        KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "Cannot set scalar for key %s directly. Type mismatch.",
            key ? key->getCString() : "");
    char* member = reinterpret_cast<char*>(this) + info->offset;
    // The old bytes are boxed before the copy below overwrites them.
    if (_isDirectMemberVariableAccessRegisteringInverseMethodCalls(key))
        registerInverseMethodCall("_setValueForKeyDirectly", "v@@b", KTValue::createWithCTypeCharAndBytes(type[0], member), key, 0);
    // The length comes from the declared C type, so value must point to at least that many
    // readable bytes.
    std::memcpy(member, value, size_t(KTValue::getSizeOfCType(cType)));
}

void* KTObject::_getScalarForKeyDirectly(const char*, KTString* key)
{
    // Answers the address inside the object, not a copy. It is valid only as long as the object
    // lives, and a write through it calls no hook and registers no undo.
    KTMemberVariableInfo* info = getClassDescription()->getMemberVariableInfoForKey(key);
    if (!info)
        raiseCannotGet(key);
    return reinterpret_cast<char*>(this) + info->offset;
}

//==============================================================================
// Direct coding

namespace {

// Whether a decoded value fits the relationship: an object of its destination
// class, or for a to-many relationship a list of such objects. A destination
// that names no registered class (an interface) takes any object.
bool fitsRelationship(KTObject* value, KTRelationship* relationship)
{
    // Without a destination name, or with one that the registry does not know, checked is false
    // and every object fits. Nil fits as well, so gaps in a list are no reason to refuse it.
    KTString* destination = relationship->getDestinationClassname();
    const bool checked = destination && KTClassDescription::getRegisteredClassDescriptionWithName(destination);
    auto fits = [&](KTObject* object) { return !checked || !object || object->isKindOfClassWithName(destination); };
    if (!relationship->isToMany())
        return fits(value);
    // Here value must not be nil; the caller tests that first. A set is accepted by its own class
    // alone, without a look at its members.
    if (!value->isKindOfClassWithName(KTSTR("KTList")))
        return value->isKindOfClassWithName(KTSTR("KTSet"));
    // A to-many relationship that names only its container (a chapter's
    // subitems, lines and chapters alike) takes members of any class.
    if (destination && (destination->isEqualToCString("KTList") || destination->isEqualToCString("KTSet")))
        return true;
    // One unsuitable member rejects the whole list: of three objects with one of a wrong class,
    // none is taken over.
    auto* list = static_cast<KTList*>(value);
    for (int i = 0; i < list->getCount(); ++i)
        if (!fits(list->getObjectAtIndex(i)))
            return false;
    return true;
}

} // namespace

void KTObject::_initWithCoderDirectly(KTCoder* coder)
{
    KTAssert(coder);
    KTClassDescription* description = getClassDescription();
    // The keys come from the class description, not from the archive, so additional entries in a
    // file are never asked for.
    KTList* keys = description->getAllPersistentKeys();
    const int count = keys ? keys->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        // A key the archive lacks is skipped and the member keeps its initial value, so an archive
        // written before a member was added still loads.
        if (!coder->hasObjectForKey(key))
            continue;
        KTObject* value = coder->decodeObjectForKey(key);
        // Archives come from files: a related object of another class than
        // the relationship names (the object itself, a format in a format's
        // place) reads as absent, so the member keeps what it had and no
        // object comes to hold itself by a member meant for something else.
        if (KTRelationship* relationship = description->getRelationshipForKey(key); relationship && value
            && !fitsRelationship(value, relationship))
            continue;
        // Runs the usual conversion and retain rules. With false only this member changes; linking
        // the other side as well could enter this object in a list that the archive also fills.
        _setValueForKeyDirectly(value, key, false);
    }
}

void KTObject::_encodeWithCoderDirectly(KTCoder* coder)
{
    KTAssert(coder);
    KTClassDescription* description = getClassDescription();
    // Attributes are written in full, relationships according to ownership. A key that is neither
    // is passed over, where a direct read would raise.
    KTList* keys = _getKeysToBeEncodedDirectly(coder);
    const int count = keys ? keys->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        if (description->getAttributeForKey(key)) {
            coder->encodeObjectForKey(_getValueForKeyDirectly(key), key);
        } else if (KTRelationship* relationship = description->getRelationshipForKey(key)) {
            // What the object does not own is archived elsewhere in the graph.
            if (relationship->sourceOwnsDestination())
                coder->encodeObjectForKey(_getValueForKeyDirectly(key), key);
            else
                coder->encodeObjectReferenceForKey(_getValueForKeyDirectly(key), key);
        }
    }
}

// The same keys that decoding goes through. A shorter list here is no problem for decoding, which
// skips what it does not find.
KTList* KTObject::_getKeysToBeEncodedDirectly(KTCoder*) { return getClassDescription()->getAllPersistentKeys(); }
