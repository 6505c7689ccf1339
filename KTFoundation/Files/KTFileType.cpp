// KTFileType: file types and their registry with lookup tables rebuilt on
// demand after every change.
#include "KTFoundation/Files/KTFileType.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

// Answers which type a file, extension or four-character type code belongs to, from one
// process-wide list of types. Registration and key changes on a registered type discard three
// dictionaries, and the next lookup by extension, type code or identifier refills them from the
// list. A path is tried by its extension first and by its type code second; when both fail,
// createFileTypeForFilePath makes a throwaway type that never enters the list. None of the shared
// state is locked, so registration and lookups belong on one thread.
KT_IMPLEMENT_CLASS(KTFileType, KTObject)

namespace {
// The registry and its tables live for the process, filled on the main thread.
KTList* registry = nullptr;
// The three tables exist together or not at all, which is why buildTables tests just this one.
KTDictionary* byExtension = nullptr;
KTDictionary* byHFSType = nullptr;
KTDictionary* byIdentifier = nullptr;
KTString* unregisteredTitle = nullptr;

KTList* getRegistry()
{
    if (!registry)
        registry = KTNewObject<KTList>();
    return registry;
}

void dropTables()
{
    // Spellings that getFileTypeForExtension has added to the table go too, and are learned again
    // when asked for.
    KTReleaseAndClear(byExtension);
    KTReleaseAndClear(byHFSType);
    KTReleaseAndClear(byIdentifier);
}

void buildTables()
{
    if (byExtension)
        return;
    byExtension = KTNewObject<KTDictionary>();
    byHFSType = KTNewObject<KTDictionary>();
    byIdentifier = KTNewObject<KTDictionary>();
    KTList* types = getRegistry();
    // Later entries replace earlier ones: the type registered last wins.
    for (int i = 0; i < types->getCount(); ++i) {
        auto* type = static_cast<KTFileType*>(types->getObjectAtIndex(i));
        if (type->getIdentifier())
            byIdentifier->setObjectForKey(type, type->getIdentifier());
        KTList* extensions = type->getExtensions();
        for (int e = 0; e < extensions->getCount(); ++e)
            byExtension->setObjectForKey(type, extensions->getObjectAtIndex(e));
        KTList* hfsTypes = type->getHFSTypes();
        for (int h = 0; h < hfsTypes->getCount(); ++h)
            byHFSType->setObjectForKey(type, hfsTypes->getObjectAtIndex(h));
    }
}

bool listHoldsString(KTList* list, KTString* string)
{
    for (int i = 0; i < list->getCount(); ++i)
        if (list->getObjectAtIndex(i)->isEqualTo(string))
            return true;
    return false;
}

// True when the string ends in a non-empty extension that matches under the same compare option as
// the scan in getFileTypeForExtension.
bool hasExtension(KTString* string, KTString* extension)
{
    KTString* own = string->getFileExtension();
    return own && extension && own->getLength() > 0 && own->compareWithOptions(extension, 1) == 0;
}
} // namespace

//==============================================================================
// One type

void KTFileType::initObject()
{
    KTObject::initObject();
    // Both lists exist from here on, even when empty, so the getters can assert them and loops
    // over them need no null test.
    _extensions = KTNewObject<KTList>();
    _hfsTypes = KTNewObject<KTList>();
}

void KTFileType::releaseObjects()
{
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_extensions);
    KTReleaseAndClear(_hfsTypes);
    KTObject::releaseObjects();
}

void KTFileType::didChangeKeys()
{
    // The test is by identity, not equality: a type still being set up, or one merely equal to a
    // registered one, leaves the tables alone. The registry is not searched again for equal
    // entries, so after a change two entries may share a key and the later one wins.
    if (registry && registry->containsObjectIdenticalTo(this))
        dropTables();
}

void KTFileType::setIdentifier(KTString* identifier)
{
    KTAssign(_identifier, identifier);
    didChangeKeys();
}

// No table is keyed by title, so nothing has to be dropped here.
void KTFileType::setTitle(KTString* title) { KTAssign(_title, title); }

// This is the live list, not a copy. Adding to it directly skips didChangeKeys and leaves built
// tables stale; use addExtension for a registered type.
KTList* KTFileType::getExtensions()
{
    KTAssert(_extensions);
    return _extensions;
}

KTList* KTFileType::getHFSTypes()
{
    KTAssert(_hfsTypes);
    return _hfsTypes;
}

