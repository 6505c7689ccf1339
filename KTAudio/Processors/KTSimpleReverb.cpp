#include "KTAudio/Processors/KTSimpleReverb.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(KTSimpleReverb, KTAudioProcessor)

namespace {
// Stored values from parameter values and back.
constexpr float kRoomScale = 0.28f;
constexpr float kRoomOffset = 0.7f;
constexpr float kGainScale = 0.015f;
constexpr float kDampScale = 0.4f;
constexpr float kWetScale = 3.0f;
constexpr float kDryScale = 2.0f;
constexpr float kAllPassFeedback = 0.5f;
// Inputs are limited before the gain; smaller values are flushed to zero.
constexpr float kInputLimit = 3.0f;
constexpr float kDenormalLimit = 0.00001f;
} // namespace

void KTSimpleReverbCombFilter::setbuffer(float* delayLine, int32_t size)
{
    buffer = delayLine;
    bufferSize = size;
}

void KTSimpleReverbCombFilter::mute() { std::fill(buffer, buffer + bufferSize, 0.0f); }

void KTSimpleReverbCombFilter::setdamp(float damp)
{
    damp1 = damp;
    damp2 = 1 - damp;
}

void KTSimpleReverbAllPassFilter::setbuffer(float* delayLine, int32_t size)
{
    buffer = delayLine;
    bufferSize = size;
}

void KTSimpleReverbAllPassFilter::mute() { std::fill(buffer, buffer + bufferSize, 0.0f); }

void KTSimpleReverb::initObject()
{
    KTAudioProcessor::initObject();
    float* line = _delayLines;
    for (int i = 0; i < kCombCount; ++i) {
        _combLeft[i].setbuffer(line, kCombLengths[i]);
        line += kCombLengths[i];
        _combRight[i].setbuffer(line, kCombLengths[i] + kStereoSpread);
        line += kCombLengths[i] + kStereoSpread;
    }
    for (int i = 0; i < kAllPassCount; ++i) {
        _allPassLeft[i].setbuffer(line, kAllPassLengths[i]);
        line += kAllPassLengths[i];
        _allPassRight[i].setbuffer(line, kAllPassLengths[i] + kStereoSpread);
        line += kAllPassLengths[i] + kStereoSpread;
        _allPassLeft[i].setfeedback(kAllPassFeedback);
        _allPassRight[i].setfeedback(kAllPassFeedback);
    }
    // The lines exactly fill the one block the object holds.
    static_assert(sizeof(_delayLines) / sizeof(float) == size_t(kDelayLineLength));
    restoreDefaults();
    mute();
}

void KTSimpleReverb::restoreDefaults()
{
    setWet(initialWet);
    setRoomSize(0.5f);
    setDry(0);
    setDamp(0.5f);
    setWidth(1);
    setMode(0);
    setGain(1);
}

void KTSimpleReverb::awakeAfterUsingCoder(KTCoder* coder)
{
    KTAudioProcessor::awakeAfterUsingCoder(coder);
    // Mixers of versions 1 to 3 stored reverb settings that sound nothing like
    // today's; such documents start from the defaults.
    int mixerVersion = coder->getVersionForClassname(KTSTR("KTAudioMixer"));
    if (mixerVersion >= 1 && mixerVersion <= 3)
        restoreDefaults();
}

//==============================================================================
// Settings

void KTSimpleReverb::setRoomSize(float value)
{
    _roomSize = value * kRoomScale + kRoomOffset;
    _update();
}

void KTSimpleReverb::setGain(float value)
{
    _gain = value * kGainScale;
    _update();
}

void KTSimpleReverb::setDamp(float value)
{
    _damp = value * kDampScale;
    _update();
}

void KTSimpleReverb::setWet(float value)
{
    _wet = value * kWetScale;
    _update();
}

void KTSimpleReverb::setDry(float value) { _dry = value * kDryScale; }

void KTSimpleReverb::setWidth(float value)
{
    _width = value;
    _update();
}

void KTSimpleReverb::setMode(float value)
{
    _mode = value;
    _update();
}

float KTSimpleReverb::getRoomSize() const { return (_roomSize - kRoomOffset) / kRoomScale; }
float KTSimpleReverb::getGain() const { return _gain / kGainScale; }
float KTSimpleReverb::getDamp() const { return _damp / kDampScale; }
float KTSimpleReverb::getWet() const { return _wet / kWetScale; }
float KTSimpleReverb::getDry() const { return _dry / kDryScale; }
float KTSimpleReverb::getWidth() const { return _width; }
float KTSimpleReverb::getMode() const { return isFrozen() ? 1.0f : 0.0f; }

