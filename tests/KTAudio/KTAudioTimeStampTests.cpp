/*
 * Checks the values held by time stamps and time environments, and the conversion between song
 * time and SMPTE labels. Both classes pair a value with a validity flag, and a guarded getter
 * raises an assertion naming its flag while that flag is clear; assertionRaisedBy turns this into
 * a text to compare. One test shares a stamp between two threads under a sequence count. The SMPTE
 * tests build labels with the smpte helper and go from label to seconds, back again, and to the
 * start of a frame.
 */
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"

#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

//==============================================================================
// Time stamps

TEST(KTAudioTimeStamp, EachValueIsReadableOnlyAfterItWasSet)
{
    ScopedPool pool;
    struct Case {
        const char* condition;
        std::function<void(KTAudioTimeStamp*)> set;
        std::function<bool(KTAudioTimeStamp*)> isValid;
        std::function<double(KTAudioTimeStamp*)> get;
        double value;
    };
    // 1ull << 40 needs more than 32 bits, so an index cut to 32 would come back as 0; it is still
    // exact as a double.
    const Case cases[] = {
        {"_validity.systemTime", [](KTAudioTimeStamp* s) { s->setSystemTime(12.5); },
            [](KTAudioTimeStamp* s) { return s->isSystemTimeValid(); }, [](KTAudioTimeStamp* s) { return s->getSystemTime(); }, 12.5},
        {"_validity.songTime", [](KTAudioTimeStamp* s) { s->setSongTime(2.0); },
            [](KTAudioTimeStamp* s) { return s->isSongTimeValid(); }, [](KTAudioTimeStamp* s) { return s->getSongTime(); }, 2.0},
        {"_validity.sampleIndex", [](KTAudioTimeStamp* s) { s->setSampleIndex(1ull << 40); },
            [](KTAudioTimeStamp* s) { return s->isSampleIndexValid(); },
            [](KTAudioTimeStamp* s) { return double(s->getSampleIndex()); }, double(1ull << 40)},
        {"_validity.beat", [](KTAudioTimeStamp* s) { s->setBeat(7.25); }, [](KTAudioTimeStamp* s) { return s->isBeatValid(); },
            [](KTAudioTimeStamp* s) { return s->getBeat(); }, 7.25},
        {"_validity.wordClockTime", [](KTAudioTimeStamp* s) { s->setWordClock(99); },
            [](KTAudioTimeStamp* s) { return s->isWordClockTimeValid(); },
            [](KTAudioTimeStamp* s) { return double(s->getWordClockTime()); }, 99.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // A new stamp for each case, so that a flag set by an earlier case can't count in the sum
        // below.
        KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        EXPECT_FALSE(c.isValid(stamp.get()));
        EXPECT_EQ(assertionRaisedBy([&] { c.get(stamp.get()); }), c.condition);
        c.set(stamp.get());
        EXPECT_TRUE(c.isValid(stamp.get()));
        EXPECT_EQ(c.get(stamp.get()), c.value);
        // Setting one value validates no other.
        int valid = stamp->isSystemTimeValid() + stamp->isSongTimeValid() + stamp->isSampleIndexValid() + stamp->isBeatValid()
            + stamp->isWordClockTimeValid();
        EXPECT_EQ(valid, 1);
        // reset invalidates but keeps the value, which a copy carries along.
        stamp->reset();
        EXPECT_EQ(assertionRaisedBy([&] { c.get(stamp.get()); }), c.condition);
        // Set again because the copy's getter asserts on a clear flag: the check passes only if
        // takeAttributeValuesFrom brings over both flag and value.
        c.set(stamp.get());
        KTRef<KTAudioTimeStamp> copy = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        copy->takeAttributeValuesFrom(stamp.get());
        EXPECT_EQ(c.get(copy.get()), c.value);
    }
}

TEST(KTAudioTimeStamp, CreatedStampsCarryOnlyTheirValueAndAreImmutable)
{
    ScopedPool pool;
    KTAudioTimeStamp* song = KTAudioTimeStamp::createWithSongTime(3.5);
    EXPECT_EQ(song->getSongTime(), 3.5);
    EXPECT_FALSE(song->isBeatValid());
    EXPECT_FALSE(song->isMutable());
    KTAudioTimeStamp* beat = KTAudioTimeStamp::createWithBeat(16.0);
    EXPECT_EQ(beat->getBeat(), 16.0);
    EXPECT_FALSE(beat->isSongTimeValid());
}

// The audio thread writes its stamp for each buffer while the main thread
// copies it, each bracketed by a sequence count: every copy the count accepts
// holds the values of one buffer, and no value is torn or raced on.
TEST(KTAudioTimeStamp, ASharedStampCopiedUnderASequenceCountHoldsOneBuffersValues)
{
    ScopedPool pool;
    KTRef<KTAudioTimeStamp> shared = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    // Even while the shared stamp is at rest, odd while the audio thread writes it. Two steps per
    // buffer end at 40000 after 20000 buffers.
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> finished{false};
    constexpr int kBuffers = 20000;
    std::thread audio([&] {
        KTRef<KTAudioTimeStamp> slice = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        for (int buffer = 1; buffer <= kBuffers; ++buffer) {
            // The three values depend on one another so that a mixture shows: buffer 3 gives 1.5,
            // 3 and 768.
            slice->setSongTime(buffer * 0.5);
            slice->setBeat(buffer);
            slice->setSampleIndex(uint64_t(buffer) * 256);
            sequence.fetch_add(1, std::memory_order_acq_rel);
            shared->takeSharedAttributeValuesFrom(slice.get());
            sequence.fetch_add(1, std::memory_order_release);
        }
        finished.store(true, std::memory_order_release);
    });
    KTRef<KTAudioTimeStamp> copy = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    int accepted = 0;
    int mixed = 0;
    bool last = false;
    while (!last) {
        // Read before the copy, not after it: once this is true the last write is over, so this
        // round is undisturbed and leaves buffer 20000 in copy. Read afterwards, the loop could
        // end on an older copy.
        last = finished.load(std::memory_order_acquire);
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        copy->takeSharedAttributeValuesFrom(shared.get());
        // Keeps the reads of the copy ahead of the second look at the count; otherwise a copy that
        // overlapped a write could be accepted.
        std::atomic_thread_fence(std::memory_order_acquire);
        // A changed count means the writer came in between. An unchanged 0 comes before the first
        // buffer, when the copy has no valid beat to compare.
        if (sequence.load(std::memory_order_relaxed) != before || !copy->isBeatValid())
            continue;
        ++accepted;
        // These halves and integers are exact in a double, so == fits. The validity checks come
        // first because the getters assert without them.
        const bool whole = copy->isSongTimeValid() && copy->isSampleIndexValid()
            && copy->getSongTime() == copy->getBeat() * 0.5 && copy->getSampleIndex() == uint64_t(copy->getBeat()) * 256;
        mixed += !whole;
    }
    audio.join();
    // Without an accepted copy, a zero in mixed would prove nothing.
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(copy->getBeat(), double(kBuffers));
}

//==============================================================================
// SMPTE

static _KTSMPTETime smpte(uint32_t type, int hours, int minutes, int seconds, int frames)
{
    _KTSMPTETime t = {};
    t.type = type;
    t.hours = int16_t(hours);
    t.minutes = int16_t(minutes);
    t.seconds = int16_t(seconds);
    t.frames = int16_t(frames);
    return t;
}

TEST(KTAudioSMPTE, SongTimeOfEachFrameRate)
{
    struct Case {
        _KTSMPTETime time;
        double seconds;
    };
    // Types 0, 1 and 3 run at 24, 25 and 30 frames: 1 s 12 frames is 1.5 s. Type 4 counts 30
    // labels a second at 29.97, so an hour is 108000 frames. Types 2 and 5 drop labels: minute 1
    // frame 2 is 1800 + 2 - 2 = 1800, and ten minutes are 18000 - 9 * 2 = 17982. The unknown type
    // 9 gives 0.
    const Case cases[] = {
        {smpte(0, 1, 0, 0, 0), 3600.0},
        {smpte(0, 0, 0, 1, 12), 1.5},
        {smpte(1, 0, 0, 2, 5), 2.2},
        {smpte(3, 0, 1, 0, 15), 60.5},
        {smpte(4, 1, 0, 0, 0), 108000.0 / 29.97},
        {smpte(5, 0, 1, 0, 2), 1800.0 / 29.97},
        {smpte(2, 0, 1, 0, 2), 1800.0 / 29.97},
        {smpte(5, 0, 10, 0, 0), 17982.0 / 29.97},
        {smpte(9, 1, 2, 3, 4), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.time.type);
        EXPECT_DOUBLE_EQ(KTAudioTimeStamp::getSongTimeForSMPTETime(c.time), c.seconds);
    }
}

TEST(KTAudioSMPTE, EveryFrameRateRoundTripsFrameByFrame)
{
    const uint32_t types[] = {0, 1, 2, 3, 4, 5};
    for (uint32_t type : types) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // Labels in a second, not the true rate: the 29.97 types count to 30 like type 3.
        const int base = type == 0 ? 24 : (type == 1 ? 25 : 30);
        const bool drop = type == 2 || type == 5;
        // Every frame of the first eleven minutes, and a stretch of hour 23.
        for (int hour : {0, 23})
            for (int minute = 0; minute < 11; ++minute)
                for (int second = 0; second < 60; second += (hour == 0 ? 1 : 29))
                    for (int frame = 0; frame < base; ++frame) {
                        // Drop-frame labels skip frames 0 and 1 of each minute but every tenth.
                        if (drop && second == 0 && frame < 2 && minute % 10 != 0)
                            continue;
                        // Hour 23 is sampled at seconds 0, 29 and 58; second 0 is where labels are
                        // dropped.
                        _KTSMPTETime time = smpte(type, hour, minute, second, frame);
                        // The seconds are a rounded quotient and may lie just below the frame's
                        // start, where plain truncation on the way back would give the frame
                        // before.
                        _KTSMPTETime back = KTAudioTimeStamp::getSMPTETimeForSongTime(KTAudioTimeStamp::getSongTimeForSMPTETime(time), type);
                        ASSERT_EQ(back.type, type);
                        ASSERT_EQ((std::vector<int>{back.hours, back.minutes, back.seconds, back.frames}),
                            (std::vector<int>{hour, minute, second, frame}));
                    }
    }
}

