// KTFilePath: the base's primitives (which a concrete path replaces) and the
// composite operations written once in terms of them.

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include "Platform/Files/PlatformVolumes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Builds the operations on paths that can be put together from a few primitives, while the
// primitives themselves log, return an empty result or end in KTNotImplemented. A concrete path
// supplies its POSIX path, the file and folder tests, the folder content and the basic changes;
// names, sizes, copying, moving and searching then work through those. The class operations make
// KTHFSFilePath objects, which is also how new paths arise from text. Work on trees recurses entry
// by entry with links treated apart in most places, and an operation that fails half way undoes
// nothing.
static constexpr const char* kSource = "KTFoundation/KTFilePath";

// The abstract class is never instantiated: its factory makes the path of the
// real file system, which is what every decoded path becomes.
KTObject* _KTNew_KTFilePath() { return new KTHFSFilePath; }

// Declares filePathDictionary as a to-one relationship to a KTDictionary, naming the class by
// string.
static void setUpFilePathDescription(KTClassDescription* d)
{
    d->addRelationship(KTRelationship::createNamedToOneRelationshipToClassWithName(
        KTSTR("filePathDictionary"), KTSTR("KTDictionary")));
}

KT_IMPLEMENT_CLASS_WITH_FACTORY(KTFilePath, KTObject, &setUpFilePathDescription)

int KTFilePathNarrowSize(int64_t size, const char* operation, KTFilePath* path)
{
    // Negative sizes pass through, so an error value of -1 stays -1. A size that is too large also
    // becomes -1 rather than a wrapped number: 3000000000 bytes are logged and reported as -1.
    if (size <= INT_MAX)
        return int(size);
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    KTLog("KTFilePath::%s(): %lld bytes of '%s' do not fit a 32-bit size", operation, (long long)size,
        posixPath ? posixPath->getCString() : "");
    return -1;
}

//==============================================================================
// Class operations

KTFilePath* KTFilePath::createWithPosixPath(KTString* path)
{
    // A null string gives a null path. Otherwise the result is autoreleased, so a caller that
    // keeps it has to retain it.
    if (!path)
        return nullptr;
    KTHFSFilePath* filePath = KTNewObject<KTHFSFilePath>();
    filePath->initWithPosixPath(path);
    filePath->autorelease();
    return filePath;
}

// These folders belong to the real file system, so the base class passes each request on to the
// concrete path.
KTFilePath* KTFilePath::temporaryDirectory() { return KTHFSFilePath::temporaryDirectory(); }
KTFilePath* KTFilePath::homeDirectory() { return KTHFSFilePath::homeDirectory(); }
KTFilePath* KTFilePath::applicationDirectory() { return KTHFSFilePath::applicationDirectory(); }
KTFilePath* KTFilePath::desktopDirectory() { return KTHFSFilePath::desktopDirectory(); }
KTFilePath* KTFilePath::systemDirectory() { return KTHFSFilePath::systemDirectory(); }

bool KTFilePath::createDirectoryPathWithPosixPath(KTString* path)
{
    if (!path)
        return false;
    // Walk up to the first existing folder, remembering the names passed.
    std::vector<KTString*> names;
    // For "/a/b/c" where only "/a" exists, the walk tests c, then b, and stops at "/a" with the
    // names b and c collected.
    KTString* current = path;
    KTFilePath* existing = nullptr;
    for (;;) {
        KTFilePath* candidate = createWithPosixPath(current);
        if (candidate->isDirectory()) {
            existing = candidate;
            break;
        }
        // A file in the chain cannot hold folders, so the walk ends before anything is created.
        if (candidate->isFile())
            return false;
        KTString* parent = current->getStringByDeletingLastPathComponent();
        // A relative path runs out of components without reaching a folder.
        if (parent->getLength() == 0 || parent->getLength() >= current->getLength())
            return false;
        // Inserted at the front because the walk goes upwards while the folders have to be created
        // from the top down.
        names.insert(names.begin(), current->getLastPathComponent());
        current = parent;
    }
    for (KTString* name : names) {
        existing = existing->getSubpath(name);
        // Tests again before creating, so a folder that has appeared since the walk is accepted.
        // Folders made before a failure stay.
        if (!existing->isDirectory() && !existing->createDirectory())
            return false;
    }
    return true;
}

