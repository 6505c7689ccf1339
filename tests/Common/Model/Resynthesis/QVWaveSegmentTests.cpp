// The wave segment: its size from the notes, what each kind of edit
// invalidates, validation, the play settings it hands to its play struct, and
// the hand-back of the sound-file client.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Three notes of a 3-second recording; the segment spans 0.098 to 2.902 s.
class ThreeNoteSegmentTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because makeWave and addNote are its helpers.
        WaveSegmentTest::SetUp();
        wave = makeWave(3.0);
        // The notes touch: each ends at the time where the next begins, so 1.1 s and 2.1 s are
        // shared boundaries. The pitch of 6903.9 cents is 441 Hz when 440 Hz counts as 6900, which
        // is a period of 100 samples at 44100 Hz.
        addNote(wave, 0.1, 0.15, 1.1, 6903.9f);
        addNote(wave, 1.1, 1.15, 2.1, 6903.9f);
        addNote(wave, 2.1, 2.15, 2.9, 6903.9f);
    }
    // Filled by SetUp before each test body. It is a plain pointer that nothing in this class
    // releases.
    AnalysedWave* wave = nullptr;
};

TEST_F(ThreeNoteSegmentTest, TheSizeCoversTheNotesWithTheirFades)
{
    QVWaveSegment* segment = makeSegment(wave);
    EXPECT_EQ(segment->noteCount(), 3);
    // The first note starts at 0.1 s and the fade in takes 2 ms before it. With 2 ms after the
    // last note's end at 2.9 s, the length is 2.902 - 0.098 = 2.804 s.
    EXPECT_DOUBLE_EQ(segment->getTimeOffsetToSourceWave(), 0.098);
    EXPECT_NEAR(segment->getDuration(), 2.804, 1e-12);
    // Parameter frames run at 441 per second and both values are cut down to whole frames: 0.098 *
    // 441 = 43.2 gives 43, and 2.804 * 441 = 1236.6 gives 1236.
    EXPECT_EQ(segment->getParameterDataOffsetToSourceWave(), 43);
    EXPECT_EQ(segment->getParameterDataSize(), 1236);
    // The true rate is slightly below 441, about 440.8, because the frame count was rounded down
    // while the duration was not.
    EXPECT_NEAR(segment->getTableValuesPerSecond(), 1236 / 2.804, 1e-9);
    // Times outside the segment are clamped: before its start gives frame 0, after its end gives
    // 1236, which is one past the last frame.
    EXPECT_EQ(segment->dataIndexForSourceTime(0.0), 0);
    EXPECT_EQ(segment->dataIndexForSourceTime(5.0), 1236);
    // Inside the segment the index is rounded to the nearest frame and counts from the segment's
    // start: 1.002 * 441 = 441.9 gives 442.
    EXPECT_EQ(segment->dataIndexForSourceTime(1.1), int((1.1 - 0.098) * 441 + 0.5));
    // The way back clamps as well, so a negative or far too large index yields the segment's start
    // or end time.
    EXPECT_DOUBLE_EQ(segment->sourceTimeForDataIndex(-4), 0.098);
    EXPECT_DOUBLE_EQ(segment->sourceTimeForDataIndex(100000), 0.098 + segment->getDuration());
    EXPECT_TRUE(segment->playStruct()->active.load());
    EXPECT_EQ(segment->playStruct()->frameCount, 1236);
    EXPECT_EQ(segment->playStruct()->sourceSampleOffset, int(0.098 * 44100));
}

TEST_F(WaveSegmentTest, FadesAreCutToTheNotesAndTheRecording)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.001, 0.01, 0.5, 6900);
    addNote(wave, 0.5, 0.51, 0.504, 6900);
    QVWaveSegment* segment = makeSegment(wave);
    // The first note starts 1 ms into the recording, so a 2 ms fade would begin before time 0. It
    // is shortened to 1 ms and the segment starts at 0.
    EXPECT_DOUBLE_EQ(segment->getTimeOffsetToSourceWave(), 0.0);
    EXPECT_DOUBLE_EQ(segment->startFadeLength(), 0.001);
    // Half the last note's 4 ms.
    EXPECT_NEAR(segment->endFadeLength(), 0.002, 1e-12);
    // This asks for a 10 ms fade out, and the result must still be half of the 4 ms note.
    segment->calcParameterSizeForNotes(segment->getNotes(), 0.002, 0.01);
    EXPECT_NEAR(segment->endFadeLength(), 0.002, 1e-12) << "a fade longer than half the adjacent note is cut";
}

