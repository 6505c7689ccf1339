// KTKeyValueUnarchiver: the reading side of key-value archives. Archives come
// from files of other programs as well as ours, so every value is checked for
// its class before it is used: a wrong type reads as absent, never as a cast.
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

KT_IMPLEMENT_CLASS(KTKeyValueUnarchiver, KTCoder)

KTObject* KTKeyValueUnarchiverDelegate::keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver*, KTDictionary*) { return nullptr; }
void KTKeyValueUnarchiverDelegate::keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary*) {}
void KTKeyValueUnarchiverDelegate::keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary*) {}

namespace {

// The cache of parsed files is shared by every thread that reads archives.
std::mutex gParsedFilesLock;
std::atomic<bool> gCachingEnabled = false;
KTDictionary* gParsedFiles = nullptr;

bool isExactly(KTObject* object, KTClassDescription* description)
{
    return object && object->getClassDescription() == description;
}

bool isDictionary(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTDictionary"));
}

// "@" followed by key.
bool isReferenceKeyFor(KTString* candidate, KTString* key)
{
    const char* c = candidate->getCString();
    return c[0] == '@' && std::strcmp(c + 1, key->getCString()) == 0;
}

// A parsed binary object archive, or nil when the data is none or its root
// is no dictionary. What the binary reader raises about bad input counts as
// "not an archive".
KTDictionary* dictionaryFromBinaryArchive(KTData* data)
{
    KTUnarchiver* binary = KTNewObject<KTUnarchiver>();
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&] {
        if (binary->isDataContainingArchive(data))
            root = binary->getRootObjectForData(data);
    });
    (void)failure;
    if (root)
        root->retain();
    binary->release();
    if (!root)
        return nullptr;
    root->autorelease();
    return isDictionary(root) ? static_cast<KTDictionary*>(root) : nullptr;
}

}  // namespace

void KTKeyValueUnarchiver::initObject()
{
    KTCoder::initObject();
    _awakesObjectsAfterDecoding = true;
}

void KTKeyValueUnarchiver::releaseObjects()
{
    KTReleaseAndClear(_decodedObjects);
    KTReleaseAndClear(_allowedClassnames);
    _objectTable.clear();
    _indexTable.clear();
    _decodeStates.clear();
    _objectList = nullptr;
    _currentObject = nullptr;
    _currentDictionary = nullptr;
    KTCoder::releaseObjects();
}

bool KTKeyValueUnarchiver::supportsKeyedDecoding() { return true; }

void KTKeyValueUnarchiver::setAllowedClassnames(KTList* classnames) { KTAssign(_allowedClassnames, classnames); }

//==============================================================================
// Parsing

KTDictionary* KTKeyValueUnarchiver::_getDictionaryForData(KTData* data)
{
    if (!data)
        return nullptr;
    if (KTDictionary* dictionary = dictionaryFromBinaryArchive(data))
        return dictionary;
    return KTDictionary::createWithXMLData(data);
}

KTDictionary* KTKeyValueUnarchiver::_getDictionaryForFilePath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    KTString* key = path->getPosixPath();
    if (gCachingEnabled && key) {
        std::lock_guard<std::mutex> guard(gParsedFilesLock);
        // Held by the caller's pool, so that a thread clearing the cache
        // cannot free it under the reader.
        if (KTObject* cached = gParsedFiles ? gParsedFiles->getObjectForKey(key) : nullptr)
            return static_cast<KTDictionary*>(cached->retain()->autorelease());
    }

    KTDictionary* dictionary = nullptr;
    // An interface definition is at most a few megabytes: a larger file, or
    // what is no regular file, is not read at all.
    KTString* unreadable = nullptr;
    KTData* data = KTData::createWithContentsOfFile(path, kMostDefinitionFileBytes, &unreadable, "an interface definition");
    if (!data && unreadable) {
        KTLog("KTKeyValueUnarchiver: the file %s %s.", key ? key->getCString() : "(nil)",
            KTSystemTextForString(unreadable).c_str());
        return nullptr;
    }
    if (data)
        dictionary = dictionaryFromBinaryArchive(data);
    if (!dictionary)
        dictionary = KTDictionary::createWithXMLFilePath(path);
    if (!dictionary) {
        KTLog("KTKeyValueUnarchiver: parsing XML from %s failed.", key ? key->getCString() : "(nil)");
        return nullptr;
    }
    if (gCachingEnabled && key) {
        std::lock_guard<std::mutex> guard(gParsedFilesLock);
        if (!gParsedFiles)
            gParsedFiles = KTNewObject<KTDictionary>();
        gParsedFiles->setObjectForKey(dictionary, key);
    }
    return dictionary;
}

