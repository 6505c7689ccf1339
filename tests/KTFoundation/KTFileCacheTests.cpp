// The file block cache: block layout, reads from cached blocks only, requester
// slots, reuse of unrequested entries, and readers on another thread while the
// owner fills (run these under ThreadSanitizer too).
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileCache.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBlock = 16384;

// Every byte tells its own position, so a byte copied from the wrong block or
// from a half-loaded buffer shows.
char patternByte(int64_t position)
{
    return char((position * 7 + position / 251) & 0xFF);
}

std::string patternText(int length)
{
    std::string text(size_t(length), '\0');
    for (int i = 0; i < length; i++)
        text[size_t(i)] = patternByte(i);
    return text;
}

class KTFileCacheTest : public TemporaryFolderTest {
protected:
    void TearDown() override
    {
        KTReleaseAndClear(cache);
        TemporaryFolderTest::TearDown();
    }

    // A cache over a new file of length bytes, sized for it.
    KTFileCache* makeCache(int length, int requesters = 8)
    {
        write("data.bin", patternText(length));
        KTFile* file = KTFile::createForReadingAtPath(filePath("data.bin"));
        EXPECT_NE(file, nullptr);
        cache = KTNewObject<KTFileCache>();
        cache->initWithMaximumDataLengthAndRequesterCount(length, requesters);
        cache->setFile(file);
        return cache;
    }

    std::vector<int64_t> validOffsets()
    {
        KTStorage* indices = cache->getValidBufferIndices();
        std::vector<int64_t> offsets;
        for (int i = 0; i < indices->getCount(); i++)
            offsets.push_back(*static_cast<int64_t*>(indices->getElementAtIndex(i)));
        return offsets;
    }

    static bool matchesPattern(const char* bytes, int64_t position, int length)
    {
        for (int i = 0; i < length; i++)
            if (bytes[i] != patternByte(position + i))
                return false;
        return true;
    }

    KTFileCache* cache = nullptr;
};

TEST_F(KTFileCacheTest, FillLoadsWholeBlocksAndTheShortLastOne)
{
    makeCache(40000);
    KTFileCacheRequester* requester = cache->createCacheRequester();
    requester->setBlockRange(0, 2);
    cache->synchronize();

    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{0, 16384, 32768}));
    EXPECT_EQ(cache->getUsedMemory(), 3 * kBlock);

    std::vector<char> all(40000);
    ASSERT_TRUE(cache->getBytes(all.data(), 0, 40000));
    EXPECT_TRUE(matchesPattern(all.data(), 0, 40000));
    EXPECT_FALSE(cache->hasMissedBlocks());
}

// A sparse file of 3 GB: blocks and positions past 2^31 are cached and read.
TEST_F(KTFileCacheTest, FilesOver2GBAreCachedAtTheirFullOffsets)
{
    const int64_t length = 3LL << 30;
    const int64_t position = length - 100000;
    const std::string text = "beyond two gigabytes";
    {
        const int descriptor = ::open(path("big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0);
        const bool written = ::ftruncate(descriptor, length) == 0
            && ::pwrite(descriptor, text.data(), text.size(), off_t(position)) == ssize_t(text.size());
        ::close(descriptor);
        if (!written)
            GTEST_SKIP() << "no room for a sparse file of 3 GB here";
    }
    cache = KTNewObject<KTFileCache>();
    cache->initWithMaximumDataLengthAndRequesterCount(length, 2);
    cache->setFile(KTFile::createForReadingAtPath(filePath("big.bin")));
    const int32_t block = int32_t(position / kBlock);
    cache->createCacheRequester()->setBlockRange(block, block + 1);
    cache->synchronize();
    std::string read(text.size(), '\0');
    ASSERT_TRUE(cache->getBytes(read.data(), position, int64_t(text.size())));
    EXPECT_EQ(read, text);
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{int64_t(block) * kBlock, int64_t(block + 1) * kBlock}));
    EXPECT_FALSE(cache->getBytes(read.data(), length, 1)) << "past the end";
}

