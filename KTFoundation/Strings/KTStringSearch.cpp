// KTString's searching: characters, substrings, prefixes and suffixes, regular
// expressions, and splitting text into lists and joining lists back.
//
// Strings that carry a UTF-16 form are searched and split on it: narrowing to
// Mac OS Roman would turn every character outside it into 0x1A, and two
// different such characters would then match each other.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTMacRoman.h"
#include "KTFoundation/Strings/KTString.h"

#include <regex.h>

#include <algorithm>
#include <cstring>
#include <limits>

// Works on zero-terminated 16-bit units. Empty or null text gives null even for an empty pattern;
// in other text an empty or null pattern matches at the start.
const unsigned short* wcsstr(const unsigned short* text, const unsigned short* pattern)
{
    if (!text || !*text)
        return nullptr;
    if (!pattern || !*pattern)
        return text;
    for (; *text; ++text) {
        const unsigned short* t = text;
        const unsigned short* p = pattern;
        // Testing *p first also protects the text: its terminator cannot equal a non-zero pattern
        // unit, so t does not run past the end.
        while (*p && *t == *p) {
            ++t;
            ++p;
        }
        if (!*p)
            return text;
    }
    return nullptr;
}

namespace {

// Callers recognise a failed search by the location -1, since a length of 0 also occurs when an
// empty substring is found.
constexpr KTRange kNotFound{-1, 0};

// The first index at or after from where pattern starts in text, or -1.
int findUnits(const unsigned short* text, int textLength, int from, const unsigned short* pattern, int patternLength)
{
    // This test precedes the one for an empty pattern, so even an empty pattern is not found at or
    // past the end.
    if (from >= textLength)
        return -1;
    if (patternLength == 0)
        return from;
    // The bound keeps the comparison inside the text: with 5 units and a pattern of 2, the last
    // start tried is 3. Comparing the first unit spares most positions the memcmp call.
    for (int i = from; i + patternLength <= textLength; ++i)
        if (text[i] == pattern[0] && std::memcmp(text + i, pattern, sizeof(unsigned short) * size_t(patternLength)) == 0)
            return i;
    return -1;
}

KTString* newMutableString() { return KTNewObject<KTString>(); }

} // namespace

//==============================================================================
// Characters

int KTString::getIndexOfChar(char c)
{
    // A string that holds neither form has no characters, and not even the terminator is found in
    // it.
    if (!_chars && _uniCharLength == -1)
        return -1;
    // As with strchr, the terminator counts as found, at the index equal to the length.
    if (c == 0)
        return getLength();
    if (_isUnicodeString()) {
        // The argument is a Mac OS Roman byte while the text is UTF-16, so it is converted once
        // before the loop; byte 0x8E, for example, becomes U+00E9.
        const unsigned short unit = KTMacRomanToUnicode((unsigned char)c);
        for (int i = 0; i < _uniCharLength; ++i)
            if (_uniChars[i] == unit)
                return i;
        return -1;
    }
    const char* found = std::strchr(_chars, c);
    return found ? int(found - _chars) : -1;
}

bool KTString::containsChar(char c)
{
    // Zero is excluded because getIndexOfChar answers it with the length, which would read as
    // "contained".
    KTAssert(c != 0);
    return getIndexOfChar(c) != -1;
}

int KTString::getIndexOfCharacter(unsigned short c)
{
    // The loop reads _uniChars and _uniCharLength directly, so the UTF-16 form has to be prepared
    // before it.
    _willAccessUniChars();
    KTAssert(_uniChars);
    for (int i = 0; i < _uniCharLength; ++i)
        if (_uniChars[i] == c)
            return i;
    return -1;
}

bool KTString::containsCharacter(unsigned short c)
{
    KTAssert(c != 0);
    return getIndexOfCharacter(c) != -1;
}

bool KTString::containsOnlyCharactersFromString(KTString* set)
{
    KTAssert(set);
    const int length = getLength();
    if (length == 0)
        return true;
    const unsigned short* units = getCharactersPtr();
    for (int i = 0; i < length; ++i)
        if (units[i] == 0 || !set->containsCharacter(units[i]))
            return false;
    return true;
}

