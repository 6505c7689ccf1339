// KTFileArchive: a tree of folders and files inside one file ("KTFA"), as
// sound banks and the packed resources travel; KTFileArchiveFilePath names a
// folder or file inside it and KTFileArchiveFile reads or writes one file, so
// code written against KTFilePath and KTFile works unchanged inside archives.
//
//     KTFileArchive* bank = KTFileArchive::createForReadingAtPath(path);   // nil when unreadable
//     KTFile* file = bank->getFilePathWithPosixPath(KTSTR("/Piano/C3.aif"))->getFileForReading();
//
// Layout, all big-endian. Header (20 bytes): "KTFA", header length (20),
// reserved, table flag (0 open form, else packed), entry count. Then records
// of 556 bytes: record length, reserved, size (64-bit; directories have the
// top bit set, 0 is a free entry), stored length or, packed, data offset
// (64-bit), two delegate words, parent entry number (0 the root), the name in
// 256 UTF-16 characters, the modification time in seconds (64-bit). The open
// form puts each file's data right behind its record; the packed form (made
// by deployToFilePath, read-only) puts all records first, then all data.
//
// Archives are untrusted: every record is checked when the archive opens
// (parents in range and acyclic, plain names, data inside the file), so a
// name can never lead a copy out of its folder. Positions go through 32-bit
// file offsets: archives beyond 2 GiB are refused.
#pragma once

#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>
#include <vector>

class KTData;
class KTFileArchive;
class KTLock;

inline constexpr int KTFileArchiveHeaderLength = 20;
inline constexpr int KTFileArchiveRecordLength = 556;
inline constexpr int KTFileArchiveNameLength = 256;

// Sees each file's data on its way into and out of the archive.
class KTFileArchiveDelegate {
public:
    virtual ~KTFileArchiveDelegate() = default;
    virtual KTData* fileArchiveWillStoreData(KTData* data, KTString* name, uint32_t* wordB, uint32_t* wordA) = 0;
    virtual KTData* fileArchiveDidLoadData(KTData* data, KTString* name, uint32_t wordB, uint32_t wordA) = 0;
};

struct _FILE_ARCHIVE_DESCRIPTION {
    uint32_t recordLength = 0;
    int64_t size = 0;
    // Open form: the room behind the record; packed form: the data offset.
    int64_t storedLength = 0;
    uint32_t wordA = 0;
    uint32_t wordB = 0;
    uint32_t parent = 0;
    int64_t modificationTime = 0;
    KTString* name = nullptr; // retained
    int64_t recordOffset = 0;
    int64_t dataOffset = 0;

    bool isLive() const { return size != 0; }
    bool isDirectory() const { return size < 0; }
    bool isFile() const { return size > 0; }
};

struct _FILE_ARCHIVE_HEADER {
    int32_t headerLength = KTFileArchiveHeaderLength;
    int32_t reserved = 0;
    int32_t tableFlag = 0;
    int32_t _countOfEntries = 0;
};

struct _FILE_ARCHIVE_PRIVATE {
    _FILE_ARCHIVE_HEADER _header;
    std::vector<_FILE_ARCHIVE_DESCRIPTION> entries; // entry n at index n - 1
    int64_t endOffset = 0;
    KTLock* lock = nullptr;
    KTFile* file = nullptr;
    KTFileArchive* archive = nullptr;
    bool readOnly = true;
};

class KTFileArchive : public KTObject {
    KT_DECLARE_CLASS(KTFileArchive)
public:
    KTFileArchive();
    ~KTFileArchive() override;
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Opening and closing. Opening raises "KTFileArchiveCannotOpenArchiveException",
    // "KTFileArchiveFormatNotSupportedException" or "KTFileArchiveIsCorruptedException".

    void initForReadingAtPath(KTFilePath* path);
    void initForReadingWithFileOfSize(KTFile* file, int64_t size);
    void initForWritingAtPath(KTFilePath* path);
    // Nil when the archive cannot be opened, whatever the reason.
    static KTFileArchive* createForReadingAtPath(KTFilePath* path);
    void close();

    //==============================================================================
    // Queries

    bool isReadOnly() const { return _private->readOnly; }
    bool isOpen() const { return _file != nullptr; }
    KTFilePath* getSourceFilePath();
    KTFilePath* getRootFilePath();
    KTFilePath* getFilePathWithPosixPath(KTString* posixPath);
    void setDelegate(KTFileArchiveDelegate* delegate) { _delegate = delegate; }
    KTFileArchiveDelegate* getDelegate() const { return _delegate; }
    void setForceSingleFileUse(bool flag) { _forceSingleFileUse = flag; }
    bool getForceSingleFileUse() const { return _forceSingleFileUse; }
    _FILE_ARCHIVE_PRIVATE* getPrivate() const { return _private; }

