// Plug-in libraries over dlopen.
#include "Platform/PlugIns/PlatformPlugInLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test must come first, or the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string PlatformGetPlugInExecutablePath(const std::string& plugInPath)
{
    std::string path = plugInPath;
    // With a trailing slash the name taken after the last slash would be empty. A lone "/" is
    // kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return {};
    if (S_ISREG(info.st_mode))
        return path;
    if (!S_ISDIR(info.st_mode))
        return {};
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // "/x/Reverb.vst" leads to "/x/Reverb.vst/Reverb.so". A name whose only dot comes first, such
    // as ".vst", is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    const std::string named = path + "/" + name + ".so";
    if (isRegularFile(named))
        return named;
    // Only directly inside the folder: nothing elsewhere is ever loaded.
    std::vector<std::string> found;
    if (DIR* directory = opendir(path.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string file = entry->d_name;
            if (file.size() > 3 && endsWith(file, ".so") && isRegularFile(path + "/" + file))
                found.push_back(path + "/" + file);
        }
        closedir(directory);
    }
    // With two or more candidates the answer is "", since a pick would depend on the order readdir
    // happens to give.
    return found.size() == 1 ? found.front() : std::string();
}

void* PlatformLoadPlugInLibrary(const std::string& plugInPath, std::string* error)
{
    const std::string executable = PlatformGetPlugInExecutablePath(plugInPath);
    if (executable.empty()) {
        if (error)
            *error = "no shared object at " + plugInPath;
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the library's symbols from being used to resolve those of libraries loaded later.
    void* library = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* message = dlerror();
        *error = message ? message : "dlopen failed";
    }
    return library;
}

void* PlatformGetPlugInFunction(void* library, const char* name)
{
    // The test for a null library matters: dlsym takes a null handle as the default search scope
    // and could find a function of the program itself.
    return library && name ? dlsym(library, name) : nullptr;
}
