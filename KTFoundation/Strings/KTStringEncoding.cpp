// The 8-bit character tables and the conversions between bytes and UTF-16.
// The tables are kept in their published form (entries ended by code 0); the
// conversions use a direct byte table and a sorted reverse table built from
// them once.
#include "KTFoundation/Strings/KTStringEncoding.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTMacRoman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Every decoder answers this unit where a byte or sequence has no character, so a decoded U+FFFD
// may also come from text that really contained one.
constexpr unsigned short kReplacement = 0xFFFD;
// The byte written for a unit the target table lacks. 0x1A is also the ordinary code of U+001A, so
// the output alone does not tell a lost character from that control character.
constexpr unsigned char kSubstitute = 0x1A;

// Covers 0x80 to 0x9F, indexed by code minus 0x80. A 0 marks a code without a character: the
// Tables constructor skips it, so 0x80 decodes to U+20AC while 0x81 gets no entry and decodes to
// U+FFFD.
constexpr unsigned short kWindows1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// 0x80 ... 0xFD; 0xFE and 0xFF have no character.
constexpr unsigned short kNextStepHigh[126] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7,
    0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7,
    0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF,
};

// The three arrays are indexed by the encoding number, 0 to 4. The constructor fills mappings
// first and derives decode and encode from it, so a new entry has to go in before the final loop
// to reach all three.
struct Tables {
    std::vector<KTUnicodeMapping> mappings[5];
    // Byte to unit, printable ASCII included.
    std::array<unsigned short, 256> decode[5];
    // Units outside printable ASCII, sorted by unit; the first table entry of
    // a unit wins.
    std::vector<KTUnicodeMapping> encode[5];

    // Code 0 gets no entry in any table because it is the end mark, so a zero byte decodes to
    // U+FFFD through decode. Mappings leaves out printable ASCII as well; the conversions handle
    // that range themselves.
    Tables()
    {
        // The control characters go into all five tables. They are all that the ASCII table ever
        // holds besides its end mark.
        for (int c = 0x01; c <= 0x1F; ++c)
            for (auto& table : mappings)
                table.push_back({(unsigned char)c, (unsigned short)c});
        for (int c = 0x80; c <= 0xFF; ++c)
            mappings[KTStringEncodingMacRoman].push_back({(unsigned char)c, KTMacRomanToUnicode((unsigned char)c)});
        // 0x7F is added to the two Latin 1 tables only; under the other three encodings the byte
        // decodes to U+FFFD.
        mappings[KTStringEncodingWindowsLatin1].push_back({0x7F, 0x7F});
        for (int c = 0x80; c <= 0xFF; ++c) {
            unsigned short u = c < 0xA0 ? kWindows1252High[c - 0x80] : (unsigned short)c;
            if (u)
                mappings[KTStringEncodingWindowsLatin1].push_back({(unsigned char)c, u});
        }
        mappings[KTStringEncodingISOLatin1].push_back({0x7F, 0x7F});
        for (int c = 0x80; c <= 0xFF; ++c)
            mappings[KTStringEncodingISOLatin1].push_back({(unsigned char)c, (unsigned short)c});
        for (int c = 0x80; c <= 0xFD; ++c)
            mappings[KTStringEncodingNextStep].push_back({(unsigned char)c, kNextStepHigh[c - 0x80]});
        // These two entries give NextStep two codes for U+FFFD. The order matters: the first one
        // wins in a reverse lookup, so U+FFFD encodes to 0xFE.
        mappings[KTStringEncodingNextStep].push_back({0xFE, kReplacement});
        mappings[KTStringEncodingNextStep].push_back({0xFF, kReplacement});

        for (int e = 0; e < 5; ++e) {
            // The fill comes first so that each code without an entry keeps U+FFFD; printable
            // ASCII and then the table entries overwrite it.
            decode[e].fill(kReplacement);
            for (int c = 0x20; c <= 0x7E; ++c)
                decode[e][size_t(c)] = (unsigned short)c;
            for (const KTUnicodeMapping& m : mappings[e])
                decode[e][m.code] = m.unicode;
            // Copied before the end mark is appended. Otherwise the mark would sort in as a real
            // entry and unit 0 would encode to byte 0 instead of 0x1A.
            encode[e] = mappings[e];
            // The sort has to be stable: entries with the same unit keep their table order, and
            // the lower_bound in encodeUnit lands on the first of them.
            std::stable_sort(encode[e].begin(), encode[e].end(),
                [](const KTUnicodeMapping& a, const KTUnicodeMapping& b) { return a.unicode < b.unicode; });
            // KTMapCharToUnichar and KTMapUnicharToChar get no length and stop only at this entry.
            mappings[e].push_back({0, 0});
        }
    }
};

