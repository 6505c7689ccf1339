// The family's sound-library registry: libraries, their identity from the
// archive, their storage in the preferences and their archives in the pool.
#include "Common/Model/Soundbanks/QVSoundbank.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>
#include <string>

// Keeps the sound libraries in one file-level list beside a flag saying that the list should be
// written to the preferences again. A library first reads its identity and path from its archive,
// is then appended to the list, and has its archive opened and handed to the source-wave pool
// under its identifier. Setup has to come before registration, because registration does nothing
// without a path and an identifier. Writing stores the whole list as one value, and loading
// rebuilds it and registers each accepted library's archive again. The vendor classes change only
// titles, web addresses and the file type.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVSoundbank, KTObject, &QVSoundbank::setUpClassDescription)
KT_IMPLEMENT_CLASS(QVBrevantSoundbank, QVSoundbank)
KT_IMPLEMENT_CLASS(QVDunmarrowSoundbank, QVSoundbank)

KT_IMPLEMENT_METHOD_TABLE(QVSoundbank, KTObject,
    KT_GETTER(QVSoundbank, "getTitle", "KTString *", getTitle),
    KT_GETTER(QVSoundbank, "getFilePath", "KTFilePath *", getFilePath),
    KT_GETTER(QVSoundbank, "getIdentifier", "KTString *", getIdentifier),
    KT_GETTER(QVSoundbank, "getVendorTitle", "KTString *", getVendorTitle),
    KT_GETTER(QVSoundbank, "getHelpText", "KTString *", getHelpText),
    KT_GETTER(QVSoundbank, "getStatusDescription", "KTString *", getStatusDescription))

namespace {

// Null until registryList() is first called, and again after a reset, so code that needs the list
// goes through that function.
KTList* registry = nullptr;
// Raised by adding, removing and setting up a library; lowered by loading stored libraries, by
// writing and by a reset.
bool registryHasChanges = false;

KTList* registryList()
{
    if (!registry)
        registry = KTNewObject<KTList>();
    return registry;
}

KTString* preferencesKey() { return KTSTR("QVSoundbankPreferences"); }

// Shared reader for the main and the language's Info.plist. Each step that fails gives null, so
// callers need only one test.
KTDictionary* readInfoDictionary(KTFilePath* archivePath, KTString* memberPath)
{
    if (!archivePath || !archivePath->isFile())
        return nullptr;
    KTFileArchive* archive = KTFileArchive::createForReadingAtPath(archivePath);
    if (!archive)
        return nullptr;
    KTFilePath* member = archive->getFilePathWithPosixPath(memberPath);
    KTDictionary* dictionary = member && member->isFile() ? KTDictionary::createWithXMLFilePath(member) : nullptr;
    // The dictionary is read before the archive closes, since the member lies inside it. A missing
    // member also passes through here, so an opened archive does not stay open.
    archive->close();
    return dictionary;
}

// The language numbers of the maker's product pages.
int languageNumber(KTString* language)
{
    // The position is the number: "English" is 0, "German" 1, "Swedish" 6. Inserting or reordering
    // names would change the numbers sent in product addresses.
    static const char* const languages[] = {"English", "German", "French", "Spanish", "Japanese", "Italian", "Swedish"};
    for (int i = 0; language && i < int(std::size(languages)); ++i)
        if (language->isEqualToCString(languages[i]))
            return i;
    // A null or unlisted language shares 0 with English.
    return 0;
}

// A URL only when it is one of the web (the addresses are made here, but a
// pattern must never turn into a file or script address).
KTURL* webURL(KTString* address)
{
    KTURL* url = KTURL::createWithStringValue(address);
    KTString* protocol = url ? url->getProtocol() : nullptr;
    // An address that yields no URL leaves the protocol null and is refused here as well, so
    // callers get either a web URL or null.
    if (!protocol || !(protocol->isEqualToCString("https") || protocol->isEqualToCString("http")))
        return nullptr;
    return url;
}

} // namespace

// Works on bytes, not characters, so one character can become several escapes: "é" is C3 A9 in
// UTF-8 and becomes "%C3%A9". Null stays null, and empty text gives an empty string.
KTString* QVPercentEncodedURLComponent(KTString* text)
{
    if (!text)
        return nullptr;
    KTData* utf8 = text->getLength() > 0 ? text->getDataWithEncoding(KTStringEncodingUTF8) : nullptr;
    std::string encoded;
    const int length = utf8 ? int(utf8->getLength()) : 0;
    // Unsigned bytes keep c >> 4 within 0 to 15. As a signed char, a byte such as C3 could be
    // negative and index outside the hex digits.
    const auto* bytes = length > 0 ? reinterpret_cast<const unsigned char*>(utf8->getBytes()) : nullptr;
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
        // first; it is then written as "%00".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c != 0 && std::strchr("-._~", c))) {
            encoded += char(c);
        } else {
            // The high half of the byte comes first: "/" is 2F and becomes "%2F". The percent sign
            // is itself escaped, as "%25".
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return KTString::createWithCString(encoded.c_str());
}

