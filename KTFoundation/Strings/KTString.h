// KTString: the framework's string object. Text is kept as 8-bit Mac OS Roman,
// as UTF-16, or both, each form built from the other on demand. Strings made by
// class operations are immutable and autoreleased; constant C strings are
// interned once and live for the whole process.
//
//     KTString* name = KTSTR("KTAssertionException");          // interned
//     KTString* text = KTString::createWithFormat("%@ has %d", name, 3);
//
//
// Threads: a string shared between threads is only read; its lazily built
// caches are not guarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTStringEncoding.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

// Where getCroppedString takes characters out; any other value leaves the text whole.
enum KTTextCropping : int32_t {
    KTTextCroppingHead = 1,
    KTTextCroppingMiddle = 2,
    KTTextCroppingTail = 3,
};

class KTData;
class KTFilePath;
class KTFormatter;

class KTString : public KTObject {
    KT_DECLARE_CLASS(KTString)
    KT_DECLARE_METHOD_TABLE()
public:
    ~KTString() override;

    //==============================================================================
    // Creation

    static KTString* createWithCString(const char* text);
    static KTString* createWithChars(const char* chars, int length);
    static KTString* createWithChar(char c);
    // A Pascal string: a length byte, then that many bytes.
    static KTString* createWithPString(const unsigned char* pString);
    static KTString* createWithCharacters(const unsigned short* chars, int numChars);
    // Keeps the source's representation: 8-bit stays 8-bit, UTF-16 stays UTF-16.
    static KTString* createWithString(KTString* string);
    // The interned string of a constant C string, keyed by the characters'
    // address; never released.
    static KTString* createStaticWithConstCString(const char* text);
    // An immutable string over the caller's characters, which must stay valid
    // and unchanged for the life of the process; never released.
    static KTString* createStaticWithCStringNoCopy(const char* text);
    static KTString* getEmptyString();
    static KTString* getStringWithWhitespaceCharacterSet();
    static KTString* getStringWithDigitsCharacterSet();
    static KTString* getLowercaseChars();
    static KTString* getUppercaseChars();
    static KTString* getDefaultLineEnding();

    //==============================================================================
    // Formatting

    // printf-style formatting with %@ for objects: a string inserts its text,
    // any other object its description, nil nothing. Each C conversion goes to
    // the C library with exactly one argument ('*' widths are not supported).
    static KTString* createWithFormat(const char* format, ...);
    static KTString* createWithFormatString(KTString* format, ...);
    static KTString* createWithFormatAndArguments(const char* format, va_list arguments);
    // vsnprintf alone (no %@) into at most 1023 bytes; the caller owns the
    // result, usually for the life of the process.
    static KTString* createStaticWithFormat(const char* format, ...);
    // On an immutable receiver only logs.
    void appendFormat(const char* format, ...);
    void appendFormat(KTString* format, ...);
    void appendFormatWithArguments(KTString* format, va_list arguments);

    //==============================================================================
    // Encodings

    static KTString* createWithCharsAndEncoding(const char* chars, int numChars, KTStringEncoding encoding);
    static KTString* createWithCStringAndEncoding(const char* c, KTStringEncoding encoding);
    // UTF-8, the encoding of getCString and of every C string given to a
    // string; 8-bit text that is not UTF-8 reads as Mac OS Roman.
    static KTStringEncoding getSystemCStringEncoding() { return KTStringEncodingUTF8; }
    // KTStringEncodingUndefined reads the bytes as UTF-8.
    void appendCharsWithEncoding(const char* chars, int numChars, KTStringEncoding encoding);
    void setCStringWithEncoding(const char* c, KTStringEncoding encoding);
    // Mac OS Roman answers a buffer the caller does not free (the string's own
    // text when it is ASCII, else one that lives as long as the current
    // autorelease pool); any other encoding a new buffer that the caller frees
    // with KTFree.
    char* getCStringWithEncoding(KTStringEncoding encoding);
    // Encoding 5 gives the UTF-16 units in host order, without a mark.
    KTData* getDataWithEncoding(KTStringEncoding encoding);
    KTData* getNullTerminatedDataWithEncoding(KTStringEncoding encoding);
    // A UTF-16 byte-order mark in the data wins over the encoding asked for;
    // the data itself is never changed. Makes the receiver immutable.
    KTString* initWithDataAndEncoding(KTData* data, KTStringEncoding encoding);
    static KTString* createWithDataAndEncoding(KTData* data, KTStringEncoding encoding);

