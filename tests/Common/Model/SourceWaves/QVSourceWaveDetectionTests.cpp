/*
 * Writes synthetic sounds to disk, lets the source wave pool analyse them and checks the notes,
 * tables and play algorithm that come out. A first request for a sound runs the detection and
 * stores the result in a .qvd file beside it. Once the wave is removed from the pool, the next
 * request reads that file, and most persistence checks here rest on this cycle. Tests that compare
 * the old wave with the one read back retain the old one before removing it. Other tests change a
 * detected wave afterwards, by mode, by named invocation or with edited notes, and the last one
 * finishes an export without detection.
 */
#include "../Analysis/SyntheticChords.h"
#include "../Analysis/SyntheticPhrases.h"
#include "SourceWaveTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace synthetic_phrases;

// What detection tells the default center about one wave, in order.
class DetectionObserver : public KTObject {
public:
    std::vector<std::string> names;
    std::vector<float> progress;
    // Every notification adds its name, but a progress value is added just for those whose user
    // info holds a number under "progress". The two lists can therefore differ in length and must
    // not be matched by index.
    void handleNotification(KTNotification* n) override
    {
        names.push_back(n->getName()->getCString());
        if (KTDictionary* info = n->getUserInfo())
            if (KTNumber* value = KTCast<KTNumber>(info->getObjectForKey(KTSTR("progress"))))
                progress.push_back(value->getFloatValue());
    }
    // No sending object is given, so the observer is not tied to one wave. It has to be registered
    // before the pool is asked, as the detection is over by the time sourceWaveFromFile returns.
    void observe()
    {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        for (const char* name : {"KTSourceWaveWillStartDetectionNotification", "KTCodingProgressNotification",
                 "KTSourceWaveDidFinishDetectionNotification"})
            center->registerObserver(this, KTString::createWithCString(name), nullptr);
    }
    // Tests that check one request call this right after it, so that nothing later slips into the
    // lists.
    void stop() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }
    int count(const char* name) const { return int(std::count(names.begin(), names.end(), std::string(name))); }
};

KTRef<DetectionObserver> newObserver()
{
    // adopt takes over the reference the new object starts with and adds none, so the object goes
    // away with the returned KTRef.
    return KTRef<DetectionObserver>::adopt(static_cast<DetectionObserver*>((new DetectionObserver)->_initNewObject()));
}

class SourceWaveDetectionTest : public SourceWaveTest {
protected:
    // A phrase of three notes with a gap, one with vibrato.
    KTFilePath* writePhrase(const std::string& name)
    {
        // Each note is given as start, end and pitch in cents, with an optional vibrato depth in
        // cents. The silence from 0.95 to 1.3 is the gap. Several tests rely on these times and on
        // the total of 2.0 seconds.
        const std::vector<float> x = render({{0.1, 0.45, 6000}, {0.5, 0.95, 6400, 25}, {1.3, 1.75, 6700}}, 2.0);
        return writeSound(name, 1, int(x.size()), 44100, [&](int i, int) { return x[size_t(i)]; });
    }

    static std::vector<float> floats(KTData* data)
    {
        // A null table gives an empty vector, so a comparison of sizes or contents fails in the
        // test instead of crashing here.
        if (!data)
            return {};
        data->lockAddress();
        // The length is in bytes, so a table of 3532 bytes gives 883 floats. The copy is made
        // between lock and unlock, and the vector stays valid when the table is replaced later.
        std::vector<float> values(size_t(data->getLength() / 4));
        std::memcpy(values.data(), data->getBytes(), values.size() * 4);
        data->unlockAddress();
        return values;
    }

    static std::vector<char> archive(QVSourceWave* wave)
    {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTData* data = archiver->getDataForRootObject(wave);
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one. So the failure is recorded with EXPECT and the function leaves by hand with an
        // empty vector.
        EXPECT_NE(data, nullptr);
        if (!data)
            return {};
        data->lockAddress();
        std::vector<char> bytes(data->getBytes(), data->getBytes() + data->getLength());
        data->unlockAddress();
        return bytes;
    }
};

