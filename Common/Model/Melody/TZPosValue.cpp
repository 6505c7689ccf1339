#include "Common/Model/Melody/TZPosValue.h"

KT_IMPLEMENT_CLASS(TZPosValue, KTObject)

TZPosValue* TZPosValue::createWith(double position, double value)
{
    TZPosValue* pair = KTNewObject<TZPosValue>();
    pair->position = position;
    pair->value = value;
    pair->autorelease();
    return pair;
}
