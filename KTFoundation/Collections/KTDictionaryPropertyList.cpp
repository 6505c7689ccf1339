// KTDictionary's property lists: the XML writer and reader (parsed by TinyXML)
// and the old-style ASCII writer; ASCII text is read by KTPropertyListParser.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTNewKeyFilter.h"

#include "KTFoundation/Archives/KTPropertyListParser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <tinyxml.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

const char kXMLHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
const char kXMLFooter[] = "</plist>\n";

bool isExactly(KTObject* object, KTClassDescription* description)
{
    return object->getClassDescription() == description;
}

// The characters TinyXML takes for white space in text.
bool isXMLSpace(unsigned short c) { return c == ' ' || (c >= 9 && c <= 13); }

void appendUTF8(std::string& out, const unsigned short* units, int count)
{
    if (count <= 0)
        return;
    const size_t start = out.size();
    out.resize(start + size_t(count) * 4 + 1);
    const int written = KTEcodeString(units, out.data() + start, KTStringEncodingUTF8, count);
    out.resize(start + size_t(written));
}

void appendUTF8(std::string& out, KTString* string)
{
    appendUTF8(out, string->getCharactersPtr(), string->getLength());
}

void appendTabs(std::string& out, int depth) { out.append(size_t(depth > 0 ? depth : 0), '\t'); }

void appendASCII(std::vector<unsigned short>& out, const char* text)
{
    while (*text)
        out.push_back((unsigned short)(unsigned char)*text++);
}

// The shortest text that reads back as exactly the same double, always with a
// point or exponent so that no reader takes it for an integer.
std::string realText(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

// The text of a number that a property list can hold; false for a number of
// another C type.
bool numberText(KTNumber* number, std::string& text, bool* isReal)
{
    char buffer[32];
    *isReal = false;
    switch (number->getCType()) {
    case 'b':
        text = number->getBoolValue() ? "YES" : "NO";
        return true;
    case 'i':
        std::snprintf(buffer, sizeof buffer, "%i", int(number->getIntValue()));
        text = buffer;
        return true;
    case 'l':
        std::snprintf(buffer, sizeof buffer, "%lld", (long long)number->getInt64Value());
        text = buffer;
        return true;
    case 'f':
    case 'd':
        *isReal = true;
        text = realText(number->getDoubleValue());
        return true;
    default:
        return false;
    }
}

KTString* valueText(KTValue* value)
{
    return KTDictionary::writesUntypedValueStringRepresentations() ? value->getStringRepresentation()
                                                                    : value->getTypedStringRepresentation();
}

void writeText(KTFile* file, const std::string& text) { file->writeBytes(text.data(), int(text.size())); }

// Dates travel as ISO 8601 text of their calendar fields ("2007-03-05T14:07:09Z"),
// the form other property-list programs read and write.
KTString* dateText(KTDate* date)
{
    return date->getObjectDescriptionWithCalendarFormat(KTSTR("%Y-%m-%dT%H:%M:%SZ"), nullptr);
}

// The date of a date element's text: ISO 8601 as other programs write it, or
// day, month, year, hour, minute and second separated by any single
// characters ("5.3.2007 14:07:09"); the fields are the calendar fields of the
// date, no zone is applied. Nil for text of neither form.
KTDate* dateOfText(const std::string& text)
{
    int f[6] = {0, 0, 0, 0, 0, 0};
    int used = 0;
    char t = 0, z = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c%n", &f[0], &f[1], &f[2], &t, &f[3], &f[4], &f[5], &z, &used) == 8
        && (t == 'T' || t == ' ') && z == 'Z' && size_t(used) == text.size()) {
    } else if (std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d%n", &f[2], &f[1], &f[0], &f[3], &f[4], &f[5], &used) == 6
               && size_t(used) == text.size()) {
    } else {
        return nullptr;
    }
    if (f[0] < 0 || f[0] > 9999 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 24 || f[4] < 0
        || f[4] > 59 || f[5] < 0 || f[5] > 60)
        return nullptr;
    return KTDate::createWithParameters(f[0], f[1], f[2], f[3], f[4], f[5]);
}

//==============================================================================
// ASCII writing

