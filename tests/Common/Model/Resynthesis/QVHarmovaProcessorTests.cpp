// The resynthesis processor: the walk over the chain, the choice of
// algorithm, processed ranges and cycle jumps, the metronome click and the
// simple synthesis, the source reading and the spectral helpers, and what
// the audio thread must never do (raise, log, allocate).
#include "ProcessorTestSupport.h"

#include "ModelTestSupport.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "Platform/Signal/PlatformVectorMemory.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// A host whose answers the test sets.
class TestHost : public QVResynthesisHost {
public:
    // All answers start as false, so a test states only the one it depends on. They are plain
    // fields, read through the virtual getters whenever the processor asks, and they count only
    // after the test has passed this object to QVResynthesisHost::setHost.
    bool exporting = false, bestQuality = false, separate = false, original = false, detectedPitch = false, scrub = false;
    bool isExporting() const noexcept override { return exporting; }
    bool alwaysUseBestQuality() const noexcept override { return bestQuality; }
    bool processStereoChannelsSeparately() const noexcept override { return separate; }
    bool shouldTemporaryPlayOriginal() const noexcept override { return original; }
    bool shouldTemporaryPlayDetectedPitch() const noexcept override { return detectedPitch; }
    bool isInTemporaryScrubTimeMode() const noexcept override { return scrub; }
};

// The host is a member here but is not installed by default, so a test that never calls setHost
// runs the processor without one.
class HarmovaProcessorTest : public ProcessorTest {
protected:
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture. It is withdrawn before the
        // base takes the rest down, so that nothing can reach the host after the fixture is
        // destroyed.
        QVResynthesisHost::setHost(nullptr);
        ProcessorTest::TearDown();
    }

    // A click segment (mode 0) with the given click table.
    QVPlaySegStruct* addClickSegment(std::vector<double> table)
    {
        // The new entry is appended first, and everything after works on it through a reference.
        // The chain code at the end relies on this order: the new segment is the last entry, its
        // predecessor the one before.
        segments.emplace_back();
        Segment& segment = segments.back();
        segment.play = KTRef<QVPlaySegStruct>::adopt(KTNewObject<QVPlaySegStruct>());
        QVPlaySegStruct* play = segment.play.get();
        play->mode.store(0);
        // The span of 20000 s around zero covers every song time used here, and the fade points
        // coincide with the ends, so neither a limit nor a fade can shape a click. What is heard
        // comes from the click table alone.
        play->timeStart = play->limitStart = play->fadeInEnd = play->fadeInEndLimit = -10000;
        play->timeEnd = play->limitEnd = play->fadeOutStart = play->fadeOutStartLimit = 10000;
        play->setEventData(doubleTable(segment, int(table.size()), [&](int k) { return table[size_t(k)]; }));
        play->active.store(true);
        play->_prepareForPlay(0);
        // A segment is reached only through the chain. The first one is handed to the processor, a
        // later one hangs on its predecessor's next: after a Fourier segment, size() is 2 and
        // segments[0] gets the click as its successor.
        if (segments.size() > 1)
            segments[segments.size() - 2].play->next = play;
        else
            processor->setFirstPlaySegment(play);
        return play;
    }

    // The output sample indices at which a click starts (a zero value after
    // at least 50 silent samples, then sound).
    static std::vector<int> clickStarts(const std::vector<float>& out)
    {
        std::vector<int> starts;
        // Starting well above the threshold of 50 lets a click at index 0, or within the first 50
        // samples, count as a start although no silence was rendered before it.
        int silent = 1000;
        for (size_t i = 0; i + 1 < out.size(); ++i) {
            if (out[i] == 0.0f) {
                // A click's waveform begins with the value 0, so its first sample looks like
                // silence and shows only through the sound that follows. The 50 silent samples
                // before it keep a zero crossing inside a click from being taken for a new start.
                if (silent >= 50 && out[i + 1] != 0.0f)
                    starts.push_back(int(i));
                ++silent;
            } else {
                silent = 0;
            }
        }
        return starts;
    }

    TestHost host;
};

TEST_F(HarmovaProcessorTest, SampleRateReductionIsTheWholeNumberOf44000HzSteps)
{
    // The pairs sit on both sides of a step: 43999 still gives 0 and 44100 gives 1. The division
    // is cut off, not rounded: 192000 / 44000 is 4.36 and gives 4, 32000 / 44000 is 0.73 and gives
    // 0.
    const std::pair<double, int> cases[] = {{22050, 0}, {32000, 0}, {43999, 0}, {44100, 1}, {48000, 1}, {88200, 2},
        {96000, 2}, {176400, 4}, {192000, 4}};
    for (auto [rate, reduction] : cases)
        EXPECT_EQ(QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(rate), reduction) << rate;
}

TEST_F(HarmovaProcessorTest, AlgorithmChoicePerModeSwitchAndSlowBuffer)
{
    // The last field is the value the flag passed by address must have after the call. Among these
    // cases only mode 4 in a slow buffer, with neither playback switch on, sets it.
    struct Case {
        int mode;
        bool slow, original, detectedPitch;
        int expected;
        bool override;
    };
    // The rows fix the precedence: mode 0 first, then play original (2), then detected pitch (1),
    // and only then the slow remapping. There mode 1 stays 1, modes 2 and 3 become 3, and modes 4,
    // 5 and 11 become 6. Without a slow buffer the mode itself is the answer.
    const Case cases[] = {
        {0, true, true, true, 0, false},   // the click is never remapped
        {5, false, true, true, 2, false},  // play original wins over detected pitch
        {4, true, false, true, 1, false},
        {3, false, false, false, 3, false},
        {1, true, false, false, 1, false},
        {2, true, false, false, 3, false},
        {3, true, false, false, 3, false},
        {5, true, false, false, 6, false},
        {11, true, false, false, 6, false},
        {4, true, false, false, 6, true},
        {4, false, false, false, 4, false},
        {7, false, false, false, 7, false},
    };
    for (const Case& c : cases) {
        // The flag goes in with the opposite of the expected value, so a call that forgets to
        // write it fails, whether true or false is expected.
        bool raises = !c.override;
        EXPECT_EQ(QVHarmovaProcessor::chooseAlgorithm(c.mode, c.slow, c.original, c.detectedPitch, &raises), c.expected)
            << c.mode << " slow " << c.slow;
        EXPECT_EQ(raises, c.override) << c.mode;
    }
}

