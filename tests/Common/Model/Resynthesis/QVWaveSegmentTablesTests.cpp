// The play tables of small segments against their formulas: time and
// reverse time, song-time limits and conversions, the output envelope's
// cross-fades and muted notes, output pitch, the formant exponent, MIDI pitch
// and envelope, the note event records and the phase-continue modes.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVSupportingTables.h"
#include "KTFoundation/Collections/KTList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Fixture for reading the play tables value by value. The wave's steady tone and all three notes
// are at 6903.9 cents, the pitch of 441 Hz, so an unedited segment has no pitch shift and a
// departure in a table comes from the edit under test. The usual path is to change a note, report
// it with invalidateTablesForModifiedNotes, call validate, then copy the tables out with valuesOf.
class WaveSegmentTablesTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        wave = makeWave(3.0);
        addNote(wave, 0.1, 0.15, 1.1, 6903.9f);
        addNote(wave, 1.1, 1.15, 2.1, 6903.9f);
        addNote(wave, 2.1, 2.15, 2.9, 6903.9f);
    }
    // Source seconds become an index into the segment's tables, which count from the segment's own
    // start and not from the start of the recording.
    int frameOf(QVWaveSegment* segment, double seconds) { return segment->dataIndexForSourceTime(seconds); }

    AnalysedWave* wave = nullptr;
};

TEST_F(WaveSegmentTablesTest, UndetectedSoundGetsNeutralTables)
{
    // The switch has to come before makeSegment, since the tables are read below without any
    // further invalidation.
    wave->setDetected(false);
    QVWaveSegment* segment = makeSegment(wave);
    const int n = segment->getParameterDataSize();
    const auto time = valuesOf<double>(segment->getTimeTableData());
    const auto reverse = valuesOf<double>(segment->getReverseTimeTableData());
    const auto frequency = valuesOf<float>(segment->getOutFrequencyData());
    const auto cent = valuesOf<float>(segment->getOutCentData());
    const auto envelope = valuesOf<float>(segment->getOutEnvelopeData());
    const auto fof = valuesOf<float>(segment->getOutFormantsFofData());
    const auto osf = valuesOf<float>(segment->getOutFormantsOsfData());
    // A table for n frames has n + 1 entries, so index n is valid and holds the closing value.
    for (int k : {0, 1, n / 2, n}) {
        EXPECT_DOUBLE_EQ(time[size_t(k)], double(k) / n);
        EXPECT_DOUBLE_EQ(reverse[size_t(k)], double(k) / n);
        EXPECT_FLOAT_EQ(frequency[size_t(k)], 441.0f);
        EXPECT_FLOAT_EQ(cent[size_t(k)], 6903.9f);
        EXPECT_FLOAT_EQ(envelope[size_t(k)], 1.0f);
        EXPECT_FLOAT_EQ(fof[size_t(k)], 1.0f);
        EXPECT_FLOAT_EQ(osf[size_t(k)], 100.0f);
    }
    EXPECT_DOUBLE_EQ(segment->tableTimeScale(), 1.0);
    // The first note starts at 0.1 s and the default start fade of 0.002 s lies before it, which
    // gives 0.098 s.
    EXPECT_NEAR(segment->externalTimeStart(), 0.098, 1e-9) << "the first anchor plays where it was recorded";
    EXPECT_NEAR(segment->externalTimeEnd() - segment->externalTimeStart(), segment->getDuration(), 1e-9);
    for (QVData* table : {segment->getRawNoteBlendData(), segment->getNoteBlendData(), segment->getOrigDistToCentralCurveData(),
             segment->getWideAlignPitchDiffData(), segment->getNoteEventData()})
        EXPECT_TRUE(table->isValid());
}

