#include "KTAudio/Processors/KTSimpleLimiter.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTSimpleLimiter, KTAudioProcessor, KTSimpleLimiter::setUpClassDescription)
// A knee written by key goes through setKnee, which keeps it below 1: the
// member written directly would take a knee the curve divides by zero with.
KT_IMPLEMENT_METHOD_TABLE(KTSimpleLimiter, KTAudioProcessor,
    KT_HIDDEN_SETTER(KTSimpleLimiter, "setKnee", "float", setKnee))

void KTSimpleLimiter::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTSimpleLimiter, _knee);
    KT_ATTRIBUTE_MEMBER(d, KTSimpleLimiter, _gain);
}

float KTSimpleLimiter::getLimitedValue(float value, float knee, float) noexcept
{
    const bool negative = value < 0.0f;
    const float a = negative ? -value : value;
    float result = a;
    if (a > knee) {
        const float d = 1.0f - knee;
        const float t = (a - knee) * (1.0f / d) + 1.0f;
        result = ((-1.0f / t) + 1.0f) * d + knee;
    }
    return negative ? -result : result;
}

void KTSimpleLimiter::setKnee(float knee)
{
    // NaN fails both tests and becomes 0.
    _knee = knee >= 0.0f ? std::min(knee, kMaximumKnee) : 0.0f;
}

int32_t KTSimpleLimiter::getParameterCount()
{
    return 2;
}

void KTSimpleLimiter::setParameterAtIndex(float value, int32_t index)
{
    if (index == 0)
        _gain = value;
    else if (index == 1)
        setKnee(value);
    setChangeFlag(index, 1);
}

float KTSimpleLimiter::getParameterAtIndex(int32_t index)
{
    return index == 0 ? _gain : index == 1 ? _knee : 0.0f;
}

float KTSimpleLimiter::getParameterMaxValueAtIndex(int32_t index)
{
    return index == 0 ? 10.0f : index == 1 ? kMaximumKnee : 0.0f;
}

KTString* KTSimpleLimiter::getParameterTitleAtIndex(int32_t index)
{
    return index == 0 ? KTSTR("Gain") : index == 1 ? KTSTR("Knee") : nullptr;
}

bool KTSimpleLimiter::canProcessOnInputBuffers()
{
    return true;
}

bool KTSimpleLimiter::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    return (input & ~0x100) == (output & ~0x100);
}

KTString* KTSimpleLimiter::getTitle()
{
    return KTSTR("Limiter");
}

void KTSimpleLimiter::processSamples(float** input, float** output, int32_t frames)
{
    const int channels = getOutputChannelCount();
    const float gain = _gain;
    const float knee = _knee;
    for (int c = 0; c < channels; ++c) {
        const float* in = input[c];
        float* out = output[c];
        for (int32_t k = 0; k < frames; ++k) {
            const float b = in[k] * gain;
            // The curve only matters above the knee.
            out[k] = std::fabs(b) > knee ? getLimitedValue(b, knee, 1.0f) : b;
        }
    }
}
