// KTArchiver: writes a graph of objects below one root as a binary object
// archive on a typed stream, and the chunks of tagged object files ("KTOA").
//
//     KTArchiver* archiver = KTNewObject<KTArchiver>();
//     KTData* data = archiver->getDataForRootObject(document);   // nil on failure
//     archiver->release();
//
// Layout, all typed-stream items: Int 1 (format), Int C, C times {Int k,
// Int version, String class name}, Int N, N times {Int class number}, then the
// values of objects 1 .. N in turn; references are object numbers (0 for nil).
// Objects are collected in a first pass that runs every encodeWithCoder once
// without writing, and written in a second.
//
// Threads: one thread at a time; any thread may write archives with an archiver of its own.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"

#include <unordered_map>

class KTDictionary;
class KTFilePath;
class KTList;
class KTObjectHashTable;
class KTTypedStream;

class KTArchiver : public KTCoder {
    KT_DECLARE_CLASS(KTArchiver)
public:
    void releaseObjects() override;

    //==============================================================================
    // Whole archives

    // Answers false when a write failed or an object cancelled.
    virtual bool writeObjectToFile(KTObject* root, KTFilePath* path);
    virtual bool writeObjectToStream(KTObject* root, KTTypedStream* stream);
    // A tagged object file: "KTOA", then one chunk per key (four characters)
    // in the dictionary's order. Answers false and leaves an existing file
    // untouched when anything fails.
    virtual bool writeTaggedObjectsToFile(KTDictionary* dictionary, KTFilePath* path);
    // The side path of a secure save: the last character replaced by '-', or
    // by '+' when it is '-'.
    virtual KTFilePath* getSecureFilePathForFilePath(KTFilePath* path);

    KTData* getDataForRootObject(KTObject* root) override;
    KTObject* getRootObjectForData(KTData* data) override;

    void setSecureSaveEnabled(bool flag) { _secureSave = flag; }
    bool isSecureSaveEnabled() const { return _secureSave; }
    bool isBufferedSaveEnabled() const { return true; }

    //==============================================================================
    // KTCoder

    bool supportsSerialEncoding() override { return false; }
    void encodeBool(bool value) override;
    void encodeChar(char value) override;
    void encodeInt(int32_t value) override;
    void encodeFloat(float value) override;
    void encodeDouble(double value) override;
    // Two Int items, the high half first: the stream has no 64-bit integer kind.
    void encodeInt64(int64_t value) override;
    void encodeRect(_KTRect value) override;
    void encodeSize(_KTSize value) override;
    void encodePoint(_KTPoint value) override;
    void encodeObject(KTObject* object) override;
    void encodeObjectReference(KTObject* object) override;
    void encodeBytes(const char* bytes, int length) override;
    void setVersionForClassname(KTString* classname, int version) override;
    void cancelCodingWithReason(KTString* reason) override;

protected:
    virtual void _collectObjects();
    virtual void _writeClasses();
    virtual void _writeObjects();
    virtual int _classNumberForClassDescription(KTClassDescription* description);
    virtual int _objectNumberForObject(KTObject* object);

private:
    bool isWriting();
    // Records a failed stream write: the archive is then reported as failed.
    void check(bool written);
    void releaseLists();

    KTList* _objects = nullptr;
    KTList* _classDescriptions = nullptr;
    int32_t _pass = 0;
    KTObject* _root = nullptr;
    KTTypedStream* _stream = nullptr;
    bool _success = false;
    bool _secureSave = false;
    KTObjectHashTable* _collected = nullptr;
    // The numbers of the writing pass, by identity.
    std::unordered_map<KTObject*, int> _objectNumbers;
    std::unordered_map<KTClassDescription*, int> _classNumbers;
};

KTObject* _KTNew_KTArchiver();
