// QVMelody: the note edits. Each one converts and checks its arguments, then
// changes the notes through their undoable primitives and ends with one
// table invalidation of its kind for the notes it changed.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVNotesPasteboardHost.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The list is handed to the autorelease pool, so callers do not release it, and must retain it if
// they want to keep it beyond the pool.
KTList* newAutoreleasedList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }
QVMelodyNote* noteIn(KTList* list, int i) { return static_cast<QVMelodyNote*>(list->getObjectAtIndex(i)); }

// Random edits are repeatable: the same session makes the same offsets.
std::minstd_rand& randomSource()
{
    // One generator serves all random edits here, so an offset depends on how many were drawn
    // before it. The static keeps its state between calls.
    static std::minstd_rand source(20260101);
    return source;
}

// The distribution requires low <= high, so the callers that pass -x and x rely on x being zero or
// more.
double randomBetween(double low, double high) { return std::uniform_real_distribution<double>(low, high)(randomSource()); }

// Half a cent of tolerance absorbs float rounding: with a used step at 6000, a pitch of 6000.4 is
// on it and 6001 is not.
bool isOnUsedStep(TZToneScale* scale, float cents) { return std::fabs(cents - scale->centForNote(scale->closestUsedNoteForCent(cents))) <= 0.5f; }

// Places a lone note's curve on [start, end] of melody time, moving first
// the side that makes room.
void placeNote(QVMelodyNote* note, double start, double end)
{
    // A note on [1, 2] that goes to [3, 4] gets its end first, because a start at 3 would lie
    // behind the old end at 2. Going to [0, 0.5] the start moves first, because an end at 0.5
    // would lie before the old start.
    if (start >= note->anchorEndInMelody()) {
        note->moveNoteEndTo(end);
        note->moveNoteTo(start);
    } else {
        note->moveNoteTo(start);
        note->moveNoteEndTo(end);
    }
}

} // namespace

//==============================================================================
// Pitch

float QVMelody::snappedPitch(QVMelodyNote* note, float unsnapped, int snapMode, bool relative, TZToneScale* scale)
{
    // Mode 1 snaps to the nearest step of the scale, 2 and 4 to the nearest step in use, 3 to the
    // 100 cent grid, and other values leave the pitch alone. In mode 3 a pitch of 6149 becomes
    // 6100 and 6151 becomes 6200.
    TZToneScale* s = scaleOrDefault(scale);
    switch (snapMode) {
    case 1:
        return s->centForNote(s->closestNoteForCent(unsnapped));
    case 2:
    case 4:
        // A note that was off the scale keeps moving in semitones.
        if (relative && !isOnUsedStep(s, note->pitchCenter()))
            return std::round(unsnapped / 100) * 100;
        return s->centForNote(s->closestUsedNoteForCent(unsnapped));
    case 3:
        return std::round(unsnapped / 100) * 100;
    default:
        return unsnapped;
    }
}

// A pitch is treated as original + offset + correction. Take an original of 6000 dragged twice by
// 30 cents in mode 3. The first drag gives offset 30 and correction -30, so the note stays at
// 6000. The second gives offset 60 and correction 40, and it jumps to 6100. Small drags therefore
// add up instead of being swallowed by the snapping.
bool QVMelody::applyPitchOffset(QVMelodyNote* note, float cents, int snapMode, bool relative, TZToneScale* scale, float formantFollow)
{
    float before = note->pitchCenter();
    float original = note->originalPitchCenter();
    float offset, correction;
    if (snapMode == 0) {
        // Without snapping an existing correction is kept and the offset takes the whole movement.
        // The clamp applies to the resulting pitch, not to the offset.
        correction = note->pitchCorrection();
        offset = std::clamp(before + cents, 0.0f, QVMelodyNote::kMaximumPitch) - original - correction;
    } else {
        // The unsnapped position accumulates in the offset; the correction
        // holds the way to the step it snaps to.
        float unsnapped = std::clamp(original + note->pitchOffset() + cents, 0.0f, QVMelodyNote::kMaximumPitch);
        // The step nearest to a pitch inside the range can itself lie outside it, so the snapped
        // value is clamped once more.
        float snapped = std::clamp(snappedPitch(note, unsnapped, snapMode, relative, scale), 0.0f, QVMelodyNote::kMaximumPitch);
        offset = unsnapped - original;
        correction = snapped - unsnapped;
    }
    // Values are written only when they differ, so a note that stays as it is gets no undoable
    // change.
    if (offset != note->pitchOffset())
        note->_setPitchOffset(offset);
    if (correction != note->pitchCorrection())
        note->_setPitchCorrection(correction);
    // Measured from the note again after the edit, so the formant follows the distance really
    // moved, after snapping and clamping, and not the cents asked for.
    float moved = note->pitchCenter() - before;
    if (formantFollow > 0.001f && moved != 0)
        note->_setFormant(float(note->formant() * ratioForCent(moved * formantFollow)));
    // True means that the pitch moved by more than half a cent. Offset and correction may have
    // changed even when this is false, as in the first drag of the example above.
    return std::fabs(moved) > 0.5f;
}

// Places a note at an absolute pitch and drops any snapping correction, so the offset alone holds
// the way. With an original of 6010 and a target of 6100 the offset becomes 90. Like
// applyPitchOffset() it returns true only for a movement of more than half a cent.
bool QVMelody::setNotePitch(QVMelodyNote* note, float cents, float formantFollow)
{
    float before = note->pitchCenter();
    float target = std::clamp(cents, 0.0f, QVMelodyNote::kMaximumPitch);
    if (note->pitchCorrection() != 0)
        note->_setPitchCorrection(0);
    if (target - note->originalPitchCenter() != note->pitchOffset())
        note->_setPitchOffset(target - note->originalPitchCenter());
    // A follow of 1 shifts the formant by the same interval as the pitch, 0.5 by half of it, and 0
    // leaves it alone: an octave up at 0.5 raises the formant by 600 cents, a factor of about
    // 1.41.
    float moved = note->pitchCenter() - before;
    if (formantFollow > 0.001f && moved != 0)
        note->_setFormant(float(note->formant() * ratioForCent(moved * formantFollow)));
    return std::fabs(moved) > 0.5f;
}

bool QVMelody::addPitchOffsetToNotes(KTList* notes, float cents, int snapMode, bool relative, TZToneScale* scale, float formantFollow)
{
    KTList* list = notesOfMelody(notes);
    KTList* changed = newAutoreleasedList();
    // A snapped step that stays on its step still moves the way to it from
    // the offset to the correction, which the notes' pictures read: they are
    // drawn anew, though nothing sounds different.
    KTList* redrawn = newAutoreleasedList();
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        // Read before the edit, because a false from applyPitchOffset() does not tell an untouched
        // note from one whose offset and correction traded amounts.
        const float offset = note->pitchOffset(), correction = note->pitchCorrection();
        if (applyPitchOffset(note, cents, snapMode, relative, scale, formantFollow))
            changed->addObject(note);
        else if (note->pitchOffset() != offset || note->pitchCorrection() != correction)
            redrawn->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
    if (redrawn->getCount() > 0)
        invalidateAndUpdateParameterTables(redrawn, pitchEditKind, kUpdateDisplay);
    // Notes that were only drawn anew do not count as a change for the caller.
    return changed->getCount() > 0;
}

bool QVMelody::addPitchOffsetToSelectedNotes(float cents, int snapMode, bool considerOriginalScaleNotes, TZToneScale* scale, float formantFollowRatio)
{
    // considerOriginalScaleNotes arrives as the relative flag, which lets a note that is off the
    // used steps move in semitones instead of being pulled onto them.
    return addPitchOffsetToNotes(getSelectedNotes(), cents, snapMode, considerOriginalScaleNotes, scale, formantFollowRatio);
}

bool QVMelody::moveSelectedNotesToNextPitchPosition(int direction, int snapMode, bool, TZToneScale* scale, float formantFollowRatio)
{
    KTList* selected = getSelectedNotes();
    TZToneScale* s = scaleOrDefault(scale);
    KTList* changed = newAutoreleasedList();
    // Only the sign of the direction counts, and zero goes up.
    int step = direction < 0 ? -1 : 1;
    for (int i = 0; i < selected->getCount(); ++i) {
        QVMelodyNote* note = noteIn(selected, i);
        float pitch = note->pitchCenter();
        float target;
        // The step is counted from the position nearest to the pitch, not from the pitch itself.
        // On the 100 cent grid, which serves the modes other than 2 and 4, a note at 6040 goes up
        // to 6100 and down to 5900, since it counts as standing at 6000.
        if (snapMode == 4 || snapMode == 2)
            target = s->centForNote(s->nextUsedNote(step, s->closestUsedNoteForCent(pitch)));
        else
            target = (std::round(pitch / 100) + step) * 100;
        if (setNotePitch(note, target, formantFollowRatio))
            changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
    return changed->getCount() > 0;
}

bool QVMelody::offsetNotesPitchByRandom(KTList* notes, float cents, int snapMode, TZToneScale* scale)
{
    KTList* list = notesOfMelody(notes);
    KTList* changed = newAutoreleasedList();
    // Each note draws an offset of its own. The relative flag is off, so in modes 2 and 4 a note
    // that was off the scale is pulled to a used step too, and formants do not follow.
    for (int i = 0; i < list->getCount(); ++i)
        if (applyPitchOffset(noteIn(list, i), float(randomBetween(-cents, cents)), snapMode, false, scale, 0))
            changed->addObject(noteIn(list, i));
    notesChanged(changed, pitchEditKind);
    return changed->getCount() > 0;
}

// Each note moves to f(pitch) of the notes' pitch range (snapped as asked).
template <class Mapping>
static bool reshapePitchRange(QVMelody* melody, KTList* list, Mapping mapping)
{
    if (list->getCount() == 0)
        return false;
    // The limits start out crossed. A list with silence and noise only leaves them so, and the
    // test below ends the edit. A single pitched note gives high == low and goes on with a half
    // range of 0.
    float high = -1e9f, low = 1e9f;
    for (int i = 0; i < list->getCount(); ++i) {
        if (noteIn(list, i)->isSilenceOrNoise())
            continue;
        high = std::max(high, noteIn(list, i)->pitchCenter());
        low = std::min(low, noteIn(list, i)->pitchCenter());
    }
    if (high < low)
        return false;
    // A one-note list that is reused, because each note needs a delta of its own while
    // addPitchOffsetToNotes() takes one delta per call.
    KTList* movements = newAutoreleasedList();
    bool changed = false;
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        if (note->isSilenceOrNoise())
            continue;
        // The range was measured before the first note moved, so each note is mapped about the
        // same centre.
        float delta = mapping(note->pitchCenter(), (high + low) / 2, (high - low) / 2) - note->pitchCenter();
        movements->addObject(note);
        // The call stands to the left of the || on purpose: the other way round, the first changed
        // note would keep the rest from being moved.
        changed = melody->addPitchOffsetToNotes(movements, delta, 0, false, nullptr, 0) || changed;
        movements->removeAllObjects();
    }
    return changed;
}

