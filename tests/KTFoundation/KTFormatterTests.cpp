/*
 * Checks how formatters turn numbers into text, read typed text back and step a value up or down,
 * first for the number formatter and then for the decibel, percent, byte and frequency ones built
 * for a unit. A test makes a formatter, sets its limits, precision, unit or prefixes, and compares
 * the exact text or value it gives. Archiving is checked in two ways: a binary round trip shows
 * which settings survive, and a recording coder shows which calls and class versions were written.
 * Each test opens a ScopedPool before it creates any objects, so that autoreleased results have a
 * pool to go to.
 */
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected words are looked up with the same word and hint as the formatter's text, so the tests
// do not depend on the user's language.
std::string localized(const char* word, const char* hint) { return textOf(KTLocale::getUserLocalizedCString(word, hint)); }

// KTNewObject returns a reference the caller owns. Adopting it takes that reference over without a
// further retain, so the formatter goes away with the KTRef.
template <class T>
KTRef<T> make()
{
    return KTRef<T>::adopt(KTNewObject<T>());
}

// A formatter written to a binary archive and read back.
template <class T>
KTRef<T> archivedCopy(T* formatter)
{
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    KTData* data = archiver->getDataForRootObject(formatter);
    archiver->release();
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    // Without data the result stays null and the check below records a failure. That check does
    // not stop the test, so callers need ASSERT_TRUE on the returned reference before they use it.
    KTObject* read = data ? unarchiver->getRootObjectForData(data) : nullptr;
    unarchiver->release();
    EXPECT_NE(read, nullptr);
    // The object read is not owned here, so it is retained for the caller. The cast checks
    // nothing: T has to be the class that was archived.
    return KTRef<T>::retain(static_cast<T*>(read));
}

} // namespace

TEST(KTNumberFormatter, FormatsFloats)
{
    ScopedPool pool;
    struct Case {
        int precision;
        const char* unit;
        const char* positivePrefix;
        bool removeZeros;
        // When set, the precision counts all digits instead of only the decimals. Digits before
        // the point are not cut.
        bool relateToAllDigits;
        float value;
        const char* expected;
    };
    // With a precision of 2 over all digits, 3.14159 gives 3.1, 31.4159 gives 31 and 314.159 still
    // gives 314. A value that rounds to zero loses its minus sign, so -0.2 becomes 0. Removing
    // zeros turns 0.50 into 0.5 and 2.00 into 2, point included. A precision of 9 yields six
    // decimals. 2.25 is exact in binary and lies halfway, and it goes to the even digit, 2.2.
    const Case cases[] = {
        {0, nullptr, nullptr, false, false, 3.7f, "4"},
        {0, nullptr, nullptr, false, false, -3.7f, "-4"},
        {0, nullptr, nullptr, false, false, -0.2f, "0"},
        {2, "%", "+", false, false, 0.5f, "+0.50 %"},
        {2, "%", "+", false, false, 2.0f, "+2.00 %"},
        {2, "%", "+", true, false, 0.5f, "+0.5 %"},
        {2, "%", "+", true, false, 2.0f, "+2 %"},
        {2, nullptr, nullptr, false, true, 3.14159f, "3.1"},
        {2, nullptr, nullptr, false, true, 31.4159f, "31"},
        {2, nullptr, nullptr, false, true, 314.159f, "314"},
        {9, nullptr, nullptr, false, false, 0.125f, "0.125000"},
        {1, "", nullptr, false, false, 2.25f, "2.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new formatter for each row keeps one row's settings out of the next.
        auto f = make<KTNumberFormatter>();
        f->setPrecision(c.precision);
        f->setUnitString(c.unit ? str(c.unit) : nullptr);
        f->setPositivePrefix(c.positivePrefix ? str(c.positivePrefix) : nullptr);
        f->setShouldRemoveTrailingZeros(c.removeZeros);
        f->setPrecisionRelatesToAllDigis(c.relateToAllDigits);
        EXPECT_EQ(textOf(f->getStringForFloatValue(c.value)), c.expected);
    }
    auto f = make<KTNumberFormatter>();
    // The largest float stands for infinity and is shown as a word. Reading inf gives the same
    // value back, as the table in ReadsTypedText shows.
    EXPECT_EQ(textOf(f->getStringForFloatValue(3.4028235e38f)), localized("infinite", "NumberFormatter"));
    EXPECT_EQ(textOf(f->getStringForFloatValue(-3.4028235e38f)), localized("minus infinite", "NumberFormatter"));
    f->setNegativePrefix(nullptr);
    EXPECT_EQ(textOf(f->getStringForFloatValue(-5.0f)), "5") << "no negative prefix, no sign";
}

TEST(KTNumberFormatter, FormatsIntegers)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    EXPECT_EQ(textOf(f->getStringForIntValue(-12)), "-12");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    // It has no positive counterpart in int, so code that negates it before printing would
    // overflow.
    EXPECT_EQ(textOf(f->getStringForIntValue(-2147483647 - 1)), "-2147483648");
    f->setUnitString(KTString::getEmptyString());
    f->setPositivePrefix(str("+"));
    EXPECT_EQ(textOf(f->getStringForIntValue(3)), "+3 ") << "an empty unit still gets its space";
    // Float limits also apply to integers: 50 becomes 10 and -5 becomes 0. Zero does not get the
    // positive prefix.
    f->setMinFloatValue(0);
    f->setMaxFloatValue(10);
    EXPECT_EQ(textOf(f->getStringForIntValue(50)), "+10 ");
    EXPECT_EQ(textOf(f->getStringForIntValue(-5)), "0 ");
}