// Drops the path separators '/', '\' and ':' so that the text can be one file name: "AC/DC: Live"
// becomes "ACDC Live". Nothing else is checked, and a string made only of separators gives an
// empty name.
KTString* KTFilePath::getFilenameForString(KTString* string)
{
    if (!string)
        return nullptr;
    const int length = string->getLength();
    std::vector<unsigned short> kept;
    kept.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        const unsigned short c = string->getCharacterAtIndex(i);
        if (c != '/' && c != '\\' && c != ':')
            kept.push_back(c);
    }
    // Without a dropped character the original object itself is returned, not a copy.
    if (int(kept.size()) == length)
        return string;
    return KTString::createWithCharacters(kept.data(), int(kept.size()));
}

// The type argument is ignored; the same list comes back for every type.
KTList* KTFilePath::getSystemRootPathesOfType(KTString*)
{
    KTList* roots = KTNewObject<KTList>();
    roots->autorelease();
    // The startup volume comes first, as it always has.
    roots->addObject(createWithPosixPath(KTSTR("/")));
    for (const Platform::Volume& volume : Platform::getMountedVolumes()) {
        // Kernel file systems hold no user files and are no volumes to offer.
        if (volume.isSystem || volume.mountPoint == "/")
            continue;
        roots->addObject(KTFilePathForSystemPath(volume.mountPoint));
    }
    return roots;
}

// A sort callback: null sorts before any path and two nulls are equal. Only the last components
// are compared, so equal names in different folders count as equal.
int KTFilePath::compareFilePathsByName(KTObject* a, KTObject* b, void*)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return static_cast<KTFilePath*>(a)->getLastPathComponent()->compareWithOptions(
        static_cast<KTFilePath*>(b)->getLastPathComponent(), 1);
}

//==============================================================================
// KTObject

void KTFilePath::releaseObjects()
{
    KTReleaseAndClear(_filePathDictionary);
    KTObject::releaseObjects();
}

// Shows only the last component, and falls back to the general description when there is no POSIX
// path.
KTString* KTFilePath::getObjectDescription()
{
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        return KTObject::getObjectDescription();
    return KTString::createWithFormat("Path to %@", posixPath->getLastPathComponent());
}

// Names the base class, so an archive does not record which concrete path wrote it; the factory
// decides what is made when reading.
KTClassDescription* KTFilePath::getEncodedClassDescription() { return KTFilePath::getClassDescriptionOfClass(); }

void KTFilePath::encodeWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedEncoding()) {
        // The keyed form is complete after this call. The exception is a signal to the coding code
        // above, not an error, and it keeps the unkeyed form below from being written as well.
        _encodeWithCoderDirectly(coder);
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
    // The unkeyed form has no names, so initWithCoder must read the version and the dictionary in
    // this same order.
    coder->setVersionForClassname(KTSTR("KTFilePath"), 1);
    coder->encodeObject(getFilePathDictionary());
}

void KTFilePath::initWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedDecoding()) {
        _initWithCoderDirectly(coder);
        // The same signal as in encoding: the keyed data has been read and the unkeyed reading
        // below must not start.
        KTException::raise(KTSTR("KTCodingDoneSignal"));
    }
    coder->getVersionForClassname(KTSTR("KTFilePath"));
    KTObject* dictionary = coder->decodeObject();
    // Archives come from files: anything but a dictionary is not a path.
    if (dictionary && dictionary->isKindOfClassWithName(KTSTR("KTDictionary")))
        initWithFilePathDictionary(static_cast<KTDictionary*>(dictionary));
}

// Stores the path as plain text under "posixPath", the one key that _initWithCoderDirectly asks
// for.
void KTFilePath::_encodeWithCoderDirectly(KTCoder* coder)
{
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        KTException::raiseFormat(KTSTR("KTCodingException"), "%@ has no POSIX path to encode.", getFlatObjectDescription());
    coder->encodeObjectForKey(posixPath, KTSTR("posixPath"));
}

