// Tagged object files ("KTOA"): exact chunk bytes, chunk readers, secure save,
// and files whose chunk lengths lie.
#include "KTArchiveTestObjects.h"
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTTaggedObjectFile.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a fresh archiver and unarchiver. Both are made after the base class
// has set up the temporary folder and released before it is torn down. File names in the tests are
// relative to that folder and go through filePath or path.
class TaggedObjectFileTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        archiver = KTNewObject<KTArchiver>();
        unarchiver = KTNewObject<KTUnarchiver>();
    }
    void TearDown() override
    {
        archiver->release();
        unarchiver->release();
        TemporaryFolderTest::TearDown();
    }
    // Passes the archiver's answer on, and lets its exceptions through, which the bad key test
    // relies on. The dictionary maps a chunk tag to its object; note that createWithObjectsAndKeys
    // takes each object before its key.
    bool save(const std::string& name, KTDictionary* chunks) { return archiver->writeTaggedObjectsToFile(chunks, filePath(name)); }

    KTArchiver* archiver = nullptr;
    KTUnarchiver* unarchiver = nullptr;
};

TEST_F(TaggedObjectFileTest, ChunksHaveTheDocumentedBytes)
{
    struct Case {
        const char* what;
        KTDictionary* chunks;
        std::string bytes;
    };
    // After the four bytes KTOA each chunk is a four-byte tag, a big-endian length and the
    // payload. A number under VRSN has a four-byte payload, so 258 becomes 0 0 1 2. The last case
    // adds up to 4 + (8 + 2) + (8 + 4) = 26 bytes. The explicit sizes are needed because a
    // std::string built from a plain literal would end at the first zero byte.
    const Case cases[] = {
        {"empty", KTDictionary::create(), "KTOA"},
        {"version", KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(5), KTSTR("VRSN"), nullptr),
            std::string("KTOAVRSN\0\0\0\4\0\0\0\5", 16)},
        {"string", KTDictionary::createWithObjectsAndKeys(str("abc"), KTSTR("NAME"), nullptr), std::string("KTOANAME\0\0\0\3abc", 15)},
        {"data then version", KTDictionary::createWithObjectsAndKeys(KTData::createWithBytes("\1\2", 2), KTSTR("BLOB"),
                                  KTNumber::createWithIntValue(258), KTSTR("VRSN"), nullptr),
            std::string("KTOABLOB\0\0\0\2\1\2VRSN\0\0\0\4\0\0\1\2", 26)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(save("doc", c.chunks)) << c.what;
        EXPECT_EQ(read("doc"), c.bytes) << c.what;
    }
    // The loop left the last case on disk, which has BLOB and VRSN but no NAME, so the reader
    // answers null. Case 2 is saved again to show the same call finding its chunk.
    EXPECT_EQ(textOf(unarchiver->getTaggedStringFromContentsOfFile(KTSTR("NAME"), filePath("doc"))), "(nil)");
    ASSERT_TRUE(save("doc", cases[2].chunks));
    EXPECT_EQ(textOf(unarchiver->getTaggedStringFromContentsOfFile(KTSTR("NAME"), filePath("doc"))), "abc");
    EXPECT_TRUE(unarchiver->hasContentsOfFileTag(filePath("doc"), KTSTR("NAME")));
    EXPECT_FALSE(unarchiver->hasContentsOfFileTag(filePath("doc"), KTSTR("VRSN")));
}

