// Tagged object files: the writer (built whole in memory, then put in place in
// one atomic step) and the readers of single chunks.
#include "KTFoundation/Archives/KTTaggedObjectFile.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformFileOps.h"

#include <cstring>

//==============================================================================
// Chunk search

int KTUnarchiverFindKeyInFile(KTString* key, KTFile* file)
{
    KTAssert(key);
    KTAssert(file);
    // Each search begins at the top of the file, whatever offset the caller left, so one open file
    // can be searched for several keys in turn.
    file->seekToFileOffset(0);
    int32_t magic = 0;
    if (!file->readInt(&magic))
        KTException::raiseFormat(KTSTR("KTCodingException"), "Cannot read magic.");
    if (magic != KTTaggedObjectFileMagic)
        KTException::raiseFormat(KTSTR("KTUnsupportedFileFormatException"), "Unsupported file format: 'KTOA' missing");
    // Checked after the magic, so a file of another format is reported as such even when the key
    // is malformed too.
    if (key->getLength() != 4)
        KTException::raiseFormat(KTSTR("KTCodingException"), "Archive chunk keys have to be 4 chars long.");
    const char* wanted = key->getCString();
    for (;;) {
        char found[4];
        int count = 4;
        int32_t length = 0;
        // The end of the file is found by failing to read another header. A trailing fragment too
        // short for a key and a length also counts as the end and answers -1 rather than raising.
        if (!file->readBytes(found, &count) || count != 4 || !file->readInt(&length))
            return -1;
        // A corrupt length would otherwise loop or ask for an impossible
        // buffer: the payload must lie inside the file.
        if (length < 0 || length > file->getRemainingLength())
            KTException::raiseFormat(KTSTR("KTCodingException"), "Archive chunk '%.4s' has a bad length %d.", found, length);
        // The first match wins, so a later chunk with the same key is never reached. Returning
        // here, before the skip below, leaves the offset on the payload, where the readers
        // continue.
        if (std::memcmp(found, wanted, 4) == 0)
            return length;
        // The offset is already past the eight header bytes. For a header at 4 with length 10 the
        // payload starts at 12, and the next header is at 22.
        file->seekToFileOffset64(file->getOffsetInFile64() + length);
    }
}

//==============================================================================
// Writing

KTFilePath* KTArchiver::getSecureFilePathForFilePath(KTFilePath* path)
{
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    if (!posixPath || posixPath->getLength() < 1)
        return nullptr;
    const int last = posixPath->getLength() - 1;
    // The last character is swapped, not appended, so the name keeps its length. "Doc" gives
    // "Do-", and a name that already ends in '-' gets '+', so the side path always differs from
    // the target.
    const char replacement = posixPath->getCharacterAtIndex(last) == '-' ? '+' : '-';
    KTString* sidePath = KTString::createWithFormat("%@%c", posixPath->getSubstringToIndex(last), replacement);
    KTFilePath* side = KTFilePath::createWithPosixPath(sidePath);
    if (side && path->isKindOfClassWithName(KTSTR("KTHFSFilePath"))) {
        KTHFSFilePath* target = static_cast<KTHFSFilePath*>(path);
        KTHFSFilePath* hfsSide = static_cast<KTHFSFilePath*>(side);
        // The side file ends up under the target's name, so its path takes over the target's type
        // and creator codes.
        hfsSide->setHFSType(target->getHFSType());
        hfsSide->setOSCreatorType(target->getOSCreatorType());
    }
    return side;
}

namespace {
[[noreturn]] void raiseBadChunk(const char* text)
{
    // The text goes in as an argument, so a percent sign in it is not taken for a format
    // directive.
    KTException::raiseFormat(KTSTR("KTCodingException"), "%s", text);
}

// Puts the finished side file in place of the target in one rename, so the
// target holds either its old or its new contents at every moment.
bool replaceWithSideFile(KTFilePath* side, KTFilePath* target)
{
    auto from = KTHFSFilePath::getUnixPathOfString(side->getPosixPath());
    auto to = KTHFSFilePath::getUnixPathOfString(target->getPosixPath());
    if (!from || !to)
        return false;
    if (Platform::renameEntry(*from, *to) != 0) {
        // The rename failed, so the target still has its old contents; only the unused side file
        // is removed.
        Platform::removeEntry(*from);
        return false;
    }
    // Done only after the rename has succeeded, so a failed replacement leaves the target's
    // metadata alone.
    Platform::moveMetadataSideFile(*from, *to);
    return true;
}
} // namespace