bool canWriteAscii(KTObject* object)
{
    if (!object)
        return false;
    KTClassDescription* description = object->getClassDescription();
    if (description == KTNumber::getClassDescriptionOfClass()) {
        std::string text;
        bool isReal;
        return numberText(static_cast<KTNumber*>(object), text, &isReal);
    }
    return description == KTString::getClassDescriptionOfClass() || description == KTList::getClassDescriptionOfClass()
        || description == KTDictionary::getClassDescriptionOfClass() || description == KTData::getClassDescriptionOfClass()
        || description == KTValue::getClassDescriptionOfClass() || description == KTDate::getClassDescriptionOfClass();
}

// Whether the unit at i is half of a surrogate pair whose other half is not
// beside it.
bool isLoneSurrogate(const unsigned short* chars, int length, int i)
{
    const unsigned short c = chars[i];
    if (c >= 0xD800 && c <= 0xDBFF)
        return i + 1 >= length || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF;
    if (c >= 0xDC00 && c <= 0xDFFF)
        return i == 0 || chars[i - 1] < 0xD800 || chars[i - 1] > 0xDBFF;
    return false;
}

void appendAsciiString(std::string& out, KTString* string)
{
    if (KTPropertyListParser::canWriteStringUnquoted(string)) {
        appendUTF8(out, string);
        return;
    }
    const int length = string->getLength();
    const unsigned short* chars = length > 0 ? string->getCharactersPtr() : nullptr;
    // Text that looks like a typed value goes between apostrophes, which the
    // reader never turns into a value; a value itself goes between quotes.
    const unsigned short quote = KTValue::stringIsTypedValueRepresentation(string) ? '\'' : '"';
    std::vector<unsigned short> quoted;
    quoted.reserve(size_t(length) + 2);
    quoted.push_back(quote);
    for (int i = 0; i < length; ++i) {
        const unsigned short c = chars[i];
        if (c == quote || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if ((c < 0x20 && c != '\t' && c != '\n') || isLoneSurrogate(chars, length, i)) {
            // Other control characters travel as escapes, so that the text
            // stays plain and a zero cannot end it early; so does half of a
            // surrogate pair without its other half (a "\\U" escape can make
            // one), which has no UTF-8 form and would spoil the whole text.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\U%04X", unsigned(c));
            appendASCII(quoted, escape);
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back(quote);
    appendUTF8(out, quoted.data(), int(quoted.size()));
}

void appendAsciiObject(std::string& out, KTObject* object, int depth)
{
    KTClassDescription* description = object->getClassDescription();
    if (description == KTString::getClassDescriptionOfClass()) {
        appendAsciiString(out, static_cast<KTString*>(object));
    } else if (description == KTList::getClassDescriptionOfClass()) {
        KTList* list = static_cast<KTList*>(object);
        out += "(\n";
        bool first = true;
        for (int i = 0; i < list->getCount(); ++i) {
            KTObject* element = list->getObjectAtIndex(i);
            // An element without a form is left out whole: an empty place
            // between two commas would not read back.
            if (!canWriteAscii(element))
                continue;
            if (!first)
                out += ",\n";
            first = false;
            appendTabs(out, depth + 1);
            appendAsciiObject(out, element, depth + 1);
        }
        out += '\n';
        appendTabs(out, depth);
        out += ')';
    } else if (description == KTDictionary::getClassDescriptionOfClass()) {
        KTDictionary* dictionary = static_cast<KTDictionary*>(object);
        KTList* keys = dictionary->getAllKeys();
        KTList* values = dictionary->getAllObjects();
        out += "{\n";
        bool first = true;
        for (int i = 0; i < keys->getCount(); ++i) {
            KTObject* key = keys->getObjectAtIndex(i);
            KTObject* value = values->getObjectAtIndex(i);
            if (!key || !canWriteAscii(value))
                continue;
            if (!first)
                out += '\n';
            first = false;
            appendTabs(out, depth + 1);
            appendAsciiString(out, isExactly(key, KTString::getClassDescriptionOfClass()) ? static_cast<KTString*>(key)
                                                                                         : key->getObjectDescription());
            out += " = ";
            appendAsciiObject(out, value, depth + 1);
            out += ';';
        }
        out += '\n';
        appendTabs(out, depth);
        out += '}';
    } else if (description == KTData::getClassDescriptionOfClass()) {
        KTData* data = static_cast<KTData*>(object);
        static const char digits[] = "0123456789abcdef";
        const int length = data->getLength();
        const auto* bytes = length > 0 ? reinterpret_cast<const unsigned char*>(data->getBytes()) : nullptr;
        out += '<';
        for (int i = 0; i < length; ++i) {
            if (i % 4 == 0)
                out += ' ';
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        out += '>';
    } else if (description == KTNumber::getClassDescriptionOfClass()) {
        std::string text;
        bool isReal;
        if (numberText(static_cast<KTNumber*>(object), text, &isReal)) {
            appendTabs(out, depth);
            out += text;
        }
    } else if (description == KTDate::getClassDescriptionOfClass()) {
        // The ASCII form has no dates: the text keeps the value.
        appendAsciiString(out, dateText(static_cast<KTDate*>(object)));
    } else if (description == KTValue::getClassDescriptionOfClass()) {
        // Always quoted: a representation holds commas and parentheses.
        std::vector<unsigned short> quoted{'"'};
        KTString* text = valueText(static_cast<KTValue*>(object));
        const int length = text->getLength();
        const unsigned short* chars = length > 0 ? text->getCharactersPtr() : nullptr;
        for (int i = 0; i < length; ++i) {
            if (chars[i] == '"' || chars[i] == '\\')
                quoted.push_back('\\');
            quoted.push_back(chars[i]);
        }
        quoted.push_back('"');
        appendUTF8(out, quoted.data(), int(quoted.size()));
    }
}

//==============================================================================
// XML reading

// TinyXML parses nested elements by recursion, so input from outside is
// measured before it is parsed: whether no element lies deeper than limit. The
// scan follows TinyXML's reading of comments, CDATA, start and end tags, and
// where the two could differ it counts an element more, never one less.
bool isXMLNestingWithinLimit(const char* text, size_t length, int limit)
{
    auto find = [&](size_t from, const char* what) -> size_t {
        const size_t whatLength = std::strlen(what);
        for (size_t i = from; i + whatLength <= length; ++i)
            if (std::memcmp(text + i, what, whatLength) == 0)
                return i;
        return std::string::npos;
    };
    auto startsWith = [&](size_t at, const char* what) {
        const size_t whatLength = std::strlen(what);
        return at + whatLength <= length && std::memcmp(text + at, what, whatLength) == 0;
    };
    int depth = 0;
    size_t i = 0;
    while (i < length) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        size_t end;
        if (startsWith(i, "<!--")) {
            end = find(i + 4, "-->");
            if (end == std::string::npos)
                return true;
            i = end + 3;
            continue;
        }
        if (startsWith(i, "<![CDATA[")) {
            end = find(i + 9, "]]>");
            if (end == std::string::npos)
                return true;
            i = end + 3;
            continue;
        }
        const unsigned char next = i + 1 < length ? (unsigned char)text[i + 1] : 0;
        const bool isStartTag = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '_' || next >= 0x7F;
        if (!isStartTag) {
            // An end tag, a declaration or anything TinyXML keeps as unknown:
            // each runs to the next '>'.
            if (next == '/' && depth > 0)
                --depth;
            end = find(i + 1, ">");
            if (end == std::string::npos)
                return true;
            i = end + 1;
            continue;
        }
        char quote = 0;
        size_t j = i + 1;
        for (; j < length; ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= length)
            return true;
        const bool isEmptyElement = text[j - 1] == '/' && j - 1 > i + 1;
        if (!isEmptyElement && ++depth > limit)
            return false;
        i = j + 1;
    }
    return true;
}

bool isUTF8Text(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t sequence = bytes[i] >= 0xF0 ? 4 : bytes[i] >= 0xE0 ? 3 : 2;
        if (bytes[i] < 0xC2 || bytes[i] > 0xF4 || i + sequence > text.size()
            || !isLegalUTF8Sequence(bytes + i, bytes + i + sequence))
            return false;
        i += sequence;
    }
    return true;
}

class XMLPropertyListReader {
public:
    // Nil after a log line for what the property-list form does not allow.
    KTObject* readElement(const TiXmlElement* element, int depth)
    {
        if (depth > KTPropertyListParser::maximumNestingDepth) {
            KTLog("Property list nested deeper than %d levels.", KTPropertyListParser::maximumNestingDepth);
            return nullptr;
        }
        const std::string& name = element->ValueStr();
        if (name == "dict")
            return readDictionary(element, depth);
        if (name == "array") {
            KTList* list = KTNewObject<KTList>();
            list->autorelease();
            for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
                KTObject* object = readElement(child, depth + 1);
                if (!object)
                    return nullptr;
                list->addObject(object);
            }
            return list;
        }
        if (name == "string") {
            const TiXmlNode* first = element->FirstChild();
            if (first && first->ToText() && first->ToText()->CDATA())
                return stringOf(element);
            return KTPropertyListParser::getPListObjectForString(stringOf(element));
        }
        if (name == "integer")
            return integerOf(element);
        if (name == "real")
            return realOf(element);
        if (name == "true" || name == "false")
            return KTNumber::createWithBoolValue(name == "true");
        if (name == "data")
            return dataOf(element);
        if (name == "date")
            return dateOf(element);
        KTLog("Function %s not implemented yet in %s.", "GetObjectForNode", "KTFoundation/KTDictionary");
        return nullptr;
    }

private:
    KTDictionary* readDictionary(const TiXmlElement* element, int depth)
    {
        KTDictionary* dictionary = KTDictionary::create();
        KTNewKeyFilter newKeys;
        for (const TiXmlElement* key = element->FirstChildElement(); key; key = key->NextSiblingElement()) {
            if (key->ValueStr() != "key") {
                KTLog("Assertion failed in line %d of %s: %s.", __LINE__, "KTDictionaryPropertyList.cpp",
                    "::strcmp(\"key\", key->Value()) == 0");
                return nullptr;
            }
            const TiXmlElement* value = key->NextSiblingElement();
            if (!value) {
                KTLog("Property list key %s has no value.", textOf(key).c_str());
                return nullptr;
            }
            KTObject* object = readElement(value, depth + 1);
            if (!object)
                return nullptr;
            KTString* keyString = stringOf(key);
            if (newKeys.isNew(keyString))
                dictionary->_appendObjectForNewKey(object, keyString);
            else
                dictionary->setObjectForKey(object, keyString);
            key = value;
        }
        return dictionary;
    }

    // The text of the element's leading text nodes, plain and CDATA alike.
    static std::string textOf(const TiXmlElement* element)
    {
        std::string text;
        for (const TiXmlNode* node = element->FirstChild(); node && node->ToText(); node = node->NextSibling())
            text += node->ValueStr();
        return text;
    }

    static KTObject* dateOf(const TiXmlElement* element)
    {
        std::string text = textOf(element);
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return KTDate::createWithTimeIntervalSinceNow(0);
        text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        if (KTDate* date = dateOfText(text))
            return date;
        // Nothing is lost: the text stays as it was written.
        KTLog("Property list date %s not readable; kept as text.", text.c_str());
        return stringOf(element);
    }

    static KTString* stringOf(const TiXmlElement* element)
    {
        const std::string text = textOf(element);
        if (text.empty())
            return KTString::getEmptyString();
        // TinyXML passes bytes of other encodings through as they are.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        bool isUTF8 = true;
        for (size_t i = 0; i < text.size() && isUTF8;) {
            if (bytes[i] < 0x80) {
                ++i;
                continue;
            }
            const size_t sequence = bytes[i] >= 0xF0 ? 4 : bytes[i] >= 0xE0 ? 3 : 2;
            isUTF8 = i + sequence <= text.size() && isLegalUTF8Sequence(bytes + i, bytes + i + sequence);
            i += sequence;
        }
        return KTString::createWithCharsAndEncoding(text.data(), int(text.size()),
            isUTF8 ? KTStringEncodingUTF8 : KTStringEncodingISOLatin1);
    }

    static std::string trimmedNumberText(const TiXmlElement* element)
    {
        std::string text = textOf(element);
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::string();
        text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        if (text[0] == '+')
            text.erase(0, 1);
        return text;
    }

    static KTNumber* integerOf(const TiXmlElement* element)
    {
        const std::string text = trimmedNumberText(element);
        int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range)
            value = text[0] == '-' ? INT64_MIN : INT64_MAX;
        else if (error != std::errc())
            value = 0;
        if (value >= -2147483647 && value <= 2147483647)
            return KTNumber::createWithIntValue(int32_t(value));
        return KTNumber::createWithInt64Value(value);
    }

    static KTNumber* realOf(const TiXmlElement* element)
    {
        const std::string text = trimmedNumberText(element);
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc())
            value = 0;
        return KTNumber::createWithDoubleValue(value);
    }

    static KTData* dataOf(const TiXmlElement* element)
    {
        // Other writers break Base64 into indented lines, which arrive here
        // with their white space condensed to blanks: all of it goes.
        std::string text;
        for (char c : textOf(element))
            if (!isXMLSpace((unsigned char)c))
                text += c;
        if (text.empty())
            return KTData::createWithSize(0);
        return KTData::createWithBase64EncodedString(KTString::createWithChars(text.data(), int(text.size())));
    }
};

