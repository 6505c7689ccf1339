// Routes the audio and MIDI libraries' messages to itself while it lives and
// keeps them, one line each; the libraries may report from any thread.
#pragma once

#include "Platform/System/PlatformLibraryMessages.h"

#include <mutex>
#include <string>
#include <vector>

class LibraryMessageCollector {
public:
    LibraryMessageCollector() { Platform::setLibraryMessageHandler(&collect, this); }
    ~LibraryMessageCollector() { Platform::setLibraryMessageHandler(nullptr, nullptr); }
    LibraryMessageCollector(const LibraryMessageCollector&) = delete;
    LibraryMessageCollector& operator=(const LibraryMessageCollector&) = delete;

    // The lines kept so far, which are then forgotten.
    std::vector<std::string> takeLines()
    {
        std::lock_guard<std::mutex> hold(_mutex);
        return std::move(_lines);
    }

    // The same, as joined gives them.
    std::string takeText() { return joined(takeLines()); }

    // Lines each whole on a line of its own, for a failure message (a printed
    // list would stop after its first 32).
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += "\n  " + line;
        return text;
    }

private:
    static void collect(const char* line, void* context)
    {
        auto* self = static_cast<LibraryMessageCollector*>(context);
        std::lock_guard<std::mutex> hold(self->_mutex);
        self->_lines.push_back(line);
    }
    std::mutex _mutex;
    std::vector<std::string> _lines;
};
