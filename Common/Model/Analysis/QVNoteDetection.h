// Note making: the separation candidates of an analysed recording become
// notes (QVMelodyNote) that cover the whole recording without gaps. The
// candidates are chosen by distance weighting according to the separation
// mode (pitched, percussive, polyphonic, none); in pitched mode neighbours
// whose pitch does not really change (or that lie in one vibrato) are merged
// and atonal notes join the note before them; in every mode notes are split
// at long silences, and short notes before silence and neighbouring silences
// are merged. Each note's pitch centre and pitch quality come from the
// tables, and every note's time curve starts on the diagonal.
//
//     QVDetectionTables tables = ...;
//     KTList* notes = QVDetection_separateAndEvaluateNotes(tables, timeTrack);
//
// Threads: main thread only (notes are model objects).
#pragma once

#include "Common/Model/Analysis/QVDetectionTables.h"

class KTList;
class QVMelodyNote;
class QVTimeTrack;
class TZToneScale;

// Whether detected notes reach the ends of the sound file (the application's
// answer); without a function they do not.
using QVNotesExtendToFileLimitsFunction = bool (*)();
void QVDetection_setNotesExtendToFileLimitsFunction(QVNotesExtendToFileLimitsFunction function);

// A new autoreleased list of notes from the candidates (the separation mode
// and the separation peak limit of the parameters), before the file's ends
// are handled.
KTList* QVDetection_makeNotesFromSeparations(const QVDetectionTables& tables);

// The notes (from the candidates, or one note for the whole file in mode 3
// or with a separation peak limit below 1e-6), the ends of the file, the time
// curves and, while the time map is undetermined, its tempo (by the tempo
// definition mode of the parameters; in the automatic mode a loop chunk that
// tells its beats gives the tempo and signature), and the notes' original
// score positions on an eighth grid. A new autoreleased list.
KTList* QVDetection_separateAndEvaluateNotes(const QVDetectionTables& tables, QVTimeTrack* timeTrack);

// The note's averages over its frames: the pitch centre is the mean of the
// tonal frames' cents weighted by tonality x energy (unchanged without a
// tonal frame), the pitch quality the mean of the non-negative tonality, and
// the maximum energy the envelope's peak with its time. Tables without an
// envelope use the level as the energy.
void QVDetection_findNoteAverages(QVMelodyNote* note, const QVDetectionTables& tables);

// The best pitch position (the middle of the longest run of tonal frames
// within 50 cents of the pitch centre; the anchor without one) and, unless
// assigned by hand, the scale note closest to the pitch centre (the default
// scale without one).
void QVDetection_findFinalPitchPosition(QVMelodyNote* note, const QVDetectionTables& tables, TZToneScale* scale);

// The onset: the first frame from the start where the energy reaches half of
// the note's maximum energy, no later than 0.1 s after the start (the start
// itself without energy). The time curve starts there.
void QVDetection_findTimeAnchorInSourceWave(QVMelodyNote* note, const QVDetectionTables& tables);

// The note glides into the next one when both are tonal and their pitch
// centres differ by more than 50 cents; with recompute both notes' averages
// are found again first.
void QVDetection_decideIfWantsPitchTransition(QVMelodyNote* note, QVMelodyNote* next, bool recompute, const QVDetectionTables& tables);

// Every note's time curve from its anchor to the next note's anchor (its own
// end for the last note), on the diagonal, with the handle room given.
void QVDetection_setupNoteBezierSegments(KTList* notes, float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit);

// Candidates of the list with from <= peak time <= to (copies when asked): a
// new autoreleased list.
KTList* QVDetection_getSeparationsForTimeRange(KTList* separations, double from, double to, bool copies);
