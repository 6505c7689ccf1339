// QVMelody: notes, links, queries, selection, groups, validation, MIDI
// settings, name and archive. The note edits are in QVMelodyEditing.cpp.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Arrangement/QVMelodyMidiSender.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Melody/QVRhythmNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

KT_IMPLEMENT_CLASS(QVMelody, TZDisplayedItem)

static KTList* newAutoreleasedList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }

KTModelObjectChangeKind* QVMelody::melodyDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("melodyDidChangeKind"));
    return kind;
}

KTModelObjectChangeKind* QVMelody::melodyNotesDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("melodyNotesDidChangeKind"));
    return kind;
}

KTModelObjectChangeKind* QVMelody::melodyMidiOutDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("melodyMidiOutDidChangeKind"));
    return kind;
}

KTString* QVMelody::notesWereAddedNotificationName() { return KTSTR("QVNotesWereAddedToMelodyNotification"); }
KTString* QVMelody::timeRangeDidChangeNotificationName() { return KTSTR("QVMelodyTimeRangeDidChangeNotification"); }
KTString* QVMelody::nameDidChangeNotificationName() { return KTSTR("MelodyNameDidChangeNotification"); }

void QVMelody::initObject()
{
    TZDisplayedItem::initObject();
    _notes = KTNewObject<KTList>();
    _waveSegments = KTNewObject<KTList>();
    // The list does not retain its segments, since they hold the melody and a counted reference
    // back would close a cycle. A segment therefore has to leave through removeWaveSegment before
    // it goes away, or its address would stay behind here.
    _waveSegments->disableRetainCounting();
}

void QVMelody::releaseObjects()
{
    // The list of invalid melodies does not retain its members, so a melody that is going away has
    // to take itself out.
    removeFromInvalidList();
    // disposeNotes walks both _notes and _waveSegments, so it has to run before the two lists are
    // released.
    disposeNotes();
    KTReleaseAndClear(_notes);
    KTReleaseAndClear(_waveSegments);
    KTReleaseAndClear(_decodedNotes);
    KTReleaseAndClear(_rhythmNotes);
    KTReleaseAndClear(_segmentsTakenUnchecked);
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_detectionParameters);
    // Goes through the setter instead of a plain release, because the setter waits for the audio
    // cycle and makes the sender forget the lists first.
    _setPlayedMidiEventPackets(nullptr);
    KTReleaseAndClear(_midiSendPortIdentifier);
    KTReleaseAndClear(_midiSendReWireIdentifier);
    KTReleaseAndClear(_midiSendInstrumentTrack);
    TZDisplayedItem::releaseObjects();
}

QVMelody* QVMelody::initEmptyWithName(KTString* name)
{
    KTAssign(_name, name);
    return this;
}

QVMelody* QVMelody::initFromSoundAtPathWithTimeTrack(KTString* identifier, KTFilePath* path, QVTimeTrack* timeTrack)
{
    initEmptyWithName(path ? path->getLastPathComponentWithoutExtension() : nullptr);
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    if (!path || !segment->initFromSoundAtPath(identifier, path, nullptr))
        KTException::raiseFormat(KTSTR("QVSoundFileCannotBeOpenedException"), "Sound File %s cannot be opened.",
            path && path->getPosixPath() ? path->getPosixPath()->getCString() : "");
    if (QVMelodyNote* first = segment->firstNote())
        segment->insertInMelodyAtTimeAfterNote(this, first->timeAnchorInMelody(), nullptr);
    // The melody has no track yet: its notes take their score positions on
    // the time track it is meant for, else on its sound's own.
    QVSourceWave* wave = segment->getSourceWave();
    if (QVTimeTrack* track = timeTrack ? timeTrack : wave ? wave->getTimeTrack() : nullptr)
        QVDetection_findCurrentScoreNotePositionsInOrder(_notes, track, 0);
    return this;
}

void QVMelody::disposeNotes()
{
    if (!_notes)
        return;
    // The segments hold the melody: they leave it first, which breaks the
    // melody - note - segment cycle.
    while (_waveSegments && _waveSegments->getCount() > 0) {
        // The local reference keeps the segment alive through both calls, as the list itself does
        // not. removeWaveSegment is called even though the segment has just left the melody: it
        // does nothing if the segment is already gone from the list, and otherwise it guarantees
        // that the loop gets shorter and ends.
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::retain(static_cast<QVWaveSegment*>(_waveSegments->getLastObject()));
        segment->removeFromMelody();
        removeWaveSegment(segment.get());
    }
    for (int i = 0; i < _notes->getCount(); ++i)
        if (noteAt(i)->containingMelody() == this)
            noteAt(i)->_setContainingMelody(nullptr);
    _notes->removeAllObjects();
    KTReleaseAndClear(_rhythmNotes);
    _highestNote = _lowestNote = nullptr;
    _pitchRangeKnown = false;
}

// Changes reported from below pass through here and go on to the superobject. If one came from a
// note, the cached pitch range and rhythm notes are dropped and the melody is queued for
// validation.
void QVMelody::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind)
{
    if (QVMelodyNote* note = KTCast<QVMelodyNote>(changedObject)) {
        _pitchRangeKnown = false;
        KTReleaseAndClear(_rhythmNotes);
        markInvalid();
        // Undo and redo replay the notes' primitives only: the play tables and
        // the views learn here what the edit told them when it was made.
        KTUndoManager* undo = getUndoManager();
        if (undo && undo->isPerformingUndo() && note->containingMelody() == this) {
            // The kind of the replayed change is not translated into a parameter, so the tables
            // are refreshed with the global kind. A note that the undo has just taken out of this
            // melody is skipped by the test above.
            notesChanged(KTList::createWithObjects(note, nullptr), globalChangeKind);
            if (_displaySuspension == 0)
                note->invalidateEnvelope();
        }
    }
    notifySuperobjectAboutChangeOfKind(kind);
}

TZToneScale* QVMelody::scaleOrDefault(TZToneScale* scale)
{
    if (scale)
        return scale;
    if (TZToneScale* own = getToneScale())
        return own;
    return TZToneScale::defaultScale();
}

// The wave segments of the notes recompute their tables for the notes and
// every note between them; the views redraw; any change but a formant change
// drops the prepared MIDI events. Notes without a segment have no tables.
void QVMelody::invalidateAndUpdateParameterTables(KTList* notes, int kind, int flags)
{
    if (flags & kUpdateTables) {
        // Per segment: the listed notes and every note between them.
        std::vector<QVWaveSegment*> segments;
        // Collects each segment once, so that several listed notes of one segment lead to one
        // request to it. Objects that are no notes and notes without a segment are passed over.
        for (int i = 0; notes && i < notes->getCount(); ++i)
            if (QVMelodyNote* note = KTCast<QVMelodyNote>(notes->getObjectAtIndex(i)))
                if (QVWaveSegment* segment = note->containingWaveSegment())
                    if (std::find(segments.begin(), segments.end(), segment) == segments.end())
                        segments.push_back(segment);
        for (QVWaveSegment* segment : segments) {
            KTList* own = segment->getNotes();
            // These start values make an empty span: as long as no listed note is found, the
            // copying loop below runs zero times. With listed notes at 2 and 5, first becomes 2
            // and last 5, and notes 2, 3, 4 and 5 go into the group.
            int first = own->getCount(), last = -1;
            for (int i = 0; i < notes->getCount(); ++i) {
                const int index = own->getIndexOfObjectIdenticalTo(notes->getObjectAtIndex(i));
                if (index >= 0) {
                    first = std::min(first, index);
                    last = std::max(last, index);
                }
            }
            KTRef<KTList> group = KTRef<KTList>::adopt(KTNewObject<KTList>());
            for (int i = first; i <= last; ++i)
                group->addObject(own->getObjectAtIndex(i));
            segment->invalidateTablesForModifiedNotes(group.get(), kind);
        }
    }
    if ((flags & kUpdateDisplay) && _displaySuspension == 0) {
        for (int i = 0; notes && i < notes->getCount(); ++i)
            static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->invalidate(2);
        invalidate(2);
    }
    if (kind != formantKind)
        _setPlayedMidiEventPackets(nullptr);
    markInvalid();
}