double KTString::getPercentageOfCharacters(KTString* charSet)
{
    KTAssert(charSet);
    const int length = getLength();
    // There is no share of nothing, so empty text gives NaN. Comparisons such as < and > with NaN
    // are false, which callers with a threshold must allow for.
    if (length == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const unsigned short* units = getCharactersPtr();
    int contained = 0;
    for (int i = 0; i < length; ++i)
        if (units[i] != 0 && charSet->containsCharacter(units[i]))
            ++contained;
    // Zero units count in the length but not as contained. The factor 100.0 makes the division a
    // floating one: 3 of 4 gives 75.
    return 100.0 * contained / length;
}

//==============================================================================
// Substrings

KTRange KTString::getRangeOfSubstringInRange(KTString* substring, KTRange range)
{
    KTAssert(substring != 0);
    KTAssert(range.location >= 0);
    const int n = getLength();
    // Empty text ends here, so an empty substring is found in non-empty text but not in empty
    // text.
    if (range.location >= n)
        return kNotFound;
    int found = -1;
    if (_isCString() && substring->_isCString()) {
        if (!_chars)
            return kNotFound;
        // The search starts inside the text, but the hit is measured from its beginning, so the
        // result is an index into the whole string.
        const char* hit = std::strstr(_chars + range.location, substring->getCString());
        found = hit ? int(hit - _chars) : -1;
    } else {
        // If either side is not an 8-bit string, both are compared as UTF-16, so that they share
        // one form.
        const unsigned short* pattern = substring->getCharactersPtr();
        const int patternLength = substring->getLength();
        const unsigned short* text = getCharactersPtr();
        found = findUnits(text, n, range.location, pattern, patternLength);
    }
    // Only the start of the match has to lie in the range; its end may go beyond. In "abcd" with
    // the range 0,2 the substring "bcd" is found at 1 with length 3.
    if (found < 0 || found - range.location >= range.length)
        return kNotFound;
    return KTMakeRange(found, substring->getLength());
}

KTRange KTString::getRangeOfSubstring(KTString* substring)
{
    KTAssert(substring != 0);
    return getRangeOfSubstringInRange(substring, KTMakeRange(0, getLength()));
}

bool KTString::containsString(KTString* substring) { return getRangeOfSubstring(substring).location != -1; }

bool KTString::hasPrefix(KTString* prefix)
{
    if (!prefix)
        return false;
    // This must be answered before the search, which finds nothing in empty text.
    if (prefix->getLength() == 0)
        return true;
    if (getLength() < prefix->getLength())
        return false;
    // The search reports the first occurrence, so a prefix always shows up at location 0. When the
    // prefix is missing, the rest of the text is searched as well.
    return getRangeOfSubstring(prefix).location == 0;
}

bool KTString::hasSuffix(KTString* suffix)
{
    if (!suffix)
        return false;
    const int suffixLength = suffix->getLength();
    if (suffixLength == 0)
        return true;
    const int length = getLength();
    // Without this test, length - suffixLength below would be negative and point before the text.
    if (length < suffixLength)
        return false;
    if (_isCString() && suffix->_isCString())
        return std::memcmp(getCString() + length - suffixLength, suffix->getCString(), size_t(suffixLength)) == 0;
    return std::memcmp(getCharactersPtr() + length - suffixLength, suffix->getCharactersPtr(),
               sizeof(unsigned short) * size_t(suffixLength))
        == 0;
}

// Lists the matches from left to right without overlap, each as a "location,length" string: "ab"
// in "ababa" gives "0,2" and "2,2".
KTList* KTString::getRangeStringsOfSubstringInRange(KTString* substring, KTRange range)
{
    KTAssert(substring);
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    while (range.length > 0) {
        KTRange found = getRangeOfSubstringInRange(substring, range);
        // An empty match would leave the range where it is, so the loop would not end without the
        // length test.
        if (found.location == -1 || found.length == 0)
            break;
        list->addObject(KTString::createWithFormat("%i,%i", found.location, found.length));
        const int next = found.location + found.length;
        // The length is reduced first because it needs the old location. A match that runs beyond
        // the range makes the length negative, which ends the loop.
        range.length -= next - range.location;
        range.location = next;
    }
    return list;
}

// Counts bytes when both strings are 8-bit and UTF-16 units otherwise; the shorter string sets the
// limit. "abcd" and "abxy" give 2.
int KTString::getLengthOfEqualPrefixWithString(KTString* string2)
{
    KTAssert(string2);
    const int limit = std::min(getLength(), string2->getLength());
    if (_isCString() && string2->_isCString()) {
        const char* a = getCString();
        const char* b = string2->getCString();
        int i = 0;
        while (i < limit && a[i] == b[i])
            ++i;
        return i;
    }
    const unsigned short* a = getCharactersPtr();
    const unsigned short* b = string2->getCharactersPtr();
    int i = 0;
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// Narrows a candidate, at first the first string, against each later one. For abc, abd, xyz it
// goes from "abc" to "ab", and then nothing is shared, which gives null. If no narrowing is
// needed, the first string itself is returned.
KTString* KTString::getCommonPrefixOfStrings(KTList* strings)
{
    if (!strings || strings->getCount() == 0)
        return nullptr;
    auto* candidate = static_cast<KTString*>(strings->getObjectAtIndex(0));
    for (int i = 1; i < strings->getCount(); ++i) {
        auto* other = static_cast<KTString*>(strings->getObjectAtIndex(i));
        const int equal = candidate->getLengthOfEqualPrefixWithString(other);
        if (equal < candidate->getLength()) {
            if (equal == 0)
                return nullptr;
            candidate = candidate->getSubstringToIndex(equal);
        }
    }
    return candidate;
}

// The prefix shared by every string of the list: the shortest prefix any two
// neighbours share bounds the prefix shared by all. The longest one would be
// wrong: for abc, abd, xyz it gives "ab", which xyz does not begin with, and
// for a, xyzw, xyzq a length of 3 that the first string does not have.
KTString* KTString::getCommonPrefixFromStrings(KTList* strings)
{
    KTAssert(strings);
    const int count = strings->getCount();
    if (count == 0)
        return nullptr;
    auto* first = static_cast<KTString*>(strings->getObjectAtIndex(0));
    // Starting from the first string's length keeps the result inside it and also covers a list of
    // one. For abcd, abce, abxy the value goes 4, 3, 2 and the result is "ab".
    int shared = first->getLength();
    for (int i = 1; i < count && shared > 0; ++i) {
        auto* a = static_cast<KTString*>(strings->getObjectAtIndex(i - 1));
        auto* b = static_cast<KTString*>(strings->getObjectAtIndex(i));
        shared = std::min(shared, a->getLengthOfEqualPrefixWithString(b));
    }
    if (shared == 0)
        return nullptr;
    return first->getSubstringToIndex(shared);
}

bool KTString::matchesRegularExpressionPattern(KTString* pattern)
{
    KTAssert(pattern);
    // Text outside Mac OS Roman is matched as UTF-8 rather than as 0x1A bytes.
    const bool wide = _isUnicodeString() || pattern->_isUnicodeString();
    // Pattern and text must be in the same encoding, so one wide side converts both. These two
    // buffers belong to this method and are freed below; in the 8-bit case they stay null.
    char* patternText = wide ? pattern->getCStringWithEncoding(KTStringEncodingUTF8) : nullptr;
    char* text = wide ? getCStringWithEncoding(KTStringEncodingUTF8) : nullptr;
    regex_t expression;
    bool matches = false;
    // A pattern that does not compile counts as no match, and regfree runs only after a successful
    // regcomp. The expression may match any part of the text; REG_NEWLINE also lets ^ and $ match
    // at line breaks.
    if (regcomp(&expression, wide ? patternText : pattern->getCString(), REG_EXTENDED | REG_NOSUB | REG_NEWLINE) == 0) {
        matches = regexec(&expression, wide ? text : getCString(), 0, nullptr, 0) == 0;
        regfree(&expression);
    }
    if (patternText)
        KTFree(patternText);
    if (text)
        KTFree(text);
    return matches;
}

//==============================================================================
// Splitting and joining

KTList* KTString::getComponentsSeparatedByString(KTString* separator, bool skipEmpty)
{
    KTAssert(separator);
    // An empty separator would be found at the current position each time, and the loops below
    // would not advance.
    KTAssert(separator->getLength());
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    if (_isCString() && separator->_isCString()) {
        if (!_chars)
            return list;
        const char* sep = separator->getCString();
        const size_t sepLength = std::strlen(sep);
        const char* p = _chars;
        const char* end = _chars + std::strlen(_chars);
        // The loop ends once a separator closes the text, so a trailing separator adds no empty
        // part even when skipEmpty is false: "a,b," gives "a" and "b", whereas ",a" then gives ""
        // and "a".
        while (p < end) {
            const char* q = std::strstr(p, sep);
            if (!q) {
                list->addObject(KTString::createWithCString(p));
                break;
            }
            if (!(q == p && skipEmpty))
                list->addObject(KTString::createWithChars(p, int(q - p)));
            p = q + sepLength;
        }
        return list;
    }
    const int n = getLength();
    const unsigned short* text = getCharactersPtr();
    const int sepLength = separator->getLength();
    const unsigned short* sep = separator->getCharactersPtr();
    int p = 0;
    while (p < n) {
        const int q = findUnits(text, n, p, sep, sepLength);
        // No further separator: the remaining text is the last part.
        if (q < 0) {
            list->addObject(KTString::createWithCharacters(text + p, n - p));
            break;
        }
        if (!(q == p && skipEmpty))
            list->addObject(KTString::createWithCharacters(text + p, q - p));
        p = q + sepLength;
    }
    return list;
}

KTList* KTString::getComponentsSeparatedByString(KTString* separator)
{
    return getComponentsSeparatedByString(separator, true);
}

// Each character of the argument is a separator by itself, unlike the whole-string match of
// getComponentsSeparatedByString. Empty parts are left out, so "a, b;c" split on ", ;" gives "a",
// "b" and "c".
KTList* KTString::getComponentsSeparatedByStringSet(KTString* separatorChars)
{
    KTAssert(separatorChars);
    KTAssert(separatorChars->getLength());
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    const int n = getLength();
    if (n == 0)
        return list;
    const unsigned short* text = getCharactersPtr();
    const unsigned short* set = separatorChars->getCharactersPtr();
    const int setLength = separatorChars->getLength();
    auto isSeparator = [&](unsigned short u) { return std::find(set, set + setLength, u) != set + setLength; };
    int start = 0;
    // The loop runs one step past the text so that its end closes the last part like a separator;
    // i < n is tested first to keep text[i] in bounds.
    for (int i = 0; i <= n; ++i) {
        if (i < n && !isSeparator(text[i]))
            continue;
        if (i > start) {
            KTString* part = newMutableString();
            part->setCharacters(text + start, i - start);
            list->addObject(part);
            // Gives up the reference from newMutableString; from here the list keeps the part
            // alive.
            part->release();
        }
        start = i + 1;
    }
    return list;
}

KTList* KTString::getComponentsSeparatedByStringSet(KTString*, bool) { return nullptr; }

KTString* KTString::createWithComponentsJoinedByString(KTList* parts, KTString* separator)
{
    KTString* joined = newMutableString();
    const int count = parts ? parts->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        // The separator goes before every part but the first, so none trails. A null separator
        // joins the parts directly, and a null list gives an empty string.
        if (i > 0 && separator)
            joined->appendString(separator);
        KTObject* part = parts->getObjectAtIndex(i);
        // A null entry adds no text, but its separator is already in place: "a", null, "b" joined
        // with "," gives "a,,b".
        if (!part)
            continue;
        if (auto* string = dynamic_cast<KTString*>(part))
            joined->appendString(string);
        else
            joined->appendString(part->getObjectDescription());
    }
    return _createImmutable(joined);
}

// Splitting drops empty parts, so a run of set characters becomes one substitute, and those at
// either end disappear: "--a--b-" with "-" replaced by "+" gives "a+b".
KTString* KTString::getStringByReplacingCharacterSetByString(KTString* set, KTString* substitute)
{
    return createWithComponentsJoinedByString(getComponentsSeparatedByStringSet(set), substitute);
}
