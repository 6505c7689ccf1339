/*
 * Turns one recording into frame tables (period, cents, tonality, level, envelope), two lists of
 * raw note separations and some overall measures, from which notes and a key are then derived.
 * detect resets the state and reads the mono mix; runStages fills the tables in a fixed order,
 * with later stages filtering or overwriting what earlier ones left.
 * keepRegionsAndSeparationsInStep then matches the region lists with the separations. getTables,
 * separateAndEvaluateNotes and findKeyAndAssignNotes work on the state that detect leaves in the
 * object, so detect has to run first.
 */
#include "Common/Model/Analysis/QVDetectionPipeline.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVDetectionPeriods.h"
#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVDetectionVibrato.h"
#include "Common/Model/Analysis/QVKeyDetection.h"
#include "Common/Model/Analysis/QVNoteDetection.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVDetectionPipeline, KTObject)

namespace {

// Frames per second of the tables: one frame is about 2.27 ms, or 100 samples at 44.1 kHz.
constexpr double kPipelineFps = 441;
// A separation with one of these bits starts a region, and so survives when the attacks inside a
// noise region are cleared away.
constexpr int kPipelineRegionBits = QVRawNoteSeparation::kPitchRegionStart | QVRawNoteSeparation::kEnergyRegionStart | QVRawNoteSeparation::kNoiseRegionStart;
// Perfect phase coherence would divide by zero; it takes this limit.
constexpr float kHighestPhaseCoherence = 1e6f;

void postProgress(KTObject* sender, float progress)
{
    if (!sender)
        return;
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithFloatValue(progress), KTSTR("progress"), nullptr);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTCodingProgressNotification"), sender, info, KTPostNow);
}

// The casts here and in regionAt are unchecked, so the caller has to pass a list of the matching
// type.
QVRawNoteSeparation* pipelineSeparationAt(KTList* list, int i) { return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i)); }
QVDetectionRegion* regionAt(KTList* list, int i) { return static_cast<QVDetectionRegion*>(list->getObjectAtIndex(i)); }

KTList* newList() { return KTList::createWithObjects(nullptr); }

// The input lists keep their own order; only the new list is sorted. Callers rely on the regions
// being shared between the lists: an attack peak associated through the union is read afterwards
// through energyRegions or noiseRegions.
KTList* sortedUnion(std::initializer_list<KTList*> lists)
{
    KTList* result = newList();
    for (KTList* l : lists)
        result->addObjectsFromList(l);
    result->sortByFunction(QVCompareDetectionRegionsByStartAscending, nullptr);
    return result;
}

// Inserts before the first separation whose peak time is greater, scanning from index.
int insertByTime(KTList* separations, QVRawNoteSeparation* s, int index)
{
    // The index is only a hint and may lie on either side of the right place, so the scan steps
    // back first and then forward. The list must already be in order of peak time. With peak times
    // 1, 2, 2, 3, a new 2 ends up at index 3 whether the hint is 0 or 4, behind its equals.
    int i = std::clamp(index, 0, separations->getCount());
    while (i > 0 && pipelineSeparationAt(separations, i - 1)->peakTime > s->peakTime)
        --i;
    while (i < separations->getCount() && pipelineSeparationAt(separations, i)->peakTime <= s->peakTime)
        ++i;
    separations->insertObjectAtIndex(s, i);
    return i;
}

// Truncates, so 0.5 s is frame 220. The result can equal count: pass the number of frames for an
// exclusive end, but the number less one where the result is used as an index.
int frameIn(double t, int count) { return std::clamp(int(kPipelineFps * t), 0, count); }

} // namespace

// Covers the three objects that detect stores with KTAssign; the tables are vectors and need
// nothing here.
void QVDetectionPipeline::releaseObjects()
{
    KTReleaseAndClear(_noteSeparations);
    KTReleaseAndClear(_percussiveSeparations);
    KTReleaseAndClear(_parameters);
    KTObject::releaseObjects();
}

// Wraps the two channels in a reader for the other overload. The pointers are captured, not the
// samples, and are read before the call returns. A null right channel means a mono recording.
void QVDetectionPipeline::detect(const float* left, const float* right, int sampleCount, double sampleRate, bool floatSamples,
    QVDetectSoundfileParameters* parameters, KTObject* sender)
{
    detect(
        [left, right](long first, int count, float* mono) {
            // The mean of the channels is what all later stages see, the test for values over 1
            // included: 1.2 on the left and 0.6 on the right give 0.9, which does not count as
            // over 1.
            for (int i = 0; i < count; ++i)
                mono[i] = right ? (left[first + i] + right[first + i]) * 0.5f : left[first + i];
        },
        sampleCount, sampleRate, floatSamples, parameters, sender);
}

// Starts each run from zeroed tables and new lists, so one object can be used for several
// recordings. The reader is asked for consecutive blocks from sample 0 on, none longer than
// kReadBlock, the last one possibly shorter.
void QVDetectionPipeline::detect(const MonoReader& reader, int sampleCount, double sampleRate, bool floatSamples,
    QVDetectSoundfileParameters* parameters, KTObject* sender)
{
    // A negative count becomes an empty recording and a rate that is not positive becomes 44100,
    // so that the divisions by the rate below are defined.
    _sampleCount = std::max(0, sampleCount);
    _sampleRate = sampleRate > 0 ? sampleRate : 44100;
    _duration = _sampleCount / _sampleRate;
    _lastFrame = int(kPipelineFps * _duration);
    // _lastFrame is an index, hence the one more: 1.5 s give int(661.5) = 661 and tables of 662
    // entries. Even an empty recording has one frame, so the tables are never empty after this.
    const size_t tableSize = size_t(_lastFrame) + 1;
    _periods.assign(tableSize, 0.0f);
    _cents.assign(tableSize, 0.0f);
    _tonality.assign(tableSize, 0.0f);
    _envelope.assign(tableSize, 0.0f);
    _rms.assign(tableSize, 0.0f);
    _nonSilent.assign(tableSize, 0);
    // An empty curve is the sign for getVibratoCurve to calculate it anew from the new cents.
    _vibrato.clear();
    KTAssign(_noteSeparations, newList());
    KTAssign(_percussiveSeparations, newList());
    // The values 2 and -1 mark a parameter as open; decideUndeterminedParameters replaces them
    // near the end of the run, once the kind of sound is known.
    if (!parameters) {
        parameters = KTNewObject<QVDetectSoundfileParameters>();
        parameters->autorelease();
        parameters->initWithUndefinedValues();
    }
    KTAssign(_parameters, parameters);

    // The mono mix, read in blocks; 100 zeros after it for the stages that look ahead.
    std::vector<float> signal(size_t(_sampleCount) + 100, 0.0f);
    for (long first = 0; first < _sampleCount; first += kReadBlock)
        reader(first, int(std::min<long>(kReadBlock, _sampleCount - first)), signal.data() + first);
    postProgress(sender, 0.05f);
    runStages(signal, floatSamples, sender);
}

