// The instrument's application: its identity, the registry of sound banks and
// the phrases made from the sound files of the banks.
#include "Orvo/Application/OVApplication.h"

#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTClassPriming.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTTabView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVScaledFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVTabView.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Editor/OVEditorHorizRulerView.h"
#include "Orvo/Editor/OVEditorMelodyRep.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Editor/OVEditorVertiRulerView.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Browser/OVBrowserDataField.h"
#include "Orvo/Programs/OVProgramComboBox.h"
#include "KTUserInterface/Controls/KTCustomSlider.h"
#include "Orvo/Panel/OVAgreementController.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVExportMidiSheet.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Orvo/Panel/OVSetupController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <iterator>

// Keeps the registry of sound banks and builds arrangements from sound files. createPreferences
// fills _soundbanks from the stored list, and updateSoundbanks puts the archives into the shared
// QVSourceWavePool under their identifiers; a configuration notification runs that step again.
// addSoundbank and setSoundbanks change the registry and then have the preferences updated. For an
// arrangement, a sound file becomes a melody, a melody a track, and createFramedArrangement sets
// origin, range and looping for them together. initObject has to come first, because the other
// methods use the preference object and the lists without a null check.
KT_IMPLEMENT_CLASS(OVApplication, QVHarmovaApplication)

namespace {

// The older form of the bank list kept one key per bank, at most 32.
constexpr int kLegacySoundbankKeyCount = 32;

// Used for registering the observer and for the comparison in handleNotification, so both work
// with the same name.
KTString* configurationChangedName() { return KTSTR("OVSoundbankConfigurationChangedNotification"); }
// The value is a list of dictionaries. createPreferences reads their "path"; the "identifier" that
// the conversion also writes is not needed to restore a bank.
KTString* registeredSoundbanksKey() { return KTSTR("registeredSoundbanks"); }

// The log calls pass the result to %s, which needs a real pointer; a null string is therefore
// printed as empty text.
const char* textOf(KTString* text) { return text ? text->getCString() : ""; }

// The instrument's classes, in the instrument's order, after the family's.
const KTPrimedClass gInstrumentClasses[] = {
    KT_PRIMED(KTScrollView),
    KT_PRIMED(KTSplitView),
    KT_PRIMED(OVProcessorController),
    KT_PRIMED(OVInstrument),
    KT_PRIMED(OVVoice),
    KT_PRIMED(KTImageView),
    KT_PRIMED(KTAudioProcessorController),
    KT_PRIMED(TZRepresentationView),
    KT_PRIMED(QVHrmvView),
    KT_PRIMED(OVProcessorController),
    KT_PRIMED(KTSoundFileBrowser),
    KT_PRIMED(OVProgram),
    KT_PRIMED(OVKeyMapping),
    KT_PRIMED(OVParameterMapping),
    KT_PRIMED(OVSoundbank),
    KT_PRIMED(OVSetupController),
    KT_PRIMED(KTSoundFileBrowserDataField),
    KT_PRIMED(OVExportMidiSheet),
    KT_PRIMED(OVExportMidiSettings),
    KT_PRIMED(OVAgreementController),
    // Classes of the list built since, in the list's order.
    KT_PRIMED(QVEditorView),
    KT_PRIMED(OVCentFormatter),
    KT_PRIMED(OVScaledFormatter),
    KT_PRIMED(OVDecibelFormatter),
    KT_PRIMED(OVKeyboardTableView),
    KT_PRIMED(OVTabView),
    KT_PRIMED(OVAppearance),
    KT_PRIMED(OVEditorView),
    KT_PRIMED(OVBrowser),
    KT_PRIMED(KTCustomCircularSlider),
    KT_PRIMED(OVBrowserDataField),
    KT_PRIMED(OVProgramComboBox),
    KT_PRIMED(OVInfoPanelController),
    KT_PRIMED(OVEditorMelodyRep),
    KT_PRIMED(OVEditorNoteRep),
    KT_PRIMED(OVEditorHorizRulerView),
    KT_PRIMED(OVEditorVertiRulerView),
};

// Where the instrument's vendor offers the newer versions.
constexpr const char* kVendorWebAddress = "https://www.dunmarrow.com/zephra";

// Being noreturn, it lets createNewDocument end without a return statement although that method
// has a result.
[[noreturn]] void raiseNotInInstrument(const char* function) { KTNotImplemented(function, "Orvo/OVApplication"); }

} // namespace