    //==============================================================================
    // Files

    // Writes getDataWithEncoding; answers whether the file was written.
    bool writeToFileUsingEncoding(KTFilePath* filePath, KTStringEncoding encoding);
    // In Mac OS Roman.
    bool writeToFile(KTFilePath* filePath);
    // The file's bytes through initWithDataAndEncoding. A file that cannot be
    // read answers nil, and the receiver is autoreleased.
    KTString* initWithContentsOfFileUsingEncoding(KTFilePath* path, KTStringEncoding encoding);
    // UTF-16 when the file starts with a byte-order mark, else UTF-8.
    KTString* initWithContentsOfFile(KTFilePath* path);
    // Nil when the file cannot be read.
    static KTString* createWithContentsOfFile(KTFilePath* path);

    //==============================================================================
    // Access

    int getLength();
    // The 8-bit form in the system encoding, UTF-8; valid until the string
    // changes. Its bytes outnumber the characters beyond ASCII.
    const char* getCString();
    const unsigned short* getCharactersPtr();
    char getCharAtIndex(int i);
    unsigned short getCharacterAtIndex(int i);
    // A Pascal string (at most 254 characters, Mac OS Roman, one byte each) in
    // one process-wide buffer that the next call overwrites.
    unsigned char* getPString();
    // The 8-bit text of the framework's own files: Mac OS Roman, as they have
    // always held, when it has every character and cannot be taken for UTF-8;
    // otherwise UTF-8. createWithChars reads either back.
    std::string getFileCString();
    // Writes the length byte, the text and a NUL; the buffer holds length + 2
    // bytes and the text at most 255 characters.
    void fillPString(unsigned char* c);
    KTString* getSubstringWithRange(KTRange aRange);
    KTString* getSubstringToIndex(int i);
    KTString* getSubstringFromIndex(int i);

    //==============================================================================
    // Mutability and editing

    bool isMutable() override { return _isMutable; }
    void makeImmutable() { _isMutable = false; }
    KTString* getImmutableString();
    void appendString(KTString* string);
    void appendChars(const char* chars, int length);
    // Inline so that appending a literal needs no length scan and, while the
    // buffer has room, no call.
    void appendCString(const char* text)
    {
        size_t length = text ? std::strlen(text) : 0;
        if (_isMutable && _uniCharLength == -1 && _chars && !_charsAreBorrowed && _charsLength >= 0
            && size_t(_charsLength) + length < size_t(_charsCapacity) && KTIsASCIIText(text, int(length))) [[likely]] {
            std::memcpy(_chars + _charsLength, text, length);
            _charsLength += int32_t(length);
            _chars[_charsLength] = 0;
            return;
        }
        _appendCString(text, int(length));
    }
    void appendCharacters(const unsigned short* chars, int numChars);
    void setString(KTString* string);
    void setCString(const char* c);
    void setCStringWithLength(const char* c, int length);
    void setCharacters(const unsigned short* chars, int numChars);

    //==============================================================================
    // Comparison

    bool isEqualTo(KTObject* other) override;
    bool isEqualToCString(const char* text);
    unsigned getHash() override;
    int compareTo(KTObject* other) override;
    // Option bit 0: ASCII letters compare case-insensitively.
    int compareWithOptions(KTString* other, int options);
    bool isCaseInsensitiveEqualTo(KTObject* otherObject) override;
    // Wildcard matches ('*', '?', bracket sets); the pattern must be a string.
    bool isLike(KTObject* otherObject) override;
    bool isCaseInsensitiveLike(KTObject* otherObject) override;
    virtual KTString* getUppercaseString();
    virtual KTString* getLowercaseString();
    static unsigned short getUppercaseCharacter(unsigned short c);
    static unsigned short getLowercaseCharacter(unsigned short c);

    //==============================================================================
    // Paths
    // POSIX path strings with '/' as the separator; each answers a new string or
    // the receiver itself and never changes the receiver.