KTDictionary* dictionaryWithXMLText(KTData* data)
{
    std::string buffer;
    try {
        buffer.assign(data->getBytes(), size_t(data->getLength()));
    } catch (const std::bad_alloc&) {
        KTLog("XML Parser out of memory");
        return nullptr;
    }
    if (!isXMLNestingWithinLimit(buffer.data(), buffer.size(), KTPropertyListParser::maximumNestingDepth + 2)) {
        KTLog("Property list nested deeper than %d levels.", KTPropertyListParser::maximumNestingDepth);
        return nullptr;
    }
    // In UTF-8 mode TinyXML steps over as many bytes as a lead byte claims,
    // past a cut sequence's end and past the terminating zero, and reads
    // markup inside a broken sequence as part of one character. Text that is
    // not UTF-8 throughout is therefore parsed byte by byte, which is how the
    // nesting scan above read it; its strings still decode as UTF-8 where
    // they are. The zeros after the end keep any step inside the buffer.
    const TiXmlEncoding encoding = isUTF8Text(buffer) ? TIXML_ENCODING_UNKNOWN : TIXML_ENCODING_LEGACY;
    buffer.append(8, '\0');
    // TinyXML's switch is process-wide; it is written only when it changes so
    // that parses on several threads do not race on it.
    const bool condenses = KTDictionary::_isCondensingWhiteSpaceInXML();
    if (TiXmlBase::IsWhiteSpaceCondensed() != condenses)
        TiXmlBase::SetCondenseWhiteSpace(condenses);
    TiXmlDocument document;
    document.Parse(buffer.c_str(), nullptr, encoding);
    if (document.Error()) {
        KTLog("XML Parser Error ID %d Row %d - %s", document.ErrorId(), document.ErrorRow() + 1, document.ErrorDesc());
        return nullptr;
    }
    const TiXmlElement* plist = document.FirstChildElement("plist");
    const TiXmlElement* root = plist ? plist->FirstChildElement() : nullptr;
    if (!root || root->ValueStr() != "dict")
        return nullptr;
    XMLPropertyListReader reader;
    return static_cast<KTDictionary*>(reader.readElement(root, 1));
}