OVApplication::OVApplication()
{
    // Cleared in the constructor, and so before initObject runs the family's initialisation.
    _hasMixerWindow = false;
    _hasTransportBar = false;
}

void OVApplication::initObject()
{
    // The family's initialisation asks for the preference singleton: the
    // instrument's own must be installed first, or a plain one would win.
    _preferences = KTNewObject<OVPreferences>();
    QVPreferences::setSI(_preferences);
    QVHarmovaApplication::initObject();
    // The lists do not exist while the family's initialisation runs. Whatever uses them unchecked,
    // such as createPreferences, has to be called after this point.
    _soundbanks = KTNewObject<KTList>();
    _addedSoundbanks = KTNewObject<KTList>();
    _environmentSoundbanks = KTNewObject<KTList>();
    // Registered last, since the notification leads to updateSoundbanks, which walks _soundbanks.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, configurationChangedName(), nullptr);
}

void OVApplication::releaseObjects()
{
    // Comes before the lists are released: a notification arriving in between would make
    // updateSoundbanks use a null _soundbanks.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_soundbanks);
    KTReleaseAndClear(_addedSoundbanks);
    KTReleaseAndClear(_environmentSoundbanks);
    KTReleaseAndClear(_appearanceColorName);
    KTReleaseAndClear(_preferences);
    QVHarmovaApplication::releaseObjects();
}

void OVApplication::handleNotification(KTNotification* notification)
{
    // Compared by text. The instrument's own notification ends here and is not handed to the
    // family.
    if (notification->getName()->isEqualTo(configurationChangedName())) {
        updateSoundbanks();
        return;
    }
    QVHarmovaApplication::handleNotification(notification);
}

KTDictionary* OVApplication::getInfoDictionary()
{
    // Built on the first call and kept until the process ends. Every caller gets the same
    // dictionary, so a change made by one is seen by all.
    static KTDictionary* const info = [] {
        KTDictionary* d = KTNewObject<KTDictionary>();
        d->setObjectForKey(KTSTR("ZephraInstrument"), KTSTR("KTTitleInfo"));
        d->setObjectForKey(KTSTR("1.5.1.2"), KTSTR("KTVersionInfo"));
        d->setObjectForKey(KTSTR("Dunmarrow"), KTSTR("KTVendorInfo"));
        d->setObjectForKey(KTSTR("Copyright Dunmarrow. All rights reserved."), KTSTR("KTCopyrightInfo"));
        d->setObjectForKey(KTSTR("com.dunmarrow.zephrainstrument.prefs"), KTSTR("KTPreferencesNameInfo"));
        d->setObjectForKey(KTSTR("Software\\Dunmarrow\\ZephraInstrument"), KTSTR("KTPreferencesRegistryPath"));
        return d;
    }();
    return info;
}

KTString* OVApplication::getCreatorTypeString() { return KTSTR("????"); }

void OVApplication::registerClasses()
{
    QVHarmovaApplication::registerClasses();
    // The count is taken from the array itself, so a class added to the table needs no second edit
    // here.
    KTPrimeClasses(gInstrumentClasses, int(std::size(gInstrumentClasses)));
}

void OVApplication::awake()
{
    KTControl::setRealtimeToolTipsEnabled(true);
    KTTextView::setDefaultContextMenuEnabled(true);
    QVSourceWavePool::si()->setAutorunsPanels(false);
    // Only the title is localised. The name and the key text are used as written, so a translation
    // can't change which action is meant.
    struct EditAction {
        const char* name;
        const char* title;
        const char* key;
    };
    static constexpr EditAction editActions[] = {
        {"KTCut", "Cut", "Command-x"},
        {"KTCopy", "Copy", "Command-c"},
        {"KTPaste", "Paste", "Command-v"},
        {"KTSelectAll", "Select All", "Command-a"},
        {"KTDelete", "Delete", "Command-Backspace"},
        // Undo and Redo on the keys a Linux user presses for them; the note
        // editor takes them, as it does through its undo button.
        {"KTUndo", "Undo", "Command-z"},
        {"KTRedo", "Redo", "Command-Shift-z"},
    };
    KTActionPool* pool = KTActionPool::getActionPool();
    pool->registerActionGroup(KTSTR("EditActionGroup"), KTLocale::getUserLocalizedCString("Edit", "Zephra"), nullptr);
    for (const EditAction& action : editActions)
        pool->registerAction(KTString::createWithCString(action.name), KTLocale::getUserLocalizedCString(action.title, "Zephra"),
            KTString::createWithCString(action.key));
    // Has to follow the loop, because it takes the keys from the actions the pool holds by then.
    KTShortCutHandler::defaultShortCutHandler()->takeDefaultKeysFromActionPool(pool);
}

