/*
 * Converts a count of local wall-clock seconds into calendar fields, formatted text and archive
 * entries, and back again. Reading goes one way: the stored seconds pass through fieldsOf, which
 * splits them into day and time of day and hands the day number to civilFromDays. Building goes
 * the other way, through daysFromCivil in createWithParameters, which lets oversized parts carry.
 * Parsing cuts the format into tokens, scans a field for the numeric conversions, fills the gaps,
 * builds a date and formats it again to check the result. Archiving reuses the formatter and
 * parser with one fixed format. The title lists are function statics, filled from the user locale
 * or English defaults on first use and then kept.
 */
#include "KTFoundation/Values/KTDate.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/Values/PlatformLocalTime.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

KT_IMPLEMENT_CLASS(KTDate, KTObject)

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Days since 1970-01-01 of a Gregorian date (proleptic, any year).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then comes last in its year and shifts no later month.
    year -= month <= 2;
    // Rounds toward minus infinity, which plain integer division does not do for negative years.
    // Year -1 gives (-1 - 399) / 400 = -1 and so yearOfEra 399; plain division would give era 0
    // and a negative yearOfEra.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // March maps to 0 and February to 11. The division then yields the days before each month: 0
    // for March, 155 / 5 = 31 for April, 308 / 5 = 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2001-01-01 the shifted year is 2000, so era is 5 and dayOfEra is 306: 730485 + 306 -
    // 719468 = 11323.
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

// Inverse of daysFromCivil, with the same March-based years and 400-year eras; a constant changed
// in one must be changed in the other. Day 11323 gives era 5, dayOfEra 306 and month index 10,
// which is 2001-01-01.
Civil civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters only on the final day
    // of an era: for 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399 instead
    // of 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted to the previous March-based year, so they get their year
    // back here.
    return Civil{yearOfEra + era * 400 + (month <= 2), month, day};
}

// Day number of the zero point of stored values. Adding it turns days since 2001 into the
// 1970-based days that the two conversion functions use.
const int64_t kReferenceDay = daysFromCivil(2001, 1, 1);

// The calendar parts of one instant. Month, day and dayOfYear start at 1, and dayOfWeek runs from
// 1 for Monday to 7 for Sunday.
struct Fields {
    int year, month, day, hour, minute, second, dayOfYear, dayOfWeek;
};

Fields fieldsOf(double seconds)
{
    // Values outside every representable calendar are pinned, not undefined.
    if (!std::isfinite(seconds))
        seconds = 0;
    // The bound keeps the conversion to int64_t defined and the year, about 31.7 million at the
    // limit, within an int. An infinite or NaN value has already become 0 and reads as 2001-01-01
    // 00:00:00.
    seconds = std::fmax(-1e15, std::fmin(1e15, seconds));
    // Floor rather than truncation keeps the time of day positive before 2001. For -1 second the
    // day is -1 and secondOfDay is 86399, which reads as 2000-12-31 23:59:59.
    const double dayCount = std::floor(seconds / kSecondsPerDay);
    const int64_t days = int64_t(dayCount);
    const int64_t secondOfDay = int64_t(std::floor(seconds - dayCount * kSecondsPerDay));
    const Civil civil = civilFromDays(days + kReferenceDay);
    Fields f{};
    f.year = int(civil.year);
    f.month = civil.month;
    f.day = civil.day;
    f.hour = int(secondOfDay / 3600);
    f.minute = int(secondOfDay / 60 % 60);
    f.second = int(secondOfDay % 60);
    f.dayOfYear = int(days + kReferenceDay - daysFromCivil(civil.year, 1, 1) + 1);
    // 2001-01-01 was a Monday.
    f.dayOfWeek = int(((days % 7) + 7) % 7) + 1;
    return f;
}

// Returns a list that the caller owns and keeps in a static, so both paths hand over a reference.
// The defaults also set the expected number of titles.
KTList* titleList(const char* key, std::initializer_list<const char*> defaults)
{
    KTObject* fromLocale = KTLocale::getUserLocaleObjectForKey(KTString::createStaticWithConstCString(key));
    // The getters index by weekday or month without checking the size, so a locale list of another
    // length is passed over for the defaults.
    if (fromLocale && fromLocale->isKindOfClassWithName(KTSTR("KTList")) && static_cast<KTList*>(fromLocale)->getCount() == int(defaults.size())) {
        fromLocale->retain();
        return static_cast<KTList*>(fromLocale);
    }
    KTList* list = KTNewObject<KTList>();
    for (const char* title : defaults)
        list->addObject(KTString::createStaticWithConstCString(title));
    return list;
}

