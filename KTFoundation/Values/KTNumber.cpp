// KTNumber: storage, conversions, comparison, text forms and archiving.
#include "KTFoundation/Values/KTNumber.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// _type tells how _valueWord is to be read. For 'b' and 'i' the value sits in the pointer word
// itself; for 'l', 'f' and 'd' the word points to a buffer of 8, 4 or 8 bytes that this number
// owns. Type 0 means that no value has been set.
KT_IMPLEMENT_CLASS(KTNumber, KTValue)

KTNumber::~KTNumber() { freeBuffer(); }

void KTNumber::freeBuffer()
{
    // Only the boxed types hold a pointer; freeing the word of an 'i' would treat the integer as
    // an address. The test uses the current _type, so this must run before _type changes. Clearing
    // the word makes a second call do nothing.
    if ((_type == 'l' || _type == 'f' || _type == 'd') && _valueWord)
        KTFree(_valueWord);
    _valueWord = nullptr;
}

void KTNumber::releaseObjects()
{
    freeBuffer();
    // The destructor calls freeBuffer again later; with type 0 and a null word it finds nothing
    // left to free.
    _type = 0;
    KTValue::releaseObjects();
}

//==============================================================================
// Creation

void KTNumber::initWithBoolValue(bool value)
{
    // The init methods may run on a number that already holds a value, so each frees the old
    // buffer before it sets the new type.
    freeBuffer();
    _type = 'b';
    // Stored as exactly 1 or 0, inside the word and without an allocation.
    _valueWord = (void*)intptr_t(value ? 1 : 0);
}

void KTNumber::initWithIntValue(int32_t value)
{
    freeBuffer();
    _type = 'i';
    // Widening through intptr_t keeps the sign of negative values.
    _valueWord = (void*)intptr_t(value);
}

void KTNumber::initWithInt64Value(int64_t value)
{
    freeBuffer();
    _type = 'l';
    // Boxed because a pointer word may have only 32 bits. The value is copied in as bytes, so the
    // buffer is never accessed through a cast pointer here.
    _valueWord = KTMalloc(8);
    std::memcpy(_valueWord, &value, 8);
}

void KTNumber::initWithFloatValue(float value)
{
    freeBuffer();
    _type = 'f';
    _valueWord = KTMalloc(4);
    std::memcpy(_valueWord, &value, 4);
}

void KTNumber::initWithDoubleValue(double value)
{
    freeBuffer();
    _type = 'd';
    _valueWord = KTMalloc(8);
    std::memcpy(_valueWord, &value, 8);
}

// Shared body of the factories: makes a number, lets init set its type and value, and autoreleases
// it. Callers that keep the result must retain it.
template <class Init>
static KTNumber* createNumber(Init init)
{
    KTNumber* number = KTNewObject<KTNumber>();
    init(number);
    number->autorelease();
    return number;
}

KTNumber* KTNumber::createWithBoolValue(bool v) { return createNumber([&](KTNumber* n) { n->initWithBoolValue(v); }); }
KTNumber* KTNumber::createWithIntValue(int32_t v) { return createNumber([&](KTNumber* n) { n->initWithIntValue(v); }); }
KTNumber* KTNumber::createWithInt64Value(int64_t v) { return createNumber([&](KTNumber* n) { n->initWithInt64Value(v); }); }
KTNumber* KTNumber::createWithFloatValue(float v) { return createNumber([&](KTNumber* n) { n->initWithFloatValue(v); }); }
KTNumber* KTNumber::createWithDoubleValue(double v) { return createNumber([&](KTNumber* n) { n->initWithDoubleValue(v); }); }

// Adds up a list whose elements must all be KTNumber objects, since they are cast without a check.
// A null list sums to 0.
static float sumOfFloatValues(KTList* list)
{
    float sum = 0.0f;
    if (!list)
        return sum;
    for (int i = 0; i < list->getCount(); ++i) {
        auto* number = static_cast<KTNumber*>(list->getObjectAtIndex(i));
        KTAssert(number);
        char type = number->getCType();
        // Bool, int and unset numbers go through getIntValue, so YES counts as 1. A 64-bit number
        // takes the float path, because getIntValue raises when such a value does not fit. YES, 3
        // and 0.5 add up to 4.5.
        if (type == 'b' || type == 'i' || type == 0)
            sum += float(number->getIntValue());
        else
            sum += number->getFloatValue();
    }
    return sum;
}