//==============================================================================
// Family steps the instrument never runs

void OVApplication::showLaunchPanel() { raiseNotInInstrument("showLaunchPanel"); }
void OVApplication::loadTransportBar() { raiseNotInInstrument("loadTransportBar"); }
void OVApplication::loadAudioPlugIns() { raiseNotInInstrument("loadAudioPlugIns"); }
void OVApplication::loadMixer() { raiseNotInInstrument("loadMixer"); }
void OVApplication::setupMainMenu() { raiseNotInInstrument("setupMainMenu"); }
KTDocument* OVApplication::createNewDocument() { raiseNotInInstrument("createNewDocument"); }
void OVApplication::setCurrentHrmvViewController(QVHrmvViewController*) { raiseNotInInstrument("setCurrentHrmvViewController"); }
// Empty where its neighbours raise, so a caller simply carries on.
void OVApplication::runAudioDeviceSetupAssistantIfNeeded() {}

//==============================================================================
// Caches and appearance

void OVApplication::setupCaches()
{
    KTSoundFile::setDefaultPreCacheDuration(128.0);
    KTSoundFile::setDefaultPostCacheDuration(128.0);
    QVPlaySegStruct::setPreloadDuration(128.0);
}

KTString* OVApplication::getAppearanceIdentifierForColorName(KTString* name)
{
    // A null name stands for green: null gives "org.zephra.Zephra.green", and "blue" gives
    // "org.zephra.Zephra.blue".
    return KTString::createWithFormat("org.zephra.Zephra.%@", name ? name : KTSTR("green"));
}

void OVApplication::setupAppearance()
{
    // Passing null asks for the green appearance. If none is found, the current appearance stays
    // and the rest of the setup still runs.
    if (KTAppearance* appearance = KTAppearance::getAppearanceWithIdentifier(getAppearanceIdentifierForColorName(nullptr)))
        KTAppearance::setCurrentAppearance(appearance);
    KTTableView::setDefaultRowHeight(12);
    KTTabView::setDefaultTabHeight(16);
    // Registered before it is selected, as the selection goes by the title given here.
    QVAppearance::registerAppearanceWithTitle(KTSTR("OVAppearance"), KTSTR("Orvo"));
    QVAppearance::selectAppearanceWithTitle(KTSTR("Orvo"));
}

void OVApplication::updateAppearance()
{
    // An unknown colour name leaves the current appearance in place, yet the caches below are
    // still cleared.
    if (KTAppearance* appearance = KTAppearance::getAppearanceWithIdentifier(getAppearanceIdentifierForColorName(_appearanceColorName)))
        KTAppearance::setCurrentAppearance(appearance);
    // Images drawn in the old colours are drawn again: the note tubes, the
    // drawn keyboard and the sound-file overviews.
    if (OVAppearance* notes = OVAppearance::si())
        notes->updateImagesAndColors();
    OVKeyboardTableView::clearResourceCache();
    QVSoundFileOverView::clearImageCache();
}

void OVApplication::setAppearanceColorName(KTString* name)
{
    // The pointer comparison also covers null against null; the second half covers two string
    // objects with equal text. Either way the redrawing of all images is spared.
    if (name == _appearanceColorName || (name && _appearanceColorName && name->isEqualTo(_appearanceColorName)))
        return;
    // Stored first, because updateAppearance takes the name from the field and not from an
    // argument.
    KTAssign(_appearanceColorName, name);
    updateAppearance();
}