TEST_F(WaveSegmentTablesTest, SourceAndSongTimesConvertBothWays)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    for (double s : {0.2, 1.0, 1.6, 2.8}) {
        const double song = segment->externalTimeForSourceTime(s);
        EXPECT_NEAR(song, s, 2.0 / 441) << "notes on their recorded places";
        EXPECT_NEAR(segment->sourceTimeForExternalTime(song), s, 1e-3) << s;
    }
    // Before the start the tables extend: along the first interval for less
    // than a frame, from R[0] for a frame or more.
    const auto reverse = valuesOf<double>(segment->getReverseTimeTableData());
    const double rate = segment->getTableValuesPerSecond();
    const double offset = segment->getTimeOffsetToSourceWave();
    // Reverse values are fractions of the segment's duration: multiplied by it and added to the
    // start they give song time. Half a frame early continues the first interval backwards by half
    // its height, while three frames early stays at R[0].
    const double halfFrame = offset - 0.5 / rate;
    EXPECT_NEAR(segment->externalTimeForSourceTime(halfFrame),
        (reverse[0] - 0.5 * (reverse[1] - reverse[0])) * segment->getDuration() + segment->externalTimeStart(), 1e-12);
    EXPECT_NEAR(segment->externalTimeForSourceTime(offset - 3.0 / rate),
        reverse[0] * segment->getDuration() + segment->externalTimeStart(), 1e-12);
    // A song time before the start reads the mirrored table.
    const double before = segment->externalTimeStart() - 0.01;
    EXPECT_LT(segment->sourceTimeForExternalTime(before), offset);
    // The distance from the source offset 10 ms before the start is the negative of the one 10 ms
    // after it.
    EXPECT_NEAR(segment->sourceTimeForExternalTime(before) - offset,
        -(segment->sourceTimeForExternalTime(segment->externalTimeStart() + 0.01) - offset), 1e-12);
}

TEST_F(WaveSegmentTablesTest, ADegenerateReverseTableFallsBackToTheIdentityWithALogLine)
{
    QVWaveSegment* segment = makeSegment(wave);
    const int n = segment->getParameterDataSize();
    double* reverse = segment->getLockedReverseTimeTable();
    // A flat reverse table gives every source frame the same song position, so no song position
    // can be traced back to a single frame. The time table becomes k / n instead, and the limits
    // calculated from it stay finite.
    for (int k = 0; k <= n; ++k)
        reverse[k] = 0.25;
    // The table is unlocked before the inversion, which fetches the reverse table for itself.
    segment->unlockReverseTimeTable();
    LogLines log;
    segment->calcTimeTableFromReverseTable(0, n);
    const auto time = valuesOf<double>(segment->getTimeTableData());
    for (int k = 0; k <= n; ++k)
        ASSERT_DOUBLE_EQ(time[size_t(k)], double(k) / n);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("calcTimeTableFromReverseTable"), std::string::npos);
    segment->calcExternalTimeLimits();
    EXPECT_TRUE(std::isfinite(segment->externalTimeEnd()));
    EXPECT_DOUBLE_EQ(segment->tableTimeScale(), 1.0);
}

TEST_F(WaveSegmentTablesTest, TheInversionFollowsTheReverseTable)
{
    QVWaveSegment* segment = makeSegment(wave);
    const int n = segment->getParameterDataSize();
    // The first half of the recording plays in a quarter of the time.
    double* reverse = segment->getLockedReverseTimeTable();
    for (int k = 0; k <= n; ++k)
        reverse[k] = k <= n / 2 ? 0.5 * k / n : 0.25 + 1.5 * (double(k) / n - 0.5);
    segment->unlockReverseTimeTable();
    segment->calcTimeTableFromReverseTable(0, n);
    const auto time = valuesOf<double>(segment->getTimeTableData());
    EXPECT_DOUBLE_EQ(time[0], 0.0);
    EXPECT_DOUBLE_EQ(time[size_t(n)], 1.0);
    // Song frame j of N lies at reverse value j / N: before a quarter of the
    // song the source position is twice as far along.
    const int j = n / 8;
    EXPECT_NEAR(time[size_t(j)], 2.0 * j / n, 2.0 / n);
    for (int k = 1; k <= n; ++k)
        ASSERT_GE(time[size_t(k)], time[size_t(k - 1)]);
}

