// QVSourceWavePool: references to source waves inside archives and the
// relocation of sound files that moved since the archive was written.
//
// A reference as written today is two objects: the sound file's posix path
// (its path inside the bank for a banked file) and the bank's identifier
// (none for a plain file). Older wave segments stored, by their class version
// W: 1 to 4 a KTFilePath, a bool "only referenced" and else the wave itself;
// 5 and 6 the path as 8-bit bytes; 7 to 9 as UTF-16 units in the reading
// machine's order; 10 the path object alone.
#include "Common/Model/SourceWaves/QVSourceWavePool.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>
#include <vector>

namespace {
// Paths that had to be searched for or asked for, mapped to the file found in their place. Like
// the two root strings below it is shared by the whole process, not held by one pool, and it keeps
// its entries until _resetRelocationState.
KTDictionary* relocations = nullptr;
// Set together with newRoot by setupSoundFileRootDirectoryWithOldAndNewPath and used only as a
// pair: a missing path that begins with this prefix is tried again with newRoot in its place.
KTString* oldRootPrefix = nullptr;
KTString* newRoot = nullptr;
// Stays null until a client sets it. The search then skips the audio folder, and likewise without
// openPanelFunction a question answered with "Choose Sound File" ends as a cancel.
QVSourceWavePool::AudioDirectoryFunction audioDirectoryFunction = nullptr;
QVSourceWavePool::OpenPanelFunction openPanelFunction = nullptr;

KTString* localizedReferenceText(const char* text) { return KTLocale::getUserLocalizedCString(text, "SourceWave"); }

// Values read from an archive can be of any class, so the class is checked before the cast. Null
// and foreign objects both come back as null.
KTString* stringOf(KTObject* object)
{
    return (object && object->isKindOfClassWithName(KTSTR("KTString"))) ? static_cast<KTString*>(object) : nullptr;
}

const char* referenceCString(KTString* text) { return text ? text->getCString() : ""; }

// Adds the file to the list under key in the coder's user info, once.
void addToUserInfoList(KTCoder* coder, const char* key, KTFilePath* file)
{
    KTDictionary* info = coder->getUserInfo();
    if (!info) {
        info = KTDictionary::create();
        coder->setUserInfo(info);
    }
    KTString* name = KTString::createWithCString(key);
    KTObject* list = info->getObjectForKey(name);
    // An entry of another class under this key is replaced by a new list rather than cast.
    if (!list || !list->isKindOfClassWithName(KTSTR("KTList"))) {
        list = KTList::createWithObjects(nullptr);
        info->setObjectForKey(list, name);
    }
    if (!static_cast<KTList*>(list)->containsObject(file))
        static_cast<KTList*>(list)->addObject(file);
}

// Sets a flag beside the coder's cancel reason, so that whoever started the reading can tell a
// cancelled load from a damaged file.
void markUserCancelled(KTCoder* coder)
{
    KTDictionary* info = coder->getUserInfo();
    if (!info) {
        info = KTDictionary::create();
        coder->setUserInfo(info);
    }
    info->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVUserCanceledKey"));
}

// Also used when panels are switched off and no callback is set, so the flag it leaves does not
// prove that a question was shown.
void cancelMissing(KTCoder* coder, KTString* missingPath)
{
    coder->cancelCodingWithReason(KTString::createWithFormatString(localizedReferenceText("Missing soundfile %s"), referenceCString(missingPath)));
    markUserCancelled(coder);
}

// Null for a null path, for a path where nothing exists and for a folder. A result other than null
// therefore means a file that was there at the time of the call.
KTFilePath* fileAt(KTString* posixPath)
{
    KTFilePath* path = posixPath ? KTFilePath::createWithPosixPath(posixPath) : nullptr;
    return (path && path->isFile()) ? path : nullptr;
}

// The first entry of the listing whose last path component is name.
KTFilePath* entryNamed(KTList* entries, KTString* name)
{
    // A null listing counts as an empty one.
    const int count = entries ? entries->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTFilePath* entry = static_cast<KTFilePath*>(entries->getObjectAtIndex(i));
        KTString* entryName = entry->getLastPathComponent();
        if (entryName && name && entryName->isEqualTo(name))
            return entry;
    }
    return nullptr;
}