bool QVMelody::stretchNotesPitchRangeByCent(KTList* notes, float cents, int snapMode, TZToneScale* scale)
{
    // The outermost notes move by the full cents and those between in proportion. With notes at
    // 6000, 6300 and 6400 and cents of 50, the centre is 6200 and the half range 200, so they go
    // to 5950, 6325 and 6450. Negative cents narrow the range. When all notes share one pitch,
    // half is 0 and they stay, which also avoids dividing by zero.
    bool changed = reshapePitchRange(this, notesOfMelody(notes), [cents](float pitch, float centre, float half) {
        return half > 0 ? pitch + cents * (pitch - centre) / half : pitch;
    });
    // Snapping comes last, as it works on the reshaped pitches. Mode 3 uses the step each note is
    // assigned to, the other modes the nearest step in use.
    if (snapMode != 0)
        changed = snapNotesToAssignedPositions(notes, snapMode == 3 ? 1 : 2, scale, 0) || changed;
    return changed;
}

bool QVMelody::zeroNotesPitchRange(KTList* notes, int snapMode, TZToneScale* scale)
{
    // The centre is the middle between the highest and the lowest note, not the average: 6000,
    // 6100 and 6400 meet at 6200.
    bool changed = reshapePitchRange(this, notesOfMelody(notes), [](float, float centre, float) { return centre; });
    if (snapMode != 0)
        changed = snapNotesToAssignedPositions(notes, snapMode == 3 ? 1 : 2, scale, 0) || changed;
    return changed;
}

bool QVMelody::invertNotesPitchRange(KTList* notes, int snapMode, TZToneScale* scale)
{
    // Mirrors the pitches about the middle of their range, so the range itself stays the same:
    // 6000, 6100 and 6400 become 6400, 6300 and 6000.
    bool changed = reshapePitchRange(this, notesOfMelody(notes), [](float pitch, float centre, float) { return 2 * centre - pitch; });
    if (snapMode != 0)
        changed = snapNotesToAssignedPositions(notes, snapMode == 3 ? 1 : 2, scale, 0) || changed;
    return changed;
}

bool QVMelody::moveNotesToNoteNumber(KTList* notes, int noteNumber)
{
    KTList* list = notesOfMelody(notes);
    // The number is read on the scale that scaleOrDefault() gives for null, and all notes in the
    // list get the same pitch.
    float target = scaleOrDefault(nullptr)->centForNote(noteNumber);
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < list->getCount(); ++i)
        if (setNotePitch(noteIn(list, i), target, 0))
            changed->addObject(noteIn(list, i));
    notesChanged(changed, pitchEditKind);
    return changed->getCount() > 0;
}

void QVMelody::correctNotePitches(KTList* notes, float centre, float drift)
{
    KTList* list = notesOfMelody(notes);
    TZToneScale* s = scaleOrDefault(nullptr);
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        float assigned = s->centForNote(s->closestNoteForCent(note->pitchCenter()));
        // centre is the share of the deviation that is taken away. A note at 6040 assigned to 6000
        // goes to 6010 with a centre of 0.75, to 6000 with 1, and stays with 0.
        setNotePitch(note, assigned + (note->pitchCenter() - assigned) * (1 - centre), 0);
        if (note->noteCurveWideAlignRate() != drift)
            note->_setNoteCurveWideAlignRate(drift);
    }
    // The whole list is reported, because the drift can change on a note whose pitch stayed where
    // it was.
    notesChanged(list, pitchAlignKind);
}

// amount is the share of the edit that is kept: 0 gives the original pitch and 1 changes nothing.
// An offset of 80 and a correction of 20 become 20 and 5 with an amount of 0.25.
void QVMelody::restoreOriginalPitch(KTList* notes, float amount)
{
    KTList* list = notesOfMelody(notes);
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        // Notes already at their original pitch are skipped, so they get neither an undoable
        // change nor an invalidation.
        if (note->pitchOffset() == 0 && note->pitchCorrection() == 0)
            continue;
        note->_setPitchOffset(note->pitchOffset() * amount);
        note->_setPitchCorrection(note->pitchCorrection() * amount);
        changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
}

void QVMelody::restoreAllPitchRelatedChanges(float amount)
{
    // The pitch part reports itself inside restoreOriginalPitch(). The rates and the transition
    // follow and are reported once at the end for the whole selection.
    KTList* list = getSelectedNotes();
    restoreOriginalPitch(list, amount);
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        // Each value goes back towards what the analysis gave, keeping amount of the distance:
        // analysed 0.2 and now 1.0 gives 0.6 with an amount of 0.5.
        note->_setNoteCurveAlignRate(note->_analysedAlignRate + (note->noteCurveAlignRate() - note->_analysedAlignRate) * amount);
        note->_setNoteCurveWideAlignRate(note->_analysedWideAlignRate + (note->noteCurveWideAlignRate() - note->_analysedWideAlignRate) * amount);
        note->_setPitchTransition(note->_analysedPitchTransition + (note->pitchTransition() - note->_analysedPitchTransition) * amount);
    }
    notesChanged(list, globalChangeKind);
}

// The snapped pitch becomes the plain offset at the end of a snapped gesture;
// the note sounds as before.
void QVMelody::resetNotesPitchCorrection()
{
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        if (note->pitchCorrection() == 0)
            continue;
        // An offset of 60 with a correction of 40 becomes an offset of 100. The next snapped drag
        // then accumulates from the pitch that is heard, not from the old unsnapped position. This
        // walks the whole melody, not only the selection.
        note->_setPitchOffset(note->pitchOffset() + note->pitchCorrection());
        note->_setPitchCorrection(0);
        changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
}

void QVMelody::addPitchPitchDetectCorrectionToSelectedNotes(float cents)
{
    // Adds to the correction each note already has, so differences between the notes remain;
    // setPitchPitchDetectCorrectionForSelectedNotes() gives them all one value.
    KTList* list = getSelectedNotes();
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->_setPitchDetectCorrection(noteIn(list, i)->pitchDetectCorrection() + cents);
    notesChanged(list, pitchEditKind);
}

void QVMelody::setPitchPitchDetectCorrectionForSelectedNotes(float cents)
{
    KTList* list = getSelectedNotes();
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->_setPitchDetectCorrection(cents);
    notesChanged(list, pitchEditKind);
}

void QVMelody::correctOriginalPitchCenterBy(float cents)
{
    // Moves the reference that the offset is measured from and leaves offset and correction alone.
    // It has a change kind of its own, since this is no ordinary pitch edit.
    KTList* list = getSelectedNotes();
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->_setOriginalPitchCenter(std::clamp(noteIn(list, i)->originalPitchCenter() + cents, 0.0f, QVMelodyNote::kMaximumPitch));
    notesChanged(list, originalPitchCenterKind);
}

void QVMelody::setNotesOriginalDisplayPitchCenter(KTList* notes, float cents)
{
    KTList* list = notesOfMelody(notes);
    // The same absolute value goes to each note of the list, held within the range of valid
    // pitches.
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->_setOriginalPitchCenter(std::clamp(cents, 0.0f, QVMelodyNote::kMaximumPitch));
    notesChanged(list, originalPitchCenterKind);
}

// One edit of one note value over the selected notes, reported with its kind.
template <class Edit>
static void editSelected(QVMelody* melody, KTList* list, Edit edit)
{
    // Works on whatever list it is given and reports nothing. Each caller must follow with
    // notesChanged() and the kind that fits the value it edited, or the tables keep the old value.
    for (int i = 0; i < list->getCount(); ++i)
        edit(noteIn(list, i));
}

void QVMelody::resetNotesNoteAlign()
{
    KTList* list = getSelectedNotes();
    // Goes back to the rate found by the analysis, which can differ from note to note, and not to
    // a fixed default.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setNoteCurveAlignRate(n->_analysedAlignRate); });
    notesChanged(list, pitchAlignKind);
}

void QVMelody::resetNotesNoteWideAlign()
{
    KTList* list = getSelectedNotes();
    // The analysed value is kept in the note beside the edited one, which is what makes this
    // possible after any number of edits.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setNoteCurveWideAlignRate(n->_analysedWideAlignRate); });
    notesChanged(list, pitchAlignKind);
}

void QVMelody::resetNotePitchTransition()
{
    KTList* list = getSelectedNotes();
    // Restores the amount only. Whether the note wants a transition at all is a separate flag, set
    // by setNotesWantTransition().
    editSelected(this, list, [](QVMelodyNote* n) { n->_setPitchTransition(n->_analysedPitchTransition); });
    notesChanged(list, pitchTransitionKind);
}

void QVMelody::setNoteCurveAlignRate(float rate)
{
    KTList* list = getSelectedNotes();
    // The rate is a share, so values outside 0 to 1 are pulled to the nearer limit.
    editSelected(this, list, [rate](QVMelodyNote* n) { n->_setNoteCurveAlignRate(std::clamp(rate, 0.0f, 1.0f)); });
    notesChanged(list, pitchAlignKind);
}

void QVMelody::offsetNoteCurveAlignRateBy(float delta)
{
    KTList* list = getSelectedNotes();
    // The limit applies to the sum: 0.9 and a delta of 0.3 end at 1. Notes that reach a limit lose
    // their distance to the others, and the opposite delta does not bring it back.
    editSelected(this, list, [delta](QVMelodyNote* n) { n->_setNoteCurveAlignRate(std::clamp(n->noteCurveAlignRate() + delta, 0.0f, 1.0f)); });
    notesChanged(list, pitchAlignKind);
}

void QVMelody::setNoteCurveWideAlignRate(float rate)
{
    KTList* list = getSelectedNotes();
    editSelected(this, list, [rate](QVMelodyNote* n) { n->_setNoteCurveWideAlignRate(std::clamp(rate, 0.0f, 1.0f)); });
    notesChanged(list, pitchAlignKind);
}

// The drift is dragged the other way round: a positive delta keeps less.
void QVMelody::offsetNoteCurveWideAlignRateBy(float delta)
{
    KTList* list = getSelectedNotes();
    // Subtracts: a rate of 0.5 with a delta of 0.2 becomes 0.3.
    editSelected(this, list, [delta](QVMelodyNote* n) { n->_setNoteCurveWideAlignRate(std::clamp(n->noteCurveWideAlignRate() - delta, 0.0f, 1.0f)); });
    notesChanged(list, pitchAlignKind);
}