TEST_F(WaveSegmentTablesTest, NeighbouringNotesCrossFadeTheirAmplitudes)
{
    QVWaveSegment* segment = makeSegment(wave);
    note(segment, 0)->setAmpTransition(0.05f);
    note(segment, 1)->setAmplitude(0.5f);
    note(segment, 1)->setAmpTransition(0.05f);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 6);
    segment->validate();
    const auto out = valuesOf<float>(segment->getOutEnvelopeData());
    // The cross-fade begins one transition before the first note's end: 1.1 - 0.05 = 1.05 s, which
    // is frame 420.
    const int g = frameOf(segment, 1.05);
    ASSERT_EQ(g, 420);
    // Both notes' transitions add up to 0.1 s, or 44.1 frames, cut to 44. Half of them take the
    // fade from frame 420 to 442, the frame of 1.1 s.
    const int count = int((0.05 + 0.05) * 441);
    ASSERT_EQ(count, 44);
    const float* blend = QVSupportingTables::si()->getBlendTable();
    EXPECT_FLOAT_EQ(out[size_t(g - 1)], 1.0f);
    for (int j = 0; j < count; ++j) {
        // The blend table is read in 1024 steps across the fade, so j = 43 reads entry int(1000.7)
        // = 1000. An e of 0.5 would give 0.5 * 1 + 0.5 * 0.5 = 0.75.
        const float e = blend[int(1024.0 / count * j)];
        ASSERT_FLOAT_EQ(out[size_t(g + j)], (1 - e) * 1.0f + e * 0.5f) << j;
    }
    EXPECT_EQ(g + count / 2, frameOf(segment, 1.1)) << "centred on the first note's end";
    EXPECT_FLOAT_EQ(out[size_t(g + count)], 0.5f);
    EXPECT_FLOAT_EQ(out[size_t(frameOf(segment, 2.0))], 0.5f);
}

// A transition below 0, which no edit makes, crosses nothing, as one of 0:
// the tables neither overflow the frame count nor change.
TEST_F(WaveSegmentTablesTest, ATransitionBelowZeroCrossesNothing)
{
    // Each call builds a new segment with the given transition on both sides of the first boundary
    // and returns its envelope and formant tables. The second note's amplitude and formant differ
    // from the first's, so a cross-fade of any length would show.
    auto tables = [&](float transition) {
        QVWaveSegment* segment = makeSegment(wave);
        note(segment, 0)->setAmpTransition(transition);
        note(segment, 0)->setFormantTransition(transition);
        note(segment, 1)->setAmpTransition(transition);
        note(segment, 1)->setFormantTransition(transition);
        note(segment, 1)->setAmplitude(0.5f);
        note(segment, 1)->setFormant(1.5f);
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), 0);
        segment->validate();
        return std::make_pair(valuesOf<float>(segment->getOutEnvelopeData()), valuesOf<float>(segment->getOutFormantsFofData()));
    };
    const auto none = tables(0.0f);
    const int end = frameOf(makeSegment(wave), 1.1);
    // With no transition the amplitude steps from 1 to 0.5 between two neighbouring frames. This
    // is checked first because the tables for negative transitions are compared with these.
    ASSERT_FLOAT_EQ(none.first[size_t(end - 1)], 1.0f);
    ASSERT_FLOAT_EQ(none.first[size_t(end)], 0.5f);
    // At 441 frames per second -1e9 s comes to -4.41e11 frames, far beyond a 32-bit integer, while
    // -0.05 s is an ordinary small count. Both must give tables equal to those of 0 in every
    // entry.
    for (float transition : {-0.05f, -1e9f}) {
        const auto below = tables(transition);
        EXPECT_EQ(below.first, none.first) << transition;
        EXPECT_EQ(below.second, none.second) << transition;
    }
}

TEST_F(WaveSegmentTablesTest, AMutedNoteIsSilentWithThreeMillisecondFades)
{
    QVWaveSegment* segment = makeSegment(wave);
    note(segment, 1)->setMuted(true);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 7);
    segment->validate();
    const auto out = valuesOf<float>(segment->getOutEnvelopeData());
    // 3 ms is 1.3 frames, so the fade has a single whole frame. That frame still holds the full
    // amplitude, being the blend's first step, and silence begins with the one after it. The loop
    // stops where the next note's fade begins, 3 ms before 2.1 s.
    const int endOfFirst = frameOf(segment, 1.1 - 0.003);
    EXPECT_FLOAT_EQ(out[size_t(endOfFirst - 1)], 1.0f);
    EXPECT_FLOAT_EQ(out[size_t(endOfFirst)], 1.0f) << "the fade's first frame";
    for (int f = endOfFirst + 1; f < frameOf(segment, 2.1 - 0.003); ++f)
        ASSERT_FLOAT_EQ(out[size_t(f)], 0.0f) << f;
    EXPECT_FLOAT_EQ(out[size_t(frameOf(segment, 2.5))], 1.0f);
}

