// The source wave itself: time conversions, tables, sample reads, derived
// values and the registry of wave segments.
#include "SourceWaveTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

namespace {

TEST_F(SourceWaveTest, ANewWaveHasTheDocumentedDefaults)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    EXPECT_EQ(wave->getParameterDataSize(), 0);
    EXPECT_EQ(wave->origPeriods(), nullptr);
    // Asking for a lock on a table that was never made yields null, so callers have to check the
    // pointer before they read.
    EXPECT_EQ(wave->getLockedOrigPeriods(), nullptr);
    EXPECT_TRUE(wave->needsToBeSaved());
    EXPECT_TRUE(wave->fileFormatIsUpToDate());
    EXPECT_EQ(wave->getVersion(), 0);
    EXPECT_FLOAT_EQ(wave->getPitchBarycenter(), 130.8128f);
    EXPECT_FLOAT_EQ(wave->getMaxAmplitude(), 1.0f);
    ASSERT_NE(wave->getPlayAlgorithm(), nullptr);
    EXPECT_EQ(wave->getPlayAlgorithm()->getActualProcessingAlgorithm(), 2);
    EXPECT_FALSE(wave->isStereo());
    EXPECT_EQ(wave->getNotePitchData(), nullptr);
}

TEST_F(SourceWaveTest, TimesAndFrameIndexesConvertWithRoundingAndClamping)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("one.wav", 1, 44100));
    ASSERT_EQ(wave->getParameterDataSize(), 441);
    // The index is the time multiplied by 441, rounded, and kept within 0 to 441. So 0.0011 gives
    // 0.485 and index 0, 0.0012 gives 0.529 and index 1, and 0.5 gives 220.5, which rounds up to
    // 221. Index 441 is valid because the tables have an entry for the end.
    struct { double time; int index; } cases[] = {
        {-0.3, 0}, {0.0, 0}, {0.0011, 0}, {0.0012, 1}, {0.5, 221}, {1.0, 441}, {7.0, 441},
    };
    for (auto c : cases)
        EXPECT_EQ(wave->dataIndexForSourceTime(c.time), c.index) << c.time;
    // The way back is clamped too: index 451 is taken as 441 and gives the end of the sound, not a
    // time beyond it.
    EXPECT_DOUBLE_EQ(wave->sourceTimeForDataIndex(441 + 10), 1.0);
    EXPECT_DOUBLE_EQ(wave->sourceTimeForDataIndex(-3), 0.0);
    EXPECT_DOUBLE_EQ(wave->sourceTimeForDataIndex(441), 1.0);
    EXPECT_NEAR(wave->sourceTimeForDataIndex(100), 100 / 441.0, 1e-12);
}

TEST_F(SourceWaveTest, SampleReadsGoThroughTheRingBuffers)
{
    // The second channel is the first one with its sign turned, so swapped channels would show.
    // Sample 70 is 0.2 on the left and -0.2 on the right.
    auto ramp = [](int i, int c) { return float((i % 100) - 50) / 100.0f * (c == 0 ? 1.0f : -1.0f); };
    KTRef<QVSourceWave> mono = openWave(writeSound("mono.wav", 1, 4410, 44100, ramp));
    // No sample can be 9, so a value that the call failed to write would be noticed.
    float left = 9, right = 9;
    // The tiny addition keeps rounding errors from placing the time just below sample 30, where
    // cutting off the fraction would read sample 29.
    mono->getSampleValuesForPos(30.0 / 44100 + 1e-9, &left, &right);
    EXPECT_NEAR(left, ramp(30, 0), 1e-4);
    EXPECT_EQ(right, 0.0f);
    // The sound lasts 0.1 seconds, so these times lie before its start and after its end. Both
    // outputs must be set to silence there and not left as they were.
    for (double outside : {-0.01, 0.2}) {
        left = right = 9;
        mono->getSampleValuesForPos(outside, &left, &right);
        EXPECT_EQ(left, 0.0f) << outside;
        EXPECT_EQ(right, 0.0f) << outside;
    }

    KTRef<QVSourceWave> stereo = openWave(writeSound("stereo.wav", 2, 4410, 44100, ramp));
    EXPECT_TRUE(stereo->isStereo());
    stereo->getSampleValuesForPos(70.0 / 44100 + 1e-9, &left, &right);
    EXPECT_NEAR(left, ramp(70, 0), 1e-4);
    EXPECT_NEAR(right, ramp(70, 1), 1e-4);
    EXPECT_EQ(stereo->getAudioRingBuffer(), stereo->getLeftAudioRingBuffer());
    EXPECT_EQ(stereo->getLeftAudioRingBuffer()->size, QVSourceWave::kRingBufferFrames);
}

