// KTPropertyListParser: reads old-style ASCII property lists ("{ key = value; }",
// "( a, b )", "<0a1b>") into dictionaries, lists, strings, numbers and data.
//
//     if (KTPropertyListParser::couldDataBePropertyList(data))
//         KTObject* root = KTPropertyListParser::createDictionaryWithData(data);
//
// Property lists come from outside the program, so every failure answers nil
// (with a log line where the reason is not plain bad syntax) and nesting is
// bounded; the parser never raises on its input.
//
// Threads: a parser is used by one thread at a time; the class operations run on any thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTData;
class KTDictionary;
class KTFilePath;
class KTList;
class KTNumber;
class KTString;

class KTPropertyListParser : public KTObject {
    KT_DECLARE_CLASS(KTPropertyListParser)
public:
    void releaseObjects() override;

    //==============================================================================
    // Reading whole property lists. Despite the names the result is whatever
    // object the text begins with (autoreleased), or nil.

    static KTObject* createDictionaryWithData(KTData* data);
    // The file's text (KTString::createWithContentsOfFile); a file that does
    // not parse so is read as data.
    static KTObject* createDictionaryWithFilePath(KTFilePath* path);

    // Whether the bytes begin, after white space, comments and a UTF-16
    // byte-order mark, with '{'. The file form also skips zero bytes, so that
    // UTF-16 text without a mark is recognised.
    static bool couldDataBePropertyList(KTData* data);
    static bool couldFileBePropertyList(KTFilePath* path);

    //==============================================================================
    // The shared rules of the ASCII form

    // The text of property-list bytes: UTF-16 by its byte-order mark or by
    // its zero bytes, else UTF-8 when the bytes are valid UTF-8, else the
    // system 8-bit encoding.
    static KTString* createStringWithPropertyListData(KTData* data);
    // What an unquoted token other than a key stands for: a bool number for
    // "YES" and "NO", an int or 64-bit int number for a decimal integer, a
    // double number for a decimal real; nil for every other token.
    static KTNumber* getNumberForUnquotedToken(KTString* token);
    // Whether the ASCII writer may write the string without quotes and have it
    // read back as the same string.
    static bool canWriteStringUnquoted(KTString* string);
    // The deepest nesting of dictionaries and lists the readers accept.
    static constexpr int maximumNestingDepth = 512;

    //==============================================================================
    // Parser steps, each at the current position

    void setContent(KTString* content);
    KTString* getContent() { return _content; }
    unsigned getPosition() const { return _position; }
    bool isAtEnd() const { return _position >= _length; }
    // True once a step met input it cannot accept; the whole parse is then nil.
    bool hasFailed() const { return _failed; }
    void advanceToNonSpace();
    // The character that a backslash escape stands for; the position is just
    // after the backslash on entry and after the escape on return.
    unsigned short getSlashedChar();
    KTString* parseQuotedPlistString(unsigned short quote);
    // The longest run of token characters; empty when there is none.
    KTString* parseUnquotedPlistString();
    // A quoted or unquoted string, nil when none starts here.
    KTString* parsePlistString();
    KTData* parsePlistData();
    // Nil both for "no object here" and for a failure; hasFailed tells them apart.
    KTObject* parsePlistObject();
    bool parsePlistDictContent(KTDictionary* dictionary);
    KTDictionary* parsePlistDict();
    KTList* parsePlistArray();
    // The KTValue of a typed representation ("(KTPoint)1,2"), else the string.
    static KTObject* getPListObjectForString(KTString* string);

private:
    static KTObject* parseWholeText(KTString* text);

    unsigned short peek(unsigned offset = 0) const
    {
        return _position + offset < _length ? _chars[_position + offset] : 0;
    }
    void fail() { _failed = true; }
    bool enterNesting();

    KTString* _content = nullptr;
    const unsigned short* _chars = nullptr;
    unsigned _length = 0;
    unsigned _position = 0;
    int _depth = 0;
    bool _failed = false;
};

KTObject* _KTNew_KTPropertyListParser();
// The factory under its older spelling.
KTObject* _KTNew_KTPropertylistParser();

// 0 to 15 for a hexadecimal digit, 255 for any other byte.
unsigned char fromHexDigit(unsigned char byte);
