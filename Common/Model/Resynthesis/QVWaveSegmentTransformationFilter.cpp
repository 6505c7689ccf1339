// QVWaveSegment: the transformation filters measured against a second
// segment: per period of the notes, the magnitude ratio (and phase
// difference) of each harmonic of one-period spectra.
#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVTransformationFilter.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Every per-harmonic array below has this length, and entry i holds harmonic i + 1. The constant
// part of a spectrum, bin 0, is never stored.
constexpr int kPartials = QVTransformationFilter::kComputedPartialCount;

// One recording's periods and samples, read period by period.
class PeriodSpectra {
public:
    // A null wave leaves the rate at 0, so hasPeriods() answers false. The period data stays
    // locked until the destructor, because _periods points straight into its bytes.
    explicit PeriodSpectra(QVSourceWave* wave)
    {
        _periodsData = wave ? wave->origPeriods() : nullptr;
        if (_periodsData) {
            _periodsData->lockAddress();
            _periods = reinterpret_cast<const float*>(_periodsData->getBytes());
            _periodCount = int(_periodsData->getLength() / int64_t(sizeof(float)));
        }
        _rate = wave ? wave->getSampleRate() : 0;
        _framesPerSecond = wave ? wave->getParameterValuesPerSecond() : 0;
        _file = wave ? wave->getSoundFile() : nullptr;
        // The ring buffer is asked for only when there is a sound file. Without it sampleAt()
        // answers 0 for every position.
        _ring = _file ? wave->getLeftAudioRingBuffer() : nullptr;
    }
    ~PeriodSpectra()
    {
        if (_periodsData)
            _periodsData->unlockAddress();
    }
    // A copy would unlock the same period data a second time in its destructor.
    PeriodSpectra(const PeriodSpectra&) = delete;
    PeriodSpectra& operator=(const PeriodSpectra&) = delete;

    // This must hold before periodAt() is called, which divides by the rate and indexes up to
    // frame _periodCount - 1.
    bool hasPeriods() const { return _periods && _periodCount > 0 && _rate > 0 && _framesPerSecond > 0; }
    double getRate() const { return _rate; }

    // The period (samples) at source sample x, interpolated between frames.
    double periodAt(double x) const
    {
        // With a rate of 44100 and 100 frames a second, x = 1102.5 lies at frame 2.5 and gets the
        // mean of frames 2 and 3. Positions before the start use frame 0.
        const double frame = std::max(0.0, x / _rate * _framesPerSecond);
        const int last = _periodCount - 1;
        const int k = std::min(int(frame), last);
        const double f = frame - k;
        const double a = _periods[k];
        const double b = _periods[std::min(k + 1, last)];
        // From the last frame onwards its value is held; nothing is extrapolated.
        return a + (b - a) * (k < last ? f : 0.0);
    }

    // The number of whole periods from a note's anchor to its end.
    int countPeriods(QVMelodyNote* note) const
    {
        // Counts the periods that start before the end, so the last one may run past it: from 0 to
        // 250 with a period of 100 they start at 0, 100 and 200, which makes 3.
        double x = note->timeAnchorInSourceWave() * _rate;
        const double end = note->endInSourceWave() * _rate;
        int count = 0;
        while (x < end) {
            const double t = periodAt(x);
            // A period below one sample would hardly advance x, and the negated test also stops on
            // a NaN.
            if (!(t >= 1.0))
                break;
            x += t;
            ++count;
        }
        return count;
    }

