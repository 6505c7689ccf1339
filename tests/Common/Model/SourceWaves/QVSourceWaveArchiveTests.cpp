// The source wave's archive: every class version read with its conversions
// (layouts written here by hand), the checks after decoding and the round
// trip of the current version through the real archivers.
#include "SourceWaveFixtures.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <limits>

namespace {

// The fixture keeps its own reference to the path of take.wav from SetUp to TearDown, so a test
// can hand sound around without retaining it. The release comes before the base class takes down
// what it had set up first.
class SourceWaveArchiveTest : public SourceWaveTest {
protected:
    void SetUp() override
    {
        SourceWaveTest::SetUp();
        // One channel of 44100 samples is one second of sound. The expected sizes follow from it:
        // one analysis frame per 100 samples gives 441 frames, and the tables hold one entry more,
        // 442.
        sound = writeSound("take.wav", 1, 44100);
        sound->retain();
    }
    void TearDown() override
    {
        sound->release();
        SourceWaveTest::TearDown();
    }

    // Decodes version v of the analysis as the pool does: with the sound
    // file named as the file being read.
    KTRef<QVSourceWave> decode(int v, const Analysis& a = Analysis(), std::string* cancelled = nullptr)
    {
        return decodeLayout(v, a, sound, cancelled);
    }

    KTFilePath* sound = nullptr;
};

TEST_F(SourceWaveArchiveTest, EveryVersionReadsItsWholeLayoutAndWakesUp)
{
    // Each version reads the same analysis, so the boundaries can be checked as plain comparisons
    // with v. A new class version has to raise the upper bound here.
    for (int v = 1; v <= 27; ++v) {
        KTRef<QVSourceWave> wave = decode(v);
        EXPECT_EQ(wave->getVersion(), v);
        EXPECT_NE(wave->getSoundFile(), nullptr) << v;
        EXPECT_EQ(wave->getParameterDataSize(), 441) << v;
        ASSERT_NE(wave->origCent(), nullptr) << v;
        EXPECT_EQ(wave->getNotes()->getCount(), 1) << v;
        EXPECT_EQ(static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0))->getSourceWave(), wave.get()) << v;
        // The two flags have different boundaries. Versions 6 to 16 count as out of date in their
        // format and still do not ask to be saved; versions 1 to 5 do both.
        EXPECT_EQ(wave->fileFormatIsUpToDate(), v > 16) << v;
        EXPECT_EQ(wave->needsToBeSaved(), v <= 5) << v;
        EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave.get()) << v;
        // All versions are decoded for the same sound file, and the pool is asked by that file.
        // Removing the wave keeps the lookup of the next round from meeting this one.
        QVSourceWavePool::si()->removeSourceWave(wave.get());
    }
}

TEST_F(SourceWaveArchiveTest, VersionOneAssumesCompactDiscRates)
{
    KTRef<QVSourceWave> wave = decode(1);
    EXPECT_EQ(wave->getSampleRate(), 44100);
    // 44100 samples per second divided by 100 samples per frame gives 441 values per second.
    EXPECT_EQ(wave->getParameterValuesPerSecond(), 441);
    EXPECT_DOUBLE_EQ(wave->getDuration(), 1.0);
    // Before version 10 the flag is the negation of has-detected-notes.
    EXPECT_FALSE(wave->definitionNeedsChecking());
}

TEST_F(SourceWaveArchiveTest, OldVersionsGetParametersFromTheirFlags)
{
    // Versions 11 and 12 stand on either side of the boundary: the stored parameters, recognised
    // by their title "archived", come through from 12 on, while 11 derives its own from the flags.
    // A null title is accepted for 11 and not for 12.
    KTRef<QVSourceWave> v11 = decode(11);
    KTString* title = v11->getDetectSoundfileParameters()->getTitle();
    EXPECT_FALSE(title && title->isEqualToCString("archived"));
    // The pitched flag read false: event-based play, no tonal meaning.
    EXPECT_EQ(v11->getDetectSoundfileParameters()->wantsEventBasedPlayAlgorithm(), 1);
    EXPECT_FALSE(v11->definitionNeedsChecking());
    QVSourceWavePool::si()->removeSourceWave(v11.get());
    KTRef<QVSourceWave> v12 = decode(12);
    ASSERT_NE(v12->getDetectSoundfileParameters()->getTitle(), nullptr);
    EXPECT_TRUE(v12->getDetectSoundfileParameters()->getTitle()->isEqualToCString("archived"));
    QVSourceWavePool::si()->removeSourceWave(v12.get());
    // Up to version 3 the sound counts as pitched whatever was stored.
    KTRef<QVSourceWave> v3 = decode(3);
    EXPECT_EQ(v3->getDetectSoundfileParameters()->wantsEventBasedPlayAlgorithm(), 0);
}