    KTString* getLastPathComponent();
    KTString* getStringByDeletingLastPathComponent();
    // The text after the last '.' of the last component; a '.' in its first or
    // last position does not count. One shared empty string when there is none.
    KTString* getFileExtension();
    KTString* getStringByDeletingFileExtension();
    // Nil: true; otherwise the text ends in "." and the extension (exact case)
    // and has a name before it.
    virtual bool hasFileExtension(KTString* extension);
    virtual KTString* getStringByAppendingFileExtension(KTString* extension);
    virtual KTString* getStringByAppendingLastPathComponent(KTString* component);
    // At most maxLength characters (at least 3), "..." standing for what was cut.
    virtual KTString* getCroppedString(KTTextCropping cropping, int maxLength);
    virtual KTString* getCroppedStringByPreservingFileExtension(KTTextCropping cropping, int maxLength);
    // Splits at separator, drops the last part and joins the rest with ".".
    KTString* getStringByDeletingLastComponentForSeparator(KTString* separator);

    //==============================================================================
    // Line endings: "\r\n", a lone "\r", "\n", U+2028 and U+2029.

    // The kind the text uses (U+2028, then U+2029, then the first "\n" or
    // "\r\n", then "\r"); nil for a text without line endings.
    KTString* getLineEnding();
    bool hasConsistentLineEndings();
    KTString* getStringWithLineEnding(KTString* ending);
    // The lines, empty ones left out.
    KTList* getComponentsSeparatedByLineEnding();

    //==============================================================================
    // Numbers and generated strings

    // The process-wide formatter that getFloatValue reads through once it
    // exists; getStandardFormatter creates a default number formatter when
    // none is set. Installing one while other threads parse is not supported.
    static void setStandardFormatter(KTFormatter* formatter);
    static KTFormatter* getStandardFormatter();
    // Through the standard formatter when one exists, else the leading number
    // (0 when there is none).
    float getFloatValue();
    // Always the leading integer, read as an integer: 16777217 stays exact.
    int getIntValue();
    // "2006-01-05" gives "2006-1-5", "007" gives "7"; "0" stays.
    KTString* getStringByRemovingLeadingZerosInString();
    // 32 lower-case hexadecimal digits of the MD5 digest of the 8-bit text.
    KTString* getMD5Hash();

    //==============================================================================
    // Searching, splitting and joining
    // A range not found is {-1, 0}. A string that has a UTF-16 form is
    // searched and split on it, so characters outside Mac OS Roman stay
    // distinct; 8-bit strings stay on their bytes. Lists are autoreleased.

    // The byte 0 answers the length.
    int getIndexOfChar(char c);
    bool containsChar(char c);
    int getIndexOfCharacter(unsigned short c);
    bool containsCharacter(unsigned short c);
    // True for the empty receiver.
    bool containsOnlyCharactersFromString(KTString* set);
    // 0/0 (not a number) for the empty receiver.
    double getPercentageOfCharacters(KTString* set);
    // The first occurrence starting in [location, location + length); it may
    // end beyond the range.
    KTRange getRangeOfSubstringInRange(KTString* substring, KTRange range);
    KTRange getRangeOfSubstring(KTString* substring);
    bool containsString(KTString* substring);
    bool hasPrefix(KTString* prefix);
    bool hasSuffix(KTString* suffix);
    // Every occurrence as a "location,length" string.
    KTList* getRangeStringsOfSubstringInRange(KTString* substring, KTRange range);
    int getLengthOfEqualPrefixWithString(KTString* other);
    static KTString* getCommonPrefixOfStrings(KTList* strings);
    static KTString* getCommonPrefixFromStrings(KTList* strings);
    // POSIX extended, unanchored; a pattern that does not compile matches nothing.
    bool matchesRegularExpressionPattern(KTString* pattern);
    // A separator at the very end never yields an empty last part.
    KTList* getComponentsSeparatedByString(KTString* separator, bool skipEmpty);
    KTList* getComponentsSeparatedByString(KTString* separator);
    // Runs of set characters count as one; the parts are mutable UTF-16 strings.
    KTList* getComponentsSeparatedByStringSet(KTString* set);
    // Not implemented: answers nil.
    KTList* getComponentsSeparatedByStringSet(KTString* set, bool flag);
    static KTString* createWithComponentsJoinedByString(KTList* parts, KTString* separator);
    KTString* getStringByReplacingCharacterSetByString(KTString* set, KTString* substitute);

    //==============================================================================
    // Editing and case changes
    // In-place edits end the process on an immutable receiver; derived strings
    // (getStringBy..., case changes, singular and plural) are autoreleased.