int OVApplication::asksUserToTryOpenFutureQVD(KTFilePath* path)
{
    KTString* title = KTSTR("");
    // Only a path inside a file archive leads to a bank: the pool gives the identifier of the
    // archive, and the registry gives the loaded bank with that identifier. If a step finds
    // nothing, the message goes out without a bank's title.
    if (auto* archivePath = KTCast<KTFileArchiveFilePath>(path)) {
        KTString* identifier = QVSourceWavePool::si()->getIdentifierForFileArchive(archivePath->getFileArchive());
        OVSoundbank* bank = getSoundBankForIdentifier(identifier);
        if (bank && bank->getTitle())
            title = bank->getTitle();
    }
    KTString* message = KTString::createWithFormat(
        "The soundbank %@ requires a newer version of the ZephraInstrument plugin. Please update to the leatest version at %s", title,
        kVendorWebAddress);
    runAlertPanel(nullptr, message, KTSTR("Quit"), nullptr, nullptr);
    // The result of the alert is not looked at; the program ends whatever it returns.
    KTExit();
    return 1;
}

//==============================================================================
// Preferences and the bank registry

void OVApplication::createPreferences()
{
    QVPreferences::setSI(_preferences);
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The test is whether the key is absent, not whether its value is usable. A value of the wrong
    // kind starts no conversion; it is logged further down and left as it is.
    if (preferences && !preferences->getObjectForKey(registeredSoundbanksKey())) {
        convertOldSoundbankPreferences();
        // A first start (no list, no older keys) registers the banks that
        // ship with the program, as an installer would elsewhere: without
        // them a new user's instrument has nothing to play. Once the list
        // exists the user's choice holds, an empty one too.
        KTList* converted = KTCast<KTList>(preferences->getObjectForKey(registeredSoundbanksKey()));
        // With two banks found under the older keys the converted list has two entries and nothing
        // is added; with none it has zero, and the shipped banks go in.
        if (converted && converted->getCount() == 0)
            registerShippedSoundbanks(converted);
    }
    // The conversion has already put its banks into _soundbanks. They are dropped here because the
    // loop below makes them again from the stored list, and they would otherwise appear twice.
    _soundbanks->removeAllObjects();
    KTObject* value = preferences ? preferences->getObjectForKey(registeredSoundbanksKey()) : nullptr;
    KTList* stored = KTCast<KTList>(value);
    // An absent value passes silently; only one that is present and no list is reported.
    if (value && !stored)
        KTLog("The preference registeredSoundbanks is not a list: no soundbank is restored from it.");
    const int count = stored ? stored->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        // The preferences file is outside input: entries of another kind, or
        // without a text path, are passed over.
        KTDictionary* entry = KTCast<KTDictionary>(stored->getObjectAtIndex(i));
        KTString* posixPath = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("path"))) : nullptr;
        if (!posixPath) {
            KTLog("Entry %d of the preference registeredSoundbanks has no path: it is passed over.", i);
            continue;
        }
        // The reference takes over the new object's ownership and gives it up at the end of each
        // pass, after which the registry's list keeps the bank alive.
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        _soundbanks->addObject(bank.get());
        // Nothing here asks whether the file exists, so a bank whose file is gone keeps its place
        // in the registry.
        bank->setSourceFilePath(KTFilePath::createWithPosixPath(posixPath));
    }
    // Runs once the registry is complete, as it compares the banks with one another to settle
    // shared identifiers.
    updateSoundbanks();
}

KTFilePath* OVApplication::getEnvironmentResourceFolder()
{
    const char* folder = std::getenv("ZEPHRA_RESOURCES");
    // A variable that is set but empty counts as not set.
    if (!folder || !*folder)
        return nullptr;
    std::error_code failed;
    // This overload reports through the error code and doesn't throw.
    const std::filesystem::path absolute = std::filesystem::absolute(folder, failed);
    // A relative folder is taken from the working directory: with /home/u, "../data" first becomes
    // /home/u/../data and then /home/data. The normalising works on the text alone and does not
    // resolve symbolic links. If no absolute path can be formed, the text is used as given.
    return KTFilePathForSystemPath(failed ? std::string(folder) : absolute.lexically_normal().string());
}

