/*
 * Checks conversion between bytes and UTF-16 units, first in the bare functions and their mapping
 * tables, then in the string methods, and last through files on disk. The decode and encode
 * helpers carry most of the low-level tests: they size and prefill a buffer, run one conversion,
 * check its terminator and cut the result to the returned count. Where glibc's iconv knows the
 * same encoding it serves as an independent reference. The rules that recur are 0xFFFD for bytes
 * that cannot be decoded, 0x1A for units that cannot be encoded, and Mac Roman as the meaning of
 * plain 8-bit text.
 */
#include "KTFileTestSupport.h"
#include "KTMemoryCoder.h"
#include "KTTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>
#include <vector>

namespace {
using Units = std::vector<unsigned short>;

// An exception from the decoder passes straight through, which lets tests call this inside
// KTCatchException.
Units decode(const std::string& bytes, KTStringEncoding encoding)
{
    // One unit for each byte is enough: even four UTF-8 bytes make just two units. The extra unit
    // is for the terminator, and the nonzero filler makes a missing one show.
    Units units(bytes.size() + 1, 0xAAAA);
    int count = KTDecodeString(bytes.data(), units.data(), encoding, int(bytes.size()));
    EXPECT_EQ(units[size_t(count)], 0) << "terminating unit";
    units.resize(size_t(count));
    return units;
}

std::string encode(const Units& units, KTStringEncoding encoding)
{
    // Four bytes for each unit leave room to spare, as a unit takes at most three in UTF-8 or as a
    // URL escape such as "%2F". The filler is not zero, so a NUL that was not written is noticed.
    std::string bytes(4 * units.size() + 1, '\x55');
    int count = KTEcodeString(units.data(), bytes.data(), encoding, int(units.size()));
    EXPECT_EQ(bytes[size_t(count)], 0) << "terminating NUL";
    bytes.resize(size_t(count));
    return bytes;
}

int entryCount(const KTUnicodeMapping* table)
{
    // A table ends at the entry whose code is 0, so byte 0 itself can have no entry.
    int count = 0;
    while (table[count].code)
        ++count;
    return count;
}

// What glibc's iconv makes of one byte: the UTF-16 unit, or -1 when it
// refuses the byte.
int iconvDecode(const char* charset, unsigned char byte)
{
    // The byte order is named outright because plain "UTF-16" would put a mark in front of the
    // unit and break the two-byte check below.
    iconv_t cd = iconv_open("UTF-16LE", charset);
    EXPECT_NE(cd, (iconv_t)-1) << charset;
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = (char*)out;
    size_t inLeft = 1, outLeft = sizeof(out);
    size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Anything other than exactly one unit counts as a refusal.
    if (result == (size_t)-1 || sizeof(out) - outLeft != 2)
        return -1;
    // The low byte comes first: 0xAC and 0x20 make 0x20AC.
    return out[0] | out[1] << 8;
}
} // namespace

