/*
 * Checks that redetection rewrites the period, cent and tonality tables in place over a note's
 * frames, and that saved values are copied back only if they fit. Tables starts with a uniform
 * wrong pitch, so rewritten entries stand out from untouched ones. The frame range that was redone
 * comes back through the last two arguments, with the end exclusive.
 */
#include "../ModelTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/QVPitchRedetection.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <vector>

namespace {

using namespace analysis_signals;

class PitchRedetectionTest : public ModelTest {};

struct Tables {
    int F;
    std::vector<float> periods, cents, tonality;
    std::vector<int> nonSilent;
    // A period of 50 samples at 44100 Hz is 882 Hz; the cents are derived from it so that both
    // tables agree.
    explicit Tables(int frames)
        : F(frames), periods(size_t(frames) + 1, 50), cents(size_t(frames) + 1, centForPeri(50, 44100)), tonality(size_t(frames) + 1, 0.9f),
          nonSilent(size_t(frames) + 1, 1)
    {
    }
};

KTList* oneNote(double start, double end, float cents)
{
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->initWithValues(start, start, end, cents);
    KTList* list = KTList::createWithObjects(note, nullptr);
    // The list keeps the note alive, so the creation reference is given up.
    note->release();
    return list;
}

TEST_F(PitchRedetectionTest, DirectPitchIsWrittenOverTheNote)
{
    Tables t(441);
    int a = -1, b = -1;
    // No samples are passed: with the last flag set, the period follows from the note's pitch
    // alone, 44100 / 440 = 100.227.
    QVDetection_redetectPitchForNotes(oneNote(0.2, 2.0, centForFreq(440)), nullptr, nullptr, 44100, 44100, t.periods.data(), t.cents.data(),
        t.tonality.data(), t.nonSilent.data(), t.F, nullptr, 1, 1.0, false, false, true, &a, &b);
    // The start at 0.2 s is frame 88.2, cut to 88.
    EXPECT_EQ(a, 88);
    EXPECT_EQ(b, t.F + 1); // the note ends after the last frame
    EXPECT_NEAR(t.periods[200], 100.227f, 0.01f);
    EXPECT_FLOAT_EQ(t.cents[200], centForPeri(t.periods[200], 44100));
    EXPECT_FLOAT_EQ(t.tonality[200], 0.5f);
    // Frame 50 lies before the note and keeps its old period.
    EXPECT_FLOAT_EQ(t.periods[50], 50.0f);
    // An empty list must reset the range to 0, 0 rather than leave the previous one.
    QVDetection_redetectPitchForNotes(KTList::createWithObjects(nullptr), nullptr, nullptr, 0, 44100, t.periods.data(), t.cents.data(),
        t.tonality.data(), t.nonSilent.data(), t.F, nullptr, 1, 1.0, false, false, true, &a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

// Tables an octave off are tracked again near the corrected pitch.
TEST_F(PitchRedetectionTest, TrackedAgainNearTheCorrectedPitch)
{
    std::vector<float> x = tone(196, 1.0, 6);
    Tables t(441);
    int a, b;
    // The note is 3 % sharp, about 51 cents, while the tolerance below is 10: the result has to
    // come from the signal and not from the note.
    QVDetection_redetectPitchForNotes(oneNote(0.1, 0.9, centForFreq(196 * 1.03f)), x.data(), nullptr, int(x.size()), 44100, t.periods.data(),
        t.cents.data(), t.tonality.data(), t.nonSilent.data(), t.F, nullptr, 1, 1.0, false, false, false, &a, &b);
    for (int i = 100; i < 380; i += 40)
        EXPECT_NEAR(t.cents[size_t(i)], centForFreq(196), 10) << i;
}

TEST_F(PitchRedetectionTest, SavedValuesAreCopiedOnlyWhenTheyFit)
{
    Tables t(100);
    std::vector<float> values(10, 7.0f);
    KTData* data = KTData::createWithBytes(values.data(), int64_t(values.size() * sizeof(float)));
    // 91 + 10 = 101 fills the tables exactly to their last entry.
    EXPECT_TRUE(QVDetection_setPitchDetectionValues(t.periods.data(), t.cents.data(), t.tonality.data(), 101, data, data, data, 91, 10));
    EXPECT_EQ(t.periods[100], 7.0f);
    struct Case {
        // In order: one entry past the end, a negative start, more values than the data holds, a
        // negative count, and a start outside the tables even with nothing to copy.
        int index, count;
    } refused[] = {{92, 10}, {-1, 5}, {0, 11}, {0, -1}, {200, 0}};
    for (const Case& c : refused)
        EXPECT_FALSE(QVDetection_setPitchDetectionValues(t.periods.data(), t.cents.data(), t.tonality.data(), 101, data, data, data, c.index, c.count))
            << c.index << " " << c.count;
    EXPECT_FALSE(QVDetection_setPitchDetectionValues(t.periods.data(), t.cents.data(), t.tonality.data(), 101, data, nullptr, data, 0, 1));
    // The refused calls that began at entry 0 wrote nothing.
    EXPECT_EQ(t.periods[0], 50.0f);
}

} // namespace