// Built on first use; the language guarantees a single initialisation even when several threads
// arrive at once. The tables never change afterwards, so pointers into them stay valid until the
// program's statics are destroyed.
const Tables& getTables()
{
    static const Tables tables;
    return tables;
}

// Guards each use of an encoding number as an array index: values such as 5 or 1000 would run past
// the five tables.
bool hasTable(KTStringEncoding encoding) { return encoding >= 0 && encoding <= 4; }

// Expects an encode table, sorted by unit. Printable ASCII must be answered before the search,
// since the table has no entries for it and the search would yield 0x1A.
unsigned char encodeUnit(const std::vector<KTUnicodeMapping>& table, unsigned short unit)
{
    if (unit >= 0x20 && unit <= 0x7E)
        return (unsigned char)unit;
    auto it = std::lower_bound(table.begin(), table.end(), unit,
        [](const KTUnicodeMapping& m, unsigned short u) { return m.unicode < u; });
    return (it != table.end() && it->unicode == unit) ? it->code : kSubstitute;
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Looks at the lead byte alone and judges nothing: a stray 0x80 to 0xBF gives 0, and 0xF8 and
// above give 4 or 5, lengths that isLegalUTF8Sequence refuses. Use the result to advance only
// after that check.
int trailingBytes(unsigned char lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Whether byte follows lead as the following byte number position (1 first).
bool isLegalFollowingByte(unsigned char lead, int position, unsigned char byte)
{
    // After a lead of 0xE0 or 0xF0 a low first byte would spell a value that fits a shorter form,
    // and after 0xF4 a high one would pass U+10FFFF. 0xED is not narrowed, so encoded surrogates
    // such as ED A0 80 count as legal here; KTValidUTF8ForSystemText deals with them separately.
    if (byte < 0x80 || byte > 0xBF)
        return false;
    if (position == 1) {
        if (lead == 0xE0 && byte < 0xA0)
            return false;
        if (lead == 0xF0 && byte < 0x90)
            return false;
        if (lead == 0xF4 && byte > 0x8F)
            return false;
    }
    return true;
}

// Never writes more units than it reads bytes, plus the final 0: a four-byte sequence gives two
// units, shorter ones give one, and each replacement uses up at least one byte. That is why
// byteCount + 1 units are enough.
int decodeUTF8(const unsigned char* source, unsigned short* destination, int byteCount)
{
    const unsigned char* end = source + byteCount;
    unsigned short* out = destination;
    while (source < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - source >= 8) {
            uint64_t word;
            // Copying into a word avoids an unaligned read. The mask tests the top bit of all
            // eight bytes at once, so byte order does not matter.
            std::memcpy(&word, source, 8);
            if (word & 0x8080808080808080ull)
                break;
            for (int i = 0; i < 8; ++i)
                out[i] = source[i];
            out += 8;
            source += 8;
        }
        // The eight-byte loop can end exactly at the end of the text, where reading a lead byte
        // would go out of bounds.
        if (source == end)
            break;
        unsigned char lead = *source;
        if (lead < 0x80) {
            *out++ = lead;
            ++source;
            continue;
        }
        int extra = trailingBytes(lead);
        // Legality also means that all following bytes lie before end and that extra is at most 3,
        // so the reads below need no further checks. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        if (isLegalUTF8Sequence(source, end)) {
            uint32_t value;
            if (extra == 1)
                value = uint32_t(lead & 0x1F) << 6 | (source[1] & 0x3F);
            else if (extra == 2)
                value = uint32_t(lead & 0x0F) << 12 | uint32_t(source[1] & 0x3F) << 6 | (source[2] & 0x3F);
            else
                value = uint32_t(lead & 0x07) << 18 | uint32_t(source[1] & 0x3F) << 12 | uint32_t(source[2] & 0x3F) << 6
                    | (source[3] & 0x3F);
            if (value <= 0xFFFF) {
                *out++ = (unsigned short)value;
            } else {
                // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
                // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
                value -= 0x10000;
                *out++ = (unsigned short)(0xD800 + (value >> 10));
                *out++ = (unsigned short)(0xDC00 + (value & 0x3FF));
            }
            source += extra + 1;
            continue;
        }
        // One replacement for the lead byte and the following bytes that
        // could still have belonged to it.
        ++source;
        // E2 82 41 gives one U+FFFD and then "A", because 0x41 cannot follow and is read again as
        // a lead. Bytes that can never start a sequence take nothing with them: C0 80 gives two
        // U+FFFD.
        if (lead >= 0xC2 && lead <= 0xF4)
            for (int position = 1; position <= extra && source < end && isLegalFollowingByte(lead, position, *source); ++position)
                ++source;
        *out++ = kReplacement;
    }
    *out = 0;
    return int(out - destination);
}