TEST_F(HarmovaProcessorTest, UnprocessedPlaybackReproducesTheSourceAfterTheGainRamp)
{
    // Song time 1.0 falls on source sample 10000, so output sample k has to equal the source at
    // 10000 + k. Source and output run at the same rate, which leaves no interpolation in the
    // comparison.
    QVPlaySegStruct* play = addSegment(60000, 10000, 30000, 1.0);
    prepareAt(play, 1.0);
    const std::vector<float> out = renderRun(1.0, 8);
    for (int k = 0; k < 100; ++k)
        ASSERT_NEAR(out[size_t(k)], testSignal(10000 + k, 0) * (k * 0.01f), 1e-5) << k;
    // From sample 100 on the gain is exactly 1, which allows a tighter tolerance than on the ramp.
    for (int k = 100; k < int(out.size()); ++k)
        ASSERT_NEAR(out[size_t(k)], testSignal(10000 + k, 0), 2e-6) << k;
    // The range describes the last buffer only: eight buffers make 4096 samples, yet the range is
    // 0 to 512.
    EXPECT_EQ(processor->getProcessedSampleRange().location, 0);
    EXPECT_EQ(processor->getProcessedSampleRange().length, 512);
}

TEST_F(HarmovaProcessorTest, ASegmentStartingInsideTheBufferRendersFromThereAndSetsTheRange)
{
    // Song time moves 2^-15 s a sample here, so that 300 samples are exact.
    const double perSample = 1.0 / 32768;
    // The segment begins 300 samples into a buffer that starts at 2.0. The buffer's song duration
    // is passed to render explicitly below, since 512 steps of 1/32768 s differ from the duration
    // at the normal rate.
    const double start = 2.0 + 300 * perSample;
    QVPlaySegStruct* play = addSegment(60000, 0, 20000, start);
    prepareAt(play, start);
    auto out = render(2.0, 512, 2, 512 * perSample);
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(out[0][size_t(k)], 0.0f) << k;
    // The gain ramp starts from 0 at sample 300, so that sample is silent in any case. Two samples
    // later the ramp has risen and the source must be audible.
    EXPECT_NE(out[0][302], 0.0f);
    EXPECT_EQ(processor->getProcessedSampleRange().location, 300);
    EXPECT_EQ(processor->getProcessedSampleRange().length, 212);

    // Clearing started makes the segment begin afresh at the next song time, the way the tests
    // here move to another position. At 0.5 the segment still lies ahead, so the range must become
    // empty instead of keeping 300 and 212 from the buffer before.
    play->started.store(false);
    render(0.5);
    EXPECT_EQ(processor->getProcessedSampleRange().location, 0);
    EXPECT_EQ(processor->getProcessedSampleRange().length, 0) << "no segment overlaps";
}

TEST_F(HarmovaProcessorTest, GainRampsLinearlyToTheEnvelopeOver100Samples)
{
    const std::vector<std::vector<float>> constant(1, std::vector<float>(40000, 0.5f));
    QVPlaySegStruct* play = addSegment(0, 0, 40000, 0.0, 2, 1, 0.8f, &constant);
    prepareAt(play, 0.0);
    auto out = render(0.0);
    // With a source of 0.5 and an envelope of 0.8 the target is 0.4. Sample 50 is halfway up the
    // ramp and must be 0.5 x 0.8 x 50 / 100 = 0.2; sample 0 is 0.
    for (int k : {0, 1, 50, 99})
        EXPECT_NEAR(out[0][size_t(k)], 0.5f * 0.8f * k / 100, 1e-6) << k;
    for (int k : {100, 250, 511})
        EXPECT_NEAR(out[0][size_t(k)], 0.4f, 1e-6) << k;
    EXPECT_EQ(out[1], out[0]) << "a mono source sounds the same on both channels";
}

TEST_F(HarmovaProcessorTest, FadesFollowTheLimitsAtTheEndOfEachControlPeriod)
{
    const std::vector<std::vector<float>> constant(1, std::vector<float>(44100, 0.5f));
    QVPlaySegStruct* play = addSegment(0, 0, 44100, 0.0, 2, 1, 1.0f, &constant);
    // Only the limits are changed, not the segment's own fade times, because the gain follows the
    // limits. The fade-in covers samples 0 to 4410: sample 1000 has a fade of 1000 / 4410 = 0.227
    // and a value of 0.113. Sample 4500, checked further down, is past the fade.
    play->fadeInEndLimit = 0.1;
    play->fadeOutStartLimit = 0.9;
    prepareAt(play, 0.0);
    std::vector<float> out = renderRun(0.0, 86);
    // Each update aims the gain at the fade 100 samples ahead, so a sample
    // on an update boundary carries the fade of its own time.
    for (int k : {1000, 2000, 4000})
        EXPECT_NEAR(out[size_t(k)], 0.5f * float(k / kRate / 0.1), 1e-4) << k;
    EXPECT_NEAR(out[size_t(4500)], 0.5f, 1e-4);
    play->started.store(false);
    // The second run starts inside the fade-out, which began at 0.9 x 44100 = 39690. 41000 is a
    // multiple of 100, so the samples checked still lie on update boundaries. Sample 43000 is 1100
    // samples before the end: 1100 / 4410 = 0.249, times 0.5 gives 0.125.
    const int first = 41000;
    out = renderRun(first / kRate, 7);
    for (int k : {43000 - first, 44000 - first})
        EXPECT_NEAR(out[size_t(k)], 0.5f * float((1.0 - k / kRate - first / kRate) / 0.1), 1e-4) << k;
}

TEST_F(HarmovaProcessorTest, AStereoSourceIntoAMonoOutputIsTheMeanOfItsChannels)
{
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 0.0, 2, 2);
    prepareAt(play, 0.0);
    auto mono = render(0.0, 512, 1);
    for (int k = 100; k < 512; ++k)
        ASSERT_NEAR(mono[0][size_t(k)], 0.5f * (testSignal(k, 0) + testSignal(k, 1)), 2e-6) << k;

    // The same segment is played once more from the same time, now to two channels, to show that
    // the averaging belongs to the mono output: in stereo each source channel arrives unchanged on
    // its own side.
    play->started.store(false);
    auto stereo = render(0.0, 512, 2);
    for (int k = 100; k < 512; ++k) {
        ASSERT_NEAR(stereo[0][size_t(k)], testSignal(k, 0), 2e-6) << k;
        ASSERT_NEAR(stereo[1][size_t(k)], testSignal(k, 1), 2e-6) << k;
    }
}

