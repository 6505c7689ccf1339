// QVSourceWavePool: the registry of waves by sound-file path, the registered
// file archives and the waves held for the pasteboard.
#include "Common/Model/SourceWaves/QVSourceWavePool.h"

#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

// Keeps the source waves of the process and finds them again by the path of their sound file. A
// wave is held in the list of waves and, separately, registered under its path, in one dictionary
// for plain files and in one per archive for files inside archives. Lookups choose the dictionary
// from the path itself, so adding, renaming and removing have to keep list and dictionaries in
// step. Archives are registered under identifiers, which the pasteboard carries along with a path
// so that the same file can be found when pasting. Waves on the pasteboard are held in a list of
// their own, which keeps them from being dropped as unused.
KT_IMPLEMENT_CLASS(QVSourceWavePool, KTObject)

namespace {
// The recordings not found while the pool drops them (one pool per process).
KTList* missingRecordings = nullptr;
// Set by the first call to si and used from then on.
QVSourceWavePool* sharedPool = nullptr;
QVSourceWavePool::MissingSoundfileCallback missingSoundfileCallback = nullptr;

// Accepts null, so callers need to test only the result.
KTString* lastComponentOfString(KTString* path)
{
    return path ? path->getLastPathComponent() : nullptr;
}
} // namespace

QVSourceWavePool* QVSourceWavePool::si()
{
    if (!sharedPool)
        sharedPool = KTNewObject<QVSourceWavePool>();
    return sharedPool;
}

KTString* QVSourceWavePool::didChangeNotificationName() { return KTSTR("QVSourceWavePoolDidChangeNotification"); }

// The other methods use these collections without testing them, so they must exist before the
// first call.
void QVSourceWavePool::initObject()
{
    KTObject::initObject();
    _sourceWaves = KTNewObject<KTList>();
    _pasteboardWaves = KTNewObject<KTList>();
    _plainPaths = KTNewObject<KTDictionary>();
    _registeredArchives = KTNewObject<KTDictionary>();
    _archivePaths = KTNewObject<KTDictionary>();
    _droppedFileNames = KTNewObject<KTList>();
    _droppedArchiveIdentifiers = KTNewObject<KTList>();
}

void QVSourceWavePool::releaseObjects()
{
    KTReleaseAndClear(_sourceWaves);
    KTReleaseAndClear(_pasteboardWaves);
    KTReleaseAndClear(_plainPaths);
    KTReleaseAndClear(_registeredArchives);
    KTReleaseAndClear(_archivePaths);
    KTReleaseAndClear(_droppedFileNames);
    KTReleaseAndClear(_droppedArchiveIdentifiers);
    // This list belongs to the file and not to the object, but its life ends with the pool's.
    KTReleaseAndClear(missingRecordings);
    KTObject::releaseObjects();
}

// Empties the collections but keeps them and the pool, so pointers obtained from si stay valid.
void QVSourceWavePool::_resetForTesting()
{
    _sourceWaves->removeAllObjects();
    _pasteboardWaves->removeAllObjects();
    _plainPaths->removeAllObjects();
    _registeredArchives->removeAllObjects();
    _archivePaths->removeAllObjects();
    cleanupDroppedFileNames();
    _autorunsPanels = true;
    _dropsMissingRecordings = false;
    _listsMissingRecordings = false;
    KTReleaseAndClear(missingRecordings);
    _encodingByReference = false;
    missingSoundfileCallback = nullptr;
}

void QVSourceWavePool::setMissingSoundfileCallback(MissingSoundfileCallback callback) { missingSoundfileCallback = callback; }
QVSourceWavePool::MissingSoundfileCallback QVSourceWavePool::getMissingSoundfileCallback() { return missingSoundfileCallback; }

//==============================================================================
// Registry

KTDictionary* QVSourceWavePool::pathDictionaryForPath(KTFilePath* path)
{
    // Keeping a dictionary per archive lets equal paths in different archives lead to different
    // waves.
    KTFileArchive* archive = getFileArchiveForFilePath(path);
    if (!archive)
        return _plainPaths;
    // Archives are compared by identity, not by content. The dictionary is made on demand, so even
    // a lookup in an unknown archive creates an empty one.
    KTObject* dictionary = _archivePaths->getObjectForKeyIdenticalTo(archive);
    if (!dictionary) {
        dictionary = KTDictionary::create();
        _archivePaths->setObjectForKeyIdenticalTo(dictionary, archive);
    }
    return static_cast<KTDictionary*>(dictionary);
}