KTList* weekdayTitles()
{
    // Runs titleList once; the titles stay those of the first call even if the user locale changes
    // later. The other three lists work the same way.
    static KTList* titles = titleList("WeekdayTitles", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    return titles;
}

KTList* abbreviatedWeekdayTitles()
{
    static KTList* titles = titleList("AbbreviatedWeekdayTitles", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
    return titles;
}

KTList* monthTitles()
{
    static KTList* titles = titleList("MonthTitles", {"January", "February", "March", "April", "May", "June", "July",
        "August", "September", "October", "November", "December"});
    return titles;
}

KTList* abbreviatedMonthTitles()
{
    static KTList* titles = titleList("AbbreviatedMonthTitles", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
        "Oct", "Nov", "Dec"});
    return titles;
}

KTString* titleAt(KTList* titles, int index)
{
    KTObject* title = titles->getObjectAtIndex(index);
    // Only the length of a locale list was checked, not its elements, so an entry that is no
    // string gives an empty title here.
    return title && title->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(title) : KTString::getEmptyString();
}

// Sunday (7) takes the first title.
int weekdayIndex(int dayOfWeek) { return dayOfWeek == 7 ? 0 : dayOfWeek; }

// Used for both writing and reading archives. Texts already stored follow this pattern, so another
// one could leave them unreadable.
KTString* archiveFormat() { return KTSTR("%d.%m.%Y %H:%M:%S"); }

// Whether the format's text contains "%" followed by one of the characters.
bool formatContainsAny(KTString* format, std::initializer_list<const char*> conversions)
{
    const int length = format->getLength();
    for (int i = 0; i + 1 < length; ++i) {
        if (format->getCharacterAtIndex(i) != '%')
            continue;
        const unsigned short next = format->getCharacterAtIndex(i + 1);
        // The entries are written with their percent sign, so the character to compare is at index
        // 1.
        for (const char* conversion : conversions)
            if (next == (unsigned char)conversion[1])
                return true;
    }
    return false;
}

// One piece of a format. A conversion keeps its percent sign, so its letter is at index 1 of text;
// otherwise text is literal.
struct Token {
    bool isConversion;
    KTString* text;
};

// Splits a format for the parser. "%d.%m" becomes the conversion "%d", the literal "." and the
// conversion "%m". A doubled percent sign becomes a literal token of its own and is not joined to
// the text around it.
std::vector<Token> tokensOf(KTString* format)
{
    std::vector<Token> tokens;
    const int length = format->getLength();
    int runStart = 0;
    int i = 0;
    // Emits the literal characters gathered since runStart. An empty run, as between two adjacent
    // conversions, adds no token.
    auto flush = [&](int end) {
        if (end > runStart)
            tokens.push_back(Token{false, format->getSubstringWithRange(KTRange{runStart, end - runStart})});
    };
    while (i < length) {
        if (format->getCharacterAtIndex(i) != '%') {
            ++i;
            continue;
        }
        flush(i);
        // A percent sign at the very end has no letter and counts as literal text, just as the
        // formatter copies it out.
        if (i + 1 >= length) {
            tokens.push_back(Token{false, KTSTR("%")});
            i += 1;
        } else if (format->getCharacterAtIndex(i + 1) == '%') {
            tokens.push_back(Token{false, KTSTR("%")});
            i += 2;
        } else {
            tokens.push_back(Token{true, format->getSubstringWithRange(KTRange{i, 2})});
            i += 2;
        }
        runStart = i;
    }
    flush(length);
    return tokens;
}

// The text of a numeric field: up to the next token's text, else two
// characters, else one.
KTString* scanField(KTScanner* scanner, KTString* nextText, int width)
{
    KTString* field = nullptr;
    if (nextText && scanner->scanUpToStringIntoString(nextText, &field))
        return field;
    for (int n = width; n >= 1; --n)
        if (scanner->scanStringOfLengthIntoString(uint32_t(n), &field))
            return field;
    // Null leaves the field unset in the parser, which later fails the whole text if the format
    // names that field.
    return nullptr;
}

} // namespace

KTDate::KTDate() : _distanceFromReferenceDate(Platform::getLocalTimeSinceReferenceDate()) {}

// Reads the same clock as the constructor. Intervals against now therefore compare local time with
// local time, and no zone offset enters them.
double CarbonGetAbsoluteTimeOfLocalTimeZone() { return Platform::getLocalTimeSinceReferenceDate(); }

