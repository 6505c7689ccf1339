// KTKeyValueArchiver: the writing side of key-value archives.
//
// Layout: {"objects": (root's dictionary, then the others in the order they
// were first referenced)}. Each object dictionary holds "@id" (int), "@isa"
// (class name), then per coded key: bool/int/float/double numbers, rectangles,
// sizes and points as dictionaries of float numbers ("x", "y", "width",
// "height"), bytes as data, value objects (exactly KTString, KTNumber, KTData or
// KTValue) as themselves, and any other object as its int number under "@key".
#include "KTFoundation/Archives/KTKeyValueArchiver.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

KT_IMPLEMENT_CLASS(KTKeyValueArchiver, KTCoder)

void KTKeyValueArchiverDelegate::keyValueArchiverDidEncodeObject(KTKeyValueArchiver*, KTObject*, KTDictionary*) {}

// Creates the lists that reset() and the encoding steps use without a nil check, so this must run
// before any archive is written. The relationship key cache is made on first use instead.
void KTKeyValueArchiver::initObject()
{
    KTCoder::initObject();
    _objects = KTNewObject<KTList>();
    _classDescriptions = KTNewObject<KTList>();
    _encodedObjects = KTNewObject<KTList>();
    _values = KTNewObject<KTList>();
}

// The dictionaries in _dictionaries are owned by _values, so the map is emptied along with the
// list and never releases anything itself. The delegate is not retained and therefore not
// released.
void KTKeyValueArchiver::releaseObjects()
{
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_classDescriptions);
    KTReleaseAndClear(_encodedObjects);
    KTReleaseAndClear(_values);
    KTReleaseAndClear(_relationshipKeys);
    _numbers.clear();
    _dictionaries.clear();
    _currentObject = nullptr;
    KTCoder::releaseObjects();
}

bool KTKeyValueArchiver::supportsKeyedEncoding() { return true; }

//==============================================================================
// Whole archives

void KTKeyValueArchiver::reset()
{
    // Lists and maps must be emptied together: numbers are positions in _objects, and a pointer
    // left in a map could match a new object at the same address. The relationship key cache
    // stays, since "@" plus a key is the same in every archive.
    _objects->removeAllObjects();
    _classDescriptions->removeAllObjects();
    _encodedObjects->removeAllObjects();
    _values->removeAllObjects();
    _numbers.clear();
    _dictionaries.clear();
    _currentObject = nullptr;
}

// Encodes with a work list, not by recursion: coding an object only numbers the objects it refers
// to, and the loop below reaches them later. If root A encodes B under "child", A's dictionary
// holds "@id" 0 and "@child" 1, and B's follows with "@id" 1. A nil root gives an archive with an
// empty "objects" list.
KTData* KTKeyValueArchiver::getDataForRootObject(KTObject* root)
{
    if (_dataFormat < KTKeyValueArchiveDataFormatXML || _dataFormat > KTKeyValueArchiveDataFormatBinary)
        return nullptr;
    reset();
    if (root) {
        // The root takes number 0 and the first place in _values; the unarchiver returns the first
        // entry as the root.
        numberForObject(root);
        KTDictionary* dictionary = KTNewObject<KTDictionary>();
        _values->addObject(dictionary);
        _dictionaries[root] = dictionary;
        dictionary->release();
    }

    // Objects first referenced during a pass join the end of the list and are
    // reached later in the same pass or in the next one.
    std::unordered_map<KTObject*, bool> encoded;
    bool didEncode = true;
    // One pass may not do, because an object can get its dictionary after the scan has gone by.
    // Say A (0) only refers to B (1) and encodes C (2): the first pass skips B and encodes C. If C
    // then encodes B, the second pass picks B up, and a third finds nothing new and ends the loop.
    while (didEncode) {
        didEncode = false;
        // The count is read again on each turn, since encoding an object can append to the list.
        for (int i = 0; i < _objects->getCount(); i++) {
            KTObject* object = _objects->getObjectAtIndex(i);
            // An object without a dictionary was only referred to so far. If nothing ever encodes
            // it, it stays out of the archive, and the unarchiver reads references to its number
            // as nil.
            if (!_dictionaries.count(object) || encoded.count(object))
                continue;
            encoded[object] = true;
            _encodedObjects->addObject(object);
            _encodeObject(object);
            didEncode = true;
        }
    }
    _currentObject = nullptr;

    KTDictionary* top = KTDictionary::create();
    // The entries stand in the order their dictionaries were made, which can differ from the
    // numbers: the example above gives A, C, B with ids 0, 2, 1. Readers must match by "@id", not
    // by position.
    top->setObjectForKey(KTList::createWithList(_values), KTSTR("objects"));

    KTData* data = nullptr;
    if (_dataFormat == KTKeyValueArchiveDataFormatBinary) {
        KTArchiver* archiver = KTNewObject<KTArchiver>();
        KTException* failure = KTCatchException([&] { data = archiver->getDataForRootObject(top); });
        if (failure) {
            // Retained so that the exception outlives the archiver, then autoreleased so that
            // raising it leaks nothing.
            failure->retain();
            archiver->release();
            failure->autorelease();
            failure->raise();
        }
        // Passes the reason on to this coder while the archiver that reports it still exists.
        if (!data && archiver->getReasonString())
            cancelCodingWithReason(archiver->getReasonString());
        archiver->release();
    } else if (_dataFormat == KTKeyValueArchiveDataFormatASCII) {
        data = top->getAsciiPropertyListData();
    } else {
        data = top->getXMLData();
    }
    // Compression covers the finished bytes of any format, so a reader has to decompress before it
    // can tell the format.
    if (data && getCompressor())
        data = getCompressor()->getCompressedData(data);
    return data;
}

