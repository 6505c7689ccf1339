// Text that crosses to Linux: strict UTF-8 both ways, bytes that are not
// UTF-8 kept as unpaired low surrogates.

#include "KTFoundation/Strings/KTSystemText.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"

#include <vector>

namespace {

constexpr unsigned short kFirstKeptByteUnit = 0xDC80; // U+DC00 + 0x80
constexpr unsigned short kLastKeptByteUnit = 0xDCFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the valid UTF-8 sequence at the start of text and its
// length in bytes; length 0 when the bytes there are no valid sequence
// (overlong forms, encoded surrogates and values beyond U+10FFFF are not).
struct DecodedPoint {
    char32_t point = 0;
    size_t length = 0;
};

DecodedPoint decodePoint(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length)
        return {};
    for (size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return {};
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {};
    return {point, length};
}

void appendUTF8(std::string& bytes, char32_t point)
{
    if (point < 0x80) {
        bytes += char(point);
    } else if (point < 0x800) {
        bytes += char(0xC0 | (point >> 6));
        bytes += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        bytes += char(0xE0 | (point >> 12));
        bytes += char(0x80 | ((point >> 6) & 0x3F));
        bytes += char(0x80 | (point & 0x3F));
    } else {
        bytes += char(0xF0 | (point >> 18));
        bytes += char(0x80 | ((point >> 12) & 0x3F));
        bytes += char(0x80 | ((point >> 6) & 0x3F));
        bytes += char(0x80 | (point & 0x3F));
    }
}

// The UTF-8 of the string's UTF-16 text; a kept byte is given back as itself
// when keepBytes, as U+FFFD otherwise, and other unpaired surrogates always
// become U+FFFD.
std::string encodeString(KTString* string, bool keepBytes)
{
    std::string bytes;
    const int length = string ? string->getLength() : 0;
    if (length == 0)
        return bytes;
    const unsigned short* units = string->getCharactersPtr();
    bytes.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        const unsigned short unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUTF8(bytes, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= kFirstKeptByteUnit && unit <= kLastKeptByteUnit && keepBytes) {
            bytes += char(unit - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(bytes, 0xFFFD);
        } else {
            appendUTF8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace

KTString* KTStringForSystemText(std::string_view text)
{
    if (text.empty())
        return KTString::getEmptyString();
    std::vector<unsigned short> units;
    units.reserve(text.size());
    bool isASCII = true;
    while (!text.empty()) {
        const DecodedPoint decoded = decodePoint(text);
        if (decoded.length == 0) {
            units.push_back(static_cast<unsigned short>(0xDC00 + static_cast<unsigned char>(text[0])));
            text.remove_prefix(1);
            isASCII = false;
            continue;
        }
        if (decoded.point >= 0x10000) {
            const char32_t offset = decoded.point - 0x10000;
            units.push_back(static_cast<unsigned short>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00 + (offset & 0x3FF)));
        } else {
            units.push_back(static_cast<unsigned short>(decoded.point));
        }
        // The 8-bit form ends at a NUL and reads DEL as another letter: text
        // holding either keeps its units.
        isASCII = isASCII && decoded.point > 0 && decoded.point < 0x7F;
        text.remove_prefix(decoded.length);
    }
    if (isASCII) {
        // The rest of ASCII reads the same in every encoding: the 8-bit form
        // is enough.
        std::string ascii(units.begin(), units.end());
        return KTString::createWithChars(ascii.data(), int(ascii.size()));
    }
    return KTString::createWithCharacters(units.data(), int(units.size()));
}

std::string KTSystemTextForString(KTString* string) { return encodeString(string, true); }

std::string KTDisplayTextForString(KTString* string) { return encodeString(string, false); }

KTFilePath* KTFilePathForSystemPath(std::string_view path)
{
    if (path.empty())
        return nullptr;
    return KTFilePath::createWithPosixPath(KTStringForSystemText(path));
}
