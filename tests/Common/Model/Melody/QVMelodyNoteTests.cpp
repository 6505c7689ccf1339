/*
 * Exercises a melody note that stands alone, with no melody or wave segment around it. The first
 * tests build a note from a time span and a pitch, edit it through its setters and read the
 * derived pitch, span, scale note and type. The archive tests go two ways: one encodes an edited
 * note and reads it back, the others feed hand-made records to initWithCoder, where a finite value
 * out of range is clamped and logged, while a number that is not finite or an unknown version
 * cancels the decoding. The last test covers the score length of a note with no follower.
 */
#include "MelodyTestSupport.h"

#include "Common/Model/Melody/QVPitchUnits.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"

#include <cmath>
#include <limits>

namespace {

using namespace melodytest;

class NoteTest : public ModelTest {};

TEST_F(NoteTest, NewNoteIsTonalUneditedAndOnItsRecording)
{
    KTRef<QVMelodyNote> note = makeNote(1.0, 1.5, 6000);
    EXPECT_EQ(note->getNoteType(), QVMelodyNote::tonal);
    EXPECT_FALSE(note->isMuted());
    EXPECT_EQ(note->amplitude(), 1);
    EXPECT_EQ(note->formant(), 1);
    EXPECT_EQ(note->quantizeRatio(), 0);
    EXPECT_EQ(note->pitchCenter(), 6000);
    EXPECT_DOUBLE_EQ(note->timeAnchorInMelody(), 1.0);
    EXPECT_NEAR(note->externalTimeStart(), 1.0, 1e-9);
    EXPECT_NEAR(note->externalTimeEnd(), 1.5, 1e-6);
    EXPECT_EQ(note->assignedScaleNote(), 60);
    EXPECT_EQ(note->containingMelody(), nullptr);
    EXPECT_EQ(note->containingWaveSegment(), nullptr);
    EXPECT_EQ(note->getBezierHandle()->getSuperobject(), note.get());
}

TEST_F(NoteTest, PitchIsOriginalPlusOffsetPlusCorrection)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6000);
    note->setPitchOffset(130);
    note->setPitchCorrection(-30);
    note->setPitchDetectCorrection(12);
    // 6000 + 130 - 30 = 6100. The detection correction of 12 stays out of pitchCenter and is added
    // only for display, giving 6112.
    EXPECT_EQ(note->pitchCenter(), 6100);
    EXPECT_EQ(note->displayPitchCenterWithPitchDetectCorrection(), 6112);
    // The ratio covers the 100 cents between original and edited pitch, about 1.0595. The constant
    // is 1/1200 rounded to nine decimals; with the exact fraction the expected value would move by
    // about 2.4e-8, more than the tolerance allows.
    EXPECT_NEAR(note->pitchRatio(), std::pow(2.0, 100 * 0.000833333), 1e-9);
    EXPECT_EQ(note->assignedPitchCenter(3, nullptr), 6100);
    EXPECT_EQ(note->assignedPitchCenter(-1, nullptr), 6100 - 30);
}

TEST_F(NoteTest, FormantOffsetAndSpeedAngleRatio)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6000);
    note->setFormant(2);
    // formant is a ratio, so 2 is one octave, or 1200 cents. The speed angle below is scaled so
    // that a quarter turn counts as 1.
    EXPECT_NEAR(note->formantOffsetInCent(), 1200, 1e-3);
    EXPECT_DOUBLE_EQ(note->getManualEditedSpeedAngleRatio(), 0);
    note->getBezierHandle()->_setManualEditedSpeedAngle(M_PI / 2);
    EXPECT_DOUBLE_EQ(note->getManualEditedSpeedAngleRatio(), 1);
}

TEST_F(NoteTest, MovedNoteMapsItsSpanThroughTheCurve)
{
    KTRef<QVMelodyNote> note = makeNote(2.0, 2.5, 6000);
    // The shift moves the curve and leaves the recording's span alone: the anchor goes from 2.0 to
    // 3.0 in the melody and stays at 2.0 in the source wave.
    EXPECT_TRUE(note->shiftInMelodyBy(1.0));
    EXPECT_NEAR(note->timeAnchorInMelody(), 3.0, 1e-9);
    EXPECT_NEAR(note->externalTimeStart(), 3.0, 1e-6);
    EXPECT_NEAR(note->externalTimeEnd(), 3.5, 1e-6);
    EXPECT_NEAR(note->timeAnchorInSourceWave(), 2.0, 1e-12);
    // Stretched to twice its length, the end lands twice as far.
    EXPECT_TRUE(note->moveNoteEndTo(4.0));
    EXPECT_NEAR(note->externalTimeEnd(), 4.0, 1e-6);
    EXPECT_NEAR(note->externalTimeDuration(), 1.0, 1e-6);
}