TEST(KTStringEncodingTables, HoldTheirEntryCountsAndLandmarks)
{
    // The counts follow from which bytes have entries. 0x01 to 0x1F give 31, which is all ASCII
    // has; the upper half adds 128, making 159 for Mac Roman. ISO Latin 1 also has 0x7F and
    // reaches 160, while Windows Latin 1 loses five undefined bytes from that and has 155.
    const struct {
        KTStringEncoding encoding;
        int entries;
        std::map<int, int> landmarks; // byte -> unit, -1 for no entry
    } tables[] = {
        {KTStringEncodingMacRoman, 159, {{0x01, 0x01}, {0x1F, 0x1F}, {0x7F, -1}, {0x8E, 0xE9}, {0xDB, 0x20AC}, {0xF0, 0xF8FF}, {0xBD, 0x03A9}, {0xC6, 0x2206}, {0xFF, 0x02C7}}},
        {KTStringEncodingWindowsLatin1, 155, {{0x7F, 0x7F}, {0x80, 0x20AC}, {0x81, -1}, {0x8D, -1}, {0x8F, -1}, {0x90, -1}, {0x9D, -1}, {0x9F, 0x0178}, {0xA0, 0xA0}, {0xFF, 0xFF}}},
        {KTStringEncodingISOLatin1, 160, {{0x7F, 0x7F}, {0x80, 0x80}, {0x9F, 0x9F}, {0xE9, 0xE9}}},
        {KTStringEncodingNextStep, 159, {{0x7F, -1}, {0x80, 0xA0}, {0xA4, 0x2044}, {0xA9, 0x2019}, {0xD5, 0xE0}, {0xE8, 0x0141}, {0xFD, 0xFF}, {0xFE, 0xFFFD}, {0xFF, 0xFFFD}}},
        {KTStringEncodingASCII, 31, {{0x01, 0x01}, {0x1F, 0x1F}, {0x7F, -1}, {0x80, -1}}},
    };
    for (const auto& t : tables) {
        const KTUnicodeMapping* table = KTUnicodeMappingForEncoding(t.encoding);
        ASSERT_NE(table, nullptr) << t.encoding;
        EXPECT_EQ(entryCount(table), t.entries) << t.encoding;
        for (auto [byte, unit] : t.landmarks) {
            // A byte without an entry must give the replacement character, both from the bare
            // table lookup and from a full decode.
            unsigned short expected = unit < 0 ? 0xFFFD : (unsigned short)unit;
            EXPECT_EQ(KTMapCharToUnichar((unsigned char)byte, table), expected) << t.encoding << " byte " << byte;
            EXPECT_EQ(decode(std::string(1, char(byte)), t.encoding), Units{expected}) << t.encoding << " byte " << byte;
        }
        // Printable ASCII is not in any table but always maps to itself.
        EXPECT_EQ(KTMapCharToUnichar('A', table), 0xFFFD);
        EXPECT_EQ(decode("A~ ", t.encoding), (Units{'A', '~', ' '}));
        EXPECT_EQ(encode(Units{'A', '~', ' '}, t.encoding), "A~ ");
        // Every entry encodes back to its byte unless an earlier entry has the unit.
        for (const KTUnicodeMapping* m = table; m->code; ++m) {
            // In the NextStep table 0xFE and 0xFF both map to 0xFFFD, so at most one of them can
            // encode back. The condition passes over the other.
            if (KTMapUnicharToChar(m->unicode, table) == m->code) {
                EXPECT_EQ(encode(Units{m->unicode}, t.encoding), std::string(1, char(m->code)));
            }
        }
    }
    // UTF-8 and UTF-16 have no byte table, so callers must expect null here. The reverse lookup
    // accepts a null table and answers the substitute byte 0x1A.
    EXPECT_EQ(KTUnicodeMappingForEncoding(KTStringEncodingUTF8), nullptr);
    EXPECT_EQ(KTUnicodeMappingForEncoding(KTStringEncodingUnicode), nullptr);
    EXPECT_EQ(KTMapUnicharToChar(0xE9, nullptr), 0x1A);
}

TEST(KTStringEncodingTables, AgreeWithIconvExceptWhereTheTableDecides)
{
    const struct {
        KTStringEncoding encoding;
        const char* charset;
        std::map<int, int> differences; // byte -> iconv's unit where the table differs
    } charsets[] = {
        // iconv maps the Apple logo into another private-use code, 0xC6 to
        // the Greek capital delta instead of the increment sign, and 0x7F to
        // itself where the table has no entry.
        {KTStringEncodingMacRoman, "MACINTOSH", {{0x7F, 0x7F}, {0xC6, 0x0394}, {0xF0, 0xE01E}}},
        {KTStringEncodingWindowsLatin1, "CP1252", {}},
        {KTStringEncodingISOLatin1, "ISO-8859-1", {}},
    };
    for (const auto& c : charsets) {
        const KTUnicodeMapping* table = KTUnicodeMappingForEncoding(c.encoding);
        std::map<int, int> differences;
        // Byte 0 is left out because no table can hold it.
        for (int byte = 0x01; byte <= 0xFF; ++byte) {
            int theirs = iconvDecode(c.charset, (unsigned char)byte);
            unsigned short ours = decode(std::string(1, char(byte)), c.encoding)[0];
            // These are the bytes the charset leaves undefined, such as 0x81 in CP1252; they must
            // decode to the replacement character.
            if (theirs < 0)
                EXPECT_EQ(ours, 0xFFFD) << c.charset << " byte " << byte;
            else if (theirs != ours)
                differences[byte] = theirs;
        }
        // Comparing whole maps catches a listed difference that has gone away as well as a new
        // one.
        EXPECT_EQ(differences, c.differences) << c.charset;
        (void)table;
    }
}