TEST_F(HarmovaProcessorTest, UnequalRatesInterpolateAndOnlyBestQualityClamps)
{
    // Alternating full-scale samples make the Lagrange curve overshoot.
    std::vector<std::vector<float>> samples(1, std::vector<float>(40000));
    // The signal holds each value for three samples and then jumps across the full range. Between
    // two equal neighbours a straight line stays flat, while a curve through more points swings
    // beyond 1 near the jumps.
    for (int i = 0; i < 40000; ++i)
        samples[0][size_t(i)] = (i / 3) % 2 ? 1.0f : -1.0f;
    QVPlaySegStruct* play = addSegment(0, 0, 40000, 0.0, 2, 1, 1.0f, &samples, 48000);
    prepareAt(play, 0.0);
    // Each output sample advances 48000 / 44100 = 1.0884 source samples. Output 104 reads position
    // 113.197, between sample 113 (+1) and sample 114 (-1), so linear interpolation gives 1 - 2 x
    // 0.197 = 0.605.
    const double step = 48000 / kRate;
    auto linear = render(0.0);
    for (int k = 100; k < 512; ++k) {
        const double position = k * step;
        const int i = int(position);
        const float x = float(position - i);
        const float expected = samples[0][size_t(i)] + (samples[0][size_t(i + 1)] - samples[0][size_t(i)]) * x;
        ASSERT_NEAR(linear[0][size_t(k)], expected, 1e-5) << k;
    }

    // Linear interpolation can never leave the range of its two neighbours and needs no limit. The
    // clamp matters only once the host asks for best quality, so the host is installed at this
    // point and the segment started again.
    host.bestQuality = true;
    QVResynthesisHost::setHost(&host);
    play->started.store(false);
    auto clamped = render(0.0);
    float peak = 0;
    for (int k = 100; k < 512; ++k)
        peak = std::max(peak, std::fabs(clamped[0][size_t(k)]));
    EXPECT_LE(peak, 1.0f + 1e-6f);

    // This field on the segment decides about the clamp. With the same samples and the same
    // quality, the overshoot now has to reach the output, which shows that the peak of 1 before
    // came from clamping and not from a tame curve.
    play->sourceWithinUnitRange = false;
    play->started.store(false);
    auto free = render(0.0);
    peak = 0;
    for (int k = 100; k < 512; ++k)
        peak = std::max(peak, std::fabs(free[0][size_t(k)]));
    EXPECT_GT(peak, 1.01f) << "a source with values above 1 is never clamped";
}

TEST_F(HarmovaProcessorTest, SamplePlaybackFollowsAStretchedTimeTable)
{
    QVPlaySegStruct* play = addSegment(60000, 5000, 40000, 0.0, 3);
    // Melody time runs twice as long as the source: the table reaches only
    // the middle of the segment at its end.
    Segment& segment = segments.back();
    // The table gets one entry more than there are frames, so that the end of the last frame has a
    // value too: entry 0 is 0 and entry frameCount is 0.5.
    const int frames = play->frameCount;
    play->setTimeTable(doubleTable(segment, frames + 1, [frames](int k) { return 0.5 * k / frames; }));
    prepareAt(play, 0.0);
    const std::vector<float> out = renderRun(0.0, 4);
    // The state is read as the type belonging to direct playback, which fits the algorithm this
    // segment runs. The increment of 0.5 is the slope of the table: half a source sample per
    // output sample.
    auto& state = QVHarmovaProcessor::algorithmStateOf<QVDirectPlayState>(play);
    EXPECT_NEAR(state.readIncrement, 0.5, 1e-3);
    // Output 201 would read source position 5000 + 100.5, the mean of samples 5100 and 5101. The
    // step of 7 alternates between odd and even k, so both whole and half positions are visited.
    // The first 200 samples are left out so that the gain ramp plays no part.
    for (int k = 200; k < int(out.size()); k += 7) {
        const double position = 5000 + 0.5 * k;
        const int i = int(position);
        const float x = float(position - i);
        const float expected = testSignal(i, 0) + (testSignal(i + 1, 0) - testSignal(i, 0)) * x;
        ASSERT_NEAR(out[size_t(k)], expected, 2e-3) << k;
    }
}

TEST_F(HarmovaProcessorTest, APendingTimeCorrectionIsAbsorbedInTenPercentSteps)
{
    QVPlaySegStruct* play = addSegment(60000, 0, 50000, 0.0);
    prepareAt(play, 0.0);
    // Every render in this test covers 100 samples, one control period, so each call makes exactly
    // one update and the calls can be counted as updates.
    render(0.0, 100);
    const double before = play->tableTime;
    play->pendingTimeCorrection = 0.01;
    // The amount is written before the flag is raised, so that whoever sees the flag also finds
    // the amount in place.
    play->hasPendingTimeCorrection.store(true);
    render(100 / kRate, 100);
    // One update moves a tenth of what is pending into the table time: 0.001 of 0.01, leaving
    // 0.009. The table time therefore advances by the 100 samples plus 0.001 s.
    EXPECT_NEAR(play->pendingTimeCorrection, 0.009, 1e-12);
    EXPECT_NEAR(play->tableTime - before, 100 / kRate + 0.001, 1e-9);
    // The update above already counts as the first. The bound of 100 in the loop ends the test
    // with a failure instead of hanging if the correction is never used up.
    int updates = 1;
    while (play->hasPendingTimeCorrection.load() && updates < 100) {
        render((1 + updates) * 100 / kRate, 100);
        ++updates;
    }
    // 0.01 x 0.9^n drops to 0.002 or below after 16 steps, then goes at once.
    EXPECT_EQ(updates, 17);
    EXPECT_EQ(play->pendingTimeCorrection, 0.0);
}

TEST_F(HarmovaProcessorTest, AMonoOutputWritesOnlyTheLeftChannel)
{
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 0.0);
    prepareAt(play, 0.0);
    processor->setOutputChannelFormat(KTAudioChannelFormatMono);
    // The second buffer is filled with 7, a value that neither sound nor clearing would leave
    // behind, so any write to it shows. processSamples is called directly so that a second pointer
    // can be supplied although the format is mono.
    std::vector<float> left(512, 0.0f), guard(512, 7.0f);
    float* pointers[2] = {left.data(), guard.data()};
    // The processor takes its position from the manager's time stamp and its speed from the
    // buffer's song duration. Both must be set before processSamples, because without a song time
    // it renders nothing.
    stamp->setSongTime(0.0);
    manager->setCurrentTimeStamp(stamp.get());
    manager->setCurrentBufferSongDuration(512 / kRate);
    runAsAudioThread([&] { processor->processSamples(nullptr, pointers, 512); });
    EXPECT_NE(left[300], 0.0f);
    EXPECT_EQ(guard, std::vector<float>(512, 7.0f));
}

TEST_F(HarmovaProcessorTest, ACycleJumpRestartsEverySegmentAtTheNewSongTime)
{
    QVPlaySegStruct* play = addSegment(60000, 0, 60000, 0.0);
    prepareAt(play, 0.0);
    // With the cycle mode on, the step back in song time alone has to trigger the restart; unlike
    // in the other tests, started is not cleared by hand.
    manager->_setCycleMode(1);
    renderRun(0.0, 4);
    // Back to 0.01 s: without the restart the playback would run on from
    // where it stopped.
    const std::vector<float> out = renderRun(0.01, 1);
    // 0.01 s is sample 441, whereas four buffers had brought playback to sample 2048. The
    // comparison starts at 100 because the restart begins with a new gain ramp.
    const int first = int(std::lround(0.01 * kRate));
    for (int k = 100; k < 512; ++k)
        ASSERT_NEAR(out[size_t(k)], testSignal(first + k, 0), 2e-6) << k;
}

