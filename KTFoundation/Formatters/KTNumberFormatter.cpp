/*
 * Turns numbers into text and typed text back into numbers, with fixed texts taking precedence in
 * both directions. The public float calls pass the virtual limits to two WithLimits methods that
 * do the work, and subclasses can call those with limits in another unit. Formatting prints the
 * magnitude and then adds unit, prefix and separator; reading reduces the text to a form strtof
 * accepts and then clamps. Integer formatting has a path of its own, while integer reading, text
 * clean-up and stepping build on the float calls.
 */
#include "KTFoundation/Formatters/KTNumberFormatter.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Values/PlatformNumericLocale.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTNumberFormatter, KTFormatter, KTNumberFormatter::setUpClassDescription)

namespace {

// The largest finite float, also the default of the limits in the class; it stands for infinity
// when formatting and when reading "inf".
constexpr float kInfinite = 3.4028235e38f;

KTString* localeString(const char* key)
{
    KTObject* value = KTLocale::getUserLocaleObjectForKey(KTString::createStaticWithConstCString(key));
    return value && value->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(value) : nullptr;
}

// The maximum is applied last and wins when the limits cross: clamp(5, 10, 3) goes to 10 and then
// to 3. NaN fails both comparisons and comes back unchanged.
float clamp(float value, float minimum, float maximum)
{
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

// Archives are outside input: a member that should be a string takes only one.
KTString* stringOrNil(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(object) : nullptr;
}

bool containsText(KTString* s, const char* text) { return s->containsString(KTString::createStaticWithConstCString(text)); }

} // namespace

// Offset, type letter and class name must match the field declared in the header: _precision is an
// int32_t registered as 'i'. KTFormatter::createWithPropertyList finds the settings it may set
// through the class's attributes; the fixed texts are registered as a relationship instead.
void KTNumberFormatter::setUpClassDescription(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _precision), "_precision", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _minValue), "_minValue", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _maxValue), "_maxValue", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _unit), "_unit", '@', "KTString");
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _shouldRemoveTrailingZeros), "_shouldRemoveTrailingZeros", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _precisionRelatesToAllDigits), "_precisionRelatesToAllDigits", 'b');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _positivePrefix), "_positivePrefix", '@', "KTString");
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _negativePrefix), "_negativePrefix", '@', "KTString");
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _defaultStringValues), "_defaultStringValues", "KTDictionary", false);
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTNumberFormatter, _decimalSeparator), "_decimalSeparator", '@', "KTString");
}

void KTNumberFormatter::initObject()
{
    KTFormatter::initObject();
    // Formatting prints magnitudes, so the minus sign of a negative number comes from this prefix
    // alone.
    KTAssign(_negativePrefix, KTSTR("-"));
    KTDictionary* table = KTNewObject<KTDictionary>();
    KTAssign(_defaultStringValues, table);
    // KTAssign holds its own reference, so the one from KTNewObject is given back.
    table->release();
}

void KTNumberFormatter::releaseObjects()
{
    KTReleaseAndClear(_unit);
    KTReleaseAndClear(_positivePrefix);
    KTReleaseAndClear(_negativePrefix);
    KTReleaseAndClear(_defaultStringValues);
    KTReleaseAndClear(_decimalSeparator);
    KTFormatter::releaseObjects();
}

//==============================================================================
// Settings

void KTNumberFormatter::setMinFloatValue(float value) { _minValue = value; }
float KTNumberFormatter::getMinFloatValue() { return _minValue; }
void KTNumberFormatter::setMaxFloatValue(float value) { _maxValue = value; }
float KTNumberFormatter::getMaxFloatValue() { return _maxValue; }

void KTNumberFormatter::setPrecision(int value)
{
    KTAssert(value >= 0);
    _precision = value;
}

int KTNumberFormatter::getPrecision() { return _precision; }

void KTNumberFormatter::setUnitString(KTString* unit)
{
    KTAssign(_unit, unit ? KTString::createWithString(unit) : nullptr);
}

