// The instrument panel and the sound-bank browser: the browser's items,
// dragging phrases and folders onto keys, programs and default programs, and
// the file of one key's mapping.
#include "Orvo/Panel/OVProcessorController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVFileWriting.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVTabView.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Orvo/OVSentences.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <climits>
#include <string>

namespace {

// chooseDefaultProgram fills the keys from here up to kHighestKey and then selects this one. From
// 36 to 127 there is room for 92 sound files; further ones get no key.
constexpr int kFirstDefaultProgramKey = 36;
constexpr int kHighestKey = 127;
// These three are the answers tableViewWillUpdateDraging gives while a drag hovers over a row:
// none refuses it, copy stands for a phrase marked as a copy, and generic for a moved phrase or a
// folder.
constexpr int kDragNone = 0;
constexpr int kDragCopy = 1;
constexpr int kDragGeneric = 4;
constexpr int kBrowserTab = 0;

// The string is built from the text on each call, so the side that writes a type and the side that
// reads it must spell it alike.
KTString* pboardType(const char* name) { return KTString::createWithCString(name); }

// A null name matches nothing, so an action that is missing or has no name runs through the whole
// chain in handleBrowserAction and ends in its false.
bool browserActionNamed(KTString* name, const char* text) { return name && name->isEqualTo(KTString::createWithCString(text)); }

// A phrase dragged in from another program is decoded with the classes of a
// phrase only.
void registerPhrasePasteboardCoder()
{
    // The initialiser of a function static runs once, at the first call, so each place that writes
    // or reads a phrase can call this first without registering the coder twice.
    static const bool registered = [] {
        KTRef<KTPasteboardCoder> coder = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTPasteboardCoder>());
        coder->setAllowedClassnames(QVArrangement::getArchiveClassnames());
        KTPasteboard::registerPasteboardCoderForType(coder.get(), pboardType("OVArrangementPboardType"));
        return true;
    }();
    (void)registered;
}

// What a program file and a key-mapping file may hold: a crafted file then
// makes no object of another class before its root is checked.
KTList* instrumentArchiveClassnames()
{
    // Built at the first read and kept for the life of the program. Later reads share this one
    // list, so a caller must not change it.
    static KTList* const names = [] {
        KTList* list = KTNewObject<KTList>();
        list->addObjectsFromList(QVArrangement::getArchiveClassnames());
        // These come on top of the classes of a phrase, because a mapping holds a phrase. A class
        // newly archived inside a key mapping has to be named here as well.
        for (const char* name : {"OVProgram", "OVKeyMapping", "OVParameterMapping"})
            list->addObject(KTString::createStaticWithConstCString(name));
        return list;
    }();
    return names;
}

// recordingNotFound, when given, tells whether the read ended on a
// recording found nowhere that the user would not drop.
KTObject* rootOfInstrumentFile(KTData* data, bool* recordingNotFound = nullptr)
{
    // Cleared before the early return below, so the caller finds a defined value even when there
    // are no data.
    if (recordingNotFound)
        *recordingNotFound = false;
    if (!data)
        return nullptr;
    KTObject* root = nullptr;
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // The list has to be in place before the decoding on the next line, since that is when objects
    // are made.
    unarchiver->setAllowedClassnames(instrumentArchiveClassnames());
    // Damaged data that raise an exception leave the root null, which callers handle like a file
    // of the wrong kind.
    KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
    // Looked at after the decoding, whose outcome it records. The flag lets loadKeyMapping tell a
    // user who cancelled from a file that holds nothing usable; otherwise a cancel would bring up
    // an alert as well.
    KTDictionary* info = unarchiver->getUserInfo();
    auto* cancelled = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("QVUserCanceledKey"))) : nullptr;
    if (recordingNotFound && cancelled && cancelled->getBoolValue())
        *recordingNotFound = true;
    // The unarchiver's objects go with it: the root is kept for the caller.
    if (root)
        root->retain()->autorelease();
    return root;
}

// Tells the user that the file could not be used; the text holds one %@, the file's path.
void alertAboutFile(const char* text, KTFilePath* path)
{
    // The translated text serves as the format, so every translation must keep the single %@ too.
    KTString* format = KTLocale::getUserLocalizedCString(text, "Application");
    KTRunAlertPanel(KTSTR(""), KTString::createWithFormat(format->getCString(), path->getPosixPath()),
        KTLocale::getUserLocalizedCString("OK", "Application"), nullptr, nullptr);
}