TEST_F(SourceWaveDetectionTest, DetectionRunsItsStepsInOrderAndKeepsTheResultBesideTheSoundFile)
{
    KTFilePath* sound = writePhrase("phrase.wav");
    KTRef<DetectionObserver> observer = newObserver();
    observer->observe();
    QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(sound);
    observer->stop();
    ASSERT_NE(wave, nullptr);

    // Start, finish and at least one progress step make three. The assertion also keeps front()
    // and back() from being called on an empty vector.
    ASSERT_GE(observer->names.size(), 3u);
    EXPECT_EQ(observer->names.front(), "KTSourceWaveWillStartDetectionNotification");
    EXPECT_EQ(observer->names.back(), "KTSourceWaveDidFinishDetectionNotification");
    EXPECT_EQ(observer->count("KTSourceWaveWillStartDetectionNotification"), 1);
    EXPECT_EQ(observer->count("KTSourceWaveDidFinishDetectionNotification"), 1);
    // The steps are searched with exact float equality, so the literals here have to be the same
    // float values that the detection posts. Further values between them are allowed.
    for (float step : {0.05f, 0.1f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.9f, 0.92f, 0.95f})
        EXPECT_NE(std::find(observer->progress.begin(), observer->progress.end(), step), observer->progress.end()) << step;
    // Progress may repeat a value but never go back. Counting from 1 lets each value be compared
    // with the one before it and skips the loop when there are fewer than two.
    for (size_t i = 1; i < observer->progress.size(); ++i)
        EXPECT_GE(observer->progress[i], observer->progress[i - 1]);

    EXPECT_TRUE(wave->hasDetectedNotes());
    EXPECT_FALSE(wave->isDetecting());
    EXPECT_EQ(wave->getVersion(), 27);
    // 2.0 seconds at 441 frames per second give 882 frames, and the tables hold one entry more,
    // 883.
    EXPECT_EQ(wave->getParameterDataSize(), 882);
    EXPECT_EQ(floats(wave->origPeriods()).size(), 883u);
    EXPECT_TRUE(wave->isOrigRMSValid());
    EXPECT_GT(wave->getNoteSeparations()->getCount(), 0);
    // The phrase has three sounding notes, but the list also holds silent ones, so the count is a
    // lower bound.
    EXPECT_GE(wave->getNotes()->getCount(), 3);
    // Undetermined parameters were decided for a pitched phrase.
    EXPECT_EQ(wave->getDetectSoundfileParameters()->getNoteSeparationMode(), 0);
    EXPECT_TRUE(wave->notesHaveTonalMeaning());
    // The play algorithm is compared with the shared default for pitched sounds, setting by
    // setting, so the test stays right when those defaults change.
    QVPlayAlgorithmParams* pitched = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    EXPECT_EQ(wave->getPlayAlgorithm()->getFourierSize(), pitched->getFourierSize());
    EXPECT_EQ(wave->getPlayAlgorithm()->getPlaybackMode(), pitched->getPlaybackMode());
    for (int i = 0; i < wave->getNotes()->getCount(); ++i)
        EXPECT_EQ(static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i))->getSourceWave(), wave);
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave);
    // The definition's name is the full name of the sound file with .qvd appended, not a replaced
    // extension.
    EXPECT_TRUE(filePath("phrase.wav.qvd")->isFile());
    EXPECT_FALSE(wave->needsToBeSaved());
    EXPECT_FALSE(wave->isHeldWithoutDefinitionFile());
}

