// KTPreferences: loading, announcing, coalesced storing and the file forms of
// the settings store.
#include "KTFoundation/Archives/KTPreferences.h"

#include "KTFoundation/Runtime/KTClassDescription.h"

#include <string>

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformSpecialFolders.h"
#include "Platform/Values/PlatformNumericLocale.h"

#include <cerrno>
#include <string>

KT_IMPLEMENT_CLASS(KTPreferences, KTObject)

namespace {

KTFilePath* gDefaultFilePath = nullptr;
KTPreferences* gDefaultPreferences = nullptr;

enum class FileForm { ascii, xml, binary };

FileForm formOf(KTFilePath* path)
{
    KTString* extension = path ? path->getFileExtension() : nullptr;
    if (extension && extension->isEqualToCString("plist"))
        return FileForm::ascii;
    if (extension && extension->isEqualToCString("xml"))
        return FileForm::xml;
    return FileForm::binary;
}

const char* reasonOf(KTCoder* coder, KTException* failure)
{
    if (KTString* reason = coder->getReasonString())
        return reason->getCString();
    if (failure && failure->getReason())
        return failure->getReason()->getCString();
    return "";
}

// Why a file read whole gave no settings: the reader's reason, else what it
// held instead of a dictionary.
std::string reasonWhyNotSettings(KTCoder* coder, KTException* failure, KTObject* root)
{
    const std::string reason = reasonOf(coder, failure);
    if (!reason.empty())
        return reason;
    KTClassDescription* kind = root ? root->getClassDescription() : nullptr;
    if (kind && kind->getClassname())
        return std::string("the file holds a ") + kind->getClassname()->getCString() + ", not a dictionary of settings";
    return "the file holds no archive of settings";
}

KTNumber* numberOf(KTObject* value)
{
    if (!value)
        return nullptr;
    if (KTNumber* number = KTCast<KTNumber>(value))
        return number;
    if (KTString* text = KTCast<KTString>(value)) {
        if (text->isEqualToCString("YES"))
            return KTNumber::createWithBoolValue(true);
        if (text->isEqualToCString("NO"))
            return KTNumber::createWithBoolValue(false);
        // Stored numbers are written with a point, whatever the user's locale.
        Platform::CNumericLocaleScope cNumbers;
        return KTNumber::createWithDoubleValue(std::strtod(text->getCString(), nullptr));
    }
    return nullptr;
}

}  // namespace

KTString* KTPreferencesDidChangeNotificationFunc() { return KTSTR("KTPreferencesDidChangeNotification"); }
KTString* KTPreferencesNeedsToBeStoredNotificationFunc() { return KTSTR("KTPreferencesNeedsToBeStoredNotification"); }

void KTPreferences::releaseObjects()
{
    if (_dict)
        if (KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter())
            center->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_dict);
    KTReleaseAndClear(_problem);
    KTObject::releaseObjects();
}

//==============================================================================
// The shared store

KTPreferences* KTPreferences::getDefaultPreferences()
{
    if (!gDefaultPreferences && gDefaultFilePath)
        gDefaultPreferences = KTNewObject<KTPreferences>();
    return gDefaultPreferences;
}

void KTPreferences::setDefaultFilePath(KTFilePath* filePath)
{
    KTAssert(filePath);
    KTAssign(gDefaultFilePath, filePath);
}

KTFilePath* KTPreferences::getDefaultFilePath() { return gDefaultFilePath; }
void KTPreferences::setDefaultRegistryPath(KTString*) {}
KTString* KTPreferences::getDefaultRegistryPath() { return nullptr; }
KTFilePath* KTPreferences::getFilePath() { return gDefaultFilePath; }

void KTPreferences::_resetDefaultPreferences()
{
    KTReleaseAndClear(gDefaultPreferences);
    KTReleaseAndClear(gDefaultFilePath);
}

KTFilePath* KTPreferences::createPreferencesFilePath(KTString* applicationTitle, KTDictionary* infoDictionary)
{
    KTAssert(applicationTitle);
    KTObject* configured = infoDictionary ? infoDictionary->getObjectForKey(KTSTR("KTPreferencesNameInfo")) : nullptr;
    KTString* name = configured && configured->getClassDescription() == KTString::getClassDescriptionOfClass()
        ? static_cast<KTString*>(configured)
        : KTString::createWithFormat("%@ Preferences", applicationTitle);
    // Names come from the bundle: no separators, so the file stays in its folder.
    name = KTFilePath::getFilenameForString(name);
    const std::string title = KTSystemTextForString(applicationTitle);
    std::string folder = Platform::getPreferencesDirectory(title);
    // A folder that cannot be made (a file where it belongs) still names the
    // file: the store says why it cannot be kept there.
    if (folder.empty() && !title.empty() && title.find('/') == std::string::npos)
        if (const std::string configuration = Platform::getConfigurationDirectory(); !configuration.empty())
            folder = Platform::joinPath(configuration, title);
    if (folder.empty() || !name || name->getLength() == 0)
        return nullptr;
    KTFilePath* path = KTFilePathForSystemPath(folder)
                           ->getSubpath(name);
    if (path)
        path->setHFSType(KTSTR("PREF"));
    return path;
}