// The first file the user chose in the open panel (nil when cancelled).
KTFilePath* chosenFile(KTFileType* type)
{
    KTApplication* application = KTApplication::getApplication();
    // The list of types ends at the nullptr. Without an application object no panel can run, and
    // the result is the same null as for a cancelled one.
    KTList* chosen = application ? application->runOpenPanel(nullptr, KTList::createWithObjects(type, nullptr), false, false) : nullptr;
    return chosen && chosen->getCount() > 0 ? KTCast<KTFilePath>(chosen->getObjectAtIndex(0)) : nullptr;
}

// The first file the user chose in the open panel (nil when cancelled), and
// its bytes (nil as well when it cannot be read, which the user is told).
KTData* contentsOfChosenFile(KTFileType* type, KTFilePath** chosenPath)
{
    // There are three outcomes: cancelled gives a null path and null data, a failed read gives the
    // path with null data, and a good read gives both. The path is handed out before the reading,
    // so the caller has it in the second case too.
    KTFilePath* path = chosenFile(type);
    *chosenPath = path;
    KTData* data = nullptr;
    if (path)
        KTCatchException([&] { data = KTData::createWithContentsOfFile(path); });
    // A null path means that the user cancelled, which needs no message; only a chosen file
    // without data is reported.
    if (path && !data)
        alertAboutFile("The file '%@' could not be read.", path);
    return data;
}

// Offers a file in the home directory named after the title plus the type's extension, and returns
// the path the user settles on. Callers take null as a cancelled save and write nothing.
KTFilePath* chosenPathForSaving(KTString* name, KTFileType* type)
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return nullptr;
    KTString* fileName = KTString::createWithFormat("%@.%@", name ? name : KTSTR(""), type->getExtension());
    return application->runSavePanel(KTFilePath::homeDirectory()->getSubpath(fileName), KTList::createWithObjects(type, nullptr));
}

// A phrase read back from an archive (a pasteboard copy, a file) links its
// wave segments into the play chains as a phrase read from a document does.
void rebuildPlayChainsOfReadPhrase(QVArrangement* phrase)
{
    // The cast is unchecked, so the track list must hold nothing but QVTrack objects. This runs
    // before the phrase is put on a key, where it could be played.
    for (int i = phrase->getTracks()->getCount() - 1; i >= 0; --i)
        static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(i))->addAllWaveSegmentsOfMelody();
}

// An item that is no file path counts as no folder, so this can be asked of any item of the
// browser or of a listing.
bool isFolder(KTObject* item)
{
    auto* path = KTCast<KTFilePath>(item);
    return path && path->isDirectory();
}

// A folder on the plain disk gives null here just as a file does, which is why a drag of such a
// folder is refused while it hovers over the keys.
KTFileArchiveFilePath* archiveFolder(KTFilePath* path)
{
    auto* inArchive = KTCast<KTFileArchiveFilePath>(path);
    return inArchive && inArchive->isDirectory() ? inArchive : nullptr;
}

// The prefixes of the first readable "sort.plist" from the folder upward;
// nil when none says.
KTList* sortPrefixesForFolder(KTFilePath* folder)
{
    // Climbs one parent at a time. The walk ends when there is no parent or when the parent has
    // the same path as the folder itself; without that comparison a root that is its own parent
    // would be visited forever.
    for (KTFilePath* step = folder; step;) {
        KTFilePath* file = step->getSubpath(KTSTR("sort.plist"));
        if (file && file->isFile()) {
            KTDictionary* plist = nullptr;
            KTCatchException([&] { plist = KTDictionary::createWithXMLData(KTData::createWithContentsOfFile(file)); });
            // A file that can be read settles the search, even if it has no "sort" list: the
            // result is then null and folders further up are not asked. A file that cannot be
            // parsed is passed over and the climb goes on.
            if (plist)
                return KTCast<KTList>(plist->getObjectForKey(KTSTR("sort")));
        }
        KTFilePath* parent = step->getDirectory();
        KTString* own = step->getPosixPath();
        step = parent && own && parent->getPosixPath() && !parent->getPosixPath()->isEqualTo(own) ? parent : nullptr;
    }
    return nullptr;
}

