// The old-style ASCII property-list reader and the token rules that its writer
// (KTDictionary::getAsciiPropertyListData) shares with it.
#include "KTFoundation/Archives/KTPropertyListParser.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTNewKeyFilter.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Turns property-list text into objects by recursive descent over UTF-16 units, and judges from
// leading bytes whether input could be such text at all. Bytes or a file are first decoded into
// one string; a short-lived parser holds it while parsePlistObject picks a step by the next
// character, and dictionaries and lists call back into that method for their contents. The steps
// share one position, a nesting depth and a failure flag. Nil alone can mean that no object starts
// here, so callers consult the flag to tell the end of a container from bad input. setContent has
// to run before the steps, since it supplies the characters and resets the rest.
KT_IMPLEMENT_CLASS(KTPropertyListParser, KTObject)

KTObject* _KTNew_KTPropertylistParser() { return _KTNew_KTPropertyListParser(); }

namespace {

// Whether the text after a typed value's prefix is exactly what a value's
// text form can be: the right count of comma-separated numbers (integers for
// a range), or one ASCII character.
bool isWholeTypedValue(KTString* string)
{
    const std::string text(string->getCString());
    struct Form {
        const char* prefix;
        size_t parts;
        bool integers;
    };
    static const Form forms[] = {
        {"(KTPoint)", 2, false}, {"(KTSize)", 2, false}, {"(KTRect)", 4, false}, {"(KTRange)", 2, true}};
    // The prefix is eight characters long, so a length of 9 leaves exactly one character after it,
    // at index 8. The length is tested first, which keeps that index in range.
    if (text.rfind("(KTChar)", 0) == 0)
        return string->getLength() == 9 && (unsigned char)text[8] < 0x80;
    for (const Form& form : forms) {
        const size_t prefixLength = std::strlen(form.prefix);
        if (text.compare(0, prefixLength, form.prefix) != 0)
            continue;
        size_t count = 0;
        // Each round checks one part between commas. For "(KTPoint)1,2" the first part spans 9 to
        // 10 and the second 11 to 12; the second ends the text with count at 1, and 1 + 1 matches
        // the two parts asked for.
        for (size_t start = prefixLength;; ++count) {
            size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            size_t first = text.find_first_not_of(' ', start);
            size_t last = text.find_last_not_of(' ', end - 1);
            // An empty or blank part ends here, as in "(KTPoint)1," where nothing follows the
            // comma, or "(KTPoint)1,,2".
            if (first == std::string::npos || first >= end || last < first)
                return false;
            const char* begin = text.data() + first;
            const char* stop = text.data() + last + 1;
            std::from_chars_result parsed;
            if (form.integers) {
                int32_t value = 0;
                parsed = std::from_chars(begin, stop, value);
            } else {
                double value = 0;
                parsed = std::from_chars(begin, stop, value);
            }
            // The number must fill its part. In "(KTRange)1.5,2" the integer parse stops at the
            // point, short of the part's end, so the text is refused; a range number too large for
            // 32 bits is refused through the error code.
            if (parsed.ec != std::errc() || parsed.ptr != stop)
                return false;
            if (end == text.size())
                return count + 1 == form.parts;
            start = end + 1;
        }
    }
    return false;
}

// Takes a full UTF-16 unit, so nothing is narrowed before the test. A zero unit is not white
// space.
bool isSpaceChar(unsigned c) { return (c >= 9 && c <= 13) || c == ' '; }

// What the reader accepts in an unquoted token. The slash belongs to it, so comments must be
// skipped before a token starts; once inside, "a//b" is read as one token.
bool isTokenChar(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '/' || c == ':' || c == '.' || c == '-' || c == '+';
}

// What the writer may leave unquoted: a subset of the token characters. Adding a character here
// that isTokenChar lacks would make written text unreadable.
bool isBareStringChar(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The token as ASCII text, or false when it holds anything else.
bool asciiTextOf(KTString* token, std::string& text)
{
    const int length = token->getLength();
    // Refusing the empty token lets the caller look at the first and last character without a test
    // of its own.
    if (length == 0)
        return false;
    const unsigned short* chars = token->getCharactersPtr();
    text.resize(size_t(length));
    for (int i = 0; i < length; ++i) {
        if (chars[i] > 0x7F)
            return false;
        text[size_t(i)] = char(chars[i]);
    }
    return true;
}

// The ASCII-test state machine over a byte source; shared by the data and file
// forms. Answers 1 for yes, 0 for no, -1 while undecided.
class PropertyListSniffer {
public:
    explicit PropertyListSniffer(bool skipsZeroBytes) : _skipsZeroBytes(skipsZeroBytes) {}

    // The state lives between calls, so a comment or byte-order mark may be split across two
    // buffers. Once an answer of 0 or 1 is given the caller stops feeding.
    int feed(unsigned char byte)
    {
        switch (_state) {
        case State::Normal:
            return feedNormal(byte);
        case State::AfterSlash:
            if (byte == '/') {
                _state = State::LineComment;
                return -1;
            }
            if (byte == '*') {
                _state = State::BlockComment;
                return -1;
            }
            return 0;
        case State::LineComment:
            if (byte == '\n' || byte == '\r')
                _state = State::Normal;
            return -1;
        case State::BlockComment:
            if (byte == '*')
                _state = State::BlockCommentStar;
            return -1;
        case State::BlockCommentStar:
            if (byte == '/')
                _state = State::Normal;
            else if (byte != '*')
                _state = State::BlockComment;
            return -1;
        case State::AfterFE:
            if (byte == 0xFF) {
                _state = State::Normal;
                return -1;
            }
            return 0;
        case State::AfterFF:
            if (byte == 0xFE) {
                _state = State::Normal;
                return -1;
            }
            return 0;
        }
        return 0;
    }

private:
    enum class State { Normal, AfterSlash, LineComment, BlockComment, BlockCommentStar, AfterFE, AfterFF };

    int feedNormal(unsigned char byte)
    {
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ' || (byte == 0 && _skipsZeroBytes))
            return -1;
        if (byte == '/') {
            _state = State::AfterSlash;
            return -1;
        }
        if (byte == 0xFE) {
            _state = State::AfterFE;
            return -1;
        }
        if (byte == 0xFF) {
            _state = State::AfterFF;
            return -1;
        }
        return byte == '{' ? 1 : 0;
    }

    bool _skipsZeroBytes;
    State _state = State::Normal;
};

} // namespace

// The failure value 255 cannot be mistaken for a digit, the highest of which is 'f' - 'a' + 10 =
// 15. The parameter is one byte, so callers with UTF-16 units must test for ASCII before
// narrowing: 0x0141 would otherwise arrive as 0x41, the digit 'A'.
unsigned char fromHexDigit(unsigned char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return 255;
}

void KTPropertyListParser::releaseObjects()
{
    KTReleaseAndClear(_content);
    // This pointer leads into the content's own characters, so it goes together with the content.
    // With the length at 0, isAtEnd holds and the steps read nothing more.
    _chars = nullptr;
    _length = 0;
    KTObject::releaseObjects();
}

//==============================================================================
// Whole property lists

KTObject* KTPropertyListParser::createDictionaryWithData(KTData* data)
{
    // Also serves the file form, which hands on the result of its second read without testing it.
    if (!data)
        return nullptr;
    return parseWholeText(createStringWithPropertyListData(data));
}

KTObject* KTPropertyListParser::parseWholeText(KTString* text)
{
    KTPropertyListParser* parser = KTNewObject<KTPropertyListParser>();
    parser->autorelease();
    parser->setContent(text);
    KTObject* result = parser->parsePlistObject();
    // A failure deep inside discards everything built so far, so no partial dictionary gets out.
    // Text after the root object is not looked at: "{ a = 1; } b" yields the dictionary.
    return parser->hasFailed() ? nullptr : result;
}

KTObject* KTPropertyListParser::createDictionaryWithFilePath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    KTString* text = KTString::createWithContentsOfFile(path);
    if (!text)
        return nullptr;
    // The file's text is UTF-16 by its mark, else UTF-8. Bytes that are
    // neither (older files in the system encoding, UTF-16 without a mark)
    // leave replacement or zero characters: such a file is recognised from
    // its bytes as property-list data is.
    const int length = text->getLength();
    const unsigned short* characters = length > 0 ? text->getCharactersPtr() : nullptr;
    // An empty file gives two null pointers, an empty range, and goes on to parse as empty text,
    // which yields nil. A file that really contains U+FFFD also takes this branch, at the cost of
    // a second read.
    if (std::any_of(characters, characters + length, [](unsigned short c) { return c == 0 || c == 0xFFFD; }))
        return createDictionaryWithData(KTData::createWithContentsOfFile(path));
    return parseWholeText(text);
}

