// KTKeyValueUnarchiver: reads key-value archives (see KTKeyValueArchiver.h for
// the layout) from data, files or an already parsed dictionary and rebuilds
// the object graph: first every object is created from "@isa", then each
// decodes itself from its dictionary, then all are awakened.
//
//     KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
//     KTObject* root = unarchiver->getRootObjectWithContentsOfFile(path);
//     root->retain();
//     unarchiver->release();
//
// Threads: one unarchiver per thread; the class-wide cache of parsed files may
// be used from any thread.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class KTFilePath;
class KTKeyValueUnarchiver;
class KTList;

// Lets an owner supply objects and watch each one decode.
class KTKeyValueUnarchiverDelegate {
public:
    virtual ~KTKeyValueUnarchiverDelegate() = default;
    // An object to use instead of a new one made from "@isa"; nil by default.
    virtual KTObject* keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver* unarchiver, KTDictionary* dictionary);
    virtual void keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* dictionary);
    virtual void keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* dictionary);
};

class KTKeyValueUnarchiver : public KTCoder {
    KT_DECLARE_CLASS(KTKeyValueUnarchiver)
public:
    // An interface definition file larger than this is not read.
    static constexpr int64_t kMostDefinitionFileBytes = int64_t(64) << 20;

    void initObject() override;
    void releaseObjects() override;

    bool supportsKeyedDecoding() override;

    //==============================================================================
    // Whole archives; each answers the autoreleased root or nil.

    KTObject* getRootObjectForData(KTData* data) override;
    virtual KTObject* getRootObjectWithContentsOfFile(KTFilePath* path);
    virtual KTObject* getRootObjectForDictionary(KTDictionary* dictionary);
    // Lets a class read archives written under an older key.
    virtual void changeKeyFromKeyToKey(KTString* oldKey, KTString* newKey);

    void setKeyValueUnarchiverDelegate(KTKeyValueUnarchiverDelegate* delegate) { _delegate = delegate; }
    KTKeyValueUnarchiverDelegate* getKeyValueUnarchiverDelegate() const { return _delegate; }
    void setAwakesObjectsAfterDecoding(bool awakes) { _awakesObjectsAfterDecoding = awakes; }
    bool awakesObjectsAfterDecoding() const { return _awakesObjectsAfterDecoding; }
    // The class names a document kind may contain; nil (the default) accepts
    // every registered class. An archive naming another class is refused.
    void setAllowedClassnames(KTList* classnames);
    KTList* getAllowedClassnames() const { return _allowedClassnames; }
    // The objects of the last read, in archive order.
    KTList* getDecodedObjects() const { return _decodedObjects; }

    // The class-wide cache of parsed files (the name is spelled so).
    static void setChachingEnabled(bool enabled);
    // The most a compressed archive may unpack to.
    static constexpr int kMaximumDecompressedLength = 16 << 20;
    static bool isCachingEnabled();

    //==============================================================================
    // Keyed decoding from the current object's dictionary

    KTObject* decodeObjectForKey(KTString* key) override;
    bool hasObjectForKey(KTString* key) override;
    bool decodeBoolForKey(KTString* key) override;
    char decodeCharForKey(KTString* key) override;
    int32_t decodeIntForKey(KTString* key) override;
    float decodeFloatForKey(KTString* key) override;
    double decodeDoubleForKey(KTString* key) override;
    _KTRect decodeRectForKey(KTString* key) override;
    _KTSize decodeSizeForKey(KTString* key) override;
    _KTPoint decodePointForKey(KTString* key) override;
    // Copies at most length bytes; the rest of the buffer is left alone.
    void decodeBytesForKey(char* buffer, int length, KTString* key) override;
    // The bytes stay valid after the unarchiver is gone (the data is kept).
    const char* decodeBytesWithReturnedLengthForKey(int* length, KTString* key) override;

    //==============================================================================
    // Steps

    static KTDictionary* _getDictionaryForData(KTData* data);
    static KTDictionary* _getDictionaryForFilePath(KTFilePath* path);
    // An autoreleased object of the class under "class" with the class's
    // attributes that the dictionary holds set by key-value coding.
    static KTObject* createObjectWithPropertyList(KTDictionary* dictionary);

private:
    KTObject* scalarForKey(KTString* key);
    void decodeObjectFromDictionary(KTObject* object, KTDictionary* dictionary);
    void decodeObjectAtIndex(int index);

    enum class DecodeState : uint8_t { pending, decoding, decoded };
    static constexpr int kMaximumDecodeDepth = 256;

    KTKeyValueUnarchiverDelegate* _delegate = nullptr;
    KTList* _objectList = nullptr;
    KTList* _decodedObjects = nullptr;
    std::unordered_map<int32_t, KTObject*> _objectTable;
    std::unordered_map<int32_t, int> _indexTable;
    std::vector<DecodeState> _decodeStates;
    int _decodeDepth = 0;
    KTObject* _currentObject = nullptr;
    KTDictionary* _currentDictionary = nullptr;
    bool _awakesObjectsAfterDecoding = true;
    KTList* _allowedClassnames = nullptr;
};

KTObject* _KTNew_KTKeyValueUnarchiver();