// The rank is the index of the first prefix that the file name starts with. With the prefixes
// "Kick" and "Snare", "Snare 01.wav" ranks 1, while "Hat.wav" matches none and gets INT_MAX, which
// puts it behind all listed names. Entries that are not strings are skipped but still use up their
// index.
int rankOfPath(KTObject* item, KTList* prefixes)
{
    auto* path = KTCast<KTFilePath>(item);
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    for (int i = 0; name && i < prefixes->getCount(); ++i)
        if (auto* prefix = KTCast<KTString>(prefixes->getObjectAtIndex(i)); prefix && name->hasPrefix(prefix))
            return i;
    return INT_MAX;
}

} // namespace

//==============================================================================
// Items

bool OVProcessorController::browserItemHasSubitems(KTBrowser*, KTObject* item)
{
    return KTCast<OVSoundbank>(item) || isFolder(item);
}

// Keeps folders and sound files in their given order, in a new list. A null list stays null, so
// callers can tell a folder without a listing from one whose listing holds nothing of use.
KTList* OVProcessorController::getFilteredDirectoryContent(KTList* list)
{
    if (!list)
        return nullptr;
    KTList* kept = KTList::createWithObjects(nullptr);
    for (int i = 0; i < list->getCount(); ++i) {
        auto* path = KTCast<KTFilePath>(list->getObjectAtIndex(i));
        if (path && (path->isDirectory() || KTSoundFileBrowserDataField::fileIsSoundfile(path)))
            kept->addObject(path);
    }
    return kept;
}

// Chains the browser's playback: the end of one phrase makes the browser go on to its next one.
void OVProcessorController::auxVoiceDidFinishArrangement()
{
    if (_browser)
        _browser->playNextArrangement();
}

void OVProcessorController::showSelectedPhraseInBrowserIfShifted()
{
    // The Shift key is read from the event being handled at the moment, so this has an effect only
    // when called in the course of such an event.
    KTEvent* event = KTEvent::getCurrentEvent();
    if (!_selectedArrangement || !_browser || !event || !(event->getKeyFlags() & KTShiftKeyFlag))
        return;
    KTList* waves = _selectedArrangement->getAllSourceWaves();
    // A phrase can draw on several recordings; the last one in the list is the one shown.
    auto* wave = waves->getCount() > 0 ? static_cast<QVSourceWave*>(waves->getLastObject()) : nullptr;
    // The archive identifier goes along because a path inside a file archive does not say by
    // itself which archive it belongs to.
    if (wave && wave->getSoundFilePath())
        _browser->setSelectedSoundFilePath(wave->getSoundFileArchiveIdentifier(), wave->getSoundFilePath());
}

//==============================================================================
// Actions

bool OVProcessorController::handleBrowserAction(KTAction* action)
{
    // The result tells whether the name is one handled here, not whether anything was done: a
    // cancelled panel or a missing program still gives true.
    KTString* name = action ? action->getName() : nullptr;
    if (browserActionNamed(name, "init")) {
        newProgram();
    } else if (browserActionNamed(name, "save")) {
        saveProgram();
    } else if (browserActionNamed(name, "load")) {
        loadProgram();
    } else if (browserActionNamed(name, "saveKey")) {
        saveKeyMapping();
    } else if (browserActionNamed(name, "loadKey")) {
        loadKeyMapping();
    } else if (browserActionNamed(name, "chooseDefaultProgram")) {
        chooseDefaultProgram(action);
    } else if (browserActionNamed(name, "takeProgramName")) {
        OVProgram* program = getCurrentProgram();
        KTControl* sender = action->getSendingControl();
        if (program && sender)
            program->setTitle(sender->getStringValue());
    } else if (browserActionNamed(name, "takeVoiceMode")) {
        OVInstrument* instrument = getInstrument();
        if (instrument && action->getSendingControl())
            instrument->setVoiceMode(action->getSenderValue());
    } else {
        return false;
    }
    return true;
}

//==============================================================================
// Programs

void OVProcessorController::newProgram()
{
    // The selection is dropped first, so that the panel no longer refers to a mapping that
    // resetMappings is about to take away.
    deselectArrangement();
    OVProgram* program = getCurrentProgram();
    if (program) {
        // The program object is emptied in place and not replaced, so whoever holds it goes on
        // with the same object.
        program->resetMappings();
        program->setTitle(KTSTR("New Program"));
    }
    // What the old phrases left sounding stops, also where no note-off will
    // come (a keyboard that went, the editor's Play in cycle mode).
    if (OVInstrument* instrument = getInstrument())
        instrument->releaseHeldKeys();
    if (_tabView)
        _tabView->selectItemAtIndex(kBrowserTab);
    updateControls();
}