bool KTPropertyListParser::couldDataBePropertyList(KTData* data)
{
    if (!data || data->getLength() == 0)
        return false;
    PropertyListSniffer sniffer(false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->getBytes());
    const int length = data->getLength();
    for (int i = 0; i < length; ++i) {
        const int answer = sniffer.feed(bytes[i]);
        if (answer >= 0)
            return answer == 1;
    }
    // The bytes ran out while the answer was still open, for example after nothing but white space
    // or inside an unclosed comment.
    return false;
}

bool KTPropertyListParser::couldFileBePropertyList(KTFilePath* path)
{
    if (!path)
        return false;
    KTFile* file = nullptr;
    KT_DURING
        file = path->getFileForReading();
    KT_HANDLER(exception)
        file = nullptr;
    KT_ENDHANDLER
    if (!file)
        return false;
    PropertyListSniffer sniffer(true);
    int answer = -1;
    unsigned char buffer[512];
    while (answer < 0) {
        // A file read is all or nothing, so never ask for more than is left.
        const int count = int(std::min<int64_t>(int64_t(sizeof buffer), file->getRemainingLength()));
        // The count goes in as the number wanted and comes back as the number read. A failed or
        // short read leaves the answer at -1, which the final comparison turns into false.
        int read = count;
        if (count <= 0 || !file->readBytes(buffer, &read) || read != count)
            break;
        for (int i = 0; i < count && answer < 0; ++i)
            answer = sniffer.feed(buffer[i]);
    }
    file->close();
    return answer == 1;
}