// A phrase played whole has the time handles of the same phrase cut from its
// file: the detection's handle ratios and limits, so that an edit that moves
// a note bends the timing alike in both.
TEST_F(SourceWaveDetectionTest, AWholeFileSegmentHasTheTimeHandlesOfOneCutFromTheFile)
{
    QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(writePhrase("handles.wav"));
    ASSERT_NE(wave, nullptr);
    KTRef<QVWaveSegment> whole = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    // Null for both time stamps takes the whole file. The init method returns the object to use,
    // so the result is compared with the object itself before going on.
    ASSERT_EQ(whole->initFromSourceWave(wave, nullptr, nullptr), whole.get());
    KTRef<KTAudioTimeStamp> from = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<KTAudioTimeStamp> to = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    from->setSongTime(0);
    // The cut runs from 0 to the full duration. Both segments thus cover the same stretch and can
    // differ just in the way they were built.
    to->setSongTime(wave->getDuration());
    KTRef<QVWaveSegment> cut = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    ASSERT_EQ(cut->initFromSourceWave(wave, from.get(), to.get()), cut.get());
    ASSERT_GE(whole->noteCount(), 3);
    // Equal counts are asserted before the loop, because the same index is used in both note
    // lists.
    ASSERT_EQ(cut->noteCount(), whole->noteCount());
    for (int i = 0; i < whole->noteCount(); ++i) {
        QVBezierTimeHandle* a = static_cast<QVMelodyNote*>(whole->getNotes()->getObjectAtIndex(i))->getBezierHandle();
        QVBezierTimeHandle* b = static_cast<QVMelodyNote*>(cut->getNotes()->getObjectAtIndex(i))->getBezierHandle();
        EXPECT_NEAR(a->forwardExtension(), b->forwardExtension(), 1e-9) << i;
        EXPECT_NEAR(a->endBackwardExtension(), b->endBackwardExtension(), 1e-9) << i;
    }
}

TEST_F(SourceWaveDetectionTest, ADetectedWaveReadsBackIdenticallyFromItsDefinitionFile)
{
    KTFilePath* sound = writePhrase("phrase.wav");
    // The reference keeps the detected wave alive after the pool lets go of it. It is needed below
    // for the tables, and it makes the pointer comparison meaningful, since a freed address could
    // be used again for the new wave.
    KTRef<QVSourceWave> detected = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(sound));
    ASSERT_TRUE(detected);
    // Archived before the wave leaves the pool, as the state the wave read back has to reproduce.
    const std::vector<char> before = archive(detected.get());
    QVSourceWavePool::si()->removeSourceWave(detected.get());

    KTRef<DetectionObserver> observer = newObserver();
    observer->observe();
    QVSourceWave* read = QVSourceWavePool::si()->sourceWaveFromFile(sound);
    observer->stop();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, detected.get());
    EXPECT_EQ(observer->count("KTSourceWaveWillStartDetectionNotification"), 0) << "read, not detected again";
    // The archives are compared byte for byte, so this covers whatever the wave encodes, without a
    // list of fields that would have to grow with the class.
    EXPECT_EQ(archive(read), before);
    EXPECT_EQ(floats(read->origCent()), floats(detected->origCent()));
    EXPECT_EQ(read->getNotes()->getCount(), detected->getNotes()->getCount());
}

