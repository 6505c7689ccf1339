/*
 * Raises 2 to the control's value and prints the result: 3.5 gives 11.31, shown as "11.3".
 */
#include "KTAudio/UserInterface/Mixer/KTEQQFormatter.h"

#include "KTFoundation/Strings/KTString.h"

#include <cmath>

KT_IMPLEMENT_CLASS(KTEQQFormatter, KTFormatter)

KTString* KTEQQFormatter::getStringForFloatValue(float value)
{
    const double q = std::pow(2.0, double(value));
    return KTString::createWithFormat(q < 10 ? "%.2f" : "%.1f", q);
}