//==============================================================================
// Creation

KTDate* KTDate::createDateWithDistanceFromReferenceDate(double seconds)
{
    // The constructor has already set the present time, which is overwritten at once. The result
    // is autoreleased, so a caller that keeps it must retain it.
    KTDate* date = KTNewObject<KTDate>();
    date->_distanceFromReferenceDate = seconds;
    return static_cast<KTDate*>(date->autorelease());
}

KTDate* KTDate::createWithTimeIntervalSinceNow(double seconds)
{
    return createDateWithDistanceFromReferenceDate(CarbonGetAbsoluteTimeOfLocalTimeZone() + seconds);
}

KTDate* KTDate::createWithParameters(int year, int month, int day, int hour, int minute, int second)
{
    // A month outside 1 to 12 carries into the year instead of failing.
    int64_t y = year;
    int64_t m = month - 1;
    // Floor division again, so months below 1 go back a year. Month 14 of 2007 gives m = 13 and so
    // February 2008; month 0 gives m = -1 and so December 2006.
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    // Only the first of the month is converted; the day is added as a plain count. That is what
    // makes days carry: 31 February 2007 is 1 February plus 30 days, or 3 March. Summing in double
    // also keeps large arguments from overflowing an int.
    const int64_t days = daysFromCivil(y, m + 1, 1) - kReferenceDay;
    const double seconds = double(days) * kSecondsPerDay + (double(day) - 1) * kSecondsPerDay + double(hour) * 3600.0
        + double(minute) * 60.0 + double(second);
    return createDateWithDistanceFromReferenceDate(seconds);
}

KTDate* KTDateWith(int year, int month, int day, int hour, int minute, int second)
{
    KTLog("KTDateWith() is deprecated. Use KTDate::createWithParameters().");
    return KTDate::createWithParameters(year, month, day, hour, minute, second);
}

//==============================================================================
// Queries

double KTDate::getTimeIntervalSinceDate(KTDate* other)
{
    // The other date is required. The result is positive when this date is the later one.
    KTAssert(other);
    return _distanceFromReferenceDate - other->_distanceFromReferenceDate;
}

double KTDate::getTimeIntervalSinceNow() { return _distanceFromReferenceDate - CarbonGetAbsoluteTimeOfLocalTimeZone(); }

// Gives a new autoreleased date; the receiver keeps its value.
KTDate* KTDate::getDateByAddingTimeInterval(double seconds) { return createDateWithDistanceFromReferenceDate(_distanceFromReferenceDate + seconds); }

bool KTDate::isEqualTo(KTObject* other)
{
    // The seconds are compared exactly, fractions included. A date with a fraction therefore
    // differs from the copy read back from its archive, which holds whole seconds.
    return other && other->isKindOfClassWithName(KTSTR("KTDate"))
        && static_cast<KTDate*>(other)->_distanceFromReferenceDate == _distanceFromReferenceDate;
}

unsigned KTDate::getHash()
{
    // Equal dates have equal floors and so equal hashes, while different dates within one second
    // share theirs. Infinite and NaN values hash to 0.
    const double seconds = std::floor(_distanceFromReferenceDate);
    return unsigned(int64_t(std::isfinite(seconds) ? seconds : 0));
}

int KTDate::compareTo(KTObject* other)
{
    // The cast below relies on the raise not returning, because other may be null or of another
    // class at this point.
    if (!other || !other->isKindOfClassOfObject(this))
        KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "Cannot compare a date with %s",
            other ? other->getClassDescription()->getClassname()->getCString() : "nil");
    const double theirs = static_cast<KTDate*>(other)->_distanceFromReferenceDate;
    return _distanceFromReferenceDate < theirs ? -1 : _distanceFromReferenceDate > theirs ? 1 : 0;
}