TEST(KTStringEncoding, EncodesUnitsTheTablesLack)
{
    EXPECT_EQ(encode(Units{0xE9}, KTStringEncodingMacRoman), "\x8E");
    EXPECT_EQ(encode(Units{0xE9}, KTStringEncodingASCII), "\x1A");
    // A zero unit does not end the text, as the length decides how much is encoded. Neither unit
    // is in the Mac Roman table, so each becomes 0x1A, while ISO Latin 1 below has an entry for
    // 0x7F.
    EXPECT_EQ(encode(Units{0x0000, 0x007F}, KTStringEncodingMacRoman), "\x1A\x1A");
    EXPECT_EQ(encode(Units{0x007F}, KTStringEncodingISOLatin1), "\x7F");
    EXPECT_EQ(encode(Units{0x20AC}, KTStringEncodingWindowsLatin1), "\x80");
    EXPECT_EQ(encode(Units{0x4E00}, KTStringEncodingNextStep), "\x1A");
    // With no table for this encoding, only ASCII passes into bytes. The literal is split because
    // the hex escape would otherwise take the a as another digit.
    EXPECT_EQ(encode(Units{0xE9, 'a'}, KTStringEncodingUnicode), "\x1A" "a");
}

TEST(KTStringEncoding, DecodesUTF8AndReplacesEachBadSequence)
{
    // A character above 0xFFFF becomes a surrogate pair: U+1F3B5 less 0x10000 is 0xF3B5, whose
    // upper bits 0x3C give 0xD83C and whose low ten bits 0x3B5 give 0xDFB5. A sequence that starts
    // well and breaks off, such as E2 82 before y, gets one replacement. Bytes that could not
    // begin a legal sequence, such as E0 80 80, get one each.
    const struct {
        std::string bytes;
        Units units;
    } cases[] = {
        {"", {}},
        {"plain ascii text", Units(std::begin(u"plain ascii text"), std::end(u"plain ascii text") - 1)},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x8E\xB5", {0xD83C, 0xDFB5}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"\xED\xA0\x80", {0xD800}}, // encoded surrogates pass as lone units
        {"a\xC3", {'a', 0xFFFD}},   // truncated at the end
        {"\xC0\x80", {0xFFFD, 0xFFFD}},
        {"\xFF", {0xFFFD}},
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"x\xE2\x82y", {'x', 0xFFFD, 'y'}}, // one replacement for the broken sequence
        {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"caf\xC3\xA9 \x80 ok", {'c', 'a', 'f', 0xE9, ' ', 0xFFFD, ' ', 'o', 'k'}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes, KTStringEncodingUTF8), c.units) << "bytes of length " << c.bytes.size();
}

