// Preferences files from arbitrary bytes, in each of the store's three forms
// (ASCII, XML, binary archive by extension): loading never crashes or ends
// the process, a file that does not load is kept aside byte for byte, and
// settings that did load store and load again to the same file (decode,
// encode, decode, encode gives the same bytes twice).
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A folder of this process's own for the preferences files.
const std::string& preferencesFolder()
{
    static const std::string folder = [] {
        std::string path = fuzzScratchPath("preferences");
        mkdir(path.c_str(), 0700);
        return path;
    }();
    return folder;
}

bool readFile(const std::string& path, Bytes& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Loads the preferences at path afresh; the settings, or nil when the store
// would not load.
KTDictionary* loadPreferences(const std::string& path)
{
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(path.c_str()));
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    preferences->getObjectForKey(KTSTR("KTFuzzProbe"));
    return preferences->getDictionary();
}

void checkForm(const std::string& path, const uint8_t* data, size_t size)
{
    const std::string backup = path + ".backup";
    std::remove(backup.c_str());
    writeFile(path, data, size);
    KTDictionary* loaded = loadPreferences(path);
    if (!loaded)
        std::abort();
    Bytes kept;
    if (readFile(backup, kept)) {
        // Not loaded: the file went aside whole, and its place stays free.
        if (kept != Bytes(data, data + size))
            std::abort();
        std::remove(backup.c_str());
        KTPreferences::_resetDefaultPreferences();
        std::remove(path.c_str());
        return;
    }
    // Loading never changes a file it keeps.
    Bytes still;
    if (!readFile(path, still) || still != Bytes(data, data + size))
        std::abort();
    Bytes first;
    Bytes second;
    KTPreferences::getDefaultPreferences()->storeNow();
    if (!readFile(path, first))
        std::abort();
    loadPreferences(path);
    if (readFile(backup, kept))
        std::abort(); // what the store wrote did not load
    KTPreferences::getDefaultPreferences()->storeNow();
    if (!readFile(path, second) || first != second)
        std::abort();
    KTPreferences::_resetDefaultPreferences();
    std::remove(path.c_str());
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_preferences)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    for (const char* name : {"/Fuzz Preferences.plist", "/Fuzz Preferences.xml", "/Fuzz Preferences"})
        checkForm(preferencesFolder() + name, data, size);
    return 0;
}