// Does not register a path; that takes registerPathForSourceWave. A wave already in the list is
// not added twice, but the notification is posted all the same.
void QVSourceWavePool::addSourceWave(QVSourceWave* wave)
{
    if (!wave)
        return;
    if (!_sourceWaves->containsObjectIdenticalTo(wave))
        _sourceWaves->addObject(wave);
    KTNotificationCenter::getDefaultCenter()->postNotification(didChangeNotificationName(), this, nullptr, KTPostNow);
}

void QVSourceWavePool::registerPathForSourceWave(KTFilePath* path, QVSourceWave* wave)
{
    if (path && wave)
        pathDictionaryForPath(path)->setObjectForKey(wave, path);
}

// Finds what was registered under the path and never loads anything; null means not registered.
QVSourceWave* QVSourceWavePool::sourceWaveFromFileIfPresentInPool(KTFilePath* path)
{
    if (!path)
        return nullptr;
    return static_cast<QVSourceWave*>(pathDictionaryForPath(path)->getObjectForKey(path));
}

// Searches by value, because a wave can be registered under more than one path or under one it no
// longer has.
void QVSourceWavePool::removeKeysOfWave(KTDictionary* dictionary, QVSourceWave* wave)
{
    KTList* keys = dictionary->getAllKeys();
    for (int i = keys ? keys->getCount() - 1 : -1; i >= 0; --i) {
        KTObject* key = keys->getObjectAtIndex(i);
        if (dictionary->getObjectForKey(key) == wave)
            dictionary->removeObjectForKey(key);
    }
}

void QVSourceWavePool::removeSourceWave(QVSourceWave* wave)
{
    if (!wave || !_sourceWaves->containsObjectIdenticalTo(wave))
        return;
    // The references in the list and the dictionaries may be the last ones, and the wave is still
    // used below.
    KTRef<QVSourceWave> keep = KTRef<QVSourceWave>::retain(wave);
    wave->closeSoundFile();
    if (KTFilePath* path = wave->getSoundFilePath()) {
        removeKeysOfWave(pathDictionaryForPath(path), wave);
    } else {
        // A wave whose read failed has let go of its path already, but was
        // registered under it while it woke: it must leave every dictionary,
        // or the next reference to its recording would get it half gone.
        removeKeysOfWave(_plainPaths, wave);
        KTList* dictionaries = _archivePaths->getAllObjects();
        for (int i = dictionaries ? dictionaries->getCount() - 1 : -1; i >= 0; --i)
            if (KTDictionary* dictionary = KTCast<KTDictionary>(dictionaries->getObjectAtIndex(i)))
                removeKeysOfWave(dictionary, wave);
    }
    _sourceWaves->removeObjectIdenticalTo(wave);
    // Posted last, so observers find the wave already gone from the list.
    KTNotificationCenter::getDefaultCenter()->postNotification(didChangeNotificationName(), this, nullptr, KTPostNow);
}

// Use by a segment, a place on the pasteboard or being held without a definition file each keeps
// the wave in the pool.
void QVSourceWavePool::removeSourceWaveIfUnused(QVSourceWave* wave)
{
    // A detected wave without a definition file is held for the rest of the
    // run: dropping it would mean detecting it again on the next request.
    if (!wave || wave->isUsedByWaveSegments() || _pasteboardWaves->containsObjectIdenticalTo(wave) || wave->isHeldWithoutDefinitionFile())
        return;
    removeSourceWave(wave);
}

