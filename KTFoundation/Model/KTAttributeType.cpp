// KTAttributeType and the shared default types.
#include "KTFoundation/Model/KTAttributeType.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

// Describes the type of a model attribute by a name, a type code, a class name, an enum name and a
// maximum length, and keeps shared default types. Source-code titles such as "int" are turned into
// codes through a fixed table, and a title not found there is taken for a class name. The default
// types are created at their first request and then handed out again and again, so a change to one
// shows wherever it is used. The _edit methods wrap the plain setters and register the inverse
// call first. Archives are versioned, so older ones with fewer values can still be read.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAttributeType, KTObject, KTAttributeType::setUpClassDescription)

// Created on first use, during class registration at start-up, and kept.
static KTDictionary* gDefaultTypesByCType = nullptr;
// Kept apart from the types by code, so that a class name spelled like a code can't collide with
// it.
static KTDictionary* gDefaultTypesByClassname = nullptr;

void KTAttributeType::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_cType);
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_enumName);
    KTObject::releaseObjects();
}

// The caller owns the result: the create methods autorelease it, and the default-type methods
// release it once their dictionary holds it.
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
    // The code "@" marks an object type; the class name then tells which class.
    return static_cast<KTAttributeType*>(newType(name, KTSTR("@"), classname)->autorelease());
}

KTAttributeType* KTAttributeType::getDefaultTypeForCType(KTString* cType)
{
    KTAssert(cType);
    if (!gDefaultTypesByCType)
        gDefaultTypesByCType = KTNewObject<KTDictionary>();
    // Equal codes share one object. Callers don't own it and must not release it, since the
    // dictionary keeps it for the life of the process.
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
    // Builds a one-character string so that both overloads use the same dictionary: 'i' and "i"
    // give the same object.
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
    // Only an object type with exactly one of the two class names qualifies. A subclass of
    // KTString under its own name does not, and neither does the plain "*" string code.
    if (!_cType || !_cType->isEqualToCString("@") || !_classname || _classname->getLength() == 0)
        return false;
    return _classname->isEqualToCString("KTString") || _classname->isEqualToCString("KTData");
}

//==============================================================================
// The source-code type table

namespace {

struct SourceCodeType {
    const char* title;
    const char* code;
};

// The order fixes the indexes that the look-ups by index use: "void" is 0 and "int" is 3. Titles
// and codes must each stay unique, since both are searched for by value.
constexpr SourceCodeType kSourceCodeTypes[] = {
    {"void", "v"}, {"char", "c"}, {"short", "s"}, {"int", "i"}, {"float", "f"}, {"double", "d"},
    {"KTObject", "@"}, {"pointer", "^"}, {"struct", "{"}, {"string", "*"}, {"array", "["},
    {"KTPoint", "P"}, {"KTSize", "S"}, {"KTRect", "R"}, {"KTRange", "C"}, {"bool", "b"},
};

KTDictionary* gSourceCodeTypes = nullptr;
KTList* gSourceCodeTitles = nullptr;
KTList* gCTypes = nullptr;

// Fills the dictionary and both lists in one pass, so that one index names the same entry in both
// lists. The dictionary doubles as the mark that all three exist; each getter calls this first.
void createSourceCodeTable()
{
    if (gSourceCodeTypes)
        return;
    gSourceCodeTypes = KTNewObject<KTDictionary>();
    gSourceCodeTitles = KTNewObject<KTList>();
    gCTypes = KTNewObject<KTList>();
    for (const SourceCodeType& entry : kSourceCodeTypes) {
        KTString* title = KTString::createStaticWithConstCString(entry.title);
        KTString* code = KTString::createStaticWithConstCString(entry.code);
        // The title is the key and the code the value: "int" leads to "i".
        gSourceCodeTypes->setObjectForKey(code, title);
        gSourceCodeTitles->addObject(title);
        gCTypes->addObject(code);
    }
}

} // namespace

KTDictionary* KTAttributeType::getSourceCodeTypeDict()
{
    createSourceCodeTable();
    return gSourceCodeTypes;
}

KTList* KTAttributeType::getSourceCodeTitles()
{
    createSourceCodeTable();
    return gSourceCodeTitles;
}

KTList* KTAttributeType::getCTypes()
{
    createSourceCodeTable();
    return gCTypes;
}

int KTAttributeType::getIndexForCType(KTString* cType) { return getCTypes()->getIndexOfObject(cType); }
int KTAttributeType::getIndexForSourceCodeTitle(KTString* title) { return getSourceCodeTitles()->getIndexOfObject(title); }
KTString* KTAttributeType::getCTypeForIndex(int index) { return static_cast<KTString*>(getCTypes()->getObjectAtIndex(index)); }

KTString* KTAttributeType::getSourceCodeTitleForIndex(int index)
{
    return static_cast<KTString*>(getSourceCodeTitles()->getObjectAtIndex(index));
}

