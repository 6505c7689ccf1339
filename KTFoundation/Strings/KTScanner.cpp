/*
 * Walks one position through a retained text and turns what it finds there into numbers or
 * substrings. The scans read the text at the current location and move that location forward only
 * over what they accept, so successive calls continue where the last one stopped. Number scans
 * first pass over the skipped characters and a sign, and remember their starting point in order to
 * return to it on failure. Integers are accumulated with a guard against overflow; floating-point
 * numbers are collected as a mantissa and a power of ten that are combined at the end.
 */
#include "KTFoundation/Strings/KTScanner.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <climits>
#include <cmath>

KT_IMPLEMENT_CLASS(KTScanner, KTObject)

namespace {

// A mantissa digit arriving at or above this value only raises the exponent,
// so the accumulated value never overflows a double.
constexpr double kMantissaBound = 1.7976931346825464e307;

bool isDigit(unsigned short c) { return c >= '0' && c <= '9'; }

// Reads the character as a hexadecimal digit first and then rejects values the radix does not
// have: '9' is 9 in radix 16 but -1 in radix 8.
int digitValue(unsigned short c, int radix)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value >= 0 && value < radix ? value : -1;
}

int saturatedAdd(int a, int b)
{
    // The sum is formed in 64 bits, where two ints cannot overflow, and then clamped to the int
    // range.
    const long long sum = (long long)a + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int(sum);
}

} // namespace

void KTScanner::initObject()
{
    KTObject::initObject();
    KTAssign(_charactersToBeSkipped, KTString::getStringWithWhitespaceCharacterSet());
}

void KTScanner::releaseObjects()
{
    KTReleaseAndClear(_string);
    KTReleaseAndClear(_charactersToBeSkipped);
    KTObject::releaseObjects();
}

KTScanner* KTScanner::createWithString(KTString* string)
{
    KTScanner* scanner = KTNewObject<KTScanner>();
    scanner->setString(string);
    return static_cast<KTScanner*>(scanner->autorelease());
}

void KTScanner::setString(KTString* string)
{
    // The location refers to the old text, so it goes back to 0 together with the change.
    KTAssign(_string, string);
    _location = 0;
}

KTString* KTScanner::getString() { return _string; }
void KTScanner::setLocation(uint32_t location) { _location = location; }
uint32_t KTScanner::getLocation() { return _location; }
// A scanner without a string has length 0 and is therefore at its end, which keeps the scans from
// reading through a null _string.
bool KTScanner::isAtEnd() { return getLocation() >= uint32_t(getLength()); }
int KTScanner::getLength() { return _string ? _string->getLength() : 0; }
void KTScanner::setCharactersToBeSkipped(KTString* set) { KTAssign(_charactersToBeSkipped, set); }
KTString* KTScanner::getCharactersToBeSkipped() { return _charactersToBeSkipped; }

// Checks neither _string nor the index; callers test isAtEnd or compare with the length first.
unsigned short KTScanner::characterAt(uint32_t index) { return _string->getCharacterAtIndex(int(index)); }

bool KTScanner::isSkipped(unsigned short c)
{
    return _charactersToBeSkipped && _charactersToBeSkipped->containsCharacter(c);
}

void KTScanner::skipCharacters()
{
    while (!isAtEnd() && isSkipped(characterAt(getLocation())))
        setLocation(getLocation() + 1);
}

//==============================================================================
// Text

bool KTScanner::scanStringOfLengthIntoString(uint32_t length, KTString** text)
{
    if (isAtEnd())
        return false;
    const uint32_t location = getLocation();
    // Added in 64 bits, because a large length would wrap a 32-bit sum and pass the test.
    if (uint64_t(location) + length > uint64_t(getLength()))
        return false;
    if (text)
        *text = _string->getSubstringWithRange(KTRange{int32_t(location), int32_t(length)});
    setLocation(location + length);
    return true;
}

bool KTScanner::scanUpToStringIntoString(KTString* stop, KTString** before)
{
    if (isAtEnd() || !stop || stop->getLength() == 0)
        return false;
    const uint32_t location = getLocation();
    const int length = getLength();
    // For the stop ";" the text "a;" passes, since 0 + 1 is not above 2 - 1, while ";" alone fails
    // with 1 above 0.
    if (int64_t(location) + stop->getLength() > int64_t(length) - 1)
        return false;
    const KTRange found = _string->getRangeOfSubstringInRange(stop, KTRange{int32_t(location), int32_t(length - location)});
    if (found.location < 0)
        return false;
    // A stop right at the location gives a length of 0: the scan succeeds with the empty string
    // and the location stays put, so a loop has to consume the stop itself.
    return scanStringOfLengthIntoString(uint32_t(found.location) - location, before);
}