TEST_F(KTFileCacheTest, ReadsAreCutAtTheEndOfTheFile)
{
    makeCache(40000);
    cache->createCacheRequester()->setBlockRange(0, 2);
    cache->synchronize();

    struct Case {
        int position;
        int length;
        bool answer;
        int copied;
    } cases[] = {
        {39950, 100, true, 50},
        {40000, 100, false, 0},
        {45000, 1, false, 0},
        {16380, 8, true, 8},  // across a block boundary
        {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(size_t(c.length) + 16, '\x55');
        EXPECT_EQ(cache->getBytes(buffer.data(), c.position, c.length), c.answer) << c.position;
        EXPECT_TRUE(matchesPattern(buffer.data(), c.position, c.copied)) << c.position;
        EXPECT_EQ(buffer[size_t(c.copied)], '\x55') << "wrote past the end of the file at " << c.position;
    }
}

TEST_F(KTFileCacheTest, AMissingBlockFailsTheReadAndKeepsWhatWasCopied)
{
    makeCache(40000);
    cache->createCacheRequester()->setBlockRange(0, 0);
    cache->synchronize();

    std::vector<char> buffer(20000, '\x55');
    EXPECT_FALSE(cache->getBytes(buffer.data(), 100, 20000));
    EXPECT_TRUE(cache->hasMissedBlocks());
    EXPECT_TRUE(matchesPattern(buffer.data(), 100, kBlock - 100));
    EXPECT_EQ(buffer[size_t(kBlock - 100)], '\x55');

    // The next fill starts over.
    cache->synchronize();
    EXPECT_FALSE(cache->hasMissedBlocks());
}

// A file cut short after the cache took its length: the blocks it no longer
// gives are held as zeros, each read that copies from them counts once as a
// failed read, and once nobody requests them a fill drops them, so the file
// whole again is read again.
TEST_F(KTFileCacheTest, BlocksTheFileCannotGiveReadAsZerosAndCountAsFailedReads)
{
    makeCache(40000);
    KTFileCacheRequester* requester = cache->createCacheRequester();
    requester->setBlockRange(0, 2);
    ASSERT_EQ(::truncate(path("data.bin").c_str(), 20000), 0);
    {
        LogCapture quiet;
        cache->synchronize();
    }
    EXPECT_EQ(cache->getFailedReadCount(), 0u);

    const struct {
        int64_t position;
        int length;
        uint64_t failuresAfter;
    } reads[] = {
        {0, 100, 0},            // a block read whole
        {16384, 100, 1},        // the block cut in the middle
        {30000, 20, 2},         // a block wholly gone
        {0, 40000, 3},          // across all three: one failed read
        {16000, 384, 3},        // up to the failed block only
    };
    for (const auto& read : reads) {
        std::vector<char> buffer(size_t(read.length), '\x55');
        ASSERT_TRUE(cache->getBytes(buffer.data(), read.position, read.length)) << read.position;
        EXPECT_EQ(cache->getFailedReadCount(), read.failuresAfter) << read.position;
        for (int i = 0; i < read.length; ++i) {
            const int64_t at = read.position + i;
            ASSERT_EQ(buffer[size_t(i)], at < kBlock ? patternByte(at) : '\0') << at;
        }
    }

    write("data.bin", patternText(40000));
    requester->setBlockRange(0, 0);
    cache->synchronize();
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{0})) << "the failed blocks are dropped";
    requester->setBlockRange(0, 2);
    cache->synchronize();
    std::vector<char> all(40000);
    ASSERT_TRUE(cache->getBytes(all.data(), 0, 40000));
    EXPECT_TRUE(matchesPattern(all.data(), 0, 40000));
    EXPECT_EQ(cache->getFailedReadCount(), 3u);
}