TEST_F(NoteTest, ScaleAssignmentAndQuality)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6040);
    TZToneScale* scale = TZToneScale::defaultScale();
    EXPECT_EQ(note->assignedScaleNote(0, scale), 60);
    // The third argument keeps a scale note that was set by hand. With false the assignment is
    // found anew and the manual flag is dropped, as the end of this test shows.
    note->updateNoteAssign(nullptr, scale, true, 20);
    EXPECT_EQ(note->assignedScaleNote(), 60);
    // 6040 lies 40 cents above note 60, and 50 is half way to the next semitone, so the quality is
    // 1 - 0.8 = 0.2.
    EXPECT_NEAR(note->noteAssignQuality(scale), 1 - 40.0 / 50, 1e-5);
    note->setAssignedScaleNote(62, true, scale);
    note->updateNoteAssign(nullptr, scale, true, 20);
    EXPECT_EQ(note->assignedScaleNote(), 62) << "a manual assignment is kept";
    note->updateNoteAssign(nullptr, scale, false, 20);
    EXPECT_EQ(note->assignedScaleNote(), 60) << "60 is a used step of C major";
    EXPECT_FALSE(note->noteAssignedManually());
    EXPECT_TRUE(note->isScaleNote(scale));
}

TEST_F(NoteTest, ResetBringsEveryEditedValueBack)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6000);
    // Together with the correction below this puts the pitch at 6053, so a return to 6000 needs
    // both of them cleared.
    note->setPitchOffset(50);
    note->setPitchCorrection(3);
    note->setAmplitude(0.5f);
    note->setFormant(1.5f);
    note->setMuted(true);
    note->_setQuantizeRatio(0.5f);
    note->resetEditedValues();
    EXPECT_EQ(note->pitchCenter(), 6000);
    EXPECT_EQ(note->amplitude(), 1);
    EXPECT_EQ(note->formant(), 1);
    EXPECT_FALSE(note->isMuted());
    EXPECT_EQ(note->quantizeRatio(), 0);
}

TEST_F(NoteTest, CopyKeepsValuesAndTakesItsOwnCurve)
{
    KTRef<QVMelodyNote> note = makeNote(1, 2, 6200);
    note->setPitchOffset(25);
    note->setNoteType(QVMelodyNote::trill);
    note->shiftInMelodyBy(0.5);
    QVMelodyNote* copy = static_cast<QVMelodyNote*>(note->copy());
    EXPECT_EQ(copy->pitchCenter(), 6225);
    EXPECT_EQ(copy->getNoteType(), QVMelodyNote::trill);
    EXPECT_NEAR(copy->timeAnchorInMelody(), 1.5, 1e-9);
    // A shared curve would let an edit of the copy move the original. The copy is shifted below
    // from 1.5 to 2.5, while the original has to stay at 1.5.
    EXPECT_NE(copy->getBezierHandle(), note->getBezierHandle());
    EXPECT_EQ(copy->getBezierHandle()->getSuperobject(), copy);
    copy->shiftInMelodyBy(1);
    EXPECT_NEAR(note->timeAnchorInMelody(), 1.5, 1e-9);
}

TEST_F(NoteTest, UnknownTypesAreRefused)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6000);
    // Types run from 0 to 8; a value beyond either end is ignored and the note keeps the type it
    // had.
    note->setNoteType(9);
    note->setNoteType(-1);
    EXPECT_EQ(note->getNoteType(), QVMelodyNote::tonal);
    note->setSilence(true);
    EXPECT_TRUE(note->isSilence());
    EXPECT_TRUE(note->isSilenceOrNoise());
    // Silence does not outlast a change of type: noise replaces it, yet both count for
    // isSilenceOrNoise.
    note->setNoteType(QVMelodyNote::noise);
    EXPECT_FALSE(note->isSilence());
    EXPECT_TRUE(note->isSilenceOrNoise());
}

//==============================================================================
// Archive

