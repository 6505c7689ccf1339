// Finding VST 2 plug-ins on disk and describing them for the catalogue.
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "Platform/PlugIns/PlatformPlugInFolders.h"
#include "Platform/PlugIns/PlatformPlugInLibrary.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {
// Kept through KTAssign by getFolder and setFolder. Null can mean that no folder is set or that
// nothing has been read yet; gFolderLoaded tells the two apart.
KTString* gFolder = nullptr;
bool gFolderLoaded = false;

// The length test comes first because text.size() - length would wrap around for a text shorter
// than the ending.
bool endsWith(const std::string& text, const char* end)
{
    const size_t length = std::strlen(end);
    return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

// Cuts at the last dot, so "Echo.2.so" gives "Echo.2". A name whose only dot is its first
// character, such as ".so", stays whole, so it does not become empty.
std::string withoutExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The modification time, written in local time down to the second, serves as the version. A
// rebuilt file therefore gets a new text, and so does an unchanged file read under another time
// zone. A negative time gives null.
KTString* versionOfPath(const std::string& path)
{
    const int64_t seconds = PlatformGetModificationTime(path);
    if (seconds < 0)
        return nullptr;
    const time_t time = time_t(seconds);
    struct tm local;
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof(text), "%d.%m.%Y %H:%M:%S", &local);
    return KTString::createWithCString(text);
}

// A ".vst" folder or a shared object, not one of the product family's own.
bool isPlugInBinary(const std::string& path, const std::string& name, bool isDirectory)
{
    // With position 0 as its limit, rfind compares just the start of the name, not the text
    // further in.
    if (name.rfind("Harmova", 0) == 0)
        return false;
    return isDirectory ? endsWith(name, ".vst") : endsWith(name, ".so");
}

KTAudioPlugInBinary* binaryForPath(const std::string& path, const std::string& name)
{
    return KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTStringForSystemText(path),
        KTStringForSystemText(withoutExtension(name)), versionOfPath(path));
}

// One visited set goes through the whole recursion, so a folder reached again, for instance
// through a link that points back up, ends that branch instead of recursing for ever.
void searchFolder(const std::string& path, KTList* result, PlatformVisitedFolders& visited)
{
    if (!visited.visit(path))
        return;
    for (const PlatformPlugInFolderEntry& entry : PlatformListPlugInFolder(path)) {
        if (entry.name.empty())
            continue;
        // A ".vst" folder counts as one plug-in and is not entered, so shared objects inside it
        // are not listed as plug-ins of their own.
        if (entry.isDirectory && !endsWith(entry.name, ".vst"))
            searchFolder(entry.path, result, visited);
        else if (isPlugInBinary(entry.path, entry.name, entry.isDirectory))
            if (KTAudioPlugInBinary* binary = binaryForPath(entry.path, entry.name))
                result->addObject(binary);
    }
}
} // namespace

// The order of the list is the user's folders, the application's own, the system's and last the
// one from getFolder. Null paths are left out; a folder that comes from two sources appears twice.
KTList* KTAudioVSTPlugIn::getSearchFilePathes()
{
    std::vector<std::string> folders = PlatformGetUserVSTFolders();
    KTList* list = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    auto add = [list](KTFilePath* path) {
        if (path)
            list->addObject(path);
    };
    for (const std::string& folder : folders)
        add(KTFilePathForSystemPath(folder));
    add(KTAudioPlugInHostDelegate::getDelegate()->getApplicationPlugInFolder());
    for (const std::string& folder : PlatformGetSystemVSTFolders())
        add(KTFilePathForSystemPath(folder));
    if (KTString* folder = getFolder())
        add(KTFilePath::createWithPosixPath(folder));
    return list;
}

KTString* KTAudioVSTPlugIn::getFolder()
{
    // The flag is set before the preferences are asked, so a missing entry is looked up once and
    // not on every call.
    if (!gFolderLoaded) {
        gFolderLoaded = true;
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            KTAssign(gFolder, KTCast<KTString>(preferences->getObjectForKey(KTSTR("KTAudioVSTPlugInFolderName"))));
    }
    return gFolder;
}

void KTAudioVSTPlugIn::setFolder(KTString* path)
{
    // Marks the folder as loaded, or the next getFolder could replace this path with the one in
    // the preferences.
    gFolderLoaded = true;
    KTAssign(gFolder, path);
}

