/*
 * Checks calendar dates in three forms: as fields and arithmetic on seconds, as text through
 * percent formats, and as user input read by KTDateFormatter. Helpers turn plain C text into dates
 * and back, and one fixed afternoon, 5 March 2007 14:07:09, serves as the common sample. Text that
 * does not fit its format gives null, while a missing argument such as a null format raises an
 * exception. Where a result depends on the current time, the tests allow a few seconds or take
 * readings around the call.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTDateFormatter.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Values/PlatformLocalTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <cmath>
#include <string>

namespace {

KTString* fullFormat() { return KTSTR("%d.%m.%Y %H:%M:%S"); }
// A new object is made by every call, so comparing two results with isEqualTo() tests the value
// and not the identity.
KTDate* march5() { return KTDate::createWithParameters(2007, 3, 5, 14, 7, 9); }
std::string formatted(KTDate* date, const char* format)
{
    return textOf(date->getObjectDescriptionWithCalendarFormat(str(format), nullptr));
}
// The result is null when the text does not fit the format, so callers check it before use unless
// they expect success.
KTDate* parsed(const char* input, const char* format) { return KTDate::createWithStringAndFormat(str(input), str(format), nullptr); }

} // namespace

TEST(KTDate, CalendarFields)
{
    ScopedPool pool;
    KTDate* d = march5();
    EXPECT_EQ(d->getYearOfCommonEra(), 2007);
    EXPECT_EQ(d->getMonthOfYear(), 3);
    EXPECT_EQ(d->getDayOfMonth(), 5);
    EXPECT_EQ(d->getHourOfDay(), 14);
    EXPECT_EQ(d->getMinuteOfHour(), 7);
    EXPECT_EQ(d->getSecondOfMinute(), 9);
    // January has 31 days and February 2007 has 28, so 5 March is day 31 + 28 + 5 = 64, counted
    // from 1.
    EXPECT_EQ(d->getDayOfYear(), 64);
    EXPECT_EQ(textOf(d->getObjectDescription()), "03-05-2007 14:07");
    // Absolute times are counted in seconds from the start of 2001; earlier dates are negative.
    EXPECT_EQ(KTDate::createWithParameters(2001, 1, 1, 0, 0, 0)->getAbsoluteTime(), 0.0);

    struct Weekday {
        int day;
        int dayOfWeek;
        const char* title;
        const char* abbreviated;
    };
    // Weekdays run from 1 for Monday to 7 for Sunday, unlike tm_wday in the C library, where
    // Sunday is 0.
    const Weekday week[] = {{7, 7, "Sunday", "Sun"}, {8, 1, "Monday", "Mon"}, {13, 6, "Saturday", "Sat"}};
    for (const Weekday& w : week) {
        KTDate* day = KTDate::createWithParameters(2007, 1, w.day, 12, 0, 0);
        EXPECT_EQ(day->getDayOfWeek(), w.dayOfWeek) << w.title;
        EXPECT_EQ(textOf(day->getWeekdayTitle()), w.title);
        EXPECT_EQ(textOf(day->getAbbreviatedWeekdayTitle()), w.abbreviated);
    }
    EXPECT_EQ(textOf(d->getMonthTitle()), "March");
    EXPECT_EQ(textOf(d->getAbbreviatedMonthTitle()), "Mar");
}

TEST(KTDate, NewDatesShowTheLocalWallClock)
{
    ScopedPool pool;
    // Retried once should the minute turn between the two readings.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        // adopt() takes over the reference that KTNewObject() hands out, so the date is released
        // when the loop body ends, also on continue.
        KTRef<KTDate> date = KTRef<KTDate>::adopt(KTNewObject<KTDate>());
        // A different minute means the clock moved on between the two readings, so the comparison
        // would be unfair and is started again.
        if (date->getMinuteOfHour() != local.tm_min)
            continue;
        EXPECT_EQ(date->getHourOfDay(), local.tm_hour);
        EXPECT_EQ(date->getDayOfMonth(), local.tm_mday);
        // The C library counts tm_year from 1900.
        EXPECT_EQ(date->getYearOfCommonEra(), local.tm_year + 1900);
        // A matching attempt leaves the test here; the failure after the loop is reached just when
        // both attempts missed.
        return;
    }
    ADD_FAILURE() << "the minute never matched";
}

TEST(KTDate, ComponentsCarryOver)
{
    ScopedPool pool;
    // Rows belong together in pairs: a date with one component too large, then the same moment
    // written normally. February 2000 has 29 days, so its day 30 becomes 1 March, and second 60 on
    // New Year's Eve runs through every field up to the year.
    const int cases[][6] = {
        {2007, 1, 32, 0, 0, 0}, {2007, 2, 1, 0, 0, 0},
        {2007, 3, 4, 24, 0, 0}, {2007, 3, 5, 0, 0, 0},
        {2000, 2, 30, 0, 0, 0}, {2000, 3, 1, 0, 0, 0},
        {1999, 12, 31, 23, 59, 60}, {2000, 1, 1, 0, 0, 0},
    };
    for (int i = 0; i < 8; i += 2) {
        const int* a = cases[i];
        const int* b = cases[i + 1];
        EXPECT_EQ(KTDate::createWithParameters(a[0], a[1], a[2], a[3], a[4], a[5])->getAbsoluteTime(),
            KTDate::createWithParameters(b[0], b[1], b[2], b[3], b[4], b[5])->getAbsoluteTime())
            << a[0] << "-" << a[1] << "-" << a[2];
    }
    // A date long before the reference date has a large negative time, so the fields must still
    // come out right when the division rounds below zero.
    KTDate* early = KTDate::createWithParameters(1601, 2, 28, 0, 0, 0);
    EXPECT_EQ(early->getDayOfMonth(), 28);
    EXPECT_EQ(early->getYearOfCommonEra(), 1601);
}

TEST(KTDate, ComparisonAndArithmetic)
{
    ScopedPool pool;
    KTDate* a = march5();
    KTDate* later = a->getDateByAddingTimeInterval(60);
    EXPECT_EQ(later->getTimeIntervalSinceDate(a), 60.0);
    EXPECT_EQ(a->compareTo(later), -1);
    EXPECT_EQ(later->compareTo(a), 1);
    EXPECT_EQ(a->compareTo(march5()), 0);
    EXPECT_TRUE(a->isEqualTo(march5()));
    EXPECT_FALSE(a->isEqualTo(later));
    // Equality answers false for null or a foreign class, even for a number with the same value,
    // whereas compareTo() has no sensible order to return and raises.
    EXPECT_FALSE(a->isEqualTo(nullptr));
    EXPECT_FALSE(a->isEqualTo(KTNumber::createWithDoubleValue(a->getAbsoluteTime())));
    EXPECT_EQ(exceptionName(KTCatchException([&] { a->compareTo(nullptr); })), "KTInvalidArgumentException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { a->compareTo(str("x")); })), "KTInvalidArgumentException");

    // The new date is held between two readings of the same clock, which gives exact bounds
    // without a tolerance.
    const double before = Platform::getLocalTimeSinceReferenceDate();
    KTRef<KTDate> now = KTRef<KTDate>::adopt(KTNewObject<KTDate>());
    const double after = Platform::getLocalTimeSinceReferenceDate();
    EXPECT_GE(now->getAbsoluteTime(), before);
    EXPECT_LE(now->getAbsoluteTime(), after);
    // The clock is read twice, once when the date is made and once when it is asked, so the
    // difference comes out slightly under 3600.
    EXPECT_NEAR(KTDate::createWithTimeIntervalSinceNow(3600)->getTimeIntervalSinceNow(), 3600, 5);
    EXPECT_EQ(KTDate::createDistantFuture(), nullptr);
    EXPECT_EQ(KTDate::createDistantPast(), nullptr);
}

TEST(KTDate, Formats)
{
    ScopedPool pool;
    KTDate* d = march5();
    // Besides the usual fields the table fixes the edge cases: %j is padded to three digits while
    // %e is not padded, an unknown field such as %q prints nothing, and a lone percent sign at the
    // end stays as text.
    const char* cases[][2] = {
        {"%d.%m.%Y %H:%M:%S", "05.03.2007 14:07:09"},
        {"%y", "07"},
        {"%I%p", "02PM"},
        {"%H:%M h", "14:07 h"},
        {"%e/%j/%w", "5/064/1"},
        {"%a %A %b %B", "Mon Monday Mar March"},
        {"100%%", "100%"},
        {"50%", "50%"},
        {"%q%d", "05"},
        {"plain", "plain"},
    };
    for (auto& c : cases)
        EXPECT_EQ(formatted(d, c[0]), c[1]) << c[0];
    EXPECT_EQ(formatted(KTDate::createWithParameters(2007, 3, 5, 12, 30, 0), "%I%p"), "12AM");
    EXPECT_EQ(formatted(KTDate::createWithParameters(2007, 3, 5, 0, 30, 0), "%I%p"), "00AM");
    // Whole days are counted and the rest is cut off towards zero: two days and a minute ago gives
    // -2, a minute ahead gives +0. The extra 60 seconds keep the result off a day boundary while
    // the clock runs on.
    EXPECT_EQ(formatted(KTDate::createWithTimeIntervalSinceNow(-2 * 86400 - 60), "%D"), "-2");
    EXPECT_EQ(formatted(KTDate::createWithTimeIntervalSinceNow(60), "%D"), "+0");
    EXPECT_EQ(exceptionName(KTCatchException([&] { d->getObjectDescriptionWithCalendarFormat(nullptr, nullptr); })),
        "KTAssertionException");
}

TEST(KTDate, ParsesWithRoundTripCheck)
{
    ScopedPool pool;
    KTDate* read = parsed("05.03.2007 14:07:09", "%d.%m.%Y %H:%M:%S");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqualTo(march5()));
    EXPECT_TRUE(parsed("5.3.2007 14:07:09", "%d.%m.%Y %H:%M:%S")->isEqualTo(march5())) << "leading zeros are normalised away";

    // Every row must be refused for its own reason. 31 February would carry over to 3 March and so
    // no longer match what was typed; others have an hour beyond the 12-hour clock, a month 13, an
    // unknown day half, a missing literal prefix or too few fields.
    const char* failing[][2] = {
        {"31.02.2007 10:00:00", "%d.%m.%Y %H:%M:%S"},
        {"13:30 PM", "%I:%M %p"},
        {"02:30 XM", "%I:%M %p"},
        {"5.13.2007", "%d.%m.%Y"},
        {"abc", "%d.%m.%Y"},
        {"", "%d"},
        {"05.03.", "Date: %d.%m."},
        {"12:00", "%H:%M:%S"},
    };
    for (auto& c : failing)
        EXPECT_EQ(parsed(c[0], c[1]), nullptr) << c[0] << " with " << c[1];
    // Unlike unreadable text, a null input counts as a misuse and raises.
    EXPECT_EQ(exceptionName(KTCatchException([&] { KTDate::createWithStringAndFormat(nullptr, str("%d"), nullptr); })),
        "KTAssertionException");
}

TEST(KTDate, MissingPartsComeFromTheFormatOrThePresent)
{
    ScopedPool pool;
    KTDate* now = KTDate::createWithTimeIntervalSinceNow(0);
    // The year is not in the format and is taken from the present, but the time of day is not:
    // hours and seconds become 0.
    KTDate* dayAndMonth = parsed("5.3.", "%d.%m.");
    ASSERT_NE(dayAndMonth, nullptr);
    EXPECT_EQ(dayAndMonth->getYearOfCommonEra(), now->getYearOfCommonEra());
    EXPECT_EQ(dayAndMonth->getMonthOfYear(), 3);
    EXPECT_EQ(dayAndMonth->getHourOfDay(), 0);
    EXPECT_EQ(dayAndMonth->getSecondOfMinute(), 0);

    // With no date field at all the day falls back to 1 January 1970. PM adds 12 to the hour, so
    // 02:30 is read as 14:30.
    KTDate* afternoon = parsed("02:30 PM", "%I:%M %p");
    ASSERT_NE(afternoon, nullptr);
    EXPECT_EQ(afternoon->getYearOfCommonEra(), 1970);
    EXPECT_EQ(afternoon->getDayOfYear(), 1);
    EXPECT_EQ(afternoon->getHourOfDay(), 14);
    EXPECT_EQ(afternoon->getMinuteOfHour(), 30);

    // %D reads an offset in days from this moment, so "+2" lands 172,800 seconds ahead with the
    // time of day kept.
    KTDate* ahead = parsed("+2", "%D");
    ASSERT_NE(ahead, nullptr);
    EXPECT_NEAR(ahead->getTimeIntervalSinceNow(), 2 * 86400.0, 5);

    // Two-digit years split between 20 and 21: "20" is read as 2020 but "21" as 1921. Both
    // neighbours are listed so that a moved limit shows.
    const std::pair<const char*, int> years[] = {{"07", 2007}, {"21", 1921}, {"20", 2020}, {"99", 1999}, {"00", 2000}};
    for (auto& y : years) {
        KTDate* date = parsed((std::string("1.1.") + y.first).c_str(), "%d.%m.%y");
        ASSERT_NE(date, nullptr) << y.first;
        EXPECT_EQ(date->getYearOfCommonEra(), y.second) << y.first;
    }
    EXPECT_NE(parsed("5%", "%d%"), nullptr) << "a final lone % is literal text";
}

TEST(KTDate, KeyedArchivesHoldTheDateAsText)
{
    ScopedPool pool;
    // The extra 0.75 seconds cannot be expressed in the archived text, which is what lets the last
    // check show that the date comes back in whole seconds.
    KTDate* d = KTDate::createDateWithDistanceFromReferenceDate(march5()->getAbsoluteTime() + 0.75);
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    archiver->setDataFormat(KTKeyValueArchiveDataFormat(0));
    KTData* data = archiver->getDataForRootObject(d);
    archiver->release();
    ASSERT_NE(data, nullptr);
    // The archive is opened as an ordinary dictionary first, so the stored text can be inspected
    // before the same dictionary is given to the unarchiver.
    KTDictionary* archive = KTDictionary::createWithXMLData(data);
    ASSERT_NE(archive, nullptr);
    // Archived objects lie in a list under "objects", and the date, being the root and the only
    // object, is at index 0.
    KTDictionary* record = static_cast<KTDictionary*>(static_cast<KTList*>(archive->getObjectForKey(KTSTR("objects")))->getObjectAtIndex(0));
    EXPECT_EQ(textOf(static_cast<KTString*>(record->getObjectForKey(KTSTR("dateAsString")))), "05.03.2007 14:07:09");

    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    KTObject* read = unarchiver->getRootObjectForDictionary(archive);
    unarchiver->release();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqualTo(march5())) << "fractions of seconds are not kept";
}

TEST(KTDate, NormalisingAndFieldScanning)
{
    ScopedPool pool;
    // Blanks and leading zeros around the fields vanish, so loosely typed input can be compared
    // with a formatted date. A blank that the format itself contains stays, as the next check
    // shows.
    EXPECT_EQ(textOf(normalisedStringDate(str(" 05. 03.2007"), str("%d.%m.%Y"))), "5.3.2007");
    EXPECT_EQ(textOf(normalisedStringDate(str("05 03"), str("%d %m"))), "5 3");
    KTScanner* scanner = KTScanner::createWithString(str("12:345"));
    EXPECT_EQ(scannIntFromScannerWithDelimiterAndMaxLength(scanner, str(":"), 2), 12);
    // The scanner is moved past the colon: in "12:345" index 3 is the first digit of 345.
    scanner->setLocation(3);
    // The maximum length is a limit, not a demand, so three digits are accepted where five are
    // allowed.
    EXPECT_EQ(scannIntFromScannerWithDelimiterAndMaxLength(scanner, str(":"), 5), 345);
    // INT_MAX stands for "no number found". The scanner is at the end of its text here, and a null
    // scanner gives the same answer.
    EXPECT_EQ(scannIntFromScannerWithDelimiterAndMaxLength(scanner, nullptr, 2), INT_MAX);
    EXPECT_EQ(scannIntFromScannerWithDelimiterAndMaxLength(nullptr, nullptr, 2), INT_MAX);
    // The capture must start before the deprecated call, which still returns a correct date but
    // logs a notice.
    LogCapture log;
    EXPECT_TRUE(KTDateWith(2007, 3, 5, 14, 7, 9)->isEqualTo(march5()));
    EXPECT_TRUE(log.contains("KTDateWith() is deprecated. Use KTDate::createWithParameters()."));
}

//==============================================================================
// Date formatter

TEST(KTDateFormatter, ShowsAndReadsTypedDates)
{
    ScopedPool pool;
    // The format given here governs what is shown. Input may be shorter, as the entries without a
    // year, with a day alone or with a day offset below demonstrate.
    KTDateFormatter* f = KTDateFormatter::createWithFormat(fullFormat());
    EXPECT_EQ(textOf(f->getStringForStringValue(str("5.3.2007 14:07:09"))), "05.03.2007 14:07:09");
    KTDate* now = KTDate::createWithTimeIntervalSinceNow(0);
    // The year is looked up at run time because the typed text has none; a fixed year would make
    // the test fail later.
    EXPECT_EQ(textOf(f->getStringForStringValue(str("24.12."))),
        "24.12." + std::to_string(now->getYearOfCommonEra()) + " 00:00:00");
    KTDate* tomorrow = static_cast<KTDate*>(f->getObjectValueForStringValue(str("+1")));
    ASSERT_NE(tomorrow, nullptr);
    EXPECT_NEAR(tomorrow->getTimeIntervalSinceNow(), 86400.0, 5);
    KTDate* day = static_cast<KTDate*>(f->getObjectValueForStringValue(str("24")));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->getDayOfMonth(), 24);
    EXPECT_EQ(f->getObjectValueForStringValue(str("no date")), nullptr);
    // Unreadable input gives a null object but an empty string, so a caller that wants to tell it
    // from real input has to ask for the object value.
    EXPECT_EQ(textOf(f->getStringForStringValue(str("no date"))), "");
}

TEST(KTDateFormatter, ObjectValuesAndConversionLists)
{
    ScopedPool pool;
    KTDateFormatter* f = KTDateFormatter::createWithFormat(nullptr);
    KTString* s = str("as typed");
    // A string is handed back as the same object, without being parsed or reformatted.
    EXPECT_EQ(f->getStringValueForObjectValue(s), s);
    // An object that is neither a string nor a date gives null, while a null value gives an empty
    // string on the next line.
    EXPECT_EQ(f->getStringValueForObjectValue(KTNumber::createWithIntValue(1)), nullptr);
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(nullptr)), "");
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(march5())), "") << "no display format yet";
    f->setDateFormat(KTSTR("%d.%m.%Y"));
    EXPECT_EQ(textOf(f->getStringValueForObjectValue(march5())), "05.03.2007");

    // Both questions are asked of both formats, because a check that always said yes would pass
    // the positive cases alone.
    EXPECT_TRUE(KTDateFormatter::formatContainsTimeFormats(str("%H:%M")));
    EXPECT_FALSE(KTDateFormatter::formatContainsDateFormats(str("%H:%M")));
    EXPECT_TRUE(KTDateFormatter::formatContainsDateFormats(str("%d.%m.")));
    EXPECT_FALSE(KTDateFormatter::formatContainsTimeFormats(str("%d.%m.")));
    EXPECT_EQ(f->getInputFormats()->getCount(), 5);
    EXPECT_EQ(f->getIncrementedValueForString(str("05.03.2007"), 1), nullptr);
}