TEST(KTAudioSMPTE, SMPTETimeOfASongTime)
{
    struct Case {
        double seconds;
        uint32_t type;
        std::vector<int> hmsf;
    };
    // 0.99999 s is 24.99975 frames at 25 and counts as frame 25, so a time a hair early gets the
    // label it nearly reached. 86461 s is past 24 hours and wraps to 0:01:01:00. An unknown type
    // gives zeros.
    const Case cases[] = {
        {1.0, 1, {0, 0, 1, 0}},
        {0.99999, 1, {0, 0, 1, 0}},
        {1800.0 / 29.97, 5, {0, 1, 0, 2}},
        {17982.0 / 29.97, 5, {0, 10, 0, 0}},
        {86400.0 + 61.0, 3, {0, 1, 1, 0}},
        {7.0, 42, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        _KTSMPTETime t = KTAudioTimeStamp::getSMPTETimeForSongTime(c.seconds, c.type);
        EXPECT_EQ((std::vector<int>{t.hours, t.minutes, t.seconds, t.frames}), c.hmsf);
    }
}

TEST(KTAudioSMPTE, QuantisingGivesTheStartOfTheFrame)
{
    struct Case {
        double seconds;
        uint32_t type;
        double quantised;
    };
    // 1.03 s is 25.75 frames at 25 and goes down to frame 25, not to the nearest; 1.05 s is 25.2
    // frames at 24 and gives 25 / 24 s. A negative time becomes 0.
    const Case cases[] = {
        {1.03, 1, 1.0},
        {1.05, 0, 1.0 + 1.0 / 24.0},
        {-3.0, 3, 0.0},
        {0.99999, 1, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(KTAudioTimeStamp::getSMPTEQuantizedSongTimeForSongTime(c.seconds, c.type), c.quantised) << c.seconds;
}

//==============================================================================
// Time environment

TEST(KTAudioTimeEnvironment, ValuesAreGuardedByTheirValidityFlags)
{
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    KTAudioTimeEnvironment* e = environment.get();
    EXPECT_EQ(assertionRaisedBy([&] { e->getTempo(); }), "_flags.tempoIsValid");
    EXPECT_EQ(assertionRaisedBy([&] { e->getCycleStartBeat(); }), "_flags.cycleIsValid");
    EXPECT_EQ(assertionRaisedBy([&] { e->isTransportPlaying(); }), "_flags.transportPlayingIsValid");

    e->setTempo(120.0);
    // A third argument of 3 makes the cycle active; the 2 passed after the reset does not.
    e->setCycle(4.0, 8.0, 3);
    e->setTimeSignature(6, 8);
    e->setTransportPlaying(true);
    EXPECT_EQ(e->getTempo(), 120.0);
    EXPECT_EQ(e->getCycleStartBeat(), 4.0);
    EXPECT_EQ(e->getCycleEndBeat(), 8.0);
    EXPECT_TRUE(e->isCycleActive());
    EXPECT_TRUE(e->isTransportPlaying());

    e->reset();
    EXPECT_FALSE(e->isTempoValid());
    EXPECT_FALSE(e->isCycleValid());
    EXPECT_FALSE(e->isTimeSignatureValid());
    EXPECT_FALSE(e->isTransportPlayingValid());
    // The cycle stays active although unreadable; the signature stays readable.
    EXPECT_EQ(assertionRaisedBy([&] { e->isCycleActive(); }), "_flags.cycleIsValid");
    // Zeros, so that 6 and 8 can come only from the environment.
    int32_t numerator = 0, denominator = 0;
    e->getTimeSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
    e->setCycle(1.0, 2.0, 2);
    EXPECT_FALSE(e->isCycleActive());
}
