// The source wave's archive: every class version read with its conversions
// (layouts written here by hand), the checks after decoding and the round
// trip of the current version through the real archivers.
#include "SourceWaveTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <limits>

namespace {

// The analysis that the hand-written layouts carry.
struct Analysis {
    int sampleCount = 44100;
    double sampleRate = 44100;
    int frames = 441; // N
    bool detected = true;
    float period = 100;
    float tonality = 0.5f;
    std::vector<float> periods; // overrides the constant period when set
    int tableLength = -1;       // elements in each table; N + 1 when negative
    float formantUp = 12, formantDown = -7;
    bool validityNegativeAt10 = true;
};

KTData* table(int count, float value)
{
    KTData* data = KTData::createWithSize(int64_t(count) * 4);
    data->setDataEncoding(KTDataEncodingFloat32);
    data->lockAddress();
    float* values = reinterpret_cast<float*>(data->getBytes());
    for (int i = 0; i < count; ++i)
        values[i] = value;
    data->unlockAddress();
    return data;
}

KTData* tableOf(const std::vector<float>& values)
{
    KTData* data = KTData::createWithBytes(values.data(), int64_t(values.size()) * 4);
    data->setDataEncoding(KTDataEncodingFloat32);
    return data;
}

// Writes the fields of class version v in the order that version stored them.
void writeLayout(ScriptedCoder* coder, int v, const Analysis& a, KTFilePath* soundPath)
{
    coder->setVersionForClassname(KTSTR("QVSourceWave"), v);
    const int length = a.tableLength < 0 ? a.frames + 1 : a.tableLength;
    if (v <= 7)
        coder->encodeObject(soundPath);
    coder->encodeInt(a.sampleCount);
    if (v <= 4)
        coder->encodeInt(0);
    if (v >= 2) {
        coder->encodeDouble(a.sampleRate);
        coder->encodeDouble(a.sampleCount / a.sampleRate);
        coder->encodeDouble(441);
    } else {
        coder->encodeFloat(0);
    }
    coder->encodeInt(a.frames);
    coder->encodeBool(a.detected);
    if (v == 10 || v == 11)
        coder->encodeBool(false);
    coder->encodeObject(a.periods.empty() ? table(length, a.period) : tableOf(a.periods));
    coder->encodeObject(table(length, 0.25f));
    coder->encodeObject(table(length, a.tonality));
    if (v <= 21) {
        KTData* validity = table(length, 0.5f);
        if (a.validityNegativeAt10 && length > 10) {
            validity->lockAddress();
            reinterpret_cast<float*>(validity->getBytes())[10] = 0;
            validity->unlockAddress();
        }
        coder->encodeObject(validity);
    }
    if (v <= 18) {
        KTData* voiced = KTData::createWithSize(length);
        voiced->lockAddress();
        for (int i = 0; i < length; ++i)
            voiced->getBytes()[i] = i == 20 ? 0 : 1;
        voiced->unlockAddress();
        coder->encodeObject(voiced);
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
    }
    KTList* notes = KTList::createWithObjects(nullptr);
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->initWithValues(0, 0.05, 0.5, 6000);
    notes->addObject(note);
    note->release();
    coder->encodeObject(notes);
    TZToneScale* scale = KTNewObject<TZToneScale>();
    scale->initForNoteCount(12);
    coder->encodeObject(scale);
    scale->release();
    if (v >= 4)
        coder->encodeObject(KTNewObject<QVTimeTrack>()->autorelease());
    if (v >= 3 && v <= 11)
        coder->encodeBool(false);
    if (v >= 3 && v <= 23) {
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
    }
    if (v >= 9 && v <= 22)
        coder->encodeObject(nullptr);
    if (v >= 7 && v <= 13)
        coder->encodeBool(true);
    if (v >= 12) {
        QVDetectSoundfileParameters* parameters = KTNewObject<QVDetectSoundfileParameters>();
        parameters->initWithDefaultValuesForPercussiveSounds();
        parameters->setTitle(KTSTR("archived"));
        coder->encodeObject(parameters);
        parameters->release();
    }
    if (v >= 13 && v <= 21)
        coder->encodeObject(nullptr);
    if (v >= 16)
        coder->encodeObject(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound());
    if (v >= 18) {
        coder->encodeBool(true);
        coder->encodeBool(true);
    }
    if (v >= 20)
        coder->encodeFloat(a.formantUp);
    if (v >= 21)
        coder->encodeFloat(a.formantDown);
    if (v >= 25)
        coder->encodeBool(true);
    if (v >= 22)
        coder->encodeObject(KTList::createWithObjects(nullptr));
    if (v >= 24) {
        coder->encodeObject(KTList::createWithObjects(nullptr));
        coder->encodeBool(true);
        for (float f : {220.0f, 0.3f, 0.4f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            coder->encodeFloat(f);
        coder->encodeFloat(0.8f);
        coder->encodeFloat(0.2f);
    }
    if (v >= 26) {
        coder->encodeObject(table(length, 0.1f));
        coder->encodeBool(true);
        coder->encodeFloat(0.9f);
        coder->encodeBool(false);
    }
    if (v >= 27)
        coder->encodeInt(4);
}

class SourceWaveArchiveTest : public SourceWaveTest {
protected:
    void SetUp() override
    {
        SourceWaveTest::SetUp();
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
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
        writeLayout(coder.get(), v, a, sound);
        coder->position = 0;
        QVSourceWave::setCurrentMainFilePath(sound);
        KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        wave->initWithCoder(coder.get());
        EXPECT_EQ(coder->position, coder->values.size()) << "version " << v << " left values unread";
        wave->awakeAfterUsingCoder(coder.get());
        QVSourceWave::setCurrentMainFilePath(nullptr);
        if (cancelled)
            *cancelled = coder->cancelReason;
        else
            EXPECT_EQ(coder->cancelReason, "") << "version " << v;
        return wave;
    }

    KTFilePath* sound = nullptr;
};

TEST_F(SourceWaveArchiveTest, EveryVersionReadsItsWholeLayoutAndWakesUp)
{
    for (int v = 1; v <= 27; ++v) {
        KTRef<QVSourceWave> wave = decode(v);
        EXPECT_EQ(wave->getVersion(), v);
        EXPECT_NE(wave->getSoundFile(), nullptr) << v;
        EXPECT_EQ(wave->getParameterDataSize(), 441) << v;
        ASSERT_NE(wave->origCent(), nullptr) << v;
        EXPECT_EQ(wave->getNotes()->getCount(), 1) << v;
        EXPECT_EQ(static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0))->getSourceWave(), wave.get()) << v;
        EXPECT_EQ(wave->fileFormatIsUpToDate(), v > 16) << v;
        EXPECT_EQ(wave->needsToBeSaved(), v <= 5) << v;
        EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave.get()) << v;
        QVSourceWavePool::si()->removeSourceWave(wave.get());
    }
}

