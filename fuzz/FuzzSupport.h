// What every fuzz target shares: the framework started once, an autorelease
// pool per input, the log silenced, and a scratch file for file-based readers.
#pragma once

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

inline void fuzzStartUp()
{
    static bool started = [] {
        KTFoundationStartUp();
        // ZEPHRA_FUZZ_LOG keeps the log, to see why a run ended.
        if (!std::getenv("ZEPHRA_FUZZ_LOG"))
            KTDisableLog();
        return true;
    }();
    (void)started;
}

// One scratch file per process, rewritten with each input.
inline KTFilePath* fuzzWriteScratchFile(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/zephra-fuzz-" + std::to_string(getpid());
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