//==============================================================================
// Shared rules

KTString* KTPropertyListParser::createStringWithPropertyListData(KTData* data)
{
    const int length = data->getLength();
    if (length == 0)
        return KTString::getEmptyString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->getBytes());
    // The mark settles the byte order, so it is tested before the guess from zero bytes below.
    if (length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)))
        return KTString::createWithDataAndEncoding(data, KTStringEncodingUnicode);
    // UTF-16 without a mark shows itself by zero bytes on one side only.
    int evenZeros = 0, oddZeros = 0;
    for (int i = 0; i < std::min(length, 64); ++i)
        if (bytes[i] == 0)
            ++(i % 2 ? oddZeros : evenZeros);
    // ASCII characters in UTF-16 have one zero byte each, at even offsets when the high byte comes
    // first. The bytes 7B 00 0A 00 give two odd zeros and no even ones, so they are read low byte
    // first as 007B 000A. An odd length, zeros on both sides or no zeros in the first 64 bytes
    // fall through to the 8-bit forms.
    if (length % 2 == 0 && (evenZeros == 0) != (oddZeros == 0)) {
        std::vector<unsigned short> units(size_t(length / 2));
        const bool bigEndian = evenZeros > 0;
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = bigEndian ? (unsigned short)(bytes[2 * i] << 8 | bytes[2 * i + 1])
                                 : (unsigned short)(bytes[2 * i + 1] << 8 | bytes[2 * i]);
        return KTString::createWithCharacters(units.data(), int(units.size()));
    }
    bool isUTF8 = true;
    for (int i = 0; i < length && isUTF8;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. A stray continuation byte such as 0x80
        // is counted as 2 and left to the legality check to refuse. The bounds test comes first so
        // that a sequence cut off by the end is not read past it.
        const int sequence = bytes[i] >= 0xF0 ? 4 : bytes[i] >= 0xE0 ? 3 : 2;
        isUTF8 = i + sequence <= length && isLegalUTF8Sequence(bytes + i, bytes + i + sequence);
        i += sequence;
    }
    // One encoding holds for all the bytes: a single illegal sequence sends the entire text to Mac
    // Roman.
    return KTString::createWithCharsAndEncoding(reinterpret_cast<const char*>(bytes), length,
        isUTF8 ? KTStringEncodingUTF8 : KTStringEncodingMacRoman);
}