KTString* KTNumberFormatter::getUnitString() { return _unit; }
void KTNumberFormatter::setPositivePrefix(KTString* prefix) { KTAssign(_positivePrefix, prefix); }
KTString* KTNumberFormatter::getPositivePrefix() { return _positivePrefix; }
void KTNumberFormatter::setNegativePrefix(KTString* prefix) { KTAssign(_negativePrefix, prefix); }
KTString* KTNumberFormatter::getNegativePrefix() { return _negativePrefix; }
void KTNumberFormatter::setShouldRemoveTrailingZeros(bool flag) { _shouldRemoveTrailingZeros = flag; }
bool KTNumberFormatter::shouldRemoveTrailingZeros() { return _shouldRemoveTrailingZeros; }
void KTNumberFormatter::setPrecisionRelatesToAllDigis(bool flag) { _precisionRelatesToAllDigits = flag; }
bool KTNumberFormatter::precisionRelatesToAllDigits() { return _precisionRelatesToAllDigits; }
void KTNumberFormatter::setDecimalSeparator(KTString* separator) { KTAssign(_decimalSeparator, separator); }

KTString* KTNumberFormatter::getDecimalSeparator()
{
    if (_decimalSeparator)
        return _decimalSeparator;
    if (KTString* separator = localeString("DecimalSeparator"))
        return separator;
    return KTSTR(".");
}

KTString* KTNumberFormatter::getPossibleDecimalSeparators()
{
    if (KTString* separators = localeString("PossibleDecimalSeparator"))
        return separators;
    return KTSTR(".,");
}

// Walks from the end, so the first separator met is the rightmost; the characters are collected
// backwards and reversed at the end. A single separator counts as the decimal point whichever it
// is: with the fallback ".,", "1,234" gives "1.234". Other characters, such as signs and units,
// stay in place.
KTString* KTNumberFormatter::getStringForSscanf(KTString* s)
{
    KTAssert(s != 0);
    KTString* separators = getPossibleDecimalSeparators();
    const int length = s->getLength();
    std::u16string text;
    text.reserve(size_t(length));
    bool pointPlaced = false;
    for (int i = length - 1; i >= 0; --i) {
        const unsigned short c = s->getCharacterAtIndex(i);
        if (separators->containsCharacter(c)) {
            if (!pointPlaced)
                text.push_back(u'.');
            pointPlaced = true;
            continue;
        }
        text.push_back(char16_t(c));
    }
    std::u16string forward(text.rbegin(), text.rend());
    return KTString::createWithCharacters(reinterpret_cast<const unsigned short*>(forward.data()), int(forward.size()));
}

//==============================================================================
// Fixed texts

void KTNumberFormatter::setDefaultStringValueForObjectValue(KTString* text, KTObject* value)
{
    KTAssert(_defaultStringValues);
    KTAssert(value);
    if (text)
        _defaultStringValues->setObjectForKey(text, value);
    else if (_defaultStringValues->containsKey(value))
        _defaultStringValues->removeObjectForKey(value);
}

KTString* KTNumberFormatter::getDefaultStringValueForObjectValue(KTObject* value)
{
    KTAssert(_defaultStringValues);
    KTAssert(value);
    return static_cast<KTString*>(_defaultStringValues->getObjectForKey(value));
}

KTString* KTNumberFormatter::getDefaultStringValueForIntValue(int value)
{
    // Leaving here saves making a KTNumber when there are no fixed texts, and keeps a null table
    // away from the assertion in getDefaultStringValueForObjectValue.
    if (!hasDefaultStringValues())
        return nullptr;
    return getDefaultStringValueForObjectValue(KTNumber::createWithIntValue(value));
}

KTString* KTNumberFormatter::getDefaultStringValueForFloatValue(float value)
{
    if (!hasDefaultStringValues())
        return nullptr;
    return getDefaultStringValueForObjectValue(KTNumber::createWithFloatValue(value));
}

KTObject* KTNumberFormatter::getObjectValueForDefaultStringValue(KTString* text)
{
    if (!hasDefaultStringValues() || !text)
        return nullptr;
    // Several values may share one text; the first key in the list is then the answer.
    KTList* values = _defaultStringValues->getKeysForObject(text);
    return values->getCount() > 0 ? values->getObjectAtIndex(0) : nullptr;
}