int decodeURL(const unsigned char* source, unsigned short* destination, int byteCount)
{
    const std::array<unsigned short, 256>& table = getTables().decode[KTStringEncodingMacRoman];
    int written = 0;
    for (int i = 0; i < byteCount; ++i) {
        unsigned char byte = source[i];
        if (byte == '%') {
            int byteLength = byteCount - i - 1;
            // A '%' needs at least two bytes after it; the two reads below depend on this.
            KTAssert(byteLength > 1);
            int high = hexValue(source[i + 1]), low = hexValue(source[i + 2]);
            // Two hex digits replace the '%': "%41" becomes 0x41, and i skips the digits. With
            // anything else the '%' stands for itself and the next bytes are read normally, so
            // "%zz" comes out unchanged.
            if (high >= 0 && low >= 0) {
                byte = (unsigned char)(high << 4 | low);
                i += 2;
            }
        }
        destination[written++] = table[byte];
    }
    destination[written] = 0;
    return written;
}

// Writes at most three bytes per unit, since a surrogate pair takes four bytes for two units. An
// unpaired surrogate is not replaced but written as three bytes, so the result is strict UTF-8
// only if the input is well-formed UTF-16.
int encodeUTF8(const unsigned short* source, unsigned char* destination, int unitCount)
{
    unsigned char* out = destination;
    for (int i = 0; i < unitCount; ++i) {
        uint32_t c = source[i];
        if (c < 0x80) {
            *out++ = (unsigned char)c;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < unitCount && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step over i keeps the
            // low half from being encoded again.
            c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00u);
            ++i;
        }
        if (c < 0x800) {
            *out++ = (unsigned char)(0xC0 | c >> 6);
            *out++ = (unsigned char)(0x80 | (c & 0x3F));
        } else if (c <= 0xFFFF) {
            *out++ = (unsigned char)(0xE0 | c >> 12);
            *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            *out++ = (unsigned char)(0x80 | (c & 0x3F));
        } else {
            *out++ = (unsigned char)(0xF0 | c >> 18);
            *out++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
            *out++ = (unsigned char)(0x80 | (c & 0x3F));
        }
    }
    *out = 0;
    return int(out - destination);
}

} // namespace

const KTUnicodeMapping* KTUnicodeMappingForEncoding(KTStringEncoding encoding)
{
    // The pointer leads into the shared static tables; callers must not free it.
    return hasTable(encoding) ? getTables().mappings[encoding].data() : nullptr;
}

unsigned short KTMapCharToUnichar(unsigned char c, const KTUnicodeMapping* table)
{
    if (table)
        for (; table->code; ++table)
            if (table->code == c)
                return table->unicode;
    return kReplacement;
}

unsigned char KTMapUnicharToChar(unsigned short u, const KTUnicodeMapping* table)
{
    // Searches in table order, so for a unit with two codes it picks the same one as encodeUnit
    // does with its sorted table.
    if (table)
        for (; table->code; ++table)
            if (table->unicode == u)
                return table->code;
    return kSubstitute;
}