TEST_F(KTFileCacheTest, ADeletedRequesterSlotIsReused)
{
    makeCache(40000);
    KTFileCacheRequester* a = cache->createCacheRequester();
    KTFileCacheRequester* b = cache->createCacheRequester();
    b->setBlockRange(1, 2);
    cache->deleteCacheRequester(a);
    EXPECT_EQ(cache->createCacheRequester(), a);
    EXPECT_EQ(cache->getRequesterCount(), 2);
    EXPECT_EQ(a->firstBlock.load(), -1);
    EXPECT_EQ(a->lastBlock.load(), -1);

    // A deleted requester no longer holds its blocks.
    cache->deleteCacheRequester(b);
    cache->synchronize();
    EXPECT_TRUE(validOffsets().empty());
}

TEST_F(KTFileCacheTest, EntriesOfUnrequestedBlocksAreReusedBeforeNewOnesAreAdded)
{
    makeCache(20 * kBlock);
    KTFileCacheRequester* first = cache->createCacheRequester();
    KTFileCacheRequester* second = cache->createCacheRequester();
    first->setBlockRange(0, 3);
    second->setBlockRange(2, 5);
    cache->synchronize();
    EXPECT_EQ(cache->getEntryCount(), 6);

    cache->isNotGoingToGetBytes(first);
    cache->createCacheRequester()->setBlockRange(10, 11);
    cache->synchronize();

    EXPECT_EQ(cache->getEntryCount(), 6);
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{10 * kBlock, 11 * kBlock, 2 * kBlock, 3 * kBlock, 4 * kBlock, 5 * kBlock}));
    std::vector<char> buffer(2 * kBlock);
    EXPECT_TRUE(cache->getBytes(buffer.data(), 10 * kBlock, 2 * kBlock));
    EXPECT_TRUE(matchesPattern(buffer.data(), 10 * kBlock, 2 * kBlock));
    EXPECT_FALSE(cache->getBytes(buffer.data(), 0, 1));
}

TEST_F(KTFileCacheTest, RequestsBeyondTheFileAreRefused)
{
    makeCache(40000);
    KTFileCacheRequester* requester = cache->createCacheRequester();
    requester->setBlockRange(1, 1000000);
    cache->synchronize();
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{16384, 32768}));

    requester->setBlockRange(-5, -1);
    cache->synchronize();
    requester->setBlockRange(3, 1);
    cache->synchronize();
    EXPECT_EQ(cache->getEntryCount(), 2);
}

TEST_F(KTFileCacheTest, DefaultLimitsLeaveRoomForTwoGigabytes)
{
    cache = KTNewObject<KTFileCache>();
    cache->initWithMaximumDataLengthAndRequesterCount(0, 0);
    EXPECT_EQ(cache->getMaximumEntryCount(), 131074);
    EXPECT_EQ(cache->getMaximumRequesterCount(), 20480);
    EXPECT_EQ(cache->getBufferSize(), 16384);
}

TEST_F(KTFileCacheTest, StatisticsMeasureOnlyWhileOn)
{
    makeCache(8 * kBlock);
    KTFileCacheRequester* requester = cache->createCacheRequester();
    requester->setBlockRange(0, 3);
    cache->synchronize();
    EXPECT_EQ(cache->getUsedIOTime(), 0.0);

    cache->startStatistic();
    requester->setBlockRange(4, 7);
    cache->synchronize();
    double measured = cache->getUsedIOTime();
    EXPECT_GT(measured, 0.0);
    cache->stopStatistic();
    requester->setBlockRange(0, 3);
    cache->synchronize();
    EXPECT_EQ(cache->getUsedIOTime(), measured);
}

