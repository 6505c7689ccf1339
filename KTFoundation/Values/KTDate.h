// KTDate: a point in time as seconds of the local wall clock since
// 2001-01-01 00:00:00. Calendar fields are computed from the value as if it
// were GMT, which gives the local components without any zone arithmetic; a
// value is never converted between zones after it is made.
//
//     KTDate* d = KTDate::createWithParameters(2007, 3, 5, 14, 7, 9);
//     d->getObjectDescriptionWithCalendarFormat(KTSTR("%d.%m.%Y %H:%M:%S"), nullptr);  // "05.03.2007 14:07:09"
//     KTDate::createWithStringAndFormat(KTSTR("31.02.2007 10:00:00"), KTSTR("%d.%m.%Y %H:%M:%S"), nullptr);  // nil
//
// Parsing accepts a text only when the parsed date, formatted again with the
// same format, gives the same text (leading zeros and extra white space
// aside), so impossible dates such as 31 February fail.
//
// Threads: the title lists are filled on first use; make the first call on
// the main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTScanner;

class KTDate : public KTObject {
    KT_DECLARE_CLASS(KTDate)
public:
    // New dates hold the present local time.
    KTDate();
    KTString* getObjectDescription() override;
    bool isEqualTo(KTObject* other) override;
    unsigned getHash() override;
    // -1, 0 or 1; nil or another class raises "KTInvalidArgumentException".
    int compareTo(KTObject* other) override;
    // Keyed archives hold the text "%d.%m.%Y %H:%M:%S" under "dateAsString";
    // fractions of seconds are not kept.
    bool _isDirectCodingEnabled() override { return true; }
    void _initWithCoderDirectly(KTCoder* coder) override;
    void _encodeWithCoderDirectly(KTCoder* coder) override;

    static KTDate* createDateWithDistanceFromReferenceDate(double seconds);
    static KTDate* createWithTimeIntervalSinceNow(double seconds);
    // Days, hours, minutes and seconds past their range carry over (day 32 of
    // January is 1 February).
    static KTDate* createWithParameters(int year, int month, int day, int hour, int minute, int second);
    // The dictionary is not used.
    static KTDate* createWithStringAndFormat(KTString* dateString, KTString* formatString, KTDictionary* locale);
    // There are no sentinel dates: nil.
    static KTDate* createDistantFuture() { return nullptr; }
    static KTDate* createDistantPast() { return nullptr; }

    double getAbsoluteTime() const { return _distanceFromReferenceDate; }
    void _setDistanceFromReferenceDate(double seconds) { _distanceFromReferenceDate = seconds; }
    double getTimeIntervalSinceDate(KTDate* other);
    double getTimeIntervalSinceNow();
    KTDate* getDateByAddingTimeInterval(double seconds);

    int getYearOfCommonEra();
    int getMonthOfYear();
    int getDayOfMonth();
    int getHourOfDay();
    int getMinuteOfHour();
    // Whole seconds.
    int getSecondOfMinute();
    int getDayOfYear();
    // 1 (Monday) to 7 (Sunday).
    int getDayOfWeek();
    KTString* getWeekdayTitle();
    KTString* getAbbreviatedWeekdayTitle();
    KTString* getMonthTitle();
    KTString* getAbbreviatedMonthTitle();

    // %d %e %D %j %w %a %A %m %b %B %Y %y %H %I %p %M %S %%; other
    // conversions give nothing and are logged. The dictionary is not used.
    KTString* getObjectDescriptionWithCalendarFormat(KTString* format, KTDictionary* locale);

private:
    double _distanceFromReferenceDate = 0;
};

KTObject* _KTNew_KTDate();

// Deprecated: logs and answers KTDate::createWithParameters.
KTDate* KTDateWith(int year, int month, int day, int hour, int minute, int second);
// The text without the white space that format lacks and without the leading
// zeros of its numbers.
KTString* normalisedStringDate(KTString* text, KTString* format);
// The integer before delimiter, else of the longest run of up to maxLength
// characters; INT_MAX when none can be read.
int scannIntFromScannerWithDelimiterAndMaxLength(KTScanner* scanner, KTString* delimiter, int maxLength);
// The present local time as a date's seconds.
double CarbonGetAbsoluteTimeOfLocalTimeZone();
