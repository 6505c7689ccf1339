// The period tracker reading a recording's sound file itself: resampled
// copies of channel 0 through the wave's left ring buffer, and pitch
// re-detection of a detected recording, which hands the tracker no signal.
#include "../Analysis/SyntheticPhrases.h"
#include "SourceWaveTestSupport.h"

#include "Common/Model/Analysis/QVDetectionPeriods.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace source_wave_redetection_tests {

using namespace synthetic_phrases;

// Channel 0 and channel 1 differ, so that a copy shows which one it read.
float channelSample(int i, int c) { return c == 0 ? float(0.001 * (i % 997)) - 0.4f : 0.3f; }

class SourceWaveRedetectionTest : public SourceWaveTest {
protected:
    void TearDown() override
    {
        QVDetection_freeAmdfCalcSpace();
        SourceWaveTest::TearDown();
    }

    // The cents of the wave's pitch table at a frame.
    static float centAt(QVSourceWave* wave, int frame)
    {
        KTData* table = wave->origCent();
        if (!table)
            return 0.0f;
        table->lockAddress();
        const float cents = reinterpret_cast<const float*>(table->getBytes())[frame];
        table->unlockAddress();
        return cents;
    }

    static double lengthOf(QVMelodyNote* note) { return note->endInSourceWave() - note->startInSourceWave(); }

    // The longest pitched note.
    static QVMelodyNote* longestNote(QVSourceWave* wave)
    {
        QVMelodyNote* longest = nullptr;
        for (int i = 0; i < wave->getNotes()->getCount(); ++i) {
            auto* note = static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i));
            if (!note->isSilenceOrNoise() && (!longest || lengthOf(note) > lengthOf(longest)))
                longest = note;
        }
        return longest;
    }
};

// Copies from the file equal copies from channel 0 in memory, across several
// refills of the ring (which holds 32768 frames) and past the file's end.
TEST_F(SourceWaveRedetectionTest, CopiesFromTheSoundFileAreCopiesOfChannelZero)
{
    constexpr int kFrames = 100000;
    KTRef<QVSourceWave> wave = openWave(writeSound("two.wav", 2, kFrames, 44100, channelSample, KTAudioSampleFormatFloatLE));
    std::vector<float> left(kFrames + 4000, 0.0f);
    for (int i = 0; i < kFrames; ++i)
        left[size_t(i)] = channelSample(i, 0);
    struct Case {
        long start;
        int count;
        double step;
    } cases[] = {{0, 40000, 1.0}, {1000, 30000, 3.0}, {30000, 20000, 2.0}, {60000, 90000, 0.25}, {95000, 3000, 2.0}};
    for (const Case& c : cases) {
        std::vector<float> fromFile(size_t(c.count), -9.0f), fromMemory(size_t(c.count), -9.0f);
        QVDetection_copyIntegerExpandedFromSoundFile(fromFile.data(), c.count, wave.get(), c.start, c.step);
        QVDetection_copyIntegerExpanded(fromMemory.data(), c.count, left.data() + c.start, c.step);
        int mismatches = 0;
        for (size_t j = 0; j < fromFile.size(); ++j)
            mismatches += std::fabs(fromFile[j] - fromMemory[j]) > 1e-5f;
        EXPECT_EQ(mismatches, 0) << "start " << c.start << " step " << c.step;
    }
}

TEST_F(SourceWaveRedetectionTest, NothingIsCopiedForABadStepOrAWaveWithoutSoundFile)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("one.wav", 1, 1000, 44100, channelSample, KTAudioSampleFormatFloatLE));
    KTRef<QVSourceWave> unopened = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    struct Case {
        QVSourceWave* wave;
        int count;
        double step;
    } cases[] = {{wave.get(), 4, 0.0}, {wave.get(), 4, -1.0}, {wave.get(), 2, 3.0}, {unopened.get(), 4, 1.0}, {nullptr, 4, 1.0}};
    for (const Case& c : cases) {
        std::vector<float> out(4, 7.0f);
        QVDetection_copyIntegerExpandedFromSoundFile(out.data(), c.count, c.wave, 10, c.step);
        EXPECT_EQ(out, std::vector<float>(4, 7.0f)) << c.count << " " << c.step;
    }
}