// An empty or null list ends here, so an edit that touched nothing neither drops the MIDI events
// nor queues the melody.
void QVMelody::notesChanged(KTList* notes, int kind)
{
    if (notes && notes->getCount() > 0)
        invalidateAndUpdateParameterTables(notes, kind, kUpdateTables | kUpdateDisplay);
}

// Suspensions nest by counting. The call that brings the counter from 1 to 0 redraws, once for the
// whole melody; a surplus call at 0 does nothing.
void QVMelody::reenableDisplayUpdatesForGlobalChange()
{
    if (_displaySuspension > 0 && --_displaySuspension == 0)
        invalidate(2);
}

//==============================================================================
// Simple queries

bool QVMelody::isEmpty() const { return !_notes || _notes->getCount() == 0; }
QVMelodyNote* QVMelody::noteAt(int index) const { return static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(index)); }
QVMelodyNote* QVMelody::firstNote() const { return isEmpty() ? nullptr : noteAt(0); }
int QVMelody::indexOf(QVMelodyNote* note) const { return _notes->getIndexOfObjectIdenticalTo(note); }

KTList* QVMelody::rhythmNotes()
{
    // Built on first use and kept until a note changes, joins or leaves, each of which releases
    // the list.
    if (!_rhythmNotes) {
        _rhythmNotes = KTNewObject<KTList>();
        KTList* run = newAutoreleasedList();
        for (int i = 0; i < _notes->getCount(); ++i) {
            QVMelodyNote* note = noteAt(i);
            run->addObject(note);
            // A run ends at a note not tied to its successor. The last note of the melody closes
            // its run even if its flag is still set, as otherwise those notes would be missing. If
            // A is tied to B and C stands alone, the result is [A, B] and [C].
            if (!note->isGroupedWithNextNote() || i + 1 == _notes->getCount()) {
                _rhythmNotes->addObject(QVRhythmNote::createWithMelodyNotes(run));
                run->removeAllObjects();
            }
        }
    }
    return _rhythmNotes;
}

bool QVMelody::reflectsOriginalSourceWave()
{
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        // The anchors are compared with a margin of 1e-9, so a rounding difference does not count
        // as an edit; the other values are compared exactly with their neutral ones.
        if (std::fabs(note->timeAnchorInMelody() - note->timeAnchorInSourceWave()) > 1e-9 || note->pitchOffset() != 0
            || note->pitchCorrection() != 0 || note->amplitude() != 1 || note->formant() != 1 || note->isMuted())
            return false;
    }
    return true;
}

// This and the next method take the first and last notes in list order as the outer bounds, so the
// note list has to be sorted by time. An empty melody answers 0 for both.
double QVMelody::getMelodySoundStart() { return isEmpty() ? 0 : firstNote()->externalTimeStart(); }
double QVMelody::getMelodySoundEnd() { return isEmpty() ? 0 : noteAt(_notes->getCount() - 1)->externalTimeEnd(); }

KTList* QVMelody::getMelodyNotesTouchingTimeRange(double start, double end, bool includeTouching)
{
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        double s = note->externalTimeStart(), e = note->externalTimeEnd();
        // With includeTouching a shared border is enough: a note from 1 to 2 is listed for the
        // range 2 to 3. Without it the two have to overlap, and the same note is left out.
        if (includeTouching ? (s <= end && e >= start) : (s < end && e > start))
            list->addObject(note);
    }
    return list;
}

KTList* QVMelody::getMelodyNotesMostlyInTimeRange(double start, double end, double fraction)
{
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        double s = note->externalTimeStart(), e = note->externalTimeEnd();
        // The overlap is negative when note and range lie apart. For a note from 1 to 3, a range
        // from 2 to 5 and a fraction of 0.5, inside is 1, which reaches 0.5 * 2, so the note is
        // listed.
        double inside = std::min(e, end) - std::max(s, start);
        // The test for inside > 0 matters when the fraction is 0, where a note that merely borders
        // on the range would otherwise pass. A note without length has no share to measure and is
        // judged by its start alone.
        if (e > s ? inside >= fraction * (e - s) && inside > 0 : (s >= start && s <= end))
            list->addObject(note);
    }
    return list;
}

// A note's score span reaches to the next note's score position.
KTList* QVMelody::getMelodyNotesTouchingQuantaRange(int first, int last)
{
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i) {
        int start = noteAt(i)->getCurrentScoreNotePositionQuanta();
        // The last note has no successor, so its span is its own position. Both ends count: with
        // notes at 0 and 4, the range 4 to 4 lists both, because the first one's span ends at 4.
        int end = i + 1 < _notes->getCount() ? noteAt(i + 1)->getCurrentScoreNotePositionQuanta() : start;
        if (start <= last && end >= first)
            list->addObject(noteAt(i));
    }
    return list;
}

QVMelodyNote* QVMelody::noteWithEndClosestToExternalTime(double time)
{
    QVMelodyNote* best = nullptr;
    double distance = 0;
    for (int i = 0; i < _notes->getCount(); ++i) {
        double d = std::fabs(noteAt(i)->externalTimeEnd() - time);
        if (!best || d < distance) {
            best = noteAt(i);
            distance = d;
        }
    }
    return best;
}

QVMelodyNote* QVMelody::nonSilentNoteAtExternalTime(double time, QVMelodyNote* fromNote)
{
    // The search can begin at a note already known, to save walking from the front. A note that is
    // not in this melody gives a negative index, which becomes 0, so the whole melody is searched.
    int from = fromNote ? std::max(0, indexOf(fromNote)) : 0;
    for (int i = from; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        // The end is excluded, so at the border between two adjoining notes the later one is
        // found.
        if (!note->isSilenceOrNoise() && note->externalTimeStart() <= time && note->externalTimeEnd() > time)
            return note;
    }
    return nullptr;
}

QVMelodyNote* QVMelody::getMelodyNoteAtOrAfterExternalTime(double time)
{
    for (int i = 0; i < _notes->getCount(); ++i)
        if (noteAt(i)->externalTimeEnd() > time)
            return noteAt(i);
    return nullptr;
}

// Silence and noise have no say in the range. With none but such notes both pointers are null and
// both pitches 0, so _lowestNote is set exactly when _highestNote is.
bool QVMelody::findPitchRange()
{
    QVMelodyNote* high = nullptr;
    QVMelodyNote* low = nullptr;
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        if (note->isSilenceOrNoise())
            continue;
        if (!high || note->pitchCenter() > high->pitchCenter())
            high = note;
        if (!low || note->pitchCenter() < low->pitchCenter())
            low = note;
    }
    float maxPitch = high ? high->pitchCenter() : 0;
    float minPitch = low ? low->pitchCenter() : 0;
    bool changed = !_pitchRangeKnown || high != _highestNote || low != _lowestNote || maxPitch != _maxNotePitch || minPitch != _minNotePitch;
    _highestNote = high;
    _lowestNote = low;
    _maxNotePitch = maxPitch;
    _minNotePitch = minPitch;
    _pitchRangeKnown = true;
    return changed;
}

void QVMelody::ensurePitchRange()
{
    if (!_pitchRangeKnown)
        findPitchRange();
}

// Integer division as the score's clef choice expects: notes 60..72 give 5,
// so middle C sits at staff pitch 0.
int QVMelody::octaveOffsetForScoreNoteDisplay()
{
    ensurePitchRange();
    if (!_highestNote)
        return 0;
    int high = _highestNote->assignedScaleNote(-1, getToneScale());
    int low = _lowestNote->assignedScaleNote(-1, getToneScale());
    // Adding 6 before the division rounds the middle note to the nearer octave: 65 gives 71 / 12 -
    // 1 = 4, and 66 gives 72 / 12 - 1 = 5.
    return ((high + low) / 2 + 6) / 12 - 1;
}