void QVSoundbank::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVSoundbank, _filePath, "KTFilePath", false);
    KT_RELATIONSHIP_MEMBER(d, QVSoundbank, _infoDictionary, "KTDictionary", false);
}

void QVSoundbank::initObject()
{
    KTObject::initObject();
    // An empty dictionary from the start lets getIdentifier() and getTitle() look up keys before
    // setup, when they find nothing. The file path stays null until setup succeeds.
    _infoDictionary = KTNewObject<KTDictionary>();
}

void QVSoundbank::releaseObjects()
{
    KTReleaseAndClear(_filePath);
    KTReleaseAndClear(_infoDictionary);
    KTObject::releaseObjects();
}

//==============================================================================
// The registry

KTList* QVSoundbank::getSoundbanks() { return registryList(); }

// Lowering the flag makes the next writeSoundbanksToPreferencesIfHavingChanges() do nothing.
void QVSoundbank::setHasChanges(bool flag) { registryHasChanges = flag; }

bool QVSoundbank::hasChanges() { return registryHasChanges; }

void QVSoundbank::addSoundbank(QVSoundbank* library)
{
    if (!library)
        return;
    registryList()->addObject(library);
    registryHasChanges = true;
    // Needs the path and identifier from an earlier setup. Without them the library is still
    // listed, but its archive is not registered.
    library->_registerFileArchive();
}

void QVSoundbank::removeSoundbank(QVSoundbank* library)
{
    if (registryList()->containsObjectIdenticalTo(library))
        registryList()->removeObjectIdenticalTo(library);
    registryHasChanges = true;
}

QVSoundbank* QVSoundbank::getSoundbankWithIdentifier(KTString* identifier)
{
    if (!identifier)
        return nullptr;
    KTList* list = registryList();
    for (int i = 0; i < list->getCount(); ++i) {
        QVSoundbank* library = static_cast<QVSoundbank*>(list->getObjectAtIndex(i));
        // A library without a text identifier is passed over, so it cannot be found this way.
        if (KTString* own = library->getIdentifier(); own && own->isEqualTo(identifier))
            return library;
    }
    return nullptr;
}

// Matches by identifier rather than path, so a copy of an archive in another folder still leads to
// the registered library.
QVSoundbank* QVSoundbank::getSoundbankForArchiveAtFilePath(KTFilePath* path)
{
    KTDictionary* info = getInfoDictionaryForArchiveAtFilePath(path);
    KTString* identifier = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("identifier"))) : nullptr;
    return identifier ? getSoundbankWithIdentifier(identifier) : nullptr;
}

KTDictionary* QVSoundbank::getInfoDictionaryForArchiveAtFilePath(KTFilePath* path)
{
    return readInfoDictionary(path, KTSTR("/Info.plist"));
}

KTDictionary* QVSoundbank::getLocalizedInfoDictionaryForArchiveAtFilePath(KTFilePath* path)
{
    KTString* language = KTLocale::getUserLanguage();
    if (!language)
        return nullptr;
    // For "German" the member is "/German.lproj/Info.plist".
    return readInfoDictionary(path, KTString::createWithFormat("/%@.lproj/Info.plist", language));
}

void QVSoundbank::initSoundbanksFromPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTData* data = preferences ? KTCast<KTData>(preferences->getObjectForKey(preferencesKey())) : nullptr;
    // With no stored data, or a value of another kind, the list and the changed flag stay as they
    // were.
    if (!data)
        return;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    KTObject* root = nullptr;
    // Damaged data can throw while being decoded. The exception ends here with root still null, so
    // the count is 0 and no library is added.
    KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
    KTList* libraries = KTCast<KTList>(root);
    registryHasChanges = false;
    const int count = libraries ? libraries->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        // The preferences file is outside input: only libraries whose two
        // members are of their kinds are taken.
        QVSoundbank* library = KTCast<QVSoundbank>(libraries->getObjectAtIndex(i));
        // The declared member types prove nothing about decoded objects, so their kinds are
        // checked at run time. The dictionary is required, but the path may be null. A rejected
        // entry is skipped and the rest still load.
        if (!library || !KTCast<KTDictionary>(library->_infoDictionary)
            || (library->_filePath && !KTCast<KTFilePath>(library->_filePath)))
            continue;
        // Appends directly instead of through addSoundbank(), which would raise the changed flag
        // for libraries that came from the preferences.
        registryList()->addObject(library);
        library->_registerFileArchive();
    }
}

void QVSoundbank::writeSoundbanksToPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    // The list replaces the stored value as a whole, so a removed library disappears from the
    // preferences with this write.
    if (KTData* data = archiver->getDataForRootObject(registryList()))
        preferences->setObjectForKey(data, preferencesKey());
    registryHasChanges = false;
}

void QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges()
{
    if (registryHasChanges)
        writeSoundbanksToPreferences();
}

KTFileType* QVSoundbank::getFileType()
{
    // Built on the first call and kept; the title therefore stays in the language found at that
    // moment.
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTLocale::getUserLocalizedCString("Harmova Soundbank", "Soundbank"));
        t->setIdentifier(KTSTR("com.brevantsoftware.harmova.soundbank"));
        t->addExtension(KTSTR("hvs"));
        t->addHFSType(KTSTR("HVSB"));
        return t;
    }();
    return type;
}

