/*
 * Drives note detection from hand-made tables, one value per frame of 1/441 s, instead of audio. A
 * Recording owns the tables and parameters, and a test edits them before tables() hands their
 * addresses to the detection. Some tests run the whole chain through
 * QVDetection_separateAndEvaluateNotes; others call a single step on a note from spanNote, so that
 * a wrong value can be traced to its step. Expected times are therefore mostly written as a frame
 * number over 441.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVNoteDetection.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <vector>

namespace {

class NoteDetectionTest : public ModelTest {};


// Hand-made tables of a recording: loud and pitched everywhere unless changed.
struct Recording {
    // Must stay the first member: members are initialised in declaration order, and the vector
    // sizes below are computed from it.
    int F;
    std::vector<float> periods, cents, tonality, rms, envelope;
    std::vector<int> nonSilent;
    KTRef<QVDetectSoundfileParameters> parameters = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    KTList* separations = KTList::createWithObjects(nullptr);

    // The last frame F has an entry too, hence the + 1. The frame count is cut to an integer: 1.2
    // s gives 529 frames, not 529.2, so tests compare note ends with F / 441.0 and not with the
    // seconds passed here.
    explicit Recording(double seconds, int mode)
        : F(int(441 * seconds)), periods(size_t(F) + 1, 100), cents(size_t(F) + 1, 6900), tonality(size_t(F) + 1, 0.9f),
          rms(size_t(F) + 1, 0.5f), envelope(size_t(F) + 1, 0.5f), nonSilent(size_t(F) + 1, 1)
    {
        parameters->initWithDefaultValuesForPitchedSounds();
        parameters->setNoteSeparationMode(mode);
    }
    // The range is half-open. Filling a table to its very end takes r.F + 1, and stopping at r.F
    // leaves the last entry at its old value.
    void fill(std::vector<float>& table, int from, int to, float value)
    {
        for (int i = from; i < to; ++i)
            table[size_t(i)] = value;
    }
    // Level, silence flag and tonality change together so that the tables agree with each other.
    // The envelope and the cents keep their values.
    void silence(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            rms[size_t(i)] = 0;
            nonSilent[size_t(i)] = 0;
            tonality[size_t(i)] = 0;
        }
    }
    // Appends a candidate whose kind has both band bits set. Candidates stay in call order, and
    // the tests add them by ascending time.
    void attack(double time, float value)
    {
        QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(time, value, QVRawNoteSeparation::kLowBandAttack | QVRawNoteSeparation::kHighBandAttack);
        // createWith puts the start at the peak; here it moves 2.5 ms earlier. A test that wants a
        // note to start at time t therefore passes t + 0.0025.
        s->noteStartTime = time - 0.0025;
        s->loEnergyGain = s->hiEnergyGain = s->energyEffect = s->loEnergyMaximum = 1;
        separations->addObject(s);
    }
    // The result points into this Recording's vectors and copies nothing from them, so the
    // Recording has to outlive its use and the vectors must not be resized. Later changes to table
    // values are seen through it.
    QVDetectionTables tables()
    {
        QVDetectionTables t;
        t.periods = periods.data();
        t.cents = cents.data();
        t.tonality = tonality.data();
        t.rms = rms.data();
        t.envelope = envelope.data();
        t.nonSilent = nonSilent.data();
        t.lastFrame = F;
        t.duration = F / 441.0;
        t.noteSeparations = separations;
        // One list serves both purposes, so an attack counts the same for the pitched and the
        // percussive separation.
        t.percussiveSeparations = separations;
        t.parameters = parameters.get();
        return t;
    }
};

TEST_F(NoteDetectionTest, NoSeparationGivesOneNoteOverTheFile)
{
    // Two ways to switch separation off: mode 3 in spite of a limit of 1, and mode 0 with a limit
    // of 0. The candidate at 0.5 s must split the file in neither.
    for (auto [mode, limit] : {std::pair{3, 1.0f}, std::pair{0, 0.0f}}) {
        Recording r(1.0, mode);
        r.parameters->setSeparationPeakLimit(limit);
        r.attack(0.5, 5);
        KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), nullptr);
        ASSERT_EQ(notes->getCount(), 1) << mode;
        EXPECT_EQ(noteAt(notes, 0)->startInSourceWave(), 0);
        EXPECT_DOUBLE_EQ(noteAt(notes, 0)->endInSourceWave(), r.F / 441.0);
        EXPECT_NEAR(noteAt(notes, 0)->originalPitchCenter(), 6900, 1e-3);
    }
}

// The one note over the file carries what a single evaluation of it finds:
// averages, best pitch position, scale note and time anchor of a recording
// whose pitch and level change along the file.
TEST_F(NoteDetectionTest, TheOneNoteOverTheFileHasTheValuesOfOneEvaluation)
{
    Recording r(1.0, 3);
    r.fill(r.cents, 0, 150, 6700);
    r.fill(r.cents, 150, 441, 7230);
    r.fill(r.rms, 0, 60, 0.05f);
    r.fill(r.envelope, 0, 60, 0.05f);
    r.fill(r.tonality, 300, 360, 0.2f);
    r.rms[250] = 1.5f;
    KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), nullptr);
    ASSERT_EQ(notes->getCount(), 1);
    QVMelodyNote* made = noteAt(notes, 0);

    // The reference note takes the steps by hand. The averages come first because the pitch
    // position is searched around the centre they set; the 6000 given here is only a start value
    // that they replace.
    KTRef<QVMelodyNote> once = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    once->initWithValues(0, 0, r.F / 441.0, 6000);
    QVDetection_findNoteAverages(once.get(), r.tables());
    QVDetection_findFinalPitchPosition(once.get(), r.tables(), nullptr);
    QVDetection_findTimeAnchorInSourceWave(once.get(), r.tables());

    // Compared without tolerance: the same steps on the same tables have to give identical values.
    EXPECT_EQ(made->originalPitchCenter(), once->originalPitchCenter());
    EXPECT_EQ(made->pitchQuality(), once->pitchQuality());
    EXPECT_EQ(made->maximumEnergy(), once->maximumEnergy());
    EXPECT_EQ(made->maximumEnergyTime(), once->maximumEnergyTime());
    EXPECT_EQ(made->bestPitchPosition(), once->bestPitchPosition());
    EXPECT_EQ(made->assignedScaleNote(), once->assignedScaleNote());
    EXPECT_EQ(made->timeAnchorInSourceWave(), once->timeAnchorInSourceWave());
    // Keeps the comparison above from passing on a trivial value. The centre must lie between the
    // two pitches, which rules out the start value 6000 as well as either pitch alone.
    EXPECT_GT(made->originalPitchCenter(), 6700.0f);
    EXPECT_LT(made->originalPitchCenter(), 7230.0f);
}

TEST_F(NoteDetectionTest, AFirstCandidateTooCloseToTheStartMakesNoNote)
{
    for (auto [time, expected] : {std::pair{0.08, 1}, std::pair{0.12, 2}}) {
        Recording r(1.0, 1);
        // Adding 0.0025 cancels the shift in attack(), so the candidate starts at exactly the
        // listed time. At 0.08 s it is dropped and at 0.12 s it makes a second note; the limit
        // lies somewhere between.
        r.attack(time + 0.0025, 5);
        KTList* notes = QVDetection_makeNotesFromSeparations(r.tables());
        ASSERT_EQ(notes->getCount(), expected) << time;
        if (expected == 2) {
            EXPECT_NEAR(noteAt(notes, 1)->startInSourceWave(), time, 1e-9);
        }
    }
}

// A silence of 88 frames (0.2 s) after the loudest frame splits the note; 87 do not.
TEST_F(NoteDetectionTest, LongSilencesBecomeSilentNotes)
{
    // 0.2 s is 88.2 frames, which makes 88 the shortest length that splits.
    for (int length : {87, 88}) {
        Recording r(1.0, 1);
        // Puts the loudest frame ahead of the silence, which begins at frame 200.
        r.rms[50] = 2;
        r.silence(200, 200 + length);
        KTList* notes = QVDetection_makeNotesFromSeparations(r.tables());
        if (length == 87) {
            EXPECT_EQ(notes->getCount(), 1);
            continue;
        }
        // Sound up to frame 200, silence for frames 200 to 287, and sound again from 288.
        ASSERT_EQ(notes->getCount(), 3);
        EXPECT_TRUE(noteAt(notes, 1)->isSilence());
        EXPECT_NEAR(noteAt(notes, 1)->startInSourceWave(), 200 / 441.0, 1e-9);
        EXPECT_NEAR(noteAt(notes, 2)->startInSourceWave(), 288 / 441.0, 1e-9);
        EXPECT_FALSE(noteAt(notes, 2)->isSilenceOrNoise());
        // The notes must join without a hole or an overlap.
        EXPECT_NEAR(noteAt(notes, 0)->endInSourceWave(), noteAt(notes, 1)->startInSourceWave(), 1e-12);
    }
}

TEST_F(NoteDetectionTest, EndsOfTheFileAndTimeCurves)
{
    Recording r(2.0, 1);
    r.silence(0, 200);
    // The attack starts a note at frame 200, just where the silence ends, so the first note is the
    // silent lead-in.
    r.attack(200 / 441.0 + 0.0025, 5);
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    r.parameters->setTempoDefinitionMode(1);
    // The fallback of 120 BPM fits four beats into the 2 s of this recording.
    r.parameters->setUserDefinedTempo(14);
    KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), track.get());
    ASSERT_GE(notes->getCount(), 2);
    EXPECT_TRUE(noteAt(notes, 0)->isSilence());
    EXPECT_EQ(noteAt(notes, 0)->startInSourceWave(), 0);
    EXPECT_DOUBLE_EQ(noteAt(notes, notes->getCount() - 1)->endInSourceWave(), r.F / 441.0);
    // A user tempo below 15 falls back to the file's length: 2 s is 120.
    EXPECT_DOUBLE_EQ(track->getTempoAtTime(0.5), 120);
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* n = noteAt(notes, i);
        // The curve's first point has equal coordinates, both at the anchor, so a freshly detected
        // note begins without a time shift.
        EXPECT_EQ(n->getBezierSegment()->startPoint().x, n->getBezierSegment()->startPoint().y);
        EXPECT_EQ(n->getBezierSegment()->startPoint().x, n->timeAnchorInSourceWave());
    }
}

QVMelodyNote* spanNote(double start, double end, float pitch)
{
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    // Hands the creation reference to the autorelease pool, so callers use the note without
    // releasing it.
    note->autorelease();
    note->initWithValues(start, start, end, pitch);
    return note;
}

// A loud first half at 6000 cents and a quiet second half at 6400: the
// centre leans to the loud half (a median would sit on one of the two).
TEST_F(NoteDetectionTest, AveragesWeighTonalFramesByTonalityAndEnergy)
{
    Recording r(1.0, 0);
    r.fill(r.cents, 0, 220, 6000);
    r.fill(r.cents, 220, r.F + 1, 6400);
    r.fill(r.envelope, 0, 220, 0.9f);
    r.fill(r.envelope, 220, r.F + 1, 0.1f);
    // A single peak in the envelope while rms stays at 0.5: the maximum energy checked below can
    // only come from the envelope.
    r.envelope[100] = 1.5f;
    // Slightly negative on purpose: such a frame must count as atonal and not enter the sums with
    // a negative weight.
    r.fill(r.tonality, 400, r.F + 1, -1e-6f); // the last frames are atonal
    QVMelodyNote* note = spanNote(0, 1, 0);
    QVDetection_findNoteAverages(note, r.tables());
    double weighted = 0, weights = 0;
    // Frame F is left out, since the note covers frames 0 to 440. The loud half weighs 0.9 * (219
    // * 0.9 + 1.5) = 178.74 and the 180 tonal frames of the quiet half 0.9 * 0.1 * 180 = 16.2,
    // which puts the centre at 6000 + 400 * 16.2 / 194.94, about 6033.
    for (int i = 0; i < r.F; ++i)
        if (r.tonality[size_t(i)] > 1e-6f) {
            weighted += double(r.tonality[size_t(i)]) * r.envelope[size_t(i)] * r.cents[size_t(i)];
            weights += double(r.tonality[size_t(i)]) * r.envelope[size_t(i)];
        }
    EXPECT_NEAR(note->originalPitchCenter(), weighted / weights, 0.01);
    EXPECT_GT(note->originalPitchCenter(), 6030);
    EXPECT_LT(note->originalPitchCenter(), 6060);
    // Atonal frames still count in the divisor: 400 tonal frames of 441 at 0.9 give about 0.816,
    // not 0.9.
    EXPECT_NEAR(note->pitchQuality(), 0.9 * 400 / 441, 1e-4);
    EXPECT_FLOAT_EQ(note->maximumEnergy(), 1.5f);
    EXPECT_NEAR(note->maximumEnergyTime(), 100 / 441.0, 1e-9);

    // Without a tonal frame the pitch stays; the energy is still found.
    Recording atonal(1.0, 0);
    atonal.fill(atonal.tonality, 0, atonal.F + 1, 0);
    QVMelodyNote* unpitched = spanNote(0, 1, 6123);
    QVDetection_findNoteAverages(unpitched, atonal.tables());
    EXPECT_EQ(unpitched->originalPitchCenter(), 6123);
    EXPECT_EQ(unpitched->pitchQuality(), 0);
    EXPECT_FLOAT_EQ(unpitched->maximumEnergy(), 0.5f);
}

// The onset is where the energy first reaches half the note's peak, within
// 0.1 s of the start; the note's time curve starts there.
TEST_F(NoteDetectionTest, TheTimeAnchorIsAtTheAttackWithinATenthOfASecond)
{
    struct Case {
        int attackFrame;
        double expectedAnchor;
    };
    // Half the peak is 0.4, so 0.02 stays below it and 0.8 passes it at once. Frame 88 is at about
    // 0.1995 s, beyond the search range, and there the anchor stops at 0.1 s instead of falling
    // back to the start.
    for (Case c : {Case{0, 0.0}, Case{13, 13 / 441.0}, Case{30, 30 / 441.0}, Case{88, 0.1}}) {
        Recording r(1.0, 3);
        r.fill(r.envelope, 0, c.attackFrame, 0.02f);
        r.fill(r.envelope, c.attackFrame, r.F + 1, 0.8f);
        KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), nullptr);
        ASSERT_EQ(notes->getCount(), 1);
        QVMelodyNote* note = noteAt(notes, 0);
        // Only the anchor moves to the onset; the note itself still starts at 0.
        EXPECT_EQ(note->startInSourceWave(), 0) << c.attackFrame;
        EXPECT_NEAR(note->timeAnchorInSourceWave(), c.expectedAnchor, 1e-9) << c.attackFrame;
        EXPECT_NEAR(note->getBezierSegment()->startPoint().x, c.expectedAnchor, 1e-9) << c.attackFrame;
        EXPECT_NEAR(note->getBezierSegment()->startPoint().y, c.expectedAnchor, 1e-9) << c.attackFrame;
    }
}

// Notes more than 50 cents apart glide into each other; a steady neighbour,
// a silent one or none at all do not.
TEST_F(NoteDetectionTest, OnlyTonalNeighboursWithAnotherPitchWantATransition)
{
    Recording r(1.2, 1);
    r.attack(0.3, 5);
    r.attack(0.6, 5);
    r.attack(0.9, 5);
    // The tables change at the attack times counted in frames: 0.3 s is 132.3, 0.6 s is 264.6 and
    // 0.9 s is 396.9.
    r.fill(r.cents, 0, 132, 6000);
    r.fill(r.cents, 132, 265, 6400);
    r.fill(r.cents, 265, r.F + 1, 6430);
    r.fill(r.tonality, 397, r.F + 1, 0);
    // Keeps some level in the last quarter, which makes it unpitched sound and not silence.
    r.fill(r.rms, 397, r.F + 1, 0.3f);
    KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), nullptr);
    ASSERT_EQ(notes->getCount(), 4);
    // Set by hand before the decisions below, so that the case "into noise" does not depend on how
    // detection classified the note.
    noteAt(notes, 3)->setNoteType(QVMelodyNote::noise);
    // The last note has no successor and gets nullptr, which must give no transition.
    for (int i = 0; i < 4; ++i)
        QVDetection_decideIfWantsPitchTransition(noteAt(notes, i), i < 3 ? noteAt(notes, i + 1) : nullptr, false, r.tables());
    EXPECT_TRUE(noteAt(notes, 0)->wantsPitchTransition()) << "6000 to 6400";
    EXPECT_FALSE(noteAt(notes, 1)->wantsPitchTransition()) << "6400 to 6430";
    EXPECT_FALSE(noteAt(notes, 2)->wantsPitchTransition()) << "into noise";
    EXPECT_FALSE(noteAt(notes, 3)->wantsPitchTransition()) << "the last note";

    // Recomputing first takes the tables' pitch, not the one the note had.
    QVMelodyNote* a = spanNote(0, 0.3, 6000);
    QVMelodyNote* b = spanNote(0.3, 0.6, 6000);
    // Both notes hold 6000, so without recomputing they are 0 cents apart. With it, the tables
    // give about 6000 and 6400, and the same pair wants a transition.
    QVDetection_decideIfWantsPitchTransition(a, b, false, r.tables());
    EXPECT_FALSE(a->wantsPitchTransition());
    QVDetection_decideIfWantsPitchTransition(a, b, true, r.tables());
    EXPECT_TRUE(a->wantsPitchTransition());
}

// The best pitch position is the middle of the longest run of frames near
// the pitch centre; the scale note is the closest one unless set by hand.
TEST_F(NoteDetectionTest, TheFinalPitchPositionIsTheMiddleOfTheLongestSteadyRun)
{
    Recording r(1.0, 0);
    // Both runs lie 10 cents from the centre and the rest is 1000 away. The run of 250 frames wins
    // over the earlier one of 80, with its middle at frame 275.
    r.fill(r.cents, 0, r.F + 1, 7000);
    r.fill(r.cents, 20, 100, 6010);
    r.fill(r.cents, 150, 400, 5990);
    QVMelodyNote* note = spanNote(0, 1, 6000);
    QVDetection_findFinalPitchPosition(note, r.tables(), nullptr);
    EXPECT_NEAR(note->bestPitchPosition(), (150 + 400) / 2.0 / 441, 1e-9);
    EXPECT_EQ(note->assignedScaleNote(), TZToneScale::defaultScale()->closestNoteForCent(6000));

    // The second argument marks the note as assigned by hand, which protects it from the next
    // search.
    note->setAssignedScaleNote(64, true, nullptr);
    // Now no frame is near 6000, and the position falls back to the time anchor.
    r.fill(r.cents, 0, r.F + 1, 8000);
    QVDetection_findFinalPitchPosition(note, r.tables(), nullptr);
    EXPECT_EQ(note->assignedScaleNote(), 64) << "kept: assigned by hand";
    EXPECT_DOUBLE_EQ(note->bestPitchPosition(), note->timeAnchorInSourceWave()) << "no frame near the pitch";
}

// A loop chunk that tells its beats gives the tempo in the automatic mode:
// 8 beats in 3 s are 160 BPM. A one-shot chunk leaves the tempo to the
// detection and puts tempo zero at the sound's start.
TEST_F(NoteDetectionTest, ALoopChunkGivesTheTempoAndSignature)
{
    for (bool loop : {true, false}) {
        Recording r(3.0, 1);
        r.parameters->setTempoDefinitionMode(0);
        KTRef<KTSoundFileAcidTimeAndScaleChunk> chunk = KTRef<KTSoundFileAcidTimeAndScaleChunk>::adopt(KTNewObject<KTSoundFileAcidTimeAndScaleChunk>());
        chunk->initWithLoop(loop, 8, 3, 4);
        // The chunk goes into a local copy of the tables, as Recording has no member for it.
        QVDetectionTables tables = r.tables();
        tables.duration = 3.0;
        tables.loopChunk = chunk.get();
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        QVDetection_separateAndEvaluateNotes(tables, track.get());
        if (loop) {
            EXPECT_DOUBLE_EQ(track->getTempoAtTime(1.0), 160);
            EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureNum(), 3);
            EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureDenom(), 4);
            EXPECT_FALSE(r.parameters->shouldSetTempoZeroToSoundZero());
        } else {
            // Only rules out the chunk's 160; the tempo that detection finds instead is left open.
            EXPECT_NE(track->getTempoAtTime(1.0), 160);
            EXPECT_TRUE(r.parameters->shouldSetTempoZeroToSoundZero());
        }
    }
}

// A loop tag may name any signature; the time track it sets is written to the
// file and read back as it was kept.
TEST_F(NoteDetectionTest, ALoopsSignatureIsKeptToWhatTheFileReadsBack)
{
    struct Case {
        int num, denom, storedNum, storedDenom;
    } cases[] = {{1200, 100, 1000, 64}, {7, 128, 7, 64}, {5, 8, 5, 8}};
    // Numerator and denominator are limited separately: 1200/100 becomes 1000/64, 7/128 keeps its
    // 7 and becomes 7/64, and 5/8 passes unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.denom));
        Recording r(3.0, 1);
        r.parameters->setTempoDefinitionMode(0);
        KTRef<KTSoundFileAcidTimeAndScaleChunk> chunk = KTRef<KTSoundFileAcidTimeAndScaleChunk>::adopt(KTNewObject<KTSoundFileAcidTimeAndScaleChunk>());
        chunk->initWithLoop(true, 8, c.num, c.denom);
        QVDetectionTables tables = r.tables();
        tables.duration = 3.0;
        tables.loopChunk = chunk.get();
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        QVDetection_separateAndEvaluateNotes(tables, track.get());
        // Checked before archiving as well, which shows that the limits are applied when the track
        // is set and not first on reading.
        EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureNum(), c.storedNum);
        EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureDenom(), c.storedDenom);

        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTData* data = archiver->getDataForRootObject(track.get());
        ASSERT_NE(data, nullptr);
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        auto* read = KTCast<QVTimeTrack>(unarchiver->getRootObjectForData(data));
        ASSERT_NE(read, nullptr) << "the time track is read back";
        EXPECT_EQ(read->getFirstTimeDefinition()->getSignatureNum(), c.storedNum);
        EXPECT_EQ(read->getFirstTimeDefinition()->getSignatureDenom(), c.storedDenom);
    }
}

// The hook is a plain function pointer without a context argument, so its answer and its call
// count have to live outside the test.
bool notesExtendForTest = false;
int extensionQuestionsForTest = 0;
bool answerExtensionForTest()
{
    ++extensionQuestionsForTest;
    return notesExtendForTest;
}

// Detection asks whether notes reach the file's ends and handles the ends
// only when they do (or when margins are off).
TEST_F(NoteDetectionTest, NotesReachTheFileEndsWhenTheApplicationWantsIt)
{
    for (bool extend : {false, true}) {
        notesExtendForTest = extend;
        extensionQuestionsForTest = 0;
        QVDetection_setNotesExtendToFileLimitsFunction(&answerExtensionForTest);
        Recording r(1.0, 3);
        // The onset is at frame 20, where the envelope rises from 0.01 to 0.5.
        r.fill(r.envelope, 0, 20, 0.01f);
        KTList* notes = QVDetection_separateAndEvaluateNotes(r.tables(), nullptr);
        // The hook stays set between calls. It is removed before the first ASSERT, which could
        // leave the test early and let later tests run with it.
        QVDetection_setNotesExtendToFileLimitsFunction(nullptr);
        // One question for each detection run, whichever answer it gets.
        EXPECT_EQ(extensionQuestionsForTest, 1);
        ASSERT_EQ(notes->getCount(), 1);
        EXPECT_EQ(noteAt(notes, 0)->startInSourceWave(), 0);
        EXPECT_NEAR(noteAt(notes, 0)->timeAnchorInSourceWave(), 20 / 441.0, 1e-9) << "the onset is kept either way";
        EXPECT_DOUBLE_EQ(noteAt(notes, 0)->endInSourceWave(), r.F / 441.0);
    }
}

} // namespace
