// KTParametricEqualizer and its kinds: second-order (biquad) filters for the
// mixer's equaliser slots. The base holds gain in decibels, frequency and Q,
// the filter state of two channels and the processing; each kind computes
// the five coefficients its own way. Frequency and Q are offered to editors
// as octaves: the frequency relative to 659.2551 Hz, Q relative to 1.
//
//     KTRef<KTPeakingEqualizer> eq = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
//     eq->setSampleRate(44100);
//     eq->setFreq(1000); eq->setDbGain(6);
//     eq->getDbGainAtFrequency(1000);        // about 6
//
// Threads: as KTAudioProcessor. Setters may run on the main thread while the
// audio thread filters, so a slice can see old and new coefficients mixed;
// editParameterAtIndex avoids that by handing the change to the audio thread.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

class KTNumberFormatter;

class KTParametricEqualizer : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTParametricEqualizer)
    // By name: "setQ", "setFreq", "setDbGain" (one float each) and
    // "editParameterAtIndex" (float, int).
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr float kReferenceFrequency = 659.2551f;

    void initObject() override;

    void setDbGain(float decibels);
    void setFreq(float hertz);
    void setQ(float q);
    float getDbGain() const { return _dbGain; }
    float getFreq() const { return _freq; }
    float getQ() const { return _q; }
    void setLogFreq(float octaves);
    void setLogQ(float octaves);
    float getLogFreq() const;
    float getLogQ() const;
    static float getLogFreqForFreq(float hertz);
    static float getFreqForLogFreq(float octaves);

    // Undoable: registers the inverse, then queues the change for the audio
    // thread's next slice.
    void editParameterAtIndex(float value, int32_t index);
    // The magnitude response at a frequency, in decibels.
    float getDbGainAtFrequency(float hertz);
    // A shared formatter per parameter with its range and precision; nil for
    // other indices.
    KTNumberFormatter* getParameterFormatterAtIndex(int32_t index);

    // The kind's coefficients; the base keeps the identity.
    virtual void _updateCoeffs();

    void willRun() override;
    void didStop() override;
    void resetBuffers() override;
    bool canProcessOnInputBuffers() override;
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    KTString* getTitle() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    int32_t getParameterCount() override;
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    KTString* getParameterValueStringAtIndexForValue(int32_t index, float value) override;
    KTString* getParameterUnitStringAtIndex(int32_t index) override;

protected:
    // The kinds' shared parts of the coefficient formulas.
    struct Terms {
        double cosW, sinW, a, alpha;
    };
    Terms getTerms() const;
    // Stores b0, b1, b2, a1 and a2 divided by a0, each in single precision;
    // a set that is not finite (no sample rate yet) is not taken.
    void setCoefficients(double a0, double b0, double b1, double b2, double a1, double a2);
    void clearState();

    float _dbGain = 0;
    float _freq = kReferenceFrequency;
    float _q = 1;
    float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    struct ChannelState {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    ChannelState _state[2];
};

class KTPeakingEqualizer : public KTParametricEqualizer {
    KT_DECLARE_CLASS(KTPeakingEqualizer)
public:
    KTString* getTitle() override;
    void _updateCoeffs() override;
};

class KTLoShelfEqualizer : public KTParametricEqualizer {
    KT_DECLARE_CLASS(KTLoShelfEqualizer)
public:
    void initObject() override;
    KTString* getTitle() override;
    void _updateCoeffs() override;
};

class KTHiShelfEqualizer : public KTParametricEqualizer {
    KT_DECLARE_CLASS(KTHiShelfEqualizer)
public:
    void initObject() override;
    KTString* getTitle() override;
    void _updateCoeffs() override;
};

class KTLoPassEqualizer : public KTParametricEqualizer {
    KT_DECLARE_CLASS(KTLoPassEqualizer)
public:
    KTString* getTitle() override;
    void _updateCoeffs() override;
};

class KTHiPassEqualizer : public KTParametricEqualizer {
    KT_DECLARE_CLASS(KTHiPassEqualizer)
public:
    KTString* getTitle() override;
    void _updateCoeffs() override;
};

KTObject* _KTNew_KTParametricEqualizer();
KTObject* _KTNew_KTPeakingEqualizer();
KTObject* _KTNew_KTLoShelfEqualizer();
KTObject* _KTNew_KTHiShelfEqualizer();
KTObject* _KTNew_KTLoPassEqualizer();
KTObject* _KTNew_KTHiPassEqualizer();
