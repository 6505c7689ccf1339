// KTData: the framework's byte buffer on a lockable memory handle, or over
// foreign bytes it wraps without copying. Reads and writes whole files,
// archives itself with an optional element type stored big-endian, and
// converts to and from base64 text.
//
//     KTData* data = KTData::createWithContentsOfFile("/tmp/table.bin");
//     data->lockAddress();
//     const char* bytes = data->getBytes();
//     ...
//     data->unlockAddress();
//
// The handle grows geometrically, so appending n bytes in small pieces costs
// O(n); getLength is the data's length, not the handle's capacity.
//
// Threads: one thread at a time (locking is a change): handed over between threads, never shared.
#pragma once

#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

struct KTMemory;
class KTFilePath;
class KTURL;

class KTData : public KTObject {
    KT_DECLARE_CLASS(KTData)
public:
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    bool isMutable() override { return _mutable; }
    // The bytes a longer length adds are zeros, but for those a shorter
    // length cut off, which come back as they were (a writer may fill the
    // block first and then set the length it filled).
    virtual void setLength(int64_t length);
    virtual void makeImmutable() { _mutable = false; }

    //==============================================================================
    // Creation; every create operation answers an autoreleased object.

    static KTData* createWithBytes(const void* bytes, int64_t byteSize);
    static KTData* createWithSize(int64_t byteSize);
    static KTData* createWithBytesNoCopy(const void* bytes, int64_t length);
    static KTData* createWithData(KTData* data);
    // Files are named by POSIX paths; nil for nil, a missing or unreadable file.
    static KTData* createWithContentsOfFile(const char* posixPath);
    static KTData* createWithContentsOfFile(KTString* posixPath);
    // Through the path's KTFile, so that paths inside archives read the same way.
    // Only a regular file of at most kMostWholeFileBytes is read.
    static KTData* createWithContentsOfFile(KTFilePath* path);
    // Nil, and problem (optional) the reason as the end of a sentence naming the
    // file ("is a named pipe, not a file", "holds 1.5 GB, more than the 256 MB a
    // program file can hold"), for what is missing, no regular file or larger
    // than mostBytes; the size is looked at before anything is allocated, and
    // opening never waits. what names the kind for the size ("a program file").
    static KTData* createWithContentsOfFile(KTFilePath* path, int64_t mostBytes, KTString** problem,
                                            const char* what);
    // The most a file read whole holds, where its kind states no less.
    static constexpr int64_t kMostWholeFileBytes = int64_t(1) << 30;
    static KTData* createWithBase64EncodedString(KTString* text);
    // The resource's bytes, or nil (logged). Only "file" URLs are read: the
    // framework does no network access. The string has no effect.
    static KTData* createWithContentsOfURL(KTURL* url, KTString* unused);

    KTData* initWithBytesNoCopy(const void* bytes, int64_t length);
    // Nil when the file could not be read.
    KTData* initWithContentsOfFile(const char* posixPath);

    //==============================================================================
    // Access and editing

    // Does not lock or swap in: lock first where the bytes must stay put.
    char* getBytes();
    // 64-bit, so that a sound file over 2 GB fits one data object; formats
    // with 32-bit length fields refuse what does not fit.
    int64_t getLength() const;
    // A byte count of 0 leaves the data as it is.
    void setBytes(const void* bytes, int64_t byteSize);
    void appendBytes(const void* someBytes, int64_t count);
    void appendData(KTData* data);
    KTData* getSubdataWithRange(KTRange range);

    void lockAddress();
    void unlockAddress();

    void setDataEncoding(KTDataEncoding encoding) { _dataEncoding = encoding; }
    KTDataEncoding getDataEncoding() const { return _dataEncoding; }
    // Registers with the default swap file; unmarking first reads the bytes
    // back when they are out.
    void setCanSwap(bool canSwap);
    bool canSwap() const { return _swappable; }
    bool isSwappedOut() const { return _swappedOut; }
    KTMemory* getMemoryHandle() const { return _memoryHandle; }
    void didSwapOut() { _swappedOut = true; }
    void didSwapIn() { _swappedOut = false; }
    void optimizeMemoryUsage() {}

    //==============================================================================
    // Files and text

    // The file is replaced only by complete contents: the bytes go to a
    // temporary file in the same folder that is renamed over the target. False
    // when anything fails, and the old file is then untouched.
    bool writeToFile(const char* posixPath);
    bool writeToFile(const char* posixPath, bool atomically);
    bool writeToFile(KTString* posixPath);
    bool writeToFile(KTString* posixPath, bool atomically);
    // Through the path's KTFile, which replaces an existing file only once the
    // new contents are complete.
    bool writeToFile(KTFilePath* path);
    bool writeToFile(KTFilePath* path, bool atomically);
    KTString* getBase64EncodedString();
    // Converts every whole element between host and big-endian order.
    void _swapEndian();

private:
    int64_t getCapacity() const;
    void accountExtraBytes(long long oldBytes, long long newBytes);

    KTMemory* _memoryHandle = nullptr;
    KTDataEncoding _dataEncoding = KTDataEncodingRaw;
    bool _swappable = false;
    bool _swappedOut = false;
    bool _mutable = true;
    const char* _wrappedBytes = nullptr;
    int64_t _wrappedLength = 0;
    // The bytes in use; the handle may hold more.
    int64_t _length = 0;
};

KTData* KTDataWithBytes(void* bytes, int64_t byteSize);
KTData* KTDataWithSize(int64_t byteSize);
KTData* KTDataWithContentsOfFile(const char* posixPath);

KTObject* _KTNew_KTData();

//==============================================================================
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). Decoding
// stops at the first character outside the alphabet.

extern "C" {
int Base64encode_len(int len);
int Base64encode(char* out, const char* in, int len);
int Base64decode_len(const char* text);
int Base64decode(char* out, const char* text);
}
