#include "KTAudio/UserInterface/Preferences/KTAudioSampleFormatFormatter.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>
#include <limits>

KT_IMPLEMENT_CLASS(KTAudioSampleFormatFormatter, KTFormatter)

KTString* KTAudioSampleFormatFormatter::getStringForIntValue(int value)
{
    return KTTitleOfSampleFormat(KTAudioSampleFormat(value));
}

KTString* KTAudioSampleFormatFormatter::getStringForFloatValue(float value)
{
    // A value no int holds (NaN among them) is no format, not whatever the
    // conversion would make of it.
    if (!(std::fabs(value) < float(std::numeric_limits<int>::max())))
        return getStringForIntValue(kUnknownSampleFormat);
    return getStringForIntValue(int(value));
}

int KTAudioSampleFormatFormatter::getIntValueForString(KTString* s)
{
    if (!s)
        return kUnknownSampleFormat;
    // The order matters: "8" is looked for first, so any title holding an 8
    // reads as the 8-bit format.
    if (s->containsString(KTSTR("8")))
        return 67;
    if (s->containsString(KTSTR("16")))
        return 64;
    if (s->containsString(KTSTR("24")))
        return 65;
    if (s->containsString(KTSTR("32")) && s->containsString(KTSTR("linear")))
        return 66;
    if (s->containsString(KTSTR("32")) && s->containsString(KTSTR("float")))
        return 68;
    return kUnknownSampleFormat;
}

float KTAudioSampleFormatFormatter::getFloatValueForString(KTString* s) { return float(getIntValueForString(s)); }

KTString* KTAudioSampleFormatFormatter::getStringValueForObjectValue(KTObject* value)
{
    if (auto* number = KTCast<KTNumber>(value))
        return getStringForIntValue(number->getIntValue());
    return KTString::getEmptyString();
}

KTObject* KTAudioSampleFormatFormatter::getObjectValueForStringValue(KTString* s)
{
    return KTNumber::createWithIntValue(getIntValueForString(s));
}