// Returns true only once the file is written. A cancelled panel and a failed write both give
// false, but only the failed write is reported to the user.
bool OVProcessorController::saveProgram()
{
    OVProgram* program = getCurrentProgram();
    if (!program)
        return false;
    KTFilePath* path = chosenPathForSaving(program->getTitle(), OVProgram::getFileType());
    if (!path)
        return false;
    // Declared outside the block because the document scope should cover just the making of the
    // state, while the writing below takes place after it has ended.
    KTData* state = nullptr;
    {
        // The phrases record where the program lies: recordings that move
        // along with it are found beside it again.
        QVSourceWavePool::DocumentScope document(path);
        state = getInstrument() ? getInstrument()->getParameterState() : nullptr;
    }
    // An empty reason means that the write succeeded; any other text is the cause shown to the
    // user.
    const std::string reason = OVWriteDataToFile(state, path);
    if (!reason.empty()) {
        OVAlertAboutUnwrittenFile("The program could not be saved as '%@'.", path, reason);
        return false;
    }
    return true;
}

void OVProcessorController::loadProgram()
{
    OVInstrument* instrument = getInstrument();
    // Without an instrument the panel is not even opened, since there would be nothing to load the
    // file into.
    KTFilePath* path = instrument ? chosenFile(OVProgram::getFileType()) : nullptr;
    if (!path)
        return;
    // Holds the path through the loading, which may stop to ask the user; the alerts below still
    // need it afterwards.
    KTRef<KTFilePath> keepPath = KTRef<KTFilePath>::retain(path);
    // The instrument's own reading, which finds recordings that moved along
    // with the program and asks the user about one it cannot find.
    KTString* reason = nullptr;
    // Filled by the loading with the recordings that were left out, and told to the user only when
    // the program did load.
    KTList* missing = nullptr;
    switch (instrument->loadProgramFileAskingUser(path, &reason, &missing)) {
    case OVProgramFileLoaded:
        // The controls are brought up to date first, so the window already shows the new program
        // while the alerts about dropped recordings are open.
        updateControls();
        tellDroppedRecordings(missing);
        return;
    case OVProgramFileRecordingNotFound:
        // The user cancelled the opening: the window stays as it was.
        return;
    case OVProgramFileMissing:
    case OVProgramFileUnreadable:
        alertAboutFile("The file '%@' could not be read.", path);
        return;
    case OVProgramFileNotAProgram:
    case OVProgramFileNotPlayable:
        KTLog("OVInstrument::setParameterState(): Not a OVProgram");
        alertAboutFile("The file '%@' holds no program.", path);
        return;
    }
}

void OVProcessorController::tellDroppedRecordings(KTList* missing)
{
    // Each sentence gets a log line and a panel of its own, so nothing appears when no recording
    // was dropped.
    for (const std::string& sentence : OVDroppedRecordingSentences(getCurrentProgram(), missing)) {
        // The sentence is passed as an argument and not as the format, since a percent sign in a
        // file name would otherwise be read as a conversion.
        KTLog("%s", sentence.c_str());
        KTRunAlertPanel(KTSTR(""), KTStringForSystemText(sentence), KTLocale::getUserLocalizedCString("OK", "Application"), nullptr, nullptr);
    }
}

// Gives each sound file that yields a phrase the next key, leaving no gaps for entries that are
// skipped. From key 36, "a.wav", "notes.txt" and "b.wav" land on 36 and 37. From key 126, three
// sound files fill 126 and 127 and the third is left out. The starting key must not be negative,
// as it is narrowed to uint8_t.
void OVProcessorController::mapSoundFilesFromKey(KTList* items, int key)
{
    OVProgram* program = getCurrentProgram();
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    for (int i = 0; program && items && i < items->getCount() && key <= kHighestKey; ++i) {
        auto* path = KTCast<KTFilePath>(items->getObjectAtIndex(i));
        if (!path || !KTSoundFileBrowserDataField::fileIsSoundfile(path))
            continue;
        // The browser supplies the phrase when there is one; the application takes its place only
        // when the panel has no browser.
        QVArrangement* phrase = _browser ? _browser->getArrangementForSoundFilePath(nullptr, path)
                                         : application ? application->getArrangementForSoundFilePath(nullptr, path) : nullptr;
        // The key moves on only when a phrase was made, so a file that gives none does not use up
        // a key.
        if (phrase)
            program->setArrangementForKey(phrase, uint8_t(key++));
    }
}

