// KTFilePath: the framework's abstract file path. One object names one file or
// folder by its POSIX path and offers the file-system operations the rest of
// the system needs. KTHFSFilePath implements it on the real file system; paths
// inside single-file archives implement the same primitives, so the composite
// operations here (copying, recursive deletion, folder chains, relative paths,
// alternate names) work unchanged on both.
//
//     KTFilePath* folder = KTFilePath::createWithPosixPath(KTSTR("/tmp/songs"));
//     folder->createDirectoryPath();
//     KTFile* file = folder->getSubpath(KTSTR("a.txt"))->getFileForWriting();
//
// Sizes are 64-bit inside; the 32-bit operations refuse values they cannot
// hold (-1 and a log line) instead of wrapping them.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTDictionary;
class KTFile;
class KTFileType;
class KTList;
class KTString;
class KTDate;

class KTFilePath : public KTObject {
    KT_DECLARE_CLASS(KTFilePath)
    KT_DECLARE_METHOD_TABLE()
public:
    //==============================================================================
    // Class operations

    // A KTHFSFilePath for the string, or nil for nil; the file need not exist.
    static KTFilePath* createWithPosixPath(KTString* path);
    // Creates every missing folder of an absolute POSIX path.
    static bool createDirectoryPathWithPosixPath(KTString* path);
    static KTFilePath* temporaryDirectory();
    static KTFilePath* homeDirectory();
    static KTFilePath* applicationDirectory();
    static KTFilePath* desktopDirectory();
    static KTFilePath* systemDirectory();
    // The string without '/', '\' and ':' (the same object when it has none), for
    // turning a title into a file name.
    static KTString* getFilenameForString(KTString* string);
    // The roots of all mounted volumes; the type is not used.
    static KTList* getSystemRootPathesOfType(KTString* type);
    // Sort function: last components compared with ASCII case folded.
    static int compareFilePathsByName(KTObject* a, KTObject* b, void* context);

    //==============================================================================
    // KTObject

    void releaseObjects() override;
    KTString* getObjectDescription() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Every path is archived as a KTFilePath and decoded as a KTHFSFilePath.
    KTClassDescription* getEncodedClassDescription() override;
    bool _isDirectCodingEnabled() override { return true; }
    void _encodeWithCoderDirectly(KTCoder* coder) override;
    void _initWithCoderDirectly(KTCoder* coder) override;

    //==============================================================================
    // Identity

    virtual KTFilePath* initWithPosixPath(KTString* path);
    virtual void decodeSystemDependentData(KTCoder* coder);
    virtual void encodeSystemDependentData(KTCoder* coder);
    virtual void setFilePathDictionary(KTDictionary* dictionary);
    virtual void initWithFilePathDictionary(KTDictionary* dictionary);
    virtual KTDictionary* getFilePathDictionary();
    virtual KTString* getPosixPath();

    //==============================================================================
    // Names

    // The registered type of the path, or an unregistered one made for it.
    virtual KTFileType* getFileType();
    virtual KTString* getFileExtension();
    virtual KTString* getLastPathComponent();
    virtual KTString* getLastPathComponentWithoutExtension();
    virtual KTString* getDisplayName();

    //==============================================================================
    // Tests and attributes

    virtual bool isFile();
    virtual bool isDirectory();
    virtual bool isLink();
    virtual KTFilePath* getLinkOriginal();
    // The data size in bytes; -1 when it cannot be read or does not fit 32 bits.
    virtual int getFileSize();
    virtual int64_t getFileSize64();
    // The size of all files below a folder, links not counted; -1 beyond 32 bits.
    virtual int getDirectoryContentSize();
    virtual int64_t getDirectoryContentSize64();
    virtual KTString* getHFSType();
    virtual void setHFSType(KTString* type);
    // Local wall-clock dates; nil (and false for the setters) where the
    // path's kind keeps none.
    virtual KTDate* getCreationDate();
    virtual KTDate* getModificationDate();
    virtual bool setCreationDate(KTDate* date);
    virtual bool setModificationDate(KTDate* date);
    virtual KTDictionary* getFileAttributes();
    virtual bool modifyFileAttributes(KTDictionary* attributes);
    // Bytes still free on the path's volume; the 32-bit form saturates at its
    // largest value, which stays true as a lower bound.
    virtual int getFreeSpace();
    virtual int64_t getFreeSpace64();

    //==============================================================================
    // Navigation

    virtual KTList* getDirectoryContent();
    virtual KTFilePath* getDirectory();
    virtual KTFilePath* getRootDirectory();
    virtual KTFilePath* getPathToFileWithNameAndType(KTString* name, KTString* hfsType);
    virtual KTFilePath* getSubpath(KTString* name);
    // An absolute or relative POSIX path taken from this path; nil above the root.
    virtual KTFilePath* getRelativePath(KTString* path);
    // A name with an extension foreign to the type gets the type's extension
    // appended, so the file is found again as that type.
    virtual KTFilePath* getSubpathWithType(KTString* name, KTFileType* type);
    virtual KTFilePath* findFileNextTo(KTFilePath* other);
    virtual KTFilePath* findFileWithNameAndType(KTString* name, KTString* hfsType);
    // The files below this folder whose type equals the type, depth first; a
    // matching folder is not descended into.
    virtual KTList* getFilePathsForType(KTFileType* type);
    // The first existing file among fileName plus each of the type's extensions.
    static KTFilePath* getExistingFile(KTFilePath* directory, KTString* fileName, KTFileType* type);
    // A sibling with a backup-style name: "Song.wav~", "Song.wav~1", ...
    KTFilePath* getAlternateFilePath(int maxLength, bool mustNotExist);
    // The POSIX path from this path, taken as a folder, to other.
    KTString* getPosixPathRelativeToFilePath(KTFilePath* other);

    //==============================================================================
    // Changes

    virtual bool deleteFile();
    virtual bool deleteDirectory();
    virtual bool deleteDirectoryContent();
    virtual bool createDirectory();
    virtual bool createDirectoryPath();
    virtual bool moveToRecycler();
    virtual bool moveToPath(KTFilePath* destination);
    virtual bool copyToPath(KTFilePath* destination);

    //==============================================================================
    // Files

    virtual KTFile* getFileForReading();
    virtual KTFile* getFileForWriting();
    virtual KTFile* getFileForAppending();

protected:
    KTDictionary* _filePathDictionary = nullptr;
};

KTObject* _KTNew_KTFilePath();

// Refuses a 64-bit size that a 32-bit interface cannot carry: the value, or -1
// after a log line naming the operation.
int KTFilePathNarrowSize(int64_t size, const char* operation, KTFilePath* path);