void QVSoundbank::_resetRegistryForTesting()
{
    // Only the list goes; archives already registered with the pool are not touched.
    KTReleaseAndClear(registry);
    registryHasChanges = false;
}

//==============================================================================
// A library

void QVSoundbank::setupWithArchiveAtPath(KTFilePath* path)
{
    KTDictionary* info = getInfoDictionaryForArchiveAtFilePath(path);
    // Leaves before anything is changed, so a failed setup keeps the earlier dictionary, path and
    // flag.
    if (!info)
        return;
    _infoDictionary->takeValuesFrom(info);
    // The main values go in first and the language's are merged into them, so a partial
    // translation still leaves a complete description.
    if (KTDictionary* localized = getLocalizedInfoDictionaryForArchiveAtFilePath(path))
        _infoDictionary->mergeDictionary(localized);
    // Stored only after a successful read. updateFromFilePathIfNeeded() compares against this
    // path, so one that failed is tried again on the next call.
    KTAssign(_filePath, path);
    registryHasChanges = true;
}

void QVSoundbank::updateFromFilePathIfNeeded(KTFilePath* path)
{
    if (!path || (_filePath && _filePath->isEqualTo(path)))
        return;
    setupWithArchiveAtPath(path);
    // Follows setup because it reads the path and identifier stored there. If setup found no
    // Info.plist, it works with the previous ones.
    _registerFileArchive();
}

KTString* QVSoundbank::getVendorTitle() { return KTSTR("Unknown"); }

KTString* QVSoundbank::getHelpText() { return nullptr; }

KTString* QVSoundbank::getStatusDescription()
{
    // Looks at the disk on each call, so the answer follows a file that is moved or restored. It
    // tests only that the file exists, not that it opens as an archive.
    if (!_filePath || !_filePath->isFile())
        return KTLocale::getUserLocalizedCString("not found", "Soundbank");
    return KTLocale::getUserLocalizedCString("OK", "Soundbank");
}

KTURL* QVSoundbank::getWebSiteURL() { return nullptr; }

KTURL* QVSoundbank::getProductWebSiteURL() { return nullptr; }

// The dictionary comes from the archive, so a value that is not text is treated like a missing
// one.
KTString* QVSoundbank::getIdentifier() { return KTCast<KTString>(_infoDictionary->getObjectForKey(KTSTR("identifier"))); }

KTString* QVSoundbank::getTitle() { return KTCast<KTString>(_infoDictionary->getObjectForKey(KTSTR("title"))); }

void QVSoundbank::_registerFileArchive()
{
    KTString* identifier = getIdentifier();
    if (!_filePath || !_filePath->isFile() || !identifier)
        return;
    // Exactly this identifier: a library must never bind the archive of
    // another library whose identifier merely ends alike.
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // The first archive registered under an identifier keeps it. Asking before opening also avoids
    // opening a file that would not be used.
    if (pool->getFileArchiveRegisteredUnderIdentifier(identifier))
        return;
    KTFileArchive* archive = KTFileArchive::createForReadingAtPath(_filePath);
    if (!archive)
        return;
    pool->registerFileArchiveWithIdentifier(archive, identifier);
    // Posted after registration, so an observer can already get the archive from the pool. The
    // early returns above post nothing.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVSoundbankRegisteredArchiveNotification"), this);
}

//==============================================================================
// The vendors

KTString* QVBrevantSoundbank::getVendorTitle() { return KTSTR("Brevant Software"); }

KTURL* QVBrevantSoundbank::getProductWebSiteURL()
{
    KTString* identifier = getIdentifier();
    if (!identifier)
        return nullptr;
    KTList* parts = identifier->getComponentsSeparatedByString(KTSTR("."));
    // An identifier "a.b.strings" gives "strings"; one without a dot is used whole.
    KTString* product = parts && parts->getCount() > 0 ? KTCast<KTString>(parts->getLastObject()) : identifier;
    // The product is encoded before it enters the pattern, so its characters cannot add path or
    // query parts: "a/b" becomes "a%2Fb". With "strings" and German, the address ends in
    // "strings/?lang=1".
    return webURL(KTString::createWithFormat("https://www.brevantsoftware.com/products/%@/?lang=%d",
        QVPercentEncodedURLComponent(product), languageNumber(KTLocale::getUserLanguage())));
}

KTString* QVDunmarrowSoundbank::getVendorTitle() { return KTSTR("Dunmarrow"); }

KTURL* QVDunmarrowSoundbank::getWebSiteURL() { return webURL(KTSTR("https://www.dunmarrow.com/")); }

// Static, so it hides the base function instead of overriding it: the class named in the call
// decides which type is returned, not the library object.
KTFileType* QVDunmarrowSoundbank::getFileType()
{
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTSTR("Zephra Soundbank"));
        t->setIdentifier(KTSTR("org.zephra.soundbank"));
        t->addExtension(KTSTR("zephra"));
        return t;
    }();
    return type;
}
