// KTString's in-place editing (characters, length, ranges, substrings) and the
// derived strings: trimming, removing, case changes, singular and plural.
//
// A single byte character beyond ASCII is no UTF-8 of its own: it is widened
// through Mac OS Roman, as 8-bit text that is not UTF-8 is read everywhere,
// and the string gets its UTF-16 form for it (the 8-bit form of a string
// without one holds only ASCII).
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTMacRoman.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned short widen(char c) { return KTMacRomanToUnicode((unsigned char)c); }

// A mutable UTF-16 copy of the string's text, autoreleased.
KTString* createMutableUnicodeCopy(KTString* source)
{
    KTString* copy = KTNewObject<KTString>();
    copy->setCharacters(source->getCharactersPtr(), source->getLength());
    copy->autorelease();
    return copy;
}

bool setContains(const unsigned short* set, int setLength, unsigned short unit)
{
    for (int i = 0; i < setLength; ++i)
        if (set[i] == unit)
            return true;
    return false;
}

} // namespace

//==============================================================================
// Replacing the whole text and single characters

void KTString::setCStringNoCopy(char* c)
{
    KTAssert(c != 0);
    _clear();
    _chars = c;
    _charsLength = -1;
    _charsCapacity = 0;
    _adoptSystemText();
}

void KTString::setCharAtIndex(char c, int i)
{
    KTAssert(i >= 0);
    KTAssert(i < getLength());
    if (!_checkMutable())
        return;
    if (_isCString() && !(c & 0x80)) {
        if (_charsAreBorrowed)
            setCStringWithLength(_chars, _getCLength());
        _chars[i] = c;
        return;
    }
    _willAccessUniChars();
    _uniChars[i] = widen(c);
    _didChangeUniChars();
}

void KTString::setCharacterAtIndex(unsigned short c, int i)
{
    KTAssert(i >= 0);
    KTAssert(i < getLength());
    if (!_checkMutable())
        return;
    _willAccessUniChars();
    KTAssert(_uniChars);
    _uniChars[i] = c;
    _didChangeUniChars();
}

void KTString::replaceCharByChar(char from, char to)
{
    KTAssert(_isMutable);
    if (_isCString() && (to & 0x80) && getIndexOfChar(from) >= 0)
        _willAccessUniChars();
    if (_isCString()) {
        if (!_chars)
            return;
        if (_charsAreBorrowed)
            setCStringWithLength(_chars, _getCLength());
        for (char* p = _chars; *p; ++p)
            if (*p == from)
                *p = to;
        return;
    }
    const unsigned short wideFrom = widen(from), wideTo = widen(to);
    for (int i = 0; i < _uniCharLength; ++i)
        if (_uniChars[i] == wideFrom)
            _uniChars[i] = wideTo;
    _didChangeUniChars();
}

void KTString::swapChars(char a, char b)
{
    KTAssert(_isMutable);
    if (_isCString() && ((a & 0x80) || (b & 0x80)) && (getIndexOfChar(a) >= 0 || getIndexOfChar(b) >= 0))
        _willAccessUniChars();
    if (_isCString()) {
        if (!_chars)
            return;
        if (_charsAreBorrowed)
            setCStringWithLength(_chars, _getCLength());
        for (char* p = _chars; *p; ++p) {
            if (*p == a)
                *p = b;
            else if (*p == b)
                *p = a;
        }
        return;
    }
    const unsigned short wideA = widen(a), wideB = widen(b);
    for (int i = 0; i < _uniCharLength; ++i) {
        if (_uniChars[i] == wideA)
            _uniChars[i] = wideB;
        else if (_uniChars[i] == wideB)
            _uniChars[i] = wideA;
    }
    _didChangeUniChars();
}

void KTString::setLength(int newLength)
{
    KTAssert(newLength >= 0);
    KTAssert(newLength < getLength());
    if (!_checkMutable())
        return;
    if (_isCString()) {
        if (_charsAreBorrowed)
            setCStringWithLength(_chars, _getCLength());
        _chars[newLength] = 0;
        _charsLength = newLength;
        return;
    }
    _uniChars[newLength] = 0;
    _uniCharLength = newLength;
    _didChangeUniChars();
}