    // Writes the packed form of the live content; false when a step fails.
    bool deployToFilePath(KTFilePath* path);

private:
    void readHeaderAndTable();
    void validateTable();
    void clearEntries();

    KTFile* _file = nullptr;
    KTFileArchiveDelegate* _delegate = nullptr;
    _FILE_ARCHIVE_PRIVATE* _private = nullptr;
    bool _forceSingleFileUse = true;
};

// Entry queries over the private state; number 0 is the root.
int64_t KTFileArchiveGetDate(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber);
KTString* KTFileArchiveGetType(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber);
KTString* KTFileArchiveGetName(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber);
int64_t KTFileArchiveGetFileSize(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber);
KTString* KTFileArchiveGetPosixPath(_FILE_ARCHIVE_PRIVATE* fileArchive, uint32_t fileNumber);

class KTFileArchiveFilePath : public KTFilePath {
    KT_DECLARE_CLASS(KTFileArchiveFilePath)
public:
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;

    static KTFileArchiveFilePath* createWithFileArchiveAndPosixPath(_FILE_ARCHIVE_PRIVATE* state, KTString* posixPath);
    static KTFileArchiveFilePath* createWithFileArchiveAndFileNumber(_FILE_ARCHIVE_PRIVATE* state, uint32_t number);

    KTString* getPosixPath() override;
    bool isFile() override;
    bool isDirectory() override;
    int64_t getFileSize64() override;
    KTString* getHFSType() override;
    bool isLink() override { return false; }
    // The entry's time; nil for the root and for paths not found.
    KTDate* getCreationDate() override;
    KTDate* getModificationDate() override;
    KTList* getDirectoryContent() override;
    KTFilePath* getDirectory() override;
    KTFilePath* getRootDirectory() override;
    KTFilePath* getPathToFileWithNameAndType(KTString* name, KTString* type) override;
    KTFilePath* getSubpath(KTString* name) override;
    bool deleteFile() override;
    bool deleteDirectory() override;
    bool createDirectory() override;
    bool moveToPath(KTFilePath* target) override;
    KTFilePath* findFileNextTo(KTFilePath* other) override;
    KTFilePath* findFileWithNameAndType(KTString* name, KTString* type) override;
    KTList* getFilePathsForType(KTFileType* type) override;
    KTFile* getFileForReading() override;
    KTFile* getFileForWriting() override;
    KTFile* getFileForAppending() override;
    int64_t getFreeSpace64() override { return 2000000000; }

    // Seconds since 1970 on the writer's wall clock; -1 for the root and
    // unresolved paths.
    int64_t getModificationTime();
    KTFileArchive* getFileArchive() const { return _state ? _state->archive : nullptr; }
    uint32_t getFileNumber() const { return _number; }
    bool isResolved() const { return _posixPath == nullptr; }

private:
    friend class KTFileArchiveFile;
    // Under the archive's lock.
    void resolve();
    bool resolveForChange();
    bool isOpen() const;
    bool createDirectoryLocked();

    _FILE_ARCHIVE_PRIVATE* _state = nullptr;
    uint32_t _number = 0;
    KTString* _posixPath = nullptr;
};

class KTFileArchiveFile : public KTFile {
    KT_DECLARE_CLASS(KTFileArchiveFile)
public:
    void releaseObjects() override;

    bool close() override;
    KTFilePath* getFilePath() override;
    bool readBytes(void* bytes, int* length) override;
    bool readBytesAtOffset64(void* bytes, int64_t offset, int length) override;
    void synchronize() override;
    int64_t getOffsetInFile64() override;
    int64_t seekToEndOfFile64() override;
    void seekToFileOffset64(int64_t offset) override;
    int64_t getRemainingLength() override;

    // Streams a file of a read-only archive from the archive's file.
    void initWithFile(KTFile* file);
    _FILE_ARCHIVE_DESCRIPTION* getFileArchiveDescription();

private:
    friend class KTFileArchiveFilePath;
    void storeWrittenData();
    void appendWrittenData(KTData* data);
    void rewriteWrittenData(KTData* data);

    bool _writing = false;
    KTFileArchiveFilePath* _fileArchiveFilePath = nullptr;
    KTFile* _readingFile = nullptr;
    int64_t _readOffset = 0;
    bool _shared = false;
    bool _streaming = false;
    KTData* _writtenData = nullptr;
};

KTObject* _KTNew_KTFileArchive();
KTObject* _KTNew_KTFileArchiveFilePath();
KTObject* _KTNew_KTFileArchiveFile();