TEST(KTStringEncoding, ChecksSingleUTF8Sequences)
{
    // The end passed in is the exact end of the bytes, so a lone lead byte is judged as
    // incomplete.
    auto legal = [](const std::string& bytes) {
        auto* start = (const unsigned char*)bytes.data();
        return isLegalUTF8Sequence(start, start + bytes.size());
    };
    EXPECT_TRUE(legal("a"));
    EXPECT_TRUE(legal("\xC3\xA9"));
    EXPECT_TRUE(legal("\xF0\x9F\x8E\xB5"));
    EXPECT_TRUE(legal("\xED\xA0\x80"));
    EXPECT_FALSE(legal("\xC3"));
    // Forms longer than needed are refused: C1 BF would be 0x7F, which fits in one byte, E0 9F 80
    // would be 0x7C0, which fits in two, and F0 8F 80 80 would be 0xF000, which fits in three.
    EXPECT_FALSE(legal("\xC1\xBF"));
    EXPECT_FALSE(legal("\xE0\x9F\x80"));
    EXPECT_FALSE(legal("\xF0\x8F\x80\x80"));
    // This would be 0x110000, one past the last code point.
    EXPECT_FALSE(legal("\xF4\x90\x80\x80"));
    EXPECT_FALSE(legal("\xF5\x80\x80\x80"));
    EXPECT_FALSE(legal("\xFC\x80\x80\x80\x80\x80"));
    EXPECT_FALSE(legal("\x80"));
}

TEST(KTStringEncoding, EncodesUTF8LikeIconv)
{
    // The units sit where the encoded length changes: 0x7FF is the last to take two bytes and
    // 0x800 the first to take three. 0xD83C and 0xDFB5 are a pair and must become one four-byte
    // sequence.
    Units text = {'A', 0xE9, 0x20AC, 0xD83C, 0xDFB5, 0x7FF, 0x800, 0xFFFF};
    std::string ours = encode(text, KTStringEncodingUTF8);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    // The units are handed over as raw memory, which is UTF-16LE only on a little-endian host.
    std::string in((const char*)text.data(), text.size() * 2);
    std::string out(64, 0);
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), (size_t)-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    EXPECT_EQ(ours, out);
    // A lone surrogate is written by its own value.
    EXPECT_EQ(encode(Units{0xD800}, KTStringEncodingUTF8), "\xED\xA0\x80");
    // And everything decodes back.
    EXPECT_EQ(decode(ours, KTStringEncodingUTF8), text);
}

