// The pool: waves by path, registered archives and their relocation, the
// pasteboard waves and the removal of waves nobody uses.
#include "SourceWaveTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

// A wave segment as the pool sees it: an object that names its source wave.
class PoolTestSegment : public KTObject {
    KT_DECLARE_CLASS(PoolTestSegment)
    KT_DECLARE_METHOD_TABLE()
public:
    // A plain pointer that retains nothing, so a test has to keep the wave alive in a KTRef of its
    // own for as long as the segment is in use.
    QVSourceWave* wave = nullptr;
    QVSourceWave* getSourceWave() { return wave; }
};
// The class has only KTObject as its base and getSourceWave is not virtual, so the getter is
// published by name together with its return type as text. Renaming the method means changing the
// string with it.
KT_IMPLEMENT_CLASS(PoolTestSegment, KTObject)
KT_IMPLEMENT_METHOD_TABLE(PoolTestSegment, KTObject,
    KT_GETTER(PoolTestSegment, "getSourceWave", "QVSourceWave *", getSourceWave))

// Counts the pool's change notifications.
class PoolChangeCounter : public KTObject {
public:
    int count = 0;
    // Counts whatever arrives without looking at the notification, so the number means something
    // only if the counter is registered for a single notification name.
    void handleNotification(KTNotification*) override { ++count; }
};

namespace {
using PlatformTesting::writeText;

// The tests act on the shared pool that si() returns, not on a pool of their own. They hold their
// waves and archives in local KTRefs, which lets them compare raw pointers and still inspect a
// wave after the pool has dropped it.
class SourceWavePoolTest : public SourceWaveTest {
protected:
    QVSourceWavePool* sharedPool() { return QVSourceWavePool::si(); }

    // Writes the listed files into a new archive, taking the first of each pair as the path inside
    // the archive and the second as the content. The caller owns the result through the returned
    // KTRef. An empty list gives an archive without entries.
    KTRef<KTFileArchive> makeArchive(const std::string& name, std::initializer_list<std::pair<const char*, KTData*>> files)
    {
        KTRef<KTFileArchive> archive = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        archive->initForWritingAtPath(filePath(name));
        for (auto& [posixPath, data] : files) {
            KTFile* file = archive->getFilePathWithPosixPath(KTString::createWithCString(posixPath))->getFileForWriting();
            EXPECT_NE(file, nullptr) << posixPath;
            // EXPECT_NE records the failure but does not stop the loop, so this check keeps a null
            // file from being used. The remaining files are still written.
            if (!file)
                continue;
            // The byte pointer is fetched and used only between lockAddress and unlockAddress.
            data->lockAddress();
            file->writeBytes(data->getBytes(), int(data->getLength()));
            data->unlockAddress();
            file->close();
        }
        return archive;
    }
    // Enough for tests that need just an archive's identity, its identifier or a path inside it.
    KTRef<KTFileArchive> emptyArchive(const std::string& name) { return makeArchive(name, {}); }
};

TEST_F(SourceWavePoolTest, ADemoIdentifierFallsBackToTheFullBank)
{
    KTRef<KTFileArchive> bank = emptyArchive("bank.zephra");
    KTRef<KTFileArchive> demo = emptyArchive("demo.zephra");
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("Bank"));
    // Nothing is registered as "Bank.demo" yet, so the ".demo" ending is dropped and "Bank" is
    // found. The next two lookups give null: ".dem" is not that ending, and ".demo" has no bank
    // name in front of it.
    EXPECT_EQ(sharedPool()->findAlternateFileArchiveForIdentifier(KTSTR("Bank.demo")), bank.get());
    EXPECT_EQ(sharedPool()->findAlternateFileArchiveForIdentifier(KTSTR("Bank.dem")), nullptr);
    EXPECT_EQ(sharedPool()->findAlternateFileArchiveForIdentifier(KTSTR(".demo")), nullptr);
    // Once an archive has the full identifier "Bank.demo", it is returned ahead of the fallback.
    sharedPool()->registerFileArchiveWithIdentifier(demo.get(), KTSTR("Bank.demo"));
    EXPECT_EQ(sharedPool()->findAlternateFileArchiveForIdentifier(KTSTR("Bank.demo")), demo.get());
}

TEST_F(SourceWavePoolTest, AMovedBankIsFoundByItsLastPathComponentAndTheMoveIsLogged)
{
    KTRef<KTFileArchive> first = emptyArchive("first.zephra");
    KTRef<KTFileArchive> second = emptyArchive("second.zephra");
    sharedPool()->registerFileArchiveWithIdentifier(first.get(), KTSTR("/New/Place/Bank"));
    sharedPool()->registerFileArchiveWithIdentifier(second.get(), KTSTR("/Other/Bank"));
    LogLines log;
    // Both registered identifiers end in "Bank" and neither equals the one asked for, so the
    // archive registered first is returned.
    EXPECT_EQ(sharedPool()->getFileArchiveForIdentifier(KTSTR("/Old/Volume/Bank")), first.get());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Relocated archive: Using /New/Place/Bank instead of /Old/Volume/Bank"), std::string::npos);
    // The bank with the very identifier wins over an earlier namesake, silently.
    log.lines.clear();
    EXPECT_EQ(sharedPool()->getFileArchiveForIdentifier(KTSTR("/Other/Bank")), second.get());
    EXPECT_TRUE(log.lines.empty());
    // "Other" occurs only as a folder in "/Other/Bank". Just the last component is compared, so
    // nothing matches.
    EXPECT_EQ(sharedPool()->getFileArchiveForIdentifier(KTSTR("/Old/Volume/Other")), nullptr);
}

