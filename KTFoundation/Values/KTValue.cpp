// KTValue and KTNull.
#include "KTFoundation/Values/KTValue.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>
#include <string>
#include <vector>

KT_IMPLEMENT_CLASS(KTValue, KTObject)
KT_IMPLEMENT_CLASS(KTNull, KTObject)

static const char* const kValueSourceName = "KTFoundation/KTValue";

void KTValue::raiseInvalidType() { KTException::raise(KTSTR("KTInvalidTypeException")); }

bool KTValue::isBlockType(char type)
{
    return type == 'C' || type == 'P' || type == 'S' || type == 'd' || type == 'R';
}

int KTValue::getSizeOfCTypeChar(char type)
{
    switch (type) {
    case 0:
    case 'v':
        return 0;
    case 'b':
    case 'c':
        return 1;
    case 's':
        return 2;
    case 'i':
    case 'f':
        return 4;
    case '@':
    case '^':
    case '*':
        // A pointer is 8 bytes wide on this platform.
        return int(sizeof(void*));
    case 'C':
    case 'P':
    case 'S':
    case 'd':
        return 8;
    case 'R':
        return 16;
    default:
        KTNotImplemented("getSizeOfCTypeChar", kValueSourceName);
    }
}

int KTValue::getSizeOfCType(KTString* type)
{
    if (!type || type->getLength() != 1)
        KTNotImplemented("getSizeOfCType", kValueSourceName);
    return getSizeOfCTypeChar(type->getCString()[0]);
}

bool KTValue::typeCharIndicatesKTNumber(char type)
{
    return type == 'b' || type == 'd' || type == 'f' || type == 'i' || type == 'l';
}

