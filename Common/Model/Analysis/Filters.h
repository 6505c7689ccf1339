// The numerical filters of the whole product: zero-phase exponential
// smoothing (the most used routine of the analysis), cosine-window smoothing,
// running and whole-array medians, a shelving band split, moving average and
// maximum, a curve built from peaks, and continued-fraction approximations.
// They work in place.
//
// Margin types say how an array is extended beyond its ends before filtering:
// 0 zeros; 1 the edge value repeated; 2 mirrored without repeating the edge;
// 3 point reflection about the edge; 4 the given start and end margin values.
//
// Threads: the padded-value and kernel arrays belong to the calling thread,
// so the analysis and the engine never share them; the filters are not
// reentrant on one thread, and an array a getter hands out stays valid only
// until the next filter call on that thread.
#pragma once

class KTList;

// Grow-only work arrays of the calling thread.
float* Filters_get_filter_array(int count);
float* Filters_get_filteredValues_array(int count);
double* Filters_get_filter_double_array(int count);
double* Filters_get_filteredValues_double_array(int count);
// Frees the calling thread's work arrays.
void Filters_free_filter_arrays();

// One-pole smoothing y = a y + (1 - a) x with a in (0, 1), forward and, when
// bothDirections is set, backward again, so that the result has no phase shift.
void Filters_filter_recursive(float* values, int count, float a, int marginType, float startMargin, float endMargin, char bothDirections);
void Filters_filter_recursiveDouble(double* values, int count, double a, int marginType, double startMargin, double endMargin, char bothDirections);
// The smoothing above with a = exp(-2.5 / width), both directions unless the
// flag says otherwise; widths below 1 leave the values unchanged.
void Filters_filter(float* values, int count, float width, int marginType);
void Filters_filter(float* values, int count, float width, int marginType, char bothDirections);
void Filters_filter_double(double* values, int count, double width, int marginType);
void Filters_filter_double(double* values, int count, double width, int marginType, char bothDirections);
void Filters_filterWithMarginValues(float* values, int count, float width, float startMargin, float endMargin);

// Cosine-window smoothing over 2h + 1 taps, h = (int)(width - 0.001).
void Filters_filterOld(float* values, int count, float width, int marginType);
void Filters_filter_nonrecursive(float* values, int count, float width, int marginType);
void Filters_filter_doubleOld(double* values, int count, double width, int marginType);
void Filters_filter_double_nonrecursive(double* values, int count, double width, int marginType);
void Filters_filterWithMarginValuesOld(float* values, int count, float width, float startMargin, float endMargin);

// Clears curve and adds a cosine bump of each peak's value (a list of
// TZPosValue) at its position; normalises to a maximum of 1 when asked, and
// reports the index of the first maximum when maximumIndex is given.
void Filters_makeFilteredCurveFromPeaks(float* curve, int count, float width, KTList* peaks, char normalise, int* maximumIndex);

// The running median of 2r + 1 values; the first and last r values stay.
void Filters_medianFilter(float* values, int count, int radius);
// The running median with windows that shrink towards the ends.
void Filters_medianFilterFastInt(int* values, int count, int radius);
void Filters_medianFilterFastFloat(float* values, int count, int radius);
// The element at count / 2 of the sorted values (0 for no values).
float Filters_medianOfAllValues(const float* values, int count);

// Zero-phase shelving split of input into a high and a low band (either
// output may be nil; the low output may be the input itself).
void Filters_separateSignalToHiAndLo(int count, const float* input, float* high, float* low, float gainDB, float cutoff, float q, float sampleRate);
void Filters_separateSignalToHiAndLo(int count, const float* input, float* high, float* low, float gainDB, float cutoff, float q, float sampleRate, bool warmStart);

// Centred moving average and moving maximum of magnitudes over n values;
// sizes below 2 do nothing.
void Filters_floatingDownsamplingWithRegionSize(float* values, int count, int n);
void Filters_floatingMaximumWithRegionSize(float* values, int count, int n);

// Continued-fraction approximations of x as numerator / denominator.
void KettenbruchFor(double x, int* numerator, int* denominator, int termLimit, double tolerancePercent);
void KettenbruchWithNumberLimit(double x, int* numerator, int* denominator, int limit);