void OVProcessorController::chooseDefaultProgram(KTAction* action)
{
    KTMenuItem* item = action ? action->getSendingMenuItem() : nullptr;
    KTDictionary* info = item ? item->getUserInfo() : nullptr;
    // The menu item carries its folder in its user info. It is checked before newProgram is
    // called, so a menu item without a usable folder leaves the current program untouched.
    auto* folder = info ? KTCast<KTFilePath>(info->getObjectForKey(KTSTR("path"))) : nullptr;
    if (!folder || !folder->isDirectory())
        return;
    newProgram();
    // Has to follow newProgram, which sets a title of its own.
    if (OVProgram* program = getCurrentProgram())
        program->setTitle(folder->getLastPathComponent());
    // The files are taken in the order of the folder's listing; the prefixes of a "sort.plist" are
    // applied only to folders dropped on a key.
    mapSoundFilesFromKey(folder->getDirectoryContent(), kFirstDefaultProgramKey);
    if (_keyTableView)
        _keyTableView->reload();
    // Follows the reload, so the selection is made in a table that already shows the new mappings.
    selectArrangementForKey(kFirstDefaultProgramKey);
    // A range of length zero highlights no row and so clears what an earlier drag may have left.
    if (_keyTableView)
        _keyTableView->highlightRowsInRange(KTMakeRange(0, 0));
    updateProgramControls();
}

//==============================================================================
// Key-mapping files

void OVProcessorController::saveKeyMapping()
{
    if (!_selectedKeyMapping || !_selectedArrangement)
        return;
    // The title may be the name of a sound file, so its extension is taken off before the panel
    // adds that of a key file: "Kick.wav" is offered as "Kick" with the new extension.
    KTString* title = _selectedKeyMapping->getTitle();
    KTFilePath* path = chosenPathForSaving(title ? title->getStringByDeletingFileExtension() : nullptr, OVKeyMapping::getFileType());
    if (!path)
        return;
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = nullptr;
    {
        // The scope is open while the mapping is archived, so that its recordings are noted in
        // relation to the new file, as in saveProgram.
        QVSourceWavePool::DocumentScope document(path);
        data = archiver->getDataForRootObject(_selectedKeyMapping);
    }
    if (!data)
        return;
    if (const std::string reason = OVWriteDataToFile(data, path); !reason.empty())
        OVAlertAboutUnwrittenFile("The key could not be saved as '%@'.", path, reason);
}

void OVProcessorController::loadKeyMapping()
{
    // Stays null when the user cancels. The data are then null too, no alert appears, and the
    // method ends at the check for a mapping or a phrase.
    KTFilePath* file = nullptr;
    KTData* data = contentsOfChosenFile(OVKeyMapping::getFileType(), &file);
    // The path is needed until the end, for the alert and for the title of a new mapping, with
    // panels possibly running in between.
    KTRef<KTFilePath> keepFile = KTRef<KTFilePath>::retain(file);
    KTObject* root = nullptr;
    bool recordingNotFound = false;
    {
        // Recordings that moved along with the file are found beside it; the
        // user is asked for one found nowhere.
        QVSourceWavePool::DocumentScope document(file);
        QVSourceWavePool* pool = QVSourceWavePool::si();
        // The pool is shared, so its setting is remembered here and put back right after the read.
        // The read catches the exceptions of the decoding, so the line that restores the setting
        // is reached after a damaged file as well.
        const bool autoruns = pool->autorunsPanels();
        pool->setAutorunsPanels(true);
        root = rootOfInstrumentFile(data, &recordingNotFound);
        pool->setAutorunsPanels(autoruns);
        pool->cleanupDroppedFileNames();
    }
    // A file may hold a whole mapping, which brings its own settings, or a bare phrase, for which
    // the program makes a new mapping. Any other root leaves both pointers null.
    auto* mapping = KTCast<OVKeyMapping>(root);
    auto* phrase = KTCast<QVArrangement>(root);
    // The user cancelled when asked for a recording: nothing more to say.
    if (data && !mapping && !phrase && !recordingNotFound)
        alertAboutFile("The file '%@' holds no key.", file);
    OVProgram* program = getCurrentProgram();
    // The key is loaded onto the row selected last; -1 stands for no selection or no table and
    // ends the method below. The file has been read by then, so a bad one is still reported.
    const int row = _keyTableView ? _keyTableView->getLastSelectedRow() : -1;
    if ((!mapping && !phrase) || !program || row < 0)
        return;
    const int key = getKeyForTableViewRow(row);
    if (key > kHighestKey)
        return;
    if (mapping) {
        // As a program read from its file does for each of its mappings; done
        // before the mapping goes on its key, where voices can find it.
        mapping->initArrangementAfterLoading();
        program->setKeyMappingForKey(mapping, uint8_t(key));
    } else {
        rebuildPlayChainsOfReadPhrase(phrase);
        // Makes the mapping that is fetched on the next line. As a bare phrase brings no title for
        // the key, the mapping is named after the file.
        program->setArrangementForKey(phrase, uint8_t(key));
        if (OVKeyMapping* made = program->getMappingForKey(uint8_t(key)))
            made->setTitle(file->getLastPathComponentWithoutExtension());
    }
    if (_keyTableView)
        _keyTableView->reload();
    selectArrangementForKey(key);
}

