// KTHFSFilePath: file-system paths on the Platform file layer.

#include "KTFoundation/Files/KTHFSFilePath.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformFileOps.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSpecialFolders.h"
#include "Platform/Files/PlatformTrash.h"
#include "Platform/Files/PlatformUnicode.h"
#include "Platform/Files/PlatformVolumes.h"
#include "Platform/Values/PlatformLocalTime.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

// Turns a POSIX path, given directly or through a dictionary, into answers from the file system
// and into changes made there. Queries that need to know what the path names go through
// getFSRefPtr, which looks at the disk again on each call and keeps the last result in _FSRefPtr;
// the type and creator codes are read once per fresh reference. Changes such as moves and
// deletions work on the Unix path itself and then drop the reference or re-point the object, so
// that no old answers survive. The default creator and the list of registered types are shared by
// the whole process and are used here without locking.
KT_IMPLEMENT_CLASS(KTHFSFilePath, KTFilePath)

static constexpr uint32_t kBlank = Platform::kBlankCode;
// Zero means that no default was ever set. getOSCreatorType hands the zero out as it is, while
// applyTypeAndCreator turns it into blanks before writing.
static uint32_t gDefaultCreator = 0;
// Created by the first registerFileType call; until then it is null, which the functions below
// handle each in its own way.
static KTStorage* gRegisteredFileTypes = nullptr;


//==============================================================================
// Unix paths

std::optional<std::string> KTHFSFilePath::getUnixPathOfString(KTString* path)
{
    // A null path and one the Platform layer cannot convert look the same to callers: both give an
    // empty optional.
    if (!path)
        return std::nullopt;
    return Platform::getPathForUnixFunctions(KTSystemTextForString(path));
}

// On false the buffer is left untouched. The 1025 bytes asked of the caller are the 1024 a path
// may have plus the closing zero.
bool KTHFSFilePathGetPathForUnixFunctions(KTString* path, char* buffer)
{
    KTAssert(buffer);
    std::optional<std::string> converted = KTHFSFilePath::getUnixPathOfString(path);
    if (!converted)
        return false;
    // The extra byte copies the terminating zero that c_str() guarantees.
    std::memcpy(buffer, converted->c_str(), converted->size() + 1);
    return true;
}

std::optional<std::string> KTHFSFilePath::getUnixPath() { return getUnixPathOfString(getPosixPath()); }

//==============================================================================
// Identity

KTHFSFilePath::~KTHFSFilePath() { delete _FSRefPtr; }

// The reference is a plain C++ object, not a counted one, so it is deleted rather than released.
// dropReference also nulls the pointer, which keeps the delete in the destructor from freeing it
// twice.
void KTHFSFilePath::releaseObjects()
{
    KTReleaseAndClear(_posixPath);
    dropReference();
    KTFilePath::releaseObjects();
}

// Pointers handed out by getFSRefPtr die here. _directoryFlag keeps its old value, which is why
// isDirectory tests the reference as well as the flag.
void KTHFSFilePath::dropReference()
{
    delete _FSRefPtr;
    _FSRefPtr = nullptr;
}

// Also used to re-point a living object after a move or a trip to the Trash, so everything derived
// from the former path is cleared: codes, reference and cached dictionary. A null path leaves an
// object that names nothing.
KTFilePath* KTHFSFilePath::initWithPosixPath(KTString* path)
{
    KTReleaseAndClear(_posixPath);
    _hfsType = kBlank;
    _creator = kBlank;
    dropReference();
    KTReleaseAndClear(_filePathDictionary);
    if (path) {
        // The immutable form is kept so that later edits to a mutable string of the caller cannot
        // change this path's identity and hash.
        _posixPath = path->getImmutableString();
        _posixPath->retain();
    }
    return this;
}

void KTHFSFilePath::initWithFilePathDictionary(KTDictionary* dictionary)
{
    // A new dictionary names a new file: what was known of the old one goes.
    KTReleaseAndClear(_posixPath);
    dropReference();
    _hfsType = kBlank;
    _creator = kBlank;
    // The path is not taken out here; getPosixPath does that on first use.
    KTAssign(_filePathDictionary, dictionary);
}

