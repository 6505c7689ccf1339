// Text crossing to Linux: UTF-8 in and out, every letter kept, the bytes of a
// name that is no UTF-8 kept too, and the framework's 8-bit text unchanged.
#include "KTFileTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An empty string is never asked for its characters; a null pointer with length 0 gives an empty
// vector. Comparing units instead of text also shows surrogates and NULs.
std::vector<unsigned short> unitsOf(KTString* string)
{
    const unsigned short* units = string->getLength() ? string->getCharactersPtr() : nullptr;
    return std::vector<unsigned short>(units, units + string->getLength());
}

// One row of the table: the label printed on failure, the system's bytes and the UTF-16 units
// expected from them. The bytes are a std::string because some rows contain NULs, which a plain C
// string would cut off.
struct SystemTextCase {
    const char* what;
    std::string bytes;
    std::vector<unsigned short> units;
};

TEST(KTSystemText, TextFromTheSystemKeepsEveryLetterAndGoesBackAsTheSameBytes)
{
    ScopedPool pool;
    // Literals are split after \x9C because a hex escape would swallow the following "be" as
    // digits. The letter beyond 16 bits is U+1F3B5: less 0x10000 that is 0xF3B5, whose upper ten
    // bits 0x3C give 0xD83C and lower ten bits 0x3B5 give 0xDFB5.
    const SystemTextCase cases[] = {
        {"ASCII", "take.wav", {'t', 'a', 'k', 'e', '.', 'w', 'a', 'v'}},
        {"Latin letters", "\xC3\x9C" "ber", {0xDC, 'b', 'e', 'r'}},
        {"letters Mac OS Roman lacks", "\xD0\x97\xD0\xB0 \xE9\x8C\xB2\xE9\x9F\xB3", {0x0417, 0x0430, ' ', 0x9332, 0x97F3}},
        {"a letter beyond 16 bits", "\xF0\x9F\x8E\xB5", {0xD83C, 0xDFB5}},
        {"decomposed stays decomposed", "u\xCC\x88", {'u', 0x0308}},
        // A NUL is a letter like any other, in ASCII and beside other letters.
        {"ASCII with NULs", std::string("a\0\0b", 4), {'a', 0, 0, 'b'}},
        {"a NUL after a Latin letter", std::string("\xC3\x9C\0", 3), {0xDC, 0}},
        // DEL, which the 8-bit form reads as another letter.
        {"ASCII with DEL", std::string("a\x7F:", 3), {'a', 0x7F, ':'}},
        // Bytes of a name that is no UTF-8, each kept as U+DC00 + byte.
        {"a Latin-1 name", "caf\xE9", {'c', 'a', 'f', 0xDCE9}},
        {"a sequence cut short", "a\xC3", {'a', 0xDCC3}},
        {"an overlong zero", "\xC0\x80", {0xDCC0, 0xDC80}},
        {"an encoded surrogate", "\xED\xA0\x80", {0xDCED, 0xDCA0, 0xDC80}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
    };
    for (const SystemTextCase& each : cases) {
        KTString* string = KTStringForSystemText(each.bytes);
        // Both directions are checked on the same string, since a lossy decoding could otherwise
        // hide behind an encoder with the matching mistake.
        EXPECT_EQ(unitsOf(string), each.units) << each.what;
        EXPECT_EQ(KTSystemTextForString(string), each.bytes) << each.what;
    }
    // This compares pointers: empty text has to give the shared empty string, not merely an equal
    // one.
    EXPECT_EQ(KTStringForSystemText(""), KTString::getEmptyString());
    EXPECT_EQ(KTSystemTextForString(nullptr), "");
}

TEST(KTSystemText, TheToolkitAlwaysGetsValidUTF8)
{
    ScopedPool pool;
    EXPECT_EQ(KTDisplayTextForString(KTStringForSystemText("M\xC3\xBCsik \xE9\x8C\xB2")), "M\xC3\xBCsik \xE9\x8C\xB2");
    // A kept byte and an unpaired surrogate each show as U+FFFD.
    EXPECT_EQ(KTDisplayTextForString(KTStringForSystemText("caf\xE9")), "caf\xEF\xBF\xBD");
    // 0xD800 opens a surrogate pair, but 'b' cannot close it. Unlike 0xDCE9, which stands for the
    // byte E9, it has no original byte to go back to, so the system text shows U+FFFD as well.
    const unsigned short lone[] = {'a', 0xD800, 'b'};
    EXPECT_EQ(KTDisplayTextForString(KTString::createWithCharacters(lone, 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(KTSystemTextForString(KTString::createWithCharacters(lone, 3)), "a\xEF\xBF\xBD" "b");
}

TEST(KTSystemText, TheFrameworksEightBitTextIsUTF8AndReadsMacOSRomanBytesAsBefore)
{
    ScopedPool pool;
    // "ü" typed (UTF-8 C3 BC) is the 8-bit text C3 BC; bytes that are no
    // UTF-8, as 0x9F that the framework's older text held, read as Mac OS Roman.
    KTString* typed = KTStringForSystemText("M\xC3\xBCsik");
    // In Mac OS Roman 0x9F is "ü", and in UTF-8 it cannot start a letter, so this text falls back
    // to the older reading. Both strings then hold the same letters and give the same 8-bit text,
    // whichever way they came in.
    KTString* stored = KTString::createWithCString("M\x9Fsik");
    EXPECT_TRUE(typed->isEqualTo(stored));
    EXPECT_STREQ(typed->getCString(), "M\xC3\xBCsik");
    EXPECT_STREQ(stored->getCString(), "M\xC3\xBCsik");
    EXPECT_TRUE(KTString::createWithCString("M\xC3\xBCsik")->isEqualTo(typed));
    EXPECT_EQ(KTSystemTextForString(stored), "M\xC3\xBCsik");
    EXPECT_EQ(KTString::getSystemCStringEncoding(), KTStringEncodingUTF8);

    // An archive of the typed name holds it as an archive of the 8-bit name
    // always has, and reads back as the same letters.
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // The nullptr ends the argument list, so the list holds one string. Each list gets an archiver
    // of its own, so nothing from the first archive can affect the bytes of the second.
    KTData* ofTyped = archiver->getDataForRootObject(KTList::createWithObjects(typed, nullptr));
    KTRef<KTArchiver> second = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* ofStored = second->getDataForRootObject(KTList::createWithObjects(stored, nullptr));
    EXPECT_EQ(bytesOf(ofTyped), bytesOf(ofStored));
    // Reading one archive covers both, as their bytes were just found equal.
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* list = KTCast<KTList>(unarchiver->getRootObjectForData(ofStored));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 1);
    EXPECT_EQ(KTSystemTextForString(KTCast<KTString>(list->getObjectAtIndex(0))), "M\xC3\xBCsik");
}

// Adds nothing to the temporary folder fixture; it only groups the path tests under a name of
// their own.
class KTSystemPathTest : public TemporaryFolderTest {};

TEST_F(KTSystemPathTest, AFileIsWrittenUnderTheNameTypedInAnyLetters)
{
    for (const std::string name : {"Aufnahme \xC3\xBC.wav", "\xE9\x8C\xB2\xE9\x9F\xB3.wav", "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C"}) {
        // The same folder is asked for on every pass, so createDirectoryPath() must also succeed
        // when the folder already exists. The third file name equals the folder's own name, which
        // is fine since one lies inside the other.
        KTFilePath* folder = KTFilePathForSystemPath(path("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C"));
        ASSERT_TRUE(folder->createDirectoryPath());
        KTFile* file = folder->getSubpath(KTStringForSystemText(name))->getFileForWriting();
        ASSERT_NE(file, nullptr) << name;
        file->writeInt(7);
        ASSERT_TRUE(file->close());
        // The standard library looks for the file by its raw bytes, independently of the
        // framework. A name changed on the way out would go unnoticed if the framework's own path
        // code did the looking.
        EXPECT_TRUE(std::filesystem::is_regular_file(path("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C/" + name))) << name;
        EXPECT_EQ(KTSystemTextForString(folder->getSubpath(KTStringForSystemText(name))->getPosixPath()),
            path("\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C/" + name));
    }
}

TEST_F(KTSystemPathTest, AFolderListingReachesEachFileAgainWhateverItsBytes)
{
    // The first name has a lone E9 byte, which is not valid UTF-8, so its entry can be opened
    // again only if that byte survives the way into a KTString and back.
    const std::vector<std::string> names = {"caf\xE9.wav", "\xE9\x8C\xB2\xE9\x9F\xB3.wav", "M\xC3\xBCsik", "plain.wav"};
    for (const std::string& name : names)
        write(name, name);
    KTList* content = KTFilePathForSystemPath(root)->getDirectoryContent();
    ASSERT_NE(content, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < content->getCount(); ++i) {
        auto* entry = KTCast<KTFilePath>(content->getObjectAtIndex(i));
        ASSERT_NE(entry, nullptr);
        const std::string name = KTSystemTextForString(entry->getLastPathComponent());
        listed.push_back(name);
        EXPECT_TRUE(entry->isFile()) << name;
        KTData* data = KTData::createWithContentsOfFile(entry->getPosixPath());
        ASSERT_NE(data, nullptr) << name;
        // The length is passed explicitly, because the data is raw file content without a closing
        // NUL.
        EXPECT_EQ(std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength())), name);
    }
    // A folder listing comes in no promised order, so both sides are sorted before they are
    // compared.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(KTSystemPathTest, APathFromTheSystemIsNilOnlyForNoText)
{
    // Empty text gives no path object at all, so callers have to check for null before using the
    // result.
    EXPECT_EQ(KTFilePathForSystemPath(""), nullptr);
    // No such file is created here: a path is made from the text alone, whether or not anything
    // exists under it.
    KTFilePath* typed = KTFilePathForSystemPath(path("\xC3\x9C" "ber.zphd"));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(KTSystemTextForString(typed->getLastPathComponent()), "\xC3\x9C" "ber.zphd");
}

} // namespace
