/*
 * Feeds JackMidiCycleReading made-up process calls, with no server running, and checks which
 * events it lets through and what it says about late calls. Two calls with the same frame time
 * belong to one cycle, and the second counts as late. The table of cases replays calls through one
 * reading and compares what passed, in order. Two further tests cover more events than a cycle
 * keeps and the pacing of the sentence about late calls.
 */
#include "Platform/Midi/PlatformJackMidiCycles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Event {
    size_t slot;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// One run of the process callback: calls with an equal frameTime are the same cycle, and a new
// value starts the next one.
struct Call {
    uint32_t frameTime;
    std::vector<Event> events;
};

struct CyclesCase {
    const char* name;
    std::vector<Call> calls;
    // What the calls pass on, in order, and how many of them came late.
    std::vector<std::vector<uint8_t>> passed;
    // Each call that repeats the frame time before it adds one, so three calls at 1000 and then
    // one at 1128 give 2.
    uint64_t lateCalls;
};

const std::vector<uint8_t> kNoteOn{0x90, 48, 100};
const std::vector<uint8_t> kNoteOff{0x80, 48, 0};
const std::vector<uint8_t> kOtherKey{0x90, 60, 100};
const std::vector<uint8_t> kController{0xB0, 1, 64};

class JackMidiCycleReadingCases : public testing::TestWithParam<CyclesCase> {};

// GoogleTest takes the name as part of the test's own, so each must be unique and hold only
// letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<CyclesCase>& info)
{
    return info.param.name;
}

} // namespace

TEST_P(JackMidiCycleReadingCases, PassesEachEventOfACycleOnceAndCountsTheLateCalls)
{
    // One reading serves all calls of a case, as what it remembers from the earlier calls decides
    // what is new in the later ones.
    Platform::JackMidiCycleReading reading;
    std::vector<std::vector<uint8_t>> passed;
    for (const Call& call : GetParam().calls) {
        // Has to come before the call's events: the frame time tells whether they are compared
        // with those already passed on.
        reading.beginCall(call.frameTime);
        for (const Event& event : call.events)
            if (reading.isNew(event.slot, event.offset, event.bytes.data(), event.bytes.size()))
                passed.push_back(event.bytes);
    }
    EXPECT_EQ(passed, GetParam().passed);
    EXPECT_EQ(reading.getLateCallCount(), GetParam().lateCalls);
}

INSTANTIATE_TEST_SUITE_P(Calls, JackMidiCycleReadingCases,
    testing::Values(
        // The late call and the cycle's own find the same buffers.
        CyclesCase{"ASecondCallOfACycleFindsWhatTheFirstPassedOn",
            {{1000, {{0, 5, kNoteOn}, {1, 9, kOtherKey}}}, {1000, {{0, 5, kNoteOn}, {1, 9, kOtherKey}}}},
            {kNoteOn, kOtherKey}, 1},
        // A source that sends the same bytes at the same place every cycle.
        CyclesCase{"TheSameEventInTheNextCycleIsNew",
            {{1000, {{0, 5, kNoteOn}}}, {1128, {{0, 5, kNoteOn}}}, {1256, {{0, 5, kNoteOn}}}},
            {kNoteOn, kNoteOn, kNoteOn}, 0},
        // The source wrote more between the calls.
        CyclesCase{"WhatTheSecondCallFindsBesideItPassesOn",
            {{1000, {{0, 5, kNoteOn}}}, {1000, {{0, 5, kNoteOn}, {0, 90, kNoteOff}}}},
            {kNoteOn, kNoteOff}, 1},
        // Twice the same controller at one place is twice in each call.
        CyclesCase{"IdenticalEventsOfOneCallAreEachPassedOnce",
            {{1000, {{0, 0, kController}, {0, 0, kController}}},
                {1000, {{0, 0, kController}, {0, 0, kController}, {0, 0, kController}}}},
            {kController, kController, kController}, 1},
        CyclesCase{"TheSameBytesOnAnotherPortOrAtAnotherPlaceAreNew",
            {{1000, {{0, 5, kNoteOn}}}, {1000, {{1, 5, kNoteOn}, {0, 6, kNoteOn}, {0, 5, kNoteOn}}}},
            {kNoteOn, kNoteOn, kNoteOn}, 1},
        // A third call of one cycle: each call passes only what none passed.
        CyclesCase{"EveryLaterCallOfACycleIsLate",
            {{1000, {{0, 5, kNoteOn}}}, {1000, {{0, 5, kNoteOn}}}, {1000, {{0, 5, kNoteOn}, {0, 7, kNoteOff}}},
                {1128, {{0, 5, kNoteOn}}}},
            {kNoteOn, kNoteOff, kNoteOn}, 2}),
    caseName);

TEST(JackMidiCycleReading, EventsBeyondWhatACycleKeepsAreRepeatedRatherThanLost)
{
    Platform::JackMidiCycleReading reading;
    // Three more than are kept, so the repeat has exactly three events the reading cannot
    // recognise.
    const size_t count = Platform::JackMidiCycleReading::kKeptEvents + 3;
    auto callPasses = [&] {
        reading.beginCall(1000);
        size_t passed = 0;
        for (size_t i = 0; i < count; ++i) {
            // Key and velocity together differ for every i, so no event passes for another: i =
            // 130 gives offset 2, key 2, velocity 2, where i = 2 has velocity 1.
            const uint8_t bytes[3] = {0x90, uint8_t(i % 128), uint8_t(1 + i / 128)};
            passed += reading.isNew(0, uint32_t(i % 128), bytes, sizeof bytes) ? 1 : 0;
        }
        return passed;
    };
    EXPECT_EQ(callPasses(), count);
    EXPECT_EQ(callPasses(), 3u);
}

TEST(JackMidiCycleReading, LateCallsAreToldWhenTheyBeginThenAtMostOnceAMinute)
{
    using namespace std::chrono_literals;
    Platform::JackMidiCycleReading reading;
    // The times are handed in, so minutes go by without waiting.
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    uint32_t frameTime = 0;
    // Each round moves to a new cycle and calls twice in it, which makes one late call a round.
    auto lateCalls = [&](int count) {
        for (int i = 0; i < count; ++i) {
            frameTime += 128;
            reading.beginCall(frameTime);
            reading.beginCall(frameTime);
        }
    };
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start), "");
    lateCalls(1);
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start),
        "The JACK server ran the client Zephra MIDI late once: notes its sources played just before may be lost.");
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start + 1s), "");
    lateCalls(40);
    // Still within the minute since the last sentence: the 40 calls are held back, not dropped.
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start + 59s), "");
    // A full 60 s is enough, and the count covers only the calls since the last sentence, 40 and
    // not 41.
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start + 60s),
        "The JACK server ran the client Zephra MIDI late 40 times: notes its sources played just before may be lost.");
    // Quiet for longer than a minute: the next late call is told at once.
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start + 200s), "");
    lateCalls(2);
    EXPECT_EQ(reading.takeSentence("Zephra MIDI", start + 201s),
        "The JACK server ran the client Zephra MIDI late twice: notes its sources played just before may be lost.");
}
