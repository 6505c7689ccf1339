// A melody's play settings through the wave segments that play its notes:
// new settings take only what they set and keep the rest of each segment's,
// offsets change each segment's own value, and formant drags ask the segment.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Supplies a melody whose notes are played by a real wave segment, so a change made on the melody
// can be read back from that segment's parameters or from what it hands to the renderer.
class MelodyPlayAlgorithmTest : public WaveSegmentTest {
protected:
    // Builds a two-second wave with two notes, given as start, anchor, end and pitch in cents. One
    // segment plays both notes, so an edit addressed to either note reaches the same segment.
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
    // The values are copied out before the edit because the segment may hold another parameter
    // object afterwards; the test fetches it again instead of reading through the old pointer.
    const int algorithm = before->getAlgorithm();
    const int timeMode = before->getTimeMode();
    KTRef<QVPlayAlgorithmParams> params = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    params->setFourierSize(4096);
    params->setPlayAlgorithmState(2);
    // The list is empty, not null, and the change still reaches the segment: naming no notes means
    // all segments here.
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
    // The second note alone is named, yet the segment it shares with the first note takes the
    // offset.
    KTList* notes = KTList::createWithObjects(melody->noteAt(1), nullptr);
    const int periods = segment->getPlayAlgorithm()->getPeriodMultiple();
    melody->offsetPlayAlgoPeriodMultipleBy(2, notes);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), std::max(1, periods + 2));
    // An offset of -50 goes far below the lowest multiple, so the result shows the clamp to one
    // period whatever the starting value was.
    melody->offsetPlayAlgoPeriodMultipleBy(-50, notes);
    EXPECT_EQ(segment->getPlayAlgorithm()->getPeriodMultiple(), 1);
    const float correction = segment->getPlayAlgorithm()->getFormantCorrection();
    melody->offsetPlayAlgoFormantCorrectionBy(0.25f, notes);
    EXPECT_FLOAT_EQ(segment->getPlayAlgorithm()->getFormantCorrection(), correction + 0.25f);
    // Two notes on one segment must give a list of one. With a duplicate entry, an offset would be
    // added twice to the same segment.
    EXPECT_EQ(melody->waveSegmentsForNotes(melody->melodyNotes())->getCount(), 1);
}

TEST_F(MelodyPlayAlgorithmTest, FormantsChangeAsTheSegmentsAlgorithmAllows)
{
    QVWaveSegment* segment = phrase();
    QVMelodyNote* note = segment->getMelody()->noteAt(0);
    // The note has no rule of its own while it has a segment, so the two answers are compared with
    // each other and not with a fixed value.
    EXPECT_EQ(note->playAlgorithmCanChangeFormants(), segment->playAlgorithmCanChangeFormants());
    // This note belongs to no melody and no segment, which leaves no algorithm to ask.
    KTRef<QVMelodyNote> loose = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    loose->initWithValues(0, 0, 1, 6000);
    EXPECT_TRUE(loose->playAlgorithmCanChangeFormants()) << "nothing but its own value to change";
}

TEST_F(MelodyPlayAlgorithmTest, TheAssignmentModePlaysTheNotesAtTheirAssignedPitches)
{
    QVWaveSegment* segment = phrase();
    QVMelody* melody = segment->getMelody();
    QVMelodyNote* note = melody->noteAt(0);
    QVPlaySegStruct* play = segment->playStruct();
    // The frequency table the renderer is given, at a frame of the first note's core.
    const int core = segment->dataIndexForSourceTime(0.5);
    // Fetches the table anew at each call, because switching the mode swaps the table object and a
    // kept pointer would go on reading the old one. The bytes are read between lock and unlock.
    auto played = [&] {
        KTData* table = play->getOutFrequencyObject();
        table->lockAddress();
        const float value = reinterpret_cast<const float*>(table->getBytes())[core];
        table->unlockAddress();
        return value;
    };
    // Also worked out at each call, so that it follows the assignment changed further down.
    auto assignedHz = [&] { return freqForCent(note->assignedPitchCenter(1, melody->scaleOrDefault(nullptr))); };
    // Kept for its identity: the test later checks that this very table object is back in use, not
    // one with equal contents.
    KTData* edited = play->getOutFrequencyObject();
    ASSERT_NE(edited, nullptr);
    const int algorithm = play->mode.load();

    melody->setPlayNoteAssignMode(true);
    EXPECT_EQ(play->mode.load(), 5) << "granular";
    EXPECT_NE(play->getOutFrequencyObject(), edited);
    EXPECT_NEAR(played(), assignedHz(), 0.01f);

    // A new assignment is played at once.
    const float before = played();
    TZToneScale* scale = melody->scaleOrDefault(nullptr);
    note->setAssignedScaleNote(note->assignedScaleNote(1, scale) + 2, true, scale);
    melody->notesAssignmentsChanged();
    EXPECT_NEAR(played(), assignedHz(), 0.01f);
    // The margin rules out a table that merely changed by rounding. With 6000 cents at 261.6 Hz,
    // even two semitones up give 293.7 Hz, far more than 5 Hz away.
    EXPECT_GT(std::fabs(played() - before), 5.0f) << "another pitch";

    melody->setPlayNoteAssignMode(false);
    EXPECT_EQ(play->mode.load(), algorithm);
    // Leaving the mode brings back the earlier table object, so the edited pitches are still there
    // after the detour.
    EXPECT_EQ(play->getOutFrequencyObject(), edited);
}