void KTKeyValueUnarchiver::setChachingEnabled(bool enabled)
{
    std::lock_guard<std::mutex> guard(gParsedFilesLock);
    gCachingEnabled = enabled;
    if (!enabled)
        KTReleaseAndClear(gParsedFiles);
}

bool KTKeyValueUnarchiver::isCachingEnabled() { return gCachingEnabled; }

//==============================================================================
// Whole archives

KTObject* KTKeyValueUnarchiver::getRootObjectForData(KTData* data)
{
    // Key-value archives are small documents (preferences, interface
    // definitions, programs): what unpacks beyond this is refused.
    if (data && getCompressor())
        data = getCompressor()->getDecompressedDataWithMaximumLength(data, kMaximumDecompressedLength);
    return getRootObjectForDictionary(_getDictionaryForData(data));
}

KTObject* KTKeyValueUnarchiver::getRootObjectWithContentsOfFile(KTFilePath* path)
{
    return getRootObjectForDictionary(_getDictionaryForFilePath(path));
}

KTObject* KTKeyValueUnarchiver::getRootObjectForDictionary(KTDictionary* dictionary)
{
    if (!dictionary)
        return nullptr;
    // The parsed archive must outlive this read: decoded objects and the
    // bytes handed out point into it.
    dictionary->retain()->autorelease();

    KTReleaseAndClear(_decodedObjects);
    _decodedObjects = KTNewObject<KTList>();
    _objectTable.clear();
    _indexTable.clear();
    _decodeStates.clear();
    KTObject* objects = dictionary->getObjectForKey(KTSTR("objects"));
    _objectList = objects && objects->isKindOfClassWithName(KTSTR("KTList")) ? static_cast<KTList*>(objects) : nullptr;
    const int count = _objectList ? _objectList->getCount() : 0;
    std::vector<KTObject*> suppliedObjects;

    // First pass: every object exists before any decodes, so that references
    // in either direction resolve.
    for (int i = 0; i < count; i++) {
        KTObject* entry = _objectList->getObjectAtIndex(i);
        KTDictionary* d = isDictionary(entry) ? static_cast<KTDictionary*>(entry) : nullptr;
        KTObject* idValue = d ? d->getObjectForKey(KTSTR("@id")) : nullptr;
        KTNumber* objectId = isExactly(idValue, KTNumber::getClassDescriptionOfClass()) ? static_cast<KTNumber*>(idValue) : nullptr;
        KTAssert(objectId);

        KTObject* object = _delegate ? _delegate->keyValueUnarchiverWillCreateObject(this, d) : nullptr;
        if (object) {
            _decodedObjects->addObject(object);
            suppliedObjects.push_back(object);
        } else {
            KTObject* isa = d->getObjectForKey(KTSTR("@isa"));
            KTString* classDescriptionName = isExactly(isa, KTString::getClassDescriptionOfClass()) ? static_cast<KTString*>(isa) : nullptr;
            KTAssert(classDescriptionName);
            // An unknown class is reported as such before the allow-list is asked.
            KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(classDescriptionName);
            if (!description || !description->canCreateNewObjects())
                KTException::raiseFormat(KTSTR("KTCodingException"), "Class %s not registered.", classDescriptionName->getCString());
            if (_allowedClassnames && !_allowedClassnames->containsObject(classDescriptionName))
                KTException::raiseFormat(KTSTR("KTCodingException"), "Class %s not allowed.", classDescriptionName->getCString());
            object = description->newObject();
            KTAssert(object);
            object->initExistingObject(this);
            _decodedObjects->addObject(object);
            object->release();
        }
        int32_t number = objectId->getIntValue();
        if (!_objectTable.count(number)) {
            _objectTable[number] = object;
            _indexTable[number] = i;
        }
    }

    // Second pass: each object decodes from the dictionary at its position,
    // unless an earlier one needed it decoded already.
    _decodeStates.assign(size_t(_decodedObjects->getCount()), DecodeState::pending);
    _decodeDepth = 0;
    KTException* failure = KTCatchException([&] {
        for (int i = 0; i < _decodedObjects->getCount(); i++)
            decodeObjectAtIndex(i);

        if (_awakesObjectsAfterDecoding) {
            for (int i = 0; i < _decodedObjects->getCount(); i++) {
                _currentObject = _decodedObjects->getObjectAtIndex(i);
                _currentDictionary = static_cast<KTDictionary*>(_objectList->getObjectAtIndex(i));
                _currentObject->awakeAfterUsingCoder(this);
            }
        }
        // A collection that holds itself would outlive every reference from
        // outside.
        if (KTArchiveContainsCycle(_decodedObjects, false))
            KTException::raiseFormat(KTSTR("KTCodingException"), "KTKeyValueUnarchiver: a collection of the archive contains itself.");
    });
    _currentObject = nullptr;
    _currentDictionary = nullptr;
    if (failure) {
        // What the read made may refer to each other in a cycle: each lets go
        // of what it holds, while the list still holds them all. Objects the
        // delegate supplied are the owner's and stay as they are.
        failure->retain()->autorelease();
        KTArchiveBreakReferencesAmong(_decodedObjects, "KTKeyValueUnarchiver", suppliedObjects);
        KTReleaseAndClear(_decodedObjects);
        _decodedObjects = KTNewObject<KTList>();
        failure->raise();
    }

    if (_decodedObjects->getCount() == 0) {
        KTLog("KTKeyValueUnarchiver: Archive does not contain an object.");
        return nullptr;
    }
    KTObject* root = _decodedObjects->getObjectAtIndex(0);
    root->retain()->autorelease();
    return root;
}