KTNumber* KTNumber::createWithSumOfFloatValues(KTList* list) { return createWithFloatValue(sumOfFloatValues(list)); }

KTNumber* KTNumber::createWithAverageOfFloatValues(KTList* list)
{
    // An empty list would otherwise divide 0 by 0 and give NaN.
    if (!list || list->getCount() == 0)
        return createWithFloatValue(0.0f);
    return createWithFloatValue(sumOfFloatValues(list) / float(list->getCount()));
}

KTNumber* KTNumber::createWithMedianOfFloatValues(KTList*) { return nullptr; }

//==============================================================================
// Conversions

bool KTNumber::getBoolValue()
{
    switch (_type) {
    case 'l': return float(int64Of()) != 0.0f;
    case 'f': return floatOf() != 0.0f;
    case 'd': return float(doubleOf()) != 0.0f;
    default: return wordValue() != 0;
    }
}

int32_t KTNumber::getIntValue()
{
    switch (_type) {
    case 'b': return wordValue() != 0 ? 1 : 0;
    case 'l': {
        int64_t v = int64Of();
        // A 64-bit value that does not fit raises instead of being cut off: 3000000000 fails here,
        // while the same amount held as a float saturates below.
        if (v < -2147483647LL || v > 2147483647LL)
            KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "cast from SInt64 to int failed because size");
        return int32_t(v);
    }
    case 'f': {
        float v = floatOf();
        // Out-of-range and NaN values saturate instead of being undefined.
        if (std::isnan(v))
            return 0;
        // As a float this constant rounds up to 2147483648, so the test catches everything too
        // large for an int. The next smaller float, 2147483520, still converts exactly. What
        // passes both tests is truncated toward zero, so -2.7 gives -2.
        if (v >= 2147483647.0f)
            return INT32_MAX;
        if (v <= -2147483648.0f)
            return INT32_MIN;
        return int32_t(v);
    }
    case 'd': {
        float v = float(doubleOf());
        if (std::isnan(v))
            return 0;
        if (v >= 2147483647.0f)
            return INT32_MAX;
        if (v <= -2147483648.0f)
            return INT32_MIN;
        return int32_t(v);
    }
    // Serves 'i' and also a number without a value, whose null word reads as 0.
    default: return wordValue();
    }
}

int64_t KTNumber::getInt64Value()
{
    switch (_type) {
    case 'b': return wordValue() != 0 ? 1 : 0;
    case 'l': return int64Of();
    case 'f':
    case 'd': {
        double v = _type == 'f' ? double(floatOf()) : doubleOf();
        if (std::isnan(v))
            return 0;
        // Floating values saturate at the 32-bit limits, as in getIntValue: 3000000000.0 gives
        // 2147483647. A number stored as 'l' comes back whole.
        if (v >= 2147483647.0)
            return INT32_MAX;
        if (v <= -2147483648.0)
            return INT32_MIN;
        return int64_t(int32_t(v));
    }
    default: return int64_t(wordValue());
    }
}

float KTNumber::getFloatValue()
{
    switch (_type) {
    // A float has 24 bits of precision, so integers beyond 16777216 may be rounded here and in the
    // default case.
    case 'l': return float(int64Of());
    case 'f': return floatOf();
    case 'd': return float(doubleOf());
    default: return float(wordValue());
    }
}

double KTNumber::getDoubleValue()
{
    switch (_type) {
    case 'l': return double(int64Of());
    case 'f': return double(floatOf());
    case 'd': return doubleOf();
    default: return double(wordValue());
    }
}

double KTNumber::comparisonValue() const
{
    switch (_type) {
    case 'l': return double(int64Of());
    case 'f': return double(floatOf());
    case 'd': return doubleOf();
    default: return double(wordValue());
    }
}

//==============================================================================
// Comparison, equality and hash

