// The equaliser kinds: their responses, the octave parameters, per-channel
// state and the undoable edit through the event queue.
#include "KTAudioTestSupport.h"

#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Input and output get the same channel format because the kinds accept only matching counts, as
// the format test below shows. The fixed rate of 44100 Hz makes the expected decibel values
// reproducible.
template <class Kind>
KTRef<Kind> makeEqualizer(KTAudioChannelFormat format = 2)
{
    KTRef<Kind> eq = KTRef<Kind>::adopt(KTNewObject<Kind>());
    eq->setInputChannelFormat(format);
    eq->setOutputChannelFormat(format);
    eq->setSampleRate(44100);
    return eq;
}

TEST(KTParametricEqualizer, ResponsesOfTheKinds)
{
    KTScopedAutoreleasePool pool;
    auto peak = makeEqualizer<KTPeakingEqualizer>();
    EXPECT_NEAR(peak->getDbGainAtFrequency(1000), 0, 1e-4) << "a new equaliser is flat";
    peak->setFreq(1000);
    peak->setDbGain(6);
    EXPECT_NEAR(peak->getDbGainAtFrequency(1000), 6.0, 0.01);
    // 20 Hz lies more than five octaves below the 1000 Hz centre, so almost nothing of the 6 dB
    // bell may be left there.
    EXPECT_NEAR(peak->getDbGainAtFrequency(20), 0, 0.1);

    auto low = makeEqualizer<KTLoShelfEqualizer>();
    EXPECT_FLOAT_EQ(low->getQ(), 0.8f);
    low->setDbGain(12);
    // A shelf is probed far out on both sides of its corner, which stays at its default: the full
    // gain on one side, none on the other.
    EXPECT_NEAR(low->getDbGainAtFrequency(20), 12, 0.2);
    EXPECT_NEAR(low->getDbGainAtFrequency(15000), 0, 0.2);

    auto high = makeEqualizer<KTHiShelfEqualizer>();
    high->setDbGain(-12);
    EXPECT_NEAR(high->getDbGainAtFrequency(20), 0, 0.2);
    EXPECT_NEAR(high->getDbGainAtFrequency(18000), -12, 0.3);

    auto lowPass = makeEqualizer<KTLoPassEqualizer>();
    lowPass->setFreq(500);
    EXPECT_NEAR(lowPass->getDbGainAtFrequency(50), 0, 0.1);
    // 10000 Hz is about 4.3 octaves above the 500 Hz corner, which is far enough for a loss of
    // more than 40 dB. The high-pass below is probed about 4.6 octaves under its corner.
    EXPECT_LT(lowPass->getDbGainAtFrequency(10000), -40);
    auto highPass = makeEqualizer<KTHiPassEqualizer>();
    highPass->setFreq(500);
    EXPECT_LT(highPass->getDbGainAtFrequency(20), -40);
}

TEST(KTParametricEqualizer, FrequencyAndQAreOctavesForEditors)
{
    KTScopedAutoreleasePool pool;
    auto eq = makeEqualizer<KTPeakingEqualizer>();
    eq->setParameterAtIndex(1.0f, 1);
    // One octave doubles the frequency, so 1318.5102 Hz at value 1 puts value 0 at 659.2551 Hz.
    EXPECT_NEAR(eq->getFreq(), 1318.5102f, 0.01);
    EXPECT_NEAR(eq->getParameterAtIndex(1), 1.0f, 1e-5);
    eq->setParameterAtIndex(-1.0f, 2);
    // Q is two to the power of the value, so -1 gives 0.5.
    EXPECT_FLOAT_EQ(eq->getQ(), 0.5f);
    eq->setParameterAtIndex(3.0f, 0);
    EXPECT_EQ(eq->getDbGain(), 3.0f);
    // An index past the three parameters is answered quietly: 0 as the value, an empty title and a
    // null formatter.
    EXPECT_EQ(eq->getParameterAtIndex(5), 0);
    EXPECT_EQ(eq->getParameterCount(), 3);
    EXPECT_STREQ(eq->getParameterTitleAtIndex(1)->getCString(), "Frequency");
    EXPECT_STREQ(eq->getParameterUnitStringAtIndex(0)->getCString(), "dB");
    EXPECT_STREQ(eq->getParameterTitleAtIndex(3)->getCString(), "");
    KTNumberFormatter* gain = eq->getParameterFormatterAtIndex(0);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getMaxFloatValue(), 40);
    EXPECT_EQ(gain->getPrecision(), 1);
    EXPECT_EQ(eq->getParameterFormatterAtIndex(0), gain) << "shared";
    EXPECT_EQ(eq->getParameterFormatterAtIndex(3), nullptr);
}