TEST_F(NoteTest, ArchiveReadsBackEveryValue)
{
    // Amplitude, formant, mute and type are moved off their defaults below, so one that was not
    // archived would show. The fractions are exact in binary, and the checks compare without
    // tolerance.
    KTRef<QVMelodyNote> note = makeNote(1.25, 2.75, 6123.5f);
    note->setPitchOffset(-37.25f);
    note->setPitchCorrection(4.5f);
    note->setPitchDetectCorrection(-2);
    note->setAmplitude(0.75f);
    note->setFormant(1.125f);
    note->setMuted(true);
    note->setNoteType(QVMelodyNote::slide);
    note->setIsGroupedWithNextNote(true);
    note->_setScoreQuanta(6144);
    note->_setOrigScoreQuanta(3072);
    note->shiftInMelodyBy(0.375);
    QVMelodyNote* back = archiveRoundTrip(note.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->startInSourceWave(), 1.25);
    EXPECT_EQ(back->endInSourceWave(), 2.75);
    EXPECT_EQ(back->originalPitchCenter(), 6123.5f);
    EXPECT_EQ(back->pitchOffset(), -37.25f);
    EXPECT_EQ(back->pitchCorrection(), 4.5f);
    EXPECT_EQ(back->pitchDetectCorrection(), -2);
    EXPECT_EQ(back->amplitude(), 0.75f);
    EXPECT_EQ(back->formant(), 1.125f);
    EXPECT_TRUE(back->isMuted());
    EXPECT_EQ(back->getNoteType(), QVMelodyNote::slide);
    EXPECT_TRUE(back->isGroupedWithNextNote());
    EXPECT_EQ(back->getCurrentScoreNotePositionQuanta(), 6144);
    EXPECT_EQ(back->getOrigScoreNotePositionQuanta(), 3072);
    // The curve is archived too: the shift put the anchor at 1.25 + 0.375 = 1.625, and a curve
    // made afresh from the recorded span would answer 1.25.
    EXPECT_EQ(back->timeAnchorInMelody(), note->timeAnchorInMelody());
    EXPECT_EQ(back->anchorEndInMelody(), note->anchorEndInMelody());
    EXPECT_EQ(back->getBezierHandle()->getSuperobject(), back);
}

// A note record as the archive holds it, values in write order.
static ScriptedCoder* scriptNote(double start, double end, float pitch, float amplitude, int type, int version = 1)
{
    ScriptedCoder* coder = ScriptedCoder::make();
    coder->versions["QVMelodyNote"] = version;
    // The record has 45 values: four objects at 0 to 3, nine doubles at 4 to 12, twenty floats at
    // 13 to 32, five integers at 33 to 37 and seven flags at 38 to 44. A value added or moved here
    // shifts the positions that the clamping cases name. The caller releases the coder.
    coder->values.emplace_back(static_cast<KTObject*>(nullptr));
    coder->values.emplace_back(static_cast<KTObject*>(nullptr));
    coder->values.emplace_back(static_cast<KTObject*>(nullptr));
    coder->values.emplace_back(static_cast<KTObject*>(nullptr));
    for (double v : {start, end, start, start, start, start, start, start, end})
        coder->values.emplace_back(v);
    for (float v : {pitch, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, amplitude, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f})
        coder->values.emplace_back(v);
    for (int32_t v : {type, 60, 0, 0, 0})
        coder->values.emplace_back(v);
    for (int i = 0; i < 7; ++i)
        coder->values.emplace_back(false);
    return coder;
}

TEST_F(NoteTest, DecodedValuesOutOfRangeAreClampedWithALogLine)
{
    struct Case {
        const char* what;
        double start, end;
        float pitch, amplitude;
        int type;
        const char* logged;
    };
    const Case cases[] = {
        {"negative duration", 2.0, 1.0, 6000, 1, 0, "ends before it starts"},
        {"pitch above range", 0, 1, 20000, 1, 0, "outside 0..13200"},
        {"negative pitch", 0, 1, -50, 1, 0, "outside 0..13200"},
        {"negative amplitude", 0, 1, 6000, -1, 0, "out of range"},
        {"unknown type", 0, 1, 6000, 1, 42, "type 42"},
    };
    for (const Case& c : cases) {
        ScriptedCoder* coder = scriptNote(c.start, c.end, c.pitch, c.amplitude, c.type);
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // Made anew for each case and just before the decoding, so its first line belongs to this
        // record. The record is to be repaired and not refused: a log line, but no cancel reason.
        LogLines log;
        note->initWithCoder(coder);
        EXPECT_TRUE(coder->cancelReason.empty()) << c.what;
        ASSERT_FALSE(log.lines.empty()) << c.what;
        EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << c.what << ": " << log.lines[0];
        // These bounds are checked in every case, whichever field was damaged: a span of 2.0 to
        // 1.0 must no longer run backwards, a pitch of 20000 must come down to the maximum, and
        // type 42 must land within 0 to 8.
        EXPECT_GE(note->endInSourceWave(), note->startInSourceWave()) << c.what;
        EXPECT_GE(note->pitchCenter(), 0) << c.what;
        EXPECT_LE(note->pitchCenter(), QVMelodyNote::kMaximumPitch) << c.what;
        EXPECT_GE(note->amplitude(), 0) << c.what;
        EXPECT_GE(note->getNoteType(), 0) << c.what;
        EXPECT_LE(note->getNoteType(), 8) << c.what;
        coder->release();
    }
}

