// KTProperty and KTAttribute.
#include "KTFoundation/Model/KTProperty.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

// Describes the keys of a class as objects that can themselves be edited, archived and inspected.
// KTProperty holds the key and the flags common to all kinds of property, and KTAttribute adds a
// value type and a default formatter, using the inherited key as its name. The plain setters just
// store, while each _edit form first registers the inverse call and then stores. Encoding and
// decoding run base class first and must keep the same slot order. The setup functions register
// the members with the class description, and the method tables make the accessors callable by
// name.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTProperty, KTObject, KTProperty::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAttribute, KTProperty, KTAttribute::setUpClassDescription)

void KTProperty::releaseObjects()
{
    KTReleaseAndClear(_key);
    KTReleaseAndClear(_potentialValues);
    KTObject::releaseObjects();
}

void KTProperty::setKey(KTString* key)
{
    KTAssign(_key, key);
}

void KTProperty::_editKey(KTString* key)
{
    // Registration must come before the assignment, while _key still holds the old value: changing
    // "a" to "b" records _editKey("a"). Because the inverse names the editing form and not setKey,
    // replaying it registers an inverse in turn.
    registerInverseMethodCall("_editKey", "v@", _key);
    setKey(key);
}

void KTProperty::_editIsTransient(bool isTransient)
{
    // The arguments are variadic, where a bool travels as an int; the cast spells that out, and
    // the signature "vc" tells the receiver how to read it.
    registerInverseMethodCall("_editIsTransient", "vc", int(_isTransient));
    _isTransient = isTransient;
}

// Archives come from files: a slot of the wrong class reads as nil.
static KTObject* decodeObjectOfClass(KTCoder* coder, const char* classname)
{
    KTObject* object = coder->decodeObject();
    // The slot has been consumed by now even when its object is rejected, so the slots after it
    // still line up. The check admits subclasses too, and it is what makes the static_casts in the
    // callers valid.
    return object && object->isKindOfClassWithName(KTString::createStaticWithConstCString(classname)) ? object : nullptr;
}

void KTProperty::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // This level adds the key alone. The transient flag is written by KTAttribute, so another
    // subclass that needs it archived has to write it itself.
    coder->encodeObject(_key);
}

void KTProperty::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // A key slot of another class leaves _key nil, so code that uses a decoded property has to
    // allow for a missing key.
    KTAssign(_key, static_cast<KTString*>(decodeObjectOfClass(coder, "KTString")));
}

void KTProperty::setUpClassDescription(KTClassDescription* d)
{
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTProperty, _key);
    KT_ATTRIBUTE_MEMBER(d, KTProperty, _isTransient);
    // The owner is a back reference: the description holds its properties, so retaining it from
    // here would form a cycle that reference counting can't free.
    KTRelationship* owner = KT_RELATIONSHIP_MEMBER(d, KTProperty, _ownerClassDescription, "KTClassDescription", false);
    owner->setSourceOwnsDestination(false);
    owner->setSourceRetainsDestination(false);
    // The last argument is true for a member that holds a list of objects and false for one that
    // holds a single object; the class named is that of the elements.
    KT_RELATIONSHIP_MEMBER(d, KTProperty, _potentialValues, "KTObject", true);
}

// respondsToSelector announces the plain names; the editing forms are
// dispatched only.
KT_IMPLEMENT_METHOD_TABLE(KTProperty, KTObject,
    KT_SETTER(KTProperty, "setKey", "KTString *", setKey),
    KT_GETTER(KTProperty, "getKey", "KTString *", getKey),
    KT_SETTER(KTProperty, "setIsTransient", "bool", setIsTransient),
    KT_GETTER(KTProperty, "isTransient", "bool", isTransient),
    KT_HIDDEN_SETTER(KTProperty, "_editKey", "KTString *", _editKey),
    KT_HIDDEN_SETTER(KTProperty, "_editIsTransient", "bool", _editIsTransient))

//==============================================================================

void KTAttribute::releaseObjects()
{
    // Only what this class adds is released here; the name lives in _key, which KTProperty
    // releases.
    KTReleaseAndClear(_type);
    KTReleaseAndClear(_defaultFormatter);
    KTProperty::releaseObjects();
}

KTAttribute* KTAttribute::createAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTFormatter* formatter)
{
    KTAttribute* attribute = KTNewObject<KTAttribute>();
    attribute->setName(name);
    attribute->setType(type);
    attribute->setDefaultFormatter(formatter);
    // The new attribute is handed to the autorelease pool, so a caller that wants to keep it must
    // retain it or add it to something that does.
    return static_cast<KTAttribute*>(attribute->autorelease());
}