    // The spectrum of the single period at x: magnitude and phase of
    // harmonics 1 to 256; beyond the last measured harmonic both fall
    // linearly towards 0. Answers the number of measured harmonics.
    int measure(double x, double t, double* magnitudes, double* phases)
    {
        t = std::max(t, 1.0);
        // The harmonics that fit below 20 kHz: at a rate of 44100 a period of 100 samples is 441
        // Hz, which gives 45.
        int n = int(20000.0 / (_rate / t));
        n = std::max(n, 1);
        // The transform length is a power of two above 2 * n, so harmonic n stays below the
        // highest bin: n = 45 gives log2(90) = 6.49, then 1 << 7 = 128. From 256 harmonics on it
        // is capped at 512.
        const int w = n < 256 ? 1 << (int(std::log2(2.0 * n)) + 1) : 512;
        // At most 255 are measured, since bin 256 of a 512-point transform is its highest one. At
        // least one entry is therefore left for fallTowardsZero().
        const int measured = std::min(n, kPartials - 1);
        _input.assign(size_t(w), 0.0);
        _output.assign(size_t(w) + 2, 0.0);
        // The loop below reads from x - t to x + t. The range adds 100 samples on either side,
        // which also covers the neighbour that interpolation needs.
        const int64_t first = std::max<int64_t>(0, int64_t(x - t) - 100);
        const int span = int(2 * t) + 200;
        if (_file && _ring)
            _file->fillRingBufferOfChannelForRange(_ring, 0, first, std::min(span, _ring->size));
        for (int l = 0; l < w; ++l) {
            const double s = double(l) / w;
            const double current = sampleAt(x + s * t);
            const double earlier = sampleAt(x + s * t - t);
            // Fades from the current period into the one before it, so the block closes on itself:
            // at s = 0 it is the sample at x, and as s nears 1 it approaches x + t - t, again x.
            // Without this the jump at the seam would add false harmonics.
            _input[size_t(l)] = current + (earlier - current) * s;
        }
        FourierTransformer_transformToFreq(w, _input.data(), _output.data());
        // The block spans exactly one period, so harmonic h falls on bin h, whose real and
        // imaginary parts lie next to each other.
        for (int h = 1; h <= measured; ++h)
            FourierTransformer_getAmp_phase_forReal_imag(&magnitudes[h - 1], &phases[h - 1], _output[size_t(2 * h)],
                _output[size_t(2 * h + 1)]);
        fallTowardsZero(magnitudes, measured);
        fallTowardsZero(phases, measured);
        return measured;
    }

    // Entries measured .. 255 (harmonics measured + 1 to 256) fall linearly
    // from the last measured value towards 0.
    static void fallTowardsZero(double* values, int measured)
    {
        // With 45 measured values, 211 of 256 entries remain: the first gets 211/212 of the last
        // measured value, the final one 1/212. With nothing measured all entries become 0.
        const double last = measured > 0 ? values[measured - 1] : 0.0;
        const int remaining = kPartials - measured;
        for (int i = measured; i < kPartials; ++i)
            values[i] = last * double(kPartials - i) / double(remaining + 1);
    }

private:
    double sampleAt(double position) const
    {
        // Positions before the recording count as silence, which happens when a note starts less
        // than one period into the file.
        if (!_ring || position < 0)
            return 0.0;
        const int64_t i = int64_t(position);
        const double f = position - double(i);
        const float* samples = _ring->samples;
        const double a = samples[i & _ring->mask];
        const double b = samples[(i + 1) & _ring->mask];
        return a + (b - a) * f;
    }

    KTData* _periodsData = nullptr;
    const float* _periods = nullptr;
    int _periodCount = 0;
    double _rate = 0;
    double _framesPerSecond = 0;
    KTSoundFile* _file = nullptr;
    KTAudioRingBuffer* _ring = nullptr;
    // Scratch space of measure(), kept as members so that the many periods of a note reuse the
    // same memory.
    std::vector<double> _input;
    std::vector<double> _output;
};

// Keeps the order of the list, so the front entry is the first usable note. A null list gives an
// empty result.
std::vector<QVMelodyNote*> usedNotes(KTList* notes, bool skipMuted)
{
    std::vector<QVMelodyNote*> used;
    const int count = notes ? notes->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        QVMelodyNote* note = KTCast<QVMelodyNote>(notes->getObjectAtIndex(i));
        if (note && !note->isSilenceOrNoise() && !(skipMuted && note->isMuted()))
            used.push_back(note);
    }
    return used;
}

