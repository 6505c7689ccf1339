// Wave segments played through the processor: the tables that the segments
// compute drive the direct algorithms, from an unedited phrase (which must
// come back sample for sample) to one whose note was stretched.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/KTAudioTestSupport.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Joins wave segments, which compute their own play tables, to a processor whose clock is set by
// hand. A test builds a segment, passes it to playOf to have it validated and prepared, then calls
// renderFrom for consecutive stretches of song time.
class ProcessorPlaybackTest : public WaveSegmentTest {
protected:
    static constexpr double kRate = 44100.0;

    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        manager = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
        processor->setFallBackTimeManager(manager.get());
        processor->setSampleRate(kRate);
        processor->willRun();
    }
    void TearDown() override
    {
        // The processor lets go of the segments before their play states are finished, and it is
        // released before the time manager it was given. The base class comes last because the
        // loop still needs its segments.
        processor->setFirstPlaySegment(nullptr);
        for (auto& segment : segments)
            segment->playStruct()->_finishPlayState(true);
        processor = KTRef<QVHarmovaProcessor>();
        manager->setCurrentTimeStamp(nullptr);
        manager = KTRef<KTAudioTimeManager>();
        WaveSegmentTest::TearDown();
    }

    // Renders from song time t in buffers of 512 until seconds have passed;
    // the left channel.
    std::vector<float> renderFrom(double t, double seconds)
    {
        const int frames = 512;
        // Rounds up to whole buffers, so more than the requested time may be rendered: 0.5 s is
        // 43.07 buffers and becomes 44. A caller that goes on from there has to start at the
        // rounded time.
        const int buffers = int(std::ceil(seconds * kRate / frames));
        std::vector<float> left, buffer(frames), right(frames);
        for (int b = 0; b < buffers; ++b) {
            // Each buffer's time is computed from t rather than added up, so rounding errors do
            // not pile up.
            stamp->setSongTime(t + b * frames / kRate);
            manager->setCurrentTimeStamp(stamp.get());
            manager->setCurrentBufferSongDuration(frames / kRate);
            // Clearing keeps the previous buffer's samples from showing up wherever nothing is
            // rendered.
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            float* outputs[2] = {buffer.data(), right.data()};
            runAsAudioThread([&] { processor->processSamples(nullptr, outputs, frames); });
            left.insert(left.end(), buffer.begin(), buffer.end());
        }
        return left;
    }

    // A 441 Hz sine with a period of exactly 100 samples; the notes' pitch 6903.9 is the same
    // frequency in cents, with 6900 for 440 Hz.
    static float source(int64_t i) { return float(0.5 * std::sin(2 * M_PI * 441 * i / 44100.0)); }

    // The order matters: the parameters are set first, validate then brings the play structure up
    // to date, and only after that are its mode and start time read. Algorithm 3 is reached
    // through time mode 2, the other one used here, 2, through time mode 1. The segment is
    // prepared at its own start, so rendering should begin at timeStart.
    QVPlaySegStruct* playOf(QVWaveSegment* segment, int algorithmNumber)
    {
        QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound();
        params->setTimeModeForPlainPlayback(algorithmNumber == 3 ? 2 : 1);
        segment->setPlayAlgorithm(params);
        segment->validate();
        QVPlaySegStruct* play = segment->playStruct();
        EXPECT_EQ(play->mode.load(), algorithmNumber);
        processor->setFirstPlaySegment(play);
        processor->initProcess();
        play->_prepareForPlay(play->timeStart);
        EXPECT_TRUE(play->active.load());
        return play;
    }

    KTRef<KTAudioTimeManager> manager;
    KTRef<KTAudioTimeStamp> stamp;
    KTRef<QVHarmovaProcessor> processor;
};