void OVApplication::registerEnvironmentSoundbanks()
{
    // The list is built anew on each call, so a second call does not double the banks.
    _environmentSoundbanks->removeAllObjects();
    KTFilePath* resources = getEnvironmentResourceFolder();
    KTFilePath* folder = resources ? resources->getSubpath(KTSTR("Soundbanks")) : nullptr;
    // With no variable set, or no such folder, this is null and the loop below doesn't run.
    KTList* files = folder && folder->isDirectory() ? folder->getDirectoryContent() : nullptr;
    std::vector<KTFilePath*> banks;
    for (int i = 0; files && i < files->getCount(); ++i) {
        auto* file = KTCast<KTFilePath>(files->getObjectAtIndex(i));
        KTString* name = file ? file->getLastPathComponent() : nullptr;
        if (name && name->hasSuffix(KTSTR(".zephra")) && file->isFile())
            banks.push_back(file);
    }
    // A directory listing has no promised order. Sorting by path makes the choice between banks
    // with the same identifier come out alike on every run.
    std::sort(banks.begin(), banks.end(), [](KTFilePath* a, KTFilePath* b) {
        return KTSystemTextForString(a->getPosixPath()) < KTSystemTextForString(b->getPosixPath());
    });
    // The named folder's banks play over the registry's of the same
    // identifier for this run; the registry itself stays as the user made it.
    std::vector<std::string> taken;
    for (KTFilePath* file : banks) {
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        bank->setSourceFilePath(file);
        _environmentSoundbanks->addObject(bank.get());
        // The archive is asked for first, because opening the bank is what reads its identifier; a
        // bank that can't be opened counts as having none.
        KTString* identifier = bank->getFileArchive() ? bank->getIdentifier() : nullptr;
        // The first bank in path order wins. If a.zephra and b.zephra share an identifier, a's
        // archive is registered, while b stays in _environmentSoundbanks without an entry in the
        // pool.
        if (!identifier || std::find(taken.begin(), taken.end(), KTSystemTextForString(identifier)) != taken.end())
            continue;
        taken.push_back(KTSystemTextForString(identifier));
        QVSourceWavePool::si()->registerFileArchiveWithIdentifier(bank->getFileArchive(), identifier);
    }
}

void OVApplication::registerShippedSoundbanks(KTList* entries)
{
    // What is found goes into the caller's list as path entries and not into _soundbanks;
    // createPreferences makes the bank objects from the stored list afterwards.
    KTFilePath* resources = getResourceFilePath();
    KTFilePath* folder = resources ? resources->getSubpath(KTSTR("Soundbanks")) : nullptr;
    KTList* files = folder && folder->isDirectory() ? folder->getDirectoryContent() : nullptr;
    for (int i = 0; files && i < files->getCount(); ++i) {
        auto* file = KTCast<KTFilePath>(files->getObjectAtIndex(i));
        KTString* name = file ? file->getLastPathComponent() : nullptr;
        // Both the ending and the kind are checked, so a folder named like a bank is passed over.
        if (!name || !name->hasSuffix(KTSTR(".zephra")) || !file->isFile())
            continue;
        KTDictionary* entry = KTDictionary::create();
        entry->setObjectForKey(file->getPosixPath(), KTSTR("path"));
        entries->addObject(entry);
    }
    // Nothing is written if no bank was found. The preferences need no null check, since the
    // caller took the entries from them.
    if (entries->getCount() > 0)
        KTPreferences::getDefaultPreferences()->storeNow();
}

void OVApplication::convertOldSoundbankPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    KTList* stored = KTCast<KTList>(preferences->getObjectForKey(registeredSoundbanksKey()));
    // The list is created and stored even if no older bank turns up. From then on the key exists,
    // and createPreferences won't convert again at the next start.
    if (!stored) {
        stored = KTList::createWithObjects(nullptr);
        preferences->setObjectForKey(stored, registeredSoundbanksKey());
    }
    // Every legacy index is read: no bank of the older list is lost.
    for (int index = 0; index < kLegacySoundbankKeyCount; ++index) {
        KTFilePath* path = _preferences->getFilePathForSoundbankAtIndex(index);
        // A gap does not end the search: with paths at 0 and 5 only, both banks are converted.
        if (!path)
            continue;
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        bank->setSourceFilePath(path);
        // Called for its effect and not its result: the identifier written below is known only
        // once the archive has been opened.
        bank->getFileArchive();
        _soundbanks->addObject(bank.get());
        KTDictionary* entry = KTDictionary::create();
        if (bank->getSourceFilePosixPath())
            entry->setObjectForKey(bank->getSourceFilePosixPath(), KTSTR("path"));
        if (bank->getIdentifier())
            entry->setObjectForKey(bank->getIdentifier(), KTSTR("identifier"));
        // Added even if the bank gave no path; createPreferences logs such an entry and passes it
        // over.
        stored->addObject(entry);
    }
    preferences->storeNow();
}