TEST_F(SourceWaveDetectionTest, AWaveWhoseDefinitionCannotBeWrittenIsKeptInThePool)
{
    KTFilePath* sound = writePhrase("phrase.wav");
    // Something that is not a file stands where the definition would go.
    ASSERT_TRUE(filePath("phrase.wav.qvd")->createDirectory());

    KTRef<DetectionObserver> observer = newObserver();
    observer->observe();
    QVSourceWavePool* pool = QVSourceWavePool::si();
    QVSourceWave* wave = pool->sourceWaveFromFile(sound);
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->hasDetectedNotes());
    // The failed write does not fail the detection. The wave is complete, marked as held without a
    // file, and still asks to be saved.
    EXPECT_TRUE(wave->isHeldWithoutDefinitionFile());
    EXPECT_TRUE(wave->needsToBeSaved());
    EXPECT_FALSE(filePath("phrase.wav.qvd")->isFile());
    EXPECT_EQ(pool->sourceWaveFromFileIfPresentInPool(sound), wave);

    // Nothing uses it, and still it is not dropped nor detected again.
    pool->removeSourceWaveIfUnused(wave);
    bool detectedNotes = false;
    EXPECT_EQ(pool->getDetectionStateForSoundFilePath(nullptr, sound, &detectedNotes, nullptr), 0);
    // The observer is still registered here. A second detection from this call or the next would
    // raise both counts to 2 and show up at the end.
    pool->detectSourceWaveFromFile(sound, nullptr);
    EXPECT_EQ(pool->sourceWaveFromFile(sound), wave);
    observer->stop();
    EXPECT_EQ(observer->count("KTSourceWaveWillStartDetectionNotification"), 1);
    EXPECT_EQ(observer->count("KTSourceWaveDidFinishDetectionNotification"), 1);
}

TEST_F(SourceWaveDetectionTest, AReadOnlyFolderStillGivesADetectedWave)
{
    ASSERT_TRUE(filePath("locked")->createDirectory());
    // The sound has to be written before the folder loses its write permission. What fails later
    // is the definition file, which goes into the same folder.
    KTFilePath* sound = writePhrase("locked/phrase.wav");
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    // chmod does not bind the superuser, who can write in spite of mode 0555. The test therefore
    // asks for the actual access and is skipped when the folder is still writable.
    const bool writable = access(path("locked").c_str(), W_OK) == 0;
    QVSourceWave* wave = writable ? nullptr : QVSourceWavePool::si()->sourceWaveFromFile(sound);
    // The permissions are given back before anything can end the test early. With the folder still
    // locked, its contents could not be deleted afterwards.
    chmod(path("locked").c_str(), 0755);
    if (writable)
        GTEST_SKIP() << "the folder stays writable for this user";
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->isHeldWithoutDefinitionFile());
    QVSourceWavePool::si()->removeSourceWaveIfUnused(wave);
    EXPECT_EQ(QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(sound), wave);
}

// A chord is analysed into the Fourier algorithm, and the choice is the
// analysis's: its definition file keeps it, and a definition written before
// (granular) plays on as it was until the recording is analysed again.
TEST_F(SourceWaveDetectionTest, AChordIsGivenTheFourierAlgorithmAndItsDefinitionKeepsTheChoice)
{
    // The first chord of the shared set is used. Its samples go into the file at 44100 Hz through
    // the callback, which ignores the channel because there is just one.
    const std::vector<float> x = synthetic_chords::render(synthetic_chords::chords().front());
    KTFilePath* sound = writeSound("chord.wav", 1, int(x.size()), 44100, [&](int i, int) { return x[size_t(i)]; });
    QVSourceWavePool* pool = QVSourceWavePool::si();
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(pool->sourceWaveFromFile(sound));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->getPlayAlgorithm()->getActualProcessingAlgorithm(), QVPlayAlgorithmParams::shortTimeFourierAlgorithm);
    EXPECT_TRUE(wave->wantsEventBasedPlayAlgorithm());
    // The chord gets no tonal meaning and event-based play. The three answers have to fit
    // together: the phrase in the first test gets tonal meaning and the pitched default instead.
    EXPECT_FALSE(wave->notesHaveTonalMeaning());
    pool->removeSourceWave(wave.get());
    QVSourceWave* read = pool->sourceWaveFromFile(sound);
    ASSERT_NE(read, nullptr);
    // A different object shows that the pool built a new wave and did not hand out the retained
    // one.
    EXPECT_NE(read, wave.get());
    EXPECT_EQ(read->getPlayAlgorithm()->getActualProcessingAlgorithm(), QVPlayAlgorithmParams::shortTimeFourierAlgorithm);

    // As an analysis from before wrote it.
    read->setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound());
    // This overwrites the definition file with the granular choice. The next request then has to
    // take the algorithm from the file, though the sound itself would lead to the Fourier one.
    ASSERT_TRUE(pool->writeSourceWaveToFile(read));
    // read is a bare pointer that the test does not retain, so it is not used again after the
    // removal.
    pool->removeSourceWave(read);
    QVSourceWave* stored = pool->sourceWaveFromFile(sound);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getPlayAlgorithm()->getActualProcessingAlgorithm(), QVPlayAlgorithmParams::granularAlgorithm);
    // Analysed again: its definition file gone.
    pool->removeSourceWave(stored);
    ASSERT_TRUE(filePath("chord.wav.qvd")->isFile());
    // The file is checked to exist first, so a wrong name cannot pass for a successful removal.
    // With the wave out of the pool as well, there is nothing left to read and the sound is
    // analysed anew.
    ASSERT_EQ(std::remove(path("chord.wav.qvd").c_str()), 0);
    QVSourceWave* analysedAgain = pool->sourceWaveFromFile(sound);
    ASSERT_NE(analysedAgain, nullptr);
    EXPECT_EQ(analysedAgain->getPlayAlgorithm()->getActualProcessingAlgorithm(), QVPlayAlgorithmParams::shortTimeFourierAlgorithm);
}

