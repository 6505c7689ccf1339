// TZPosValue: a position and a value, two doubles read directly by callers
// (a song time and what changes there, a frame and its level, ...);
// TZPosValue2 adds a second value (a time signature's denominator, a
// recorded key's velocity ...).
//
//     KTList* changes = ...;
//     changes->addObject(TZPosValue::createWith(4.0, 1536.1));
//     changes->sortByFunction(TZComparePosValuesByValueDescending, nullptr);
//
// Threads: an immutable pair once made; any thread may read it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class TZPosValue : public KTObject {
    KT_DECLARE_CLASS(TZPosValue)
public:
    // Autoreleased.
    static TZPosValue* createWith(double position, double value);

    double position = 0;
    double value = 0;
};

class TZPosValue2 : public TZPosValue {
    KT_DECLARE_CLASS(TZPosValue2)
public:
    // Autoreleased.
    static TZPosValue2* createWith(double position, double value, double value2);

    double value2 = 0;
};

// For KTList::sortByFunction: the largest value first (-1, 0, 1).
int TZComparePosValuesByValueDescending(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_TZPosValue();
KTObject* _KTNew_TZPosValue2();
