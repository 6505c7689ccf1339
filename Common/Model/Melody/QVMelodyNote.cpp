/*
 * Holds one note of a melody: its span and anchor in the source recording, the time curve that
 * carries those source times to melody time, its pitch, level and formant edits, and its score
 * position. Edits mostly end in the small setters near the bottom, which register the inverse for
 * undo, store the value and report the change, while time edits go to the handle that holds the
 * curve. Neighbours and note groups are looked up by the note's index in its segment's or melody's
 * list, so a note outside those lists has none. The archive code writes the fields in a fixed
 * order, and the decoder reads them back in that order and checks them.
 */
#include "Common/Model/Melody/QVMelodyNote.h"

#include "Common/Model/Analysis/QVDetectionTables.h"
#include "Common/Model/Analysis/QVNoteDetection.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <limits>

KT_IMPLEMENT_CLASS(QVMelodyNote, QVNote)

KTModelObjectChangeKind* QVMelodyNote::noteDidChangeKind()
{
    // The kind is created on the first call and kept from then on, so the reports sent by
    // changed() carry the same object.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("melodyNoteDidChangeKind"));
    return kind;
}

void QVMelodyNote::initObject()
{
    // The handle exists from here on, and getBezierSegment, copy and the time methods use it
    // without a null check. Its superobject is this note, which is how a change of the curve comes
    // back to modelObjectDidChange.
    QVNote::initObject();
    _timeHandle = KTNewObject<QVBezierTimeHandle>();
    _timeHandle->_setSuperobject(this);
}

void QVMelodyNote::releaseObjects()
{
    // Nothing reached through the melody may record an undo step now.
    _containingMelody = nullptr;
    // The handle may outlive the note if something else still holds it, so its pointer back to the
    // note is cleared before the note lets go of it.
    if (_timeHandle)
        _timeHandle->_setSuperobject(nullptr);
    KTReleaseAndClear(_timeHandle);
    KTReleaseAndClear(_noteStartPhasesData);
    KTReleaseAndClear(_containingWaveSegment);
    QVNote::releaseObjects();
}

KTModelObject* QVMelodyNote::getSuperobject() { return _containingMelody; }

KTList* QVMelodyNote::getSubobjects()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    list->addObject(_timeHandle);
    return list;
}

void QVMelodyNote::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind*)
{
    // Whatever kind of change the handle reports, it is passed on as a change of the note.
    if (changedObject == _timeHandle)
        changed();
}

// A note in no melody has no undo manager. releaseObjects relies on this when it clears the melody
// pointer first.
KTUndoManager* QVMelodyNote::getUndoManager() { return _containingMelody ? _containingMelody->getUndoManager() : nullptr; }

void QVMelodyNote::changed() { didChange(noteDidChangeKind()); }

TZBezierSegment* QVMelodyNote::getBezierSegment() const { return _timeHandle->getBezierSegment(); }

QVTimeTrack* QVMelodyNote::timeTrack() { return _containingMelody ? _containingMelody->getTimeTrack() : nullptr; }

TZToneScale* QVMelodyNote::scaleOrDefault(TZToneScale* scale)
{
    // The scale passed in wins, then the melody's scale, then the default one. Callers use the
    // result without a null check, so the chain has to end in a scale.
    if (scale)
        return scale;
    if (_containingMelody && _containingMelody->getToneScale())
        return _containingMelody->getToneScale();
    return TZToneScale::defaultScale();
}

//==============================================================================
// Construction

QVMelodyNote* QVMelodyNote::initWithValues(double start, double anchor, double end, float pitch)
{
    _start = start;
    // The upper bound is the larger of start and end because std::clamp needs its low bound not to
    // exceed its high one. Start 2, anchor 5 and end 1 give an anchor and an end of 2, a note of
    // length 0.
    _anchor = std::clamp(anchor, start, std::max(start, end));
    _end = std::max(start, end);
    _bestPitchPosition = _anchor;
    _maximumEnergyTime = _anchor;
    _originalPitchCenter = pitch;
    // noteAssignQuality and isScaleNote read this stored number directly, while assignedScaleNote
    // with type -1 uses it only for a note that is marked as assigned manually.
    _assignedScaleNote = TZToneScale::defaultScale()->closestNoteForCent(pitch);
    // The curve ends where the note ends: a lone note keeps its length when
    // it is moved; a wave segment links the curve to the next note's.
    double curveEnd = std::max(_end, _anchor + 1e-3);
    // In a curve point x is melody time and y is source time. Equal coordinates mean the note
    // first plays where and as fast as it was recorded, which is why the unquantised and original
    // anchors below can take the source anchor. The extra millisecond keeps the curve from having
    // zero length when the anchor lies on the note's end.
    getBezierSegment()->initFromPoint_toPoint({_anchor, _anchor}, {curveEnd, curveEnd});
    _unquantizedMelodyAnchor = _anchor;
    _origTimeAnchor = _anchor;
    _origStart = _start;
    _origEnd = _end;
    return this;
}

void QVMelodyNote::resetEditedValues()
{
    // The values go through the setters, so the reset can be undone and is reported. Offsets
    // return to 0, factors to 1, and transitions and align rates to what the analysis found. The
    // time curve and the score position are not touched: setting the ratio to 0 with the primitive
    // does not move the note, unlike setQuantizeRatio.
    _setPitchOffset(0);
    _setPitchCorrection(0);
    _setPitchDetectCorrection(0);
    _setAmplitude(1);
    _setFormant(1);
    _setPitchTransition(_analysedPitchTransition);
    _setNoteCurveAlignRate(_analysedAlignRate);
    _setNoteCurveWideAlignRate(_analysedWideAlignRate);
    _setAmpTransition(_analysedAmpTransition);
    _setFormantTransition(_analysedFormantTransition);
    _setMuted(false);
    _setQuantizeRatio(0);
}