// Each of these getters computes the complete set of fields again. Code that needs several should
// call fieldsOf once, as the formatter does.
int KTDate::getYearOfCommonEra() { return fieldsOf(_distanceFromReferenceDate).year; }
int KTDate::getMonthOfYear() { return fieldsOf(_distanceFromReferenceDate).month; }
int KTDate::getDayOfMonth() { return fieldsOf(_distanceFromReferenceDate).day; }
int KTDate::getHourOfDay() { return fieldsOf(_distanceFromReferenceDate).hour; }
int KTDate::getMinuteOfHour() { return fieldsOf(_distanceFromReferenceDate).minute; }
int KTDate::getSecondOfMinute() { return fieldsOf(_distanceFromReferenceDate).second; }
int KTDate::getDayOfYear() { return fieldsOf(_distanceFromReferenceDate).dayOfYear; }
int KTDate::getDayOfWeek() { return fieldsOf(_distanceFromReferenceDate).dayOfWeek; }
KTString* KTDate::getWeekdayTitle() { return titleAt(weekdayTitles(), weekdayIndex(getDayOfWeek())); }
KTString* KTDate::getAbbreviatedWeekdayTitle() { return titleAt(abbreviatedWeekdayTitles(), weekdayIndex(getDayOfWeek())); }
KTString* KTDate::getMonthTitle() { return titleAt(monthTitles(), getMonthOfYear() - 1); }
KTString* KTDate::getAbbreviatedMonthTitle() { return titleAt(abbreviatedMonthTitles(), getMonthOfYear() - 1); }

KTString* KTDate::getObjectDescription()
{
    const Fields f = fieldsOf(_distanceFromReferenceDate);
    // The month comes first: 5 March 2007, 14:07 gives "03-05-2007 14:07".
    return KTString::createWithFormat("%02i-%02i-%04i %02i:%02i", f.month, f.day, f.year, f.hour, f.minute);
}

//==============================================================================
// Formatting

KTString* KTDate::getObjectDescriptionWithCalendarFormat(KTString* format, KTDictionary*)
{
    KTAssert(format);
    const Fields f = fieldsOf(_distanceFromReferenceDate);
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    const int length = format->getLength();
    // Start of the literal text not yet copied. Each conversion first appends the run before it
    // and then moves this past its own two characters.
    int runStart = 0;
    for (int i = 0; i < length; ++i) {
        // A percent sign in last place stays part of the literal run and is appended after the
        // loop.
        if (format->getCharacterAtIndex(i) != '%' || i + 1 >= length)
            continue;
        if (i > runStart)
            text->appendString(format->getSubstringWithRange(KTRange{runStart, i - runStart}));
        const unsigned short c = format->getCharacterAtIndex(i + 1);
        switch (c) {
        case 'd': text->appendFormat("%02d", f.day); break;
        case 'e': text->appendFormat("%d", f.day); break;
        case 'D': {
            // Whole days from now, truncated toward zero: 36 hours ahead gives "+1" and 12 hours
            // ago gives "+0". The plus sign is written by hand, while a minus comes from the
            // number itself. The output depends on the time of the call.
            const int days = int(std::trunc((_distanceFromReferenceDate - CarbonGetAbsoluteTimeOfLocalTimeZone()) / 3600.0 / 24.0));
            text->appendFormat(days >= 0 ? "+%d" : "%d", days);
            break;
        }
        case 'j': text->appendFormat("%03d", f.dayOfYear); break;
        case 'w': text->appendFormat("%d", f.dayOfWeek); break;
        case 'a': text->appendString(titleAt(abbreviatedWeekdayTitles(), weekdayIndex(f.dayOfWeek))); break;
        case 'A': text->appendString(titleAt(weekdayTitles(), weekdayIndex(f.dayOfWeek))); break;
        case 'm': text->appendFormat("%02d", f.month); break;
        case 'b': text->appendString(titleAt(abbreviatedMonthTitles(), f.month - 1)); break;
        case 'B': text->appendString(titleAt(monthTitles(), f.month - 1)); break;
        case 'Y': text->appendFormat("%04d", f.year); break;
        case 'y': {
            // Padding to four digits first makes the cut at index 2 leave the last two: 2007 gives
            // "07".
            KTString* year = KTString::createWithFormat("%04d", f.year);
            text->appendString(year->getSubstringFromIndex(2));
            break;
        }
        case 'H': text->appendFormat("%02d", f.hour); break;
        case 'I': text->appendFormat("%02d", f.hour > 12 ? f.hour - 12 : f.hour); break;
        case 'p': text->appendCString(f.hour <= 12 ? "AM" : "PM"); break;
        case 'M': text->appendFormat("%02d", f.minute); break;
        case 'S': text->appendFormat("%02d", f.second); break;
        case '%': text->appendCString("%"); break;
        default: {
            KTString* unknown = format->getSubstringWithRange(KTRange{i, 2});
            KTLog("%s", unknown->getCString());
            break;
        }
        }
        // Steps over the conversion character so that it is not examined again. In "%%d" the
        // second percent sign is consumed here, and the "d" comes out as plain text.
        ++i;
        runStart = i + 1;
    }
    if (runStart < length)
        text->appendString(format->getSubstringFromIndex(runStart));
    // The text had to stay mutable while it was being appended to; callers receive it fixed.
    text->makeImmutable();
    return text;
}

