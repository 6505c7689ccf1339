// Keeping a shared library that something else loaded in the process until the
// process ends.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

// Keeps Mesa's GL drivers that are loaded now in the process for its whole
// life. A software driver keeps a one-time block of its own under
// pthread_once; a plug-in's editor that closes its display unloads the driver
// again, and LeakSanitizer then finds the block without an owner whose name it
// could report or suppress. Kept loaded, the driver's data still holds it.
// Call it while the driver is in use (a GL editor open); a process without one
// is left as it is.
inline void keepLoadedGLDriversForTheProcess()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("/libgallium") != std::string::npos)
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &drivers);
    // The handle is never closed: RTLD_NODELETE keeps the driver past any
    // other dlclose, and RTLD_NOLOAD takes only what is already there.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
