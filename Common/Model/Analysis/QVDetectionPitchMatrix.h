// The pitch matrix: every 20 ms one column of 480 candidate pitches, 20 cents
// apart from 21.53 Hz over eight octaves, scored by stacking the non-cyclic
// autocorrelations of seven resampled copies of the signal (one per octave
// layer). Each column is reduced to a short list of QVPitchMatrixPeak objects,
// best first, whose strongest members are re-scored by an average magnitude
// difference (AMDF) test on the signal itself. A histogram of the columns'
// best peaks then gives the recording's pitch barycenter and range, which two
// further passes use to favour higher octaves for low voices and to keep one
// in-range candidate in every column.
//
// Peak lists are a KTList with one KTList of peaks per column (column c at
// c x 0.02 s). Ties of equal heights keep their order (the sorts are stable).
//
// Threads: any thread. The lag and weight tables are built once per process
// (thread-safely) and only read afterwards; every work buffer belongs to the
// call or to its caller, so two analyses may run at the same time.
#pragma once

class KTList;
class KTObject;

constexpr int kQVPitchMatrixBinCount = 480;
constexpr int kQVPitchMatrixBinsPerOctave = 60;
// 44100 / 2048, the frequency of bin 0.
constexpr double kQVPitchMatrixBaseFrequency = 21.53320313;
constexpr double kQVPitchMatrixColumnDuration = 0.02;

// (int)(log2(f / base) x 60 + 0.5), truncated toward zero; frequencies at or
// below 0 Hz answer a bin far below every real one.
int QVDetection_binForFrequency(double frequency);
// base x 2^(bin / 60).
double QVDetection_frequencyForBin(double bin);

// Builds the lag table and the three layer-weight tables if they are missing.
void QVDetection_calcCentPosArrays();
// Read-only views of the four tables of 120 entries (built on first use).
const int* QVDetection_getLagTable();
const float* QVDetection_getFirstLayerWeights();
const float* QVDetection_getMiddleLayerWeights();
const float* QVDetection_getLastLayerWeights();

// Adds the seven layers into column (480 floats, zeroed by the caller).
// layerBuffer holds 256 floats, correlationBuffer at least 512. The column
// energy (the mean square over the layers) goes to energy when given.
// Layer windows cut off by the signal's ends read zeros.
void QVDetection_calcPitchMatrixColumnWithStackedAutocorrelation(float* column, const float* signal, int sampleCount, double centre,
    double layerStepFactor, float* layerBuffer, float* correlationBuffer, float* energy);

// Fills the matrix (when matrix storage of columnCount x 480 floats is given)
// and appends one peak list per column to peakLists. amdfBuffer holds at least
// (1.5 x referencePeriod + 2) x mostPeriods floats (3096 for the driver's 172
// and 6). Progress from 0.1 to 0.3 is posted as "KTCodingProgressNotification"
// with sourceWave as sender; without a sender nothing is posted.
void QVDetection_findPitchMatrixPeaks(const float* signal, int sampleCount, double sampleRate, const float* rms, int rmsFrameCount,
    double rmsFramesPerSecond, float rmsThreshold, KTList* peakLists, int columnCount, float* matrix, float octaveTilt,
    float relativeHeightLimit, int maximumPeakCount, int rescoredPeakCount, float referencePeriod, float fewestPeriods,
    float mostPeriods, float* amdfBuffer, float perOctaveFactor, char limitToRange, float upperFrequency, float lowerFrequency,
    KTObject* sourceWave);

// Re-scores every peak of the list by the AMDF test at the centre sample.
void QVDetection_comparePeaksWithAmdfCorrelation(KTList* peaks, float fewestPeriods, float mostPeriods, float referencePeriod,
    float perOctaveFactor, double centre, const float* signal, int sampleCount, double sampleRate, float* amdfBuffer);

// The AMDF quality of a period (near 1 when the signal repeats with it) and
// the best of the three neighbouring whole periods, in source samples.
// Samples outside the signal read as 0.
void QVDetection_iterateAmdfForBestCorrelation(float period, float referencePeriod, float periodCount, double centre,
    const float* signal, int sampleCount, float* workBuffer, float* quality, float* bestPeriod);

// The barycenter of the columns' best peaks and the pitch range (all in Hz).
// sourceWave is not used.
void QVDetection_findPitchBarycenter(KTList* peakLists, int columnCount, float level, float* barycenter, float* highestPeak,
    float* halfLevelEdge, float* upperEdge, float* lowerEdge, float* rangeTop, float* rangeBottom, KTObject* sourceWave);

// Re-weights the peaks towards higher octaves when the barycenter lies at or
// below the reference frequency.
void QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(KTList* peakLists, int columnCount, int keptCount,
    float barycenter, float baseFactor, float factorSlope, float referenceFrequency, float upperEdge, float lowerEdge);

// Guarantees one in-range candidate among the first keptCount peaks of every
// column that has one further back, then trims every column to keptCount.
void QVDetection_keepAtLeastOnePeakInDetectedPitchRange(KTList* peakLists, int columnCount, int keptCount, float barycenter,
    float rangeTop, float rangeBottom, const float* signal, int sampleCount, double sampleRate, float referencePeriod,
    float fewestPeriods, float mostPeriods, float* amdfBuffer, char dropOutside);

// Removes the peaks whose bin is not strictly between the two frequencies' bins.
void QVDetection_limitPitchMatrixPeaksToPitchRange(KTList* peakLists, int columnCount, float upperFrequency, float lowerFrequency);

// Ranks the first consideredCount peaks of every column and links each to
// its closest peak (under 20 bins) in the next column.
void QVDetection_findPitchPeakNeighbours(KTList* peakLists, int columnCount, int consideredCount);