TEST_F(WaveSegmentTablesTest, OutputPitchMovesToTheEditedNoteAlongTheBlend)
{
    QVWaveSegment* segment = makeSegment(wave);
    note(segment, 1)->setPitchOffset(100);
    // Only the edited note is reported; the outer notes must keep their pitch at the segment's
    // start and at 2.6 s.
    segment->invalidateTablesForModifiedNotes(listOf({note(segment, 1)}), 5);
    segment->validate();
    const auto cent = valuesOf<float>(segment->getOutCentData());
    const auto frequency = valuesOf<float>(segment->getOutFrequencyData());
    EXPECT_NEAR(cent[0], 6903.9f, 0.01f);
    // The full offset is expected at the note's best pitch position, away from the transitions at
    // its edges.
    const int core = frameOf(segment, note(segment, 1)->bestPitchPosition());
    EXPECT_NEAR(cent[size_t(core)], 7003.9f, 0.05f);
    EXPECT_NEAR(cent[size_t(frameOf(segment, 2.6))], 6903.9f, 0.05f);
    for (int f : {0, core, segment->getParameterDataSize()})
        EXPECT_FLOAT_EQ(frequency[size_t(f)], freqForCent(cent[size_t(f)]));
    for (size_t f = 1; f < cent.size(); ++f)
        ASSERT_TRUE(std::isfinite(cent[f]));
}

TEST_F(WaveSegmentTablesTest, TheFormantExponentFollowsTheShiftAndTheCorrection)
{
    QVWaveSegment* segment = makeSegment(wave);
    QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    params->setFormantCorrection(1.0f);
    segment->setPlayAlgorithm(params);
    struct Case { float offset, formant; double exponent; };
    // The exponent says how much of the pitch shift carries over to the formants: all at 30 cents,
    // half at 75, none at 150. A formant other than 1 sets it to 0, whatever the shift. Each case
    // sets both values on the same note, so nothing carries over from the case before.
    const Case cases[] = {{30, 1.0f, 1.0}, {75, 1.0f, 0.5}, {150, 1.0f, 0.0}, {75, 1.2f, 0.0}, {0, 1.2f, 0.0}};
    for (const Case& c : cases) {
        QVMelodyNote* middle = note(segment, 1);
        middle->setPitchOffset(c.offset);
        middle->setFormant(c.formant);
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), 0);
        segment->validate();
        const auto cent = valuesOf<float>(segment->getOutCentData());
        const auto fof = valuesOf<float>(segment->getOutFormantsFofData());
        const auto osf = valuesOf<float>(segment->getOutFormantsOsfData());
        const int f = frameOf(segment, middle->bestPitchPosition());
        // The shift is read back from the cent table because it may miss the offset by up to 0.05
        // cents. That error alone could move fof by about 0.003, more than the 1e-3 allowed below.
        const double shift = cent[size_t(f)] - 6903.9f;
        EXPECT_NEAR(shift, c.offset, 0.05) << c.offset;
        // For 75 cents at formant 1 the ratio is 2^(75/1200) = 1.0443, its square root 1.0219, and
        // fof 100 / 1.0219 = 97.86. For formant 1.2 the exponent 0 leaves 100 / 1.2 = 83.33.
        const double factor = c.formant * std::pow(std::pow(2.0, shift / 1200.0), c.exponent);
        EXPECT_NEAR(fof[size_t(f)], 100.0 / factor, 1e-3) << c.offset << " " << c.formant;
        EXPECT_FLOAT_EQ(osf[size_t(f)], 1.0f);
    }
}

