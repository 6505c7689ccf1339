// Helper bundles: a folder "Name.bundle" whose executable is a shared object
// "Name.so" directly inside it, loaded with dlopen. Code that ships with the
// application but is not linked into it (the user-interface helper bundle).
//
//     void* bundle = PlatformLoadBundle("/opt/app/Frameworks/Helper.bundle");
//     auto init = reinterpret_cast<void (*)()>(PlatformGetBundleFunction(bundle, "initialize"));
//
// Threads: any thread (the loader serialises itself); a bundle stays loaded
// once loaded.
#pragma once

#include <string>

// The folder the application's helper bundles live in: "Frameworks" beside
// the program's "bin" folder (the parent of the executable's folder).
std::string PlatformGetPrivateFrameworksPath();
// The loaded executable of the bundle at the folder, or nil when the path is
// no folder or its executable is missing or does not load.
void* PlatformLoadBundle(const std::string& bundlePath);
// A function the bundle exports by name, or nil.
void* PlatformGetBundleFunction(void* bundle, const char* name);
// Gives back a reference taken by PlatformLoadBundle.
void PlatformUnloadBundle(void* bundle);