KTNumber* KTPropertyListParser::getNumberForUnquotedToken(KTString* token)
{
    std::string text;
    if (!token || !asciiTextOf(token, text))
        return nullptr;
    // Matched by case, so "yes" remains a word.
    if (text == "YES")
        return KTNumber::createWithBoolValue(true);
    if (text == "NO")
        return KTNumber::createWithBoolValue(false);
    // These spellings need their own branch because the character checks below would turn them
    // away as words.
    if (text == "inf" || text == "-inf" || text == "+inf" || text == "nan" || text == "-nan" || text == "+nan") {
        const bool negative = text[0] == '-';
        const double magnitude = text.back() == 'f' ? __builtin_inf() : __builtin_nan("");
        return KTNumber::createWithDoubleValue(negative ? -magnitude : magnitude);
    }
    // Only plain decimal forms count: a token such as "1.2.3" or "-" is a word.
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over. A lone "+" then
    // has nothing left and is a word.
    if (*begin == '+')
        ++begin;
    if (begin == end || !(std::isdigit((unsigned char)*begin) || *begin == '.' || *begin == '-'))
        return nullptr;
    bool isInteger = true;
    for (const char* c = begin; c != end; ++c)
        if (!std::isdigit((unsigned char)*c) && !(c == begin && *c == '-'))
            isInteger = false;
    if (isInteger) {
        int64_t value = 0;
        auto [stop, error] = std::from_chars(begin, end, value);
        // A whole number too large for 64 bits stays a word, which keeps its digits instead of
        // rounding them to a double.
        if (error != std::errc() || stop != end)
            return nullptr;
        // The int range is symmetric: -2147483647 becomes an int number, while -2147483648 and
        // 2147483648 become 64-bit ones.
        if (value >= -2147483647 && value <= 2147483647)
            return KTNumber::createWithIntValue(int32_t(value));
        return KTNumber::createWithInt64Value(value);
    }
    // Limits what from_chars gets to see to decimal reals. "1.2.3" passes this test but fails the
    // next, as parsing stops before the second point; "1e400" fails there as out of range.
    for (const char* c = begin; c != end; ++c)
        if (!std::isdigit((unsigned char)*c) && !std::strchr(".-+eE", *c))
            return nullptr;
    double value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return nullptr;
    return KTNumber::createWithDoubleValue(value);
}

bool KTPropertyListParser::canWriteStringUnquoted(KTString* string)
{
    const int length = string->getLength();
    if (length == 0)
        return false;
    const unsigned short* chars = string->getCharactersPtr();
    for (int i = 0; i < length; ++i)
        if (!isBareStringChar(chars[i]))
            return false;
    // "42", "YES" and "inf" consist of bare characters only, yet would read back as numbers, so
    // they need quotes. Any new word that getNumberForUnquotedToken learns is covered here without
    // a change.
    return getNumberForUnquotedToken(string) == nullptr;
}

//==============================================================================
// Parser steps

void KTPropertyListParser::setContent(KTString* content)
{
    // The characters are borrowed from the content, not copied, so the content must be held, and
    // left unchanged, for as long as steps run.
    KTAssign(_content, content);
    _length = content ? unsigned(content->getLength()) : 0;
    _chars = _length > 0 ? content->getCharactersPtr() : nullptr;
    _position = 0;
    _depth = 0;
    _failed = false;
}

// Loops because white space and comments may follow each other in any order. It does not fail by
// itself: an unclosed block comment simply leaves the position at the end, and the calling step
// decides what that means.
void KTPropertyListParser::advanceToNonSpace()
{
    while (_position < _length) {
        const unsigned short c = _chars[_position];
        if (isSpaceChar(c)) {
            ++_position;
        } else if (c == '/' && peek(1) == '/') {
            while (_position < _length && _chars[_position] != '\n')
                ++_position;
        } else if (c == '/' && peek(1) == '*') {
            _position += 2;
            while (_position < _length && !(_chars[_position] == '*' && peek(1) == '/'))
                ++_position;
            // Without the limit, an unclosed comment would push the position two past the end.
            _position = std::min(_position + 2, _length);
        } else {
            return;
        }
    }
}

unsigned short KTPropertyListParser::getSlashedChar()
{
    if (isAtEnd())
        return '\\';
    const unsigned short c = _chars[_position++];
    switch (c) {
    case 'n':
    case '\n':
        return '\n';
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 'f':
        return 12;
    case 'r':
        return 13;
    case 't':
        return 9;
    case 'v':
        return 11;
    // Reads up to four hexadecimal digits and stops early at anything else. "\U00e9" gives 0, 0,
    // 14, then 14 * 16 + 9 = 233. The result is one UTF-16 unit, so a character beyond U+FFFF
    // takes two escapes, one for each surrogate. A lower-case 'u' is not an escape and stands for
    // itself.
    case 'U': {
        unsigned value = 0;
        for (int i = 0; i < 4 && !isAtEnd(); ++i) {
            const unsigned char digit = _chars[_position] < 0x80 ? fromHexDigit((unsigned char)_chars[_position]) : 255;
            if (digit == 255)
                break;
            value = value * 16 + digit;
            ++_position;
        }
        return (unsigned short)value;
    }
    default:
        if (c >= '0' && c <= '7') {
            KTLog("Function %s not implemented yet in %s.", "getSlashedChar", "KTFoundation/KTPropertyListParser");
            fail();
            return 0;
        }
        // Other characters stand for themselves, which is how an escaped quote or backslash gets
        // into a string.
        return c;
    }
}