void OVApplication::updateSoundbanks()
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    const int count = _soundbanks->getCount();
    for (int i = 0; i < count; ++i) {
        OVSoundbank* bank = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(i));
        // Asked for before the identifier, which is read when the bank is opened. A bank that
        // yields no archive or no identifier is left out of the pool but stays in the registry.
        KTFileArchive* archive = bank->getFileArchive();
        KTString* identifier = bank->getIdentifier();
        if (!archive || !identifier)
            continue;
        KTFileArchive* registered = pool->getFileArchiveRegisteredUnderIdentifier(identifier);
        // Already in place, so running this method again changes nothing for such a bank.
        if (registered == archive)
            continue;
        // The identifier names the phrases of the bank in every program: an
        // archive that another bank of the registry has under it stays.
        bool heldByOtherBank = false;
        // Say A and B share an identifier. A finds nothing registered, the loop doesn't run and
        // A's archive goes in; B then finds A's archive, held by a bank of the registry, and is
        // turned away. This holds after a reordering too: with B in front, A's archive is still
        // the registered one and stays.
        for (int j = 0; registered && j < count && !heldByOtherBank; ++j) {
            OVSoundbank* other = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(j));
            heldByOtherBank = other != bank && other->getFileArchive() == registered;
        }
        if (heldByOtherBank) {
            KTLog("Soundbank %s has the identifier %s of another registered soundbank; its phrases are not available.",
                textOf(bank->getSourceFilePosixPath()), textOf(identifier));
            continue;
        }
        // Reached when the identifier is free, or when the archive under it belongs to no other
        // bank in _soundbanks; in the second case this bank's archive is registered in its place.
        pool->registerFileArchiveWithIdentifier(archive, identifier);
    }
}

KTList* OVApplication::getRegisterdSoundbanks()
{
    // A new list in registry order, so callers may change it without touching the registry itself.
    KTList* loaded = KTList::createWithObjects(nullptr);
    const int count = _soundbanks->getCount();
    for (int i = 0; i < count; ++i) {
        OVSoundbank* bank = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(i));
        if (bank->isLoaded())
            loaded->addObject(bank);
    }
    return loaded;
}

OVSoundbank* OVApplication::getSoundBankForIdentifier(KTString* identifier)
{
    // Null is a normal argument here, for instance from a bank without an identifier, and matches
    // nothing.
    if (!identifier)
        return nullptr;
    const int count = _soundbanks->getCount();
    for (int i = 0; i < count; ++i) {
        OVSoundbank* bank = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(i));
        // Banks that aren't loaded are skipped before their identifier is asked for. Among loaded
        // banks with the same identifier, the first in registry order is returned.
        if (bank->isLoaded() && bank->getIdentifier() && bank->getIdentifier()->isEqualTo(identifier))
            return bank;
    }
    return nullptr;
}

OVSoundbank* OVApplication::getSoundBankForPosixPath(KTString* posixPath)
{
    if (!posixPath)
        return nullptr;
    const int count = _soundbanks->getCount();
    for (int i = 0; i < count; ++i) {
        OVSoundbank* bank = static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(i));
        // Unlike the search by identifier, this one also finds banks that are not loaded, as the
        // path is known without opening the file. The comparison is of the path texts.
        if (bank->getSourceFilePosixPath() && bank->getSourceFilePosixPath()->isEqualTo(posixPath))
            return bank;
    }
    return nullptr;
}

bool OVApplication::hasUnloadedSoundbanks()
{
    // An empty registry has no unloaded bank and gives false.
    const int count = _soundbanks->getCount();
    for (int i = 0; i < count; ++i)
        if (!static_cast<OVSoundbank*>(_soundbanks->getObjectAtIndex(i))->isLoaded())
            return true;
    return false;
}

