// Object-to-plain-value conversions and the comparison callbacks.
#include "KTFoundation/Values/KTValueConversion.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstdint>

namespace {
// Sorts an object into one of four kinds by exact class, and each conversion switches on that
// kind. Bool and arithmetic conversions take numbers and strings; range, point, size and rect
// conversions parse strings or unpack a value object whose type character fits. Whatever a
// conversion does not accept, nil included, ends in the same raised exception, so no default value
// is ever returned for it. The two comparison callbacks stand apart from this and reduce an
// ordering to -1, 0 or 1.
enum class Kind { Number, Value, String, Other };

// Exact class match: subclasses do not count as their base.
Kind kindOf(KTObject* object)
{
    // Nil counts as Other, so the conversions need no test of their own and raise for nil as for a
    // wrong class.
    if (!object)
        return Kind::Other;
    KTClassDescription* description = object->getClassDescription();
    if (description == KTNumber::getClassDescriptionOfClass())
        return Kind::Number;
    if (description == KTValue::getClassDescriptionOfClass())
        return Kind::Value;
    if (description == KTString::getClassDescriptionOfClass())
        return Kind::String;
    return Kind::Other;
}

[[noreturn]] void raiseInvalidType() { KTException::raise(KTSTR("KTInvalidTypeException")); }

// The cast is valid only after the exact kind test. Callers that accept a single type character
// pass it twice.
KTValue* valueOfType(KTObject* object, char type, char alternative)
{
    if (kindOf(object) != Kind::Value)
        raiseInvalidType();
    auto* value = static_cast<KTValue*>(object);
    if (value->getCTypeChar() != type && value->getCTypeChar() != alternative)
        raiseInvalidType();
    return value;
}
} // namespace

bool KTGetBoolForObjectValue(KTObject* object)
{
    switch (kindOf(object)) {
    case Kind::Number: return static_cast<KTNumber*>(object)->getBoolValue();
    case Kind::String: {
        auto* s = static_cast<KTString*>(object);
        // Only these four spellings are true. Other strings, such as "TRUE" or "1", give false and
        // do not raise.
        return s->isEqualToCString("YES") || s->isEqualToCString("Yes") || s->isEqualToCString("yes")
            || s->isEqualToCString("true");
    }
    default: raiseInvalidType();
    }
}

int KTGetIntForObjectValue(KTObject* object)
{
    switch (kindOf(object)) {
    case Kind::Number: return static_cast<KTNumber*>(object)->getIntValue();
    case Kind::String: return _KTIntValueOfString(static_cast<KTString*>(object));
    default: raiseInvalidType();
    }
}

float KTGetFloatForObjectValue(KTObject* object)
{
    switch (kindOf(object)) {
    case Kind::Number: return static_cast<KTNumber*>(object)->getFloatValue();
    case Kind::String: return _KTFloatValueOfString(static_cast<KTString*>(object));
    default: raiseInvalidType();
    }
}

double KTGetDoubleForObjectValue(KTObject* object)
{
    switch (kindOf(object)) {
    case Kind::Number: return static_cast<KTNumber*>(object)->getDoubleValue();
    // Strings are read in single precision, as everywhere else.
    case Kind::String: return double(_KTFloatValueOfString(static_cast<KTString*>(object)));
    default: raiseInvalidType();
    }
}

// There is no string branch here: a string or a number raises.
char KTGetCharForObjectValue(KTObject* object) { return valueOfType(object, 'c', 'c')->getChar(); }

KTRange KTGetRangeForObjectValue(KTObject* object)
{
    if (kindOf(object) == Kind::String)
        return KTRangeWithString(static_cast<KTString*>(object));
    return valueOfType(object, 'C', 'C')->getRange();
}

_KTPoint KTGetPointForObjectValue(KTObject* object)
{
    if (kindOf(object) == Kind::String)
        return KTPointWithString(static_cast<KTString*>(object));
    // A size value is accepted as a point too, and getSize accepts a point value in the same way.
    return valueOfType(object, 'P', 'S')->getPoint();
}

_KTSize KTGetSizeForObjectValue(KTObject* object)
{
    if (kindOf(object) == Kind::String)
        return KTSizeWithString(static_cast<KTString*>(object));
    return valueOfType(object, 'S', 'P')->getSize();
}

_KTRect KTGetRectForObjectValue(KTObject* object)
{
    if (kindOf(object) == Kind::String)
        return KTRectWithString(static_cast<KTString*>(object));
    return valueOfType(object, 'R', 'R')->getRect();
}

int KTGenericComparisonFunction(KTObject* a, KTObject* b, void*)
{
    int result = a->compareTo(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int KTIntStorageComparisonFunction(void* a, void* b, void*)
{
    // Compared, not subtracted: -2147483648 minus 1 would overflow, while the comparison gives -1.
    int32_t x = *static_cast<int32_t*>(a);
    int32_t y = *static_cast<int32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