// Builds the whole file in memory and touches the disk only once every chunk has succeeded. A bad
// key or value raises and a failed write answers false, in both cases before anything at path has
// changed. An empty dictionary gives a file of just the four magic bytes.
bool KTArchiver::writeTaggedObjectsToFile(KTDictionary* dictionary, KTFilePath* path)
{
    KTAssert(dictionary);
    KTAssert(path);
    // Cleared of any earlier failure, as the loop and the result below both depend on this flag.
    _success = true;

    KTFilePath* side = nullptr;
    // A side file is used only when there is an existing file to protect; a first save goes
    // straight to path.
    if (_secureSave && path->isFile()) {
        side = getSecureFilePathForFilePath(path);
        if (!side)
            KTLog("No secure file path");
    }
    // Sides are only for real files; a path of another kind saves directly.
    if (side && !(side->isKindOfClassWithName(KTSTR("KTHFSFilePath")) && path->isKindOfClassWithName(KTSTR("KTHFSFilePath"))))
        side = nullptr;

    KTData* bytes = KTNewObject<KTData>();
    // Autoreleased at once, so that each return and each raise below gives the object up.
    bytes->autorelease();
    KTFile* file = KTFile::createForWritingData(bytes);
    KTRef<KTTypedStream> stream = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    // The stream shares this file and its offset with the direct writes below, so an archived
    // object lands right behind its chunk header. Attaching moves the offset to 0 and therefore
    // has to come before the magic is written.
    stream->initWithFileForWriting(file);

    {
        // Closes the file on a raise as well, and at the end of this block, before the bytes are
        // saved.
        KTScopeExit closeFile([file] { file->close(); });
        check(file->writeInt(KTTaggedObjectFileMagic));
        KTList* keys = dictionary->getAllKeys();
        const int count = keys ? keys->getCount() : 0;
        for (int i = 0; i < count && _success; ++i) {
            KTObject* keyObject = keys->getObjectAtIndex(i);
            if (!keyObject || !keyObject->isKindOfClassWithName(KTSTR("KTString")))
                raiseBadChunk("KTArchiver::writeObjectsToFile: All keys have to be strings");
            KTString* key = static_cast<KTString*>(keyObject);
            const char* keyBytes = key->getCString();
            // The two lengths differ in kind: one counts characters, the other bytes up to the
            // first zero. Both must be 4, which rejects characters that take several bytes and
            // keys with an embedded zero.
            if (key->getLength() != 4 || !keyBytes || std::strlen(keyBytes) != 4)
                raiseBadChunk("KTArchiver::writeObjectsToFile: All keys have to be strings of a length of 4 ascii chars.");
            KTObject* value = dictionary->getObjectForKey(key);
            check(file->writeBytes(keyBytes, 4));
            // Classes are compared exactly, so an instance of a subclass of KTString or KTData is
            // archived as an object instead of being stored as raw bytes.
            KTClassDescription* valueClass = value ? value->getClassDescription() : nullptr;
            if (key->isEqualToCString("VRSN")) {
                if (!value || valueClass != KTNumber::getClassDescriptionOfClass())
                    raiseBadChunk("KTArchiver::writeObjectsToFile: The version 'VERS' has to be a KTNumber.");
                // Stored as a bare four-byte integer, the form getTaggedVersionFromContentsOfFile
                // reads. A KTNumber under another key goes through the archive branch.
                check(file->writeInt(4));
                check(file->writeInt(static_cast<KTNumber*>(value)->getIntValue()));
            } else if (valueClass == KTString::getClassDescriptionOfClass()) {
                // The length is taken from the converted text, because the chunk counts bytes and
                // not characters.
                const std::string text = static_cast<KTString*>(value)->getFileCString();
                const int length = int(text.size());
                check(file->writeInt(length));
                check(length == 0 || file->writeBytes(text.data(), length));
            } else if (valueClass == KTData::getClassDescriptionOfClass()) {
                KTData* data = static_cast<KTData*>(value);
                // Locked for as long as the pointer from getBytes is in use.
                data->lockAddress();
                const int length = data->getLength();
                check(file->writeInt(length));
                check(length == 0 || file->writeBytes(data->getBytes(), length));
                data->unlockAddress();
            } else {
                const int64_t start = file->getOffsetInFile64();
                // The archive's size is unknown until it is written, so a zero holds the place of
                // the length. With start at 20 and the end at 54, the value filled in is 54 - 20 -
                // 4 = 30.
                check(file->writeInt(0));
                // A null value writes no payload and counts as a failure, which ends the loop.
                const bool archived = value && writeObjectToStream(value, stream.get());
                _success = _success && archived;
                const int64_t end = file->getOffsetInFile64();
                file->seekToFileOffset64(start);
                check(file->writeInt(int32_t(end - start - 4)));
                // Back to the end, or the next chunk would overwrite this archive.
                file->seekToFileOffset64(end);
                // The archive's own writes reset the flag; keep the chunk's result.
                _success = _success && archived;
            }
        }
    }
    if (!_success)
        return false;

    // Both ways write a complete temporary file and rename it over their
    // destination: a failed save leaves the old file as it was.
    if (!bytes->writeToFile(side ? side : path))
        return false;
    if (side && !replaceWithSideFile(side, path))
        _success = false;
    return _success;
}

//==============================================================================
// Reading

namespace {
KTException* logUnlessNil(KTException* exception)
{
    if (exception)
        exception->log();
    return exception;
}
} // namespace

