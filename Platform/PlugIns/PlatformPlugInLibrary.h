// Plug-in binaries over dlopen: a ".vst" folder holding a shared object, or a
// plain shared object ("Name.so"), loaded once and kept for the life of the
// program (plug-ins often leave threads or atexit handlers behind, so they are
// never unloaded).
//
//     void* library = PlatformLoadPlugInLibrary("/usr/lib/lxvst/Reverb.so", &error);
//     void* entry = PlatformGetPlugInFunction(library, "VSTPluginMain");
//
// Threads: any thread (dlopen serialises itself).
#pragma once

#include <string>

// The shared object a plug-in path stands for: the path itself for a file;
// for a folder the shared object named after the folder directly inside it,
// else the only shared object directly inside it; "" when there is none.
std::string PlatformGetPlugInExecutablePath(const std::string& plugInPath);
// The loaded library, or nil with the loader's message in error (when given).
void* PlatformLoadPlugInLibrary(const std::string& plugInPath, std::string* error);
// A function the library exports by name, or nil.
void* PlatformGetPlugInFunction(void* library, const char* name);