void KTNumberFormatter::removeAllDefaultStringValues()
{
    if (_defaultStringValues)
        _defaultStringValues->removeAllObjects();
}

bool KTNumberFormatter::hasDefaultStringValues() { return _defaultStringValues && _defaultStringValues->getCount() > 0; }

//==============================================================================
// Formatting

KTString* KTNumberFormatter::getStringForFloatValue(float value)
{
    return _getStringForFloatValueWithLimits(value, getMinFloatValue(), getMaxFloatValue());
}

// Fixed texts and the two infinity values are answered before the clamp, so they appear even
// outside the limits. Example with precision 1, unit "m" and separator ",": -3.456 prints as
// "3.5", becomes "3.5 m", then "-3.5 m" with the default negative prefix, and finally "-3,5 m".
KTString* KTNumberFormatter::_getStringForFloatValueWithLimits(float value, float minimum, float maximum)
{
    if (KTString* fixed = getDefaultStringValueForFloatValue(value))
        return fixed;
    if (value == -kInfinite)
        return KTLocale::getUserLocalizedCString("minus infinite", "NumberFormatter");
    if (value == kInfinite)
        return KTLocale::getUserLocalizedCString("infinite", "NumberFormatter");
    value = clamp(value, minimum, maximum);

    int places = _precision;
    // The deductions add up. With precision 6, the value 5 loses 1 and shows 5 decimals, 50 loses
    // 1 + 2 and shows 3, and 500 loses 1 + 2 + 3 and shows none. Zero keeps the full precision.
    if (_precisionRelatesToAllDigits) {
        const float magnitude = std::fabs(value);
        if (magnitude > 0)
            places -= 1;
        if (magnitude >= 10)
            places -= 2;
        if (magnitude >= 100)
            places -= 3;
        if (magnitude >= 1000)
            places -= 4;
    }
    // Deductions can go below zero, and initWithCoder stores a precision without the check in
    // setPrecision: -4 becomes 0 here and 9 becomes 6.
    places = places < 0 ? 0 : places > 6 ? 6 : places;
    char buffer[400];
    {
        // snprintf takes its decimal point from the C library's numeric locale, while the search
        // for '.' and the separator replacement below need a real ".".
        Platform::CNumericLocaleScope cNumbers;
        std::snprintf(buffer, sizeof buffer, "%0.*f", places, std::fabs(double(value)));
    }
    std::string number(buffer);
    // Zeros are stripped only when there is a point, so "100" stays intact; "2.50" becomes "2.5",
    // and "2.00" becomes "2", losing the point as well.
    if (_shouldRemoveTrailingZeros && _precision != 0 && number.find('.') != std::string::npos) {
        while (number.size() > 1 && number.back() == '0')
            number.pop_back();
        if (number.size() > 1 && number.back() == '.')
            number.pop_back();
    }
    // Judged on the printed digits, not on the value: -0.001 with precision 2 prints "0.00" and
    // gets no prefix, which avoids "-0.00".
    const bool nonZero = number.find_first_of("123456789") != std::string::npos;
    KTString* text = _unit && _unit->getLength() > 0 ? KTString::createWithFormat("%s %@", number.c_str(), _unit)
                                                     : KTString::createWithCString(number.c_str());
    KTString* prefix = nullptr;
    if (value > 0 && nonZero)
        prefix = _positivePrefix;
    else if (value < 0 && nonZero)
        prefix = _negativePrefix;
    if (prefix)
        text = KTString::createWithFormat("%@%@", prefix, text);
    KTString* separator = getDecimalSeparator();
    if (!separator->isEqualToCString("."))
        text = text->getStringByReplacingString(KTSTR("."), separator);
    return text;
}

