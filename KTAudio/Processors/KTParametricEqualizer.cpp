/*
 * Filters one or two channels with a second-order recursive filter whose shape the subclass
 * chooses. Gain, frequency and Q are the only settings; a change to one of them raises its change
 * flag and has the subclass's _updateCoeffs derive new coefficients through getTerms and
 * setCoefficients. processSamples runs those coefficients over a short history per channel, and
 * getDbGainAtFrequency evaluates the same coefficients to give the response. The coefficients
 * depend on the sample rate, so willRun computes them again before processing starts.
 */
#include "KTAudio/Processors/KTParametricEqualizer.h"

#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {
// 1 / 659.2551: frequencies as octaves from the reference.
constexpr float kInverseReferenceFrequency = 0.0015168635f;
constexpr double kPi = 3.14159265358979323846;

// Unpacks a call made by name; the arguments count from 1, value first and then index. An undo
// registered by editParameterAtIndex comes back through here, so it registers its own inverse in
// turn.
intptr_t invokeEditParameterAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTParametricEqualizer*>(self)->editParameterAtIndex(
        KTGetTypedArgument<float>("float", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
} // namespace

KT_IMPLEMENT_CLASS(KTParametricEqualizer, KTAudioProcessor)
KT_IMPLEMENT_METHOD_TABLE(KTParametricEqualizer, KTAudioProcessor,
    KT_SETTER(KTParametricEqualizer, "setQ", "float", setQ),
    KT_SETTER(KTParametricEqualizer, "setFreq", "float", setFreq),
    KT_SETTER(KTParametricEqualizer, "setDbGain", "float", setDbGain),
    KT_METHOD("editParameterAtIndex", &invokeEditParameterAtIndex))
KT_IMPLEMENT_CLASS(KTPeakingEqualizer, KTParametricEqualizer)
KT_IMPLEMENT_CLASS(KTLoShelfEqualizer, KTParametricEqualizer)
KT_IMPLEMENT_CLASS(KTHiShelfEqualizer, KTParametricEqualizer)
KT_IMPLEMENT_CLASS(KTLoPassEqualizer, KTParametricEqualizer)
KT_IMPLEMENT_CLASS(KTHiPassEqualizer, KTParametricEqualizer)

void KTParametricEqualizer::initObject()
{
    KTAudioProcessor::initObject();
    _updateCoeffs();
}

//==============================================================================
// Settings

void KTParametricEqualizer::setDbGain(float decibels)
{
    // The setters take decibels, hertz and plain Q, while the numbered parameters take octaves for
    // the last two. The flag index is the parameter index: 0 gain, 1 frequency, 2 Q.
    _dbGain = decibels;
    setChangeFlag(0, 1);
    _updateCoeffs();
}

void KTParametricEqualizer::setFreq(float hertz)
{
    _freq = hertz;
    setChangeFlag(1, 1);
    _updateCoeffs();
}

void KTParametricEqualizer::setQ(float q)
{
    _q = q;
    setChangeFlag(2, 1);
    _updateCoeffs();
}

// One octave above the reference is 2 * 659.2551, about 1318.5 Hz; 0 is the reference itself.
void KTParametricEqualizer::setLogFreq(float octaves) { setFreq(getFreqForLogFreq(octaves)); }
// Q is logarithmic too, with 0 standing for a Q of 1 and -1 for 0.5.
void KTParametricEqualizer::setLogQ(float octaves) { setQ(std::exp2(octaves)); }
float KTParametricEqualizer::getLogFreq() const { return getLogFreqForFreq(_freq); }
float KTParametricEqualizer::getLogQ() const { return std::log2(_q); }
float KTParametricEqualizer::getLogFreqForFreq(float hertz) { return std::log2(hertz * kInverseReferenceFrequency); }
float KTParametricEqualizer::getFreqForLogFreq(float octaves) { return std::exp2(octaves) * kReferenceFrequency; }

void KTParametricEqualizer::editParameterAtIndex(float value, int32_t index)
{
    // The inverse must be registered with the current value before the edit is queued. The edit
    // itself takes effect only when evaluateParameterEvents applies it, so the getters answer the
    // old value until then.
    registerInverseMethodCall("editParameterAtIndex", "vfi", double(getParameterAtIndex(index)), int(index));
    enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(index, value, 0));
}

