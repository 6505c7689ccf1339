// The swap file: first-fit placement of blocks, moving them out and back
// byte for byte, the low-memory sweep and the data object's side.
#include "KTFileTestSupport.h"

#include "KTFoundation/Files/KTSwapFile.h"
#include "KTFoundation/Runtime/KTMemory.h"

#include <sys/stat.h>

namespace {

// A data object of length bytes whose every byte tells where it came from.
KTData* patterned(int length, int seed)
{
    // The factor 31 is odd, so neighbouring bytes differ and the pattern repeats only after 256
    // bytes. Two seeds that differ by one are 7 apart at the same index: byte 2 is 69 for seed 1
    // and 76 for seed 2. A block read back from the wrong offset therefore fails the comparison.
    KTData* data = KTData::createWithSize(length);
    for (int i = 0; i < length; ++i)
        data->getBytes()[i] = char((i * 31 + seed * 7) & 0xFF);
    return data;
}

// Gives each test its own swap file inside the temporary folder, so offsets start at 0 and no
// entry is left over from another test.
class KTSwapFileTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, because filePath() below names a place in the folder it
        // sets up. TearDown goes the other way round.
        TemporaryFolderTest::SetUp();
        swapFile = KTNewObject<KTSwapFile>();
        swapFile->initForWritingAtPath(filePath("swap"));
    }
    void TearDown() override
    {
        swapFile->release();
        TemporaryFolderTest::TearDown();
    }
    // Registration comes before any write, since writing an unregistered block is fatal. The block
    // still lies in memory on return; only writeDataToDisk() or a sweep moves it out.
    KTData* registered(int length, int seed)
    {
        KTData* data = patterned(length, seed);
        swapFile->registerData(data);
        return data;
    }

    // As a member, the pool is built before SetUp() and destroyed after TearDown(), so it is still
    // there when the swap file is released.
    ScopedPool pool;
    KTSwapFile* swapFile = nullptr;
};

} // namespace

TEST_F(KTSwapFileTest, BlocksTakeTheFirstGapThatHoldsThem)
{
    KTData* a = registered(100, 1);
    KTData* b = registered(50, 2);
    KTData* c = registered(200, 3);
    for (KTData* data : {a, b, c})
        ASSERT_TRUE(swapFile->writeDataToDisk(data));
    EXPECT_EQ(swapFile->getOffsetOfData(a), 0);
    EXPECT_EQ(swapFile->getOffsetOfData(b), 100);
    EXPECT_EQ(swapFile->getOffsetOfData(c), 150);

    // Reading b back opens the gap from 100 to 150. The 40 bytes of d go to its start and leave
    // 10, too few for the 60 of e, which lands behind c at 150 + 200 = 350.
    swapFile->readDataFromDisk(b);
    EXPECT_EQ(swapFile->getOffsetOfData(b), -1);
    KTData* d = registered(40, 4);
    KTData* e = registered(60, 5);
    ASSERT_TRUE(swapFile->writeDataToDisk(d));
    ASSERT_TRUE(swapFile->writeDataToDisk(e));
    EXPECT_EQ(swapFile->getOffsetOfData(d), 100);
    EXPECT_EQ(swapFile->getOffsetOfData(e), 350);

    // Every block comes back exactly as it went out.
    int seed = 1;
    // The list order matches the seeds 1 to 5 given above. Block b is already in memory here, so
    // its turn also checks that a second read leaves the bytes alone.
    for (KTData* data : {a, b, c, d, e}) {
        swapFile->readDataFromDisk(data);
        EXPECT_EQ(bytesOf(data), bytesOf(patterned(data->getLength(), seed))) << "block " << seed;
        seed++;
    }
}

TEST_F(KTSwapFileTest, WrittenBlocksShrinkToAStubAndComeBackWhole)
{
    KTData* data = registered(1000, 9);
    ASSERT_TRUE(swapFile->writeDataToDisk(data));
    EXPECT_TRUE(data->isSwappedOut());
    // The handle stays valid while the block is out, but holds only 4 bytes. Its size tells
    // nothing about the data's length until the block is read back.
    EXPECT_EQ(KTMemoryGetSize(data->getMemoryHandle()), 4);
    swapFile->readDataFromDisk(data);
    EXPECT_FALSE(data->isSwappedOut());
    EXPECT_EQ(KTMemoryGetSize(data->getMemoryHandle()), 1000);
    EXPECT_EQ(bytesOf(data), bytesOf(patterned(1000, 9)));
}

TEST_F(KTSwapFileTest, UnregisteringABlockThatIsOutFreesItsGap)
{
    KTData* a = registered(100, 1);
    KTData* b = registered(100, 2);
    ASSERT_TRUE(swapFile->writeDataToDisk(a));
    ASSERT_TRUE(swapFile->writeDataToDisk(b));
    swapFile->unregisterData(a);
    EXPECT_EQ(swapFile->getElementIndexOfData(a), -1);
    // Block a held 0 to 100 and b holds 100 to 200. A request of 100 fits the freed gap exactly,
    // while 101 has to go behind b.
    EXPECT_EQ(swapFile->findLocationForLength(100), 0);
    EXPECT_EQ(swapFile->findLocationForLength(101), 200);
    // Removing a moved b from index 1 to 0, so an index must not be kept across an unregistration.
    swapFile->unregisterData(a);
    EXPECT_EQ(swapFile->getElementIndexOfData(b), 0) << "a second unregistration changes nothing";
}