KTObject* QVMelodyNote::copy()
{
    // The fields are written directly, since filling a new note is not an edit to undo or report.
    // The melody and the wave segment are left out, so the copy finds no neighbours, time track or
    // melody scale until it is put into a melody or segment.
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->autorelease();
    // The handle made by initObject is detached before it is replaced, and the copied handle is
    // then pointed at the new note. Without the last step, changes of the copied curve would not
    // reach the copy.
    note->_timeHandle->_setSuperobject(nullptr);
    KTAssign(note->_timeHandle, static_cast<QVBezierTimeHandle*>(_timeHandle->copy()));
    note->_timeHandle->_setSuperobject(note);
    KTAssign(note->_noteStartPhasesData, _noteStartPhasesData);
    note->_start = _start;
    note->_end = _end;
    note->_anchor = _anchor;
    note->_bestPitchPosition = _bestPitchPosition;
    note->_maximumEnergyTime = _maximumEnergyTime;
    note->_unquantizedMelodyAnchor = _unquantizedMelodyAnchor;
    note->_origTimeAnchor = _origTimeAnchor;
    note->_origStart = _origStart;
    note->_origEnd = _origEnd;
    note->_originalPitchCenter = _originalPitchCenter;
    note->_pitchOffset = _pitchOffset;
    note->_pitchCorrection = _pitchCorrection;
    note->_pitchDetectCorrection = _pitchDetectCorrection;
    note->_pitchTransition = _pitchTransition;
    note->_noteCurveAlignRate = _noteCurveAlignRate;
    note->_noteCurveWideAlignRate = _noteCurveWideAlignRate;
    note->_transitionIntegralScale = _transitionIntegralScale;
    note->_pitchQuality = _pitchQuality;
    note->_amplitude = _amplitude;
    note->_ampTransition = _ampTransition;
    note->_formant = _formant;
    note->_formantTransition = _formantTransition;
    note->_maximumEnergy = _maximumEnergy;
    note->_quantizeRatio = _quantizeRatio;
    note->_analysedPitchTransition = _analysedPitchTransition;
    note->_analysedAlignRate = _analysedAlignRate;
    note->_analysedWideAlignRate = _analysedWideAlignRate;
    note->_analysedAmpTransition = _analysedAmpTransition;
    note->_analysedFormantTransition = _analysedFormantTransition;
    note->_noteType = _noteType;
    note->_assignedScaleNote = _assignedScaleNote;
    note->_scoreQuanta = _scoreQuanta;
    note->_origScoreQuanta = _origScoreQuanta;
    note->_origPositionQuantaSize = _origPositionQuantaSize;
    note->_muted = _muted;
    note->_wantsPitchTransition = _wantsPitchTransition;
    note->_groupedWithNext = _groupedWithNext;
    note->_groupMainNote = _groupMainNote;
    note->_incisionAtStart = _incisionAtStart;
    note->_incisionAtEnd = _incisionAtEnd;
    note->_assignedManually = _assignedManually;
    return note;
}

//==============================================================================
// Owners

void QVMelodyNote::_setContainingMelody(QVMelody* melody) { _containingMelody = melody; }

// The segment is held through KTAssign and released in releaseObjects, whereas the melody is a
// plain pointer that is only cleared there.
void QVMelodyNote::_setContainingWaveSegment(QVWaveSegment* segment) { KTAssign(_containingWaveSegment, segment); }

void QVMelodyNote::addToWaveSegment(QVWaveSegment* segment)
{
    if (segment)
        segment->_addNote(this);
}

void QVMelodyNote::removeFromWaveSegment(int flag)
{
    QVWaveSegment* segment = _containingWaveSegment;
    if (!segment)
        return;
    // The note's own reference may be the last one to the segment and can go away while
    // _removeNote is still running, so a second one is held until this method returns. With flag 1
    // the note's curve is also taken out of the segment's time modifier, before the note leaves
    // the list; with other values the curve is left linked.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(segment);
    if (flag == 1)
        if (TZBezierSegment* curveSegment = getBezierSegment(); curveSegment && segment->getNoteTimeModifier())
            segment->getNoteTimeModifier()->removeSegment(curveSegment);
    segment->_removeNote(this);
}

static QVMelodyNote* neighbourInSegment(QVMelodyNote* note, QVWaveSegment* segment, int step, bool skipSilence)
{
    if (!segment)
        return nullptr;
    // The search goes by identity and returns null when the note is not in the list or the walk
    // runs off either end. The step is 1 or -1; a step of 0 would loop forever on a silent note
    // when silence is skipped.
    KTList* notes = segment->getNotes();
    int index = notes->getIndexOfObjectIdenticalTo(note);
    if (index < 0)
        return nullptr;
    for (index += step; index >= 0 && index < notes->getCount(); index += step) {
        QVMelodyNote* other = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index));
        if (!skipSilence || !other->isSilenceOrNoise())
            return other;
    }
    return nullptr;
}

QVMelodyNote* QVMelodyNote::previousNoteInSegment() { return neighbourInSegment(this, _containingWaveSegment, -1, false); }
QVMelodyNote* QVMelodyNote::nextNoteInSegment() { return neighbourInSegment(this, _containingWaveSegment, 1, false); }
QVMelodyNote* QVMelodyNote::previousNonSilentNoteInSegment() { return neighbourInSegment(this, _containingWaveSegment, -1, true); }
QVMelodyNote* QVMelodyNote::nextNonSilentNoteInSegment() { return neighbourInSegment(this, _containingWaveSegment, 1, true); }

void QVMelodyNote::removeFromMelody()
{
    if (_containingMelody)
        _containingMelody->_removeNote(this);
}

void QVMelodyNote::insertInMelodyAfterNote(QVMelody* melody, QVMelodyNote* previous)
{
    if (!melody)
        return;
    // Without a previous note the index is 0, the front. A previous note that is not in the list
    // gives -1 + 1, also the front, and one at index 3 puts this note at 4.
    int index = previous ? melody->melodyNotes()->getIndexOfObjectIdenticalTo(previous) + 1 : 0;
    melody->_insertNoteAtIndex(this, std::max(0, index));
}

//==============================================================================
// Source times

double QVMelodyNote::anchorDistDurationInSourceWave()
{
    // The distance runs from anchor to anchor, so a pause before the next note counts towards it;
    // without a next note in the segment it runs to the note's own end. With an anchor at 1.0, an
    // end at 1.8 and the next anchor at 2.0 it is 1.0, and without the next note 0.8.
    QVMelodyNote* next = nextNoteInSegment();
    return (next ? next->timeAnchorInSourceWave() : _end) - _anchor;
}

double QVMelodyNote::bezierHandleSourceWaveEnd() { return getBezierSegment()->endPoint().y; }

void QVMelodyNote::setMaximumEnergy(float energy, double time)
{
    // Stored directly, without an undo step or a change report, unlike the edited values.
    _maximumEnergy = energy;
    _maximumEnergyTime = time;
}

// Without a source wave there is no zero crossing to snap to.
void QVMelodyNote::setInitialStartInSourceWave(double seconds, bool snap)
{
    if (QVSourceWave* wave = snap ? analysedSourceWave() : nullptr)
        seconds = wave->getClosestZeroPositionFor(seconds);
    // The field and the curve handle get the same time, after snapping, so that they agree on
    // where the note starts.
    _setStartInSourceWave(seconds);
    _timeHandle->setInitialTimePosition(seconds);
}

QVSourceWave* QVMelodyNote::analysedSourceWave() const
{
    // A source wave set on the note itself comes before the one of its segment. With neither, the
    // averages, pitch position and anchor searches below do nothing and leave the note's values as
    // they are.
    if (_containingSourceWave)
        return _containingSourceWave;
    return _containingWaveSegment ? _containingWaveSegment->getSourceWave() : nullptr;
}