// The path as 8-bit bytes or as UTF-16 units in this machine's order.
KTString* decodeBytePath(KTCoder* coder, bool utf16)
{
    int length = 0;
    // The buffer belongs to this function and is freed below, once the string has been built from
    // it.
    char* bytes = coder->decodeBytesWithReturnedLength(&length);
    if (!bytes)
        return nullptr;
    KTString* path = nullptr;
    if (!utf16) {
        path = KTString::createWithChars(bytes, length);
    } else {
        // The bytes are copied into real 16-bit units because the buffer need not be aligned for
        // them. An odd last byte is dropped: 7 bytes give 3 units.
        std::vector<unsigned short> units(size_t(length / 2));
        if (!units.empty())
            std::memcpy(units.data(), bytes, units.size() * 2);
        path = KTString::createWithCharacters(units.data(), int(units.size()));
    }
    KTFree(bytes);
    return path;
}
} // namespace

//==============================================================================
// Settings

KTObject* QVSourceWavePool::getDroppedSourceWaveMarker()
{
    // One object for the life of the process, so callers can recognise it by comparing pointers.
    // It is not a QVSourceWave and must be tested for before a decoded result is cast to one.
    static KTObject* marker = KTNewObject<KTObject>();
    return marker;
}

void QVSourceWavePool::setAudioDirectoryFunction(AudioDirectoryFunction function) { audioDirectoryFunction = function; }
void QVSourceWavePool::setOpenPanelFunction(OpenPanelFunction function) { openPanelFunction = function; }

// Forgets what was learned about moved files. The two client functions and the pool's own lists of
// dropped files and banks stay as they are. The map is created again by the next
// resolveSourceWaveReference.
void QVSourceWavePool::_resetRelocationState()
{
    KTReleaseAndClear(relocations);
    KTReleaseAndClear(oldRootPrefix);
    KTReleaseAndClear(newRoot);
}

// Answers are button numbers: 0 default, 1 alternate, 2 other. Since 0 is also the answer without
// panels, a caller must give the default button the outcome it wants when nobody is there to ask.
int QVSourceWavePool::askUser(KTString* title, KTString* text, KTString* defaultButton, KTString* alternateButton,
    KTString* otherButton, int harmlessAnswer)
{
    // Without panels every question takes its default answer.
    if (!_autorunsPanels)
        return 0;
    return KTRunAlertPanel(title, text, defaultButton, alternateButton, otherButton, harmlessAnswer);
}

//==============================================================================
// Encoding

void QVSourceWavePool::encodeSourceWave(KTCoder* coder, QVSourceWave* wave)
{
    // A null wave and a wave without a path take the same way: the coder is cancelled, yet both
    // objects are still written, so the layout keeps its two entries.
    KTString* posixPath = wave ? wave->getSoundFilePosixPath() : nullptr;
    if (!posixPath)
        coder->cancelCodingWithReason(
            localizedReferenceText("Cannot create posix path. Maybe you should remove and '/' and ':' from your folder and filenames."));
    // The order, path first and identifier second, must match the order in which
    // readSourceWaveReference decodes them.
    coder->encodeObject(posixPath);
    coder->encodeObject(wave ? wave->getSoundFileArchiveIdentifier() : nullptr);
}

//==============================================================================
// Decoding

KTObject* QVSourceWavePool::decodeSourceWave(KTCoder* coder)
{
    // Reading and resolving are separate steps: the first only takes data off the coder, the
    // second looks for files and may ask the user. The dictionary passed between them holds all
    // that the second step needs from the archive.
    return resolveSourceWaveReference(coder, readSourceWaveReference(coder));
}

