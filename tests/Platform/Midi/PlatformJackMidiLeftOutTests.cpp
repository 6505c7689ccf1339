// When the JACK MIDI client counts as left out of the server's cycles, looked
// at every 20 ms as the client's looks do: a client that has not had its
// first cycle while the process's other clients had a quarter of a second's
// worth, or one that has run and then had none for the limit while the
// others cycle; never while the server runs none, nor while its cycles
// merely come late.
#include "Platform/Midi/PlatformJackMidiLeftOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::chrono::milliseconds kWatchLimit{2000};
constexpr double kPeriodsPerSecond = 48000.0 / 256.0;

} // namespace

TEST(JackMidiLeftOutWatch, AClientIsLeftOutOnlyWhileTheServerRunsTheOthersWithoutIt)
{
    struct Case {
        const char* name;
        double ownUntil;    // seconds after the opening until which the client has cycles (0: none at all)
        double ownEvery;    // seconds between its cycles
        double othersPace;  // the others' cycles, as a part of the server's full pace
        double leftOutAt;   // seconds after the opening; -1: not within the 8 s looked at
    };
    const double period = 1.0 / kPeriodsPerSecond;
    const Case cases[] = {
        {"never woken, the others at full pace", 0, period, 1.0, 0.25},
        {"never woken, the others at a third of the pace", 0, period, 1.0 / 3, 0.75},
        {"never woken on a stalled server", 0, period, 0.0, -1},
        {"left out after it ran, the others cycling", 0.5, period, 1.0, 2.5},
        {"its cycles stop on a stalled server", 0.5, period, 0.0, -1},
        {"its cycles go on", 8.0, period, 1.0, -1},
        {"a slow server runs it and the others alike, a cycle a second", 8.0, 1.0, 1.0 / kPeriodsPerSecond, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::JackMidiLeftOutWatch watch(kWatchLimit);
        const uint64_t ownAtOpen = 7; // cycles of earlier openings
        const uint64_t allAtOpen = 5000;
        watch.reset(ownAtOpen, allAtOpen);
        const auto opened = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        double leftOutAt = -1;
        for (int look = 1; look <= 8000 / 20 && leftOutAt < 0; ++look) {
            const double t = look * 0.020;
            const uint64_t own = ownAtOpen + uint64_t(std::floor(std::min(t, c.ownUntil) / c.ownEvery));
            const uint64_t others = uint64_t(std::floor(t * kPeriodsPerSecond * c.othersPace));
            // Whether the others had a cycle within the last 100 ms.
            const bool othersRun = c.othersPace > 0;
            watch.look(opened + std::chrono::milliseconds(look * 20), own, allAtOpen + (own - ownAtOpen) + others, othersRun,
                kPeriodsPerSecond);
            if (watch.isLeftOut())
                leftOutAt = t;
        }
        if (c.leftOutAt < 0) {
            EXPECT_LT(leftOutAt, 0) << "counted as left out " << leftOutAt << " s after the opening";
        } else {
            EXPECT_GE(leftOutAt, c.leftOutAt) << "not before";
            EXPECT_LT(leftOutAt, c.leftOutAt + 0.1) << "within a look or two after";
        }
    }
}

// Opened again, the client counts from its new opening.
TEST(JackMidiLeftOutWatch, AClientOpenedAgainCountsFromItsNewOpening)
{
    Platform::JackMidiLeftOutWatch watch(kWatchLimit);
    watch.reset(0, 0);
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    uint64_t all = 0;
    int look = 0;
    for (; look < 200 && !watch.isLeftOut(); ++look) {
        all += 4;
        watch.look(start + std::chrono::milliseconds(look * 20), 0, all, true, kPeriodsPerSecond);
    }
    ASSERT_TRUE(watch.isLeftOut()) << "never woken";
    watch.reset(0, all);
    EXPECT_FALSE(watch.isLeftOut());
    // Never woken again, it waits for twice a quarter of a second's cycles.
    int looks = 0;
    for (; looks < 200 && !watch.isLeftOut(); ++looks, ++look) {
        all += 4;
        watch.look(start + std::chrono::milliseconds(look * 20), 0, all, true, kPeriodsPerSecond);
    }
    EXPECT_EQ(looks, 24) << "never woken again: twice the wait, 94 of the others' cycles at 4 a look";
    // Each time twice as long, up to the limit.
    for (const int expected : {47, 94, 94}) {
        watch.reset(0, all);
        looks = 0;
        for (; looks < 200 && !watch.isLeftOut(); ++looks, ++look) {
            all += 4;
            watch.look(start + std::chrono::milliseconds(look * 20), 0, all, true, kPeriodsPerSecond);
        }
        EXPECT_EQ(looks, expected);
    }
    // A client that had its first cycle waits a quarter of a second again
    // the next time it is opened.
    watch.reset(0, all);
    watch.look(start + std::chrono::milliseconds(++look * 20), 1, all, true, kPeriodsPerSecond);
    watch.reset(1, all);
    looks = 0;
    for (; looks < 200 && !watch.isLeftOut(); ++looks, ++look) {
        all += 4;
        watch.look(start + std::chrono::milliseconds(look * 20), 1, all, true, kPeriodsPerSecond);
    }
    EXPECT_EQ(looks, 12) << "47 of the others' cycles, at 4 a look";
}
