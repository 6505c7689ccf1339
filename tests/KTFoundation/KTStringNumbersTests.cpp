/*
 * Checks how strings turn into numbers and back, and how generated keys, line endings and file
 * extensions behave. Float reading depends on a process-wide standard formatter, so the tests that
 * touch it use a fixture that clears it before and after. The remaining tests open their own pool
 * and mostly walk tables of input and expected text. One test switches the C locale to prove that
 * number texts do not follow it.
 */
#include "KTDecimalCommaLocale.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Runs the test without a standard formatter and leaves none behind.
class WithoutStandardFormatter : public ::testing::Test {
protected:
    // The formatter is shared by the whole process, so one left by an earlier test would change
    // how floats are read here.
    void SetUp() override { KTString::setStandardFormatter(nullptr); }
    void TearDown() override { KTString::setStandardFormatter(nullptr); }
    // As a member, the pool outlives the test body and TearDown, so autoreleased strings stay
    // valid through both.
    ScopedPool pool;
};

} // namespace

TEST_F(WithoutStandardFormatter, NumbersAreReadWithTheScanner)
{
    struct Case {
        const char* input;
        int intValue;
        float floatValue;
    };
    // Reading stops at the first character that does not fit. For 1e3 the integer stops at the e
    // and gives 1, while the float takes the exponent and gives 1000. 16777217 is 2^24 + 1, which
    // a float cannot hold, so it rounds to 16777216.
    const Case cases[] = {
        {"42abc", 42, 42.0f},
        {"", 0, 0.0f},
        {"abc", 0, 0.0f},
        {"  -3.75", -3, -3.75f},
        {"1e3", 1, 1000.0f},
        {"16777217", 16777217, 16777216.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(str(c.input)->getIntValue(), c.intValue);
        EXPECT_FLOAT_EQ(str(c.input)->getFloatValue(), c.floatValue);
    }
}

TEST_F(WithoutStandardFormatter, OnceAStandardFormatterExistsFloatsGoThroughIt)
{
    // This read must come before getStandardFormatter(), which creates the formatter. Without one,
    // the scanner stops at the comma and yields 1; afterwards the same text yields 1.5.
    EXPECT_FLOAT_EQ(str("1,5")->getFloatValue(), 1.0f);
    KTFormatter* standard = KTString::getStandardFormatter();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(KTString::getStandardFormatter(), standard) << "created once and kept";
    EXPECT_FLOAT_EQ(str("1,5")->getFloatValue(), 1.5f) << "the number formatter's separators";
    EXPECT_EQ(str("16777217")->getIntValue(), 16777217) << "integers never take a detour through float";

    KTNumberFormatter* limited = KTNewObject<KTNumberFormatter>();
    limited->setMaxFloatValue(10.0f);
    KTString::setStandardFormatter(limited);
    // This gives up the test's own reference; the read below still goes through the installed
    // formatter, whose maximum turns 25 into 10.
    limited->release();
    EXPECT_FLOAT_EQ(str("25")->getFloatValue(), 10.0f);
}

TEST(KTStringNumbers, LeadingZerosOfNumbersAreRemoved)
{
    ScopedPool pool;
    // Zeros go where they lead a number that has another digit behind them, so 05 becomes 5. A run
    // of zeros alone stays whole, as in 0 and 00, and zeros after another digit stay too, as in
    // 100.
    const char* cases[][2] = {
        {"2006-01-05", "2006-1-5"}, {"007", "7"}, {"10.05", "10.5"}, {"0", "0"}, {"-0-", "-0-"},
        {"100", "100"}, {"0.5", "0.5"}, {"a0b", "a0b"}, {"x 07:09", "x 7:9"}, {"", ""}, {"00", "00"},
    };
    for (auto& c : cases)
        EXPECT_EQ(textOf(str(c[0])->getStringByRemovingLeadingZerosInString()), c[1]) << c[0];
}

TEST(KTStringNumbers, GeometryStrings)
{
    ScopedPool pool;
    EXPECT_EQ(textOf(KTStringFromRect(_KTRect{1, 2, 3.5f, 4})), "1.000000,2.000000,3.500000,4.000000");
    _KTRect back = KTRectFromString(str("1.000000,2.000000,3.500000,4.000000"));
    EXPECT_EQ(back.width, 3.5f);
    // Three numbers are too few for a rectangle, so the width reads as 0 even though a third
    // number is present.
    EXPECT_EQ(KTRectFromString(str("1,2,3")).width, 0.0f);
    // The empty field between the commas is skipped, not read as 0, so 4 still lands in the
    // height.
    _KTRect gaps = KTRectFromString(str("1,,2,3,4"));
    EXPECT_EQ(gaps.x, 1.0f);
    EXPECT_EQ(gaps.height, 4.0f);
    EXPECT_EQ(KTRangeWithString(str("3,4")).length, 4);
    // An incomplete range does not keep the half that was given: the location is 0, not 3.
    EXPECT_EQ(KTRangeWithString(str("3")).location, 0);
    EXPECT_EQ(KTRangeWithString(nullptr).location, 0);
}

TEST(KTStringNumbers, NumberTextsKeepTheirPointUnderADecimalCommaLocale)
{
    ScopedPool pool;
    DecimalCommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << "localedef could not build a decimal-comma locale";
    char probe[16];
    // Without this probe the checks below could pass merely because the locale had not taken
    // effect.
    std::snprintf(probe, sizeof probe, "%0.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the C library itself now prints a comma";
    EXPECT_EQ(textOf(KTStringFromRect(_KTRect{1, 2, 3.5f, 4})), "1.000000,2.000000,3.500000,4.000000");
    EXPECT_EQ(textOf(KTString::createWithFormat("%0.2f", 0.5)), "0.50");
    KTNumberFormatter* f = KTNewObject<KTNumberFormatter>();
    f->setPrecision(2);
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.5f)), "0.50");
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("2.5")), 2.5f);
    f->release();
}