TEST_F(WaveSegmentTest, ASegmentWithoutNotesNeverActivates)
{
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    QVMelody* melody = KTNewObject<QVMelody>();
    melody->initEmptyWithName(KTSTR("Empty"));
    melodies.push_back(melody);
    segment->_setMelody(melody);
    // Joining a melody is enough to queue the segment for validation, even with no notes in it.
    EXPECT_TRUE(QVWaveSegment::getInvalidWaveSegments()->containsObjectIdenticalTo(segment.get()));
    QVWaveSegment::validateInvalidWaveSegments();
    EXPECT_FALSE(segment->playStruct()->active.load());
    // The segment leaves the queue although it could not be made active and got no tables.
    EXPECT_FALSE(QVWaveSegment::getInvalidWaveSegments()->containsObjectIdenticalTo(segment.get()));
    EXPECT_FALSE(segment->areTablesMade());
    // This test owns the segment, so it unlinks it from the melody before the reference goes out
    // of scope.
    segment->_setMelody(nullptr);
}

TEST_F(ThreeNoteSegmentTest, EachEditKindInvalidatesItsTablesOverTheNotesRange)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    melody->setShouldUsePitchBend(true);
    melody->setShouldUseEnvelope(true);
    segment->validate();
    // Columns in the order of the kinds' table.
    struct Row { bool raw, blend, frequency, midiPitch, formants, envelope, midiEnvelope, time, events, flag, limits; };
    // One row for each kind from 0 to 14, used as the index. For example, kind 8 touches the
    // formants alone, kind 13 the note events and the external time limits, and kind 14 nothing.
    const Row rows[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // With the start at 0.098 s the middle note covers frames 442 to 883: 1.002 * 441 and 2.002 *
    // 441, each rounded to the nearest.
    const int middleStart = segment->dataIndexForSourceTime(1.1);
    const int middleEnd = segment->dataIndexForSourceTime(2.1);
    for (int kind = -1; kind <= 14; ++kind) {
        // Each round starts from valid tables, otherwise the ranges left invalid by the previous
        // kind would be counted for this one.
        segment->validate();
        ASSERT_TRUE(segment->getTimeTableData()->isValid());
        // The flag may still be unset in the first round, for kind -1. From kind 0 on it must be
        // set, or the flag column could not show that this edit cleared it.
        ASSERT_TRUE(segment->isTimeModifierSetUp() || kind < 0);
        // Emptied so that finding the segment in the list afterwards can only be the work of the
        // edit below.
        QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
        segment->invalidateTablesForModifiedNotes(listOf({note(segment, 1)}), kind);
        // Kind -1 has no row. Row{} sets every column to false, so that kind must leave everything
        // valid.
        const Row expected = kind >= 0 ? rows[kind] : Row{};
        auto invalid = [](QVData* table) { return !table->isValid(); };
        SCOPED_TRACE(kind);
        EXPECT_EQ(invalid(segment->getRawNoteBlendData()), expected.raw);
        EXPECT_EQ(invalid(segment->getWideAlignPitchDiffData()), expected.raw);
        EXPECT_EQ(invalid(segment->getNoteBlendData()), expected.blend);
        EXPECT_EQ(invalid(segment->getOrigDistToCentralCurveData()), expected.blend);
        EXPECT_EQ(invalid(segment->getOutFrequencyData()), expected.frequency);
        EXPECT_EQ(invalid(segment->getOutCentData()), expected.frequency);
        EXPECT_EQ(invalid(segment->getMidiPitchTableData()), expected.midiPitch);
        EXPECT_EQ(invalid(segment->getOutFormantsOsfData()), expected.formants);
        EXPECT_EQ(invalid(segment->getOutFormantsFofData()), expected.formants);
        EXPECT_EQ(invalid(segment->getOutEnvelopeData()), expected.envelope);
        EXPECT_EQ(invalid(segment->getMidiEnvelopeTableData()), expected.midiEnvelope);
        EXPECT_EQ(invalid(segment->getTimeTableData()), expected.time);
        EXPECT_EQ(invalid(segment->getReverseTimeTableData()), expected.time);
        EXPECT_EQ(invalid(segment->getNoteEventData()), expected.events);
        EXPECT_EQ(!segment->isTimeModifierSetUp(), expected.flag);
        EXPECT_EQ(!segment->areExternalTimeLimitsValid(), expected.limits);
        // The other columns need no mention: the MIDI pitch and MIDI envelope columns equal the
        // frequency and envelope columns in every row, and wherever the flag or the limits are
        // set, raw or events is set too. A new row that breaks this needs the condition extended.
        const bool any = expected.raw || expected.blend || expected.frequency || expected.formants || expected.envelope
            || expected.time || expected.events;
        EXPECT_EQ(QVWaveSegment::getInvalidWaveSegments()->containsObjectIdenticalTo(segment), any);
        if (expected.frequency) {
            // Only the middle note's frames.
            const KTRange range = segment->getOutFrequencyData()->getInvalidRange();
            EXPECT_EQ(range.location, middleStart);
            // The end of the range is exclusive, so frame 883 itself is included and the sum is
            // 884.
            EXPECT_EQ(range.location + range.length, middleEnd + 1);
        }
        if (expected.events) {
            // Unlike the frequency table, the note events are invalidated as a whole, not just
            // over the edited note.
            EXPECT_TRUE(segment->getNoteEventData()->isCompletelyInvalid());
        }
    }
}