bool KTScanner::scanUpToFirstStringFromListIntoString(KTList* stops, KTString** before, KTString** found)
{
    if (isAtEnd() || !stops)
        return false;
    const uint32_t location = getLocation();
    const KTRange rest{int32_t(location), int32_t(getLength() - int(location))};
    int earliest = -1;
    KTString* match = nullptr;
    for (int i = 0; i < stops->getCount(); ++i) {
        KTString* stop = static_cast<KTString*>(stops->getObjectAtIndex(i));
        if (!stop || stop->getLength() == 0)
            continue;
        const KTRange range = _string->getRangeOfSubstringInRange(stop, rest);
        // The strict comparison lets an earlier list entry keep its place when a later one matches
        // at the same position.
        if (range.location >= 0 && (earliest < 0 || range.location < earliest)) {
            earliest = range.location;
            match = stop;
        }
    }
    if (earliest < 0)
        return false;
    if (before)
        *before = _string->getSubstringWithRange(KTRange{int32_t(location), earliest - int32_t(location)});
    if (found)
        *found = KTString::createWithString(match);
    setLocation(uint32_t(earliest));
    return true;
}

bool KTScanner::scanUpToFirstStringFromListIntoString(KTList* stops, KTString** before)
{
    return scanUpToFirstStringFromListIntoString(stops, before, nullptr);
}

bool KTScanner::scanUpToCharactersFromStringIntoString(KTString* set, KTString** before)
{
    if (isAtEnd())
        return false;
    const uint32_t start = getLocation();
    uint32_t end = start;
    const uint32_t length = uint32_t(getLength());
    // A null set stops nowhere, so the scan then runs to the end of the text.
    while (end < length && !(set && set->containsCharacter(characterAt(end))))
        ++end;
    if (before)
        *before = _string->getSubstringWithRange(KTRange{int32_t(start), int32_t(end - start)});
    setLocation(end);
    return true;
}

bool KTScanner::scanRestIntoString(KTString** rest)
{
    if (isAtEnd())
        return false;
    return scanStringOfLengthIntoString(uint32_t(getLength()) - getLocation(), rest);
}

bool KTScanner::scanCharactersFromStringIntoString(KTString* set, KTString** run)
{
    if (isAtEnd() || !set)
        return false;
    const uint32_t start = getLocation();
    uint32_t end = start;
    const uint32_t length = uint32_t(getLength());
    while (end < length && set->containsCharacter(characterAt(end)))
        ++end;
    if (end == start)
        return false;
    if (run)
        *run = _string->getSubstringWithRange(KTRange{int32_t(start), int32_t(end - start)});
    setLocation(end);
    return true;
}

bool KTScanner::scanStringIntoString(KTString* s, KTString** text)
{
    if (isAtEnd() || !s || s->getLength() == 0)
        return false;
    const uint32_t location = getLocation();
    const int length = s->getLength();
    // Rejects a text longer than what is left before the loop reads past the end.
    if (int64_t(location) + length > getLength())
        return false;
    for (int i = 0; i < length; ++i)
        if (characterAt(location + uint32_t(i)) != s->getCharacterAtIndex(i))
            return false;
    if (text)
        *text = KTString::createWithString(s);
    setLocation(location + uint32_t(length));
    return true;
}

//==============================================================================
// Numbers

bool KTScanner::beginSignedNumber(uint32_t start, bool* negative)
{
    skipCharacters();
    if (isAtEnd()) {
        setLocation(start);
        return false;
    }
    const unsigned short sign = characterAt(getLocation());
    *negative = sign == '-';
    // The location is now behind the sign although no digit has been seen yet; a caller that finds
    // none must set it back to start.
    if (sign == '+' || sign == '-')
        setLocation(getLocation() + 1);
    return true;
}

