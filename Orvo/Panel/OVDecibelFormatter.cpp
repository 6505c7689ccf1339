// Fader positions shown and read as decibels.
#include "Orvo/Panel/OVDecibelFormatter.h"

#include "KTAudio/Base/KTAudioBase.h"

KT_IMPLEMENT_CLASS(OVDecibelFormatter, KTDecibelFormatter)

void OVDecibelFormatter::initObject()
{
    KTDecibelFormatter::initObject();
    setUnitString(KTSTR("dB"));
}

KTString* OVDecibelFormatter::getStringForFloatValue(float faderPosition)
{
    // The base class works on gain factors, so the position is converted before it is formatted.
    return KTDecibelFormatter::getStringForFloatValue(KTFactorForAudioFader(faderPosition));
}

float OVDecibelFormatter::getFloatValueForString(KTString* text)
{
    // Here the conversion comes last, turning the factor read into a position that fits the slider
    // again.
    return KTAudioFaderForFactor(KTDecibelFormatter::getFloatValueForString(text));
}