//==============================================================================
// Parsing

KTDate* KTDate::createWithStringAndFormat(KTString* dateString, KTString* formatString, KTDictionary*)
{
    KTAssert(dateString);
    KTAssert(formatString);
    // Taken once, so that the parts filled in from the present time all come from the same
    // instant.
    const double now = CarbonGetAbsoluteTimeOfLocalTimeZone();
    const std::vector<Token> tokens = tokensOf(formatString);

    // Marks a field that was not read. It lies outside every accepted range, and 0 could not serve
    // because it is a valid hour, minute or second.
    constexpr int unset = INT_MIN;
    // hour12 is kept apart from hour because the AM or PM mark may follow it in the text; the two
    // are combined after the loop.
    int day = unset, month = unset, year = unset, hour = unset, hour12 = unset, minute = unset, second = unset;
    double dayOffset = 0;
    bool hasDayOffset = false;
    KTString* amPm = nullptr;

    KTScanner* scanner = KTScanner::createWithString(dateString);
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (!tokens[t].isConversion)
            continue;
        KTString* next = t + 1 < tokens.size() ? tokens[t + 1].text : nullptr;
        const unsigned short c = tokens[t].text->getCharacterAtIndex(1);
        switch (c) {
        case 'd': case 'e': case 'm': case 'H': case 'I': case 'M': case 'S': case 'y': {
            KTString* field = scanField(scanner, next, 2);
            if (!field)
                break;
            int value = field->getIntValue();
            switch (c) {
            case 'd': case 'e': day = value; break;
            case 'm': month = value; break;
            case 'H': hour = value; break;
            case 'I': hour12 = value; break;
            case 'M': minute = value; break;
            case 'S': second = value; break;
            default:
                // A stored-file convention: 0 to 20 are 2000 to 2020, 21 to 99 are 1921 to 1999.
                if (value <= 99)
                    value += value > 20 ? 1900 : 2000;
                year = value;
                break;
            }
            break;
        }
        case 'Y': {
            KTString* field = nullptr;
            // Reads up to the following separator, or four characters when the year ends the
            // format, as in "%d.%m.%Y".
            if (!(next && scanner->scanUpToStringIntoString(next, &field)))
                if (!scanner->scanStringOfLengthIntoString(4, &field))
                    field = nullptr;
            if (field)
                year = field->getIntValue();
            break;
        }
        case 'p': {
            KTString* field = nullptr;
            if (scanner->scanStringOfLengthIntoString(2, &field))
                amPm = field->getUppercaseString();
            break;
        }
        case 'D': {
            KTString* field = nullptr;
            // An offset counts only with an explicit sign. "-2" gives -172800 seconds, while "2"
            // leaves dayOffset unused.
            if (scanner->scanUpToCharactersFromStringIntoString(KTString::getStringWithWhitespaceCharacterSet(), &field)
                && field->getLength() > 0 && (field->getCharacterAtIndex(0) == '+' || field->getCharacterAtIndex(0) == '-')) {
                dayOffset = double(field->getIntValue()) * kSecondsPerDay;
                hasDayOffset = true;
            }
            break;
        }
        default:
            break;
        }
        // Steps over the separator so that the next field starts right behind it: after "05" in
        // "05.03" the scanner moves past the ".".
        if (next)
            scanner->scanStringIntoString(next, nullptr);
    }

    // A day offset decides the result alone. Other fields that were read are ignored, and the
    // comparison with the original text at the end is not made.
    if (hasDayOffset)
        return createWithTimeIntervalSinceNow(dayOffset);
    if (hour12 != unset) {
        if (hour12 > 12)
            return nullptr;
        // Replaces an hour read through %H. Without a mark the hour is taken as AM; 2 with PM
        // becomes 14.
        if (!amPm || amPm->isEqualToCString("AM"))
            hour = hour12;
        else if (amPm->isEqualToCString("PM"))
            hour = hour12 + 12;
        else
            return nullptr;
    }
    // Unset fields pass, because whether they may be missing is decided by complete below.
    auto outside = [](int value, int low, int high) { return value != unset && (value < low || value > high); };
    // The upper ends 24 and 60 pass here, but they carry when the date is built. Hour 24 is
    // formatted again as "00", so the final comparison rejects it.
    if (outside(year, 0, 9999) || outside(month, 1, 12) || outside(day, 1, 31) || outside(hour, 0, 24) || outside(minute, 0, 60)
        || outside(second, 0, 60))
        return nullptr;

    const bool hasDate = formatContainsAny(formatString, {"%a", "%A", "%b", "%B", "%d", "%D", "%e", "%j", "%m", "%w", "%y", "%Y"});
    const bool hasTime = formatContainsAny(formatString, {"%H", "%I", "%M", "%p", "%S"});
    const Fields present = fieldsOf(now);
    // A field that was read is kept. One that the format names but the text did not supply fails
    // the parse, and one that the format does not name takes the fallback.
    auto complete = [&](int& field, bool formatNamesIt, int fallback) {
        if (field != unset)
            return true;
        if (formatNamesIt)
            return false;
        field = fallback;
        return true;
    };
    // A format with times only gets the date 1970-01-01, and one with dates only gets midnight.
    // Where a group is named in part, the rest comes from the present time: "%d.%m" takes the
    // present year, and "%H:%M" the present second.
    if (!hasDate) {
        year = year == unset ? 1970 : year;
        month = month == unset ? 1 : month;
        day = day == unset ? 1 : day;
    }
    if (!hasTime) {
        hour = hour == unset ? 0 : hour;
        minute = minute == unset ? 0 : minute;
        second = second == unset ? 0 : second;
    }
    if (!complete(year, formatContainsAny(formatString, {"%y", "%Y"}), present.year)
        || !complete(month, formatContainsAny(formatString, {"%m"}), present.month)
        || !complete(day, formatContainsAny(formatString, {"%d", "%e"}), present.day)
        || !complete(hour, formatContainsAny(formatString, {"%H", "%I"}), present.hour)
        || !complete(minute, formatContainsAny(formatString, {"%M"}), present.minute)
        || !complete(second, formatContainsAny(formatString, {"%S"}), present.second))
        return nullptr;

    KTDate* date = createWithParameters(year, month, day, hour, minute, second);
    // Needed because createWithParameters carries instead of failing. "31.02.2007" becomes 3 March
    // and formats as "03.03.2007", which differs from the input.
    KTString* again = date->getObjectDescriptionWithCalendarFormat(formatString, nullptr);
    if (!normalisedStringDate(again, formatString)->isEqualTo(normalisedStringDate(dateString, formatString)))
        return nullptr;
    return date;
}