TEST(KTNumberFormatter, ReadsTypedText)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    struct Case {
        const char* input;
        float value;
    };
    // In 1.234,5 the last separator is the decimal one and the earlier one is dropped. Text after
    // the number is ignored, and the words for infinity are matched in any case. Text without a
    // number and nan both read as 0, and 1e300 is cut to the largest float.
    const Case cases[] = {
        {"1.234,5", 1234.5f}, {"12,5", 12.5f}, {"  7 ms", 7.0f}, {"inf", 3.4028235e38f}, {"-inf", -3.4028235e38f},
        {"minus Infinite", -3.4028235e38f}, {"", 0.0f}, {"abc", 0.0f}, {"nan", 0.0f}, {"1e300", 3.4028235e38f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(f->getFloatValueForString(str(c.input)), c.value) << c.input;
    EXPECT_EQ(textOf(f->getStringForSscanf(str("1.234.567,89"))), "1234567.89");
    // The fraction is cut off, not rounded, which would give -8.
    EXPECT_EQ(f->getIntValueForString(str("-7.9")), -7);
    // Null is a caller's error and raises an assertion, whereas empty text simply reads as 0.
    EXPECT_EQ(exceptionName(KTCatchException([&] { f->getFloatValueForString(nullptr); })), "KTAssertionException");

    // The limits work in both directions: 5 is shown as 1 and also read as 1.
    f->setMinFloatValue(0);
    f->setMaxFloatValue(1);
    EXPECT_EQ(textOf(f->getStringForFloatValue(5)), "1");
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("5")), 1.0f);
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("nothing")), 0.0f) << "text without a number stays within the limits";
    // The limits now cross, with a minimum of 2 above the maximum of 1. The maximum wins, so the
    // result is 1.
    f->setMinFloatValue(2);
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("nothing")), 1.0f);
}

TEST(KTNumberFormatter, DecimalSeparator)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    f->setPrecision(1);
    f->setDecimalSeparator(str(","));
    f->setUnitString(str("s."));
    EXPECT_EQ(textOf(f->getStringForFloatValue(1234.5f)), "1234,5 s,") << "every point, the unit's too";
    // Choosing the comma for output does not change reading: the point is still taken as grouping
    // and the comma as the decimal separator.
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("1.234,5")), 1234.5f);
    EXPECT_EQ(textOf(f->getDecimalSeparator()), ",");
    // Clearing the separator leaves both characters accepted in typed text.
    f->setDecimalSeparator(nullptr);
    EXPECT_EQ(textOf(f->getPossibleDecimalSeparators()), ".,");
}