// Built on first demand and then cached, which is why initWithPosixPath has to clear it. An object
// without a path gets an empty dictionary, not null.
KTDictionary* KTHFSFilePath::getFilePathDictionary()
{
    if (!_filePathDictionary) {
        KTDictionary* dictionary = KTNewObject<KTDictionary>();
        if (KTString* path = getPosixPath())
            dictionary->setObjectForKey(path, KTSTR("posixPath"));
        _filePathDictionary = dictionary;
    }
    return _filePathDictionary;
}

// Fills _posixPath from the dictionary the first time it is asked for. If the entry is absent or
// not a string the result stays null, and the next call tries again.
KTString* KTHFSFilePath::getPosixPath()
{
    if (!_posixPath && _filePathDictionary) {
        KTObject* path = _filePathDictionary->getObjectForKey(KTSTR("posixPath"));
        // Dictionaries come from archives: only a string is a path.
        if (path && path->isKindOfClassWithName(KTSTR("KTString"))) {
            _posixPath = static_cast<KTString*>(path)->getImmutableString();
            _posixPath->retain();
        }
    }
    return _posixPath;
}

// The result belongs to this object and stays valid until the reference is dropped, which a later
// call does when the file has gone. While the file stays, later calls overwrite the same struct,
// so a pointer held across them sees the newer values.
Platform::FileInfo* KTHFSFilePath::getFSRefPtr()
{
    std::optional<std::string> unixPath = getUnixPath();
    if (!unixPath) {
        dropReference();
        return nullptr;
    }
    // Checked every time: a file removed or replaced behind the path's back
    // must not keep answering as it was.
    Platform::FileInfo info = Platform::getFileInfo(*unixPath);
    if (!info.exists) {
        dropReference();
        return nullptr;
    }
    // Type and creator are read only when there was no reference before, and not for folders.
    // Later calls refresh size, dates and kind but leave the codes alone, so a type set by the
    // program is not undone by the next query.
    const bool isNew = _FSRefPtr == nullptr;
    if (isNew)
        _FSRefPtr = new Platform::FileInfo;
    *_FSRefPtr = info;
    _directoryFlag = info.isDirectory ? 1 : 0;
    if (isNew && !info.isDirectory) {
        Platform::TypeAndCreator codes;
        // Failure to read the codes is only logged: the file still exists, so the reference is
        // returned and both codes stay as they were.
        if (Platform::getTypeAndCreator(*unixPath, codes) != 0)
            KTLog("***** can't get info for file '%s'", getPosixPath()->getCString());
        else {
            _creator = codes.creator;
            // A type set before the file was found wins over the file's.
            if (_hfsType == kBlank)
                _hfsType = codes.type;
        }
    }
    return _FSRefPtr;
}

// Compares the path text without asking the file system, so a link and its target are different
// paths. Two objects without any path are equal; one with and one without are not.
bool KTHFSFilePath::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    if (!other || !isMemberOfClassOfObject(other))
        return false;
    KTString* mine = getPosixPath();
    KTString* theirs = static_cast<KTHFSFilePath*>(other)->getPosixPath();
    if (!mine || !theirs)
        return mine == theirs;
    return mine->isEqualTo(theirs);
}

// Built from the same string isEqualTo compares, so equal paths hash alike. The value changes when
// moveToPath or moveToRecycler re-points the object.
unsigned KTHFSFilePath::getHash()
{
    KTString* path = getPosixPath();
    return path ? path->getHash() : 0;
}

//==============================================================================
// Type and creator

KTString* KTHFSFilePath::getStringForCode(uint32_t code)
{
    // The highest byte comes first: 0x54455854 gives 0x54, 0x45, 0x58, 0x54, which reads "TEXT".
    // The array has no closing zero, so the length is passed along.
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return KTString::createWithChars(text, 4);
}

uint32_t KTHFSFilePath::getCodeForString(KTString* string)
{
    if (!string || string->getLength() != 4)
        return kBlank;
    uint32_t code = 0;
    // Each step moves the earlier characters up one byte and adds the next below them: "TEXT"
    // grows from 0x54 through 0x5445 and 0x544558 to 0x54455854. The cast keeps one byte per
    // character, so a value above 0x7F cannot spill into its neighbours.
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | uint8_t(string->getCharAtIndex(i));
    return code;
}

uint32_t KTHFSFilePath::getOSFileType()
{
    // Called for its side effect: the first successful lookup fills a blank type from the file.
    // When the path names nothing, a type set by the program is still returned.
    getFSRefPtr();
    return _hfsType;
}

