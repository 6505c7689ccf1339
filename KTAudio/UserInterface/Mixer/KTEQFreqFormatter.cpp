/*
 * Turns the attached equaliser's frequency into whole hertz at the moment it is asked for; 440.4
 * becomes "440 Hz".
 */
#include "KTAudio/UserInterface/Mixer/KTEQFreqFormatter.h"

#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTEQFreqFormatter, KTFormatter)

KTString* KTEQFreqFormatter::getStringForFloatValue(float)
{
    if (!_equalizer)
        return KTString::getEmptyString();
    return KTString::createWithFormat("%0.0f Hz", double(_equalizer->getFreq()));
}