//==============================================================================
// Ranges and substrings

void KTString::replaceRangeWithString(KTRange range, KTString* substitute)
{
    KTAssert(range.location >= 0);
    KTAssert(range.length >= 0);
    KTAssert(range.location + range.length <= getLength());
    if (!_checkMutable())
        return;
    KTString* result = KTNewObject<KTString>();
    result->appendString(getSubstringToIndex(range.location));
    if (substitute && substitute->getLength() > 0)
        result->appendString(substitute);
    result->appendString(getSubstringFromIndex(range.location + range.length));
    setString(result);
    result->release();
}

KTString* KTString::getStringByReplacingRangeWithString(KTRange range, KTString* substitute)
{
    KTString* copy = KTNewObject<KTString>();
    copy->setString(this);
    copy->replaceRangeWithString(range, substitute);
    return _createImmutable(copy);
}

// A substitute of the target's length overwrites each occurrence in place and
// the search starts again, so that an occurrence the edit makes is replaced
// too ("aaa", "aa" by "ba": "bba"). It starts where the overwrite can first
// have made one: nothing before the occurrence matched, so it finds what a
// search from the beginning finds.
// Any other length makes one pass over the original text: each occurrence
// found is replaced and the search goes on after it, which is where a search
// of the edited text would go on after the inserted substitute. Starting again
// at the beginning would replace a substitute that contains the target for
// ever ("a" by "aa"); this way the loop always ends.
void KTString::replaceString(KTString* target, KTString* substitute)
{
    if (!target || target->getLength() == 0 || !substitute || target->isEqualTo(substitute))
        return;
    if (!_checkMutable())
        return;
    const int targetLength = target->getLength();
    if (substitute->getLength() == targetLength) {
        for (KTRange found = getRangeOfSubstring(target); found.location >= 0;) {
            for (int i = 0; i < targetLength; ++i)
                setCharacterAtIndex(substitute->getCharacterAtIndex(i), found.location + i);
            const int from = std::max(0, found.location - targetLength + 1);
            found = getRangeOfSubstringInRange(target, KTMakeRange(from, getLength() - from));
        }
        return;
    }
    const int length = getLength();
    KTString* result = nullptr;
    int copied = 0;
    for (int from = 0; from < length;) {
        KTRange found = getRangeOfSubstringInRange(target, KTMakeRange(from, length - from));
        if (found.location < 0)
            break;
        if (!result)
            result = KTNewObject<KTString>();
        result->appendString(getSubstringWithRange(KTMakeRange(copied, found.location - copied)));
        result->appendString(substitute);
        copied = found.location + targetLength;
        from = copied;
    }
    if (!result)
        return;
    result->appendString(getSubstringFromIndex(copied));
    setString(result);
    result->release();
}

KTString* KTString::getStringByReplacingString(KTString* target, KTString* substitute)
{
    KTString* copy = KTNewObject<KTString>();
    copy->setString(this);
    copy->replaceString(target, substitute);
    return _createImmutable(copy);
}

//==============================================================================
// Derived strings

KTString* KTString::getStringByTrimmingCharactersInString(KTString* set, int options)
{
    const int length = getLength();
    if (!set || set->getLength() == 0 || (options & 6) == 0)
        return createWithString(this);
    const unsigned short* text = getCharactersPtr();
    const unsigned short* units = set->getCharactersPtr();
    const int setLength = set->getLength();
    int start = 0, end = length;
    if (options & 2)
        while (start < end && setContains(units, setLength, text[start]))
            ++start;
    if (options & 4)
        while (end > start && setContains(units, setLength, text[end - 1]))
            --end;
    if (start == end)
        return getEmptyString();
    return createWithCharacters(text + start, end - start);
}