bool QVSourceWavePool::renameSourceWaveSoundfile(QVSourceWave* wave, KTString* name)
{
    if (!wave)
        return false;
    // Read before renaming, since afterwards the wave answers with its new path and the old
    // dictionary could not be found from it.
    KTFilePath* oldPath = wave->getSoundFilePath();
    KTRef<KTDictionary> dictionary = KTRef<KTDictionary>::retain(oldPath ? pathDictionaryForPath(oldPath) : _plainPaths);
    // A failed rename returns before the registry is touched, so the wave is still found under its
    // old path.
    if (!wave->renameSoundFile(name))
        return false;
    // The old keys go first, then the new path is registered; the old name no longer leads to the
    // wave.
    removeKeysOfWave(dictionary.get(), wave);
    registerPathForSourceWave(wave->getSoundFilePath(), wave);
    return true;
}

void QVSourceWavePool::closeAllSoundFiles()
{
    // Covers the pasteboard too, as a wave there need not be in the pool's list.
    for (KTList* list : {_sourceWaves, _pasteboardWaves})
        for (int i = list->getCount() - 1; i >= 0; --i)
            static_cast<QVSourceWave*>(list->getObjectAtIndex(i))->closeSoundFile();
}

void QVSourceWavePool::cleanupDroppedFileNames()
{
    _droppedFileNames->removeAllObjects();
    _droppedArchiveIdentifiers->removeAllObjects();
}

//==============================================================================
// File archives

void QVSourceWavePool::registerFileArchiveWithIdentifier(KTFileArchive* archive, KTString* identifier)
{
    if (!archive || !identifier)
        return;
    // Registering an identifier again replaces its archive.
    _registeredArchives->setObjectForKey(archive, identifier);
    // The archive starts with an empty dictionary, also when it had one before.
    _archivePaths->setObjectForKeyIdenticalTo(KTDictionary::create(), archive);
}

// An exact match wins. Failing that, an identifier such as /old/Bank is answered by an archive
// registered as /new/Bank.
KTFileArchive* QVSourceWavePool::getFileArchiveForIdentifier(KTString* identifier)
{
    if (!identifier)
        return nullptr;
    if (KTObject* archive = _registeredArchives->getObjectForKey(identifier))
        return static_cast<KTFileArchive*>(archive);
    // A bank that moved keeps its name: the first registration with the same
    // last path component stands in, and the substitution is logged so that
    // a different bank with a colliding name never binds silently.
    KTString* wanted = lastComponentOfString(identifier);
    // Without a last component there is nothing to compare.
    if (!wanted || wanted->getLength() == 0)
        return nullptr;
    KTList* keys = _registeredArchives->getAllKeys();
    const int count = keys ? keys->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTString* registered = static_cast<KTString*>(keys->getObjectAtIndex(i));
        KTString* component = lastComponentOfString(registered);
        if (component && component->isEqualTo(wanted)) {
            KTLog("Relocated archive: Using %s instead of %s", registered->getCString(), identifier->getCString());
            return static_cast<KTFileArchive*>(_registeredArchives->getObjectForKey(registered));
        }
    }
    return nullptr;
}

// Exact match alone, for callers that must not get a substitute of the same name.
KTFileArchive* QVSourceWavePool::getFileArchiveRegisteredUnderIdentifier(KTString* identifier)
{
    return identifier ? static_cast<KTFileArchive*>(_registeredArchives->getObjectForKey(identifier)) : nullptr;
}

KTFileArchive* QVSourceWavePool::findAlternateFileArchiveForIdentifier(KTString* identifier)
{
    if (!identifier)
        return nullptr;
    if (KTObject* archive = _registeredArchives->getObjectForKey(identifier))
        return static_cast<KTFileArchive*>(archive);
    const int length = identifier->getLength();
    // The suffix has five characters, so Piano.demo is looked up as Piano. The length test keeps a
    // bare .demo from becoming an empty identifier.
    if (length > 5 && identifier->hasSuffix(KTSTR(".demo"))) {
        KTString* plain = identifier->getSubstringToIndex(length - 5);
        return static_cast<KTFileArchive*>(_registeredArchives->getObjectForKey(plain));
    }
    return nullptr;
}

KTFileArchive* QVSourceWavePool::getFileArchiveForFilePath(KTFilePath* path)
{
    // Tells archive paths by their class, which also makes the cast below valid.
    if (!path || !path->isKindOfClassWithName(KTSTR("KTFileArchiveFilePath")))
        return nullptr;
    return static_cast<KTFileArchiveFilePath*>(path)->getFileArchive();
}