void QVMelody::setNotesWantTransition(bool flag)
{
    KTList* list = getSelectedNotes();
    // Only the flag changes. The transition amount stays in the note, so switching the flag back
    // on finds it again.
    editSelected(this, list, [flag](QVMelodyNote* n) { n->_setWantsPitchTransition(flag); });
    // Reported as a change of structure, unlike the edits of the transition amount, which use
    // pitchTransitionKind.
    notesChanged(list, noteStructureKind);
}

void QVMelody::offsetNotePitchTransitionBy(float amount)
{
    KTList* list = getSelectedNotes();
    // The amount has a floor of 0 but no upper limit here.
    editSelected(this, list, [amount](QVMelodyNote* n) { n->_setPitchTransition(std::max(0.0f, n->pitchTransition() + amount)); });
    notesChanged(list, pitchTransitionKind);
}

void QVMelody::offsetNoteAssignBy(int steps)
{
    KTList* list = getSelectedNotes();
    // The assigned step moves while the pitch stays. The manual mark lets
    // resetAllManualNoteAssignments() find these notes later.
    editSelected(this, list, [steps](QVMelodyNote* n) {
        n->_setAssignedScaleNote(n->assignedScaleNote() + steps);
        n->_setAssignedManually(true);
    });
    notesChanged(list, pitchEditKind);
    // Comes after the note report, because the assignment itself is a second thing that changed
    // and the segments may be playing it.
    notesAssignmentsChanged();
}

void QVMelody::setPlayNoteAssignMode(bool flag)
{
    // The flag is kept in the melody as well as handed to the segments, since
    // notesAssignmentsChanged() needs it to decide whether to hand it on again.
    _playNoteAssignMode = flag;
    KTList* segments = getWaveSegments();
    for (int i = 0; segments && i < segments->getCount(); ++i)
        static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->setPlayNoteAssignMode(flag);
}

void QVMelody::notesAssignmentsChanged()
{
    invalidate(2);
    // While the mode is on, it is set on the segments again after each change of assignments;
    // while it is off, the segments are left alone.
    if (_playNoteAssignMode)
        setPlayNoteAssignMode(true);
}

void QVMelody::resetAllManualNoteAssignments()
{
    KTList* changed = newAutoreleasedList();
    // Notes that were assigned automatically are not touched, so a good automatic assignment is
    // not worked out anew.
    for (int i = 0; i < _notes->getCount(); ++i)
        if (noteAt(i)->noteAssignedManually()) {
            noteAt(i)->updateNoteAssign(nullptr, scaleOrDefault(nullptr), false, 20);
            changed->addObject(noteAt(i));
        }
    notesChanged(changed, pitchEditKind);
    notesAssignmentsChanged();
}

bool QVMelody::snapNotesToAssignedPositions(KTList* notes, int kind, TZToneScale* scale, float)
{
    KTList* list = notesOfMelody(notes);
    TZToneScale* s = scaleOrDefault(scale);
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        if (note->isSilenceOrNoise())
            continue;
        // Kind 2 takes the step in use nearest to the present pitch. Any other kind takes the
        // note's own assigned step, which can be one chosen by hand with offsetNoteAssignBy() and
        // lie far from the pitch.
        float target = kind == 2 ? s->centForNote(s->closestUsedNoteForCent(note->pitchCenter()))
                                 : s->centForNote(note->assignedScaleNote(-1, s));
        if (setNotePitch(note, target, 0))
            changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
    // False also when the notes stood on their targets already.
    return changed->getCount() > 0;
}

bool QVMelody::setNotesToToneScale(KTList* notes, int snapMode, bool restoreOriginal, int transposeSteps, bool considerOriginalScaleNotes,
    TZToneScale* newScale, TZToneScale* previousScale, int mappingMode, float formantFollowRatio)
{
    KTList* list = notesOfMelody(notes);
    // An empty list, a missing new scale or a melody whose notes carry no tonal meaning leaves
    // everything as it is.
    if (list->getCount() == 0 || !newScale || !_notesHaveTonalMeaning)
        return false;
    // The floor of 1 keeps the transposition below from dividing by zero.
    int steps = std::max(1, newScale->notesPerOctave());
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        if (note->isSilenceOrNoise())
            continue;
        float before = note->pitchCenter();
        // The starting point is either the pitch before all edits or the present one. Transposing
        // and mapping are then applied on top.
        float pitch = restoreOriginal ? note->originalPitchCenter() : before;
        // Transposes in equal parts of an octave of the new scale: two steps are 200 cents with 12
        // notes per octave and about 126 with 19. In modes other than 2 and 4 this is the whole
        // change.
        pitch += transposeSteps * 1200.0f / steps;
        if (snapMode == 4 || snapMode == 2) {
            TZToneScale* from = previousScale ? previousScale : TZToneScale::defaultScale();
            // The note is split into its nearest step on the old scale and the rest, so that the
            // step can be mapped while the deviation is kept apart.
            int k = from->closestNoteForCent(pitch);
            float residue = pitch - from->centForNote(k);
            int shift = 0;
            // Without a mapping the shift stays 0, and the step keeps its number on the new scale.
            if (KTStorage* mapping = from->getNoteMappingToScale(newScale, 0, mappingMode)) {
                // The remainder is taken twice because % keeps the sign in C++: for k = -1 and 12
                // entries the first gives -1, and adding 12 gives the valid index 11.
                int pitchClass = ((k % mapping->getCount()) + mapping->getCount()) % mapping->getCount();
                shift = *static_cast<int*>(mapping->getElementAtIndex(pitchClass));
            }
            float mapped = newScale->centForNote(k + shift);
            // A note that was outside the key before keeps its deviation on the mapped step if the
            // caller wants that. Step 61 with a shift of -1 and a residue of 15 lands 15 cents
            // above step 60. Other notes go exactly onto the nearest step in use.
            bool keepResidue = considerOriginalScaleNotes && !from->isKeyUsedNote(k);
            pitch = keepResidue ? mapped + residue : newScale->centForNote(newScale->closestUsedNoteForCent(mapped));
        }
        if (setNotePitch(note, pitch, formantFollowRatio))
            changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
    return changed->getCount() > 0;
}

// The value kept is a frequency, not cents. The relaxed store hands over this one number whole,
// but puts no other data in order for the reader.
void QVMelody::setRealtimePitchToNoteNumber(int note) { _realtimePitch.store(scaleOrDefault(nullptr)->freqForNote(note), std::memory_order_relaxed); }

void QVMelody::changeNotePitchAndFormants(float pitchFactor, float formantFactor, double start, double end)
{
    // A start and end that are both 0 stand for the whole melody, not for an empty range.
    KTList* list = start == 0 && end == 0 ? notesOfMelody(_notes) : getMelodyNotesTouchingTimeRange(start, end, false);
    // The factor is a frequency ratio, so 2 means 1200 cents. Zero and negative ratios have no
    // logarithm and leave the pitch unchanged.
    float cents = pitchFactor > 0 ? float(centForRatio(pitchFactor)) : 0;
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        // As in the unsnapped case of applyPitchOffset(), the correction stays and the offset
        // makes up the rest of the clamped pitch.
        if (cents != 0)
            note->_setPitchOffset(std::clamp(note->pitchCenter() + cents, 0.0f, QVMelodyNote::kMaximumPitch) - note->originalPitchCenter() - note->pitchCorrection());
        // A formant factor of 0 or less counts as not given, and 1 would change nothing, so
        // neither writes to the note.
        if (formantFactor > 0 && formantFactor != 1)
            note->_setFormant(note->formant() * formantFactor);
    }
    notesChanged(list, globalChangeKind);
}

//==============================================================================
// Formant, amplitude, mute

void QVMelody::offsetNotesFormantByCent(KTList* notes, float cents)
{
    KTList* list = notesOfMelody(notes);
    // Formants are stored as factors, so the cents are converted once and multiplied in: 1200
    // cents double the value.
    float factor = float(ratioForCent(cents));
    // The lower limit keeps the formant above 0, from where no later factor could bring it back.
    editSelected(this, list, [factor](QVMelodyNote* n) { n->_setFormant(std::clamp(n->formant() * factor, 0.01f, 100.0f)); });
    notesChanged(list, formantKind);
}

void QVMelody::resetNotesFormant()
{
    KTList* list = getSelectedNotes();
    // 1 is the neutral factor, so no analysed value is needed here, unlike the transition below.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setFormant(1); });
    notesChanged(list, formantKind);
}

void QVMelody::resetNoteFormantTransition()
{
    KTList* list = getSelectedNotes();
    // The transition has no common neutral value and goes back to what the analysis stored in each
    // note.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setFormantTransition(n->_analysedFormantTransition); });
    notesChanged(list, formantKind);
}

void QVMelody::offsetNoteFormantTransitionBy(float amount)
{
    KTList* list = getSelectedNotes();
    // Reported with the same kind as the formant itself; the amount may grow freely but does not
    // fall below 0.
    editSelected(this, list, [amount](QVMelodyNote* n) { n->_setFormantTransition(std::max(0.0f, n->formantTransition() + amount)); });
    notesChanged(list, formantKind);
}

void QVMelody::offsetNoteAmplitudeByFactor(float factor)
{
    KTList* list = getSelectedNotes();
    // A negative factor is treated as 0. An amplitude that has reached 0 stays there under any
    // later factor; resetNotesAmp() brings it back to 1.
    factor = std::max(0.0f, factor);
    editSelected(this, list, [factor](QVMelodyNote* n) { n->_setAmplitude(n->amplitude() * factor); });
    notesChanged(list, amplitudeKind);
}

void QVMelody::resetNotesAmp()
{
    KTList* list = getSelectedNotes();
    editSelected(this, list, [](QVMelodyNote* n) { n->_setAmplitude(1); });
    notesChanged(list, amplitudeKind);
}

void QVMelody::resetNoteAmpTransition()
{
    KTList* list = getSelectedNotes();
    // Goes back to the analysed transition, while the amplitude factor of the note stays as
    // edited.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setAmpTransition(n->_analysedAmpTransition); });
    notesChanged(list, amplitudeKind);
}

void QVMelody::offsetNoteAmpTransitionBy(float amount)
{
    KTList* list = getSelectedNotes();
    // The sum is floored at 0, so a large negative amount simply removes the transition.
    editSelected(this, list, [amount](QVMelodyNote* n) { n->_setAmpTransition(std::max(0.0f, n->ampTransition() + amount)); });
    notesChanged(list, amplitudeKind);
}