bool KTAudioVSTPlugIn::containsPlugInBinary(KTFilePath* path) { return path != nullptr; }

// Eight hex digits for each number, highest byte first: uniqueID 0x41424344 with shellID 0 gives
// "vst41424344-00000000". Going through uint32_t keeps negative ids well defined, so -1 becomes
// "ffffffff".
KTString* KTAudioVSTPlugIn::createIdentifier(int32_t uniqueID, int32_t shellID)
{
    const uint32_t u = uint32_t(uniqueID);
    const uint32_t s = uint32_t(shellID);
    return KTString::createWithFormat("vst%02x%02x%02x%02x-%02x%02x%02x%02x", (u >> 24) & 0xFF, (u >> 16) & 0xFF, (u >> 8) & 0xFF,
        u & 0xFF, (s >> 24) & 0xFF, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
}

// The path may name a single binary or a folder to search. A null path, a missing file or a plain
// file of another kind gives an empty list, not null.
KTList* KTAudioVSTPlugIn::getAudioPlugInBinariesForFilePath(KTFilePath* filePath)
{
    KTList* result = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    KTString* posix = filePath ? filePath->getPosixPath() : nullptr;
    if (!posix)
        return result;
    std::string path = KTSystemTextForString(posix);
    // With a trailing slash the name taken after the last slash would be empty and "/x/Echo.vst/"
    // would not be recognised. The size test leaves the root "/" as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return result;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const bool isDirectory = S_ISDIR(info.st_mode);
    // Asked before the folder search, because a ".vst" folder is a directory too and would
    // otherwise be searched for its contents.
    if (isPlugInBinary(path, name, isDirectory)) {
        if (KTAudioPlugInBinary* binary = binaryForPath(path, name))
            result->addObject(binary);
        return result;
    }
    if (isDirectory) {
        PlatformVisitedFolders visited;
        searchFolder(path, result, visited);
    }
    return result;
}

//==============================================================================
// Listing the plug-ins of a binary (inside the test tool)

static void addChannelPairs(KTAudioPlugInDescription* description, KTVSTEffect* effect)
{
    // Maps the plug-in's channel counts to the mono and stereo formats it is listed with. A synth
    // with 0 inputs and 2 outputs gets all five pairs: 1/1, 1/2, 2/2, 0/2 and 0/1. An effect with
    // 2 and 2 gets just 2/2, and one with 4 and 4 that lacks the mono flag gets none.
    const int32_t inputs = effect->numInputs;
    const int32_t outputs = effect->numOutputs;
    const bool mono = effect->flags & kKTVSTFlagCanMono;
    const bool synth = effect->flags & kKTVSTFlagIsSynth;
    if ((inputs == 1 && outputs == 1) || mono || (synth && inputs <= 1 && outputs >= 1))
        description->_addSupportedChannelFormat(1, 1);
    if ((inputs == 1 && outputs == 2) || (mono && outputs == 2) || (synth && inputs <= 1 && outputs >= 2))
        description->_addSupportedChannelFormat(1, 2);
    if ((inputs == 2 && outputs == 2) || (synth && (inputs == 0 || inputs == 2) && outputs >= 2))
        description->_addSupportedChannelFormat(2, 2);
    if (synth && inputs == 0) {
        if (outputs >= 2)
            description->_addSupportedChannelFormat(0, 2);
        if (outputs >= 1)
            description->_addSupportedChannelFormat(0, 1);
    }
}

// Opens the effect, then either describes it or, if it is a shell, calls itself for each plug-in
// inside. The inner call carries that plug-in's id, which takes it to the describing branch. A
// shell stays open until its inner plug-ins are done.
void KTAudioVSTPlugIn::addShellPlugIns(KTList* result, KTVSTEffect* effect, KTVSTEntry entry, int32_t shellID, KTString* title)
{
    effect->dispatcher(effect, kKTVSTEffOpen, 0, 0, nullptr, 0.0f);
    if (shellID == 0 && effect->dispatcher(effect, kKTVSTEffGetPlugCategory, 0, 0, nullptr, 0.0f) == kKTVSTCategoryShell) {
        // The ids are collected in full before the first inner plug-in is created, so no other
        // entry call falls between two steps of the enumeration.
        std::vector<std::pair<int32_t, std::string>> plugIns;
        // Bounded: a shell that never answers 0 cannot keep the tool here.
        for (int n = 0; n < kMaximumShellPlugIns; ++n) {
            // Cleared on each pass, so a plug-in that writes no name leaves it empty. Such an
            // entry is skipped, but the enumeration goes on.
            char name[256] = {};
            const intptr_t id = effect->dispatcher(effect, kKTVSTEffShellGetNextPlugin, 0, 0, name, 0.0f);
            if (id == 0)
                break;
            name[255] = 0;
            if (name[0])
                plugIns.emplace_back(int32_t(id), name);
        }
        for (const auto& [id, name] : plugIns) {
            // Must precede entry: while it is being created, a shell plug-in asks the host which
            // id to become. It is set anew on each pass because the inner call resets it to 0 when
            // it ends.
            setCurrentShellID(id);
            KTString* plugInName = KTString::createWithCString(name.c_str());
            KTString* text = KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Loading: %s %@", "AudioPlugInHosting"),
                title ? title->getCString() : "", plugInName);
            KTAudioPlugInHostDelegate::getDelegate()->postLaunchingMessage(text);
            KTVSTEffect* inner = entry(audiomaster);
            if (inner && inner->magic == kKTVSTMagic)
                addShellPlugIns(result, inner, entry, id, plugInName);
        }
    } else {
        setCurrentShellID(shellID);
        KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
        description->autorelease();
        description->_setKind(KTAudioPlugInKindVST);
        // Plug-ins of one shell may share a uniqueID, so the shell id is needed to tell them
        // apart.
        description->_setIdentifier(createIdentifier(effect->uniqueID, shellID));
        description->_setTitle(title);
        char vendor[256] = {};
        if (effect->dispatcher(effect, kKTVSTEffGetVendorString, 0, 0, vendor, 0.0f) != 0) {
            vendor[255] = 0;
            description->_setManufacturer(KTString::createWithCString(vendor));
        }
        // More channels than the host's pointer arrays hold cannot be hosted.
        if (effect->numInputs >= 0 && effect->numOutputs >= 0 && effect->numInputs <= kMaximumChannels
            && effect->numOutputs <= kMaximumChannels)
            addChannelPairs(description, effect);
        description->_setType((effect->flags & kKTVSTFlagIsSynth) ? KTAudioPlugInTypeInstrument : KTAudioPlugInTypeEffect);
        // A plug-in without a supported format, such as one with too many channels, is left out of
        // the result.
        if (description->_getSupportedChannelFormats()->getCount() > 0)
            result->addObject(description);
    }
    effect->dispatcher(effect, kKTVSTEffClose, 0, 0, nullptr, 0.0f);
    setCurrentShellID(0);
}