// Takes the vector by value because it sorts it. An even count averages the two middle values: 1,
// 2, 4, 9 gives 3.
static float median(std::vector<float> values, float empty)
{
    if (values.empty())
        return empty;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

float QVMelody::getNotesQuantizeRatioMedian(KTList* notes)
{
    KTList* list = notes && notes->getCount() ? notes : _notes;
    std::vector<float> ratios;
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(list->getObjectAtIndex(i));
        if (!note->isSilenceOrNoise())
            ratios.push_back(note->quantizeRatio());
    }
    return median(std::move(ratios), 0);
}

// Brings a list into the shape the group code relies on: notes of this melody, each once, in
// melody order. For a list of C, A, A and a foreign X the result is A, C. Null gives an empty
// list.
KTList* QVMelody::notesOfMelody(KTList* notes)
{
    KTList* list = newAutoreleasedList();
    if (!notes)
        return list;
    std::unordered_set<KTObject*> wanted;
    for (int i = 0; i < notes->getCount(); ++i)
        wanted.insert(notes->getObjectAtIndex(i));
    for (int i = 0; i < _notes->getCount(); ++i)
        if (wanted.count(noteAt(i)))
            list->addObject(noteAt(i));
    return list;
}

// Null stands for the selection, while an empty list stays empty and so means no notes at all.
KTList* QVMelody::listOrSelection(KTList* notes) { return notes ? notesOfMelody(notes) : getSelectedNotes(); }

//==============================================================================
// Validation

KTList* QVMelody::getInvalidMelodies()
{
    // One list is shared by all melodies and made on the first call. It does not retain them;
    // membership is tied to _isInvalid, so entries should come and go through markInvalid and
    // removeFromInvalidList alone.
    static KTList* const list = [] {
        KTList* l = KTNewObject<KTList>();
        l->disableRetainCounting();
        return l;
    }();
    return list;
}

void QVMelody::markInvalid()
{
    if (_isInvalid)
        return;
    _isInvalid = true;
    getInvalidMelodies()->addObject(this);
}

void QVMelody::removeFromInvalidList()
{
    if (!_isInvalid)
        return;
    _isInvalid = false;
    getInvalidMelodies()->removeObjectIdenticalTo(this);
}

void QVMelody::validate()
{
    findPitchRange();
    double start = getMelodySoundStart(), end = getMelodySoundEnd();
    if (start != _lastSoundStart || end != _lastSoundEnd) {
        // The new bounds are stored before the notification is posted, so an observer that
        // validates the melody again finds them unchanged and does not set off another round.
        _lastSoundStart = start;
        _lastSoundEnd = end;
        KTNotificationCenter::getDefaultCenter()->postNotification(timeRangeDidChangeNotificationName(), this, nullptr, KTPostNow);
        timeRangeDidChange();
    }
    // Edits throw the prepared events away; they are built anew here, and only while the melody
    // sends MIDI.
    if (_sendMidi)
        _setPlayedMidiEventPackets(getMidiEvents(0, -1));
    // Comes last so that a change reported during the steps above does not leave the melody
    // queued.
    removeFromInvalidList();
}

//==============================================================================
// Selection

KTList* QVMelody::getSelectedNotes()
{
    // The selection is kept by the current representation, not by the notes, so a melody without
    // one has no selected notes. The items are gathered in a set and the notes then walked in
    // order, which gives melody order whatever the order of selection.
    KTList* list = newAutoreleasedList();
    TZDisplayRepBase* rep = getCurrentRepresentation();
    KTList* selected = rep ? rep->getSelectedSubRepresentations() : nullptr;
    if (!selected || selected->getCount() == 0)
        return list;
    std::unordered_set<KTObject*> items;
    for (int i = 0; i < selected->getCount(); ++i)
        items.insert(static_cast<TZDisplayRepBase*>(selected->getObjectAtIndex(i))->getDisplayedItem());
    for (int i = 0; i < _notes->getCount(); ++i)
        if (items.count(noteAt(i)))
            list->addObject(noteAt(i));
    return list;
}

KTList* QVMelody::getUnselectedNotes()
{
    KTList* selected = getSelectedNotes();
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!selected->containsObjectIdenticalTo(noteAt(i)))
            list->addObject(noteAt(i));
    return list;
}

QVMelodyNote* QVMelody::getFirstSelectedMelodyNote() { return static_cast<QVMelodyNote*>(getSelectedNotes()->getFirstObject()); }

QVMelodyNote* QVMelody::getCurrentMelodyNote()
{
    TZDisplayRepBase* rep = getCurrentRepresentation();
    KTList* selected = rep ? rep->getSelectedSubRepresentations() : nullptr;
    // Walks backwards to find the entry latest in the selection list; items that are no notes, or
    // belong to another melody, are passed over.
    for (int i = selected ? selected->getCount() - 1 : -1; i >= 0; --i) {
        TZDisplayedItem* item = static_cast<TZDisplayRepBase*>(selected->getObjectAtIndex(i))->getDisplayedItem();
        if (QVMelodyNote* note = KTCast<QVMelodyNote>(item); note && note->containingMelody() == this)
            return note;
    }
    return nullptr;
}

// Relies on getSelectedNotes answering in melody order, so that the first and last entries give
// the outer times. Without a selection both results are 0; either pointer may be null.
void QVMelody::getTimeRangeForSelectedNotes(double* start, double* end)
{
    KTList* selected = getSelectedNotes();
    double s = 0, e = 0;
    if (selected->getCount()) {
        s = static_cast<QVMelodyNote*>(selected->getFirstObject())->externalTimeStart();
        e = static_cast<QVMelodyNote*>(selected->getLastObject())->externalTimeEnd();
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

KTList* QVMelody::_getMelodyNotesInSelectionRange(bool includePartly)
{
    double start, end;
    getTimeRangeForSelectedNotes(&start, &end);
    if (start == 0 && end == 0)
        return newAutoreleasedList();
    if (includePartly)
        return getMelodyNotesTouchingTimeRange(start, end, false);
    // Without includePartly a note has to lie inside with both ends, borders included, so
    // unselected notes between two selected ones are listed as well.
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i)
        if (noteAt(i)->externalTimeStart() >= start && noteAt(i)->externalTimeEnd() <= end)
            list->addObject(noteAt(i));
    return list;
}

KTList* QVMelody::getAllNotesWithSameNoteAndOctaveAsSelected()
{
    KTList* list = newAutoreleasedList();
    QVMelodyNote* selected = getFirstSelectedMelodyNote();
    if (!selected)
        return list;
    int wanted = selected->assignedScaleNote(-1, getToneScale());
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!noteAt(i)->isSilenceOrNoise() && noteAt(i)->assignedScaleNote(-1, getToneScale()) == wanted)
            list->addObject(noteAt(i));
    return list;
}

KTList* QVMelody::getAllNotesWithSameNoteAsSelected()
{
    KTList* list = newAutoreleasedList();
    QVMelodyNote* selected = getFirstSelectedMelodyNote();
    if (!selected)
        return list;
    int steps = scaleOrDefault(nullptr)->notesPerOctave();
    // The second remainder brings negative notes into range: with 12 steps, -1 % 12 is -1 in C++,
    // and adding 12 gives 11.
    auto pitchClass = [steps](int note) { return ((note % steps) + steps) % steps; };
    int wanted = pitchClass(selected->assignedScaleNote(-1, getToneScale()));
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!noteAt(i)->isSilenceOrNoise() && pitchClass(noteAt(i)->assignedScaleNote(-1, getToneScale())) == wanted)
            list->addObject(noteAt(i));
    return list;
}

// Same place in the bar, by score position on the melody's time map.
KTList* QVMelody::getAllNotesWithSameBarPositionQuantaAsSelected()
{
    KTList* list = newAutoreleasedList();
    QVMelodyNote* selected = getFirstSelectedMelodyNote();
    QVTimeTrack* track = getTimeTrack();
    if (!selected || !track)
        return list;
    auto inBar = [track](QVMelodyNote* note) {
        int perBar = std::max(1, track->getBarQuantaAtTime(note->timeAnchorInMelody()));
        int q = note->getCurrentScoreNotePositionQuanta();
        // With 16 quanta per bar, position 35 gives 3 and position -1 gives 15.
        return ((q % perBar) + perBar) % perBar;
    };
    int wanted = inBar(selected);
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!noteAt(i)->isSilenceOrNoise() && inBar(noteAt(i)) == wanted)
            list->addObject(noteAt(i));
    return list;
}