//==============================================================================
// Dragging onto keys

int OVProcessorController::compareUsingFileNamePrefix(KTObject* a, KTObject* b, void* context)
{
    // The context is the list of prefixes handed to the sort. Without any prefix all items count
    // as equal, so no order is imposed.
    auto* prefixes = static_cast<KTList*>(context);
    if (!prefixes || prefixes->getCount() == 0)
        return 0;
    const int rankA = rankOfPath(a, prefixes);
    const int rankB = rankOfPath(b, prefixes);
    // With the prefixes "Kick" and "Snare", "Snare 1.wav" (rank 1) against "Kick 2.wav" (rank 0)
    // gives 1, so the kick comes first. Two files with the same prefix, or two with none, compare
    // as equal.
    return rankA < rankB ? -1 : rankB < rankA ? 1 : 0;
}

void OVProcessorController::putFilePathOnPasteboard(KTFilePath* path, KTPasteboard* pasteboard)
{
    pasteboard->reset();
    pasteboard->setObjectForType(path, pboardType("KTPosixPathPboardType"), 0);
    // The count covers subfolders as well as sound files, but browserWillProvideItems sends only
    // folders without subfolders here, so for its drags it is the number of sound files.
    if (path->isDirectory())
        if (KTList* listing = getFilteredDirectoryContent(path->getDirectoryContent()))
            pasteboard->setObjectForType(KTNumber::createWithIntValue(listing->getCount()), pboardType("count"), 0);
    // The path alone loses which archive it lies in. getFilePathFromPasteboard uses this
    // identifier to get back to the same archive.
    if (auto* inArchive = KTCast<KTFileArchiveFilePath>(path))
        if (KTString* identifier = QVSourceWavePool::si()->getIdentifierForFileArchive(inArchive->getFileArchive()))
            pasteboard->setObjectForType(identifier, pboardType("archiveIdentifier"), 0);
}

KTFilePath* OVProcessorController::getFilePathFromPasteboard(KTPasteboard* pasteboard)
{
    auto* path = KTCast<KTFilePath>(pasteboard->getObjectForType(pboardType("KTPosixPathPboardType")));
    KTString* posix = path ? path->getPosixPath() : nullptr;
    if (!posix)
        return nullptr;
    // Without an identifier, or with one the pool does not know, the text is taken as a path on
    // the disk. Such a path is then refused by tableViewWillPerformDragging, which wants one
    // inside an archive.
    auto* identifier = KTCast<KTString>(pasteboard->getObjectForType(pboardType("archiveIdentifier")));
    KTFileArchive* archive = identifier ? QVSourceWavePool::si()->getFileArchiveForIdentifier(identifier) : nullptr;
    return archive ? archive->getFilePathWithPosixPath(posix) : KTFilePath::createWithPosixPath(posix);
}

