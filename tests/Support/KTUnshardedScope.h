// Clears GoogleTest's sharding variables while it lives and puts them back
// after: a death test's child, which runs the test binary again, then runs
// the test it was asked for whichever shard process started it.
#pragma once

#include <cstdlib>
#include <string>

class KTUnshardedScope {
public:
    KTUnshardedScope() : _total(take("GTEST_TOTAL_SHARDS")), _index(take("GTEST_SHARD_INDEX")) {}
    ~KTUnshardedScope()
    {
        put("GTEST_TOTAL_SHARDS", _total);
        put("GTEST_SHARD_INDEX", _index);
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
};