static int compareNumbers(KTNumber* a, KTNumber* b)
{
    KTAssert(a);
    KTAssert(b);
    // Comparing as doubles lets different types be ordered by value: an int 2 against a float 2.5
    // gives -0.5 and so -1, and an int 3 equals a double 3.0.
    double difference = a->getDoubleValue() - b->getDoubleValue();
    if (difference < 0)
        return -1;
    if (difference > 0)
        return 1;
    return 0;
}

int KTNumber::compareTo(KTObject* otherNumber)
{
    KTAssert(otherNumber);
    // The cast below needs a KTNumber, so an object of an unrelated class raises. Null is not
    // accepted either.
    if (!isKindOfClassOfObject(otherNumber))
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "it is only allowed to compare KTNumber with KTNumber");
    if (otherNumber == this)
        return 0;
    return compareNumbers(this, static_cast<KTNumber*>(otherNumber));
}

int KTNumberComparison(KTObject* a, KTObject* b, void*)
{
    // Settles two nulls as well as the same object twice. After this at most one side is null, and
    // it sorts behind every number: null against 5 gives 1. The third argument is not used.
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    return compareNumbers(static_cast<KTNumber*>(a), static_cast<KTNumber*>(b));
}

bool KTNumber::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    // The classes must be identical, so a number never equals an instance of a subclass.
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* number = static_cast<KTNumber*>(other);
    // The type of this number decides how the two are compared, and the other one is converted to
    // it.
    switch (_type) {
    case 'b': {
        float o = number->getFloatValue();
        // A bool compares by truth only, so YES equals an int 7.
        return (wordValue() != 0) == (o != 0.0f);
    }
    case 'd': return number->getDoubleValue() == doubleOf();
    case 'f': return number->getFloatValue() == floatOf();
    case 'i':
        // A 64-bit number is read directly, since getIntValue would raise for one that does not
        // fit. An int 5 can thus be compared with 5000000000 and is simply unequal.
        if (number->_type == 'l')
            return number->int64Of() == int64_t(wordValue());
        return number->getIntValue() == getIntValue();
    case 'l': return number->getInt64Value() == int64Of();
    default: return KTValue::isEqualTo(other);
    }
}

unsigned KTNumber::getHash()
{
    if (_type == 'i')
        return unsigned(wordValue());
    // A 64-bit value outside the int range hashes its folded halves rather
    // than raising, so that such numbers can be dictionary keys.
    if (_type == 'l') {
        int64_t v = int64Of();
        if (v < -2147483647LL || v > 2147483647LL)
            return unsigned(uint64_t(v) ^ (uint64_t(v) >> 32));
    }
    // Values within the int range hash alike across the numeric types: an int 7, a 64-bit 7 and a
    // double 7.0 all give 7.
    return unsigned(getIntValue());
}

//==============================================================================
// Text

KTString* KTNumber::getObjectDescription()
{
    switch (_type) {
    case 'b': return KTString::createWithFormat("%s", getIntValue() != 0 ? "YES" : "NO");
    case 'f': return KTString::createWithFormat("%f", double(floatOf()));
    case 'd': return KTString::createWithFormat("%f", doubleOf());
    case 'i': return KTString::createWithFormat("%i", wordValue());
    case 'l': return KTString::createWithFormat("%lld", (long long)int64Of());
    default: return KTValue::getObjectDescription();
    }
}

KTString* KTNumber::getStringRepresentation()
{
    switch (_type) {
    case 'b': return wordValue() != 0 ? KTSTR("YES") : KTSTR("NO");
    // Twelve decimals instead of the six of the description. The longer fraction is also how
    // initWithStringRepresentation recognises a double.
    case 'd': return KTString::createWithFormat("%0.12f", doubleOf());
    case 'f': return KTString::createWithFormat("%f", double(floatOf()));
    case 'i': return KTString::createWithFormat("%i", wordValue());
    case 'l': return KTString::createWithFormat("%lld", (long long)int64Of());
    default: return KTValue::getStringRepresentation();
    }
}