TEST_F(SourceWavePoolTest, AnArchiveUnderTwoIdentifiersIsAnonymous)
{
    KTRef<KTFileArchive> bank = emptyArchive("bank.zephra");
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("one"));
    KTFilePath* inside = bank->getFilePathWithPosixPath(KTSTR("/take.wav"));
    EXPECT_TRUE(sharedPool()->isFilePathRelatingToFileArchive(inside));
    EXPECT_EQ(sharedPool()->getFileArchiveForFilePath(inside), bank.get());
    ASSERT_NE(sharedPool()->getFileArchiveIdentifierForFilePath(inside), nullptr);
    EXPECT_TRUE(sharedPool()->getFileArchiveIdentifierForFilePath(inside)->isEqualToCString("one"));
    // With two identifiers for one archive there is no single answer to give back, so the lookup
    // from archive to identifier returns null, and so does the one that starts from a path inside
    // it.
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("two"));
    EXPECT_EQ(sharedPool()->getIdentifierForFileArchive(bank.get()), nullptr);
    EXPECT_EQ(sharedPool()->getFileArchiveIdentifierForFilePath(inside), nullptr);
    EXPECT_FALSE(sharedPool()->isFilePathRelatingToFileArchive(filePath("plain.wav")));
}

TEST_F(SourceWavePoolTest, RemovingAWaveForgetsItsPathAndPostsOnce)
{
    KTFilePath* file = writeSound("take.wav", 1, 4410);
    KTRef<QVSourceWave> wave = openWave(file);
    ASSERT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(filePath("take.wav")), wave.get());
    KTRef<PoolChangeCounter> counter = KTRef<PoolChangeCounter>::adopt(new PoolChangeCounter);
    // The counter is made with plain new instead of KTNewObject, so its object setup is called by
    // hand before it is registered.
    counter->_initNewObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), QVSourceWavePool::didChangeNotificationName(), nullptr);
    sharedPool()->removeSourceWave(wave.get());
    // The wave has already left the pool, so this second call must post nothing; the count stays
    // at 1.
    sharedPool()->removeSourceWave(wave.get());
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(file), nullptr);
    // The test's KTRef keeps the wave object alive after removal, but its sound file has been
    // closed.
    EXPECT_FALSE(wave->getSoundFile()->isOpen());
}

TEST_F(SourceWavePoolTest, PathsInsideAnArchiveAreKeptApartFromPlainPaths)
{
    KTRef<KTFileArchive> bank = emptyArchive("bank.zephra");
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("bank"));
    KTRef<QVSourceWave> plain = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    KTRef<QVSourceWave> banked = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    // Both paths have the same text, "/take.wav", and differ only in belonging to the archive. A
    // pool keyed by the text alone would return the wave registered last for both.
    KTFilePath* plainPath = KTFilePath::createWithPosixPath(KTSTR("/take.wav"));
    KTFilePath* bankPath = bank->getFilePathWithPosixPath(KTSTR("/take.wav"));
    sharedPool()->registerPathForSourceWave(plainPath, plain.get());
    sharedPool()->registerPathForSourceWave(bankPath, banked.get());
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(plainPath), plain.get());
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(bankPath), banked.get());
    // Registering the bank again starts its dictionary afresh.
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("bank"));
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(bankPath), nullptr);
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(plainPath), plain.get());
}

TEST_F(SourceWavePoolTest, PasteboardWavesStayPooledUntilThePasteboardChanges)
{
    KTRef<QVSourceWave> copied = openWave(writeSound("copied.wav", 1, 4410));
    KTRef<QVSourceWave> other = openWave(writeSound("other.wav", 1, 4410));
    KTRef<PoolTestSegment> segment = KTRef<PoolTestSegment>::adopt(KTNewObject<PoolTestSegment>());
    segment->wave = copied.get();
    // The same segment is listed twice and the list is put on the pasteboard twice, yet the wave
    // must be kept only once.
    KTList* segments = KTList::createWithObjects(segment.get(), segment.get(), nullptr);
    sharedPool()->waveSegmentsPutOnPasteboard(segments);
    sharedPool()->waveSegmentsPutOnPasteboard(segments);
    EXPECT_EQ(sharedPool()->getPasteboardSourceWaves()->getCount(), 1);
    // Being on the pasteboard counts as use, so the wave stays in the pool here.
    sharedPool()->removeSourceWaveIfUnused(copied.get());
    EXPECT_TRUE(sharedPool()->getSourceWaves()->containsObjectIdenticalTo(copied.get()));

    KTRef<PoolTestSegment> otherSegment = KTRef<PoolTestSegment>::adopt(KTNewObject<PoolTestSegment>());
    otherSegment->wave = other.get();
    // New contents replace the old ones. The first wave then has no use left and leaves the pool,
    // although the test still holds a KTRef to it; that reference does not count as use.
    sharedPool()->waveSegmentsPutOnPasteboard(KTList::createWithObjects(otherSegment.get(), nullptr));
    EXPECT_FALSE(sharedPool()->getSourceWaves()->containsObjectIdenticalTo(copied.get()));
    EXPECT_TRUE(sharedPool()->getSourceWaves()->containsObjectIdenticalTo(other.get()));
}