KTDictionary* dictionaryOrNil(KTObject* object)
{
    return object && isExactly(object, KTDictionary::getClassDescriptionOfClass()) ? static_cast<KTDictionary*>(object)
                                                                                  : nullptr;
}

} // namespace

//==============================================================================
// Writing

KTString* KTDictionary::_getEscapedStringForXMLStream(KTString* string)
{
    const int length = string ? string->getLength() : 0;
    if (length == 0)
        return KTString::getEmptyString();
    // Control characters other than tab, line feed and carriage return, and
    // U+FFFE and U+FFFF, have no form in XML 1.0, not even as references: they
    // are written as U+FFFD, so that the file stays readable by any parser
    // and the place of what was lost stays visible.
    std::vector<unsigned short> legal(string->getCharactersPtr(), string->getCharactersPtr() + length);
    for (unsigned short& c : legal)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            c = 0xFFFD;
    const unsigned short* chars = legal.data();
    std::vector<unsigned short> escaped;
    escaped.reserve(size_t(length) + 16);

    // TinyXML drops text that is nothing but white space, even when written as
    // references; only CDATA keeps it.
    bool isAllSpace = true;
    for (int i = 0; i < length && isAllSpace; ++i)
        isAllSpace = isXMLSpace(chars[i]);
    if (isAllSpace) {
        appendASCII(escaped, "<![CDATA[");
        escaped.insert(escaped.end(), chars, chars + length);
        appendASCII(escaped, "]]>");
        return KTString::createWithCharacters(escaped.data(), int(escaped.size()));
    }

    for (int i = 0; i < length; ++i) {
        const unsigned short c = chars[i];
        const bool isHighSurrogate = c >= 0xD800 && c <= 0xDBFF;
        const bool isLowSurrogate = c >= 0xDC00 && c <= 0xDFFF;
        char reference[16] = {0};
        if (c == '"')
            appendASCII(escaped, "&quot;");
        else if (c == '&')
            appendASCII(escaped, "&amp;");
        else if (c == '\'')
            appendASCII(escaped, "&apos;");
        else if (c == '<')
            appendASCII(escaped, "&lt;");
        else if (c == '>')
            appendASCII(escaped, "&gt;");
        else if (c < 0x20 || (c == ' ' && (i == 0 || i == length - 1 || chars[i - 1] == ' ')))
            // Raw line breaks, tabs and the blanks that whitespace condensing
            // would fold away must arrive as they were.
            std::snprintf(reference, sizeof reference, "&#%u;", unsigned(c));
        else if (c == 0xFEFF)
            // TinyXML skips these as byte-order marks where they stand raw.
            std::snprintf(reference, sizeof reference, "&#x%X;", unsigned(c));
        else if (isHighSurrogate && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            escaped.push_back(c);
            escaped.push_back(chars[++i]);
        } else if (isHighSurrogate || isLowSurrogate)
            // A lone half of a pair has no UTF-8 form: it is written as U+FFFD
            // itself, as the other characters XML has no form for are, so that
            // what reads back writes the same text again.
            escaped.push_back(0xFFFD);
        else
            escaped.push_back(c);
        if (reference[0])
            appendASCII(escaped, reference);
    }
    return KTString::createWithCharacters(escaped.data(), int(escaped.size()));
}