// Prints from an integer, since a float cannot hold every whole number above 16777216. A limit
// that replaces the value is cut towards zero: a maximum of 9.5 turns 12 into 9.
KTString* KTNumberFormatter::getStringForIntValue(int value)
{
    if (KTString* fixed = getDefaultStringValueForIntValue(value))
        return fixed;
    // Compared as floats, clamped within the range of int.
    double clamped = value;
    if (float(value) < getMinFloatValue())
        clamped = getMinFloatValue();
    if (float(value) > getMaxFloatValue())
        clamped = getMaxFloatValue();
    clamped = clamped < -2147483648.0 ? -2147483648.0 : clamped > 2147483647.0 ? 2147483647.0 : clamped;
    // long long leaves room for the magnitude of the smallest int; negating -2147483648 would
    // overflow an int.
    const long long n = (long long)clamped;
    const long long magnitude = n < 0 ? -n : n;
    KTString* text = _unit ? KTString::createWithFormat("%lld %@", magnitude, _unit) : KTString::createWithFormat("%lld", magnitude);
    KTString* prefix = n > 0 ? _positivePrefix : n < 0 ? _negativePrefix : nullptr;
    return prefix ? KTString::createWithFormat("%@%@", prefix, text) : text;
}

//==============================================================================
// Reading

float KTNumberFormatter::getFloatValueForString(KTString* s)
{
    return _getFloatValueForStringWithLimits(s, getMinFloatValue(), getMaxFloatValue());
}

// Fixed texts and "inf" are answered before the limits apply, and s must not be null. Otherwise
// the number at the front of the text counts and the rest is ignored: "12.5 km" reads as 12.5,
// which limits of 0 to 10 turn into 10.
float KTNumberFormatter::_getFloatValueForStringWithLimits(KTString* s, float minimum, float maximum)
{
    if (s && hasDefaultStringValues())
        if (KTObject* fixed = getObjectValueForDefaultStringValue(s))
            return fixed->isKindOfClassWithName(KTSTR("KTNumber")) ? static_cast<KTNumber*>(fixed)->getFloatValue() : 0.0f;
    if (s && (containsText(s, "inf") || containsText(s, "Inf")))
        return containsText(s, "minus") || containsText(s, "Minus") || containsText(s, "-") ? -kInfinite : kInfinite;
    KTAssert(s != 0);
    KTString* normalised = getStringForSscanf(s);
    float value = 0.0f;
    {
        // strtof follows the numeric locale too, and getStringForSscanf has already made the
        // decimal point a ".".
        Platform::CNumericLocaleScope cNumbers;
        char* end = nullptr;
        const char* text = normalised->getCString();
        value = std::strtof(text, &end);
        // Text without a number, or the C library's words for infinity and
        // "not a number", read as 0 before the limits apply.
        if (end == text || std::isnan(value))
            value = 0.0f;
    }
    return clamp(value, minimum, maximum);
}

int KTNumberFormatter::getIntValueForString(KTString* s)
{
    const float value = getFloatValueForString(s);
    // Converting a float outside the range of int is undefined, so both ends are answered first.
    // 2147483647.0f rounds to 2147483648.0f, which is already too large. Inside the range the
    // fraction is cut: 2.9 gives 2.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return int(value);
}

// Reading and printing again brings typed text into display form: "7" with precision 2 becomes
// "7.00".
KTString* KTNumberFormatter::getStringForStringValue(KTString* s) { return getStringForFloatValue(getFloatValueForString(s)); }

KTString* KTNumberFormatter::getStringValueForObjectValue(KTObject* value)
{
    if (!value)
        return KTString::getEmptyString();
    if (hasDefaultStringValues())
        if (KTString* fixed = getDefaultStringValueForObjectValue(value))
            return fixed;
    // Exact class test: an object of a subclass of KTNumber or KTString falls through to nullptr.
    // A number stored as 'i' takes the integer path and shows no decimals, whatever the precision.
    if (value->getClassDescription() == KTNumber::getClassDescriptionOfClass()) {
        KTNumber* number = static_cast<KTNumber*>(value);
        return number->getCType() == 'i' ? getStringForIntValue(number->getIntValue()) : getStringForFloatValue(number->getFloatValue());
    }
    if (value->getClassDescription() == KTString::getClassDescriptionOfClass())
        return static_cast<KTString*>(value);
    return nullptr;
}