TEST_F(ThreeNoteSegmentTest, EditsBeforeTheTablesAreMadeOnlyClearFlags)
{
    // Put together by hand, so that no validation has made the tables before the edits arrive.
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    segment->_setSourceWave(wave);
    for (int i = 0; i < wave->getNotes()->getCount(); ++i)
        static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i)->copy())->addToWaveSegment(segment.get());
    segment->calcParameterSizeForNotes(segment->getNotes(), 0.002, 0.002);
    // Whatever the steps above may have queued is dropped, so the checks in the loop see the edits
    // alone.
    QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
    ASSERT_FALSE(segment->areTablesMade());
    for (int kind : {0, 2, 5, 13}) {
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), kind);
        EXPECT_EQ(segment->getTimeTableData(), nullptr);
        EXPECT_FALSE(QVWaveSegment::getInvalidWaveSegments()->containsObjectIdenticalTo(segment.get())) << kind;
    }
    // A direct call makes the tables and activates the segment, although the edits did not queue
    // it.
    segment->validate();
    EXPECT_TRUE(segment->areTablesMade());
    EXPECT_TRUE(segment->getTimeTableData()->isValid());
    EXPECT_TRUE(segment->playStruct()->active.load());
    // The links made by hand are undone by hand. Notes are taken from the end until the count
    // reaches 0.
    segment->_setSourceWave(nullptr);
    while (segment->noteCount() > 0)
        segment->_removeNote(segment->lastNote());
}

TEST_F(ThreeNoteSegmentTest, InvalidSegmentsAreValidatedLastFirstUntilNoneIsLeft)
{
    QVWaveSegment* a = makeSegmentInMelody(wave);
    QVWaveSegment* b = makeSegmentInMelody(wave);
    // Kind 6 invalidates the envelope tables, which is why those are checked after the validation.
    a->invalidateTablesForModifiedNotes(a->getNotes(), 6);
    b->invalidateTablesForModifiedNotes(b->getNotes(), 6);
    KTList* list = QVWaveSegment::getInvalidWaveSegments();
    ASSERT_EQ(list->getCount(), 2);
    // The segment invalidated later stands at the end of the list.
    ASSERT_EQ(list->getLastObject(), b);
    QVWaveSegment::validateInvalidWaveSegments();
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_TRUE(a->getOutEnvelopeData()->isValid());
    EXPECT_TRUE(b->getOutEnvelopeData()->isValid());
}

