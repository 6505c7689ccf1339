// Waits for the condition a test relies on: asks done every few milliseconds
// until it answers true (then true), or until longest has passed (then false).
// The default is generous, since a loaded machine starts servers, clients and
// threads slowly; a condition that holds ends the wait at once.
//
//     ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() != 0.0f; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds longest = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + longest;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