void QVMelody::muteSelectedNotes()
{
    KTList* list = getSelectedNotes();
    // Sets the state instead of flipping it, so notes that were muted already stay muted.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setMuted(true); });
    notesChanged(list, muteKind);
}

void QVMelody::resetNotesMute()
{
    KTList* list = getSelectedNotes();
    editSelected(this, list, [](QVMelodyNote* n) { n->_setMuted(false); });
    notesChanged(list, muteKind);
}

void QVMelody::toggleMuteStateforSelectedNotes()
{
    KTList* list = getSelectedNotes();
    // Each note flips its own state, so a mixed selection stays mixed: muted notes sound again
    // while the others fall silent.
    editSelected(this, list, [](QVMelodyNote* n) { n->_setMuted(!n->isMuted()); });
    notesChanged(list, muteKind);
}

//==============================================================================
// Time

int QVMelody::moveSelectedNotesBy(double seconds, bool assignQuanta, int quantaSize)
{
    KTList* list = getSelectedNotes();
    // Returns before anything is reported, so a drag that comes back to 0 causes no invalidation.
    if (list->getCount() == 0 || seconds == 0)
        return 0;
    int moved = 0;
    // Counts the notes that report a movement. The count is what the caller gets back.
    for (int i = 0; i < list->getCount(); ++i)
        moved += noteIn(list, i)->shiftInMelodyBy(seconds) ? 1 : 0;
    // Score positions are looked up from where the notes now stand, so this has to follow the
    // shifts. Without assignQuanta the notes keep their old score positions.
    if (assignQuanta)
        findCurrentScoreNotePositions(list, quantaSize);
    notesChanged(list, timeEditKind);
    return moved;
}

int QVMelody::moveSelectedNotesByQuanta(int quanta, int)
{
    KTList* list = getSelectedNotes();
    // Moving by quanta needs a time track to translate them, so without one nothing moves.
    if (list->getCount() == 0 || quanta == 0 || !getTimeTrack())
        return 0;
    int moved = 0;
    // Each note is asked to move by itself, and those that do are counted, as in
    // moveSelectedNotesBy().
    for (int i = 0; i < list->getCount(); ++i)
        moved += noteIn(list, i)->moveNoteByScoreQuanta(quanta) ? 1 : 0;
    notesChanged(list, timeEditKind);
    return moved;
}

void QVMelody::moveNotesByRandom(KTList* notes, double seconds)
{
    KTList* list = notesOfMelody(notes);
    // Each note draws its own shift. No new score positions are looked up here.
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->shiftInMelodyBy(randomBetween(-seconds, seconds));
    notesChanged(list, timeEditKind);
}

// Each run of adjacent notes is scaled about its other end, so that the
// notes inside keep their proportions.
bool QVMelody::stretchNotesBy(KTList* notes, bool fromStart, double seconds, int)
{
    KTList* list = notesOfMelody(notes);
    if (list->getCount() == 0 || seconds == 0)
        return false;
    bool changed = false;
    int i = 0;
    while (i < list->getCount()) {
        int j = i;
        // A run ends where the next listed note is not the direct neighbour in the melody: indexes
        // 2, 3 and 5 make the runs 2 to 3 and 5. This relies on the list being in melody order.
        while (j + 1 < list->getCount() && indexOf(noteIn(list, j + 1)) == indexOf(noteIn(list, j)) + 1)
            ++j;
        // The outer limits are taken before any note moves, and the mapping of the whole run rests
        // on them.
        double a = noteIn(list, i)->timeAnchorInMelody(), e = noteIn(list, j)->anchorEndInMelody();
        double a2 = fromStart ? a + seconds : a, e2 = fromStart ? e : e + seconds;
        // A run that would end up a millisecond long or shorter is left as it is, while the other
        // runs are still stretched.
        if (e2 - a2 > 1e-3) {
            // A linear map from the old span to the new one. Dragging the end of a run on [2, 6]
            // by 2 gives [2, 8], and a note at 4 goes to 5. The run must have a length above 0, as
            // it is the divisor.
            auto map = [&](double x) { return a2 + (x - a) * (e2 - a2) / (e - a); };
            // Growing runs are placed from the far end, shrinking ones from
            // the near end, so that no note has to pass through another.
            bool forward = fromStart ? seconds > 0 : seconds < 0;
            for (int k = 0; k <= j - i; ++k) {
                QVMelodyNote* note = noteIn(list, forward ? i + k : j - k);
                placeNote(note, map(note->timeAnchorInMelody()), map(note->anchorEndInMelody()));
            }
            changed = true;
        }
        i = j + 1;
    }
    // One report covers all runs. It is left out when each run was too short to change.
    if (changed)
        notesChanged(list, timeEditKind);
    return changed;
}

void QVMelody::stretchAllNotesQuantized(KTString* actionName)
{
    QVTimeTrack* track = getTimeTrack();
    if (!track || isEmpty() || !actionName)
        return;
    // The factor comes from the name of the action; a name that matches none of the four leaves
    // the melody untouched.
    double factor = 1;
    if (actionName->isEqualTo(KTSTR("QVStretchByTwoAction")))
        factor = 2;
    else if (actionName->isEqualTo(KTSTR("QVReduceByTwoAction")))
        factor = 0.5;
    else if (actionName->isEqualTo(KTSTR("QVStretchByThreeAction")))
        factor = 3;
    else if (actionName->isEqualTo(KTSTR("QVReduceByThreeAction")))
        factor = 1.0 / 3;
    else
        return;
    // The first note's score position is the fixed point. With an origin of 100, a note at 148
    // goes to 196 when stretched by two and to 124 when reduced by two.
    int origin = firstNote()->getCurrentScoreNotePositionQuanta();
    KTList* list = notesOfMelody(_notes);
    int count = list->getCount();
    for (int k = 0; k < count; ++k) {
        // Stretching moves notes later and starts with the last, reducing moves them earlier and
        // starts with the first, so each note moves into space that has been cleared.
        QVMelodyNote* note = noteIn(list, factor > 1 ? count - 1 - k : k);
        int quanta = origin + int(std::lround((note->getCurrentScoreNotePositionQuanta() - origin) * factor));
        // The length is scaled in seconds, while the start comes from the scaled score position
        // through the time track. Where the tempo changes, the two need not scale alike.
        double length = note->anchorDistDurationInMelody() * factor;
        double start = track->getTimeForQuanta(quanta);
        // The new position is stored as well, so a later quantising refers to the stretched score
        // and not to the old one.
        note->_setScoreQuanta(quanta);
        placeNote(note, start, start + length);
    }
    notesChanged(list, timeEditKind);
}

void QVMelody::moveBy(double seconds, int assignQuanta)
{
    if (isEmpty() || seconds == 0)
        return;
    KTList* list = notesOfMelody(_notes);
    int count = list->getCount();
    // Moving later starts with the last note and moving earlier with the first, so that no note
    // runs into a neighbour still waiting to move.
    for (int k = 0; k < count; ++k)
        noteIn(list, seconds > 0 ? count - 1 - k : k)->shiftInMelodyBy(seconds);
    // assignQuanta is both the switch and the grid: 0 keeps the score positions, another value is
    // passed on as the quanta to look them up with.
    if (assignQuanta)
        findCurrentScoreNotePositions(list, assignQuanta);
    notesChanged(list, notesMovedOrCutKind);
}

// 1 and -1 stand for a bar: -1 one bar later, 1 one bar earlier.
void QVMelody::moveByQuanta(int quanta)
{
    QVTimeTrack* track = getTimeTrack();
    if (!track || isEmpty() || quanta == 0)
        return;
    double anchor = firstNote()->timeAnchorInMelody();
    if (quanta == 1 || quanta == -1) {
        // The length of the bar is taken at the first note and applied to the whole melody, also
        // where later bars have another length.
        moveBy(-quanta * track->getBarDurationAtTime(anchor), 0);
        return;
    }
    // The distance is worked out once, at the first note, as a difference of two times on the
    // track. All notes then shift by the same seconds and keep their spacing, even across tempo
    // changes.
    int first = track->getQuantaForTime(anchor, 1);
    moveBy(track->getTimeForQuanta(first + quanta) - track->getTimeForQuanta(first), 0);
}

void QVMelody::offsetNoteTimeAnchorInSourceWaveBy(QVMelodyNote* note, double seconds)
{
    // A note of another melody is refused, since the report below goes to this melody's tables.
    if (!note || note->containingMelody() != this)
        return;
    // The anchor may not leave the stretch of the recording that the note plays.
    note->setTimeAnchorInSourceWave(std::clamp(note->timeAnchorInSourceWave() + seconds, note->startInSourceWave(), note->endInSourceWave()));
    notesChanged(KTList::createWithObjects(note, nullptr), noteStartMovedKind);
}

void QVMelody::offsetNotesSpeedAngleBy(KTList* notes, double delta)
{
    KTList* list = listOrSelection(notes);
    for (int i = 0; i < list->getCount(); ++i) {
        QVBezierTimeHandle* handle = noteIn(list, i)->getBezierHandle();
        // The manual angle is kept apart from the effective one and clamped first, so the next
        // line computes from a valid angle.
        handle->_setManualEditedSpeedAngle(std::clamp(handle->manualEditedSpeedAngle() + delta, QVBezierTimeHandle::kMinimumAngle, QVBezierTimeHandle::kMaximumAngle));
        // The tempo compensation scales the slope, not the angle: a manual angle of 45 degrees has
        // slope 1, and a compensation of 2 gives atan(2), about 63.4 degrees.
        handle->setSpeedAngle(std::atan(std::tan(handle->manualEditedSpeedAngle()) * handle->getTempoCompensation()));
    }
    notesChanged(list, timeEditKind);
}

int QVMelody::stretchNotesByMovingCenterNoteBy(KTList* notes, QVMelodyNote* centerNote, double seconds, double, int)
{
    KTList* list = notesOfMelody(notes);
    // The centre note has to be one of the stretched notes, as its anchor is where the two halves
    // of the map meet.
    if (list->getCount() == 0 || !centerNote || !list->containsObjectIdenticalTo(centerNote) || seconds == 0)
        return 0;
    double a = noteIn(list, 0)->timeAnchorInMelody();
    double e = noteIn(list, list->getCount() - 1)->anchorEndInMelody();
    double c = centerNote->timeAnchorInMelody();
    double c2 = c + seconds;
    // The first note's start and the last note's end stay where they are.
    if (c2 <= a + 1e-3 && centerNote != noteIn(list, 0))
        return 0;
    // At least a millisecond must remain between the moved anchor and the end of the last note, or
    // the right half would collapse or turn round.
    if (c2 >= e - 1e-3)
        return 0;
    // Two linear pieces that meet at the centre anchor. With notes on [0, 8] and the centre moved
    // from 4 to 6, a point at 2 goes to 3 and one at 6 goes to 7.
    auto map = [&](double x) {
        // When the centre note is also the first, c equals a and there is no left half to scale.
        // Its start then simply moves by the seconds, and no division by zero occurs.
        if (x <= c)
            return c > a ? a + (x - a) * (c2 - a) / (c - a) : x + seconds;
        return c2 + (x - c) * (e - c2) / (e - c);
    };
    int count = list->getCount();
    for (int k = 0; k < count; ++k) {
        // Notes moving later are taken from the back and notes moving earlier from the front, so
        // each finds its place free.
        QVMelodyNote* note = noteIn(list, seconds > 0 ? count - 1 - k : k);
        placeNote(note, map(note->timeAnchorInMelody()), map(note->anchorEndInMelody()));
    }
    notesChanged(list, timeEditKind);
    // 1 means that the edit was made; it is not the number of notes moved.
    return 1;
}

