#include "Platform/Midi/PlatformJackMidiCycles.h"

namespace Platform {

namespace {

uint64_t hashBytes(const uint8_t* bytes, size_t length) noexcept
{
    // FNV-1a: the bytes of one event, compared with the same port's others.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

void JackMidiCycleReading::beginCall(uint32_t frameTime) noexcept
{
    if (_hasCycle && frameTime == _frameTime) {
        ++_call;
        _lateCalls.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    _frameTime = frameTime;
    _hasCycle = true;
    _call = 0;
    _eventCount = 0;
}

bool JackMidiCycleReading::isNew(size_t slot, uint32_t offset, const uint8_t* bytes, size_t length) noexcept
{
    const uint64_t hash = hashBytes(bytes, length);
    if (_call > 0) {
        for (size_t i = 0; i < _eventCount; ++i) {
            Event& kept = _events[i];
            if (kept.call != _call && kept.hash == hash && kept.offset == offset && kept.slot == slot && kept.length == length) {
                kept.call = _call;
                return false;
            }
        }
    }
    if (_eventCount < _events.size())
        _events[_eventCount++] = Event{hash, offset, _call, uint16_t(slot), uint16_t(length)};
    return true;
}

std::string JackMidiCycleReading::takeSentence(const std::string& clientName, std::chrono::steady_clock::time_point now)
{
    const uint64_t count = getLateCallCount();
    const uint64_t untold = count - _toldCount;
    if (untold == 0)
        return {};
    // Within the minute after a sentence the calls wait for the next one; a
    // run that begins after a quiet minute is told at once.
    if (_hasTold && now - _toldAt < kSentenceInterval)
        return {};
    _toldCount = count;
    _hasTold = true;
    _toldAt = now;
    const std::string times = untold == 1 ? "once" : untold == 2 ? "twice" : std::to_string(untold) + " times";
    return "The JACK server ran the client " + clientName + " late " + times
        + ": notes its sources played just before may be lost.";
}

} // namespace Platform
