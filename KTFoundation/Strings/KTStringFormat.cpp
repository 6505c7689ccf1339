// printf-style formatting of KTStrings: the format is split into literal runs
// and conversion specifications, and each specification goes to the C library
// with exactly one argument; %@ inserts an object's text.
#include "KTFoundation/Strings/KTString.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

#include "Platform/Values/PlatformNumericLocale.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
enum class Conversion { Percent, Object, Char, Integer, Floating, Pointer };

bool classify(char c, Conversion& kind)
{
    switch (c) {
    case '%': kind = Conversion::Percent; return true;
    case '@': kind = Conversion::Object; return true;
    case 'c': kind = Conversion::Char; return true;
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': kind = Conversion::Integer; return true;
    case 'e': case 'E': case 'f': case 'g': case 'G': kind = Conversion::Floating; return true;
    case 's': case 'p': kind = Conversion::Pointer; return true;
    default: return false;
    }
}

// Whether a length letter asks for a 64-bit integer. On x86-64 long, size_t,
// intmax_t and ptrdiff_t are 64 bits wide, so 'l', 'z', 'j', 't' and 'q'
// widen the argument as "ll" does; reading them as int would lose the upper
// half of every such argument.
bool hasWideLength(const char* spec, size_t length)
{
    for (size_t i = 1; i + 1 < length; ++i)
        if (std::strchr("lzjtq", spec[i]))
            return true;
    return false;
}

// Hands the C library one well-formed 64-bit specification ("%-8lld").
int printWide(char* out, size_t size, const char* spec, size_t length, long long value)
{
    std::string wide;
    wide.reserve(length + 2);
    for (size_t i = 0; i + 1 < length; ++i)
        if (!std::strchr("lzjtq", spec[i]))
            wide += spec[i];
    wide += "ll";
    wide += spec[length - 1];
    return snprintf(out, size, wide.c_str(), value);
}

int printConversion(char* out, size_t size, const char* spec, size_t length, Conversion kind, va_list& arguments)
{
    switch (kind) {
    case Conversion::Char:
        return snprintf(out, size, spec, (signed char)va_arg(arguments, int));
    case Conversion::Integer:
        if (hasWideLength(spec, length))
            return printWide(out, size, spec, length, va_arg(arguments, long long));
        return snprintf(out, size, spec, va_arg(arguments, int));
    case Conversion::Floating: {
        // Texts of numbers end up in files and are read back: always a point.
        Platform::CNumericLocaleScope cNumbers;
        if (std::memchr(spec, 'L', length))
            return snprintf(out, size, spec, va_arg(arguments, long double));
        return snprintf(out, size, spec, va_arg(arguments, double));
    }
    case Conversion::Pointer:
        return snprintf(out, size, spec, va_arg(arguments, void*));
    default:
        return 0;
    }
}
} // namespace

// The parser runs over 8-bit formats (C strings) and over UTF-16 formats
// (KTStrings, whose characters may lie outside Mac OS Roman) alike.
template <class Char>
static void appendFormatted(KTString* out, const Char* text, int length, KTString* formatForErrors, const char* cFormat, va_list& arguments)
{
    char buffer[4096];
    char specBuffer[128];
    int position = 0;
    while (position < length) {
        int runStart = position;
        while (position < length && text[position] != '%')
            ++position;
        if (position > runStart) {
            if constexpr (sizeof(Char) == 1)
                out->appendChars(reinterpret_cast<const char*>(text) + runStart, position - runStart);
            else
                out->appendCharacters(reinterpret_cast<const unsigned short*>(text) + runStart, position - runStart);
        }
        if (position >= length)
            break;
        int specStart = position++;
        Conversion kind;
        for (;;) {
            if (position >= length) {
                KTExitOnError("Error while parsing %s.", formatForErrors ? formatForErrors->getCString() : cFormat);
                return;
            }
            unsigned unit = unsigned(text[position]) & (sizeof(Char) == 1 ? 0xFFu : 0xFFFFu);
            if (unit < 0x80 && classify(char(unit), kind))
                break;
            ++position;
        }
        size_t specLength = size_t(position - specStart + 1);
        ++position;
        if (kind == Conversion::Percent) {
            out->appendChars("%", 1);
            continue;
        }
        if (kind == Conversion::Object) {
            KTObject* object = va_arg(arguments, KTObject*);
            if (!object)
                continue;
            KTString* objectText = object->getClassDescription() == out->getClassDescription()
                ? static_cast<KTString*>(object)
                : object->getObjectDescription();
            if (objectText)
                out->appendString(objectText);
            continue;
        }
        // The specification goes to the C library in its 8-bit form.
        std::string longSpec;
        char* spec = specBuffer;
        if (specLength >= sizeof(specBuffer)) {
            longSpec.resize(specLength);
            spec = longSpec.data();
        }
        for (size_t i = 0; i < specLength; ++i) {
            unsigned unit = unsigned(text[size_t(specStart) + i]) & (sizeof(Char) == 1 ? 0xFFu : 0xFFFFu);
            spec[i] = sizeof(Char) == 1 || unit < 0x80 ? char(unit) : char(0x1A);
        }
        spec[specLength] = 0;
        int printed = printConversion(buffer, sizeof(buffer), spec, specLength, kind, arguments);
        if (printed > 0)
            out->appendChars(buffer, printed < int(sizeof(buffer)) ? printed : int(sizeof(buffer)) - 1);
    }
}

void KTString::appendFormatWithArguments(KTString* format, va_list argumentList)
{
    KTAssert(format != 0);
    va_list arguments;
    va_copy(arguments, argumentList);
    int length = format->getLength();
    const unsigned short* text = length > 0 ? format->getCharactersPtr() : nullptr;
    appendFormatted(this, text, length, format, nullptr, arguments);
    va_end(arguments);
}

// C formats are parsed as they are, without first being made into a string.
static void appendCFormat(KTString* out, const char* format, va_list argumentList)
{
    va_list arguments;
    va_copy(arguments, argumentList);
    appendFormatted(out, format, int(std::strlen(format)), nullptr, format, arguments);
    va_end(arguments);
}

void KTString::appendFormat(const char* format, ...)
{
    KTAssert(format != 0);
    if (!_isMutable) {
        KTLog("Cannot modify an immutable string %s", getCString());
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    appendCFormat(this, format, arguments);
    va_end(arguments);
}

void KTString::appendFormat(KTString* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatWithArguments(format, arguments);
    va_end(arguments);
}

KTString* KTString::createWithFormatAndArguments(const char* format, va_list arguments)
{
    KTAssert(format != 0);
    KTString* string = KTNewObject<KTString>();
    string->autorelease();
    appendCFormat(string, format, arguments);
    string->makeImmutable();
    return string;
}

KTString* KTString::createWithFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KTString* string = createWithFormatAndArguments(format, arguments);
    va_end(arguments);
    return string;
}

KTString* KTString::createWithFormatString(KTString* format, ...)
{
    KTString* string = KTNewObject<KTString>();
    string->autorelease();
    va_list arguments;
    va_start(arguments, format);
    string->appendFormatWithArguments(format, arguments);
    va_end(arguments);
    string->makeImmutable();
    return string;
}

KTString* KTString::createStaticWithFormat(const char* format, ...)
{
    // Longer results are cut at 1023 bytes instead of overrunning the buffer.
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    int printed = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    KTString* string = KTNewObject<KTString>();
    if (printed > 0)
        string->appendChars(buffer, printed < int(sizeof(buffer)) ? printed : int(sizeof(buffer)) - 1);
    string->makeImmutable();
    return string;
}
