// Helpers shared by the foundation tests: capturing log lines and running a
// block in its own autorelease pool.
#pragma once

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture() { KTSetLogSink(&LogCapture::append, this); }
    ~LogCapture() { KTSetLogSink(nullptr, nullptr); }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _lines;
    }
    bool contains(const std::string& line)
    {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    int count(const std::string& line)
    {
        auto all = lines();
        return int(std::count(all.begin(), all.end(), line));
    }
    int countContaining(const std::string& part)
    {
        auto all = lines();
        return int(std::count_if(all.begin(), all.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    static void append(const char* line, void* context)
    {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> guard(self->_mutex);
        self->_lines.emplace_back(line);
    }
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

// An autorelease pool for the length of a test.
class ScopedPool {
public:
    ScopedPool() : _pool(KTNewObject<KTAutoreleasePool>()) {}
    ~ScopedPool() { _pool->release(); }
    KTAutoreleasePool* get() const { return _pool; }

private:
    KTAutoreleasePool* _pool;
};
