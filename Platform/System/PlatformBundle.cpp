// Helper bundles over dlopen.
#include "Platform/System/PlatformBundle.h"

#include "Platform/Files/PlatformSpecialFolders.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Works on the text alone: "/opt/app/bin" gives "/opt/app", "/app" gives "/", and a path without a
// slash gives an empty string.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string PlatformGetPrivateFrameworksPath()
{
    const std::string executable = Platform::getExecutablePath();
    const std::string application = parentOf(parentOf(executable));
    return application.empty() ? std::string() : application + "/Frameworks";
}

void* PlatformLoadBundle(const std::string& bundlePath)
{
    std::string folder = bundlePath;
    // A trailing slash would leave the name taken below empty; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || !isDirectory(folder))
        return nullptr;
    std::string name = folder.substr(folder.find_last_of('/') + 1);
    // Only the last extension goes: "Helper.bundle" loads "Helper.bundle/Helper.so". A dot in
    // first place is part of the name.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    // The executable is named, never searched for: nothing outside the
    // bundle folder is loaded.
    return dlopen((folder + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* PlatformGetBundleFunction(void* bundle, const char* name)
{
    // On Linux a null handle makes dlsym search the whole process, so a bundle that failed to load
    // must not get that far.
    return bundle && name ? dlsym(bundle, name) : nullptr;
}

void PlatformUnloadBundle(void* bundle)
{
    if (bundle)
        dlclose(bundle);
}
