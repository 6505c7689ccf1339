/*
 * Takes a sorted snapshot of the "pulse-" names in the temporary folder, later lists them again
 * and tries to remove those the snapshot lacks.
 */
#include "Platform/Audio/PlatformPulseRuntimeFolders.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace Platform {

namespace {
std::vector<std::string>& notedPulseFolders()
{
    // Built on first use: noting before std::atexit registers the removal keeps this list alive
    // until that handler has run.
    static std::vector<std::string> noted;
    return noted;
}
// Tells an empty snapshot from none taken, which would make every folder look new.
bool gPulseFoldersNoted = false;
} // namespace

std::string getTemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::vector<std::string> listPulseRuntimeFolders()
{
    std::vector<std::string> names;
    DIR* folder = opendir(getTemporaryFolder().c_str());
    if (!folder)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Some file systems report no entry type, so unknown ones are listed too.
        if (name.rfind("pulse-", 0) == 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
            names.push_back(name);
    }
    closedir(folder);
    // The binary search in removeNewPulseRuntimeFolders needs this order.
    std::sort(names.begin(), names.end());
    return names;
}

void notePulseRuntimeFolders()
{
    notedPulseFolders() = listPulseRuntimeFolders();
    gPulseFoldersNoted = true;
}

void removeNewPulseRuntimeFolders()
{
    if (!gPulseFoldersNoted)
        return;
    const std::vector<std::string>& before = notedPulseFolders();
    for (const std::string& name : listPulseRuntimeFolders())
        if (!std::binary_search(before.begin(), before.end(), name))
            // rmdir removes only an empty folder, and only a folder.
            rmdir((getTemporaryFolder() + "/" + name).c_str());
}

} // namespace Platform
