// Where plug-ins live on this system and how a folder tree is walked for
// them. Folders are remembered by device and inode, so a tree whose links
// form a loop is walked once.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The VST folders of the user and of the system, in search order:
// "~/.vst", "~/.lxvst", then "/usr/local/lib/vst", "/usr/local/lib/lxvst",
// "/usr/lib/vst", "/usr/lib/lxvst". Where the environment sets VST_PATH (a
// colon-separated list, as other Linux hosts read it), its folders are the
// user's and the system has none.
std::vector<std::string> PlatformGetUserVSTFolders();
std::vector<std::string> PlatformGetSystemVSTFolders();

struct PlatformPlugInFolderEntry {
    std::string path;
    std::string name;
    bool isDirectory = false;
};

// The entries of a folder sorted by name ("." and ".." left out); empty when
// it cannot be listed.
std::vector<PlatformPlugInFolderEntry> PlatformListPlugInFolder(const std::string& path);

// Remembers folders by device and inode: visit answers false for a folder
// seen before (or one that cannot be asked).
class PlatformVisitedFolders {
public:
    bool visit(const std::string& path);

private:
    std::vector<std::pair<uint64_t, uint64_t>> _seen;
};

// The modification time of a file or folder in seconds since 1970; -1 when
// it cannot be read.
int64_t PlatformGetModificationTime(const std::string& path);