TEST_F(HarmovaProcessorTest, UnsupportedChannelCountsAreRefusedWhenSetNotWhileRendering)
{
    for (KTAudioChannelFormat format : {KTAudioChannelFormatSurround51, KTAudioChannelFormatNone}) {
        KTException* caught = KTCatchException([&] { processor->setOutputChannelFormat(format); });
        ASSERT_NE(caught, nullptr) << format;
        EXPECT_STREQ(caught->getName()->getCString(), "KTInternalInconsistencyException");
        EXPECT_STREQ(caught->getReason()->getCString(), "Inconsistent Channel Count!");
    }
    // A refused format changes nothing: the processor keeps the two channels it had.
    EXPECT_EQ(processor->getOutputChannelCount(), 2);
    // Past the check (the base's setter), the processor only stays silent.
    processor->KTAudioProcessor::setOutputChannelFormat(KTAudioChannelFormatSurround51);
    // willRun checks the count again, so a format that went round the setter still raises before
    // the run. Rendering itself must not raise, and with such a format it leaves the buffers at
    // zero.
    EXPECT_NE(KTCatchException([&] { processor->willRun(); }), nullptr);
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 0.0);
    prepareAt(play, 0.0);
    auto out = render(0.0);
    EXPECT_EQ(out[0], std::vector<float>(512, 0.0f));
}

TEST_F(HarmovaProcessorTest, NoSongTimeAndSegmentsWithoutRingsAreLoggedLaterByTheMainThread)
{
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 0.0);
    play->_prepareForPlay(0.0);
    // A segment with its source taken away: prepared, but without rings.
    play->_finishPlayState(true);
    // takeSoundFileClient hands the client out of the segment, and the file that made it has to
    // delete it. The play state is finished first, so the segment is no longer prepared on that
    // client when it goes.
    segments.back().file->deleteSoundFileClient(play->takeSoundFileClient());
    // Preparing succeeds even without a client. The segment then counts as prepared but has no
    // rings, which is the state the renderer must recognise and skip.
    play->_prepareForPlay(0.0);
    ASSERT_TRUE(play->prepared.load());
    ASSERT_EQ(play->ringBufferCount, 0);

    LogLines log;
    // Each of the three buffers meets the segment without rings once. The audio thread only counts
    // this; the number turns up later in the logged line.
    for (int i = 0; i < 3; ++i)
        render(0.0);
    EXPECT_EQ(processor->getSkippedSegmentWithoutRingsCount(), 3u);
    manager->setCurrentTimeStamp(nullptr);
    // Both channel pointers may share one array, since nothing audible is expected: with no time
    // stamp the call only notes that song time was missing.
    float silent[8] = {};
    float* pointers[2] = {silent, silent};
    runAsAudioThread([&] { processor->processSamples(nullptr, pointers, 4); });
    EXPECT_TRUE(log.lines.empty()) << "nothing is written on the audio thread";

    // Advancing the loop past the interval lets the upkeep run on the main thread, where logging
    // is allowed. It turns the two notes into one line each. A second interval with no new events
    // adds nothing.
    loop.advanceTime(QVHarmovaProcessor::kUpkeepInterval + 0.01);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("QVHarmovaProcessor::processSamples(): No song time available."), std::string::npos);
    EXPECT_NE(log.lines[1].find("3 buffers skipped a segment without source audio"), std::string::npos);
    loop.advanceTime(QVHarmovaProcessor::kUpkeepInterval + 0.01);
    EXPECT_EQ(log.lines.size(), 2u) << "each count is told once";
}

TEST_F(HarmovaProcessorTest, ASegmentThatRanDryIsPreparedAgainByTheUpkeep)
{
    // The short caches must be in force before the segment is made. With half a second on either
    // side, the audio at 15 s is certainly not loaded when the segment is prepared at 0.
    KTSoundFile::setDefaultPreCacheDuration(0.5);
    KTSoundFile::setDefaultPostCacheDuration(0.5);
    QVPlaySegStruct* play = addSegment(20 * 44100, 0, 20 * 44100, 0.0);
    prepareAt(play, 0.0);
    // Far beyond what was loaded around the start.
    auto dry = render(15.0);
    EXPECT_EQ(dry[0], std::vector<float>(512, 0.0f));
    // A buffer that finds no source data is silent and also withdraws both flags. That is the
    // signal to the upkeep: the audio thread cannot load anything itself, it can only mark the
    // segment.
    EXPECT_FALSE(play->prepared.load());
    EXPECT_FALSE(play->started.load());

    loop.advanceTime(QVHarmovaProcessor::kUpkeepInterval + 0.01);
    EXPECT_TRUE(play->prepared.load());
    // Playback goes on one buffer after the dry one, at sample 661500 + 512 = 662012, and must be
    // in step with the song there, not repeat what was missed.
    const std::vector<float> out = renderRun(15.0 + 512 / kRate, 1);
    const int first = int(std::lround((15.0 + 512 / kRate) * kRate));
    for (int k = 100; k < 512; ++k)
        ASSERT_NEAR(out[size_t(k)], testSignal(first + k, 0), 2e-6) << k;
    // These defaults are static and outlive the test, so they are put back for the tests that
    // follow.
    KTSoundFile::setDefaultPreCacheDuration(2.0);
    KTSoundFile::setDefaultPostCacheDuration(2.0);
}

//==============================================================================
// Metronome click