TEST(KTNumberFormatter, FixedTextsBothWays)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    EXPECT_FALSE(f->hasDefaultStringValues());
    // One entry for the number 0 serves the float, int and object paths, and is used for reading
    // as well as for writing.
    f->setDefaultStringValueForObjectValue(str("OFF"), KTNumber::createWithIntValue(0));
    EXPECT_TRUE(f->hasDefaultStringValues());
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.0f)), "OFF");
    EXPECT_EQ(textOf(f->getStringForIntValue(0)), "OFF");
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("OFF")), 0.0f);
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(KTNumber::createWithIntValue(0))), "OFF");
    EXPECT_TRUE(f->getObjectValueForStringValue(str("OFF"))->isEqualTo(KTNumber::createWithIntValue(0)));
    // The fixed text is chosen by the value, not by its rounded form. 0.3 prints as 0 at this
    // precision but does not turn into OFF.
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.3f)), "0");
    // A null text removes the entry for that number. It was the last one, so the formatter reports
    // none and 0 is shown as a digit again.
    f->setDefaultStringValueForObjectValue(nullptr, KTNumber::createWithIntValue(0));
    EXPECT_FALSE(f->hasDefaultStringValues());
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.0f)), "0");
}

TEST(KTNumberFormatter, ObjectValuesAndValidation)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    f->setPrecision(1);
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(nullptr)), "");
    // The kind of number selects the path: an int ignores the precision of 1 and gives 3, while a
    // float gives 3.0.
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(KTNumber::createWithIntValue(3))), "3");
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(KTNumber::createWithFloatValue(3.0f))), "3.0");
    KTString* s = str("as is");
    // A string is passed through as the same object, which is why pointers are compared here. An
    // object that is neither string nor number gives null.
    EXPECT_EQ(f->getStringValueForObjectValue(s), s);
    EXPECT_EQ(f->getStringValueForObjectValue(KTDictionary::create()), nullptr);
    EXPECT_EQ(f->getObjectValueForStringValue(KTString::getEmptyString()), nullptr);
    EXPECT_EQ(textOf(f->getStringForStringValue(str("2,25"))), "2.2");

    f->setUnitString(str("ms"));
    // Validation accepts outer spaces, a decimal comma and the unit that was set, but not other
    // trailing letters. OFF fails here, where no fixed text has been set. A percent sign directly
    // after the number passes even though the unit is ms, but not after a space.
    const std::pair<const char*, bool> cases[] = {{"12 ms", true}, {" -1,5 ", true}, {"12x", false}, {"OFF", false}, {"50%", true}, {"50 %", false}};
    for (auto& c : cases)
        EXPECT_EQ(f->validateString(str(c.first), nullptr), c.second) << c.first;
}

TEST(KTNumberFormatter, Increments)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    f->setPrecision(2);
    // Without limits one step is one unit in the last place shown. At a precision of 2 that is
    // 0.01, so two steps down from 1.25 give 1.23.
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("1.25"), 1)), "1.26");
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("1.25"), -2)), "1.23");
    f->setMinFloatValue(0);
    f->setMaxFloatValue(50);
    // With limits of 0 and 50 a step shrinks to about 0.0033. One step makes 1.2533, which still
    // prints as 1.25, and three steps add up to a visible 0.01.
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("1.25"), 1)), "1.25") << "a third of the last place";
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("1.25"), 3)), "1.26");
    // Steps stop at the maximum instead of passing it.
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("50"), 3)), "50.00");
    EXPECT_DOUBLE_EQ(f->getIncrementTimeInterval(), 0.333);
}

TEST(KTNumberFormatter, ArchivesWithVersionTwo)
{
    ScopedPool pool;
    auto f = make<KTNumberFormatter>();
    f->setPrecision(3);
    f->setMinFloatValue(-1);
    f->setMaxFloatValue(9);
    f->setUnitString(str("Hz"));
    f->setPositivePrefix(str("+"));
    f->setNegativePrefix(str("minus "));
    f->setShouldRemoveTrailingZeros(true);
    f->setDefaultStringValueForObjectValue(str("OFF"), KTNumber::createWithIntValue(0));
    f->setDecimalSeparator(str(","));
    KTRecordingCoder versions;
    f->encodeWithCoder(&versions);
    EXPECT_EQ(versions.versions["KTNumberFormatter"], 2);

    auto read = archivedCopy(f.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getPrecision(), 3);
    EXPECT_FLOAT_EQ(read->getMaxFloatValue(), 9.0f);
    EXPECT_EQ(textOf(read->getUnitString()), "Hz");
    EXPECT_EQ(textOf(read->getNegativePrefix()), "minus ");
    EXPECT_TRUE(read->shouldRemoveTrailingZeros());
    EXPECT_EQ(textOf(read->getStringForFloatValue(0)), "OFF");
    // Several restored settings meet here: three decimals give 0.500, zero removal trims that to
    // 0.5, and the archived prefix and unit go around it. The comma set before archiving is gone,
    // so a point appears.
    EXPECT_EQ(textOf(read->getStringForFloatValue(-0.5f)), "minus 0.5 Hz") << "the separator is not archived";
}

