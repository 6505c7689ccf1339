// QVHarmovaProcessor: the class-wide switches, the source reading and the
// per-size frequency-domain set-up.
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"

#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <atomic>

KT_IMPLEMENT_CLASS(QVHarmovaProcessor, KTAudioProcessor)

namespace {
std::atomic<bool> polyphonicAlgorithmEnabled{false};

// The synthesis windows and overlap sums of each FFT size, made on the first
// request of that size and kept for the life of the process.
struct FourierSynthesisTables {
    float* window1 = nullptr;
    float* window2 = nullptr;
    float* overlapSum = nullptr;
};
FourierSynthesisTables synthesisTables[QVHarmovaProcessor::kFourierSizeCount];

int fourierSizeIndex(int n)
{
    for (int i = 0; i < QVHarmovaProcessor::kFourierSizeCount; ++i)
        if (n == (16 << i))
            return i;
    return -1;
}

FourierSynthesisTables& synthesisTablesOfSize(int index, int n)
{
    FourierSynthesisTables& tables = synthesisTables[index];
    if (!tables.window1) {
        float* window1 = KTCreateHannWindowWithSize(n);
        float* window2 = new float[size_t(n) + 1];
        for (int i = 0; i <= n; ++i)
            window2[i] = window1[i] * 0.6666667f;
        float* overlapSum = new float[size_t(n)];
        const int hop = n / 4;
        for (int k = 0; k < n; ++k) {
            float sum = 0;
            for (int m = 0; m < 4 && k + m * hop < n; ++m)
                sum += window1[k + m * hop] * window2[k + m * hop];
            overlapSum[k] = sum;
        }
        tables.window2 = window2;
        tables.overlapSum = overlapSum;
        tables.window1 = window1;
    }
    return tables;
}
} // namespace

void QVHarmovaProcessor::releaseObjects()
{
    freeWorkBuffers();
    for (KTFastFourierTransformer*& transformer : _transformers)
        KTReleaseAndClear(transformer);
    KTAudioProcessor::releaseObjects();
}

void QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(bool flag) { polyphonicAlgorithmEnabled.store(flag); }

bool QVHarmovaProcessor::isPolyphonicAlgorithmEnabled() { return polyphonicAlgorithmEnabled.load(); }

int QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(double rate) { return int(rate / 44000.0); }

void QVHarmovaProcessor::readSourceData(const KTAudioRingBuffer* ring, int first, int count, float* destination, int r) noexcept
{
    if (!ring || count <= 0)
        return;
    const float* samples = ring->samples;
    const int mask = ring->mask;
    if (r == 1) {
        for (int i = 0; i < count; ++i)
            destination[i] = samples[(first + i) & mask];
    } else if (r >= 2) {
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = 0; k < r; ++k)
                sum += samples[(first + i * r + k) & mask];
            destination[i] = sum;
        }
    } else {
        const int half = count / 2;
        for (int i = 0; i < half; ++i) {
            const float a = samples[(first + i) & mask];
            const float b = i + 1 < half ? samples[(first + i + 1) & mask] : a;
            destination[2 * i] = a;
            destination[2 * i + 1] = (a + b) * 0.5f;
        }
    }
}

void QVHarmovaProcessor::freeWorkBuffers()
{
    for (auto& pair : _spectra)
        for (FCOMPLEX*& buffer : pair) {
            delete[] buffer;
            buffer = nullptr;
        }
    for (auto& pair : _samples)
        for (float*& buffer : pair) {
            delete[] buffer;
            buffer = nullptr;
        }
    for (float*& buffer : _singles) {
        delete[] buffer;
        buffer = nullptr;
    }
    _currentFourierWorkSize = 0;
}

int QVHarmovaProcessor::setTransformerAndTablesForFourierSynthesis(int n, KTFastFourierTransformer** transformer,
    float** window1, float** window2, float** overlapSum)
{
    const int index = fourierSizeIndex(n);
    if (index < 0)
        KTException::raiseFormat(KTSTR("KTMathException"), "Inappropriate table size for FFT (%d)!", n);
    if (!_transformers[index]) {
        KTRef<KTFastFourierTransformer> made = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
        made->initWithTableSize(n);
        _transformers[index] = made.detach();
    }
    const FourierSynthesisTables& tables = synthesisTablesOfSize(index, n);
    if (transformer)
        *transformer = _transformers[index];
    if (window1)
        *window1 = tables.window1;
    if (window2)
        *window2 = tables.window2;
    if (overlapSum)
        *overlapSum = tables.overlapSum;
    if (_currentFourierWorkSize < n) {
        freeWorkBuffers();
        for (auto& pair : _spectra)
            for (FCOMPLEX*& buffer : pair)
                buffer = new FCOMPLEX[size_t(n / 2)]();
        for (auto& pair : _samples)
            for (float*& buffer : pair)
                buffer = new float[size_t(n)]();
        _singles[0] = new float[size_t(n)]();
        for (int i = 1; i < 4; ++i)
            _singles[i] = new float[size_t(n / 2)]();
        _currentFourierWorkSize = n;
    }
    return n;
}
