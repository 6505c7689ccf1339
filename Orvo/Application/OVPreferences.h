// OVPreferences: the instrument's preferences, the family's narrowed to what
// the stand-alone instrument needs: the list of registered sound banks in the
// preferences file ("registeredSoundbanks", one {"identifier", "path"}
// dictionary per bank in the application's order) and the per-index keys of
// the older form of that list ("OVSoundbankPath%i"), from which the
// application migrates at start.
//
//     OVPreferences* preferences = application->getInstrumentPreferences();
//     application->addSoundbank(bank);              // rewrites the list and stores it at once
//     preferences->getFilePathForSoundbankAtIndex(3);
//
// The instrument shows one preference pane: "Hardware", the audio devices.
//
// Threads: main thread.
#pragma once

#include "Common/UserInterface/Application/QVPreferences.h"

class KTFilePath;

class OVPreferences : public QVPreferences {
    KT_DECLARE_CLASS(OVPreferences)
public:
    // The instrument keeps no sound-file caches of its own: nothing to do.
    void updateCacheDuration() override {}
    // Only "Hardware" (the audio devices), labels 120 wide.
    void installPreferenceControllers() override;

    // "OVSoundbankPath%i" with the index.
    static KTString* getSoundbankKeyForIndex(int index);
    // Stores the path's POSIX text under the index's key (removes it for nil).
    void setFilePathForSoundbankAtIndex(KTFilePath* path, int index);
    // Nil when nothing is stored under the index's key.
    KTFilePath* getFilePathForSoundbankAtIndex(int index);
    // Rewrites "registeredSoundbanks" in place from the application's banks
    // (OVApplication::getSoundbanks) and stores the preferences at once.
    void updateSoundbankPreferences();

    // The panel's audition-gain index ("auditionGainPopupKey"): a stored
    // number, or a text read as an integer; 3 (0 dB) when nothing is stored.
    static int getAuditionGainIndex();
    static void setAuditionGainIndex(int index);
};

KTObject* _KTNew_OVPreferences();
