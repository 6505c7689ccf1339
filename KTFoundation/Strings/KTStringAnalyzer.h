// Wildcard matching for the "like" comparisons of strings: '*' stands for any
// run of characters, '?' for one character and a bracket set such as [a-z]
// for one character of the set. KTStringAnalyzer reads a string one UTF-16
// unit at a time; KTPatternAnalyzer adds the pattern syntax (backslash
// escapes and bracket sets).
//
//     stringMatchesPatternCaseInsensitive(KTSTR("abc"), KTSTR("a?c"), false);   // true
//
// A backslash only hides a character from the reader's caller: an escaped
// '*', '?', '[' or ']' keeps its special meaning. After a '*' only '?' and
// plain characters are searched for, so a '[' right after a star is taken
// literally.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTStringAnalyzer : public KTObject {
    KT_DECLARE_CLASS(KTStringAnalyzer)
public:
    ~KTStringAnalyzer() override;
    void releaseObjects() override;

    // '*', '?', '[' and ']'.
    static bool isMagicCharacter(unsigned short c);

    virtual void initWithString(KTString* string);
    virtual KTString* getString();
    // Sets the location only; refreshCurrentCharacter reads the unit there.
    virtual void setLocation(int location);
    virtual int getLocation();
    virtual unsigned short getCurrentCharacter();
    virtual bool isAtEnd();
    virtual void advance();
    // 0 at the end; else the current character, after which the reader advances.
    virtual unsigned short nextCharacter();
    virtual void refreshCurrentCharacter();

protected:
    unsigned short unitAt(int location) { return location < _length ? _units[location] : 0; }

    KTString* _string = nullptr;
    int32_t _length = 0;
    int32_t _location = 0;
    unsigned short _currentCharacter = 0;

private:
    // The string's UTF-16 units, valid while _string is held.
    const unsigned short* _units = nullptr;
};

class KTPatternAnalyzer : public KTStringAnalyzer {
    KT_DECLARE_CLASS(KTPatternAnalyzer)
public:
    ~KTPatternAnalyzer() override;
    void releaseObjects() override;

    // Skips a backslash and answers the character after it (0 when the
    // backslash is last).
    unsigned short nextCharacter() override;
    // Reads the set after a '[' up to its ']' and answers it in the form
    // stringMatchesCharacter reads ("x-y" becomes x, '-', x, y). Raises
    // "KTInternalInconsistencyException" ("Bad pattern %s for qualifier") for
    // a set that is never closed, the assertion "i >= 0" for one that begins
    // with '-'.
    virtual KTString* bracketedString();

    // Whether matching with the pattern can raise: for callers that take
    // patterns typed by the user and check them first.
    static bool isValidPattern(KTString* pattern);
};

KTObject* _KTNew_KTStringAnalyzer();
KTObject* _KTNew_KTPatternAnalyzer();

// Whether c is in the set: a '-' takes the next two characters as an
// inclusive range, any other character matches itself.
bool stringMatchesCharacter(KTString* set, unsigned short c);
// The wildcard matcher; false for a nil string. With caseInsensitive, ASCII
// letters compare without regard to case.
bool stringMatchesPatternCaseInsensitive(KTString* string, KTString* pattern, bool caseInsensitive);