TEST_F(SourceWaveArchiveTest, FormantShiftsSplitAtVersion21)
{
    // The layout carries 12 for upward and -7 for downward shifts. Version 20 knows one value and
    // uses it for both directions, so -7 must not show up before version 21.
    KTRef<QVSourceWave> v20 = decode(20);
    EXPECT_EQ(v20->getDefaultFormantShiftForUpTranspositions(), 12.0f);
    EXPECT_EQ(v20->getDefaultFormantShiftForDownTranspositions(), 12.0f);
    QVSourceWavePool::si()->removeSourceWave(v20.get());
    KTRef<QVSourceWave> v21 = decode(21);
    EXPECT_EQ(v21->getDefaultFormantShiftForUpTranspositions(), 12.0f);
    EXPECT_EQ(v21->getDefaultFormantShiftForDownTranspositions(), -7.0f);
}

TEST_F(SourceWaveArchiveTest, LegacyValidityTablesMarkUnpitchedFrames)
{
    // Version 18 still has the voiced-frame table (frame 20 unvoiced) and the
    // validity table (frame 10 invalid); a voiced frame counts as valid.
    KTRef<QVSourceWave> wave = decode(18);
    // The sign of a tonality entry tells whether the frame is pitched and the magnitude stays as
    // archived, so an unpitched frame turns 0.5 into -0.5. The pointer is used between lock and
    // unlock, and each getLocked call here is paired with an unlock.
    const float* tonality = wave->getLockedOrigTonality();
    EXPECT_EQ(tonality[0], 0.5f);
    EXPECT_EQ(tonality[10], 0.5f);
    EXPECT_EQ(tonality[20], -0.5f);
    wave->unlockOrigTonality();
    QVSourceWavePool::si()->removeSourceWave(wave.get());

    KTRef<QVSourceWave> v21 = decode(21);
    tonality = v21->getLockedOrigTonality();
    // In version 21 the result is the other way round: the validity table decides alone, so frame
    // 10 turns negative and frame 20 keeps its sign.
    EXPECT_EQ(tonality[10], -0.5f);
    EXPECT_EQ(tonality[20], 0.5f);
    v21->unlockOrigTonality();
}

TEST_F(SourceWaveArchiveTest, OrigCentIsRebuiltAndOldVersionsGetTheirBarycenter)
{
    KTRef<QVSourceWave> old = decode(23);
    // A period of 100 samples at 44100 Hz is 441 Hz. The expected cents come from the same
    // conversion the rest of the model uses, not from a literal.
    const float cents = centForPeri(100, 44100);
    const float* origCent = old->getLockedOrigCent();
    EXPECT_FLOAT_EQ(origCent[0], cents);
    // Index 441 is the last of the 442 entries, so this also catches a rebuild that stops one
    // frame early.
    EXPECT_FLOAT_EQ(origCent[441], cents);
    old->unlockOrigCent();
    // Version 23 gets a barycenter computed from its constant pitch, about 441 Hz, and not the
    // archived 220 that version 24 returns below.
    EXPECT_NEAR(old->getPitchBarycenter(), freqForCent(cents), 0.01);
    QVSourceWavePool::si()->removeSourceWave(old.get());
    // From version 24 on the archived barycenter stands.
    KTRef<QVSourceWave> current = decode(24);
    EXPECT_FLOAT_EQ(current->getPitchBarycenter(), 220.0f);
}

TEST_F(SourceWaveArchiveTest, OldVersionsGetTheSharedPlayAlgorithm)
{
    KTRef<QVSourceWave> v15 = decode(15);
    // Version 15's parameters are percussive defaults: event-based play.
    EXPECT_EQ(v15->getPlayAlgorithm()->getActualProcessingAlgorithm(),
        v15->wantsEventBasedPlayAlgorithm() ? 4 : 5);
}