void KTNumber::initWithStringRepresentation(KTString* text)
{
    KTAssert(text);
    const char* chars = text->getCString();
    // Any text with a point is taken as a fraction before the words and integers are tried.
    if (const char* point = std::strchr(chars, '.')) {
        float value = _KTFloatValueOfString(text);
        // The length includes the point, so more than six decimals make a double. A float 1.5 is
        // written as "1.500000", whose tail has 7 characters, and reads back as a float; a double
        // 1.5 has a tail of 13 and reads back as a double.
        if (std::strlen(point) > 7)
            initWithDoubleValue(double(value));
        else
            initWithFloatValue(value);
        return;
    }
    // "YES" and "NO" are what getStringRepresentation writes for a bool; the other spellings are
    // accepted on reading only.
    for (const char* yes : {"YES", "Yes", "yes", "true"})
        if (text->isEqualToCString(yes)) {
            initWithBoolValue(true);
            return;
        }
    for (const char* no : {"NO", "No", "no", "false"})
        if (text->isEqualToCString(no)) {
            initWithBoolValue(false);
            return;
        }
    // A text that does not start with an integer reads as 0.
    long long value = 0;
    if (std::sscanf(chars, "%lld", &value) != 1)
        value = 0;
    // Uses the int form where the value fits and a 64-bit buffer otherwise: 2147483647 becomes 'i'
    // and 2147483648 becomes 'l'. The limits match those that getIntValue accepts for 64-bit
    // values.
    if (value >= -2147483647LL && value <= 2147483647LL)
        initWithIntValue(int32_t(value));
    else
        initWithInt64Value(int64_t(value));
}

//==============================================================================
// Archiving

void KTNumber::encodeWithCoder(KTCoder* coder)
{
    // The version tells initWithCoder that the value was written with a typed call. Entries below
    // version 2 are read as raw bytes for the float, double and 64-bit types.
    coder->setVersionForClassname(KTSTR("KTNumber"), 2);
    // The type goes first because the reader needs it to choose the matching decode call. A number
    // without a value writes nothing more.
    coder->encodeChar(_type);
    switch (_type) {
    case 'f': coder->encodeFloat(floatOf()); break;
    case 'd': coder->encodeDouble(doubleOf()); break;
    case 'l': coder->encodeInt64(int64Of()); break;
    case 'i': coder->encodeInt(wordValue()); break;
    case 'b': coder->encodeBool(wordValue() != 0); break;
    default: break;
    }
}

void KTNumber::initWithCoder(KTCoder* coder)
{
    int version = coder->getVersionForClassname(KTSTR("KTNumber"));
    char type = coder->decodeChar();
    // The old buffer must go while _type still describes it. Type 0 then keeps the freeBuffer call
    // inside the init methods from acting on stale state.
    freeBuffer();
    _type = 0;
    switch (type) {
    case 'f':
        if (version >= 2) {
            initWithFloatValue(coder->decodeFloat());
        } else {
            float v;
            // In the old form the four bytes are the float's memory image, so they are read
            // straight into the variable.
            coder->decodeBytes(reinterpret_cast<char*>(&v), 4);
            initWithFloatValue(v);
        }
        break;
    case 'd':
    case 'l': {
        if (version >= 2) {
            if (type == 'd')
                initWithDoubleValue(coder->decodeDouble());
            else
                initWithInt64Value(coder->decodeInt64());
        } else {
            // One buffer serves both 8-byte types. Copying it with memcpy into a variable of the
            // right type avoids reading it through a cast pointer.
            char bytes[8];
            coder->decodeBytes(bytes, 8);
            if (type == 'd') {
                double v;
                std::memcpy(&v, bytes, 8);
                initWithDoubleValue(v);
            } else {
                int64_t v;
                std::memcpy(&v, bytes, 8);
                initWithInt64Value(v);
            }
        }
        break;
    }
    case 'i': initWithIntValue(coder->decodeInt()); break;
    case 'b': initWithBoolValue(coder->decodeBool()); break;
    // Keeps a type without a value, including 0, and reads no data for it. The word is null at
    // this point, so getIntValue gives 0.
    default: _type = type; break;
    }
}