TEST_F(MelodyPlayAlgorithmTest, MediansOverTheSegmentsOfTheNotes)
{
    QVWaveSegment* first = phrase();
    QVMelody* melody = first->getMelody();
    std::vector<QVWaveSegment*> parts{first};
    // The waves last two seconds, so starts at 3 and 6 seconds keep the three segments apart. Each
    // new segment goes in after the note that is last at that moment.
    for (double start : {3.0, 6.0}) {
        AnalysedWave* wave = makeWave(2.0);
        addNote(wave, 0.1, 0.15, 1.0, 6400);
        QVWaveSegment* segment = makeSegment(wave);
        segment->insertInMelodyAtTimeAfterNote(melody, start, melody->noteAt(melody->melodyNotes()->getCount() - 1));
        segment->validate();
        parts.push_back(segment);
    }
    ASSERT_EQ(melody->waveSegmentsForNotes(nullptr)->getCount(), 3);
    // The attacks are out of order on purpose: sorted they are 0.2, 0.4, 0.9, so the median 0.4
    // belongs to the third segment. Taking the middle entry without sorting would give 0.9.
    const float attacks[] = {0.2f, 0.9f, 0.4f};
    const float corrections[] = {1.0f, 2.0f, 4.0f};
    const int periods[] = {2, 3, 7};
    for (int i = 0; i < 3; ++i) {
        // The setters work on a copy that is then handed back through setPlayAlgorithm, so the
        // segment's current parameters are not altered behind its back.
        QVPlayAlgorithmParams* params = parts[i]->getPlayAlgorithm()->copyParams();
        params->setAttack(attacks[i]);
        params->setFormantCorrection(corrections[i]);
        params->setPeriodMultiple(periods[i]);
        parts[i]->setPlayAlgorithm(params);
    }
    EXPECT_FLOAT_EQ(melody->getPlayAlgoAttackMedian(nullptr), 0.4f) << "all segments for no notes";
    EXPECT_FLOAT_EQ(melody->getPlayAlgoFormantCorrectionMedian(KTList::createWithObjects(nullptr)), 2.0f);
    EXPECT_EQ(melody->getPlayAlgoPeriodMultipleMedian(nullptr), 3);
    // Two segments: the mean of both, 2.6 periods truncated to 2.
    KTList* firstTwo = KTList::createWithObjects(melody->noteAt(0), parts[1]->firstNote(), nullptr);
    // Periods 2 and 3 average 2.5, and the whole-number result drops the fraction.
    EXPECT_EQ(melody->getPlayAlgoPeriodMultipleMedian(firstTwo), 2);
    EXPECT_FLOAT_EQ(melody->getPlayAlgoAttackMedian(firstTwo), 0.55f);
    // The resolution was not set above, so both segments still hold the same value and their mean
    // equals it.
    EXPECT_FLOAT_EQ(melody->getPlayAlgoFormantResolutionMedian(firstTwo), parts[0]->getPlayAlgorithm()->getFormantResolution());
}

TEST_F(MelodyPlayAlgorithmTest, AMelodyTakesItsOwnCopyOfItsRecordingsDetectionParameters)
{
    QVWaveSegment* segment = phrase();
    QVMelody* melody = segment->getMelody();
    KTRef<QVDetectSoundfileParameters> recorded = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    recorded->initWithDefaultValuesForPercussiveSounds();
    // A limit chosen to be recognisable, so the check below shows that the values came from the
    // recording's parameters.
    recorded->setLowPitchLimit(123);
    segment->getSourceWave()->setDetectSoundfileParameters(recorded.get());
    melody->takeDetectSoundfileParametersFromBaseSourceWave();
    QVDetectSoundfileParameters* own = melody->getDetectionParameters();
    ASSERT_NE(own, nullptr);
    // Compared with the object the source wave holds now, not with the one passed in, so the check
    // stands whether or not the wave keeps the object it was given.
    EXPECT_NE(own, segment->getSourceWave()->getDetectSoundfileParameters()) << "a copy, not the recording's own";
    EXPECT_FLOAT_EQ(own->getLowPitchLimit(), 123);

    // A melody without segments has no source wave to take parameters from, so the call must leave
    // the null it started with.
    KTRef<QVMelody> empty = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    empty->initEmptyWithName(KTSTR("Empty"));
    empty->takeDetectSoundfileParametersFromBaseSourceWave();
    EXPECT_EQ(empty->getDetectionParameters(), nullptr) << "without a recording nothing changes";
}

} // namespace