bool KTKeyValueArchiver::writeObjectToFile(KTObject* object, KTFilePath* path)
{
    // The archive is built before path is looked at, so exceptions from encoding are raised even
    // for a nil path. Failed encoding, a nil path and a failed write all return false.
    KTData* data = getDataForRootObject(object);
    return data && path && data->writeToFile(path, true);
}

// This coder's data format plays no part here, as the unarchiver finds out the format from the
// data. The compressor does matter and must suit the one the data was written with.
KTObject* KTKeyValueArchiver::getRootObjectForData(KTData* data)
{
    KTAssert(data);
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    unarchiver->setCompressor(getCompressor());
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
    // Root and exception are retained across the unarchiver's release and autoreleased afterwards,
    // so the caller owns neither.
    if (root)
        root->retain();
    if (failure)
        failure->retain();
    unarchiver->release();
    if (failure) {
        failure->autorelease();
        failure->raise();
    }
    if (root)
        root->autorelease();
    return root;
}

//==============================================================================
// Steps

int KTKeyValueArchiver::numberForObject(KTObject* object)
{
    // Objects are told apart by address, so two equal but separate objects get two numbers. The
    // list holds each object until the next reset, which keeps its address from being reused
    // during a run.
    auto found = _numbers.find(object);
    if (found != _numbers.end())
        return found->second;
    // The number is the index the object is about to take, so it must be read before the append:
    // the first object gets 0.
    int number = _objects->getCount();
    _objects->addObject(object);
    _numbers[object] = number;
    return number;
}

KTNumber* KTKeyValueArchiver::_getIDValueForObject(KTObject* object)
{
    return KTNumber::createWithIntValue(numberForObject(object));
}

bool KTKeyValueArchiver::_isValueObject(KTObject* object)
{
    if (!object)
        return false;
    // Compares the exact class, so an instance of a subclass is archived as an object of its own,
    // with its own "@isa". Value objects are stored in place without a number; one string under
    // two keys is written twice.
    KTClassDescription* d = object->getClassDescription();
    return d == KTString::getClassDescriptionOfClass() || d == KTNumber::getClassDescriptionOfClass()
        || d == KTData::getClassDescriptionOfClass() || d == KTValue::getClassDescriptionOfClass();
}

KTString* KTKeyValueArchiver::_getDictionaryKeyForRelationshipKey(KTString* key)
{
    if (!_relationshipKeys)
        _relationshipKeys = KTNewObject<KTDictionary>();
    // Maps "child" to "@child" and keeps the result, so that a key repeated over many objects is
    // formatted once.
    auto* cached = static_cast<KTString*>(_relationshipKeys->getObjectForKey(key));
    if (!cached) {
        cached = KTString::createWithFormat("@%s", key->getCString());
        _relationshipKeys->setObjectForKey(cached, key);
    }
    return cached;
}

void KTKeyValueArchiver::_encodeObject(KTObject* object)
{
    KTClassDescription* description = object->getClassDescription();
    if (!_classDescriptions->containsObjectIdenticalTo(description))
        _classDescriptions->addObject(description);
    // The object must already have its dictionary; the index operator would otherwise add a nil
    // entry.
    KTDictionary* dictionary = _dictionaries[object];
    dictionary->setObjectForKey(_getIDValueForObject(object), KTSTR("@id"));
    dictionary->setObjectForKey(description->getClassname(), KTSTR("@isa"));

    KTObject* previous = _currentObject;
    _currentObject = object;
    KTException* failure = KTCatchException([&] {
        if (object->_isDirectCodingEnabled())
            object->_encodeWithCoderDirectly(this);
        else
            object->encodeWithCoder(this);
    });
    // Restored before anything is raised, so that a failed object does not remain the target of
    // later keyed calls.
    _currentObject = previous;
    // An exception with this name counts as a normal end of coding, and what was coded so far
    // stands. Any other one ends the whole archive, and the delegate does not hear of the object.
    if (failure && !failure->getName()->isEqualToCString("KTCodingDoneSignal"))
        failure->raise();
    if (_delegate)
        _delegate->keyValueArchiverDidEncodeObject(this, object, dictionary);
}