TEST(KTParametricEqualizer, ClassesTitlesAndFormats)
{
    KTScopedAutoreleasePool pool;
    const char* const names[][2] = {{"KTParametricEqualizer", "Parametric Equalizer"}, {"KTPeakingEqualizer", "Peaking Equalizer"},
        {"KTLoShelfEqualizer", "Low Shelving Equalizer"}, {"KTHiShelfEqualizer", "High Shelving Equalizer"},
        {"KTLoPassEqualizer", "Lo Pass Equalizer"}, {"KTHiPassEqualizer", "Hi Pass Equalizer"}};
    for (auto& [className, title] : names) {
        // Looking the class up by name checks its registration too. The object is then made
        // without naming its type, and the cast to the base holds because the listed classes are
        // that base and its kinds.
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(className));
        ASSERT_NE(description, nullptr) << className;
        KTRef<KTParametricEqualizer> eq = KTRef<KTParametricEqualizer>::adopt(static_cast<KTParametricEqualizer*>(description->newObject()));
        EXPECT_STREQ(eq->getTitle()->getCString(), title);
        EXPECT_TRUE(eq->supportsChannelFormats(2, 2));
        EXPECT_TRUE(eq->supportsChannelFormats(1, 1));
        EXPECT_FALSE(eq->supportsChannelFormats(2, 1));
    }
}

TEST(KTParametricEqualizer, EachChannelKeepsItsOwnState)
{
    KTScopedAutoreleasePool pool;
    auto eq = makeEqualizer<KTPeakingEqualizer>();
    eq->setDbGain(6);
    eq->willRun();
    std::vector<float> left(64), right(64), outLeft(64), outRight(64);
    // A single impulse goes into the left channel only, so any non-zero sample on the right would
    // have to come from the left's filter state.
    left[0] = 1;
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    runAsAudioThread([&] {
        eq->processSamples(in, out, 32);
        // The second slice starts 32 samples in, where the left input is silent. Output at index
        // 33 can therefore come only from state kept after the first call.
        float* in2[2] = {left.data() + 32, right.data() + 32};
        float* out2[2] = {outLeft.data() + 32, outRight.data() + 32};
        eq->processSamples(in2, out2, 32);
    });
    EXPECT_EQ(outRight, std::vector<float>(64, 0.0f));
    EXPECT_NE(outLeft[1], 0);
    EXPECT_NE(outLeft[33], 0) << "the left rings on into the next slice";

    // At 0 dB the input is copied unfiltered.
    eq->setDbGain(0);
    // The comparison is exact, so the ringing left over from the earlier slices must not be mixed
    // into the copy.
    runAsAudioThread([&] { eq->processSamples(in, out, 64); });
    EXPECT_EQ(outLeft, left);
    eq->didStop();
}

TEST(KTParametricEqualizer, AnEditIsQueuedForTheAudioThread)
{
    KTScopedAutoreleasePool pool;
    auto eq = makeEqualizer<KTPeakingEqualizer>();
    eq->editParameterAtIndex(4.0f, 0);
    EXPECT_EQ(eq->getDbGain(), 0) << "not before the next slice";
    KTRef<KTList> slice = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // The queued edit moves into this list, and evaluating the list on the audio thread is what
    // changes the gain. Until both steps have run, the getter still gives the old value.
    eq->setEventsForNextProcessingSlice(slice.get());
    runAsAudioThread([&] { eq->evaluateParameterEvents(); });
    EXPECT_EQ(eq->getDbGain(), 4.0f);
}

} // namespace
