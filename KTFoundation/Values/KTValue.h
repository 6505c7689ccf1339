// KTValue: one plain value boxed as an object and tagged with its type
// character (a range, point, size, rectangle or char, and in principle any
// type of the signature table); the base of KTNumber.
//
//     KTValue* frame = KTValue::createWithRect(KTMakeRect(0, 0, 100, 20));
//     _KTRect r = frame->getRect();
//     KTString* text = frame->getTypedStringRepresentation();  // "(KTRect)0.000000,..."
//
// Threads: immutable once made; any number of threads may read a shared one (notification user info).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTValue : public KTObject {
    KT_DECLARE_CLASS(KTValue)
public:
    KTString* getObjectDescription() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    bool isEqualTo(KTObject* other) override;

    virtual KTString* getStringRepresentation();
    virtual KTString* getTypedStringRepresentation();
    virtual void initWithStringRepresentation(KTString* text);

    //==============================================================================
    // Creation

    void initWithCTypeCharAndBytes(char type, const void* bytes);
    void initWithCTypeAndBytes(KTString* type, const void* bytes);
    void initWithChar(char value);
    void initWithRange(KTRange value);
    void initWithPoint(_KTPoint value);
    void initWithSize(_KTSize value);
    void initWithRect(_KTRect value);

    static KTValue* createWithChar(char value);
    static KTValue* createWithRange(KTRange value);
    static KTValue* createWithPoint(_KTPoint value);
    static KTValue* createWithSize(_KTSize value);
    static KTValue* createWithRect(_KTRect value);
    // A KTNumber for 'b', 'd', 'f', 'i' and 'l', a KTValue for the other types.
    static KTValue* createWithCTypeCharAndBytes(char type, const void* bytes);
    static KTValue* createWithCTypeAndBytes(KTString* type, const void* bytes);
    // A text with a comma makes a KTValue, any other a KTNumber.
    static KTValue* createWithStringRepresentation(KTString* text);
    // Reads the "(KTPoint)1.0,2.0" forms written by getTypedStringRepresentation.
    static KTValue* createWithTypedStringRepresentation(KTString* text);

    //==============================================================================
    // Access; a getter asked for another type raises "KTInvalidTypeException".

    char getChar();
    KTRange getRange();
    _KTPoint getPoint();
    _KTSize getSize();
    _KTRect getRect();
    // The block of the 8- and 16-byte types, else the value word itself.
    void* getBytes();
    char getCTypeChar() const { return _type; }
    KTString* getCType();

    static int getSizeOfCTypeChar(char type);
    static int getSizeOfCType(KTString* type);
    static bool typeCharIndicatesKTNumber(char type);
    static bool stringIsTypedValueRepresentation(KTString* text);

protected:
    static bool isBlockType(char type);
    // Inline values live in the first bytes of the value word.
    void* inlineBytes() { return &_valueWord; }
    [[noreturn]] static void raiseInvalidType();

    void* _valueWord = nullptr;
    char _type = 0;
};

// The one object that stands for nothing where a container cannot hold nil.
class KTNull : public KTObject {
    KT_DECLARE_CLASS(KTNull)
public:
    KTString* getObjectDescription() override;
    static KTNull* null();
};

KTObject* _KTNew_KTValue();
KTObject* _KTNew_KTNull();
