/*
 * Checks a scanner that reads numbers and pieces of text from a string while it moves a location
 * forward. The tests look at the result, the value and the location together, since a failed scan
 * has to leave the location where it was. Spaces before a number are skipped unless another set of
 * characters is chosen. Several tests make many scans on one scanner, each going on from where the
 * last one stopped, so the order of their calls matters.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

KTScanner* scannerOn(const char* c) { return KTScanner::createWithString(str(c)); }

} // namespace

TEST(KTScanner, Integers)
{
    ScopedPool pool;
    struct Case {
        const char* input;
        bool ok;
        int value;
        unsigned location; // after the scan
    };
    // The location counts skipped spaces and the sign: "  -12abc" ends at 2 + 3 = 5. Numbers out
    // of range are held at the int limits, but their digits are all consumed. 4294967296 is 2 to
    // the power of 32, which would wrap to 0 in 32-bit arithmetic. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"  -12abc", true, -12, 5},
        {"99999999999", true, 2147483647, 11},
        {"-99999999999", true, -2147483647 - 1, 12},
        {"2147483648", true, 2147483647, 10},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"+7", true, 7, 2},
        {"-x", false, 0, 0},
        {"  ", false, 0, 0},
        {"", false, 0, 0},
        {"4294967296", true, 2147483647, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        KTScanner* scanner = scannerOn(c.input);
        int value = 0;
        EXPECT_EQ(scanner->scanInt(&value), c.ok);
        // The value is not looked at after a failed scan.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(scanner->getLocation(), c.location);
    }
}

TEST(KTScanner, HexAndOctalIntegers)
{
    ScopedPool pool;
    int value = 0;
    KTScanner* scanner = scannerOn("ff");
    // The second argument limits the number of digits, so just the first f is read.
    EXPECT_TRUE(scanner->scanHexInt(&value, 1));
    EXPECT_EQ(value, 15);
    EXPECT_EQ(scanner->getLocation(), 1u);

    scanner = scannerOn("0x1F");
    // No prefix is understood: the 0 is a complete number.
    EXPECT_TRUE(scanner->scanHexInt(&value, 8));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(scanner->getLocation(), 1u) << "stops at the x";

    scanner = scannerOn("  1aF!");
    EXPECT_TRUE(scanner->scanHexInt(&value, 0)) << "a maximum of 0 still reads one digit";
    EXPECT_EQ(value, 1);

    scanner = scannerOn("178");
    // 8 is no octal digit, so the scan stops after 17, which is 1 * 8 + 7 = 15.
    EXPECT_TRUE(scanner->scanOctInt(&value, 8));
    EXPECT_EQ(value, 15);
    EXPECT_EQ(scanner->getLocation(), 2u);

    scanner = scannerOn("zz");
    EXPECT_FALSE(scanner->scanHexInt(&value, 8));
    EXPECT_EQ(scanner->getLocation(), 0u);
}

TEST(KTScanner, Doubles)
{
    ScopedPool pool;
    struct Case {
        const char* input;
        bool ok;
        double value;
        unsigned location;
    };
    // A broken exponent fails the whole number: "1.5e" does not fall back to 1.5. A space after
    // the e is accepted, so "1e 3" is 1000 and ends at 4. A second point simply ends the number,
    // as in "1.2.3".
    const Case cases[] = {
        {"1.5e3", true, 1500, 5},
        {"1.5e", false, 0, 0},
        {"1e 3", true, 1000, 4},
        {".5", true, 0.5, 2},
        {"-.5", true, -0.5, 3},
        {"1.2.3", true, 1.2, 3},
        {".", false, 0, 0},
        {"  +2.25x", true, 2.25, 7},
        {"1E-2", true, 0.01, 4},
        {"12345678901234567890", true, 12345678901234567890.0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        KTScanner* scanner = scannerOn(c.input);
        double value = 0;
        EXPECT_EQ(scanner->scanDouble(&value), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
        EXPECT_EQ(scanner->getLocation(), c.location);
    }
}

TEST(KTScanner, HugeMantissasAndExponentsStayFinite)
{
    ScopedPool pool;
    double value = 0;
    // 400 nines lie beyond the largest double, about 1.8e308, so the check rules out just a NaN.
    EXPECT_TRUE(scannerOn(std::string(400, '9').c_str())->scanDouble(&value));
    EXPECT_FALSE(std::isnan(value));
    // The exponent does not fit a 32-bit int. It must overflow to infinity, and its negative to
    // zero, rather than wrap to some ordinary exponent.
    EXPECT_TRUE(scannerOn("1e99999999999")->scanDouble(&value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_TRUE(scannerOn("1e-99999999999")->scanDouble(&value));
    EXPECT_EQ(value, 0.0);
}

TEST(KTScanner, TextUpToDelimiters)
{
    ScopedPool pool;
    KTString* found = nullptr;
    KTScanner* scanner = scannerOn("a;");
    scanner->setLocation(1);
    EXPECT_FALSE(scanner->scanUpToStringIntoString(str(";"), &found)) << "the stop must leave text after it";
    scanner->setLocation(0);
    EXPECT_TRUE(scanner->scanUpToStringIntoString(str(";"), &found));
    EXPECT_EQ(textOf(found), "a");
    EXPECT_EQ(scanner->getLocation(), 1u) << "the stop is not consumed";

    scanner = scannerOn("ab;cd");
    EXPECT_TRUE(scanner->scanUpToCharactersFromStringIntoString(str(";"), &found));
    EXPECT_EQ(textOf(found), "ab");
    // The location is still on the stop character, so the same scan succeeds again with empty
    // text. A caller that loops has to step over the stop itself.
    EXPECT_TRUE(scanner->scanUpToCharactersFromStringIntoString(str(";"), &found));
    EXPECT_EQ(textOf(found), "") << "at a stop character";
    // 5 is the length of the text.
    scanner->setLocation(5);
    EXPECT_FALSE(scanner->scanUpToCharactersFromStringIntoString(str(";"), &found)) << "at the end";

    scanner = scannerOn("one, two; three");
    KTString* match = nullptr;
    // The place in the text decides first: ";" heads the list but is found at 8, while ", t" and
    // "," both match at 3. The list order settles just that tie.
    KTList* stops = KTList::createWithObjects(str(";"), str(", t"), str(","), nullptr);
    EXPECT_TRUE(scanner->scanUpToFirstStringFromListIntoString(stops, &found, &match));
    EXPECT_EQ(textOf(found), "one");
    EXPECT_EQ(textOf(match), ", t") << "at the same place the earlier list entry wins";
    EXPECT_EQ(scanner->getLocation(), 3u);
    // With no match the scan fails and does not take the rest of the text.
    EXPECT_FALSE(scanner->scanUpToFirstStringFromListIntoString(KTList::createWithObjects(str("#"), nullptr), &found));
    EXPECT_EQ(scanner->getLocation(), 3u);
}

TEST(KTScanner, RunsLengthsAndLiterals)
{
    ScopedPool pool;
    KTString* found = nullptr;
    KTScanner* scanner = scannerOn("aabx");
    // The run has to start at the location, where there is an "a"; the x further on does not
    // count.
    EXPECT_FALSE(scanner->scanCharactersFromStringIntoString(str("x"), &found));
    EXPECT_TRUE(scanner->scanCharactersFromStringIntoString(str("ab"), &found));
    EXPECT_EQ(textOf(found), "aab");
    EXPECT_TRUE(scanner->scanStringOfLengthIntoString(0, &found));
    EXPECT_EQ(textOf(found), "");
    // One character is left, and a shorter piece is not returned in its place.
    EXPECT_FALSE(scanner->scanStringOfLengthIntoString(2, &found));
    EXPECT_FALSE(scanner->scanStringIntoString(str("X"), &found)) << "case-sensitive";
    // A null target still consumes the text.
    EXPECT_TRUE(scanner->scanStringIntoString(str("x"), nullptr));
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_FALSE(scanner->scanRestIntoString(&found));
    EXPECT_FALSE(scanner->scanStringOfLengthIntoString(0, &found)) << "every scan fails at the end";

    scanner = scannerOn("rest of it");
    scanner->setLocation(5);
    EXPECT_TRUE(scanner->scanRestIntoString(&found));
    EXPECT_EQ(textOf(found), "of it");
}

TEST(KTScanner, SkippingAndResetting)
{
    ScopedPool pool;
    KTScanner* scanner = scannerOn("--5");
    scanner->setCharactersToBeSkipped(str("-"));
    int value = 0;
    // Both dashes are skipped before the sign is looked for, which is why the result is 5 and not
    // -5.
    EXPECT_TRUE(scanner->scanInt(&value));
    EXPECT_EQ(value, 5);
    scanner->setCharactersToBeSkipped(nullptr);
    // A new string also takes the location back to the start.
    scanner->setString(str(" 5"));
    EXPECT_EQ(scanner->getLocation(), 0u);
    EXPECT_FALSE(scanner->scanInt(&value)) << "nothing is skipped";
    // A location beyond the end is kept as given and counts as being at the end.
    scanner->setLocation(100);
    EXPECT_TRUE(scanner->isAtEnd());
    EXPECT_FALSE(scanner->scanInt(&value));
    EXPECT_EQ(scanner->getLocation(), 100u);
}

TEST(KTScanner, WorksOnUnicodeText)
{
    ScopedPool pool;
    // A symbol, a space, "42" and another symbol. The array has no terminator, so its length is
    // passed along. Locations count these units: 1 after the symbol, then 4 after the space and
    // two digits.
    const unsigned short units[] = {0x263A, ' ', '4', '2', 0x2603};
    KTScanner* scanner = KTScanner::createWithString(KTString::createWithCharacters(units, 5));
    KTString* found = nullptr;
    EXPECT_TRUE(scanner->scanStringOfLengthIntoString(1, &found));
    EXPECT_EQ(found->getCharacterAtIndex(0), 0x263A);
    int value = 0;
    EXPECT_TRUE(scanner->scanInt(&value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(scanner->getLocation(), 4u);
}