void KTFilePath::_initWithCoderDirectly(KTCoder* coder)
{
    // The key is looked up first and the class checked afterwards, since the cast below is
    // unchecked and archive data can hold any object.
    KTObject* posixPath = coder->hasObjectForKey(KTSTR("posixPath")) ? coder->decodeObjectForKey(KTSTR("posixPath")) : nullptr;
    if (!posixPath || !posixPath->isKindOfClassWithName(KTSTR("KTString")))
        KTException::raiseFormat(KTSTR("KTCodingException"), "%s", "A file path needs a \"posixPath\" to be decoded.");
    initWithPosixPath(static_cast<KTString*>(posixPath));
}

// Makes these methods reachable by name. getFileSize is listed in its 32-bit form, so a caller by
// name sees -1 for a file above INT_MAX bytes.
KT_IMPLEMENT_METHOD_TABLE(KTFilePath, KTObject,
    KT_GETTER(KTFilePath, "getPosixPath", "KTString *", getPosixPath),
    KT_HIDDEN_GETTER(KTFilePath, "getFileExtension", "KTString *", getFileExtension),
    KT_HIDDEN_GETTER(KTFilePath, "getLastPathComponent", "KTString *", getLastPathComponent),
    KT_HIDDEN_GETTER(KTFilePath, "getLastPathComponentWithoutExtension", "KTString *", getLastPathComponentWithoutExtension),
    KT_HIDDEN_GETTER(KTFilePath, "getDirectory", "KTFilePath *", getDirectory),
    KT_HIDDEN_GETTER(KTFilePath, "getFileType", "KTFileType *", getFileType),
    KT_HIDDEN_GETTER(KTFilePath, "getFilePathDictionary", "KTDictionary *", getFilePathDictionary),
    KT_HIDDEN_GETTER(KTFilePath, "getFileSize", "int", getFileSize),
    KT_HIDDEN_GETTER(KTFilePath, "isFile", "bool", isFile),
    KT_HIDDEN_SETTER(KTFilePath, "setFilePathDictionary", "KTDictionary *", setFilePathDictionary))

//==============================================================================
// Identity

KTFilePath* KTFilePath::initWithPosixPath(KTString*)
{
    // Logs and returns null instead of ending in KTNotImplemented, so a caller of this base
    // version goes on with a path that was not set up.
    KTLog("KTFilePath::initWithPosixPath() not implemented");
    return nullptr;
}

void KTFilePath::decodeSystemDependentData(KTCoder*) {}
void KTFilePath::encodeSystemDependentData(KTCoder*) {}
// The setter form of the initialiser, used by the method table; both have the same effect.
void KTFilePath::setFilePathDictionary(KTDictionary* dictionary) { initWithFilePathDictionary(dictionary); }

void KTFilePath::initWithFilePathDictionary(KTDictionary*)
{
    KTLog("KTFilePath::initWithFilePathDictionary() should be implemented by all concrete subclasses");
}

// The null result means that encodeWithCoder on a path without its own version hands a null object
// to the coder.
KTDictionary* KTFilePath::getFilePathDictionary()
{
    KTLog("KTFilePath::getFilePathDictionary() should be implemented by all concrete subclasses");
    return nullptr;
}

// Nearly all the name operations below rest on this method, so a concrete path has to replace it.
KTString* KTFilePath::getPosixPath()
{
    KTLog("KTFilePath::getPosixPath() should be implemented by all concrete subclasses");
    KTNotImplemented("getPosixPath", kSource);
}

//==============================================================================
// Names

KTString* KTFilePath::getFileExtension()
{
    // The last component is taken first, so that a dot in a folder name is not mistaken for the
    // start of an extension, as in "/a.b/song".
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        KTNotImplemented("getFileExtension", kSource);
    return posixPath->getLastPathComponent()->getFileExtension();
}

KTString* KTFilePath::getLastPathComponent()
{
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        KTNotImplemented("getLastPathComponent", kSource);
    return posixPath->getLastPathComponent();
}

// For "/music/song.wav" the last component is "song.wav" and the result is "song".
KTString* KTFilePath::getLastPathComponentWithoutExtension()
{
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        KTNotImplemented("getLastPathComponentWithoutExtension", kSource);
    return posixPath->getLastPathComponent()->getStringByDeletingFileExtension();
}