int KTDecodeString(const char* source, unsigned short* destination, KTStringEncoding sourceEncoding, int byteCount)
{
    KTAssert(sourceEncoding != KTStringEncodingUndefined);
    // A negative count is treated as empty text; the final 0 is still written, so the destination
    // needs room for one unit even then.
    if (byteCount < 0)
        byteCount = 0;
    const auto* bytes = (const unsigned char*)source;
    if (sourceEncoding == KTStringEncodingUTF8)
        return decodeUTF8(bytes, destination, byteCount);
    if (sourceEncoding == KTStringEncodingURLEncoded)
        return decodeURL(bytes, destination, byteCount);
    if (hasTable(sourceEncoding)) {
        const std::array<unsigned short, 256>& table = getTables().decode[sourceEncoding];
        for (int i = 0; i < byteCount; ++i)
            destination[i] = table[bytes[i]];
    } else {
        // Reached by encodings without a table or a decoder of their own, such as
        // KTStringEncodingUnicode. Only printable ASCII survives; control characters become U+FFFD
        // too.
        for (int i = 0; i < byteCount; ++i)
            destination[i] = (bytes[i] >= 0x20 && bytes[i] <= 0x7E) ? bytes[i] : kReplacement;
    }
    destination[byteCount] = 0;
    return byteCount;
}

int KTEcodeString(const unsigned short* source, char* destination, KTStringEncoding destEncoding, int unitCount)
{
    KTAssert(destEncoding != KTStringEncodingUndefined);
    if (unitCount < 0)
        unitCount = 0;
    auto* out = (unsigned char*)destination;
    if (destEncoding == KTStringEncodingUTF8)
        return encodeUTF8(source, out, unitCount);
    if (destEncoding == KTStringEncodingURLEncoded) {
        // The text first becomes ISO Latin 1, one byte per unit, and those bytes are escaped:
        // U+00E9 gives "%E9", and a unit outside Latin 1 gives "%1A". The inner call takes the
        // table branch, so it does not recurse further. The extra byte holds its NUL.
        std::vector<char> latin1(size_t(unitCount) + 1);
        KTEcodeString(source, latin1.data(), KTStringEncodingISOLatin1, unitCount);
        int written = 0;
        for (int i = 0; i < unitCount; ++i) {
            char byte = latin1[size_t(i)];
            if (byte == ' ') {
                out[written++] = '+';
            } else if (KTEcodeURLString_AlphaNumeric(byte)) {
                out[written++] = (unsigned char)byte;
            } else {
                out[written++] = '%';
                out[written++] = (unsigned char)KTEcodeURLString_bin2hex(char((unsigned char)byte >> 4));
                out[written++] = (unsigned char)KTEcodeURLString_bin2hex(byte);
            }
        }
        out[written] = 0;
        return written;
    }
    if (hasTable(destEncoding)) {
        const std::vector<KTUnicodeMapping>& table = getTables().encode[destEncoding];
        for (int i = 0; i < unitCount; ++i)
            out[i] = encodeUnit(table, source[i]);
    } else {
        for (int i = 0; i < unitCount; ++i)
            out[i] = (source[i] >= 0x20 && source[i] <= 0x7E) ? (unsigned char)source[i] : kSubstitute;
    }
    out[unitCount] = 0;
    return unitCount;
}

bool KTDetectStringEncoding(const unsigned char* dataSource, int length, KTStringEncoding* encoding, KTEndian* endian)
{
    // Checked before the assertion, so empty data may come with a null pointer. An odd length
    // cannot be whole UTF-16 units.
    if (length < 2 || length % 2 != 0)
        return false;
    KTAssert(dataSource);
    uint16_t mark;
    // Reads the mark in host order, so 0xFEFF means the data matches the host. On a little-endian
    // machine the bytes FF FE read as 0xFEFF, host order, and FE FF as 0xFFFE, swapped.
    std::memcpy(&mark, dataSource, 2);
    if (mark != 0xFEFF && mark != 0xFFFE)
        return false;
    // Both results are optional, and they are left untouched when no mark is found.
    if (encoding)
        *encoding = KTStringEncodingUnicode;
    if (endian)
        *endian = mark == 0xFEFF ? KTEndianHost : KTEndianSwapped;
    return true;
}

bool KTIsUTF8Text(const char* text, int byteCount)
{
    const auto* p = (const unsigned char*)text;
    const unsigned char* end = p + std::max(byteCount, 0);
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // One bad or cut-off sequence rejects the whole text, which is what makes
        // KTDecodeSystemString fall back to Mac OS Roman for all of it. C3 A9 is one character,
        // but C3 A9 FF is read as three.
        if (!isLegalUTF8Sequence(p, end))
            return false;
        p += trailingBytes(*p) + 1;
    }
    return true;
}

