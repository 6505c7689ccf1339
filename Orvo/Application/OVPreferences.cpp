// The instrument's preferences: the stored list of sound banks.
#include "Orvo/Application/OVPreferences.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

// Reads and writes the default preferences store on each call and keeps no copy of its own. Bank
// paths exist there in two forms: one key per index, and one list rebuilt from the application's
// registry. The list is only written here, from registry to store, and its rewrite ends with an
// explicit store; the other setters just set their value.
KT_IMPLEMENT_CLASS(OVPreferences, QVPreferences)

void OVPreferences::installPreferenceControllers()
{
    KTPreferencesPanel* panel = KTPreferencesPanel::getDefaultPreferencesController();
    // The reference taken over here is dropped on return, so the pane lives on only through one
    // the panel holds.
    KTRef<KTAudioDevicePrefCtrl> hardware = KTRef<KTAudioDevicePrefCtrl>::adopt(KTNewObject<KTAudioDevicePrefCtrl>());
    panel->addPreferenceController(KTLocale::getUserLocalizedCString("Hardware", "Preferences"), hardware.get());
    panel->setLabelWidth(120);
    updateCacheDuration();
}

KTString* OVPreferences::getSoundbankKeyForIndex(int index)
{
    // Index 3 gives "OVSoundbankPath3". Changing the format would leave paths already stored out
    // of reach.
    return KTString::createWithFormat("OVSoundbankPath%i", index);
}

void OVPreferences::setFilePathForSoundbankAtIndex(KTFilePath* path, int index)
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(path ? path->getPosixPath() : nullptr, getSoundbankKeyForIndex(index));
}

KTFilePath* OVPreferences::getFilePathForSoundbankAtIndex(int index)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // A value that is not a string casts to null and so counts as no path.
    KTString* posixPath = preferences ? KTCast<KTString>(preferences->getObjectForKey(getSoundbankKeyForIndex(index))) : nullptr;
    return posixPath ? KTFilePath::createWithPosixPath(posixPath) : nullptr;
}

void OVPreferences::updateSoundbankPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    KTString* key = KTSTR("registeredSoundbanks");
    // The preferences file is outside input: a value of another kind under
    // the key is replaced rather than trusted to be a list.
    KTList* stored = KTCast<KTList>(preferences->getObjectForKey(key));
    if (!stored) {
        stored = KTList::createWithObjects(nullptr);
        preferences->setObjectForKey(stored, key);
    }
    // Clearing comes before the registry is looked up, so with no OVApplication running an empty
    // list is stored. The entries below go into the same list object that sits under the key.
    stored->removeAllObjects();
    OVApplication* application = KTCast<OVApplication>(KTApplication::getApplication());
    KTList* banks = application ? application->getSoundbanks() : nullptr;
    const int count = banks ? banks->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        OVSoundbank* bank = static_cast<OVSoundbank*>(banks->getObjectAtIndex(i));
        KTDictionary* entry = KTDictionary::create();
        // A bank lacking either value still gets its entry, so entry i always matches bank i of
        // the registry.
        if (bank->getIdentifier())
            entry->setObjectForKey(bank->getIdentifier(), KTSTR("identifier"));
        if (bank->getSourceFilePosixPath())
            entry->setObjectForKey(bank->getSourceFilePosixPath(), KTSTR("path"));
        stored->addObject(entry);
    }
    preferences->storeNow();
}

int OVPreferences::getAuditionGainIndex()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTObject* stored = preferences ? preferences->getObjectForKey(KTSTR("auditionGainPopupKey")) : nullptr;
    // A stored 0 is returned as 0, and the text "5" as 5. Values of other kinds fall through to 3.
    // No range is checked, so callers must bound the index.
    if (auto* number = KTCast<KTNumber>(stored))
        return number->getIntValue();
    if (auto* text = KTCast<KTString>(stored))
        return text->getIntValue();
    return 3;
}

void OVPreferences::setAuditionGainIndex(int index)
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithIntValue(index), KTSTR("auditionGainPopupKey"));
}
