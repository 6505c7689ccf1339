/*
 * Shows gains as decibels, fractions as per cent, and byte counts and frequencies with a unit
 * chosen by size. The decibel and per cent formatters keep values and limits in the caller's
 * scale, convert them for one call to the number formatter's WithLimits methods, and convert back
 * when reading. Fixed texts are looked up before that conversion, and stepping goes from text to
 * value and back to text. The byte and frequency formatters print for themselves and read text as
 * 0.
 */
#include "KTFoundation/Formatters/KTUnitFormatters.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Values/PlatformNumericLocale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

KT_IMPLEMENT_CLASS(KTDecibelFormatter, KTNumberFormatter)
KT_IMPLEMENT_CLASS(KTPerCentFormatter, KTNumberFormatter)
KT_IMPLEMENT_CLASS(KTByteFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(KTFrequencyFormatter, KTNumberFormatter)

namespace {

// -100 dB: a lower limit of 0 or less counts as this factor.
constexpr float kSmallestFactor = 1e-5f;
// -144 dB, where stepping down turns into "OFF".
constexpr float kOffFactor = 6.3095e-8f;

// Factor 1 gives 0 dB and factor 10 gives 20 dB. Zero gives minus infinity and a negative factor
// NaN, so a value or minimum of 0 or less is handled before the call.
float decibelsOf(float factor) { return 20.0f * std::log10(factor); }
float factorOf(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

float clampToRange(float value, float minimum, float maximum)
{
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

// Written by getStringForFloatValue and compared by getFloatValueForString, so both directions
// must take the text from here.
KTString* offText() { return KTLocale::getUserLocalizedCString("OFF", "DecibelFormatter"); }

// format must hold exactly one conversion for a double. The longest result, a huge negative number
// in "%0.2f Hz", has 46 characters and fits the buffer.
KTString* printed(const char* format, double value)
{
    char buffer[64];
    Platform::CNumericLocaleScope cNumbers;
    std::snprintf(buffer, sizeof buffer, format, value);
    return KTString::createWithCString(buffer);
}

} // namespace

//==============================================================================
// Decibels

void KTDecibelFormatter::initObject()
{
    KTNumberFormatter::initObject();
    setPrecision(2);
    setUnitString(KTSTR("db"));
    _decibelIncrement = 1.0f;
}

void KTDecibelFormatter::releaseObjects()
{
    KTReleaseAndClear(_prefix);
    KTNumberFormatter::releaseObjects();
}

KTString* KTDecibelFormatter::getStringForFloatValue(float value)
{
    KTString* text = getDefaultStringValueForFloatValue(value);
    if (!text) {
        if (value > 0) {
            const float minimum = getMinFloatValue() <= 0 ? kSmallestFactor : getMinFloatValue();
            text = _getStringForFloatValueWithLimits(decibelsOf(value), decibelsOf(minimum), decibelsOf(getMaxFloatValue()));
        } else {
            text = offText();
        }
    }
    return _prefix ? KTString::createWithFormat("%@%@", _prefix, text) : text;
}

float KTDecibelFormatter::getFloatValueForString(KTString* s)
{
    // A fixed number is already a factor, so it is returned here; passed through factorOf below, a
    // fixed 0 would come back as 1.
    if (s && hasDefaultStringValues())
        if (KTObject* fixed = getObjectValueForDefaultStringValue(s))
            return fixed->isKindOfClassWithName(KTSTR("KTNumber")) ? static_cast<KTNumber*>(fixed)->getFloatValue() : 0.0f;
    KTAssert(s != 0);
    if (s->isEqualTo(offText()))
        return 0.0f;
    const float minimum = getMinFloatValue() <= 0 ? kSmallestFactor : getMinFloatValue();
    return factorOf(_getFloatValueForStringWithLimits(s, decibelsOf(minimum), decibelsOf(getMaxFloatValue())));
}

KTString* KTDecibelFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    const float value = getFloatValueForString(s);
    // Steps are added in decibels: "-6.00 db" and 2 steps of 1 dB give -4 dB. The max keeps the
    // logarithm finite when the text reads as 0, and a result below -144 dB becomes 0.
    const float decibels = decibelsOf(std::max(value, kOffFactor)) + float(steps) * _decibelIncrement;
    const float stepped = decibels >= -144.0f ? factorOf(decibels) : 0.0f;
    return getStringForFloatValue(clampToRange(stepped, getMinFloatValue(), getMaxFloatValue()));
}

// The archive holds the number formatter's fields only; the increment and the
// prefix are set by the code that uses the formatter. Archives that did carry
// them (class version 1) are still read whole, so that the objects after the
// formatter are read from the right place.
void KTDecibelFormatter::initWithCoder(KTCoder* coder)
{
    const int version = coder->getVersionForClassname(KTSTR("KTDecibelFormatter"));
    KTNumberFormatter::initWithCoder(coder);
    if (version < 1)
        return;
    _decibelIncrement = coder->decodeFloat();
    KTObject* prefix = coder->decodeObject();
    setPrefix(prefix && prefix->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(prefix) : nullptr);
}

//==============================================================================
// Per cent

void KTPerCentFormatter::initObject()
{
    KTNumberFormatter::initObject();
    setPrecision(0);
    setUnitString(KTSTR("%"));
    // The limits are stored as fractions; the methods below multiply them by 100 for a single call
    // and leave the fields unchanged.
    setMinFloatValue(0.0f);
    setMaxFloatValue(1.0f);
}

void KTPerCentFormatter::setMinFloatValue(float value) { KTNumberFormatter::setMinFloatValue(value); }
float KTPerCentFormatter::getMinFloatValue() { return KTNumberFormatter::getMinFloatValue(); }
void KTPerCentFormatter::setMaxFloatValue(float value) { KTNumberFormatter::setMaxFloatValue(value); }
float KTPerCentFormatter::getMaxFloatValue() { return KTNumberFormatter::getMaxFloatValue(); }

KTString* KTPerCentFormatter::getStringForFloatValue(float value)
{
    if (KTString* fixed = getDefaultStringValueForFloatValue(value))
        return fixed;
    return _getStringForFloatValueWithLimits(value * 100.0f, getMinFloatValue() * 100.0f, getMaxFloatValue() * 100.0f);
}

float KTPerCentFormatter::getFloatValueForString(KTString* s)
{
    // A fixed number is already a fraction, so it is returned before the division by 100 that
    // typed text goes through: "150 %" is clamped to 100 and gives 1.
    if (s && hasDefaultStringValues())
        if (KTObject* fixed = getObjectValueForDefaultStringValue(s))
            return fixed->isKindOfClassWithName(KTSTR("KTNumber")) ? static_cast<KTNumber*>(fixed)->getFloatValue() : 0.0f;
    return _getFloatValueForStringWithLimits(s, getMinFloatValue() * 100.0f, getMaxFloatValue() * 100.0f) / 100.0f;
}

KTString* KTPerCentFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // One step is one per cent whatever the precision: "25 %" and 3 steps give 0.28.
    const float value = getFloatValueForString(s) + float(steps) * 0.01f;
    return getStringForFloatValue(clampToRange(value, getMinFloatValue(), getMaxFloatValue()));
}

//==============================================================================
// Bytes

KTString* KTByteFormatter::getStringForIntValue(int n)
{
    // The unit changes near 2000 rather than at 1024: 1999 shows as "1999 Byte" and 2000 as "1.95
    // KByte". Decimals shrink as the number grows, and the whole-number cases below cut the
    // remainder, so 1048576 shows as "1024 KByte". Negative counts take this first branch.
    if (n <= 1999)
        return KTString::createWithFormat("%i Byte", n);
    if (n <= 10239)
        return printed("%0.2f KByte", double(float(n) / 1024.0f));
    if (n <= 102399)
        return printed("%0.1f KByte", double(float(n) / 1024.0f));
    if (n <= 2047999)
        return KTString::createWithFormat("%i KByte", n / 1024);
    if (n <= 10485759)
        return printed("%0.2f MByte", double(float(n) / 1048576.0f));
    if (n <= 104857599)
        return printed("%0.1f MByte", double(float(n) / 1048576.0f));
    return KTString::createWithFormat("%i MByte", n / 1048576);
}

int KTByteFormatter::getIntValueForString(KTString*) { return 0; }

KTString* KTByteFormatter::getStringValueForObjectValue(KTObject* value)
{
    if (!value || !value->isKindOfClassWithName(KTSTR("KTNumber")))
        return nullptr;
    return getStringForIntValue(static_cast<KTNumber*>(value)->getIntValue());
}

//==============================================================================
// Frequencies

void KTFrequencyFormatter::initObject()
{
    KTNumberFormatter::initObject();
    setPrecision(0);
}

KTString* KTFrequencyFormatter::getStringForFloatValue(float value)
{
    const double x = value;
    // 44100 gives "44 kHz" and 25000000 gives "25 MHz". Values below 10, including 0 and negative
    // ones, reach the last line and show two decimals. The precision, unit, limits and fixed texts
    // of the number formatter play no part here.
    if (x >= 10 && x < 10000)
        return printed("%0.0f Hz", x);
    if (x >= 10000 && x < 10000000)
        return printed("%0.0f kHz", x / 1000);
    if (x >= 10000000)
        return printed("%0.0f MHz", x / 1000000);
    return printed("%0.2f Hz", x);
}

float KTFrequencyFormatter::getFloatValueForString(KTString*) { return 0.0f; }