// Unlike getLastPathComponent, returns null when there is no POSIX path, so it can be used for
// display without a prior check.
KTString* KTFilePath::getDisplayName()
{
    KTString* posixPath = getPosixPath();
    return posixPath ? posixPath->getLastPathComponent() : nullptr;
}

//==============================================================================
// Tests and attributes

bool KTFilePath::isFile()
{
    KTLog("KTFilePath::isFile() should be implemented by all concrete subclasses");
    KTNotImplemented("isFile", kSource);
}

bool KTFilePath::isDirectory()
{
    KTLog("KTFilePath::isDirectory() should be implemented by all concrete subclasses");
    KTNotImplemented("isDirectory", kSource);
}

// There is no harmless default for this test: the recursive operations ask isLink to decide
// whether to enter or delete a folder, so a concrete path must answer it.
bool KTFilePath::isLink() { KTNotImplemented("isLink", kSource); }
KTFilePath* KTFilePath::getLinkOriginal() { KTNotImplemented("getLinkOriginal", kSource); }

// -1 has two meanings here: the size is unknown, or it is above INT_MAX, which is also logged.
// getFileSize64 tells them apart.
int KTFilePath::getFileSize()
{
    const int64_t size = getFileSize64();
    return size < 0 ? -1 : KTFilePathNarrowSize(size, "getFileSize", this);
}

int64_t KTFilePath::getFileSize64()
{
    KTLog("KTFilePath::getFileSize() should be implemented by all subclasses");
    KTNotImplemented("getFileSize", kSource);
}

// A total above INT_MAX gives -1; the 64-bit form has the full sum.
int KTFilePath::getDirectoryContentSize()
{
    return KTFilePathNarrowSize(getDirectoryContentSize64(), "getDirectoryContentSize", this);
}

// Adds up file sizes only, depth first; folders themselves count nothing. A missing content list
// counts as an empty folder.
int64_t KTFilePath::getDirectoryContentSize64()
{
    int64_t total = 0;
    KTList* content = getDirectoryContent();
    const int count = content ? content->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTFilePath* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
        // A link adds nothing and is never entered: it could lead out of the
        // tree or round a loop.
        if (entry->isLink())
            continue;
        if (entry->isDirectory())
            total += entry->getDirectoryContentSize64();
        else {
            const int64_t size = entry->getFileSize64();
            // A size of -1 means unknown and would otherwise lower the total.
            if (size > 0)
                total += size;
        }
    }
    return total;
}

// Defaults for file systems without these attributes: the type is empty, setting it does nothing,
// and the dates are null. Callers have to expect null dates.
KTString* KTFilePath::getHFSType() { return KTString::getEmptyString(); }
void KTFilePath::setHFSType(KTString*) {}
KTDate* KTFilePath::getCreationDate() { return nullptr; }
KTDate* KTFilePath::getModificationDate() { return nullptr; }

bool KTFilePath::setCreationDate(KTDate*)
{
    KTLog("KTFilePath::setCreationDate() should be implemented by all concrete subclasses");
    return false;
}

bool KTFilePath::setModificationDate(KTDate*)
{
    KTLog("KTFilePath::setModificationDate() should be implemented by all concrete subclasses");
    return false;
}
// Null here means that no attributes are known, and the setter below reports false because it
// changes nothing.
KTDictionary* KTFilePath::getFileAttributes() { return nullptr; }
bool KTFilePath::modifyFileAttributes(KTDictionary*) { return false; }

// Clamps instead of failing, unlike the file sizes: 5000000000 free bytes are reported as
// 2147483647, which still answers whether something small fits. A negative value stays an error
// and gives -1.
int KTFilePath::getFreeSpace()
{
    const int64_t bytes = getFreeSpace64();
    if (bytes < 0)
        return -1;
    return bytes > INT_MAX ? INT_MAX : int(bytes);
}

