// Score positions of detected notes: every note gets a position in quanta
// (3072 per quarter note) on a time map. The quantize mode gives each
// sounding note the slot of a grid nearest its onset, trying ever finer grids
// (halving, or thirds for triplets) for the notes whose slot another note
// took; silent notes are then placed between their neighbours in proportion
// to their start. The positions set are the notes' original ones when
// original is set, their current ones otherwise; times are the notes' source
// times for original positions and their melody times otherwise, and
// neighbours are those of the notes list.
//
// Threads: main thread only (notes and time maps are model objects).
#pragma once

class KTList;
class QVBarTimeDefinition;
class QVTimeTrack;

// 2 x quanta / 3 when grid is not 0, quanta < grid, grid is not a multiple of
// 3 and quanta is; else quanta.
int reduceToTripletsQuantaIfDemanded(int quanta, int grid);
// The next finer grid below quanta: grid when it is two thirds or a third of
// quanta, else half of it (grid not 0); with grid 0 the section's sub-grid
// (quanta itself without a section).
int getSubquantaForQuanta(int quanta, int grid, QVBarTimeDefinition* definition);

// Positions the notes of subset (kept in the order of notes) on the grid
// (3072 for grid < 0; nothing for 0); subGrid 0 asks for no triplet offsets.
void QVDetection_findScoreNotePositionsInQuantizeMode(KTList* notes, KTList* subset, QVTimeTrack* track, int grid, int subGrid,
    bool original, bool flag);

// Positions the notes of subset (a run of notes) on grids chosen per note:
// the section's beat (or the note's own grid), made finer while the note is
// shorter than the grid or the grid of the note before is finer; a position
// that reaches the preceding note's sends the walk back there with a finer
// grid. Notes after the subset are placed again until one lies far enough
// after. grid r (3072 for r < 0) bounds the grids when not 0.
void QVDetection_findScoreNotePositionsInVariableMode(KTList* notes, KTList* subset, QVTimeTrack* track, int grid, bool original,
    bool flag);

// grid != 0: quantize mode on that grid (3072 for grid < 0); grid 0: variable mode.
void QVDetection_findScoreNotePositions(KTList* notes, KTList* subset, QVTimeTrack* track, int grid, bool original, bool flag);

// Places the silent and noise notes of subset between their sounding
// neighbours, on multiples of 3 quanta.
void QVDetection_setSilentNoteQuanta(KTList* notes, KTList* subset, QVTimeTrack* track, bool original, bool flag);

// Original positions of all notes on a grid of an eighth (1536).
void QVDetection_findOriginalScoreNotePositions(KTList* notes, QVTimeTrack* track);

// The current positions of notes of a melody (in the melody's order) on a
// grid (1536 for 0 or less): each note the grid position nearest its
// unquantised anchor in the melody. A sounding note whose position would not
// lie after the sounding note before it looks on finer grids, halved down to
// single quanta, and takes the quantum after that note's when none helps; on
// each finer grid that note, when it is listed too, comes back towards its
// own anchor if a coarse grid had taken it past this one's. Quantised, the
// notes keep their order and no two sounding notes start together. Undoable.
void QVDetection_findCurrentScoreNotePositionsInOrder(KTList* notes, QVTimeTrack* track, int grid);

// Finds the current positions of a melody's notes (in its order) when every
// sounding one sits at 0, as in melodies read from files written before the
// positions were found: found positions of sounding notes differ.
void QVDetection_findMissingScoreNotePositions(KTList* notes, QVTimeTrack* track);
