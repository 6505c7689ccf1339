// TZPosValue: position and value pairs and triples.
#include "Common/Model/Melody/TZPosValue.h"

KT_IMPLEMENT_CLASS(TZPosValue, KTObject)
KT_IMPLEMENT_CLASS(TZPosValue2, TZPosValue)

TZPosValue* TZPosValue::createWith(double position, double value)
{
    TZPosValue* pair = KTNewObject<TZPosValue>();
    pair->position = position;
    pair->value = value;
    // The new object's reference goes to the autorelease pool; a caller that keeps the pair must
    // retain it or put it in a collection.
    return static_cast<TZPosValue*>(pair->autorelease());
}

TZPosValue2* TZPosValue2::createWith(double position, double value, double value2)
{
    TZPosValue2* triple = KTNewObject<TZPosValue2>();
    triple->position = position;
    triple->value = value;
    triple->value2 = value2;
    return static_cast<TZPosValue2*>(triple->autorelease());
}

int TZComparePosValuesByValueDescending(KTObject* a, KTObject* b, void*)
{
    double x = static_cast<TZPosValue*>(a)->value;
    double y = static_cast<TZPosValue*>(b)->value;
    // Values 3, 7, 5 sort to 7, 5, 3. Equal values compare as 0 whatever their positions.
    return x > y ? -1 : (x < y ? 1 : 0);
}
