// The play struct: table locking, ring sizes and the window of source audio
// it prepares, the play window, the cycle range, the work buffers, and the
// hand-over to the audio thread that takes nothing back before the cycle ends.
#include "KTAudio/SoundFiles/KTSoundFileTestSupport.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTData.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Drives a play struct through preparing, swapping tables and finishing, against a temporary sound
// file whose samples follow a known signal. setUpSegment gives the struct a client of that file, a
// place in song time and a time table. Preparing then locks the tables and, where the mode needs
// sound, fills the rings, which expectRingHoldsFileSamples compares with the signal. Finishing
// undoes both and has to wait for a running audio cycle, which HoldingProcessor keeps open on a
// second thread. The fixture installs a main loop before the struct is made and removes it after
// the struct is gone.
KTData* tableOf(int bytes)
{
    KTData* data = KTData::createWithSize(bytes);
    return data;
}

// Each test starts with an empty play struct. File, client and time table exist only after
// setUpSegment, so tests that need no sound can skip it.
class PlaySegStructTest : public SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        KTMainLoop::setMainLoop(&loop);
        play = KTRef<QVPlaySegStruct>::adopt(KTNewObject<QVPlaySegStruct>());
    }
    void TearDown() override
    {
        if (play) {
            // Finishing comes before the client is taken away, because a struct left prepared by a
            // test still holds rings and locked tables.
            play->_finishPlayState(true);
            // The client goes back to the file that created it, so this must happen while both the
            // file and the struct are alive.
            if (file && play->getSoundFileClient())
                file->deleteSoundFileClient(play->takeSoundFileClient());
        }
        play = KTRef<QVPlaySegStruct>();
        file = KTRef<KTSoundFile>();
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    // A mono file of the test signal, and a segment of it with a linear time
    // table of frames frames.
    void setUpSegment(int fileFrames, int offset, int count, int frames = 100)
    {
        writeTestFile("source.wav", KTSoundFileFormatWAVE, 1, KTAudioSampleFormatFloatLE, fileFrames);
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("source.wav")));
        ASSERT_TRUE(file);
        KTSoundFileClient* client = file->createSoundFileClient();
        play->setSoundFileClient(client);
        // Gives up the reference from createSoundFileClient. From here on the client is reached
        // through the play struct.
        client->release();
        play->sourceSampleOffset = offset;
        play->sourceSampleCount = count;
        play->sourceSampleRate = 44100;
        play->frameCount = frames;
        const double duration = count / 44100.0;
        // Frames per second of song time: 100 frames over 22050 samples, which last 0.5 s, give a
        // rate of 200.
        play->tableRate = frames / duration;
        // Segments begin at song time 10, so tests can choose times well before the start, such as
        // 2, and well after the end, such as 100.
        play->timeStart = play->limitStart = 10.0;
        play->timeEnd = play->limitEnd = 10.0 + duration;
        // One more entry than there are frames, eight bytes each, so that the end point has a
        // value too. The table runs from 0 at entry 0 to exactly 1 at entry frames.
        timeTable = tableOf(8 * (frames + 1));
        double* t = reinterpret_cast<double*>(timeTable->getBytes());
        for (int k = 0; k <= frames; ++k)
            t[k] = double(k) / frames;
        play->setTimeTable(timeTable);
        // Mode 2 makes the struct load sound. Tests that want no rings set mode 0 afterwards.
        play->mode.store(2);
    }

    // Compares the half-open range from first to end, which must not be longer than the ring, as
    // older samples would have been overwritten. Checking every 97th sample keeps a full ring of
    // 32768 down to 338 comparisons.
    void expectRingHoldsFileSamples(int64_t first, int64_t end)
    {
        const KTAudioRingBuffer* ring = play->ringBuffers->rings[0];
        ASSERT_NE(ring, nullptr);
        // A sample's slot is its file position masked to the ring size, with no separate start
        // offset. File position 50000 lies in slot 17232 of a ring of 32768.
        for (int64_t k = first; k < end; k += 97)
            ASSERT_FLOAT_EQ(ring->samples[k & ring->mask], testSignal(k, 0)) << k;
    }

    KTHeadlessMainLoop loop;
    KTRef<QVPlaySegStruct> play;
    KTRef<KTSoundFile> file;
    // A plain pointer that holds no reference of its own. setUpSegment sets it.
    KTData* timeTable = nullptr;
};

