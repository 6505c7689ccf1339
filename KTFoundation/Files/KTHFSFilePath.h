// KTHFSFilePath: the KTFilePath of the real file system. The POSIX path is its
// identity; it is resolved lazily into a reference to what the path names, and
// through the Platform file layer answers tests, sizes, four-character type and
// creator codes (kept in extended attributes), listing, creation, deletion,
// moves, copies that keep type, creator and resource fork, the Trash and the
// special folders.
//
//     KTHFSFilePath* path = (KTHFSFilePath*)KTFilePath::createWithPosixPath(KTSTR("/tmp/a.txt"));
//     path->setHFSType(KTSTR("TEXT"));
//     path->applyTypeAndCreator();
#pragma once

#include "KTFoundation/Files/KTFilePath.h"

#include <cstdint>
#include <optional>
#include <string>

class KTStorage;

namespace Platform {
struct FileInfo;
}

class KTHFSFilePath : public KTFilePath {
    KT_DECLARE_CLASS(KTHFSFilePath)
public:
    ~KTHFSFilePath() override;
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    unsigned getHash() override;

    //==============================================================================
    // Identity

    KTFilePath* initWithPosixPath(KTString* path) override;
    void decodeSystemDependentData(KTCoder*) override {}
    void encodeSystemDependentData(KTCoder*) override {}
    void initWithFilePathDictionary(KTDictionary* dictionary) override;
    KTDictionary* getFilePathDictionary() override;
    KTString* getPosixPath() override;
    // What the path names as last found, or nil when it names nothing (the
    // reference is checked against the file system on every call).
    Platform::FileInfo* getFSRefPtr();
    // The path as Unix calls take it: its UTF-8 bytes as they are (see
    // Platform::getPathForUnixFunctions), at most 1024 of them.
    std::optional<std::string> getUnixPath();
    static std::optional<std::string> getUnixPathOfString(KTString* path);

    //==============================================================================
    // Type and creator

    uint32_t getOSFileType();
    void setOSFileType(uint32_t type) { _hfsType = type; }
    // The default creator when the path's own is blank.
    uint32_t getOSCreatorType();
    void setOSCreatorType(uint32_t creator) { _creator = creator; }
    KTString* getHFSType() override;
    void setHFSType(KTString* type) override;
    KTDate* getCreationDate() override;
    KTDate* getModificationDate() override;
    // Linux keeps no settable birth time: false.
    bool setCreationDate(KTDate* date) override;
    bool setModificationDate(KTDate* date) override;
    KTString* getCreatorTypeString();
    // Writes the type and the creator (default creator when blank) to the file.
    bool applyTypeAndCreator();
    static uint32_t getDefaultCreatorType();
    static void setDefaultCreatorType(uint32_t creator);
    static void registerFileType(uint32_t type);
    static void unregisterFileType(uint32_t type);
    static KTStorage* getRegisteredFilesTypes();
    // "TEXT" for 'TEXT'; four blanks for a blank code.
    static KTString* getStringForCode(uint32_t code);
    // Four characters to a code; anything else gives four blanks.
    static uint32_t getCodeForString(KTString* string);

    //==============================================================================
    // Tests and attributes

    bool isFile() override;
    bool isDirectory() override;
    bool isLink() override;
    KTFilePath* getLinkOriginal() override;
    int64_t getFileSize64() override;
    KTString* getDisplayName() override;
    KTDictionary* getFileAttributes() override;
    bool modifyFileAttributes(KTDictionary* attributes) override;

    //==============================================================================
    // Navigation

    KTList* getDirectoryContent() override;
    KTFilePath* getDirectory() override;
    KTFilePath* getPathToFileWithNameAndType(KTString* name, KTString* hfsType) override;
    KTFilePath* findFileNextTo(KTFilePath* other) override;
    KTFilePath* findFileWithNameAndType(KTString* name, KTString* hfsType) override;
    KTFilePath* getTrashDirectory();

    //==============================================================================
    // Changes

    bool createDirectory() override;
    bool deleteFile() override;
    bool deleteDirectory() override;
    bool moveToPath(KTFilePath* destination) override;
    bool copyToPath(KTFilePath* destination) override;
    bool moveToRecycler() override;

    //==============================================================================
    // Folders; each nil when the system has none.

    static KTFilePath* systemApplicationDirectory();
    static KTFilePath* userApplicationDirectory();
    static KTFilePath* applicationDirectory();
    static KTFilePath* homeDirectory();
    // Made when missing.
    static KTFilePath* temporaryDirectory();
    static KTFilePath* trashDirectory();
    static KTFilePath* systemDirectory();
    static KTFilePath* desktopDirectory();

private:
    void dropReference();
    static KTFilePath* createForExistingFolder(const std::string& utf8Path);

    uint32_t _hfsType = 0x20202020;
    uint32_t _creator = 0x20202020;
    KTString* _posixPath = nullptr;
    Platform::FileInfo* _FSRefPtr = nullptr;
    int _directoryFlag = -1;
};

KTObject* _KTNew_KTHFSFilePath();

// Converts a path for stat, chmod, unlink and the like into the caller's
// buffer of 1025 bytes; false when it does not convert or fit.
bool KTHFSFilePathGetPathForUnixFunctions(KTString* path, char* buffer);