//==============================================================================
// Coefficients

KTParametricEqualizer::Terms KTParametricEqualizer::getTerms() const
{
    // w is the angle per sample: a frequency at a quarter of the sample rate gives pi / 2, so the
    // cosine is 0 and the sine 1, and with a Q of 1 the last term is 0.5.
    double w = 2 * kPi * _freq / _sampleRate;
    double sinW = std::sin(w);
    // Dividing by 40 rather than 20 makes A the square root of the amplitude gain, because the
    // peak and shelf formulas apply A twice. For 12 dB A is about 1.995 and A * A about 3.98,
    // which is 12 dB.
    return {std::cos(w), sinW, std::pow(10.0, _dbGain / 40.0), sinW / (2.0 * _q)};
}

void KTParametricEqualizer::setCoefficients(double a0, double b0, double b1, double b2, double a1, double a2)
{
    // Before the processor knows its sample rate the formulas give no number;
    // the filter keeps what it had until willRun computes them again.
    const float norm = float(a0);
    // All values are checked before the first is stored, so a rejected set leaves the earlier
    // coefficients whole. A sample rate of 0 or a Q of 0 ends here.
    for (double value : {a0, b0, b1, b2, a1, a2})
        if (!std::isfinite(value))
            return;
    if (norm == 0)
        return;
    // Dividing by a0 makes the leading feedback coefficient 1, which is why processSamples and
    // getDbGainAtFrequency have no a0.
    _b0 = float(b0) / norm;
    _b1 = float(b1) / norm;
    _b2 = float(b2) / norm;
    _a1 = float(a1) / norm;
    _a2 = float(a2) / norm;
}

void KTParametricEqualizer::_updateCoeffs() {}

void KTPeakingEqualizer::_updateCoeffs()
{
    auto [c, s, A, alpha] = getTerms();
    // At 0 dB A is 1, numerator and denominator become equal, and the filter passes the signal
    // unchanged.
    setCoefficients(1 + alpha / A, 1 + alpha * A, -2 * c, 1 - alpha * A, -2 * c, 1 - alpha / A);
}

void KTLoShelfEqualizer::_updateCoeffs()
{
    auto [c, s, A, alpha] = getTerms();
    // The same as 2 * sqrt(A) * alpha, since alpha is s / (2 * Q). At 0 Hz the numerator sums to 4
    // * A * A * (1 - c) and the denominator to 4 * (1 - c), leaving the full gain A * A; at half
    // the sample rate the ratio is 1.
    const double S = std::sqrt(A) * s / _q;
    setCoefficients((A + 1) + (A - 1) * c + S, A * ((A + 1) - (A - 1) * c + S), 2 * A * ((A - 1) - (A + 1) * c),
        A * ((A + 1) - (A - 1) * c - S), -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - S);
}

void KTHiShelfEqualizer::_updateCoeffs()
{
    auto [c, s, A, alpha] = getTerms();
    // Mirrors the low shelf: the ratio is 1 at 0 Hz and A * A at half the sample rate.
    const double S = std::sqrt(A) * s / _q;
    setCoefficients((A + 1) - (A - 1) * c + S, A * ((A + 1) + (A - 1) * c + S), -2 * A * ((A - 1) + (A + 1) * c),
        A * ((A + 1) + (A - 1) * c - S), 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - S);
}

void KTLoPassEqualizer::_updateCoeffs()
{
    auto [c, s, A, alpha] = getTerms();
    // The numerator and denominator both sum to 2 * (1 - c), so 0 Hz passes at gain 1; at half the
    // sample rate the numerator cancels to 0.
    setCoefficients(1 + alpha, (1 - c) / 2, 1 - c, (1 - c) / 2, -2 * c, 1 - alpha);
}

