// The string object: its two representations and how they are kept in step,
// creation, access, comparison and hashing, substrings, conversions through
// the encodings, and archiving.
#include "KTFoundation/Strings/KTString.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTMacRoman.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

KT_IMPLEMENT_CLASS(KTString, KTObject)

static bool gUnicodeEncodingDisabled = false;

// Each step multiplies by 65599 and adds the byte, in unsigned arithmetic so that overflow wraps:
// "ab" gives 97 * 65599 + 98 = 6363201. An empty text gives 0.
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

int KTCompareChars(char a, char b, int caseInsensitive)
{
    // The cast gives the same order whether plain char is signed on the platform or not; bytes
    // from 0x80 up count as negative.
    int ca = (signed char)(caseInsensitive ? KTCharToUpper(a) : a);
    int cb = (signed char)(caseInsensitive ? KTCharToUpper(b) : b);
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

int KTCompareUniChars(unsigned short a, unsigned short b, int caseInsensitive)
{
    unsigned ca = caseInsensitive ? KTUniCharToUpper(a) : a;
    unsigned cb = caseInsensitive ? KTUniCharToUpper(b) : b;
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// Geometric growth underneath the exact sizes the string reports.
static int grownCapacity(int needed, int current)
{
    // Beyond 2^29 the capacity is no longer doubled, which keeps the product inside an int. Below
    // that, 20 needed with 16 in place gives 32.
    int doubled = current > (1 << 29) ? needed : current * 2;
    return std::max({needed, doubled, 16});
}

KTString::~KTString()
{
    // Borrowed characters belong to whoever supplied them and are left alone; the UTF-16 buffer is
    // the string's own.
    if (_chars && !_charsAreBorrowed)
        KTFree(_chars);
    if (_uniChars)
        KTFree(_uniChars);
}

//==============================================================================
// Representations

int KTString::_getCLength() const
{
    if (!_chars)
        return 0;
    // A negative _charsLength means that no length was recorded, as for borrowed text, and the
    // bytes are counted up to the NUL. The result is in bytes, which equals the character count
    // only for ASCII.
    if (_charsLength >= 0)
        return _charsLength;
    return int(std::strlen(_chars));
}

// Drops the 8-bit form after the UTF-16 form has changed; _willAccessChars encodes it again when
// it is next needed. If it stayed, getCString would answer the old text.
void KTString::_didChangeUniChars()
{
    if (_chars && !_charsAreBorrowed)
        KTFree(_chars);
    _chars = nullptr;
    _charsAreBorrowed = false;
    _charsLength = -1;
    _charsCapacity = 0;
}

// Leaves neither form behind, which reads as an empty string. Callers that were handed characters
// copy them first, since these may lie in the buffers freed here.
void KTString::_clear()
{
    _didChangeUniChars();
    if (_uniChars)
        KTFree(_uniChars);
    _uniChars = nullptr;
    _uniCharLength = -1;
    _uniCharsCapacity = 0;
    _cachedHash = -1;
}

void KTString::_updateCString()
{
    KTAssert(_uniCharLength != -1);
    _didChangeUniChars();
    // UTF-8 takes at most three bytes per UTF-16 unit.
    _chars = (char*)KTMalloc(3 * _uniCharLength + 1);
    _charsLength = KTEcodeString(_uniChars, _chars, KTStringEncodingUTF8, _uniCharLength);
    _charsCapacity = 3 * _uniCharLength + 1;
}

void KTString::_reserveUniChars(int units)
{
    // Sizes count 16-bit units, so callers add one for the terminator. Growing may move the
    // buffer, and pointers into _uniChars taken earlier are then stale.
    if (units <= _uniCharsCapacity)
        return;
    int capacity = grownCapacity(units, _uniCharsCapacity);
    _uniChars = (uint16_t*)KTRealloc(_uniChars, capacity * int(sizeof(uint16_t)));
    _uniCharsCapacity = capacity;
}

void KTString::_makeUnicodeString()
{
    KTAssert(_uniCharLength == -1);
    int l = _getCLength();
    KTAssert(l >= 0);
    _reserveUniChars(l + 1);
    // The 8-bit form of a string without a UTF-16 form is ASCII.
    if (_chars)
        KTDecodeString(_chars, _uniChars, KTStringEncodingUTF8, l);
    // ASCII gives one unit for each byte, which is why l serves for both counts. With null _chars
    // the result is just a terminator and length 0.
    _uniChars[l] = 0;
    _uniCharLength = l;
}

// Immutable strings are shared between threads (notification names, user
// info), so their second form and hash are built once under one lock and
// published with release stores; the read path stays a single load. A form
// once published never changes for an immutable string.
static std::mutex& lazyFormLock()
{
    static std::mutex lock;
    return lock;
}

void KTString::_willAccessChars()
{
    // A mutable string takes neither the lock nor the atomic load, so threads sharing one must
    // keep their accesses apart themselves.
    if (_isMutable) {
        if (!_chars && _uniCharLength >= 0)
            _updateCString();
        return;
    }
    if (std::atomic_ref<char*>(_chars).load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(lazyFormLock());
    // Tested again under the lock, because another thread may have built the form since the load
    // above; a second build would replace a pointer that is already in use.
    if (!_chars && _uniCharLength >= 0) {
        char* chars = (char*)KTMalloc(3 * _uniCharLength + 1);
        _charsLength = KTEcodeString(_uniChars, chars, KTStringEncodingUTF8, _uniCharLength);
        _charsAreBorrowed = false;
        _charsCapacity = 3 * _uniCharLength + 1;
        // The pointer goes out last: a reader that sees it through the acquire load also sees the
        // length and capacity written before it.
        std::atomic_ref<char*>(_chars).store(chars, std::memory_order_release);
    }
}

void KTString::_willAccessUniChars()
{
    if (_isMutable) {
        if (_uniCharLength == -1)
            _makeUnicodeString();
        return;
    }
    // Here the length is the published value, and -1 means not built. _uniChars is therefore
    // filled in before the final store; otherwise a reader could pass this test and find no
    // buffer.
    if (std::atomic_ref<int32_t>(_uniCharLength).load(std::memory_order_acquire) != -1)
        return;
    std::lock_guard<std::mutex> guard(lazyFormLock());
    if (_uniCharLength != -1)
        return;
    int l = _getCLength();
    auto* units = (uint16_t*)KTMalloc((l + 1) * int(sizeof(uint16_t)));
    if (_chars)
        KTDecodeString(_chars, units, KTStringEncodingUTF8, l);
    units[l] = 0;
    _uniChars = units;
    _uniCharsCapacity = l + 1;
    std::atomic_ref<int32_t>(_uniCharLength).store(l, std::memory_order_release);
}

bool KTString::_checkMutable()
{
    if (_isMutable)
        return true;
    // If KTExitOnError returns, the false answer makes the editing methods leave the text
    // untouched.
    KTExitOnError("Cannot modify an immutable string %s", getCString());
    return false;
}

// Appends n bytes (no NUL among them) to the 8-bit form of a string that has
// no UTF-16 form.
void KTString::_appendCBytes(const char* chars, int n)
{
    if (n <= 0)
        return;
    int oldLength = (_charsLength >= 0 && !_charsAreBorrowed) ? _charsLength : _getCLength();
    // One byte more for the terminator: borrowed "abc" with two bytes appended needs 3 + 2 + 1 = 6
    // and gets a buffer of 16.
    int needed = oldLength + n + 1;
    if (needed > _charsCapacity || _charsAreBorrowed || !_chars) [[unlikely]] {
        // Borrowed characters are copied into a new buffer instead of being grown in place,
        // because the string does not own them.
        if (_charsAreBorrowed || !_chars) {
            int capacity = std::max(needed, 16);
            char* grown = (char*)KTMalloc(capacity);
            if (oldLength)
                std::memcpy(grown, _chars, size_t(oldLength));
            _chars = grown;
            _charsAreBorrowed = false;
            _charsCapacity = capacity;
        } else {
            // The bytes may be this string's own text, which growing moves.
            bool isOwnText = chars >= _chars && chars <= _chars + oldLength;
            ptrdiff_t offset = chars - _chars;
            int capacity = grownCapacity(needed, _charsCapacity);
            _chars = (char*)KTRealloc(_chars, capacity);
            _charsCapacity = capacity;
            if (isOwnText)
                chars = _chars + offset;
        }
    }
    std::memmove(_chars + oldLength, chars, size_t(n));
    _chars[oldLength + n] = 0;
    _charsLength = oldLength + n;
}

// Text set directly as the 8-bit form (borrowed or adopted) that goes beyond
// ASCII is read into the UTF-16 form; the bytes stay as its 8-bit form when
// they are UTF-8 already.
void KTString::_adoptSystemText()
{
    int n = _getCLength();
    // Null and ASCII texts stay as they are; their UTF-16 form is built when it is first asked
    // for.
    if (!_chars || KTIsASCIIText(_chars, n))
        return;
    _reserveUniChars(n + 1);
    _uniCharLength = KTDecodeSystemString(_chars, _uniChars, n);
    _uniChars[_uniCharLength] = 0;
    // An 8-bit form that stands beside UTF-16 units has to be UTF-8, so other bytes are dropped.
    // For borrowed text this only forgets the pointer.
    if (!KTIsUTF8Text(_chars, n))
        _didChangeUniChars();
}

// Takes over the reference of a newly created string, seals it and leaves the reference to the
// autorelease pool, so the caller must not release it. Filling comes before this call, because the
// append methods refuse an immutable string.
KTString* KTString::_createImmutable(KTString* string)
{
    string->makeImmutable();
    string->autorelease();
    return string;
}

//==============================================================================
// Creation

KTString* KTString::createWithChars(const char* chars, int length)
{
    KTString* string = KTNewObject<KTString>();
    // The text ends at a NUL if there is one before length.
    string->appendChars(chars, length);
    return _createImmutable(string);
}

KTString* KTString::createWithCString(const char* text)
{
    if (!text)
        return getEmptyString();
    return createWithChars(text, int(std::strlen(text)));
}

KTString* KTString::createWithChar(char c) { return createWithChars(&c, 1); }

KTString* KTString::createWithPString(const unsigned char* pString)
{
    KTAssert(pString);
    // The first byte is the length, so the bytes 3 'a' 'b' 'c' give "abc" without needing a
    // terminator.
    return createWithChars((const char*)pString + 1, pString[0]);
}

KTString* KTString::createWithCharacters(const unsigned short* chars, int numChars)
{
    // The count is tested before the pointer, so null with a count of 0 is allowed.
    if (numChars == 0)
        return getEmptyString();
    KTAssert(chars);
    KTAssert(numChars > 0);
    KTString* string = KTNewObject<KTString>();
    string->appendCharacters(chars, numChars);
    return _createImmutable(string);
}

KTString* KTString::createWithString(KTString* source)
{
    KTString* string = KTNewObject<KTString>();
    // Copies the form the source already holds, without building a second one in it; a null source
    // gives a new empty string. The direct read of _uniChars relies on a string that fails
    // _isCString having its UTF-16 form.
    if (source) {
        if (source->_isCString())
            string->appendChars(source->getCString(), source->getLength());
        else
            string->setCharacters(source->_uniChars, source->_uniCharLength);
    }
    return _createImmutable(string);
}

KTString* KTString::createStaticWithCStringNoCopy(const char* text)
{
    if (!text)
        return getEmptyString();
    // The characters are not copied: text has to stay valid and unchanged for as long as the
    // string lives. The string comes back with its creation reference and is not autoreleased.
    KTString* string = KTNewObject<KTString>();
    string->_chars = const_cast<char*>(text);
    string->_charsAreBorrowed = true;
    // Done before sealing, because a later conversion takes an 8-bit form that stands alone to be
    // ASCII.
    string->_adoptSystemText();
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
    // Allocated once and not deleted, so the table and its strings outlast static objects
    // destroyed at exit.
    static InterningTable* table = new InterningTable;
    return *table;
}

// Looks the text up by address, not by content: equal texts at two addresses give two objects, so
// compare with isEqualTo rather than by pointer. The table keeps the creation reference, and
// callers do not own the string they get.
KTString* KTString::createStaticWithConstCString(const char* text)
{
    if (!text)
        return getEmptyString();
    InterningTable& table = getInterningTable();
    // Held from the search to the insertion, so that two threads asking for one address get the
    // same object.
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

// Space, tab, newline and carriage return, which KTScanner skips before numbers unless it is given
// another set.
KTString* KTString::getStringWithWhitespaceCharacterSet()
{
    static KTString* set = createStaticWithConstCString(" \t\n\r");
    return set;
}

KTString* KTString::getStringWithDigitsCharacterSet()
{
    static KTString* set = createStaticWithConstCString("0123456789");
    return set;
}

KTString* KTString::getLowercaseChars()
{
    static KTString* set = createStaticWithConstCString("abcdefghijklmnopqrstuvwxyz");
    return set;
}

KTString* KTString::getUppercaseChars()
{
    static KTString* set = createStaticWithConstCString("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return set;
}

KTString* KTString::getDefaultLineEnding()
{
    static KTString* ending = createStaticWithConstCString("\n");
    return ending;
}

//==============================================================================
// Encodings

KTString* KTString::createWithCharsAndEncoding(const char* chars, int numChars, KTStringEncoding encoding)
{
    // In the pool before the text is decoded: text that raises (a URL escape
    // cut short) leaves nothing behind.
    KTString* string = KTNewObject<KTString>();
    string->autorelease();
    string->appendCharsWithEncoding(chars, numChars, encoding);
    string->makeImmutable();
    return string;
}

KTString* KTString::createWithCStringAndEncoding(const char* c, KTStringEncoding encoding)
{
    KTAssert(c != 0);
    return createWithCharsAndEncoding(c, int(std::strlen(c)), encoding);
}

void KTString::appendCharsWithEncoding(const char* chars, int numChars, KTStringEncoding encoding)
{
    _appendDecoded(chars, numChars, encoding, false);
}

void KTString::_appendSystemText(const char* chars, int numChars) { _appendDecoded(chars, numChars, KTStringEncodingUTF8, true); }

// Appends by one of two routes. ASCII that arrives as system text or Mac OS Roman is added as
// bytes while the string has only its 8-bit form. Otherwise the string is brought into UTF-16, the
// new text is decoded behind the existing units and the 8-bit form is discarded. A count of 0
// returns before the pointer is checked.
void KTString::_appendDecoded(const char* chars, int numChars, KTStringEncoding encoding, bool isSystemText)
{
    KTAssert(numChars >= 0);
    if (!_checkMutable())
        return;
    if (numChars == 0)
        return;
    KTAssert(chars);
    if (isSystemText || (encoding == KTStringEncodingMacRoman && _isCString())) {
        // Copying stops at a NUL byte; ASCII stays in the 8-bit form.
        numChars = int(strnlen(chars, size_t(numChars)));
        if (_isCString() && KTIsASCIIText(chars, numChars)) {
            _appendCBytes(chars, numChars);
            return;
        }
        // A text that begins with a NUL leaves nothing to decode.
        if (numChars == 0)
            return;
    }
    // Text without a stated encoding is read as UTF-8.
    if (encoding == KTStringEncodingUndefined)
        encoding = KTStringEncodingUTF8;
    // The existing text must be in UTF-16 before units are placed behind it; until then
    // _uniCharLength is -1 and would give a wrong offset.
    _willAccessUniChars();
    std::vector<char> own;
    if (_chars && chars >= _chars && chars <= _chars + _getCLength()) {
        own.assign(chars, chars + numChars);
        chars = own.data();
    }
    // Decoding never yields more units than bytes.
    _reserveUniChars(_uniCharLength + numChars + 1);
    int decoded = isSystemText ? KTDecodeSystemString(chars, _uniChars + _uniCharLength, numChars)
                               : KTDecodeString(chars, _uniChars + _uniCharLength, encoding, numChars);
    // With 3 units in place, the two UTF-8 bytes of 'é' decode to one unit at index 3 and the
    // length becomes 4, although 6 units were reserved.
    _uniCharLength += decoded;
    _uniChars[_uniCharLength] = 0;
    _didChangeUniChars();
}

void KTString::setCStringWithEncoding(const char* c, KTStringEncoding encoding)
{
    KTAssert(c != 0);
    if (!_checkMutable())
        return;
    // c may point into this string's own text, which _clear frees.
    std::string copy(c);
    _clear();
    appendCharsWithEncoding(copy.c_str(), int(copy.size()), encoding);
}

char* KTString::getCStringWithEncoding(KTStringEncoding encoding)
{
    if (encoding == KTStringEncodingMacRoman) {
        // The 8-bit form of a string without a UTF-16 form is ASCII, the same
        // in Mac OS Roman; other text is encoded into a buffer that lives as
        // long as the current autorelease pool.
        if (_isCString())
            return const_cast<char*>(getCString());
        KTData* bytes = getNullTerminatedDataWithEncoding(KTStringEncodingMacRoman);
        return const_cast<char*>(bytes->getBytes());
    }
    _willAccessUniChars();
    KTAssert(_uniChars);
    char* buffer = (char*)KTMalloc(4 * _uniCharLength + 4);
    KTEcodeString(_uniChars, buffer, encoding, _uniCharLength);
    return buffer;
}

KTData* KTString::getDataWithEncoding(KTStringEncoding encoding)
{
    int length = getLength();
    if (length == 0)
        return KTData::createWithSize(0);
    // The units go out as they lie in memory, without a byte-order mark or terminator: "ab" gives
    // 4 bytes.
    if (encoding == KTStringEncodingUnicode)
        return KTData::createWithBytes(getCharactersPtr(), 2 * length);
    if (encoding == KTStringEncodingMacRoman && _isCString())
        return KTData::createWithBytes(getCString(), length);
    if (encoding == KTStringEncodingUTF8 && _isCString())
        return KTData::createWithBytes(getCString(), length);
    _willAccessUniChars();
    std::vector<char> buffer(size_t(4 * length + 1));
    int written = KTEcodeString(_uniChars, buffer.data(), encoding, length);
    KTData* d = KTData::createWithBytes(buffer.data(), written);
    KTAssert(d);
    return d;
}

KTData* KTString::getNullTerminatedDataWithEncoding(KTStringEncoding encoding)
{
    int length = getLength();
    if (length == 0)
        return KTData::createWithBytes("", 1);
    // The 16-bit terminator counts as two bytes: "ab" gives 2 * 2 + 2 = 6.
    if (encoding == KTStringEncodingUnicode)
        return KTData::createWithBytes(getCharactersPtr(), 2 * length + 2);
    if (encoding == KTStringEncodingMacRoman && _isCString())
        return KTData::createWithBytes(getCString(), length + 1);
    _willAccessUniChars();
    std::vector<char> buffer(size_t(4 * length + 1));
    int written = KTEcodeString(_uniChars, buffer.data(), encoding, length);
    // The vector starts out zeroed, which provides the NUL that the added byte takes in.
    return KTData::createWithBytes(buffer.data(), written + 1);
}

KTString* KTString::initWithDataAndEncoding(KTData* data, KTStringEncoding encoding)
{
    KTAssert(data);
    // The bytes are read through a raw pointer, so the address stays locked until the text has
    // been taken over.
    data->lockAddress();
    const char* bytes = data->getBytes();
    int length = data->getLength();
    if (length > 0) {
        KTStringEncoding detected = encoding;
        KTEndian endian = KTEndianHost;
        // Detection comes first because a mark overrides the encoding passed in: marked data is
        // read as 16-bit units whatever the caller named.
        bool isMarked = KTDetectStringEncoding((const unsigned char*)bytes, length, &detected, &endian);
        if (isMarked || encoding == KTStringEncodingUnicode) {
            // The units are read from a copy: the caller's data stays as it is.
            int count = length / 2;
            // An odd last byte is left out, so 7 bytes give 3 units.
            std::vector<uint16_t> units(static_cast<size_t>(count));
            if (count > 0)
                std::memcpy(units.data(), bytes, sizeof(uint16_t) * size_t(count));
            // Data in the other byte order has the two bytes of each unit exchanged: 0x4100
            // becomes 0x0041, 'A'.
            if (isMarked && endian == KTEndianSwapped)
                for (uint16_t& unit : units)
                    unit = uint16_t(unit << 8 | unit >> 8);
            // The mark is not part of the text and is stepped over; data holding only a mark gives
            // an empty string.
            int first = (count > 0 && (units[0] == 0xFEFF || units[0] == 0xFFFE)) ? 1 : 0;
            appendCharacters(units.data() + first, count - first);
        } else {
            appendCharsWithEncoding(bytes, length, encoding);
        }
    }
    data->unlockAddress();
    // Empty data reaches this line too, so the string is sealed in either case.
    makeImmutable();
    return this;
}

KTString* KTString::createWithDataAndEncoding(KTData* data, KTStringEncoding encoding)
{
    KTString* string = KTNewObject<KTString>();
    string->autorelease();
    string->initWithDataAndEncoding(data, encoding);
    return string;
}

//==============================================================================
// Files

bool KTString::writeToFileUsingEncoding(KTFilePath* filePath, KTStringEncoding encoding)
{
    KTAssert(filePath);
    return getDataWithEncoding(encoding)->writeToFile(filePath);
}

bool KTString::writeToFile(KTFilePath* filePath) { return writeToFileUsingEncoding(filePath, KTStringEncodingMacRoman); }

KTString* KTString::initWithContentsOfFileUsingEncoding(KTFilePath* path, KTStringEncoding encoding)
{
    KTAssert(path != 0);
    KTData* data = KTData::createWithContentsOfFile(path);
    if (!data) {
        // Without data the receiver goes to the pool and the answer is null, so a caller must
        // continue with the returned pointer and not release the original.
        autorelease();
        return nullptr;
    }
    return initWithDataAndEncoding(data, encoding);
}

KTString* KTString::initWithContentsOfFile(KTFilePath* path) { return initWithContentsOfFileUsingEncoding(path, KTStringEncodingUndefined); }

KTString* KTString::createWithContentsOfFile(KTFilePath* path)
{
    KTAssert(path != 0);
    // The file is read before the string is made, so that a read that raises
    // leaves nothing behind.
    KTData* data = KTData::createWithContentsOfFile(path);
    if (!data)
        return nullptr;
    KTString* string = KTNewObject<KTString>();
    string->initWithDataAndEncoding(data, KTStringEncodingUndefined);
    string->autorelease();
    return string;
}

bool KTFilePathIndicatesUTF8Encoding(KTFilePath* path)
{
    // A null path answers false. The comparison is case-sensitive: "xml" matches and "XML" does
    // not.
    KTString* extension = path ? path->getFileExtension() : nullptr;
    return extension && extension->isEqualTo(KTSTR("xml"));
}

//==============================================================================
// Access

int KTString::getLength()
{
    // The UTF-16 length has priority because the 8-bit form may be UTF-8 with more bytes than
    // units: 'é' is 1 unit and 2 bytes. Without a UTF-16 form the text is ASCII and both counts
    // agree. The acquire load pairs with the release store in _willAccessUniChars.
    int32_t unicodeLength = std::atomic_ref<int32_t>(_uniCharLength).load(std::memory_order_acquire);
    if (unicodeLength >= 0)
        return unicodeLength;
    return _getCLength();
}

// The pointer belongs to the string and holds only until the next edit, which may free or move the
// buffer. Text beyond ASCII comes out as UTF-8, so its byte count can exceed getLength. A string
// without text gives "", not null.
const char* KTString::getCString()
{
    _willAccessChars();
    return _chars ? _chars : "";
}

// The units are followed by a 0 unit, on which getNullTerminatedDataWithEncoding relies. Like
// getCString's, the pointer is good until the next edit.
const unsigned short* KTString::getCharactersPtr()
{
    _willAccessUniChars();
    KTAssert(_uniChars);
    return _uniChars;
}

char KTString::getCharAtIndex(int i)
{
    KTAssert(i >= 0);
    if (_isUnicodeString()) {
        // Indexed by character, as every other access: the UTF-8 form has
        // more bytes than characters. A character beyond ASCII answers its
        // Mac OS Roman byte, as a single byte character means everywhere.
        KTAssert(i < getLength());
        unsigned short unit = _uniChars[i];
        return char(unit < 0x80 ? (unsigned char)unit : KTUnicodeToMacRoman(unit));
    }
    if (!_chars) {
        KTExitOnError("KTString::getCharAtIndex(). Index needs to be positive.");
        return 0;
    }
    KTAssert(i < getLength());
    return _chars[i];
}

unsigned short KTString::getCharacterAtIndex(int i)
{
    // The first call on an ASCII string builds its UTF-16 form; later calls only read the array,
    // which matters to KTScanner, as it reads its text through here.
    _willAccessUniChars();
    KTAssert(_uniChars);
    KTAssert(i >= 0);
    KTAssert(i < _uniCharLength);
    return _uniChars[i];
}

unsigned char* KTString::getPString()
{
    // One buffer serves all callers, so a result lasts until the next call. The length byte, up to
    // 254 characters and the NUL fill the 256 bytes; a text of 300 characters is cut to 254.
    static unsigned char buffer[256];
    int length = std::min(getLength(), 254);
    buffer[0] = (unsigned char)length;
    _copyMacRomanBytes((char*)buffer + 1, length);
    return buffer;
}

void KTString::fillPString(unsigned char* c)
{
    KTAssert(c != 0);
    int length = getLength();
    // The length has to fit in one byte. The destination needs length + 2 bytes: the length byte,
    // the text and the NUL written after it.
    KTAssert(length <= 255);
    c[0] = (unsigned char)length;
    _copyMacRomanBytes((char*)c + 1, length);
}

// ASCII text goes out unchanged. Other text goes out in Mac OS Roman when each unit has a byte
// there and the bytes cannot be taken for UTF-8, and as UTF-8 otherwise.
std::string KTString::getFileCString()
{
    if (_isCString())
        return std::string(getCString(), size_t(_getCLength()));
    // One byte for each unit and room for a terminator, which the resize removes before the bytes
    // are judged.
    std::string roman(size_t(_uniCharLength) + 1, '\0');
    KTEcodeString(_uniChars, roman.data(), KTStringEncodingMacRoman, _uniCharLength);
    roman.resize(size_t(_uniCharLength));
    bool isWhole = true;
    // A unit the Mac OS Roman table lacks (DEL among those below 0x80) makes
    // the text go as UTF-8, where every unit keeps its own bytes.
    for (int i = 0; i < _uniCharLength && isWhole; ++i)
        isWhole = _uniChars[i] == kKTMacRomanSubstitute || (unsigned char)roman[size_t(i)] != kKTMacRomanSubstitute;
    // Roman bytes that also form valid UTF-8 would be ambiguous: "√©" is C3 A9 in Mac OS Roman,
    // which is 'é' in UTF-8. Such text is returned as UTF-8.
    if (isWhole && !KTIsUTF8Text(roman.data(), int(roman.size())))
        return roman;
    _willAccessChars();
    return std::string(_chars, size_t(_getCLength()));
}

// Pascal strings count one byte a character: their bytes are Mac OS Roman.
void KTString::_copyMacRomanBytes(char* destination, int length)
{
    // length must not exceed getLength(), since that many characters are read; length + 1 bytes
    // are written.
    if (_isCString())
        std::memcpy(destination, getCString(), size_t(length));
    else
        KTEcodeString(_uniChars, destination, KTStringEncodingMacRoman, length);
    destination[length] = 0;
}

KTString* KTString::getSubstringWithRange(KTRange aRange)
{
    KTAssert(aRange.location >= 0);
    KTAssert(aRange.length >= 0);
    KTAssert(aRange.location + aRange.length <= getLength());
    if (aRange.length == 0)
        return getEmptyString();
    KTString* string = KTNewObject<KTString>();
    // Both branches copy, so the substring does not depend on this string afterwards: location 2
    // and length 3 of "abcdef" give "cde".
    if (_isCString())
        string->setCStringWithLength(_chars + aRange.location, aRange.length);
    else
        string->setCharacters(_uniChars + aRange.location, aRange.length);
    return _createImmutable(string);
}

KTString* KTString::getSubstringToIndex(int i) { return getSubstringWithRange(KTMakeRange(0, i)); }

// An index equal to the length gives the empty string; a larger one makes the length negative and
// fails the assertion.
KTString* KTString::getSubstringFromIndex(int i) { return getSubstringWithRange(KTMakeRange(i, getLength() - i)); }

//==============================================================================
// Mutability and editing

KTString* KTString::getImmutableString()
{
    // A mutable string gives an autoreleased copy that later edits do not reach; an immutable one
    // gives itself, without an extra reference.
    return _isMutable ? createWithString(this) : this;
}

void KTString::appendChars(const char* chars, int length) { _appendSystemText(chars, length); }

void KTString::_appendCString(const char* text, int length) { _appendSystemText(text, length); }

void KTString::appendCharacters(const unsigned short* chars, int numChars)
{
    if (!_checkMutable())
        return;
    if (numChars == 0)
        return;
    KTAssert(chars);
    KTAssert(numChars > 0);
    // From here on the string is held in UTF-16, even if the appended units are ASCII, until
    // _clear removes that form.
    _willAccessUniChars();
    // The units may be this string's own, which growing moves.
    bool isOwnText = chars >= _uniChars && chars <= _uniChars + _uniCharLength;
    ptrdiff_t offset = chars - _uniChars;
    _reserveUniChars(_uniCharLength + numChars + 1);
    if (isOwnText)
        chars = _uniChars + offset;
    std::memmove(_uniChars + _uniCharLength, chars, sizeof(unsigned short) * size_t(numChars));
    _uniCharLength += numChars;
    _uniChars[_uniCharLength] = 0;
    _didChangeUniChars();
}

void KTString::appendString(KTString* string)
{
    if (!string)
        return;
    // Two texts in 8-bit form are joined as bytes and no UTF-16 form is built; otherwise both are
    // handled as units.
    if (_isCString() && string->_isCString())
        _appendSystemText(string->getCString(), string->getLength());
    else
        appendCharacters(string->getCharactersPtr(), string->getLength());
}

void KTString::setString(KTString* string)
{
    // Setting a string to itself has to stop here, since _clear would erase the text before it
    // could be appended. A null argument passes and leaves the string empty.
    if (string == this || !_checkMutable())
        return;
    _clear();
    appendString(string);
}

void KTString::setCString(const char* c)
{
    KTAssert(c != 0);
    setCStringWithLength(c, int(std::strlen(c)));
}

void KTString::setCStringWithLength(const char* c, int length)
{
    KTAssert(c != 0);
    KTAssert(length >= 0);
    if (!_checkMutable())
        return;
    // Copied before _clear, because the bytes may be part of this string's own buffer.
    std::vector<char> own(c, c + length);
    _clear();
    if (length > 0)
        _appendSystemText(own.data(), length);
}

void KTString::setCharacters(const unsigned short* chars, int numChars)
{
    KTAssert(_isMutable);
    KTAssert(numChars >= 0);
    if (!_checkMutable())
        return;
    std::vector<unsigned short> own(chars, chars + numChars);
    _clear();
    // Creates an empty UTF-16 form first, so that _uniChars is a terminated buffer even when
    // numChars is 0.
    _makeUnicodeString();
    if (numChars > 0)
        appendCharacters(own.data(), numChars);
}

//==============================================================================
// Comparison

int KTString::compareWithOptions(KTString* other, int options)
{
    if (!other)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != 0");
    // Only the lowest bit of options is looked at; it selects the case-insensitive comparison.
    int fold = options & 1;
    // If either text has only its 8-bit form, both are compared byte by byte up to the NUL, with
    // getCString supplying UTF-8 for the other.
    if (_isCString() || other->_isCString()) {
        const char* a = getCString();
        const char* b = other->getCString();
        for (;; ++a, ++b) {
            if (!*a)
                return *b ? -1 : 0;
            if (!*b)
                return 1;
            if (int order = KTCompareChars(*a, *b, fold))
                return order;
        }
    }
    int lengthA = _uniCharLength, lengthB = other->_uniCharLength;
    for (int i = 0;; ++i) {
        // The ends are tested before units are read, and a text that begins the other one sorts
        // first: "é" against "éa" gives -1.
        if (i == lengthA)
            return i == lengthB ? 0 : -1;
        if (i == lengthB)
            return 1;
        if (int order = KTCompareUniChars(_uniChars[i], other->_uniChars[i], fold))
            return order;
    }
}

int KTString::compareTo(KTObject* other)
{
    // The cast is unchecked, so other must be a KTString.
    return compareWithOptions(static_cast<KTString*>(other), 0);
}

unsigned KTString::getHash()
{
    // The text may change between calls, so the hash of a mutable string is computed anew each
    // time.
    if (_isMutable)
        return unsigned(sdbm((const unsigned char*)getCString()));
    // Two threads may both compute it; they store the same value.
    std::atomic_ref<int32_t> cached(_cachedHash);
    int32_t hash = cached.load(std::memory_order_relaxed);
    // -1 stands for not yet computed. A text whose real hash is -1 is simply hashed again on each
    // call.
    if (hash != -1)
        return unsigned(hash);
    // Hashing the UTF-8 form gives equal texts equal hashes whichever form they are held in, as
    // isEqualTo requires.
    hash = sdbm((const unsigned char*)getCString());
    cached.store(hash, std::memory_order_relaxed);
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
    // Different hashes prove the texts unequal; equal hashes prove nothing, so the contents are
    // compared below.
    if (getHash() != string->getHash())
        return false;
    // Equality needs no ordering: compare the forms compareWithOptions would.
    if (_isUnicodeString() && string->_isUnicodeString())
        return _uniCharLength == string->_uniCharLength
            && std::memcmp(_uniChars, string->_uniChars, sizeof(uint16_t) * size_t(_uniCharLength)) == 0;
    const char* a = getCString();
    const char* b = string->getCString();
    // Read after getCString, which may only just have built the 8-bit form. Comparing the lengths
    // first also keeps memcmp inside both buffers.
    int length = _getCLength();
    return length == string->_getCLength() && std::memcmp(a, b, size_t(length)) == 0;
}

bool KTString::isEqualToCString(const char* text)
{
    // Null counts as the empty text. The bytes are compared with the UTF-8 form, so characters
    // beyond ASCII match only if text is UTF-8.
    return std::strcmp(getCString(), text ? text : "") == 0;
}

bool KTString::isCaseInsensitiveEqualTo(KTObject* otherObject)
{
    KTAssert(otherObject);
    if (!otherObject->isKindOfClassWithName(KTSTR("KTString")))
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
            "it is only allowed to send isCaseInsensitiveEqualTo() to a string for a string");
    KTString* other = static_cast<KTString*>(otherObject);
    // getLowercaseCharacter changes only A to Z, so "ABC" equals "abc" while "É" and "é" stay
    // different.
    return getLowercaseString()->isEqualTo(other->getLowercaseString());
}

unsigned short KTString::getUppercaseCharacter(unsigned short c) { return KTUniCharToUpper(c); }

unsigned short KTString::getLowercaseCharacter(unsigned short c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned short)(c + 32) : c;
}

KTString* KTString::getUppercaseString()
{
    KTString* string = KTNewObject<KTString>();
    string->setCharacters(getCharactersPtr(), getLength());
    // The units are changed directly, without _didChangeUniChars, because setCharacters has left
    // the copy no 8-bit form that could go stale. The result is not sealed and can still be
    // edited.
    for (int i = 0; i < string->_uniCharLength; ++i)
        string->_uniChars[i] = getUppercaseCharacter(string->_uniChars[i]);
    string->autorelease();
    return string;
}

KTString* KTString::getLowercaseString()
{
    KTString* string = KTNewObject<KTString>();
    string->setCharacters(getCharactersPtr(), getLength());
    for (int i = 0; i < string->_uniCharLength; ++i)
        string->_uniChars[i] = getLowercaseCharacter(string->_uniChars[i]);
    string->autorelease();
    return string;
}

//==============================================================================
// Archiving

void KTString::setUnicodeEncodingDisabled(bool disabled) { gUnicodeEncodingDisabled = disabled; }

bool KTString::isUnicodeEncodingDisabled() { return gUnicodeEncodingDisabled; }

void KTString::encodeWithCoder(KTCoder* coder)
{
    // What follows must keep the order initWithCoder reads: encoding, mark for UTF-16, text block,
    // mutability.
    coder->setVersionForClassname(KTSTR("KTString"), 3);
    if (_isUnicodeString() && !gUnicodeEncodingDisabled) {
        coder->encodeInt(KTStringEncodingUnicode);
        // Written in the machine's own byte order; a reader that sees 0xFFFE instead knows that
        // the units need swapping.
        uint16_t mark = 0xFEFF;
        coder->encodeBytes((const char*)&mark, 2);
        // The terminator is included: 3 units make 2 * 3 + 2 = 8 bytes.
        coder->encodeBytes((const char*)_uniChars, 2 * _uniCharLength + 2);
    } else {
        coder->encodeInt(KTStringEncodingMacRoman);
        int length = getLength();
        if (length == 0) {
            coder->encodeBytes("", 1);
        } else {
            // Encoding 0 is Mac OS Roman, one byte a character.
            _willAccessChars();
            KTAssert(_chars);
            if (_isCString()) {
                coder->encodeBytes(_chars, length + 1);
            } else {
                // Text held in UTF-16 gets here when Unicode archiving is disabled and is written
                // as one byte a unit; the zeroed vector supplies the terminator.
                std::vector<char> bytes(size_t(length) + 1);
                KTEcodeString(_uniChars, bytes.data(), KTStringEncodingMacRoman, length);
                coder->encodeBytes(bytes.data(), length + 1);
            }
        }
    }
    coder->encodeBool(_isMutable);
}

// Takes over a block from the coder as the 8-bit text; a block without its
// terminating NUL gets one rather than letting reads run past its end.
static char* adoptCBlock(char* block, int length, int* textLength, int* capacity)
{
    // A missing or empty block leaves no 8-bit form, and an empty one is freed here because
    // ownership has already passed to this function.
    if (!block || length <= 0) {
        if (block)
            KTFree(block);
        *textLength = -1;
        *capacity = 0;
        return nullptr;
    }
    // The text ends at the first NUL. For 'a' 'b' 'c' without one, n equals length, so the block
    // grows to 4 bytes and gets a NUL at index 3.
    int n = int(strnlen(block, size_t(length)));
    if (n == length) {
        block = (char*)KTRealloc(block, length + 1);
        block[length] = 0;
        ++length;
    }
    *textLength = n;
    *capacity = length;
    return block;
}

void KTString::initWithCoder(KTCoder* coder)
{
    int version = coder->getVersionForClassname(KTSTR("KTString"));
    _clear();
    int encoding = KTStringEncodingMacRoman;
    // Archives before version 2 carry no encoding number, so none is read and the text counts as
    // Mac OS Roman.
    if (version >= 2)
        encoding = coder->decodeInt();
    int length = 0;
    if (encoding == KTStringEncodingMacRoman) {
        char* block = coder->decodeBytesWithReturnedLength(&length);
        _chars = adoptCBlock(block, length, &_charsLength, &_charsCapacity);
        if (_chars && !KTIsASCIIText(_chars, _charsLength)) {
            // Mac OS Roman beyond ASCII is read into the UTF-16 form.
            int byteCount = _charsLength;
            _reserveUniChars(byteCount + 1);
            _uniCharLength = KTDecodeString(_chars, _uniChars, KTStringEncodingMacRoman, byteCount);
            _uniChars[_uniCharLength] = 0;
            _didChangeUniChars();
        }
    } else if (encoding == KTStringEncodingUnicode) {
        uint16_t mark = 0;
        coder->decodeBytes((char*)&mark, 2);
        char* block = coder->decodeBytesWithReturnedLength(&length);
        // A block too short for even the terminator gives an empty UTF-16 string.
        if (!block || length < 2) {
            if (block)
                KTFree(block);
            _makeUnicodeString();
        } else {
            // The block becomes the string's own buffer without a copy, so it is not freed here.
            // Of 8 bytes, or 4 units, the last unit is the terminator and 3 are text.
            _uniChars = (uint16_t*)block;
            _uniCharLength = length / 2 - 1;
            _uniCharsCapacity = length / 2;
            // The mark reads as 0xFFFE when the archive was written in the other byte order; the
            // text units are then swapped in place.
            if (mark == 0xFFFE)
                for (int i = 0; i < _uniCharLength; ++i)
                    KTSwapShort((char*)(_uniChars + i));
            _uniChars[_uniCharLength] = 0;
        }
    } else {
        char* block = coder->decodeBytesWithReturnedLength(&length);
        // The last byte is the terminator and is not decoded; the lower limit keeps a length of 0
        // from giving -1.
        int byteCount = std::max(length - 1, 0);
        _reserveUniChars(2 * byteCount + 2);
        _uniCharLength = block ? KTDecodeString(block, _uniChars, KTStringEncoding(encoding), byteCount) : 0;
        _uniChars[_uniCharLength] = 0;
        // This text was decoded into a separate buffer, so the block is no longer needed.
        if (block)
            KTFree(block);
    }
    _isMutable = coder->decodeBool();
}

KTString* KTString::getObjectDescription()
{
    KTAssert(getClassDescription());
    KTAssert(getClassDescription()->getClassname());
    const char* text = getCString();
    // Text made only of ASCII letters describes itself; other text, the empty one included, is put
    // in quotes: abc stays abc, while a 1 becomes "a 1".
    bool allLetters = *text != 0;
    for (const char* c = text; *c && allLetters; ++c)
        allLetters = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (allLetters)
        return this;
    return createWithFormat("\"%@\"", this);
}

//==============================================================================
// Calls by name: the derived strings that bindings and sort orderings ask a
// string for by key ("lastPathComponent", "capitalizedString", ...).

KT_IMPLEMENT_METHOD_TABLE(KTString, KTObject,
    KT_GETTER(KTString, "getLastPathComponent", "KTString *", getLastPathComponent),
    KT_HIDDEN_GETTER(KTString, "getCapitalizedString", "KTString *", getCapitalizedString),
    KT_HIDDEN_GETTER(KTString, "getCapitalizedFirstCharacterString", "KTString *", getCapitalizedFirstCharacterString),
    KT_HIDDEN_GETTER(KTString, "getSingularizedString", "KTString *", getSingularizedString),
    KT_HIDDEN_GETTER(KTString, "getPluralizedString", "KTString *", getPluralizedString))
