// KTUnarchiver: reads binary object archives (see KTArchiver for the layout)
// and the chunks of tagged object files.
//
//     KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
//     unarchiver->setAllowedClassnames(documentClasses);   // optional
//     KTObject* root = unarchiver->getRootObjectForData(data);   // nil on failure
//     unarchiver->release();
//
// Archives are untrusted input: class and object numbers are checked against
// the tables, counts never size an allocation, and only registered classes
// that can create objects (and, when an allow-list is set, only those on it)
// are instantiated. Anything else makes the read answer nil.
//
// Threads: one thread at a time; any thread may read archives with an unarchiver of its own.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"

class KTDictionary;
class KTFile;
class KTFilePath;
class KTList;
class KTNumber;
class KTTypedStream;

class KTUnarchiver : public KTCoder {
    KT_DECLARE_CLASS(KTUnarchiver)
public:
    void releaseObjects() override;

    //==============================================================================
    // Whole archives

    // The root, retained and autoreleased, or nil.
    virtual KTObject* getRootObjectWithContentsOfFile(KTFilePath* path);
    virtual KTObject* getRootObjectWithContentsOfTypedStream(KTTypedStream* stream);
    KTObject* getRootObjectForData(KTData* data) override;

    // True when the next item is the Int 1 (consumed); compressed archives are
    // not recognised.
    virtual bool isDataContainingArchive(KTData* data);
    virtual bool isFileContainingArchive(KTFilePath* path);
    virtual bool isStreamContainingArchive(KTTypedStream* stream);

    //==============================================================================
    // Tagged object files

    virtual bool isContentsOfFileTagged(KTFilePath* path);
    virtual bool hasContentsOfFileTag(KTFilePath* path, KTString* key);
    virtual KTObject* getTaggedObjectFromContentsOfFile(KTString* key, KTFilePath* path);
    virtual KTString* getTaggedStringFromContentsOfFile(KTString* key, KTFilePath* path);
    virtual KTNumber* getTaggedVersionFromContentsOfFile(KTString* key, KTFilePath* path);
    virtual KTData* getTaggedDataFromContentsOfFile(KTString* key, KTFilePath* path);

    //==============================================================================
    // Settings

    // Class-table entries named oldName are read as newName.
    void registerReplacementClassname(KTString* oldName, KTString* newName);
    KTString* getNewClassnameForOldClassname(KTString* name);
    void setPostsProgressNotifications(bool flag) { _postsProgressNotifications = flag; }
    bool postsProgressNotifications() const { return _postsProgressNotifications; }
    // The class names a document kind may contain; nil (the default) accepts
    // every registered class.
    void setAllowedClassnames(KTList* classnames);
    KTList* getAllowedClassnames() const { return _allowedClassnames; }
    bool isBufferedLoadEnabled() const { return true; }

    //==============================================================================
    // KTCoder

    bool supportsSerialDecoding() override { return false; }
    bool decodeBool() override;
    char decodeChar() override;
    int32_t decodeInt() override;
    float decodeFloat() override;
    double decodeDouble() override;
    int64_t decodeInt64() override;
    _KTRect decodeRect() override;
    _KTSize decodeSize() override;
    _KTPoint decodePoint() override;
    KTObject* decodeObject() override;
    void decodeBytes(char* buffer, int length) override;
    char* decodeBytesWithReturnedLength(int* length) override;
    // For a count read from the archive: how many more objects could be
    // decoded at most, as each takes the room of its number.
    int64_t getMaximumCountOfObjectsLeftToDecode();
    int getVersionForClassname(KTString* classname) override;
    void setReplacementObject(KTObject* decoded, KTObject* replacement) override;
    KTObject* getReplacementObjectForDecodedObject(KTObject* decoded) override;
    KTObject* getDecodedObjectForReplacementObject(KTObject* replacement) override;
    void cancelCodingWithReason(KTString* reason) override;

private:
    bool readClasses();
    bool readObjects();
    bool replaceObjects();
    bool awakeObjects();
    // Whether an archive may make objects of the class: registered with a
    // factory and, with an allow-list, on it.
    bool isClassAccepted(KTString* classname);
    bool isReading();
    void releaseTables();
    // Makes each object drop the objects it holds, after a failed read.
    static void breakReferencesAmong(KTList* objects);
    bool readLittleEndianFloats(float* values, int count);

    KTList* _objects = nullptr;
    KTList* _classDescriptions = nullptr;
    KTTypedStream* _stream = nullptr;
    bool _reading = false;
    KTDictionary* _replacements = nullptr;
    bool _postsProgressNotifications = false;
    KTDictionary* _classRenames = nullptr;
    KTList* _allowedClassnames = nullptr;
};

KTObject* _KTNew_KTUnarchiver();