TEST_F(WaveSegmentTablesTest, MidiPitchIsRoundedToBendUnitsAndHoldsTheCentreWithoutTonalFrames)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    // No tonal frame in the last note.
    const int offset = segment->getParameterDataOffsetToSourceWave();
    const int lastStart = frameOf(segment, 2.1);
    // The wave's tonality table counts from the start of the recording, so the segment's offset is
    // subtracted before comparing with lastStart, which is a segment frame.
    fillTable(wave->origTonality(), [&](int k) { return k - offset >= lastStart ? 0.0f : 0.9f; });
    note(segment, 2)->setPitchOffset(50);
    melody->setPitchBendRange(2);
    melody->setShouldUsePitchBend(true);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 0);
    segment->validate();
    const auto midi = valuesOf<int32_t>(segment->getMidiPitchTableData());
    const auto cent = valuesOf<float>(segment->getOutCentData());
    // A bend range of 2 semitones spreads 8192 units over 200 cents, 40.96 units per cent. 6900
    // cents then give 282624.
    const double o = 8192.0 / 200.0;
    const int f = frameOf(segment, 0.6);
    EXPECT_EQ(midi[size_t(f)], int32_t(o * cent[size_t(f)] + 0.5));
    EXPECT_EQ(int32_t(o * 6900.0 + 0.5), 282624);
    // Without a tonal frame there is no pitch curve to follow, so every frame from the last anchor
    // on holds the note's centre, its offset of 50 cents included.
    for (int k = frameOf(segment, 2.15); k <= segment->getParameterDataSize(); ++k)
        ASSERT_EQ(midi[size_t(k)], int32_t(o * note(segment, 2)->pitchCenter() + 0.5)) << k;
}

TEST_F(WaveSegmentTablesTest, ABendRangeBelowOneIsRefused)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    // The units per cent are 8192 divided by 100 times the range, which has no value for 0. The
    // table is left at zeros and the refusal is logged.
    melody->_setPitchBendRange(0);
    LogLines log;
    segment->validateMidiPitchTable();
    const auto midi = valuesOf<int32_t>(segment->getMidiPitchTableData());
    for (int32_t value : midi)
        ASSERT_EQ(value, 0);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "QVWaveSegment::calcMidiPitchTable: pitch-bend range 0 refused");
}

TEST_F(WaveSegmentTablesTest, AnEnvelopeMapWithLowAboveHighIsConstant)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    melody->setEnvelopeMapValues(0.8f, 0.2f, 1.0f);
    melody->setShouldUseEnvelope(true);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 6);
    segment->validate();
    const auto midi = valuesOf<uint8_t>(segment->getMidiEnvelopeTableData());
    // Low lies above high, so the envelope can't be spread between them and the low value holds
    // throughout: 0.8 * 127 = 101.6, rounded to 102. The check starts at the first note's anchor.
    for (int k = frameOf(segment, 0.15); k <= segment->getParameterDataSize(); ++k)
        ASSERT_EQ(midi[size_t(k)], 102) << k;
}

TEST_F(WaveSegmentTablesTest, AResizedSegmentKeepsPlayingItsAssignedPitches)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVPlaySegStruct* play = segment->playStruct();
    segment->setPlayNoteAssignMode(true);
    // The local name hides the fixture's note() helper for the rest of the test, which is why the
    // object is fetched from the list and cast.
    QVMelodyNote* note = static_cast<QVMelodyNote*>(segment->getNotes()->getObjectAtIndex(1));
    const float assigned = freqForCent(note->assignedPitchCenter(1, segment->getMelody()->scaleOrDefault(nullptr)));
    // Longer fades make the segment longer: its tables are remade at the
    // next validation, and the assigned frequencies before them.
    const int before = segment->getParameterDataSize();
    segment->calcParameterSizeForNotes(segment->getNotes(), 0.1, 0.1);
    ASSERT_GT(segment->getParameterDataSize(), before);
    // The assigned frequencies still had the old length. Setting the mode again makes them anew
    // for the larger size before validate remakes the other tables.
    segment->setPlayNoteAssignMode(true);
    segment->validate();
    KTData* played = play->getOutFrequencyObject();
    // The play struct must hold the assigned table itself and not the calculated output
    // frequencies. Its length has to match the new frame count plus the closing entry.
    ASSERT_EQ(played, segment->getAssignedNoteFreqsData());
    EXPECT_EQ(played->getLength(), int64_t(sizeof(float)) * (segment->getParameterDataSize() + 1));
    EXPECT_EQ(play->mode.load(), 5);
    played->lockAddress();
    EXPECT_NEAR(reinterpret_cast<const float*>(played->getBytes())[frameOf(segment, 1.6)], assigned, 0.01f);
    played->unlockAddress();
}