// Answers -1 without a selection, 0 if none of the selected notes wants a transition, 1 if all do
// and 2 if they differ.
int QVMelody::wantedTransitionStateOfSelectedNotes()
{
    KTList* selected = getSelectedNotes();
    if (selected->getCount() == 0)
        return -1;
    int wanting = 0;
    for (int i = 0; i < selected->getCount(); ++i)
        wanting += static_cast<QVMelodyNote*>(selected->getObjectAtIndex(i))->wantsPitchTransition() ? 1 : 0;
    return wanting == 0 ? 0 : (wanting == selected->getCount() ? 1 : 2);
}

// Stops at the first selected note for which the test holds. An empty selection answers false, so
// none of the reset queries below is true then.
template <class Predicate>
static bool anySelected(QVMelody* melody, Predicate differs)
{
    KTList* selected = melody->getSelectedNotes();
    for (int i = 0; i < selected->getCount(); ++i)
        if (differs(static_cast<QVMelodyNote*>(selected->getObjectAtIndex(i))))
            return true;
    return false;
}

bool QVMelody::pitchOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->pitchOffset() != 0 || n->pitchCorrection() != 0; });
}
// Alignment rates and transitions are compared with the analysed values kept in the note, while
// pitch, formant, level and mute state are compared with fixed neutral values. What counts as
// reset can therefore differ from note to note for the former.
bool QVMelody::noteAlignOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->noteCurveAlignRate() != n->_analysedAlignRate; });
}
bool QVMelody::noteWideAlignOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->noteCurveWideAlignRate() != n->_analysedWideAlignRate; });
}
bool QVMelody::pitchTransitionOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->pitchTransition() != n->_analysedPitchTransition; });
}
bool QVMelody::formantOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->formant() != 1; });
}
bool QVMelody::formantTransitionOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->formantTransition() != n->_analysedFormantTransition; });
}
bool QVMelody::ampOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->amplitude() != 1; });
}
bool QVMelody::ampTransitionOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->ampTransition() != n->_analysedAmpTransition; });
}
bool QVMelody::muteStateOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->isMuted(); });
}
bool QVMelody::timeCurveOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return std::fabs(n->timeAnchorInMelody() - n->timeAnchorInSourceWave()) > 1e-9; });
}
bool QVMelody::speedAngleOfNotesCanBeReset()
{
    return anySelected(this, [](QVMelodyNote* n) { return n->getManualEditedSpeedAngleRatio() != 0; });
}

//==============================================================================
// Note groups

bool QVMelody::isAnyNoteGrouped(KTList* notes)
{
    KTList* list = notesOfMelody(notes);
    for (int i = 0; i < list->getCount(); ++i)
        if (static_cast<QVMelodyNote*>(list->getObjectAtIndex(i))->isNoteGroupMember())
            return true;
    return false;
}

bool QVMelody::makeNoteGroup(KTList* notes)
{
    KTList* list = notesOfMelody(notes);
    if (list->getCount() < 2)
        return false;
    int first = indexOf(static_cast<QVMelodyNote*>(list->getFirstObject()));
    // The notes must follow each other without a gap. Indices 3, 4, 6 are refused because 6 - 3 is
    // 3 and not 2; this works because the list is sorted and free of duplicates.
    if (indexOf(static_cast<QVMelodyNote*>(list->getLastObject())) - first != list->getCount() - 1)
        return false;
    // A note belongs to one group: the groups the notes were in dissolve.
    ungroupNotes(list);
    // A flag still set on the note before would tie it to the new group's first note and so draw
    // it in.
    if (QVMelodyNote* before = noteAt(first)->previousNoteInMelody(); before && before->isGroupedWithNextNote())
        before->_setGroupedWithNext(false);
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(list->getObjectAtIndex(i));
        note->_setGroupedWithNext(i + 1 < list->getCount());
        note->_setGroupMainNote(i == 0);
    }
    notesChanged(list, noteStructureKind);
    return true;
}

bool QVMelody::ungroupNotes(KTList* notes)
{
    KTList* all = getAllNotesIncludedInGroupsWithNotes(notes);
    bool changed = false;
    KTList* touched = newAutoreleasedList();
    for (int i = 0; all && i < all->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(all->getObjectAtIndex(i));
        // Writes to notes that carry a flag and leaves the rest alone, so no needless changes are
        // made and the result tells whether any flag was cleared.
        if (note->isGroupedWithNextNote() || note->isGroupMainNote()) {
            note->_setGroupedWithNext(false);
            note->_setGroupMainNote(false);
            touched->addObject(note);
            changed = true;
        }
    }
    notesChanged(touched, noteStructureKind);
    return changed;
}

KTList* QVMelody::getNoteGroupContainingNote(QVMelodyNote* note)
{
    return note && note->containingMelody() == this ? note->getContainingNoteGroup() : nullptr;
}

QVMelodyNote* QVMelody::getMainNoteOfGroupContainingNote(QVMelodyNote* note)
{
    return note && note->containingMelody() == this ? note->getNoteGroupMainNote() : nullptr;
}

void QVMelody::setGroupMainNote(QVMelodyNote* note)
{
    KTList* group = getNoteGroupContainingNote(note);
    if (!group)
        return;
    for (int i = 0; i < group->getCount(); ++i) {
        QVMelodyNote* member = static_cast<QVMelodyNote*>(group->getObjectAtIndex(i));
        // Writes just the members whose flag is wrong: the old main note loses the mark and the
        // new one gets it.
        if (member->isGroupMainNote() != (member == note))
            member->_setGroupMainNote(member == note);
    }
    notesChanged(group, noteStructureKind);
}

KTList* QVMelody::getAllNotesIncludedInGroupsWithNotes(KTList* notes)
{
    KTList* list = notesOfMelody(notes);
    if (list->getCount() == 0)
        return nullptr;
    std::unordered_set<KTObject*> members;
    for (int i = 0; i < list->getCount(); ++i) {
        members.insert(list->getObjectAtIndex(i));
        if (KTList* group = static_cast<QVMelodyNote*>(list->getObjectAtIndex(i))->getContainingNoteGroup())
            for (int k = 0; k < group->getCount(); ++k)
                members.insert(group->getObjectAtIndex(k));
    }
    KTList* result = newAutoreleasedList();
    for (int i = 0; i < _notes->getCount(); ++i)
        if (members.count(noteAt(i)))
            result->addObject(noteAt(i));
    return result;
}

//==============================================================================
// MIDI settings

void QVMelody::midiOutChanged()
{
    // The prepared events were made with the old settings. They are dropped at once and built
    // again in validate, for which markInvalid queues the melody.
    _setPlayedMidiEventPackets(nullptr);
    didChange(melodyMidiOutDidChangeKind());
    markInvalid();
}

void QVMelody::setShouldSendMidi(int flag)
{
    if (!hasDetectedNotes() || (flag != 0) == _sendMidi)
        return;
    _setShouldSendMidi(flag);
    validate();
}

void QVMelody::setMidiSendChannel(int channel)
{
    // Clamping comes before the comparison: asking for channel 20 while 15 is set changes nothing
    // and leaves no undo step. The other setters with a range work the same way.
    channel = std::clamp(channel, 0, 15);
    if (channel != _midiSendChannel)
        _setMidiSendChannel(channel);
}

static bool sameText(KTString* a, KTString* b) { return a == b || (a && b && a->isEqualTo(b)); }

void QVMelody::setMidiSendPortIdentifier(KTString* identifier)
{
    if (!sameText(identifier, _midiSendPortIdentifier))
        _setMidiSendPortIdentifier(identifier);
}

