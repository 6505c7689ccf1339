// printf-style formatting of KTStrings: the C conversions go to the C library
// one specification at a time; %@ inserts an object's text.
#include "KTFoundation/Strings/KTString.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
enum class Conversion { Percent, Object, Char, Integer, Floating, Pointer };

// Reads the argument the specification asks for and prints it with the C library.
int printConversion(char* out, size_t size, const std::string& spec, Conversion kind, va_list& arguments)
{
    switch (kind) {
    case Conversion::Char:
        return snprintf(out, size, spec.c_str(), (signed char)va_arg(arguments, int));
    case Conversion::Integer: {
        // Length modifiers decide the argument's width, as the C library reads it.
        bool isWide = spec.find('l') != std::string::npos || spec.find('j') != std::string::npos
            || spec.find('z') != std::string::npos || spec.find('t') != std::string::npos
            || spec.find('q') != std::string::npos;
        if (isWide) {
            std::string wide = spec;
            // Hand the C library one well-formed 64-bit specification.
            size_t first = wide.find_first_of("lljztq");
            size_t last = wide.size() - 1;
            wide = wide.substr(0, first) + "ll" + wide.substr(last);
            return snprintf(out, size, wide.c_str(), va_arg(arguments, long long));
        }
        return snprintf(out, size, spec.c_str(), va_arg(arguments, int));
    }
    case Conversion::Floating:
        if (spec.find('L') != std::string::npos)
            return snprintf(out, size, spec.c_str(), va_arg(arguments, long double));
        return snprintf(out, size, spec.c_str(), va_arg(arguments, double));
    case Conversion::Pointer:
        return snprintf(out, size, spec.c_str(), va_arg(arguments, void*));
    default:
        return 0;
    }
}

bool classify(char c, Conversion& kind)
{
    if (c == '%') kind = Conversion::Percent;
    else if (c == '@') kind = Conversion::Object;
    else if (c == 'c') kind = Conversion::Char;
    else if (std::strchr("diuoxX", c)) kind = Conversion::Integer;
    else if (std::strchr("eEfgGaA", c)) kind = Conversion::Floating;
    else if (c == 's' || c == 'p') kind = Conversion::Pointer;
    else return false;
    return true;
}
} // namespace

void KTString::appendFormatWithArguments(KTString* format, va_list argumentList)
{
    KTAssert(format != 0);
    va_list arguments;
    va_copy(arguments, argumentList);
    const char* text = format->getCString();
    int length = format->getLength();
    char buffer[4096];
    int position = 0;
    while (position < length) {
        int runStart = position;
        while (position < length && text[position] != '%')
            ++position;
        if (position > runStart)
            appendChars(text + runStart, position - runStart);
        if (position >= length)
            break;
        int specStart = position++;
        Conversion kind;
        for (;;) {
            if (position >= length)
                KTExitOnError("Error while parsing %s.", text);
            if (classify(text[position], kind))
                break;
            ++position;
        }
        std::string spec(text + specStart, size_t(position - specStart + 1));
        ++position;
        if (kind == Conversion::Percent) {
            appendChars("%", 1);
        } else if (kind == Conversion::Object) {
            KTObject* object = va_arg(arguments, KTObject*);
            if (!object)
                continue;
            KTString* objectText = object->getClassDescription() == getClassDescription()
                ? static_cast<KTString*>(object)
                : object->getObjectDescription();
            appendString(objectText);
        } else {
            int printed = printConversion(buffer, sizeof(buffer), spec, kind, arguments);
            if (printed > 0)
                appendChars(buffer, printed < int(sizeof(buffer)) ? printed : int(sizeof(buffer)) - 1);
        }
    }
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
    KTString* formatString = KTNewObject<KTString>();
    formatString->appendCString(format);
    appendFormatWithArguments(formatString, arguments);
    formatString->release();
    va_end(arguments);
}

KTString* KTString::createWithFormatAndArguments(const char* format, va_list arguments)
{
    KTString* string = KTNewObject<KTString>();
    KTString* formatString = KTNewObject<KTString>();
    formatString->appendCString(format);
    string->appendFormatWithArguments(formatString, arguments);
    formatString->release();
    string->makeImmutable();
    string->autorelease();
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
