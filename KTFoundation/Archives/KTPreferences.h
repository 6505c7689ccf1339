// KTPreferences: the application's one store of user settings, a dictionary
// read from the preferences file on first use and written back to it when the
// application is next idle, once for any burst of changes.
//
//     KTPreferences::setDefaultFilePath(path);      // at launch
//     KTPreferences* prefs = KTPreferences::getDefaultPreferences();
//     prefs->setObjectForKey(KTSTR("Built-in Output"), KTSTR("KTDefaultAudioDeviceName"));
//     bool logging = prefs->getBoolValueForKey(KTSTR("KTLoggingEnabled"));
//
// The file's form follows its extension: "plist" an ASCII and "xml" an XML
// key-value archive, anything else a binary object archive; the root object is
// always the settings dictionary. A file that cannot be read or decoded is
// logged, moved aside and replaced by empty settings. A place where the file
// cannot be kept (a named pipe or a device at its path, behind a link too; a
// file where its folder belongs; a read-only file or folder) is never read as
// a missing file nor written over: it is said in one log line (getProblem),
// and the settings live in memory until the program ends. So is a file of
// more than kMostPreferencesFileBytes.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTCoder;
class KTFilePath;

class KTPreferences : public KTObject {
    KT_DECLARE_CLASS(KTPreferences)
public:
    // A settings file larger than this is not read (nor written over).
    static constexpr int64_t kMostPreferencesFileBytes = int64_t(16) << 20;

    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    // Key-value coding on the instance reads and writes settings.
    void setValueForKey(KTObject* value, KTString* key) override;
    KTObject* getValueForKey(KTString* key) override;

    //==============================================================================
    // The shared store

    // Nil while no file path is set; made on the first call, without loading.
    static KTPreferences* getDefaultPreferences();
    static void setDefaultFilePath(KTFilePath* filePath);
    static KTFilePath* getDefaultFilePath();
    // Registry paths belong to another platform: ignored here, always nil.
    static void setDefaultRegistryPath(KTString* path);
    static KTString* getDefaultRegistryPath();
    // The preferences file of an application: in the user's preferences
    // folder, named by the info dictionary's "KTPreferencesNameInfo" or
    // "<title> Preferences", HFS type "PREF".
    static KTFilePath* createPreferencesFilePath(KTString* applicationTitle, KTDictionary* infoDictionary);
    // Lets tests start again from no shared store.
    static void _resetDefaultPreferences();

    KTFilePath* getFilePath();

    //==============================================================================
    // Reading; each loads the file first when needed. A nil key is refused.

    KTObject* getObjectForKey(KTString* key);
    KTString* getStringValueForKey(KTString* key);
    // Numbers convert; strings read as "YES"/"NO" or their number; anything
    // else, or no value, answers NO or 0.
    bool getBoolValueForKey(KTString* key);
    int32_t getIntValueForKey(KTString* key);
    float getFloatValueForKey(KTString* key);
    double getDoubleValueForKey(KTString* key);
    // The settings; nil before the first load.
    KTDictionary* getDictionary() { return _dict; }
    // Why the settings cannot be kept, one sentence begun in lower case
    // ("~/.config is a file, so the settings cannot be kept: ..."); nil when
    // they can. Loads the file first when needed.
    KTString* getProblem();

    //==============================================================================
    // Changing; every change is announced when the application is next idle,
    // and one store follows any number of changes.

    void setObjectForKey(KTObject* object, KTString* key);
    // Only when the value differs (another class, or not equal).
    void setObjectForKeyIfNeeded(KTObject* object, KTString* key);
    void storeNow();

    //==============================================================================
    // Steps

    void _load();
    void _store();
    // Autoreleased coders for the file's form.
    KTCoder* getArchiver();
    KTCoder* getUnarchiver();

private:
    // Moves an unreadable file out of the way so that the next store cannot
    // destroy what is in it; false when it stays where it is.
    bool keepUnreadableFileAside(KTFilePath* path);

    KTDictionary* _dict = nullptr;
    // An unreadable file that could not be moved aside is never written over.
    bool _isStoringRefused = false;
    // Said once when loading: the place cannot hold the file at all.
    KTString* _problem = nullptr;
};

KTString* KTPreferencesDidChangeNotificationFunc();
KTString* KTPreferencesNeedsToBeStoredNotificationFunc();

KTObject* _KTNew_KTPreferences();
