/*
 * Checks formatted string creation against fixed texts, the C library's own output, the log or the
 * exit of a child process. C conversions are compared with snprintf, while object conversions and
 * text outside Mac OS Roman have literal expectations. Pools keep autoreleased results readable
 * until a test ends; static strings and new objects are released by hand.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

TEST(KTStringFormat, ObjectsAndPercentSigns)
{
    ScopedPool pool;
    EXPECT_EQ(textOf(KTString::createWithFormat("%d%%", 5)), "5%");
    EXPECT_EQ(textOf(KTString::createWithFormat("[%@]", nullptr)), "[]");
    EXPECT_EQ(textOf(KTString::createWithFormat("[%@]", KTSTR("Drums"))), "[Drums]");
    EXPECT_EQ(textOf(KTString::createWithFormat("[%@]", KTNumber::createWithBoolValue(true))), "[YES]");
    EXPECT_EQ(textOf(KTString::createWithFormat("[%-10@]", KTSTR("ab"))), "[ab]") << "widths do not apply to objects";
    EXPECT_EQ(textOf(KTString::createWithFormat("%@ is %d%% of %s", KTSTR("half"), 50, "all")), "half is 50% of all");
    EXPECT_EQ(textOf(KTString::createWithFormatString(KTSTR("%@-%i"), KTSTR("x"), 3)), "x-3");
}

TEST(KTStringFormat, CConversionsPrintAsTheCLibraryDoes)
{
    ScopedPool pool;
    char expected[256];
    // snprintf gets the same format and arguments, so the platform's own way of printing a pointer
    // needs no literal here.
    snprintf(expected, sizeof expected, "%5.2f|%-4s|%x|%c|%08.3e|%+d|%p", 3.14159, "ab", 255, 'z', 12345.678, 7, (void*)0x1234);
    EXPECT_EQ(textOf(KTString::createWithFormat("%5.2f|%-4s|%x|%c|%08.3e|%+d|%p", 3.14159, "ab", 255, 'z', 12345.678, 7, (void*)0x1234)),
        expected);
}

TEST(KTStringFormat, IntegerWidthsFollowTheLengthLetters)
{
    ScopedPool pool;
    // The low 32 bits of 1 << 40 are zero, so a number cut to int would print 0. The small number
    // after it shows that the next argument is still read from the right place.
    long long big = 1LL << 40;
    EXPECT_EQ(textOf(KTString::createWithFormat("%lld %d", big, 3)), "1099511627776 3");
    // On this platform long and size_t are 64 bits wide.
    EXPECT_EQ(textOf(KTString::createWithFormat("%ld %zu %d", long(big), size_t(big), -1)), "1099511627776 1099511627776 -1");
    EXPECT_EQ(textOf(KTString::createWithFormat("%-8lldx", 12LL)), "12      x");
}

TEST(KTStringFormat, AppendingToAnImmutableStringOnlyLogs)
{
    ScopedPool pool;
    KTString* fixed = KTString::createWithCString("fixed");
    LogCapture log;
    fixed->appendFormat("%d", 1);
    EXPECT_EQ(textOf(fixed), "fixed");
    EXPECT_TRUE(log.contains("Cannot modify an immutable string fixed"));
}

TEST(KTStringFormat, StaticFormatsUseTheCLibraryAlone)
{
    // No pool is opened: the caller owns a static string and releases it.
    KTString* s = KTString::createStaticWithFormat("%d-%s", 3, "x");
    EXPECT_EQ(textOf(s), "3-x");
    EXPECT_FALSE(s->isMutable());
    s->release();
    std::string longText(2000, 'a');
    KTString* cut = KTString::createStaticWithFormat("%s", longText.c_str());
    EXPECT_EQ(cut->getLength(), 1023) << "cut to the buffer instead of overrunning it";
    cut->release();
}

TEST(KTStringFormatDeathTest, AFormatEndingInsideASpecificationIsFatal)
{
    // The handler is registered in the child process, so other tests are not affected. It writes
    // to stderr because the expected pattern is matched against that output.
    EXPECT_EXIT(
        {
            KTRegisterErrorHandler([](const char* message) { fprintf(stderr, "%s\n", message); });
            ScopedPool pool;
            KTString::createWithFormat("50%");
        },
        ::testing::ExitedWithCode(1), "Error while parsing 50%.");
}

TEST(KTStringFormat, StringFormatsKeepCharactersOutsideMacRoman)
{
    ScopedPool pool;
    const unsigned short units[] = {0x4E2D, ' ', '%', 'd', ' ', 0x2192, ' ', '%', '@'};
    KTString* format = KTNewObject<KTString>();
    // Nine units go in and eight come out: %d becomes the two digits of 42, and %@ shrinks to x.
    // The count is passed because the array has no terminating zero.
    format->appendCharacters(units, 9);
    KTString* result = KTString::createWithFormatString(format, 42, KTSTR("x"));
    ASSERT_EQ(result->getLength(), 8);
    EXPECT_EQ(result->getCharacterAtIndex(0), 0x4E2D);
    EXPECT_EQ(result->getCharacterAtIndex(2), '4');
    EXPECT_EQ(result->getCharacterAtIndex(5), 0x2192);
    EXPECT_EQ(result->getCharacterAtIndex(7), 'x');
    format->release();
    // Printed bytes are Mac OS Roman: 0x8E is e with an acute accent.
    EXPECT_EQ(KTString::createWithFormat("%c", 0x8E)->getCharacterAtIndex(0), 0x00E9);
}
