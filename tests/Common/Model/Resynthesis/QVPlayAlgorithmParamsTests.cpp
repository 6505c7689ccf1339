// Play settings: the algorithm table, the factories, and archives of every
// class version.
#include "ModelTestSupport.h"

#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"

#include <gtest/gtest.h>

namespace {

// Compares play settings against literal expected tables. The settings objects come from three
// sources: setters through paramsWith, the class's own factories, and archives that
// archiveOfVersion scripts value by value. The getters then show whether the numbers arrived, and
// getActualProcessingAlgorithm shows which processing the combination leads to. Both factory tests
// share expectCommonDefaults for the fields their tables do not vary. The archive tests depend on
// order: a scripted archive has to list its values in exactly the order the reader takes them.
class PlayAlgorithmParamsTest : public ModelTest {};

// The object is autoreleased, so a caller uses the pointer within the test and neither releases
// nor keeps it.
QVPlayAlgorithmParams* paramsWith(int playback, int time, int algorithm, int plainTime)
{
    QVPlayAlgorithmParams* params = KTNewObject<QVPlayAlgorithmParams>();
    params->autorelease();
    params->setPlaybackMode(playback);
    params->setTimeMode(time);
    params->setAlgorithm(algorithm);
    params->setTimeModeForPlainPlayback(plainTime);
    return params;
}

TEST_F(PlayAlgorithmParamsTest, ActualAlgorithmFollowsTheFirstMatchingRow)
{
    struct Case { int playback, time, algorithm, plainTime, expected; };
    // With playback mode 2, time mode 1 gives 4 whatever the algorithm, shown with 2 and 7. With
    // the other time modes an algorithm from 1 to 7 gives itself plus 4, so 3 gives 7 and 7 gives
    // 11. Algorithms 0 and 8 lie just outside that range and fall back to 2, as do playback modes
    // 0 and 3.
    const Case cases[] = {
        {1, 2, 2, 2, 3}, {1, 1, 1, 1, 2}, {1, 0, 0, 0, 2}, {2, 1, 2, 0, 4}, {2, 1, 7, 0, 4},
        {2, 2, 1, 0, 5}, {2, 2, 2, 0, 6}, {2, 2, 3, 0, 7}, {2, 2, 7, 0, 11}, {2, 0, 5, 0, 9},
        {2, 2, 0, 0, 2}, {2, 2, 8, 0, 2}, {0, 2, 2, 2, 2}, {3, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        QVPlayAlgorithmParams* params = paramsWith(c.playback, c.time, c.algorithm, c.plainTime);
        EXPECT_EQ(params->getActualProcessingAlgorithm(), c.expected)
            << c.playback << " " << c.time << " " << c.algorithm << " " << c.plainTime;
        // Both questions must be true for result 4 and false for the other results, so they have
        // to change together with the table.
        EXPECT_EQ(params->needsNoteStartPhases(), c.expected == 4);
        EXPECT_EQ(params->isFrequencyDomainBased(), c.expected == 4);
    }
    // These three combinations process as plain playback, as 4 and as 5, and just the last of them
    // lets formants change.
    EXPECT_FALSE(paramsWith(1, 2, 1, 1)->canChangeFormants());
    EXPECT_FALSE(paramsWith(2, 1, 1, 1)->canChangeFormants());
    EXPECT_TRUE(paramsWith(2, 2, 1, 1)->canChangeFormants());
}

TEST_F(PlayAlgorithmParamsTest, AFreshObjectIsUnsetAndPlaysTheSource)
{
    KTRef<QVPlayAlgorithmParams> params = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    EXPECT_EQ(params->getPlaybackMode(), 0);
    EXPECT_EQ(params->getFourierSize(), 0);
    // Minus 100 marks an unset value. Zero could not serve, because the factories use 0 as a real
    // formant correction.
    EXPECT_FLOAT_EQ(params->getFormantCorrection(), -100.0f);
    EXPECT_FLOAT_EQ(params->getAttack(), -100.0f);
    EXPECT_EQ(params->getActualProcessingAlgorithm(), 2);
}

// Holds just the fields on which the factories and the old-algorithm rows agree. Release ramp,
// Fourier size, attack and formant correction stay out because they differ between them: the ramp
// is 0.1 in the factories but 0 in the old rows.
void expectCommonDefaults(QVPlayAlgorithmParams* p)
{
    EXPECT_EQ(p->getPeriodMultiple(), 1);
    EXPECT_FLOAT_EQ(p->getStretchPositionRatio(), 0.5f);
    EXPECT_FLOAT_EQ(p->getStretchScalePow(), 0.0f);
    EXPECT_FLOAT_EQ(p->getOverallDecayFactor(), 0.0f);
    EXPECT_EQ(p->getWantsPososcStretch(), 2);
    EXPECT_FLOAT_EQ(p->getFormantResolution(), 0.5f);
    EXPECT_EQ(p->getPlayAlgorithmState(), 0);
}

TEST_F(PlayAlgorithmParamsTest, FactoriesGiveTheirTables)
{
    struct Case {
        QVPlayAlgorithmParams* params;
        int playback, time, plainTime, algorithm;
        float correction, ramp;
        int fourier;
        float attack;
        int actual;
    };
    // All three objects exist before the loop starts, so factories that handed out one shared
    // object would fail here. The last column follows from the modes: 2, 2 with algorithm 1 gives
    // 5, and 2, 1 gives 4. The initialisers are positional and must keep the order of the members
    // in Case.
    const Case cases[] = {
        {QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound(), 1, 1, 1, 1, 0.0f, 0.1f, 2048, 1.0f, 2},
        {QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound(), 2, 2, 1, 1, 1.0f, 0.1f, 4096, 0.5f, 5},
        {QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound(), 2, 1, 1, 1, 1.0f, 0.1f, 2048, 1.0f, 4},
    };
    for (const Case& c : cases) {
        expectCommonDefaults(c.params);
        EXPECT_EQ(c.params->getPlaybackMode(), c.playback);
        EXPECT_EQ(c.params->getTimeMode(), c.time);
        EXPECT_EQ(c.params->getTimeModeForPlainPlayback(), c.plainTime);
        EXPECT_EQ(c.params->getAlgorithm(), c.algorithm);
        EXPECT_FLOAT_EQ(c.params->getFormantCorrection(), c.correction);
        EXPECT_FLOAT_EQ(c.params->getReleaseRampTime(), c.ramp);
        EXPECT_EQ(c.params->getFourierSize(), c.fourier);
        EXPECT_FLOAT_EQ(c.params->getAttack(), c.attack);
        EXPECT_EQ(c.params->getActualProcessingAlgorithm(), c.actual);
    }
}

TEST_F(PlayAlgorithmParamsTest, OldAlgorithmNumbersMapToTheirRows)
{
    struct Case { int number, playback, time, algorithm; float correction; };
    // Numbers 3, 4 and 13 share one row, and 2 differs from it only in having no formant
    // correction. 5 and -1 both end at algorithm 1 with full correction, so a negative number
    // still yields a complete object.
    const Case cases[] = {
        {0, 1, 2, 1, 0.0f}, {1, 2, 1, 1, 0.0f}, {2, 2, 2, 2, 0.0f}, {3, 2, 2, 2, 1.0f},
        {4, 2, 2, 2, 1.0f}, {13, 2, 2, 2, 1.0f}, {5, 2, 2, 1, 1.0f}, {-1, 2, 2, 1, 1.0f},
    };
    for (const Case& c : cases) {
        QVPlayAlgorithmParams* p = QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(c.number);
        expectCommonDefaults(p);
        EXPECT_EQ(p->getPlaybackMode(), c.playback) << c.number;
        EXPECT_EQ(p->getTimeMode(), c.time) << c.number;
        // Old numbers use one time mode for both fields, unlike the pitched factory, which pairs
        // time mode 2 with plain time mode 1.
        EXPECT_EQ(p->getTimeModeForPlainPlayback(), c.time) << c.number;
        EXPECT_EQ(p->getAlgorithm(), c.algorithm) << c.number;
        EXPECT_FLOAT_EQ(p->getFormantCorrection(), c.correction) << c.number;
        EXPECT_FLOAT_EQ(p->getReleaseRampTime(), 0.0f);
        EXPECT_EQ(p->getFourierSize(), 2048);
        EXPECT_FLOAT_EQ(p->getAttack(), 1.0f);
    }
}

TEST_F(PlayAlgorithmParamsTest, CopyTakesEveryField)
{
    QVPlayAlgorithmParams* p = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    // State 9 and power 0.25 differ from the factory's zeros, so a copy that merely rebuilt the
    // factory table would fail. Fourier size 4096 and attack 0.5 come from the factory and differ
    // from a fresh object's 0 and -100.
    p->setPlayAlgorithmState(9);
    p->setStretchScalePow(0.25f);
    QVPlayAlgorithmParams* c = p->copyParams();
    EXPECT_NE(c, p);
    EXPECT_EQ(c->getPlayAlgorithmState(), 9);
    EXPECT_FLOAT_EQ(c->getStretchScalePow(), 0.25f);
    EXPECT_EQ(c->getFourierSize(), 4096);
    EXPECT_FLOAT_EQ(c->getAttack(), 0.5f);
}

TEST_F(PlayAlgorithmParamsTest, TheCurrentArchiveReadsBack)
{
    QVPlayAlgorithmParams* p = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    // The values set here differ from the factory's, so a field the archive lost would not read
    // back right by chance. Fourier size and attack stay as they are, since 4096 and 0.5 already
    // differ from the 2048 and 1.0 that old archives fall back to.
    p->setAlgorithm(2);
    p->setPlayAlgorithmState(3);
    p->setPeriodMultiple(2);
    p->setOverallDecayFactor(0.3f);
    p->setReleaseRampTime(0.2f);
    p->setFormantResolution(0.7f);
    QVPlayAlgorithmParams* back = archiveRoundTrip(p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getPlaybackMode(), 2);
    EXPECT_EQ(back->getAlgorithm(), 2);
    EXPECT_EQ(back->getPlayAlgorithmState(), 3);
    EXPECT_EQ(back->getPeriodMultiple(), 2);
    EXPECT_FLOAT_EQ(back->getOverallDecayFactor(), 0.3f);
    EXPECT_FLOAT_EQ(back->getReleaseRampTime(), 0.2f);
    EXPECT_EQ(back->getFourierSize(), 4096);
    EXPECT_FLOAT_EQ(back->getAttack(), 0.5f);
    EXPECT_FLOAT_EQ(back->getFormantResolution(), 0.7f);
}

// Writes what an archive of class version v holds, with recognisable values.
KTRef<ScriptedCoder> archiveOfVersion(int v, int formantInt = 1)
{
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    // The reader asks for the version by class name, and the answer decides how many values it
    // takes and of which type.
    coder->versions["QVPlayAlgorithmParams"] = v;
    auto& values = coder->values;
    // Playback mode and time mode come first in every version.
    values.emplace_back(int32_t(2));
    values.emplace_back(int32_t(2));
    // Version 0 stores the formant setting as an integer and later versions store a float, so the
    // type changes at the same position.
    if (v == 0)
        values.emplace_back(int32_t(formantInt));
    else
        values.emplace_back(0.75f);
    values.emplace_back(int32_t(2));   // algorithm
    values.emplace_back(int32_t(4));   // state
    // This float sits in the middle of the archive. A reader that did not consume it up to version
    // 5 would shift every later value by one place. The 9.0 matches no expected field, so it would
    // show up if it landed in one.
    if (v <= 5)
        values.emplace_back(9.0f);     // dropped
    if (v >= 1)
        values.emplace_back(int32_t(1)); // plain time mode
    if (v >= 2)
        values.emplace_back(int32_t(3)); // period multiple
    // In order: stretch position ratio, scale power, overall decay, release ramp and the pososc
    // setting. Version 4 adds nothing to version 3.
    if (v >= 3) {
        values.emplace_back(0.25f);
        values.emplace_back(0.5f);
        values.emplace_back(0.125f);
        values.emplace_back(0.05f);
        values.emplace_back(int32_t(1));
    }
    // Fourier size and attack. Versions 5 and 7 both hold 15 values, because 7 gains the formant
    // resolution but no longer has the dropped float.
    if (v >= 5) {
        values.emplace_back(int32_t(512));
        values.emplace_back(0.3f);
    }
    if (v >= 7)
        values.emplace_back(0.9f);
    return coder;
}

TEST_F(PlayAlgorithmParamsTest, EveryArchiveVersionReadsItsValuesAndDefaults)
{
    struct Expected { int plainTime, period; float ratio, pow, decay, ramp; int pososc, fourier; float attack, resolution; };
    // What the reader must supply for fields an archive lacks. These are not a fresh object's
    // values: Fourier size becomes 2048 instead of 0, and attack 1.0 instead of -100.
    const Expected defaults = {0, 1, 0.5f, 0.0f, 0.0f, 0.0f, 2, 2048, 1.0f, 0.5f};
    for (int v = 0; v <= 7; ++v) {
        KTRef<ScriptedCoder> coder = archiveOfVersion(v);
        KTRef<QVPlayAlgorithmParams> p = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
        p->initWithCoder(coder.get());
        // Each scripted value must have been consumed, which catches a version check that is off
        // by one even when the fields happen to look right.
        EXPECT_EQ(coder->position, coder->values.size()) << "version " << v;
        Expected e = defaults;
        // Version 0 has no plain time mode, so the field takes the ordinary time mode, 2 here.
        // From version 1 on the stored 1 is used.
        e.plainTime = v == 0 ? 2 : 1;
        if (v >= 2)
            e.period = 3;
        // The assignment replaces the whole struct, so the plain time mode and period worked out
        // above are passed through it. The values must keep the member order of Expected.
        if (v >= 3)
            e = {e.plainTime, e.period, 0.25f, 0.5f, 0.125f, 0.05f, 1, 2048, 1.0f, 0.5f};
        if (v >= 5) {
            e.fourier = 512;
            e.attack = 0.3f;
        }
        if (v >= 7)
            e.resolution = 0.9f;
        EXPECT_EQ(p->getPlaybackMode(), 2);
        EXPECT_FLOAT_EQ(p->getFormantCorrection(), v == 0 ? 0.0f : 0.75f) << v;
        EXPECT_EQ(p->getAlgorithm(), 2);
        EXPECT_EQ(p->getPlayAlgorithmState(), 4);
        EXPECT_EQ(p->getTimeModeForPlainPlayback(), e.plainTime) << v;
        EXPECT_EQ(p->getPeriodMultiple(), e.period) << v;
        EXPECT_FLOAT_EQ(p->getStretchPositionRatio(), e.ratio) << v;
        EXPECT_FLOAT_EQ(p->getStretchScalePow(), e.pow) << v;
        EXPECT_FLOAT_EQ(p->getOverallDecayFactor(), e.decay) << v;
        EXPECT_FLOAT_EQ(p->getReleaseRampTime(), e.ramp) << v;
        EXPECT_EQ(p->getWantsPososcStretch(), e.pososc) << v;
        EXPECT_EQ(p->getFourierSize(), e.fourier) << v;
        EXPECT_FLOAT_EQ(p->getAttack(), e.attack) << v;
        EXPECT_FLOAT_EQ(p->getFormantResolution(), e.resolution) << v;
    }
}

TEST_F(PlayAlgorithmParamsTest, VersionZeroFormantIntOfOneMeansNoCorrection)
{
    // The old integer works the opposite way round from the float: 1 becomes correction 0.0, while
    // 0 and 2 become 1.0.
    for (int formantInt : {1, 0, 2}) {
        KTRef<ScriptedCoder> coder = archiveOfVersion(0, formantInt);
        KTRef<QVPlayAlgorithmParams> p = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
        p->initWithCoder(coder.get());
        EXPECT_FLOAT_EQ(p->getFormantCorrection(), formantInt == 1 ? 0.0f : 1.0f);
    }
}

} // namespace