void QVMelody::offsetNotesSpeedAngleByRandom(KTList* notes, double range)
{
    KTList* list = listOrSelection(notes);
    // One-note lists give each note its own random angle; passing the whole list would turn all
    // handles by the same amount. Each call also reports its own note.
    for (int i = 0; i < list->getCount(); ++i)
        offsetNotesSpeedAngleBy(KTList::createWithObjects(noteIn(list, i), nullptr), randomBetween(-range, range));
}

void QVMelody::changeTimeHandleForSelectedNotesBy(double lengthRatio, double angle, bool forward)
{
    // The list is not reported here, so a drag with many small steps does not rebuild the tables
    // at each one.
    KTList* list = getSelectedNotes();
    for (int i = 0; i < list->getCount(); ++i) {
        QVBezierTimeHandle* handle = noteIn(list, i)->getBezierHandle();
        if (forward)
            handle->offsetForwardExtensionAndSpeedAngleBy(lengthRatio, angle);
        else
            handle->offsetBackwardExtensionAndSpeedAngleBy(lengthRatio, angle);
    }
}

void QVMelody::changeEndTimeHandleForNoteBy(QVMelodyNote* note, double lengthRatio, double angle)
{
    if (note && note->containingMelody() == this)
        note->getBezierHandle()->offsetEndBackwardExtensionAndSpeedAngleBy(lengthRatio, angle);
}

// The handle drags change the curves only; the tables follow once at the end.
void QVMelody::changeTimeHandleEditingFinished() { notesChanged(notesOfMelody(_notes), timeEditKind); }

void QVMelody::backupTimeState()
{
    // Call this before a drag begins. It covers all notes and not only the selection, so
    // undoTimeChanges() can take the whole melody back to this state.
    for (int i = 0; i < _notes->getCount(); ++i)
        noteAt(i)->getBezierHandle()->backupState();
}

void QVMelody::undoTimeChanges()
{
    // Each handle goes back to its own backup, so backupTimeState() has to have run before.
    for (int i = 0; i < _notes->getCount(); ++i)
        noteAt(i)->getBezierHandle()->undoChanges();
    notesChanged(notesOfMelody(_notes), timeEditKind);
}

void QVMelody::arrangementTimeScaleChanged(int state)
{
    // Only state 0 leads to a new lookup; other states are ignored. The null list stands for the
    // whole melody.
    if (state == 0)
        findCurrentScoreNotePositions(nullptr, 0);
}

void QVMelody::resetNotesSpeedAngle()
{
    KTList* list = getSelectedNotes();
    // Drops only the angle set by hand; the notes keep their places.
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->getBezierHandle()->resetManualEditedSpeedAngle();
    notesChanged(list, timeEditKind);
}

void QVMelody::resetAllNotesToSourcePosition()
{
    KTList* list = notesOfMelody(_notes);
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = noteIn(list, i);
        TZBezierSegment* segment = note->getBezierSegment();
        // The curve maps melody time (x) to recording time (y). Using y for both puts the note
        // where it lies in the recording: a curve from (5, 2) to (7, 4) becomes (2, 2) to (4, 4).
        double y0 = segment->startPoint().y, y3 = segment->endPoint().y;
        segment->initFromPoint_toPoint({y0, y0}, {y3, y3});
        // An angle of pi/4 is slope 1, one second of recording per second of melody, which matches
        // the straight curve just set.
        if (note->getBezierHandle()->manualEditedSpeedAngle() != M_PI / 4)
            note->getBezierHandle()->_setManualEditedSpeedAngle(M_PI / 4);
        if (note->quantizeRatio() != 0)
            note->_setQuantizeRatio(0);
        // The unquantised anchor has to move too. If it kept the old place, the next change of the
        // quantise ratio would start from there and carry the note away again.
        note->_setUnquantizedMelodyAnchor(y0);
    }
    notesChanged(list, notesMovedOrCutKind);
}

//==============================================================================
// Quantisation

// A quantise ratio places a note between the anchor it keeps unquantised and
// its score position; the place follows from the two alone, so moving the
// ratio back to 0 gives every note its unquantised place again, whatever
// ratios it went through.
void QVMelody::placeNotesForQuantizeRatios(KTList* notes, const std::vector<float>& ratios, QVMelody* master)
{
    // ratios runs parallel to notes and must have an entry for each of them.
    std::vector<double> targets(size_t(notes->getCount()));
    for (int i = 0; i < notes->getCount(); ++i)
        targets[size_t(i)] = noteIn(notes, i)->takeQuantizeRatio(ratios[size_t(i)], master);
    // All targets are known before the notes are moved to them, so the move can treat the notes as
    // one set.
    moveNoteAnchorsTo(notes, targets);
}

// All notes move at once, their curves unchecked on the way, and stay when
// every curve they touch still rises. Otherwise they go back, and move one at
// a time, each only as far as its curve allows: first those moving earlier,
// from the front, then those moving later, from the back, so that no note
// has to pass a neighbour that has not moved yet.
void QVMelody::moveNoteAnchorsTo(KTList* notes, const std::vector<double>& targets)
{
    const int count = notes->getCount();
    std::vector<double> deltas(static_cast<size_t>(count));
    bool any = false;
    for (int i = 0; i < count; ++i) {
        deltas[size_t(i)] = targets[size_t(i)] - noteIn(notes, i)->timeAnchorInMelody();
        any = any || deltas[size_t(i)] != 0;
    }
    // When each note already stands on its target, the curves are not touched at all.
    if (!any)
        return;
    // Works in three passes: the checks of all the curves go off, then all notes shift, then the
    // curves are tested. With a check still on, a note could be stopped by a neighbour that is
    // about to move away. The sign lets the same code take the shifts back.
    auto shiftAllUnchecked = [&](double sign) {
        for (int i = 0; i < count; ++i)
            noteIn(notes, i)->disableCurveCheck();
        for (int i = 0; i < count; ++i)
            noteIn(notes, i)->shiftInMelodyBy(sign * deltas[size_t(i)]);
        bool rising = true;
        for (int i = 0; i < count; ++i) {
            TZBezierSegment* segment = noteIn(notes, i)->getBezierSegment();
            // The call has to stand before the &&. The other way round, the first curve that falls
            // would leave the checks of the later ones switched off.
            rising = segment->reenableCurveCheckAndCalcCoefficients() && rising;
            // Moving a note's start also changes the curve that leads up to it, and that one can
            // belong to a note outside the list.
            if (TZBezierSegment* previous = segment->previousSegment())
                rising = previous->checkCurve() && rising;
        }
        return rising;
    };
    if (shiftAllUnchecked(1))
        return;
    // Taking the trial back has to come before the second attempt, since the deltas count from the
    // original anchors.
    shiftAllUnchecked(-1);
    // The curve checks are on again from here, so a shift may stop short of its target.
    for (int i = 0; i < count; ++i)
        if (deltas[size_t(i)] < 0)
            noteIn(notes, i)->shiftInMelodyBy(deltas[size_t(i)]);
    for (int i = count - 1; i >= 0; --i)
        if (deltas[size_t(i)] > 0)
            noteIn(notes, i)->shiftInMelodyBy(deltas[size_t(i)]);
}

void QVMelody::setNotesQuantizeRatioTo(float ratio, bool allNotes, QVMelody* master)
{
    KTList* list = allNotes ? notesOfMelody(_notes) : getSelectedNotes();
    // A melody named as its own master is passed on as no master.
    placeNotesForQuantizeRatios(list, std::vector<float>(size_t(list->getCount()), ratio), master == this ? nullptr : master);
    notesChanged(list, timeEditKind);
}

void QVMelody::setNotesQuantizeRatioTo1AndFreeze(QVMelody* master)
{
    KTList* list = getSelectedNotes();
    placeNotesForQuantizeRatios(list, std::vector<float>(size_t(list->getCount()), 1.0f), master == this ? nullptr : master);
    // Freezing makes the place just reached the note's own, so it has to follow the placing.
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->freezeQuantizedPosition();
    notesChanged(list, timeEditKind);
}

void QVMelody::offsetSelectedNotesQuantizeRatioByPercentPoints(float points, QVMelody* master)
{
    KTList* list = getSelectedNotes();
    std::vector<float> ratios;
    // Points are percent added to each note's own ratio: 0.5 and 20 points give 0.7. Notes with
    // different ratios stay different.
    for (int i = 0; i < list->getCount(); ++i)
        ratios.push_back(noteIn(list, i)->quantizeRatio() + points / 100);
    placeNotesForQuantizeRatios(list, ratios, master == this ? nullptr : master);
    notesChanged(list, timeEditKind);
}

void QVMelody::quantizeNoteTimings(KTList* notes, float amount, int steps, int, bool keep)
{
    KTList* list = notesOfMelody(notes);
    if (list->getCount() == 0)
        return;
    // The step count becomes a grid in quanta: 16 steps give 768. The sign is ignored, and the
    // floor of 1 covers counts above 12288. With 0 steps the notes keep the score positions they
    // have.
    if (steps != 0)
        findCurrentScoreNotePositions(list, std::max(1, 12288 / std::abs(steps)));
    // The ratio leads towards the score position, so the lookup above has to come first.
    placeNotesForQuantizeRatios(list, std::vector<float>(size_t(list->getCount()), amount), nullptr);
    if (keep)
        for (int i = 0; i < list->getCount(); ++i)
            noteIn(list, i)->freezeQuantizedPosition();
    notesChanged(list, timeEditKind);
}

// Works on the selection only: true places the notes fully on their score positions, false takes
// the quantising back.
void QVMelody::quantizeSelectedNotes(bool flag, QVMelody* master) { setNotesQuantizeRatioTo(flag ? 1 : 0, false, master); }