TEST_F(SourceWaveDetectionTest, AKindOfSoundChosenLaterRedoesTheNotesAndTheirPlayAlgorithm)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(writePhrase("phrase.wav")));
    ASSERT_TRUE(wave);
    struct Case {
        int mode;
        int separationMode;
        bool tonal;
        // A negative attack means that the play algorithm is not checked for this mode;
        // fourierSize is then ignored too.
        float attack;
        int fourierSize;
    };
    // One wave goes through the modes in turn, so each case starts from the result of the one
    // before. The last case matters for that reason: mode 0 has to bring tonal meaning back after
    // two modes without it. The chosen mode and the resulting separation mode are different
    // numbers, as mode 5 leading to 2 shows.
    for (const Case& c : {Case{1, 1, false, 1.0f, 2048}, Case{5, 2, false, 0.5f, 4096}, Case{0, 0, true, -1, -1}}) {
        EXPECT_TRUE(wave->resetDetectionToMode(c.mode)) << c.mode;
        EXPECT_EQ(wave->getDetectSoundfileParameters()->getNoteSeparationMode(), c.separationMode) << c.mode;
        EXPECT_EQ(wave->notesHaveTonalMeaning(), c.tonal) << c.mode;
        EXPECT_GT(wave->getNotes()->getCount(), 0) << c.mode;
        if (c.attack >= 0) {
            EXPECT_FLOAT_EQ(wave->getPlayAlgorithm()->getAttack(), c.attack) << c.mode;
            EXPECT_EQ(wave->getPlayAlgorithm()->getFourierSize(), c.fourierSize) << c.mode;
        }
    }
}

