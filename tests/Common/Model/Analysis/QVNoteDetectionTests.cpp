#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVNoteDetection.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <vector>

namespace {

class NoteDetectionTest : public ModelTest {};

QVMelodyNote* noteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }

// Hand-made tables of a recording: loud and pitched everywhere unless changed.
struct Recording {
    int F;
    std::vector<float> periods, cents, tonality, rms;
    std::vector<int> nonSilent;
    KTRef<QVDetectSoundfileParameters> parameters = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    KTList* separations = KTList::createWithObjects(nullptr);

    explicit Recording(double seconds, int mode)
        : F(int(441 * seconds)), periods(size_t(F) + 1, 100), cents(size_t(F) + 1, 6900), tonality(size_t(F) + 1, 0.9f),
          rms(size_t(F) + 1, 0.5f), nonSilent(size_t(F) + 1, 1)
    {
        parameters->initWithDefaultValuesForPitchedSounds();
        parameters->setNoteSeparationMode(mode);
    }
    void silence(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            rms[size_t(i)] = 0;
            nonSilent[size_t(i)] = 0;
            tonality[size_t(i)] = 0;
        }
    }
    void attack(double time, float value)
    {
        QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(time, value, QVRawNoteSeparation::kLowBandAttack | QVRawNoteSeparation::kHighBandAttack);
        s->noteStartTime = time - 0.0025;
        s->loEnergyGain = s->hiEnergyGain = s->energyEffect = s->loEnergyMaximum = 1;
        separations->addObject(s);
    }
    QVDetectionTables tables()
    {
        QVDetectionTables t;
        t.periods = periods.data();
        t.cents = cents.data();
        t.tonality = tonality.data();
        t.rms = rms.data();
        t.nonSilent = nonSilent.data();
        t.lastFrame = F;
        t.duration = F / 441.0;
        t.noteSeparations = separations;
        t.percussiveSeparations = separations;
        t.parameters = parameters.get();
        return t;
    }
};

TEST_F(NoteDetectionTest, NoSeparationGivesOneNoteOverTheFile)
{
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

TEST_F(NoteDetectionTest, AFirstCandidateTooCloseToTheStartMakesNoNote)
{
    for (auto [time, expected] : {std::pair{0.08, 1}, std::pair{0.12, 2}}) {
        Recording r(1.0, 1);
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
    for (int length : {87, 88}) {
        Recording r(1.0, 1);
        r.rms[50] = 2;
        r.silence(200, 200 + length);
        KTList* notes = QVDetection_makeNotesFromSeparations(r.tables());
        if (length == 87) {
            EXPECT_EQ(notes->getCount(), 1);
            continue;
        }
        ASSERT_EQ(notes->getCount(), 3);
        EXPECT_TRUE(noteAt(notes, 1)->isSilence());
        EXPECT_NEAR(noteAt(notes, 1)->startInSourceWave(), 200 / 441.0, 1e-9);
        EXPECT_NEAR(noteAt(notes, 2)->startInSourceWave(), 288 / 441.0, 1e-9);
        EXPECT_FALSE(noteAt(notes, 2)->isSilenceOrNoise());
        EXPECT_NEAR(noteAt(notes, 0)->endInSourceWave(), noteAt(notes, 1)->startInSourceWave(), 1e-12);
    }
}

TEST_F(NoteDetectionTest, EndsOfTheFileAndTimeCurves)
{
    Recording r(2.0, 1);
    r.silence(0, 200);
    r.attack(200 / 441.0 + 0.0025, 5);
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    r.parameters->setTempoDefinitionMode(1);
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
        EXPECT_EQ(n->getBezierSegment()->startPoint().x, n->getBezierSegment()->startPoint().y);
        EXPECT_EQ(n->getBezierSegment()->startPoint().x, n->timeAnchorInSourceWave());
    }
}

} // namespace
