// Whether the JACK server has left a MIDI client out of its cycles while it
// runs its others (the process's other clients, or with none of them on the
// server, its own cycles). A client it has just activated may never
// be woken at all (seen on a loaded server while other clients came and
// went: its process thread waits for its first cycle for good): one that has
// had no cycle yet while the others had as many as the server runs in a
// quarter of a second is left out, so that opening it again costs the first
// notes little. Each time a client opened again is left out so, the next
// waits twice as long (up to the limit): a server that is merely slow to
// run new clients is not kept busy with new ones. A client that has run is left out once it has had no cycle
// for the limit while the others cycle; a stalled server runs none, and all
// of them go on together.
//
//     watch.look(now, ownCycles, serverCycles, othersRun, periodsPerSecond);
//     if (watch.isLeftOut()) { reopen(); watch.reset(ownCycles); }
//
// Threads: one thread at a time (the client's looks).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace Platform {

class JackMidiLeftOutWatch {
public:
    explicit JackMidiLeftOutWatch(std::chrono::milliseconds limit) : _limit(limit) {}

    // The client was opened (again), having had ownCycles so far; allCycles
    // the server's so far.
    void reset(uint64_t ownCycles, uint64_t allCycles)
    {
        if (_isLeftOut && ownCycles == _cyclesAtOpen)
            _firstCycleWait = std::min(2 * _firstCycleWait, std::chrono::duration<double>(_limit).count());
        _cyclesAtOpen = ownCycles;
        _allCyclesAtOpen = allCycles;
        _seenCycles = ownCycles;
        _since = {};
        _isLeftOut = false;
    }
    // ownCycles: the client's cycles so far; allCycles: the server's cycles
    // so far; othersRun: whether the others have had a cycle just now;
    // periodsPerSecond: the server's rate over its period.
    void look(std::chrono::steady_clock::time_point now, uint64_t ownCycles, uint64_t allCycles, bool othersRun,
        double periodsPerSecond)
    {
        if (ownCycles == _cyclesAtOpen) {
            _isLeftOut = double(allCycles - _allCyclesAtOpen) >= _firstCycleWait * periodsPerSecond && periodsPerSecond > 0;
            return;
        }
        _firstCycleWait = kFirstCycleWait;
        if (ownCycles != _seenCycles || _since == std::chrono::steady_clock::time_point{} || !othersRun) {
            _seenCycles = ownCycles;
            _since = now;
            _isLeftOut = false;
            return;
        }
        _isLeftOut = now - _since > _limit;
    }
    bool isLeftOut() const { return _isLeftOut; }

private:
    static constexpr double kFirstCycleWait = 0.25; // seconds of the server's cycles

    std::chrono::milliseconds _limit;
    double _firstCycleWait = kFirstCycleWait;
    uint64_t _cyclesAtOpen = 0;
    uint64_t _allCyclesAtOpen = 0;
    uint64_t _seenCycles = 0;
    std::chrono::steady_clock::time_point _since{};
    bool _isLeftOut = false;
};

} // namespace Platform
