// KTKeyValueArchiver: writes an object graph as a key-value archive, a list of
// per-object dictionaries ("@id", "@isa", then the coded keys; references to
// other objects under "@" plus the key) stored under "objects" and written as
// an XML or ASCII property list or as a binary object archive.
//
//     KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
//     archiver->setDataFormat(KTKeyValueArchiveDataFormatASCII);
//     KTData* data = archiver->getDataForRootObject(root);
//     archiver->release();
//
// Classes code themselves with the keyed operations of KTCoder; the archive
// layout is described once, in KTKeyValueArchiver.cpp.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"

#include <unordered_map>

class KTFilePath;
class KTKeyValueArchiver;
class KTList;
class KTNumber;

using KTKeyValueArchiveDataFormat = int32_t;
enum : int32_t {
    KTKeyValueArchiveDataFormatXML = 0,
    KTKeyValueArchiveDataFormatASCII = 1,
    KTKeyValueArchiveDataFormatBinary = 2,
};

// Hears of every object once its dictionary is complete.
class KTKeyValueArchiverDelegate {
public:
    virtual ~KTKeyValueArchiverDelegate() = default;
    virtual void keyValueArchiverDidEncodeObject(KTKeyValueArchiver* archiver, KTObject* object, KTDictionary* dictionary);
};

class KTKeyValueArchiver : public KTCoder {
    KT_DECLARE_CLASS(KTKeyValueArchiver)
public:
    void initObject() override;
    void releaseObjects() override;

    bool supportsKeyedEncoding() override;

    //==============================================================================
    // Whole archives

    // Nil for a data format other than XML, ASCII or binary.
    KTData* getDataForRootObject(KTObject* root) override;
    // Reads data back with a new unarchiver that uses this coder's compressor.
    KTObject* getRootObjectForData(KTData* data) override;
    virtual bool writeObjectToFile(KTObject* object, KTFilePath* path);

    void setDataFormat(KTKeyValueArchiveDataFormat format) { _dataFormat = format; }
    KTKeyValueArchiveDataFormat getDataFormat() const { return _dataFormat; }
    void setKeyValueArchiverDelegate(KTKeyValueArchiverDelegate* delegate) { _delegate = delegate; }
    KTKeyValueArchiverDelegate* getKeyValueArchiverDelegate() const { return _delegate; }

    //==============================================================================
    // Keyed encoding; each raises the assertion exception while no object is
    // being encoded.

    void encodeBoolForKey(bool value, KTString* key) override;
    void encodeCharForKey(char value, KTString* key) override;
    void encodeIntForKey(int32_t value, KTString* key) override;
    void encodeFloatForKey(float value, KTString* key) override;
    void encodeDoubleForKey(double value, KTString* key) override;
    void encodeRectForKey(_KTRect value, KTString* key) override;
    void encodeSizeForKey(_KTSize value, KTString* key) override;
    void encodePointForKey(_KTPoint value, KTString* key) override;
    void encodeObjectForKey(KTObject* object, KTString* key) override;
    void encodeObjectReferenceForKey(KTObject* object, KTString* key) override;
    void encodeBytesForKey(const char* bytes, int length, KTString* key) override;

    //==============================================================================
    // Steps

    KTNumber* _getIDValueForObject(KTObject* object);
    static bool _isValueObject(KTObject* object);
    KTString* _getDictionaryKeyForRelationshipKey(KTString* key);
    void _encodeObject(KTObject* object);

private:
    // The dictionary that keyed values go into; asserts that there is one.
    KTDictionary* currentDictionary();
    // The object's number, appending it to the object list when new.
    int numberForObject(KTObject* object);
    void reset();

    KTList* _objects = nullptr;
    KTList* _classDescriptions = nullptr;
    KTList* _encodedObjects = nullptr;
    // Each encoded object's dictionary, in the order the objects were given
    // one: the archive's "objects" list.
    KTList* _values = nullptr;
    KTObject* _currentObject = nullptr;
    KTKeyValueArchiveDataFormat _dataFormat = KTKeyValueArchiveDataFormatXML;
    KTKeyValueArchiverDelegate* _delegate = nullptr;
    KTDictionary* _relationshipKeys = nullptr;
    // Indexes over the lists above, so that a large graph is not searched
    // linearly for every reference.
    std::unordered_map<KTObject*, int> _numbers;
    std::unordered_map<KTObject*, KTDictionary*> _dictionaries;
};

KTObject* _KTNew_KTKeyValueArchiver();

