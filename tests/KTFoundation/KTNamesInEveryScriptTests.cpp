// Names in any script keep every letter through the 8-bit text: C strings,
// "%s" conversions, log lines, path operations, cropping and the 8-bit text
// of the framework's own files.
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sends names in several scripts through the string class and back to 8-bit text, and checks that
// no letter is lost or cut in two. One table of names feeds the tests of C strings, formats, log
// lines, paths and cropping; its text is UTF-8, its lengths UTF-16 units. The remaining tests
// bring their own cases: stray bytes in log lines, text written to files, where Mac OS Roman bytes
// are preferred and UTF-8 takes what they cannot carry unambiguously, and Pascal strings.
struct ScriptName {
    const char* what;
    std::string utf8;
    int units; // UTF-16 units
};

// A character beyond U+FFFF takes two UTF-16 units: the emoji row is 5 for "Song " plus 2, giving
// 7. The last row has no ASCII at all and counts 1 + 1 + 1 + 2 = 5.
const ScriptName kScriptNames[] = {
    {"Japanese", "\xE9\x8C\xB2\xE9\x9F\xB3 1", 4},
    {"Cyrillic", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F", 7},
    {"Greek", "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", 7},
    {"e acute", "Caf\xC3\xA9", 4},
    {"emoji", "Song \xF0\x9F\x8E\xB5", 7},
    {"only such letters", "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5", 5},
};

// Walks the UTF-16 units and reports a high surrogate with no low one after it, or a low one with
// no high one before it. An empty string has neither.
bool hasLoneSurrogate(KTString* text)
{
    const int length = text->getLength();
    for (int i = 0; i < length; ++i) {
        const unsigned short unit = text->getCharacterAtIndex(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length || text->getCharacterAtIndex(i + 1) < 0xDC00 || text->getCharacterAtIndex(i + 1) > 0xDFFF)
                return true;
            // Steps over the low half of a valid pair, which the branch below would otherwise
            // report as lone.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(KTNamesInEveryScript, CStringsAndConversionsKeepEveryLetter)
{
    for (const ScriptName& name : kScriptNames) {
        ScopedPool pool;
        KTString* typed = KTStringForSystemText(name.utf8);
        KTString* fromC = KTString::createWithCString(name.utf8.c_str());
        EXPECT_EQ(fromC->getLength(), name.units) << name.what;
        EXPECT_TRUE(fromC->isEqualTo(typed)) << name.what;
        EXPECT_EQ(fromC->getHash(), typed->getHash()) << name.what;
        EXPECT_EQ(std::string(typed->getCString()), name.utf8) << name.what;
        const std::string sentence = "Soundbank " + name.utf8 + ".zephra cannot be opened.";
        // "%s" takes the 8-bit text and "%@" the string object; both must give the same sentence.
        KTString* viaS = KTString::createWithFormat("Soundbank %s.zephra cannot be opened.", typed->getCString());
        KTString* viaObject = KTString::createWithFormat("Soundbank %@.zephra cannot be opened.", typed);
        EXPECT_EQ(KTSystemTextForString(viaS), sentence) << name.what;
        EXPECT_TRUE(viaS->isEqualTo(viaObject)) << name.what;
        KTString* mutableCopy = KTNewObject<KTString>();
        mutableCopy->autorelease();
        mutableCopy->appendCString("[");
        mutableCopy->appendCString(name.utf8.c_str());
        mutableCopy->appendChars("]", 1);
        EXPECT_EQ(std::string(mutableCopy->getCString()), "[" + name.utf8 + "]") << name.what;
        EXPECT_EQ(mutableCopy->getLength(), name.units + 2) << name.what;
    }
}

TEST(KTNamesInEveryScript, LogLinesShowTheNameWhole)
{
    for (const ScriptName& name : kScriptNames) {
        ScopedPool pool;
        LogCapture log;
        KTString* bank = KTStringForSystemText("/home/u/Soundbanks/" + name.utf8 + ".zephra");
        KTLog("Soundbank %s cannot be opened: damaged", bank->getCString());
        // The temporary std::string lives until the call returns, so its c_str() stays valid for
        // KTLog.
        KTLog("Cannot read soundfile %s", KTSystemTextForString(bank).c_str());
        EXPECT_TRUE(log.contains("Soundbank /home/u/Soundbanks/" + name.utf8 + ".zephra cannot be opened: damaged")) << name.what;
        EXPECT_TRUE(log.contains("Cannot read soundfile /home/u/Soundbanks/" + name.utf8 + ".zephra")) << name.what;
    }
}

TEST(KTNamesInEveryScript, LogLinesAreValidUTF8WhateverTheBytes)
{
    // The literals are split after the hex escapes because the letters b and e would be read as
    // further hex digits. Byte 86 is Ü in Mac OS Roman. ED B2 8E would encode the low surrogate
    // DC8E, which UTF-8 does not allow, so it shows as a single U+FFFD, EF BF BD.
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"UTF-8", "\xC3\x9C" "ber", "\xC3\x9C" "ber"},
        {"Mac OS Roman of older text", "\x86" "ber", "\xC3\x9C" "ber"},
        {"unpaired surrogate", "a\xED\xB2\x8E" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KTLog("%s", c.bytes.c_str());
        EXPECT_TRUE(log.contains(c.shown)) << c.what;
    }
}

TEST(KTNamesInEveryScript, PathOperationsKeepTheNameWhole)
{
    for (const ScriptName& name : kScriptNames) {
        ScopedPool pool;
        KTString* path = KTStringForSystemText("/tmp/" + name.utf8 + "/" + name.utf8 + ".zephra");
        EXPECT_EQ(KTSystemTextForString(path->getLastPathComponent()), name.utf8 + ".zephra") << name.what;
        EXPECT_EQ(KTSystemTextForString(path->getStringByDeletingLastPathComponent()), "/tmp/" + name.utf8) << name.what;
        EXPECT_EQ(KTSystemTextForString(path->getFileExtension()), "zephra") << name.what;
        EXPECT_EQ(KTSystemTextForString(path->getLastPathComponent()->getStringByDeletingFileExtension()), name.utf8) << name.what;
        EXPECT_EQ(path->getCharAtIndex(0), '/') << name.what;
        // Indexes count UTF-16 units, not bytes. "/tmp/" fills 0 to 4, so the Japanese name of 4
        // units takes 5 to 8 and the slash stands at 9, although the name is 8 bytes long.
        EXPECT_EQ(path->getCharAtIndex(5 + name.units), '/') << name.what;
    }
}

TEST(KTNamesInEveryScript, CroppingNeverCutsACharacterInTwo)
{
    for (const ScriptName& name : kScriptNames) {
        ScopedPool pool;
        KTString* text = KTStringForSystemText(name.utf8 + " " + name.utf8 + " " + name.utf8);
        for (KTTextCropping cropping : {KTTextCroppingHead, KTTextCroppingMiddle, KTTextCroppingTail}) {
            // Lengths run from 1 to one below the whole, so some cuts fall inside a surrogate
            // pair. The emoji text has 7 * 3 + 2 = 23 units, giving lengths 1 to 22.
            for (int maxLength = 1; maxLength < text->getLength(); ++maxLength) {
                KTString* cropped = text->getCroppedString(cropping, maxLength);
                // The result may be shorter than asked, since keeping half a pair is not allowed
                // and both units have to go.
                EXPECT_LE(cropped->getLength(), maxLength) << name.what;
                EXPECT_FALSE(hasLoneSurrogate(cropped)) << name.what << " " << int(cropping) << " " << maxLength;
            }
        }
    }
}

TEST(KTNamesInEveryScript, FileTextKeepsMacOSRomanBytesAndHoldsEveryOtherName)
{
    const struct {
        const char* what;
        std::string utf8;
        std::string written;
    } cases[] = {
        {"ASCII", "Take 1", "Take 1"},
        {"Mac OS Roman letters keep their bytes", "Caf\xC3\xA9 \xC3\x9C", "Caf\x8E \x86"},
        {"Japanese", "\xE9\x8C\xB2\xE9\x9F\xB3", "\xE9\x8C\xB2\xE9\x9F\xB3"},
        {"emoji", "Song \xF0\x9F\x8E\xB5", "Song \xF0\x9F\x8E\xB5"},
        // Mac OS Roman bytes that would read as UTF-8 ("¬Ä" is C2 80) are
        // written as UTF-8 instead.
        {"Mac OS Roman that reads as UTF-8", "\xC2\xAC\xC3\x84", "\xC2\xAC\xC3\x84"},
        // DEL, which Mac OS Roman lacks, is its own byte beside a letter
        // beyond ASCII (the text goes as UTF-8), never SUB.
        {"DEL beside a Mac OS Roman letter", "Caf\xC3\xA9\x7F", "Caf\xC3\xA9\x7F"},
        {"DEL beside Japanese", "\x7F\xE9\x8C\xB2", "\x7F\xE9\x8C\xB2"},
    };
    for (const auto& c : cases) {
        ScopedPool pool;
        KTString* text = KTStringForSystemText(c.utf8);
        EXPECT_EQ(text->getFileCString(), c.written) << c.what;
        KTTypedStream* writer = KTNewObject<KTTypedStream>();
        writer->initWithDataForWriting(nullptr);
        ASSERT_TRUE(writer->writeString(text));
        writer->optimizeDataSize();
        // The data is taken before the release below, which ends the test's hold on the writer.
        KTData* data = KTData::createWithData(writer->getData());
        writer->release();
        KTTypedStream* reader = KTNewObject<KTTypedStream>();
        reader->initWithDataForReading(data);
        KTString* read = KTNewObject<KTString>();
        read->autorelease();
        EXPECT_TRUE(reader->readString(read)) << c.what;
        reader->release();
        EXPECT_EQ(KTSystemTextForString(read), c.utf8) << c.what;
        EXPECT_TRUE(read->isEqualTo(text)) << c.what;
    }
}

TEST(KTNamesInEveryScript, ArchivesWithoutUnicodeKeepMacOSRomanBytes)
{
    ScopedPool pool;
    KTString* text = KTStringForSystemText("Caf\xC3\xA9");
    // A Pascal string counts one byte a character.
    unsigned char buffer[8] = {};
    text->fillPString(buffer);
    // The first byte is the length: é is the one byte 8E, so the word counts 4 and not the 5 bytes
    // of its UTF-8 form. The explicit size 6 takes in the zero after the letters, where a plain C
    // string would end.
    EXPECT_EQ(std::string((const char*)buffer, 6), std::string("\x04" "Caf\x8E" "\0", 6));
    EXPECT_EQ(std::string((const char*)text->getPString(), 5), "\x04" "Caf\x8E");
}