bool OVProcessorController::tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard)
{
    const int row = table ? table->getLastSelectedRow() : -1;
    const int key = getKeyForTableViewRow(row);
    OVProgram* program = getCurrentProgram();
    // The row and the key are checked before the key is narrowed to uint8_t; a larger number would
    // otherwise wrap round to the mapping of another key.
    OVKeyMapping* mapping = program && row >= 0 && key <= kHighestKey ? program->getMappingForKey(uint8_t(key)) : nullptr;
    KTEvent* event = KTEvent::getCurrentEvent();
    const int flags = event ? event->getKeyFlags() : 0;
    // A drag from the table needs Command or Option held and a mapping with a phrase. Command
    // alone moves the mapping; the other combinations copy it.
    if (!mapping || !mapping->getArrangement() || !(flags & (KTCommandKeyFlag | KTOptionKeyFlag)))
        return false;
    registerPhrasePasteboardCoder();
    pasteboard->reset();
    // Option copies; so does Command with Shift, for desktops whose window
    // manager takes the drags with Option (Alt) held.
    const bool copies = (flags & KTOptionKeyFlag) || ((flags & KTCommandKeyFlag) && (flags & KTShiftKeyFlag));
    // The value "dummy" is never looked at; the presence of its type makes the hovering drag show
    // as a copy. For a move, the reference written instead tells the drop which mapping to take
    // off its old key.
    if (copies)
        pasteboard->setObjectForType(KTSTR("dummy"), pboardType("OVArrangementCopyPboardType"), 0);
    else
        pasteboard->setObjectReferenceForType(mapping, pboardType("OVRemovedKeyMappingReferencePboardType"));
    // Given for copies and moves alike: the drop takes the settings from this mapping and uses it
    // to notice a drop on the key the drag came from.
    pasteboard->setObjectReferenceForType(mapping, pboardType("OVKeyMappingReferencePboardType"));
    // The phrase itself goes along too, since the drop builds its new mapping from this and needs
    // the reference only for the settings.
    pasteboard->setObjectForType(mapping->getArrangement(), pboardType("OVArrangementPboardType"), 0);
    return true;
}

bool OVProcessorController::browserWillProvideItems(KTBrowser*, KTList* items, KTPasteboard* pasteboard)
{
    if (!items || items->getCount() != 1) {
        // Raising here would reach the run loop's panel on ordinary input.
        KTLog("Function %s not implemented yet in %s.", "browserWillProvideItems", "Orvo/OVProcessorController");
        return false;
    }
    KTObject* item = items->getObjectAtIndex(0);
    auto* path = KTCast<KTFilePath>(item);
    // A sound bank is turned away even if it is a file path as well, so a whole bank cannot be
    // dragged onto the keys.
    if (!path || KTCast<OVSoundbank>(item))
        return false;
    if (path->isDirectory()) {
        // A folder can be dragged only if it holds sound files and no subfolders, because the drop
        // puts its files on keys one after another and does not go into folders.
        KTList* listing = getFilteredDirectoryContent(path->getDirectoryContent());
        if (!listing || listing->getCount() == 0)
            return false;
        for (int i = 0; i < listing->getCount(); ++i)
            if (isFolder(listing->getObjectAtIndex(i)))
                return false;
        putFilePathOnPasteboard(path, pasteboard);
        return true;
    }
    // A single sound file travels as a finished phrase and not as a path, so the drop treats it
    // like a phrase dragged from a key, but without a mapping to take settings from.
    QVArrangement* phrase = _browser ? _browser->getArrangementForSoundFilePath(nullptr, path) : nullptr;
    if (!phrase)
        return false;
    registerPhrasePasteboardCoder();
    pasteboard->reset();
    pasteboard->setObjectForType(phrase, pboardType("OVArrangementPboardType"), 0);
    return true;
}

int OVProcessorController::tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row)
{
    if (table)
        table->selectRow(row, false);
    // Marks the single row under the pointer; a folder replaces this below with the rows it would
    // fill.
    if (_keyTableView)
        _keyTableView->highlightRowsInRange(KTMakeRange(row, 1));
    // A phrase fits on any row, so the answer depends only on whether the drag was marked as a
    // copy.
    if (pasteboard->getDataForType(pboardType("OVArrangementPboardType")))
        return pasteboard->getDataForType(pboardType("OVArrangementCopyPboardType")) ? kDragCopy : kDragGeneric;
    if (!pasteboard->getDataForType(pboardType("KTPosixPathPboardType")))
        return kDragNone;
    KTFileArchiveFilePath* folder = archiveFolder(getFilePathFromPasteboard(pasteboard));
    KTList* listing = folder ? folder->getDirectoryContent() : nullptr;
    if (!listing)
        return kDragNone;
    // Counts by the same test that mapSoundFilesFromKey applies, so the highlighted rows match the
    // files that the drop will try to map.
    int count = 0;
    for (int i = 0; i < listing->getCount(); ++i)
        if (KTSoundFileBrowserDataField::fileIsSoundfile(KTCast<KTFilePath>(listing->getObjectAtIndex(i))))
            ++count;
    // The rows of the keys from the drop key upward.
    if (_keyTableView)
        _keyTableView->highlightRowsInRange(KTMakeRange(row - count + 1, count));
    return count > 0 ? kDragGeneric : kDragNone;
}

