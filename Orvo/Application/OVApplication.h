// OVApplication: the instrument's application. It gives the instrument its
// identity, registers the instrument's classes after the family's, turns the
// family's start-up steps that the instrument never runs into raises of
// "KTNotImplementedException", sets up the Edit actions, the caches and the
// instrument's appearance (in its colour variant), and owns the registry of sound
// banks (the user's ordered list of OVSoundbanks, restored from the
// preferences at start, with the migration from the older per-index keys),
// registers the archive of every bank that opens with the source-wave pool
// under the bank's identifier, and makes phrases (arrangements) of the sound
// files in those banks for the key mappings and the browser.
//
//     OVApplication* application = KTNewObject<OVStandAloneApplication>();
//     application->createPreferences();                 // the banks of the preferences, registered
//     QVArrangement* phrase = application->createArrangementWithSoundFilePath(nullptr, path);
//
// Two banks may claim the same identifier (a copy, or another vendor's
// mistake). Both stay in the registry, but only the first one that opened is
// registered with the pool under it: the second is logged and never takes
// over the phrases that the other bank's programs name.
//
// Threads: main thread.
#pragma once

#include "Common/UserInterface/Application/QVHarmovaApplication.h"

class KTDocument;
class KTFilePath;
class KTList;
class OVPreferences;
class OVSoundbank;
class QVArrangement;

class OVApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(OVApplication)
public:
    // Without the family's mixer window and transport bar.
    OVApplication();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    KTDictionary* getInfoDictionary() override;
    // "????": files the instrument writes carry no creator.
    KTString* getCreatorTypeString() override;
    // The family's classes, then the instrument's.
    void registerClasses() override;
    // Tool tips, context menus, no panels of the source-wave pool, and the
    // Edit action group with its shortcuts. Runs instead of the family's.
    void awake() override;

    //==============================================================================
    // Family steps the instrument never runs: each raises
    // "KTNotImplementedException".

    void showLaunchPanel() override;
    void loadTransportBar() override;
    void loadAudioPlugIns() override;
    void loadMixer() override;
    void setupMainMenu() override;
    KTDocument* createNewDocument() override;
    void setCurrentHrmvViewController(QVHrmvViewController* controller) override;
    // Nothing here: the instrument never asks for an audio set-up.
    void runAudioDeviceSetupAssistantIfNeeded() override;

    //==============================================================================
    // Caches and appearance

    // 128 s of sound around every play position, cached and preloaded.
    virtual void setupCaches();
    // The instrument's appearance in green, its table and tab heights, and
    // its note drawing ("Orvo").
    virtual void setupAppearance();
    // Makes the colour variant current and drops what was drawn in the old one.
    void updateAppearance();
    // Nil means "green".
    KTString* getAppearanceColorName() const { return _appearanceColorName; }
    void setAppearanceColorName(KTString* name);
    // "org.zephra.Zephra.<colour>".
    static KTString* getAppearanceIdentifierForColorName(KTString* name);

    // An analysis file newer than the instrument reads: the alert names the
    // bank, and the program ends when it is dismissed. Does not return.
    int asksUserToTryOpenFutureQVD(KTFilePath* path) override;

    //==============================================================================
    // Preferences and the bank registry

    // Installs the instrument's preferences, migrates the older per-index
    // keys when "registeredSoundbanks" is missing, fills the registry from
    // the stored list (each bank from its "path") and registers the banks.
    void createPreferences() override;
    void convertOldSoundbankPreferences();
    // The instrument's preferences object, made with the application.
    OVPreferences* getInstrumentPreferences() const { return _preferences; }

    // Registers every loaded bank's archive with the source-wave pool under
    // the bank's identifier; banks that cannot be opened are passed over, and
    // a bank whose identifier another bank's archive holds is logged and not
    // registered.
    void updateSoundbanks();
    // The registry itself, in the user's order.
    KTList* getSoundbanks() const { return _soundbanks; }
    // A new autoreleased list of the loaded banks, in registry order.
    KTList* getRegisterdSoundbanks();
    // The first loaded bank with the identifier; nil when none.
    OVSoundbank* getSoundBankForIdentifier(KTString* identifier);
    OVSoundbank* getSoundBankForArchiveIdentifier(KTString* identifier) { return getSoundBankForIdentifier(identifier); }
    // The first bank, loaded or not, whose POSIX path equals the text.
    OVSoundbank* getSoundBankForPosixPath(KTString* posixPath);
    bool hasUnloadedSoundbanks();
    // Appends the bank to the registry and to the added banks and stores the
    // list. A bank whose identifier a registered bank already has is added
    // all the same, with a log line (see updateSoundbanks).
    void addSoundbank(OVSoundbank* bank);
    // Reorders the registry to the order of the list and stores it; banks of
    // the list that are not registered are ignored, registered banks the
    // list leaves out keep their place behind the others.
    void setSoundbanks(KTList* list);
    KTList* getAddedSoundbanks() const { return _addedSoundbanks; }
    // The folder ZEPHRA_RESOURCES names (made absolute), as the zephra
    // program reads it; nil when the variable is not set.
    static KTFilePath* getEnvironmentResourceFolder();
    // The banks of its "Soundbanks" folder, opened for this run and not
    // stored: each is registered with the source-wave pool under its
    // identifier (the first by name of one identifier), over a registry
    // bank's. Without the variable, none. The window calls it at its start.
    void registerEnvironmentSoundbanks();
    KTList* getEnvironmentSoundbanks() const { return _environmentSoundbanks; }
    void setAddedSoundbanks(KTList* list);

    //==============================================================================
    // The open panel

    // While on, the open panel refuses the files of registered banks.
    void setValidateOpenPanel(bool flag) { _validateOpenPanel = flag; }
    bool validateOpenPanelPosixPath(KTString* posixPath) override;

    //==============================================================================
    // Phrases from sound files

    // A new autoreleased arrangement of the analysed phrase of the sound file
    // (of every sound file, one track each, for a folder); nil when the path
    // is nil or nothing in it can be analysed or has detected notes. The
    // text goes to the melody unchanged; callers pass nil. An arrangement
    // file gives the arrangement it holds (QVArrangement::createWithContentsOfFile);
    // one that cannot be read, or holds anything else, gives nil.
    QVArrangement* createArrangementWithSoundFilePath(KTString* text, KTFilePath* path);
    QVArrangement* createArrangementWithFolderPath(KTString* text, KTFilePath* path);
    QVArrangement* getArrangementForSoundFilePath(KTString* text, KTFilePath* path)
    {
        return createArrangementWithSoundFilePath(text, path);
    }

private:
    KTList* _soundbanks = nullptr;
    KTList* _addedSoundbanks = nullptr;
    KTList* _environmentSoundbanks = nullptr;
    bool _validateOpenPanel = false;
    KTString* _appearanceColorName = nullptr;
    OVPreferences* _preferences = nullptr;

    // The sound banks that ship with the program
public:
    // The banks in the resources' "Soundbanks" folder join the (empty) list
    // of a first start.
    void registerShippedSoundbanks(KTList* entries);
};

KTObject* _KTNew_OVApplication();