int KTDecodeSystemString(const char* source, unsigned short* destination, int byteCount)
{
    if (byteCount < 0)
        byteCount = 0;
    return KTDecodeString(source, destination,
        KTIsUTF8Text(source, byteCount) ? KTStringEncodingUTF8 : KTStringEncodingMacRoman, byteCount);
}

std::string KTValidUTF8ForSystemText(const char* text, int byteCount)
{
    if (byteCount <= 0)
        return {};
    // Most text is valid UTF-8 already: no encoded surrogate (ED A0 ... ED BF).
    if (KTIsUTF8Text(text, byteCount)) {
        bool hasSurrogate = false;
        // In text that passed the check 0xED occurs only as a lead byte, since following bytes end
        // at 0xBF, so this plain byte scan cannot hit the middle of another character.
        for (int i = 0; i + 1 < byteCount && !hasSurrogate; ++i)
            hasSurrogate = (unsigned char)text[i] == 0xED && (unsigned char)text[i + 1] >= 0xA0;
        if (!hasSurrogate)
            return std::string(text, size_t(byteCount));
    }
    std::vector<unsigned short> units(size_t(byteCount) + 1);
    int count = KTDecodeSystemString(text, units.data(), byteCount);
    // Two encoded surrogates that form a pair are kept and come out as one character: ED A0 BD ED
    // B8 80 decodes to D83D DE00 and is written as F0 9F 98 80. Only a half without its partner is
    // replaced.
    for (int i = 0; i < count; ++i) {
        unsigned short unit = units[size_t(i)];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[size_t(i) + 1] >= 0xDC00
            && units[size_t(i) + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            units[size_t(i)] = kReplacement;
    }
    // Three bytes per unit is the most encodeUTF8 writes, and one more takes its NUL. The resize
    // below cuts off the NUL and the unused rest.
    std::string bytes(size_t(3 * count + 1), '\0');
    int written = KTEcodeString(units.data(), bytes.data(), KTStringEncodingUTF8, count);
    bytes.resize(size_t(written));
    return bytes;
}

bool isLegalUTF8Sequence(const unsigned char* start, const unsigned char* end)
{
    if (!start || start >= end)
        return false;
    unsigned char lead = *start;
    int extra = trailingBytes(lead);
    // Tested before any following byte is read, so a sequence cut off by end is refused without
    // reading past it.
    if (extra > 3 || end - start < extra + 1)
        return false;
    // Refuses stray following bytes, C0 and C1, which could only spell ASCII in two bytes, and
    // leads whose values would pass U+10FFFF.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (int position = 1; position <= extra; ++position)
        if (!isLegalFollowingByte(lead, position, start[position]))
            return false;
    return true;
}

char KTEcodeURLString_bin2hex(char c)
{
    // Only the low four bits count, so callers pass the byte shifted by four for the first digit
    // and the byte itself for the second.
    return "0123456789ABCDEF"[c & 0x0F];
}

bool KTEcodeURLString_AlphaNumeric(char c)
{
    // Compares ASCII ranges, so the answer does not depend on the locale. Punctuation such as '-'
    // or '.' is not included and gets escaped by both URL encoders.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Escapes the bytes as they are, with no change of encoding: UTF-8 C3 A9 becomes "%C3%A9", where
// KTEcodeString goes through ISO Latin 1 and writes "%E9".
int KTEcodeURLString(const char* source, char* destination, int length)
{
    int written = 0;
    if (source && length > 0) {
        // Stops at the NUL or at length, whichever comes first. A null source or a length of 0 or
        // less skips the loop and leaves an empty string in the destination.
        for (int i = 0; i < length && source[i]; ++i) {
            char byte = source[i];
            if (byte == ' ') {
                destination[written++] = '+';
            } else if (KTEcodeURLString_AlphaNumeric(byte)) {
                destination[written++] = byte;
            } else {
                destination[written++] = '%';
                destination[written++] = KTEcodeURLString_bin2hex(char((unsigned char)byte >> 4));
                destination[written++] = KTEcodeURLString_bin2hex(byte);
            }
        }
    }
    destination[written] = 0;
    return written;
}