void QVMelody::setMidiSendInstrumentTrack(KTObject* track)
{
    if (track != _midiSendInstrumentTrack)
        _setMidiSendInstrumentTrack(track);
}

void QVMelody::setMidiSendReWireIdentifier(KTString* identifier)
{
    if (!sameText(identifier, _midiSendReWireIdentifier))
        _setMidiSendReWireIdentifier(identifier);
}

void QVMelody::setVelocityMapValues(float low, float high, float power)
{
    if (low != _velocityMap[0])
        _setVelocityMapLowLimit(low);
    if (high != _velocityMap[1])
        _setVelocityMapHighLimit(high);
    if (power != _velocityMap[2])
        _setVelocityMapPower(power);
}

void QVMelody::setEnvelopeMapValues(float low, float high, float power)
{
    if (low != _envelopeMap[0])
        _setEnvelopeMapLowLimit(low);
    if (high != _envelopeMap[1])
        _setEnvelopeMapHighLimit(high);
    if (power != _envelopeMap[2])
        _setEnvelopeMapPower(power);
}

void QVMelody::setShouldUsePitchBend(bool flag)
{
    if (flag != _usePitchBend)
        _setShouldUsePitchBend(flag);
}

void QVMelody::setPitchBendMode(int mode)
{
    mode = std::clamp(mode, 0, 2);
    if (mode != _pitchBendMode)
        _setPitchBendMode(mode);
}

void QVMelody::setPitchBendRange(int semitones)
{
    semitones = std::clamp(semitones, 1, 24);
    if (semitones != _pitchBendRange)
        _setPitchBendRange(semitones);
}

void QVMelody::setShouldUseEnvelope(bool flag)
{
    if (flag != _useEnvelope)
        _setShouldUseEnvelope(flag);
}

void QVMelody::setEnvelopeCtrlNum(int controller)
{
    controller = std::clamp(controller, 0, 127);
    if (controller != _envelopeCtrlNum)
        _setEnvelopeCtrlNum(controller);
}

void QVMelody::setStartEnvelopeFactor(float factor)
{
    if (factor != _startEnvelopeFactor)
        _setStartEnvelopeFactor(factor);
}

float QVMelody::getMedianAmpScale()
{
    std::vector<float> values;
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!noteAt(i)->isSilence())
            values.push_back(noteAt(i)->getMaximumDisplayAmplitude());
    return median(std::move(values), 1);
}

int QVMelody::getVelocityForEnergy(float energy, float maximumEnergy) const
{
    float low = _velocityMap[0], high = _velocityMap[1], power = _velocityMap[2];
    double level = low;
    if (low <= high) {
        // The share is held within 0 to 1, so energy above the maximum gives the high limit. A
        // maximum of 0 or less counts as no energy instead of being divided by.
        double share = maximumEnergy > 0 ? std::clamp(double(energy) / maximumEnergy, 0.0, 1.0) : 0;
        // With limits 0 and 1, a share of 0.25 and a power of 0.5 the level is 0.5, and 127 * 0.5
        // + 0.5 gives velocity 64. With a power of 1 the level is 0.25 and the velocity 32.
        level = low + std::pow(share, double(power)) * (high - low);
    }
    // Adding 0.5 rounds to the nearest whole number. The lower bound is 1 because MIDI reads a
    // note-on with velocity 0 as a note-off.
    return std::clamp(int(127 * level + 0.5), 1, 127);
}

void QVMelody::_setPlayedMidiEventPackets(KTList* packets)
{
    // With nothing to drop there is no need to wait for the audio thread, which counts because
    // note edits come through here as well.
    if (!packets && !_playedMidiEventPackets)
        return;
    KTRef<KTStorage> beats;
    if (packets) {
        beats = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
        // The beats are stored by value, and beat i belongs to packet i, so the two lists are
        // built and swapped together.
        beats->setStoresElementsByReference(false);
        beats->setElementSize(sizeof(double));
        beats->setCapacity(packets->getCount());
        for (int i = 0; i < packets->getCount(); ++i) {
            double beat = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(i))->getTimestamp();
            beats->addElement(&beat);
        }
    }
    // The sender reads the lists on the audio thread without a lock; it keeps
    // no reference across cycles, so it must search again before the next one.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        manager->waitUntilProcessingFinished();
    QVMelodyMidiSender* sender = getMidiSender();
    // Has to come after the wait and before the releases below, so that the sender lets go of the
    // old lists while they still exist.
    if (sender)
        sender->invalidate();
    KTList* oldPackets = _playedMidiEventPackets;
    KTStorage* oldBeats = _playedMidiEventBeats;
    // The new list is retained before the old one is released, so passing in the list already held
    // works too. For the beats, detach hands the local reference over to the member.
    _playedMidiEventPackets = packets ? static_cast<KTList*>(packets->retain()) : nullptr;
    _playedMidiEventBeats = beats.detach();
    if (oldPackets)
        oldPackets->release();
    if (oldBeats)
        oldBeats->release();
}

// The events are read from the wave segments' MIDI pitch and envelope
// tables; a melody without segments has nothing to send.

//==============================================================================
// Name and detection parameters

void QVMelody::setMelodyName(KTString* name)
{
    if (sameText(name, _name))
        return;
    _setMelodyName(name);
    if (_nameIsInitial)
        _setMelodyNameIsInital(false);
    // Observers listen on the arrangement; without one nobody shows the name.
    if (KTModelObject* arrangement = getArrangement())
        KTNotificationCenter::getDefaultCenter()->postNotification(nameDidChangeNotificationName(), arrangement, nullptr, KTPostNow);
}

KTString* QVMelody::getUniqueMelodyName()
{
    KTString* name = _name ? _name : KTSTR("");
    int index = getTrackIndex();
    return index < 0 ? name : KTString::createWithFormat("%d. %s", index + 1, name->getCString());
}

void QVMelody::setDetectionParameters(QVDetectSoundfileParameters* parameters) { KTAssign(_detectionParameters, parameters); }

void QVMelody::takeDetectSoundfileParametersFromBaseSourceWave()
{
    auto* base = _waveSegments && _waveSegments->getCount() ? static_cast<QVWaveSegment*>(_waveSegments->getObjectAtIndex(0)) : nullptr;
    QVSourceWave* wave = base ? base->getSourceWave() : nullptr;
    QVDetectSoundfileParameters* parameters = wave ? wave->getDetectSoundfileParameters() : nullptr;
    if (!parameters)
        return;
    // The values go into an object of the melody's own, so changing the melody's parameters does
    // not touch the object the source wave holds. If the wave or its parameters are missing, the
    // current ones stay.
    KTRef<QVDetectSoundfileParameters> own = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    own->initFrom(parameters);
    setDetectionParameters(own.get());
}

//==============================================================================
// Undo primitives

void QVMelody::_insertNoteAtIndex(QVMelodyNote* note, int index)
{
    if (!note || indexOf(note) >= 0)
        return;
    // Leaving the other melody may drop the last reference to the note, so one is held until this
    // list has taken it.
    KTRef<QVMelodyNote> keep = KTRef<QVMelodyNote>::retain(note);
    // The removal registers its own inverse in the other melody before the one here. Undone in
    // reverse order, the note leaves this melody first and then returns to the old one.
    if (QVMelody* other = note->containingMelody())
        other->_removeNote(note);
    index = std::clamp(index, 0, _notes->getCount());
    _notes->insertObjectAtIndex(note, index);
    note->_setContainingMelody(this);
    registerInverseMethodCall("_removeNote", "v@", note);
    _pitchRangeKnown = false;
    KTReleaseAndClear(_rhythmNotes);
    didChange(melodyNotesDidChangeKind());
    markInvalid();
}