TEST_F(HarmovaProcessorTest, ClicksAfterTheListStartAtH3AndRepeatAccentedOncePerBar)
{
    // No listed clicks and no pre-roll left (h0 is not after the start):
    // h3 = 0.1 s, then every 0.05 s, accent every 4 clicks.
    addClickSegment({0.0, 0.5, 4, 0.1, 0, 0.05, 4});
    // Thirty buffers make 15360 samples, about 0.35 s, enough for the clicks at 0.1, 0.15, 0.2,
    // 0.25 and 0.3 s.
    const std::vector<float> out = renderRun(0.0, 30);
    const std::vector<int> starts = clickStarts(out);
    ASSERT_GE(starts.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(starts[i], (0.1 + 0.05 * i) * kRate, 1.0) << i;

    // A click's first sample is 0 at either pitch, so the second is the earliest that tells them
    // apart. It has decayed once and stands one phase step further: entry int(2000 / 44100 x 1024)
    // = 46 for the accent, 23 for the ordinary click.
    const float* waveform = QVHarmovaProcessor::getClickWaveform();
    const float decay = processor->clickDecay;
    auto secondSampleFor = [&](float frequency) {
        return decay * waveform[int(frequency / float(kRate) * 1024)];
    };
    EXPECT_FLOAT_EQ(out[size_t(starts[0] + 1)], secondSampleFor(2000)) << "first of the bar";
    EXPECT_FLOAT_EQ(out[size_t(starts[1] + 1)], secondSampleFor(1000));
    EXPECT_FLOAT_EQ(out[size_t(starts[4] + 1)], secondSampleFor(2000));

    // The click fades below 0.005 within about 530 samples.
    int lastSound = starts[1];
    for (int k = starts[1]; k < starts[2]; ++k)
        if (out[size_t(k)] != 0.0f)
            lastSound = k;
    // A decay of 0.99 a sample gives 0.99^527 = 0.00501, and the next sample falls below 0.005 and
    // is cut to silence. The tolerance covers the exact start and the zero crossings of the
    // waveform.
    EXPECT_NEAR(lastSound - starts[1], 527, 3);
}

TEST_F(HarmovaProcessorTest, ListedAndPrerollClicksFollowTheirTimesAndBeats)
{
    // Pre-roll before h0 = 0.1 every 0.04 s (accent every 2), listed clicks
    // at 0.1 (beat 0) and 0.15 (beat 1), then h3 = 0.2 every 0.05.
    addClickSegment({0.1, 0.04, 2, 0.2, 2, 0.05, 4, 0.1, 0.1, 0.15, 1.1});
    // Twenty-four buffers reach about 0.279 s, just past the sixth click at 0.25. The click at 0.1
    // must come from the list alone: pre-roll ends before h0, otherwise the two would overlap
    // there.
    const std::vector<float> out = renderRun(0.0, 24);
    const std::vector<int> starts = clickStarts(out);
    // The first click at or after 0: index -int(0.1 / 0.04) = -2 at 0.02.
    const double expected[] = {0.02, 0.06, 0.1, 0.15, 0.2, 0.25};
    ASSERT_GE(starts.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(starts[i], expected[i] * kRate, 1.0) << i;
    const float* waveform = QVHarmovaProcessor::getClickWaveform();
    const float high = processor->clickDecay * waveform[int(2000 / float(kRate) * 1024)];
    // Accents follow the index in each section: pre-roll index -2 is a multiple of 2 and accented,
    // -1 is not; beat 0 of the list is, beat 1 is not; counting starts again at h3 with an accent.
    const float frequencies[] = {2000, 1000, 2000, 1000, 2000};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[size_t(starts[i] + 1)] == high, frequencies[i] == 2000) << i;
}

TEST_F(HarmovaProcessorTest, TheClickIsSilentWhileTheTransportStandsOrRunsBack)
{
    // Both spacings in this table have a click due exactly at 1.0 s, where the buffer starts: 5.0
    // - 8 x 0.5 and 200 x 0.005. Silence can therefore only come from the buffer's song duration,
    // which is zero or negative.
    QVPlaySegStruct* click = addClickSegment({5.0, 0.5, 4, 0.0, 0, 0.005, 4});
    for (double d : {0.0, -512 / kRate}) {
        auto out = render(1.0, 512, 2, d);
        EXPECT_EQ(out[0], std::vector<float>(512, 0.0f)) << d;
        EXPECT_FALSE(click->started.load());
    }
}

TEST_F(HarmovaProcessorTest, SlowBuffersNeverSendTheClickToTheFourierAlgorithm)
{
    // The Fourier segment stands before the click in the chain, so a choice made for it and
    // wrongly carried along the walk would show up in the click's algorithm.
    QVPlaySegStruct* fourier = addSegment(40000, 0, 40000, 0.0, 4);
    fourier->setFourierSizeAndMakeTables(2048);
    QVPlaySegStruct* click = addClickSegment({5.0, 0.5, 4, 0.0, 0, 0.005, 4});
    prepareAt(fourier, 0.0);
    host.scrub = true;
    QVResynthesisHost::setHost(&host);
    render(0.1);
    EXPECT_EQ(fourier->currentAlgorithm, 4) << "kept for the Fourier segment itself";
    EXPECT_EQ(click->currentAlgorithm, 0);
    // A song duration of 0 means the transport stands. The Fourier segment then changes to 5, a
    // value none of the chooseAlgorithm cases above yields, so this switch happens outside that
    // function.
    render(0.1, 512, 2, 0.0);
    EXPECT_EQ(fourier->currentAlgorithm, 5) << "standing: granular";
}

//==============================================================================
// Simple synthesis

TEST_F(HarmovaProcessorTest, SimpleSynthesisSoundsTheDetectedPitchAtTheOriginalEnvelope)
{
    // The segment's own mode is 2. Only the host's detected pitch switch brings in algorithm 1,
    // which sounds the frequency and envelope tables set here instead of the source.
    QVPlaySegStruct* play = addSegment(60000, 0, 60000, 0.0, 2);
    Segment& segment = segments.back();
    const int frames = play->frameCount;
    play->setOrigEnvelope(floatTable(segment, frames, [](int) { return 0.5f; }));
    play->setOutFrequency(floatTable(segment, frames, [](int) { return 441.0f; }));
    prepareAt(play, 0.0);
    host.detectedPitch = true;
    QVResynthesisHost::setHost(&host);
    // The factor applies to the frequency in the table: 441 x 2 = 882 Hz, and 44100 / 882 gives
    // the whole period of 50 samples that the comparison below needs.
    playInfo.pitchFactor = 2.0f;
    const std::vector<float> out = renderRun(0.0, 8);
    EXPECT_EQ(play->currentAlgorithm, 1);
    // After the ramp: 882 Hz, a period of 50 samples, peak 0.5 x the
    // waveform's peak.
    float peak = 0;
    for (size_t k = 1000; k < out.size(); ++k)
        peak = std::max(peak, out[k]);
    float waveformPeak = 0;
    for (int i = 0; i < 1024; ++i)
        waveformPeak = std::max(waveformPeak, QVHarmovaProcessor::getClickWaveform()[i]);
    EXPECT_NEAR(peak, 0.5f * waveformPeak, 0.01f);
    // Each sample is compared with the one a period later. The step of 13 has no factor in common
    // with 50, so over the run every phase of the period is checked.
    for (size_t k = 1000; k + 50 < out.size(); k += 13)
        ASSERT_NEAR(out[k + 50], out[k], 0.02f) << k;
}

//==============================================================================
// Source reading and spectral helpers

TEST_F(HarmovaProcessorTest, StereoToMonoReadingIsTheMeanForEveryReduction)
{
    KTAudioRingBuffer* left = KTCreateAudioRingBuffer(16);
    KTAudioRingBuffer* right = KTCreateAudioRingBuffer(16);
    // Left holds i and right 10 x i, so the mean at index i is 5.5 x i. Dividing an expected
    // output by 5.5 gives the source position it stands for: 77 is 14, and 13.75 is 2.5.
    for (int i = 0; i < 16; ++i) {
        left->samples[i] = float(i);
        right->samples[i] = float(10 * i);
    }
    KTAudioRingBuffer* rings[2] = {left, right};
    float out[8] = {};
    // Reading starts two samples before the end of the ring: 14 and 15 give 77 and 82.5, and the
    // third output is 0, the mean that index 0 holds.
    QVHarmovaProcessor::readSourceDataStereoToMono(rings, 2, 14, 3, out, 1);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{77, 82.5f, 0}));
    QVHarmovaProcessor::readSourceDataStereoToMono(rings, 2, 0, 2, out, 2);
    EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{5.5f, 27.5f}));
    // With reduction 0 the output has twice as many samples as the source: positions 2, 2.5 and 3,
    // each half position the mean of its neighbours. The fourth repeats position 3 and does not
    // move on to 3.5.
    QVHarmovaProcessor::readSourceDataStereoToMono(rings, 2, 2, 4, out, 0);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{11, 13.75f, 16.5f, 16.5f}));
    float untouched[2] = {-1, -1};
    // With a single channel there is nothing to average, and the function returns without writing.
    QVHarmovaProcessor::readSourceDataStereoToMono(rings, 1, 0, 2, untouched, 1);
    EXPECT_EQ(untouched[0], -1.0f);
    KTDisposeAudioRingBuffer(left);
    KTDisposeAudioRingBuffer(right);
}