uint32_t KTHFSFilePath::getOSCreatorType()
{
    getFSRefPtr();
    return _creator == kBlank ? gDefaultCreator : _creator;
}

KTString* KTHFSFilePath::getHFSType() { return getStringForCode(getOSFileType()); }

void KTHFSFilePath::setHFSType(KTString* type)
{
    if (!type || type->getLength() == 0) {
        _hfsType = kBlank;
        return;
    }
    // A wrong length does not keep the former type; it resets the type to blank, just as null and
    // the empty string do, but with a log entry.
    if (type->getLength() != 4) {
        KTLog("KTHFSFilePath::setHFSType(%s) required 4 chars", type->getCString());
        _hfsType = kBlank;
        return;
    }
    _hfsType = getCodeForString(type);
}

KTString* KTHFSFilePath::getCreatorTypeString() { return getStringForCode(getOSCreatorType()); }

// Writes nothing and returns false when the path names nothing, so the setters alone never touch
// the disk; this call is what stores the codes.
bool KTHFSFilePath::applyTypeAndCreator()
{
    // The lookup has to come before the write: it fills a blank type from the file, so a type that
    // was never set here is written back as found instead of being blanked.
    if (!getFSRefPtr())
        return false;
    std::optional<std::string> unixPath = getUnixPath();
    uint32_t creator = _creator == kBlank ? gDefaultCreator : _creator;
    // A default creator that was never set is no code at all.
    if (creator == 0)
        creator = kBlank;
    return unixPath && Platform::setTypeAndCreator(*unixPath, Platform::TypeAndCreator{_hfsType, creator}) == 0;
}

uint32_t KTHFSFilePath::getDefaultCreatorType() { return gDefaultCreator; }
void KTHFSFilePath::setDefaultCreatorType(uint32_t creator) { gDefaultCreator = creator; }

void KTHFSFilePath::registerFileType(uint32_t type)
{
    if (!gRegisteredFileTypes) {
        gRegisteredFileTypes = KTNewObject<KTStorage>();
        // Elements have to be held by value, because registerFileType passes the address of its
        // own parameter, which is gone when the call returns.
        gRegisteredFileTypes->setStoresElementsByReference(false);
        gRegisteredFileTypes->setElementSize(int(sizeof(uint32_t)));
    }
    // Duplicates are not tested for here, and unregisterFileType removes one entry per call, so
    // registrations and removals should be paired.
    gRegisteredFileTypes->addElement(&type);
}

void KTHFSFilePath::unregisterFileType(uint32_t type)
{
    // At least one type must have been registered before. A type that is not in the list is then
    // ignored.
    KTAssert(gRegisteredFileTypes);
    const int index = gRegisteredFileTypes->getIndexOfElement(&type);
    if (index >= 0)
        gRegisteredFileTypes->removeElementAtIndex(index);
}

// Returns the live shared list once something has been registered. Before that the caller gets a
// temporary empty one, and elements added to it do not become registered.
KTStorage* KTHFSFilePath::getRegisteredFilesTypes()
{
    if (gRegisteredFileTypes)
        return gRegisteredFileTypes;
    KTStorage* empty = KTNewObject<KTStorage>();
    empty->setStoresElementsByReference(false);
    empty->setElementSize(int(sizeof(uint32_t)));
    empty->autorelease();
    return empty;
}

//==============================================================================
// Tests and attributes

bool KTHFSFilePath::isFile()
{
    Platform::FileInfo* info = getFSRefPtr();
    // Only regular files: a device or a pipe read "to its end" never ends.
    return info && info->isFile;
}

bool KTHFSFilePath::isDirectory()
{
    getFSRefPtr();
    return _FSRefPtr && _directoryFlag == 1;
}

bool KTHFSFilePath::isLink()
{
    std::optional<std::string> unixPath = getUnixPath();
    // The link itself has to be examined; following it would describe the target, which is no
    // longer a link.
    return unixPath && Platform::getFileInfo(*unixPath, Platform::LinkPolicy::noFollow).isSymlink;
}

KTFilePath* KTHFSFilePath::getLinkOriginal()
{
    // getFSRefPtr requires that the path leads to something, so a link whose target is missing
    // gives null here although isLink answers true for it.
    if (!getFSRefPtr() || !isLink())
        return nullptr;
    std::string resolved;
    if (Platform::resolvePath(*getUnixPath(), resolved) != 0)
        return nullptr;
    return KTFilePathForSystemPath(resolved);
}

