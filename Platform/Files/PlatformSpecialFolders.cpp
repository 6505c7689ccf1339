/*
 * Works out the user's standard folders from environment variables, the password database and
 * /proc/self/exe, and answers an empty string on failure. An XDG variable holding an absolute path
 * wins; otherwise the folder is built below the home folder, so an empty home carries through as
 * an empty answer. The home, configuration, data and state lookups create nothing on disk, while
 * the preferences, Trash and temporary ones make their folders. One result is kept between calls:
 * the process's own temporary folder, removed at exit.
 */
#include "Platform/Files/PlatformSpecialFolders.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileOps.h"
#include "Platform/Files/PlatformPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Platform {

// Unset, empty and relative values all come back as an empty string, so callers need one test
// before they fall back.
static std::string getAbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] == '/') ? std::string(value) : std::string();
}

// Missing parents are made first through createDirectoryPath; mode 0700 is given only to the last
// folder, and one that already exists keeps its mode.
static bool makeOwnerOnlyFolder(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (createDirectoryPath(getParentPath(path)) != 0)
        return false;
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string getHomeDirectory()
{
    if (std::string home = getAbsoluteVariable("HOME"); !home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, hence the fallback size. The strings in
    // entry point into this buffer, so pw_dir has to be copied out before it goes.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

std::string getTemporaryDirectory()
{
    std::string folder = getAbsoluteVariable("TMPDIR");
    if (folder.empty())
        folder = "/tmp";
    // /tmp stands in for an unset or relative TMPDIR only; when the chosen folder cannot be made,
    // the answer is empty.
    const int error = createDirectoryPath(folder);
    return error == 0 ? folder : std::string();
}

std::string getApplicationDirectory()
{
    std::string executable;
    if (readSymbolicLink("/proc/self/exe", executable) != 0 || executable.empty())
        return {};
    return getParentPath(executable);
}

std::string getExecutablePath()
{
    std::string executable;
    if (readSymbolicLink("/proc/self/exe", executable) != 0)
        return {};
    return executable;
}

std::string getConfigurationDirectory()
{
    if (std::string folder = getAbsoluteVariable("XDG_CONFIG_HOME"); !folder.empty())
        return folder;
    const std::string home = getHomeDirectory();
    return home.empty() ? std::string() : joinPath(home, ".config");
}

std::string getPreferencesDirectory(std::string_view applicationName)
{
    const std::string configuration = getConfigurationDirectory();
    // The name must be a single path component: a slash would put the folder deeper than directly
    // below the configuration folder.
    if (configuration.empty() || applicationName.empty() || applicationName.find('/') != std::string_view::npos)
        return {};
    const std::string folder = joinPath(configuration, applicationName);
    return makeOwnerOnlyFolder(folder) ? folder : std::string();
}

std::string getDataDirectory()
{
    if (std::string folder = getAbsoluteVariable("XDG_DATA_HOME"); !folder.empty())
        return folder;
    const std::string home = getHomeDirectory();
    return home.empty() ? std::string() : joinPath(joinPath(home, ".local"), "share");
}

std::string getTrashDirectory()
{
    const std::string data = getDataDirectory();
    if (data.empty())
        return {};
    const std::string trash = joinPath(data, "Trash");
    if (!makeOwnerOnlyFolder(trash) || !makeOwnerOnlyFolder(joinPath(trash, "files"))
        || !makeOwnerOnlyFolder(joinPath(trash, "info")))
        return {};
    return trash;
}

std::string getStateDirectory()
{
    if (std::string folder = getAbsoluteVariable("XDG_STATE_HOME"); !folder.empty())
        return folder;
    const std::string home = getHomeDirectory();
    return home.empty() ? std::string() : joinPath(joinPath(home, ".local"), "state");
}

namespace {
// Empty until the folder has been made, so a failed attempt is tried again on the next call.
std::string gProcessTemporaryDirectory;

void removeProcessTemporaryDirectory()
{
    if (!gProcessTemporaryDirectory.empty())
        removeTree(gProcessTemporaryDirectory);
}
} // namespace

std::string getProcessTemporaryDirectory()
{
    if (!gProcessTemporaryDirectory.empty())
        return gProcessTemporaryDirectory;
    const std::string base = getTemporaryDirectory();
    if (base.empty())
        return {};
    // mkdtemp writes the chosen name over the six X in place, so it needs this writable string and
    // the X must stay at the end.
    std::string pattern = joinPath(base, "zephra-XXXXXX");
    // mkdtemp makes the folder itself, mode 0700, and fails rather than reuse an entry.
    if (!mkdtemp(pattern.data()))
        return {};
    gProcessTemporaryDirectory = pattern;
    // Reached once per process, since later calls return the stored path above.
    std::atexit(removeProcessTemporaryDirectory);
    return gProcessTemporaryDirectory;
}

} // namespace Platform
