// The encodings in which text meets bytes: the encoding numbers, the five 8-bit
// character tables and the conversions between bytes and UTF-16, with UTF-16
// detection, UTF-8 checking and URL encoding.
//
//     unsigned short units[5];
//     int count = KTDecodeString("\xC3\xA9", units, KTStringEncodingUTF8, 2); // 1, U+00E9
//
#pragma once

#include <cstdint>
#include <string>

enum KTStringEncoding : int32_t {
    KTStringEncodingMacRoman = 0,
    KTStringEncodingWindowsLatin1 = 1,
    KTStringEncodingISOLatin1 = 2,
    KTStringEncodingNextStep = 3,
    KTStringEncodingASCII = 4,
    // UTF-16 in host byte order; the string operations handle it, the two
    // conversion routines do not.
    KTStringEncodingUnicode = 5,
    KTStringEncodingUTF8 = 1000,
    // Percent escapes, '+' for a blank.
    KTStringEncodingURLEncoded = 1001,
    KTStringEncodingUndefined = 9999,
};

// The byte order that detection found: 0 host order, 1 the opposite order.
enum KTEndian : int32_t {
    KTEndianHost = 0,
    KTEndianSwapped = 1,
};

// One entry of an 8-bit table; a table ends with an entry whose code is 0.
struct KTUnicodeMapping {
    unsigned char code;
    unsigned short unicode;
};

// The table of an 8-bit encoding (0 to 4), nil for every other value.
const KTUnicodeMapping* KTUnicodeMappingForEncoding(KTStringEncoding encoding);
// The table alone decides: U+FFFD (or 0x1A) when it has no entry, also for
// printable ASCII, which the conversions never look up.
unsigned short KTMapCharToUnichar(unsigned char c, const KTUnicodeMapping* table);
unsigned char KTMapUnicharToChar(unsigned short u, const KTUnicodeMapping* table);

// Decodes byteCount bytes into UTF-16 and writes a 0 unit after them; answers
// the units written. The destination holds byteCount + 1 units. Malformed
// UTF-8 becomes one U+FFFD per bad sequence.
int KTDecodeString(const char* source, unsigned short* destination, KTStringEncoding sourceEncoding, int byteCount);
// Encodes unitCount UTF-16 units and writes a NUL after them; answers the
// bytes written. The destination holds 4 * unitCount + 1 bytes.
int KTEcodeString(const unsigned short* source, char* destination, KTStringEncoding destEncoding, int unitCount);

// The system's own 8-bit text (C strings, the formatter's conversions, the
// log) is UTF-8. Bytes that are not UTF-8 as a whole are read as Mac OS Roman,
// the 8-bit text of the framework's earlier files, which therefore reads as it
// did. Decodes like KTDecodeString, into byteCount + 1 units.
int KTDecodeSystemString(const char* source, unsigned short* destination, int byteCount);
// Whether every byte is a complete, legal UTF-8 sequence (empty text is).
bool KTIsUTF8Text(const char* text, int byteCount);
inline bool KTIsASCIIText(const char* text, int byteCount)
{
    unsigned char any = 0;
    for (int i = 0; i < byteCount; ++i)
        any |= (unsigned char)text[i];
    return !(any & 0x80);
}
// System text as valid UTF-8 for the terminal and the toolkit: text that is
// not UTF-8 as a whole is read as Mac OS Roman, and an unpaired surrogate
// becomes U+FFFD.
std::string KTValidUTF8ForSystemText(const char* text, int byteCount);

// Recognises only the UTF-16 byte-order mark.
bool KTDetectStringEncoding(const unsigned char* dataSource, int length, KTStringEncoding* encoding, KTEndian* endian);
// Whether the UTF-8 sequence at start is complete before end and legal.
bool isLegalUTF8Sequence(const unsigned char* start, const unsigned char* end);

// URL-encodes at most length bytes of a C string into 3 * length + 1 bytes;
// answers the bytes written.
int KTEcodeURLString(const char* source, char* destination, int length);
char KTEcodeURLString_bin2hex(char c);
bool KTEcodeURLString_AlphaNumeric(char c);
