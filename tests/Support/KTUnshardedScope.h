// Clears GoogleTest's sharding and repeat variables while it lives and puts
// them back after: a child that runs the test binary again (a death test's,
// a peer process) then runs the test it was asked for, once, whichever shard
// process started it and however often that one repeats its tests.
#pragma once

#include <cstdlib>
#include <string>

class KTUnshardedScope {
public:
    KTUnshardedScope() : _total(take("GTEST_TOTAL_SHARDS")), _index(take("GTEST_SHARD_INDEX")), _repeat(take("GTEST_REPEAT")) {}
    ~KTUnshardedScope()
    {
        put("GTEST_TOTAL_SHARDS", _total);
        put("GTEST_SHARD_INDEX", _index);
        put("GTEST_REPEAT", _repeat);
    }
    KTUnshardedScope(const KTUnshardedScope&) = delete;
    KTUnshardedScope& operator=(const KTUnshardedScope&) = delete;

private:
    static std::string take(const char* name)
    {
        const char* value = std::getenv(name);
        std::string saved = value ? value : "";
        unsetenv(name);
        return saved;
    }
    static void put(const char* name, const std::string& value)
    {
        if (!value.empty())
            setenv(name, value.c_str(), 1);
    }

    std::string _total;
    std::string _index;
    std::string _repeat;
};