TEST(KTStringEncoding, DecodesAndEncodesURLText)
{
    // "%41" becomes A, but a percent sign without two hex digits after it stays as text, and so
    // does the plus sign.
    EXPECT_EQ(decode("a%41+b%zz", KTStringEncodingURLEncoded), (Units{'a', 'A', '+', 'b', '%', 'z', 'z'}));
    // An escaped byte is read as Mac Roman, where 0x8E is é.
    EXPECT_EQ(decode("%8e%20", KTStringEncodingURLEncoded), (Units{0xE9, ' '}));
    // A percent sign too close to the end is not kept as text like "%zz": with fewer than two
    // characters after it, decoding raises.
    KTException* caught = KTCatchException([] { decode("ab%", KTStringEncodingURLEncoded); });
    EXPECT_EQ(assertedExpression(caught), "byteLength > 1");
    caught = KTCatchException([] { decode("ab%4", KTStringEncodingURLEncoded); });
    EXPECT_EQ(assertedExpression(caught), "byteLength > 1");

    // A blank is written as a plus sign, and é by its own unit value, 0xE9, not by its Mac Roman
    // byte.
    EXPECT_EQ(encode(Units{' ', '/', 0xE9, 'z', '9'}, KTStringEncodingURLEncoded), "+%2F%E9z9");
    EXPECT_EQ(encode(Units{0x20AC}, KTStringEncodingURLEncoded), "%1A");

    // Each of up to eight characters can grow to three bytes, and the NUL needs one more.
    char buffer[3 * 8 + 1];
    // The last argument limits the characters read, not the bytes written, and the text may end
    // sooner: five characters are read here and seven bytes come out.
    EXPECT_EQ(KTEcodeURLString("a b/c", buffer, 8), 7);
    EXPECT_STREQ(buffer, "a+b%2Fc");
    EXPECT_EQ(KTEcodeURLString("abc", buffer, 2), 2);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(KTEcodeURLString("", buffer, 4), 0);
    EXPECT_EQ(KTEcodeURLString("abc", buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
    // The low four bits alone choose the digit, and letters are upper case.
    EXPECT_EQ(KTEcodeURLString_bin2hex(char(0x1C)), 'C');
    EXPECT_TRUE(KTEcodeURLString_AlphaNumeric('q'));
    EXPECT_FALSE(KTEcodeURLString_AlphaNumeric('-'));
}

TEST(KTStringEncoding, UndefinedEncodingIsAnAssertion)
{
    KTException* caught = KTCatchException([] { decode("a", KTStringEncodingUndefined); });
    // The expected text is the failed condition itself, so renaming the parameter breaks this
    // test.
    EXPECT_EQ(assertedExpression(caught), "sourceEncoding != KTStringEncodingUndefined");
    EXPECT_EQ(assertedSource(caught), "KTStringEncoding");
    caught = KTCatchException([] { encode(Units{'a'}, KTStringEncodingUndefined); });
    EXPECT_EQ(assertedExpression(caught), "destEncoding != KTStringEncodingUndefined");
}

TEST(KTStringEncoding, DetectsOnlyTheUTF16Mark)
{
    // The length must be a whole number of units: the same mark followed by one byte is not
    // detected, followed by two it is. A mark in the other order is reported as swapped.
    const struct {
        std::string bytes;
        bool detected;
        KTEndian endian;
    } cases[] = {
        {std::string(), false, KTEndianHost},
        {std::string("\xFF", 1), false, KTEndianHost},
        {std::string("\xFF\xFE\x41", 3), false, KTEndianHost},
        {std::string("\xFF\xFE\x41\x00", 4), true, KTEndianHost}, // little-endian host
        {std::string("\xFE\xFF\x00\x41", 4), true, KTEndianSwapped},
        {std::string("\x41\x42", 2), false, KTEndianHost},
        {std::string("\xEF\xBB\xBF\x41", 4), false, KTEndianHost}, // UTF-8 mark: never detected
    };
    for (const auto& c : cases) {
        KTStringEncoding encoding = KTStringEncodingUndefined;
        KTEndian endian = KTEndianHost;
        EXPECT_EQ(KTDetectStringEncoding((const unsigned char*)c.bytes.data(), int(c.bytes.size()), &encoding, &endian), c.detected);
        // The two results are looked at only after a detection, so nothing is promised about them
        // otherwise.
        if (c.detected) {
            EXPECT_EQ(encoding, KTStringEncodingUnicode);
            EXPECT_EQ(endian, c.endian);
        }
    }
    // The mark alone is enough, and a caller may pass null for results it does not want.
    EXPECT_TRUE(KTDetectStringEncoding((const unsigned char*)"\xFF\xFE", 2, nullptr, nullptr));
}

//==============================================================================
// The string operations over the encodings

TEST(KTStringEncodings, CreatingFromBytesInEachEncoding)
{
    ScopedPool pool;
    KTString* utf8 = KTString::createWithCStringAndEncoding("caf\xC3\xA9", KTStringEncodingUTF8);
    EXPECT_EQ(utf8->getLength(), 4);
    EXPECT_EQ(utf8->getCharacterAtIndex(3), 0xE9);
    // A string with UTF-16 text answers its C string in UTF-8, so the same two bytes come back.
    EXPECT_STREQ(utf8->getCString(), "caf\xC3\xA9");
    EXPECT_FALSE(utf8->isMutable());

    // A file with one bad byte keeps the rest of its text.
    KTString* damaged = KTString::createWithCharsAndEncoding("ab\xFF" "cd", 5, KTStringEncodingUndefined);
    // An undefined encoding is accepted here, unlike in the bare decoder, and the bytes are read
    // as UTF-8. 0xFF turns into one unit, so the length stays 5, yet that unit takes three bytes
    // when written out.
    EXPECT_EQ(damaged->getLength(), 5);
    EXPECT_EQ(damaged->getCharacterAtIndex(2), 0xFFFD);
    EXPECT_STREQ(damaged->getCString(), "ab\xEF\xBF\xBD" "cd");

    KTString* windows = KTString::createWithCharsAndEncoding("\x80", 1, KTStringEncodingWindowsLatin1);
    EXPECT_EQ(windows->getCharacterAtIndex(0), 0x20AC);
    // The euro sign is 0x80 in Windows Latin 1 and 0xDB in Mac Roman, so equality goes by
    // character and not by source byte.
    EXPECT_TRUE(windows->isEqualTo(KTString::createWithCString("\xDB")));
}

TEST(KTStringEncodings, MacRomanBytesStayEightBitAndStopAtNul)
{
    ScopedPool pool;
    KTString* string = KTNewObject<KTString>();
    // Five bytes are offered, but Mac Roman text stops at the NUL after "ab".
    string->appendCharsWithEncoding("ab\0cd", 5, KTStringEncodingMacRoman);
    EXPECT_EQ(string->getLength(), 2);
    // Two UTF-8 bytes add one character to text that was 8-bit so far. From then on the C string
    // is UTF-8.
    string->appendCharsWithEncoding("\xC3\xA9", 2, KTStringEncodingUTF8);
    EXPECT_EQ(string->getLength(), 3);
    EXPECT_STREQ(string->getCString(), "ab\xC3\xA9");
    string->setCStringWithEncoding("x%41", KTStringEncodingURLEncoded);
    EXPECT_STREQ(string->getCString(), "xA");
    // This string was not handed to the pool, so it is released by hand.
    string->release();
}

TEST(KTStringEncodings, ConvertingToAnEncoding)
{
    ScopedPool pool;
    KTString* text = KTString::createWithCString("\x8E");
    // Converting to another encoding allocates a new buffer, which the caller must give to KTFree.
    char* utf8 = text->getCStringWithEncoding(KTStringEncodingUTF8);
    EXPECT_STREQ(utf8, "\xC3\xA9");
    KTFree(utf8);
    EXPECT_STREQ(text->getCStringWithEncoding(KTStringEncodingMacRoman), "\x8E");
    KTString* ascii = KTString::createWithCString("plain");
    // Asking 8-bit text for Mac Roman answers the string's own pointer. That buffer belongs to the
    // string and must not be freed.
    EXPECT_EQ(ascii->getCStringWithEncoding(KTStringEncodingMacRoman), ascii->getCString());

    // The empty string converts to the empty result in every encoding.
    for (KTStringEncoding encoding : {KTStringEncodingUTF8, KTStringEncodingISOLatin1, KTStringEncodingURLEncoded}) {
        // The whole conversion runs inside the catch, so an exception fails the row of its
        // encoding and the loop goes on. Even an empty result is a buffer to free.
        KTException* caught = KTCatchException([&] {
            char* empty = KTString::getEmptyString()->getCStringWithEncoding(encoding);
            EXPECT_STREQ(empty, "");
            KTFree(empty);
        });
        EXPECT_EQ(caught, nullptr) << encoding;
    }
    EXPECT_STREQ(KTString::getEmptyString()->getCStringWithEncoding(KTStringEncodingMacRoman), "");
}

TEST(KTStringEncodings, ReadingDataHonoursTheUTF16MarkAndLeavesTheDataAlone)
{
    ScopedPool pool;
    // A UTF-16 mark wins over the encoding asked for, as the Mac Roman row shows, and is not part
    // of the text. Without a mark, units are read in host order, so 41 42 gives 0x4241. A last odd
    // byte is dropped, which leaves nothing of a single byte.
    const struct {
        std::string bytes;
        KTStringEncoding encoding;
        Units units;
    } cases[] = {
        {std::string("\xFF\xFE\x41\x00", 4), KTStringEncodingUndefined, {'A'}},
        {std::string("\xFE\xFF\x00\x41", 4), KTStringEncodingUndefined, {'A'}},
        {std::string("\xFE\xFF\x00\x41", 4), KTStringEncodingMacRoman, {'A'}},
        {std::string("\x41\x42", 2), KTStringEncodingUnicode, {0x4241}},
        {std::string("\x41\x42\x43", 3), KTStringEncodingUnicode, {0x4241}},
        {std::string("caf\xC3\xA9", 5), KTStringEncodingUndefined, {'c', 'a', 'f', 0xE9}},
        {std::string("caf\xC3\xA9", 5), KTStringEncodingISOLatin1, {'c', 'a', 'f', 0xC3, 0xA9}},
        {std::string("a\xFF" "b", 3), KTStringEncodingUndefined, {'a', 0xFFFD, 'b'}},
        {std::string(), KTStringEncodingUnicode, {}},
        {std::string("\x41", 1), KTStringEncodingUnicode, {}},
    };
    for (const auto& c : cases) {
        KTData* data = KTData::createWithBytes(c.bytes.data(), int(c.bytes.size()));
        KTString* string = KTString::createWithDataAndEncoding(data, c.encoding);
        EXPECT_FALSE(string->isMutable());
        Units units(string->getCharactersPtr(), string->getCharactersPtr() + string->getLength());
        EXPECT_EQ(units, c.units) << "case of " << c.bytes.size() << " bytes, encoding " << c.encoding;
        // Text in the other byte order has to be swapped in a copy, so the data must still hold
        // its original bytes afterwards.
        EXPECT_EQ(std::string(data->getBytes(), size_t(data->getLength())), c.bytes);
    }
}

TEST(KTStringEncodings, WritingData)
{
    ScopedPool pool;
    KTString* three = KTString::createWithCString("ab\x8E");
    // The terminator is one unit of the encoding: two bytes more for UTF-16, one for the others.
    // Byte strings with zeros inside are given a length, as they would otherwise end at the first
    // zero.
    const struct {
        KTStringEncoding encoding;
        std::string plain, terminated;
    } cases[] = {
        {KTStringEncodingUnicode, std::string("a\0b\0\xE9\0", 6), std::string("a\0b\0\xE9\0\0\0", 8)},
        {KTStringEncodingMacRoman, "ab\x8E", std::string("ab\x8E\0", 4)},
        {KTStringEncodingUTF8, "ab\xC3\xA9", std::string("ab\xC3\xA9\0", 5)},
        {KTStringEncodingASCII, "ab\x1A", std::string("ab\x1A\0", 4)},
    };
    for (const auto& c : cases) {
        KTData* plain = three->getDataWithEncoding(c.encoding);
        KTData* terminated = three->getNullTerminatedDataWithEncoding(c.encoding);
        EXPECT_EQ(std::string(plain->getBytes(), size_t(plain->getLength())), c.plain) << c.encoding;
        EXPECT_EQ(std::string(terminated->getBytes(), size_t(terminated->getLength())), c.terminated) << c.encoding;
    }
    EXPECT_EQ(KTString::getEmptyString()->getDataWithEncoding(KTStringEncodingUTF8)->getLength(), 0);
    // The empty string gives a single byte here, also for UTF-16.
    EXPECT_EQ(KTString::getEmptyString()->getNullTerminatedDataWithEncoding(KTStringEncodingUnicode)->getLength(), 1);
}

//==============================================================================
// Files

using KTStringFileTest = TemporaryFolderTest;

// UTF-16 is written without a mark, eight bytes for four characters, so the reader has to be told
// the encoding again. Files that do carry a mark are tested separately below.
TEST_F(KTStringFileTest, WritingUsesTheEncodingAndReadingFindsTheUTF16Mark)
{
    KTString* text = KTString::createWithCharsAndEncoding("caf\xC3\xA9", 5, KTStringEncodingUTF8);
    const struct {
        KTStringEncoding encoding;
        std::string bytes;
    } cases[] = {
        {KTStringEncodingUTF8, "caf\xC3\xA9"},
        {KTStringEncodingMacRoman, "caf\x8E"},
        {KTStringEncodingISOLatin1, "caf\xE9"},
        {KTStringEncodingUnicode, std::string("c\0a\0f\0\xE9\0", 8)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(text->writeToFileUsingEncoding(filePath("text"), c.encoding)) << c.encoding;
        EXPECT_EQ(read("text"), c.bytes) << c.encoding;
        // The object belongs to the test and is released at the end of each round.
        KTString* again = KTNewObject<KTString>()->initWithContentsOfFileUsingEncoding(filePath("text"), c.encoding);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isEqualTo(text)) << c.encoding;
        EXPECT_FALSE(again->isMutable());
        again->release();
    }
    // writeToFile is the system encoding.
    ASSERT_TRUE(text->writeToFile(filePath("roman")));
    EXPECT_EQ(read("roman"), "caf\x8E");
    // Without an encoding: UTF-16 by its mark in either order, else UTF-8.
    const struct {
        std::string bytes;
        const char* utf8;
    } files[] = {
        {std::string("\xFF\xFE" "c\0a\0f\0\xE9\0", 10), "caf\xC3\xA9"},
        {std::string("\xFE\xFF" "\0c\0a\0f\0\xE9", 10), "caf\xC3\xA9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
    };
    for (const auto& f : files) {
        write("read", f.bytes);
        // This local hides the fixture's read function for the rest of the loop body.
        KTString* read = KTString::createWithContentsOfFile(filePath("read"));
        ASSERT_NE(read, nullptr) << f.utf8;
        EXPECT_TRUE(read->isEqualTo(KTString::createWithCStringAndEncoding(f.utf8, KTStringEncodingUTF8))) << f.utf8;
    }
}

TEST_F(KTStringFileTest, AFileThatCannotBeReadOrWrittenAnswersNilOrFalse)
{
    EXPECT_EQ(KTString::createWithContentsOfFile(filePath("missing")), nullptr);
    // The receiver of a failed read is given up to the pool, not leaked.
    KTString* receiver = KTNewObject<KTString>();
    // The second reference keeps the object alive for the count below. The failed read gives one
    // of the two to the inner pool, which drops it at the end of the block, leaving one.
    receiver->retain();
    {
        KTScopedAutoreleasePool inner;
        EXPECT_EQ(receiver->initWithContentsOfFile(filePath("missing")), nullptr);
    }
    EXPECT_EQ(receiver->getRetainCount(), 1) << "the pool took the reference the read gave up";
    receiver->release();
    // A folder that does not exist is an ordinary failure and answers false. A null path raises
    // instead, for writing and for reading.
    EXPECT_FALSE(KTSTR("x")->writeToFile(filePath("no such folder/x")));
    KTException* raised = KTCatchException([] { KTSTR("x")->writeToFile(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(std::string(raised->getReason()->getCString()).find("filePath"), std::string::npos);
    raised = KTCatchException([] { KTString::createWithContentsOfFile(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(std::string(raised->getReason()->getCString()).find("path != 0"), std::string::npos);
}

TEST_F(KTStringFileTest, OnlyTheXmlExtensionIndicatesUTF8)
{
    // Only the name is judged, as no such files are created. The comparison respects case and
    // looks at the last extension, so "Info.xml.txt" fails, and a bare "xml" has no extension at
    // all.
    const struct {
        const char* name;
        bool utf8;
    } cases[] = {{"Info.xml", true}, {"Info.XML", false}, {"Info.plist", false}, {"xml", false}, {"Info.xml.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(KTFilePathIndicatesUTF8Encoding(filePath(c.name)), c.utf8) << c.name;
    // A null path answers false here and does not raise.
    EXPECT_FALSE(KTFilePathIndicatesUTF8Encoding(nullptr));
}