TEST_F(HarmovaProcessorTest, FillingBuffersMixesToMonoOrMidSideAndAppliesTheWindow)
{
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 0.0, 2, 2);
    prepareAt(play, 0.0);
    KTSoundFileClient* client = play->getSoundFileClient();
    std::vector<float> a(64), b(64), window(64);
    // The window rises from 0 to just under 1, so a window applied backwards, shifted or not at
    // all gives different products.
    for (int i = 0; i < 64; ++i)
        window[size_t(i)] = float(i) / 64;
    float* outputs[2] = {a.data(), b.data()};
    bool filled = false;
    // The result is carried out in a captured variable and asserted afterwards, because an ASSERT
    // inside the lambda would only leave the lambda and the test would run on.
    runAsAudioThread([&] {
        filled = QVHarmovaProcessor::fillBuffersWithWindow(1000, 64, 1, window.data(), 64, outputs, client,
            play->ringBuffers->rings, 2, 0.5, 0.5, true, false);
    });
    ASSERT_TRUE(filled);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(a[size_t(i)], 0.5f * (testSignal(1000 + i, 0) + testSignal(1000 + i, 1)) * window[size_t(i)], 1e-6);

    // Without a window the samples pass unweighted. Mid and side are the plain sum and difference
    // here, not halved, while the mono mix above is the mean.
    runAsAudioThread([&] {
        filled = QVHarmovaProcessor::fillBuffersWithWindow(2000, 64, 1, nullptr, 64, outputs, client,
            play->ringBuffers->rings, 2, 0.5, 0.5, false, true);
    });
    ASSERT_TRUE(filled);
    for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(a[size_t(i)], testSignal(2000 + i, 0) + testSignal(2000 + i, 1), 1e-6);
        ASSERT_NEAR(b[size_t(i)], testSignal(2000 + i, 0) - testSignal(2000 + i, 1), 1e-6);
    }
    // With no channels nothing can be read; the call reports this by returning false.
    EXPECT_FALSE(QVHarmovaProcessor::fillBuffersWithWindow(0, 64, 1, nullptr, 64, outputs, client,
        play->ringBuffers->rings, 0, 0.5, 0.5, false, false));
}

TEST_F(HarmovaProcessorTest, PhasesAreUnitValuesAndMagnitudesTheSpectrumsAbsoluteValues)
{
    const int n = 64;
    KTFastFourierTransformer* fft = nullptr;
    // Only the transformer is wanted, so the three table results are passed as null.
    processor->setTransformerAndTablesForFourierSynthesis(n, &fft, nullptr, nullptr, nullptr);
    std::vector<float> input(n);
    // The cosine completes exactly 5 periods in 64 samples, so its energy falls into bin 5 without
    // spreading, and the offset of 0.3 goes to bin 0. The starting values 9 and -1 in the result
    // buffers expose any bin that is not written.
    for (int i = 0; i < n; ++i)
        input[size_t(i)] = float(0.3 + 0.8 * std::cos(2 * M_PI * 5 * i / n + 0.7));
    std::vector<FCOMPLEX> spectrum(n / 2), phases(n / 2, FCOMPLEX{9, 9});
    std::vector<float> magnitudes(n / 2, -1);
    float* inputs[1] = {input.data()};
    FCOMPLEX* spectra[1] = {spectrum.data()};
    FCOMPLEX* phaseBuffers[1] = {phases.data()};
    float* magnitudeBuffers[1] = {magnitudes.data()};
    runAsAudioThread([&] {
        QVHarmovaProcessor::getPhasesAndMagnitudes(inputs, 1, fft, 0, n / 2, spectra, phaseBuffers, magnitudeBuffers);
    });
    // Bin 0 has a rule of its own: its magnitude is the real part as it stands, without an
    // absolute value, and its phase is fixed at 1 + 0i.
    EXPECT_EQ(magnitudes[0], spectrum[0].real);
    EXPECT_EQ(phases[0].real, 1.0f);
    EXPECT_EQ(phases[0].imag, 0.0f);
    for (int bin = 1; bin < n / 2; ++bin) {
        const double expected = std::hypot(spectrum[size_t(bin)].real, spectrum[size_t(bin)].imag);
        ASSERT_NEAR(magnitudes[size_t(bin)], expected, 1e-5 * (1 + expected)) << bin;
        // A bin that is practically empty has no meaningful direction, so the unit length of its
        // phase is checked only above this magnitude.
        if (expected > 1e-3) {
            ASSERT_NEAR(std::hypot(phases[size_t(bin)].real, phases[size_t(bin)].imag), 1.0, 1e-5) << bin;
        }
    }
    EXPECT_NEAR(std::atan2(phases[5].imag, phases[5].real), std::atan2(spectrum[5].imag, spectrum[5].real), 1e-5);
    EXPECT_GT(magnitudes[5], 10 * magnitudes[6]);
}