KTDictionary* QVSourceWavePool::readSourceWaveReference(KTCoder* coder)
{
    KTDictionary* reference = KTDictionary::create();
    // The layout depends on the class version of the wave segment recorded in the archive, not on
    // a version of the pool. It is kept in the dictionary because the resolving step branches on
    // it again.
    const int w = coder->getVersionForClassname(KTSTR("QVWaveSegment"));
    reference->setObjectForKey(KTNumber::createWithIntValue(w), KTSTR("version"));
    // Null values are left out, so for the resolving step a missing key and a null in the archive
    // are the same thing.
    auto keep = [reference](KTObject* value, const char* key) {
        if (value)
            reference->setObjectForKey(value, KTString::createWithCString(key));
    };
    if (w <= 4) {
        KTObject* object = coder->decodeObject();
        KTFilePath* path = (object && object->isKindOfClassWithName(KTSTR("KTFilePath"))) ? static_cast<KTFilePath*>(object) : nullptr;
        // The path takes further data from the coder itself, so this call has to stay between
        // decoding the path and decoding the bool.
        if (path)
            path->decodeSystemDependentData(coder);
        keep(path, "path");
        const bool referenced = coder->decodeBool();
        reference->setObjectForKey(KTNumber::createWithBoolValue(referenced), KTSTR("referenced"));
        // A wave follows in the archive only when the bool is false. Decoding one regardless would
        // take the object that belongs to whatever comes next.
        if (!referenced)
            keep(coder->decodeObject(), "embedded");
        return reference;
    }
    if (w <= 6)
        keep(decodeBytePath(coder, false), "path");
    else if (w <= 9)
        keep(decodeBytePath(coder, true), "path");
    else
        keep(coder->decodeObject(), "path");
    // Version 10 has no second object, so its references carry no identifier and are resolved as
    // plain files.
    if (w >= 11)
        keep(coder->decodeObject(), "identifier");
    return reference;
}

