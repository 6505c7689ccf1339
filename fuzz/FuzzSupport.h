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
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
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

// One scratch file per process, rewritten with each input.
inline KTFilePath* fuzzWriteScratchFile(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/zephra-fuzz-" + std::to_string(getpid());
    static const struct Remover {
        ~Remover() { unlink(path.c_str()); }
    } remover;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return KTFilePath::createWithPosixPath(KTString::createWithCString(path.c_str()));
}

class FuzzPool {
public:
    FuzzPool() : _pool(KTNewObject<KTAutoreleasePool>()) {}
    ~FuzzPool() { _pool->release(); }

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