KTString* QVSourceWavePool::getIdentifierForFileArchive(KTFileArchive* archive)
{
    if (!archive)
        return nullptr;
    KTList* keys = _registeredArchives->getAllKeys();
    KTString* found = nullptr;
    const int count = keys ? keys->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* key = keys->getObjectAtIndex(i);
        if (_registeredArchives->getObjectForKey(key) != archive)
            continue;
        // An archive registered under two identifiers has no unambiguous one, so the answer is
        // null and not whichever key came first.
        if (found)
            return nullptr;
        found = static_cast<KTString*>(key);
    }
    return found;
}

// Null for a plain file, and also for an archive that is unregistered or has several identifiers.
KTString* QVSourceWavePool::getFileArchiveIdentifierForFilePath(KTFilePath* path)
{
    KTFileArchive* archive = getFileArchiveForFilePath(path);
    return archive ? getIdentifierForFileArchive(archive) : nullptr;
}

// Looks at the kind of path alone; the archive need not be registered.
bool QVSourceWavePool::isFilePathRelatingToFileArchive(KTFilePath* path)
{
    return path && path->isKindOfClassWithName(KTSTR("KTFileArchiveFilePath"));
}

KTList* QVSourceWavePool::getRegisteredFileArchives()
{
    // Hands out a new list, so changes made to it do not reach the registry.
    KTList* archives = KTList::createWithList(_registeredArchives->getAllObjects());
    return archives;
}

//==============================================================================
// Pasteboard

void QVSourceWavePool::addFilePathToPasteboard(KTFilePath* path, KTDictionary* pasteboard)
{
    if (!path || !pasteboard)
        return;
    KTFilePath* unified = KTSoundFile::getUnifiedPath(path);
    // The unified path is preferred and the given one is the fallback.
    pasteboard->setObjectForKey(unified ? unified : path, KTSTR("KTPosixPathPboardType"));
    // The identifier is taken from the original path. Without one the pasteboard carries just the
    // path, which is then read back as a plain file.
    if (KTString* identifier = getFileArchiveIdentifierForFilePath(path))
        pasteboard->setObjectForKey(identifier, KTSTR("QVFileArchiveIdentifierPBoardType"));
}

KTFilePath* QVSourceWavePool::getFilePathFromPasteboard(KTDictionary* pasteboard)
{
    KTObject* object = pasteboard ? pasteboard->getObjectForKey(KTSTR("KTPosixPathPboardType")) : nullptr;
    if (!object)
        return nullptr;
    KTString* posixPath = nullptr;
    // The entry may be a path object or a plain string; other kinds give null.
    if (object->isKindOfClassWithName(KTSTR("KTFilePath")))
        posixPath = static_cast<KTFilePath*>(object)->getPosixPath();
    else if (object->isKindOfClassWithName(KTSTR("KTString")))
        posixPath = static_cast<KTString*>(object);
    if (!posixPath)
        return nullptr;
    KTObject* identifier = pasteboard->getObjectForKey(KTSTR("QVFileArchiveIdentifierPBoardType"));
    // Uses the tolerant lookup, so a bank that moved is still found by its name. An identifier
    // that finds no archive makes the path a plain file.
    KTFileArchive* archive = (identifier && identifier->isKindOfClassWithName(KTSTR("KTString")))
        ? getFileArchiveForIdentifier(static_cast<KTString*>(identifier))
        : nullptr;
    KTFilePath* path = archive ? archive->getFilePathWithPosixPath(posixPath) : KTFilePath::createWithPosixPath(posixPath);
    if (!path)
        return nullptr;
    KTFilePath* unified = KTSoundFile::getUnifiedPath(path);
    return unified ? unified : path;
}