TEST_F(WaveSegmentTablesTest, NoteEventRecordsCountTheSoundingNotesAndCloseTheSegment)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    note(segment, 1)->setNoteType(QVMelodyNote::silence);
    note(segment, 2)->setPitchOffset(120);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 2);
    segment->validate();
    QVData* events = segment->getNoteEventData();
    // The data starts with two doubles, then come records of six doubles or 48 bytes: one for each
    // of the two sounding notes and a closing one. The 64 bytes are the two leading doubles and
    // the closing record, so there are 20 doubles altogether.
    EXPECT_EQ(events->getLength(), 48 * 2 + 64);
    EXPECT_EQ(events->getUnitSize(), 8);
    EXPECT_EQ(events->getUsedIndexSize(), 6 * 2 + 8);
    const auto v = valuesOf<double>(events);
    // Two sounding notes give 2.5; the silent one is not counted. A segment with one note gives
    // 1.5.
    EXPECT_DOUBLE_EQ(v[0], 2.5);
    EXPECT_DOUBLE_EQ(v[1], 2.5);
    const double offset = segment->getTimeOffsetToSourceWave();
    const double* first = v.data() + 2;
    EXPECT_NEAR(first[0], 0.15, 1e-9);
    EXPECT_NEAR(first[1], 0.15 - offset, 1e-12);
    // The note's start at 0.1 s relative to its anchor at 0.15 s.
    EXPECT_NEAR(first[2], -0.05, 1e-12);
    EXPECT_DOUBLE_EQ(first[3], 1.0);
    EXPECT_FLOAT_EQ(float(first[4]), freqForCent(6903.9f));
    EXPECT_DOUBLE_EQ(first[5], segment->externalTimeStart());
    // The silent second note has no record, so the third note's follows the first's directly, at 2
    // + 6.
    const double* third = v.data() + 8;
    EXPECT_NEAR(third[0], 2.15, 1e-9);
    // The factor is 1 / 1200 cut to nine decimals, so 120 cents give 2^0.1, about 1.0718. The
    // tolerance of 1e-12 is tight enough to tell the cut factor from the exact fraction.
    EXPECT_NEAR(third[3], std::pow(2.0, 120 * 0.000833333), 1e-12);
    EXPECT_NEAR(third[5], note(segment, 2)->externalTimeStart(), 1e-12);
    const double* closing = v.data() + 14;
    EXPECT_DOUBLE_EQ(closing[0], segment->externalTimeEnd());
    EXPECT_NEAR(closing[1], 2.9 - offset, 1e-12);
    EXPECT_DOUBLE_EQ(closing[2], 0.0);
    // The closing record repeats the pitch ratio of the last sounding note, while its first and
    // last doubles both hold the segment's end.
    EXPECT_DOUBLE_EQ(closing[3], third[3]);
    EXPECT_DOUBLE_EQ(closing[5], segment->externalTimeEnd());
    EXPECT_EQ(segment->playStruct()->getEventDataObject(), events) << "handed to the play struct";
    EXPECT_EQ(segment->getPhaseContinueModesData()->getLength(), 8) << "no modes without the short-time Fourier algorithm";
}

TEST_F(WaveSegmentTest, OneNoteGivesTwoRecords)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.1, 0.2, 0.9, 6000);
    QVWaveSegment* segment = makeSegment(wave);
    const auto v = valuesOf<double>(segment->getNoteEventData());
    // Two leading doubles and two records of six: the note's own and the closing one.
    ASSERT_EQ(v.size(), 14u);
    EXPECT_DOUBLE_EQ(v[0], 1.5);
    EXPECT_DOUBLE_EQ(v[1], 1.5);
}