void KTDictionary::_addObjectToXMLStream(KTFile* file, KTObject* object, int depth)
{
    KTAssert(file);
    KTAssert(object);
    std::string out;
    appendTabs(out, depth);
    KTClassDescription* description = object->getClassDescription();
    if (description == KTString::getClassDescriptionOfClass()) {
        out += "<string>";
        KTString* string = static_cast<KTString*>(object);
        std::string text;
        appendUTF8(text, _getEscapedStringForXMLStream(string));
        // Text that looks like a typed value begins with its "(" as CDATA,
        // which the reader never turns into a value; every XML reader still
        // sees the same text.
        if (KTValue::stringIsTypedValueRepresentation(string) && !text.empty() && text[0] == '(')
            text.replace(0, 1, "<![CDATA[(]]>");
        out += text;
        out += "</string>\n";
    } else if (description == KTList::getClassDescriptionOfClass()) {
        KTList* list = static_cast<KTList*>(object);
        out += "<array>\n";
        writeText(file, out);
        for (int i = 0; i < list->getCount(); ++i)
            _addObjectToXMLStream(file, list->getObjectAtIndex(i), depth + 1);
        out.clear();
        appendTabs(out, depth);
        out += "</array>\n";
    } else if (description == KTDictionary::getClassDescriptionOfClass()) {
        KTDictionary* dictionary = static_cast<KTDictionary*>(object);
        KTList* keys = dictionary->getAllKeys();
        KTList* values = dictionary->getAllObjects();
        // Characters XML has no form for are written as U+FFFD: two keys that
        // differ only there would become one key, and an entry would be lost
        // when the file is read. Such a dictionary has no XML form.
        std::vector<std::string> keyTexts;
        std::set<std::string> distinct;
        for (int i = 0; i < keys->getCount(); ++i) {
            KTObject* key = keys->getObjectAtIndex(i);
            std::string text;
            appendUTF8(text, _getEscapedStringForXMLStream(isExactly(key, KTString::getClassDescriptionOfClass())
                    ? static_cast<KTString*>(key)
                    : key->getObjectDescription()));
            if (!distinct.insert(text).second)
                KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
                    "KTDictionary::_addObjectToXMLStream: two keys are the same key in XML (%s)", text.c_str());
            keyTexts.push_back(std::move(text));
        }
        out += "<dict>\n";
        writeText(file, out);
        for (int i = 0; i < keys->getCount(); ++i) {
            out.clear();
            appendTabs(out, depth + 1);
            out += "<key>";
            out += keyTexts[size_t(i)];
            out += "</key>\n";
            writeText(file, out);
            _addObjectToXMLStream(file, values->getObjectAtIndex(i), depth + 1);
        }
        out.clear();
        appendTabs(out, depth);
        out += "</dict>\n";
    } else if (description == KTData::getClassDescriptionOfClass()) {
        out += "<data>";
        KTData* data = static_cast<KTData*>(object);
        if (data->getLength() > 0)
            appendUTF8(out, data->getBase64EncodedString());
        out += "</data>";
    } else if (description == KTNumber::getClassDescriptionOfClass()) {
        KTNumber* number = static_cast<KTNumber*>(object);
        std::string text;
        bool isReal;
        if (!numberText(number, text, &isReal))
            KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "KTDictionary::_addObjectToXMLStream failed 1");
        if (number->getCType() == 'b')
            // A boolean has elements of its own: written as the string YES it
            // would read back as a string.
            out += number->getBoolValue() ? "<true/>\n" : "<false/>\n";
        else if (isReal)
            out += "<real>" + text + "</real>\n";
        else
            out += "<integer>" + text + "</integer>\n";
    } else if (description == KTValue::getClassDescriptionOfClass()) {
        out += "<string>";
        appendUTF8(out, _getEscapedStringForXMLStream(valueText(static_cast<KTValue*>(object))));
        out += "</string>\n";
    } else {
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "KTDictionary::_addObjectToXMLStream failed 2");
    }
    writeText(file, out);
}