TEST_F(ThreeNoteSegmentTest, PartialSettingsAreCompletedFromTheCurrentOnes)
{
    QVWaveSegment* segment = makeSegment(wave);
    QVPlayAlgorithmParams* current = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    current->setFormantCorrection(0.25f);
    segment->setPlayAlgorithm(current);
    // -100 stands for "not given" and is replaced by the current 0.25, while -50 is a real value
    // and is kept.
    for (float given : {-100.0f, -50.0f}) {
        KTRef<QVPlayAlgorithmParams> partial = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
        partial->setFormantCorrection(given);
        segment->setPlayAlgorithm(partial.get());
        EXPECT_EQ(segment->getPlayAlgorithm(), partial.get());
        EXPECT_FLOAT_EQ(partial->getFormantCorrection(), given == -100.0f ? 0.25f : -50.0f);
        // The mode and the Fourier size were never set on the partial settings, so these values
        // come from the current ones.
        EXPECT_EQ(partial->getPlaybackMode(), 2);
        EXPECT_EQ(partial->getFourierSize(), 4096);
        // The current settings are put back, otherwise the next round would be completed from the
        // partial ones.
        segment->setPlayAlgorithm(current);
    }
    QVPlaySegStruct* play = segment->playStruct();
    // The play struct numbers its modes differently from the settings: playback mode 2 arrives
    // here as 5.
    EXPECT_EQ(play->mode.load(), 5);
    EXPECT_FLOAT_EQ(play->formantCorrection, 0.25f);
    EXPECT_TRUE(play->wantsPososcStretch);
    // With the polyphonic switch off every segment gets attack 1 and 2048 points.
    EXPECT_FLOAT_EQ(play->attack, 1.0f);
    EXPECT_EQ(play->fourierSize, 2048);
    EXPECT_EQ(play->getFourierSizeOfWorkBuffers(), 0) << "granular needs no short-time Fourier buffers";
    segment->setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound());
    EXPECT_EQ(play->mode.load(), 4);
    EXPECT_EQ(play->getFourierSizeOfWorkBuffers(), 2048);
    // A temporary algorithm overrides the mode without replacing the settings, and -1 ends it, so
    // mode 4 returns.
    segment->setTemporaryPlayAlgorithm(1);
    EXPECT_EQ(play->mode.load(), 1);
    segment->setTemporaryPlayAlgorithm(-1);
    EXPECT_EQ(play->mode.load(), 4);
    EXPECT_FALSE(segment->wantsPlayTempoAdaption());
}

TEST_F(ThreeNoteSegmentTest, ChangingTheSourceWaveHandsTheClientBackToTheOldWave)
{
    QVWaveSegment* segment = makeSegment(wave);
    ASSERT_NE(segment->playStruct()->getSoundFileClient(), nullptr);
    AnalysedWave* other = makeWave(2.0, true, "other.wav");
    segment->_setSourceWave(other);
    // The client belongs to the old wave's file, so it is gone at once and the segment stays
    // inactive until it is validated again.
    EXPECT_EQ(segment->playStruct()->getSoundFileClient(), nullptr);
    EXPECT_FALSE(segment->playStruct()->active.load());
    EXPECT_FALSE(wave->waveSegments()->containsObjectIdenticalTo(segment));
    EXPECT_TRUE(other->waveSegments()->containsObjectIdenticalTo(segment));
    // The next validation hands the new wave's tables and a client of its file.
    segment->validate();
    EXPECT_NE(segment->playStruct()->getSoundFileClient(), nullptr);
    EXPECT_EQ(segment->playStruct()->getSoundFileClient()->getSoundFile(), other->getSoundFile());
}