// The free space of the volume that holds the path: a fixed answer would tell
// a full disk as having a gigabyte free.
int64_t KTFilePath::getFreeSpace64()
{
    KTString* posixPath = getPosixPath();
    if (!posixPath)
        return -1;
    // The path itself may not exist yet: its nearest existing folder is on the
    // same volume.
    std::string path = posixPath->getCString();
    KTFilePath* probe = this;
    // Climbs until something exists, since the volume can only be asked about a path that is
    // there. For "/disk/new/file" with neither new nor file present, the question is put to
    // "/disk".
    while (probe && !probe->isDirectory() && !probe->isFile())
        probe = probe->getDirectory();
    // If the climb finds nothing or the conversion fails, the original text is used, and the
    // volume query decides whether that gives an answer.
    if (probe && probe->getPosixPath())
        path = KTHFSFilePath::getUnixPathOfString(probe->getPosixPath()).value_or(path);
    int64_t bytes = 0;
    // The query returns 0 on success; any other code becomes -1, so a failure cannot be taken for
    // a full disk with 0 bytes.
    return Platform::getFreeSpace(path, bytes) == 0 ? bytes : -1;
}

//==============================================================================
// Navigation

KTList* KTFilePath::getDirectoryContent()
{
    KTLog("KTFilePath::getDirectoryContent() should be implemented by all concrete subclasses");
    KTNotImplemented("getDirectoryContent", kSource);
}

KTFilePath* KTFilePath::getDirectory()
{
    KTLog("KTFilePath::getDirectory() should be implemented by all concrete subclasses");
    KTNotImplemented("getDirectory", kSource);
}

// Climbs by getDirectory and returns the last path before a null or empty parent. A path that has
// no parent is its own root.
KTFilePath* KTFilePath::getRootDirectory()
{
    KTFilePath* current = this;
    while (KTFilePath* directory = current->getDirectory()) {
        // The string rules end the walk at the empty path below "/".
        if (directory->getPosixPath() && directory->getPosixPath()->getLength() == 0)
            break;
        current = directory;
    }
    return current;
}

KTFilePath* KTFilePath::getPathToFileWithNameAndType(KTString*, KTString*)
{
    KTLog("KTFilePath::getPathToFileWithNameAndType() should be implemented by all concrete subclasses");
    KTNotImplemented("getPathToFileWithNameAndType", kSource);
}

// Passes a null type, so the name is handed on as it stands. The check comes first because a path
// without text has nothing to append to.
KTFilePath* KTFilePath::getSubpath(KTString* name)
{
    if (!getPosixPath())
        KTNotImplemented("getSubpath", kSource);
    return getPathToFileWithNameAndType(name, nullptr);
}

KTFilePath* KTFilePath::getRelativePath(KTString* path)
{
    if (!path)
        return nullptr;
    // Worked on UTF-16 units, so that names outside Mac OS Roman survive.
    using Component = std::vector<unsigned short>;
    // Runs one step past the end with a made-up '/', so the last component is flushed by the same
    // branch as the others. Empty components are dropped, which makes "a//b/" the same as "a/b".
    auto split = [](KTString* string, std::vector<Component>& into) {
        Component current;
        const int length = string->getLength();
        for (int i = 0; i <= length; ++i) {
            const unsigned short c = i < length ? string->getCharacterAtIndex(i) : '/';
            if (c != '/') {
                current.push_back(c);
                continue;
            }
            if (!current.empty())
                into.push_back(current);
            current.clear();
        }
    };
    auto is = [](const Component& component, const char* text) {
        return component.size() == std::strlen(text) && std::equal(component.begin(), component.end(), text);
    };
    std::vector<Component> components;
    // An argument that starts with '/' stands for itself and this path is left out; otherwise its
    // components come first.
    if (path->getLength() == 0 || path->getCharAtIndex(0) != '/') {
        if (KTString* own = getPosixPath())
            split(own, components);
    }
    split(path, components);
    std::vector<Component> resolved;
    // Works on text alone, without asking the file system, so links are not followed. For "/a/b"
    // and "../c" the components a, b, .., c leave a and c, which gives "/a/c".
    for (const Component& component : components) {
        if (is(component, "."))
            continue;
        if (is(component, "..")) {
            // Climbing above the root is refused with null rather than ignored, so "/a" with
            // "../../b" gives no path.
            if (resolved.empty())
                return nullptr;
            resolved.pop_back();
            continue;
        }
        resolved.push_back(component);
    }
    Component joined;
    // Each component gets a leading '/', so the result is absolute even when this path was
    // relative.
    for (const Component& component : resolved) {
        joined.push_back('/');
        joined.insert(joined.end(), component.begin(), component.end());
    }
    // If everything cancelled out, the root is left: "/a" with ".." gives "/".
    if (joined.empty())
        joined.push_back('/');
    return createWithPosixPath(KTString::createWithCharacters(joined.data(), int(joined.size())));
}