// Gives a source wave, the dropped marker or null. Null usually comes with a cancelled coder, but
// not for versions up to 4, where a reference without a usable wave simply yields null.
KTObject* QVSourceWavePool::resolveSourceWaveReference(KTCoder* coder, KTDictionary* reference)
{
    if (!relocations)
        relocations = KTNewObject<KTDictionary>();
    // A null reference or one without a version counts as version 0. It goes through the oldest
    // branch, finds neither path nor wave there and ends as null.
    KTNumber* version = reference ? KTCast<KTNumber>(reference->getObjectForKey(KTSTR("version"))) : nullptr;
    const int w = version ? version->getIntValue() : 0;
    if (w <= 4) {
        KTObject* object = reference ? reference->getObjectForKey(KTSTR("path")) : nullptr;
        KTFilePath* path = (object && object->isKindOfClassWithName(KTSTR("KTFilePath"))) ? static_cast<KTFilePath*>(object) : nullptr;
        KTNumber* referenced = reference ? KTCast<KTNumber>(reference->getObjectForKey(KTSTR("referenced"))) : nullptr;
        if (referenced && referenced->getBoolValue())
            return path ? sourceWaveFromFile(path) : nullptr;
        KTObject* embedded = reference ? reference->getObjectForKey(KTSTR("embedded")) : nullptr;
        QVSourceWave* decoded = (embedded && embedded->isKindOfClassWithName(KTSTR("QVSourceWave")))
            ? static_cast<QVSourceWave*>(embedded) : nullptr;
        // The archive brought its own copy of a wave, but the pool may already hold one for the
        // same file. The pooled one wins, so that all users of the file share a single object.
        KTObject* pooled = path ? _plainPaths->getObjectForKey(path) : nullptr;
        if (pooled && decoded && pooled != decoded) {
            // The coder must be told of the exchange as well, since other objects in the same
            // archive may refer to the copy that is being discarded.
            coder->setReplacementObject(decoded, pooled);
            KTLog("Loaded source wave replaced by exsisting one.");
            return pooled;
        }
        return decoded;
    }
    KTString* posixPath = reference ? stringOf(reference->getObjectForKey(KTSTR("path"))) : nullptr;
    KTString* identifier = reference ? stringOf(reference->getObjectForKey(KTSTR("identifier"))) : nullptr;
    // Covers a path that was null in the archive, one of the wrong class and one with no
    // characters. None of them names a file to search for, so the load ends here without a
    // question.
    if (!posixPath || posixPath->getLength() == 0) {
        coder->cancelCodingWithReason(localizedReferenceText("Damaged file: Cannot read path of soundfile."));
        return nullptr;
    }
    // This has to come before the relative path is completed below: a banked path is relative to
    // its bank, and putting the document's folder in front would make it unfindable there.
    if (identifier)
        return decodeArchivedReference(coder, posixPath, identifier);

    // A path written relative belongs to the folder of the document that
    // names it, not to the folder the program happens to run in.
    if (!posixPath->hasPrefix(KTSTR("/")))
        if (KTFilePath* document = QVSourceWave::getCurrentMainFilePath())
            if (KTFilePath* folder = document->getDirectory())
                if (KTString* folderPath = folder->getPosixPath())
                    posixPath = KTString::createWithFormat("%@/%@", folderPath, posixPath);

    // A plain path: where it was, moved with the arrangement, found before,
    // found now, or asked for.
    KTString* moved = findPosixPathRelativeToCurrentArrangement(posixPath);
    // Stays null when the file is in its place or already known from an earlier search. Only a
    // path that needed a new search is handed on to be remembered.
    KTString* missingPath = nullptr;
    KTFilePath* file = fileAt(moved);
    if (!file) {
        // The key is the path after the move with the arrangement, the same form under which
        // readRelocatedFile stores it. A second reference to the same missing file thus needs
        // neither a search nor a question.
        KTObject* known = relocations->getObjectForKey(moved);
        file = (known && known->isKindOfClassWithName(KTSTR("KTFilePath"))) ? static_cast<KTFilePath*>(known) : nullptr;
    }
    if (!file) {
        missingPath = moved;
        file = findSoundFileForPosixPath(moved);
        // Reported to the reader through the user info, because the document still names the old
        // place.
        if (file)
            addToUserInfoList(coder, "FoundSoundFiles", file);
    }
    if (file) {
        // The pool is asked before anything is read, so two references to one file end up with the
        // same wave.
        if (QVSourceWave* pooled = sourceWaveFromFileIfPresentInPool(file))
            return pooled;
        return readRelocatedFile(coder, file, missingPath);
    }

    // Nobody to ask (an instrument without a window): the notes of the
    // recording play nothing, and the reader names it, as for a recording
    // a sound bank does not hold.
    if (_dropsMissingRecordings)
        return getDroppedSourceWaveMarker();
    KTList* candidates = nullptr;
    // A callback takes the place of the whole dialogue, even when panels are switched off. It gets
    // only the file's name, and the list of dropped names is not consulted.
    if (MissingSoundfileCallback callback = getMissingSoundfileCallback()) {
        candidates = callback(moved->getLastPathComponent());
    } else {
        if (!_autorunsPanels) {
            cancelMissing(coder, moved);
            return nullptr;
        }
        // The user already chose to drop this file's notes, so the question is asked once per path
        // and not once per segment.
        if (_droppedFileNames->containsObject(moved))
            return getDroppedSourceWaveMarker();
        // Here 0 chooses a file, 1 cancels and 2 drops the notes. The question about banks in
        // decodeArchivedReference numbers its buttons differently, so the answers cannot be
        // handled by shared code as they stand.
        const int answer = KTRunAlertPanel(localizedReferenceText("Open Arrangement"),
            KTString::createWithFormatString(localizedReferenceText("Cannot locate sound file %@."), moved->getLastPathComponent()),
            localizedReferenceText("Choose Sound File"), localizedReferenceText("Cancel"), localizedReferenceText("Drop notes"), KTAlertAlternateAnswer);
        if (answer == 1) {
            cancelMissing(coder, moved);
            return nullptr;
        }
        if (answer == 2) {
            _droppedFileNames->addObject(moved);
            return getDroppedSourceWaveMarker();
        }
        candidates = openPanelFunction ? openPanelFunction(KTSoundFile::getReadableFileTypes()) : nullptr;
    }
    // Of several candidates the last one is taken. A null list, an empty list or an entry that is
    // not a path counts as a cancel.
    KTObject* chosen = (candidates && candidates->getCount() > 0) ? candidates->getLastObject() : nullptr;
    if (!chosen || !chosen->isKindOfClassWithName(KTSTR("KTFilePath"))) {
        cancelMissing(coder, moved);
        return nullptr;
    }
    file = static_cast<KTFilePath*>(chosen);
    // Learn from the user's choice before going on: other missing files below the same old root
    // can then be found by findSoundFileForPosixPath without a further question.
    setupSoundFileRootDirectoryWithOldAndNewPath(moved, file->getPosixPath());
    return readRelocatedFile(coder, file, moved);
}

