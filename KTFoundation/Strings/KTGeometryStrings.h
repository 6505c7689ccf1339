// The text forms of rectangles, sizes, points and ranges ("1.000000,2.000000")
// that values, key-value coding and preferences read and write.
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"

class KTString;

KTString* KTStringFromRect(_KTRect rect);
KTString* KTStringWithRect(_KTRect rect);
KTString* KTStringWithSize(_KTSize size);
KTString* KTStringWithPoint(_KTPoint point);
KTString* KTStringWithRange(KTRange range);

// Empty parts between commas are left out; the wrong number of parts (or nil)
// gives the zero value.
_KTRect KTRectFromString(KTString* text);
_KTRect KTRectWithString(KTString* text);
_KTSize KTSizeWithString(KTString* text);
_KTPoint KTPointWithString(KTString* text);
KTRange KTRangeWithString(KTString* text);

// KTString's getIntValue and getFloatValue for texts that may be nil (0).
int _KTIntValueOfString(KTString* text);
float _KTFloatValueOfString(KTString* text);