bool KTValue::stringIsTypedValueRepresentation(KTString* text)
{
    if (!text || text->getLength() == 0)
        return false;
    const char* chars = text->getCString();
    if (chars[0] != '(')
        return false;
    for (const char* prefix : {"(KTPoint)", "(KTSize)", "(KTRect)", "(KTRange)", "(KTChar)"})
        if (std::strncmp(chars, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

//==============================================================================

void KTValue::initWithCTypeCharAndBytes(char type, const void* data)
{
    KTAssert(data);
    int size = getSizeOfCTypeChar(type);
    if (isBlockType(_type) && _valueWord)
        KTFree(_valueWord);
    _valueWord = nullptr;
    _type = type;
    if (isBlockType(type)) {
        _valueWord = KTMalloc(size);
        std::memcpy(_valueWord, data, size_t(size));
    } else if (size > 0) {
        std::memcpy(inlineBytes(), data, size_t(size));
    }
}

void KTValue::initWithCTypeAndBytes(KTString* type, const void* data)
{
    KTAssert(type);
    KTAssert(type->getLength() == 1);
    KTAssert(data);
    initWithCTypeCharAndBytes(type->getCString()[0], data);
}

void KTValue::initWithChar(char value) { initWithCTypeCharAndBytes('c', &value); }
void KTValue::initWithRange(KTRange value) { initWithCTypeCharAndBytes('C', &value); }
void KTValue::initWithPoint(_KTPoint value) { initWithCTypeCharAndBytes('P', &value); }
void KTValue::initWithSize(_KTSize value) { initWithCTypeCharAndBytes('S', &value); }
void KTValue::initWithRect(_KTRect value) { initWithCTypeCharAndBytes('R', &value); }

template <class Init>
static KTValue* createValue(Init init)
{
    KTValue* value = KTNewObject<KTValue>();
    init(value);
    value->autorelease();
    return value;
}

KTValue* KTValue::createWithChar(char v) { return createValue([&](KTValue* o) { o->initWithChar(v); }); }
KTValue* KTValue::createWithRange(KTRange v) { return createValue([&](KTValue* o) { o->initWithRange(v); }); }
KTValue* KTValue::createWithPoint(_KTPoint v) { return createValue([&](KTValue* o) { o->initWithPoint(v); }); }
KTValue* KTValue::createWithSize(_KTSize v) { return createValue([&](KTValue* o) { o->initWithSize(v); }); }
KTValue* KTValue::createWithRect(_KTRect v) { return createValue([&](KTValue* o) { o->initWithRect(v); }); }

KTValue* KTValue::createWithCTypeCharAndBytes(char type, const void* bytes)
{
    if (typeCharIndicatesKTNumber(type)) {
        KTAssert(bytes);
        // A number keeps its values by its own storage rule, so it is set
        // through its typed initialisers rather than the raw byte copy.
        KTNumber* number = KTNewObject<KTNumber>();
        switch (type) {
        case 'b': number->initWithBoolValue(*(const char*)bytes != 0); break;
        case 'i': { int32_t v; std::memcpy(&v, bytes, 4); number->initWithIntValue(v); break; }
        case 'l': { int64_t v; std::memcpy(&v, bytes, 8); number->initWithInt64Value(v); break; }
        case 'f': { float v; std::memcpy(&v, bytes, 4); number->initWithFloatValue(v); break; }
        default: { double v; std::memcpy(&v, bytes, 8); number->initWithDoubleValue(v); break; }
        }
        number->autorelease();
        return number;
    }
    return createValue([&](KTValue* o) { o->initWithCTypeCharAndBytes(type, bytes); });
}

KTValue* KTValue::createWithCTypeAndBytes(KTString* type, const void* bytes)
{
    if (!type || type->getLength() != 1)
        KTNotImplemented("createWithCTypeAndBytes", kValueSourceName);
    return createWithCTypeCharAndBytes(type->getCString()[0], bytes);
}

KTValue* KTValue::createWithStringRepresentation(KTString* text)
{
    KTAssert(text);
    bool hasComma = std::strchr(text->getCString(), ',') != nullptr;
    KTValue* value = hasComma ? KTNewObject<KTValue>() : static_cast<KTValue*>(KTNewObject<KTNumber>());
    value->autorelease();
    value->initWithStringRepresentation(text);
    return value;
}

KTValue* KTValue::createWithTypedStringRepresentation(KTString* text)
{
    KTAssert(text);
    const char* chars = text->getCString();
    int length = int(std::strlen(chars));
    if (length == 0 || chars[0] != '(')
        return createWithStringRepresentation(text);
    const char* close = static_cast<const char*>(std::memchr(chars, ')', size_t(length)));
    if (!close)
        KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "Cannot create value with typed string %s", chars);
    std::string prefix(chars, size_t(close - chars + 1));
    KTString* rest = KTString::createWithChars(close + 1, int(length - (close + 1 - chars)));
    if (prefix == "(KTPoint)")
        return createWithPoint(KTPointWithString(rest));
    if (prefix == "(KTSize)")
        return createWithSize(KTSizeWithString(rest));
    if (prefix == "(KTRect)")
        return createWithRect(KTRectWithString(rest));
    if (prefix == "(KTRange)")
        return createWithRange(KTRangeWithString(rest));
    if (prefix == "(KTChar)" && rest->getLength() == 1)
        return createWithChar(rest->getCString()[0]);
    KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "Cannot create value with typed string %s", rest->getCString());
}

//==============================================================================

char KTValue::getChar()
{
    if (_type != 'c')
        raiseInvalidType();
    return *(char*)inlineBytes();
}

KTRange KTValue::getRange()
{
    if (_type != 'C')
        raiseInvalidType();
    KTRange r;
    std::memcpy(&r, _valueWord, sizeof r);
    return r;
}

_KTPoint KTValue::getPoint()
{
    if (_type != 'P' && _type != 'S')
        raiseInvalidType();
    _KTPoint p;
    std::memcpy(&p, _valueWord, sizeof p);
    return p;
}

_KTSize KTValue::getSize()
{
    if (_type != 'S' && _type != 'P')
        raiseInvalidType();
    _KTSize s;
    std::memcpy(&s, _valueWord, sizeof s);
    return s;
}

_KTRect KTValue::getRect()
{
    if (_type != 'R')
        raiseInvalidType();
    _KTRect r;
    std::memcpy(&r, _valueWord, sizeof r);
    return r;
}

void* KTValue::getBytes() { return isBlockType(_type) ? _valueWord : inlineBytes(); }

KTString* KTValue::getCType() { return KTString::createWithFormat("%c", _type); }

//==============================================================================

KTString* KTValue::getStringRepresentation()
{
    switch (_type) {
    case 'C': return KTStringWithRange(getRange());
    case 'P': return KTStringWithPoint(getPoint());
    case 'S': return KTStringWithSize(getSize());
    case 'R': return KTStringWithRect(getRect());
    case 'c': return KTString::createWithFormat("%c", getChar());
    default:
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "Cannot create string representation of type %c", _type);
    }
}

