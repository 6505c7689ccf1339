// The key of a phrase and its tuning offset, from its detected notes
// (QVMelodyNote). Notes that are silence or noise add no weight; every other
// note weighs its quality times the square root of its duration.
//
//     TZToneScale* key = QVDetection_findKey(notes, nullptr);   // e.g. key base 9, minor
//
// Threads: main thread only (notes and scales are model objects).
#pragma once

class KTList;
class TZToneScale;

// How far the notes lie from the equal-tempered grid as a whole, in cents
// (-49 .. 50); 0 for no weighted note.
float QVDetection_findKeyPitchDeviation(KTList* notes);

// A new autoreleased 12-note scale with the settings of scale (the default
// scale when none), its used notes reset, the key found from the notes'
// pitch classes (ties go to the key nearer C on the circle of fifths, 0 when
// no key's tonic was heard) and minor when the relative minor's triad
// outweighs the major one.
TZToneScale* QVDetection_findKey(KTList* notes, TZToneScale* scale);

// The key and, with keepOffset, the tuning offset of the notes, re-assigning
// every note to the new scale (snapRange in cents); a new autoreleased scale.
TZToneScale* QVDetection_findPitchOffsetAndKeyAndNoteAssign(KTList* notes, TZToneScale* scale, bool keepOffset, float snapRange);