// A list decodes before the object that asked for it reads it, so that what
// a container checks of its lists (a dictionary's keys against its values)
// holds for the lists as they end up. Other objects keep the list order of
// the second pass; an object already decoding (a cycle) is handed out as it
// stands.
void KTKeyValueUnarchiver::decodeObjectAtIndex(int index)
{
    if (_decodeStates[size_t(index)] != DecodeState::pending)
        return;
    // Each level of lists in lists costs stack; no archive of ours nests
    // this deep.
    if (_decodeDepth >= kMaximumDecodeDepth)
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTKeyValueUnarchiver: objects nested deeper than %d.", kMaximumDecodeDepth);
    _decodeStates[size_t(index)] = DecodeState::decoding;
    KTObject* savedObject = _currentObject;
    KTDictionary* savedDictionary = _currentDictionary;
    ++_decodeDepth;
    decodeObjectFromDictionary(_decodedObjects->getObjectAtIndex(index), static_cast<KTDictionary*>(_objectList->getObjectAtIndex(index)));
    --_decodeDepth;
    _decodeStates[size_t(index)] = DecodeState::decoded;
    _currentObject = savedObject;
    _currentDictionary = savedDictionary;
}

void KTKeyValueUnarchiver::decodeObjectFromDictionary(KTObject* object, KTDictionary* dictionary)
{
    _currentObject = object;
    _currentDictionary = dictionary;
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTException* failure = KTCatchException([&] {
        if (_delegate)
            _delegate->keyValueUnarchiverWillDecodeObject(this, object, dictionary);
        KTException* coding = KTCatchException([&] {
            if (object->_isDirectCodingEnabled())
                object->_initWithCoderDirectly(this);
            else
                object->initWithCoder(this);
        });
        if (coding && !coding->getName()->isEqualToCString("KTCodingDoneSignal"))
            coding->raise();
        if (_delegate)
            _delegate->keyValueUnarchiverDidDecodeObject(this, object, dictionary);
    });
    if (failure)
        failure->retain();
    pool->release();
    if (failure) {
        failure->autorelease();
        failure->raise();
    }
}

