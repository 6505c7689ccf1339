// The read cache and its clients: a client's ring fills come from the cache
// only, without disk access on the reading thread; the requested range, the
// cycle range and their margins stay cached; the fill timer runs while
// clients exist.
#include "KTSoundFileTestSupport.h"
#include "../KTAudioTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int kBlock = 16384;

class SoundFileClientTest : public SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        KTMainLoop::setMainLoop(&loop);
        // 16-bit stereo: 4096 frames per block, 40000 frames over 10 blocks.
        writeTestFile("cached.wav", 2, 2, 64, kFrames);
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("cached.wav")));
        ASSERT_TRUE(file.get());
        ring = KTCreateAudioRingBuffer(1024);
    }
    void TearDown() override
    {
        KTDisposeAudioRingBuffer(ring);
        file = KTRef<KTSoundFile>();
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    // The frames of the test signal a block of the file holds, roughly: the
    // block offsets the cache holds now.
    std::vector<int> cachedBlocks()
    {
        std::vector<int> blocks;
        KTStorage* offsets = file->getFileCache()->getValidBufferIndices();
        for (int i = 0; i < offsets->getCount(); i++)
            blocks.push_back(*static_cast<int32_t*>(offsets->getElementAtIndex(i)) / kBlock);
        std::sort(blocks.begin(), blocks.end());
        return blocks;
    }
    int blockOfFrame(int64_t frame) const { return int((file->getDataOffset() + frame * 4) / kBlock); }

    // Fills as the audio thread does; false when the cache lacked a block.
    bool fill(KTSoundFileClient* client, int64_t first, int count, double before = 0, double after = 0)
    {
        bool filled = false;
        runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(ring, 1, first, count, before, after); });
        return filled;
    }

    void expectRingHolds(int64_t first, int count)
    {
        for (int64_t k = first; k < first + count; k++) {
            const float expected = k < kFrames ? testSignal(k, 1) : 0.0f;
            ASSERT_NEAR(ring->samples[k & ring->mask], expected, toleranceOf(64)) << "frame " << k;
        }
    }

    static constexpr int kFrames = 40000;
    KTHeadlessMainLoop loop;
    KTRef<KTSoundFile> file;
    KTAudioRingBuffer* ring = nullptr;
};

TEST_F(SoundFileClientTest, AFillSucceedsOnlyOnceTheRangeIsLoaded)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    EXPECT_FALSE(fill(client, 10000, 512));
    EXPECT_TRUE(file->getFileCache()->hasMissedBlocks());

    client->loadSamplesForRange(10000, 512, 0, 0);
    EXPECT_TRUE(fill(client, 10000, 512));
    expectRingHolds(10000, 512);
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, TheMarginsAroundTheRangeAreLoadedWithIt)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    // 0.1 s before and after at 44100 Hz: 4410 frames each way.
    client->loadSamplesForRange(20000, 100, 0.1, 0.1);
    EXPECT_EQ(cachedBlocks().front(), blockOfFrame(20000 - 4410));
    EXPECT_EQ(cachedBlocks().back(), blockOfFrame(20100 + 4410 - 1));
    // Reading on inside the margins needs no further fill.
    EXPECT_TRUE(fill(client, 16000, 500));
    EXPECT_TRUE(fill(client, 23500, 500));
    expectRingHolds(23500, 500);
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, FramesPastTheEndReadAsSilence)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    client->loadSamplesForRange(kFrames - 100, 300, 0, 0);
    EXPECT_TRUE(fill(client, kFrames - 100, 300));
    expectRingHolds(kFrames - 100, 300);
    file->deleteSoundFileClient(client);
}

// A file cut short after it opened, whether its cache exists by then or is
// made afterwards: the frames it no longer holds reach the reader as silence,
// and every read of them counts as a failed read of the file; the frames it
// still holds read as they are.
TEST_F(SoundFileClientTest, FramesTheFileNoLongerHoldsReadAsSilenceAndCountAsFailures)
{
    for (const bool cacheFirst : {true, false}) {
        SCOPED_TRACE(cacheFirst ? "cut after the cache was made" : "cut before the cache was made");
        const std::string name = cacheFirst ? "cut-late.wav" : "cut-early.wav";
        std::filesystem::copy_file(path("cached.wav"), path(name));
        KTRef<KTSoundFile> cut = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
        ASSERT_TRUE(cut.get());
        KTSoundFileClient* client = cacheFirst ? cut->createSoundFileClient() : nullptr;
        // Frames from 10000 on are gone.
        std::filesystem::resize_file(path(name), uint64_t(cut->getDataOffset() + 10000 * 4));
        if (!client)
            client = cut->createSoundFileClient();
        EXPECT_EQ(cut->getReadFailureCount(), 0u);

        client->loadSamplesForRange(1000, 1000, 0, 0);
        bool filled = false;
        runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(ring, 1, 1000, 1000, 0, 0); });
        ASSERT_TRUE(filled);
        expectRingHolds(1000, 1000);
        EXPECT_EQ(cut->getReadFailureCount(), 0u) << "the frames the file holds read well";

        {
            LogCapture quiet;
            client->loadSamplesForRange(20000, 1000, 0, 0);
        }
        std::fill(ring->samples, ring->samples + ring->size, 7.0f);
        runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(ring, 1, 20000, 1000, 0, 0); });
        ASSERT_TRUE(filled);
        for (int64_t k = 20000; k < 21000; ++k)
            ASSERT_EQ(ring->samples[k & ring->mask], 0.0f) << "frame " << k;
        const uint64_t failures = cut->getReadFailureCount();
        EXPECT_GT(failures, 0u);
        // Read again, the missing frames fail again.
        ring->heldSource = 0;
        runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(ring, 1, 20000, 1000, 0, 0); });
        EXPECT_GT(cut->getReadFailureCount(), failures);
        cut->deleteSoundFileClient(client);
    }
}