TEST_F(SourceWaveTest, AThreeChannelFileIsNotStereoButFeedsTheRightRing)
{
    auto byChannel = [](int, int c) { return 0.1f * float(c + 1); };
    KTRef<QVSourceWave> wave = openWave(writeSound("three.wav", 3, 1000, 44100, byChannel));
    // Stereo means exactly two channels. The right ring is still filled from the second channel of
    // this file, so isStereo does not tell whether the right value can be other than zero.
    EXPECT_FALSE(wave->isStereo());
    float left = 0, right = 0;
    wave->getSampleValuesForPos(0.01, &left, &right);
    EXPECT_NEAR(left, 0.1f, 1e-4);
    EXPECT_NEAR(right, 0.2f, 1e-4);
}

TEST_F(SourceWaveTest, DerivedValuesFollowTheirRules)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    EXPECT_FLOAT_EQ(wave->getMinAlwaysUsedAttackPeakValue(), 0.7f);
    wave->setDefaultFormantShiftForUpTranspositions(30);
    wave->setDefaultFormantShiftForDownTranspositions(-20);
    EXPECT_EQ(wave->getDefaultFormantShiftForTransposition(0), 0.0f);
    // Only the direction of the transposition selects the value, not its size: 5 gives the full 30
    // and does not scale it. A transposition of 0 gets no shift.
    EXPECT_EQ(wave->getDefaultFormantShiftForTransposition(5), 30.0f);
    EXPECT_EQ(wave->getDefaultFormantShiftForTransposition(-5), -20.0f);
    wave->getDetectSoundfileParameters()->setNotesHaveTonalMeaning(1);
    // Tonal meaning needs detected notes as well as the flag.
    EXPECT_FALSE(wave->notesHaveTonalMeaning());
    wave->setSilenceNoteLimit(0.05f);
    // The limit is relative to a reference level of 0.001, so 0.05 stands for an actual level of
    // 0.00005.
    EXPECT_FLOAT_EQ(wave->getRelativeSilenceNoteLimit(), 0.05f * 0.001f);
    wave->setDefinitionNeedsChecking(false);
    EXPECT_FALSE(wave->definitionNeedsChecking());
}

TEST_F(SourceWaveTest, TablesLockAndOnDemandTablesAreMadeOnce)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("tables.wav", 1, 44100));
    // The envelope does not exist before makeDataTables, and asking for it does not create it.
    EXPECT_EQ(wave->getLockedOrigEnvelope(), nullptr);
    wave->makeDataTables();
    ASSERT_NE(wave->origPeriods(), nullptr);
    // The sound has 441 frames and the table one entry more for its end, at four bytes each: 442 *
    // 4 = 1768.
    EXPECT_EQ(wave->origPeriods()->getLength(), 442 * 4);
    EXPECT_EQ(wave->origPeriods()->getDataEncoding(), KTDataEncodingFloat32);
    float* periods = wave->getLockedOrigPeriods();
    ASSERT_NE(periods, nullptr);
    periods[0] = 100;
    wave->unlockOrigPeriods();

    KTData* test = wave->testData1();
    // The first request makes the table and later ones return the same object, so values written
    // to it are not lost. A new table starts at zero, which the last entry, 441, shows.
    EXPECT_EQ(wave->testData1(), test);
    EXPECT_EQ(wave->getLockedSourceTestData1()[441], 0.0f);
    wave->unlockSourceTestData1();

    // A 441 Hz sine at half scale: the RMS of the middle frames is 0.5 / sqrt 2.
    float* rms = wave->getLockedOrigRMS();
    ASSERT_NE(rms, nullptr);
    // The expected value is 0.5 / 1.4142 = 0.354. Frame 220 lies in the middle of the sound, away
    // from the edges.
    EXPECT_NEAR(rms[220], 0.5f / std::sqrt(2.0f), 0.02f);
    wave->unlockOrigRMS();
    EXPECT_TRUE(wave->isOrigRMSValid());
}