// Here posixPath is the path inside the bank. Waves from banks are pooled in the dictionary that
// belongs to the file's path, not looked up by the path alone.
KTObject* QVSourceWavePool::decodeArchivedReference(KTCoder* coder, KTString* posixPath, KTString* identifier)
{
    // A bank registered under this identifier has precedence. The alternate is looked for only
    // when there is none, not when the registered bank lacks the file.
    KTFileArchive* archive = getFileArchiveForIdentifier(identifier);
    if (!archive)
        archive = findAlternateFileArchiveForIdentifier(identifier);
    KTFilePath* file = archive ? archive->getFilePathWithPosixPath(posixPath) : nullptr;
    if (file && file->isFile()) {
        KTFilePath* definition = sourceWaveFilePathForSoundFilePath(identifier, file);
        if (!definition)
            return nullptr;
        KTDictionary* paths = pathDictionaryForPath(file);
        if (KTObject* pooled = paths->getObjectForKey(file))
            return pooled;
        QVSourceWave* wave = readSourceWaveFromFile(identifier, definition, file);
        // Only a successful read enters the pool, so a failed one is tried again at the next
        // reference.
        if (wave)
            paths->setObjectForKey(wave, file);
        return wave;
    }
    // Tested after the lookup, so an earlier "Drop notes" for a bank affects only the recordings
    // it cannot provide; those it does hold are still loaded.
    if (_droppedArchiveIdentifiers->containsObject(identifier) || _dropsMissingRecordings)
        return getDroppedSourceWaveMarker();
    // The same text serves as the question and, if the user cancels, as the coder's reason. It
    // tells an unknown bank from a known bank without this file.
    KTString* text = archive
        ? KTString::createWithFormatString(localizedReferenceText("File archive %@ does not provide %@."), identifier, posixPath)
        : KTString::createWithFormatString(localizedReferenceText("File archive %@ not registered."), identifier);
    // Cancel is the default button here, so with panels switched off askUser returns 0 and the
    // load is cancelled.
    const int answer = askUser(localizedReferenceText("Open Arrangement"), text, localizedReferenceText("Cancel"), localizedReferenceText("Drop notes"), nullptr,
        KTAlertDefaultAnswer);
    if (answer == 1) {
        // Remembered for the whole bank: one answer covers every later recording that cannot be
        // found in it.
        _droppedArchiveIdentifiers->addObject(identifier);
        return getDroppedSourceWaveMarker();
    }
    // Cancelled, not damaged: the reader tells the user's answer from a
    // broken file as for a plain sound file that cannot be found.
    coder->cancelCodingWithReason(text);
    markUserCancelled(coder);
    return nullptr;
}

