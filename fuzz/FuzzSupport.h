// What every fuzz target shares: the framework started once, an autorelease
// pool per input, the log silenced, and a scratch file for file-based readers.
//
// A target is written once with ZEPHRA_FUZZ_TARGET(name) and serves two
// builds: the libFuzzer entry point in fuzz builds, and a named harness that
// the corpus replay test calls for every file under fuzz/corpus/<name>/.
#pragma once

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Platform/Text/PlatformFonts.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using FuzzHarness = int (*)(const uint8_t* data, size_t size);

inline std::map<std::string, FuzzHarness>& fuzzHarnesses()
{
    static std::map<std::string, FuzzHarness> harnesses;
    return harnesses;
}

inline bool registerFuzzHarness(const char* name, FuzzHarness harness)
{
    fuzzHarnesses()[name] = harness;
    return true;
}

#ifdef ZEPHRA_FUZZ_REPLAY
#define ZEPHRA_FUZZ_TARGET(name)                                                 \
    static int name##Harness(const uint8_t* data, size_t size);                  \
    [[maybe_unused]] static const bool name##Registered = registerFuzzHarness(#name, name##Harness); \
    static int name##Harness
#else
#define ZEPHRA_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput
#endif

inline void fuzzStartUp()
{
    static bool started = [] {
        KTFoundationStartUp();
        // ZEPHRA_FUZZ_LOG keeps the log, to see why a run ended.
        if (!std::getenv("ZEPHRA_FUZZ_LOG"))
            KTDisableLog();
#ifndef ZEPHRA_FUZZ_REPLAY
        // A fatal exit is a finding: abort, so that the fuzzer records it.
        KTRegisterExitHandler([] { std::abort(); });
#endif
        return true;
    }();
    (void)started;
}

// Every file a harness writes lives in one scratch folder per process,
// /tmp/zephra-fuzz-<pid>, removed when the process ends; a process that
// crashed or was stopped cannot remove its own, so each one that starts (and
// each one that ends) also removes the folders of processes that are gone.
inline void fuzzRemoveScratchFoldersOfEndedProcesses()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "zephra-fuzz-";
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()
            || name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        const long pid = std::atol(name.c_str() + prefix.size());
        if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno != ESRCH))
            continue;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

inline const std::string& fuzzScratchFolder()
{
    static const std::string folder = [] {
        const std::string path = "/tmp/zephra-fuzz-" + std::to_string(getpid());
        fuzzRemoveScratchFoldersOfEndedProcesses();
        mkdir(path.c_str(), 0700);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all("/tmp/zephra-fuzz-" + std::to_string(getpid()), ignored);
            fuzzRemoveScratchFoldersOfEndedProcesses();
        });
        return path;
    }();
    return folder;
}

// A path in the scratch folder.
inline std::string fuzzScratchPath(const char* name) { return fuzzScratchFolder() + "/" + name; }

// One scratch file per process, rewritten with each input.
inline KTFilePath* fuzzWriteScratchFile(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzScratchPath("input");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return KTFilePathForSystemPath(path.c_str());
}

// What a target loads once for the whole process before the first input
// (caches of the font libraries that live as long as the process), so that
// none of it is taken for a leak of the input that happened to load it first.
inline void (*fuzzWarmUpFunction)() = nullptr;
inline bool fuzzSetWarmUp(void (*warmUp)())
{
    fuzzWarmUpFunction = warmUp;
    return true;
}

// The warm-up of targets that lay out or measure text: every installed font
// family in the plain and bold styles, so that fontconfig's and Pango's caches
// exist before the first input.
inline void fuzzLoadFontCaches()
{
    for (const std::string& name : PlatformGetFontFamilyNames())
        for (int style : {0, 1})
            PlatformGetFontMetrics(PlatformFindFontFamily(name.c_str()), style, 12);
}

#ifndef ZEPHRA_FUZZ_REPLAY
// fontconfig keeps the fonts and patterns it loads for the life of the
// process, reachable only through pointers LeakSanitizer does not follow; a
// font an input names first is loaded then, whatever the warm-up loaded. Only
// allocations made by fontconfig itself are left out of the leak reports.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Before the first input of every process libFuzzer starts, the parent of a
// run with -fork=N too: the framework starts, scratch folders of ended
// processes go (again when the process ends, after the last child), and the
// target warms up.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzStartUp();
    fuzzRemoveScratchFoldersOfEndedProcesses();
    std::atexit(fuzzRemoveScratchFoldersOfEndedProcesses);
    if (fuzzWarmUpFunction)
        fuzzWarmUpFunction();
    return 0;
}
#endif

// An input's autorelease pool, ended as the main loop ends each turn: the
// notifications the input queued for idle time are delivered first (a queued
// notification holds its sender, and no main loop runs here to deliver it),
// then the pool lets go of what the input made.
class FuzzPool {
public:
    FuzzPool() : _pool(KTNewObject<KTAutoreleasePool>()) {}
    ~FuzzPool()
    {
        // An observer's exception leaves the rest queued; they are delivered too.
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        while (center->hasQueuedNotifications())
            KTCatchException([&] { center->fireQueuedNotifications(); });
        _pool->release();
    }

private:
    KTAutoreleasePool* _pool;
};

// The root of an archive that may hold only the allowed classes; nil when the
// bytes are none. The unarchiver lives in the input's pool, so what it made
// lives while the input is exercised.
inline KTObject* fuzzDecodeArchive(const uint8_t* data, size_t size, KTList* allowedClassnames)
{
    KTData* bytes = KTData::createWithBytes(data, int64_t(size));
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    unarchiver->autorelease();
    unarchiver->setAllowedClassnames(allowedClassnames);
    KTObject* root = nullptr;
    KTCatchException([&] { root = unarchiver->getRootObjectForData(bytes); });
    return root;
}