void QVMelodyNote::setEndInSourceWave(double seconds, bool moveCurveEnd)
{
    // The distance has to be taken before the setter overwrites the old end. The curve's end then
    // moves by the same amount instead of jumping to the new time, so an offset between the two
    // survives.
    double delta = seconds - _end;
    _setEndInSourceWave(seconds);
    if (moveCurveEnd)
        _timeHandle->offsetEndBy(delta);
}

void QVMelodyNote::setTimeAnchorInSourceWave(double seconds)
{
    _setTimeAnchorInSourceWave(seconds);
    _timeHandle->moveSegmentTimePositionTo(seconds);
}

void QVMelodyNote::correctStartInSourceWaveToZeroCrossing() { setInitialStartInSourceWave(_start, true); }

void QVMelodyNote::findNoteAverages()
{
    if (QVSourceWave* wave = analysedSourceWave())
        wave->findNoteAverages(this);
}

void QVMelodyNote::findFinalPitchPosition(TZToneScale* scale)
{
    if (QVSourceWave* wave = analysedSourceWave())
        wave->analyseWithTables([this, scale](const QVDetectionTables& t) { QVDetection_findFinalPitchPosition(this, t, scale); });
}

void QVMelodyNote::findTimeAnchorInSourceWave()
{
    if (QVSourceWave* wave = analysedSourceWave())
        wave->analyseWithTables([this](const QVDetectionTables& t) { QVDetection_findTimeAnchorInSourceWave(this, t); });
}

void QVMelodyNote::decideIfWantsPitchTransition(bool recompute)
{
    QVMelodyNote* next = nextNoteInSegment();
    QVSourceWave* wave = analysedSourceWave();
    // The result of analyseWithTables tells whether the decision was made with tables. If it was
    // not, or there is no wave, the decision is made again from empty tables and with recompute
    // off. The next note may be null in both cases.
    if (!wave || !wave->analyseWithTables([this, next, recompute](const QVDetectionTables& t) {
            QVDetection_decideIfWantsPitchTransition(this, next, recompute, t);
        })) {
        // Without tables the pitch centres already known decide.
        QVDetectionTables none;
        QVDetection_decideIfWantsPitchTransition(this, next, false, none);
    }
}

void QVMelodyNote::findNoteProperties()
{
    findNoteAverages();
    findFinalPitchPosition(nullptr);
}

void QVMelodyNote::offsetPositionForChangedSourceWaveBy(double seconds, bool alsoMelodyTime)
{
    // The source times all shift by the same amount, so the note's length and the anchor's place
    // in it stay as they were. They are written directly and register no undo step. The flag is
    // passed on to the handle together with the shift.
    _start += seconds;
    _end += seconds;
    _anchor += seconds;
    _bestPitchPosition += seconds;
    _maximumEnergyTime += seconds;
    _timeHandle->offsetPositionForChangedSourceWaveBy(seconds, alsoMelodyTime);
}

//==============================================================================
// Melody times

double QVMelodyNote::timeAnchorInMelody() { return _timeHandle->externalTimePosition(); }
double QVMelodyNote::anchorEndInMelody() { return _timeHandle->externalTimeEndPosition(); }
double QVMelodyNote::anchorDistDurationInMelody() { return anchorEndInMelody() - timeAnchorInMelody(); }

// The melody time at which the chain of time curves reaches a source time;
// outside the chain the note plays at recorded speed.
static double melodyTimeForSourceTime(TZBezierSegment* segment, double y)
{
    // A source time may lie outside the note's own curve, so the walk follows the linked curves
    // towards it and stops at the one that reaches it or at the end of the chain.
    while (y < segment->startPoint().y && segment->previousSegment())
        segment = segment->previousSegment();
    while (y > segment->endPoint().y && segment->nextSegment())
        segment = segment->nextSegment();
    // Past the ends of the chain the slope is 1. If the chain ends at melody time 10 and source
    // time 8, source time 8.5 comes out at 10.5; if it begins at melody time 4 and source time 3,
    // source time 2.5 comes out at 3.5.
    if (y <= segment->startPoint().y)
        return segment->startPoint().x - (segment->startPoint().y - y);
    if (y >= segment->endPoint().y)
        return segment->endPoint().x + (y - segment->endPoint().y);
    return segment->getXforY(y, 1e-9, 64);
}

// The curve built by initWithValues begins at the anchor, not at the start. The part of a note
// before its anchor therefore falls on the curve linked in front, if there is one, and editing
// that curve also moves this note's start.
double QVMelodyNote::externalTimeStart() { return melodyTimeForSourceTime(getBezierSegment(), _start); }
double QVMelodyNote::externalTimeEnd() { return melodyTimeForSourceTime(getBezierSegment(), _end); }

// A master melody's own offsets are not applied: no melody of this system
// keeps a quantise offset.
double QVMelodyNote::getQuantizedPositionForQuantizeMaster(QVMelody*)
{
    // Without a time track there is no grid to quantise to, and the note's present position stands
    // in for the grid position.
    QVTimeTrack* track = timeTrack();
    return track ? track->getTimeForQuanta(_scoreQuanta) : timeAnchorInMelody();
}

//==============================================================================
// Pitch

double QVMelodyNote::pitchRatio() const { return ratioForCent(double(_pitchOffset) + _pitchCorrection); }

// The formant is a ratio, so the neutral value 1 comes out as 0 cents.
float QVMelodyNote::formantOffsetInCent() const { return float(centForRatio(_formant)); }

// A silence or noise in a tonal melody is drawn at the pitch of the nearest
// voiced note, so that it sits within the line of the phrase.
float QVMelodyNote::displayPitchCenter()
{
    if (!isSilenceOrNoise() || !hasTonalMeaning())
        return pitchCenter();
    QVMelodyNote* before = previousNonSilentNoteInMelody();
    QVMelodyNote* after = nextNonSilentNoteInMelody();
    // The distances are measured between anchors in melody time, and a tie goes to the earlier
    // note. A silence at 2.0 between notes at 1.5 and 2.4 is 0.5 and 0.4 away and takes the pitch
    // of the later one.
    if (before && after)
        return (timeAnchorInMelody() - before->timeAnchorInMelody() <= after->timeAnchorInMelody() - timeAnchorInMelody()) ? before->pitchCenter() : after->pitchCenter();
    if (before)
        return before->pitchCenter();
    if (after)
        return after->pitchCenter();
    return pitchCenter();
}

float QVMelodyNote::assignedPitchCenter(int snapMode, TZToneScale* scale)
{
    TZToneScale* s = scaleOrDefault(scale);
    float unsnapped = _originalPitchCenter + _pitchOffset;
    // Mode 3 rounds to full hundreds of cents whatever the scale is: an original pitch of 6030
    // with an offset of 120 is 6150 and gives 6200. Modes 2 and 4 take the nearest used note of
    // the scale. These three leave out the pitch correction, mode -1 adds it on top of the
    // assigned note, and the remaining modes return the bare pitch of the assigned note.
    switch (snapMode) {
    case 3:
        return std::round(unsnapped / 100) * 100;
    case 2:
    case 4:
        return s->centForNote(s->closestUsedNoteForCent(unsnapped));
    case -1:
        return s->centForNote(assignedScaleNote(-1, s)) + _pitchCorrection;
    default:
        return s->centForNote(assignedScaleNote(snapMode, s));
    }
}

