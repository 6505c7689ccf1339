// What the meter, equaliser graph and mixer window tests share: the simple
// appearance for the length of a test, a sine source for the null device and
// drawing a view into an offscreen image to read its pixels back.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTView.h"

#include <array>
#include <cmath>

struct SimpleAppearanceScope {
    SimpleAppearanceScope() : previous(KTAppearance::getCurrentAppearance())
    {
        KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
    }
    ~SimpleAppearanceScope() { KTAppearance::setCurrentAppearance(previous); }
    KTAppearance* previous;
};

// A sine of the amplitude on every output channel, from the first frame pulled.
class SineSource : public KTAudioProcessor {
public:
    float amplitude = 0.5f;
    double frequency = 441.0;
    int64_t position = 0;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i) {
            const float value = amplitude * float(std::sin(2.0 * M_PI * frequency * double(position + i) / 44100.0));
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][i] = value;
        }
        position += frames;
        setProcessedSampleRange(KTMakeRange(0, frames));
    }
};

using Rgb8 = std::array<int, 3>;

// The view drawn at its size into an offscreen image.
KTRef<KTImage> drawnImageOf(KTView* view);
Rgb8 rgbAt(KTImage* image, int x, int y);
// A colour's components as 0 to 255.
Rgb8 rgbOf(float red, float green, float blue);
bool isNear(const Rgb8& a, const Rgb8& b, int tolerance = 2);