// Without a signal the envelope is read from the file, each window less its
// mean: a tone riding on a constant offset has the tone's amplitude there,
// where the same samples in memory give the tone and the offset together.
// The file is longer than the ring, so the reads refill it.
TEST_F(SourceWaveRedetectionTest, TheEnvelopeFromTheSoundFileLeavesTheOffsetOut)
{
    constexpr int kFrames = 88200;
    auto sample = [](int i, int) { return float(0.4 + 0.3 * std::sin(2 * M_PI * 441 * i / 44100.0)); };
    KTRef<QVSourceWave> wave = openWave(writeSound("offset.wav", 1, kFrames, 44100, sample, KTAudioSampleFormatFloatLE));
    std::vector<float> x(kFrames);
    for (int i = 0; i < kFrames; ++i)
        x[size_t(i)] = sample(i, 0);
    const int frames = kFrames / 100;
    const std::vector<float> periods(size_t(frames), 100.0f);
    std::vector<float> fromFile(size_t(frames), 0.0f), fromMemory(size_t(frames), 0.0f);
    float fileMaximum = 0, memoryMaximum = 0;
    QVDetection_findAmpEnvelope(nullptr, wave.get(), kFrames, 44100, fromFile.data(), periods.data(), frames, 441, nullptr, &fileMaximum);
    QVDetection_findAmpEnvelope(x.data(), nullptr, kFrames, 44100, fromMemory.data(), periods.data(), frames, 441, nullptr, &memoryMaximum);
    for (int frame : {20, 300, 500, frames - 20}) {
        EXPECT_NEAR(fromFile[size_t(frame)], 0.3f, 0.02f) << frame;
        EXPECT_NEAR(fromMemory[size_t(frame)], 0.7f, 0.02f) << frame;
    }
    EXPECT_NEAR(fileMaximum, 0.3f, 0.02f);
    EXPECT_NEAR(memoryMaximum, 0.7f, 0.02f);

    // A wave without a sound file gives the floor alone.
    KTRef<QVSourceWave> unopened = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    std::vector<float> none(size_t(frames), 0.0f);
    QVDetection_findAmpEnvelope(nullptr, unopened.get(), kFrames, 44100, none.data(), periods.data(), frames, 441, nullptr, nullptr);
    EXPECT_FLOAT_EQ(*std::max_element(none.begin(), none.end()), 1e-4f);
}

// Re-detection reads the recording from its file: pitch tables written an
// octave off are tracked back to the tone near the corrected pitch.
TEST_F(SourceWaveRedetectionTest, RedetectionTracksThePitchFromTheSoundFile)
{
    const std::vector<float> x = render({{0.1, 1.9, centForFreq(196)}}, 2.0);
    KTFilePath* file = writeSound("tone.wav", 1, int(x.size()), 44100, [&](int i, int) { return x[size_t(i)]; }, KTAudioSampleFormatFloatLE);
    QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(file);
    ASSERT_NE(wave, nullptr);
    QVMelodyNote* note = longestNote(wave);
    ASSERT_NE(note, nullptr);
    KTList* notes = KTList::createWithObjects(note, nullptr);
    const int middle = int(441 * 0.5 * (note->startInSourceWave() + note->endInSourceWave()));
    ASSERT_NEAR(centAt(wave, middle), centForFreq(196), 20);

    note->setPitchDetectCorrection(1200);
    EXPECT_EQ(wave->redetectPitchForNotes(notes, 0, false, false, true), 3);
    ASSERT_NEAR(centAt(wave, middle), note->originalPitchCenter() + 1200, 1);

    note->setPitchDetectCorrection(centForFreq(196 * 1.03f) - note->originalPitchCenter());
    EXPECT_EQ(wave->redetectPitchForNotes(notes, 0, false, false, false), 3);
    for (int frame = middle - 200; frame <= middle + 200; frame += 50)
        EXPECT_NEAR(centAt(wave, frame), centForFreq(196), 10) << frame;
}

} // namespace source_wave_redetection_tests
