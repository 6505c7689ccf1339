/*
 * Estimates the tuning and key of a phrase by letting its notes vote with weights. The deviation
 * comes from a circular histogram of cents, the key from scores over the twelve pitch classes. The
 * combined routine needs its order: notes go to the default scale first, the measured offset is
 * set before the key is sought, and each reassignment starts from the scale on which the previous
 * one ended.
 */
#include "Common/Model/Analysis/QVKeyDetection.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>

namespace {

int countOf(KTList* notes) { return notes ? notes->getCount() : 0; }
QVMelodyNote* noteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }

// A note four times as long weighs twice as much; a negative duration counts as 0.
double durationWeight(QVMelodyNote* note) { return std::sqrt(std::max(0.0, note->durationInSourceWave())); }

TZToneScale* newTwelveNoteScale()
{
    TZToneScale* scale = KTNewObject<TZToneScale>();
    scale->autorelease();
    scale->initForNoteCount(12);
    return scale;
}

void reassignAll(KTList* notes, TZToneScale* from, TZToneScale* to, bool keepsManual, float snap)
{
    for (int i = countOf(notes) - 1; i >= 0; --i)
        noteAt(notes, i)->updateNoteAssign(from, to, keepsManual, snap);
}

} // namespace

float QVDetection_findKeyPitchDeviation(KTList* notes)
{
    double window[100];
    double histogram[100] = {};
    for (int i = 0; i < 100; ++i) {
        const double s = std::sin(M_PI * i / 100);
        window[i] = s * s;
    }
    for (int n = 0; n < countOf(notes); ++n) {
        QVMelodyNote* note = noteAt(notes, n);
        if (note->isSilenceOrNoise())
            continue;
        const double w = note->pitchQuality() * durationWeight(note);
        const int c = int(note->originalPitchCenter());
        // The window peaks at k = 50, so the shift by 50 puts the peak on the note's own
        // deviation: 6930 gives base 80, and 80 + 50 wraps to 30. The double modulo keeps negative
        // pitches in range.
        const int base = ((c % 100) + 100) % 100 + 50;
        for (int k = 0; k < 100; ++k)
            histogram[(base + k) % 100] += w * window[k];
    }
    int best = 0;
    double bestValue = 0;
    for (int i = 0; i < 100; ++i)
        if (histogram[i] > bestValue) {
            bestValue = histogram[i];
            best = i;
        }
    // Deviations above 50 are nearer the next semitone: 80 becomes -20.
    return float(best > 50 ? best - 100 : best);
}

TZToneScale* QVDetection_findKey(KTList* notes, TZToneScale* scale)
{
    if (!scale)
        scale = TZToneScale::defaultScale();
    double keyScore[12] = {}, pitchClass[12] = {};
    for (int n = 0; n < countOf(notes); ++n) {
        QVMelodyNote* note = noteAt(notes, n);
        if (note->isSilenceOrNoise())
            continue;
        const int a = ((note->assignedScaleNote(0, scale) % 12) + 12) % 12;
        const double v = double(note->noteAssignQuality(scale)) * note->pitchQuality() * durationWeight(note);
        pitchClass[a] += v;
        // The seven major keys whose scale holds a, a fifth above first and then by fourths.
        for (int step : {7, 0, 5, 10, 3, 8, 1})
            keyScore[(a + step) % 12] += v;
    }
    int key = 0;
    double bestScore = 0;
    bool found = false;
    for (int i = 0; i < 12; ++i) {
        // Visits the keys by fifths (0, 7, 2, 9 and so on); the strict comparison lets the first
        // one visited win a tie.
        const int k = (i * 7) % 12;
        if (pitchClass[k] > 0 && (!found || keyScore[k] > bestScore)) {
            key = k;
            bestScore = keyScore[k];
            found = true;
        }
    }
    TZToneScale* result = newTwelveNoteScale();
    result->setScaleTo(scale);
    result->resetScaleUsedNotes();
    result->setKeyBaseNote(key);
    auto p = [&](int offset) { return pitchClass[(key + offset) % 12]; };
    // For key 0 this weighs classes 2, 4 and 9 against 0, 5 and 7, the fourth, fifth and first
    // degrees of the relative minor against the first, fourth and fifth of the major. A tie stays
    // major.
    if (p(2) + p(4) + p(9) > p(0) + p(5) + p(7))
        result->setToParallelMinor();
    return result;
}

TZToneScale* QVDetection_findPitchOffsetAndKeyAndNoteAssign(KTList* notes, TZToneScale* scale, bool keepOffset, float snapRange)
{
    TZToneScale* defaultScale = TZToneScale::defaultScale();
    TZToneScale* result = newTwelveNoteScale();
    reassignAll(notes, scale, defaultScale, false, 0);
    result->setTuningOffset(QVDetection_findKeyPitchDeviation(notes));
    TZToneScale* key = QVDetection_findKey(notes, result);
    result->setScaleTo(key);
    reassignAll(notes, defaultScale, key, false, snapRange);
    result->setScaleTo(key);
    if (keepOffset)
        return result;
    // Here the offset served only to find the key, so it is cleared and the notes move on from key
    // to the result, this time with keepsManual set.
    result->setTuningOffset(0);
    reassignAll(notes, key, result, true, 0);
    return result;
}
