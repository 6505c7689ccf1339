// The output side shared by the MIDI backends: bytes wait on one sender
// thread until their time stamp, so that senders may stamp ahead (clock, time
// code, live playback) without the jitter of the thread that produced them.
//
// Threads: schedule and flush from any thread; deliver runs on the scheduler's
// own thread, never under the scheduler's lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

class MidiOutputScheduler {
public:
    using Deliver = std::function<void(const std::string& identity, const std::vector<uint8_t>& bytes, double timestamp)>;

    explicit MidiOutputScheduler(Deliver deliver);
    // Stops the thread; what is still pending is dropped.
    ~MidiOutputScheduler();
    MidiOutputScheduler(const MidiOutputScheduler&) = delete;
    MidiOutputScheduler& operator=(const MidiOutputScheduler&) = delete;

    // Stamps at or before now (0 included) leave at once, in the order given.
    void schedule(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp);
    // Drops what is pending for the destination.
    void flush(const std::string& identity);
    size_t getPendingCount();

private:
    struct Item {
        double due;
        uint64_t sequence;
        double timestamp;
        std::string identity;
        std::vector<uint8_t> bytes;
    };

    void run();

    Deliver _deliver;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<Item> _items; // a heap on (due, sequence)
    uint64_t _sequence = 0;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace Platform