TEST_F(KTSwapFileTest, WithoutALowMemoryForecastASweepHandlesOneEntry)
{
    LogCapture log;
    KTData* a = registered(1000, 1);
    KTData* b = registered(1000, 2);
    swapFile->swapOut();
    // The sum avoids assuming which of the two entries the sweep picks.
    const int outAfterFirst = int(a->isSwappedOut()) + int(b->isSwappedOut());
    EXPECT_EQ(outAfterFirst, 1);
    EXPECT_EQ(swapFile->getSwapSize(), 1000);
    EXPECT_TRUE(log.contains("SwapOut: Registered: 2."));
    EXPECT_TRUE(log.contains("         Written:    1 (1000 bytes)."));
    swapFile->swapOut();
    EXPECT_EQ(int(a->isSwappedOut()) + int(b->isSwappedOut()), 1) << "the same entry again, already out";
    EXPECT_EQ(log.count("SwapOut: Registered: 2."), 1) << "nothing written, nothing logged";

    // Only the block that is out can show the read message and bring the swap size back to 0.
    KTData* out = a->isSwappedOut() ? a : b;
    swapFile->swapIn(out);
    EXPECT_TRUE(log.contains("SwapIn:  Read:       1 (1000 bytes)."));
    EXPECT_EQ(swapFile->getSwapSize(), 0);
}

TEST_F(KTSwapFileTest, LockedAndEmptyBlocksStayInMemory)
{
    KTData* locked = registered(64, 1);
    locked->lockAddress();
    KTData* empty = KTData::createWithSize(0);
    swapFile->registerData(empty);
    // A sweep may handle just one entry, so a single call could miss one of the two blocks.
    // Repeating it gives both a chance to be wrongly moved.
    for (int i = 0; i < 3; ++i)
        swapFile->swapOut();
    EXPECT_FALSE(locked->isSwappedOut());
    EXPECT_FALSE(empty->isSwappedOut());
    locked->unlockAddress();
}

TEST(KTSwapFileDeathTest, UnregisteredDataIsFatal)
{
    // The statement runs in a child process, so the error handler set there does not reach the
    // other tests. The handler prints to stderr because that is the stream EXPECT_EXIT matches,
    // and it returns, so the exit code 1 has to come from the framework.
    EXPECT_EXIT(
        {
            KTRegisterErrorHandler([](const char* message) { fprintf(stderr, "%s\n", message); });
            KTSwapFile* file = KTNewObject<KTSwapFile>();
            file->writeDataToDisk(KTData::createWithSize(8));
        },
        ::testing::ExitedWithCode(1), "KTSwapFile: Cannot write unregistered data.");
}

TEST(KTSwapFileDefault, SwappableDataComesBackOnItsNextLock)
{
    ScopedPool pool;
    KTData* data = patterned(5000, 3);
    data->setCanSwap(true);
    KTSwapFile* swapFile = KTSwapFile::getDefaultSwapFile();
    ASSERT_NE(swapFile, nullptr);
    EXPECT_GE(swapFile->getElementIndexOfData(data), 0);
    // Written directly instead of through a sweep, which might pick another entry of the shared
    // default file.
    ASSERT_TRUE(swapFile->writeDataToDisk(data));
    EXPECT_TRUE(data->isSwappedOut());
    data->lockAddress();
    EXPECT_FALSE(data->isSwappedOut());
    EXPECT_EQ(bytesOf(data), bytesOf(patterned(5000, 3)));
    data->unlockAddress();

    // Unmarking reads the block back first.
    ASSERT_TRUE(swapFile->writeDataToDisk(data));
    data->setCanSwap(false);
    EXPECT_FALSE(data->isSwappedOut());
    EXPECT_EQ(swapFile->getElementIndexOfData(data), -1);
    EXPECT_EQ(bytesOf(data), bytesOf(patterned(5000, 3)));

    // A released swappable object leaves no entry behind.
    KTData* other = patterned(10, 1);
    // The retain and release cancel out, so the object goes when the pool lets go of it below. The
    // entry must vanish with it, as the swap file would otherwise keep a pointer to a dead object.
    other->retain();
    other->setCanSwap(true);
    other->release();
    pool.get()->releaseCollectedObjects();
    EXPECT_EQ(swapFile->getElementIndexOfData(other), -1);
}

TEST(KTSwapFileDefault, TheDefaultFileLivesInAFolderOnlyTheUserMayEnter)
{
    ScopedPool pool;
    KTFilePath* path = KTSwapFile::getDefaultSwapFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(textOf(path->getLastPathComponent()), "Basalt VM");
    struct stat info;
    ASSERT_EQ(stat(textOf(path->getDirectory()->getPosixPath()).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves the permissions: everything for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
}
