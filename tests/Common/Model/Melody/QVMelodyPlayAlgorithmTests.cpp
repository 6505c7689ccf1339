// A melody's play settings through the wave segments that play its notes:
// new settings take only what they set and keep the rest of each segment's,
// offsets change each segment's own value, and formant drags ask the segment.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MelodyPlayAlgorithmTest : public WaveSegmentTest {
protected:
    QVWaveSegment* phrase()
    {
        AnalysedWave* wave = makeWave(2.0);
        addNote(wave, 0.1, 0.15, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 1.9, 6200);
        return makeSegmentInMelody(wave);
    }
};

TEST_F(MelodyPlayAlgorithmTest, NewSettingsChangeOnlyWhatTheySet)
{
    QVWaveSegment* segment = phrase();
    QVMelody* melody = segment->getMelody();
    QVPlayAlgorithmParams* before = segment->getPlayAlgorithm();
    ASSERT_NE(before, nullptr);
    const int algorithm = before->getAlgorithm();
    const int timeMode = before->getTimeMode();
    KTRef<QVPlayAlgorithmParams> params = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    params->setFourierSize(4096);
    params->setPlayAlgorithmState(2);
    melody->setPlayAlgorithm(params.get(), KTList::createWithObjects(nullptr));
    QVPlayAlgorithmParams* after = segment->getPlayAlgorithm();
    EXPECT_EQ(after->getFourierSize(), 4096);
    EXPECT_EQ(after->getPlayAlgorithmState(), 2);
    EXPECT_EQ(after->getAlgorithm(), algorithm);
    EXPECT_EQ(after->getTimeMode(), timeMode);
    EXPECT_NE(after, params.get()) << "each segment takes a copy";
}

TEST_F(MelodyPlayAlgorithmTest, OffsetsChangeEachSegmentsOwnValueAndKeepOnePeriod)
{
    QVWaveSegment* segment = phrase();
    QVMelody* melody = segment->getMelody();
    KTList* notes = KTList::createWithObjects(melody->noteAt(1), nullptr);
    const int periods = segment->getPlayAlgorithm()->getPeriodMultiple();
    melody->offsetPlayAlgoPeriodMultipleBy(2, notes);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), std::max(1, periods + 2));
    melody->offsetPlayAlgoPeriodMultipleBy(-50, notes);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), 1);
    const float correction = segment->getPlayAlgorithm()->getFormantCorrection();
    melody->offsetPlayAlgoFormantCorrectionBy(0.25f, notes);
    EXPECT_FLOAT_EQ(segment->getPlayAlgorithm()->getFormantCorrection(), correction + 0.25f);
    EXPECT_EQ(melody->waveSegmentsForNotes(melody->melodyNotes())->getCount(), 1);
}

TEST_F(MelodyPlayAlgorithmTest, FormantsChangeAsTheSegmentsAlgorithmAllows)
{
    QVWaveSegment* segment = phrase();
    QVMelodyNote* note = segment->getMelody()->noteAt(0);
    EXPECT_EQ(note->playAlgorithmCanChangeFormants(), segment->playAlgorithmCanChangeFormants());
    KTRef<QVMelodyNote> loose = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    loose->initWithValues(0, 0, 1, 6000);
    EXPECT_TRUE(loose->playAlgorithmCanChangeFormants()) << "nothing but its own value to change";
}

} // namespace