KTFilePath* KTFilePath::findFileNextTo(KTFilePath*)
{
    KTLog("KTFilePath::findFileNextTo() should be implemented by all concrete subclasses");
    return nullptr;
}

KTFilePath* KTFilePath::findFileWithNameAndType(KTString*, KTString*)
{
    KTLog("KTFilePath::findFileWithNameAndType() should be implemented by all subclasses");
    KTNotImplemented("findFileWithNameAndType", kSource);
}

// Looks for a backup name beside this file: for song.wav it tries "song.wav~", then "song.wav~1",
// up to "song.wav~9999". A maxLength of 0 means no cropping. Returns null when there is no folder
// or all 10000 names are taken.
KTFilePath* KTFilePath::getAlternateFilePath(int maxLength, bool mustNotExist)
{
    KTString* baseName = getLastPathComponentWithoutExtension();
    KTString* extension = getFileExtension();
    KTString* hfsType = getHFSType();
    KTFilePath* directory = getDirectory();
    if (!directory)
        return nullptr;
    for (int number = 0; number <= 9999; ++number) {
        KTString* name = number == 0 ? KTString::createWithFormat("%@.%@~", baseName, extension)
                                     : KTString::createWithFormat("%@.%@~%d", baseName, extension, number);
        if (maxLength != 0)
            name = name->getCroppedStringByPreservingFileExtension(KTTextCroppingMiddle, maxLength);
        KTFilePath* candidate = directory->getSubpath(name);
        if (candidate && hfsType)
            candidate->setHFSType(hfsType);
        // If the name may exist already, the first one is good enough, so the loop ends at number
        // 0.
        if (!mustNotExist)
            return candidate;
        // A link is tested for separately because one whose target is gone is neither a file nor a
        // folder, yet still occupies the name. The name is free only at this moment; nothing
        // reserves it.
        if (candidate && !candidate->isFile() && !candidate->isDirectory() && !candidate->isLink())
            return candidate;
    }
    return nullptr;
}

// Climbs from this path and adds one ".." per step until it meets the other path: from "/a/b/c" to
// "/a" the result is "../..". The same path gives an empty string. Both paths need a POSIX path,
// as neither is checked for null.
KTString* KTFilePath::getPosixPathRelativeToFilePath(KTFilePath* other)
{
    KTAssert(other);
    KTString* target = other->getPosixPath();
    KTString* current = getPosixPath();
    KTString* prefix = KTString::getEmptyString();
    while (!current->isEqualTo(target)) {
        KTString* shorter = current->getStringByDeletingLastPathComponent();
        // The other path is no ancestor, so the full target follows the steps up to the root: from
        // "/a/b" to "/a/c" the result is "../../a/c". A shared folder is not used to shorten it.
        if (shorter->getLength() >= current->getLength() || shorter->getLength() == 0)
            return KTString::createWithFormat("%@%@", prefix, target);
        current = shorter;
        prefix = prefix->getLength() == 0 ? KTSTR("..") : KTString::createWithFormat("%@/..", prefix);
    }
    return prefix;
}

//==============================================================================
// Changes

bool KTFilePath::deleteFile()
{
    KTLog("KTFilePath::deleteFile() should be implemented by all concrete subclasses");
    KTNotImplemented("deleteFile", kSource);
}

bool KTFilePath::deleteDirectory()
{
    KTLog("KTFilePath::deleteDirectory() should be implemented by all concrete subclasses");
    KTNotImplemented("deleteDirectory", kSource);
}