KTDictionary* KTKeyValueArchiver::currentDictionary()
{
    KTAssert(_values);
    KTDictionary* d = nullptr;
    if (_currentObject) {
        // Uses find, since the index operator would insert an empty entry for an object that has
        // none.
        auto found = _dictionaries.find(_currentObject);
        if (found != _dictionaries.end())
            d = found->second;
    }
    KTAssert(d);
    return d;
}

//==============================================================================
// Keyed encoding

void KTKeyValueArchiver::encodeBoolForKey(bool value, KTString* key)
{
    currentDictionary()->setObjectForKey(KTNumber::createWithBoolValue(value), key);
}

void KTKeyValueArchiver::encodeCharForKey(char value, KTString* key)
{
    // Plain char is signed on some platforms and unsigned on others. The cast makes the byte 0xFF
    // read as -1 on all of them, and the unarchiver's cast back to char restores the byte.
    currentDictionary()->setObjectForKey(KTNumber::createWithIntValue((signed char)value), key);
}

void KTKeyValueArchiver::encodeIntForKey(int32_t value, KTString* key)
{
    currentDictionary()->setObjectForKey(KTNumber::createWithIntValue(value), key);
}

void KTKeyValueArchiver::encodeFloatForKey(float value, KTString* key)
{
    currentDictionary()->setObjectForKey(KTNumber::createWithFloatValue(value), key);
}

void KTKeyValueArchiver::encodeDoubleForKey(double value, KTString* key)
{
    currentDictionary()->setObjectForKey(KTNumber::createWithDoubleValue(value), key);
}

void KTKeyValueArchiver::encodeRectForKey(_KTRect value, KTString* key)
{
    // Fetched first, so that a call outside of encoding asserts before anything is built.
    KTDictionary* d = currentDictionary();
    KTDictionary* rect = KTDictionary::create();
    rect->setObjectForKey(KTNumber::createWithFloatValue(value.x), KTSTR("x"));
    rect->setObjectForKey(KTNumber::createWithFloatValue(value.y), KTSTR("y"));
    rect->setObjectForKey(KTNumber::createWithFloatValue(value.width), KTSTR("width"));
    rect->setObjectForKey(KTNumber::createWithFloatValue(value.height), KTSTR("height"));
    d->setObjectForKey(rect, key);
}

void KTKeyValueArchiver::encodeSizeForKey(_KTSize value, KTString* key)
{
    // The unarchiver reads sizes and points through its rectangle reader, where the missing
    // members come out as 0. The member names must therefore stay the same as in encodeRectForKey.
    KTDictionary* d = currentDictionary();
    KTDictionary* size = KTDictionary::create();
    size->setObjectForKey(KTNumber::createWithFloatValue(value.width), KTSTR("width"));
    size->setObjectForKey(KTNumber::createWithFloatValue(value.height), KTSTR("height"));
    d->setObjectForKey(size, key);
}

void KTKeyValueArchiver::encodePointForKey(_KTPoint value, KTString* key)
{
    KTDictionary* d = currentDictionary();
    KTDictionary* point = KTDictionary::create();
    point->setObjectForKey(KTNumber::createWithFloatValue(value.x), KTSTR("x"));
    point->setObjectForKey(KTNumber::createWithFloatValue(value.y), KTSTR("y"));
    d->setObjectForKey(point, key);
}

void KTKeyValueArchiver::encodeBytesForKey(const char* bytes, int length, KTString* key)
{
    KTDictionary* d = currentDictionary();
    // Nil bytes are stored as empty data whatever length says, so the key is present. The
    // unarchiver returns a non-nil pointer with length 0 for it, and nil for an absent key.
    d->setObjectForKey(KTData::createWithBytes(bytes, bytes ? length : 0), key);
}

void KTKeyValueArchiver::encodeObjectForKey(KTObject* object, KTString* key)
{
    KTDictionary* d = currentDictionary();
    // Nil writes no entry, and the unarchiver reads the absent key as nil again.
    if (!object)
        return;
    if (_isValueObject(object)) {
        d->setObjectForKey(object, key);
        return;
    }
    int number = numberForObject(object);
    // Getting a dictionary is what schedules an object for encoding, and it happens once. This
    // also ends cycles: when B refers back to A, A already has its dictionary, and B just records
    // A's number.
    if (!_dictionaries.count(object)) {
        KTDictionary* dictionary = KTNewObject<KTDictionary>();
        _values->addObject(dictionary);
        _dictionaries[object] = dictionary;
        // The list holds the dictionary from here on; the map only borrows it.
        dictionary->release();
    }
    d->setObjectForKey(KTNumber::createWithIntValue(number), _getDictionaryKeyForRelationshipKey(key));
}

void KTKeyValueArchiver::encodeObjectReferenceForKey(KTObject* object, KTString* key)
{
    KTDictionary* d = currentDictionary();
    if (!object)
        return;
    // Numbers the object but gives it no dictionary, so this reference alone does not bring it
    // into the archive. Another object has to encode it with encodeObjectForKey, before or after
    // this call.
    d->setObjectForKey(KTNumber::createWithIntValue(numberForObject(object)), _getDictionaryKeyForRelationshipKey(key));
}