TEST_F(PlaySegStructTest, RingsHoldAPowerOfTwoAbove1Point2SecondsOrTheWholeSegment)
{
    // 1.2 s at 44100 Hz is 52920 samples, so 65536 is the upper size. 22050 samples fit in 32768,
    // while 441000 are held to 65536. The power lies strictly above the count, so 1 gives 2, and a
    // count of 0 gets the time-based size.
    EXPECT_EQ(QVPlaySegStruct::ringBufferSizeFor(22050, 44100), 32768);
    EXPECT_EQ(QVPlaySegStruct::ringBufferSizeFor(441000, 44100), 65536);
    EXPECT_EQ(QVPlaySegStruct::ringBufferSizeFor(1, 44100), 2);
    EXPECT_EQ(QVPlaySegStruct::ringBufferSizeFor(0, 44100), 65536);
}

TEST_F(PlaySegStructTest, LockingAnswersWhetherEveryTableIsThereAndAdvancesTheSourceTables)
{
    KTData* periods = tableOf(4 * 50);
    // Marks element 7. With a source offset of 7 the locked pointer is moved forward, so the mark
    // must appear at index 0.
    reinterpret_cast<float*>(periods->getBytes())[7] = 123.0f;
    play->setParameterDataOffsetToSourceWave(7);
    play->setOrigPeriods(periods);
    // False reports that tables are missing, yet the struct counts as locked and the tables it has
    // are usable. An unlock is therefore needed after either answer.
    EXPECT_FALSE(play->lockPlaySegmentTables());
    EXPECT_TRUE(play->areTablesLocked());
    EXPECT_FLOAT_EQ(play->origPeriods[0], 123.0f);
    EXPECT_EQ(play->timeTable, nullptr);
    // A repeated call returns true without looking for the tables, which are still missing here.
    EXPECT_TRUE(play->lockPlaySegmentTables()) << "already locked";
    play->unlockPlaySegmentTables();
    EXPECT_EQ(play->origPeriods, nullptr);

    // Fills in the remaining tables through their setters. The periods table is not set again:
    // unlocking cleared only its pointer, so the data still counts and the next lock finds the set
    // complete.
    for (auto set : {&QVPlaySegStruct::setEventData, &QVPlaySegStruct::setAllNotesPhaseContinueModes,
             &QVPlaySegStruct::setTimeTable, &QVPlaySegStruct::setOutFrequency, &QVPlaySegStruct::setOutEnvelope,
             &QVPlaySegStruct::setOutFormantsFof, &QVPlaySegStruct::setOutFormantsOsf, &QVPlaySegStruct::setOrigEnvelope,
             &QVPlaySegStruct::setOrigTonality})
        (play.get()->*set)(tableOf(64));
    EXPECT_TRUE(play->lockPlaySegmentTables());
    play->unlockPlaySegmentTables();
}

TEST_F(PlaySegStructTest, AClickSegmentIsPreparedWithoutRings)
{
    setUpSegment(1000, 0, 500);
    play->mode.store(0);
    EXPECT_FALSE(play->needsSoundData());
    // A mode without sound still ends up prepared, so prepared alone does not promise that a ring
    // exists.
    play->_prepareForPlay(10.0);
    EXPECT_TRUE(play->prepared.load());
    EXPECT_EQ(play->ringBufferCount, 0);
    EXPECT_EQ(play->ringBuffers->rings[0], nullptr);
    EXPECT_EQ(play->currentAlgorithm, 0);
}

TEST_F(PlaySegStructTest, PreparingBeforeTheStartCentresTheRingOnTheFirstSample)
{
    setUpSegment(120000, 50000, 22050);
    // Time 2.0 lies before the segment start at 10, so the window centres on the first segment
    // sample. Half of 32768 on each side gives file positions 33616 to 66384, which includes audio
    // from before the segment.
    play->_prepareForPlay(2.0);
    ASSERT_TRUE(play->prepared.load());
    EXPECT_EQ(play->ringBufferCount, 1);
    ASSERT_EQ(play->ringBuffers->rings[0]->size, 32768);
    EXPECT_NE(play->timeTable, nullptr) << "tables are locked";
    expectRingHoldsFileSamples(50000 - 16384, 50000 + 16384);
}

TEST_F(PlaySegStructTest, PreparingAfterTheEndEndsTheWindowAtTheLastSample)
{
    setUpSegment(120000, 50000, 22050);
    play->_prepareForPlay(100.0);
    // The segment ends at 72050, so the window covers 39282 to 72050 and reads nothing past the
    // last sample.
    expectRingHoldsFileSamples(50000 + 22050 - 32768, 50000 + 22050);
}