TEST_F(HarmovaProcessorTest, FormantFactorsShiftTheEnvelopeAndKeepTheSummedMagnitude)
{
    // A factor of 1.5 makes bin i take its level from the envelope at position 1.5 x i. Bin 42
    // lands on 63, the last of 64 entries, and already counts as past the end.
    const int count = 64;
    std::vector<float> magnitudes(count), envelope(count), factors(count, 1.0f);
    for (int i = 0; i < count; ++i) {
        magnitudes[size_t(i)] = 1.0f + float(i % 5);
        envelope[size_t(i)] = 1.0f + float(i);
    }
    // The envelope is smoothed in place by the call, so the same filter, with 8 / 2 = 4, is run on
    // a copy first to have something to compare with.
    std::vector<float> smoothed = envelope;
    Filters_filter(smoothed.data(), count, 8.0f / 2.0f, 0);
    runAsAudioThread([&] {
        calcFormantAmpFactorsPoly(magnitudes.data(), envelope.data(), factors.data(), count, 1.5f, 8.0f, 2.0f);
    });
    for (int i = 0; i < count; ++i)
        ASSERT_NEAR(envelope[size_t(i)], smoothed[size_t(i)], 1e-4 * smoothed[size_t(i)]) << i;
    double sum = 0, shifted = 0;
    // Bin 0 stays out of both sums because its factor is not touched. The uneven magnitudes
    // matter: factors balanced without regard to them would miss the total.
    for (int i = 1; i < count; ++i) {
        sum += magnitudes[size_t(i)];
        shifted += magnitudes[size_t(i)] * factors[size_t(i)];
    }
    EXPECT_NEAR(shifted, sum, 1e-3 * sum);
    // Bins whose shifted position lies past the end get nothing.
    for (int i = 42; i < count; ++i)
        EXPECT_EQ(factors[size_t(i)], 0.0f) << i;
    // Below that, the factors follow the envelope's shape.
    const float scale = factors[10] / (smoothed[15] / smoothed[10]);
    // The factors carry a common scale that keeps the total magnitude. It is taken out using bin
    // 10, which reads the envelope at 15, so that bin 20, reading at 30, can be checked for shape
    // alone.
    EXPECT_NEAR(factors[20] / scale, smoothed[30] / smoothed[20], 1e-3);
    EXPECT_EQ(factors[0], 1.0f) << "bin 0 is left alone";
}

TEST_F(HarmovaProcessorTest, SoftClippingPassesSmallValuesAndNeverExceedsItsCeiling)
{
    runAsAudioThread([&] {
        EXPECT_EQ(getClipLimitedValue(0.5f), 0.5f);
        EXPECT_EQ(getClipLimitedValue(-0.89f), -0.89f);
        // The curve is flat from 1.2 at the latest, so 1.2 and 5 give the same ceiling, and
        // negative values mirror the positive ones.
        const float top = getClipLimitedValue(5.0f);
        EXPECT_EQ(getClipLimitedValue(1.2f), top);
        EXPECT_EQ(getClipLimitedValue(-5.0f), -top);
        EXPECT_NEAR(top, 1.0f, 0.01f);
        // 0.89 still passes unchanged, so beginning with it also checks the join: the first
        // limited value must not drop below the last one passed through.
        float previous = 0.89f;
        for (float x = 0.9f; x < 1.3f; x += 0.01f) {
            const float y = getClipLimitedValue(x);
            EXPECT_GE(y, previous - 1e-6f) << x;
            EXPECT_LE(y, top) << x;
            previous = y;
        }
    });
}

TEST_F(HarmovaProcessorTest, ConstructionMakesEveryTableTheAlgorithmsRead)
{
    EXPECT_EQ(processor->getCurrentFourierWorkSize(), 4096);
    EXPECT_NE(processor->getSmallBuffer(1), nullptr);
    const float* waveform = QVHarmovaProcessor::getClickWaveform();
    // The table has 1025 entries: the last repeats the first, so a reader may look one entry ahead
    // of any index below 1024. The exact 0 at the start is also what clickStarts relies on.
    EXPECT_EQ(waveform[0], 0.0f);
    EXPECT_EQ(waveform[1024], 0.0f);
    // Index 256 is a quarter of the period, where the first sine is 1 and the other two are 0, so
    // the expected value is 0.8.
    const double x = 256.0 / 1024 * 2 * M_PI;
    EXPECT_NEAR(waveform[256], 0.8 * (std::sin(x) + 0.5 * std::sin(2 * x) + 0.25 * std::sin(4 * x)), 1e-6);
    EXPECT_DOUBLE_EQ(QVHarmovaProcessor::getQuarterTurnTable()[3], 3 * M_PI / 2);
    EXPECT_FLOAT_EQ(QVHarmovaProcessor::getStretchFactorTable()[4], 1.2f);
    EXPECT_FLOAT_EQ(QVHarmovaProcessor::getAttackCurveTable()[0], 160 * 25.0f);
    EXPECT_NEAR(QVHarmovaProcessor::getAttackCurveTable()[100], 160 * 0.5 * 5.0, 1e-3);

    // The values that depend on the rate are checked after willRun at the new rate. The decay
    // becomes the square root of 0.99, since two samples at 88200 last as long as one at 44100 and
    // must fade by the same amount.
    processor->setSampleRate(88200);
    processor->willRun();
    EXPECT_NEAR(processor->clickDecay, std::exp(std::log(0.99) / 2), 1e-7);
    EXPECT_FLOAT_EQ(processor->samplePeriod, float(1 / 88200.0));
    EXPECT_FLOAT_EQ(processor->smoothingReciprocal, float(1 / (0.0023 * 88200)));
}

namespace harmova_processor_tests {
// Whether the page holding address is resident.
bool isPageResident(const void* address)
{
    const long page = sysconf(_SC_PAGESIZE);
    // mincore accepts only an address at the start of a page, so the address is rounded down: with
    // pages of 4096, 10000 becomes 8192.
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) / uintptr_t(page) * uintptr_t(page));
    unsigned char resident = 0;
    // One page is asked for, so one byte comes back, and its lowest bit says whether the page is
    // resident. A failed call counts as not resident.
    return mincore(start, size_t(page), &resident) == 0 && (resident & 1);
}

// With transparent huge pages always on, a touch may bring in its
// neighbours: only what must be resident can be checked then.
bool mayHugePagesBringNeighboursIn()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    // The kernel lists all the choices and puts the active one in brackets, so the brackets must
    // be part of the search. If the file cannot be read the text stays empty and the answer is
    // false.
    return text.find("[always]") != std::string::npos;
}
} // namespace harmova_processor_tests