TEST_F(SourceWaveArchiveTest, VersionOneAssumesCompactDiscRates)
{
    KTRef<QVSourceWave> wave = decode(1);
    EXPECT_EQ(wave->getSampleRate(), 44100);
    EXPECT_EQ(wave->getParameterValuesPerSecond(), 441);
    EXPECT_DOUBLE_EQ(wave->getDuration(), 1.0);
    // Before version 10 the flag is the negation of has-detected-notes.
    EXPECT_FALSE(wave->definitionNeedsChecking());
}

TEST_F(SourceWaveArchiveTest, OldVersionsGetParametersFromTheirFlags)
{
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
    const float* tonality = wave->getLockedOrigTonality();
    EXPECT_EQ(tonality[0], 0.5f);
    EXPECT_EQ(tonality[10], 0.5f);
    EXPECT_EQ(tonality[20], -0.5f);
    wave->unlockOrigTonality();
    QVSourceWavePool::si()->removeSourceWave(wave.get());

    KTRef<QVSourceWave> v21 = decode(21);
    tonality = v21->getLockedOrigTonality();
    EXPECT_EQ(tonality[10], -0.5f);
    EXPECT_EQ(tonality[20], 0.5f);
    v21->unlockOrigTonality();
}

TEST_F(SourceWaveArchiveTest, OrigCentIsRebuiltAndOldVersionsGetTheirBarycenter)
{
    KTRef<QVSourceWave> old = decode(23);
    const float cents = centForPeri(100, 44100);
    const float* origCent = old->getLockedOrigCent();
    EXPECT_FLOAT_EQ(origCent[0], cents);
    EXPECT_FLOAT_EQ(origCent[441], cents);
    old->unlockOrigCent();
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
    KTRef<ScriptedCoder> in = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    writeLayout(in.get(), 27, Analysis(), sound);
    QVSourceWave::setCurrentMainFilePath(sound);
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initWithCoder(in.get());
    wave->awakeAfterUsingCoder(in.get());
    QVSourceWave::setCurrentMainFilePath(nullptr);
    KTRef<ScriptedCoder> out = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    wave->encodeWithCoder(out.get());
    EXPECT_EQ(out->versions["QVSourceWave"], 27);
    ASSERT_EQ(out->values.size(), in->values.size());
    for (size_t i = 0; i < in->values.size(); ++i)
        EXPECT_EQ(in->values[i].index(), out->values[i].index()) << i;
    EXPECT_EQ(std::get<int32_t>(out->values.back()), 4);
}