    // Takes over a KTMalloc'ed buffer as the 8-bit text without copying.
    void setCStringNoCopy(char* c);
    void setCharAtIndex(char c, int i);
    void setCharacterAtIndex(unsigned short c, int i);
    void replaceCharByChar(char from, char to);
    void swapChars(char a, char b);
    // Strictly shorter than the present length.
    void setLength(int newLength);
    void replaceRangeWithString(KTRange range, KTString* substitute);
    KTString* getStringByReplacingRangeWithString(KTRange range, KTString* substitute);
    // The search resumes after each inserted substitute, so a substitute that
    // contains the target is not replaced again.
    void replaceString(KTString* target, KTString* substitute);
    KTString* getStringByReplacingString(KTString* target, KTString* substitute);
    // Option 2 trims leading, 4 trailing, 6 both.
    KTString* getStringByTrimmingCharactersInString(KTString* set, int options);
    KTString* getStringByTrimmingLeadingCharactersInString(KTString* set);
    KTString* getStringByTrimmingTrailingCharactersInString(KTString* set);
    KTString* getStringByTrimmingCharactersInString(KTString* set);
    KTString* getStringByRemovingCharactersInString(KTString* set);
    virtual KTString* getCapitalizedFirstCharacterString();
    virtual KTString* getDecapitalizedFirstCharacterString();
    KTString* _getCapitalizedString();
    // Words separated by "_", blanks, tabs and line ends become one
    // capitalised run: "hello_world" gives "HelloWorld".
    virtual KTString* getCapitalizedString();
    virtual KTString* getPluralizedString();
    virtual KTString* getSingularizedString();
    [[noreturn]] KTString* getNormalizedString();
    [[noreturn]] void normalizeString();

    //==============================================================================
    // Archiving and description

    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Makes encodeWithCoder write the 8-bit form even for UTF-16 strings.
    static void setUnicodeEncodingDisabled(bool disabled);
    static bool isUnicodeEncodingDisabled();
    KTString* getObjectDescription() override;

private:
    bool _isCString() const { return _uniCharLength == -1; }
    bool _isUnicodeString() const { return _uniCharLength != -1; }
    void _willAccessChars();
    void _willAccessUniChars();
    void _updateCString();
    void _makeUnicodeString();
    void _didChangeUniChars();
    void _clear();
    bool _checkMutable();
    int _getCLength() const;
    void _appendCBytes(const char* chars, int length);
    void _appendCString(const char* text, int length);
    void _appendSystemText(const char* chars, int length);
    void _appendDecoded(const char* chars, int length, KTStringEncoding encoding, bool isSystemText);
    void _adoptSystemText();
    void _copyMacRomanBytes(char* destination, int length);
    void _reserveUniChars(int units);
    static KTString* _createImmutable(KTString* string);

    char* _chars = nullptr;
    uint16_t* _uniChars = nullptr;
    int32_t _uniCharLength = -1;
    bool _isMutable = true;
    int32_t _cachedHash = -1;
    // Characters that belong to the caller (createStaticWithCStringNoCopy);
    // they are never freed and their length is never cached.
    bool _charsAreBorrowed = false;
    // Byte length of owned 8-bit text, -1 while unknown; the buffers grow
    // geometrically underneath, so appends cost amortised constant time.
    int32_t _charsLength = -1;
    int32_t _charsCapacity = 0;
    int32_t _uniCharsCapacity = 0;
};

KTObject* _KTNew_KTString();

// Whether the file's extension is "xml" (exact case), whose text is UTF-8.
bool KTFilePathIndicatesUTF8Encoding(KTFilePath* path);

// "{" + a new UUID in upper-case hexadecimal + "}", 38 characters.
KTString* KTStringCreateUUID();
// length characters from '1' to 'P', drawn from the system's random source.
KTString* KTStringWithRandomKeyOfLength(int length);

int32_t sdbm(const unsigned char* text);
int32_t djb2(const unsigned char* text);

// One character pair compared as the string comparison does: -1, 0 or 1.
int KTCompareChars(char a, char b, int caseInsensitive);
int KTCompareUniChars(unsigned short a, unsigned short b, int caseInsensitive);
inline char KTCharToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline unsigned short KTUniCharToUpper(unsigned short c) { return (c >= 'a' && c <= 'z') ? (unsigned short)(c - 32) : c; }

// The first position in the 0-terminated UTF-16 text where the 0-terminated
// pattern occurs, or nil; an empty pattern matches at the start of a non-empty
// text, and an empty text matches nothing.
const unsigned short* wcsstr(const unsigned short* text, const unsigned short* pattern);