TEST(KTFormatter, CreatedFromPropertyLists)
{
    ScopedPool pool;
    // The capture has to exist before the first formatter is created, since the log lines are
    // counted at the end.
    LogCapture log;
    // Arguments come as value, then key, and end with a null.
    KTDictionary* plist = KTDictionary::createWithObjectsAndKeys(str("KTNumberFormatter"), str("class"),
        KTNumber::createWithIntValue(2), str("precision"), str(" V"), str("unit"), KTNumber::createWithFloatValue(10.0f),
        str("maxValue"), str("ignored"), str("noSuchKey"), nullptr);
    KTFormatter* f = KTFormatter::createWithPropertyList(plist);
    ASSERT_NE(f, nullptr);
    // The maximum of 10 cuts 12. The formatter puts its own space before the unit, and the unit
    // starts with another, hence two. The unknown key does not keep the formatter from being made.
    EXPECT_EQ(textOf(f->getStringForFloatValue(12.0f)), "10.00  V");

    EXPECT_EQ(KTFormatter::createWithPropertyList(KTDictionary::create()), nullptr);
    EXPECT_EQ(KTFormatter::createWithPropertyList(
                  KTDictionary::createWithObjectsAndKeys(str("KTNoSuchFormatter"), str("class"), nullptr)),
        nullptr);
    EXPECT_EQ(KTFormatter::createWithPropertyList(KTDictionary::createWithObjectsAndKeys(str("KTList"), str("class"), nullptr)), nullptr)
        << "only formatters are made from property lists";
    // The three failures above, a missing class entry, an unregistered class and a class that is
    // no formatter, each return null and log a line of their own. Searching backwards from
    // position 0 matches only at the start of a line, and each match adds 1.
    int notFound = 0, notRegistered = 0, noFormatter = 0;
    for (const std::string& line : log.lines()) {
        notFound += line.rfind("class not found in plist:", 0) == 0;
        notRegistered += line.rfind("class not registered from plist:", 0) == 0;
        noFormatter += line.rfind("class is no formatter in plist:", 0) == 0;
    }
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(notRegistered, 1);
    EXPECT_EQ(noFormatter, 1);
}

TEST(KTFormatter, NeutralDefaults)
{
    ScopedPool pool;
    auto f = make<KTFormatter>();
    KTString* s = str("x");
    // The base class cannot format a number or step a value and answers null for both. Strings
    // pass through unchanged and any text validates, so a subclass that needs checks must add
    // them.
    EXPECT_EQ(f->getStringForIntValue(1), nullptr);
    EXPECT_EQ(f->getStringForStringValue(s), s);
    EXPECT_EQ(f->getIncrementedValueForString(s, 1), nullptr);
    EXPECT_TRUE(f->validateString(s, nullptr));
}

//==============================================================================
// Unit formatters