// Tries three sources in turn: the definition file that belongs to the sound file, the definition
// under its older naming, and the bare sound file without a definition. The coder is cancelled
// only when all three fail.
KTObject* QVSourceWavePool::readRelocatedFile(KTCoder* coder, KTFilePath* file, KTString* missingPath)
{
    KTFilePath* definition = sourceWaveFilePathForSoundFilePath(file);
    // A null missingPath means there is nothing new to remember. The entry is made before the wave
    // is read, so it does not depend on which of the three sources succeeds.
    if (missingPath && definition)
        relocations->setObjectForKey(file, missingPath);
    if (definition && definition->isFile())
        if (QVSourceWave* wave = readSourceWaveFromFile(nullptr, definition, file))
            return wave;
    if (KTFilePath* oldForm = sourceWaveFilePathForSoundFilePath_oldFashion(file))
        if (!(definition && oldForm->isEqualTo(definition)))
            if (QVSourceWave* wave = readSourceWaveFromFile(nullptr, oldForm, file))
                return wave;
    if (QVSourceWave* wave = sourceWaveFromFile(nullptr, file, nullptr)) {
        // The sound plays, but without the settings a definition would have given it, so the file
        // is listed for the reader.
        addToUserInfoList(coder, "MissingSourceWaves", file);
        return wave;
    }
    coder->cancelCodingWithReason(localizedReferenceText("Missing QVD."));
    return nullptr;
}

//==============================================================================
// Relocation

QVSourceWavePool::DocumentScope::DocumentScope(KTFilePath* documentPath)
    : _previousMainFilePath(nullptr)
    , _previousCurrentPath(nullptr)
    , _previousStoredPath(nullptr)
{
    // The old values are held by reference, since the setters below may otherwise drop the last
    // one before the destructor puts them back.
    KTAssign(_previousMainFilePath, QVSourceWave::getCurrentMainFilePath());
    KTAssign(_previousCurrentPath, QVArrangement::getCurrentArrangementPosixPath());
    // Saved although the constructor does not change it: code running within the scope may set it
    // to the path stored in the document being read, and the outer document needs its own value
    // back afterwards.
    KTAssign(_previousStoredPath, QVArrangement::getStoredArrangementPosixPath());
    QVSourceWave::setCurrentMainFilePath(documentPath);
    QVArrangement::setCurrentArrangementPosixPath(documentPath ? documentPath->getPosixPath() : nullptr);
}

// Restores all three values, so scopes can be nested when one document loads another, provided
// they end in the reverse order of their creation.
QVSourceWavePool::DocumentScope::~DocumentScope()
{
    QVSourceWave::setCurrentMainFilePath(_previousMainFilePath);
    QVArrangement::setCurrentArrangementPosixPath(_previousCurrentPath);
    QVArrangement::setStoredArrangementPosixPath(_previousStoredPath);
    KTReleaseAndClear(_previousMainFilePath);
    KTReleaseAndClear(_previousCurrentPath);
    KTReleaseAndClear(_previousStoredPath);
}