void OVApplication::addSoundbank(OVSoundbank* bank)
{
    if (!bank)
        return;
    // Opening the bank reads its identifier, which the registry compares.
    if (bank->isLoaded() && getSoundBankForIdentifier(bank->getIdentifier()))
        KTLog("Soundbank %s has the same identifier %s as a registered soundbank.", textOf(bank->getSourceFilePosixPath()),
            textOf(bank->getIdentifier()));
    // Must come after the check above, which would otherwise find the new bank itself. A shared
    // identifier is only logged; the bank joins the registry regardless, and updateSoundbanks
    // settles whose archive the pool keeps.
    _soundbanks->addObject(bank);
    _addedSoundbanks->addObject(bank);
    // Called after the registry has changed, here and in setSoundbanks, so that the preferences
    // are brought up to date from the new state.
    _preferences->updateSoundbankPreferences();
}

void OVApplication::setSoundbanks(KTList* list)
{
    // Only a new order of the registered banks: what the list holds besides
    // them is ignored, and none of them is lost.
    KTRef<KTList> previous = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // The copy keeps the banks alive while _soundbanks is emptied, and it is the measure of which
    // objects may come back.
    previous->addObjectsFromList(_soundbanks);
    _soundbanks->removeAllObjects();
    // Counted after the clearing. If the caller passes _soundbanks itself, the count is 0 and the
    // last loop restores the old order.
    const int count = list ? list->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* bank = list->getObjectAtIndex(i);
        // With A, B, C registered, the list C, X, C, A gives C, A: X was never registered, and the
        // second C is a repeat. The loop below then appends B, for C, A, B. Objects are compared
        // by identity, so an equal copy of a bank doesn't count as one.
        if (previous->containsObjectIdenticalTo(bank) && !_soundbanks->containsObjectIdenticalTo(bank))
            _soundbanks->addObject(bank);
    }
    for (int i = 0; i < previous->getCount(); ++i)
        if (!_soundbanks->containsObjectIdenticalTo(previous->getObjectAtIndex(i)))
            _soundbanks->addObject(previous->getObjectAtIndex(i));
    _preferences->updateSoundbankPreferences();
}

void OVApplication::setAddedSoundbanks(KTList* list)
{
    // Without this test, passing the list itself would empty it before it could be copied.
    if (list == _addedSoundbanks)
        return;
    _addedSoundbanks->removeAllObjects();
    if (list)
        _addedSoundbanks->addObjectsFromList(list);
}

bool OVApplication::validateOpenPanelPosixPath(KTString* posixPath)
{
    // With the check switched off any path passes; with it on, only a path that no registered bank
    // has.
    return !_validateOpenPanel || !getSoundBankForPosixPath(posixPath);
}

//==============================================================================
// Phrases from sound files

