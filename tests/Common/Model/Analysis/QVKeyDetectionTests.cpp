#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVKeyDetection.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"

#include <vector>

namespace {

class KeyDetectionTest : public ModelTest {};

// One second per note, full pitch quality.
KTList* notesAt(const std::vector<float>& cents, int silentIndex = -1)
{
    KTList* notes = KTList::createWithObjects(nullptr);
    double t = 0;
    for (size_t i = 0; i < cents.size(); ++i, t += 1) {
        QVMelodyNote* note = KTNewObject<QVMelodyNote>();
        note->initWithValues(t, t, t + 1, cents[i]);
        note->setPitchQuality(1);
        if (int(i) == silentIndex)
            note->setSilence(true);
        notes->addObject(note);
        note->release();
    }
    return notes;
}

TEST_F(KeyDetectionTest, DeviationFromTheEqualTemperedGrid)
{
    struct Case {
        float offset;
        float expected;
    } cases[] = {{0, 0}, {30, 30}, {70, -30}, {-20, -20}};
    for (const Case& c : cases)
        EXPECT_EQ(QVDetection_findKeyPitchDeviation(notesAt({6000 + c.offset, 6400 + c.offset, 6700 + c.offset})), c.expected) << c.offset;
    EXPECT_EQ(QVDetection_findKeyPitchDeviation(notesAt({})), 0);
    // A silent note adds no weight.
    EXPECT_EQ(QVDetection_findKeyPitchDeviation(notesAt({6030, 6030, 6070}, 2)), 30);
}

TEST_F(KeyDetectionTest, KeyAndMinorFromThePitchClasses)
{
    struct Case {
        std::vector<float> cents;
        int silent;
        int key;
    } cases[] = {
        {{6000, 6400, 6700}, -1, 0},             // C E G: keys 0 and 7 tie, 0 is nearer C
        {{6900, 7200, 7600}, -1, 9},             // A C E: key 0 by score, the minor test gives A minor
        {{6700, 7100, 7400, 6600, 6700}, -1, 7}, // G B D F# G
        {{6700, 7100, 7400, 6600, 6700}, 3, 7},  // without the F# (silent) C ties, but C is not heard
        {{}, -1, 0},
    };
    for (const Case& c : cases) {
        TZToneScale* key = QVDetection_findKey(notesAt(c.cents, c.silent), nullptr);
        EXPECT_EQ(key->keyBaseNote(), c.key) << c.cents.size() << " notes, silent " << c.silent;
        EXPECT_EQ(key->notesPerOctave(), 12);
    }
}

TEST_F(KeyDetectionTest, OffsetKeyAndAssignment)
{
    KTList* notes = notesAt({6730, 7130, 7430, 6630, 6730});
    TZToneScale* kept = QVDetection_findPitchOffsetAndKeyAndNoteAssign(notes, nullptr, true, 20);
    EXPECT_EQ(kept->tuningOffset(), 30);
    EXPECT_EQ(kept->keyBaseNote(), 7);
    TZToneScale* standard = QVDetection_findPitchOffsetAndKeyAndNoteAssign(notes, nullptr, false, 20);
    EXPECT_EQ(standard->tuningOffset(), 0);
    EXPECT_EQ(static_cast<QVMelodyNote*>(notes->getObjectAtIndex(3))->assignedScaleNote() % 12, 6);
}

} // namespace