// Goes from the code to its index and from there to the title: "f" is at 4, which gives "float".
// The index is passed on unchecked, so cType must be one of the table's codes.
KTString* KTAttributeType::getSourceCodeTitleForCType(KTString* cType) { return getSourceCodeTitleForIndex(getIndexForCType(cType)); }

KTAttributeType* KTAttributeType::getDefaultTypeForSourceCodeType(KTString* title)
{
    KTAssert(title);
    // "int" gives the shared type for "i", while "KTString" is not in the table and gives the type
    // for that class. "KTObject" is in the table, so its type has the code "@" and no class name.
    if (auto* code = static_cast<KTString*>(getSourceCodeTypeDict()->getObjectForKey(title)))
        return getDefaultTypeForCType(code);
    return getDefaultTypeForClassname(title);
}

//==============================================================================
// Undoable edits

void KTAttributeType::_editName(KTString* name)
{
    // The old name must be registered before setName replaces it. The inverse call is this same
    // method, so undoing registers an inverse in turn, which makes redo possible. The signature
    // "v@" stands for no result and one object argument.
    registerInverseMethodCall("_editName", "v@", _name);
    setName(name);
}

void KTAttributeType::_editCType(KTString* cType)
{
    registerInverseMethodCall("_editCType", "v@", _cType);
    setCType(cType);
}

void KTAttributeType::_editClassname(KTString* classname)
{
    registerInverseMethodCall("_editClassname", "v@", _classname);
    setClassname(classname);
}

void KTAttributeType::_editEnumName(KTString* enumName)
{
    registerInverseMethodCall("_editEnumName", "v@", _enumName);
    setEnumName(enumName);
}

void KTAttributeType::_editMaxLength(int maxLength)
{
    registerInverseMethodCall("_editMaxLength", "vi", _maxLength);
    setMaxLength(maxLength);
}

//==============================================================================
// Coding

void KTAttributeType::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // The values below must be written in the order in which initWithCoder reads them. A further
    // value belongs at the end, with a higher version and a matching test there.
    coder->setVersionForClassname(KTSTR("KTAttributeType"), 2);
    coder->encodeObject(_name);
    coder->encodeObject(_cType);
    coder->encodeObject(_classname);
    coder->encodeInt(_maxLength);
    coder->encodeObject(_enumName);
}

// Archives come from files: a slot that does not hold a string reads as nil.
static KTString* decodeString(KTCoder* coder)
{
    // The slot is read before its kind is checked, so a slot of the wrong kind is still used up
    // and the next ones stay in step.
    KTObject* object = coder->decodeObject();
    return object && object->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(object) : nullptr;
}

void KTAttributeType::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    const int version = coder->getVersionForClassname(KTSTR("KTAttributeType"));
    // Cleared first because older archives don't set every member: without this, a class name or
    // enum name from before would survive the decoding.
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_cType);
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_enumName);
    setName(decodeString(coder));
    setCType(decodeString(coder));
    // Version 0 holds only the name and the code, version 1 adds the class name, and version 2 the
    // maximum length and the enum name. Reading a value that the archive lacks would put the
    // reader out of step.
    if (version > 0)
        setClassname(decodeString(coder));
    if (version >= 2) {
        // An archive older than version 2 leaves the maximum length at the value it had before
        // decoding.
        _maxLength = coder->decodeInt();
        setEnumName(decodeString(coder));
    }
}

//==============================================================================
// Calls by name

KT_IMPLEMENT_METHOD_TABLE(KTAttributeType, KTObject,
    KT_SETTER(KTAttributeType, "setName", "KTString *", setName),
    KT_GETTER(KTAttributeType, "getName", "KTString *", getName),
    KT_SETTER(KTAttributeType, "setCType", "KTString *", setCType),
    KT_GETTER(KTAttributeType, "getCType", "KTString *", getCType),
    KT_SETTER(KTAttributeType, "setClassname", "KTString *", setClassname),
    KT_GETTER(KTAttributeType, "getClassname", "KTString *", getClassname),
    KT_HIDDEN_SETTER(KTAttributeType, "_editName", "KTString *", _editName),
    KT_HIDDEN_SETTER(KTAttributeType, "_editCType", "KTString *", _editCType),
    KT_HIDDEN_SETTER(KTAttributeType, "_editClassname", "KTString *", _editClassname),
    KT_HIDDEN_SETTER(KTAttributeType, "_editEnumName", "KTString *", _editEnumName))

void KTAttributeType::setUpClassDescription(KTClassDescription* d)
{
    // Members that hold objects use the object macro; the plain integer _maxLength uses the other
    // one.
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTAttributeType, _name);
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTAttributeType, _cType);
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTAttributeType, _classname);
    KT_ATTRIBUTE_MEMBER(d, KTAttributeType, _maxLength);
    KT_OBJECT_ATTRIBUTE_MEMBER(d, KTAttributeType, _enumName);
}