KTAttribute* KTAttribute::createAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    return createAttributeWithNameAndTypeAndDefaultFormatter(name, type, nullptr);
}

KTAttribute* KTAttribute::createTransientAttributeWithNameAndTypeAndDefaultFormatter(KTString* name, KTAttributeType* type, KTFormatter* formatter)
{
    KTAttribute* attribute = createAttributeWithNameAndTypeAndDefaultFormatter(name, type, formatter);
    // The flag can be set after creation because the attribute is new and nothing else refers to
    // it yet.
    attribute->setIsTransient(true);
    return attribute;
}

KTAttribute* KTAttribute::createTransientAttributeWithNameAndType(KTString* name, KTAttributeType* type)
{
    return createTransientAttributeWithNameAndTypeAndDefaultFormatter(name, type, nullptr);
}

KTAttribute* KTAttribute::createWithAttribute(KTAttribute* other)
{
    // The source is dereferenced at once, so null is a caller's error and not a request for an
    // empty attribute.
    KTAssert(other);
    KTAttribute* attribute = createAttributeWithNameAndTypeAndDefaultFormatter(other->getName(), other->getType(),
        other->getDefaultFormatter());
    attribute->setIsTransient(other->isTransient());
    return attribute;
}

void KTAttribute::_editName(KTString* name)
{
    // The old name is read from _key, the field that _editKey changes as well; the two differ only
    // in the method name recorded for undo.
    registerInverseMethodCall("_editName", "v@", _key);
    setName(name);
}

void KTAttribute::_editType(KTAttributeType* type)
{
    // The old type is captured before setType replaces it, as in the other editing forms; nil is a
    // valid old value and undoes to an attribute without a type.
    registerInverseMethodCall("_editType", "v@", _type);
    setType(type);
}

void KTAttribute::setDefaultFormatter(KTFormatter* formatter) { KTAssign(_defaultFormatter, formatter); }

void KTAttribute::_editDefaultFormatter(KTFormatter* formatter)
{
    registerInverseMethodCall("_editDefaultFormatter", "v@", _defaultFormatter);
    setDefaultFormatter(formatter);
}

void KTAttribute::encodeWithCoder(KTCoder* coder)
{
    // The slots are the base class's, then type, formatter and transient flag. initWithCoder reads
    // them by position, so a slot added or moved here must be added or moved there too.
    KTProperty::encodeWithCoder(coder);
    coder->encodeObject(_type);
    coder->encodeObject(_defaultFormatter);
    coder->encodeBool(_isTransient);
}

void KTAttribute::initWithCoder(KTCoder* coder)
{
    KTProperty::initWithCoder(coder);
    // Decoding into an attribute that already has values drops them first, so nothing from before
    // survives a slot that reads as nil.
    KTReleaseAndClear(_type);
    KTReleaseAndClear(_defaultFormatter);
    setType(static_cast<KTAttributeType*>(decodeObjectOfClass(coder, "KTAttributeType")));
    setDefaultFormatter(static_cast<KTFormatter*>(decodeObjectOfClass(coder, "KTFormatter")));
    // The flag is a plain bool with no class to check, so its correctness rests entirely on the
    // slots before it having been read in order.
    _isTransient = coder->decodeBool();
}

void KTAttribute::setUpClassDescription(KTClassDescription* d)
{
    // Both members point to single objects, hence false as the last argument; the key and the
    // transient flag are registered by KTProperty's setup.
    KT_RELATIONSHIP_MEMBER(d, KTAttribute, _type, "KTAttributeType", false);
    KT_RELATIONSHIP_MEMBER(d, KTAttribute, _defaultFormatter, "KTFormatter", false);
}

KT_IMPLEMENT_METHOD_TABLE(KTAttribute, KTProperty,
    KT_SETTER(KTAttribute, "setName", "KTString *", setName),
    KT_GETTER(KTAttribute, "getName", "KTString *", getName),
    KT_SETTER(KTAttribute, "setType", "KTAttributeType *", setType),
    KT_GETTER(KTAttribute, "getType", "KTAttributeType *", getType),
    KT_SETTER(KTAttribute, "setDefaultFormatter", "KTFormatter *", setDefaultFormatter),
    KT_GETTER(KTAttribute, "getDefaultFormatter", "KTFormatter *", getDefaultFormatter),
    KT_HIDDEN_SETTER(KTAttribute, "_editName", "KTString *", _editName),
    KT_HIDDEN_SETTER(KTAttribute, "_editType", "KTAttributeType *", _editType),
    KT_HIDDEN_SETTER(KTAttribute, "_editDefaultFormatter", "KTFormatter *", _editDefaultFormatter))