KTString* normalisedStringDate(KTString* text, KTString* format)
{
    KTString* whitespace = KTString::getStringWithWhitespaceCharacterSet();
    const int length = text->getLength();
    std::vector<unsigned short> kept;
    kept.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        const unsigned short c = text->getCharacterAtIndex(i);
        if (!(whitespace->containsCharacter(c) && !format->containsCharacter(c)))
            kept.push_back(c);
    }
    // Both sides of the parser's comparison go through this, so "5.3.2007" matches the padded
    // "05.03.2007".
    return KTString::createWithCharacters(kept.data(), int(kept.size()))->getStringByRemovingLeadingZerosInString();
}

int scannIntFromScannerWithDelimiterAndMaxLength(KTScanner* scanner, KTString* delimiter, int maxLength)
{
    if (!scanner)
        return INT_MAX;
    KTString* field = nullptr;
    if (delimiter && scanner->scanUpToStringIntoString(delimiter, &field))
        return field->getIntValue();
    // Tries the longest length first and gets shorter, so a field at the end of the text can still
    // be read when fewer than maxLength characters remain.
    for (int n = maxLength; n >= 1; --n)
        if (scanner->scanStringOfLengthIntoString(uint32_t(n), &field))
            return field->getIntValue();
    return INT_MAX;
}

//==============================================================================
// Keyed coding

void KTDate::_encodeWithCoderDirectly(KTCoder* coder)
{
    KTObject::_encodeWithCoderDirectly(coder);
    coder->encodeObjectForKey(getObjectDescriptionWithCalendarFormat(archiveFormat(), nullptr), KTSTR("dateAsString"));
}

void KTDate::_initWithCoderDirectly(KTCoder* coder)
{
    KTObject::_initWithCoderDirectly(coder);
    KTObject* text = coder->decodeObjectForKey(KTSTR("dateAsString"));
    // Without a usable text the date keeps the value it already had. The same happens when the
    // text does not parse.
    if (!text || !text->isKindOfClassWithName(KTSTR("KTString")))
        return;
    if (KTDate* parsed = createWithStringAndFormat(static_cast<KTString*>(text), archiveFormat(), nullptr))
        _distanceFromReferenceDate = parsed->_distanceFromReferenceDate;
}