KTList* KTAudioVSTPlugIn::getPlugInDescriptionsForPlugInBinary(KTAudioPlugInBinary* binary)
{
    setCurrentShellID(0);
    KTList* result = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    KTString* identifier = binary ? binary->getIdentifier() : nullptr;
    if (!identifier)
        return result;
    const std::string path = KTSystemTextForString(identifier);
    std::string error;
    void* library = PlatformLoadPlugInLibrary(path, &error);
    if (!library) {
        KTLog("Cannot load the plug-in %s: %s", path.c_str(), error.c_str());
    } else {
        // "VSTPluginMain" is the usual entry name; older plug-ins export "main" instead.
        void* entryFunction = PlatformGetPlugInFunction(library, "VSTPluginMain");
        if (!entryFunction)
            entryFunction = PlatformGetPlugInFunction(library, "main");
        auto entry = reinterpret_cast<KTVSTEntry>(entryFunction);
        KTVSTEffect* effect = entry ? entry(audiomaster) : nullptr;
        // The magic number is checked before the dispatcher is called, since a library with some
        // other "main" may answer anything.
        if (effect && effect->magic == kKTVSTMagic) {
            std::string name = path.substr(path.find_last_of('/') + 1);
            const size_t dot = name.find_last_of('.');
            if (dot != std::string::npos && dot > 0)
                name.resize(dot);
            // For a shell this file name appears only in the loading messages; its inner plug-ins
            // are titled with the names they report.
            addShellPlugIns(result, effect, entry, 0, KTStringForSystemText(name));
        }
    }
    for (int i = 0; i < result->getCount(); ++i)
        static_cast<KTAudioPlugInDescription*>(result->getObjectAtIndex(i))->setBinary(binary);
    setCurrentShellID(0);
    return result;
}