// The wave's own level table, read from the file a ring buffer at a time, is
// the level of what the detection measures: the first channel, mixed with the
// second on a stereo file. Each file is longer than two rings, so that a read
// across a refill shows.
TEST_F(SourceWaveTest, TheOwnLevelTableIsThatOfTheMixTheDetectionMeasures)
{
    // The odd remainder lets the sound end in the middle of a ring, so the last, partly filled one
    // is covered as well.
    const int frames = 2 * QVSourceWave::kRingBufferFrames + 12345;
    auto tone = [](int i, double hz, double level) { return float(level * std::sin(2 * M_PI * hz * i / 44100.0)); };
    // One case pairs what the file contains per channel with the single signal that the detection
    // would measure from it. The second function receives the first, so both always describe the
    // same sound.
    struct Case {
        const char* name;
        int channels;
        std::function<float(int, int)> sample;
        std::function<float(const std::function<float(int, int)>&, int)> measured;
    };
    auto firstChannel = [](const std::function<float(int, int)>& sample, int i) { return sample(i, 0); };
    auto meanOfTwo = [](const std::function<float(int, int)>& sample, int i) { return (sample(i, 0) + sample(i, 1)) * 0.5f; };
    // The level changes within two of the sounds, at samples 50000 and 40000, so frames taken from
    // the wrong place would differ. In the three-channel case the other two channels are louder
    // and would be noticed if they were mixed in.
    const Case cases[] = {
        {"mono", 1, [&](int i, int) { return tone(i, 300, 0.4) * (i > 50000 ? 0.5f : 1.0f); }, firstChannel},
        {"stereo, silent left", 2, [&](int i, int c) { return c == 0 ? 0.0f : tone(i, 441, 0.5); }, meanOfTwo},
        {"stereo", 2, [&](int i, int c) { return c == 0 ? tone(i, 220, 0.3) * (i < 40000 ? 1.0f : 0.1f) : tone(i, 500, 0.2); }, meanOfTwo},
        {"three channels", 3, [&](int i, int c) { return tone(i, 200 + 100 * c, 0.2 + 0.2 * c); }, firstChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file stores floats because the comparison below allows only 0.00001. A step of
        // 16-bit samples is about 0.00003 and could exceed that.
        KTRef<QVSourceWave> wave = openWave(writeSound(std::string(c.name) + ".wav", c.channels, frames, 44100, c.sample, KTAudioSampleFormatFloat));
        const int count = wave->getParameterDataSize() + 1;
        std::vector<float> mix(static_cast<size_t>(frames)), expected(static_cast<size_t>(count));
        for (int i = 0; i < frames; ++i)
            mix[size_t(i)] = c.measured(c.sample, i);
        // The expected table comes from the whole mix in a single call. It has no refills, so a
        // frame that the wave computes wrongly across a ring boundary stands out.
        QVDetection_calcRmsAndDCData(mix.data(), nullptr, nullptr, frames, 44100, expected.data(), nullptr, count, 441, 5, 0);
        const float* rms = wave->getLockedOrigRMS();
        ASSERT_NE(rms, nullptr);
        for (int k = 0; k < count; ++k)
            ASSERT_NEAR(rms[k], expected[size_t(k)], 1e-5f) << "frame " << k;
        wave->unlockOrigRMS();
    }
    // A recording heard only on the right is not taken for silence.
    KTRef<QVSourceWave> right = openWave(writeSound("right.wav", 2, frames, 44100,
        [&](int i, int c) { return c == 0 ? 0.0f : tone(i, 441, 0.5); }, KTAudioSampleFormatFloat));
    // Averaging with the silent left channel halves the tone, so the level is 0.354 / 2 = 0.177.
    // Measuring the left channel alone would give 0.
    EXPECT_NEAR(right->getLockedOrigRMS()[200], 0.5f / std::sqrt(2.0f) / 2, 0.01f);
    right->unlockOrigRMS();
    const int* nonSilent = right->getNonSilentRmsVals();
    EXPECT_NE(nonSilent[200], 0);
}

TEST_F(SourceWaveTest, SilenceLimitChangesRecomputeTheNonSilentFrames)
{
    // The first half of the sound is silent. Frame 50 lies near sample 5000 in that half, and
    // frame 400 near sample 40000 in the tone.
    auto halfSilent = [](int i, int) { return i < 22050 ? 0.0f : float(0.5 * std::sin(i * 0.06)); };
    KTRef<QVSourceWave> wave = openWave(writeSound("half.wav", 1, 44100, 44100, halfSilent));
    wave->setSilenceNoteLimit(0.5f);
    int* first = wave->getNonSilentRmsVals();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[50], 0);
    // The reference level is 0.001: any sound is far above half of it.
    EXPECT_NE(first[400], 0);
    // This puts the limit at 1000000 * 0.001 = 1000, far above any sample, so even the tone counts
    // as silent. The frames have to be asked for again, since the result of the first call belongs
    // to the old limit.
    wave->setSilenceNoteLimit(1e6f);
    int* second = wave->getNonSilentRmsVals();
    EXPECT_EQ(second[400], 0);
}

