// The soft limiter's curve and parameters, and the peak meter.
#include "KTAudioTestSupport.h"

#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

// Pins the limiter's curve, gain, knee and key access, and the meter's way of keeping a peak, by
// sending a few chosen samples through the processors. The curve is checked on its own first; the
// processing tests then expect a sample to be scaled by the gain before it meets that curve. Input
// and output channel formats are set alike before processSamples runs inside runAsAudioThread,
// with the same buffers passed as input and output. In the last test an audio thread and a reader
// share one meter, and the thread is joined before the final read.
TEST(KTSimpleLimiter, TheCurveBendsAboveTheKneeTowardsFullScale)
{
    struct Case {
        float in;
        float out;
    };
    // The expected values fit knee + (1 - knee) * x / (1 + x) with x = (in - knee) / (1 - knee).
    // For 2.0 and a knee of 0.95, x is 1.05 / 0.05 = 21, which gives 0.95 + 0.05 * 21 / 22 =
    // 0.99773. Negative input mirrors the positive side.
    const Case cases[] = {{0.5f, 0.5f}, {0.95f, 0.95f}, {1.0f, 0.975f}, {2.0f, 0.99773f}, {10.0f, 0.99973f},
        {-2.0f, -0.99773f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(KTSimpleLimiter::getLimitedValue(c.in, 0.95f, 1.0f), c.out, 1e-5) << c.in;
    // At the knee itself the input has to come back unchanged, so this compares without the
    // tolerance used above.
    EXPECT_EQ(KTSimpleLimiter::getLimitedValue(0.95f, 0.95f, 1.0f), 0.95f) << "exactly";
}

TEST(KTSimpleLimiter, ProcessesInPlaceWithItsGain)
{
    KTRef<KTSimpleLimiter> limiter = KTRef<KTSimpleLimiter>::adopt(KTNewObject<KTSimpleLimiter>());
    limiter->setInputChannelFormat(KTAudioChannelFormatStereo);
    limiter->setOutputChannelFormat(KTAudioChannelFormatStereo);
    // The gain comes before the curve: 0.5 doubles to 1.0, which the default knee of 0.95 bends to
    // 0.975. The 0.1 and 0.25 end at 0.2 and 0.5, below the knee, so they are only doubled.
    limiter->setGain(2.0f);
    float left[4] = {0.5f, -0.5f, 0.1f, 0.0f};
    float right[4] = {0.25f, 0.0f, 0.0f, 0.0f};
    float* buffers[2] = {left, right};
    runAsAudioThread([&] { limiter->processSamples(buffers, buffers, 4); });
    EXPECT_NEAR(left[0], 0.975f, 1e-6);
    EXPECT_NEAR(left[1], -0.975f, 1e-6);
    EXPECT_FLOAT_EQ(left[2], 0.2f);
    EXPECT_FLOAT_EQ(right[0], 0.5f);
}

TEST(KTSimpleLimiter, ParametersAndTheirLimits)
{
    KTRef<KTSimpleLimiter> limiter = KTRef<KTSimpleLimiter>::adopt(KTNewObject<KTSimpleLimiter>());
    EXPECT_EQ(limiter->getParameterCount(), 2);
    EXPECT_EQ(std::string(limiter->getParameterTitleAtIndex(0)->getCString()), "Gain");
    EXPECT_EQ(std::string(limiter->getParameterTitleAtIndex(1)->getCString()), "Knee");
    EXPECT_EQ(limiter->getParameterTitleAtIndex(2), nullptr);
    EXPECT_EQ(limiter->getParameterMaxValueAtIndex(0), 10.0f);
    EXPECT_EQ(limiter->getParameterMaxValueAtIndex(1), 0.99f);
    EXPECT_EQ(std::string(limiter->getTitle()->getCString()), "Limiter");

    // A knee of 1 or more would divide by zero in the curve.
    for (float knee : {1.0f, 5.0f})
        limiter->setKnee(knee);
    EXPECT_EQ(limiter->getKnee(), 0.99f);
    // The value is the first argument and the index the second. The generic setter has to clamp
    // just as setKnee does.
    limiter->setParameterAtIndex(1.5f, 1);
    EXPECT_EQ(limiter->getParameterAtIndex(1), 0.99f);
    // NaN fails every ordered comparison, so it needs a rule of its own: it ends as a knee of 0.
    limiter->setKnee(std::nanf(""));
    EXPECT_EQ(limiter->getKnee(), 0.0f);

    KTRef<KTStorage> flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // Byte 0 of the registered storage reads 1 once parameter 0 has been set. The write to index
    // 7, beyond the two parameters, must leave the gain at 3. The storage is unregistered while
    // flags still holds it.
    limiter->registerChangeFlagStorage(flags.get());
    limiter->setParameterAtIndex(3.0f, 0);
    limiter->setParameterAtIndex(0.5f, 7);
    EXPECT_EQ(limiter->getParameterAtIndex(0), 3.0f);
    EXPECT_EQ(static_cast<uint8_t*>(flags->getBytes())[0], 1);
    limiter->unregisterChangeFlagStorage(flags.get());
}

// Knee and gain by key, as bindings, qualifiers and the generic editors
// reach them: what is written is what the limiter then does to a sample.
TEST(KTSimpleLimiter, KneeAndGainAreReachedByKey)
{
    struct Case {
        const char* key;
        float written;
        float knee;
        float gain;
    };
    const Case cases[] = {
        {"knee", 0.5f, 0.5f, 1.0f},
        {"gain", 2.0f, 0.95f, 2.0f},
        // Written by key as by setKnee: never 1 or more, which the curve divides by.
        {"knee", 5.0f, 0.99f, 1.0f},
    };
    for (const Case& c : cases) {
        // A fresh limiter for each row means that the value not written must still be at its
        // default, 0.95 for the knee or 1 for the gain.
        KTRef<KTSimpleLimiter> limiter = KTRef<KTSimpleLimiter>::adopt(KTNewObject<KTSimpleLimiter>());
        KTString* key = KTString::createWithCString(c.key);
        auto* before = KTCast<KTNumber>(limiter->getValueForKey(key));
        ASSERT_NE(before, nullptr) << c.key;
        EXPECT_FLOAT_EQ(before->getFloatValue(), std::string(c.key) == "knee" ? 0.95f : 1.0f) << c.key;
        limiter->setValueForKey(KTNumber::createWithFloatValue(c.written), key);
        EXPECT_FLOAT_EQ(limiter->getKnee(), c.knee) << c.key;
        EXPECT_FLOAT_EQ(limiter->getGain(), c.gain) << c.key;
        auto* after = KTCast<KTNumber>(limiter->getValueForKey(key));
        ASSERT_NE(after, nullptr) << c.key;
        EXPECT_FLOAT_EQ(after->getFloatValue(), std::string(c.key) == "knee" ? c.knee : c.gain) << c.key;

        limiter->setInputChannelFormat(KTAudioChannelFormatMono);
        limiter->setOutputChannelFormat(KTAudioChannelFormatMono);
        float sample = 0.8f;
        float* buffers[1] = {&sample};
        runAsAudioThread([&] { limiter->processSamples(buffers, buffers, 1); });
        // The expected value comes from getLimitedValue, so this checks that the written values
        // reach the processing, not the curve itself. A knee of 0.5 turns 0.8 into 0.5 + 0.5 * 0.6
        // / 1.6 = 0.6875, a gain of 2 gives about 0.9964, and a knee of 0.99 leaves 0.8 as it is.
        EXPECT_FLOAT_EQ(sample, KTSimpleLimiter::getLimitedValue(0.8f * c.gain, c.knee, 1.0f)) << c.key;
    }
}

TEST(KTSimpleLimiter, ChannelFormatsMatchOnceTheBusBitIsRemoved)
{
    KTRef<KTSimpleLimiter> limiter = KTRef<KTSimpleLimiter>::adopt(KTNewObject<KTSimpleLimiter>());
    // 0x101 is format 1 with the bit 0x100 set, so both sides are 1 without it. Formats 2 and 1
    // differ in the remaining bits and are refused.
    EXPECT_TRUE(limiter->supportsChannelFormats(1, 0x101));
    EXPECT_FALSE(limiter->supportsChannelFormats(2, 1));
}

TEST(KTAudioMeterProcessor, KeepsThePeakUntilReset)
{
    KTRef<KTAudioMeterProcessor> meter = KTRef<KTAudioMeterProcessor>::adopt(KTNewObject<KTAudioMeterProcessor>());
    meter->setInputChannelFormat(KTAudioChannelFormatMono);
    meter->setOutputChannelFormat(KTAudioChannelFormatMono);
    float samples[2] = {-0.8f, 0.3f};
    float* buffers[1] = {samples};
    runAsAudioThread([&] { meter->processSamples(buffers, buffers, 2); });
    // The peak is a magnitude: -0.8 counts as 0.8 and outweighs the later 0.3.
    EXPECT_FLOAT_EQ(meter->getMaxUVOfChannelAtIndex(0), 0.8f);
    EXPECT_EQ(samples[0], -0.8f) << "passes the signal through";
    // A slice of no frames must not lower the peak or clear it.
    runAsAudioThread([&] { meter->processSamples(buffers, buffers, 0); });
    EXPECT_FLOAT_EQ(meter->getMaxUVOfChannelAtIndex(0), 0.8f);
    meter->resetMaxUV();
    EXPECT_EQ(meter->getMaxUVOfChannelAtIndex(0), 0.0f);
    EXPECT_EQ(meter->getMaxUVOfChannelAtIndex(255), 0.0f);
    EXPECT_EQ(meter->getMaxUVOfChannelAtIndex(-1), 0.0f);
}

// Read and reset are one exchange: while the audio thread leaves ever higher
// peaks and a meter reads meanwhile, the last peak is never wiped unseen.
TEST(KTAudioMeterProcessor, APeakLeftBetweenReadsIsNeverLost)
{
    KTRef<KTAudioMeterProcessor> meter = KTRef<KTAudioMeterProcessor>::adopt(KTNewObject<KTAudioMeterProcessor>());
    meter->setInputChannelFormat(KTAudioChannelFormatMono);
    meter->setOutputChannelFormat(KTAudioChannelFormatMono);
    EXPECT_EQ(meter->getAndResetMaxUVOfChannelAtIndex(255), 0.0f);
    EXPECT_EQ(meter->getAndResetMaxUVOfChannelAtIndex(-1), 0.0f);
    // A float holds whole numbers exactly up to 2^24, so 20000 can be compared without a tolerance
    // at the end.
    constexpr int kSlices = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        float sample = 0;
        float* buffers[1] = {&sample};
        for (int k = 1; k <= kSlices; ++k) {
            // Each slice is louder than the one before, and nothing follows the last. If that one
            // were wiped unseen, highest would stay at 19999 or less.
            sample = float(k);
            runAsAudioThread([&] { meter->processSamples(buffers, buffers, 1); });
        }
        done = true;
    });
    float highest = 0;
    while (!done.load())
        highest = std::max(highest, meter->getAndResetMaxUVOfChannelAtIndex(0));
    audio.join();
    // The thread can leave its last peak and set done after the loop's latest read, so 20000 may
    // still be waiting in the meter. After the join nothing writes any more, and this read
    // collects it.
    highest = std::max(highest, meter->getAndResetMaxUVOfChannelAtIndex(0));
    EXPECT_EQ(highest, float(kSlices));
    EXPECT_EQ(meter->getMaxUVOfChannelAtIndex(0), 0.0f);
}
