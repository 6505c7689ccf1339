// The built-in reverb: its parameter mapping, the timing of its first echo,
// the width's mix and freezing.
#include "KTAudioTestSupport.h"

#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Reverb = KTRef<KTSimpleReverb>;

// Drives the reverb with impulses and silence and reads its delays off the position of the first
// output sample that is not zero. makeReverb sets the channel formats and the sample rate of 44100
// at which the expected delays hold; process then feeds the input in slices and returns the
// collected output. The tests that listen for a tail call willRun before processing. A didStop
// followed by another willRun shows whether the tail outlives a stop.
Reverb makeReverb(KTAudioChannelFormat format)
{
    Reverb reverb = Reverb::adopt(KTNewObject<KTSimpleReverb>());
    reverb->setInputChannelFormat(format);
    reverb->setOutputChannelFormat(format);
    reverb->setSampleRate(44100);
    return reverb;
}

// Runs frames of input through the reverb in slices, as the audio thread does;
// the outputs start silent.
struct Output {
    std::vector<float> left, right;
};

// An empty right means mono, and the second channel pointer is then null. Otherwise right must be
// as long as left, because the slices are counted on left alone. An echo after 1116 frames spans
// several slices of 256, so it appears only if the reverb keeps its state between calls.
Output process(KTSimpleReverb* reverb, std::vector<float> left, std::vector<float> right, int sliceFrames = 256)
{
    Output out{std::vector<float>(left.size()), std::vector<float>(right.size())};
    const bool stereo = !right.empty();
    runAsAudioThread([&] {
        for (size_t start = 0; start < left.size(); start += size_t(sliceFrames)) {
            // The last slice takes what remains: 2000 frames make seven slices of 256 and one of
            // 208.
            int frames = int(std::min(left.size() - start, size_t(sliceFrames)));
            float* in[2] = {left.data() + start, stereo ? right.data() + start : nullptr};
            float* o[2] = {out.left.data() + start, stereo ? out.right.data() + start : nullptr};
            reverb->processSamples(in, o, frames);
        }
    });
    return out;
}

// Compares with exactly 0, so even the faintest echo counts. The result is -1 when all samples are
// silent or there are none.
int firstNonZero(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0)
            return int(i);
    return -1;
}