KTString* KTPropertyListParser::parseQuotedPlistString(unsigned short quote)
{
    // The position is at the opening quote.
    ++_position;
    std::vector<unsigned short> units;
    while (!isAtEnd()) {
        const unsigned short c = _chars[_position++];
        // Only the kind of quote that opened the string closes it, so an apostrophe needs no
        // escape between double quotes. Escaped quotes do not reach this test, as getSlashedChar
        // has already moved past them.
        if (c == quote)
            break;
        if (c == '\\') {
            const unsigned short escaped = getSlashedChar();
            if (_failed)
                return nullptr;
            units.push_back(escaped);
        } else {
            units.push_back(c);
        }
    }
    return KTString::createWithCharacters(units.data(), int(units.size()));
}

// Makes no check of its own that a token starts here. Both callers test the first character
// beforehand, so they do not get an empty string and the position moves forward.
KTString* KTPropertyListParser::parseUnquotedPlistString()
{
    const unsigned start = _position;
    while (!isAtEnd() && isTokenChar(_chars[_position]))
        ++_position;
    return KTString::createWithCharacters(_chars + start, int(_position - start));
}

KTString* KTPropertyListParser::parsePlistString()
{
    advanceToNonSpace();
    const unsigned short c = peek();
    // peek answers 0 both at the end and for a zero character in the text, so the end is tested
    // separately.
    if (isAtEnd())
        return nullptr;
    if (c == '"' || c == '\'')
        return parseQuotedPlistString(c);
    if (!isTokenChar(c))
        return nullptr;
    // No number conversion takes place here, so a dictionary key written as 42 remains the string
    // "42".
    return parseUnquotedPlistString();
}

KTData* KTPropertyListParser::parsePlistData()
{
    // The position is at '<'.
    ++_position;
    std::vector<unsigned char> bytes;
    for (;;) {
        advanceToNonSpace();
        if (isAtEnd()) {
            fail();
            return nullptr;
        }
        if (_chars[_position] == '>') {
            ++_position;
            break;
        }
        const unsigned start = _position;
        // Stopping at a slash lets a comment follow a group of digits directly. If the slash opens
        // no comment, the next round finds an empty group and fails instead of looping for ever.
        while (!isAtEnd() && !isSpaceChar(_chars[_position]) && _chars[_position] != '>' && _chars[_position] != '/')
            ++_position;
        const unsigned length = _position - start;
        // Digits must pair up within each group: "<0a1b 2c>" is three bytes, while "<0a1 b2c>"
        // fails although its digits are even in total. The even length also keeps the index i + 1
        // below inside the group.
        if (length == 0 || length % 2 != 0) {
            fail();
            return nullptr;
        }
        for (unsigned i = start; i < _position; i += 2) {
            const unsigned char high = _chars[i] < 0x80 ? fromHexDigit((unsigned char)_chars[i]) : 255;
            const unsigned char low = _chars[i + 1] < 0x80 ? fromHexDigit((unsigned char)_chars[i + 1]) : 255;
            if (high == 255 || low == 255) {
                fail();
                return nullptr;
            }
            bytes.push_back((unsigned char)(high << 4 | low));
        }
    }
    return KTData::createWithBytes(bytes.data(), int(bytes.size()));
}

bool KTPropertyListParser::enterNesting()
{
    // The depth goes up even when the answer is no, so the caller lowers it in either case. Level
    // 512 is accepted and level 513 fails, which bounds the recursion on the call stack.
    if (++_depth <= maximumNestingDepth)
        return true;
    KTLog("Property list nested deeper than %d levels.", maximumNestingDepth);
    fail();
    return false;
}