TEST_F(SourceWaveDetectionTest, PitchValuesSetByNameAreCheckedAgainstTheTables)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(writePhrase("phrase.wav")));
    ASSERT_TRUE(wave);
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    // The wave needs an undo manager to record the change, and here it gets one of the test's own,
    // so that undo and redo below concern nothing else.
    wave->setFallBackUndoManager(undo.get());
    const std::vector<float> periods = floats(wave->origPeriods());
    const std::vector<float> three = {50, 60, 70};
    // Calls the method by its name, as a recorded invocation does. The type string has to match
    // the arguments: no result, three objects, two ints. Each data object holds 12 bytes, which is
    // three floats, whatever count says; that is how a count can ask for more than there is.
    auto set = [&](int index, int count) {
        KTData* p = KTData::createWithBytes(three.data(), 12);
        KTData* c = KTData::createWithBytes(three.data(), 12);
        KTData* t = KTData::createWithBytes(three.data(), 12);
        KTMethodInvocation::createWithParameters(wave.get(), "_setPitchDetectionValues", "v@@@ii", p, c, t, index, count)->invoke();
    };
    // Outside the tables, or more values than the data holds: nothing changes.
    for (auto [index, count] : {std::pair{881, 3}, std::pair{-1, 2}, std::pair{10, 4}, std::pair{0, 1 << 30}}) {
        set(index, count);
        // The four cases: 881 + 3 = 884 goes past the 883 entries; -1 starts before the table; a
        // count of 4 exceeds the three values given; and 1 << 30 floats take 2^32 bytes, which
        // wraps to 0 in 32 bits and would slip through a check made after the multiplication.
        EXPECT_EQ(floats(wave->origPeriods()), periods) << index << " " << count;
    }
    set(100, 3);
    // The frame is closed before undo, so that the change stands as a step of its own. The same is
    // done between undo and redo.
    undo->newUndoFrame();
    std::vector<float> expected = periods;
    // Entries 100 to 102 become 50, 60 and 70, and the rest must stay as detected. The whole table
    // is compared, so a write beside the range is noticed.
    std::copy(three.begin(), three.end(), expected.begin() + 100);
    EXPECT_EQ(floats(wave->origPeriods()), expected);
    undo->undo();
    EXPECT_EQ(floats(wave->origPeriods()), periods);
    undo->newUndoFrame();
    undo->redo();
    EXPECT_EQ(floats(wave->origPeriods()), expected);
}

TEST_F(SourceWaveDetectionTest, TheVibratoCurveComesFromThePitchTables)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(writePhrase("phrase.wav")));
    ASSERT_TRUE(wave);
    const std::vector<float> curve = floats(wave->vibratoAmpCurve());
    ASSERT_EQ(curve.size(), 883u);
    // Gives the largest value between two times, with 441 entries per second: 0.6 to 0.85 covers
    // the indices 264 to 373. Both ranges used below lie well inside their notes, away from the
    // edges where the pitch is less steady.
    auto strongest = [&](double from, double to) {
        float m = 0;
        for (int i = int(from * 441); i < int(to * 441); ++i)
            m = std::max(m, curve[size_t(i)]);
        return m;
    };
    // The second note carries a 25-cent vibrato, the first none.
    EXPECT_GT(strongest(0.6, 0.85), strongest(0.2, 0.35));
    EXPECT_GT(strongest(0.6, 0.85), 0.0f);
}

TEST_F(SourceWaveDetectionTest, TheClosestZeroCrossingIsTheNearerOneWithinAPeriod)
{
    // A 441 Hz sine crosses zero every 50 samples.
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(writeSound("sine.wav", 1, 44100)));
    ASSERT_TRUE(wave);
    // A position between two crossings goes to the nearer one: 463 is 13 samples from 450 and 37
    // from 500, so 450 is expected, while 490 goes up to 500. The time 0.00005 is about 2.2
    // samples and goes back to 0. Results may be one sample off.
    struct Case {
        double time;
        int expectedSample;
    };
    for (const Case& c : {Case{0.00005, 0}, Case{463 / 44100.0, 450}, Case{490 / 44100.0, 500}, Case{10010 / 44100.0, 10000}})
        EXPECT_NEAR(wave->getClosestZeroPositionFor(c.time) * 44100, c.expectedSample, 1) << c.time;
}