//==============================================================================
// Level, formant, transitions

bool QVMelodyNote::wantsFormantTransition()
{
    QVMelodyNote* next = nextNoteInSegment();
    // The tolerance keeps rounding differences from counting as a transition: formants of 1 and
    // 1.0005 need none. The last note of a segment has no next note and so wants none either.
    return next && std::fabs(next->_formant - _formant) > 0.001f;
}

bool QVMelodyNote::wantsAmpTransition()
{
    QVMelodyNote* next = nextNoteInSegment();
    // The tolerance is ten times wider than for formants: levels of 1 and 1.005 join without a
    // transition, 1 and 1.02 do not.
    return next && std::fabs(next->_amplitude - _amplitude) > 0.01f;
}

// An angle of 45 degrees is the slope of recorded speed and gives 0. A flat curve, angle 0, gives
// -1, and a vertical one gives 1.
double QVMelodyNote::getManualEditedSpeedAngleRatio() const { return (_timeHandle->manualEditedSpeedAngle() - M_PI / 4) / (M_PI / 4); }

//==============================================================================
// Type and flags

void QVMelodyNote::setNoteType(int type)
{
    // A type outside the known range is ignored and the old one stays. Decoding treats such a
    // value differently and makes the note tonal.
    if (type >= tonal && type <= slide)
        _setNoteType(type);
}

// A note that is in no melody counts as having tonal meaning.
bool QVMelodyNote::hasTonalMeaning() { return !_containingMelody || _containingMelody->notesHaveTonalMeaning(); }

//==============================================================================
// Scale assignment

int QVMelodyNote::assignedScaleNote(int type, TZToneScale* scale)
{
    TZToneScale* s = scaleOrDefault(scale);
    // Type 0 leaves out the pitch correction and ignores a manual assignment. Types 2 and 4 look
    // only among the used notes of the scale, also without regard to a manual assignment. The
    // other types honour a manual assignment and otherwise work out the nearest note from the
    // present pitch, not from the stored number.
    if (type == 0)
        return s->closestNoteForCent(_originalPitchCenter + _pitchOffset);
    if (type == 2 || type == 4)
        return s->closestUsedNoteForCent(pitchCenter());
    return _assignedManually ? _assignedScaleNote : s->closestNoteForCent(pitchCenter());
}

void QVMelodyNote::setAssignedScaleNote(int note, bool manually, TZToneScale*)
{
    _setAssignedScaleNote(note);
    _setAssignedManually(manually);
}

float QVMelodyNote::noteAssignQuality(TZToneScale* scale)
{
    TZToneScale* s = scaleOrDefault(scale);
    // The quality falls linearly from 1 on the assigned note to 0 at 50 cents away, and stays 0
    // beyond that. A note 12 cents off gets 1 - 12 / 50 = 0.76.
    return std::max(0.0f, 1 - std::fabs(pitchCenter() - s->centForNote(_assignedScaleNote)) / 50);
}

void QVMelodyNote::updateNoteAssign(TZToneScale*, TZToneScale* to, bool keepsManual, float snapCents)
{
    if (_assignedManually && keepsManual)
        return;
    TZToneScale* s = scaleOrDefault(to);
    float pitch = pitchCenter();
    int closest = s->closestNoteForCent(pitch);
    // A pitch close enough to its nearest note gets that note even if the scale does not use it;
    // one further away goes to the nearest used note. With snapCents at 30, a pitch 20 cents from
    // its nearest note keeps that note, and one 45 cents away goes to a used one. The result
    // counts as automatic, so a manual mark that was not to be kept is cleared.
    int note = std::fabs(pitch - s->centForNote(closest)) <= snapCents ? closest : s->closestUsedNoteForCent(pitch);
    _setAssignedScaleNote(note);
    _setAssignedManually(false);
}

bool QVMelodyNote::isScaleNote(TZToneScale* scale) { return scaleOrDefault(scale)->isKeyUsedNote(_assignedScaleNote); }

//==============================================================================
// Score positions

void QVMelodyNote::setScoreNotePositionQuanta(int quanta, QVTimeTrack*, bool original, bool)
{
    // Only the stored score position changes here. The note keeps its place in melody time, unlike
    // with moveNoteToScoreQuanta.
    if (original)
        _setOrigScoreQuanta(quanta);
    else
        _setScoreQuanta(quanta);
}

double QVMelodyNote::getAnchorDistDuration(bool original)
{
    if (!original)
        return anchorDistDurationInMelody();
    // The original distance comes from the stored original times, so edits of the curve do not
    // change it. The last note of the melody runs to its original end.
    QVMelodyNote* next = nextNoteInMelody();
    return (next ? next->_origTimeAnchor : _origEnd) - _origTimeAnchor;
}

double QVMelodyNote::getAnchorDistDurationIncludingSilence(bool original)
{
    // Silence after the note counts as part of its length. With anchors at 1.0, at 1.5 for a
    // silence and at 2.0 for the next sounding note, this gives 1.0 where getAnchorDistDuration
    // gives 0.5.
    QVMelodyNote* next = nextNonSilentNoteInMelody();
    if (original)
        return (next ? next->_origTimeAnchor : _origEnd) - _origTimeAnchor;
    return (next ? next->timeAnchorInMelody() : externalTimeEnd()) - timeAnchorInMelody();
}

int QVMelodyNote::getIndex(bool)
{
    // The index is -1 both for a note in no melody and for one missing from its melody's list.
    return _containingMelody ? _containingMelody->melodyNotes()->getIndexOfObjectIdenticalTo(this) : -1;
}

int QVMelodyNote::getCurrentDisplayScoreNotePositionQuanta(bool groups)
{
    // With groups on, a member reports the position of the group's first note, so a whole group
    // shows at one score position.
    if (groups && isNoteGroupMember()) {
        KTList* group = getContainingNoteGroup();
        return static_cast<QVMelodyNote*>(group->getFirstObject())->_scoreQuanta;
    }
    return _scoreQuanta;
}