void QVMelody::_removeNote(QVMelodyNote* note)
{
    int index = note ? indexOf(note) : -1;
    if (index < 0)
        return;
    // The note is still used after it has left the list, so a reference is held until the end.
    KTRef<QVMelodyNote> keep = KTRef<QVMelodyNote>::retain(note);
    // The index is stored while the note is still in the list, so undo puts it back in the same
    // place.
    registerInverseMethodCall("_insertNoteAtIndex", "v@i", note, index);
    _notes->removeObjectAtIndex(index);
    note->_setContainingMelody(nullptr);
    _pitchRangeKnown = false;
    // If the removed note was one of these two, the pointer could outlive it; the range is found
    // again on demand.
    _highestNote = _lowestNote = nullptr;
    KTReleaseAndClear(_rhythmNotes);
    didChange(melodyNotesDidChangeKind());
    markInvalid();
}

void QVMelody::_setMelodyName(KTString* name)
{
    // The inverse is registered first because it takes the old name, which KTAssign replaces. The
    // setters below keep the same order: register the old value, then store the new one.
    registerInverseMethodCall("_setMelodyName", "v@", _name);
    KTAssign(_name, name);
    didChange(melodyDidChangeKind());
}

void QVMelody::_setMelodyNameIsInital(bool flag)
{
    registerInverseMethodCall("_setMelodyNameIsInital", "vc", int(_nameIsInitial));
    _nameIsInitial = flag;
}

void QVMelody::_setPitchRatio(float ratio)
{
    registerInverseMethodCall("_setPitchRatio", "vf", double(getPitchRatio()));
    // The ratio is an atomic, so another thread reads either the old or the new value; relaxed
    // order promises nothing about other fields.
    _pitchRatio.store(ratio, std::memory_order_relaxed);
    didChange(melodyDidChangeKind());
}

void QVMelody::_setFormantRatio(float ratio)
{
    registerInverseMethodCall("_setFormantRatio", "vf", double(getFormantRatio()));
    _formantRatio.store(ratio, std::memory_order_relaxed);
    didChange(melodyDidChangeKind());
}

// Dragged from panels and controllers: the whole drag is one undo step.
void QVMelody::setPitchRatio(float ratio)
{
    // Written as !(ratio > 0) so that a NaN is refused along with zero and negative ratios.
    if (!(ratio > 0) || ratio == getPitchRatio())
        return;
    // Stores the ratio itself rather than calling _setPitchRatio, which would register a further
    // inverse for each step of the drag.
    registerAndFreezeInverseMethodCall("_setPitchRatio", "vf", double(getPitchRatio()));
    _pitchRatio.store(ratio, std::memory_order_relaxed);
    didChange(melodyDidChangeKind());
}

void QVMelody::setFormantRatio(float ratio)
{
    if (!(ratio > 0) || ratio == getFormantRatio())
        return;
    registerAndFreezeInverseMethodCall("_setFormantRatio", "vf", double(getFormantRatio()));
    _formantRatio.store(ratio, std::memory_order_relaxed);
    didChange(melodyDidChangeKind());
}

void QVMelody::_setTakesGlobalOffsets(bool flag)
{
    registerInverseMethodCall("_setTakesGlobalOffsets", "vc", int(getTakesGlobalOffsets()));
    _takesGlobalOffsets.store(flag ? 1.0f : 0.0f, std::memory_order_relaxed);
    didChange(melodyDidChangeKind());
}

void QVMelody::_setNotesHaveTonalMeaning(bool flag)
{
    registerInverseMethodCall("_setNotesHaveTonalMeaning", "vc", int(_notesHaveTonalMeaning));
    _notesHaveTonalMeaning = flag;
    didChange(melodyDidChangeKind());
    invalidate(2);
}

// Generates one undo primitive: register the old value, store the new one, drop the MIDI events.
// The name is turned into the string under which undo looks the method up, so each use needs a
// matching entry in the method table below. Values are not checked here; where a range applies,
// the public setters do the clamping.
#define QV_MIDI_PRIMITIVE(Name, Type, field, signature, Passed) \
    void QVMelody::Name(Type value)                             \
    {                                                           \
        registerInverseMethodCall(#Name, signature, Passed(field)); \
        field = value;                                          \
        midiOutChanged();                                       \
    }

// Passed is the type the old value is widened to for the call: int for bool and int fields, double
// for float ones. It has to fit the letter in the signature: i, c or f.
QV_MIDI_PRIMITIVE(_setMidiSendChannel, int, _midiSendChannel, "vi", int)
QV_MIDI_PRIMITIVE(_setPitchBendMode, int, _pitchBendMode, "vi", int)
QV_MIDI_PRIMITIVE(_setPitchBendRange, int, _pitchBendRange, "vi", int)
QV_MIDI_PRIMITIVE(_setEnvelopeCtrlNum, int, _envelopeCtrlNum, "vi", int)
QV_MIDI_PRIMITIVE(_setShouldUsePitchBend, bool, _usePitchBend, "vc", int)
QV_MIDI_PRIMITIVE(_setShouldUseEnvelope, bool, _useEnvelope, "vc", int)
QV_MIDI_PRIMITIVE(_setVelocityMapLowLimit, float, _velocityMap[0], "vf", double)
QV_MIDI_PRIMITIVE(_setVelocityMapHighLimit, float, _velocityMap[1], "vf", double)
QV_MIDI_PRIMITIVE(_setVelocityMapPower, float, _velocityMap[2], "vf", double)
QV_MIDI_PRIMITIVE(_setEnvelopeMapLowLimit, float, _envelopeMap[0], "vf", double)
QV_MIDI_PRIMITIVE(_setEnvelopeMapHighLimit, float, _envelopeMap[1], "vf", double)
QV_MIDI_PRIMITIVE(_setEnvelopeMapPower, float, _envelopeMap[2], "vf", double)
QV_MIDI_PRIMITIVE(_setStartEnvelopeFactor, float, _startEnvelopeFactor, "vf", double)

void QVMelody::_setShouldSendMidi(int flag)
{
    registerInverseMethodCall("_setShouldSendMidi", "vi", int(_sendMidi));
    _sendMidi = flag != 0;
    midiOutChanged();
}

void QVMelody::_setMidiSendPortIdentifier(KTString* identifier)
{
    registerInverseMethodCall("_setMidiSendPortIdentifier", "v@", _midiSendPortIdentifier);
    KTAssign(_midiSendPortIdentifier, identifier);
    midiOutChanged();
}

void QVMelody::_setMidiSendInstrumentTrack(KTObject* track)
{
    registerInverseMethodCall("_setMidiSendInstrumentTrack", "v@", _midiSendInstrumentTrack);
    KTAssign(_midiSendInstrumentTrack, track);
    midiOutChanged();
}

void QVMelody::_setMidiSendReWireIdentifier(KTString* identifier)
{
    registerInverseMethodCall("_setMidiSendReWireIdentifier", "v@", _midiSendReWireIdentifier);
    KTAssign(_midiSendReWireIdentifier, identifier);
    midiOutChanged();
}

namespace {
// One template serves the primitives that take a bool. The argument was registered with the letter
// c, so it is read as a char and turned into a bool by comparing with 0. The first argument of the
// call has index 1.
template <void (QVMelody::*method)(bool)>
intptr_t invokeFlag(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<QVMelody*>(self)->*method)(KTGetTypedArgument<char>("char", 1, arguments) != 0);
    return 0;
}

// Written out by hand because it takes two arguments, at index 1 and 2, while the setter macro
// names one. The order has to match the signature v@i in _removeNote.
intptr_t invokeInsertNoteAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVMelody*>(self)->_insertNoteAtIndex(KTGetTypedArgument<QVMelodyNote*>("QVMelodyNote *", 1, arguments),
        KTGetTypedArgument<int32_t>("int", 2, arguments));
    return 0;
}
} // namespace

#define QV_M_FLOAT(Name) KT_HIDDEN_SETTER(QVMelody, #Name, "float", Name)
#define QV_M_INT(Name) KT_HIDDEN_SETTER(QVMelody, #Name, "int", Name)
#define QV_M_FLAG(Name) KT_HIDDEN_METHOD(#Name, &invokeFlag<&QVMelody::Name>)