TEST_F(SourceWavePoolTest, ThePasteboardCarriesTheArchiveIdentifierOfABankedFile)
{
    KTRef<KTFileArchive> bank = emptyArchive("bank.zephra");
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("bank"));
    KTRef<KTDictionary> pasteboard = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    sharedPool()->addFilePathToPasteboard(filePath("plain.wav"), pasteboard.get());
    EXPECT_FALSE(pasteboard->containsKey(KTSTR("QVFileArchiveIdentifierPBoardType")));
    KTFilePath* plain = sharedPool()->getFilePathFromPasteboard(pasteboard.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(sharedPool()->isFilePathRelatingToFileArchive(plain));

    // Emptied so that the identifier found next can only come from the banked file.
    pasteboard->removeAllObjects();
    sharedPool()->addFilePathToPasteboard(bank->getFilePathWithPosixPath(KTSTR("/Piano/C3.wav")), pasteboard.get());
    EXPECT_TRUE(pasteboard->containsKey(KTSTR("QVFileArchiveIdentifierPBoardType")));
    KTFilePath* back = sharedPool()->getFilePathFromPasteboard(pasteboard.get());
    ASSERT_NE(back, nullptr);
    // The round trip has to restore the archive as well as the path inside it, since the path text
    // alone would name a plain file.
    EXPECT_EQ(sharedPool()->getFileArchiveForFilePath(back), bank.get());
    EXPECT_TRUE(back->getPosixPath()->isEqualToCString("/Piano/C3.wav"));
    EXPECT_EQ(sharedPool()->getFilePathFromPasteboard(KTDictionary::create()), nullptr);
}

TEST_F(SourceWavePoolTest, TheSoundFileOfADefinitionFileIsTheReadableSibling)
{
    // The sound file's name is the definition file's name without ".qvd". The definition files
    // hold just "x", so the result cannot come from their content. A sibling that exists but is no
    // sound gives null, and so does a missing one.
    writeSound("take.wav", 1, 441);
    writeText(path("take.wav.qvd"), "x");
    writeText(path("notes.txt.qvd"), "x");
    writeText(path("notes.txt"), "not a sound");
    KTFilePath* sound = sharedPool()->soundFilePathForSourceWaveFilePath(filePath("take.wav.qvd"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->getLastPathComponent()->isEqualToCString("take.wav"));
    EXPECT_EQ(sharedPool()->soundFilePathForSourceWaveFilePath(filePath("notes.txt.qvd")), nullptr);
    EXPECT_EQ(sharedPool()->soundFilePathForSourceWaveFilePath(filePath("missing/x.wav.qvd")), nullptr);
}

TEST_F(SourceWavePoolTest, RenamingMovesTheWavesKey)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("before.wav", 1, 441));
    // Written after the wave was opened, so opening it did not meet this text. The rename has to
    // carry the file along as "after.wav.qvd".
    writeText(path("before.wav.qvd"), "analysis");
    ASSERT_TRUE(sharedPool()->renameSourceWaveSoundfile(wave.get(), KTSTR("after.wav")));
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(filePath("before.wav")), nullptr);
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(filePath("after.wav")), wave.get());
    EXPECT_TRUE(filePath("after.wav")->isFile());
    EXPECT_TRUE(filePath("after.wav.qvd")->isFile());
    EXPECT_FALSE(filePath("before.wav.qvd")->isFile());
}

TEST_F(SourceWavePoolTest, AFailedRenameLeavesBothFilesInPlace)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("keep.wav", 1, 441));
    writeText(path("keep.wav.qvd"), "analysis");
    LogLines log;
    // The new name leads into folders that do not exist, so the move fails. The sound file, its
    // definition file and the wave's key in the pool must then all remain under the old name.
    EXPECT_FALSE(sharedPool()->renameSourceWaveSoundfile(wave.get(), KTSTR("no/such/folder.wav")));
    EXPECT_TRUE(filePath("keep.wav")->isFile());
    EXPECT_TRUE(filePath("keep.wav.qvd")->isFile());
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(filePath("keep.wav")), wave.get());
}

} // namespace