TEST_F(WaveSegmentTablesTest, EventDataAfterAMelodyMoveCarriesTheNewLimits)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    const double oldStart = segment->externalTimeStart();
    // The melody moves the notes itself and reports kind 13.
    for (int i = 0; i < segment->noteCount(); ++i)
        note(segment, i)->disableCurveCheck();
    for (int i = 0; i < segment->noteCount(); ++i)
        note(segment, i)->moveNoteBy(1.0);
    // The last note's end has no following note to mark it, so it is moved by the same second as
    // the anchors.
    segment->lastNote()->moveNoteEndBy(1.0);
    for (int i = segment->noteCount() - 1; i >= 0; --i)
        note(segment, i)->reenableCurveCheckAndCalcCoefficients();
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 13);
    segment->validate();
    EXPECT_NEAR(segment->externalTimeStart(), oldStart + 1.0, 1e-6);
    const auto v = valuesOf<double>(segment->getNoteEventData());
    // Slot 5 of the first record holds the segment's start. With three sounding notes the closing
    // record begins at 2 + 6 * 3, and its first slot holds the end.
    EXPECT_DOUBLE_EQ(v[2 + 5], segment->externalTimeStart());
    EXPECT_DOUBLE_EQ(v[2 + 6 * 3], segment->externalTimeEnd());
}

TEST_F(WaveSegmentTablesTest, ShortTimeFourierSegmentsGetPhaseContinueModesPerRecord)
{
    QVWaveSegment* segment = makeSegment(wave);
    segment->setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound());
    segment->validate();
    QVData* modes = segment->getPhaseContinueModesData();
    // Each of the three notes has 1024 bytes, one for each bin, so record r begins at 1024 * r.
    // Unlike the event data, there is no closing record.
    ASSERT_EQ(modes->getLength(), 3 * 1024);
    const auto m = valuesOf<uint8_t>(modes);
    // 2048 points: 200 used bins; the first note continues them all.
    for (int bin = 0; bin < 1024; ++bin)
        ASSERT_EQ(m[size_t(bin)], bin < 200 ? 3 : 0) << bin;
    // With the switch off (attack 1): bin 0 restarts, the others continue.
    for (int record = 1; record < 3; ++record)
        for (int bin = 0; bin < 1024; ++bin)
            ASSERT_EQ(m[size_t(1024 * record + bin)], bin == 0 ? 3 : 1) << record << " " << bin;
    EXPECT_EQ(segment->playStruct()->getPhaseContinueModesObject(), modes);
    EXPECT_EQ(note(segment, 1)->getNoteStartPhasesData(), nullptr) << "no start phases are computed";
}

TEST_F(WaveSegmentTablesTest, AZeroPitchTransitionGivesNoInfiniteExponent)
{
    QVWaveSegment* segment = makeSegment(wave);
    note(segment, 0)->setPitchTransition(0);
    note(segment, 1)->setPitchOffset(200);
    segment->invalidateTablesForModifiedNotes(segment->getNotes(), 0);
    segment->validate();
    // The blend and the distance to the central curve are checked as well as the cents, so an
    // infinite value is caught in the table where it first appears.
    for (QVData* table : {segment->getNoteBlendData(), segment->getOrigDistToCentralCurveData(), segment->getOutCentData()})
        for (float value : valuesOf<float>(table))
            ASSERT_TRUE(std::isfinite(value));
}

TEST_F(WaveSegmentTest, ABlendThatCannotBeNormalisedIsNeutralAndWarns)
{
    // Half a millisecond: a segment without a single frame to ramp over.
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.5, 0.5002, 0.5005, 6900);
    // The log has to be listening before makeSegment, because the warning comes while the
    // segment's tables are being made.
    LogLines log;
    QVWaveSegment* segment = makeSegment(wave);
    ASSERT_EQ(segment->getParameterDataSize(), 0);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Wave Segment: rawNoteBlendTable: Hier stimmt was nicht!"),
        log.lines.end());
    EXPECT_TRUE(segment->getRawNoteBlendData()->isValid());
    // With 0 frames a table still has its closing entry, so these loops have a value to check.
    for (float value : valuesOf<float>(segment->getRawNoteBlendData()))
        ASSERT_EQ(value, 0.0f);
    for (float value : valuesOf<float>(segment->getOutCentData()))
        ASSERT_TRUE(std::isfinite(value));
}