TEST_F(SourceWaveTest, RawPeriodDataCountsThePeriodsThatFitTheSound)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("periods.wav", 1, 44100));
    wave->makeDataTables();
    // Fresh tables hold no period yet: the walk refuses instead of never ending.
    EXPECT_EQ(wave->getRawPeriodData(), nullptr);
    float* periods = wave->getLockedOrigPeriods();
    // The loop includes index 441, because the table has 442 entries and the walk must not meet an
    // empty period near the end.
    for (int i = 0; i <= 441; ++i)
        periods[i] = 100;
    wave->unlockOrigPeriods();
    KTData* raw = wave->getRawPeriodData();
    ASSERT_NE(raw, nullptr);
    const int count = int(raw->getLength() / 4);
    // The walk starts at 0 and steps by 100 samples: 0, 100 and so on up to 44000. The next
    // position, 44100, is no longer inside the sound, which leaves 441 positions.
    EXPECT_EQ(count, 441);
    raw->lockAddress();
    const float* positions = reinterpret_cast<const float*>(raw->getBytes());
    EXPECT_EQ(positions[0], 0.0f);
    for (int i = 0; i < count; ++i)
        EXPECT_LT(positions[i], 44100.0f);
    EXPECT_NEAR(positions[count - 1], 44000.0f, 1.0f);
    raw->unlockAddress();
}

TEST_F(SourceWaveTest, NotesAreTakenAsCopiesContainedInTheWave)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    KTRef<KTList> notes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    note->initWithValues(0.1, 0.12, 0.5, 6900);
    // The offset is there to be lost: the copy checked below has to start at 0, without the pitch
    // edit made to this note.
    note->setPitchOffset(40);
    notes->addObject(note.get());
    wave->takeNotesFromNotes(notes.get());
    ASSERT_EQ(wave->getNotes()->getCount(), 1);
    QVMelodyNote* copy = static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0));
    EXPECT_NE(copy, note.get());
    // The copy points back to the wave that took it, while the note passed in stays a separate
    // object in the hands of the caller.
    EXPECT_EQ(copy->getSourceWave(), wave.get());
    EXPECT_EQ(copy->pitchOffset(), 0.0f);
    EXPECT_DOUBLE_EQ(copy->endInSourceWave(), 0.5);
    KTData* pitch = wave->getNotePitchData();
    ASSERT_NE(pitch, nullptr);
    pitch->lockAddress();
    // The pitch table holds a frequency and not the cents given to the note, hence the conversion
    // in the comparison.
    EXPECT_NEAR(*reinterpret_cast<float*>(pitch->getBytes()), freqForCent(6900), 0.01);
    pitch->unlockAddress();
    // Taking its own list again keeps the notes.
    wave->takeNotesFromNotes(wave->getNotes());
    // The argument here is the very list that is being replaced. Emptying it before the copies are
    // made would leave no notes.
    EXPECT_EQ(wave->getNotes()->getCount(), 1);
}

// The wave takes a plain function without context, so the manager it should return is kept in a
// global for the length of the test.
KTUndoManager* fixedUndoManager = nullptr;
KTUndoManager* currentUndoManager() { return fixedUndoManager; }

TEST_F(SourceWaveTest, TheUndoManagerIsTheArrangementsElseTheFallback)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    KTRef<KTUndoManager> fallback = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    KTRef<KTUndoManager> arrangement = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    wave->setFallBackUndoManager(fallback.get());
    EXPECT_EQ(wave->getUndoManager(), fallback.get());
    fixedUndoManager = arrangement.get();
    // The function is static to the class and comes before the fallback as soon as it supplies a
    // manager. It must be taken out again before the test ends, since the manager it returns is
    // released with the local references.
    QVSourceWave::setCurrentUndoManagerFunction(&currentUndoManager);
    EXPECT_EQ(wave->getUndoManager(), arrangement.get());
    QVSourceWave::setCurrentUndoManagerFunction(nullptr);
    fixedUndoManager = nullptr;
}