int QVMelodyNote::getCurrentDisplayScoreDurationQuanta(bool groups)
{
    // Positions and times may come from a damaged file: the duration
    // saturates instead of overflowing.
    const int64_t position = getCurrentDisplayScoreNotePositionQuanta(groups);
    // The position is held in 64 bits, so the difference of two extreme positions cannot overflow
    // before it is truncated to int.
    if (QVMelodyNote* next = nextNoteInScore(groups))
        return QVTruncateToInt(double(next->getCurrentDisplayScoreNotePositionQuanta(groups) - position));
    QVTimeTrack* track = timeTrack();
    double quarter = track ? track->getQuarterBeatDurationAtTime(timeAnchorInMelody()) : 0.5;
    // The last note has no following position to measure to, so its length is rounded to whole
    // quarters, at half a second each when there is no time track. A note of 1.3 seconds is 2.6
    // quarters there and becomes 3.
    double quarters = quarter > 0 ? std::round(externalTimeDuration() / quarter) : 1;
    const double mostQuarters = double(std::numeric_limits<int>::max() / kQVQuantaPerQuarter);
    // The test is written so that a length that is not a number fails it too and gives one
    // quarter, as does anything shorter than one. The upper limit keeps the product with the
    // quanta per quarter within an int.
    quarters = quarters >= 1 ? std::min(quarters, mostQuarters) : 1;
    return int(quarters) * kQVQuantaPerQuarter;
}

QVMelodyNote* QVMelodyNote::nextNoteInScore(bool groups)
{
    QVMelodyNote* note = this;
    // The search starts from the group's last member; from this note it would find the next member
    // of the same group. previousNoteInScore does the same from the first member.
    if (groups && isNoteGroupMember())
        note = static_cast<QVMelodyNote*>(getContainingNoteGroup()->getLastObject());
    return note->nextNonSilentNoteInMelody();
}

QVMelodyNote* QVMelodyNote::previousNoteInScore(bool groups)
{
    QVMelodyNote* note = this;
    if (groups && isNoteGroupMember())
        note = static_cast<QVMelodyNote*>(getContainingNoteGroup()->getFirstObject());
    return note->previousNonSilentNoteInMelody();
}

double QVMelodyNote::takeQuantizeRatio(float ratio, QVMelody* master)
{
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    // While the ratio is still 0, the position the note has now becomes the one that quantising
    // starts from and returns to. Once the ratio is above 0 that origin stays fixed, so going from
    // 0.4 to 1 and back does not drift. The comparisons also avoid undo steps for values that do
    // not change, since the setters themselves do not check.
    if (_quantizeRatio == 0 && _unquantizedMelodyAnchor != timeAnchorInMelody())
        _setUnquantizedMelodyAnchor(timeAnchorInMelody());
    if (ratio != _quantizeRatio)
        _setQuantizeRatio(ratio);
    if (ratio == 0)
        return _unquantizedMelodyAnchor;
    // The target lies between the unquantised anchor and the grid position: with 2.0 and 2.5, a
    // ratio of 0.4 gives 2.2. The note is not moved here; the caller gets the target and does
    // that.
    return _unquantizedMelodyAnchor + ratio * (getQuantizedPositionForQuantizeMaster(master) - _unquantizedMelodyAnchor);
}

void QVMelodyNote::setQuantizeRatio(float ratio, QVMelody* master)
{
    const double target = takeQuantizeRatio(ratio, master);
    shiftInMelodyBy(target - timeAnchorInMelody());
}

// The present position becomes the new origin for quantising, and a later ratio of 0 returns the
// note here. The ratio itself is not changed.
void QVMelodyNote::freezeQuantizedPosition() { _setUnquantizedMelodyAnchor(timeAnchorInMelody()); }

//==============================================================================
// Neighbours and note groups

QVMelodyNote* QVMelodyNote::neighbourInMelody(int step, bool skipSilence)
{
    if (!_containingMelody)
        return nullptr;
    // This works like neighbourInSegment but over the melody's list, where the neighbour may
    // belong to another wave segment. The index is searched for on each call, so a walk from note
    // to note costs a search through the list per step.
    KTList* notes = _containingMelody->melodyNotes();
    int index = notes->getIndexOfObjectIdenticalTo(this);
    if (index < 0)
        return nullptr;
    for (int i = index + step; i >= 0 && i < notes->getCount(); i += step) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (!skipSilence || !note->isSilenceOrNoise())
            return note;
    }
    return nullptr;
}

QVMelodyNote* QVMelodyNote::previousNoteInMelody() { return neighbourInMelody(-1, false); }
QVMelodyNote* QVMelodyNote::nextNoteInMelody() { return neighbourInMelody(1, false); }
QVMelodyNote* QVMelodyNote::previousNonSilentNoteInMelody() { return neighbourInMelody(-1, true); }
QVMelodyNote* QVMelodyNote::nextNonSilentNoteInMelody() { return neighbourInMelody(1, true); }

bool QVMelodyNote::isNoteGroupMember()
{
    // A group is stored only as a flag on the earlier note of each joined pair. A note belongs to
    // one through its own flag or that of the note before it, and a flag on the melody's last note
    // joins it to nothing.
    if (_groupedWithNext && nextNoteInMelody())
        return true;
    QVMelodyNote* previous = previousNoteInMelody();
    return previous && previous->_groupedWithNext;
}

KTList* QVMelodyNote::getContainingNoteGroup()
{
    if (!isNoteGroupMember())
        return nullptr;
    // The walk goes back to the first note that has no joined predecessor, then forward until a
    // note without the flag, which is still included as the last member. With A and B flagged and
    // C not, asking any of the three returns A, B and C.
    QVMelodyNote* first = this;
    while (QVMelodyNote* previous = first->previousNoteInMelody()) {
        if (!previous->_groupedWithNext)
            break;
        first = previous;
    }
    KTList* group = KTNewObject<KTList>();
    group->autorelease();
    for (QVMelodyNote* note = first; note; note = note->nextNoteInMelody()) {
        group->addObject(note);
        if (!note->_groupedWithNext)
            break;
    }
    return group;
}

QVMelodyNote* QVMelodyNote::getNoteGroupMainNote()
{
    KTList* group = getContainingNoteGroup();
    if (!group)
        return nullptr;
    // The first member marked as the main note wins if several are. With none marked it is the
    // group's first note, which exists because a group contains at least the note that was asked.
    for (int i = 0; i < group->getCount(); ++i)
        if (static_cast<QVMelodyNote*>(group->getObjectAtIndex(i))->_groupMainNote)
            return static_cast<QVMelodyNote*>(group->getObjectAtIndex(i));
    return static_cast<QVMelodyNote*>(group->getFirstObject());
}

//==============================================================================
// Time curve edits

bool QVMelodyNote::moveNoteBy(double seconds) { return _timeHandle->moveExternalTimePositionBy(seconds); }
bool QVMelodyNote::moveNoteEndBy(double seconds) { return _timeHandle->moveExternalEndBy(seconds); }
bool QVMelodyNote::moveNoteTo(double seconds) { return _timeHandle->setExternalTimePosition(seconds); }
bool QVMelodyNote::moveNoteEndTo(double seconds) { return _timeHandle->moveExternalEndTo(seconds); }