// Times, transitions, align rates and the detection correction read beyond
// what the play tables can turn into frames are clamped, and logged.
TEST_F(NoteTest, TimesTransitionsAndRatesReadOutOfRangeAreClamped)
{
    const double day = QVMelodyNote::kMaximumTime;
    struct Case {
        const char* what;
        size_t position; // the value's place in the archive
        // Carries the type of the slot it replaces, hence the double 1e300 for a time and the
        // float 1e30f for a transition.
        ScriptedCoder::Value value;
        double expected;
        double (*read)(QVMelodyNote*);
    };
    const Case cases[] = {
        {"a start long before the recording", 4, -1e9, -day, [](QVMelodyNote* n) { return n->startInSourceWave(); }},
        {"an end long after it", 5, 1e300, day, [](QVMelodyNote* n) { return n->endInSourceWave(); }},
        {"a best pitch position far off", 7, 1e300, day, [](QVMelodyNote* n) { return n->bestPitchPosition(); }},
        {"a negative formant transition", 25, -1e9f, 0, [](QVMelodyNote* n) { return double(n->formantTransition()); }},
        {"a formant transition longer than a day", 25, 1e30f, day, [](QVMelodyNote* n) { return double(n->formantTransition()); }},
        {"a negative amplitude transition", 23, -1e9f, 0, [](QVMelodyNote* n) { return double(n->ampTransition()); }},
        {"a negative pitch transition", 17, -3.0f, 0, [](QVMelodyNote* n) { return double(n->pitchTransition()); }},
        {"a huge align rate", 18, 1e9f, 1, [](QVMelodyNote* n) { return double(n->noteCurveAlignRate()); }},
        {"a huge negative wide align rate", 19, -1e9f, -1, [](QVMelodyNote* n) { return double(n->noteCurveWideAlignRate()); }},
        {"a huge detection correction", 16, 1e9f, QVMelodyNote::kMaximumPitch,
            [](QVMelodyNote* n) { return double(n->pitchDetectCorrection()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCoder* coder = scriptNote(0, 1, 6000, 1, 0);
        // The rest of the record is valid, so the log line and the clamped value come from this
        // one entry. An end of 1e300, at position 5, has to come back as kMaximumTime.
        coder->values[c.position] = c.value;
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        LogLines log;
        note->initWithCoder(coder);
        EXPECT_TRUE(coder->cancelReason.empty());
        EXPECT_FALSE(log.lines.empty());
        EXPECT_DOUBLE_EQ(c.read(note.get()), c.expected);
        coder->release();
    }
}

TEST_F(NoteTest, NotANumberOrAnUnknownVersionRefusesTheArchive)
{
    for (int k = 0; k < 3; ++k) {
        // Three records with one defect each: a NaN pitch, an infinite end, version 2. NaN fails
        // every ordered comparison, so a plain range test could let it pass. Infinity is refused
        // here, although a finite 1e300 is clamped.
        float pitch = k == 0 ? std::numeric_limits<float>::quiet_NaN() : 6000;
        double end = k == 1 ? std::numeric_limits<double>::infinity() : 1.0;
        ScriptedCoder* coder = scriptNote(0, end, pitch, 1, 0, k == 2 ? 2 : 1);
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        LogLines log;
        note->initWithCoder(coder);
        EXPECT_FALSE(coder->cancelReason.empty()) << k;
        EXPECT_FALSE(log.lines.empty()) << k;
        // Even after a refusal the note holds usable numbers: the bad value must not have reached
        // its fields.
        EXPECT_FALSE(std::isnan(note->pitchCenter())) << k;
        EXPECT_TRUE(std::isfinite(note->endInSourceWave())) << k;
        coder->release();
    }
}

TEST_F(NoteTest, ScoreDurationOfAFarOffNoteSaturates)
{
    // Without a following note the duration is the note's length in quarters,
    // at least one; lengths no score can hold saturate.
    const int most = std::numeric_limits<int>::max() / kQVQuantaPerQuarter * kQVQuantaPerQuarter;
    struct ScoreDurationCase {
        double end;
        int quanta;
    };
    // At half a second a quarter, 1.0 lasts two quarters; 0.1 would be a fifth of one and is
    // raised to a whole quarter; 1e300 stops at the largest whole number of quarters an int can
    // hold.
    for (const ScoreDurationCase& c : {ScoreDurationCase{1.0, 2 * kQVQuantaPerQuarter}, ScoreDurationCase{0.1, kQVQuantaPerQuarter},
             ScoreDurationCase{1e300, most}}) {
        KTRef<QVMelodyNote> note = makeNote(0, c.end, 6000);
        // Converting a double beyond the range of int is undefined in C++, so the limit has to
        // apply before the conversion.
        EXPECT_EQ(note->getCurrentDisplayScoreDurationQuanta(false), c.quanta) << c.end;
    }
}

} // namespace