void QVMelody::findCurrentScoreNotePositions(KTList* notes, int quanta)
{
    // Without a time track there is no score to refer to, and the old positions stay. A null list
    // stands for the whole melody.
    if (QVTimeTrack* track = getTimeTrack())
        QVDetection_findCurrentScoreNotePositionsInOrder(notes ? notesOfMelody(notes) : notesOfMelody(_notes), track, quanta);
}

void QVMelody::adaptAllNotesToScorePosition(bool flag) { adaptNotesToScorePositionForBarDefRange(flag, nullptr); }

bool QVMelody::adaptNotesToScorePositionForBarDefRange(bool, KTList* sections)
{
    QVTimeTrack* track = getTimeTrack();
    if (!track || isEmpty())
        return false;
    KTList* all = notesOfMelody(_notes);
    KTList* moved = newAutoreleasedList();
    for (int i = 0; i < all->getCount(); ++i) {
        QVMelodyNote* note = noteIn(all, i);
        // The section is chosen by the score position and not by the time the note sounds at, so a
        // note played just before a bar line still belongs to the bar it was written for.
        const int quanta = note->getCurrentScoreNotePositionQuanta();
        if (sections && !sections->containsObjectIdenticalTo(track->getBarTimeDefinitionForQuanta(quanta)))
            continue;
        // Shifts by the distance between the present anchor and the time of the score position on
        // the track, so a note already there shifts by 0.
        note->shiftInMelodyBy(track->getTimeForQuanta(quanta) - note->timeAnchorInMelody());
        note->freezeQuantizedPosition();
        moved->addObject(note);
    }
    if (moved->getCount() > 0)
        notesChanged(moved, notesMovedOrCutKind);
    // True says that there was a track and there were notes, even if no note lay in the sections.
    return true;
}

KTList* QVMelody::notesAnchoredInSections(KTList* sections)
{
    KTList* inRange = newAutoreleasedList();
    QVTimeTrack* track = getTimeTrack();
    if (!track || isEmpty())
        return inRange;
    KTList* all = notesOfMelody(_notes);
    for (int i = 0; i < all->getCount(); ++i) {
        QVMelodyNote* note = noteIn(all, i);
        // A quantised note is judged by the anchor it had before quantising. Otherwise quantising
        // a note across a bar line would change the section it is looked up in.
        const double anchor = note->quantizeRatio() == 0 ? note->timeAnchorInMelody() : note->unquantizedMelodyAnchor();
        if (sections->containsObjectIdenticalTo(track->getBarTimeDefinitionForExternalTime(anchor)))
            inRange->addObject(note);
    }
    return inRange;
}

void QVMelody::findCurrentScoreNotePositionsForBarDefRange(KTList* sections, int quanta)
{
    // No sections means the whole melody, which is different from sections that hold no notes.
    if (!sections) {
        findCurrentScoreNotePositions(nullptr, quanta);
        return;
    }
    KTList* inRange = notesAnchoredInSections(sections);
    // An empty result ends here and leaves the positions of the other notes alone.
    if (inRange->getCount() > 0)
        findCurrentScoreNotePositions(inRange, quanta);
}

void QVMelody::findOriginalScoreNotePositionsForBarDefRange(KTList* sections, int quanta)
{
    // The same choice of notes as for the current positions, but applied to the original score
    // positions.
    if (!sections) {
        findOriginalScoreNotePositions(nullptr, quanta);
        return;
    }
    KTList* inRange = notesAnchoredInSections(sections);
    if (inRange->getCount() > 0)
        findOriginalScoreNotePositions(inRange, quanta);
}

void QVMelody::offsetCurrentScoreNotePositionBy(QVMelodyNote* note, int quanta)
{
    if (!note || note->containingMelody() != this || quanta == 0)
        return;
    // Only the score position changes here; the place in time is not shifted.
    note->_setScoreQuanta(note->getCurrentScoreNotePositionQuanta() + quanta);
    notesChanged(KTList::createWithObjects(note, nullptr), notesMovedOrCutKind);
}

void QVMelody::offsetByQuantaCompensatingTimeTrackOffset(int quanta)
{
    if (quanta == 0 || isEmpty())
        return;
    KTList* list = notesOfMelody(_notes);
    // Renumbers the score positions of the whole melody without shifting a note in time, for use
    // when the track's own quanta are offset.
    for (int i = 0; i < list->getCount(); ++i)
        noteIn(list, i)->_setScoreQuanta(noteIn(list, i)->getCurrentScoreNotePositionQuanta() + quanta);
    notesChanged(list, notesMovedOrCutKind);
}

void QVMelody::offsetOrigScoreNotePositionBy(QVMelodyNote* note, int quanta, QVTimeTrack* timeTrack)
{
    if (!note || note->containingMelody() != this || quanta == 0)
        return;
    // The position is set against the track passed in by the caller, not against the one of this
    // melody.
    note->setScoreNotePositionQuanta(note->getOrigScoreNotePositionQuanta() + quanta, timeTrack, true, false);
    notesChanged(KTList::createWithObjects(note, nullptr), notesMovedOrCutKind);
}

//==============================================================================
// Splitting and combining

// The note keeps the part before the source time; a copy takes the rest,
// with the time curve cut where the note reaches that time.
QVMelodyNote* QVMelody::splitNoteAtSourceTime(QVMelodyNote* note, double sourceTime)
{
    // Both parts must keep at least a millisecond of the recording. A cut closer to either end
    // returns null and changes nothing.
    const double minimumLength = 1e-3;
    if (!note || note->containingMelody() != this || sourceTime < note->startInSourceWave() + minimumLength
        || sourceTime > note->endInSourceWave() - minimumLength)
        return nullptr;
    TZBezierSegment* segment = note->getBezierSegment();
    _TZBezierPoint p0 = segment->startPoint(), p3 = segment->endPoint();
    // The curve need not span the whole note, so the cut is also kept inside the curve. The inner
    // max keeps the upper limit from falling below the lower one on a curve shorter than two
    // milliseconds, as std::clamp requires.
    double cutY = std::clamp(sourceTime, p0.y + minimumLength, std::max(p0.y + minimumLength, p3.y - minimumLength));
    // Reads the curve backwards: the melody time at which the cut in the recording sounds.
    double cutX = segment->getXforY(cutY, 1e-9, 64);
    // Copied before the note is shortened, so the copy still has the full end and the other values
    // of the whole note.
    QVMelodyNote* second = static_cast<QVMelodyNote*>(note->copy());
    // The copy is not in the melody yet, so its fields are written directly. The note that stays
    // is changed through its setters.
    second->_start = sourceTime;
    // The anchor stays with the part that holds it. For a note from 2 to 6 cut at 4, an anchor at
    // 5 remains the second part's; an anchor at 2.5 stays with the first, and the second starts
    // its own at 4.
    second->_anchor = std::max(sourceTime, note->timeAnchorInSourceWave());
    second->_bestPitchPosition = std::clamp(second->_bestPitchPosition, second->_start, second->_end);
    second->_incisionAtStart = true;
    second->_groupMainNote = false;
    second->_unquantizedMelodyAnchor = cutX;
    // The max calls keep the second curve at least a millisecond long on both axes, so it always
    // rises.
    second->getBezierSegment()->initFromPoint_toPoint({cutX, cutY}, {std::max(p3.x, cutX + minimumLength), std::max(p3.y, cutY + minimumLength)});
    // An anchor at or behind the cut now belongs to the second part, so the first falls back to
    // its own start.
    if (note->timeAnchorInSourceWave() >= sourceTime)
        note->_setTimeAnchorInSourceWave(note->startInSourceWave());
    note->_setEndInSourceWave(sourceTime);
    note->_setIncisionAtEnd(true);
    // A curve needs a length on both axes. If the cut leaves none, the old curve is kept.
    if (cutY > p0.y && cutX > p0.x)
        segment->initFromPoint_toPoint(p0, {cutX, cutY});
    _insertNoteAtIndex(second, indexOf(note) + 1);
    // The segment that plays the note plays both halves.
    if (QVWaveSegment* playing = note->containingWaveSegment())
        playing->_insertNoteAtIndex(second, playing->getNotes()->getIndexOfObjectIdenticalTo(note) + 1);
    // Both halves are reported, because the first one changed its end and its curve.
    notesChanged(KTList::createWithObjects(note, second, nullptr), noteStructureKind);
    return second;
}

KTList* QVMelody::splitSelectedNoteClosestToTime(double time, double tolerance, int assignQuanta)
{
    QVMelodyNote* note = getFirstSelectedMelodyNote();
    if (!note)
        return nullptr;
    // Without a usable time the note is cut in the middle of its recording: 2 to 6 is cut at 4.
    double sourceTime = (note->startInSourceWave() + note->endInSourceWave()) / 2;
    if (time > 0 && tolerance >= 0) {
        if (time < note->externalTimeStart() - tolerance || time > note->externalTimeEnd() + tolerance)
            return nullptr;
        // The time given lies in the melody, while the cut is made in the recording, so it is
        // translated by the note's curve.
        sourceTime = note->getBezierSegment()->getYforX(time, 1e-9, 64);
    }
    QVMelodyNote* second = splitNoteAtSourceTime(note, sourceTime);
    if (!second)
        return nullptr;
    KTList* changed = KTList::createWithObjects(note, second, nullptr);
    // Both parts get new score positions, since each now has a start of its own.
    if (assignQuanta)
        findCurrentScoreNotePositions(changed, assignQuanta);
    return changed;
}

bool QVMelody::combineNotes(KTList* notes)
{
    KTList* list = notesOfMelody(notes);
    if (list->getCount() < 2)
        return false;
    QVMelodyNote* first = noteIn(list, 0);
    QVMelodyNote* last = noteIn(list, list->getCount() - 1);
    // Only neighbours can be joined: indexes 3 to 5 with three notes pass, as 5 - 3 equals 3 - 1,
    // while a gap makes the difference larger. The list must be in melody order.
    if (indexOf(last) - indexOf(first) != list->getCount() - 1)
        return false;
    // One note plays one stretch of one recording.
    for (int i = 1; i < list->getCount(); ++i)
        if (noteIn(list, i)->containingWaveSegment() != first->containingWaveSegment())
            return false;
    // Both outer points are read before any curve changes or a note is removed.
    _TZBezierPoint start = first->getBezierSegment()->startPoint();
    _TZBezierPoint end = last->getBezierSegment()->endPoint();
    first->_setEndInSourceWave(std::max(first->endInSourceWave(), last->endInSourceWave()));
    first->_setIncisionAtEnd(last->isIncisionAtEnd());
    if (first->isGroupedWithNextNote() != last->isGroupedWithNextNote())
        first->_setGroupedWithNext(last->isGroupedWithNextNote());
    // One new curve runs from the first start to the last end, so timing edits between the joined
    // notes are not kept.
    if (end.x > start.x && end.y > start.y)
        first->getBezierSegment()->initFromPoint_toPoint(start, end);
    // The first note survives; the others go from the back. Each leaves the segment that plays it
    // before it leaves the melody.
    for (int i = list->getCount() - 1; i > 0; --i) {
        if (QVWaveSegment* playing = noteIn(list, i)->containingWaveSegment())
            playing->_removeNote(noteIn(list, i));
        _removeNote(noteIn(list, i));
    }
    notesChanged(KTList::createWithObjects(first, nullptr), noteStructureKind);
    return true;
}

