#include "KTFoundation/Values/KTPlatformValues.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Files/PlatformUnicode.h"

#include <optional>

#include <climits>
#include <cmath>

namespace {

// Truncated toward zero; the low 16 bits are kept, as window systems do.
int16_t shortOf(float value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(double(value));
    const int64_t whole = truncated >= 9.2e18 ? INT64_MAX : truncated <= -9.2e18 ? INT64_MIN : int64_t(truncated);
    return int16_t(uint16_t(uint64_t(whole) & 0xFFFF));
}

} // namespace

Platform::ShortRect KTShortRectForKTRect(_KTRect rect)
{
    if (rect.x == KTInfiniteRect.x && rect.y == KTInfiniteRect.y && rect.width == KTInfiniteRect.width
        && rect.height == KTInfiniteRect.height)
        return Platform::ShortRect{-10000, -10000, 10000, 10000};
    return Platform::ShortRect{shortOf(rect.y), shortOf(rect.x), shortOf(rect.y + rect.height), shortOf(rect.x + rect.width)};
}

_KTRect KTRectForShortRect(Platform::ShortRect rect)
{
    return _KTRect{float(rect.left), float(rect.top), float(rect.right - rect.left), float(rect.bottom - rect.top)};
}

Platform::ShortPoint KTShortPointForKTPoint(_KTPoint point) { return Platform::ShortPoint{shortOf(point.y), shortOf(point.x)}; }

_KTPoint KTPointForShortPoint(Platform::ShortPoint point) { return _KTPoint{float(point.h), float(point.v)}; }

std::u16string KTPlatformStringForKTString(KTString* string)
{
    if (!string || string->getLength() == 0)
        return std::u16string();
    const unsigned short* units = string->getCharactersPtr();
    return std::u16string(reinterpret_cast<const char16_t*>(units), size_t(string->getLength()));
}

KTString* KTStringForPlatformString(std::u16string_view text)
{
    if (text.empty())
        return KTString::getEmptyString();
    const std::optional<std::u16string> composed = Platform::normalizeNFKC(text);
    // Text that cannot be normalised (a lone surrogate) arrives as it is.
    const std::u16string_view units = composed ? std::u16string_view(*composed) : text;
    if (units.empty())
        return KTString::getEmptyString();
    return KTString::createWithCharacters(reinterpret_cast<const unsigned short*>(units.data()), int(units.size()));
}

Platform::Value KTPlatformValueForKTObject(KTObject* object)
{
    if (!object || object->getClassDescription() != KTData::getClassDescriptionOfClass())
        return Platform::Value();
    KTData* data = static_cast<KTData*>(object);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->getBytes());
    return Platform::Value(Platform::Value::Data(bytes, bytes + data->getLength()));
}

static KTObject* objectFor(const Platform::Value& value)
{
    switch (value.getKind()) {
    case Platform::Value::Kind::string:
        return KTStringForPlatformString(*value.getString());
    case Platform::Value::Kind::integer: {
        const int64_t integer = *value.getInteger();
        // Integers beyond 32 bits keep their value instead of wrapping.
        if (integer < INT32_MIN || integer > INT32_MAX)
            return KTNumber::createWithInt64Value(integer);
        return KTNumber::createWithIntValue(int32_t(integer));
    }
    case Platform::Value::Kind::real:
        return KTNumber::createWithFloatValue(float(*value.getReal()));
    case Platform::Value::Kind::list: {
        const Platform::Value::List& elements = *value.getList();
        KTList* list = KTNewObject<KTList>();
        list->autorelease();
        list->setCapacity(int(elements.size()));
        for (const Platform::Value& element : elements)
            if (KTObject* object = objectFor(element))
                list->addObject(object);
        return list;
    }
    case Platform::Value::Kind::dictionary: {
        KTDictionary* dictionary = KTDictionary::create();
        for (const auto& [key, element] : *value.getDictionary()) {
            KTObject* converted = objectFor(element);
            KTObject* convertedKey = objectFor(key);
            // A dictionary holds no nil: pairs whose value has no object form
            // are left out like those whose key has none.
            if (convertedKey && converted)
                dictionary->setObjectForKey(converted, convertedKey);
        }
        return dictionary;
    }
    case Platform::Value::Kind::data: {
        const Platform::Value::Data& bytes = *value.getData();
        return bytes.empty() ? nullptr : KTData::createWithBytes(bytes.data(), int(bytes.size()));
    }
    default:
        return nullptr;
    }
}

KTObject* KTObjectForPlatformValue(const Platform::Value& value)
{
    KTAssert(value.getKind() != Platform::Value::Kind::none);
    return objectFor(value);
}

KTString* KTStringForOSType(uint32_t code)
{
    char text[4];
    int length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == 0)
            break;
        text[length++] = c;
    }
    return KTString::createWithCharsAndEncoding(text, length, KTStringEncodingMacRoman);
}

uint32_t OSTypeForKTString(KTString* string)
{
    if (!string || string->getLength() != 4)
        return 0x20202020u;
    // Four-character codes are Mac OS Roman, one byte a character.
    const auto* c = reinterpret_cast<const unsigned char*>(string->getCStringWithEncoding(KTStringEncodingMacRoman));
    return uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | uint32_t(c[3]);
}

const char* _NSPrintForDebugger(KTObject* object)
{
    if (!object)
        return "NULL";
    KTString* description = object->getObjectDescription();
    return description ? description->getCString() : "";
}

KTString* ktstr(const char* text) { return KTString::createStaticWithConstCString(text); }