bool QVMelodyNote::shiftInMelodyBy(double seconds)
{
    if (seconds == 0)
        return true;
    // With a following curve linked, this curve's end belongs to the next note, so only the note's
    // own position moves.
    if (getBezierSegment()->nextSegment())
        return moveNoteBy(seconds);
    // The side the note moves towards goes first, so that the curve never
    // has to fold to get there; a note that cannot move whole stays whole.
    using Move = bool (QVMelodyNote::*)(double);
    // Take a curve from 1.0 to 1.3 that moves by 0.5. Moving the position first would put it at
    // 1.5, behind the end at 1.3; moving the end first gives 1.8 and leaves room. If the second
    // move is refused, the first is taken back by the same amount.
    const Move leading = seconds > 0 ? &QVMelodyNote::moveNoteEndBy : &QVMelodyNote::moveNoteBy;
    const Move trailing = seconds > 0 ? &QVMelodyNote::moveNoteBy : &QVMelodyNote::moveNoteEndBy;
    if (!(this->*leading)(seconds))
        return false;
    if ((this->*trailing)(seconds))
        return true;
    (this->*leading)(-seconds);
    return false;
}

bool QVMelodyNote::moveNoteByScoreQuanta(int quanta)
{
    QVTimeTrack* track = timeTrack();
    if (!track)
        return false;
    int target = _scoreQuanta + quanta;
    // The step is the difference of two grid times, because equal numbers of quanta can last
    // differently along the time track. It also keeps the note's deviation from the grid: one that
    // is 0.02 seconds late is still 0.02 late afterwards. The result tells only about the time
    // move; the score position is stored either way.
    double delta = track->getTimeForQuanta(target) - track->getTimeForQuanta(_scoreQuanta);
    _setScoreQuanta(target);
    return shiftInMelodyBy(delta);
}

bool QVMelodyNote::moveNoteToScoreQuanta(int quanta, double endScale)
{
    QVTimeTrack* track = timeTrack();
    if (!track)
        return false;
    // The length has to be read before the move, since the end is placed from it afterwards.
    // Unlike moveNoteByScoreQuanta, this puts the anchor on the grid time itself.
    double length = anchorDistDurationInMelody();
    double target = track->getTimeForQuanta(quanta);
    _setScoreQuanta(quanta);
    bool kept = shiftInMelodyBy(target - timeAnchorInMelody());
    // The end can be scaled only where no following curve holds it. A target of 3.0, a length of
    // 0.8 and a scale of 0.5 put the end at 3.4, and the smallest factor keeps it behind the
    // anchor. The kept flag is tested last so that the end is moved even when the shift was
    // refused.
    if (endScale != 1.0 && !getBezierSegment()->nextSegment())
        kept = moveNoteEndTo(target + length * std::max(endScale, 1e-3)) && kept;
    return kept;
}

void QVMelodyNote::disableCurveCheck() { _timeHandle->disableCurveCheck(); }
bool QVMelodyNote::reenableCurveCheckAndCalcCoefficients() { return _timeHandle->reenableCurveCheckAndCalcCoefficients(); }

// The handle extensions: the ratios of the note's span from its anchor to the
// next anchor, at most the limits (a non-positive result leaves one as it is).
void QVMelodyNote::setBezierHandleLimits(float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit)
{
    double length = anchorDistDurationInMelody();
    // A span of 2 with a ratio of 0.3 asks for 0.6, which a limit of 0.5 cuts to 0.5.
    double forward = std::min(double(forwardLimit), length * forwardRatio);
    double backward = std::min(double(backwardLimit), length * backwardRatio);
    if (forward > 0)
        _timeHandle->setForwardExtension(forward);
    if (backward > 0)
        _timeHandle->setEndBackwardExtension(backward);
}

void QVMelodyNote::setNoteStartPhasesData(KTData* data) { KTAssign(_noteStartPhasesData, data); }

void QVMelodyNote::setPitchCenterKeepingCorrection(float cents)
{
    // The offset is solved for so that original pitch, offset and correction add up to the wanted
    // pitch, which is first brought into range. An original of 6030, a correction of -20 and a
    // wanted 6200 give an offset of 190.
    _setPitchOffset(std::clamp(cents, 0.0f, kMaximumPitch) - _originalPitchCenter - _pitchCorrection);
}

//==============================================================================
// Undo primitives: register the inverse, store, report.

#define QV_NOTE_PRIMITIVE(Name, Type, field, signature, Passed) \
    void QVMelodyNote::Name(Type value)                         \
    {                                                           \
        registerInverseMethodCall(#Name, signature, Passed(field)); \
        field = value;                                          \
        changed();                                              \
    }

// The old value is registered before the new one is stored. Undo calls the same setter, which
// registers again and so provides the redo. The setter is registered by its name, so a new one
// also needs an entry in the method table below, and the letter in the signature has to fit the
// field's type: f, c, i or d. Floats are handed over as double and flags as int.
QV_NOTE_PRIMITIVE(_setPitchOffset, float, _pitchOffset, "vf", double)
QV_NOTE_PRIMITIVE(_setPitchCorrection, float, _pitchCorrection, "vf", double)
QV_NOTE_PRIMITIVE(_setPitchDetectCorrection, float, _pitchDetectCorrection, "vf", double)
QV_NOTE_PRIMITIVE(_setOriginalPitchCenter, float, _originalPitchCenter, "vf", double)
QV_NOTE_PRIMITIVE(_setPitchTransition, float, _pitchTransition, "vf", double)
QV_NOTE_PRIMITIVE(_setNoteCurveAlignRate, float, _noteCurveAlignRate, "vf", double)
QV_NOTE_PRIMITIVE(_setNoteCurveWideAlignRate, float, _noteCurveWideAlignRate, "vf", double)
QV_NOTE_PRIMITIVE(_setAmplitude, float, _amplitude, "vf", double)
QV_NOTE_PRIMITIVE(_setAmpTransition, float, _ampTransition, "vf", double)
QV_NOTE_PRIMITIVE(_setFormant, float, _formant, "vf", double)
QV_NOTE_PRIMITIVE(_setFormantTransition, float, _formantTransition, "vf", double)
QV_NOTE_PRIMITIVE(_setQuantizeRatio, float, _quantizeRatio, "vf", double)
QV_NOTE_PRIMITIVE(_setMuted, bool, _muted, "vc", int)
QV_NOTE_PRIMITIVE(_setWantsPitchTransition, bool, _wantsPitchTransition, "vc", int)
QV_NOTE_PRIMITIVE(_setGroupedWithNext, bool, _groupedWithNext, "vc", int)
QV_NOTE_PRIMITIVE(_setGroupMainNote, bool, _groupMainNote, "vc", int)
QV_NOTE_PRIMITIVE(_setIncisionAtStart, bool, _incisionAtStart, "vc", int)
QV_NOTE_PRIMITIVE(_setIncisionAtEnd, bool, _incisionAtEnd, "vc", int)
QV_NOTE_PRIMITIVE(_setAssignedManually, bool, _assignedManually, "vc", int)
QV_NOTE_PRIMITIVE(_setNoteType, int, _noteType, "vi", int)
QV_NOTE_PRIMITIVE(_setAssignedScaleNote, int, _assignedScaleNote, "vi", int)
QV_NOTE_PRIMITIVE(_setScoreQuanta, int, _scoreQuanta, "vi", int)
QV_NOTE_PRIMITIVE(_setOrigScoreQuanta, int, _origScoreQuanta, "vi", int)
QV_NOTE_PRIMITIVE(_setUnquantizedMelodyAnchor, double, _unquantizedMelodyAnchor, "vd", double)
QV_NOTE_PRIMITIVE(_setStartInSourceWave, double, _start, "vd", double)
QV_NOTE_PRIMITIVE(_setEndInSourceWave, double, _end, "vd", double)
QV_NOTE_PRIMITIVE(_setTimeAnchorInSourceWave, double, _anchor, "vd", double)

namespace {
// Flags are registered as characters, so this adapter reads one back and turns it into a bool for
// the setter. Having the setter as a template argument gives a separate plain function for each
// flag, as the table needs.
template <void (QVMelodyNote::*method)(bool)>
intptr_t invokeFlag(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<QVMelodyNote*>(self)->*method)(KTGetTypedArgument<char>("char", 1, arguments) != 0);
    return 0;
}
} // namespace