TEST_F(TaggedObjectFileTest, DocumentRoundTripWithVersionAndObjectGraph)
{
    // The two nodes point at each other, so the archive has to cope with a cycle.
    ArchiveNode* root = ArchiveNode::make(3);
    ArchiveNode* child = ArchiveNode::make(4);
    root->setFirst(child);
    child->setFirst(root);
    KTDictionary* chunks = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(710), KTSTR("VRSN"), root,
        KTSTR("DATA"), KTData::createWithBytes("xyz", 3), KTSTR("TAIL"), nullptr);
    ASSERT_TRUE(save("song.hva", chunks));

    const std::string bytes = read("song.hva");
    // DATA's payload starts at 24: 4 bytes of KTOA, 12 for the whole VRSN chunk and 8 for DATA's
    // own header. The size check keeps the indexing below inside the string.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(16, 4), "DATA");
    // The casts to unsigned char matter: where char is signed, a length byte of 0x80 or more would
    // be sign-extended and spoil the sum.
    const uint32_t length = uint32_t((unsigned char)bytes[20]) << 24 | uint32_t((unsigned char)bytes[21]) << 16
        | uint32_t((unsigned char)bytes[22]) << 8 | uint32_t((unsigned char)bytes[23]);
    // The archive's length is not known before it is encoded. If the stored length were wrong,
    // stepping over the payload would not land on the next tag.
    EXPECT_EQ(bytes.substr(24 + length, 4), "TAIL") << "the placeholder holds the archive's length";

    EXPECT_TRUE(unarchiver->isContentsOfFileTagged(filePath("song.hva")));
    KTNumber* version = unarchiver->getTaggedVersionFromContentsOfFile(KTSTR("VRSN"), filePath("song.hva"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getIntValue(), 710);
    auto* decoded = static_cast<ArchiveNode*>(unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), filePath("song.hva")));
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->first, nullptr);
    // The cycle comes back as a cycle: the child's link leads to the very object that was decoded,
    // not to a second copy of it.
    EXPECT_EQ(static_cast<ArchiveNode*>(decoded->first)->first, decoded);
    EXPECT_EQ(bytesOf(unarchiver->getTaggedDataFromContentsOfFile(KTSTR("TAIL"), filePath("song.hva"))),
        (std::vector<unsigned char>{'x', 'y', 'z'}));
    // Clearing one link in each pair opens its loop, so that the nodes no longer hold each other.
    static_cast<ArchiveNode*>(decoded->first)->clearLinks();
    child->clearLinks();
    root->release();
    child->release();
}

TEST_F(TaggedObjectFileTest, MissingChunksAndUntaggedFiles)
{
    // Two different kinds of nothing: "plain" lacks the KTOA mark, while "empty" has the mark and
    // no chunks.
    write("plain", std::string("i\0\0\0\1", 5));
    ASSERT_TRUE(save("empty", KTDictionary::create()));
    LogCapture log;
    EXPECT_FALSE(unarchiver->isContentsOfFileTagged(filePath("plain")));
    EXPECT_FALSE(unarchiver->isContentsOfFileTagged(filePath("absent")));
    // An untagged file gives a null version, but asking it for an object raises, as checked below.
    // A tagged file that merely lacks the chunk gives null without raising.
    EXPECT_EQ(unarchiver->getTaggedVersionFromContentsOfFile(KTSTR("VRSN"), filePath("plain")), nullptr);
    EXPECT_EQ(unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), filePath("empty")), nullptr);
    EXPECT_EQ(unarchiver->getTaggedDataFromContentsOfFile(KTSTR("DATA"), filePath("empty")), nullptr);
    EXPECT_FALSE(unarchiver->hasContentsOfFileTag(filePath("plain"), KTSTR("VRSN")));
    KTException* raised = KTCatchException([&] { unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), filePath("plain")); });
    EXPECT_EQ(exceptionName(raised), "KTUnsupportedFileFormatException");
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("KTUnsupportedFileFormatException") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(TaggedObjectFileTest, BadKeysAndVersionsRaiseBeforeTheDiskIsTouched)
{
    // Old contents that must survive each refused save. A check made only after opening the file
    // for writing would already have emptied it.
    write("doc", "old text");
    struct Case {
        const char* what;
        KTDictionary* chunks;
    };
    // A key must be a string of exactly four characters, and the value under VRSN must be a
    // number: the text "5" is not converted.
    const Case cases[] = {
        {"three characters", KTDictionary::createWithObjectsAndKeys(str("v"), KTSTR("ABC"), nullptr)},
        {"seven characters", KTDictionary::createWithObjectsAndKeys(str("v"), KTSTR("ABCDEFG"), nullptr)},
        {"key not a string", KTDictionary::createWithObjectsAndKeys(str("v"), KTNumber::createWithIntValue(1), nullptr)},
        {"version not a number", KTDictionary::createWithObjectsAndKeys(str("5"), KTSTR("VRSN"), nullptr)},
    };
    for (const Case& c : cases) {
        KTException* raised = KTCatchException([&] { save("doc", c.chunks); });
        EXPECT_EQ(exceptionName(raised), "KTCodingException") << c.what;
        EXPECT_EQ(read("doc"), "old text") << c.what;
    }
    KTFile* file = KTFile::createForReadingAtPath(filePath("doc"));
    write("short", "KTO");
    KTFile* shortFile = KTFile::createForReadingAtPath(filePath("short"));
    // Three bytes cannot hold the KTOA mark, so a file this short raises the coding exception
    // although the key is well formed.
    EXPECT_EQ(exceptionName(KTCatchException([&] { KTUnarchiverFindKeyInFile(KTSTR("ABCD"), shortFile); })), "KTCodingException");
    shortFile->close();
    write("tagged", "KTOA");
    KTFile* tagged = KTFile::createForReadingAtPath(filePath("tagged"));
    // Here the file is fine and the key is one character short. The next call turns this round: a
    // good key on "old text", which is long enough but lacks the mark, gets the file format
    // exception.
    EXPECT_EQ(exceptionName(KTCatchException([&] { KTUnarchiverFindKeyInFile(KTSTR("ABC"), tagged); })), "KTCodingException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { KTUnarchiverFindKeyInFile(KTSTR("ABCD"), file); })),
        "KTUnsupportedFileFormatException");
    file->close();
    tagged->close();
}