// The extension added last is the one that stands for the type: after adding "aif" and then
// "aiff", this gives "aiff".
KTString* KTFileType::getExtension() { return static_cast<KTString*>(getExtensions()->getLastObject()); }
KTString* KTFileType::getHFSType() { return static_cast<KTString*>(getHFSTypes()->getLastObject()); }

void KTFileType::addExtension(KTString* extension)
{
    KTAssert(extension);
    KTAssert(extension->getLength());
    getExtensions()->addObject(extension);
    didChangeKeys();
}

void KTFileType::addHFSType(KTString* hfsType)
{
    KTAssert(hfsType);
    KTAssert(hfsType->getLength() == 4);
    getHFSTypes()->addObject(hfsType);
    didChangeKeys();
}

KTDictionary* KTFileType::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

bool KTFileType::isRegistered() { return getRegistry()->containsObject(this); }

// Two identifiers decide alone, whatever the extensions. Otherwise a type without an identifier
// can match through its single extension: one holding just "wav" equals an identified type listing
// "wav" and "wave". Type codes and titles are never compared.
bool KTFileType::isEqualTo(KTObject* other)
{
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* that = static_cast<KTFileType*>(other);
    if (_identifier && that->_identifier)
        return _identifier->isEqualTo(that->_identifier);
    if (!_identifier) {
        if (!that->_identifier && _extensions->isEqualTo(that->_extensions))
            return true;
        return _extensions->getCount() == 1 && listHoldsString(that->_extensions, getExtension());
    }
    // Reached when this type has an identifier and the other has none, so the roles of the test
    // above are swapped.
    return that->_extensions->getCount() == 1 && listHoldsString(_extensions, that->getExtension());
}

//==============================================================================
// The registry

void KTFileType::registerFileType(KTFileType* type)
{
    KTAssert(type);
    KTList* types = getRegistry();
    // The type may already be in the list, where removal could drop its last reference; this
    // retain keeps it alive until it is added again.
    type->retain();
    // Every equal entry goes, and walking backwards keeps the indexes still to be visited valid.
    // Registering again therefore moves a type to the end, where it wins shared extensions and
    // type codes.
    for (int i = types->getCount() - 1; i >= 0; --i)
        if (types->getObjectAtIndex(i)->isEqualTo(type))
            types->removeObjectAtIndex(i);
    types->addObject(type);
    type->release();
    dropTables();
}

void KTFileType::registerFileTypes(KTList* types)
{
    for (int i = 0; types && i < types->getCount(); ++i)
        registerFileType(static_cast<KTFileType*>(types->getObjectAtIndex(i)));
}

KTFileType* KTFileType::getFileTypeForExtension(KTString* extension)
{
    if (!extension)
        return nullptr;
    buildTables();
    if (KTObject* found = byExtension->getObjectForKey(extension))
        return static_cast<KTFileType*>(found);
    // The exact spelling is not a key, so all keys are compared with the looser option. An
    // extension that matches none is not remembered and costs this scan on every call.
    KTList* keys = byExtension->getAllKeys();
    for (int i = 0; keys && i < keys->getCount(); ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        if (key->compareWithOptions(extension, 1) == 0) {
            auto* type = static_cast<KTFileType*>(byExtension->getObjectForKey(key));
            // The next lookup of the same spelling is direct.
            byExtension->setObjectForKey(type, extension);
            return type;
        }
    }
    return nullptr;
}

KTFileType* KTFileType::getFileTypeForHFSType(KTString* hfsType)
{
    if (!hfsType)
        return nullptr;
    buildTables();
    return static_cast<KTFileType*>(byHFSType->getObjectForKey(hfsType));
}

KTFileType* KTFileType::getFileTypeForIdentifier(KTString* identifier)
{
    if (!identifier)
        return nullptr;
    buildTables();
    return static_cast<KTFileType*>(byIdentifier->getObjectForKey(identifier));
}

KTFileType* KTFileType::getFileTypeForFilePath(KTFilePath* filePath)
{
    KTAssert(filePath);
    KTString* posixPath = filePath->getPosixPath();
    if (!posixPath)
        return nullptr;
    // For "Song.wav" a type registered for "wav" settles the matter, and the file's type code is
    // not read.
    KTString* extension = posixPath->getFileExtension();
    if (extension && extension->getLength() > 0)
        if (KTFileType* type = getFileTypeForExtension(extension))
            return type;
    // An extension no type knows still leaves the file's own type code.
    if (!filePath->isKindOfClassWithName(KTSTR("KTHFSFilePath")))
        return nullptr;
    KTString* hfsType = filePath->getHFSType();
    return (hfsType && hfsType->getLength() == 4) ? getFileTypeForHFSType(hfsType) : nullptr;
}