KTString* KTValue::getTypedStringRepresentation()
{
    const char* prefix = nullptr;
    switch (_type) {
    case 'C': prefix = "(KTRange)"; break;
    case 'P': prefix = "(KTPoint)"; break;
    case 'R': prefix = "(KTRect)"; break;
    case 'S': prefix = "(KTSize)"; break;
    case 'c': prefix = "(KTChar)"; break;
    default: return getStringRepresentation();
    }
    return KTString::createWithFormat("%s%@", prefix, getStringRepresentation());
}

void KTValue::initWithStringRepresentation(KTString* text)
{
    KTAssert(text);
    std::vector<std::string> parts;
    const char* chars = text->getCString();
    int length = int(std::strlen(chars));
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i == length || chars[i] == ',') {
            parts.emplace_back(chars + start, size_t(i - start));
            start = i + 1;
        }
    }
    auto floatOf = [](const std::string& s) { return _KTFloatValueOfString(KTString::createWithChars(s.data(), int(s.size()))); };
    auto intOf = [](const std::string& s) { return _KTIntValueOfString(KTString::createWithChars(s.data(), int(s.size()))); };
    if (parts.size() == 4) {
        initWithRect(_KTRect{floatOf(parts[0]), floatOf(parts[1]), floatOf(parts[2]), floatOf(parts[3])});
    } else if (parts.size() == 2) {
        if (parts[0].find('.') == std::string::npos && parts[1].find('.') == std::string::npos)
            initWithRange(KTRange{intOf(parts[0]), intOf(parts[1])});
        else
            initWithPoint(_KTPoint{floatOf(parts[0]), floatOf(parts[1])});
    } else {
        KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "%s can not be converted into an KTValue.", chars);
    }
}

KTString* KTValue::getObjectDescription() { return getStringRepresentation(); }

void KTValue::releaseObjects()
{
    if (isBlockType(_type) && _valueWord) {
        KTFree(_valueWord);
        _valueWord = nullptr;
    }
    KTObject::releaseObjects();
}

bool KTValue::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* value = static_cast<KTValue*>(other);
    if (value->_type != _type)
        return false;
    int size = getSizeOfCTypeChar(_type);
    if (size == 0)
        return true;
    return std::memcmp(getBytes(), value->getBytes(), size_t(size)) == 0;
}

//==============================================================================
// Archives hold the geometry types as big-endian 32-bit words.

static KTDataEncoding swapEncodingOf(char type)
{
    switch (type) {
    case 'C': return KTDataEncodingInt32;
    case 'P':
    case 'S':
    case 'R': return KTDataEncodingFloat32;
    default: return KTDataEncodingRaw;
    }
}

void KTValue::encodeWithCoder(KTCoder* coder)
{
    int size = getSizeOfCTypeChar(_type);
    coder->encodeChar(_type);
    KTDataEncoding encoding = swapEncodingOf(_type);
    if (encoding != KTDataEncodingRaw) {
        char swapped[16];
        std::memcpy(swapped, _valueWord, size_t(size));
        KTSwapArray(swapped, size, encoding);
        coder->encodeBytes(swapped, size);
    } else {
        coder->encodeBytes(static_cast<const char*>(getBytes()), size);
    }
}

void KTValue::initWithCoder(KTCoder* coder)
{
    char type = coder->decodeChar();
    int size = getSizeOfCTypeChar(type);
    if (isBlockType(_type) && _valueWord)
        KTFree(_valueWord);
    _valueWord = nullptr;
    _type = type;
    if (isBlockType(type)) {
        _valueWord = KTMalloc(size);
        coder->decodeBytes(static_cast<char*>(_valueWord), size);
        KTSwapArray(static_cast<char*>(_valueWord), size, swapEncodingOf(type));
    } else if (size > 0) {
        coder->decodeBytes(static_cast<char*>(inlineBytes()), size);
    }
}

//==============================================================================

KTString* KTNull::getObjectDescription() { return KTSTR("null"); }

KTNull* KTNull::null()
{
    static KTNull* const instance = KTNewObject<KTNull>();
    return instance;
}