bool KTScanner::scanInt(int* value)
{
    const uint32_t start = getLocation();
    bool negative = false;
    if (!beginSignedNumber(start, &negative))
        return false;
    uint32_t accumulated = 0;
    bool overflow = false;
    bool anyDigit = false;
    while (!isAtEnd() && isDigit(characterAt(getLocation()))) {
        anyDigit = true;
        // 429496728 * 10 + 9 is 4294967289, which still fits in 32 bits. Above that value the
        // number is marked as overflowed, but its remaining digits are still consumed so that the
        // location ends behind the whole number.
        if (accumulated > 429496728u)
            overflow = true;
        else
            accumulated = accumulated * 10 + (characterAt(getLocation()) - '0');
        setLocation(getLocation() + 1);
    }
    if (!anyDigit) {
        setLocation(start);
        return false;
    }
    // The negative range reaches one further than the positive one.
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    if (overflow || accumulated > limit)
        accumulated = limit;
    // Negated in 64 bits, because 2147483648 has no int form before the sign is applied.
    if (value)
        *value = negative ? int(-int64_t(accumulated)) : int(accumulated);
    return true;
}

bool KTScanner::scanRadixInt(int* value, int maxDigits, int radix, uint32_t bound)
{
    const uint32_t start = getLocation();
    skipCharacters();
    if (isAtEnd()) {
        setLocation(start);
        return false;
    }
    uint32_t accumulated = 0;
    int digits = 0;
    while (!isAtEnd()) {
        const int digit = digitValue(characterAt(getLocation()), radix);
        if (digit < 0)
            break;
        // Past the bound, digits move the location but no longer change the value, so the product
        // cannot wrap: 268435454 * 16 + 15 is 4294967279.
        if (accumulated <= bound)
            accumulated = accumulated * uint32_t(radix) + uint32_t(digit);
        setLocation(getLocation() + 1);
        // Tested after the digit has been taken, so even a maxDigits of 0 consumes one digit.
        if (++digits >= maxDigits)
            break;
    }
    if (digits == 0) {
        setLocation(start);
        return false;
    }
    // The 32 bits are passed on as they are, without the clamping of scanInt: hexadecimal 80000000
    // gives -2147483648.
    if (value)
        *value = int(accumulated);
    return true;
}

bool KTScanner::scanHexInt(int* value, int maxDigits) { return scanRadixInt(value, maxDigits, 16, 268435454u); }

bool KTScanner::scanOctInt(int* value, int maxDigits) { return scanRadixInt(value, maxDigits, 8, 536870910u); }

bool KTScanner::scanDouble(double* value)
{
    const uint32_t start = getLocation();
    bool negative = false;
    if (!beginSignedNumber(start, &negative))
        return false;
    // Digits are gathered as one whole number while the exponent counts the places behind the
    // point: "1.25" gives 125 and -2, and 125 / 100 is 1.25.
    double mantissa = 0.0;
    int exponent = 0;
    bool anyDigit = false;
    bool seenPoint = false;
    while (!isAtEnd()) {
        const unsigned short c = characterAt(getLocation());
        // A second point matches neither case and ends the number, so "1.2.3" is read as 1.2.
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (isDigit(c)) {
            anyDigit = true;
            if (mantissa < kMantissaBound)
                mantissa = mantissa * 10.0 + (c - '0');
            else
                ++exponent;
            // For a digit behind the point that the mantissa could not take, this cancels the
            // increment above, so the dropped digit leaves the scale unchanged.
            if (seenPoint)
                --exponent;
        } else {
            break;
        }
        setLocation(getLocation() + 1);
    }
    if (!anyDigit) {
        setLocation(start);
        return false;
    }
    if (!isAtEnd() && (characterAt(getLocation()) == 'e' || characterAt(getLocation()) == 'E')) {
        setLocation(getLocation() + 1);
        int written = 0;
        // scanInt skips characters as well, so "1e 5" is read as 1e5. When it fails it returns
        // only to the place behind the 'e', hence the reset to the start of the whole number.
        if (!scanInt(&written)) {
            setLocation(start);
            return false;
        }
        if (mantissa != 0.0)
            exponent = saturatedAdd(exponent, written);
    }
    // A zero mantissa is left alone: for "0e999" the power would be infinite, and zero times
    // infinity is not a number.
    if (mantissa != 0.0 && exponent != 0) {
        // Dividing by an exact power of ten rounds short fractions such as
        // 1.2 correctly; below 1e-300 the divisor would overflow instead.
        if (exponent < 0 && exponent > -300)
            mantissa /= std::pow(10.0, -double(exponent));
        else
            mantissa *= std::pow(10.0, double(exponent));
    }
    if (value)
        *value = negative ? -mantissa : mantissa;
    return true;
}

bool KTScanner::scanFloat(double* value) { return scanDouble(value); }