//==============================================================================
// Loading and storing

KTCoder* KTPreferences::getArchiver()
{
    KTCoder* coder;
    switch (formOf(getFilePath())) {
    case FileForm::ascii:
        coder = KTNewObject<KTKeyValueArchiver>();
        static_cast<KTKeyValueArchiver*>(coder)->setDataFormat(KTKeyValueArchiveDataFormatASCII);
        break;
    case FileForm::xml:
        coder = KTNewObject<KTKeyValueArchiver>();
        static_cast<KTKeyValueArchiver*>(coder)->setDataFormat(KTKeyValueArchiveDataFormatXML);
        break;
    default:
        coder = KTNewObject<KTArchiver>();
        break;
    }
    coder->autorelease();
    return coder;
}

KTCoder* KTPreferences::getUnarchiver()
{
    KTCoder* coder;
    if (formOf(getFilePath()) == FileForm::binary)
        coder = KTNewObject<KTUnarchiver>();
    else
        coder = KTNewObject<KTKeyValueUnarchiver>();
    coder->autorelease();
    return coder;
}

bool KTPreferences::keepUnreadableFileAside(KTFilePath* path)
{
    KTString* original = path->getPosixPath();
    for (int attempt = 0; attempt < 100; attempt++) {
        KTString* name = attempt == 0 ? KTString::createWithFormat("%s.backup", original->getCString())
                                      : KTString::createWithFormat("%s.backup %d", original->getCString(), attempt + 1);
        KTFilePath* backup = KTFilePath::createWithPosixPath(name);
        if (backup->isFile() || backup->isDirectory())
            continue;
        // A path object follows the file it moves; the store's own path must
        // keep naming the preferences file.
        if (KTFilePath::createWithPosixPath(original)->moveToPath(backup)) {
            KTLog("The unreadable preferences were kept as %s.", name->getCString());
            return true;
        }
        break;
    }
    KTLog("The unreadable preferences could not be kept aside; they will not be replaced.");
    return false;
}

// Why the file at path cannot be kept, a sentence; empty when it can, or when
// only a missing folder is in the way (the first store says so).
static std::string describeUnkeptPlace(const std::string& path, bool* isReadable)
{
    *isReadable = true;
    const int refusal = Platform::SafeFileWriter::checkTarget(path);
    if (refusal == 0 || refusal == ENOENT)
        return {};
    const std::string home = Platform::getHomeDirectory();
    auto shown = [&](const std::string& place) {
        return home.size() > 1 && place.rfind(home + "/", 0) == 0 ? "~" + place.substr(home.size()) : place;
    };
    const std::string consequence = ", so the settings cannot be kept: changes last only until the program ends.";
    if (refusal == ENOTDIR) {
        *isReadable = false;
        if (const std::string inTheWay = Platform::SafeFileWriter::findFileInTheWay(path); !inTheWay.empty())
            return shown(inTheWay) + " is a file" + consequence;
    }
    if (refusal == EISDIR || refusal == Platform::SafeFileWriter::kNotRegularFile)
        *isReadable = false;
    std::string clause = Platform::SafeFileWriter::describeRefusal(path, refusal);
    for (size_t at; !home.empty() && (at = clause.find(home + "/")) != std::string::npos;)
        clause.replace(at, home.size(), "~");
    return "the preferences file " + shown(path) + " " + clause + consequence;
}

KTString* KTPreferences::getProblem()
{
    if (!_dict)
        _load();
    return _problem;
}