void QVSourceWavePool::waveSegmentsPutOnPasteboard(KTList* segments)
{
    KTRef<KTList> collected = KTRef<KTList>::adopt(KTNewObject<KTList>());
    const int count = segments ? segments->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* segment = segments->getObjectAtIndex(i);
        // The list may hold other objects than wave segments; the ones that cannot name a source
        // wave are passed over.
        if (!segment || !segment->respondsToSelector("getSourceWave"))
            continue;
        KTObject* wave = reinterpret_cast<KTObject*>(
            KTMethodInvocation::createWithParameters(segment, "getSourceWave", "@", nullptr)->invoke());
        // Several segments can share a wave, which should be held once.
        if (wave && !collected->containsObjectIdenticalTo(wave))
            collected->addObject(wave);
    }
    while (_pasteboardWaves->getCount() > 0) {
        const int last = _pasteboardWaves->getCount() - 1;
        // Taking the wave out of the list may release its last reference, so it is retained for
        // the tests and the removal below.
        KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(static_cast<QVSourceWave*>(_pasteboardWaves->getObjectAtIndex(last)));
        _pasteboardWaves->removeObjectAtIndex(last);
        // A wave leaving the pasteboard is dropped from the pool unless it is among the new ones,
        // used by a segment or still in the rest of the list.
        if (!collected->containsObjectIdenticalTo(wave.get()) && !wave->isUsedByWaveSegments()
            && !_pasteboardWaves->containsObjectIdenticalTo(wave.get()))
            removeSourceWave(wave.get());
    }
    // Added after the loop, which would otherwise take the new waves out again.
    _pasteboardWaves->addObjectsFromList(collected.get());
}

//==============================================================================
// Sound file of a definition file

KTFilePath* QVSourceWavePool::soundFilePathForSourceWaveFilePath(KTFilePath* definitionPath)
{
    KTString* posixPath = definitionPath ? definitionPath->getPosixPath() : nullptr;
    KTString* name = posixPath ? posixPath->getLastPathComponent() : nullptr;
    // A definition path without a file name is a caller's error and raises; a recording that is
    // not found merely returns null.
    if (!name || name->getLength() == 0)
        KTException::raiseFormat(KTSTR("KTAssertionException"), "A definition path needs a posix path with a name.");
    // Removing the last extension leaves the full name of the sound file: a definition named
    // Voice.wav.x belongs to Voice.wav in the same directory.
    KTString* soundName = name->getStringByDeletingFileExtension();
    KTFilePath* directory = definitionPath->getDirectory();
    KTList* entries = directory ? directory->getDirectoryContent() : nullptr;
    if (!entries)
        return nullptr;
    KTList* readable = KTSoundFile::getReadableFileTypes();
    const int count = entries->getCount();
    for (int i = 0; i < count; ++i) {
        KTFilePath* entry = static_cast<KTFilePath*>(entries->getObjectAtIndex(i));
        KTString* entryName = entry->getLastPathComponent();
        if (!entryName || !entryName->isEqualTo(soundName))
            continue;
        KTFileType* type = entry->getFileType();
        // The name alone is not enough; the entry must also have a type that the sound file reader
        // accepts, or the search goes on.
        if (type && readable && readable->containsObject(type))
            return entry;
    }
    return nullptr;
}

//==============================================================================
// Recordings not found

void QVSourceWavePool::recordMissingRecording(KTString* posixPath, KTString* identifier, KTObject* melody)
{
    // Nothing is collected unless one of the two modes is on, so the list does not grow in normal
    // use.
    if (!_dropsMissingRecordings && !_listsMissingRecordings)
        return;
    if (!missingRecordings)
        missingRecordings = KTNewObject<KTList>();
    // Keys without a value are left out, so a reader has to expect any of the three to be missing.
    KTDictionary* record = KTDictionary::create();
    if (posixPath)
        record->setObjectForKey(posixPath, KTSTR("path"));
    if (identifier)
        record->setObjectForKey(identifier, KTSTR("identifier"));
    if (melody)
        record->setObjectForKey(melody, KTSTR("melody"));
    missingRecordings->addObject(record);
}

KTList* QVSourceWavePool::takeMissingRecordings()
{
    // Never null: with nothing recorded the caller gets an empty list.
    KTList* taken = missingRecordings ? missingRecordings : KTNewObject<KTList>();
    // Cleared without a release because the reference passes to the autoreleased result. The next
    // record starts a new list, so nothing is handed out twice.
    missingRecordings = nullptr;
    taken->autorelease();
    return taken;
}