// Lists the primitives that can be called by name when an edit is undone. A new primitive that
// registers an inverse needs an entry here under exactly the name it passes to
// registerInverseMethodCall.
KT_IMPLEMENT_METHOD_TABLE(QVMelody, KTModelObject,
    KT_HIDDEN_METHOD("_insertNoteAtIndex", &invokeInsertNoteAtIndex),
    KT_HIDDEN_SETTER(QVMelody, "_removeNote", "QVMelodyNote *", _removeNote),
    KT_HIDDEN_SETTER(QVMelody, "_setMelodyName", "KTString *", _setMelodyName),
    KT_HIDDEN_SETTER(QVMelody, "_setMidiSendPortIdentifier", "KTString *", _setMidiSendPortIdentifier),
    KT_HIDDEN_SETTER(QVMelody, "_setMidiSendReWireIdentifier", "KTString *", _setMidiSendReWireIdentifier),
    KT_HIDDEN_SETTER(QVMelody, "_setMidiSendInstrumentTrack", "KTObject *", _setMidiSendInstrumentTrack),
    QV_M_FLAG(_setMelodyNameIsInital), QV_M_FLAG(_setTakesGlobalOffsets), QV_M_FLAG(_setNotesHaveTonalMeaning),
    QV_M_FLAG(_setShouldUsePitchBend), QV_M_FLAG(_setShouldUseEnvelope),
    QV_M_FLOAT(_setPitchRatio), QV_M_FLOAT(_setFormantRatio), QV_M_FLOAT(_setVelocityMapLowLimit),
    QV_M_FLOAT(_setVelocityMapHighLimit), QV_M_FLOAT(_setVelocityMapPower), QV_M_FLOAT(_setEnvelopeMapLowLimit),
    QV_M_FLOAT(_setEnvelopeMapHighLimit), QV_M_FLOAT(_setEnvelopeMapPower), QV_M_FLOAT(_setStartEnvelopeFactor),
    QV_M_INT(_setShouldSendMidi), QV_M_INT(_setMidiSendChannel), QV_M_INT(_setPitchBendMode),
    QV_M_INT(_setPitchBendRange), QV_M_INT(_setEnvelopeCtrlNum))

//==============================================================================
// Archive: version 1. The instrument track is a reference (its mixer owns
// it); the notes are the melody's own.

void QVMelody::encodeWithCoder(KTCoder* coder)
{
    // Values are written without names, so their order is the format. initWithCoder reads them in
    // exactly this sequence; a field added or moved here has to be treated the same there, under a
    // new version number.
    TZDisplayedItem::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVMelody"), kClassVersion);
    coder->encodeObject(_name);
    coder->encodeBool(_nameIsInitial);
    coder->encodeObject(_notes);
    coder->encodeFloat(getPitchRatio());
    coder->encodeFloat(getFormantRatio());
    coder->encodeFloat(_takesGlobalOffsets.load(std::memory_order_relaxed));
    coder->encodeBool(_notesHaveTonalMeaning);
    coder->encodeBool(_sendMidi);
    coder->encodeInt(_midiSendChannel);
    coder->encodeObject(_midiSendPortIdentifier);
    coder->encodeObjectReference(_midiSendInstrumentTrack);
    coder->encodeObject(_midiSendReWireIdentifier);
    for (float value : _velocityMap)
        coder->encodeFloat(value);
    coder->encodeBool(_usePitchBend);
    coder->encodeInt(_pitchBendMode);
    coder->encodeInt(_pitchBendRange);
    coder->encodeBool(_useEnvelope);
    coder->encodeInt(_envelopeCtrlNum);
    for (float value : _envelopeMap)
        coder->encodeFloat(value);
    coder->encodeFloat(_startEnvelopeFactor);
    coder->encodeObject(_detectionParameters);
    coder->encodeDouble(_melodyStart);
    coder->encodeDouble(_externalTimeOffset);
}

void QVMelody::initWithCoder(KTCoder* coder)
{
    TZDisplayedItem::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVMelody"));
    // Refuses older and newer versions alike: fields are read by position, so another layout would
    // put values in the wrong places.
    if (version != kClassVersion) {
        KTLog("QVMelody: archive version %d is not readable", version);
        coder->cancelCodingWithReason(KTString::createWithFormat("QVMelody: unknown archive version %d.", version));
        return;
    }
    KTAssign(_name, KTCast<KTString>(coder->decodeObject()));
    _nameIsInitial = coder->decodeBool();
    KTObject* notes = coder->decodeObject();
    float pitchRatio = coder->decodeFloat();
    float formantRatio = coder->decodeFloat();
    float takesGlobal = coder->decodeFloat();
    _notesHaveTonalMeaning = coder->decodeBool();
    _sendMidi = coder->decodeBool();
    _midiSendChannel = coder->decodeInt();
    KTAssign(_midiSendPortIdentifier, KTCast<KTString>(coder->decodeObject()));
    // Only a mixer track is an instrument track: anything else the slot names
    // (the melody itself, which would then hold itself) reads as none.
    KTAssign(_midiSendInstrumentTrack, KTCast<KTAudioMixerTrack>(coder->decodeObject()));
    KTAssign(_midiSendReWireIdentifier, KTCast<KTString>(coder->decodeObject()));
    for (float& value : _velocityMap)
        value = coder->decodeFloat();
    _usePitchBend = coder->decodeBool();
    _pitchBendMode = coder->decodeInt();
    _pitchBendRange = coder->decodeInt();
    _useEnvelope = coder->decodeBool();
    _envelopeCtrlNum = coder->decodeInt();
    for (float& value : _envelopeMap)
        value = coder->decodeFloat();
    _startEnvelopeFactor = coder->decodeFloat();
    KTAssign(_detectionParameters, KTCast<QVDetectSoundfileParameters>(coder->decodeObject()));
    _melodyStart = coder->decodeDouble();
    _externalTimeOffset = coder->decodeDouble();

    float values[] = {pitchRatio, formantRatio, takesGlobal, _velocityMap[0], _velocityMap[1], _velocityMap[2], _envelopeMap[0],
        _envelopeMap[1], _envelopeMap[2], _startEnvelopeFactor, float(_melodyStart), float(_externalTimeOffset)};
    // One NaN or infinite value refuses the whole archive, while finite ratios and MIDI settings
    // out of range are repaired further down.
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); })) {
        KTLog("QVMelody: the archive holds a value that is not a number; refused");
        coder->cancelCodingWithReason(KTSTR("QVMelody: a ratio or MIDI map value is not a number."));
        return;
    }
    // The list's own record may come later in the archive: its members are
    // checked when every object is decoded.
    KTAssign(_decodedNotes, notes);
    if (!(pitchRatio > 0) || !(formantRatio > 0)) {
        KTLog("QVMelody: decoded pitch ratio %g or formant ratio %g is not positive; reset to 1", double(pitchRatio), double(formantRatio));
        // The comparison is repeated for each ratio, so a good one survives next to a bad one: -2
        // and 1.5 become 1 and 1.5.
        pitchRatio = pitchRatio > 0 ? pitchRatio : 1;
        formantRatio = formantRatio > 0 ? formantRatio : 1;
    }
    _pitchRatio.store(pitchRatio, std::memory_order_relaxed);
    _formantRatio.store(formantRatio, std::memory_order_relaxed);
    _takesGlobalOffsets.store(takesGlobal != 0 ? 1.0f : 0.0f, std::memory_order_relaxed);
    if (_midiSendChannel < 0 || _midiSendChannel > 15 || _pitchBendMode < 0 || _pitchBendMode > 2 || _pitchBendRange < 1
        || _pitchBendRange > 24 || _envelopeCtrlNum < 0 || _envelopeCtrlNum > 127) {
        KTLog("QVMelody: decoded MIDI settings out of range (channel %d, bend mode %d, range %d, controller %d); clamped",
            _midiSendChannel, _pitchBendMode, _pitchBendRange, _envelopeCtrlNum);
        // Each setting gets the limits of its public setter. An archived channel of 20 becomes 15,
        // and settings already in range pass through unchanged.
        _midiSendChannel = std::clamp(_midiSendChannel, 0, 15);
        _pitchBendMode = std::clamp(_pitchBendMode, 0, 2);
        _pitchBendRange = std::clamp(_pitchBendRange, 1, 24);
        _envelopeCtrlNum = std::clamp(_envelopeCtrlNum, 0, 127);
    }
}