// Once its reader lets go of them, the blocks a damaged file could not give
// are dropped: the file, whole again, reads well and adds no failure.
TEST_F(SoundFileClientTest, AFileWholeAgainIsReadAgainOnceItsFailedBlocksAreLetGo)
{
    std::ifstream original(path("cached.wav"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    original.close();
    KTSoundFileClient* client = file->createSoundFileClient();
    std::filesystem::resize_file(path("cached.wav"), uint64_t(file->getDataOffset()));
    {
        LogCapture quiet;
        client->loadSamplesForRange(20000, 1000, 0, 0);
    }
    EXPECT_TRUE(fill(client, 20000, 1000));
    const uint64_t failures = file->getReadFailureCount();
    EXPECT_GT(failures, 0u);

    std::ofstream(path("cached.wav"), std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size()));
    client->releaseCache();
    client->loadSamplesForRange(20000, 1000, 0, 0);
    ring->heldSource = 0;
    EXPECT_TRUE(fill(client, 20000, 1000));
    expectRingHolds(20000, 1000);
    EXPECT_EQ(file->getReadFailureCount(), failures);
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, TheTimerKeepsTheCycleRangeCachedWhileTheWindowMoves)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    EXPECT_EQ(loop.getTimerCount(), 1);
    auto* cache = static_cast<KTSoundFileCache*>(file->getFileCache());
    client->loadSamplesForRange(30000, 1000, 0, 0);
    client->setCycleRange(0, 1000, 0, 0);
    EXPECT_FALSE(cache->copySamplesOfChannelIntoRing(ring, 1, 0, 1000));
    loop.advanceTime(KTFileCache::kFillInterval);
    EXPECT_TRUE(cache->copySamplesOfChannelIntoRing(ring, 1, 0, 1000));

    // The window wanders over the rest of the file; each step is filled by
    // the timer, which may reuse every block but the cycle's.
    for (int64_t first = 8192; first < kFrames; first += 4096) {
        if (!fill(client, first, 1000))
            loop.advanceTime(KTFileCache::kFillInterval);
        ASSERT_TRUE(fill(client, first, 1000)) << first;
    }
    EXPECT_TRUE(cache->copySamplesOfChannelIntoRing(ring, 1, 0, 1000));
    expectRingHolds(0, 1000);

    // Without a cycle range its blocks may go.
    client->setCycleRange(0, 0, 0, 0);
    file->deleteSoundFileClient(client);
    EXPECT_EQ(loop.getTimerCount(), 0);
}

TEST_F(SoundFileClientTest, TheRingsStartIndexFollowsContiguousFills)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    client->loadSamplesForRange(0, 4000, 0, 0);
    const struct {
        int64_t first;
        int count;
        int32_t startIndex;
    } steps[] = {{0, 512, 0}, {512, 512, 0}, {1024, 512, 512}, {3000, 100, 3000}, {100, 50, 100}};
    for (const auto& step : steps) {
        ASSERT_TRUE(fill(client, step.first, step.count));
        EXPECT_EQ(ring->startIndex, step.startIndex) << step.first;
    }
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, ReleasingTheCacheLetsOtherRangesTakeItsBlocks)
{
    KTSoundFileClient* a = file->createSoundFileClient();
    KTSoundFileClient* b = file->createSoundFileClient();
    a->loadSamplesForRange(0, 8000, 0, 0);
    const int entries = file->getFileCache()->getEntryCount();
    a->releaseCache();
    b->loadSamplesForRange(30000, 8000, 0, 0);
    EXPECT_EQ(file->getFileCache()->getEntryCount(), std::max(entries, 3));
    file->deleteSoundFileClient(a);
    file->deleteSoundFileClient(b);
}

TEST_F(SoundFileClientTest, AClientOfAClosedFileFindsNothingCached)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    client->loadSamplesForRange(0, 1000, 0, 0);
    file->close();
    EXPECT_FALSE(fill(client, 0, 1000));
    loop.advanceTime(KTFileCache::kFillInterval);
    EXPECT_EQ(file->getSampleCount(), kFrames);
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, SynchronousAccessReadsTheFileDirectly)
{
    KTSoundFileClient* client = file->createSoundFileClient();
    KTSoundFile::setSynchronousAccessEnabled(true);
    EXPECT_TRUE(client->fillRingBufferOfChannelForRange(ring, 1, 5000, 700, 0, 0));
    KTSoundFile::setSynchronousAccessEnabled(false);
    expectRingHolds(5000, 700);
    file->deleteSoundFileClient(client);
}

TEST_F(SoundFileClientTest, TheFileFillsARingDirectly)
{
    file->fillRingBufferOfChannelForRange(ring, 1, kFrames - 1000, 1024);
    expectRingHolds(kFrames - 1000, 1024);
    EXPECT_EQ(ring->startIndex, kFrames - 1000);
}

} // namespace