// Looks at the first four bytes only: true does not mean that the chunks behind them are well
// formed. A null path, a file that does not open and one too short for the magic all answer false.
bool KTUnarchiver::isContentsOfFileTagged(KTFilePath* path)
{
    KTFile* file = path ? path->getFileForReading() : nullptr;
    if (!file)
        return false;
    int32_t magic = 0;
    const bool tagged = file->readInt(&magic) && magic == KTTaggedObjectFileMagic;
    file->close();
    return tagged;
}

bool KTUnarchiver::hasContentsOfFileTag(KTFilePath* path, KTString* key)
{
    if (!path || !key)
        return false;
    bool found = false;
    // The outer catch covers opening the file, the inner one the search, so that the file is
    // closed even when the search raises. Either failure answers false without a log entry.
    KTCatchException([&]() {
        KTFile* file = path->getFileForReading();
        if (!file)
            return;
        KTException* e = KTCatchException([&]() { found = KTUnarchiverFindKeyInFile(key, file) >= 0; });
        file->close();
        if (e)
            found = false;
    });
    return found;
}

// Unlike the string, version and data readers, this one lets failures through: a missing tag is
// logged and answers null, while any other exception is raised again for the caller.
KTObject* KTUnarchiver::getTaggedObjectFromContentsOfFile(KTString* key, KTFilePath* path)
{
    KTData* data = path ? KTData::createWithContentsOfFile(path) : nullptr;
    if (!data)
        return nullptr;
    KTFile* file = KTFile::createForReadingData(data);
    if (!file)
        return nullptr;
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&]() {
        if (KTUnarchiverFindKeyInFile(key, file) < 0)
            KTException::raiseFormat(KTSTR("KTArchiveTagNotFoundException"), "Archive tag '%s' not found.", key->getCString());
        KTTypedStream* stream = KTNewObject<KTTypedStream>();
        stream->autorelease();
        // Attaching for reading does not move the offset, so the stream starts at the payload the
        // search has just found. The search must therefore come first.
        if (!stream->initWithFileForReading(file))
            KTException::raiseFormat(KTSTR("KTCodingException"), "Cannot open stream");
        root = getRootObjectWithContentsOfTypedStream(stream);
    });
    // Closed before the outcome is examined, so the return and the renewed raise both leave no
    // open file.
    file->close();
    if (!failure)
        return root;
    if (failure->getName() && failure->getName()->isEqualToCString("KTArchiveTagNotFoundException")) {
        failure->log();
        return nullptr;
    }
    failure->raise();
    return nullptr;
}

namespace {
// Runs read over the chunk of the file at path; every failure is logged and
// answers nil.
template <class Read>
KTObject* readChunk(KTString* key, KTFilePath* path, Read&& read)
{
    KTFile* file = path ? path->getFileForReading() : nullptr;
    if (!file)
        return nullptr;
    KTObject* result = nullptr;
    logUnlessNil(KTCatchException([&]() {
        const int length = KTUnarchiverFindKeyInFile(key, file);
        if (length < 0)
            KTException::raiseFormat(KTSTR("KTArchiveTagNotFoundException"), "Archive tag '%s' not found.", key->getCString());
        result = read(file, length);
        // A null result is turned into an exception only to have it logged with the key; the
        // enclosing catch ends it and the caller gets null.
        if (!result)
            KTException::raiseFormat(KTSTR("KTCodingException"), "Cannot read archive tag '%s'.", key->getCString());
    }));
    file->close();
    return result;
}
} // namespace

KTString* KTUnarchiver::getTaggedStringFromContentsOfFile(KTString* key, KTFilePath* path)
{
    return static_cast<KTString*>(readChunk(key, path, [](KTFile* file, int length) -> KTObject* {
        // The length was checked against the file: the buffer is bounded by it.
        char* buffer = static_cast<char*>(KTMalloc(length + 1));
        // Passed in as the number of bytes wanted and read back as the number delivered, so a
        // short read is noticed.
        int count = length;
        const bool read = length == 0 || (file->readBytes(buffer, &count) && count == length);
        // The extra byte allocated above holds this zero: a payload of 5 bytes takes 6, with the
        // zero at index 5. An empty payload reads nothing and gives an empty string, not a
        // failure.
        buffer[read ? length : 0] = 0;
        KTString* string = read ? KTString::createWithCString(buffer) : nullptr;
        KTFree(buffer);
        return string;
    }));
}

KTNumber* KTUnarchiver::getTaggedVersionFromContentsOfFile(KTString* key, KTFilePath* path)
{
    return static_cast<KTNumber*>(readChunk(key, path, [](KTFile* file, int) -> KTObject* {
        int32_t version = 0;
        // A failed read answers null, which readChunk logs, so a stored version of 0 stays
        // distinct from an error.
        return file->readInt(&version) ? KTNumber::createWithIntValue(version) : nullptr;
    }));
}

KTData* KTUnarchiver::getTaggedDataFromContentsOfFile(KTString* key, KTFilePath* path)
{
    return static_cast<KTData*>(readChunk(key, path, [](KTFile* file, int length) -> KTObject* {
        return file->readDataOfLength(length);
    }));
}