TEST_F(ThreeNoteSegmentTest, LeavingTheMelodyFreesTheTablesAndTheLinks)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
    // The play struct points at a value of the melody, so the pointer must be cleared when the
    // segment leaves, as checked below.
    EXPECT_NE(segment->playStruct()->melodyPitchRatio, nullptr);
    segment->removeFromMelody();
    EXPECT_EQ(segment->getMelody(), nullptr);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 0);
    EXPECT_EQ(segment->noteCount(), 0);
    EXPECT_FALSE(segment->areTablesMade());
    EXPECT_EQ(segment->getTimeTableData(), nullptr);
    EXPECT_EQ(segment->playStruct()->melodyPitchRatio, nullptr);
    EXPECT_FALSE(segment->playStruct()->active.load());
}

TEST_F(ThreeNoteSegmentTest, RemovingAndInsertingANoteKeepsItsSegmentLinks)
{
    QVWaveSegment* segment = makeSegment(wave);
    QVMelodyNote* middle = note(segment, 1);
    // Holds a reference of its own, so the note stays alive while it is in no segment.
    KTRef<QVMelodyNote> keep = KTRef<QVMelodyNote>::retain(middle);
    segment->_removeNote(middle);
    EXPECT_EQ(middle->containingWaveSegment(), nullptr);
    EXPECT_EQ(segment->noteCount(), 2);
    segment->_insertNoteAtIndex(middle, 1);
    EXPECT_EQ(note(segment, 1), middle);
    EXPECT_EQ(middle->containingWaveSegment(), segment);
    // Inserting at index 1 links the note with both neighbours again.
    EXPECT_EQ(middle->previousNoteInSegment(), note(segment, 0));
    EXPECT_EQ(middle->nextNoteInSegment(), note(segment, 2));
    EXPECT_TRUE(segment->respondsToSelector("sourceWaveAmplitudesOver1WereChecked"));
}

TEST_F(ThreeNoteSegmentTest, ACorrectedDetectionRenewsTheTouchedNotesAndWhatTheyPlay)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelodyNote* middle = note(segment, 1);
    ASSERT_NEAR(middle->originalPitchCenter(), 6903.9f, 0.01f);
    // The middle note's frames (1.1 s up to 2.1 s) detected two semitones higher.
    const int index = 485, count = 441;
    // The period must match the cents below: 200 cents up divides the 100 samples by about 1.122,
    // giving about 89.1.
    std::vector<float> periods(size_t(count), float(100.0 / std::pow(2.0, 200.0 / 1200.0)));
    std::vector<float> cents(size_t(count), 7103.9f);
    std::vector<float> tonality(size_t(count), 0.9f);
    auto data = [](std::vector<float>& values) {
        return KTData::createWithBytes(values.data(), int64_t(values.size() * sizeof(float)));
    };
    wave->_setPitchDetectionValues(data(periods), data(cents), data(tonality), index, count);
    // The note's centres follow the new detection immediately, before any validation, while the
    // first note keeps its own.
    EXPECT_NEAR(middle->originalPitchCenter(), 7103.9f, 0.01f);
    EXPECT_NEAR(middle->pitchCenter(), 7103.9f, 0.01f);
    EXPECT_NEAR(note(segment, 0)->originalPitchCenter(), 6903.9f, 0.01f);
    // What the renderer reads: the corrected curve lies on the note's centre
    // again (no distance left), and the note sounds at that centre.
    QVWaveSegment::validateInvalidWaveSegments();
    // The middle of the note, frame 662, well away from its boundaries with the neighbours.
    const size_t core = size_t(segment->dataIndexForSourceTime(1.6));
    // Had the centre stayed at 6903.9, the new curve would lie about 200 cents away from it.
    EXPECT_NEAR(valuesOf<float>(segment->getOrigDistToCentralCurveData())[core], 0.0f, 0.05f);
    const auto cent = valuesOf<float>(segment->getOutCentData());
    EXPECT_NEAR(cent[core], 7103.9f, 0.05f);
    EXPECT_NEAR(cent[size_t(segment->dataIndexForSourceTime(0.6))], 6903.9f, 0.05f);
}

} // namespace
