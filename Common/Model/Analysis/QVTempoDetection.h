// The tempo of a phrase from its percussive separations: the separations
// chosen by distance weighting become a pulse curve at 441 frames per second,
// whose autocorrelation, block by block, gives lag peaks; the strongest lag
// with its related lags (small whole-number ratios) decides the beat period,
// folded into 80 to 160 BPM, and the pulse folded on that period gives the
// bar origin. Short loops whose length suits a tempo near the detected one
// take the length's tempo.
//
//     double tempo, offset;
//     if (QVDetection_findTempo(separations, 4.0, &tempo, &offset)) ...   // 120, 0
//
// Threads: any thread (the filters' and correlator's work tables belong to the calling thread).
#pragma once

class KTList;
class QVTimeTrack;

// The tempo (quarter notes per minute) that fits a loop of the duration:
// 120 below 0.75 s, else 60 over the duration halved until at most 0.75 s.
double QVDetection_getTempoFromFileDuration(double duration);

// false when no lag peak or candidate survives; tempo and offset (seconds,
// the bar origin) are then untouched.
bool QVDetection_findTempo(KTList* separations, double duration, double* tempo, double* offset);

// Hands a 4/4 section of the detected tempo from the bar origin to the time
// map (as an automatic detection); the map stays as it is when nothing is found.
bool QVDetection_setDetectedTempo(QVTimeTrack* timeTrack, KTList* separations, double duration);

// The beat-lag choice among candidate lags (frames) sorted by value
// descending: the divisor E and the resulting beat period (frames) before it
// is folded into range. Exposed for its table of ratios.
double QVDetection_chooseBeatLag(const double* lags, const double* values, int count, int* divisor);