// Empties the folder but keeps it. Subfolders are emptied before they are removed, and the first
// entry that cannot be deleted ends the work with false; what was deleted before is gone.
bool KTFilePath::deleteDirectoryContent()
{
    // A link to a folder is not this tree: its target is never emptied.
    if (!isDirectory() || isLink())
        return false;
    KTList* content = getDirectoryContent();
    const int count = content ? content->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTFilePath* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
        // The link test comes first, so a link to a folder is deleted as a file and its target is
        // not entered.
        if (entry->isLink() || !entry->isDirectory()) {
            if (!entry->deleteFile())
                return false;
            continue;
        }
        if (!entry->deleteDirectoryContent())
            return false;
        entry->deleteDirectory();
    }
    return true;
}

bool KTFilePath::createDirectory()
{
    KTLog("KTFilePath::createDirectory() should be implemented by all concrete subclasses");
    KTNotImplemented("createDirectory", kSource);
}

bool KTFilePath::createDirectoryPath()
{
    // An existing folder is a success, so callers need not test for it.
    if (isDirectory())
        return true;
    if (isFile()) {
        KTLog("KTFilePath::createDirectoryPath() failed because path is a file!");
        return false;
    }
    // This path is the last to be created; the parents found missing are put in front of it, which
    // leaves the list in order from top to bottom.
    std::vector<KTFilePath*> missing{this};
    KTString* current = getPosixPath();
    for (;;) {
        KTString* parent = current ? current->getStringByDeletingLastPathComponent() : nullptr;
        // A relative path runs out of components before it reaches a folder.
        if (!parent || parent->getLength() == 0 || parent->getLength() >= current->getLength())
            return false;
        KTFilePath* parentPath = createWithPosixPath(parent);
        // The nearest existing folder ends the walk. For "/a/b/c" with only "/a" present, missing
        // holds "/a/b" and "/a/b/c".
        if (parentPath->isDirectory())
            break;
        // A file in the chain can never become a folder.
        if (parentPath->isFile()) {
            KTLog("KTFilePath::createDirectoryPath() failed because createDirectory() of path:'%s' failed!", parent->getCString());
            return false;
        }
        missing.insert(missing.begin(), parentPath);
        current = parent;
    }
    // The order matters because each folder is created inside the one before it. Those already
    // made stay when a later one fails.
    for (KTFilePath* path : missing) {
        if (!path->createDirectory()) {
            KTString* posixPath = path->getPosixPath();
            KTLog("KTFilePath::createDirectoryPath() failed because createDirectory() of path:'%s' failed!",
                posixPath ? posixPath->getCString() : "");
            return false;
        }
    }
    return true;
}

bool KTFilePath::moveToRecycler()
{
    KTLog("KTFilePath::moveToRecycler() should be implemented by all concrete subclasses");
    KTNotImplemented("moveToRecycler", kSource);
}

bool KTFilePath::moveToPath(KTFilePath* destination)
{
    // Asked before the copy and kept, because it selects the way of deleting afterwards. A link
    // counts as a file here, so deleteDirectory is not called on it.
    const bool wasFile = isFile() || isLink();
    // A failed copy leaves the source untouched, though parts of it may already be at the
    // destination.
    if (!copyToPath(destination))
        return false;
    return wasFile ? deleteFile() : deleteDirectory();
}

// A file goes to the destination itself, or into it under the same name if that is a folder. A
// folder needs an existing folder as destination and goes inside it. Anything else, including a
// source that does not exist, returns false.
bool KTFilePath::copyToPath(KTFilePath* destination)
{
    if (!destination)
        return false;
    if (isFile()) {
        KTFile* source = getFileForReading();
        if (!source)
            return false;
        // The whole file is held in memory during the copy, so a large file needs as much memory
        // as its size.
        KTData* data = source->readDataToEndOfFile();
        source->close();
        if (!data)
            return false;
        const bool intoDirectory = destination->isDirectory();
        KTFilePath* target = intoDirectory ? destination->getSubpath(getLastPathComponent()) : destination;
        KTFile* file = target->getFileForWriting();
        if (!file)
            return false;
        const bool written = file->writeData(data);
        // A failed write leaves the old target in place: closing commits only
        // what was written whole.
        if (!file->close() || !written)
            return false;
        KTString* hfsType = getHFSType();
        if (intoDirectory && hfsType)
            target->setHFSType(hfsType);
        return true;
    }
    if (isDirectory() && destination->isDirectory()) {
        KTFilePath* target = destination->getSubpath(getLastPathComponent());
        // A file of the same name blocks the copy, but an existing folder is used as it is: its
        // content is merged with the source, and files that are only in the target remain.
        if (target->isFile())
            return false;
        if (!target->isDirectory() && !target->createDirectory())
            return false;
        KTList* content = getDirectoryContent();
        const int count = content ? content->getCount() : 0;
        for (int i = 0; i < count; ++i) {
            KTFilePath* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
            // Links are not followed: a link to a folder could copy a tree
            // without end.
            if (entry->isLink() && entry->isDirectory())
                continue;
            // Passes the new folder as destination, so each entry lands inside it under its own
            // name. The first failure ends the copy and leaves what has been copied so far.
            if (!entry->copyToPath(target))
                return false;
        }
        return true;
    }
    return false;
}

