// Text forms of the geometry values.
#include "KTFoundation/Strings/KTGeometryStrings.h"

#include "KTFoundation/Strings/KTString.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// The comma-separated parts of a text, empty parts left out.
std::vector<std::string> splitAtCommas(KTString* text)
{
    std::vector<std::string> parts;
    if (!text)
        return parts;
    const char* chars = text->getCString();
    int length = int(std::strlen(chars));
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        // The end of the text is handled like a comma so that the last part is taken too. In
        // "1,,2" the second comma finds i equal to start and adds nothing, which leaves the parts
        // "1" and "2".
        if (i == length || chars[i] == ',') {
            if (i > start)
                parts.emplace_back(chars + start, size_t(i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The part goes through a temporary autoreleased KTString so that it is read by the same
// getFloatValue as other texts.
float floatOf(const std::string& text) { return KTString::createWithChars(text.data(), int(text.size()))->getFloatValue(); }

int intOf(const std::string& text) { return KTString::createWithChars(text.data(), int(text.size()))->getIntValue(); }
} // namespace

int _KTIntValueOfString(KTString* text) { return text ? text->getIntValue() : 0; }

float _KTFloatValueOfString(KTString* text) { return text ? text->getFloatValue() : 0.0f; }

KTString* KTStringFromRect(_KTRect rect)
{
    // Printed with '|' between the values so that a decimal comma of the C
    // library can be told apart and turned into a point.
    KTString* printed = KTString::createWithFormat("%f|%f|%f|%f", rect.x, rect.y, rect.width, rect.height);
    // The replacement is done on a copy, since the characters behind getCString belong to the
    // printed string.
    std::string text(printed->getCString(), size_t(printed->getLength()));
    for (char& c : text) {
        // Each character is changed at most once, so a comma made from '|' is not turned into a
        // point afterwards. With a decimal comma, "1,500000|2,000000" becomes "1.500000,2.000000".
        if (c == ',')
            c = '.';
        else if (c == '|')
            c = ',';
    }
    return KTString::createWithChars(text.data(), int(text.size()));
}

KTString* KTStringWithRect(_KTRect rect) { return KTStringFromRect(rect); }
KTString* KTStringWithSize(_KTSize size) { return KTString::createWithFormat("%f,%f", size.width, size.height); }
KTString* KTStringWithPoint(_KTPoint point) { return KTString::createWithFormat("%f,%f", point.x, point.y); }
KTString* KTStringWithRange(KTRange range) { return KTString::createWithFormat("%i,%i", range.location, range.length); }

_KTRect KTRectFromString(KTString* text)
{
    std::vector<std::string> parts = splitAtCommas(text);
    // Only the non-empty parts count: "1,,2,3,4" is read as a rectangle, while "1,2,3" gives
    // KTZeroRect.
    if (parts.size() != 4)
        return KTZeroRect;
    return _KTRect{floatOf(parts[0]), floatOf(parts[1]), floatOf(parts[2]), floatOf(parts[3])};
}

_KTRect KTRectWithString(KTString* text) { return KTRectFromString(text); }

_KTSize KTSizeWithString(KTString* text)
{
    std::vector<std::string> parts = splitAtCommas(text);
    // "10,20" gives width 10 and height 20; one part or three give KTZeroSize.
    if (parts.size() != 2)
        return KTZeroSize;
    return _KTSize{floatOf(parts[0]), floatOf(parts[1])};
}

_KTPoint KTPointWithString(KTString* text)
{
    std::vector<std::string> parts = splitAtCommas(text);
    if (parts.size() != 2)
        return KTZeroPoint;
    return _KTPoint{floatOf(parts[0]), floatOf(parts[1])};
}

KTRange KTRangeWithString(KTString* text)
{
    std::vector<std::string> parts = splitAtCommas(text);
    if (parts.size() != 2)
        return KTRange{0, 0};
    // Location first, then length, the order in which KTStringWithRange prints them.
    return KTRange{intOf(parts[0]), intOf(parts[1])};
}