// The notes' melody link is not trusted from the archive: the list decides.
void QVMelody::awakeAfterUsingCoder(KTCoder* coder)
{
    TZDisplayedItem::awakeAfterUsingCoder(coder);
    // The local reference takes over the member's, which is then cleared, so the list is released
    // exactly once when this method returns.
    KTRef<KTObject> decoded = KTRef<KTObject>::adopt(_decodedNotes);
    _decodedNotes = nullptr;
    KTList* noteList = KTCast<KTList>(decoded.get());
    // A missing list is accepted and means a melody without notes; an object that is not a list is
    // refused.
    bool notesValid = !decoded || noteList;
    // A note listed twice would make the neighbour walks go round in circles.
    std::unordered_set<KTObject*> seen;
    // The second part of insert's result is false for an address already in the set, which is how
    // a repeated note is found. Once notesValid is false, the remaining entries are no longer
    // examined.
    for (int i = 0; noteList && i < noteList->getCount(); ++i)
        notesValid = notesValid && KTCast<QVMelodyNote>(noteList->getObjectAtIndex(i)) != nullptr
            && seen.insert(noteList->getObjectAtIndex(i)).second;
    if (!notesValid) {
        KTLog("QVMelody: the archive's note list holds foreign objects or a note twice; refused");
        coder->cancelCodingWithReason(KTSTR("QVMelody: the note list holds foreign objects."));
        return;
    }
    _notes->removeAllObjects();
    if (noteList)
        _notes->addObjectsFromList(noteList);
    for (int i = 0; i < _notes->getCount(); ++i)
        noteAt(i)->_setContainingMelody(this);
    _pitchRangeKnown = false;
}

//==============================================================================
// Wave segments

void QVMelody::addWaveSegment(QVWaveSegment* segment)
{
    // The list is built again from the notes, so it follows note order, and segments whose notes
    // have all left drop out.
    KTList* list = KTNewObject<KTList>();
    list->disableRetainCounting();
    for (int i = 0; i < _notes->getCount(); ++i)
        if (QVWaveSegment* own = noteAt(i)->containingWaveSegment(); own && !list->containsObjectIdenticalTo(own))
            list->addObject(own);
    if (segment && !list->containsObjectIdenticalTo(segment))
        list->addObject(segment);
    KTList* old = _waveSegments;
    // The new list is in place before the two hooks run, so they see the melody as it will stay.
    // The old list is released last because both loops compare against it.
    _waveSegments = list;
    // The track plays the segments of the melody: it follows the change.
    for (int i = 0; old && i < old->getCount(); ++i)
        if (!list->containsObjectIdenticalTo(old->getObjectAtIndex(i)))
            waveSegmentLeft(static_cast<QVWaveSegment*>(old->getObjectAtIndex(i)));
    for (int i = 0; i < list->getCount(); ++i)
        if (!old || !old->containsObjectIdenticalTo(list->getObjectAtIndex(i)))
            waveSegmentJoined(static_cast<QVWaveSegment*>(list->getObjectAtIndex(i)));
    KTReleaseAndClear(old);
}

void QVMelody::removeWaveSegment(QVWaveSegment* segment)
{
    if (segment && _waveSegments->containsObjectIdenticalTo(segment)) {
        _waveSegments->removeObjectIdenticalTo(segment);
        waveSegmentLeft(segment);
    }
}

void QVMelody::takeDetectedNotesFromWaveSegmentSkippingCheck(QVWaveSegment* segment)
{
    if (!segment || segment->getNotes()->getCount() == 0)
        return;
    // Runs from the back because each removal shifts the later indices. Notes without a segment
    // make room for the detected ones.
    for (int i = _notes->getCount() - 1; i >= 0; --i)
        if (!noteAt(i)->containingWaveSegment())
            _removeNote(noteAt(i));
    KTList* notes = segment->getNotes();
    const double start = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0))->externalTimeStart();
    QVMelodyNote* previous = nullptr;
    // Finds the last note from another segment that begins before this one's first note. With
    // others at 0 and 2 and a segment starting at 1, the note at 0 is chosen and the new notes go
    // in after it; if there is none, previous stays null.
    for (int i = 0; i < _notes->getCount(); ++i)
        if (noteAt(i)->containingWaveSegment() != segment && noteAt(i)->externalTimeStart() < start)
            previous = noteAt(i);
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        // A note already in this melody is not inserted again but still serves as the anchor for
        // the next one, which keeps the segment's own order.
        if (note->containingMelody() != this)
            note->insertInMelodyAfterNote(this, previous);
        previous = note;
    }
    addWaveSegment(segment);
    // The flag and the list below remember that the check is still due, so several segments can be
    // taken before one check covers them.
    _takeCheckSkipped = true;
    if (!_segmentsTakenUnchecked)
        _segmentsTakenUnchecked = KTNewObject<KTList>();
    if (!_segmentsTakenUnchecked->containsObjectIdenticalTo(segment))
        _segmentsTakenUnchecked->addObject(segment);
}

void QVMelody::takeDetectedNotesFromWaveSegment(QVWaveSegment* segment)
{
    takeDetectedNotesFromWaveSegmentSkippingCheck(segment);
    checkNoteGroupsOfTakenSegments();
    checkTakenDetectedNotes(segment);
}

void QVMelody::checkTakeDetectedNotesFromWaveSegmentForSkippedCheck()
{
    // Ends a series of calls that skipped the check; without such a call there is nothing to do.
    // The group check covers all segments taken since, the second one is given the base segment.
    if (!_takeCheckSkipped)
        return;
    checkNoteGroupsOfTakenSegments();
    checkTakenDetectedNotes(baseWaveSegment());
}

void QVMelody::checkNoteGroupsOfTakenSegments()
{
    KTList* changed = newAutoreleasedList();
    auto ungroupAfter = [&](QVMelodyNote* note) {
        if (note && note->isGroupedWithNextNote()) {
            note->_setGroupedWithNext(false);
            changed->addObject(note);
        }
    };
    // A taken segment's notes are copies of the detected ones: no group
    // reaches into them from outside or out of them beyond their end.
    KTRef<KTList> taken = KTRef<KTList>::adopt(_segmentsTakenUnchecked);
    // The member is cleared so that a segment is handled once; a further take starts a new list.
    _segmentsTakenUnchecked = nullptr;
    for (int i = 0; taken && i < taken->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(taken->getObjectAtIndex(i));
        if (segment->getMelody() != this || segment->noteCount() == 0)
            continue;
        if (QVMelodyNote* before = segment->firstNote()->previousNoteInMelody(); before && before->containingWaveSegment() != segment)
            ungroupAfter(before);
        // The flag is also cleared when no note follows, since a tie at the end of the melody
        // leads nowhere.
        QVMelodyNote* after = segment->lastNote()->nextNoteInMelody();
        if (!after || after->containingWaveSegment() != segment)
            ungroupAfter(segment->lastNote());
    }
    // Of a group only the first marked note stays main (none marked: the
    // first note counts as main); a note outside any group is no main note.
    const int count = _notes->getCount();
    for (int first = 0; first < count;) {
        int last = first;
        while (last + 1 < count && noteAt(last)->isGroupedWithNextNote())
            ++last;
        bool hasMain = false;
        for (int k = first; k <= last; ++k) {
            QVMelodyNote* note = noteAt(k);
            if (!note->isGroupMainNote())
                continue;
            // In a run A, B, C with B and C marked, B stays and C is cleared. In a run of one,
            // last equals first, so a mark there is cleared as well.
            if (!hasMain && last > first) {
                hasMain = true;
                continue;
            }
            note->_setGroupMainNote(false);
            changed->addObject(note);
        }
        first = last + 1;
    }
    if (changed->getCount() > 0)
        notesChanged(changed, noteStructureKind);
}