int QVMelody::combineSelectedNotes(int assignQuanta)
{
    KTList* selected = getSelectedNotes();
    if (!combineNotes(selected))
        return 0;
    // The surviving note is the first of the list, which was taken before the joining.
    if (assignQuanta)
        findCurrentScoreNotePositions(KTList::createWithObjects(selected->getFirstObject(), nullptr), assignQuanta);
    return 1;
}

int QVMelody::combineSelectedNoteWithPrevious(int assignQuanta)
{
    QVMelodyNote* note = getFirstSelectedMelodyNote();
    QVMelodyNote* previous = note ? note->previousNoteInMelody() : nullptr;
    // A note at the start of the melody has no predecessor, and the answer is 0. Otherwise the
    // rules of combineNotes() apply, so both notes must be played by the same segment.
    if (!previous || !combineNotes(KTList::createWithObjects(previous, note, nullptr)))
        return 0;
    if (assignQuanta)
        findCurrentScoreNotePositions(KTList::createWithObjects(previous, nullptr), assignQuanta);
    return 1;
}

//==============================================================================
// Cut, copy, paste

static KTDictionary*& notesPasteboard()
{
    // Returned by reference, so that the setter can replace the contents through the same
    // function.
    static KTDictionary* contents = nullptr;
    return contents;
}

KTDictionary* QVMelody::getNotesPasteboard()
{
    // When a host is present it takes the place of the pasteboard kept in this process. The setter
    // makes the same choice, so both sides speak to the same store.
    if (QVNotesPasteboardHost* host = QVNotesPasteboardHost::getHost())
        return host->readNotesPasteboard();
    return notesPasteboard();
}

void QVMelody::setNotesPasteboard(KTDictionary* contents)
{
    if (QVNotesPasteboardHost* host = QVNotesPasteboardHost::getHost()) {
        host->writeNotesPasteboard(contents);
        return;
    }
    KTAssign(notesPasteboard(), contents);
}

bool QVMelody::wouldTakeNotes(KTList* notes, bool)
{
    // One note among the objects is enough, and a null list holds none.
    for (int i = 0; notes && i < notes->getCount(); ++i)
        if (KTCast<QVMelodyNote>(notes->getObjectAtIndex(i)))
            return true;
    return false;
}

// The notes of each wave segment are copied into a new segment of the same
// recording (which refers to the recording by its file, so that the copies
// survive the pasteboard's archive); notes without a segment are copied alone.
void QVMelody::copyNotesToPasteboard(KTList* notes)
{
    KTList* list = notesOfMelody(notes);
    // An empty list leaves the contents of the pasteboard as they were.
    if (list->getCount() == 0)
        return;
    const int count = list->getCount();
    // One slot per note at its original index. The notes are copied segment by segment, yet the
    // finished list is in the order of the original.
    std::vector<KTObject*> copies(size_t(count), nullptr);
    KTList* segments = newAutoreleasedList();
    std::vector<bool> done(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        if (done[size_t(i)])
            continue;
        QVWaveSegment* own = noteIn(list, i)->containingWaveSegment();
        // Without a recording there is no segment worth copying, so the note goes alone.
        if (!own || !own->getSourceWave()) {
            copies[size_t(i)] = noteIn(list, i)->copy();
            done[size_t(i)] = true;
            continue;
        }
        // Gathers the remaining notes of the same segment, also when others lie between them. With
        // notes 0 and 2 in one segment and 1 in another, the first group is 0 and 2, and places
        // remembers those indexes.
        KTList* group = newAutoreleasedList();
        std::vector<int> places;
        for (int k = i; k < count; ++k)
            if (!done[size_t(k)] && noteIn(list, k)->containingWaveSegment() == own) {
                group->addObject(noteIn(list, k));
                places.push_back(k);
                done[size_t(k)] = true;
            }
        QVWaveSegment* copy = QVWaveSegment::copyWithNotesForPasteboard(group);
        KTList* copied = copy ? copy->getNotes() : nullptr;
        // Copies are matched to their originals by position, which needs equal counts. If the
        // segment copy fails or differs, the notes of this group are copied alone, without a
        // segment.
        if (!copied || copied->getCount() != int(places.size())) {
            for (int k : places)
                copies[size_t(k)] = noteIn(list, k)->copy();
            continue;
        }
        segments->addObject(copy);
        for (size_t k = 0; k < places.size(); ++k)
            copies[size_t(places[k])] = copied->getObjectAtIndex(int(k));
    }
    KTList* noteCopies = newAutoreleasedList();
    for (KTObject* copy : copies)
        noteCopies->addObject(copy);
    // The pool is told about the copied segments before they are published with the notes.
    QVSourceWavePool::si()->waveSegmentsPutOnPasteboard(segments);
    KTDictionary* contents = KTDictionary::create();
    contents->setObjectForKey(scaleOrDefault(nullptr), KTSTR("ToneScale"));
    contents->setObjectForKey(noteCopies, KTSTR("Notes"));
    contents->setObjectForKey(segments, KTSTR("WaveSegments"));
    setNotesPasteboard(contents);
}

// A contiguous cut closes its gap: the notes after it move up by its length,
// and their score positions move up to the first cut note's, so that
// quantising places them where they now sound. A quantised note's own place
// moves with it, so that taking the quantising back keeps the gap closed.
void QVMelody::cutSelectedNotes(bool copy)
{
    KTList* list = getSelectedNotes();
    if (list->getCount() == 0)
        return;
    // Copying has to come before the cut, since it reads the segments that the notes are about to
    // leave.
    if (copy)
        copyNotesToPasteboard(list);
    int first = indexOf(noteIn(list, 0)), last = indexOf(noteIn(list, list->getCount() - 1));
    double gap = 0;
    int gapQuanta = 0;
    // A gap is closed only when the cut notes are neighbours and a note follows them; otherwise
    // gap stays 0 and nothing moves up.
    if (last - first == list->getCount() - 1 && last + 1 < _notes->getCount()) {
        // Measured from start to start, so a rest behind the cut notes goes as well. With the
        // first cut note at 4.0 and the next remaining one at 5.5, the gap is 1.5 and that note
        // lands at 4.0.
        gap = noteAt(last + 1)->timeAnchorInMelody() - noteIn(list, 0)->timeAnchorInMelody();
        gapQuanta = noteAt(last + 1)->getCurrentScoreNotePositionQuanta() - noteIn(list, 0)->getCurrentScoreNotePositionQuanta();
    }
    cutNotesOutOfWaveSegments(list);
    KTList* following = newAutoreleasedList();
    // After the cut the first remaining note stands at the index the first cut note had. Walking
    // forward lets each note move into the space left by the one before it.
    for (int i = first; gap > 0 && i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        note->shiftInMelodyBy(-gap);
        if (gapQuanta > 0)
            note->_setScoreQuanta(note->getCurrentScoreNotePositionQuanta() - gapQuanta);
        if (note->quantizeRatio() != 0)
            note->_setUnquantizedMelodyAnchor(note->unquantizedMelodyAnchor() - gap);
        following->addObject(note);
    }
    // The cut notes are reported too, although they have left the melody, because the tables still
    // cover where they were.
    notesChanged(list, notesMovedOrCutKind);
    notesChanged(following, notesMovedOrCutKind);
}

void QVMelody::deleteAllNotes()
{
    KTList* list = notesOfMelody(_notes);
    cutNotesOutOfWaveSegments(list);
    // One report covers all the notes that were cut.
    notesChanged(list, notesMovedOrCutKind);
}

void QVMelody::postNotesAdded(KTList* notes)
{
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(notes, KTSTR("notes"));
    // KTPostNow delivers the notification during this call, so the melody has to be in its final
    // state before.
    KTNotificationCenter::getDefaultCenter()->postNotification(notesWereAddedNotificationName(), this, info, KTPostNow);
}