namespace {
// A file time (seconds since 1970, GMT) as a local wall-clock date.
KTDate* localDateOfFileTime(double unixSeconds)
{
    // The zone offset is the one in force at the file's own time, not today's, so summer and
    // winter dates both show their own clock. With an offset of 3600, the time 978307200 becomes
    // 3600 seconds after the start of 2001, or 01:00. Rounding down instead of toward zero puts
    // -0.5 in second -1, where it belongs.
    const double local = unixSeconds + Platform::getSecondsFromGMTAt(int64_t(std::floor(unixSeconds)));
    return KTDate::createDateWithDistanceFromReferenceDate(local - Platform::kSecondsFrom1970To2001);
}
} // namespace

KTDate* KTHFSFilePath::getCreationDate()
{
    Platform::FileInfo* info = getFSRefPtr();
    return info ? localDateOfFileTime(info->creationTime) : nullptr;
}

KTDate* KTHFSFilePath::getModificationDate()
{
    Platform::FileInfo* info = getFSRefPtr();
    return info ? localDateOfFileTime(info->modificationTime) : nullptr;
}

bool KTHFSFilePath::setCreationDate(KTDate*) { return false; }

bool KTHFSFilePath::setModificationDate(KTDate* date)
{
    Platform::FileInfo* info = getFSRefPtr();
    KTDate* current = info ? localDateOfFileTime(info->modificationTime) : nullptr;
    if (!date || !current)
        return false;
    // The whole seconds between the file's present date and the wanted one,
    // added to the file's own time: no zone conversion of the wanted date.
    const double shift = std::trunc(date->getTimeIntervalSinceDate(current));
    const std::optional<std::string> unixPath = getUnixPath();
    return unixPath && Platform::setModificationTime(*unixPath, info->modificationTime + shift) == 0;
}

int64_t KTHFSFilePath::getFileSize64()
{
    Platform::FileInfo* info = getFSRefPtr();
    // -1 tells a path that names nothing from an empty file or a folder, which both give 0.
    if (!info)
        return -1;
    // A folder has no data of its own.
    return info->isDirectory ? 0 : info->size;
}

KTString* KTHFSFilePath::getDisplayName()
{
    KTString* path = getPosixPath();
    if (!path)
        return nullptr;
    // Linux volumes carry no names of their own: the root shows as itself.
    if (path->isEqualToCString("/"))
        return path;
    return path->getLastPathComponent();
}

// Null means that there is no path at all; an empty dictionary means that the path names nothing
// that could be examined.
KTDictionary* KTHFSFilePath::getFileAttributes()
{
    if (!getPosixPath())
        return nullptr;
    KTDictionary* attributes = KTDictionary::create();
    std::optional<std::string> unixPath = getUnixPath();
    int error = 0;
    const Platform::FileInfo info = unixPath ? Platform::getFileInfo(*unixPath, Platform::LinkPolicy::follow, &error)
                                             : Platform::FileInfo();
    if (!info.exists)
        return attributes;
    attributes->setObjectForKey(KTNumber::createWithIntValue(int32_t(info.mode)), KTSTR("KTFilePathUnixPermissions"));
    attributes->setObjectForKey(KTNumber::createWithIntValue(int32_t(info.userID)), KTSTR("KTFilePathUnixUserID"));
    attributes->setObjectForKey(KTNumber::createWithIntValue(int32_t(info.groupID)), KTSTR("KTFilePathUnixGroupID"));
    return attributes;
}

// Keys that are absent or hold something other than a number are skipped, so a dictionary with
// none of the three succeeds without changing anything. The steps are not undone: when the owner
// cannot be changed, the new permissions stay although the result is false.
bool KTHFSFilePath::modifyFileAttributes(KTDictionary* attributes)
{
    if (!getPosixPath() || !attributes)
        return false;
    std::optional<std::string> unixPath = getUnixPath();
    if (!unixPath)
        return false;
    auto numberFor = [&](const char* key) -> KTNumber* {
        KTObject* value = attributes->getObjectForKey(KTString::createWithCString(key));
        return value && value->isKindOfClassWithName(KTSTR("KTNumber")) ? static_cast<KTNumber*>(value) : nullptr;
    };
    if (KTNumber* permissions = numberFor("KTFilePathUnixPermissions"))
        if (chmod(unixPath->c_str(), mode_t(permissions->getIntValue()) & 07777) != 0)
            return false;
    KTNumber* user = numberFor("KTFilePathUnixUserID");
    KTNumber* group = numberFor("KTFilePathUnixGroupID");
    if (!user && !group)
        return true;
    struct stat status;
    // chown takes owner and group together, so the present values are read to fill in whichever
    // one the dictionary leaves out.
    if (stat(unixPath->c_str(), &status) != 0)
        return false;
    return chown(unixPath->c_str(), user ? uid_t(user->getIntValue()) : status.st_uid,
               group ? gid_t(group->getIntValue()) : status.st_gid)
        == 0;
}