bool OVProcessorController::tableViewWillPerformDragging(KTTableView*, KTPasteboard* pasteboard, int row)
{
    const int key = getKeyForTableViewRow(row);
    OVProgram* program = getCurrentProgram();
    // Past this check the key is between 0 and 127, which the casts to uint8_t below rely on.
    if (!program || key < 0 || key > kHighestKey)
        return false;
    if (pasteboard->getDataForType(pboardType("OVArrangementPboardType"))) {
        registerPhrasePasteboardCoder();
        // The coder must be registered before this line, because this is where the phrase is
        // decoded.
        auto* phrase = KTCast<QVArrangement>(pasteboard->getObjectForType(pboardType("OVArrangementPboardType")));
        auto* dragged = KTCast<OVKeyMapping>(pasteboard->getObjectReferenceForType(pboardType("OVKeyMappingReferencePboardType")));
        // A mapping dropped on its own key is refused; otherwise a move would replace the mapping
        // with a copy of itself for nothing.
        if (!phrase || (dragged && dragged == program->getMappingForKey(uint8_t(key))))
            return false;
        rebuildPlayChainsOfReadPhrase(phrase);
        // The reference on the pasteboard is no ownership, and putting the new mapping on the key
        // or removing the old one may let the dragged mapping go.
        KTRef<OVKeyMapping> keepDragged = KTRef<OVKeyMapping>::retain(dragged);
        // The new mapping takes the dragged one's settings before it goes on
        // the key, so that the keys being played sound on throughout.
        KTRef<OVKeyMapping> landed = KTRef<OVKeyMapping>::adopt(program->createKeyMappingForArrangement(phrase, uint8_t(key)));
        if (dragged && landed)
            landed->takeAttributesFromKeyMapping(dragged);
        if (landed)
            program->setKeyMappingForKey(landed.get(), uint8_t(key));
        // Set only for a move. The old mapping is dealt with after the new one has landed.
        auto* removed = KTCast<OVKeyMapping>(pasteboard->getObjectReferenceForType(pboardType("OVRemovedKeyMappingReferencePboardType")));
        if (removed) {
            // One entry for each of the 128 note numbers. The mask 0x7F keeps the index between 0
            // and 127 whatever key the mapping reports.
            uint8_t pressed[128] = {};
            if (OVInstrument* instrument = getInstrument())
                instrument->copyPressedNoteNumbers(pressed);
            // A held key keeps sounding: the move becomes a copy.
            if (!pressed[removed->getKey() & 0x7F])
                program->removeKeyMapping(removed);
        }
    } else if (pasteboard->getDataForType(pboardType("KTPosixPathPboardType"))) {
        KTFilePath* path = getFilePathFromPasteboard(pasteboard);
        // Only files and folders inside an archive are taken; a path on the plain disk, or none at
        // all, ends the drop without a change.
        if (!KTCast<KTFileArchiveFilePath>(path))
            return false;
        if (path->isDirectory()) {
            KTList* listing = getFilteredDirectoryContent(path->getDirectoryContent());
            // The sorting decides which file gets which key, so it comes before the mapping.
            // Without prefixes the files keep the order of the listing.
            KTList* prefixes = sortPrefixesForFolder(path);
            if (listing && prefixes)
                listing = listing->getSortedListUsingFunction(&compareUsingFileNamePrefix, prefixes);
            mapSoundFilesFromKey(listing, key);
            if (_keyTableView)
                _keyTableView->highlightRowsInRange(KTMakeRange(0, 0));
        } else if (!program->makeMappingWithSoundFilePathAndKey(nullptr, path, uint8_t(key))) {
            return false;
        }
    } else {
        return false;
    }
    // Reached by every drop that was taken, whether phrase, folder or file; refused ones have
    // returned before, leaving table and selection as they were.
    if (_keyTableView)
        _keyTableView->reload();
    selectArrangementForKey(key);
    return true;
}