void KTSimpleReverb::_update()
{
    _wet1 = _wet * (_width / 2 + 0.5f);
    _wet2 = _wet * ((1 - _width) / 2);
    _roomSizeInEffect = isFrozen() ? 1.0f : _roomSize;
    _dampInEffect = isFrozen() ? 0.0f : _damp;
    for (int i = 0; i < kCombCount; ++i) {
        _combLeft[i].setfeedback(_roomSizeInEffect);
        _combRight[i].setfeedback(_roomSizeInEffect);
        _combLeft[i].setdamp(_dampInEffect);
        _combRight[i].setdamp(_dampInEffect);
    }
}

void KTSimpleReverb::mute()
{
    if (isFrozen())
        return;
    for (int i = 0; i < kCombCount; ++i) {
        _combLeft[i].mute();
        _combRight[i].mute();
    }
    for (int i = 0; i < kAllPassCount; ++i) {
        _allPassLeft[i].mute();
        _allPassRight[i].mute();
    }
}

//==============================================================================
// Processing

void KTSimpleReverb::willRun()
{
    KTAudioProcessor::willRun();
    mute();
    _update();
}

void KTSimpleReverb::didStop()
{
    mute();
    KTAudioProcessor::didStop();
}

void KTSimpleReverb::resetBuffers() { mute(); }

bool KTSimpleReverb::canProcessOnInputBuffers() { return true; }

KTString* KTSimpleReverb::getTitle() { return KTSTR("Reverb"); }

void KTSimpleReverb::processSamples(float** input, float** output, int32_t frames)
{
    if (_gain == 0)
        return;
    const int inputs = getInputChannelCount();
    const int outputs = getOutputChannelCount();
    const bool stereo = inputs == 2 && outputs == 2;
    if (!stereo && !(inputs == 1 && outputs == 1))
        return;
    for (int32_t frame = 0; frame < frames; ++frame) {
        const float inLeft = input[0][frame];
        const float inRight = stereo ? input[1][frame] : 0.0f;
        float s = std::clamp(stereo ? inLeft + inRight : inLeft, -kInputLimit, kInputLimit);
        if (s > -kDenormalLimit && s < kDenormalLimit)
            s = 0;
        s *= _gain;
        float left = 0;
        for (KTSimpleReverbCombFilter& comb : _combLeft)
            left += comb.process(s);
        for (KTSimpleReverbAllPassFilter& allPass : _allPassLeft)
            left = allPass.process(left);
        if (!stereo) {
            output[0][frame] = left * _wet1 + inLeft * _dry;
            continue;
        }
        float right = 0;
        for (KTSimpleReverbCombFilter& comb : _combRight)
            right += comb.process(s);
        for (KTSimpleReverbAllPassFilter& allPass : _allPassRight)
            right = allPass.process(right);
        // Added to what the outputs hold: in place, the input stays and the
        // reverb joins it.
        output[0][frame] += left * _wet1 + right * _wet2 + inLeft * _dry;
        output[1][frame] += right * _wet1 + left * _wet2 + inRight * _dry;
    }
}

//==============================================================================
// Parameters

int32_t KTSimpleReverb::getParameterCount() { return 1; }

void KTSimpleReverb::setParameterAtIndex(float value, int32_t index)
{
    switch (index) {
    case 0: setRoomSize(value); break;
    case 1: setGain(value); break;
    case 2: setDamp(value); break;
    case 3: setWet(value); break;
    case 4: setDry(value); break;
    case 5: setWidth(value); break;
    default: break;
    }
    setChangeFlag(index, 1);
}

float KTSimpleReverb::getParameterAtIndex(int32_t index)
{
    switch (index) {
    case 0: return getRoomSize();
    case 1: return getGain();
    case 2: return getDamp();
    case 3: return getWet();
    case 4: return getDry();
    case 5: return getWidth();
    default: return 0;
    }
}

KTString* KTSimpleReverb::getParameterTitleAtIndex(int32_t index)
{
    static const char* const titles[] = {"Room Size", "Gain", "Damping", "Wet level", "Dry level", "Width"};
    return index >= 0 && index < 6 ? KTString::createWithCString(titles[index]) : KTSTR("Parameter");
}

KTString* KTSimpleReverb::getParameterValueStringAtIndexForValue(int32_t index, float value)
{
    switch (index) {
    case 0: return KTString::createWithFormat("%f", double(value * kRoomScale + kRoomOffset));
    case 1: return KTString::createWithFormat("%f %%", double(value));
    case 2:
    case 5: return KTString::createWithFormat("%i", int(value * 100));
    case 3: return KTString::createWithFormat("%f", double(value * kWetScale));
    case 4: return KTString::createWithFormat("%f", double(value * kDryScale));
    default: return KTString::createWithCString("");
    }
}

KTString* KTSimpleReverb::getParameterUnitStringAtIndex(int32_t index)
{
    static const char* const units[] = {"", "gain", "%", "dB", "dB", "%"};
    return KTString::createWithCString(index >= 0 && index < 6 ? units[index] : "");
}
