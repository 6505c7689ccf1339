/*
 * Converts between dates and text, using one settable display format for output and several
 * formats for input. Parsing tries the display format first and then the list from
 * getInputFormats, and the first format that yields a date wins. getStringForStringValue chains
 * the two directions to bring typed text into display form. The format tables and the input list
 * are built once and shared by all formatters.
 */
#include "KTFoundation/Formatters/KTDateFormatter.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTDate.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTDateFormatter, KTFormatter, KTDateFormatter::setUpClassDescription)

namespace {

bool containsAnyOf(KTString* format, KTList* conversions)
{
    if (!format)
        return false;
    // Conversions are looked for as plain substrings. Telling dates from times relies on case,
    // since "%m" is in the date table and "%M" in the time table. A null format contains nothing.
    for (int i = 0; i < conversions->getCount(); ++i)
        if (format->containsString(static_cast<KTString*>(conversions->getObjectAtIndex(i))))
            return true;
    return false;
}

} // namespace

void KTDateFormatter::setUpClassDescription(KTClassDescription* d)
{
    // The member is described by its offset, so the name and type code given here have to be kept
    // in step with the field.
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTDateFormatter, _dateFormat), "_dateFormat", '@');
}

void KTDateFormatter::releaseObjects()
{
    KTReleaseAndClear(_dateFormat);
    KTFormatter::releaseObjects();
}

KTDateFormatter* KTDateFormatter::createWithFormat(KTString* format)
{
    KTDateFormatter* formatter = KTNewObject<KTDateFormatter>();
    // Goes through the setter, so the format is held in the same way as one set later. A null
    // format is allowed and makes dates show as empty text.
    formatter->setDateFormat(format);
    return static_cast<KTDateFormatter*>(formatter->autorelease());
}

void KTDateFormatter::setDateFormat(KTString* format) { KTAssign(_dateFormat, format); }
KTString* KTDateFormatter::getDateFormat() { return _dateFormat; }

KTList* KTDateFormatter::getDateFormats()
{
    // The closing null ends the argument list, so a new conversion has to go before it.
    static KTList* formats = KTList::createStaticWithObjects(KTSTR("%a"), KTSTR("%A"), KTSTR("%b"), KTSTR("%B"), KTSTR("%d"),
        KTSTR("%D"), KTSTR("%e"), KTSTR("%j"), KTSTR("%m"), KTSTR("%w"), KTSTR("%y"), KTSTR("%Y"), nullptr);
    return formats;
}

KTList* KTDateFormatter::getTimeFormats()
{
    static KTList* formats = KTList::createStaticWithObjects(KTSTR("%H"), KTSTR("%I"), KTSTR("%M"), KTSTR("%p"), KTSTR("%S"), nullptr);
    return formats;
}

bool KTDateFormatter::formatContainsDateFormats(KTString* format) { return containsAnyOf(format, getDateFormats()); }
bool KTDateFormatter::formatContainsTimeFormats(KTString* format) { return containsAnyOf(format, getTimeFormats()); }

KTList* KTDateFormatter::getInputFormats()
{
    // The initializer runs on the first call only, so a later change of the locale setting has no
    // effect on this list. Its order matters because parsing stops at the first format that
    // accepts the text.
    static KTList* formats = [] {
        KTObject* fromLocale = KTLocale::getUserLocaleObjectForKey(KTSTR("DateInputFormats"));
        if (fromLocale && fromLocale->isKindOfClassWithName(KTSTR("KTList"))) {
            // Only the strings are taken over from the locale's list. If it holds none, the result
            // is an empty list, not the built-in one, and only the display format is left to parse
            // with. The new list is not autoreleased because the static pointer keeps it.
            KTList* strings = KTNewObject<KTList>();
            KTList* list = static_cast<KTList*>(fromLocale);
            for (int i = 0; i < list->getCount(); ++i)
                if (list->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("KTString")))
                    strings->addObject(list->getObjectAtIndex(i));
            return strings;
        }
        return KTList::createStaticWithObjects(KTSTR("%D"), KTSTR("%d.%m."), KTSTR("%d.%m"), KTSTR("%d."), KTSTR("%d"), nullptr);
    }();
    return formats;
}

KTString* KTDateFormatter::getStringValueForObjectValue(KTObject* value)
{
    if (!value)
        return KTString::getEmptyString();
    if (value->isKindOfClassWithName(KTSTR("KTDate"))) {
        // A formatter that was never given a format shows nothing rather
        // than failing inside a table cell.
        if (!_dateFormat)
            return KTString::getEmptyString();
        return static_cast<KTDate*>(value)->getObjectDescriptionWithCalendarFormat(_dateFormat, nullptr);
    }
    if (value->isKindOfClassWithName(KTSTR("KTString")))
        return static_cast<KTString*>(value);
    return nullptr;
}

KTObject* KTDateFormatter::getObjectValueForStringValueAndFormats(KTString* s, KTList* formats)
{
    if (!s || !formats)
        return nullptr;
    for (int i = 0; i < formats->getCount(); ++i) {
        KTObject* format = formats->getObjectAtIndex(i);
        // Callers may pass any list, so entries that are not strings are skipped rather than cast.
        if (!format || !format->isKindOfClassWithName(KTSTR("KTString")))
            continue;
        if (KTDate* date = KTDate::createWithStringAndFormat(s, static_cast<KTString*>(format), nullptr))
            return date;
    }
    return nullptr;
}

KTObject* KTDateFormatter::getObjectValueForStringValue(KTString* s)
{
    if (!s)
        return nullptr;
    // The display format is wrapped in a one-element list so that both attempts run through the
    // same virtual method. When it rejects the text, or none is set, the input formats get their
    // turn: "24.12." can then be read by "%d.%m.".
    if (_dateFormat)
        if (KTObject* date = getObjectValueForStringValueAndFormats(s, KTList::createWithObjects(_dateFormat, nullptr)))
            return date;
    return getObjectValueForStringValueAndFormats(s, getInputFormats());
}

KTString* KTDateFormatter::getStringForStringValue(KTString* s)
{
    // Text that cannot be parsed gives a null object, which the formatting method turns into empty
    // text. Text that parses still comes out empty while no display format is set.
    return getStringValueForObjectValue(getObjectValueForStringValue(s));
}