// Runs the analysis on the mono signal, which it overwrites with a filtered version. The order
// matters throughout: _rms, the periods, the cents and the separations change their content on the
// way, and each stage expects them as the stage before left them.
void QVDetectionPipeline::runStages(std::vector<float>& signalVector, bool floatSamples, KTObject* sender)
{
    const int N = _sampleCount;
    const double sr = _sampleRate;
    const double duration = _duration;
    const int frames = _lastFrame + 1;
    float* S = signalVector.data();

    // Has to be tested before the filter below, which writes its result back into S. Integer
    // samples are not tested and leave the flag false.
    hasAmplitudeValuesOver1 = false;
    if (floatSamples)
        hasAmplitudeValuesOver1 = std::any_of(S, S + N, [](float x) { return x > 1 || x < -1; });

    // The third argument receives the high band, as the split at cutoff further down shows, so S
    // keeps what lies above 25 Hz.
    Filters_separateSignalToHiAndLo(N, S, S, nullptr, -18, 25, 0.7f, float(sr));
    QVDetection_calcRmsAndDCData(S, nullptr, nullptr, N, sr, _rms.data(), nullptr, frames, kPipelineFps, 10, 0);

    KTList* levelPeaks = newList();
    {
        // Smoothed in a copy, because the pitch stages below still read the unsmoothed level from
        // _rms.
        std::vector<float> smoothed(_rms);
        Filters_filter(smoothed.data(), frames, 60, 0);
        // The lower limit keeps the reference above zero for a silent recording; it is a divisor
        // further down.
        referencePeakRmsLevel = std::max(0.001f, QVDetection_findAveragePeakLevel(smoothed.data(), frames, kPipelineFps, levelPeaks));
    }
    // Level thresholds below are given as shares of this reference, such as 0.02 * L, so that a
    // quiet recording is judged like a loud one.
    const float L = referencePeakRmsLevel;
    spectralBarycenter = QVDetection_findSpectralBarycenter(S, N, sr, levelPeaks);
    postProgress(sender, 0.1f);

    // The low limit alone decides: if it is -1, a high limit is ignored too and the range is 0 to
    // 20000.
    const bool limitsGiven = _parameters->getLowPitchLimit() != -1;
    const float high = limitsGiven ? _parameters->getHighPitchLimit() : 20000;
    const float low = limitsGiven ? _parameters->getLowPitchLimit() : 0;
    // The pitch matrix moves in steps of 20 ms, much coarser than the frame tables: 1.51 s give 75
    // steps against 666 frames.
    int M = int(duration / 0.02);
    KTList* peaks = newList();
    std::vector<float> matrixScratch(3096);
    QVDetection_findPitchMatrixPeaks(S, N, sr, _rms.data(), frames, kPipelineFps, 0.02f * L, peaks, M, nullptr, 0.9f, 0.2f, 20, 4, 172, 2, 6,
        matrixScratch.data(), 1.05f, limitsGiven, high, low, sender);
    float b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    // Besides the barycenter this call yields values that steer later stages: b3 to b6 go to the
    // pitch peak and region calls, b2 to the search for attack peaks. It therefore has to precede
    // them.
    QVDetection_findPitchBarycenter(peaks, M, 0.25f, &pitchBarycenter, &b1, &b2, &b3, &b4, &b5, &b6, sender);
    QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(peaks, M, 4, pitchBarycenter, 1.05f, 0.1f, 200, b3, b4);
    QVDetection_keepAtLeastOnePeakInDetectedPitchRange(peaks, M, 4, pitchBarycenter, b5, b6, S, N, sr, 172, 2, 6, matrixScratch.data(), 0);
    KTList* pitchRegions = newList();
    KTList* workingPeaks = newList();
    QVDetection_findPreliminaryPitchRelevantRegions(pitchRegions, peaks, workingPeaks, M, 4, pitchBarycenter, b3, b4, 0.04f * L, S, N,
        sr, _tonality.data(), frames, kPipelineFps, sender);
    postProgress(sender, 0.3f);

    // The attack bands split where the voice's harmonics thin out.
    float cutoff = (spectralBarycenter + 1500) / 2;
    // Example: a spectral barycenter of 2500 gives a cutoff of 2000. A pitch barycenter of 300
    // leaves it there, while one of 1200 raises it to 2400, so that the second harmonic still
    // falls into the low band, but never beyond the spectral barycenter itself.
    if (2 * pitchBarycenter > cutoff)
        cutoff = std::min(spectralBarycenter, 2 * pitchBarycenter);
    // Whatever the barycenters are, the split stays between 1000 and 5000 Hz.
    cutoff = cutoff < 1000 ? 1000 : std::min(cutoff, 5000.0f);
    std::vector<float> lowCurve(static_cast<size_t>(frames)), highCurve(static_cast<size_t>(frames)), lowRms(static_cast<size_t>(frames)), highRms(static_cast<size_t>(frames));
    KTList* lowPeaks = newList();
    KTList* highPeaks = newList();
    {
        // The inner block frees these two buffers, each as long as the recording, before the later
        // stages allocate theirs.
        std::vector<float> band(static_cast<size_t>(N) + 1), scratch(static_cast<size_t>(N) + 1);
        Filters_separateSignalToHiAndLo(N, S, band.data(), nullptr, -18, cutoff, 0.8f, float(sr));
        postProgress(sender, 0.35f);
        QVDetection_calcAttackQuotientCurve(scratch.data(), N, sr, frames, kPipelineFps, band.data(), highCurve.data(), highRms.data(), highPeaks, 0.03f, 0.0025f);
        // The low band is the signal less the high band, so the two add up to S again and no
        // second filter run is needed.
        for (int i = 0; i < N; ++i)
            band[size_t(i)] = S[i] - band[size_t(i)];
        QVDetection_calcAttackQuotientCurve(scratch.data(), N, sr, frames, kPipelineFps, band.data(), lowCurve.data(), lowRms.data(), lowPeaks, 0.8f, 0.0025f);
    }
    postProgress(sender, 0.4f);

    // Built from the preliminary pitch regions, before those are refined, and used twice: on the
    // two attack curves here and on the levels of the two bands further down.
    KTList* frequencyRegions = QVDetection_getFilterFrequencyRegionsFromPitchRelevantRegions(pitchRegions, 1, 100, 16);
    QVDetection_filterDataWithFrequencyRegions(lowCurve.data(), frames, kPipelineFps, frequencyRegions, 0.02f, -30, 0.8f, 0, 0);
    QVDetection_filterDataWithFrequencyRegions(highCurve.data(), frames, kPipelineFps, frequencyRegions, 0.02f, -30, 0.8f, 0, 0);
    // K is the member list itself, not a copy: sorting, removing and inserting through K changes
    // _noteSeparations.
    KTList* K = _noteSeparations;
    QVDetection_findAttackPeaksInQuotientCurves(lowCurve.data(), highCurve.data(), frames, kPipelineFps, lowPeaks, highPeaks, K, b2, 0.007f);
    // Swapping with an empty vector gives the memory back at once, which clear() would not do.
    std::vector<float>().swap(lowCurve);
    std::vector<float>().swap(highCurve);

    // Sorting by value serves two purposes: the reference is read at 95 % of the list, and the
    // weakest peaks stand in front for removal. With 30 peaks the index is int(28.5) = 28, the
    // second strongest, so that a single outlier does not set the reference.
    K->sortByFunction(QVCompareRawNoteSeparationsByValueAscending, nullptr);
    referenceAttackPeakValue = K->getCount() > 0 ? pipelineSeparationAt(K, int(K->getCount() * 0.95))->value : 1.0f;
    const float A = referenceAttackPeakValue;
    // A reference of 0.8 gives a threshold of 0.12; 0.4 would give 0.06 and is raised to 0.08, and
    // 2 would give 0.3 and is lowered to 0.15.
    const float threshold = std::clamp(0.15f * A, 0.08f, 0.15f);
    while (K->getCount() > 0 && pipelineSeparationAt(K, 0)->value < threshold)
        K->removeObjectAtIndex(0);
    // Back to time order, which the scans in keepRegionsAndSeparationsInStep and insertByTime
    // depend on.
    K->sortByFunction(QVCompareRawNoteSeparationsByPositionAscending, nullptr);

    QVDetection_findEnergySlopeAndEffect(K, lowRms.data(), highRms.data(), frames, kPipelineFps, 0.03f, 0.01f);
    QVDetection_uniteCloseHiAnLoPeaks(K, 0.025f, 0.01f);
    QVDetection_filterDataWithFrequencyRegions(lowRms.data(), frames, kPipelineFps, frequencyRegions, 0.02f, -30, 0.8f, 1, 0.0001f);
    QVDetection_filterDataWithFrequencyRegions(highRms.data(), frames, kPipelineFps, frequencyRegions, 0.02f, -30, 0.8f, 1, 0.0001f);
    // Measured a second time, because close peaks have been united and the levels filtered since
    // the first; the test of the gains below uses these values.
    QVDetection_findEnergySlopeAndEffect(K, lowRms.data(), highRms.data(), frames, kPipelineFps, 0.03f, 0.01f);
    // From here on _rms is the sum of the two filtered bands, no longer the level of S from which
    // the reference L was taken.
    for (int i = 0; i < frames; ++i)
        _rms[size_t(i)] = lowRms[size_t(i)] + highRms[size_t(i)];
    std::vector<float> ratio(static_cast<size_t>(frames));
    const float rho = QVDetection_findHiToLoRmsRatio(_rms.data(), highRms.data(), ratio.data(), frames, kPipelineFps, 0.2f * L);
    KTList* silenceRegions = newList();
    QVDetection_findSilenceRegions(silenceRegions, _nonSilent.data(), _rms.data(), frames, kPipelineFps, 0.025f, 0.02f * L);
    // The index moves on only when a separation is kept, since a removal shifts the next one into
    // its place. A separation stays if its energy rises in at least one band and its peak does not
    // fall into a silent frame.
    for (int i = 0; i < K->getCount();) {
        QVRawNoteSeparation* s = pipelineSeparationAt(K, i);
        if ((s->loEnergyGain > 0 || s->hiEnergyGain > 0) && _nonSilent[size_t(frameIn(s->peakTime, frames - 1))] > 0) {
            // Dividing by the reference level makes the energies comparable between loud and quiet
            // recordings.
            s->loEnergyMaximum *= 1 / L;
            s->energyEffect *= rho / L;
            ++i;
        } else {
            K->removeObjectAtIndex(i);
        }
    }
    postProgress(sender, 0.45f);

    _percussiveSeparations->removeAllObjects();
    // Copies, because K goes on changing: attacks are removed, marked and given other start times
    // for the melodic reading, while the percussive list keeps the attacks as they stand here.
    for (int i = 0; i < K->getCount(); ++i)
        _percussiveSeparations->addObject(pipelineSeparationAt(K, i)->copy());
    KTList* weighted = QVDetection_getDistanceWeightedSeparations(_percussiveSeparations, nullptr, 0.1f, 0, 0.1f, 0.05f, 0.1f, 0, 0, 0, duration);
    percussiveQuality = QVDetection_findPercussiveQuality(weighted, _rms.data(), highRms.data(), frames, kPipelineFps, rho);
    rhythmicQuality = QVDetection_findRhythmicQuality(weighted, kPipelineFps);

    KTList* energyRegions = newList();
    QVDetection_findEnergyRelevantRegions(energyRegions, _rms.data(), frames, kPipelineFps, 0.02f, 0.9f, 1.1f, 0.15f * L, 5, 60, sender);
    // Equals 0.15 * A with a lower limit of 0.35: A = 3 gives 0.9 and then 0.45, A = 2 gives 0.6
    // and so 0.35. The two branches meet at 0.7, so there is no jump.
    float e = 0.3f * A;
    e = e >= 0.7f ? e * 0.5f : 0.35f;
    // Points into the member array, so the call below stores its results there; p[0] is needed
    // again for the phase coherence.
    float* p = energyRegionProperties;
    QVDetection_findPropertiesInEnergyRelevantRegions(energyRegions, workingPeaks, M, K, e, duration, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
    isPercussive = QVDetection_determineIfPercussive(percussiveQuality, rhythmicQuality, p[0], p[1], p[2], p[3], p[4], p[5]);

    // The preliminary regions are now refined with the filtered levels. The margins come last of
    // the three calls, when the invalid regions are gone; their attack limit, 0.3 * A but at least
    // 0.7, is the one that keepRegionsAndSeparationsInStep uses as well.
    QVDetection_findPitchRelevantRegions(pitchRegions, _rms.data(), ratio.data(), _tonality.data(), frames, kPipelineFps, 0.02f, 0.8f, 1, 0.05f * L,
        0.6f, 5, 0, 60, 30, sender);
    QVDetection_findBestPitchInPitchRelevantRegionsAndRemoveInvalidRegions(pitchRegions, peaks, M, 4, pitchBarycenter, b3, b4);
    QVDetection_findPitchRelevantRegionMargins(pitchRegions, peaks, M, _rms.data(), frames, kPipelineFps, K, std::max(0.3f * A, 0.7f), 0.07f, duration);
    postProgress(sender, 0.5f);

    QVDetection_trackPitchInPitchRelevantRegions(S, sender, N, sr, pitchRegions, _periods.data(), _tonality.data(), _cents.data(), frames,
        kPipelineFps, 5, 20, pitchBarycenter);
    QVDetection_freeAmdfCalcSpace();
    postProgress(sender, 0.9f);

    std::vector<float> validity(static_cast<size_t>(frames));
    // Judged on the cents as tracked, before filterPitchCurve works on them.
    QVDetection_findPitchValidity(validity.data(), _tonality.data(), _cents.data(), _nonSilent.data(), 0, frames, kPipelineFps, 20);
    KTList* strong = QVDetection_getStrongSeparations(K, std::max(1.0f, 0.3f * A), 0, duration, duration);
    QVDetection_filterPitchCurve(_periods.data(), _cents.data(), 0, frames, kPipelineFps, strong, sr);
    // Comes after the pitch curve is filtered, since the envelope is found with the help of the
    // periods.
    QVDetection_findAmpEnvelope(S, sender, N, sr, _envelope.data(), _periods.data(), frames, kPipelineFps, strong, &maximumAmplitude);
    KTList* noiseRegions = newList();
    QVDetection_findNoiseRegions(noiseRegions, ratio.data(), _tonality.data(), validity.data(), _nonSilent.data(), frames, kPipelineFps, 10, 5,
        0.5f, 0.015f, sender);
    postProgress(sender, 0.92f);

    phaseCoherence = findPhaseCoherence(S, N, sr, _periods.data(), _tonality.data(), frames, kPipelineFps, pitchRegions);
    // Either test is enough to count as coherent. A coherence of 0.7 misses the first limit, but
    // passes with p[0] = 0.9 (0.63); with p[0] = 0.5 it gives 0.35 and counts as low.
    lowPhaseCoherence = !(phaseCoherence > 0.75f || phaseCoherence * p[0] > 0.55f);
    // Chords are played by the Fourier algorithm (see findSimultaneousPitchShare).
    simultaneousPitchShare = findSimultaneousPitchShare(S, N, sr, _periods.data(), _tonality.data(), frames, kPipelineFps);
    hasSimultaneousPitches = simultaneousPitchShare >= kSimultaneousPitchShareLimit;
    decideUndeterminedParameters(_parameters, isPercussive, lowPhaseCoherence, hasSimultaneousPitches, &wantsEventBasedPlayAlgorithm,
        &playAttack, &playFourierSize);
    keepRegionsAndSeparationsInStep(pitchRegions, energyRegions, noiseRegions, silenceRegions);

    // Both lists get a start at least 2.5 ms before the peak, though not before zero: a peak at
    // 1.0 with its start at 0.999 is moved to 0.9975, while a start at 0.98 stays. This follows
    // the region steps because they create separations and move start times.
    for (KTList* list : {K, _percussiveSeparations})
        for (int i = 0; i < list->getCount(); ++i) {
            QVRawNoteSeparation* s = pipelineSeparationAt(list, i);
            if (s->noteStartTime > s->peakTime - 0.0025)
                s->noteStartTime = std::max(0.0, s->peakTime - 0.0025);
        }
    QVDetection_findPitchSeparations(K, pitchRegions, _cents.data(), _tonality.data(), frames, kPipelineFps);

    // Replaces the early estimate by the mean of the tracked pitch, weighted by tonality.
    // Averaging cents rather than frequencies gives the middle in pitch: equal shares of 200 and
    // 400 Hz give about 283 Hz, not 300. Without a tonal frame the early estimate stays.
    double weight = 0, weightedCents = 0;
    for (int i = 0; i < frames; ++i)
        if (_tonality[size_t(i)] > 1e-6f) {
            weight += _tonality[size_t(i)];
            weightedCents += double(_tonality[size_t(i)]) * _cents[size_t(i)];
        }
    if (weight > 0)
        pitchBarycenter = freqForCent(float(weightedCents / weight));
    Filters_free_filter_arrays();
    postProgress(sender, 0.95f);
}

float QVDetectionPipeline::findPhaseCoherence(const float* S, int N, double sr, const float* periods, const float* tonality, int frames,
    double fps, KTList* pitchRegions)
{
    KTFastFourierTransformer* fft = KTNewObject<KTFastFourierTransformer>();
    fft->autorelease();
    fft->initWithTableSize(512);
    // Keeps the spacing of the values similar at high rates: 1 sample at 44100 or 48000, 2 at
    // 96000.
    const int d = std::max(1, int(sr / 44000));
    double P = 0, Q = 0;
    std::vector<float> values(1024), correlation(2048), first(512), second(512);
    for (int r = 0; pitchRegions && r < pitchRegions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(pitchRegions, r);
        const int a = std::clamp(int(fps * region->startTime), 0, frames), b = std::clamp(int(fps * region->endTime), 0, frames);
        if (b <= a)
            continue;
        int k = a;
        float best = -1e-6f;
        for (int i = a; i < b; ++i)
            if (tonality[i] > best) {
                best = tonality[i];
                k = i;
            }
        const double period = periods[k];
        if (!(period > 0))
            continue;
        const int n = int(period + 0.5);
        // The region has to last four periods: for 100 Hz at 44.1 kHz, 1764 samples or 40 ms.
        if (int((b - a) / fps * sr) < 4 * n)
            continue;
        int s = d;
        // Long periods are read with a wider step, doubled until a period takes at most 512
        // values: 1200 samples give 600 with a step of 2 and 300 with 4. Otherwise the second
        // stretch, one period later, would not fit into the 1024 values.
        if (n >= 513) {
            int s0 = 2;
            while (n / s0 > 512)
                s0 *= 2;
            s = s0 * d;
        }
        // Starts 512 steps early, so that the most tonal frame lies in the middle, or at the first
        // sample if the recording has less before it.
        double x = std::max(0.0, double(int(k / fps * sr) - 512 * s));
        std::fill(values.begin(), values.end(), 0.0f);
        bool following = true;
        double q = period;
        // Where the signal ends early, the remaining values stay zero from the fill above.
        for (int j = 0; j < 1024 && int(x) < N; ++j) {
            values[size_t(j)] = S[int(x)];
            if (following) {
                const double at = x * fps / sr;
                const int i0 = std::clamp(int(at), 0, frames - 1), i1 = std::min(i0 + 1, frames - 1);
                const double p0 = periods[i0], p1 = periods[i1];
                // Adjacent periods less than 10 % apart are interpolated. At a larger jump or an
                // unpitched frame the following stops for the rest of the stretch and the last
                // period is kept, as the table no longer describes the same tone.
                if (p0 > 0 && p1 > 0 && std::max(p0, p1) / std::min(p0, p1) < 1.1)
                    q = p0 + (p1 - p0) * (at - i0);
                else
                    following = false;
            }
            // The step grows and shrinks with the local period, so each period yields the same
            // number of values. With a period of 400 at the centre and 410 here, a step of 1
            // becomes 1.025. Without this a vibrato would look like unsteady phase.
            x += s * q / period;
        }
        Correlator_noncyclic_autocorrelation(values.data(), 1024, correlation.data());
        // The expected lag is corrected by the strongest autocorrelation within 10 % of it: for
        // 300 the lags 270 to 329 are tried. If none is positive, the expected lag stays.
        int m = int(period / s);
        int lag = -1;
        float top = 0;
        for (int l = int(0.9 * m); l < int(1.1 * m) && l < 1024; ++l)
            if (l >= 0 && correlation[size_t(l)] > top) {
                top = correlation[size_t(l)];
                lag = l;
            }
        if (lag >= 0)
            m = lag;
        // The second transform reads 512 values from m on, so m may not exceed 512 in a buffer of
        // 1024.
        m = std::clamp(m, 0, 512);
        fft->performFFT(first.data(), values.data());
        fft->performFFT(second.data(), values.data() + m);
        for (int bin = 1; bin < 64; ++bin) {
            const float re1 = first[size_t(2 * bin)], im1 = first[size_t(2 * bin + 1)];
            const float re2 = second[size_t(2 * bin)], im2 = second[size_t(2 * bin + 1)];
            const double u = double(re1) * re1 + double(im1) * im1, v = double(re2) * re2 + double(im2) * im2;
            double delta = std::fabs(std::atan2(im2, re2) - std::atan2(im1, re1));
            // The shorter way round the circle: angles of 3.0 and -3.0 differ by 6.0, which
            // becomes about 0.28.
            if (delta > M_PI)
                delta = 2 * M_PI - delta;
            // Weighting by power lets the bins that carry the sound decide; the random phases of
            // nearly empty bins hardly count.
            P += u + v;
            Q += delta * (u + v);
        }
    }
    // Written as a negation so that a sum that is not a number ends here too.
    if (!(P > 0))
        return 0.1f;
    if (!(Q > 0))
        return kHighestPhaseCoherence;
    return float(std::min(double(kHighestPhaseCoherence), 1 / (10 * Q / P)));
}

// Several pitches at once. The plain table of the kinds of sound gives
// event-based play only to a percussive sound or one of low phase coherence,
// and a chord, a strum or a ringing arpeggio is neither: it was given the
// granular algorithm, whose grains follow one period and keep the spectrum's
// envelope, so that a chord's other notes, read as that envelope, stayed
// where they were recorded or folded an octave down (or the followed pitch
// was the chord's common undertone and all of them stayed): a wrong chord.
// The rule departs from the table there alone: a recording in which at least
// kSimultaneousPitchShareLimit (40 %) of the measured moments sound other
// pitches beside the best-fitting harmonic series takes the row of low phase
// coherence (event-based Fourier play, polyphonic separation, no tonal
// meaning); one voice, however many partials it has, keeps its row, and its
// tables are not touched.
//
// Each moment's spectral peaks are fitted to one harmonic series: each of the
// lowest few strong peaks is tried as the fundamental, or as the second
// harmonic of a fundamental too weak to show, and the best fit's leftover
// power is what other pitches sound. No series is tried whose fundamental
// and second harmonic are both missing, so that a chord is never read as the
// upper harmonics of an undertone nobody plays.
float QVDetectionPipeline::findSimultaneousPitchShare(const float* S, int N, double sr, const float* periods, const float* tonality,
    int frames, double fps)
{
    // A Hann window of 4096 samples (93 ms at 44.1 kHz), zero-padded to
    // twice its length: a third beside a fundamental of 100 Hz stands apart.
    constexpr int kSize = 8192, kLength = kSize / 2;
    // Peaks count from 35 dB under the moment's strongest when they stand
    // 10 dB over the median of the bins around them (noise does not); the
    // fundamentals tried are the four lowest within 30 dB of the strongest.
    const float floorShare = std::pow(10.0f, -3.5f), fundamentalShare = 1e-3f, prominence = 10;
    constexpr int kReach = 24, kFundamentalsTried = 4;
    // A recording shorter than one window cannot be measured and counts as having a single pitch.
    // The clamp of the window start below also needs this.
    if (N < kLength)
        return 0;
    // Every 22nd frame is looked at, about 50 ms apart.
    const int step = std::max(1, int(fps * 0.05));
    int moments = 0, foreignMoments = 0;
    KTFastFourierTransformer* fft = KTNewObject<KTFastFourierTransformer>();
    fft->autorelease();
    fft->initWithTableSize(kSize);
    std::vector<float> window(static_cast<size_t>(kSize)), spectrum(static_cast<size_t>(kSize)), power(static_cast<size_t>(kSize / 2)), neighbourhood;
    struct Peak {
        double frequency, power;
    };
    std::vector<Peak> peaks;
    const int half = kSize / 2;
    const double binHz = sr / kSize;
    // At 44.1 kHz a bin is about 5.4 Hz wide and the search runs from bin 7 to bin 928. The limits
    // 2 and half - 2 make sure that both neighbours of a peak are bins whose power has been
    // calculated.
    const int lowest = std::max(2, int(40 / binHz)), highest = std::min(half - 2, int(std::min(0.45 * sr, 5000.0) / binHz));
    for (int i = 0; i < frames; i += step) {
        // Only frames with a tracked pitch are moments; silence and noise would otherwise dilute
        // the share.
        if (!(tonality[i] > 1e-6f) || !(periods[i] >= 2))
            continue;
        // The window is centred on the frame and pushed inwards at both ends of the recording, so
        // it is always filled with samples.
        const long start = std::clamp(long(i / fps * sr) - kLength / 2, 0L, long(N - kLength));
        std::fill(window.begin(), window.end(), 0.0f);
        for (int j = 0; j < kLength; ++j)
            window[size_t(j)] = S[start + j] * float(0.5 - 0.5 * std::cos(2 * M_PI * (j + 0.5) / kLength));
        fft->performFFT(spectrum.data(), window.data());
        for (int b = 1; b < half; ++b)
            power[size_t(b)] = spectrum[size_t(2 * b)] * spectrum[size_t(2 * b)] + spectrum[size_t(2 * b + 1)] * spectrum[size_t(2 * b + 1)];
        // Taken within the searched range, so that rumble below it does not raise the thresholds.
        const float strongest = *std::max_element(power.begin() + lowest, power.begin() + highest + 1);
        if (!(strongest > 0))
            continue;
        peaks.clear();
        for (int b = lowest; b <= highest; ++b) {
            const float v = power[size_t(b)];
            // Strictly above the left neighbour but only not below the right one: a flat top of
            // two equal bins counts once, at its lower bin.
            if (!(v > power[size_t(b - 1)] && v >= power[size_t(b + 1)] && v >= floorShare * strongest))
                continue;
            // Up to 24 bins on either side and the peak itself, fewer at the ends of the spectrum.
            // nth_element finds their median without sorting them completely.
            neighbourhood.assign(power.begin() + std::max(1, b - kReach), power.begin() + std::min(half, b + kReach + 1));
            std::nth_element(neighbourhood.begin(), neighbourhood.begin() + long(neighbourhood.size() / 2), neighbourhood.end());
            if (!(v >= prominence * neighbourhood[neighbourhood.size() / 2]))
                continue;
            // Between the bins by a parabola through the logarithms.
            const double a = std::log(double(power[size_t(b - 1)]) + 1e-30), c = std::log(double(v)),
                         e = std::log(double(power[size_t(b + 1)]) + 1e-30);
            // With logarithms 1, 3, 2 the bend is -3 and the offset 0.5 * (1 - 2) / -3 = 0.17,
            // towards the higher neighbour. The 1e-30 above keeps the logarithm of an empty bin
            // finite.
            const double bend = a - 2 * c + e;
            const double offset = bend < 0 ? std::clamp(0.5 * (a - e) / bend, -0.5, 0.5) : 0.0;
            peaks.push_back({(b + offset) * binHz, double(v)});
        }
        if (peaks.empty())
            continue;
        double total = 0;
        for (const Peak& peak : peaks)
            total += peak.power;
        // Begins with the whole power and is lowered by each better fit, so a moment in which no
        // series could be tried counts as entirely foreign.
        double foreign = total;
        int tried = 0;
        // The peaks were collected in rising frequency, so the first strong ones are also the
        // lowest.
        for (size_t f = 0; f < peaks.size() && tried < kFundamentalsTried; ++f) {
            if (peaks[f].power < fundamentalShare * strongest)
                continue;
            ++tried;
            // The peak as the fundamental, or as the second harmonic of a
            // fundamental too weak to show (a bass heard through its
            // overtones). Such a series must sound its third and fifth
            // harmonics too, and all of them exactly: a chord's notes a fifth
            // and an octave apart are the second, third and fourth harmonics
            // of an undertone within a few cents, but its third lies 14 cents
            // off the fifth harmonic and most chords have none there.
            for (const bool missing : {false, true}) {
                const double fundamental = missing ? peaks[f].frequency / 2 : peaks[f].frequency;
                // The tolerance is relative, so the allowed deviation grows with the harmonic's
                // number until the limit of 0.1. With a tolerance of 0.01, for instance, the 3rd
                // harmonic may be off by 0.03 and the 20th by 0.1 instead of 0.2.
                const double tolerance = missing ? kMissingFundamentalTolerance : kHarmonicTolerance;
                auto onHarmonic = [&](const Peak& peak, double* number) {
                    const double harmonic = peak.frequency / fundamental;
                    *number = std::round(harmonic);
                    // Within the tolerance of a harmonic, and within a tenth of
                    // the harmonics' spacing high up, where that would be more.
                    return *number >= 1 && std::fabs(harmonic - *number) <= std::min(0.1, *number * tolerance);
                };
                double off = 0;
                bool third = false, fifth = false;
                for (const Peak& peak : peaks) {
                    double number = 0;
                    if (!onHarmonic(peak, &number))
                        off += peak.power;
                    third = third || number == 3;
                    fifth = fifth || number == 5;
                }
                if (!missing || (third && fifth))
                    foreign = std::min(foreign, off);
            }
        }
        ++moments;
        if (foreign > kForeignPowerLimit * total)
            ++foreignMoments;
    }
    // Too few moments are no evidence of a chord, so the share is then 0 and the recording is
    // treated as one voice.
    return moments < kFewestPitchMoments ? 0.0f : float(foreignMoments) / float(moments);
}

// Fills in the parameters still marked as open (2 or -1) and leaves chosen ones alone. The
// event-based flag follows the resulting parameter, but attack and Fourier size follow the kind of
// sound: a percussive recording whose algorithm was preset to 0 still gets an attack of 1 and a
// size of 2048.
void QVDetectionPipeline::decideUndeterminedParameters(QVDetectSoundfileParameters* p, bool percussive, bool lowPhaseCoherence,
    bool simultaneousPitches, bool* eventBased, float* attack, int* fourierSize)
{
    const bool unpitched = percussive || lowPhaseCoherence || simultaneousPitches;
    if (p->wantsEventBasedPlayAlgorithm() == 2)
        p->setWantsEventBasedPlayAlgorithm(unpitched ? 1 : 0);
    // Percussive sounds get mode 1, chords and sounds of low phase coherence mode 2, a single
    // voice mode 0. Percussive wins where several apply, as it does for attack and Fourier size
    // below.
    if (p->getNoteSeparationMode() == -1)
        p->setNoteSeparationMode(unpitched ? (percussive ? 1 : 2) : 0);
    if (p->notesHaveTonalMeaning() == 2)
        p->setNotesHaveTonalMeaning(unpitched ? 0 : 1);
    if (p->shouldAdaptPitchTransition() == 2)
        p->setShouldAdaptPitchTransition(unpitched ? 0 : 1);
    if (p->getSeparationPeakLimit() == -1)
        p->setSeparationPeakLimit(1);
    if (p->getSilenceNoteLimit() == -1)
        p->setSilenceNoteLimit(0.02f);
    *eventBased = p->wantsEventBasedPlayAlgorithm() == 1;
    *attack = 0;
    *fourierSize = 0;
    if (percussive) {
        *attack = 1;
        *fourierSize = 2048;
    } else if (lowPhaseCoherence || simultaneousPitches) {
        *attack = 0.5f;
        *fourierSize = 4096;
    }
}

// Ties the regions to the separations that start them and removes separations that a region
// accounts for. It edits K and the pitch, energy and noise lists in place, and its steps build on
// each other: step 3 needs the merged energy regions of step 2, and step 7 needs the list X and
// the marks made in step 5.
void QVDetectionPipeline::keepRegionsAndSeparationsInStep(KTList* pitchRegions, KTList* energyRegions, KTList* noiseRegions,
    KTList* silenceRegions)
{
    KTList* K = _noteSeparations;
    const int frames = _lastFrame + 1;
    const float* T = _tonality.data();
    // An attack has to reach this value to count as the start of a region: a reference of 3 gives
    // 0.9, a reference of 1 gives 0.7.
    const float a = std::max(0.7f, 0.3f * referenceAttackPeakValue);
    const double duration = _duration;
    // Separations taken out of K stay alive until the run ends, so that no
    // region is left pointing at a freed one.
    KTList* removed = newList();
    auto removeAt = [&](int index) {
        removed->addObject(K->getObjectAtIndex(index));
        K->removeObjectAtIndex(index);
    };
    // The end frame is excluded, so a stretch that begins and ends within the same frame counts as
    // not tonal.
    auto tonalIn = [&](double start, double end) {
        for (int i = frameIn(start, frames), e = frameIn(end, frames); i < e; ++i)
            if (T[i] > 1e-6f)
                return true;
        return false;
    };

    // 1. Pitch regions start notes; those without a pitched frame go.
    int insertion = 0;
    for (int r = 0; r < pitchRegions->getCount();) {
        QVDetectionRegion* region = regionAt(pitchRegions, r);
        if (!tonalIn(region->startTime, region->endTime)) {
            // A region that is dropped passes its margin on, so that no time falls between the
            // margins: the first one gives its start to the next region, any other gives its end
            // to the one before.
            if (r == 0) {
                if (pitchRegions->getCount() > 1)
                    regionAt(pitchRegions, 1)->marginStartTime = region->marginStartTime;
            } else {
                regionAt(pitchRegions, r - 1)->marginEndTime = region->marginEndTime;
            }
            pitchRegions->removeObjectAtIndex(r);
            continue;
        }
        if (region->attackPeak) {
            region->attackPeak->kind |= QVRawNoteSeparation::kPitchRegionStart;
        } else {
            // Without an attack the region gets a separation only if an unpitched frame lies
            // between the end of the previous region and its own start. If the pitch runs on
            // without a break, it stays without one.
            QVDetectionRegion* previous = r > 0 ? regionAt(pitchRegions, r - 1) : nullptr;
            const double e = previous ? previous->endTime : 0;
            if (region->startTime >= e) {
                for (int i = std::min(int(kPipelineFps * region->startTime), frames - 1); i >= int(e * kPipelineFps); --i) {
                    if (T[i] < 1e-6f) {
                        // At most 70 ms before the region, but within its margin: a start at 1.00
                        // gives 0.93, or 0.95 if the margin begins there. The margins of both
                        // neighbours then meet at this time.
                        const double q = std::max(region->marginStartTime, region->startTime - 0.07);
                        QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(q, 1, QVRawNoteSeparation::kPitchRegionStart);
                        insertion = insertByTime(K, s, insertion);
                        region->attackPeak = s;
                        region->marginStartTime = q;
                        if (previous)
                            previous->marginEndTime = q;
                        break;
                    }
                }
            }
        }
        ++r;
    }

    // 2. Energy regions close together are one; those with pitch are the pitch regions'.
    for (int r = 1; r < energyRegions->getCount();) {
        QVDetectionRegion* previous = regionAt(energyRegions, r - 1);
        QVDetectionRegion* region = regionAt(energyRegions, r);
        // Gaps under 30 ms are closed. The index stays, so the grown region is compared with the
        // next one: 0 to 1, 1.02 to 2 and 2.01 to 3 become 0 to 3.
        if (region->startTime < previous->endTime + 0.03) {
            previous->endTime = region->endTime;
            energyRegions->removeObjectAtIndex(r);
        } else {
            ++r;
        }
    }
    for (int r = 0; r < energyRegions->getCount();) {
        if (tonalIn(regionAt(energyRegions, r)->startTime, regionAt(energyRegions, r)->endTime))
            energyRegions->removeObjectAtIndex(r);
        else
            ++r;
    }

    // 3. Energy regions start at their attack.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(sortedUnion({pitchRegions, energyRegions}), K, QVDetectionRegion::kEnergy, a, 0.07f, duration);
    for (int r = 0; r < energyRegions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(energyRegions, r);
        // An energy region without an associated attack is left as it is; unlike a noise region in
        // step 4, it gets no separation made for it.
        if (region->attackPeak) {
            region->startTime = region->attackPeak->peakTime;
            region->attackPeak->kind |= QVRawNoteSeparation::kEnergyRegionStart;
        }
    }

    // 4. Noise regions start at their attack or get one; attacks inside them go.
    QVDetection_findAssociatedAttackPeaksInDetectionRegions(sortedUnion({pitchRegions, noiseRegions}), K, QVDetectionRegion::kNoise, a, 0.07f, duration);
    for (int r = 0; r < noiseRegions->getCount(); ++r) {
        QVDetectionRegion* region = regionAt(noiseRegions, r);
        if (region->attackPeak) {
            region->startTime = region->attackPeak->peakTime;
            region->attackPeak->kind |= QVRawNoteSeparation::kNoiseRegionStart;
        } else {
            QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(region->startTime, 1, QVRawNoteSeparation::kNoiseRegionStart);
            insertByTime(K, s, 0);
            region->attackPeak = s;
        }
        int at = K->getIndexOfObjectIdenticalTo(region->attackPeak);
        if (at < 0)
            break;
        // K is in time order, so the scan can stop at the first separation after the region's end.
        // Attacks that start a region themselves are kept.
        for (int i = at + 1; i < K->getCount();) {
            QVRawNoteSeparation* s = pipelineSeparationAt(K, i);
            if (s->peakTime > region->endTime)
                break;
            if (s->kind & kPipelineRegionBits)
                ++i;
            else
                removeAt(i);
        }
    }

    // 5. Noise just before a pitch region is that note's start.
    KTList* X = sortedUnion({pitchRegions, noiseRegions, silenceRegions});
    // Marks, by position in X, the noise regions already joined to a note, which step 7 then
    // passes over. X must not change between the two steps.
    std::vector<bool> handled(size_t(X->getCount()), false);
    // Looks at direct neighbours in time. For a pitch attack at 1.00, noise that begins at 0.95
    // becomes the start of the note; noise that begins at 0.90 is too early and is left to step 7.
    for (int i = 1; i < X->getCount(); ++i) {
        QVDetectionRegion* D = regionAt(X, i);
        QVDetectionRegion* n = regionAt(X, i - 1);
        QVRawNoteSeparation* s = D->attackPeak;
        if (D->kind != QVDetectionRegion::kPitch || !s || n->kind != QVDetectionRegion::kNoise || !(n->startTime > s->peakTime - 0.07))
            continue;
        s->noteStartTime = n->startTime;
        s->partnerValue = n->attackPeak ? n->attackPeak->value : 1.0f;
        D->marginStartTime = std::min(D->marginStartTime, n->startTime);
        // The noise's own attack is taken out of K, or one note would have two separations. If
        // noise and pitch share the attack, it stays.
        if (n->attackPeak && n->attackPeak != s) {
            const int at = K->getIndexOfObjectIdenticalTo(n->attackPeak);
            if (at >= 0)
                removeAt(at);
            n->attackPeak = nullptr;
        }
        handled[size_t(i - 1)] = true;
    }

    // 6. A strong low attack shortly before a pitch region's start is its real start.
    int running = 0;
    for (int r = 0; r < pitchRegions->getCount(); ++r) {
        QVRawNoteSeparation* s = regionAt(pitchRegions, r)->attackPeak;
        // A note whose start already lies more than 10 ms before its peak, for example after step
        // 5, keeps it.
        if (!s || s->noteStartTime < s->peakTime - 0.01)
            continue;
        int winner = -1;
        double bestScore = -1000;
        // Both lists run in time order, so the scan goes on where the previous region's scan ended
        // instead of at the front.
        int i = running;
        for (; i < K->getCount(); ++i) {
            QVRawNoteSeparation* c = pipelineSeparationAt(K, i);
            if (c == s || c->peakTime >= s->peakTime)
                break;
            if (c->peakTime > s->peakTime - 0.07 && c->value > a) {
                // Strength in value and low band, times nearness: an attack 7 ms before the peak
                // counts with 0.9, one 63 ms before with 0.1.
                const double score = double(c->value) * c->loEnergyGain * (1 - (s->peakTime - c->peakTime) / 0.07);
                if (score > bestScore) {
                    bestScore = score;
                    winner = i;
                }
            }
        }
        running = i;
        if (winner < 0)
            continue;
        QVRawNoteSeparation* w = pipelineSeparationAt(K, winner);
        s->noteStartTime = w->noteStartTime;
        s->partnerValue = w->value;
        // The winner and everything between it and s go, since s now carries the winner's start
        // and value. The index kept for the next region moves down with each removal before it.
        for (int j = winner; j < K->getCount();) {
            QVRawNoteSeparation* c = pipelineSeparationAt(K, j);
            if (c == s || c->peakTime >= s->peakTime)
                break;
            removeAt(j);
            if (running > j)
                --running;
        }
    }

    // 7. Which note a noise belongs to: the side with the quieter gap.
    const float* R = _rms.data();
    // The first frame is clamped and always read, so an empty or reversed stretch yields the level
    // at its start.
    auto minimumOver = [&](int from, int to) {
        from = std::clamp(from, 0, frames - 1);
        float m = R[from];
        for (int i = from; i < std::min(to, frames); ++i)
            m = std::min(m, R[i]);
        return m;
    };
    for (int i = 0; i < X->getCount(); ++i) {
        QVDetectionRegion* region = regionAt(X, i);
        if (region->kind != QVDetectionRegion::kNoise || handled[size_t(i)] || !region->attackPeak)
            continue;
        QVDetectionRegion* before = i > 0 ? regionAt(X, i - 1) : nullptr;
        QVDetectionRegion* after = i + 1 < X->getCount() ? regionAt(X, i + 1) : nullptr;
        const bool pitchedBefore = before && before->kind == QVDetectionRegion::kPitch;
        const bool pitchedAfter = after && after->kind == QVDetectionRegion::kPitch;
        int attachment;
        // The attachment is -1 for the note before, 1 for the note after and 0 if neither
        // neighbour is a pitch region.
        if (!pitchedBefore) {
            attachment = pitchedAfter ? 1 : 0;
        } else if (!pitchedAfter) {
            attachment = -1;
        } else {
            // Compares the quietest level from the previous note's end through the first third of
            // the noise with that from its last third to the next note. The deeper dip is taken as
            // the divide, so the noise goes to the other side: 0.01 before and 0.05 after give 1.
            // Equal levels give -1.
            const double length = region->endTime - region->startTime;
            const float x = minimumOver(int(kPipelineFps * before->endTime), int((region->startTime + 0.33 * length) * kPipelineFps));
            const float y = minimumOver(int((region->startTime + 0.66 * length) * kPipelineFps), int(kPipelineFps * after->startTime));
            attachment = x < y ? 1 : -1;
        }
        region->attackPeak->noiseAttachment = attachment;
    }
}

// Calculated on first use and kept until detect clears it. The reference points to the member, so
// its content changes with the next run.
const std::vector<float>& QVDetectionPipeline::getVibratoCurve()
{
    if (_vibrato.size() != _cents.size()) {
        _vibrato.assign(_cents.size(), 0.0f);
        if (!_cents.empty())
            QVDetection_calcVibratoCurve(_cents.data(), _tonality.data(), _lastFrame, _vibrato.data());
    }
    return _vibrato;
}

// Hands out pointers into the object's own tables, not copies: they hold until the next detect
// refills the tables or the object is gone. The call is not const because it may calculate the
// vibrato curve.
QVDetectionTables QVDetectionPipeline::getTables()
{
    QVDetectionTables t;
    t.periods = _periods.data();
    t.cents = _cents.data();
    t.tonality = _tonality.data();
    t.rms = _rms.data();
    // The envelope is offered only when it has an entry for each frame of the level table;
    // otherwise the reader gets null.
    t.envelope = _envelope.size() == _rms.size() ? _envelope.data() : nullptr;
    t.nonSilent = _nonSilent.data();
    t.vibrato = getVibratoCurve().data();
    t.lastFrame = _lastFrame;
    t.duration = _duration;
    t.sampleRate = _sampleRate;
    t.noteSeparations = _noteSeparations;
    t.percussiveSeparations = _percussiveSeparations;
    t.parameters = _parameters;
    return t;
}

// Besides returning the notes, this can change playFourierSize, so the value should be read after
// it. In separation mode 2, with more than two notes and a median length under 0.22 s, the size
// becomes 2048: at 44.1 kHz that spans 46 ms instead of the 93 ms of 4096, which suits short notes
// better.
KTList* QVDetectionPipeline::separateAndEvaluateNotes(QVTimeTrack* timeTrack)
{
    KTList* notes = QVDetection_separateAndEvaluateNotes(getTables(), timeTrack);
    if (notes->getCount() > 2 && _parameters && _parameters->getNoteSeparationMode() == 2) {
        std::vector<float> durations;
        for (int i = 0; i < notes->getCount(); ++i)
            durations.push_back(float(static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->durationInSourceWave()));
        if (Filters_medianOfAllValues(durations.data(), int(durations.size())) < 0.22f)
            playFourierSize = 2048;
    }
    return notes;
}

// Returns null, leaving the notes as they are, when there are none or when the parameters do not
// give them tonal meaning. A scale set in the parameters takes precedence; a key is searched for
// only without one.
TZToneScale* QVDetectionPipeline::findKeyAndAssignNotes(KTList* notes)
{
    if (!notes || notes->getCount() == 0 || !_parameters || _parameters->notesHaveTonalMeaning() != 1)
        return nullptr;
    TZToneScale* scale = _parameters->getToneScale();
    if (!scale)
        scale = QVDetection_findKey(notes, nullptr);
    for (int i = notes->getCount() - 1; i >= 0; --i)
        static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->updateNoteAssign(scale, scale, false, 20);
    // Only a scale found here gets its definition state set; one that came with the parameters
    // keeps its own.
    if (!_parameters->getToneScale())
        scale->setDefinitionState(1);
    return scale;
}
