// Conversions of value objects (numbers, values and strings) to plain values,
// used by key-value coding and calls by name, and the comparison callbacks of
// the sorting operations. Classes are matched exactly: a KTNumber is not taken
// for a KTValue. The wrong class or type raises "KTInvalidTypeException".
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"

class KTObject;

bool KTGetBoolForObjectValue(KTObject* object);
int KTGetIntForObjectValue(KTObject* object);
float KTGetFloatForObjectValue(KTObject* object);
double KTGetDoubleForObjectValue(KTObject* object);
char KTGetCharForObjectValue(KTObject* object);
KTRange KTGetRangeForObjectValue(KTObject* object);
_KTPoint KTGetPointForObjectValue(KTObject* object);
_KTSize KTGetSizeForObjectValue(KTObject* object);
_KTRect KTGetRectForObjectValue(KTObject* object);

int KTGenericComparisonFunction(KTObject* a, KTObject* b, void* context);
int KTIntStorageComparisonFunction(void* a, void* b, void* context);