// The developer's smoothing: along the periods of each of the record's
// values, a running median of k values, then the recursive smoother.
void smoothAlongPeriods(float* data, int periods, int recordSize)
{
    const float v = QVTransformationFilter::getSmoothingAmount();
    // The negated comparison also turns smoothing off for a NaN. At least one period is needed, or
    // the clamp below would have an upper bound of -1.
    if (!(v > 0.05f) || periods < 1)
        return;
    const int k = int(v * 10);
    // The median reads the untouched column and writes to a second one, so smoothed values don't
    // leak into the windows of later periods.
    std::vector<float> column(static_cast<size_t>(periods));
    std::vector<float> smoothed(static_cast<size_t>(periods));
    std::vector<float> window;
    for (int value = 0; value < recordSize; ++value) {
        for (int j = 0; j < periods; ++j)
            column[size_t(j)] = data[size_t(j) * size_t(recordSize) + size_t(value)];
        for (int j = 0; j < periods; ++j) {
            window.clear();
            // With k = 5 the window covers j - 2 to j + 2. Indices are clamped, so at j = 0 it
            // holds periods 0, 0, 0, 1 and 2.
            for (int i = 0; i < k; ++i)
                window.push_back(column[size_t(std::clamp(j - k / 2 + i, 0, periods - 1))]);
            std::nth_element(window.begin(), window.begin() + ptrdiff_t(window.size() / 2), window.end());
            smoothed[size_t(j)] = window[window.size() / 2];
        }
        Filters_filter(smoothed.data(), periods, float(k), 1);
        for (int j = 0; j < periods; ++j)
            data[size_t(j) * size_t(recordSize) + size_t(value)] = smoothed[size_t(j)];
    }
}

} // namespace

void QVWaveSegment::calculateTransformationFilterFromOtherNote(QVWaveSegment* other)
{
    // The single-note form measures nothing; it only reads the rate as the
    // other forms do.
    (void)other;
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    (void)getSampleRate();
}

void QVWaveSegment::calculateTransformationFilterFromParallelRecording(QVWaveSegment* other)
{
    if (!other || other == this || !_sourceWave)
        return;
    PeriodSpectra own(_sourceWave);
    if (!own.hasPeriods())
        return;
    PeriodSpectra theirs(other->getSourceWave());
    const std::vector<QVMelodyNote*> notes = usedNotes(_notes, true);
    if (notes.empty())
        return;
    int shortest = INT32_MAX;
    for (QVMelodyNote* note : notes)
        shortest = std::min(shortest, own.countPeriods(note));
    // All notes are averaged record by record, so the shortest one sets the length, less its last
    // twentieth: 100 periods give 95, and a single one gives 0.
    const int periods = int(shortest * 0.95);
    KTRef<QVTransformationFilter> filter = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    filter->setPartialCount(kPartials);
    filter->setPeriodCount(periods);
    filter->setIsUsingPhases(false);
    filter->makeTransformationDataWithSize(kPartials * periods);
    float* data = filter->getLockedTransformationData();
    // The notes are added up in place, so the records have to start at zero.
    std::fill(data, data + size_t(kPartials) * size_t(periods), 0.0f);
    double a[kPartials], b[kPartials], phaseA[kPartials], phaseB[kPartials];
    for (QVMelodyNote* note : notes) {
        double x = note->timeAnchorInSourceWave() * own.getRate();
        for (int j = 0; j < periods; ++j) {
            const double t = own.periodAt(x);
            // Both recordings are read at the same source position x, which moves on by this
            // segment's period. If the other recording has no period data, this segment's period
            // is used for it too.
            own.measure(x, t, a, phaseA);
            theirs.measure(x, theirs.hasPeriods() ? theirs.periodAt(x) : t, b, phaseB);
            float* record = data + size_t(j) * kPartials;
            // The floor on both sides keeps the ratio finite: two silent harmonics give 1 rather
            // than 0 / 0.
            for (int h = 0; h < kPartials; ++h)
                record[h] += float(std::max(1e-7, std::fabs(b[h])) / std::max(1e-7, std::fabs(a[h])));
            x += t;
        }
    }
    // Turns the sums into the mean over the notes before they are smoothed.
    const float scale = 1.0f / float(notes.size());
    for (size_t i = 0; i < size_t(kPartials) * size_t(periods); ++i)
        data[i] *= scale;
    smoothAlongPeriods(data, periods, kPartials);
    filter->unlockTransformationData();
    setTransformationFilter(filter.get());
}

