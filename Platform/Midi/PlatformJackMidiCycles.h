// What a JACK MIDI client's process calls read of their input ports, cycle by
// cycle. A server that runs the client late, after the end of the cycle it
// was woken for, runs it twice in the next cycle: the late call and the
// cycle's own both find the input buffers of that next cycle (what the
// sources wrote in the cycle before is gone), so the second call finds the
// events the first already passed on. The reading passes each event of a
// cycle once, counts the late calls, and tells them in a sentence: once when
// they begin, then at most once a minute while they go on.
//
//     reading.beginCall(jack_last_frame_time(client));     // process thread
//     if (reading.isNew(slot, event.time, event.buffer, event.size)) pass(event);
//     std::string told = reading.takeSentence("Zephra MIDI", now);   // a look
//
// Threads: beginCall and isNew on the client's process thread alone;
// getLateCallCount on any thread; takeSentence on one thread at a time.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

class JackMidiCycleReading {
public:
    // A call of the cycle that began at frameTime (the server's frame time);
    // the same frame time as the previous call's is a second call of one
    // cycle, and the previous call was late.
    void beginCall(uint32_t frameTime) noexcept;
    // Whether the event is one this cycle's earlier calls did not pass on:
    // the same bytes at the same place of the same port are passed once,
    // as often as one call holds them. Events beyond what the reading keeps
    // of a cycle are always new: a repeat rather than a loss.
    bool isNew(size_t slot, uint32_t offset, const uint8_t* bytes, size_t length) noexcept;

    uint64_t getLateCallCount() const { return _lateCalls.load(std::memory_order_relaxed); }

    // The sentence for the late calls since the last one told: empty when
    // there are none, or while the minute after a sentence lasts.
    std::string takeSentence(const std::string& clientName, std::chrono::steady_clock::time_point now);

    static constexpr size_t kKeptEvents = 512;
    static constexpr std::chrono::seconds kSentenceInterval{60};

private:
    struct Event {
        uint64_t hash;
        uint32_t offset;
        uint32_t call; // the call of the cycle that last matched it
        uint16_t slot;
        uint16_t length;
    };

    uint32_t _frameTime = 0;
    bool _hasCycle = false;
    uint32_t _call = 0;
    size_t _eventCount = 0;
    std::array<Event, kKeptEvents> _events{};
    std::atomic<uint64_t> _lateCalls{0};

    uint64_t _toldCount = 0;
    bool _hasTold = false;
    std::chrono::steady_clock::time_point _toldAt{};
};

} // namespace Platform
