// The events a JACK MIDI client's process calls find, cycle by cycle, as the
// server's other clients wrote them. The reading never crashes; it passes
// every event of a cycle's first call, and in a later call of the cycle every
// event that no earlier call of it found (a note is never dropped as a repeat
// it is not); it counts one late call for each call of a cycle after its
// first, and tells them in its sentence.
//
// The input: a byte below 0x40 begins a call of the cycle at frame time
// (byte % 8) x 128, so that cycles come again; any other byte is an event on
// port (byte % 4) at offset (byte / 4) % 8, its length the next byte % 16 + 1,
// its bytes those after it.
#include "FuzzSupport.h"

#include "Platform/Midi/PlatformJackMidiCycles.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <tuple>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_jack_midi_cycles)(const uint8_t* data, size_t size)
{
    using Found = std::tuple<size_t, uint32_t, std::vector<uint8_t>>;
    Platform::JackMidiCycleReading reading;
    std::vector<Found> earlierCalls; // what the cycle's earlier calls found
    std::vector<Found> thisCall;
    bool hasCycle = false;
    uint32_t frameTime = 0;
    uint64_t lateCalls = 0;
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if (op < 0x40) {
            const uint32_t frame = uint32_t(op % 8) * 128u;
            if (hasCycle && frame == frameTime) {
                ++lateCalls;
                earlierCalls.insert(earlierCalls.end(), thisCall.begin(), thisCall.end());
            } else {
                earlierCalls.clear();
            }
            thisCall.clear();
            hasCycle = true;
            frameTime = frame;
            reading.beginCall(frame);
            continue;
        }
        if (!hasCycle || i >= size)
            continue;
        const size_t wanted = size_t(data[i++] % 16) + 1;
        const size_t length = std::min(wanted, size - i);
        if (length == 0)
            break;
        Found event{size_t(op % 4), uint32_t(op / 4) % 8, std::vector<uint8_t>(data + i, data + i + length)};
        i += length;
        const bool passed = reading.isNew(std::get<0>(event), std::get<1>(event), std::get<2>(event).data(), length);
        const bool foundBefore = std::find(earlierCalls.begin(), earlierCalls.end(), event) != earlierCalls.end();
        if (!passed && !foundBefore)
            std::abort();
        thisCall.push_back(std::move(event));
    }
    if (reading.getLateCallCount() != lateCalls)
        std::abort();
    const auto now = std::chrono::steady_clock::now();
    const std::string told = reading.takeSentence("Zephra MIDI", now);
    if (told.empty() != (lateCalls == 0) || !reading.takeSentence("Zephra MIDI", now).empty())
        std::abort();
    if (!told.empty() && told.rfind("The JACK server ran the client Zephra MIDI late ", 0) != 0)
        std::abort();
    return 0;
}