// The result is a new path only if a file exists there; otherwise the given path comes back
// unchanged. A file that moved with the arrangement is preferred even when the old place still
// holds one.
KTString* QVSourceWavePool::findPosixPathRelativeToCurrentArrangement(KTString* posixPath)
{
    KTString* stored = QVArrangement::getStoredArrangementPosixPath();
    KTString* current = QVArrangement::getCurrentArrangementPosixPath();
    if (!posixPath || !stored || !current)
        return posixPath;
    // Counts equal characters, not path components, so the shared part can end in the middle of a
    // name.
    const int n = posixPath->getLengthOfEqualPrefixWithString(stored);
    if (n <= 0)
        return posixPath;
    // The shared prefix must be the whole folder of the stored arrangement.
    KTString* restOfStored = stored->getSubstringFromIndex(n);
    KTString* storedName = stored->getLastPathComponent();
    KTString* folder = current->getStringByDeletingLastPathComponent();
    // Stored "/A/Songs/One.arr" and sound "/A/Songs/Audio/k.wav" share 9 characters, which leaves
    // "One.arr", the stored name. With the arrangement now at "/B/One.arr" the candidate is
    // "/B/Audio/k.wav".
    if (restOfStored && storedName && restOfStored->isEqualTo(storedName)) {
        KTString* candidate = KTString::createWithFormat("%@/%@", folder, posixPath->getSubstringFromIndex(n));
        return fileAt(candidate) ? candidate : posixPath;
    }
    // A sound file beside the document's folder rather than below it (a
    // folder of programs next to a folder of recordings, moved as a whole):
    // the same way up from the document's new folder as from its old one,
    // below a folder both paths share other than the root.
    int shared = n;
    // Goes back to just after the last shared slash, so that only whole folder names count.
    // "/A/Programs/P.arr" and "/A/Projects/k.wav" share "/A/Pro", which is cut to "/A/", 3
    // characters.
    while (shared > 0 && posixPath->getCharacterAtIndex(shared - 1) != '/')
        --shared;
    // A value of 1 is the root alone, which any two absolute paths share and which says nothing
    // about folders that were moved together.
    if (shared <= 1 || !folder)
        return posixPath;
    KTString* storedFolder = stored->getStringByDeletingLastPathComponent();
    KTString* below = storedFolder && storedFolder->getLength() > shared ? storedFolder->getSubstringFromIndex(shared) : nullptr;
    if (!below || below->getLength() == 0)
        return posixPath;
    // One level for the first folder name and one more for each slash: "Programs" gives 1,
    // "Programs/Old" gives 2.
    int levels = 1;
    for (int i = 0; i < below->getLength(); ++i)
        levels += below->getCharacterAtIndex(i) == '/' ? 1 : 0;
    KTString* up = folder;
    for (int i = 0; up && i < levels; ++i) {
        KTString* parent = up->getStringByDeletingLastPathComponent();
        // The new folder is not deep enough to go up as far as the old one did, so there is no
        // matching place to try.
        if (!parent || parent->getLength() == 0 || parent->isEqualTo(up))
            return posixPath;
        up = parent;
    }
    // With stored "/A/Programs/P.arr", sound "/A/Recordings/k.wav" and the arrangement now at
    // "/B/Programs/P.arr", one level up from "/B/Programs" is "/B", and the candidate becomes
    // "/B/Recordings/k.wav".
    KTString* candidate = KTString::createWithFormat("%@/%@", up, posixPath->getSubstringFromIndex(shared));
    return fileAt(candidate) ? candidate : posixPath;
}