TEST_F(KTFileCacheTest, AsynchronousCachingIsStartedOnceAndStoppedQuietly)
{
    makeCache(40000);
    cache->stopAsynchronousCaching();
    EXPECT_FALSE(cache->isCachingAsynchronously());
    cache->startAsynchronousCaching();
    cache->startAsynchronousCaching();
    EXPECT_TRUE(cache->isCachingAsynchronously());

    cache->createCacheRequester()->setBlockRange(0, 0);
    KTFileCache::_fillTimerDidFire(cache);
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{0}));

    cache->stopAsynchronousCaching();
    cache->createCacheRequester()->setBlockRange(1, 1);
    KTFileCache::_fillTimerDidFire(cache);
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{0}));
}

TEST_F(KTFileCacheTest, TheMainLoopsTimerFillsWhileCachingRuns)
{
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    makeCache(40000);
    cache->startAsynchronousCaching();
    cache->createCacheRequester()->setBlockRange(0, 0);
    loop.advanceTime(KTFileCache::kFillInterval);
    EXPECT_EQ(validOffsets(), (std::vector<int64_t>{0}));

    cache->stopAsynchronousCaching();
    EXPECT_EQ(loop.getTimerCount(), 0);
    KTMainLoop::setMainLoop(nullptr);
}

// A cache can outlive the loop it started caching on (a test's loop, or the
// program's at exit): stopping then leaves every later loop alone.
TEST_F(KTFileCacheTest, StoppingAfterTheLoopIsGoneTouchesNoOtherLoop)
{
    makeCache(40000);
    {
        KTHeadlessMainLoop gone;
        KTMainLoop::setMainLoop(&gone);
        cache->startAsynchronousCaching();
        EXPECT_EQ(KTMainLoop::getLoopWithIdentifier(gone.getIdentifier()), &gone);
        KTMainLoop::setMainLoop(nullptr);
    }
    KTHeadlessMainLoop later;
    KTMainLoop::setMainLoop(&later);
    later.addTimer(10, true, [](void*) {}, nullptr);
    cache->stopAsynchronousCaching();
    EXPECT_EQ(later.getTimerCount(), 1);
    KTMainLoop::setMainLoop(nullptr);
}

// Readers stream through the file on their own threads, moving their window
// forward, while this thread fills and reuses entries as fast as it can. Every
// copied byte must be the file's byte at that position: a block freed or
// refilled under a reader shows as a wrong byte (and as a race under TSan).
TEST_F(KTFileCacheTest, ReadersOnOtherThreadsOnlyEverSeeCompleteBlocks)
{
    constexpr int kBlocks = 96;
    const int length = kBlocks * kBlock - 1000;
    makeCache(length, 4);

    std::atomic<int> finished{0};
    std::atomic<bool> wrongBytes{false};
    std::atomic<long> reads{0};
    auto reader = [&](KTFileCacheRequester* requester, int stride, int window) {
        std::vector<char> buffer(size_t(window) * kBlock);
        for (int block = 0; block < kBlocks; block += stride) {
            int last = std::min(block + window - 1, kBlocks - 1);
            requester->setBlockRange(block, last);
            int64_t position = int64_t(block) * kBlock + 123;
            int wanted = int(std::min<int64_t>(int64_t(last + 1) * kBlock, length) - position);
            while (!cache->getBytes(buffer.data(), int(position), wanted))
                std::this_thread::yield();
            if (!matchesPattern(buffer.data(), position, wanted))
                wrongBytes = true;
            reads++;
        }
        requester->setBlockRange(-1, -1);
        finished++;
    };
    KTFileCacheRequester* a = cache->createCacheRequester();
    KTFileCacheRequester* b = cache->createCacheRequester();
    std::thread readerA(reader, a, 1, 2);
    std::thread readerB(reader, b, 3, 3);

    while (finished.load() < 2)
        cache->synchronize();
    readerA.join();
    readerB.join();

    EXPECT_FALSE(wrongBytes.load());
    EXPECT_EQ(reads.load(), kBlocks + (kBlocks + 2) / 3);
    // Entries were reused as the windows moved on, not one per block.
    EXPECT_LT(cache->getEntryCount(), kBlocks / 2);
}

}  // namespace
