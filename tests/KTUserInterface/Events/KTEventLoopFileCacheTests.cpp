// The file block cache fills from the framework loop's repeating timer, each
// fill an event of its own.
#include "KTUITestSupport.h"

#include "KTFoundation/KTFileTestSupport.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileCache.h"

#include <gtest/gtest.h>

// Checks that a file cache fills from a repeating timer on a headless loop, whose clock moves only
// through advanceTime, so the fills can be counted exactly.
class KTEventLoopFileCacheTest : public TemporaryFolderTest {};

TEST_F(KTEventLoopFileCacheTest, TheFillTimerRunsOnTheLoop)
{
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    write("data.bin", std::string(40000, 'x'));
    KTRef<KTFileCache> cache = KTRef<KTFileCache>::adopt(KTNewObject<KTFileCache>());
    cache->initWithMaximumDataLengthAndRequesterCount(40000, 2);
    cache->setFile(KTFile::createForReadingAtPath(filePath("data.bin")));
    cache->startAsynchronousCaching();
    EXPECT_EQ(loop.headless()->getTimerCount(), 1);
    cache->createCacheRequester()->setBlockRange(1, 1);
    EXPECT_EQ(cache->getValidBufferIndices()->getCount(), 0);
    // Two and a half intervals contain two fires; the extra half keeps the count clear of rounding
    // at the boundary.
    EXPECT_EQ(loop.advanceTime(KTFileCache::kFillInterval * 2.5), 2);
    ASSERT_EQ(cache->getValidBufferIndices()->getCount(), 1);
    EXPECT_EQ(application->idleCount, 0);
    // Each fire ends as a timer event, which displays but leaves out idle.
    EXPECT_EQ(application->displayCount, 2);
    cache->stopAsynchronousCaching();
    EXPECT_EQ(loop.headless()->getTimerCount(), 0);
    EXPECT_EQ(loop.advanceTime(1.0), 0);
}