// Searches from the most specific guess to the loosest and returns the first hit: the path below
// /Volumes, the audio folder, the document's folder, the learned root, then folders with a
// familiar name. It asks nobody and remembers nothing; its caller does both.
KTFilePath* QVSourceWavePool::findSoundFileForPosixPath(KTString* posixPath)
{
    if (!posixPath || posixPath->getLength() == 0)
        return nullptr;
    KTString* name = posixPath->getLastPathComponent();
    // "/Disk/k.wav" is tried as "/Volumes/Disk/k.wav", and a relative "Disk/k.wav" gets the
    // missing slash.
    if (!posixPath->hasPrefix(KTSTR("/Volumes")))
        if (KTFilePath* found = fileAt(KTString::createWithFormat("/Volumes%s%@", posixPath->hasPrefix(KTSTR("/")) ? "" : "/", posixPath)))
            return found;
    KTFilePath* mainFile = QVSourceWave::getCurrentMainFilePath();
    KTList* audioListing = nullptr;
    KTList* folderListing = nullptr;
    if (mainFile && audioDirectoryFunction) {
        KTFilePath* audio = audioDirectoryFunction(mainFile);
        if (audio && audio->isDirectory()) {
            audioListing = audio->getDirectoryContent();
            // Matched by name alone, whatever folder the old path gave. The listing is kept
            // because it also serves the last search when the document's folder gives none.
            if (KTFilePath* found = entryNamed(audioListing, name))
                return found;
        }
    }
    if (KTFilePath* folder = mainFile ? mainFile->getDirectory() : nullptr) {
        folderListing = folder->getDirectoryContent();
        if (KTFilePath* found = entryNamed(folderListing, name))
            return found;
    }
    // The replaced path is used only if a file is really there, so a prefix that happens to fit an
    // unrelated path does no harm.
    if (oldRootPrefix && newRoot && posixPath->hasPrefix(oldRootPrefix))
        if (KTFilePath* found = fileAt(KTString::createWithFormat("%@%@", newRoot, posixPath->getSubstringFromIndex(oldRootPrefix->getLength()))))
            return found;

    // A folder of the same name higher up: try each ancestor's name among the
    // listed entries, with the rest of the path below it.
    KTList* listing = folderListing ? folderListing : audioListing;
    // The part of the old path below the folder being tried; it grows by one component per round.
    // For "/X/Kits/Drums/k.wav" the first round looks for an entry "Drums" containing "k.wav", the
    // second for "Kits" containing "Drums/k.wav".
    KTString* rest = name;
    KTString* folder = posixPath->getStringByDeletingLastPathComponent();
    // Without a listing the loop does not run. The limit of 256 rounds ends it even if the parent
    // paths never settle on a root.
    for (int guard = 0; listing && folder && guard < 256; ++guard) {
        KTString* component = folder->getLastPathComponent();
        // No usable name, or a folder that is its own last component: the top of the path has been
        // reached.
        if (!component || component->getLength() == 0 || component->isEqualTo(folder))
            break;
        const int count = listing->getCount();
        for (int i = 0; i < count; ++i) {
            KTFilePath* entry = static_cast<KTFilePath*>(listing->getObjectAtIndex(i));
            KTString* entryName = entry->getLastPathComponent();
            if (!entryName || !entryName->isEqualTo(component))
                continue;
            // An entry with the right name but without the file does not end the search; the
            // remaining entries and the higher folders are still tried.
            if (KTFilePath* found = fileAt(KTString::createWithFormat("%@/%@", entry->getPosixPath(), rest)))
                return found;
        }
        rest = KTString::createWithFormat("%@/%@", component, rest);
        KTString* parent = folder->getStringByDeletingLastPathComponent();
        if (!parent || parent->isEqualTo(folder))
            break;
        folder = parent;
    }
    return nullptr;
}

// Removes the common ending of both paths and keeps what differs. From "/Old/Kit/k.wav" and
// "/New/Kit/k.wav" the ending "/Kit/k.wav" goes, leaving "/Old" and "/New", so "/Old/Bass/b.wav"
// is later tried as "/New/Bass/b.wav".
void QVSourceWavePool::setupSoundFileRootDirectoryWithOldAndNewPath(KTString* oldPath, KTString* newPath)
{
    if (!oldPath || !newPath || oldPath->getLength() == 0 || newPath->getLength() == 0)
        return;
    const int oldLength = oldPath->getLength();
    const int newLength = newPath->getLength();
    int same = 0;
    // Compares characters from the end, so the cut can fall inside a folder name. The length tests
    // come first and keep both indexes from going below zero.
    while (same < oldLength && same < newLength
        && oldPath->getCharacterAtIndex(oldLength - 1 - same) == newPath->getCharacterAtIndex(newLength - 1 - same))
        ++same;
    // One path a suffix of the other: no root to substitute.
    if (same == oldLength || same == newLength)
        return;
    // Only the latest pair is kept: a new choice by the user replaces the roots learned from the
    // one before.
    KTAssign(oldRootPrefix, oldPath->getSubstringToIndex(oldLength - same));
    KTAssign(newRoot, newPath->getSubstringToIndex(newLength - same));
    KTLog("%s", referenceCString(oldRootPrefix));
    KTLog("%s", referenceCString(newRoot));
}
