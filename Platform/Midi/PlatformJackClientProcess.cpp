#include "Platform/Midi/PlatformJackClientProcess.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The inodes of the sockets bound to the client's name.
std::set<std::string> socketsOf(const std::string& clientName)
{
    const std::string prefix = "jack_" + clientName + "_" + std::to_string(getuid()) + "_";
    std::set<std::string> inodes;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path; the path may hold blanks.
        std::istringstream fields(line);
        std::string field, inode;
        for (int i = 0; i < 7 && fields >> field; ++i)
            inode = field;
        std::string path;
        std::getline(fields >> std::ws, path);
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            inodes.insert("socket:[" + inode + "]");
    }
    return inodes;
}

bool holdsAny(const std::string& folder, const std::set<std::string>& targets)
{
    DIR* files = opendir(folder.c_str());
    if (!files)
        return false;
    bool holds = false;
    char link[256];
    while (dirent* entry = readdir(files)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = folder + "/" + entry->d_name;
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0)
            continue;
        link[length] = 0;
        if (targets.count(link)) {
            holds = true;
            break;
        }
    }
    closedir(files);
    return holds;
}

} // namespace

int findJackClientProcess(const std::string& clientName)
{
    const std::set<std::string> sockets = socketsOf(clientName);
    if (sockets.empty())
        return 0;
    DIR* processes = opendir("/proc");
    if (!processes)
        return 0;
    int found = 0;
    int count = 0;
    const uid_t user = getuid();
    const pid_t own = getpid();
    while (dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0)
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        if (holdsAny(folder + "/fd", sockets)) {
            found = int(pid);
            ++count;
        }
    }
    closedir(processes);
    // A socket shared (a child that kept it when it was started) belongs
    // to no one process; a client of this process is none of another's.
    return count == 1 && found != own ? found : 0;
}

bool isProcessStopped(int pid)
{
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    // The name in parentheses may hold blanks and parentheses: the state
    // follows the last one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return false;
    const char state = text[close + 2];
    return state == 'T' || state == 't';
}

} // namespace Platform