// Stands in for a wave segment: only its identity and retain count matter.
QVWaveSegment* asSegment(KTObject* object) { return reinterpret_cast<QVWaveSegment*>(object); }

// The notification is posted for immediate delivery, because the tests look at the registered
// segments right after this call.
void postUnused(KTObject* segment)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(
        QVSourceWave::waveSegmentDidBecomeUnusedNotificationName(), segment, nullptr, KTPostNow);
}

TEST_F(SourceWaveTest, TheLastSegmentGoingDropsTheWaveFromThePool)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("segments.wav", 1, 4410));
    QVSourceWavePool* sharedPool = QVSourceWavePool::si();
    ASSERT_TRUE(sharedPool->getSourceWaves()->containsObjectIdenticalTo(wave.get()));
    KTRef<KTObject> first = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTRef<KTObject> second = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    wave->addWaveSegment(asSegment(first.get()));
    // Adding the same segment twice registers it once. A single removal is therefore enough for it
    // further down, and adds and removals need not balance.
    wave->addWaveSegment(asSegment(first.get()));
    wave->addWaveSegment(asSegment(second.get()));
    EXPECT_EQ(wave->waveSegments()->getCount(), 2);
    wave->removeWaveSegment(asSegment(first.get()));
    EXPECT_TRUE(sharedPool->getSourceWaves()->containsObjectIdenticalTo(wave.get()));
    // With the last segment gone the wave leaves the pool on its own. It stays alive here only
    // through the reference the test holds.
    wave->removeWaveSegment(asSegment(second.get()));
    EXPECT_FALSE(wave->isUsedByWaveSegments());
    EXPECT_FALSE(sharedPool->getSourceWaves()->containsObjectIdenticalTo(wave.get()));
}

TEST_F(SourceWaveTest, AnUnusedSegmentNotificationRemovesOnlyASegmentHeldByTheListAlone)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("unused.wav", 1, 4410));
    KTRef<KTObject> held = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    wave->addWaveSegment(asSegment(held.get()));
    // The test holds a reference besides that of the list, so the segment is still in use and the
    // notification must not remove it.
    postUnused(held.get());
    EXPECT_EQ(wave->waveSegments()->getCount(), 1) << "someone else still holds the segment";

    KTObject* orphan = KTNewObject<KTObject>();
    wave->addWaveSegment(asSegment(orphan));
    // After this release the list has the only reference. The raw pointer remains valid for the
    // post just because the list still holds the object, and it must not be used afterwards.
    orphan->release();
    postUnused(orphan);
    EXPECT_EQ(wave->waveSegments()->getCount(), 1);
    // The first segment is still registered, so removing the orphan must not take the wave out of
    // the pool.
    EXPECT_TRUE(QVSourceWavePool::si()->getSourceWaves()->containsObjectIdenticalTo(wave.get()));
}

TEST_F(SourceWaveTest, AMissingSoundFileOpensNothing)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    LogLines log;
    EXPECT_EQ(wave->getSoundFileFromPath(filePath("absent.wav")), nullptr);
    // The failed opening returns null and leaves no half-set sound file in the wave.
    EXPECT_EQ(wave->initFromSoundFilePath(nullptr, filePath("absent.wav"), nullptr), nullptr);
    EXPECT_EQ(wave->getSoundFile(), nullptr);
}

TEST_F(SourceWaveTest, ResetKeepsTheSoundFileAndEmptiesTheAnalysis)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("reset.wav", 1, 4410));
    wave->makeDataTables();
    // The list keeps its own reference, and autorelease gives up the one from creation. The entry
    // is there so that the count of 0 after the reset proves something.
    wave->getNoteSeparations()->addObject(KTNewObject<KTObject>()->autorelease());
    wave->resetToInitialState();
    EXPECT_EQ(wave->origPeriods(), nullptr);
    EXPECT_EQ(wave->getNoteSeparations()->getCount(), 0);
    EXPECT_NE(wave->getSoundFile(), nullptr);
    EXPECT_NE(wave->getSoundFilePath(), nullptr);
    // The reset changes what a definition file would contain, so the wave has to count as unsaved
    // afterwards.
    EXPECT_TRUE(wave->needsToBeSaved());
}

} // namespace
