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

// A new autoreleased list of notes from the candidates (the separation mode
// and the separation peak limit of the parameters), before the file's ends
// are handled.
KTList* QVDetection_makeNotesFromSeparations(const QVDetectionTables& tables);

// The notes (from the candidates, or one note for the whole file in mode 3
// or with a separation peak limit below 1e-6), the ends of the file, the time
// curves and, while the time map is undetermined, its tempo (by the tempo
// definition mode of the parameters), and the notes' original score
// positions on an eighth grid. A new autoreleased list.
KTList* QVDetection_separateAndEvaluateNotes(const QVDetectionTables& tables, QVTimeTrack* timeTrack);

// The note's pitch centre (the median of the pitched frames' cents over the
// note without its first and last tenth, the whole note when that leaves no
// pitched frame; unchanged without one) and its pitch quality (the mean
// tonality over its non-silent frames, 0 to 1).
void QVDetection_findNoteAverages(QVMelodyNote* note, const QVDetectionTables& tables);

// Every note's time curve from its anchor to the next note's anchor (its own
// end for the last note), on the diagonal, with the handle room given.
void QVDetection_setupNoteBezierSegments(KTList* notes, float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit);

// Candidates of the list with from <= peak time <= to (copies when asked): a
// new autoreleased list.
KTList* QVDetection_getSeparationsForTimeRange(KTList* separations, double from, double to, bool copies);