void KTHiPassEqualizer::_updateCoeffs()
{
    auto [c, s, A, alpha] = getTerms();
    // Here the numerator cancels at 0 Hz, and the gain is 1 at half the sample rate.
    setCoefficients(1 + alpha, (1 + c) / 2, -(1 + c), (1 + c) / 2, -2 * c, 1 - alpha);
}

void KTLoShelfEqualizer::initObject()
{
    KTParametricEqualizer::initObject();
    // Replaces the Q used by the base initialiser, so the coefficients must be derived once more.
    _q = 0.8f;
    _updateCoeffs();
}

void KTHiShelfEqualizer::initObject()
{
    KTParametricEqualizer::initObject();
    _q = 0.8f;
    _updateCoeffs();
}

KTString* KTParametricEqualizer::getTitle() { return KTSTR("Parametric Equalizer"); }
KTString* KTPeakingEqualizer::getTitle() { return KTSTR("Peaking Equalizer"); }
KTString* KTLoShelfEqualizer::getTitle() { return KTSTR("Low Shelving Equalizer"); }
KTString* KTHiShelfEqualizer::getTitle() { return KTSTR("High Shelving Equalizer"); }
KTString* KTLoPassEqualizer::getTitle() { return KTSTR("Lo Pass Equalizer"); }
KTString* KTHiPassEqualizer::getTitle() { return KTSTR("Hi Pass Equalizer"); }

float KTParametricEqualizer::getDbGainAtFrequency(float hertz)
{
    const double v = -2 * kPi * hertz / _sampleRate;
    const float c = float(std::cos(v));
    const float s = float(std::sin(v));
    // The double-angle formulas give the cosine and sine for the two-sample delay without further
    // trigonometric calls.
    const float c2 = c * c - s * s;
    const float s2 = 2 * c * s;
    // n and d are squared magnitudes, real part squared plus imaginary part squared, hence the
    // factor 10 and not 20 below.
    float n = (_b0 + _b1 * c + _b2 * c2) * (_b0 + _b1 * c + _b2 * c2) + (_b1 * s + _b2 * s2) * (_b1 * s + _b2 * s2);
    float d = (1 + _a1 * c + _a2 * c2) * (1 + _a1 * c + _a2 * c2) + (_a1 * s + _a2 * s2) * (_a1 * s + _a2 * s2);
    // The floor keeps the division and logarithm finite where the response is zero: with n at 0
    // and d at 1 the answer is about -379 dB.
    n = std::max(n, FLT_MIN);
    d = std::max(d, FLT_MIN);
    return 10 * std::log10(n / d);
}

//==============================================================================
// Processing

void KTParametricEqualizer::clearState()
{
    _state[0] = {};
    _state[1] = {};
}

void KTParametricEqualizer::willRun()
{
    KTAudioProcessor::willRun();
    // Runs after the base's willRun and before any processing, so that a sample rate set since the
    // last change reaches the coefficients. Clearing the history keeps the tail of an earlier run
    // out of this one.
    _updateCoeffs();
    clearState();
}

void KTParametricEqualizer::didStop()
{
    clearState();
    KTAudioProcessor::didStop();
}

void KTParametricEqualizer::resetBuffers() { clearState(); }

bool KTParametricEqualizer::canProcessOnInputBuffers() { return true; }

bool KTParametricEqualizer::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    // Input and output must match, as the filter neither mixes nor spreads channels;
    // processSamples relies on this to index both arrays alike.
    return (input == 1 && output == 1) || (input == 2 && output == 2);
}