TEST(KTDecibelFormatter, FormatsAndReadsFactors)
{
    ScopedPool pool;
    auto f = make<KTDecibelFormatter>();
    const std::string off = localized("OFF", "DecibelFormatter");
    // The level is 20 times the base-10 logarithm of the factor, so 0.5 gives -6.02. Zero and
    // negative factors have no logarithm and show the word for off. 1e-6 would be -120 dB but is
    // shown at the floor of -100.
    const std::pair<float, std::string> cases[] = {
        {1.0f, "0.00 db"}, {0.5f, "-6.02 db"}, {2.0f, "6.02 db"}, {0.0f, off}, {-1.0f, off}, {1e-6f, "-100.00 db"},
    };
    for (auto& c : cases)
        EXPECT_EQ(textOf(f->getStringForFloatValue(c.first)), c.second) << c.first;
    EXPECT_FALSE(f->canFormatInt());
    EXPECT_TRUE(f->canFormatFloat());

    // Limits are factors, not decibels. 12 dB is a factor of about 3.98, which is cut to 2.
    f->setMaxFloatValue(2.0f);
    EXPECT_NEAR(f->getFloatValueForString(str("12 db")), 2.0f, 1e-5);
    // The word for off reads as 0, but a very low level does not: -300 stops at 0.00001, which is
    // -100 dB.
    EXPECT_EQ(f->getFloatValueForString(KTLocale::getUserLocalizedCString("OFF", "DecibelFormatter")), 0.0f);
    EXPECT_NEAR(f->getFloatValueForString(str("-6.02 db")), 0.5f, 1e-3);
    EXPECT_NEAR(f->getFloatValueForString(str("-300")), 1e-5f, 1e-9) << "below the minimum gives the minimum factor, never 0";
    EXPECT_FLOAT_EQ(f->getMaxFloatValue(), 2.0f) << "the limits are never changed by a call";
    // No minimum was set in this test, so the -100 dB floor seen above is applied without being
    // stored as a limit.
    EXPECT_FLOAT_EQ(f->getMinFloatValue(), -3.4028235e38f);

    f->setPrefix(str("Gain "));
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.0f)), "Gain " + off);
}

TEST(KTDecibelFormatter, Increments)
{
    ScopedPool pool;
    auto f = make<KTDecibelFormatter>();
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("-6.02 db"), 1)), "-5.02 db");
    // Stepping up from off has no level to start from and enters the scale at its floor.
    EXPECT_EQ(textOf(f->getIncrementedValueForString(KTLocale::getUserLocalizedCString("OFF", "DecibelFormatter"), 1)), "-100.00 db");
    f->setDecibelIncrement(0.5f);
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("0 db"), -1)), "-0.50 db");
    f->setMinFloatValue(0.0f);
    // One step down from -60 now leads to -160 dB, which is far enough down to become off.
    f->setDecibelIncrement(100.0f);
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("-60 db"), -1)), localized("OFF", "DecibelFormatter"))
        << "below -144 dB the value becomes 0";
}

// The archive is the number formatter's: what it formats keeps its limits and
// precision, while the increment and prefix come from the code using it.
TEST(KTDecibelFormatter, ArchivesOnlyTheNumberFormattersFields)
{
    ScopedPool pool;
    auto f = make<KTDecibelFormatter>();
    f->setDecibelIncrement(0.25f);
    f->setPrefix(str("L "));
    f->setPrecision(1);
    f->setMaxFloatValue(2.0f);
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    f->encodeWithCoder(coder.get());
    // A plain number formatter with the same precision and maximum serves as the reference. Equal
    // call lists show that the increment and the prefix add nothing to the archive.
    auto plain = make<KTNumberFormatter>();
    plain->setPrecision(1);
    plain->setMaxFloatValue(2.0f);
    KTRef<KTRecordingCoder> plainCoder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    plain->encodeWithCoder(plainCoder.get());
    EXPECT_EQ(coder->calls(), plainCoder->calls());
    // Version 0 means that no version was written for this class. The reader relies on that to
    // tell this layout from version 1, which has two more fields.
    EXPECT_EQ(coder->getVersionForClassname(KTSTR("KTDecibelFormatter")), 0);

    auto read = archivedCopy(f.get());
    ASSERT_TRUE(read);
    // The copy has the default step of 1 and no prefix, not the 0.25 and the prefix set before
    // archiving.
    EXPECT_FLOAT_EQ(read->getDecibelIncrement(), 1.0f);
    EXPECT_EQ(read->getPrefix(), nullptr);
    EXPECT_EQ(textOf(read->getStringForFloatValue(1.0f)), "0.0 db");
    EXPECT_EQ(textOf(read->getStringForFloatValue(4.0f)), "6.0 db") << "the maximum of 2 survives";
}