// The frequency-domain work costs no memory until a segment of the chain
// can take that path; then the main thread makes resident what the size of
// its work buffers uses (so the audio thread's first writes take no page
// fault), leaving every value as it was and the rest untouched.
TEST_F(HarmovaProcessorTest, FourierWorkIsMadeResidentForTheSizesTheChainCanUse)
{
    using harmova_processor_tests::isPageResident;
    const bool checksAbsence = !harmova_processor_tests::mayHugePagesBringNeighboursIn();
    const float* block = processor->getFourierWorkBlock();
    const size_t bytes = processor->getFourierWorkBlockBytes();
    ASSERT_NE(block, nullptr);
    size_t residentBefore = 0;
    // mincore only asks about a page and does not touch it, so this count leaves the block as it
    // is for the checks that follow.
    for (size_t at = 0; at < bytes; at += 4096)
        residentBefore += isPageResident(reinterpret_cast<const char*>(block) + at);
    if (checksAbsence) {
        EXPECT_EQ(residentBefore, 0u);
    }

    // A chain with only a mode 2 segment cannot reach the Fourier path, so initProcess must leave
    // the work alone and report size 0.
    addSegment(40000, 0, 40000, 0.0, 2);
    processor->initProcess();
    EXPECT_EQ(processor->getTouchedFourierWorkSize(), 0);
    if (checksAbsence) {
        EXPECT_FALSE(isPageResident(processor->getSampleBuffer(0, 0)));
    }

    QVPlaySegStruct* fourier = addSegment(40000, 0, 40000, 0.0, 4);
    fourier->setFourierSizeAndMakeTables(1024);
    processor->initProcess();
    EXPECT_EQ(processor->getTouchedFourierWorkSize(), 1024);
    for (int c = 0; c < 2; ++c) {
        // For a size of 1024 a spectrum has 512 bins, so first and last bin are probed, while the
        // sample buffers use all 1024 values. Entry 3072 lies 8192 bytes beyond the last of them
        // and must still be absent.
        for (int which = 0; which < 3; ++which) {
            EXPECT_TRUE(isPageResident(processor->getSpectrumBuffer(which, c))) << which << c;
            EXPECT_TRUE(isPageResident(processor->getSpectrumBuffer(which, c) + 511)) << which << c;
        }
        for (int which = 0; which < 2; ++which) {
            EXPECT_TRUE(isPageResident(processor->getSampleBuffer(which, c) + 1023)) << which << c;
            // Beyond what a size of 1024 uses.
            if (checksAbsence) {
                EXPECT_FALSE(isPageResident(processor->getSampleBuffer(which, c) + 3072)) << which << c;
            }
        }
    }
    EXPECT_TRUE(isPageResident(processor->getSingleBuffer(0) + 1023));
    EXPECT_TRUE(isPageResident(processor->getSingleBuffer(3) + 511));
    // The transformer's own work area lies at the front of the block. Its last float is probed,
    // since that depends on the size the chain asked for.
    KTFastFourierTransformer* fft = nullptr;
    processor->setTransformerAndTablesForFourierSynthesis(1024, &fft, nullptr, nullptr, nullptr);
    EXPECT_TRUE(isPageResident(block + KTFastFourierTransformer::getWorkAreaFloatCountForSize(1024) - 1));
    // Reading every value may itself bring pages in, so this comparison has to come after all the
    // residency checks.
    for (size_t i = 0; i < bytes / sizeof(float); ++i)
        ASSERT_EQ(block[i], 0.0f) << i;

    // The segment renders on that work.
    prepareAt(fourier, 0.0);
    render(0.1);
    EXPECT_EQ(fourier->currentAlgorithm, 4);
}

// The audio thread may write into the work block whenever it renders, so the
// main thread never writes there once the processor exists: with the block
// read-only, making the work of a larger size resident (at initProcess and at
// the upkeep) faults nowhere; the system refuses, and the size stays to be
// asked for again.
TEST_F(HarmovaProcessorTest, MakingFourierWorkResidentNeverWritesIntoTheWorkBlock)
{
    QVPlaySegStruct* fourier = addSegment(40000, 0, 40000, 0.0, 4);
    fourier->setFourierSizeAndMakeTables(256);
    processor->initProcess();
    const int touched = processor->getTouchedFourierWorkSize();
    EXPECT_EQ(touched, 256);
    void* block = const_cast<float*>(processor->getFourierWorkBlock());
    const size_t bytes = processor->getFourierWorkBlockBytes();
    // The larger size is set but not yet made resident, so the calls in the child process have
    // real work to attempt on the protected block.
    fourier->setFourierSizeAndMakeTables(4096);
    // The body runs in a child process, so the protection never affects this one. Code 2 means the
    // block could not be protected, 1 that the size changed; a write into the block ends the child
    // with a signal, which does not match code 0 either.
    EXPECT_EXIT(
        {
            if (mprotect(block, bytes, PROT_READ) != 0)
                std::exit(2);
            processor->initProcess();
            processor->performMainThreadUpkeep();
            const bool unchanged = processor->getTouchedFourierWorkSize() == touched;
            mprotect(block, bytes, PROT_READ | PROT_WRITE);
            std::exit(unchanged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // In this process the block was never protected, and the size still recorded is 256, so the
    // same request now succeeds.
    processor->initProcess();
    EXPECT_EQ(processor->getTouchedFourierWorkSize(), 4096);
}

// On a system that cannot make pages resident without writing to them, a
// processor writes its whole work block while it is made, before any other
// thread knows it, and never again.
TEST_F(HarmovaProcessorTest, WithoutResidencyRequestsTheWholeWorkBlockIsWrittenWhenMade)
{
    using harmova_processor_tests::isPageResident;
    // The setting is global. It is in force only while the processor is constructed and is taken
    // back before the first assertion, so a failing check cannot leave it on for later tests.
    PlatformSetMemoryResidencyUnavailableForTesting(true);
    KTRef<QVHarmovaProcessor> made = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    PlatformSetMemoryResidencyUnavailableForTesting(false);
    const float* block = made->getFourierWorkBlock();
    const size_t bytes = made->getFourierWorkBlockBytes();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(made->getTouchedFourierWorkSize(), QVHarmovaProcessor::kLargestFourierSize);
    for (size_t at = 0; at < bytes; at += 4096)
        ASSERT_TRUE(isPageResident(reinterpret_cast<const char*>(block) + at)) << at;
    // Steps of 4096 from the start can miss the page with the final bytes if the block does not
    // begin on a page boundary, so the last byte is probed as well.
    EXPECT_TRUE(isPageResident(reinterpret_cast<const char*>(block) + bytes - 1));
    for (size_t i = 0; i < bytes / sizeof(float); ++i)
        ASSERT_EQ(block[i], 0.0f) << i;
}

TEST_F(HarmovaProcessorTest, SegmentLimitsAreClippedToThePlayRange)
{
    QVPlaySegStruct* play = addSegment(40000, 0, 40000, 1.0);
    // The segment lasts from 1.0 to about 1.907 s. The play range from 1.5 to 5.0 cuts its start
    // and its whole fade-in, but neither its fade-out nor its end.
    play->fadeInEnd = 1.1;
    play->fadeOutStart = 1.8;
    KTRef<KTAudioTimeStamp> start = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<KTAudioTimeStamp> stop = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    start->setSongTime(1.5);
    stop->setSongTime(5.0);
    manager->_setPlayRange(start.get(), stop.get());
    processor->initProcess();
    EXPECT_EQ(play->limitStart, 1.5);
    EXPECT_EQ(play->fadeInEndLimit, 1.5) << "starts without a fade-in";
    EXPECT_EQ(play->limitEnd, play->timeEnd);
    EXPECT_EQ(play->fadeOutStartLimit, 1.8);
    // initProcess also puts the last song time back to a value far before any time used here, so
    // no earlier position is carried into the next run.
    EXPECT_EQ(processor->lastSongTime, -10000);

    // The limits are worked out anew from the segment's own times, which clipping leaves
    // untouched, so lifting the range brings back 1.0 and 1.1.
    manager->_setPlayRange(nullptr, nullptr);
    processor->initProcess();
    EXPECT_EQ(play->limitStart, 1.0);
    EXPECT_EQ(play->fadeInEndLimit, 1.1);
}

} // namespace