TEST_F(SourceWaveArchiveTest, TheCurrentVersionWritesWhatItRead)
{
    // The reading is spelled out instead of going through decode because the input coder is needed
    // afterwards, to compare what was written with what was read.
    KTRef<ScriptedCoder> in = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    writeLayout(in.get(), 27, Analysis(), sound);
    // The path has to be set before initWithCoder and stay until the wave is awake, since the wave
    // takes its sound file from it. It is state of the class, not of one wave, and is therefore
    // cleared again right after.
    QVSourceWave::setCurrentMainFilePath(sound);
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initWithCoder(in.get());
    wave->awakeAfterUsingCoder(in.get());
    QVSourceWave::setCurrentMainFilePath(nullptr);
    KTRef<ScriptedCoder> out = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    wave->encodeWithCoder(out.get());
    EXPECT_EQ(out->versions["QVSourceWave"], 27);
    ASSERT_EQ(out->values.size(), in->values.size());
    // What is compared per position is the type of the value, not its content, so a field written
    // in the wrong order shows up when its type differs from its neighbour's. The sizes were
    // asserted equal first, which keeps the index valid in both lists.
    for (size_t i = 0; i < in->values.size(); ++i)
        EXPECT_EQ(in->values[i].index(), out->values[i].index()) << i;
    EXPECT_EQ(std::get<int32_t>(out->values.back()), 4);
}

TEST_F(SourceWaveArchiveTest, ARoundTripThroughTheArchiversKeepsTheAnalysis)
{
    KTRef<QVSourceWave> wave = decode(27);
    // The wave leaves the pool before it is archived and read back, so that the lookup further
    // down can find the wave that was read and not this one. The local reference keeps it alive
    // for the comparison.
    QVSourceWavePool::si()->removeSourceWave(wave.get());
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(wave.get());
    ASSERT_NE(data, nullptr);
    QVSourceWave::setCurrentMainFilePath(sound);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    QVSourceWave* back = dynamic_cast<QVSourceWave*>(unarchiver->getRootObjectForData(data));
    QVSourceWave::setCurrentMainFilePath(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getVersion(), 27);
    EXPECT_EQ(back->getSaveIteration(), 4);
    EXPECT_TRUE(back->isPercussive());
    EXPECT_FLOAT_EQ(back->getEnergyRegionProperty(6), 6.0f);
    EXPECT_FLOAT_EQ(back->getReferencePeakRmsLevel(), 0.2f);
    ASSERT_NE(back->origPeriods(), nullptr);
    // The length is in bytes: 442 floats of 4 bytes make 1768.
    EXPECT_EQ(back->origPeriods()->getLength(), 442 * 4);
    const float* cents = back->getLockedOrigCent();
    const float* original = wave->getLockedOrigCent();
    // The cents are compared exactly, without a tolerance, over all 442 entries. Both tables stay
    // locked while the vectors are copied from them.
    EXPECT_EQ(std::vector<float>(cents, cents + 442), std::vector<float>(original, original + 442));
    back->unlockOrigCent();
    wave->unlockOrigCent();
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), back);
    // Waking once more changes nothing.
    back->performAdditionalInitsIfNeeded(nullptr);
    EXPECT_EQ(QVSourceWavePool::si()->getSourceWaves()->getCount(), 1);
}

TEST_F(SourceWaveArchiveTest, ASoundFileOfAnotherLengthIsRefusedWithItsName)
{
    Analysis longer;
    // The archive claims 48000 samples while take.wav holds 44100, which is the mismatch the
    // message reports. The refused wave must not be left in the pool under this file either.
    longer.sampleCount = 48000;
    std::string reason;
    KTRef<QVSourceWave> wave = decode(27, longer, &reason);
    EXPECT_EQ(reason, "The melody definition file (.qvd) does not fit the corresponding sound file take.wav.");
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), nullptr);
}

TEST_F(SourceWaveArchiveTest, AMissingSoundFileFailsTheReadWithoutEndingTheProgram)
{
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    writeLayout(coder.get(), 27, Analysis(), sound);
    // The layout is written with the existing file, but the path set for reading names a file that
    // was never created, so opening it fails during the read.
    QVSourceWave::setCurrentMainFilePath(filePath("gone.wav"));
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initWithCoder(coder.get());
    wave->awakeAfterUsingCoder(coder.get());
    EXPECT_EQ(coder->cancelReason, "Cannot open Sound File");
    LogLines log;
    // Waking the wave again after the cancelled read must come back with a log line and no sound
    // file. The path is cleared after this call, so the second attempt still sees the file that
    // cannot be opened.
    wave->performAdditionalInitsIfNeeded(nullptr);
    QVSourceWave::setCurrentMainFilePath(nullptr);
    // This has to be an assertion that ends the test, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("Reading Soundfile failed!"), std::string::npos);
    EXPECT_EQ(wave->getSoundFile(), nullptr);
}