TEST_F(SourceWaveDetectionTest, SilentNotesWhereAToneDiesAwayStartOnTheirClosestZeroCrossing)
{
    // Two tones that die away and are never cut off: where each turns silent
    // its samples still swing around zero, so a start off the crossing shows.
    std::vector<float> x(size_t(2.4 * 44100), 0.0f);
    // The second tone is added onto what is left of the first. By then 1.05 seconds have passed,
    // 17.5 times the decay constant of 0.06, so the remainder is far too small to disturb it.
    for (auto [start, hz] : {std::pair{0.05, 330.0}, std::pair{1.1, 247.0}})
        for (size_t i = size_t(start * 44100); i < x.size(); ++i) {
            const double t = double(i) / 44100 - start;
            x[i] += float(0.6 * std::exp(-t / 0.06) * std::sin(2 * M_PI * hz * t));
        }
    // Float samples are needed for the tail. In 16 bits a tone of amplitude 0.6 would fall below
    // one step after about 0.6 seconds, and from there on the file would hold plain zeros without
    // crossings.
    KTFilePath* sound = writeSound("dying.wav", 1, int(x.size()), 44100, [&](int i, int) { return x[size_t(i)]; }, KTAudioSampleFormatFloat);
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(sound));
    ASSERT_TRUE(wave);

    // The crossing nearest a sample position, between two samples.
    auto distanceToClosestCrossing = [&](double at) {
        // Stays at 1e9 when no crossing is found in the window, which makes the check of the
        // caller fail.
        double best = 1e9;
        // 60 samples to each side are enough: the 247 Hz tone crosses zero about every 89 samples,
        // so the nearest crossing is at most about 45 away. The bounds keep k and k + 1 inside the
        // sound.
        for (long k = std::max(0L, long(at) - 60); k + 1 < long(x.size()) && k < long(at) + 60; ++k) {
            const float a = x[size_t(k)], b = x[size_t(k + 1)];
            // The same sign on both sides means no crossing. A sample that is exactly zero gives a
            // product of 0 and does count.
            if (a * b > 0)
                continue;
            // The crossing is placed on the straight line between the two samples: 0.3 followed by
            // -0.1 gives k + 0.3 / 0.4 = k + 0.75. Equal values can get here when both are zero,
            // and are handled apart to avoid dividing by 0.
            const double z = a == b ? double(k) : k + double(a) / double(a - b);
            best = std::min(best, std::fabs(z - at));
        }
        return best;
    };
    int silentCopies = 0;
    for (int i = 0; i < wave->getNotes()->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i));
        // A silence at the very start is left out, as it has no note before it and no crossing to
        // be moved to. The access to i - 1 below relies on this.
        if (!note->isSilence() || note->startInSourceWave() <= 0)
            continue;
        ++silentCopies;
        // Half a sample is the tolerance, since the nearest whole sample can be that far from a
        // crossing lying between two samples.
        EXPECT_LE(distanceToClosestCrossing(note->startInSourceWave() * 44100), 0.5) << "silent note " << i << " at " << note->startInSourceWave();
        // The sounding note before it ends where the silence begins.
        QVMelodyNote* before = static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i - 1));
        EXPECT_DOUBLE_EQ(before->endInSourceWave(), note->startInSourceWave());
    }
    // At least one silent note is expected for each of the two tones. Without this a detection
    // that finds no silence would pass with nothing checked.
    EXPECT_GE(silentCopies, 2);
}

TEST_F(SourceWaveDetectionTest, EditedNotesBecomeTheDefinitionAndAreSaved)
{
    KTFilePath* sound = writePhrase("phrase.wav");
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::retain(QVSourceWavePool::si()->sourceWaveFromFile(sound));
    ASSERT_TRUE(wave);
    KTList* notes = KTList::createWithObjects(nullptr);
    // Two notes that meet at 0.7: the first runs from 0 to 0.7, the second from 0.7 to 1.4, each
    // with its anchor 0.05 after the start.
    for (double start : {0.0, 0.7}) {
        QVMelodyNote* note = KTNewObject<QVMelodyNote>();
        note->initWithValues(start, start + 0.05, start + 0.7, 6200);
        notes->addObject(note);
        // Gives back the reference from KTNewObject once the note is in the list, which holds it
        // from then on.
        note->release();
    }
    KTRef<TZToneScale> scale = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
    scale->initForNoteCount(12);
    scale->setKeyBaseNote(2);
    // The false stands for notes without tonal meaning. Detection gives this phrase the opposite,
    // so reading false back proves that the edited definition was stored.
    ASSERT_TRUE(wave->resetDefinitionAndSave(scale.get(), wave->getTimeTrack(), wave->getPlayAlgorithm(), false, notes));
    EXPECT_FALSE(wave->definitionNeedsChecking());
    EXPECT_FALSE(wave->needsToBeSaved());

    // Without the removal the next request would return the edited wave itself, and the file would
    // not be tested.
    QVSourceWavePool::si()->removeSourceWave(wave.get());
    QVSourceWave* read = QVSourceWavePool::si()->sourceWaveFromFile(sound);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getNotes()->getCount(), 2);
    QVMelodyNote* second = static_cast<QVMelodyNote*>(read->getNotes()->getObjectAtIndex(1));
    // The anchor of the second note, 0.7 + 0.05, is kept as a time in the source wave.
    EXPECT_DOUBLE_EQ(second->timeAnchorInSourceWave(), 0.75);
    EXPECT_EQ(read->getToneScale()->keyBaseNote(), 2);
    EXPECT_FALSE(read->notesHaveTonalMeaning());
}