TEST_F(TaggedObjectFileTest, SecureSaveReplacesTheFileThroughTheSideFile)
{
    archiver->setSecureSaveEnabled(true);
    // The side file's name swaps the last character for '-', or for '+' when it already is '-', so
    // it always differs from the target's name and stays in the same folder.
    EXPECT_EQ(textOf(archiver->getSecureFilePathForFilePath(filePath("Doc.hva"))->getLastPathComponent()), "Doc.hv-");
    EXPECT_EQ(textOf(archiver->getSecureFilePathForFilePath(filePath("Take-"))->getLastPathComponent()), "Take+");

    KTDictionary* first = KTDictionary::createWithObjectsAndKeys(str("one"), KTSTR("NAME"), nullptr);
    KTDictionary* second = KTDictionary::createWithObjectsAndKeys(str("two"), KTSTR("NAME"), nullptr);
    ASSERT_TRUE(save("Doc.hva", first)); // no file yet: straight to the target
    ASSERT_TRUE(save("Doc.hva", second));
    EXPECT_EQ(read("Doc.hva"), std::string("KTOANAME\0\0\0\3two", 15));
    // After the second save the new contents stand under the real name and no side file is left
    // over.
    EXPECT_FALSE(exists("Doc.hv-"));
}

TEST_F(TaggedObjectFileTest, FailedChunkLeavesTheOldFileAlone)
{
    // An object whose encoding gives up midway, so that the save fails while a chunk is being
    // made.
    class Refusing : public ArchiveNode {
    public:
        void encodeWithCoder(KTCoder* coder) override { coder->cancelCodingWithReason(KTSTR("refused")); }
    };
    write("doc", "old contents");
    auto* refusing = static_cast<Refusing*>((new Refusing)->_initNewObject());
    // Both ways of saving must keep the old file. In secure mode the side file for "doc" would be
    // "do-", and it must not be left behind either.
    for (bool secure : {false, true}) {
        archiver->setSecureSaveEnabled(secure);
        EXPECT_FALSE(save("doc", KTDictionary::createWithObjectsAndKeys(refusing, KTSTR("DATA"), nullptr)));
        EXPECT_EQ(read("doc"), "old contents");
        EXPECT_FALSE(exists("do-"));
    }
    // A folder in the way: the write fails and is reported.
    std::filesystem::create_directory(path("folder"));
    // Secure saving is still on here, left so by the last round of the loop.
    EXPECT_FALSE(save("folder", KTDictionary::create()));
    refusing->release();
}

TEST_F(TaggedObjectFileTest, LyingChunkLengthsAreRefusedWithoutHanging)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The length 0xFFFFFFF8 is -8: added to position 12, after the header, it leads back to 4, the
    // start of the same chunk, and a trusting reader would loop forever. 0x7FFFFFFF overflows a
    // signed 32-bit position when added. The NAME case claims 9 bytes and has 3; its literal is
    // split because "\x09abc" would be read as one long hex escape.
    const Case cases[] = {
        {"negative length", std::string("KTOAJUNK\xFF\xFF\xFF\xF8NAME\0\0\0\1a", 21)},
        {"length beyond the end", std::string("KTOANAME\0\0\0\x09" "abc", 15)},
        {"huge length", std::string("KTOAJUNK\x7F\xFF\xFF\xFFNAME\0\0\0\1a", 21)},
        {"truncated header", std::string("KTOANAM", 7)},
    };
    for (const Case& c : cases) {
        write("bad", c.bytes);
        LogCapture log;
        EXPECT_EQ(unarchiver->getTaggedStringFromContentsOfFile(KTSTR("NAME"), filePath("bad")), nullptr) << c.what;
        EXPECT_EQ(unarchiver->getTaggedDataFromContentsOfFile(KTSTR("NAME"), filePath("bad")), nullptr) << c.what;
        // In the second case the tag NAME does stand in the file, yet it counts as absent because
        // its payload is not all there.
        EXPECT_FALSE(unarchiver->hasContentsOfFileTag(filePath("bad"), KTSTR("NAME"))) << c.what;
    }
}

} // namespace
