// Typed and stored text read as values: the scanner's number and text scans,
// the number and unit formatters' readers, the date parser under the formats
// the date formatter tries, and the string helpers built on the scanner. Each
// answers a value, a failure or nil, and never crashes. The first byte picks
// a format; the rest is the text.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTDateFormatter.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Values/KTDate.h"

ZEPHRA_FUZZ_TARGET(fuzz_text_values)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size == 0)
        return 0;
    static const char* const formats[] = {"%d.%m.%Y %H:%M:%S", "%I:%M %p", "%D", "%d.%m.", "%y-%j %a %B", "%%%", "Date: %e/%m"};
    const char* format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    KTString* text = KTString::createWithCharsAndEncoding(reinterpret_cast<const char*>(data + 1), int(size - 1),
        KTStringEncodingUTF8);
    if (!text)
        return 0;

    KTCatchException([&] {
        KTScanner* scanner = KTScanner::createWithString(text);
        int i = 0;
        double d = 0;
        KTString* part = nullptr;
        while (!scanner->isAtEnd()) {
            const uint32_t before = scanner->getLocation();
            scanner->scanDouble(&d) || scanner->scanHexInt(&i, 8) || scanner->scanInt(&i)
                || scanner->scanUpToStringIntoString(KTSTR(":"), &part) || scanner->scanStringOfLengthIntoString(1, &part);
            if (scanner->getLocation() == before)
                break;
        }
        text->getStringByRemovingLeadingZerosInString();
        text->getLineEnding();
        text->getStringWithLineEnding(KTSTR("\n"));

        KTNumberFormatter* number = KTNewObject<KTNumberFormatter>();
        number->getStringForFloatValue(number->getFloatValueForString(text));
        number->validateString(text, nullptr);
        number->getIncrementedValueForString(text, 1);
        number->release();
        KTDecibelFormatter* decibel = KTNewObject<KTDecibelFormatter>();
        decibel->getIncrementedValueForString(text, -1);
        decibel->release();
        KTByteFormatter* bytes = KTNewObject<KTByteFormatter>();
        bytes->getStringForIntValue(bytes->getIntValueForString(text));
        bytes->release();
        KTFrequencyFormatter* frequency = KTNewObject<KTFrequencyFormatter>();
        frequency->getStringForFloatValue(frequency->getFloatValueForString(text));
        frequency->release();

        if (KTDate* date = KTDate::createWithStringAndFormat(text, KTString::createWithCString(format), nullptr))
            date->getObjectDescriptionWithCalendarFormat(KTString::createWithCString(format), nullptr);
        KTDateFormatter::createWithFormat(KTString::createWithCString(format))->getStringForStringValue(text);
    });
    return 0;
}