//==============================================================================
// Navigation

KTList* KTHFSFilePath::getDirectoryContent()
{
    if (!getFSRefPtr())
        return nullptr;
    KTList* content = KTNewObject<KTList>();
    content->autorelease();
    std::vector<Platform::DirectoryEntry> entries;
    const std::string folder = *getUnixPath();
    if (Platform::listDirectory(folder, entries) != 0)
        return content;
    KTString* path = getPosixPath();
    for (const Platform::DirectoryEntry& entry : entries)
        content->addObject(createWithPosixPath(path->getStringByAppendingLastPathComponent(KTStringForSystemText(entry.name))));
    return content;
}

KTFilePath* KTHFSFilePath::getDirectory()
{
    KTString* path = getPosixPath();
    if (!path)
        return nullptr;
    KTString* parent = path->getStringByDeletingLastPathComponent();
    // This compares pointers, not text: getting the very same string back is taken to mean that
    // nothing could be removed and there is no parent.
    if (parent == path)
        return nullptr;
    KTFilePath* directory = createWithPosixPath(parent);
    // Looks the parent up at once, so the returned object already holds a reference if the folder
    // exists.
    static_cast<KTHFSFilePath*>(directory)->getFSRefPtr();
    return directory;
}

KTFilePath* KTHFSFilePath::getPathToFileWithNameAndType(KTString* name, KTString* hfsType)
{
    KTString* path = getPosixPath();
    if (!path)
        return nullptr;
    KTHFSFilePath* subpath = static_cast<KTHFSFilePath*>(createWithPosixPath(path->getStringByAppendingLastPathComponent(name)));
    // Set directly and not written to disk. A valid code wins over the file's own at the first
    // lookup, while a null or malformed one becomes blank and lets the file's type through.
    subpath->_hfsType = getCodeForString(hfsType);
    return subpath;
}

KTFilePath* KTHFSFilePath::findFileNextTo(KTFilePath* other)
{
    if (!other)
        return nullptr;
    KTFilePath* directory = other->getDirectory();
    if (!directory)
        return nullptr;
    KTFilePath* candidate = directory->getSubpath(getLastPathComponent());
    return candidate && (candidate->isFile() || candidate->isDirectory()) ? candidate : nullptr;
}

KTFilePath* KTHFSFilePath::findFileWithNameAndType(KTString* name, KTString* hfsType)
{
    if (!name || !getFSRefPtr())
        return nullptr;
    // This path only selects the volume. The search starts at the volume's root, not at the folder
    // the path names, so it can take long on a large disk.
    std::string root;
    if (Platform::getVolumeRoot(*getUnixPath(), root) != 0)
        return nullptr;
    const std::string wanted = KTSystemTextForString(name);
    const uint32_t type = hfsType ? getCodeForString(hfsType) : 0;
    const uint64_t device = Platform::getFileInfo(root, Platform::LinkPolicy::noFollow).device;
    // One walk of the volume, breadth first; links and other volumes mounted
    // inside it are not entered.
    std::vector<std::string> folders{root};
    // The list grows while it is walked, so it is read by index; push_back may move the elements
    // and would invalidate iterators. Appending at the end is what makes the order breadth first,
    // so a match nearer the root is found before a deeper one.
    for (size_t next = 0; next < folders.size(); ++next) {
        std::vector<Platform::DirectoryEntry> entries;
        // A folder that cannot be listed, for example for lack of permission, is skipped and does
        // not end the search.
        if (Platform::listDirectory(folders[next], entries) != 0)
            continue;
        for (const Platform::DirectoryEntry& entry : entries) {
            const std::string path = Platform::joinPath(folders[next], entry.name);
            if (entry.kind == Platform::EntryKind::directory) {
                if (Platform::getFileInfo(path, Platform::LinkPolicy::noFollow).device == device)
                    folders.push_back(path);
                continue;
            }
            // Names are compared byte for byte, so case counts. Folders never match, even with the
            // right name, because they were dealt with above.
            if (entry.kind != Platform::EntryKind::file || entry.name != wanted)
                continue;
            Platform::TypeAndCreator codes;
            // Without a wanted type the codes are not read and the name alone decides. With one, a
            // file whose codes cannot be read does not match.
            if (hfsType && (Platform::getTypeAndCreator(path, codes) != 0 || codes.type != type))
                continue;
            return KTFilePathForSystemPath(path);
        }
    }
    return nullptr;
}