TEST_F(SourceWaveArchiveTest, TablesThatDoNotFitOrHoldNoPeriodAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; Analysis analysis; };
    std::vector<Case> cases;
    // Zero and a negative value can be caught by one comparison, but NaN makes every ordered
    // comparison false, so a check of the form period <= 0 would let it through.
    for (float bad : {0.0f, -5.0f, nan}) {
        Analysis a;
        a.periods.assign(442, 100.0f);
        a.periods[200] = bad;
        cases.push_back({"bad period", a});
    }
    Analysis shortTables;
    // A table of 100 entries cannot cover the 441 frames of the sound, which need 442.
    shortTables.tableLength = 100;
    cases.push_back({"short tables", shortTables});
    Analysis hugeN;
    // 1 << 29 entries of 4 bytes are 2^31 bytes, one more than a signed 32-bit int can hold. The
    // tables keep their right length of 442, so the frame count alone has to cause the refusal.
    hugeN.frames = 1 << 29;
    hugeN.tableLength = 442;
    cases.push_back({"frame count beyond the tables", hugeN});
    for (const Case& c : cases) {
        std::string reason;
        KTRef<QVSourceWave> wave = decode(27, c.analysis, &reason);
        EXPECT_EQ(reason, "The melody definition file (.qvd) is damaged.") << c.what;
        EXPECT_EQ(wave->getSoundFile(), nullptr) << c.what;
        // A refused wave does not enter the pool, which is also why the loop needs no removal
        // between the cases.
        EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), nullptr) << c.what;
    }
}

TEST_F(SourceWaveArchiveTest, AnUndetectedArchiveIsDetectedWhenItWakesUp)
{
    Analysis undetected;
    undetected.detected = false;
    KTRef<QVSourceWave> wave = decode(27, undetected);
    EXPECT_TRUE(wave->hasDetectedNotes());
    EXPECT_NE(wave->getSoundFile(), nullptr);
    EXPECT_GT(wave->getNotes()->getCount(), 0);
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave.get());
}

TEST_F(SourceWaveArchiveTest, AnUndetectedArchiveStaysUndetectedWhileDetectionIsSuppressed)
{
    Analysis undetected;
    undetected.detected = false;
    // The switch belongs to the class and outlives the wave, so it is turned back right after
    // decoding and before any check. Left on, it would also suppress detection in later tests of
    // the same process.
    QVSourceWave::setDetectionSuppressed(true);
    KTRef<QVSourceWave> wave = decode(27, undetected);
    QVSourceWave::setDetectionSuppressed(false);
    EXPECT_FALSE(wave->hasDetectedNotes());
    EXPECT_NE(wave->getSoundFile(), nullptr);
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave.get());
}

TEST_F(SourceWaveArchiveTest, OldVersionsMoveNoteStartsToZeroCrossingsAndRebuildTheirTimeCurves)
{
    struct Case {
        int version;
        bool rebuilt;
    };
    // Versions 10 and 11 stand on either side of the boundary, and 27 shows that the current
    // version leaves the archived curve alone.
    for (const Case& c : {Case{10, true}, Case{11, false}, Case{27, false}}) {
        KTRef<QVSourceWave> wave = decode(c.version);
        QVMelodyNote* note = KTCast<QVMelodyNote>(wave->getNotes()->getObjectAtIndex(0));
        ASSERT_NE(note, nullptr) << c.version;
        // The note runs from its anchor 0.05 to 0.5: the first handle lies
        // min(0.2, 0.3 x 0.45) after the anchor.
        const double handle = note->getBezierSegment()->startControlPoint().x;
        // With 0.3 x 0.45 = 0.135 below the cap of 0.2, a rebuilt handle lies at 0.05 + 0.135 =
        // 0.185. The other versions just have to show a different value, which proves that no
        // rebuild took place.
        if (c.rebuilt)
            EXPECT_NEAR(handle, 0.05 + 0.135, 1e-6) << c.version;
        else
            EXPECT_GT(std::fabs(handle - 0.185), 1e-6) << c.version;
        EXPECT_DOUBLE_EQ(note->startInSourceWave(), 0.0) << "a start at 0 stays";
        QVSourceWavePool::si()->removeSourceWave(wave.get());
    }
}

} // namespace