// The name and the function come from the same token, so the text in the table cannot differ from
// the setter it calls.
#define QV_FLOAT(Name) KT_HIDDEN_SETTER(QVMelodyNote, #Name, "float", Name)
#define QV_DOUBLE(Name) KT_HIDDEN_SETTER(QVMelodyNote, #Name, "double", Name)
#define QV_INT(Name) KT_HIDDEN_SETTER(QVMelodyNote, #Name, "int", Name)
#define QV_FLAG(Name) KT_HIDDEN_METHOD(#Name, &invokeFlag<&QVMelodyNote::Name>)

// The names listed here are the ones the setters above register for undo. The kind of entry has to
// match the setter's parameter type, because it decides how the stored argument is read.
KT_IMPLEMENT_METHOD_TABLE(QVMelodyNote, KTModelObject,
    QV_FLOAT(_setPitchOffset), QV_FLOAT(_setPitchCorrection), QV_FLOAT(_setPitchDetectCorrection),
    QV_FLOAT(_setOriginalPitchCenter), QV_FLOAT(_setPitchTransition), QV_FLOAT(_setNoteCurveAlignRate),
    QV_FLOAT(_setNoteCurveWideAlignRate), QV_FLOAT(_setAmplitude), QV_FLOAT(_setAmpTransition),
    QV_FLOAT(_setFormant), QV_FLOAT(_setFormantTransition), QV_FLOAT(_setQuantizeRatio),
    QV_FLAG(_setMuted), QV_FLAG(_setWantsPitchTransition), QV_FLAG(_setGroupedWithNext),
    QV_FLAG(_setGroupMainNote), QV_FLAG(_setIncisionAtStart), QV_FLAG(_setIncisionAtEnd),
    QV_FLAG(_setAssignedManually), QV_INT(_setNoteType), QV_INT(_setAssignedScaleNote),
    QV_INT(_setScoreQuanta), QV_INT(_setOrigScoreQuanta), QV_DOUBLE(_setUnquantizedMelodyAnchor),
    QV_DOUBLE(_setStartInSourceWave), QV_DOUBLE(_setEndInSourceWave), QV_DOUBLE(_setTimeAnchorInSourceWave))

//==============================================================================
// Archive: version 1. The note carries its wave segment (none while it is in
// no segment): a melody does not archive its segment list, so the segments
// that play it reach the archive through their notes. The melody is a
// reference, since the melody archives its notes.

void QVMelodyNote::encodeWithCoder(KTCoder* coder)
{
    QVNote::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVMelodyNote"), kClassVersion);
    // The order of these calls is the format. decodeChecked reads the objects, doubles, floats,
    // integers and flags in exactly this sequence, so a field that is added, removed or moved has
    // to change in both places and needs a new class version.
    coder->encodeObject(_timeHandle);
    coder->encodeObject(_containingWaveSegment);
    coder->encodeObjectReference(_containingMelody);
    coder->encodeObject(_noteStartPhasesData);
    for (double value : {_start, _end, _anchor, _bestPitchPosition, _maximumEnergyTime, _unquantizedMelodyAnchor,
             _origTimeAnchor, _origStart, _origEnd})
        coder->encodeDouble(value);
    for (float value : {_originalPitchCenter, _pitchOffset, _pitchCorrection, _pitchDetectCorrection, _pitchTransition,
             _noteCurveAlignRate, _noteCurveWideAlignRate, _transitionIntegralScale, _pitchQuality, _amplitude,
             _ampTransition, _formant, _formantTransition, _maximumEnergy, _quantizeRatio, _analysedPitchTransition,
             _analysedAlignRate, _analysedWideAlignRate, _analysedAmpTransition, _analysedFormantTransition})
        coder->encodeFloat(value);
    for (int32_t value : {_noteType, _assignedScaleNote, _scoreQuanta, _origScoreQuanta, _origPositionQuantaSize})
        coder->encodeInt(value);
    for (bool value : {_muted, _wantsPitchTransition, _groupedWithNext, _groupMainNote, _incisionAtStart, _incisionAtEnd,
             _assignedManually})
        coder->encodeBool(value);
}

void QVMelodyNote::initWithCoder(KTCoder* coder)
{
    QVNote::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVMelodyNote"));
    // Only this one version is accepted. The fields carry no names or lengths of their own, so
    // reading a different layout would put values into the wrong ones.
    if (version != kClassVersion) {
        KTLog("QVMelodyNote: archive version %d is not readable", version);
        coder->cancelCodingWithReason(KTString::createWithFormat("QVMelodyNote: unknown archive version %d.", version));
        return;
    }
    decodeChecked(coder);
}

