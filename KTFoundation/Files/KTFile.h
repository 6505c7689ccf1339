// KTFile: a byte stream with typed input and output over a file's data or over
// a KTData in memory, with the same operations in both cases. Typed values are
// big-endian unless the stream is switched to little-endian.
//
//     KTFile* file = path->getFileForWriting();   // nil when it cannot be opened
//     file->writeInt(42);
//     file->close();                              // the file is replaced only now
//
// Writing over an existing file never touches it until close: the bytes go to
// a temporary file in the same folder that close renames over it, so a failed
// or interrupted save leaves the old contents whole. Positions are 64-bit
// inside; the 32-bit operations refuse offsets they cannot carry.
//
// Threads: one thread at a time; the file cache's filling thread owns the file it reads.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTData;
class KTFilePath;
struct KTFilePrivate;

class KTFile : public KTObject {
    KT_DECLARE_CLASS(KTFile)
public:
    KTFile();
    ~KTFile() override;
    void releaseObjects() override;

    //==============================================================================
    // Opening: the create operations answer an autoreleased stream, or nil where
    // the init operation raised ("KTFileException", "Cannot open %@.").

    static KTFile* createForReadingAtPath(KTFilePath* path);
    static KTFile* createForWritingAtPath(KTFilePath* path);
    static KTFile* createForAppendingAtPath(KTFilePath* path);
    static KTFile* createForReadingData(KTData* data);
    static KTFile* createForWritingData(KTData* data);
    static KTFile* createForAppendingData(KTData* data);

    void initForReadingAtPath(KTFilePath* path);
    // A new empty file with the path's type and creator; an existing file is
    // replaced when the stream is closed.
    void initForWritingAtPath(KTFilePath* path);
    // Rewrites an existing file's data; its type, creator and resource fork stay.
    void initForWritingDataForkAtPath(KTFilePath* path);
    void initForAppendingAtPath(KTFilePath* path);
    void initForReadingData(KTData* data);
    void initForWritingData(KTData* data);
    void initForAppendingData(KTData* data);

    static int getSmallReadBufferSize() { return 512; }
    static int getOptimumReadBufferSize() { return 8192; }
    static int getLargeReadBufferSize() { return 16384; }

    //==============================================================================
    // Byte order: 1 big-endian (the default), 0 little-endian.

    void setEndian(int order) { _byteOrder = order; }
    int getEndian() const { return _byteOrder; }

    //==============================================================================
    // Reading. A read answers true only when all it asked for was read.

    // On data: up to *length bytes, the count read stored back. On a file: all
    // of them or nothing (count 0).
    virtual bool readBytes(void* bytes, int* length);
    // All length bytes at offset, or false; the position does not move. On a
    // file one positioned read, so that readers on several threads may share it.
    virtual bool readBytesAtOffset64(void* bytes, int64_t offset, int length);
    bool readByte(char* c);
    bool readShort(int16_t* s);
    bool readInt(int32_t* i);
    bool readFloat(float* f);
    bool readDouble(double* f);
    bool readSInt64(int64_t* s);
    KTData* readDataOfLength(int length);
    KTData* readDataToEndOfFile();

    //==============================================================================
    // Writing

    virtual bool writeBytes(const void* bytes, int length);
    bool writeByte(char c);
    bool writeShort(int16_t s);
    bool writeInt(int32_t i);
    bool writeFloat(float f);
    bool writeDouble(double f);
    bool writeSInt64(int64_t s);
    bool writeData(KTData* data);

    //==============================================================================
    // Position and control

    // -1 (after a log line) for an offset beyond 32 bits.
    virtual int getOffsetInFile();
    virtual int seekToEndOfFile();
    virtual void seekToFileOffset(int offset);
    virtual int64_t getOffsetInFile64();
    virtual int64_t seekToEndOfFile64();
    virtual void seekToFileOffset64(int64_t offset);
    // Bytes from the position to the end, without moving; the typed stream
    // checks announced lengths against it before it allocates.
    virtual int64_t getRemainingLength();
    virtual void synchronize();
    // Answers false when what was written could not be kept, with errno the
    // cause (a SafeFileWriter refusal code where the target was refused): a
    // replaced file then keeps its old contents.
    virtual bool close();
    // Why the last close of a file answered false (an errno: ENOSPC for a
    // full disk, EDQUOT, EIO...); 0 after a close that kept what was written.
    int getCloseError() const { return _closeError; }
    virtual KTFilePath* getFilePath();
    virtual int getFileDescriptor();

protected:
    bool isOpenOnFile() const { return _private != nullptr; }

private:
    void openFile(KTFilePath* path, int mode);
    void attachData(KTData* data);
    bool readSwapped(void* value, int width, bool swap);
    bool writeSwapped(const void* value, int width, bool swap);

    KTData* _data = nullptr;
    KTFilePrivate* _private = nullptr;
    int _byteOrder = 1;
    KTFilePath* _filePath = nullptr;
    int32_t _position = 0;
    int32_t _logicalLength = 0;
    bool _dataLocked = false;
    int _closeError = 0;
};

KTObject* _KTNew_KTFile();
