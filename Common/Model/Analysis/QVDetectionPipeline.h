// QVDetectionPipeline: the signal stages of the analysis of one recording,
// in their fixed order, and what is kept of them: the period, cent, tonality,
// envelope and RMS tables (441 frames per second), the note and percussive
// separation candidates, the reference levels, the pitch barycenter, the
// percussive and rhythmic qualities, the energy-region properties, the phase
// coherence and the decisions on the undetermined detection parameters. The
// source wave runs one for each detection and takes its results; note
// making, tempo and key then work on its tables.
//
//     QVDetectionPipeline* run = KTNewObject<QVDetectionPipeline>();
//     run->detect(left, right, sampleCount, 44100, false, parameters, sourceWave);
//     KTList* notes = run->separateAndEvaluateNotes(timeTrack);
//
// Progress goes out as "KTCodingProgressNotification" ({"progress": 0.05 ..
// 0.95}) with the given sender (nothing is posted without one).
//
// Threads: runs on the thread that calls it; one run per thread at a time
// (the filters' and the tracker's work buffers belong to the calling thread).
#pragma once

#include "Common/Model/Analysis/QVDetectionTables.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <functional>
#include <vector>

class KTList;
class QVDetectSoundfileParameters;
class QVTimeTrack;
class TZToneScale;

class QVDetectionPipeline : public KTObject {
    KT_DECLARE_CLASS(QVDetectionPipeline)
public:
    // Fills mono[0 .. count) with the mono mix of the samples from first on.
    using MonoReader = std::function<void(long first, int count, float* mono)>;
    // The block the reader is asked for at a time.
    static constexpr int kReadBlock = 32768;

    void releaseObjects() override;

    // The whole signal analysis. right may be nil (mono); a stereo file is
    // averaged. floatSamples says whether the file stores floats (only then
    // can it hold amplitudes over 1). parameters is changed where it is
    // undetermined and is retained.
    void detect(const float* left, const float* right, int sampleCount, double sampleRate, bool floatSamples,
        QVDetectSoundfileParameters* parameters, KTObject* sender);
    void detect(const MonoReader& reader, int sampleCount, double sampleRate, bool floatSamples,
        QVDetectSoundfileParameters* parameters, KTObject* sender);

    // Notes from the candidates with the time map's tempo (see
    // QVDetection_separateAndEvaluateNotes), then the median rule for the
    // resynthesis size in polyphonic mode. A new autoreleased list.
    KTList* separateAndEvaluateNotes(QVTimeTrack* timeTrack);
    // The key of the notes when they have tonal meaning, with every note
    // assigned to it; nil otherwise. Autoreleased.
    TZToneScale* findKeyAndAssignNotes(KTList* notes);

    // A view of the tables (valid while this run lives), with the vibrato curve.
    QVDetectionTables getTables();

    //==============================================================================
    // Results

    int getSampleCount() const { return _sampleCount; }
    double getSampleRate() const { return _sampleRate; }
    double getDuration() const { return _duration; }
    // F: every table holds F + 1 values.
    int getLastFrame() const { return _lastFrame; }
    const std::vector<float>& getPeriods() const { return _periods; }
    const std::vector<float>& getCents() const { return _cents; }
    const std::vector<float>& getTonality() const { return _tonality; }
    const std::vector<float>& getEnvelope() const { return _envelope; }
    const std::vector<float>& getRms() const { return _rms; }
    const std::vector<int>& getNonSilent() const { return _nonSilent; }
    const std::vector<float>& getVibratoCurve();
    KTList* getNoteSeparations() const { return _noteSeparations; }
    KTList* getPercussiveSeparations() const { return _percussiveSeparations; }
    QVDetectSoundfileParameters* getParameters() const { return _parameters; }

    float referencePeakRmsLevel = 0.001f;
    float referenceAttackPeakValue = 1;
    float spectralBarycenter = 0;
    float pitchBarycenter = 0;
    float percussiveQuality = 0;
    float rhythmicQuality = 0;
    // Mean pitch quality, pitch change rate, pitch range, median duty, median
    // attack value, share of regions with an attack peak.
    float energyRegionProperties[6] = {};
    float phaseCoherence = 0.1f;
    bool lowPhaseCoherence = false;
    // The share of the moments with a tracked pitch at which other pitches
    // sound with it (see findSimultaneousPitchShare), and whether the
    // recording is therefore taken for several voices at once.
    float simultaneousPitchShare = 0;
    bool hasSimultaneousPitches = false;
    bool isPercussive = false;
    bool hasAmplitudeValuesOver1 = false;
    float maximumAmplitude = 1e-4f;
    // The play algorithm the decisions ask for: event based (unpitched) or
    // not, and, when set (> 0), its attack and Fourier size.
    bool wantsEventBasedPlayAlgorithm = false;
    float playAttack = 0;
    int playFourierSize = 0;

    // Phase coherence of the pitch regions from the mono signal and the
    // period table (exposed for its edge cases): 1 / (10 x mean phase
    // deviation), at most 1e6; 0.1 when no region can be measured.
    static float findPhaseCoherence(const float* signal, int sampleCount, double sampleRate, const float* periods,
        const float* tonality, int frameCount, double framesPerSecond, KTList* pitchRegions);

    // How much of a recording sounds several pitches at once: at moments
    // 50 ms apart over the frames with a tracked pitch, the spectrum's peaks
    // are fitted to the harmonics of one fundamental (one of the lowest
    // strong peaks); a moment holds other pitches when more than
    // kForeignPowerLimit of its peaks' power lies off the best fit's
    // harmonics (by more than kHarmonicTolerance of the frequency, 30 cents).
    // The share of such moments among those measured; 0 with fewer than
    // kFewestPitchMoments of them.
    static float findSimultaneousPitchShare(const float* signal, int sampleCount, double sampleRate, const float* periods,
        const float* tonality, int frameCount, double framesPerSecond);
    static constexpr double kHarmonicTolerance = 0.0175;
    // For a fundamental that does not show (8 cents).
    static constexpr double kMissingFundamentalTolerance = 0.0046;
    static constexpr double kForeignPowerLimit = 0.15;
    static constexpr int kFewestPitchMoments = 5;
    // The share of moments from which a recording counts as several voices.
    static constexpr float kSimultaneousPitchShareLimit = 0.4f;

    // Settles the undetermined values of the parameters (2, or -1 for the
    // numbers) from what the sound turned out to be; given values stay. The
    // play algorithm asked for: event based or not, and the attack and
    // Fourier size (0 when the defaults stay). Several pitches at once
    // (simultaneousPitches) are played as a sound of low phase coherence is.
    static void decideUndeterminedParameters(QVDetectSoundfileParameters* parameters, bool percussive, bool lowPhaseCoherence,
        bool simultaneousPitches, bool* eventBased, float* attack, int* fourierSize);

private:
    void runStages(std::vector<float>& signal, bool floatSamples, KTObject* sender);
    void keepRegionsAndSeparationsInStep(KTList* pitchRegions, KTList* energyRegions, KTList* noiseRegions, KTList* silenceRegions);

    int _sampleCount = 0;
    double _sampleRate = 44100;
    double _duration = 0;
    int _lastFrame = 0;
    std::vector<float> _periods, _cents, _tonality, _envelope, _rms, _vibrato;
    std::vector<int> _nonSilent;
    KTList* _noteSeparations = nullptr;
    KTList* _percussiveSeparations = nullptr;
    QVDetectSoundfileParameters* _parameters = nullptr;
};

KTObject* _KTNew_QVDetectionPipeline();