KTObject* KTPropertyListParser::parsePlistObject()
{
    if (_failed)
        return nullptr;
    advanceToNonSpace();
    if (isAtEnd())
        return nullptr;
    const unsigned short c = _chars[_position];
    KTObject* result = nullptr;
    switch (c) {
    case '"': {
        KTString* string = parseQuotedPlistString(c);
        // Nil from the quoted string means a failed escape, and the flag is already set.
        return string ? getPListObjectForString(string) : nullptr;
    }
    case '\'':
        // The writer puts text that looks like a typed value between
        // apostrophes, so that it reads back as the text it is.
        return parseQuotedPlistString(c);
    case '(':
        if (enterNesting())
            result = parsePlistArray();
        --_depth;
        return result;
    case '{':
        if (enterNesting())
            result = parsePlistDict();
        --_depth;
        return result;
    case '<':
        return parsePlistData();
    default:
        break;
    }
    // Characters such as ')' and '}' end up here and give nil without setting the flag. Lists rely
    // on this to notice their end.
    if (!isTokenChar(c))
        return nullptr;
    KTString* token = parseUnquotedPlistString();
    if (KTNumber* number = getNumberForUnquotedToken(token))
        return number;
    return getPListObjectForString(token);
}

// Reads pairs up to the first thing that cannot be a key, and leaves the check of what stands
// there to the caller. The key filter starts out empty and is not told of keys already in the
// dictionary, so pass an empty dictionary.
bool KTPropertyListParser::parsePlistDictContent(KTDictionary* dictionary)
{
    KTNewKeyFilter newKeys;
    auto store = [&](KTObject* value, KTString* key) {
        // Keys seen for the first time are appended directly. In "{ a = 1; a = 2; }" the second
        // pair has to go through setObjectForKey, since appending it would break the promise that
        // the key is new.
        if (newKeys.isNew(key))
            dictionary->_appendObjectForNewKey(value, key);
        else
            dictionary->setObjectForKey(value, key);
    };
    for (;;) {
        KTString* key = parsePlistString();
        if (_failed)
            return false;
        if (!key)
            return true;
        advanceToNonSpace();
        const unsigned short c = peek();
        if (!isAtEnd() && c == ';') {
            ++_position;
            // The short form "key;" stores the key as its own value.
            store(key, key);
            continue;
        }
        if (isAtEnd() || c != '=') {
            fail();
            return false;
        }
        ++_position;
        KTObject* value = parsePlistObject();
        // After '=' a value is required, so here even a plain "no object" counts as a failure.
        if (!value) {
            fail();
            return false;
        }
        store(value, key);
        advanceToNonSpace();
        // The last semicolon may be left out, as in "{ a = 1 }". Left out between pairs, as in "{
        // a = 1 b = 2 }", this returns true at 'b' and parsePlistDict fails for want of the
        // closing brace.
        if (isAtEnd() || _chars[_position] != ';')
            return true;
        ++_position;
    }
}

KTDictionary* KTPropertyListParser::parsePlistDict()
{
    // The position is at '{'.
    ++_position;
    KTDictionary* dictionary = KTDictionary::create();
    if (!parsePlistDictContent(dictionary))
        return nullptr;
    advanceToNonSpace();
    if (isAtEnd() || _chars[_position] != '}') {
        fail();
        return nullptr;
    }
    ++_position;
    return dictionary;
}

KTList* KTPropertyListParser::parsePlistArray()
{
    // The position is at '('.
    ++_position;
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    for (;;) {
        KTObject* object = parsePlistObject();
        // Tested before the nil check below, because a failed element and the end of the list both
        // come back as nil.
        if (_failed)
            return nullptr;
        // Reached for an empty list and after a trailing comma, so "( a, b, )" has two elements.
        // Anything other than ')' at this point fails below.
        if (!object)
            break;
        list->addObject(object);
        advanceToNonSpace();
        if (isAtEnd() || _chars[_position] != ',')
            break;
        ++_position;
    }
    advanceToNonSpace();
    if (isAtEnd() || _chars[_position] != ')') {
        fail();
        return nullptr;
    }
    ++_position;
    return list;
}

KTObject* KTPropertyListParser::getPListObjectForString(KTString* string)
{
    // Only text that is a value from end to end becomes one: "(KTRect)yes"
    // is the user's text, not a zero rectangle.
    if (!KTValue::stringIsTypedValueRepresentation(string) || !isWholeTypedValue(string))
        return string;
    // A malformed value text from outside stays the text it is.
    KTValue* value = nullptr;
    KT_DURING
        value = KTValue::createWithTypedStringRepresentation(string);
    KT_HANDLER(exception)
        value = nullptr;
    KT_ENDHANDLER
    return value ? static_cast<KTObject*>(value) : string;
}