// The result is autoreleased and in no registry, so a caller that keeps it must retain it. Codes
// that are not four characters long are dropped here, before the assertion in addHFSType.
KTFileType* KTFileType::createUnregistered(KTString* extension, KTString* hfsType)
{
    KTFileType* type = KTNewObject<KTFileType>();
    if (extension && extension->getLength() > 0)
        type->addExtension(extension);
    if (hfsType && hfsType->getLength() == 4)
        type->addHFSType(hfsType);
    type->setTitle(getTitleForUnregisteredTypes());
    type->autorelease();
    return type;
}

KTFileType* KTFileType::createFileTypeForFilePath(KTFilePath* filePath)
{
    if (KTFileType* registered = getFileTypeForFilePath(filePath))
        return registered;
    KTAssert(filePath);
    KTString* posixPath = filePath->getPosixPath();
    KTAssert(posixPath);
    KTString* hfsType = filePath->isKindOfClassWithName(KTSTR("KTHFSFilePath")) ? filePath->getHFSType() : nullptr;
    return createUnregistered(posixPath->getFileExtension(), hfsType);
}

KTList* KTFileType::createFileTypesForExtensions(KTList* list)
{
    if (!list)
        return nullptr;
    bool onlyTypes = true;
    for (int i = 0; i < list->getCount() && onlyTypes; ++i)
        onlyTypes = list->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("KTFileType"));
    // A list holding nothing but types, or nothing at all, comes back as the same object, so
    // changing the result changes the caller's list.
    if (onlyTypes)
        return list;
    KTList* types = KTNewObject<KTList>();
    types->autorelease();
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* element = list->getObjectAtIndex(i);
        if (element->isKindOfClassWithName(KTSTR("KTFileType"))) {
            types->addObject(element);
            continue;
        }
        if (!element->isKindOfClassWithName(KTSTR("KTString")))
            continue;
        auto* string = static_cast<KTString*>(element);
        // A string is read as an extension first, then as a type code, and last becomes an
        // unregistered type. Two strings naming one type add it twice, and objects that are
        // neither string nor type are left out.
        KTFileType* type = getFileTypeForExtension(string);
        if (!type)
            type = getFileTypeForHFSType(string);
        if (!type && string->getLength() > 0)
            type = createUnregistered(string, nullptr);
        if (type)
            types->addObject(type);
    }
    return types;
}

// Every element must be a KTFileType, since the cast is unchecked; createFileTypesForExtensions
// turns a mixed list into such a list. Extensions keep the order of first appearance, without
// repeats.
KTList* KTFileType::getExtensionsOfFileTypes(KTList* list)
{
    KTList* extensions = KTNewObject<KTList>();
    extensions->autorelease();
    for (int i = 0; list && i < list->getCount(); ++i) {
        KTList* own = static_cast<KTFileType*>(list->getObjectAtIndex(i))->getExtensions();
        for (int e = 0; e < own->getCount(); ++e)
            if (!listHoldsString(extensions, static_cast<KTString*>(own->getObjectAtIndex(e))))
                extensions->addObject(own->getObjectAtIndex(e));
    }
    return extensions;
}

// Removes at most one extension, and only a listed one: with "wav" in the list "Song.wav" becomes
// "Song", while "Mix 1.5" keeps its ".5". Elements may be types or plain strings.
KTString* KTFileType::getStringByDeletingFileExtensionFromString(KTString* string, KTList* list)
{
    if (!string || !list)
        return string;
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* element = list->getObjectAtIndex(i);
        if (element->isKindOfClassWithName(KTSTR("KTFileType"))) {
            KTList* extensions = static_cast<KTFileType*>(element)->getExtensions();
            for (int e = 0; e < extensions->getCount(); ++e)
                if (hasExtension(string, static_cast<KTString*>(extensions->getObjectAtIndex(e))))
                    return string->getStringByDeletingFileExtension();
        } else if (element->isKindOfClassWithName(KTSTR("KTString")) && hasExtension(string, static_cast<KTString*>(element))) {
            return string->getStringByDeletingFileExtension();
        }
    }
    return string;
}

KTString* KTFileType::getTitleForUnregisteredTypes()
{
    // Looked up once and then kept, unless setTitleForUnregisteredTypes replaces it. Types already
    // made keep the title they were given.
    if (!unregisteredTitle)
        KTAssign(unregisteredTitle, KTLocale::getUserLocalizedCString("Unknown", "FileType"));
    return unregisteredTitle;
}

void KTFileType::setTitleForUnregisteredTypes(KTString* title) { KTAssign(unregisteredTitle, title); }
