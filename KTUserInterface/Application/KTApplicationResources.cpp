// Where the application finds its own files and what it says about itself.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "Platform/Files/PlatformSpecialFolders.h"

// Process-wide, main thread only. The archive decision is made once: a
// "Resources.rrr" that appears later changes nothing.
static int gResourceArchiveState = -1;
// Set only while gResourceArchiveState is 1. The state is -1 before the first lookup and 0 once
// the plain folder has been settled on.
static KTFileArchive* gResourceArchive = nullptr;
// Filled by the first search by name and kept, so files added to the resource folders or a change
// of language afterwards go unnoticed until _KTApplicationResetResourceState().
static KTList* gResourceSearchList = nullptr;

std::string KTApplicationUTF8(KTString* string) { return KTDisplayTextForString(string); }

void _KTApplicationResetResourceState()
{
    // All three go together: the search list can hold paths that lead into the archive, so keeping
    // it would mix entries of the old decision with the new one.
    gResourceArchiveState = -1;
    KTReleaseAndClear(gResourceArchive);
    KTReleaseAndClear(gResourceSearchList);
}

//==============================================================================
// Information

KTDictionary* KTApplication::getInfoDictionary()
{
    // The null returned here is an accepted answer: infoString() passes it on, and the title and
    // version fall back to their defaults.
    KTLog("KTApplication::getInfoDictionary() should be implemented by a concrete subclass");
    return nullptr;
}

static KTString* infoString(KTApplication* application, const char* key)
{
    KTDictionary* info = application->getInfoDictionary();
    return info ? KTCast<KTString>(info->getObjectForKey(KTString::createWithCString(key))) : nullptr;
}

KTString* KTApplication::getTitle()
{
    KTString* title = infoString(this, "KTTitleInfo");
    // An empty title is replaced as well as a missing one, whereas getVersionInfo() replaces only
    // a missing version and returns an empty one as it stands.
    return title && title->getLength() > 0 ? title : KTSTR("Application");
}

KTString* KTApplication::getVersionInfo()
{
    KTString* version = infoString(this, "KTVersionInfo");
    return version ? version : KTSTR("1");
}

KTString* KTApplication::getCreatorTypeString()
{
    KTLog("KTApplication::getCreatorTypeString() should be implemented by concrete subclasses.");
    return KTSTR("APPL");
}

KTList* KTApplication::getReadableFileTypes() { return KTList::createWithObjects(nullptr); }

// The new object is returned with the reference it was created with. The callers keep it in a
// function static and never release it, so each shared type lives as long as the process.
static KTFileType* makeSharedFileType(const char* title, const char* identifier, const char* hfsType, const char* extension1,
    const char* extension2)
{
    KTFileType* type = KTNewObject<KTFileType>();
    // The title is localized once, when the type is made. A later change of the user's language
    // does not alter it.
    type->setTitle(KTLocale::getUserLocalizedCString(title, "Application"));
    type->setIdentifier(KTString::createWithCString(identifier));
    type->addExtension(KTString::createWithCString(extension1));
    if (extension2)
        type->addExtension(KTString::createWithCString(extension2));
    type->addHFSType(KTString::createWithCString(hfsType));
    return type;
}

KTFileType* KTApplication::getXmlFileType()
{
    // Built on the first call; every later call returns the same object, so a change made to it is
    // seen by all users of the type.
    static KTFileType* type = makeSharedFileType("XML", "global.sgml.xml", "XML ", "xml", nullptr);
    return type;
}

KTFileType* KTApplication::getHtmlFileType()
{
    static KTFileType* type = makeSharedFileType("HTML", "global.sgml.html", "HTML", "html", "htm");
    return type;
}

KTFileType* KTApplication::getTextFileType()
{
    static KTFileType* type = makeSharedFileType("Text", "global.text", "TEXT", "txt", nullptr);
    return type;
}

//==============================================================================
// Locations

KTFilePath* KTApplication::getApplicationFilePath()
{
    const std::string executable = Platform::getExecutablePath();
    // Without the executable's path no resource can be located, so the user is told and the
    // application exits. The null return covers the case that KTExit() comes back, and the callers
    // here check for it.
    if (executable.empty()) {
        runAlertPanel(getTitle(),
            KTLocale::getUserLocalizedCString("Cannot launch the application. Maybe the harddirve's name or a name of the folders in "
                                              "which the application is installed contains a slash '/'. If so, remove the slash and try again.",
                "Application"),
            nullptr, nullptr, nullptr);
        KTLog("No main bundle");
        KTExit();
        return nullptr;
    }
    return KTFilePathForSystemPath(executable);
}