KTFilePath* KTHFSFilePath::getTrashDirectory() { return trashDirectory(); }

//==============================================================================
// Changes

bool KTHFSFilePath::createDirectory()
{
    // A reference to a folder that has gone since does not count.
    if (_FSRefPtr)
        getFSRefPtr();
    KTAssert(_FSRefPtr == NULL);
    KTFilePath* parent = getDirectory();
    KTString* name = getPosixPath() ? getPosixPath()->getLastPathComponent() : nullptr;
    std::optional<std::string> unixPath = getUnixPath();
    if (parent && name && name->getLength() > 0 && parent->isDirectory() && unixPath)
        Platform::createDirectory(*unixPath);
    // Success is judged by a fresh lookup and not by the result of the creation call, which also
    // gives the object its reference to the new folder.
    return getFSRefPtr() != nullptr;
}

bool KTHFSFilePath::deleteFile()
{
    std::optional<std::string> unixPath = getUnixPath();
    // A dangling link names nothing when followed but is still there to remove.
    if (!unixPath || !Platform::getFileInfo(*unixPath, Platform::LinkPolicy::noFollow).exists)
        return false;
    if (Platform::removeEntry(*unixPath) != 0)
        return false;
    // The object keeps its path, but the old reference must not outlive the file. createDirectory
    // relies on this when the same path is used again.
    dropReference();
    return true;
}

// The contents go first, and the folder itself is removed only if that succeeded.
bool KTHFSFilePath::deleteDirectory() { return deleteDirectoryContent() && deleteFile(); }

// An existing folder as destination receives the item under its present name: /a/x.txt moved to /b
// ends as /b/x.txt. Otherwise the destination is the complete new path, and its parent folder must
// exist already.
bool KTHFSFilePath::moveToPath(KTFilePath* destination)
{
    if (!destination)
        return false;
    if (!destination->isMemberOfClassOfObject(this))
        return KTFilePath::moveToPath(destination);
    std::optional<std::string> from = getUnixPath();
    if (!from || !Platform::getFileInfo(*from, Platform::LinkPolicy::noFollow).exists)
        return false;
    KTHFSFilePath* target = static_cast<KTHFSFilePath*>(destination);
    if (target->isDirectory())
        target = static_cast<KTHFSFilePath*>(destination->getSubpath(getLastPathComponent()));
    else {
        KTFilePath* directory = destination->getDirectory();
        KTString* name = destination->getLastPathComponent();
        if (!directory || !directory->isDirectory() || !name || name->getLength() == 0)
            return false;
    }
    std::optional<std::string> to = target->getUnixPath();
    if (!to)
        return false;
    // A move never replaces what is already there: rename(2) would silently
    // destroy it.
    if (Platform::getFileInfo(*to, Platform::LinkPolicy::noFollow).exists) {
        KTLog("FSMoveRename() returnd %i", EEXIST);
        return false;
    }
    const int error = Platform::moveEntry(*from, *to);
    if (error != 0) {
        KTLog("FSMoveRename() returnd %i", error);
        return false;
    }
    // The object follows the file to its new place. This clears the codes too, and the next lookup
    // reads them from the moved file.
    initWithPosixPath(target->getPosixPath());
    return true;
}

