#include "KTFoundation/Strings/KTString.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTMacRoman.h"
#include "KTFoundation/Threads/KTLock.h"

#include <cstring>
#include <unordered_map>

KT_IMPLEMENT_CLASS(KTString, KTObject)

int32_t sdbm(const unsigned char* text)
{
    uint32_t h = 0;
    for (; *text; ++text)
        h = h * 65599u + *text;
    return int32_t(h);
}

int32_t djb2(const unsigned char* text)
{
    uint32_t h = 5381;
    for (; *text; ++text)
        h = h * 33u + 2u * *text;
    return int32_t(h);
}

KTString::~KTString()
{
    if (_chars && !_charsAreBorrowed)
        KTFree(_chars);
    if (_uniChars)
        KTFree(_uniChars);
}

//==============================================================================
// Creation

KTString* KTString::createWithChars(const char* chars, int length)
{
    KTString* string = KTNewObject<KTString>();
    string->appendChars(chars, length);
    string->makeImmutable();
    string->autorelease();
    return string;
}

KTString* KTString::createWithCString(const char* text)
{
    if (!text)
        return getEmptyString();
    return createWithChars(text, int(std::strlen(text)));
}

KTString* KTString::createWithString(KTString* string)
{
    if (!string)
        return createWithChars("", 0);
    return createWithChars(string->getCString(), string->getLength());
}

KTString* KTString::createStaticWithCStringNoCopy(const char* text)
{
    if (!text)
        return getEmptyString();
    KTString* string = KTNewObject<KTString>();
    string->_chars = const_cast<char*>(text);
    string->_charsAreBorrowed = true;
    string->makeImmutable();
    return string;
}

namespace {
// Interned constants, keyed by the full address of their characters.
struct InterningTable {
    KTLock* lock = KTNewObject<KTLock>();
    std::unordered_map<const char*, KTString*> strings;
};
} // namespace

static InterningTable& getInterningTable()
{
    static InterningTable* table = new InterningTable;
    return *table;
}

KTString* KTString::createStaticWithConstCString(const char* text)
{
    if (!text)
        return getEmptyString();
    InterningTable& table = getInterningTable();
    KTLockGuard guard(table.lock);
    auto found = table.strings.find(text);
    if (found != table.strings.end())
        return found->second;
    KTString* string = createStaticWithCStringNoCopy(text);
    table.strings.emplace(text, string);
    return string;
}

KTString* KTString::getEmptyString()
{
    static KTString* empty = createStaticWithConstCString("");
    return empty;
}

//==============================================================================
// Access

void KTString::_willAccessChars()
{
    if (_chars || _uniCharLength < 0)
        return;
    _chars = (char*)KTMalloc(_uniCharLength + 1);
    for (int i = 0; i < _uniCharLength; ++i)
        _chars[i] = char(KTUnicodeToMacRoman(_uniChars[i]));
    _chars[_uniCharLength] = 0;
}

int KTString::getLength()
{
    KTAssert(this != 0);
    if (_uniCharLength >= 0)
        return _uniCharLength;
    return _chars ? int(std::strlen(_chars)) : 0;
}

const char* KTString::getCString()
{
    KTAssert(this != 0);
    _willAccessChars();
    return _chars ? _chars : "";
}

//==============================================================================
// Editing

void KTString::_checkMutable()
{
    if (!_isMutable)
        KTExitOnError("Cannot modify an immutable string %s", getCString());
}

void KTString::appendChars(const char* chars, int length)
{
    KTAssert(this != 0);
    _checkMutable();
    if (length <= 0)
        return;
    if (_uniCharLength >= 0) {
        auto* grown = (uint16_t*)KTRealloc(_uniChars, int(sizeof(uint16_t)) * (_uniCharLength + length + 1));
        for (int i = 0; i < length; ++i)
            grown[_uniCharLength + i] = KTMacRomanToUnicode((unsigned char)chars[i]);
        _uniCharLength += length;
        grown[_uniCharLength] = 0;
        _uniChars = grown;
        if (_chars) {
            KTFree(_chars);
            _chars = nullptr;
        }
        return;
    }
    int oldLength = _chars ? int(std::strlen(_chars)) : 0;
    char* grown = (char*)KTMalloc(oldLength + length + 1);
    if (oldLength)
        std::memcpy(grown, _chars, size_t(oldLength));
    std::memcpy(grown + oldLength, chars, size_t(length));
    grown[oldLength + length] = 0;
    if (_chars)
        KTFree(_chars);
    _chars = grown;
}

void KTString::appendCString(const char* text)
{
    appendChars(text, int(std::strlen(text)));
}

void KTString::appendString(KTString* string)
{
    if (string)
        appendChars(string->getCString(), string->getLength());
}

//==============================================================================
// Comparison

int KTString::compareWithOptions(KTString* other, int options)
{
    KTAssert(this != 0);
    KTAssert(other != 0);
    bool fold = options & 1;
    auto upper = [fold](int c) { return (fold && c >= 'a' && c <= 'z') ? c - 32 : c; };
    if (_isCString() || other->_isCString()) {
        const signed char* a = (const signed char*)getCString();
        const signed char* b = (const signed char*)other->getCString();
        for (;; ++a, ++b) {
            if (!*a)
                return *b ? -1 : 0;
            if (!*b)
                return 1;
            int ca = upper(*a), cb = upper(*b);
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
    int lengthA = _uniCharLength, lengthB = other->_uniCharLength;
    for (int i = 0;; ++i) {
        if (i == lengthA)
            return i == lengthB ? 0 : -1;
        if (i == lengthB)
            return 1;
        int ca = upper(_uniChars[i]), cb = upper(other->_uniChars[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

int KTString::compareTo(KTObject* other)
{
    return compareWithOptions(static_cast<KTString*>(other), 0);
}

unsigned KTString::getHash()
{
    if (!_isMutable && _cachedHash != -1)
        return unsigned(_cachedHash);
    int32_t hash = sdbm((const unsigned char*)getCString());
    if (!_isMutable)
        _cachedHash = hash;
    return unsigned(hash);
}

bool KTString::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    if (!other)
        return false;
    if (other->getClassDescription() != getClassDescription())
        return false;
    KTString* string = static_cast<KTString*>(other);
    return getHash() == string->getHash() && compareWithOptions(string, 0) == 0;
}

bool KTString::isEqualToCString(const char* text)
{
    return std::strcmp(getCString(), text ? text : "") == 0;
}

KTString* KTString::getObjectDescription()
{
    const char* text = getCString();
    bool allLetters = *text != 0;
    for (const char* c = text; *c && allLetters; ++c)
        allLetters = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (allLetters)
        return this;
    return createWithFormat("\"%@\"", this);
}