KTObject* KTNumberFormatter::getObjectValueForStringValue(KTString* s)
{
    // Empty text means no value rather than 0, the counterpart of the empty string that
    // getStringValueForObjectValue gives for null.
    if (!s || s->getLength() == 0)
        return nullptr;
    if (KTObject* fixed = getObjectValueForDefaultStringValue(s))
        return fixed;
    return KTNumber::createWithFloatValue(getFloatValueForString(s));
}

KTString* KTNumberFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // Steps count in units of the last decimal, divided by 1, 2 or 3 depending on the range. With
    // precision 2 and limits 0 to 100, "1.00" and 4 steps give 100 + 4 / 2 = 102, which scales
    // back to 1.02. With the default limits the range overflows to infinity and the divisor is 1.
    const float range = getMaxFloatValue() - getMinFloatValue();
    const float divisor = range >= 200 ? 1.0f : range >= 100 ? 2.0f : 3.0f;
    float value = getFloatValueForString(s);
    for (int i = 0; i < _precision; ++i)
        value *= 10.0f;
    value += float(steps) / divisor;
    for (int i = 0; i < _precision; ++i)
        value /= 10.0f;
    return getStringForFloatValue(clamp(value, getMinFloatValue(), getMaxFloatValue()));
}

bool KTNumberFormatter::stringIsValid(KTString*) { return true; }
bool KTNumberFormatter::charIsValid(char) { return true; }

bool KTNumberFormatter::validateString(KTString* s, KTDictionary**)
{
    if (!s)
        return true;
    KTString* text = s;
    // The unit goes before the trimming, because removing it leaves the space that stood in front
    // of it: "0.50 db" becomes "0.50 " and then "0.50".
    if (_unit && _unit->getLength() > 0)
        text = text->getStringByReplacingString(_unit, KTString::getEmptyString());
    text = text->getStringByTrimmingCharactersInString(KTString::getStringWithWhitespaceCharacterSet());
    return text->containsOnlyCharactersFromString(KTSTR("0123456789,.-+%"));
}

//==============================================================================
// Archiving

void KTNumberFormatter::encodeWithCoder(KTCoder* coder)
{
    // The order of these calls is the archive format, and initWithCoder reads in the same order. A
    // new field belongs at the end under a higher version, with its read guarded as the fixed
    // texts are. The decimal separator is not stored.
    coder->setVersionForClassname(KTSTR("KTNumberFormatter"), 2);
    KTFormatter::encodeWithCoder(coder);
    coder->encodeInt(_precision);
    coder->encodeFloat(_minValue);
    coder->encodeFloat(_maxValue);
    coder->encodeObject(_unit);
    coder->encodeBool(_shouldRemoveTrailingZeros);
    coder->encodeBool(_precisionRelatesToAllDigits);
    coder->encodeObject(_positivePrefix);
    coder->encodeObject(_negativePrefix);
    coder->encodeObject(_defaultStringValues);
}

void KTNumberFormatter::initWithCoder(KTCoder* coder)
{
    const int version = coder->getVersionForClassname(KTSTR("KTNumberFormatter"));
    KTFormatter::initWithCoder(coder);
    KTReleaseAndClear(_unit);
    KTReleaseAndClear(_positivePrefix);
    KTReleaseAndClear(_negativePrefix);
    _precision = coder->decodeInt();
    _minValue = coder->decodeFloat();
    _maxValue = coder->decodeFloat();
    // The object is decoded before its type is tested, so one of the wrong type still uses up its
    // place and the later fields stay aligned.
    KTAssign(_unit, stringOrNil(coder->decodeObject()));
    _shouldRemoveTrailingZeros = coder->decodeBool();
    _precisionRelatesToAllDigits = coder->decodeBool();
    KTAssign(_positivePrefix, stringOrNil(coder->decodeObject()));
    KTAssign(_negativePrefix, stringOrNil(coder->decodeObject()));
    if (version > 1) {
        // Older archives end before the table, and reading it there would consume data that
        // follows the formatter. An object of another type is dropped and the present table stays.
        KTObject* table = coder->decodeObject();
        if (table && table->isKindOfClassWithName(KTSTR("KTDictionary")))
            KTAssign(_defaultStringValues, static_cast<KTDictionary*>(table));
    }
}
