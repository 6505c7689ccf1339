/*
 * Runs the tempo detection on synthetic attack lists whose tempo is known beforehand. The checks
 * climb from the guess by file length, through the choice among candidate lags, to a whole list
 * and finally its effect on a time track.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Analysis/QVTempoDetection.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>

namespace {

class TempoDetectionTest : public ModelTest {};

// Strong attacks every beat from the offset on.
KTList* beats(double bpm, double seconds, double offset = 0.0)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (double t = offset; t < seconds; t += 60 / bpm) {
        QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(t, 2, QVRawNoteSeparation::kLowBandAttack);
        s->loEnergyGain = s->hiEnergyGain = s->energyEffect = s->loEnergyMaximum = 1;
        list->addObject(s);
    }
    return list;
}

TEST_F(TempoDetectionTest, TempoFromTheFileDuration)
{
    // At the expected tempi 2.0 s and 3.0 s both hold 4 beats and 0.75 s holds 1, while 0.6 s at
    // 120 is 1.2 beats.
    const double cases[][2] = {{0.6, 120}, {2.0, 120}, {3.0, 80}, {0.75, 80}};
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ(QVDetection_getTempoFromFileDuration(c[0]), c[1]) << c[0];
}

TEST_F(TempoDetectionTest, RelatedLagsDivideTheBeat)
{
    int divisor = 0;
    // 400 is 2 × 200, so the shorter lag wins despite its lower value and the divisor reports 2.
    const double lags[] = {400, 200}, values[] = {1, 0.8};
    EXPECT_DOUBLE_EQ(QVDetection_chooseBeatLag(lags, values, 2, &divisor), 200);
    EXPECT_EQ(divisor, 2);
    // An unrelated second candidate with more support wins.
    const double lags3[] = {300, 211, 422}, values3[] = {1, 0.9, 0.9};
    // 422 is 2 × 211, so that pair carries 1.8 together against the 1 of 300.
    EXPECT_DOUBLE_EQ(QVDetection_chooseBeatLag(lags3, values3, 3, &divisor), 211);
    EXPECT_EQ(divisor, 1);
}

TEST_F(TempoDetectionTest, BeatsGiveTheirTempoAndLoopsTheirLength)
{
    double tempo = 0, offset = 0;
    ASSERT_TRUE(QVDetection_findTempo(beats(100, 9.3, 0.1), 9.3, &tempo, &offset));
    EXPECT_NEAR(tempo, 100, 1.5);
    // A 4 s loop detected near 120 takes the loop's tempo exactly.
    ASSERT_TRUE(QVDetection_findTempo(beats(119, 4.0), 4.0, &tempo, &offset));
    // 4 s at 120 is exactly 8 beats; 119 gives 7.93, close enough to be pulled there.
    EXPECT_DOUBLE_EQ(tempo, 120.0);
    EXPECT_EQ(offset, 0);
    ASSERT_TRUE(QVDetection_findTempo(beats(140, 4.0), 4.0, &tempo, &offset));
    // 9.33 beats fit no whole count, and the tolerance rules out 135, which would be 9.
    EXPECT_NEAR(tempo, 140, 2);
}

TEST_F(TempoDetectionTest, NothingFoundLeavesTheTimeMap)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    const double before = track->getTempoAtTime(1);
    EXPECT_FALSE(QVDetection_setDetectedTempo(track.get(), KTList::createWithObjects(nullptr), 5));
    EXPECT_FALSE(QVDetection_setDetectedTempo(track.get(), nullptr, 5));
    EXPECT_EQ(track->getTempoAtTime(1), before);
    EXPECT_TRUE(QVDetection_setDetectedTempo(track.get(), beats(100, 9.3, 0.1), 9.3));
    EXPECT_NEAR(track->getTempoAtTime(1), 100, 1.5);
}

} // namespace