TEST_F(SourceWaveArchiveTest, ARoundTripThroughTheArchiversKeepsTheAnalysis)
{
    KTRef<QVSourceWave> wave = decode(27);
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
    EXPECT_EQ(back->origPeriods()->getLength(), 442 * 4);
    const float* cents = back->getLockedOrigCent();
    const float* original = wave->getLockedOrigCent();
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
    QVSourceWave::setCurrentMainFilePath(filePath("gone.wav"));
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initWithCoder(coder.get());
    wave->awakeAfterUsingCoder(coder.get());
    EXPECT_EQ(coder->cancelReason, "Cannot open Sound File");
    LogLines log;
    wave->performAdditionalInitsIfNeeded(nullptr);
    QVSourceWave::setCurrentMainFilePath(nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("Reading Soundfile failed!"), std::string::npos);
    EXPECT_EQ(wave->getSoundFile(), nullptr);
}

TEST_F(SourceWaveArchiveTest, TablesThatDoNotFitOrHoldNoPeriodAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; Analysis analysis; };
    std::vector<Case> cases;
    for (float bad : {0.0f, -5.0f, nan}) {
        Analysis a;
        a.periods.assign(442, 100.0f);
        a.periods[200] = bad;
        cases.push_back({"bad period", a});
    }
    Analysis shortTables;
    shortTables.tableLength = 100;
    cases.push_back({"short tables", shortTables});
    Analysis hugeN;
    hugeN.frames = 1 << 29;
    hugeN.tableLength = 442;
    cases.push_back({"frame count beyond the tables", hugeN});
    for (const Case& c : cases) {
        std::string reason;
        KTRef<QVSourceWave> wave = decode(27, c.analysis, &reason);
        EXPECT_EQ(reason, "The melody definition file (.qvd) is damaged.") << c.what;
        EXPECT_EQ(wave->getSoundFile(), nullptr) << c.what;
        EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), nullptr) << c.what;
    }
}

TEST_F(SourceWaveArchiveTest, AnUndetectedArchiveWakesUpUndetected)
{
    Analysis undetected;
    undetected.detected = false;
    KTRef<QVSourceWave> wave = decode(27, undetected);
    EXPECT_FALSE(wave->hasDetectedNotes());
    EXPECT_NE(wave->getSoundFile(), nullptr);
    EXPECT_EQ(wave->getNotes()->getCount(), 0);
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave.get());
}

} // namespace