TEST_F(ProcessorPlaybackTest, UnprocessedPlaybackOfAnUneditedPhraseReproducesItsSource)
{
    AnalysedWave* wave = makeWave(1.0, false);
    addNote(wave, 0.1, 0.15, 0.9, 6903.9f);
    QVPlaySegStruct* play = playOf(makeSegment(wave), 2);
    const std::vector<float> out = renderFrom(play->timeStart, 0.5);
    // Past the gain ramp and the segment's fade-in, sample for sample.
    const int settled = int((play->fadeInEndLimit - play->timeStart) * kRate) + 200;
    // Rendering began at timeStart, so output sample k has to be file sample sourceSampleOffset +
    // k.
    for (int k = settled; k < int(out.size()); ++k)
        ASSERT_NEAR(out[size_t(k)], source(play->sourceSampleOffset + k), 1e-6) << k;
}

TEST_F(ProcessorPlaybackTest, SamplePlaybackOfAStretchedNoteReadsItMoreSlowly)
{
    AnalysedWave* wave = makeWave(2.0);
    addNote(wave, 0.1, 0.15, 0.9, 6903.9f);
    addNote(wave, 0.9, 0.95, 1.8, 6903.9f);
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    // The second note runs from 0.9 to 1.8, so moving its end by 0.9 doubles its length and halves
    // its average reading speed.
    ASSERT_TRUE(segment->lastNote()->moveNoteEndBy(0.9));
    // Marks the tables of the notes as out of date for time edits, before the validate call in
    // playOf.
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), QVMelody::timeEditKind);
    QVPlaySegStruct* play = playOf(segment, 3);
    // A reference into the play structure, so each check below sees what the latest buffer left
    // there.
    auto& state = QVHarmovaProcessor::algorithmStateOf<QVDirectPlayState>(play);
    const double sourceDuration = play->sourceSampleCount / kRate;
    EXPECT_NEAR(play->timeEnd - play->timeStart, sourceDuration + 0.9, 0.01);
    // In the first note the source plays at its own speed.
    renderFrom(play->timeStart, 0.4);
    EXPECT_NEAR(state.readIncrement, 1.0, 0.02);
    // The second note lasts about twice as long: it is read more slowly
    // (along the time curve), and the whole source is read by the end.
    renderFrom(play->timeStart + 0.4 + 512 / kRate * std::ceil(0.4 * kRate / 512) - 0.4, 1.0);
    // The bounds are wide around the average of 0.5 because the speed follows a curve within the
    // note.
    EXPECT_GT(state.readIncrement, 0.3);
    EXPECT_LT(state.readIncrement, 0.75);
    // Adds up the whole buffers of both earlier calls, 35 + 87 = 122 or about 1.416 s, so that the
    // third call goes on without a gap or a repeat.
    const double elapsed = 512 / kRate * (std::ceil(0.4 * kRate / 512) + std::ceil(1.0 * kRate / 512));
    renderFrom(play->timeStart + elapsed, play->timeEnd - play->timeStart - elapsed - 0.003);
    // The 3 ms left out above are about 132 samples, while the buffer count is rounded up; 300
    // samples, about 7 ms, allow for where reading stops.
    EXPECT_NEAR(state.readPosition, play->sourceSampleOffset + play->sourceSampleCount, 300);
}

