// Octaves shown and read as cents.
#include "Orvo/Panel/OVCentFormatter.h"

#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(OVCentFormatter, KTNumberFormatter)

namespace {
constexpr float kCentsPerOctave = 1200.0f;
} // namespace

void OVCentFormatter::initObject()
{
    KTNumberFormatter::initObject();
    setPositivePrefix(KTSTR("+"));
    setPrecision(0);
    setUnitString(KTLocale::getUserLocalizedCString("cent", "CentFormatter"));
}

KTString* OVCentFormatter::getStringForFloatValue(float octaves)
{
    // Scaled before formatting, so that the precision of 0 applies to cents: 0.25 octaves reaches
    // the base class as 300.
    return KTNumberFormatter::getStringForFloatValue(kCentsPerOctave * octaves);
}

float OVCentFormatter::getFloatValueForString(KTString* text)
{
    // Only what the text holds comes back: "100" gives 100 / 1200, about 0.083 octaves.
    return KTNumberFormatter::getFloatValueForString(text) / kCentsPerOctave;
}