//==============================================================================
// Files

KTFile* KTFilePath::getFileForReading() { return KTFile::createForReadingAtPath(this); }
// Files are opened through this path object, so each call goes to KTFile afresh and the path keeps
// no open file.
KTFile* KTFilePath::getFileForWriting() { return KTFile::createForWritingAtPath(this); }
KTFile* KTFilePath::getFileForAppending() { return KTFile::createForAppendingAtPath(this); }

//==============================================================================
// File types

KTFileType* KTFilePath::getFileType() { return KTFileType::createFileTypeForFilePath(this); }

// Keeps a name whose extension the type knows and adds the type's main extension to a foreign one.
// For a type with the extension wav, "mix.wav" stays, while "mix.v2" becomes "mix.v2.wav". A null
// name or type goes straight to getSubpath.
KTFilePath* KTFilePath::getSubpathWithType(KTString* name, KTFileType* type)
{
    if (!name || !type)
        return getSubpath(name);
    KTString* extension = name->getFileExtension();
    KTList* extensions = type->getExtensions();
    if (!extension || extension->getLength() == 0 || extensions->getCount() == 0)
        return getSubpath(name);
    for (int i = 0; i < extensions->getCount(); ++i)
        if (static_cast<KTString*>(extensions->getObjectAtIndex(i))->compareWithOptions(extension, 1) == 0)
            return getSubpath(name);
    return getSubpath(name->getStringByAppendingFileExtension(type->getExtension()));
}

// Collects matches from the whole tree below this folder into one flat list. Something that is not
// a folder gives an empty list rather than null.
KTList* KTFilePath::getFilePathsForType(KTFileType* type)
{
    KTList* found = KTNewObject<KTList>();
    found->autorelease();
    if (!isDirectory())
        return found;
    KTList* content = getDirectoryContent();
    for (int i = 0; content && i < content->getCount(); ++i) {
        auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
        // The type is tested before the folder test, so a folder that is itself of the type is
        // added as one item and not searched. With a null type nothing matches and the list stays
        // empty.
        if (type && type->isEqualTo(entry->getFileType()))
            found->addObject(entry);
        else if (entry->isDirectory())
            found->addObjectsFromList(entry->getFilePathsForType(type));
    }
    return found;
}

// Finds a file by its name without extension. The extensions are tried in the type's own order, so
// with wav before aif, "Song.wav" wins over "Song.aif" if both exist. Returns null if none of them
// is a file.
KTFilePath* KTFilePath::getExistingFile(KTFilePath* directory, KTString* fileName, KTFileType* type)
{
    KTAssert(directory);
    KTAssert(fileName);
    KTAssert(type);
    KTFilePath* base = directory->getSubpath(fileName);
    KTString* basePath = base ? base->getPosixPath() : nullptr;
    if (!basePath)
        return nullptr;
    KTList* extensions = type->getExtensions();
    for (int i = 0; i < extensions->getCount(); ++i) {
        // The extension is appended to the full path as it is, so a file name that already has one
        // gets a second: "Song.wav" is looked for as "Song.wav.wav".
        KTFilePath* candidate = KTFilePath::createWithPosixPath(
            KTString::createWithFormat("%@.%@", basePath, extensions->getObjectAtIndex(i)));
        if (candidate && candidate->isFile())
            return candidate;
    }
    return nullptr;
}