// Values that would poison pitch or time arithmetic are never stored: a
// non-finite one refuses the archive, one out of range is clamped and logged.
void QVMelodyNote::decodeChecked(KTCoder* coder)
{
    // If no handle of the right class comes out, the note keeps the one it has. Otherwise the old
    // handle is detached before it is replaced; the new one gets its superobject in
    // awakeAfterUsingCoder.
    if (QVBezierTimeHandle* handle = KTCast<QVBezierTimeHandle>(coder->decodeObject())) {
        if (_timeHandle && _timeHandle != handle)
            _timeHandle->_setSuperobject(nullptr);
        KTAssign(_timeHandle, handle);
    }
    // The segment, then the melody: a note belongs to the segment and the
    // melody whose lists hold it, which they set when they wake, so neither
    // reference itself is trusted. The decoded segment stays in the coder's
    // table until it wakes.
    coder->decodeObject();
    coder->decodeObject();
    // Phase data of another length is dropped without refusing the archive, and the note keeps
    // what it had.
    if (KTData* phases = KTCast<KTData>(coder->decodeObject()); phases && phases->getLength() == 1024)
        KTAssign(_noteStartPhasesData, phases);

    // These lists must keep the order of those in encodeWithCoder, since values are matched to
    // fields by position alone.
    double* doubles[] = {&_start, &_end, &_anchor, &_bestPitchPosition, &_maximumEnergyTime, &_unquantizedMelodyAnchor,
        &_origTimeAnchor, &_origStart, &_origEnd};
    float* floats[] = {&_originalPitchCenter, &_pitchOffset, &_pitchCorrection, &_pitchDetectCorrection, &_pitchTransition,
        &_noteCurveAlignRate, &_noteCurveWideAlignRate, &_transitionIntegralScale, &_pitchQuality, &_amplitude,
        &_ampTransition, &_formant, &_formantTransition, &_maximumEnergy, &_quantizeRatio, &_analysedPitchTransition,
        &_analysedAlignRate, &_analysedWideAlignRate, &_analysedAmpTransition, &_analysedFormantTransition};
    int32_t* ints[] = {&_noteType, &_assignedScaleNote, &_scoreQuanta, &_origScoreQuanta, &_origPositionQuantaSize};
    bool* flags[] = {&_muted, &_wantsPitchTransition, &_groupedWithNext, &_groupMainNote, &_incisionAtStart, &_incisionAtEnd,
        &_assignedManually};
    bool finite = true;
    for (double* value : doubles) {
        double read = coder->decodeDouble();
        // A bad value is replaced by 0 and remembered, and reading goes on, so the note holds only
        // finite numbers even though the archive is refused below.
        finite = finite && std::isfinite(read);
        *value = std::isfinite(read) ? read : 0;
    }
    for (float* value : floats) {
        float read = coder->decodeFloat();
        finite = finite && std::isfinite(read);
        *value = std::isfinite(read) ? read : 0;
    }
    for (int32_t* value : ints)
        *value = coder->decodeInt();
    for (bool* value : flags)
        *value = coder->decodeBool();
    if (!finite) {
        KTLog("QVMelodyNote: a decoded note holds a value that is not a number; the archive is refused");
        coder->cancelCodingWithReason(KTSTR("QVMelodyNote: a time or pitch value is not a number."));
        return;
    }
    bool outside = false;
    // The lambda works for doubles and floats alike and notes whether something was changed, so
    // that one log line covers the whole set.
    auto bound = [&outside](auto* value, auto low, auto high) {
        if (*value < low || *value > high) {
            outside = true;
            *value = std::clamp(*value, low, high);
        }
    };
    for (double* value : doubles)
        bound(value, -kMaximumTime, kMaximumTime);
    for (float* value : {&_pitchTransition, &_ampTransition, &_formantTransition, &_analysedPitchTransition,
             &_analysedAmpTransition, &_analysedFormantTransition})
        bound(value, 0.0f, float(kMaximumTime));
    for (float* value : {&_noteCurveAlignRate, &_noteCurveWideAlignRate, &_analysedAlignRate, &_analysedWideAlignRate})
        bound(value, -kMaximumAlignRate, kMaximumAlignRate);
    bound(&_pitchDetectCorrection, -kMaximumPitch, kMaximumPitch);
    if (outside)
        KTLog("QVMelodyNote: a decoded note time, transition, align rate or pitch correction lies outside its range; clamped");
    // The end has to be put right before the anchor, because the clamp below needs a start that is
    // not after the end. Start 2, end 1 and anchor 3 become an end of 2 and then an anchor of 2.
    if (_end < _start) {
        KTLog("QVMelodyNote: decoded note ends before it starts (%g < %g); its length is set to 0", _end, _start);
        _end = _start;
    }
    if (_anchor < _start || _anchor > _end) {
        KTLog("QVMelodyNote: decoded note anchor %g lies outside its span; clamped", _anchor);
        _anchor = std::clamp(_anchor, _start, _end);
    }
    float pitch = _originalPitchCenter + _pitchOffset + _pitchCorrection;
    if (_originalPitchCenter < 0 || _originalPitchCenter > kMaximumPitch || pitch < 0 || pitch > kMaximumPitch) {
        KTLog("QVMelodyNote: decoded note pitch %g lies outside 0..13200 cents; clamped", double(pitch));
        // The three parts are clamped in turn, each against the sum so far, so that every partial
        // sum lies in range. An original of 13000, an offset of 500 and a correction of -100 add
        // up to 13400; the offset is cut to 200, the correction stays, and the pitch becomes
        // 13100.
        _originalPitchCenter = std::clamp(_originalPitchCenter, 0.0f, kMaximumPitch);
        _pitchOffset = std::clamp(_originalPitchCenter + _pitchOffset, 0.0f, kMaximumPitch) - _originalPitchCenter;
        _pitchCorrection = std::clamp(_originalPitchCenter + _pitchOffset + _pitchCorrection, 0.0f, kMaximumPitch) - _originalPitchCenter - _pitchOffset;
    }
    // The conditions are negated range tests, so a value that compares false with everything is
    // caught as well. A formant of 0 or below has no value in cents and goes back to the neutral
    // 1, while a quantise ratio of 1.4 becomes 1 and one of -0.5 becomes 0.
    if (!(_amplitude >= 0 && _amplitude <= kMaximumAmplitude) || !(_formant > 0 && std::isfinite(_formant))
        || !(_quantizeRatio >= 0 && _quantizeRatio <= 1)) {
        KTLog("QVMelodyNote: decoded note amplitude %g, formant %g or quantise ratio %g out of range; clamped",
            double(_amplitude), double(_formant), double(_quantizeRatio));
        // No number counts as the lowest value.
        _amplitude = _amplitude > 0 ? std::min(_amplitude, kMaximumAmplitude) : 0.0f;
        _formant = _formant > 0 && std::isfinite(_formant) ? _formant : 1;
        _quantizeRatio = _quantizeRatio > 0 ? std::min(_quantizeRatio, 1.0f) : 0.0f;
    }
    if (_noteType < tonal || _noteType > slide) {
        KTLog("QVMelodyNote: decoded note type %d is unknown; the note is tonal", _noteType);
        _noteType = tonal;
    }
}

void QVMelodyNote::awakeAfterUsingCoder(KTCoder* coder)
{
    QVNote::awakeAfterUsingCoder(coder);
    // The rest of the class counts on a handle, so one is made if none is there. The superobject
    // is set here because decodeChecked stores the decoded handle without it, and curve changes
    // would otherwise not reach the note.
    if (!_timeHandle)
        _timeHandle = KTNewObject<QVBezierTimeHandle>();
    _timeHandle->_setSuperobject(this);
}

bool QVMelodyNote::playAlgorithmCanChangeFormants()
{
    QVWaveSegment* segment = containingWaveSegment();
    // A note without a segment has no play algorithm that could rule formant changes out, so the
    // answer is yes.
    return !segment || segment->playAlgorithmCanChangeFormants();
}