TEST_F(ProcessorPlaybackTest, StretchingAMiddleNoteMovesTheLaterNoteWhichStillPlaysWhole)
{
    AnalysedWave* wave = makeWave(2.0);
    addNote(wave, 0.1, 0.15, 0.6, 6903.9f);
    addNote(wave, 0.6, 0.65, 1.1, 6903.9f);
    addNote(wave, 1.1, 1.15, 1.7, 6903.9f);
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelodyNote* middle = note(segment, 1);
    QVMelodyNote* last = segment->lastNote();
    // These three values are taken before the edit, as the checks after it compare against them.
    const double lastAnchor = last->timeAnchorInMelody();
    const double lastLength = last->externalTimeDuration();
    const double segmentEnd = segment->externalTimeEnd();
    // Twice as long, as the note editor stretches a note from its end.
    ASSERT_TRUE(melodies.back()->stretchNotesBy(listOf({middle}), false, middle->externalTimeDuration(), 0));
    EXPECT_NEAR(middle->externalTimeDuration(), 1.0, 1e-6);
    EXPECT_NEAR(last->timeAnchorInMelody(), lastAnchor + 0.5, 1e-9);
    EXPECT_NEAR(last->externalTimeDuration(), lastLength, 1e-6);
    QVPlaySegStruct* play = playOf(segment, 3);
    EXPECT_NEAR(segment->externalTimeEnd(), segmentEnd + 0.5, 0.01);
    EXPECT_NEAR(play->timeEnd - play->timeStart, play->sourceSampleCount / kRate + 0.5, 0.01);
    // The last note plays at its own speed, and to the end of the source.
    auto& state = QVHarmovaProcessor::algorithmStateOf<QVDirectPlayState>(play);
    const int frames = 512;
    // Lands at least 0.1 s behind the last note's anchor, rounded up to a whole number of buffers
    // so that the second call starts exactly where the first one ends.
    const double intoLast = frames / kRate * std::ceil((last->timeAnchorInMelody() + 0.1 - play->timeStart) * kRate / frames);
    renderFrom(play->timeStart, intoLast);
    EXPECT_NEAR(state.readIncrement, 1.0, 0.02);
    renderFrom(play->timeStart + intoLast, play->timeEnd - play->timeStart - intoLast - 0.003);
    EXPECT_NEAR(state.readPosition, play->sourceSampleOffset + play->sourceSampleCount, 300);
}

TEST_F(ProcessorPlaybackTest, AnExportWritesTheTargetsPeriodsAndTonalityAsItRenders)
{
    AnalysedWave* wave = makeWave(1.0, false);
    addNote(wave, 0.1, 0.15, 0.9, 6903.9f);
    AnalysedWave* target = makeWave(1.0, false, "target.wav");
    // The value -7 marks frames that have not been written, since no real period is negative.
    fillTable(target->origPeriods(), [](int) { return -7.0f; });
    QVPlaySegStruct* play = playOf(makeSegment(wave), 2);
    processor->setTargetSourceWave(target);
    // playOf has already called initProcess, but without a target, so it is called again now that
    // one is set.
    processor->initProcess();
    renderFrom(play->timeStart, 0.2);
    // 18 buffers rendered plus the update's look-ahead of 100 samples:
    // frames up to 441 x (9216 + 100) / 44100.
    const int last = int(441 * (18 * 512 + 100) / kRate);
    EXPECT_NEAR(processor->getLastWrittenTargetSourceWaveDataIndex(), last, 1);
    // Copies the floats out while the table is locked, so the vector stays valid after the unlock.
    auto floatsOf = [](KTData* table) {
        table->lockAddress();
        const float* values = reinterpret_cast<const float*>(table->getBytes());
        std::vector<float> copy(values, values + table->getLength() / 4);
        table->unlockAddress();
        return copy;
    };
    const auto periods = floatsOf(target->origPeriods());
    const auto tonality = floatsOf(target->origTonality());
    EXPECT_FLOAT_EQ(tonality[0], -0.000001f) << "the start has no pitch yet";
    for (int k = 0; k <= processor->getLastWrittenTargetSourceWaveDataIndex(); ++k) {
        // One period of 441 Hz at 44100 samples per second is 100 samples.
        ASSERT_FLOAT_EQ(periods[size_t(k)], 100.0f) << k;
        if (k > 0) {
            ASSERT_FLOAT_EQ(tonality[size_t(k)], 0.9f) << k;
        }
    }
    EXPECT_EQ(periods[size_t(processor->getLastWrittenTargetSourceWaveDataIndex() + 1)], -7.0f) << "nothing beyond";
    // Detaches the target while both it and the processor still exist.
    processor->setTargetSourceWave(nullptr);
}

} // namespace
