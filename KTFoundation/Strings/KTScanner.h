// KTScanner: reads a KTString from left to right: decimal, octal and
// hexadecimal integers, floating-point numbers, runs of characters from a set,
// text up to a delimiter and strings of a fixed length. Positions count the
// string's UTF-16 units.
//
//     KTScanner* scanner = KTScanner::createWithString(KTSTR("  -12abc"));
//     int value = 0;
//     scanner->scanInt(&value);            // -12, the location now at 'a'
//
// Only the number scanners skip the characters to be skipped (white space by
// default); a failed number scan leaves the location where it was. Every scan
// answers false at once at the end of the text, and every string it hands out
// is a new autoreleased copy; a nil out-parameter only moves the location.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTScanner : public KTObject {
    KT_DECLARE_CLASS(KTScanner)
public:
    void initObject() override;
    void releaseObjects() override;

    static KTScanner* createWithString(KTString* string);

    // Replaces the text and always moves the location back to 0.
    virtual void setString(KTString* string);
    virtual KTString* getString();
    // Any location may be set; one at or past the end counts as the end.
    virtual void setLocation(uint32_t location);
    virtual uint32_t getLocation();
    virtual bool isAtEnd();
    virtual int getLength();
    // Nil switches skipping off.
    virtual void setCharactersToBeSkipped(KTString* set);
    virtual KTString* getCharactersToBeSkipped();
    virtual void skipCharacters();

    // Text up to the next occurrence of stop, which is not consumed. The text
    // left must be longer than stop.
    virtual bool scanUpToStringIntoString(KTString* stop, KTString** before);
    // Text up to the earliest occurrence of any string of stops; at the same
    // place the string first in the list wins. The match is not consumed.
    virtual bool scanUpToFirstStringFromListIntoString(KTList* stops, KTString** before, KTString** found);
    virtual bool scanUpToFirstStringFromListIntoString(KTList* stops, KTString** before);
    // Characters up to the first one in set, or to the end; a set character
    // at the location gives the empty string.
    virtual bool scanUpToCharactersFromStringIntoString(KTString* set, KTString** before);
    virtual bool scanStringOfLengthIntoString(uint32_t length, KTString** text);
    virtual bool scanRestIntoString(KTString** rest);
    // The longest run of characters in set; false when not one matches.
    virtual bool scanCharactersFromStringIntoString(KTString* set, KTString** run);
    // The text s itself, compared case-sensitively.
    virtual bool scanStringIntoString(KTString* s, KTString** text);
    // An optional sign and decimal digits; values beyond 32 bits give
    // 2147483647 or -2147483648.
    virtual bool scanInt(int* value);
    // Digits only (no "0x" prefix), at most maxDigits of them, at least one.
    virtual bool scanHexInt(int* value, int maxDigits);
    virtual bool scanOctInt(int* value, int maxDigits);
    // Sign, digits with at most one point, and an exponent after 'e' or 'E';
    // an 'e' without a readable exponent fails the whole scan.
    virtual bool scanDouble(double* value);
    virtual bool scanFloat(double* value);

private:
    unsigned short characterAt(uint32_t index);
    bool isSkipped(unsigned short c);
    bool scanRadixInt(int* value, int maxDigits, int radix, uint32_t bound);
    // The start of every number: skips the skipped characters and takes a
    // sign ('+' or '-'); false, with the location back at start, at the end.
    bool beginSignedNumber(uint32_t start, bool* negative);

    KTString* _string = nullptr;
    uint32_t _location = 0;
    KTString* _charactersToBeSkipped = nullptr;
};

KTObject* _KTNew_KTScanner();
