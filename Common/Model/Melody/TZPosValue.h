// TZPosValue: a position with a value (both doubles), the element of the
// peak and curve lists that the model and the analysis pass around; readers
// use the fields directly.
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
