// KTTypedStream: a sequence of tagged (big-endian) values over a KTData or a
// KTFile, the carrier of the binary archives. Each item is one tag byte and its
// payload:
//
//     'i' Int     32-bit signed                    5 bytes
//     'f' Float   32-bit IEEE                      5 bytes
//     'd' Double  64-bit IEEE                      9 bytes
//     'c' Char    one byte                         2 bytes
//     '*' String  an Int item n, then n bytes of Mac OS Roman text    6 + n
//     'b' Bytes   an Int item n, then n raw bytes                      6 + n
//
// There is no header and no count: a reader asks for exactly the kinds that
// were written, and the tags let it notice when it does not. Reads treat the
// bytes as untrusted: a wrong tag, a truncated item or a length that runs past
// the end fails the read (false) without raising, without allocating more
// than the stream holds, and with the position back at the item's start.
//
// Data objects and files are two back ends of one byte source and sink
// (KTTypedStream::Channel): every item is laid out and checked once, so the
// two read, write and fail alike; a wrong tag on data is logged with the byte
// found, on a file with the kind expected alone. Payloads are big-endian on
// data; on a file they follow the file's byte order (big-endian unless it was
// set otherwise), as its own typed reads and writes do.
//
//     KTTypedStream* stream = KTNewObject<KTTypedStream>();
//     stream->initWithDataForWriting(nullptr);
//     stream->writeInt(2);
//     stream->optimizeDataSize();
//
// Threads: one thread at a time; any thread may use a stream of its own.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTData;
class KTFile;

class KTTypedStream : public KTObject {
    KT_DECLARE_CLASS(KTTypedStream)
public:
    // The length of an Int item: its tag and four bytes.
    static constexpr int kIntItemLength = 5;

    void releaseObjects() override;

    //==============================================================================
    // Attaching

    // A new empty data object for nil; a given one is overwritten from offset 0.
    KTTypedStream* initWithDataForWriting(KTData* data);
    // Nil for nil; writing starts at offset 0 of the file.
    KTTypedStream* initWithFileForWriting(KTFile* file);
    KTTypedStream* initWithDataForReading(KTData* data);
    // Nil for nil; reading starts at the file's current offset.
    KTTypedStream* initWithFileForReading(KTFile* file);

    KTData* getData() const { return _data; }
    KTFile* getFile() const { return _file; }

    // Where the stream's bytes come from and go to. All reads are all or
    // nothing; the stream restores the position when an item fails.
    class Channel {
    public:
        virtual ~Channel() = default;
        virtual bool read(void* bytes, int64_t count) = 0;
        virtual bool write(const void* bytes, int64_t count) = 0;
        // Room for an item about to be written; false when it cannot fit.
        virtual bool reserve(int64_t count) { return true; }
        virtual int64_t getPosition() = 0;
        virtual void setPosition(int64_t position) = 0;
        // Bytes from the position to the end.
        virtual int64_t getRemainingLength() = 0;
        // The order multi-byte payloads are stored in.
        virtual bool isBigEndian() { return true; }
    };

    //==============================================================================
    // Writing

    bool writeInt(int32_t value);
    bool writeFloat(float value);
    bool writeDouble(double value);
    bool writeChar(char value);
    // The string's 8-bit text (Mac OS Roman, one byte per character).
    bool writeString(KTString* s);
    bool writeBytes(const void* bytes, int length);

    //==============================================================================
    // Reading

    bool readInt(int32_t* i);
    bool readFloat(float* f);
    bool readDouble(double* f);
    bool readChar(char* c);
    // Sets the caller's string from the text.
    bool readString(KTString* s);
    // The stored count must equal length.
    bool readBytes(void* bytes, int length);
    // A KTMalloc block the caller frees with KTFree; nil and -1 on failure.
    char* readBytesWithReturnedLength(int* length);

    //==============================================================================
    // Positioning

    int64_t getLocation();
    // The bytes from the position to the end.
    int64_t getRemainingLength();
    void setLocation(int64_t offset);
    // Cuts the data to what was written; writers call it once at the end.
    void optimizeDataSize();
    void _setMinimumDataSize(int64_t size);

private:
    void attach(KTData* data, KTFile* file);
    bool writeItem(char tag, const unsigned char* payload, int width);
    bool writeCounted(char tag, const void* bytes, int length);
    // The tag, then width payload bytes. A wrong tag is logged naming kind
    // (and, on data, the byte found); a nil kind fails silently.
    bool readItem(char tag, unsigned char* payload, int width, const char* kind);
    template <class T>
    bool readValue(char tag, T* value, const char* kind);
    // The tag and the count of a String or Bytes item; the count is checked
    // against what the stream still holds.
    bool readCountedHeader(char tag, int32_t* count, const char* log);

    KTData* _data = nullptr;
    KTFile* _file = nullptr;
    Channel* _channel = nullptr;
};

KTObject* _KTNew_KTTypedStream();
