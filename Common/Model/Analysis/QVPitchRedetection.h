// Re-detection of the pitch tables under a run of notes: the user has
// corrected the notes' pitch, and the period tracker, in its search mode,
// follows the period again from each note's proposed start near that pitch
// (or the corrected pitch is written directly); validity and the smoothed
// cent curve are then found again over the run. The checked copy of saved
// table values serves the undo and redo of such a change.
//
// Threads: any thread (the tracker's work buffers belong to the calling thread).
#pragma once

class KTData;
class KTList;
class KTObject;

// The tables hold lastFrame + 1 values. The tracker reads the signal, or
// without one the sound file of the source wave. Answers the re-detected
// frame range [firstFrame, endFrame), both 0 when notes is nil or empty
// (nothing changes).
void QVDetection_redetectPitchForNotes(KTList* notes, const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate, float* periods,
    float* cents, float* tonality, const int* nonSilent, int lastFrame, KTList* percussiveSeparations, float referenceAttackPeakValue,
    double duration, bool useCombFilter, bool useSuboctave, bool setPitchDirectly, int* firstFrame, int* endFrame);

// Copies count floats of each data into its table from index on. Nothing is
// copied, and false returned, when the range does not lie inside the tables
// (tableLength values each) or a data holds fewer than count floats.
bool QVDetection_setPitchDetectionValues(float* periods, float* cents, float* tonality, int tableLength, KTData* periodData,
    KTData* centData, KTData* tonalityData, int index, int count);