TEST_F(PlaySegStructTest, AWindowLongerThanTheFileBeforeTheSegmentEndStartsAtTheFileStart)
{
    // The end-aligned window would begin 9718 samples before the file.
    setUpSegment(40000, 1000, 22050);
    play->_prepareForPlay(100.0);
    // The window is moved to the file start and keeps its full length, so the ring is still
    // completely filled.
    expectRingHoldsFileSamples(0, 32768);
}

TEST_F(PlaySegStructTest, ThePlayWindowPreparesAndFinishes)
{
    setUpSegment(120000, 50000, 22050);
    // With the start at 10, a preload of 2 s opens the play window at 8. Time 7.0 is too early and
    // 8.5 is inside.
    QVPlaySegStruct::setPreloadDuration(2.0);
    KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    stamp->setSongTime(7.0);
    play->updatePrepareForPlay(stamp.get());
    EXPECT_FALSE(play->prepared.load()) << "3 s before the start, beyond the preload";
    stamp->setSongTime(8.5);
    play->updatePrepareForPlay(stamp.get());
    EXPECT_TRUE(play->prepared.load());
    EXPECT_EQ(play->ringBufferCount, 1);

    stamp->reset();
    play->updatePrepareForPlay(stamp.get());
    EXPECT_FALSE(play->prepared.load()) << "no valid song time finishes it";
    EXPECT_EQ(play->ringBufferCount, 0);
    EXPECT_FALSE(play->areTablesLocked());
    // A null time stamp is accepted and leaves the struct unprepared.
    play->updatePrepareForPlay(nullptr);
    EXPECT_FALSE(play->prepared.load());
}

TEST_F(PlaySegStructTest, TheCycleKeepsItsSourceRangeCachedWithMargins)
{
    setUpSegment(120000, 50000, 44100, 441);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTRef<KTAudioTimeStamp> c0 = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<KTAudioTimeStamp> c1 = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    c0->setSongTime(10.25);
    c1->setSongTime(10.5);
    // The cycle belongs to the shared time manager rather than the play struct, so the struct has
    // to ask for it. The range runs from 0.25 s to 0.5 s into a segment of one second.
    manager->_setCycleRange(c0.get(), c1.get());
    manager->_setCycleMode(1);
    // The range is found through the time table, which can be read only while the tables are
    // locked.
    play->lockPlaySegmentTables();
    int64_t first = -1, length = -1;
    play->getCycleSourceRange(&first, &length);
    // Frames 110 and 220 of 441 lie at 0.2494 and 0.4989 of the segment.
    EXPECT_EQ(first, int64_t(44100 * (110.0 / 441)) + 50000 - 10000);
    // Frames 110 and 220 lie about 11000 and 22000 samples into the segment. With the offset of
    // 50000 and a margin of 10000 on both sides, the range runs from about 51000 to 82000.
    EXPECT_EQ(first + length, int64_t(44100 * (220.0 / 441)) + 50000 + 10000);

    // Without a cycle the outputs are set to an empty range instead of keeping their earlier
    // values.
    manager->_setCycleMode(0);
    play->getCycleSourceRange(&first, &length);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(length, 0);
    play->unlockPlaySegmentTables();
}

TEST_F(PlaySegStructTest, WorkBuffersFollowTheAlgorithmAndNeverShrink)
{
    EXPECT_EQ(play->getFourierSizeOfWorkBuffers(), 0) << "no buffers before an algorithm asks";
    // Mode 5 needs no Fourier buffers, so asking for them allocates nothing.
    play->mode.store(5);
    play->makeWorkBuffersForMode();
    EXPECT_EQ(play->getWorkBufferByteCount(), 0u);
    play->mode.store(4);
    play->fourierSize = 2048;
    play->makeWorkBuffersForMode();
    EXPECT_EQ(play->getFourierSizeOfWorkBuffers(), 2048);
    EXPECT_EQ(play->getAccumulator(1)[-1], 0.0f) << "one guard sample before the start";
    EXPECT_EQ(play->getComplexBuffer(4, 1)[1023].imag, 0.0f);
    // Two sets, each with an accumulator of 2048 floats plus the guard, two float buffers of 1024
    // and five complex buffers of 1024 at eight bytes, make 114696 bytes. Another 256 floats bring
    // the total to 115720.
    EXPECT_EQ(play->getWorkBufferByteCount(), 2 * (2049 * 4 + 2 * 1024 * 4 + 5 * 1024 * 8) + 256 * 4u);
    // A smaller size keeps the larger buffers in place.
    play->setFourierSizeAndMakeTables(1024);
    EXPECT_EQ(play->getFourierSizeOfWorkBuffers(), 2048);
}