void KTParametricEqualizer::processSamples(float** input, float** output, int32_t frames)
{
    const KTAudioChannelFormat in = getInputChannelFormat();
    if (!supportsChannelFormats(in, getOutputChannelFormat()))
        return;
    const int channels = in == 2 ? 2 : 1;
    for (int channel = 0; channel < channels; ++channel) {
        const float* x = input[channel];
        float* y = output[channel];
        if (_dbGain == 0) {
            // When processing in place both pointers are equal and the samples are already where
            // they belong; memcpy must not be given overlapping ranges.
            if (x != y)
                std::memcpy(y, x, sizeof(float) * size_t(frames));
            continue;
        }
        ChannelState& state = _state[channel];
        for (int32_t i = 0; i < frames; ++i) {
            // Reading the input before y[i] is written is what allows x and y to be the same
            // buffer.
            const float sample = x[i];
            const float result = _b0 * sample + _b1 * state.x1 + _b2 * state.x2 - _a1 * state.y1 - _a2 * state.y2;
            // The older sample must be moved first; the other order would put the new sample in
            // both places. The history lives in _state, so the filter continues smoothly from one
            // buffer to the next.
            state.x2 = state.x1;
            state.x1 = sample;
            state.y2 = state.y1;
            state.y1 = result;
            y[i] = result;
        }
    }
}

//==============================================================================
// Parameters

int32_t KTParametricEqualizer::getParameterCount() { return 3; }

void KTParametricEqualizer::setParameterAtIndex(float value, int32_t index)
{
    // Values arrive in the units of getParameterAtIndex, so a value read there can be set here
    // again: 1 at index 1 means about 1318.5 Hz, and 1 at index 2 a Q of 2. An unknown index
    // changes nothing and raises no flag.
    switch (index) {
    case 0: _dbGain = value; break;
    case 1: _freq = getFreqForLogFreq(value); break;
    case 2: _q = std::exp2(value); break;
    default: return;
    }
    setChangeFlag(index, 1);
    _updateCoeffs();
}

float KTParametricEqualizer::getParameterAtIndex(int32_t index)
{
    switch (index) {
    case 0: return _dbGain;
    case 1: return getLogFreq();
    case 2: return getLogQ();
    default: return 0;
    }
}

KTString* KTParametricEqualizer::getParameterTitleAtIndex(int32_t index)
{
    static const char* const titles[] = {"Gain", "Frequency", "Q"};
    return KTString::createWithCString(index >= 0 && index < 3 ? titles[index] : "");
}

KTString* KTParametricEqualizer::getParameterValueStringAtIndexForValue(int32_t index, float value)
{
    return index >= 0 && index < 3 ? KTString::createWithFormat("%f", double(value)) : KTString::createWithCString("");
}

KTString* KTParametricEqualizer::getParameterUnitStringAtIndex(int32_t index)
{
    static const char* const units[] = {"dB", "Hz", ""};
    return KTString::createWithCString(index >= 0 && index < 3 ? units[index] : "");
}

KTNumberFormatter* KTParametricEqualizer::getParameterFormatterAtIndex(int32_t index)
{
    if (index < 0 || index >= 3)
        return nullptr;
    // Made once for the whole program and kept.
    static KTNumberFormatter* formatters[3];
    static std::once_flag made;
    // call_once lets one thread build the formatters while others wait. All equalizers share them,
    // so changing one changes it everywhere.
    std::call_once(made, [] {
        const struct {
            float minimum, maximum;
            // The ranges are in parameter units: -5 to 5 octaves is about 20.6 to 21096 Hz for the
            // frequency and 1/32 to 32 for Q.
            int precision;
        } ranges[3] = {{-40, 40, 1}, {-5, 5, 2}, {-5, 5, 2}};
        for (int i = 0; i < 3; ++i) {
            formatters[i] = KTNewObject<KTNumberFormatter>();
            formatters[i]->setMinFloatValue(ranges[i].minimum);
            formatters[i]->setMaxFloatValue(ranges[i].maximum);
            formatters[i]->setPrecision(ranges[i].precision);
        }
    });
    return formatters[index];
}