void QVWaveSegment::calculateTransformationFilterFromOtherNoteUsingPhases(QVWaveSegment* other)
{
    if (!other || other == this || !_sourceWave)
        return;
    PeriodSpectra own(_sourceWave);
    if (!own.hasPeriods())
        return;
    // Muted notes take part here, unlike in the parallel form. The first usable note of the other
    // segment serves as the reference for all notes.
    const std::vector<QVMelodyNote*> references = usedNotes(other->getNotes(), false);
    if (references.empty())
        return;
    PeriodSpectra theirs(other->getSourceWave());
    if (!theirs.hasPeriods())
        return;
    QVMelodyNote* reference = references.front();
    const std::vector<QVMelodyNote*> notes = usedNotes(_notes, false);
    if (notes.empty())
        return;
    int shortest = theirs.countPeriods(reference);
    for (QVMelodyNote* note : notes)
        shortest = std::min(shortest, own.countPeriods(note));
    const int periods = int(shortest * 0.95);
    // A record interleaves the two kinds of value: the ratio of entry h is at 2 * h, its phase
    // difference at 2 * h + 1.
    constexpr int recordSize = 2 * kPartials;
    KTRef<QVTransformationFilter> filter = KTRef<QVTransformationFilter>::adopt(KTNewObject<QVTransformationFilter>());
    filter->setPartialCount(kPartials);
    filter->setPeriodCount(periods);
    filter->setIsUsingPhases(true);
    filter->makeTransformationDataWithSize(recordSize * periods);
    float* data = filter->getLockedTransformationData();
    std::fill(data, data + size_t(recordSize) * size_t(periods), 0.0f);

    // The reference note's spectra, period by period.
    std::vector<double> referenceMagnitudes(size_t(kPartials) * size_t(periods));
    std::vector<double> referencePhases(size_t(kPartials) * size_t(periods));
    double x = reference->timeAnchorInSourceWave() * theirs.getRate();
    for (int j = 0; j < periods; ++j) {
        const double t = theirs.periodAt(x);
        // Measured once and kept, since each note is compared with the same reference. Period j is
        // matched with period j counted from either anchor, not with the same source position.
        theirs.measure(x, t, &referenceMagnitudes[size_t(j) * kPartials], &referencePhases[size_t(j) * kPartials]);
        x += t;
    }

    double magnitudes[kPartials], phases[kPartials], ratio[kPartials], difference[kPartials];
    for (QVMelodyNote* note : notes) {
        x = note->timeAnchorInSourceWave() * own.getRate();
        for (int j = 0; j < periods; ++j) {
            const double t = own.periodAt(x);
            const int measured = own.measure(x, t, magnitudes, phases);
            const double* refMagnitudes = &referenceMagnitudes[size_t(j) * kPartials];
            const double* refPhases = &referencePhases[size_t(j) * kPartials];
            // Only harmonics measured in this note are compared; the rest of both arrays then
            // falls from the last real ratio and difference, instead of being a quotient of two
            // faded values.
            for (int h = 0; h < measured; ++h) {
                ratio[h] = refMagnitudes[h] / std::max(1e-7, magnitudes[h]);
                difference[h] = refPhases[h] - phases[h];
            }
            PeriodSpectra::fallTowardsZero(ratio, measured);
            PeriodSpectra::fallTowardsZero(difference, measured);
            float* record = data + size_t(j) * recordSize;
            for (int h = 0; h < kPartials; ++h) {
                record[2 * h] += float(ratio[h]);
                record[2 * h + 1] += float(difference[h]);
            }
            x += t;
        }
    }
    const float scale = 1.0f / float(notes.size());
    for (size_t i = 0; i < size_t(recordSize) * size_t(periods); ++i)
        data[i] *= scale;
    smoothAlongPeriods(data, periods, recordSize);
    filter->unlockTransformationData();
    setTransformationFilter(filter.get());
}