TEST(KTStringNumbers, GeneratedStrings)
{
    ScopedPool pool;
    EXPECT_EQ(textOf(KTString::getEmptyString()->getMD5Hash()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(textOf(str("The quick brown fox jumps over the lazy dog")->getMD5Hash()), "9e107d9d372bb6826bd81d3542a419d6");

    KTString* uuid = KTStringCreateUUID();
    // 38 characters are two braces around 36, which are 32 hexadecimal digits and four hyphens.
    ASSERT_EQ(uuid->getLength(), 38);
    EXPECT_EQ(uuid->getCharAtIndex(0), '{');
    EXPECT_EQ(uuid->getCharAtIndex(37), '}');
    EXPECT_TRUE(uuid->getSubstringWithRange(KTRange{1, 36})->containsOnlyCharactersFromString(str("0123456789ABCDEF-")));
    EXPECT_FALSE(uuid->isEqualTo(KTStringCreateUUID()));

    EXPECT_EQ(KTStringWithRandomKeyOfLength(0)->getLength(), 0);
    KTString* key = KTStringWithRandomKeyOfLength(200);
    ASSERT_EQ(key->getLength(), 200);
    std::set<char> seen;
    for (int i = 0; i < key->getLength(); ++i) {
        const char c = key->getCharAtIndex(i);
        // The characters from 1 to P have the codes 49 to 80, which makes 32 of them.
        EXPECT_TRUE(c >= '1' && c <= 'P') << c;
        seen.insert(c);
    }
    EXPECT_GT(seen.size(), 16u) << "200 draws cover most of the 32 characters";
    EXPECT_FALSE(KTStringWithRandomKeyOfLength(16)->isEqualTo(KTStringWithRandomKeyOfLength(16)))
        << "keys drawn at the same moment differ";
}

TEST(KTStringLineEndings, KindsAndConversion)
{
    ScopedPool pool;
    struct Case {
        const char* input;
        const char* ending; // nullptr: none
        bool consistent;
        const char* withLF;
    };
    // A carriage return with a line feed counts as one ending, and two carriage returns in a row
    // as two. The reported ending is not simply the first one: the last case starts with carriage
    // returns but reports a line feed.
    const Case cases[] = {
        {"a\r\nb\r\n", "\r\n", true, "a\nb\n"},
        {"a\rb", "\r", true, "a\nb"},
        {"a\nb\r\nc", "\n", false, "a\nb\nc"},
        {"plain", nullptr, true, "plain"},
        {"a\r\n\r\nb", "\r\n", true, "a\n\nb"},
        {"a\r\rb\n", "\n", false, "a\n\nb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        KTString* s = str(c.input);
        KTString* ending = s->getLineEnding();
        EXPECT_EQ(ending ? textOf(ending) : "(none)", c.ending ? c.ending : "(none)");
        EXPECT_EQ(s->hasConsistentLineEndings(), c.consistent);
        EXPECT_EQ(textOf(s->getStringWithLineEnding(KTSTR("\n"))), c.withLF);
    }
    // U+2028, the Unicode line separator, counts as an ending too, and the line feed after it
    // makes the text inconsistent.
    const unsigned short separated[] = {'a', 0x2028, 'b', '\n'};
    KTString* unicode = KTString::createWithCharacters(separated, 4);
    EXPECT_EQ(unicode->getLineEnding()->getCharacterAtIndex(0), 0x2028);
    EXPECT_FALSE(unicode->hasConsistentLineEndings());

    KTList* lines = str("one\r\n\r\ntwo\r\nthree")->getComponentsSeparatedByLineEnding();
    // The empty line between one and two yields no component, so four lines give three parts.
    ASSERT_EQ(lines->getCount(), 3);
    EXPECT_EQ(textOf(static_cast<KTString*>(lines->getObjectAtIndex(1))), "two");
    EXPECT_EQ(textOf(str("a\nb")->getStringWithLineEnding(KTSTR("\r\n"))), "a\r\nb");
}

TEST(KTStringPaths, ExtensionsAndSeparatorComponents)
{
    ScopedPool pool;
    struct Case {
        const char* name;
        const char* extension;
        bool has;
    };
    // An extension needs a dot with a name before it, and its case must match. A null extension
    // asks whether there is one at all.
    const Case cases[] = {
        {"a.txt", "txt", true}, {".txt", "txt", false}, {"atxt", "txt", false}, {"a.TXT", "txt", false}, {"a.txt", nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(c.name)->hasFileExtension(c.extension ? str(c.extension) : nullptr), c.has) << c.name;
    // The parts that remain are joined with a period here, not with the separator that was passed
    // in.
    EXPECT_EQ(textOf(str("a::b::c")->getStringByDeletingLastComponentForSeparator(str("::"))), "a.b");
    EXPECT_EQ(textOf(str("com.example.app")->getStringByDeletingLastComponentForSeparator(str("."))), "com.example");
}
