// TZPosValue: a position and a value, two doubles read directly by callers
// (a song time and what changes there, a frame and its level, ...).
//
//     KTList* changes = ...;
//     changes->addObject(TZPosValue::createWith(4.0, 1536.1));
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

KTObject* _KTNew_TZPosValue();
