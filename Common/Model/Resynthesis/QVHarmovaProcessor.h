// QVHarmovaProcessor: the audio processor that renders chains of play
// segments. This header holds what the wave segments and the play tables
// ask of it: the polyphonic-algorithm switch, the source sample-rate
// reduction, the source reading of note starts, and the per-size FFT
// transformers, synthesis windows and work buffers of the frequency-domain
// algorithms.
//
//     float *window1, *window2, *overlapSum;
//     KTFastFourierTransformer* fft = nullptr;
//     processor->setTransformerAndTablesForFourierSynthesis(1024, &fft, &window1, &window2, &overlapSum);
//
// Threads: the set-up operations on the main thread before audio runs; the
// class-wide tables are then read-only; readSourceData on any thread.
#pragma once

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Processors/KTAudioProcessor.h"

class QVHarmovaProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(QVHarmovaProcessor)
public:
    static constexpr int kFourierSizeCount = 9; // 16, 32, ... 4096
    static constexpr int kLargestFourierSize = 4096;

    void releaseObjects() override;

    //==============================================================================
    // Class-wide switches and helpers

    static void setPolyphonicAlgorithmEnabled(bool flag);
    static bool isPolyphonicAlgorithmEnabled();
    // The integer part of rate / 44000: 0 below 44000 Hz, 1 at 44100 and
    // 48000, 2 at 88200 and 96000, 4 at 176400 and 192000.
    static int getSampleRateReductionForSourceSampleRate(double rate);
    // count values from the ring starting at source sample first: r = 1
    // copies, r >= 2 sums r samples per value, r = 0 doubles count / 2 samples
    // by linear interpolation. Nothing for a null ring.
    static void readSourceData(const KTAudioRingBuffer* ring, int first, int count, float* destination, int r) noexcept;

    //==============================================================================
    // Frequency-domain set-up (main thread)

    // For n one of 16 ... 4096: creates what is missing of the transformer
    // and the class-wide windows and overlap sum of that size, answers them
    // through the non-null out-parameters, and grows the work buffers to n.
    // Any other n raises "KTMathException" with "Inappropriate table size for
    // FFT (%d)!". Answers n.
    int setTransformerAndTablesForFourierSynthesis(int n, KTFastFourierTransformer** transformer, float** window1,
        float** window2, float** overlapSum);
    int getCurrentFourierWorkSize() const { return _currentFourierWorkSize; }

    // The work buffers of the frequency-domain algorithms, per channel.
    FCOMPLEX* getSpectrumBuffer(int which, int channel) const { return _spectra[which][channel]; }
    float* getSampleBuffer(int which, int channel) const { return _samples[which][channel]; }
    float* getSingleBuffer(int which) const { return _singles[which]; }

private:
    void freeWorkBuffers();

    KTFastFourierTransformer* _transformers[kFourierSizeCount] = {};
    int32_t _currentFourierWorkSize = 0;
    FCOMPLEX* _spectra[3][2] = {};
    float* _samples[2][2] = {};
    // One of n floats, then three of n / 2 floats.
    float* _singles[4] = {};
};

KTObject* _KTNew_QVHarmovaProcessor();