TEST_F(SourceWaveDetectionTest, AnExportWithoutNotesInItsRangeFailsButFillsTheFramesNotRendered)
{
    KTFilePath* rendered = writeSound("export.wav", 1, 44100);
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    struct Case {
        int lastIndex;
        float renderedPeriod;
        float expectedAfter;
    };
    // Nothing rendered: 100 Hz throughout; else the last rendered period goes on.
    for (const Case& c : {Case{-1, 0, 441}, Case{200, 150, 150}}) {
        KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        wave->initForExport(1.0);
        float* periods = reinterpret_cast<float*>(wave->origPeriods()->getBytes());
        float* tonality = reinterpret_cast<float*>(wave->origTonality()->getBytes());
        // Plays the part of the renderer, which fills the frames up to and including lastIndex.
        // With -1 the loop does not run and nothing counts as rendered.
        for (int i = 0; i <= c.lastIndex; ++i) {
            periods[i] = c.renderedPeriod;
            tonality[i] = 0.8f;
        }
        const float barycenter = wave->getPitchBarycenter();
        // The melody has no notes, so both calls return false, once without a file and once with
        // one. The tables are filled all the same, and a second call on filled tables must leave
        // the same result.
        EXPECT_FALSE(wave->finalizeExport(nullptr, melody.get(), 0, 1, 1, 1, c.lastIndex));
        EXPECT_FALSE(wave->finalizeExport(rendered, melody.get(), 0, 1, 1, 1, c.lastIndex));
        const std::vector<float> after = floats(wave->origPeriods());
        const std::vector<float> tonal = floats(wave->origTonality());
        ASSERT_EQ(after.size(), 442u);
        EXPECT_FLOAT_EQ(after[441], c.expectedAfter) << c.lastIndex;
        // The filled frames get a tiny negative tonality: the sign marks them as unpitched, so the
        // continued period is not taken for a detected pitch.
        EXPECT_FLOAT_EQ(tonal[441], -1e-6f) << c.lastIndex;
        // The first frame after the rendered ones, index 0 or 201, is checked along with the last,
        // so the filling has to start right behind lastIndex. With nothing rendered the period is
        // 44100 / 100 = 441 samples.
        EXPECT_FLOAT_EQ(after[size_t(c.lastIndex + 1)], c.expectedAfter) << c.lastIndex;
        // The rendered period of 150 samples is 294 Hz, and the filled frames do not count. Where
        // no frame is pitched there is nothing to average, and the former value has to stay.
        if (c.lastIndex < 0)
            EXPECT_FLOAT_EQ(wave->getPitchBarycenter(), barycenter) << "no pitched frame leaves it";
        else
            EXPECT_NEAR(wave->getPitchBarycenter(), 44100 / 150.0, 0.5);
        // The renderer's locks are balanced: the tables can be replaced.
        wave->makeDataTables();
    }
}

} // namespace