KTList* QVMelody::insertNotesFromPasteboardAtTime(double time, int quanta, bool, double* endTime, bool keepOwnPositions, bool replace,
    int* result, int assignQuanta)
{
    // The result codes are 0 for pasted, 1 for no notes on the pasteboard, 2 for a replacement
    // without a selection, and 4 for own positions that are already taken. The pointer may be
    // null.
    auto answer = [result](int code) {
        if (result)
            *result = code;
    };
    KTDictionary* contents = getNotesPasteboard();
    KTList* copies = contents ? KTCast<KTList>(contents->getObjectForKey(KTSTR("Notes"))) : nullptr;
    if (!copies || !wouldTakeNotes(copies, false)) {
        answer(1);
        return nullptr;
    }
    KTList* replaced = replace ? getSelectedNotes() : nullptr;
    if (replace && replaced->getCount() == 0) {
        answer(2);
        return nullptr;
    }
    QVMelodyNote* firstCopy = nullptr;
    double lastEnd = 0;
    for (int i = 0; i < copies->getCount(); ++i)
        if (QVMelodyNote* note = KTCast<QVMelodyNote>(copies->getObjectAtIndex(i))) {
            // The check above made sure that there is at least one note, so firstCopy is set when
            // the loop ends.
            firstCopy = firstCopy ? firstCopy : note;
            lastEnd = std::max(lastEnd, note->anchorEndInMelody());
        }
    // From the first anchor to the latest end of any copy, so a long note in the middle counts as
    // well.
    double span = lastEnd - firstCopy->timeAnchorInMelody();
    if (replace)
        time = noteIn(replaced, 0)->timeAnchorInMelody();
    // Negative quanta ask for the nearest bar start, positive ones for the nearest position on
    // that grid, and 0 leaves the time free.
    if (QVTimeTrack* track = getTimeTrack(); track && quanta != 0 && !keepOwnPositions)
        time = quanta < 0 ? track->getClosestBarStartForExternalTime(time) : track->getTimeForQuanta(track->getQuantaForTime(time, quanta));
    // One shift serves all copies and keeps their spacing: copies that begin at 10 and are pasted
    // at 4 move by -6.
    double delta = keepOwnPositions ? 0 : time - firstCopy->timeAnchorInMelody();
    double start = firstCopy->timeAnchorInMelody() + delta;
    // Own positions are used only if no note is in the way, because this case makes no room. Up to
    // here nothing was changed, so each refusal leaves the melody as it was.
    if (keepOwnPositions && getMelodyNotesTouchingTimeRange(start, start + span, false)->getCount() > 0) {
        answer(4);
        return nullptr;
    }
    if (replace)
        cutNotesOutOfWaveSegments(replaced);
    // An insertion makes room: the notes from the paste position on move
    // later by the pasted span.
    KTList* pushed = newAutoreleasedList();
    // Goes from the back, so each note moves into free space. The 1e-9 lets a note at the paste
    // position count as behind it despite rounding.
    if (!keepOwnPositions)
        for (int i = _notes->getCount() - 1; i >= 0; --i)
            if (noteAt(i)->timeAnchorInMelody() >= start - 1e-9) {
                noteAt(i)->shiftInMelodyBy(span);
                pushed->addObject(noteAt(i));
            }
    KTList* inserted = newAutoreleasedList();
    std::vector<QVWaveSegment*> donors;
    for (int i = 0; i < copies->getCount(); ++i) {
        QVMelodyNote* source = KTCast<QVMelodyNote>(copies->getObjectAtIndex(i));
        if (!source)
            continue;
        // Skips the same objects as inserted does, so the two lists stay parallel; the runs below
        // depend on that.
        donors.push_back(source->containingWaveSegment());
        // The pasteboard's copy is copied again, so the contents stay as they are and can be
        // pasted once more.
        QVMelodyNote* note = static_cast<QVMelodyNote*>(source->copy());
        note->shiftInMelodyBy(delta);
        // Set after the shift, so the pasted place becomes the note's own. The old anchor would
        // pull it back to where it was copied from.
        note->_unquantizedMelodyAnchor = note->timeAnchorInMelody();
        int index = 0;
        // Goes behind notes with the same anchor, so copies that start together keep their order.
        while (index < _notes->getCount() && noteAt(index)->timeAnchorInMelody() <= note->timeAnchorInMelody())
            ++index;
        _insertNoteAtIndex(note, index);
        inserted->addObject(note);
    }
    // The pasted notes sound: each run of them that one segment on the
    // pasteboard held gets a segment of its own on that recording.
    for (size_t i = 0; i < donors.size();) {
        // Only neighbours form a run: donors A, A, B, A give three segments, two of them on the
        // recording of A.
        size_t end = i + 1;
        while (end < donors.size() && donors[end] == donors[i])
            ++end;
        // Copies without a segment are inserted but get none here either.
        if (donors[i] && donors[i]->getSourceWave()) {
            KTRef<KTList> run = KTRef<KTList>::adopt(KTNewObject<KTList>());
            for (size_t k = i; k < end; ++k)
                run->addObject(inserted->getObjectAtIndex(int(k)));
            KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
            segment->initWithPastedNotes(run.get(), donors[i], this);
        }
        i = end;
    }
    if (assignQuanta)
        findCurrentScoreNotePositions(inserted, assignQuanta);
    if (endTime)
        *endTime = static_cast<QVMelodyNote*>(inserted->getLastObject())->externalTimeEnd();
    // The pushed and the inserted notes are reported apart, as the first only moved while the
    // second are new.
    notesChanged(pushed, notesMovedOrCutKind);
    notesChanged(inserted, noteStructureKind);
    // Comes after the tables were invalidated, so listeners find the melody complete.
    postNotesAdded(inserted);
    answer(0);
    return inserted;
}

int QVMelody::pasteNotePitchesFromPasteboard()
{
    // Answers 0 when done, 1 when the pasteboard has no notes, and 2 when nothing is selected.
    // Selected notes that already have the pitch do not make it fail.
    KTDictionary* contents = getNotesPasteboard();
    KTList* copies = contents ? KTCast<KTList>(contents->getObjectForKey(KTSTR("Notes"))) : nullptr;
    if (!copies || copies->getCount() == 0)
        return 1;
    KTList* selected = getSelectedNotes();
    if (selected->getCount() == 0)
        return 2;
    KTList* changed = newAutoreleasedList();
    for (int i = 0; i < selected->getCount(); ++i) {
        // The copied pitches repeat over a longer selection: two copies on five notes give 0, 1,
        // 0, 1, 0. With fewer selected notes the remaining copies are not used.
        QVMelodyNote* source = KTCast<QVMelodyNote>(copies->getObjectAtIndex(i % copies->getCount()));
        if (source && setNotePitch(noteIn(selected, i), source->pitchCenter(), 0))
            changed->addObject(noteIn(selected, i));
    }
    notesChanged(changed, pitchEditKind);
    return 0;
}

//==============================================================================
// Recordings

KTList* QVMelody::insertSoundAtPathAtPosition(KTFilePath* path, double songTime, double duration, double startInFile, int tempoQuanta,
    bool isDetected, int assignQuanta)
{
    // The source-wave pool reads the analysis or detects the file itself.
    KTList* inserted = insertRecordedSoundAtPathAtPosition(path, songTime, duration, startInFile, assignQuanta, false);
    // Only an analysis gives the file a tempo of its own to adapt from.
    if (inserted && inserted->getCount() > 0 && tempoQuanta != 0 && isDetected)
        adaptDroppedNotesToTempo(inserted, songTime, std::max(0.0, startInFile), assignQuanta);
    // Null when no recording was found for the path, the duration was not above 0, or no segment
    // could be made.
    return inserted;
}

void QVMelody::adaptDroppedNotesToTempo(KTList* notes, double songTime, double startInFile, int assignQuanta)
{
    // The list must not be empty; the caller checks that.
    QVMelodyNote* first = noteIn(notes, 0);
    QVMelodyNote* last = noteIn(notes, notes->getCount() - 1);
    QVWaveSegment* segment = first->containingWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    QVTimeTrack* own = wave ? wave->getTimeTrack() : nullptr;
    QVTimeTrack* track = getTimeTrack();
    // Both time maps are needed to translate. Without one of them the notes stay where they were
    // dropped.
    if (!own || !track)
        return;
    // A time of the recording lies so many quanta after the dropped start on
    // the recording's own time map; it sounds as many quanta after the drop
    // time on the melody's.
    const int fileStart = own->getQuantaForTime(startInFile, 1);
    const int songStart = track->getQuantaForTime(songTime, 1);
    // With a file start at quantum 10 and a song start at 100, a recording time at quantum 34
    // sounds at quantum 124 of the melody. Both are looked up with a grid of 1.
    auto songTimeOf = [&](double fileTime) { return track->getTimeForQuanta(songStart + own->getQuantaForTime(fileTime, 1) - fileStart); };
    const double end = songTimeOf(last->endInSourceWave());
    // The checks are off for the whole pass, because the notes move one at a time and may cross
    // their neighbours until all of them have arrived.
    for (int i = notes->getCount() - 1; i >= 0; --i)
        noteIn(notes, i)->disableCurveCheck();
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = noteIn(notes, i);
        // The target comes from the place in the recording, not from the present place in the
        // melody, so the shift is simply what is missing.
        note->shiftInMelodyBy(songTimeOf(note->timeAnchorInSourceWave()) - note->timeAnchorInMelody());
    }
    // The last note's end is set only when no curve follows it, since otherwise the next note
    // limits it.
    if (!last->getBezierSegment()->nextSegment())
        last->moveNoteEndTo(end);
    // Switched back on only when all starts and the end are final, so the coefficients are worked
    // out from the finished curves.
    for (int i = notes->getCount() - 1; i >= 0; --i)
        noteIn(notes, i)->reenableCurveCheckAndCalcCoefficients();
    // The segment's own tables were built for the places before the adaptation and have to be
    // renewed.
    segment->invalidateTimeTable(segment->getNotes());
    segment->invalidateNoteEventData();
    // The adapted places are the notes' own from here on.
    for (int i = 0; i < notes->getCount(); ++i)
        noteIn(notes, i)->freezeQuantizedPosition();
    // Looked up last, from the adapted places.
    findCurrentScoreNotePositions(notes, assignQuanta);
    notesChanged(notes, notesMovedOrCutKind);
}

KTList* QVMelody::insertRecordedSoundAtPathAtPosition(KTFilePath* path, double songTime, double length, double headCut, int quantaSize,
    bool tempoFromRecording)
{
    QVSourceWave* wave = path ? QVSourceWavePool::si()->sourceWaveFromFile(path) : nullptr;
    // Written as a negation so that a length which is not a number is refused too.
    if (!wave || !(length > 0))
        return nullptr;
    // Keeps the recording alive while the segment is built from it.
    KTRef<QVSourceWave> keepWave = KTRef<QVSourceWave>::retain(wave);
    KTRef<KTAudioTimeStamp> from = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<KTAudioTimeStamp> to = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    from->setSongTime(std::max(0.0, headCut));
    // The end is limited to the recording: with a duration of 10, a head cut of 8 and a length of
    // 5 the segment covers 8 to 10. A negative head cut counts as 0.
    to->setSongTime(std::min(wave->getDuration(), std::max(0.0, headCut) + length));
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    if (!segment->initFromSourceWave(wave, from.get(), to.get())) {
        // The pool may have loaded the recording only for this call, so it is given the chance to
        // drop it again.
        QVSourceWavePool::si()->removeSourceWaveIfUnused(wave);
        return nullptr;
    }
    // The recording's own time 0 sounds at songTime - headCut.
    const double shift = songTime - std::max(0.0, headCut);
    QVTimeTrack* track = getTimeTrack();
    if (tempoFromRecording && track && wave->getTimeTrack()) {
        // The melody's track takes over the recording's map, shifted to the place of insertion.
        // This has to come before the score positions are looked up on it below.
        track->initFromTimeTrack(wave->getTimeTrack());
        track->offsetBy(shift);
    }
    // With a song time of 20 and a head cut of 3 the shift is 17, so a note anchored at 5 in the
    // recording sounds at 22.
    const double time = segment->firstNote()->timeAnchorInSourceWave() + shift;
    QVMelodyNote* after = nullptr;
    // Finds the last note that starts before the new one; null means that the insertion comes
    // first in the melody.
    for (int i = 0; i < _notes->getCount() && noteAt(i)->timeAnchorInMelody() < time; ++i)
        after = noteAt(i);
    segment->insertInMelodyAtTimeAfterNote(this, time, after);
    segment->validate();
    // A list of its own is returned, so later changes to the segment's list do not alter what the
    // caller holds.
    KTList* inserted = KTList::createWithList(segment->getNotes());
    findCurrentScoreNotePositions(inserted, quantaSize);
    return inserted;
}
