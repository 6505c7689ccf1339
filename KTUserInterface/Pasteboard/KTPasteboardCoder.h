// Pasteboard coders: one object to the bytes that travel on a pasteboard
// under a type, and bytes back to an object. KTPasteboard picks the coder by
// type (KTPasteboard::getPasteboardCoderForType): text as UTF-8, file paths as
// file URLs, any other type as a binary object archive.
//
//     KTPasteboardCoder* coder = KTPasteboard::getPasteboardCoderForType(KTSTR("KTStringPboardType"));
//     KTData* bytes = coder->getDataForObject(KTSTR("abc"));          // 61 62 63
//     KTString* text = (KTString*)coder->getObjectForData(bytes);     // "abc"
//
// Bytes on a pasteboard may come from any program. The archive coders
// therefore decode into the classes on their allow-list only (plain values by
// default; setAllowedClassnames adds a type's own classes); the pasteboard
// lifts the list only for bytes this process wrote itself
// (getObjectForDataWrittenByThisProcess).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTData;
class KTPasteboard;

class KTPasteboardCoder : public KTObject {
    KT_DECLARE_CLASS(KTPasteboardCoder)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Coding

    // New autoreleased data, or nil for an object the coder cannot write.
    virtual KTData* getDataForObject(KTObject* object);
    // An autoreleased object, or nil for bytes that do not decode. Treats the
    // bytes as another program's.
    virtual KTObject* getObjectForData(KTData* data);
    // Part of the interface without behaviour: nothing calls them.
    virtual void putObjectsOnPasteboardWithType(KTList* objects, KTPasteboard* pasteboard, KTString* type);
    virtual KTList* getObjectsFormPasteboardWithType(KTPasteboard* pasteboard, KTString* type);
    // Bytes this process put on the pasteboard: any registered class may be decoded.
    virtual KTObject* getObjectForDataWrittenByThisProcess(KTData* data);

    //==============================================================================
    // The allow-list of the archive coders

    // Class names that bytes of other programs may decode into; nil restores
    // the plain values (getDefaultAllowedClassnames).
    void setAllowedClassnames(KTList* classnames);
    KTList* getAllowedClassnames();
    // Strings, numbers, data, dates, values, lists, dictionaries and sets.
    static KTList* getDefaultAllowedClassnames();

protected:
    // The archive's root, decoded with the allow-list when restricted.
    virtual KTObject* decodeArchive(KTData* data, bool restricted);

private:
    KTList* _allowedClassnames = nullptr;
};

// Key-value archives (KTKeyValueArchiver).
class KTPasteboardKeyCoder : public KTPasteboardCoder {
    KT_DECLARE_CLASS(KTPasteboardKeyCoder)
public:
    KTData* getDataForObject(KTObject* object) override;
    KTList* getObjectsFormPasteboardWithType(KTPasteboard* pasteboard, KTString* type) override;

protected:
    KTObject* decodeArchive(KTData* data, bool restricted) override;
};

// A KTString as UTF-8 without terminator.
class KTStringPasteboardCoder : public KTPasteboardCoder {
    KT_DECLARE_CLASS(KTStringPasteboardCoder)
public:
    KTData* getDataForObject(KTObject* object) override;
    KTObject* getObjectForData(KTData* data) override;
    KTObject* getObjectForDataWrittenByThisProcess(KTData* data) override { return getObjectForData(data); }
    void putObjectsOnPasteboardWithType(KTList* objects, KTPasteboard* pasteboard, KTString* type) override;
    KTList* getObjectsFormPasteboardWithType(KTPasteboard* pasteboard, KTString* type) override;
};

// A KTFilePath as a "file://" URL in UTF-8. Reading takes a URL of an
// existing file as that file's path and any other URL through its decoded
// text, so a URL of a missing file still gives a path.
class KTFilePathPasteboardCoder : public KTPasteboardCoder {
    KT_DECLARE_CLASS(KTFilePathPasteboardCoder)
public:
    KTData* getDataForObject(KTObject* object) override;
    KTObject* getObjectForData(KTData* data) override;
    KTObject* getObjectForDataWrittenByThisProcess(KTData* data) override { return getObjectForData(data); }
    void putObjectsOnPasteboardWithType(KTList* objects, KTPasteboard* pasteboard, KTString* type) override;
    KTList* getObjectsFormPasteboardWithType(KTPasteboard* pasteboard, KTString* type) override;
};

KTObject* _KTNew_KTPasteboardCoder();
KTObject* _KTNew_KTPasteboardKeyCoder();
KTObject* _KTNew_KTStringPasteboardCoder();
KTObject* _KTNew_KTFilePathPasteboardCoder();