// An edit made apart while the play struct holds the tables: the struct
// reads its tables untouched until the copies are published, then the same
// tables an edit made in place gives; the tables it read before stay locked
// and intact until the caller lets them go.
TEST_F(WaveSegmentTablesTest, TablesMadeApartReachThePlayStructWholeAndAsMadeInPlace)
{
    // Both segments take the same edit. The one changed in place supplies the expected tables for
    // the one changed apart.
    QVWaveSegment* inPlace = makeSegmentInMelody(wave);
    QVWaveSegment* apart = makeSegmentInMelody(wave);
    auto moveSecondNote = [](QVWaveSegment* segment) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(segment->getNotes()->getObjectAtIndex(1));
        ASSERT_TRUE(note->shiftInMelodyBy(0.05));
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), QVMelody::timeEditKind);
    };
    moveSecondNote(inPlace);
    inPlace->validate();

    QVPlaySegStruct* play = apart->playStruct();
    // This locks the tables and gives the struct plain addresses into them, such as timeTable, so
    // from here on the memory must neither move nor change.
    play->_prepareForPlay(0.0);
    ASSERT_TRUE(play->areTablesLocked());
    const double* readBefore = play->timeTable;
    // The values are copied out, so later comparisons can tell whether the memory behind
    // readBefore was written to.
    const std::vector<double> bytesBefore(readBefore, readBefore + apart->getParameterDataSize() + 1);
    const double startBefore = play->timeStart;
    // This has to come before the edit; otherwise validate would recalculate the very tables the
    // play struct is reading.
    apart->beginMakingTablesApart();
    moveSecondNote(apart);
    apart->validate();
    EXPECT_EQ(play->timeTable, readBefore) << "the struct reads its own tables during the edit";
    EXPECT_EQ(std::vector<double>(readBefore, readBefore + bytesBefore.size()), bytesBefore);
    EXPECT_DOUBLE_EQ(play->timeStart, startBefore);

    // The list takes charge of the tables that publishing replaces. As long as it holds them,
    // readBefore points to valid memory.
    KTRef<KTList> replaced = KTRef<KTList>::adopt(KTNewObject<KTList>());
    apart->publishTablesMadeApart(replaced.get());
    EXPECT_FALSE(apart->isMakingTablesApart());
    ASSERT_NE(play->timeTable, readBefore);
    EXPECT_EQ(play->getTimeTableObject(), apart->getTimeTableData());
    const auto expected = valuesOf<double>(inPlace->getTimeTableData());
    EXPECT_EQ(std::vector<double>(play->timeTable, play->timeTable + expected.size()), expected);
    // If the edit had left the time table as it was, the comparison above would pass without
    // showing that anything was published.
    EXPECT_NE(expected, bytesBefore) << "the edit changed the time table";
    EXPECT_DOUBLE_EQ(play->timeStart, inPlace->playStruct()->timeStart);
    EXPECT_EQ(replaced->getCount(), 7) << "every table the struct reads";
    // Still locked and alive for a buffer that may read them.
    EXPECT_EQ(std::vector<double>(readBefore, readBefore + bytesBefore.size()), bytesBefore);
    bool timeTableKept = false;
    // The old time table is looked for by address, which shows that the list holds the very memory
    // the struct was reading and not a copy with equal values.
    for (int i = 0; i < replaced->getCount(); ++i)
        timeTableKept = timeTableKept
            || reinterpret_cast<const double*>(static_cast<QVReplacedPlayTable*>(replaced->getObjectAtIndex(i))->getTable()->getBytes()) == readBefore;
    EXPECT_TRUE(timeTableKept);
    // Emptying the list lets the old tables go, so readBefore must not be used after this.
    // finishPlayState then ends what _prepareForPlay began.
    replaced->removeAllObjects();
    play->finishPlayState();
}

} // namespace