TEST(KTSimpleReverb, ANewReverbReportsItsDefaultsAndAnnouncesOnlyTheRoomSize)
{
    KTScopedAutoreleasePool pool;
    Reverb reverb = makeReverb(2);
    // Indexes 0 to 5 can be read although getParameterCount reports 1. Index 4 is the dry level, 0
    // by default, so the input itself does not show up in the output.
    const float expected[] = {0.5f, 1.0f, 0.5f, 1.0f / 3.0f, 0.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(reverb->getParameterAtIndex(i), expected[i], 1e-6) << i;
    EXPECT_EQ(reverb->getParameterCount(), 1);
    EXPECT_EQ(reverb->getParameterAtIndex(7), 0);
    EXPECT_STREQ(reverb->getParameterTitleAtIndex(3)->getCString(), "Wet level");
    EXPECT_STREQ(reverb->getParameterTitleAtIndex(6)->getCString(), "Parameter");
    EXPECT_STREQ(reverb->getParameterValueStringAtIndexForValue(2, 0.5f)->getCString(), "50");
    EXPECT_STREQ(reverb->getParameterUnitStringAtIndex(1)->getCString(), "gain");
    EXPECT_STREQ(reverb->getTitle()->getCString(), "Reverb");
}

TEST(KTSimpleReverb, AnImpulseComesBackAfterTheShortestCombOfEachSide)
{
    KTScopedAutoreleasePool pool;
    Reverb reverb = makeReverb(2);
    reverb->willRun();
    std::vector<float> left(2000), right(2000);
    // The impulse sits at frame 0, so the index found is the delay itself. Only the left input
    // gets it, yet the right side must answer too, 23 samples after the left.
    left[0] = 1;
    Output out = process(reverb.get(), left, right);
    EXPECT_EQ(firstNonZero(out.left), 1116);
    EXPECT_EQ(firstNonZero(out.right), 1139);
    reverb->didStop();
}

TEST(KTSimpleReverb, WidthDecidesHowMuchOfTheOtherSideEachChannelHears)
{
    KTScopedAutoreleasePool pool;
    for (float width : {1.0f, 0.0f}) {
        Reverb reverb = makeReverb(2);
        reverb->setWidth(width);
        reverb->willRun();
        // 1200 frames are enough to reach past both delays, 1116 and 1139.
        std::vector<float> left(1200), right(1200);
        left[0] = 1;
        Output out = process(reverb.get(), left, right);
        if (width == 1) {
            // Each channel hears only its own combs.
            EXPECT_EQ(firstNonZero(out.left), 1116);
            EXPECT_EQ(firstNonZero(out.right), 1139);
        } else {
            // Both channels get the same mix at half wet each.
            EXPECT_EQ(out.left, out.right);
            // The left side has the shorter comb, so in the shared mix the right channel hears it
            // at 1116 instead of 1139.
            EXPECT_EQ(firstNonZero(out.right), 1116);
        }
        reverb->didStop();
    }
}

TEST(KTSimpleReverb, LoudInputIsClippedBeforeTheGain)
{
    KTScopedAutoreleasePool pool;
    Reverb loud = makeReverb(1), limit = makeReverb(1);
    // Inputs of 10 and 3 give the same output only if both are cut to one value, so the ceiling is
    // at most 3. The length matters: with the dry level at 0, a run that ended before the first
    // echo would compare silence with silence.
    std::vector<float> ten(1200), three(1200);
    ten[0] = 10;
    three[0] = 3;
    loud->willRun();
    limit->willRun();
    EXPECT_EQ(process(loud.get(), ten, {}).left, process(limit.get(), three, {}).left);
}

TEST(KTSimpleReverb, FreezingKeepsTheTailThroughAStop)
{
    KTScopedAutoreleasePool pool;
    Reverb reverb = makeReverb(1);
    reverb->willRun();
    std::vector<float> impulse(1200);
    impulse[0] = 1;
    process(reverb.get(), impulse, {});
    reverb->setMode(1);
    EXPECT_EQ(reverb->getMode(), 1);
    reverb->didStop();
    reverb->willRun();
    // The input is silent from here on, so whatever sounds must come from the impulse sent before
    // the stop.
    std::vector<float> silence(3000);
    Output frozen = process(reverb.get(), silence, {});
    EXPECT_NE(firstNonZero(frozen.left), -1) << "the tail circulates";

    // Unfreezing has to come before the stop, since a stop in frozen mode has just been shown to
    // keep the tail.
    reverb->setMode(0);
    reverb->didStop();
    reverb->willRun();
    EXPECT_EQ(firstNonZero(process(reverb.get(), silence, {}).left), -1) << "stopping clears the lines";
}

TEST(KTSimpleReverb, ParametersAddressedBeyondTheTableOnlyRaiseTheirFlag)
{
    KTScopedAutoreleasePool pool;
    Reverb reverb = makeReverb(2);
    std::vector<float> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(reverb->getParameterAtIndex(i));
    runAsAudioThread([&] { reverb->setParameterAtIndex(0.5f, 9); });
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reverb->getParameterAtIndex(i), before[size_t(i)]);
    // An index inside the table still writes its value; index 4 arrives at the dry level.
    runAsAudioThread([&] { reverb->setParameterAtIndex(0.25f, 4); });
    EXPECT_FLOAT_EQ(reverb->getDry(), 0.25f);
}

TEST(KTSimpleReverb, ZeroGainLeavesTheOutputAsItIs)
{
    KTScopedAutoreleasePool pool;
    Reverb reverb = makeReverb(1);
    reverb->setGain(0);
    // The output starts at 0.25, which is neither silence nor the input's 0.5, so clearing it or
    // copying the input would show. The process helper cannot be used here because its outputs
    // start at 0.
    std::vector<float> input(64, 0.5f), output(64, 0.25f);
    float* in[1] = {input.data()};
    float* out[1] = {output.data()};
    runAsAudioThread([&] { reverb->processSamples(in, out, 64); });
    EXPECT_EQ(output, std::vector<float>(64, 0.25f));
}

} // namespace