KTFilePath* KTApplication::getApplicationDirectory()
{
    // Goes up two levels, past the folder that holds the executable: "/opt/Demo/bin/demo" gives
    // "/opt/Demo", and getResourceFilePath() then looks in "/opt/Demo/Resources".
    KTFilePath* executable = getApplicationFilePath();
    KTFilePath* folder = executable ? executable->getDirectory() : nullptr;
    return folder ? folder->getDirectory() : nullptr;
}

KTFilePath* KTApplication::getResourceFilePath()
{
    KTFilePath* contents = getApplicationDirectory();
    KTFilePath* folder = contents ? contents->getSubpath(KTSTR("Resources")) : nullptr;
    if (!folder)
        return nullptr;
    if (gResourceArchiveState == -1) {
        // Settled on the folder before the archive is tried, so a missing or damaged archive is
        // not opened again on each call. Only a successful open raises the state to 1.
        gResourceArchiveState = 0;
        KTFilePath* archivePath = folder->getSubpath(KTSTR("Resources.rrr"));
        if (archivePath && archivePath->isFile()) {
            KTFileArchive* archive = KTNewObject<KTFileArchive>();
            // A damaged archive is no error: the folder serves instead.
            if (KTCatchException([&] { archive->initForReadingAtPath(archivePath); })) {
                archive->release();
            } else {
                // The reference from KTNewObject passes to the global, which is why only the
                // failure branch releases the archive.
                gResourceArchive = archive;
                gResourceArchiveState = 1;
            }
        }
    }
    // Callers get the archive's root in place of the folder and go on with the same path methods,
    // so subpaths and listings are then taken from inside the archive.
    if (gResourceArchiveState == 1 && gResourceArchive)
        return gResourceArchive->getRootFilePath();
    return folder;
}

KTFilePath* KTApplication::getResourceFilePathForLanguage(KTString* language)
{
    KTFilePath* folder = getResourceFilePath();
    if (!folder)
        return nullptr;
    // The folder is only named, not looked for; appendDirectoryContent() skips it when it does not
    // exist. A null language gives the name ".lproj".
    return folder->getSubpath(KTString::createWithFormat("%s.lproj", language ? language->getCString() : ""));
}

KTFilePath* KTApplication::getResourceRootDirectoryOfFilePath(KTFilePath* path)
{
    // The search starts with the path itself and goes upwards, so the innermost "Resources" wins:
    // "/opt/Demo/Resources/en.lproj/a.png" gives "/opt/Demo/Resources".
    for (KTFilePath* folder = path; folder; folder = folder->getDirectory()) {
        KTString* name = folder->getLastPathComponent();
        if (name && name->isEqualTo(KTSTR("Resources")))
            return folder;
        KTFilePath* parent = folder->getDirectory();
        // A root that reports itself as its own parent would otherwise keep the loop going
        // forever.
        if (parent && parent->isEqualTo(folder))
            break;
    }
    return nullptr;
}

void KTApplication::registerResourceDirectory(KTFilePath* directory)
{
    if (directory)
        _resourceDirectories->addObject(directory);
}

void KTApplication::unregisterResourceDirectory(KTFilePath* directory)
{
    // Looks for the very object that was registered, so the caller must keep that pointer; another
    // path object for the same folder is not a substitute. One entry is removed per call, and an
    // unknown directory is ignored.
    const int index = directory ? _resourceDirectories->getIndexOfObjectIdenticalTo(directory) : -1;
    if (index >= 0)
        _resourceDirectories->removeObjectAtIndex(index);
}

void KTApplication::willAccessResourceFork() {}
void KTApplication::didAccessResourceFork() {}

//==============================================================================
// Finding resources

KTFilePath* KTApplication::getResourceFilePathWithNameAndType(KTString* name, KTFileType* fileType)
{
    // A null type becomes a null list, which leaves the search unrestricted by type.
    return getResourceFilePathWithNameAndTypes(name, fileType ? KTList::createWithObjects(fileType, nullptr) : nullptr);
}

KTFilePath* KTApplication::getResourceFilePathWithNameAndTypes(KTString* name, KTList* types)
{
    return _getResourceFilePathWithNameAndTypes(name, types);
}