void KTDictionary::_addObjectToAsciiPropertyStream(KTData* data, KTObject* object, int depth)
{
    KTAssert(data);
    if (!object)
        return;
    std::string out;
    appendAsciiObject(out, object, depth);
    data->appendBytes(out.data(), int(out.size()));
}

KTData* KTDictionary::getXMLData()
{
    KTData* data = KTData::createWithSize(0);
    KTFile* file = KTFile::createForWritingData(data);
    writeText(file, kXMLHeader);
    _addObjectToXMLStream(file, this, 0);
    writeText(file, kXMLFooter);
    file->close();
    return data;
}

KTData* KTDictionary::getAsciiPropertyListData()
{
    KTData* data = KTData::createWithSize(0);
    _addObjectToAsciiPropertyStream(data, this, 0);
    return data;
}

//==============================================================================
// Reading

KTDictionary* KTDictionary::createWithXMLData(KTData* data) { return KTDictionaryWithXMLData(data); }

KTDictionary* KTDictionary::createWithXMLFilePath(KTFilePath* path) { return KTDictionaryWithXMLFilePath(path); }

KTDictionary* KTDictionaryWithXMLData(KTData* data)
{
    if (!data)
        return nullptr;
    if (KTPropertyListParser::couldDataBePropertyList(data))
        return dictionaryOrNil(KTPropertyListParser::createDictionaryWithData(data));
    if (data->getLength() == 0)
        return nullptr;
    return dictionaryWithXMLText(data);
}

KTDictionary* KTDictionaryWithXMLFilePath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    if (KTPropertyListParser::couldFileBePropertyList(path))
        return dictionaryOrNil(KTPropertyListParser::createDictionaryWithFilePath(path));
    KTData* data = nullptr;
    KT_DURING
        data = KTData::createWithContentsOfFile(path);
    KT_HANDLER(exception)
        data = nullptr;
    KT_ENDHANDLER
    if (!data || data->getLength() == 0)
        return nullptr;
    return dictionaryWithXMLText(data);
}