// Tries the Platform copy of the whole tree first. If that fails, a regular file gets a second
// attempt through the base class, after which type, creator and resource fork are carried over by
// hand. Unlike a move, this leaves the object pointing at the source.
bool KTHFSFilePath::copyToPath(KTFilePath* destination)
{
    if (!destination)
        return false;
    if (!destination->isMemberOfClassOfObject(this))
        return KTFilePath::copyToPath(destination);
    std::optional<std::string> from = getUnixPath();
    if (!from || !Platform::getFileInfo(*from, Platform::LinkPolicy::noFollow).exists)
        return false;
    KTHFSFilePath* target = nullptr;
    if (destination->isDirectory())
        target = static_cast<KTHFSFilePath*>(destination->getSubpath(getLastPathComponent()));
    else {
        KTFilePath* directory = destination->getDirectory();
        KTString* name = destination->getLastPathComponent();
        if (directory && directory->isDirectory() && name && name->getLength() > 0)
            target = static_cast<KTHFSFilePath*>(destination);
    }
    std::optional<std::string> to = target ? target->getUnixPath() : std::nullopt;
    if (to && Platform::copyTree(*from, *to) == 0)
        return true;
    // Folders are not copied a second way: a folder copied into itself would
    // grow without end.
    if (!isFile())
        return false;
    const uint32_t type = getOSFileType();
    if (!KTFilePath::copyToPath(destination))
        return false;
    KTHFSFilePath* written = target ? target : static_cast<KTHFSFilePath*>(destination->getSubpath(getLastPathComponent()));
    written->_hfsType = type;
    written->_creator = _creator;
    // The fields set above exist only in memory; this writes them to the copy. Its result is not
    // checked, so the copy does not fail over the codes alone.
    written->applyTypeAndCreator();
    std::vector<uint8_t> fork;
    std::optional<std::string> writtenPath = written->getUnixPath();
    // An empty fork is normal and leaves nothing to write; only a failed read or write makes the
    // result false, and the data already copied then stays in place.
    if (Platform::readResourceFork(*from, fork) != 0 || !writtenPath)
        return false;
    if (!fork.empty() && Platform::writeResourceFork(*writtenPath, fork) != 0) {
        KTLog("Copying resource fork failed");
        return false;
    }
    return true;
}

bool KTHFSFilePath::moveToRecycler()
{
    std::optional<std::string> unixPath = getUnixPath();
    if (!unixPath || !Platform::getFileInfo(*unixPath, Platform::LinkPolicy::noFollow).exists)
        return false;
    std::string trashed;
    if (Platform::moveToTrash(*unixPath, &trashed) != 0)
        return false;
    // The Trash may store the item under another name, so the object takes the path reported back
    // instead of building one from the old name.
    initWithPosixPath(KTStringForSystemText(trashed));
    return true;
}

//==============================================================================
// Folders

KTFilePath* KTHFSFilePath::createForExistingFolder(const std::string& utf8Path)
{
    // The shared gate for the special folders: an empty path, a missing entry or one that is not a
    // folder gives null, and nothing is created here.
    if (utf8Path.empty() || !Platform::getFileInfo(utf8Path).isDirectory)
        return nullptr;
    return KTFilePathForSystemPath(utf8Path);
}

KTFilePath* KTHFSFilePath::systemApplicationDirectory() { return createForExistingFolder("/usr/bin"); }

KTFilePath* KTHFSFilePath::userApplicationDirectory()
{
    return createForExistingFolder(Platform::joinPath(Platform::getHomeDirectory(), ".local/bin"));
}

KTFilePath* KTHFSFilePath::applicationDirectory() { return createForExistingFolder(Platform::getApplicationDirectory()); }
KTFilePath* KTHFSFilePath::homeDirectory() { return createForExistingFolder(Platform::getHomeDirectory()); }
KTFilePath* KTHFSFilePath::temporaryDirectory() { return createForExistingFolder(Platform::getTemporaryDirectory()); }

KTFilePath* KTHFSFilePath::trashDirectory()
{
    const std::string trash = Platform::getTrashDirectory();
    // In the freedesktop.org layout the trashed items lie in the "files" folder, beside "info"
    // with their records, so that subfolder is returned and not the Trash root. It is null until
    // that folder exists.
    return trash.empty() ? nullptr : createForExistingFolder(Platform::joinPath(trash, "files"));
}

KTFilePath* KTHFSFilePath::systemDirectory() { return createForExistingFolder("/usr"); }

KTFilePath* KTHFSFilePath::desktopDirectory()
{
    return createForExistingFolder(Platform::joinPath(Platform::getHomeDirectory(), "Desktop"));
}