namespace {

// The melody of one sound file, or nil when it cannot be read or analysed or
// has no detected notes. Retained: the caller owns it.
QVMelody* createMelodyOfSoundFile(KTString* text, KTFilePath* path, QVTimeTrack* timeTrack)
{
    QVMelody* melody = KTNewObject<QVMelody>();
    // An exception is caught here so that one unreadable file does not end the reading of a whole
    // folder.
    KTException* failure = KTCatchException([&] { melody->initFromSoundAtPathWithTimeTrack(text, path, timeTrack); });
    // The failure is tested first, so a melody whose initialisation broke off isn't asked for its
    // notes. A file that was read but has no notes also gives null, without a log entry.
    if (failure || !melody->hasDetectedNotes()) {
        if (failure)
            KTLog("%s: %s", textOf(path->getPosixPath()), textOf(failure->getReason()));
        melody->disposeNotes();
        melody->release();
        return nullptr;
    }
    return melody;
}

// One track per melody, in order, then the frame: time 0 at the bar origin,
// a whole number of beats of play range (rounded at .51), looping.
QVArrangement* createFramedArrangement(KTList* melodies, QVArrangement* arrangement)
{
    // The list must not be empty, as the first melody is used below without a check. Both callers
    // return before this if they have none.
    const int count = melodies->getCount();
    for (int i = 0; i < count; ++i) {
        QVMelody* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        track->setMelody(melody);
        track->setTrackName(melody->getMelodyName());
        // Inserted at its own index, so track i belongs to melody i.
        arrangement->insertTrackAtIndex(track.get(), i);
        // The melody's segments were cut before it had a track: they join
        // the track's play chain now.
        track->addAllWaveSegmentsOfMelody();
    }
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // Read before the bar origin moves, because the shift is measured against the old origin. If
    // time 0 lay at quantum 480, every melody is moved by -480 below.
    const int quanta = timeTrack->getQuantaForTime(0.0, 0);
    timeTrack->setBarOriginTo(0.0);
    for (int i = 0; i < count; ++i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->offsetByQuantaCompensatingTimeTrackOffset(-quanta);

    // The first melody alone decides the length of the play range; the other tracks are not
    // measured.
    QVMelody* first = static_cast<QVMelody*>(melodies->getObjectAtIndex(0));
    QVWaveSegment* segment = first->baseWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    QVTimeTrack* waveTimeTrack = wave ? wave->getTimeTrack() : nullptr;
    // Without a source wave and its time track the range is left as it was, but looping is still
    // switched on.
    if (waveTimeTrack) {
        const double beats = waveTimeTrack->getBeatForSongTime(wave->getDuration());
        // A wave of 7.5 beats gives floor(7.99), which is 7; one of 7.6 beats gives floor(8.09),
        // which is 8. The whole beat is then turned back into a time by the wave's own time track.
        const double end = waveTimeTrack->getSongTimeForBeat(std::floor(beats + 0.49));
        arrangement->setArrangementPlayRange(0.0, end, false);
    }
    arrangement->setArrangementLoopMode(true);
    return arrangement;
}

} // namespace

QVArrangement* OVApplication::createArrangementWithSoundFilePath(KTString* text, KTFilePath* path)
{
    if (!path)
        return nullptr;
    // Tested before the file type, since a folder takes its own way through
    // createArrangementWithFolderPath.
    if (path->isDirectory())
        return createArrangementWithFolderPath(text, path);
    // A stored arrangement is returned as it was read: the framing step with its shift, range and
    // looping is for arrangements made here from sound.
    KTFileType* type = path->getFileType();
    // From a bank, so outside input: decoded under the arrangement's class
    // allow-list, and nothing but an arrangement at its root is a phrase.
    if (type && type->isEqualTo(getArrangementFileType()))
        return QVArrangement::createWithContentsOfFile(path);
    QVArrangement* arrangement = KTNewObject<QVArrangement>();
    // Handed to autorelease at once, so the early return below needs no release. The arrangement
    // has to exist before the melody, which is built on its time track.
    arrangement->autorelease();
    QVMelody* melody = createMelodyOfSoundFile(text, path, arrangement->getTimeTrack());
    if (!melody)
        return nullptr;
    KTList* melodies = KTList::createWithObjects(melody, nullptr);
    // The list holds the melody from here on, and the reference that createMelodyOfSoundFile
    // handed over is given up.
    melody->release();
    return createFramedArrangement(melodies, arrangement);
}

QVArrangement* OVApplication::createArrangementWithFolderPath(KTString* text, KTFilePath* path)
{
    KTList* content = path ? path->getDirectoryContent() : nullptr;
    const int count = content ? content->getCount() : 0;
    // Covers a null path, a folder without a listing and an empty folder alike.
    if (count == 0)
        return nullptr;
    QVArrangement* arrangement = KTNewObject<QVArrangement>();
    arrangement->autorelease();
    KTList* melodies = KTList::createWithObjects(nullptr);
    for (int i = 0; i < count; ++i) {
        KTFilePath* file = KTCast<KTFilePath>(content->getObjectAtIndex(i));
        // Other files in the folder are passed over silently and do not make the whole folder
        // fail.
        if (!file || !KTSoundFile::fileIsSoundfile(file))
            continue;
        // All melodies are built on the one time track of the arrangement. Tracks follow the order
        // of the listing, so the first file that gives a melody also sets the play range.
        if (QVMelody* melody = createMelodyOfSoundFile(text, file, arrangement->getTimeTrack())) {
            melodies->addObject(melody);
            melody->release();
        }
    }
    // Keeps an empty list away from createFramedArrangement, for instance when no sound file in
    // the folder has detected notes.
    if (melodies->getCount() == 0)
        return nullptr;
    return createFramedArrangement(melodies, arrangement);
}
