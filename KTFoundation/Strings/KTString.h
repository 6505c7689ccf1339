// KTString: the framework's string object. Text is kept as 8-bit Mac OS Roman,
// as UTF-16, or both, each form built from the other on demand. Strings made by
// class operations are immutable and autoreleased; constant C strings are
// interned once and live for the whole process.
//
//     KTString* name = KTSTR("KTAssertionException");          // interned
//     KTString* text = KTString::createWithFormat("%@ has %d", name, 3);
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdarg>
#include <cstdint>

class KTString : public KTObject {
    KT_DECLARE_CLASS(KTString)
public:
    ~KTString() override;

    //==============================================================================
    // Creation

    static KTString* createWithCString(const char* text);
    static KTString* createWithChars(const char* chars, int length);
    static KTString* createWithString(KTString* string);
    // The interned string of a constant C string, keyed by the characters'
    // address; never released.
    static KTString* createStaticWithConstCString(const char* text);
    // An immutable string over the caller's characters, which must stay valid
    // and unchanged for the life of the process; never released.
    static KTString* createStaticWithCStringNoCopy(const char* text);
    static KTString* getEmptyString();

    // printf-style formatting with %@ for objects.
    static KTString* createWithFormat(const char* format, ...);
    static KTString* createWithFormatAndArguments(const char* format, va_list arguments);
    void appendFormat(const char* format, ...);
    void appendFormatWithArguments(KTString* format, va_list arguments);

    //==============================================================================
    // Access

    int getLength();
    // The 8-bit form; valid until the string changes.
    const char* getCString();

    //==============================================================================
    // Mutability and editing

    bool isMutable() override { return _isMutable; }
    void makeImmutable() { _isMutable = false; }
    void appendString(KTString* string);
    void appendChars(const char* chars, int length);
    void appendCString(const char* text);

    //==============================================================================
    // Comparison

    bool isEqualTo(KTObject* other) override;
    bool isEqualToCString(const char* text);
    unsigned getHash() override;
    int compareTo(KTObject* other) override;
    int compareWithOptions(KTString* other, int options);
    KTString* getObjectDescription() override;

private:
    bool _isCString() const { return _uniCharLength == -1; }
    void _willAccessChars();
    void _checkMutable();

    char* _chars = nullptr;
    uint16_t* _uniChars = nullptr;
    int32_t _uniCharLength = -1;
    bool _isMutable = true;
    int32_t _cachedHash = -1;
    // Characters that belong to the caller (createStaticWithCStringNoCopy).
    bool _charsAreBorrowed = false;
};

KTObject* _KTNew_KTString();

int32_t sdbm(const unsigned char* text);
int32_t djb2(const unsigned char* text);
