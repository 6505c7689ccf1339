// Asynchronous writing: a producer thread appends as the audio thread does
// (under the real-time check) while the main loop's timer writes the queued
// blocks; a counter signal shows any sample lost, doubled or reordered.
#include "KTSoundFileTestSupport.h"
#include "../KTAudioTestSupport.h"

#include "KTFoundation/Threads/KTMainLoop.h"

#include <atomic>
#include <thread>

namespace {

// Checks the ring between an appending thread and the timer that writes its blocks to the file.
// Appending only queues samples; they reach the file when the headless main loop is advanced, when
// writeQueuedBlocks is called, or when writing is stopped or the file closed. Each fixture
// installs its own loop before a file starts its timer. Tests that write samples then read the
// file back and compare every sample with the counter.
class AsynchronousWritingTest : public SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        KTMainLoop::setMainLoop(&loop);
    }
    void TearDown() override
    {
        // The loop is a member of the fixture, so the global pointer is cleared before the object
        // goes away.
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    // A float file keeps the counter exact: frame k of channel c holds k + c / 2.
    KTSoundFile* createCounterFile(double rate = 44100.0)
    {
        KTSoundFile* file = KTSoundFile::createForWritingAtPathWithFormat(filePath("counter.wav"), 2, 2, rate, 68);
        EXPECT_TRUE(file);
        return file;
    }

    // Reads the closed file back from disk. Frame numbers and halves of this size are exact in a
    // float, so equality is the right test; any slip shifts the counter from that frame on.
    void expectCounter(int64_t frames)
    {
        KTSoundFile* back = KTSoundFile::createWithContentsOfFile(filePath("counter.wav"));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->getSampleCount(), frames);
        auto channels = readAll(back);
        for (int64_t k = 0; k < frames; k++)
            for (int c = 0; c < 2; c++)
                ASSERT_EQ(channels[size_t(c)][size_t(k)], float(k) + 0.5f * c) << "frame " << k << " channel " << c;
    }

    KTHeadlessMainLoop loop;
};

TEST_F(AsynchronousWritingTest, TheRingHoldsTheSecondsAskedForInWholeBlocks)
{
    KTSoundFile* file = createCounterFile();
    file->startAsynchronousWriting(512, 10);
    // Ten seconds at 44100 Hz are 441000 frames, or 861.3 blocks of 512, which makes 862 whole
    // blocks.
    EXPECT_EQ(file->getAsynchronousBlockCount(), 862);
    EXPECT_EQ(loop.getTimerCount(), 1);
    file->stopAsynchronousWriting();
    EXPECT_EQ(loop.getTimerCount(), 0);
    EXPECT_FALSE(file->isWritingAsynchronously());
    file->close();
}

TEST_F(AsynchronousWritingTest, AProducerThreadLosesNoSampleWhileTheTimerWrites)
{
    // A small ring (9 blocks of 64 frames) wraps many times over the run.
    KTSoundFile* file = createCounterFile(4410.0);
    // 0.13 s at 4410 Hz are 573.3 frames, or 8.96 blocks of 64, hence 9.
    file->startAsynchronousWriting(64, 0.13);
    ASSERT_EQ(file->getAsynchronousBlockCount(), 9);

    constexpr int64_t kFrames = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        float left[100], right[100];
        float* buffers[2] = {left, right};
        int64_t next = 0;
        while (next < kFrames) {
            // Slices of varying size, so that blocks are cut at every place.
            const int n = int(std::min<int64_t>(1 + (next * 7) % 100, kFrames - next));
            for (int i = 0; i < n; i++) {
                left[i] = float(next + i);
                right[i] = float(next + i) + 0.5f;
            }
            // After a refusal next stays as it is, so the same slice is built again and retried
            // until the timer has made room.
            bool queued = false;
            runAsAudioThread([&] { queued = file->appendSamplesAsynchronously(buffers, n); });
            if (queued)
                next += n;
            else
                std::this_thread::yield();
        }
        done = true;
    });
    while (!done)
        loop.advanceTime(KTSoundFile::kWriteInterval);
    producer.join();
    // The producer may finish with blocks still queued, and 20000 frames are 312 blocks of 64 and
    // 32 frames more. Stopping has to write all of that, including the part block, before the
    // count is read.
    file->stopAsynchronousWriting();
    EXPECT_EQ(file->getSampleCount(), kFrames);
    file->close();
    expectCounter(kFrames);
}

TEST_F(AsynchronousWritingTest, AFullRingDropsTheWholeAppendAndAnswersFalse)
{
    KTSoundFile* file = createCounterFile(1000.0);
    file->startAsynchronousWriting(10, 0.02);  // 3 blocks
    float left[40], right[40];
    for (int i = 0; i < 40; i++)
        left[i] = float(i), right[i] = float(i) + 0.5f;
    float* buffers[2] = {left, right};
    EXPECT_TRUE(file->appendSamplesAsynchronously(buffers, 20));
    EXPECT_FALSE(file->appendSamplesAsynchronously(buffers, 20));  // needs 2 blocks, 1 left
    file->writeQueuedBlocks();
    // Continues at frame 20, right after the first append. Had the refused append left some of its
    // samples in the ring, the counter would break here.
    float* rest[2] = {left + 20, right + 20};
    EXPECT_TRUE(file->appendSamplesAsynchronously(rest, 20));
    file->close();  // stops the ring and writes what is queued
    expectCounter(40);
}

TEST_F(AsynchronousWritingTest, WithoutAStartedRingNothingIsQueued)
{
    KTSoundFile* file = createCounterFile();
    float samples[4] = {};
    float* buffers[2] = {samples, samples};
    // Both forms of the call, with and without a frame count, must refuse when no ring has been
    // started.
    EXPECT_FALSE(file->appendSamplesAsynchronously(buffers, 4));
    EXPECT_FALSE(file->appendSamplesAsynchronously(buffers));
    file->close();
}

TEST_F(AsynchronousWritingTest, AppendSamplesOnlyQueuesWhileTheRingRuns)
{
    KTSoundFile* file = createCounterFile();
    file->startAsynchronousWriting(16, 0.01);
    float left[16], right[16];
    for (int i = 0; i < 16; i++)
        left[i] = float(i), right[i] = float(i) + 0.5f;
    float* buffers[2] = {left, right};
    // Sixteen frames fill exactly one block, which the next timer tick can write whole; until then
    // the file's count stays 0.
    file->appendSamples(buffers, 16);
    EXPECT_EQ(file->getSampleCount(), 0);
    loop.advanceTime(KTSoundFile::kWriteInterval);
    EXPECT_EQ(file->getSampleCount(), 16);
    file->stopAsynchronousWriting();
    file->close();
    expectCounter(16);
}

} // namespace