void KTPreferences::_load()
{
    KTDictionary* loaded = nullptr;
    KTFilePath* path = getFilePath();
    // A place that cannot hold the file is said once; a pipe or a device
    // there is never opened.
    bool isReadable = true;
    if (KTString* posixPath = path ? path->getPosixPath() : nullptr) {
        const std::string problem = describeUnkeptPlace(KTSystemTextForString(posixPath), &isReadable);
        if (!problem.empty()) {
            KTLog("%s", problem.c_str());
            KTAssign(_problem, KTStringForSystemText(problem));
            _isStoringRefused = true;
        }
    }
    // A missing file is the first launch: empty settings, nothing to say.
    if (path && isReadable && path->isFile()) {
        // Settings are a few kilobytes: a file far larger is no settings file
        // of this program, and is neither read nor written over.
        KTString* unreadable = nullptr;
        KTData* data = KTData::createWithContentsOfFile(path, kMostPreferencesFileBytes, &unreadable, "a settings file");
        if (!data && path->getFileSize64() > kMostPreferencesFileBytes) {
            KTLog("Cannot read preferences: the file %s.", KTSystemTextForString(unreadable).c_str());
            _isStoringRefused = true;
        } else if (data && data->getLength() > 0) {
            KTCoder* unarchiver = getUnarchiver();
            KTObject* root = nullptr;
            // The file may be damaged or foreign: whatever the reader raises
            // means only that the settings cannot be read.
            KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
            if (KTDictionary* dictionary = KTCast<KTDictionary>(root)) {
                loaded = dictionary;
            } else {
                KTLog("Preferences could not be decoded: %s", reasonWhyNotSettings(unarchiver, failure, root).c_str());
                _isStoringRefused = !keepUnreadableFileAside(path);
            }
        } else if (data) {
            // Read whole and empty: nothing in it can be decoded.
            KTLog("Cannot read preferences.");
            _isStoringRefused = !keepUnreadableFileAside(path);
        } else {
            // A passing failure (no descriptors left, an interrupted or failed
            // read) says nothing about the file: it stays as it is, and this
            // run neither moves nor writes over it.
            KTLog("Cannot read preferences.");
            _isStoringRefused = true;
        }
    }
    // A copy, so that the settings never share objects with a parse cache.
    KTAssign(_dict, loaded ? KTDictionary::createWithDictionary(loaded) : KTDictionary::create());

    KTAssert(KTNotificationCenter::getDefaultCenter());
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTPreferencesNeedsToBeStoredNotificationFunc(), this);
}

void KTPreferences::_store()
{
    KTFilePath* path = getFilePath();
    if (!_dict || !path)
        return;
    if (_isStoringRefused) {
        // A place said to be unfit when the file was loaded is not said again.
        if (!_problem)
            KTLog("Cannot write preferences.");
        return;
    }
    KTCoder* archiver = getArchiver();
    KTData* data = nullptr;
    KTException* failure = KTCatchException([&] { data = archiver->getDataForRootObject(_dict); });
    if (!data) {
        KTExitOnError("Preferences cannot be encoded: %s", reasonOf(archiver, failure));
        return;
    }
    if (!data->writeToFile(path, true))
        KTLog("Cannot write preferences.");
}

void KTPreferences::storeNow() { _store(); }

void KTPreferences::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(KTPreferencesNeedsToBeStoredNotificationFunc()))
        _store();
}

//==============================================================================
// Reading

KTObject* KTPreferences::getObjectForKey(KTString* key)
{
    KTAssert(key);
    if (!_dict)
        _load();
    return _dict->getObjectForKey(key);
}

KTObject* KTPreferences::getValueForKey(KTString* key) { return getObjectForKey(key); }
// The file is the user's: a value of another class under the key is no string.
KTString* KTPreferences::getStringValueForKey(KTString* key) { return KTCast<KTString>(getObjectForKey(key)); }

bool KTPreferences::getBoolValueForKey(KTString* key)
{
    KTNumber* number = numberOf(getObjectForKey(key));
    return number && number->getBoolValue();
}

int32_t KTPreferences::getIntValueForKey(KTString* key)
{
    KTNumber* number = numberOf(getObjectForKey(key));
    return number ? number->getIntValue() : 0;
}

float KTPreferences::getFloatValueForKey(KTString* key)
{
    KTNumber* number = numberOf(getObjectForKey(key));
    return number ? number->getFloatValue() : 0.0f;
}

double KTPreferences::getDoubleValueForKey(KTString* key)
{
    KTNumber* number = numberOf(getObjectForKey(key));
    return number ? number->getDoubleValue() : 0.0;
}

//==============================================================================
// Changing

void KTPreferences::setObjectForKey(KTObject* object, KTString* key)
{
    KTAssert(key);
    if (!_dict)
        _load();
    if (object)
        _dict->setObjectForKey(object, key);
    else if (_dict->containsKey(key))
        _dict->removeObjectForKey(key);

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    KTDictionary* userInfo = KTDictionary::create();
    userInfo->setObjectForKey(key, KTSTR("key"));
    center->postNotification(KTPreferencesDidChangeNotificationFunc(), this, userInfo, KTPostWhenIdle, 0);
    center->postNotification(KTPreferencesNeedsToBeStoredNotificationFunc(), this, nullptr, KTPostWhenIdle,
        KTNotificationCoalescingOnName);
}

void KTPreferences::setValueForKey(KTObject* value, KTString* key) { setObjectForKey(value, key); }

void KTPreferences::setObjectForKeyIfNeeded(KTObject* object, KTString* key)
{
    KTObject* stored = getObjectForKey(key);
    if (!stored && !object)
        return;
    if (stored && object && stored->getClassDescription() == object->getClassDescription() && stored->isEqualTo(object))
        return;
    setObjectForKey(object, key);
}