// A processor that holds the audio cycle open until the test lets it go, and
// reads the play struct's ring and tables as an algorithm would.
class HoldingProcessor : public KTAudioProcessor {
public:
    // Not owned. It must be set before the device runs, because processSamples reads through it.
    QVPlaySegStruct* play = nullptr;
    std::atomic<bool> inCycle{false};
    std::atomic<bool> letGo{false};
    std::atomic<bool> sawRingAndTables{false};
    void processSamples(float**, float**, int32_t) override
    {
        inCycle.store(true);
        // Keeps the cycle open. Whoever starts a cycle must set letGo, or the audio thread never
        // returns.
        while (!letGo.load())
            std::this_thread::yield();
        // By the time the test lets go, prepared is already false. The ring and tables must still
        // be there, because an algorithm that saw the flag earlier in the same cycle would still
        // be reading them.
        const bool rendering = play->active.load() && play->prepared.load();
        (void)rendering;
        // Comparing the sample with itself is there to read the ring's memory, not just its
        // pointer.
        sawRingAndTables.store(play->ringBuffers->rings[0] != nullptr && play->timeTable != nullptr
            && play->ringBuffers->rings[0]->samples[0] == play->ringBuffers->rings[0]->samples[0]);
        inCycle.store(false);
    }
};

TEST_F(PlaySegStructTest, FinishingWaitsForTheRunningAudioCycleBeforeTakingRingsAndTablesBack)
{
    setUpSegment(120000, 50000, 22050);
    play->active.store(true);
    play->_prepareForPlay(10.0);
    ASSERT_TRUE(play->prepared.load());

    KTAudioTimeManager::getTimeManager();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    KTRef<HoldingProcessor> processor = KTRef<HoldingProcessor>::adopt(new HoldingProcessor);
    // The processor is made with plain new, so its object set-up is called by hand.
    processor->_initNewObject();
    processor->play = play.get();
    processor->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(processor.get(), device.get());
    device->loadDriver();
    device->run();

    std::thread audio([&] {
        device->ping();
        // The device keeps a pool for its audio thread; this one ends here.
        if (KTAutoreleasePool* threadPool = KTAutoreleasePool::autoreleasePool())
            threadPool->release();
    });
    // Finishing may start only once the cycle is really open, otherwise there would be nothing to
    // wait for.
    while (!processor->inCycle.load())
        std::this_thread::yield();

    std::atomic<bool> finished{false};
    // Finishing blocks until the cycle ends, so it needs its own thread. This one must stay free
    // to set letGo.
    std::thread main([&] {
        play->finishPlayState();
        finished.store(true);
    });
    // Finishing clears prepared first, however late its thread runs, and then
    // waits: given time to return wrongly, it still has not.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (play->prepared.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // The checks are non-fatal while the threads run. Leaving the test here would destroy joinable
    // threads, which ends the whole program.
    EXPECT_FALSE(play->prepared.load()) << "prepared is cleared before the wait";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(finished.load()) << "finishing returned inside the audio cycle";
    // Must come before the joins, since both threads are waiting for the cycle to end.
    processor->letGo.store(true);
    audio.join();
    main.join();
    EXPECT_TRUE(processor->sawRingAndTables.load());
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(play->ringBufferCount, 0);
    EXPECT_FALSE(play->areTablesLocked());
    device->stop();
    device->disconnect();
}

TEST_F(PlaySegStructTest, ASwapWhilePreparedKeepsTheOldTableLockedUntilReleased)
{
    setUpSegment(1000, 0, 500);
    play->mode.store(0);
    KTData* oldEvents = tableOf(64);
    reinterpret_cast<double*>(oldEvents->getBytes())[0] = 1.5;
    play->setEventData(oldEvents);
    play->_prepareForPlay(10.0);
    // A raw pointer into the locked table, as a running audio cycle might hold it across the swap.
    const double* oldBytes = play->eventData.load();
    EXPECT_EQ(oldBytes[0], 1.5);
    KTData* newEvents = tableOf(64);
    reinterpret_cast<double*>(newEvents->getBytes())[0] = 2.5;
    // Readers that load the pointer from now on get the new table, while the old one stays locked
    // beside it.
    play->setEventData(newEvents);
    EXPECT_EQ(play->eventData.load()[0], 2.5);
    EXPECT_EQ(play->getEventDataObject(), newEvents);
    EXPECT_EQ(oldBytes[0], 1.5) << "the old table stays readable until the owner has waited";
    // Ends the life of the old table, so oldBytes must not be read after this call.
    play->releaseReplacedTables();
    play->_finishPlayState(true);
    EXPECT_EQ(play->eventData.load(), nullptr);
}

} // namespace