void KTKeyValueUnarchiver::changeKeyFromKeyToKey(KTString* oldKey, KTString* newKey)
{
    if (!oldKey || !newKey || !_currentDictionary)
        return;
    if (KTObject* value = _currentDictionary->getObjectForKey(oldKey)) {
        _currentDictionary->setObjectForKey(value, newKey);
        return;
    }
    KTString* oldReference = KTString::createWithFormat("@%s", oldKey->getCString());
    if (KTObject* value = _currentDictionary->getObjectForKey(oldReference))
        _currentDictionary->setObjectForKey(value, KTString::createWithFormat("@%s", newKey->getCString()));
}

//==============================================================================
// Keyed decoding

KTObject* KTKeyValueUnarchiver::decodeObjectForKey(KTString* key)
{
    if (!_currentDictionary || !key)
        return nullptr;
    KTList* keys = _currentDictionary->getAllKeys();
    for (int i = 0; i < keys->getCount(); i++) {
        KTObject* candidate = keys->getObjectAtIndex(i);
        if (!isExactly(candidate, KTString::getClassDescriptionOfClass()))
            continue;
        auto* name = static_cast<KTString*>(candidate);
        if (name->isEqualTo(key))
            return _currentDictionary->getAllObjects()->getObjectAtIndex(i);
        if (isReferenceKeyFor(name, key)) {
            KTObject* number = _currentDictionary->getAllObjects()->getObjectAtIndex(i);
            if (!isExactly(number, KTNumber::getClassDescriptionOfClass()))
                return nullptr;
            int32_t objectId = static_cast<KTNumber*>(number)->getIntValue();
            auto found = _objectTable.find(objectId);
            if (found == _objectTable.end())
                return nullptr;
            auto position = _indexTable.find(objectId);
            if (position != _indexTable.end() && size_t(position->second) < _decodeStates.size()
                && found->second->isKindOfClassWithName(KTSTR("KTList")))
                decodeObjectAtIndex(position->second);
            return found->second;
        }
    }
    return nullptr;
}

// A reference counts only when it names an object of the archive: one that
// names none, or is no number, reads as absent, so that what the object made
// for the member (the empty list of a to-many relationship) stays.
bool KTKeyValueUnarchiver::hasObjectForKey(KTString* key)
{
    if (!_currentDictionary || !key)
        return false;
    if (_currentDictionary->containsKey(key))
        return true;
    KTObject* number = _currentDictionary->getObjectForKey(KTString::createWithFormat("@%s", key->getCString()));
    return isExactly(number, KTNumber::getClassDescriptionOfClass())
        && _objectTable.count(static_cast<KTNumber*>(number)->getIntValue()) > 0;
}

// The value under key as a number: strings read as their number, except that
// "YES" and "NO" (how property lists may carry booleans) read as 1 and 0.
KTObject* KTKeyValueUnarchiver::scalarForKey(KTString* key)
{
    KTObject* value = _currentDictionary && key ? _currentDictionary->getObjectForKey(key) : nullptr;
    if (!value)
        return KTNumber::createWithIntValue(0);
    if (isExactly(value, KTString::getClassDescriptionOfClass())) {
        auto* text = static_cast<KTString*>(value);
        if (text->isEqualToCString("YES"))
            return KTNumber::createWithBoolValue(true);
        if (text->isEqualToCString("NO"))
            return KTNumber::createWithBoolValue(false);
        return KTNumber::createWithFloatValue(_KTFloatValueOfString(text));
    }
    if (!value->isKindOfClassWithName(KTSTR("KTNumber")))
        return KTNumber::createWithIntValue(0);
    return value;
}