static void appendDirectoryContent(KTList* list, KTFilePath* folder)
{
    // Takes just the folder's direct entries. A search by name therefore does not reach into
    // subfolders, unlike _getResourcesWithTypesInDirectory().
    if (folder && folder->isDirectory())
        if (KTList* content = folder->getDirectoryContent())
            for (int i = 0; i < content->getCount(); ++i)
                list->addObject(content->getObjectAtIndex(i));
}

static bool isTypeAmong(KTFileType* type, KTList* types)
{
    // A file without a recognized type never matches, whatever the list holds. The list itself
    // must not be null, so callers test that first.
    if (!type)
        return false;
    for (int i = 0; i < types->getCount(); ++i)
        if (type->isEqualTo(types->getObjectAtIndex(i)))
            return true;
    return false;
}

static KTFilePath* findInList(KTList* entries, KTString* name, KTList* types)
{
    for (int i = 0; i < entries->getCount(); ++i) {
        auto* entry = static_cast<KTFilePath*>(entries->getObjectAtIndex(i));
        KTString* posixPath = entry->getPosixPath();
        // A quick rejection: both tests below need the name to occur in the last component, which
        // is part of the path.
        if (!posixPath || !posixPath->containsString(name))
            continue;
        KTString* last = entry->getLastPathComponent();
        // A full match of the name is accepted whatever the types are. Only a match without the
        // extension is checked against them.
        if (last && last->isEqualTo(name))
            return entry;
        KTString* stem = entry->getLastPathComponentWithoutExtension();
        // With null types any extension will do, so "logo" finds "logo.png" or "logo.txt",
        // whichever stands first in the list.
        if (stem && stem->isEqualTo(name) && (!types || isTypeAmong(entry->getFileType(), types)))
            return entry;
    }
    return nullptr;
}

KTFilePath* KTApplication::_getResourceFilePathWithNameAndTypes(KTString* name, KTList* types)
{
    if (!name)
        return nullptr;
    if (types) {
        types = KTFileType::createFileTypesForExtensions(types);
        // Removes an extension that belongs to the wanted types, so "logo.png" asked for as a PNG
        // type is searched as "logo" and can match a file with another of the listed extensions.
        // Without types the name stays whole and has to match as given.
        name = KTFileType::getStringByDeletingFileExtensionFromString(name, types);
    }
    if (!gResourceSearchList) {
        gResourceSearchList = KTNewObject<KTList>();
        // The order of filling is the order of preference, since findInList() returns the first
        // hit: the user's language, then the default language, then the files outside any language
        // folder. If both languages are the same, the repeated entries change nothing.
        KTLocale* user = KTLocale::getUserLocale();
        KTLocale* standard = KTLocale::getDefaultLocale();
        if (user)
            appendDirectoryContent(gResourceSearchList, getResourceFilePathForLanguage(user->getLanguage()));
        if (standard)
            appendDirectoryContent(gResourceSearchList, getResourceFilePathForLanguage(standard->getLanguage()));
        appendDirectoryContent(gResourceSearchList, getResourceFilePath());
    }
    if (_resourceDirectories->getCount() > 0) {
        // Registered directories are read anew for each search and tried before the cached list.
        // Their files thus take the place of the application's own, and changes in them show at
        // once.
        KTList* registered = KTList::createWithObjects(nullptr);
        for (int i = 0; i < _resourceDirectories->getCount(); ++i)
            appendDirectoryContent(registered, static_cast<KTFilePath*>(_resourceDirectories->getObjectAtIndex(i)));
        if (KTFilePath* found = findInList(registered, name, types))
            return found;
    }
    return findInList(gResourceSearchList, name, types);
}

KTList* KTApplication::getResourceFilePathsWithTypes(KTList* types)
{
    KTList* languages = KTList::createWithObjects(nullptr);
    // The user's language goes first because the first language has priority in the directory
    // search.
    if (KTLocale* user = KTLocale::getUserLocale())
        languages->addObject(user->getLanguage());
    if (KTLocale* standard = KTLocale::getDefaultLocale())
        languages->addObject(standard->getLanguage());
    KTDictionary* found = _getResourcesWithTypesInDirectory(types, getResourceFilePath(), languages);
    // The dictionary has one path per name without extension, so a file present in several
    // languages appears once. The paths come in the order of the keys, which is not a sorted order
    // to rely on.
    KTList* paths = KTList::createWithObjects(nullptr);
    KTList* keys = found->getAllKeys();
    for (int i = 0; i < keys->getCount(); ++i)
        paths->addObject(found->getObjectForKey(keys->getObjectAtIndex(i)));
    return paths;
}

