// Plug-in folders on Linux.
#include "Platform/PlugIns/PlatformPlugInFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace {
// The answer tells whether VST_PATH is set and not empty, not whether it named a folder: ":"
// answers true and adds none.
bool vstPathFolders(std::vector<std::string>* folders)
{
    const char* path = std::getenv("VST_PATH");
    if (!path || !*path)
        return false;
    std::string list = path;
    size_t start = 0;
    // After a trailing colon start equals the size; the last piece is then empty and skipped.
    // "/a::/b" gives "/a" and "/b".
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty())
            folders->push_back(folder);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return true;
}
} // namespace

std::vector<std::string> PlatformGetUserVSTFolders()
{
    std::vector<std::string> folders;
    if (vstPathFolders(&folders))
        return folders;
    // Without HOME there is no user folder, rather than "/.vst" at the root.
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return {std::string(home) + "/.vst", std::string(home) + "/.lxvst"};
}

std::vector<std::string> PlatformGetSystemVSTFolders()
{
    // The list is parsed here just for the answer, so that both functions agree on when VST_PATH
    // takes over.
    std::vector<std::string> ignored;
    if (vstPathFolders(&ignored))
        return {};
    return {"/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/vst", "/usr/lib/lxvst"};
}

std::vector<PlatformPlugInFolderEntry> PlatformListPlugInFolder(const std::string& path)
{
    std::vector<PlatformPlugInFolderEntry> entries;
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return entries;
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.empty() || name == "." || name == "..")
            continue;
        PlatformPlugInFolderEntry item;
        item.name = name;
        item.path = path + (path.empty() || path.back() != '/' ? "/" : "") + name;
        struct stat info;
        // stat follows links, so a link to a folder counts as a directory. A dangling link is
        // still listed, as a non-directory.
        item.isDirectory = stat(item.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.push_back(std::move(item));
    }
    closedir(directory);
    // readdir promises no order. The names compare byte by byte, so "Z" comes before "a".
    std::sort(entries.begin(), entries.end(),
        [](const PlatformPlugInFolderEntry& a, const PlatformPlugInFolderEntry& b) { return a.name < b.name; });
    return entries;
}

bool PlatformVisitedFolders::visit(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    // Inode numbers are unique only within one device, hence the pair. Since stat follows links, a
    // link and its target give the same key, which is what ends a loop.
    const std::pair<uint64_t, uint64_t> key(uint64_t(info.st_dev), uint64_t(info.st_ino));
    if (std::find(_seen.begin(), _seen.end(), key) != _seen.end())
        return false;
    // A path that failed stat is not recorded, so a later visit to it can still answer true.
    _seen.push_back(key);
    return true;
}

int64_t PlatformGetModificationTime(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return int64_t(info.st_mtime);
}