bool KTKeyValueUnarchiver::decodeBoolForKey(KTString* key) { return static_cast<KTNumber*>(scalarForKey(key))->getBoolValue(); }
char KTKeyValueUnarchiver::decodeCharForKey(KTString* key) { return char(static_cast<KTNumber*>(scalarForKey(key))->getIntValue()); }
int32_t KTKeyValueUnarchiver::decodeIntForKey(KTString* key) { return static_cast<KTNumber*>(scalarForKey(key))->getIntValue(); }
float KTKeyValueUnarchiver::decodeFloatForKey(KTString* key) { return static_cast<KTNumber*>(scalarForKey(key))->getFloatValue(); }
double KTKeyValueUnarchiver::decodeDoubleForKey(KTString* key) { return static_cast<KTNumber*>(scalarForKey(key))->getDoubleValue(); }

_KTRect KTKeyValueUnarchiver::decodeRectForKey(KTString* key)
{
    _KTRect rect = {0, 0, 0, 0};
    KTObject* value = _currentDictionary && key ? _currentDictionary->getObjectForKey(key) : nullptr;
    if (!isExactly(value, KTDictionary::getClassDescriptionOfClass()))
        return rect;
    KTDictionary* saved = _currentDictionary;
    _currentDictionary = static_cast<KTDictionary*>(value);
    rect.x = decodeFloatForKey(KTSTR("x"));
    rect.y = decodeFloatForKey(KTSTR("y"));
    rect.width = decodeFloatForKey(KTSTR("width"));
    rect.height = decodeFloatForKey(KTSTR("height"));
    _currentDictionary = saved;
    return rect;
}

_KTSize KTKeyValueUnarchiver::decodeSizeForKey(KTString* key)
{
    _KTRect rect = decodeRectForKey(key);
    return _KTSize{rect.width, rect.height};
}

_KTPoint KTKeyValueUnarchiver::decodePointForKey(KTString* key)
{
    _KTRect rect = decodeRectForKey(key);
    return _KTPoint{rect.x, rect.y};
}

const char* KTKeyValueUnarchiver::decodeBytesWithReturnedLengthForKey(int* length, KTString* key)
{
    KTObject* value = _currentDictionary && key ? _currentDictionary->getObjectForKey(key) : nullptr;
    if (!value || !value->isKindOfClassWithName(KTSTR("KTData"))) {
        if (length)
            *length = 0;
        return nullptr;
    }
    auto* data = static_cast<KTData*>(value);
    if (length)
        *length = data->getLength();
    // Present but empty is told apart from absent by a non-nil pointer.
    static const char empty = 0;
    return data->getLength() > 0 ? static_cast<const char*>(data->getBytes()) : &empty;
}

void KTKeyValueUnarchiver::decodeBytesForKey(char* buffer, int length, KTString* key)
{
    int available = 0;
    const char* bytes = decodeBytesWithReturnedLengthForKey(&available, key);
    if (bytes && buffer && length > 0)
        std::memcpy(buffer, bytes, size_t(std::min(length, available)));
}

//==============================================================================
// Objects from plain property lists

KTObject* KTKeyValueUnarchiver::createObjectWithPropertyList(KTDictionary* dictionary)
{
    if (!dictionary)
        return nullptr;
    KTObject* className = dictionary->getObjectForKey(KTSTR("class"));
    if (!isExactly(className, KTString::getClassDescriptionOfClass())) {
        KTLog("class not found in plist:%s", dictionary->getObjectDescription()->getCString());
        return nullptr;
    }
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(static_cast<KTString*>(className));
    if (!description || !description->canCreateNewObjects()) {
        KTLog("class not registered from plist:%s", dictionary->getObjectDescription()->getCString());
        return nullptr;
    }
    KTObject* object = description->newObject();
    KTAssert(object);
    object->initExistingObject(nullptr);
    object->autorelease();
    KTList* attributes = description->getAllAttributes();
    for (int i = 0; attributes && i < attributes->getCount(); i++) {
        KTString* attributeKey = static_cast<KTProperty*>(attributes->getObjectAtIndex(i))->getKey();
        if (KTObject* value = dictionary->getObjectForKey(attributeKey))
            object->setValueForKey(value, attributeKey);
    }
    return object;
}