static void mergeInto(KTDictionary* into, KTDictionary* from)
{
    KTList* keys = from->getAllKeys();
    // An entry already present under the same key is replaced, so whatever is merged last wins.
    for (int i = 0; i < keys->getCount(); ++i)
        into->setObjectForKey(from->getObjectForKey(keys->getObjectAtIndex(i)), keys->getObjectAtIndex(i));
}

KTDictionary* KTApplication::_getResourcesWithTypesInDirectory(KTList* types, KTFilePath* directory, KTList* languages)
{
    KTList* fileTypes = types ? KTFileType::createFileTypesForExtensions(types) : nullptr;
    KTDictionary* result = KTDictionary::create();
    // Null types give an empty result here, while in the search by name they mean any type.
    if (!directory || !fileTypes)
        return result;
    if (KTList* content = directory->getDirectoryContent()) {
        for (int i = 0; i < content->getCount(); ++i) {
            auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
            if (entry->isDirectory()) {
                KTString* extension = entry->getFileExtension();
                // Language folders are left out of this pass, as otherwise files of languages
                // nobody asked for would get in. Other subfolders are searched in full, including
                // the language folders inside them.
                if (!extension || !extension->isEqualTo(KTSTR("lproj")))
                    mergeInto(result, _getResourcesWithTypesInDirectory(fileTypes, entry, languages));
            } else if (isTypeAmong(entry->getFileType(), fileTypes)) {
                // The key drops the extension, so "icon.png" and "icon.tiff" in one folder share
                // the key "icon" and the one listed later stays.
                result->setObjectForKey(entry, entry->getLastPathComponentWithoutExtension());
            }
        }
    }
    // The last language first, so the first language's files win.
    for (int i = languages ? languages->getCount() - 1 : -1; i >= 0; --i) {
        // For the languages "de" and "en", "en.lproj" is merged first and "de.lproj" over it, so a
        // German "icon" replaces the English one, and either replaces an "icon" found outside the
        // language folders.
        KTFilePath* folder = directory->getSubpath(KTString::createWithFormat("%@.lproj", languages->getObjectAtIndex(i)));
        if (folder && folder->isDirectory())
            mergeInto(result, _getResourcesWithTypesInDirectory(fileTypes, folder, languages));
    }
    return result;
}

KTString* KTApplication::getPlatformSpecificResourceName(KTString* name)
{
    return name ? KTString::createWithFormat("%@_OSX", name) : nullptr;
}

KTString* KTApplication::getPlatformSpecificResourceFileName(KTString* fileName)
{
    if (!fileName)
        return nullptr;
    KTString* extension = fileName->getFileExtension();
    // The suffix goes before the extension so that the file keeps its type: "icon.png" becomes
    // "icon_OSX.png", and "icon" without an extension becomes "icon_OSX".
    if (extension && extension->getLength() > 0)
        return KTString::createWithFormat("%@.%@", getPlatformSpecificResourceName(fileName->getStringByDeletingFileExtension()), extension);
    return getPlatformSpecificResourceName(fileName);
}

KTFilePath* KTApplication::getPlatformSpecificResourceFilePath(KTFilePath* path)
{
    if (!path || !path->getPosixPath() || !path->getLastPathComponent())
        return nullptr;
    // The result names a sibling in the same folder and is not checked for existence, so a caller
    // has to test it before use and keep the plain path as a fallback.
    KTFilePath* folder = path->getDirectory();
    return folder ? folder->getSubpath(getPlatformSpecificResourceFileName(path->getLastPathComponent())) : nullptr;
}

//==============================================================================
// Preferences and locales

KTFilePath* KTApplication::getPreferencesFilePath()
{
    // The user's own preferences folder: each user keeps settings of his own.
    return KTPreferences::createPreferencesFilePath(getTitle(), getInfoDictionary());
}

KTString* KTApplication::getPreferencesRegistryPath()
{
    // Null when there is no information dictionary, which is the case for a class that does not
    // override getInfoDictionary().
    KTDictionary* info = getInfoDictionary();
    return info ? KTCast<KTString>(info->getObjectForKey(KTSTR("KTPreferencesRegistryPath"))) : nullptr;
}

KTFilePath* KTApplication::getPreferencesDirectoryFromRegistry() { return nullptr; }

KTDictionary* KTApplication::getDefaultLocaleDictionary() { return KTDictionary::createWithDictionary(KTGetDefaultLocaleDictionary()); }