KTString* KTString::getStringByTrimmingLeadingCharactersInString(KTString* set)
{
    return getStringByTrimmingCharactersInString(set, 2);
}

KTString* KTString::getStringByTrimmingTrailingCharactersInString(KTString* set)
{
    return getStringByTrimmingCharactersInString(set, 4);
}

KTString* KTString::getStringByTrimmingCharactersInString(KTString* set)
{
    return getStringByTrimmingCharactersInString(set, 6);
}

KTString* KTString::getStringByRemovingCharactersInString(KTString* set)
{
    KTAssert(set);
    KTString* result = KTNewObject<KTString>();
    result->setCharacters(nullptr, 0);
    const int length = getLength();
    if (length > 0) {
        const unsigned short* text = getCharactersPtr();
        const unsigned short* units = set->getCharactersPtr();
        const int setLength = set->getLength();
        for (int i = 0; i < length;) {
            int run = i;
            while (run < length && !setContains(units, setLength, text[run]))
                ++run;
            if (run > i)
                result->appendCharacters(text + i, run - i);
            i = run + 1;
        }
    }
    result->autorelease();
    return result;
}

// A copy whose first character went through change.
static KTString* copyWithFirstCharacter(KTString* string, unsigned short (*change)(unsigned short))
{
    KTString* copy = createMutableUnicodeCopy(string);
    if (copy->getLength() > 0)
        copy->setCharacterAtIndex(change(copy->getCharacterAtIndex(0)), 0);
    return copy;
}

KTString* KTString::getCapitalizedFirstCharacterString()
{
    return copyWithFirstCharacter(this, getUppercaseCharacter);
}

KTString* KTString::getDecapitalizedFirstCharacterString()
{
    return copyWithFirstCharacter(this, getLowercaseCharacter);
}

KTString* KTString::_getCapitalizedString()
{
    KTString* lower = getLowercaseString();
    if (lower->getLength() > 0)
        lower->_uniChars[0] = getUppercaseCharacter(getCharactersPtr()[0]);
    return lower;
}

KTString* KTString::getCapitalizedString()
{
    KTList* words = getComponentsSeparatedByStringSet(KTSTR("_ \t\n\r"));
    KTString* result = KTNewObject<KTString>();
    result->setCharacters(nullptr, 0);
    for (int i = 0; i < words->getCount(); ++i)
        result->appendString(static_cast<KTString*>(words->getObjectAtIndex(i))->_getCapitalizedString());
    result->autorelease();
    return result;
}

KTString* KTString::getPluralizedString()
{
    const int length = getLength();
    if (length == 0)
        return getEmptyString();
    KTString* result = KTNewObject<KTString>();
    if (hasSuffix(KTSTR("y"))) {
        result->setString(getSubstringToIndex(length - 1));
        result->appendString(KTSTR("ies"));
    } else if (hasSuffix(KTSTR("Y"))) {
        result->setString(getSubstringToIndex(length - 1));
        result->appendString(KTSTR("IES"));
    } else {
        result->setString(this);
        result->appendString(KTSTR("s"));
    }
    result->autorelease();
    return result;
}

KTString* KTString::getSingularizedString()
{
    const int length = getLength();
    if (length == 0)
        return getEmptyString();
    KTString* result = KTNewObject<KTString>();
    if (length > 3 && hasSuffix(KTSTR("ies"))) {
        result->setString(getSubstringToIndex(length - 3));
        result->appendString(KTSTR("y"));
    } else if (length > 3 && hasSuffix(KTSTR("IES"))) {
        result->setString(getSubstringToIndex(length - 3));
        result->appendString(KTSTR("Y"));
    } else {
        result->setString(getSubstringToIndex(length - 1));
    }
    result->autorelease();
    return result;
}

KTString* KTString::getNormalizedString() { KTNotImplemented("getNormalizedString", "KTFoundation/KTString"); }

void KTString::normalizeString() { KTNotImplemented("normalizeString", "KTFoundation/KTString"); }