// A formatter written when the increment and prefix were stored reads them
// and leaves the reader at the next object.
TEST(KTDecibelFormatter, ReadsArchivesThatStoredTheIncrementAndPrefix)
{
    ScopedPool pool;
    auto plain = make<KTNumberFormatter>();
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    // The version has to be on the coder before initWithCoder runs, because it decides whether the
    // two extra fields are read. They follow the number formatter's own fields, the increment
    // first and then the prefix.
    coder->setVersionForClassname(KTSTR("KTDecibelFormatter"), 1);
    plain->encodeWithCoder(coder.get());
    coder->encodeFloat(0.25f);
    coder->encodeObject(str("R "));
    // This number marks the next object in the stream. Getting 77 back at the end shows that the
    // reader took exactly the two extra fields.
    coder->encodeInt(77);
    auto read = make<KTDecibelFormatter>();
    read->initWithCoder(coder.get());
    EXPECT_FLOAT_EQ(read->getDecibelIncrement(), 0.25f);
    EXPECT_EQ(textOf(read->getPrefix()), "R ");
    EXPECT_EQ(coder->decodeInt(), 77);
}

TEST(KTPerCentFormatter, FormatsFractions)
{
    ScopedPool pool;
    auto f = make<KTPerCentFormatter>();
    // Values are fractions with a built-in maximum of 1, so 1.5 is shown as 100 %. Reading divides
    // by 100 and applies the same limit: 250 % becomes 2.5 and then 1.
    EXPECT_EQ(textOf(f->getStringForFloatValue(0.5f)), "50 %");
    EXPECT_EQ(textOf(f->getStringForFloatValue(1.5f)), "100 %");
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("25 %")), 0.25f);
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("250 %")), 1.0f);
    // A step is one whole percent, 0.01 of the fraction, and stepping stops at 100 %.
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("50 %"), 1)), "51 %");
    EXPECT_EQ(textOf(f->getIncrementedValueForString(str("100 %"), 1)), "100 %");
    EXPECT_FLOAT_EQ(f->getMaxFloatValue(), 1.0f);
    EXPECT_FALSE(f->canFormatInt());
}

TEST(KTByteFormatter, FormatsByteCountsAndReadsNoText)
{
    ScopedPool pool;
    auto f = make<KTByteFormatter>();
    // The unit changes at 2000 of the smaller one, not at 1024, while the division is by 1024:
    // 1999 stays in bytes and 2000 gives 1.95 KByte. In the same way 2048000 bytes are 2000 KByte
    // and become 1.95 MByte. Scaled values show three digits, as in 1.95, 10.0 and 100.
    const std::pair<int, const char*> cases[] = {
        {-5, "-5 Byte"}, {1999, "1999 Byte"}, {2000, "1.95 KByte"}, {10240, "10.0 KByte"}, {102400, "100 KByte"},
        {2048000, "1.95 MByte"}, {10485760, "10.0 MByte"}, {104857600, "100 MByte"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(textOf(f->getStringForIntValue(c.first)), c.second);
        EXPECT_EQ(f->getIntValueForString(str(c.second)), 0) << "text is not read back: " << c.second;
    }
    EXPECT_EQ(f->getIntValueForString(str("abc")), 0);
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(KTNumber::createWithIntValue(2000))), "1.95 KByte");
    // Unlike the number formatter, this one does not pass a string through but returns null.
    EXPECT_EQ(f->getStringValueForObjectValue(str("2000")), nullptr);
    EXPECT_TRUE(f->canFormatInt());
}

TEST(KTFrequencyFormatter, FormatsFrequenciesAndReadsNoText)
{
    ScopedPool pool;
    auto f = make<KTFrequencyFormatter>();
    // Frequencies scale by 1000, so 44100 is 44.1 and is shown as 44 kHz. Values with one digit
    // before the point keep two decimals, larger ones none, and a negative value keeps its sign.
    const std::pair<float, const char*> cases[] = {
        {9.5f, "9.50 Hz"}, {440.0f, "440 Hz"}, {44100.0f, "44 kHz"}, {12345678.0f, "12 MHz"}, {-3.0f, "-3.00 Hz"},
    };
    for (auto& c : cases)
        EXPECT_EQ(textOf(f->getStringForFloatValue(c.first)), c.second) << c.first;
    for (auto& c : cases)
        EXPECT_FLOAT_EQ(f->getFloatValueForString(str(c.second)), 0.0f) << "text is not read back: " << c.second;
    // Even a bare number without a unit reads as 0, so a frequency cannot be typed in through this
    // formatter.
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("440")), 0.0f);
    // The kind of number matters here: 440 as a float gives 440 Hz, but as an int it comes out
    // without a unit.
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(KTNumber::createWithIntValue(440))), "440") << "integers take the number path";
}
