// QVWaveSegment: building segments from recordings and notes, trimming,
// splitting and combining them, placing their notes in a melody and
// resetting their time curves.
#include "Common/Model/Resynthesis/QVWaveSegment.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <cmath>
#include <vector>

namespace {
QVMelodyNote* noteIn(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

// Marked noreturn so that donorOf may go on to use the donor without a further check. The text of
// the failed condition is fixed; only the number varies, and it comes from the caller.
[[noreturn]] void raiseMissingDonorWave(int line)
{
    KTException::raiseFormat(KTSTR("KTAssertionException"), "Assertion failed in line %d of %s: %s.", line, "QVWaveSegment",
        "waveSeg->_sourceWave");
}

// The segment of the first note counts as the donor for the whole list, so the other notes are not
// checked here. The list must not be empty. The result always has a source wave, because otherwise
// the exception leaves the function.
QVWaveSegment* donorOf(KTList* notes, int line)
{
    QVWaveSegment* donor = noteIn(notes, 0)->containingWaveSegment();
    if (!donor || !donor->getSourceWave())
        raiseMissingDonorWave(line);
    return donor;
}

// A copy of a list, so that the notes can leave the list they came from.
std::vector<QVMelodyNote*> notesOf(KTList* list)
{
    std::vector<QVMelodyNote*> notes;
    // A null list gives an empty vector. The pointers are not retained, so a caller that takes
    // notes out of their owner has to hold them itself.
    for (int i = 0; list && i < list->getCount(); ++i)
        notes.push_back(noteIn(list, i));
    return notes;
}
} // namespace

void QVWaveSegment::takeRatesFromSourceWave()
{
    // Parameters and tables share one rate. The inverse is stored beside it, for example 200
    // values per second give 0.005 s per value, and a rate of zero gives 0 instead of a division
    // by zero.
    _parameterValuesPerSecond = _tableValuesPerSecond = _sourceWave->getParameterValuesPerSecond();
    _secondsPerParameterValue = _parameterValuesPerSecond > 0 ? 1.0 / _parameterValuesPerSecond : 0.0;
}

// Runs a group of note moves with the curve check of each note switched off. While the notes move
// one after another they can stand in an impossible order: a first note shifted by 2 s may lie
// behind a second one that has not moved yet. The coefficients are calculated only when all notes
// are in place, and then the time table and the note event data are marked stale. Code that moves
// notes of the segment should go through here.
template <class Moves>
void QVWaveSegment::moveNotesInBracket(Moves moves)
{
    for (int i = noteCount() - 1; i >= 0; --i)
        noteAt(i)->disableCurveCheck();
    moves();
    for (int i = noteCount() - 1; i >= 0; --i)
        noteAt(i)->reenableCurveCheckAndCalcCoefficients();
    invalidateTimeTable(_notes);
    invalidateNoteEventData();
}

// The notes' time curves start again on the diagonal from anchor to anchor,
// the last one ending at its note's end, with the detection's handle limits.
// Exactly as detection made the recording's own notes: with the handles set
// again after that, a phrase cut from its file had other handles than the
// whole file, and a moved or quantised note bent its timing otherwise.
void QVWaveSegment::setUpBezierSegmentsFromDetection()
{
    QVDetectSoundfileParameters* parameters = _sourceWave->getDetectSoundfileParameters();
    // Without detection parameters there are no handle ratios or limits to apply, and the curves
    // stay as they are.
    if (!parameters)
        return;
    QVSourceWave::setupNoteBezierSegments(_notes, parameters->getForwardHandleRatio(), parameters->getBackwardHandleRatio(),
        parameters->getForwardHandleLimit(), parameters->getBackwardHandleLimit());
}

//==============================================================================
// Construction

QVWaveSegment* QVWaveSegment::initFromSourceWave(QVSourceWave* wave, KTAudioTimeStamp* startStamp, KTAudioTimeStamp* endStamp)
{
    QVParameters::si();
    if (!wave || !wave->getNotes() || wave->getNotes()->getCount() == 0)
        return nullptr;
    // The range counts only if both stamps exist and hold a valid song time. With one of them
    // missing the whole recording is taken, from 0 to its duration.
    const bool ranged = startStamp && endStamp && startStamp->isSongTimeValid() && endStamp->isSongTimeValid();
    const double from = ranged ? startStamp->getSongTime() : 0.0;
    const double to = ranged ? endStamp->getSongTime() : wave->getDuration();
    _setSourceWave(wave);
    takeRatesFromSourceWave();
    KTList* detected = wave->getNotes();
    for (int i = 0; i < detected->getCount(); ++i) {
        QVMelodyNote* note = noteIn(detected, i);
        // Takes every note that overlaps the range, even partly. A note that ends exactly at the
        // start of the range, or starts exactly at its end, stays out. The segment gets copies, so
        // the notes of the recording keep their place in its own list.
        if (note->endInSourceWave() > from && note->startInSourceWave() < to)
            static_cast<QVMelodyNote*>(note->copy())->addToWaveSegment(this);
    }
    if (noteCount() == 0)
        return nullptr;
    // Shortest remainder, in seconds, that an outer note may have in the range. With a range
    // ending at 30.0, a last note starting at 29.9 has only 0.1 s left and is dropped, and the
    // note before it is then given the end 30.0. The count check keeps at least one note in the
    // segment.
    const double limit = double(0.2f);
    if (ranged) {
        if (from > 0 && firstNote()->endInSourceWave() - from < limit && noteCount() > 1) {
            firstNote()->removeFromWaveSegment(0);
            firstNote()->setInitialStartInSourceWave(from, true);
        }
        if (to < wave->getDuration() && to - lastNote()->startInSourceWave() < limit && noteCount() > 1)
            lastNote()->removeFromWaveSegment(0);
        lastNote()->setEndInSourceWave(to, false);
        setUpBezierSegmentsFromDetection();
    }
    calcParameterSizeForNotes(_notes, kDefaultFadeLength, kDefaultFadeLength);
    // The segment gets its own copy of the play settings, not the object that belongs to the wave.
    if (QVPlayAlgorithmParams* params = wave->getPlayAlgorithm())
        setPlayAlgorithm(params->copyParams());
    validate();
    if (ranged) {
        // The outer notes were cut to the range: their averages and pitch
        // position follow what is left of them.
        firstNote()->findNoteProperties();
        if (lastNote() != firstNote())
            lastNote()->findNoteProperties();
        // Shifts the notes back so that the start of the range becomes time zero: with a range
        // from 10 s, an anchor at 12.5 goes to 2.5. The end of the last note needs a move of its
        // own, because no following note moves along with it.
        if (from > 0)
            moveNotesInBracket([&] {
                for (QVMelodyNote* note : notesOf(_notes))
                    note->moveNoteBy(-from);
                lastNote()->moveNoteEndBy(-from);
            });
        // The modifier is reset only after the shift, so that it starts from the final positions,
        // and the cleared flag records that it is not set up.
        _noteTimeModifier->resetForWaveSegment(this);
        _timeModifierIsSetUp = false;
    }
    return this;
}

QVWaveSegment* QVWaveSegment::initFromSoundAtPath(KTString* name, KTFilePath* path, QVDetectSoundfileParameters* detectParameters,
    KTAudioTimeStamp* startStamp, KTAudioTimeStamp* endStamp)
{
    if (!path)
        return nullptr;
    // The pool's wave: pooled, read from its melody-definition file (inside
    // the bank for a bank's phrase), or analysed now.
    QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(name, path, detectParameters);
    return wave ? initFromSourceWave(wave, startStamp, endStamp) : nullptr;
}

QVWaveSegment* QVWaveSegment::initWithNotes(KTList* notes)
{
    // Takes the notes themselves, not copies, out of their present segment. The new segment shares
    // the donor's source wave and melody, and joins that melody if there is one. An empty list
    // returns nullptr before anything has changed.
    if (!notes || notes->getCount() == 0)
        return nullptr;
    QVWaveSegment* donor = donorOf(notes, 522);
    // Settings and end fade are read before the notes move, since the donor may be left without
    // notes afterwards. The new segment inherits the donor's end fade.
    KTRef<QVPlayAlgorithmParams> settings = KTRef<QVPlayAlgorithmParams>::retain(donor->getPlayAlgorithm()->copyParams());
    const double endFade = donor->endFadeLength();
    _setSourceWave(donor->getSourceWave());
    _setMelody(donor->getMelody());
    takeNotesWithPlayAlgorithm(notes, settings.get(), endFade);
    if (_melody)
        _melody->addWaveSegment(this);
    return this;
}

// Shared last part of initWithNotes and initWithPastedNotes. _sourceWave must be set already,
// since the rates are read from it, and the list must hold at least one note because lastNote() is
// used without a check.
void QVWaveSegment::takeNotesWithPlayAlgorithm(KTList* notes, QVPlayAlgorithmParams* settings, double endFade)
{
    takeRatesFromSourceWave();
    calcParameterSizeForNotes(notes, kDefaultFadeLength, endFade);
    for (QVMelodyNote* note : notesOf(notes)) {
        // Between leaving the old segment and joining this one the note may have no other owner,
        // so this reference keeps it alive.
        KTRef<QVMelodyNote> keep = KTRef<QVMelodyNote>::retain(note);
        note->removeFromWaveSegment(0);
        note->addToWaveSegment(this);
    }
    // The last note ends where the end fade begins. With an offset of 10.0 s, a duration of 2.5 s
    // and a fade of 0.1 s the end is 12.4 s. This relies on the size calculation above having set
    // those values.
    lastNote()->setEndInSourceWave(_timeOffsetToSourceWave + _duration - _endFadeLength, true);
    setPlayAlgorithm(settings);
    validate();
}

QVWaveSegment* QVWaveSegment::initWithCopiesOfNotes(KTList* notes)
{
    // Unlike initWithNotes this leaves the donor untouched and stays outside any melody, so the
    // copies can outlast changes to the originals.
    if (!notes || notes->getCount() == 0)
        return nullptr;
    QVWaveSegment* donor = donorOf(notes, 486);
    _setSourceWave(donor->getSourceWave());
    _setMelody(nullptr);
    takeRatesFromSourceWave();
    for (QVMelodyNote* note : notesOf(notes))
        static_cast<QVMelodyNote*>(note->copy())->addToWaveSegment(this);
    // The end is taken from the last listed original, so the list has to be in time order for it
    // to match the last copy.
    lastNote()->setEndInSourceWave(noteIn(notes, notes->getCount() - 1)->endInSourceWave(), true);
    setPlayAlgorithm(donor->getPlayAlgorithm()->copyParams());
    return this;
}

QVWaveSegment* QVWaveSegment::initWithPastedNotes(KTList* notes, QVWaveSegment* donor, QVMelody* melody)
{
    // The donor is passed in here instead of being looked up through the first note, so the notes
    // need not name a containing segment. The notes move in themselves; they are not copied.
    if (!notes || notes->getCount() == 0 || !donor || !donor->getSourceWave() || !melody)
        return nullptr;
    KTRef<QVPlayAlgorithmParams> settings = KTRef<QVPlayAlgorithmParams>::retain(donor->getPlayAlgorithm()->copyParams());
    const double endFade = donor->endFadeLength();
    // The melody first: an undo then takes every later step back with it.
    _setMelody(melody);
    _setSourceWave(donor->getSourceWave());
    takeNotesWithPlayAlgorithm(notes, settings.get(), endFade);
    melody->addWaveSegment(this);
    return this;
}

QVWaveSegment* QVWaveSegment::copyWithNotesForPasteboard(KTList* notes)
{
    // The reference frees the new segment if the list is refused. On success autorelease takes
    // over the pending release and detach gives up the reference without releasing, so the caller
    // receives an object it does not own and must retain to keep.
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    if (!segment->initWithCopiesOfNotes(notes))
        return nullptr;
    segment->autorelease();
    return segment.detach();
}

// Trims this same segment to the range and returns it; no second segment is made. Times are
// seconds in the source wave. If no note qualifies it returns nullptr with the segment still
// unchanged.
QVWaveSegment* QVWaveSegment::createWaveSegmentWithNotesInSourceTimeRange(double a, double b)
{
    std::vector<QVMelodyNote*> kept;
    for (QVMelodyNote* note : notesOf(_notes)) {
        const double s = note->startInSourceWave(), e = note->endInSourceWave();
        // A note stays if it lies wholly inside the range or if more than half of it does. The
        // four cases are: note inside the range, range inside the note, range starting within the
        // note, range ending within it. For a note from 2.0 to 3.0 and a range starting at 2.4,
        // 0.6 s remain against 0.4 s lost, so it stays; with a start at 2.6 it goes.
        const bool keep = (a <= s && e <= b) || (a > s && b < e && b - a > 0.5 * (e - s))
            || (a > s && b >= e && a < e && e - a > a - s) || (a <= s && s < b && b < e && b - s > e - b);
        if (keep)
            kept.push_back(note);
    }
    // Silence and noise are stripped only at the two ends. Between sounding notes they stay, so
    // that the notes remain connected.
    while (!kept.empty() && kept.front()->isSilenceOrNoise())
        kept.erase(kept.begin());
    while (!kept.empty() && kept.back()->isSilenceOrNoise())
        kept.pop_back();
    if (kept.empty())
        return nullptr;
    // Has to happen while the following note is still in the segment, because its start is looked
    // up here and the loops below remove it.
    if (QVMelodyNote* next = nextNote(kept.back()))
        kept.back()->setEndInSourceWave(next->startInSourceWave(), true);
    while (noteCount() > 0 && firstNote() != kept.front())
        _removeNote(firstNote());
    while (noteCount() > 0 && lastNote() != kept.back())
        _removeNote(lastNote());
    if (noteCount() == 0)
        return nullptr;
    calcParameterSizeForNotes(_notes, kDefaultFadeLength, kDefaultFadeLength);
    return this;
}

void QVWaveSegment::takeNotesFromDetectedSourceWave(bool adaptToTimeTrack, bool skipCheck)
{
    // Replaces the segment's notes with copies of the ones detected in its recording. In define
    // mode, or if the segment is empty, all detected notes are taken; otherwise those that best
    // match the stretch the segment covers now.
    KTList* detected = _sourceWave ? _sourceWave->getNotes() : nullptr;
    if (!_melody || !detected || detected->getCount() == 0)
        return;
    // The segment loses all its notes on the way, so it holds itself until the end.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    double s = 0, e = 0;
    int startIndex = 0, endIndex = detected->getCount() - 1;
    if (!_melody->isInDefineMode() && noteCount() > 0) {
        s = firstNote()->startInSourceWave();
        e = lastNote()->endInSourceWave();
        if (QVMelodyNote* next = lastNote()->nextNoteInMelody()) {
            // The stretch must not be longer than the time up to the next note in the melody. With
            // s = 4, e = 10 and a next note 5 s after the first one, e becomes 9.
            const double room = next->externalTimeStart() - firstNote()->externalTimeStart();
            if (e - s > room)
                e = s + room;
        }
        // Start and end are matched separately, each to the nearest detected boundary. Of two
        // equally near ones the earlier note wins.
        double bestStart = 100000, bestEnd = 100000;
        for (int i = 0; i < detected->getCount(); ++i) {
            QVMelodyNote* note = noteIn(detected, i);
            if (std::fabs(note->startInSourceWave() - s) < bestStart) {
                bestStart = std::fabs(note->startInSourceWave() - s);
                startIndex = i;
            }
            if (std::fabs(note->endInSourceWave() - e) < bestEnd) {
                bestEnd = std::fabs(note->endInSourceWave() - e);
                endIndex = i;
            }
        }
    }
    // The separate matches can cross. With detected notes at 1 to 3 and 3 to 5, s = 2.9 picks the
    // second note and e = 3.2 the end of the first. One note is then taken, the one found for the
    // start.
    if (endIndex < startIndex) {
        KTLog("QVWaveSegment::takeNotesFromDetectedSourceWave inconsistency %d  %d", startIndex, endIndex);
        endIndex = startIndex;
    }
    // Distance between melody time and recording time. It must be read before the notes are
    // exchanged, because it serves to put the new notes back in the old place.
    const double keepOffset = _externalTimeStart - _timeOffsetToSourceWave;
    std::vector<KTRef<QVMelodyNote>> old;
    for (QVMelodyNote* note : notesOf(_notes))
        old.push_back(KTRef<QVMelodyNote>::retain(note));
    // The old notes leave from the end backwards. The references in the vector keep them alive
    // until this method returns.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        (*it)->removeFromWaveSegment(0);
    for (int i = startIndex; i <= endIndex; ++i) {
        QVMelodyNote* copy = static_cast<QVMelodyNote*>(noteIn(detected, i)->copy());
        copy->addToWaveSegment(this);
        copy->setEndInSourceWave(noteIn(detected, i)->endInSourceWave(), false);
    }
    // Outer notes are cut only if the old boundary lies strictly inside them. In define mode s and
    // e are both 0, so no cut takes place.
    if (s > firstNote()->startInSourceWave() && s < firstNote()->endInSourceWave())
        firstNote()->setInitialStartInSourceWave(s, true);
    if (e > lastNote()->startInSourceWave() && e < lastNote()->endInSourceWave())
        lastNote()->setEndInSourceWave(e, false);
    setUpBezierSegmentsFromDetection();
    calcParameterSizeForNotes(_notes, kDefaultFadeLength, kDefaultFadeLength);
    if (QVPlayAlgorithmParams* params = _sourceWave->getPlayAlgorithm())
        setPlayAlgorithm(params->copyParams());
    validate();
    double offset;
    QVTimeTrack* melodyTrack = _melody->getTimeTrack();
    QVTimeTrack* waveTrack = _sourceWave->getTimeTrack();
    // Either the beat origins of the two time tracks are brought together, for example 3.0 in the
    // melody and 0.5 in the wave give a shift of 2.5 s, or the former distance is restored: 8 s
    // before and 0 s now give a shift of 8 s.
    if (adaptToTimeTrack && melodyTrack && waveTrack)
        offset = melodyTrack->getSongTimeForBeatOrigin() - waveTrack->getSongTimeForBeatOrigin();
    else
        offset = keepOffset - (_externalTimeStart - _timeOffsetToSourceWave);
    offsetInMelodyBy(offset, 0);
    if (skipCheck)
        _melody->takeDetectedNotesFromWaveSegmentSkippingCheck(this);
    else
        _melody->takeDetectedNotesFromWaveSegment(this);
}

//==============================================================================
// Splitting and combining

QVWaveSegment* QVWaveSegment::splitAtNotes(KTList* notes, bool removeListed)
{
    // Splits before the first listed note and returns the segment that holds what follows: a new
    // one, or this one if the list begins at its first note. The result is nullptr if nothing
    // follows, if the list covers the whole segment or if a note belongs elsewhere.
    if (!notes || notes->getCount() == 0)
        return nullptr;
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    QVMelodyNote* first = noteIn(notes, 0);
    if (QVMelodyNote* previous = first->previousNoteInMelody())
        previous->setIsGroupedWithNextNote(false);
    for (QVMelodyNote* note : notesOf(notes))
        if (!_notes->containsObjectIdenticalTo(note)) {
            KTLog("QVWaveSegment::splitAtNotes ERROR: note not in this WaveSegment!");
            return nullptr;
        }
    if (notes->getCount() == noteCount()) {
        removeFromMelody();
        return nullptr;
    }
    _noteTimeModifier->resetForWaveSegment(this);
    // The note before the cut is extended or shortened to the start of the first listed note,
    // while both are still neighbours.
    if (QVMelodyNote* previous = previousNote(first))
        previous->setEndInSourceWave(first->startInSourceWave(), true);
    QVWaveSegment* result = this;
    if (first != firstNote()) {
        // With notes A B C D and B C listed, the tail is D if the listed notes are to be removed,
        // and B C D if not.
        QVMelodyNote* tailStart = removeListed ? nextNote(noteIn(notes, notes->getCount() - 1)) : first;
        KTRef<KTList> tail = KTRef<KTList>::adopt(KTNewObject<KTList>());
        // The tail is collected completely first, because initWithNotes takes the notes out of
        // this segment and nextNote could no longer follow them.
        for (QVMelodyNote* note = tailStart; note; note = nextNote(note))
            tail->addObject(note);
        result = nullptr;
        if (tail->getCount() > 0) {
            KTRef<QVWaveSegment> made = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
            if (made->initWithNotes(tail.get())) {
                made->autorelease();
                result = made.detach();
            }
        }
    }
    // The listed notes were left out of the tail, so they are still in this segment. Each is held
    // because it loses both the segment and the melody here.
    if (removeListed)
        for (QVMelodyNote* note : notesOf(notes)) {
            KTRef<QVMelodyNote> held = KTRef<QVMelodyNote>::retain(note);
            note->removeFromWaveSegment(0);
            note->removeFromMelody();
        }
    // The start fade is kept and the end gets the default fade, since the original end fade went
    // with the tail.
    if (noteCount() > 0)
        calcParameterSizeForNotes(_notes, _startFadeLength, kDefaultFadeLength);
    return result;
}

bool QVWaveSegment::combineWithNextSegment(QVWaveSegment* next)
{
    // Joins the following segment to this one if both play the same recording. All checks come
    // before the first change, so false means that neither segment was touched.
    if (!next || next->getSourceWave() != _sourceWave || noteCount() == 0 || next->noteCount() == 0)
        return false;
    QVMelodyNote* last = lastNote();
    QVMelodyNote* first = next->firstNote();
    const double sourceGap = first->timeAnchorInSourceWave() - last->timeAnchorInSourceWave();
    const double melodyGap = first->timeAnchorInMelody() - last->timeAnchorInMelody();
    // The next segment must go forward in the recording. If the last note here is 0.5 s long, the
    // first note there has to start at least 0.15 s after it does.
    if (first->startInSourceWave() - last->startInSourceWave() < 0.3 * last->durationInSourceWave())
        return false;
    // The join may not stretch or squeeze time too far: for anchors 1 s apart in the recording,
    // the distance in the melody has to be between 0.3 and 3 s.
    if (0.3 * sourceGap > melodyGap || melodyGap > 3 * sourceGap)
        return false;
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    KTRef<QVWaveSegment> keepNext = KTRef<QVWaveSegment>::retain(next);
    const double nextEndFade = next->endFadeLength();
    QVMelodyNote* firstCopy = nullptr;
    for (QVMelodyNote* note : notesOf(next->getNotes())) {
        QVMelodyNote* copy = static_cast<QVMelodyNote*>(note->copy());
        copy->addToWaveSegment(this);
        if (!firstCopy)
            firstCopy = copy;
    }
    last->setEndInSourceWave(firstCopy->startInSourceWave(), false);
    // The two notes were the end and the start of separate curves; the end point of the earlier
    // handle is fitted to the later one so that the curve runs on across the join.
    firstCopy->getBezierHandle()->adaptPreviousEndPoint(last->getBezierHandle());
    // One segment has only one set of play settings. Those of the next segment replace the present
    // ones only for mode 1 here and mode 2 there; in other combinations the present ones stay.
    if (_playAlgorithm->getPlaybackMode() == 1 && next->getPlayAlgorithm()->getPlaybackMode() == 2)
        setPlayAlgorithm(next->getPlayAlgorithm()->copyParams());
    // The originals leave the melody before their copies are inserted, so the same notes never
    // stand in it twice. Each copy is then placed behind the one before it, beginning at the old
    // last note.
    next->removeFromMelody();
    QVMelodyNote* previous = last;
    for (QVMelodyNote* note = firstCopy; note; note = nextNote(note)) {
        note->insertInMelodyAfterNote(_melody, previous);
        previous = note;
    }
    calcParameterSizeForNotes(_notes, _startFadeLength, nextEndFade);
    return true;
}

bool QVWaveSegment::removeNotesAtEndIfContainedInTheseNotes(KTList* notes)
{
    KTList* contained = containedNotesOfNotes(notes);
    if (!notes || notes->getCount() == 0 || contained->getCount() == 0)
        return false;
    // Only a run that reaches the last note can be taken off. Otherwise nothing is changed and the
    // result is false.
    if (lastNote() != contained->getLastObject()) {
        KTLog("QVWaveSegment::removeNotesAtEndIfContainedInTheseNotes ERROR: Notes not at End!");
        return false;
    }
    _noteTimeModifier->resetForWaveSegment(this);
    QVMelodyNote* first = noteIn(contained, 0);
    if (QVMelodyNote* previous = previousNote(first))
        previous->setEndInSourceWave(first->startInSourceWave(), true);
    // The notes leave only this segment here; unlike splitAtNotes, removeFromMelody is not called
    // for them.
    for (QVMelodyNote* note : notesOf(contained))
        note->removeFromWaveSegment(0);
    if (noteCount() > 0)
        calcParameterSizeForNotes(_notes, _startFadeLength, kDefaultFadeLength);
    return true;
}

// Clears the end of the segment for material that begins at the given source time. A last note
// from 2.0 to 3.0 stays only if the time is at least 2.7, that is if 70 % of it is left. Silence
// that then stands last goes too, and the segment can end up empty.
void QVWaveSegment::removeNotesAtEndForInsertion(double time)
{
    auto removeLast = [this] {
        QVMelodyNote* last = lastNote();
        if (QVMelodyNote* previous = previousNote(last))
            previous->setEndInSourceWave(last->startInSourceWave(), true);
        _removeNote(last);
    };
    while (noteCount() > 0 && time < lastNote()->startInSourceWave() + 0.7 * lastNote()->durationInSourceWave()) {
        removeLast();
        while (noteCount() > 0 && lastNote()->isSilenceOrNoise())
            removeLast();
    }
    if (noteCount() > 0)
        calcParameterSizeForNotes(_notes, kDefaultFadeLength, kDefaultFadeLength);
}

void QVWaveSegment::removeNotesAtStartForInsertion(double time, double keepBefore)
{
    while (noteCount() > 0 && firstNote()->startInSourceWave() < time) {
        QVMelodyNote* first = firstNote();
        if (!(time + 0.05 > first->endInSourceWave() || keepBefore > first->startInSourceWave()
                || first->startInSourceWave() < 0.001))
            break;
        _removeNote(first);
        while (noteCount() > 0 && firstNote()->isSilenceOrNoise())
            _removeNote(firstNote());
    }
    if (noteCount() > 0)
        calcParameterSizeForNotes(_notes, kDefaultFadeLength, kDefaultFadeLength);
}

//==============================================================================
// Position in the melody

void QVWaveSegment::insertNotesIntoMelody(QVMelody* melody, QVMelodyNote* afterNote)
{
    // Each note goes behind the one inserted just before, which keeps their order. The segment is
    // registered once its notes are in the melody.
    QVMelodyNote* previous = afterNote;
    for (QVMelodyNote* note : notesOf(_notes)) {
        note->insertInMelodyAfterNote(melody, previous);
        previous = note;
    }
    melody->addWaveSegment(this);
}

QVWaveSegment* QVWaveSegment::insertInMelodyAtTimeAfterNote(QVMelody* melody, double time, QVMelodyNote* afterNote)
{
    _setMelody(melody);
    if (!melody || noteCount() == 0)
        return this;
    updateStereo();
    // Read before any move, so that all notes shift by the same amount. With the first anchor at
    // 0.5 and time 8.0 everything moves by 7.5 s and the first anchor lands on 8.0.
    const double anchor = firstNote()->timeAnchorInMelody();
    _noteTimeModifier->setupForMelodyNotes(_notes);
    insertNotesIntoMelody(melody, afterNote);
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(_notes))
            note->moveNoteBy(time - anchor);
        lastNote()->moveNoteEndBy(time - anchor);
    });
    // The modifier was set up with the positions before the move, so it is reset once the notes
    // have arrived.
    _noteTimeModifier->resetForWaveSegment(this);
    _timeModifierIsSetUp = false;
    return this;
}

QVWaveSegment* QVWaveSegment::insertInMelodyAtQuantaAfterNote(QVMelody* melody, int quanta, QVMelodyNote* afterNote)
{
    _setMelody(melody);
    if (!melody || noteCount() == 0)
        return this;
    updateStereo();
    insertNotesIntoMelody(melody, afterNote);
    // Read after the insertion and fixed before the moves, since the first note changes its own
    // position when it moves. With p0 = 100 and quanta = 400, a note at 148 goes to 448, so the
    // spacing is kept.
    const int p0 = firstNote()->getCurrentScoreNotePositionQuanta();
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(_notes))
            note->moveNoteToScoreQuanta(note->getCurrentScoreNotePositionQuanta() + quanta - p0, 1.0);
    });
    return this;
}

void QVWaveSegment::offsetInMelodyBy(double seconds, int flag)
{
    // Shifts below a hundredth of a millisecond are ignored, which also saves the new search for
    // score positions.
    if (!_melody || noteCount() == 0 || std::fabs(seconds) < 1e-5)
        return;
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(_notes))
            note->moveNoteBy(seconds);
        lastNote()->moveNoteEndBy(seconds);
    });
    // A shift in seconds can bring the notes to other score positions, so these are looked up
    // again. offsetInMelodyByQuanta moves by score units and does without this step.
    _melody->findCurrentScoreNotePositions(_notes, flag);
}

void QVWaveSegment::offsetInMelodyByQuanta(int quanta)
{
    if (!_melody || noteCount() == 0)
        return;
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(_notes))
            note->moveNoteByScoreQuanta(quanta);
    });
}

//==============================================================================
// Time curves

bool QVWaveSegment::resetNotesTimeCurveToOriginal(KTList* notes)
{
    if (!notes || notes->getCount() == 0)
        return true;
    // Checked before the first move, so false leaves every note where it was.
    if (!hasRoomToResetNotesTimeCurveToOriginal(notes))
        return false;
    QVMelodyNote* first = noteIn(notes, 0);
    QVMelodyNote* last = noteIn(notes, notes->getCount() - 1);
    // The first note keeps its place and the others regain their recorded distances. With its
    // anchor at 10.0 in the melody and 2.0 in the recording, d is 8.0, and a note recorded at 2.6
    // goes to 10.6.
    const double d = first->timeAnchorInMelody() - first->timeAnchorInSourceWave();
    const double newEnd = d + last->bezierHandleSourceWaveEnd();
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(notes))
            note->moveNoteTo(d + note->timeAnchorInSourceWave());
        last->moveNoteEndTo(newEnd);
    });
    return true;
}

void QVWaveSegment::resetNotesTimeCurveKeepingLength(KTList* notes)
{
    if (!notes || notes->getCount() == 0)
        return;
    // The outer silences are removed from the caller's own list, which may be shorter, or empty,
    // afterwards.
    while (notes->getCount() > 0 && noteIn(notes, 0)->isSilenceOrNoise())
        notes->removeObjectAtIndex(0);
    while (notes->getCount() > 0 && noteIn(notes, notes->getCount() - 1)->isSilenceOrNoise())
        notes->removeObjectAtIndex(notes->getCount() - 1);
    if (notes->getCount() == 0)
        return;
    QVMelodyNote* firstListed = noteIn(notes, 0);
    QVMelodyNote* lastListed = noteIn(notes, notes->getCount() - 1);
    // The stretch to even out reaches one sounding neighbour beyond the list on each side, if
    // there is one in this segment. The start anchor and the end of that stretch stay fixed.
    QVMelodyNote* from = firstListed;
    if (QVMelodyNote* before = previousNote(firstListed); before && !before->isSilenceOrNoise())
        from = before;
    QVMelodyNote* to = lastListed;
    if (QVMelodyNote* after = nextNote(lastListed); after && !after->isSilenceOrNoise())
        to = after;
    if (from == to)
        return;
    const double a = from->timeAnchorInMelody();
    const double b = from->timeAnchorInSourceWave();
    const double c = to->bezierHandleExternalEnd();
    const double d = to->bezierHandleSourceWaveEnd();
    if (!(std::fabs(d - b) > 0))
        return;
    // Melody seconds per recorded second over the whole stretch. With a = 10, c = 14, b = 2 and d
    // = 4, g is 2, and an anchor recorded at 3 goes to 12.
    const double g = (c - a) / (d - b);
    moveNotesInBracket([&] {
        for (QVMelodyNote* note : notesOf(notes))
            note->moveNoteTo((note->timeAnchorInSourceWave() - b) * g + a);
        // The neighbour after the list lies inside the stretch, so its anchor must follow the same
        // line. The neighbour before it is the origin of the line and would not move.
        if (to != lastListed)
            to->moveNoteTo(a + (to->timeAnchorInSourceWave() - b) * g);
    });
}

bool QVWaveSegment::hasRoomToResetNotesTimeCurveToOriginal(KTList* notes)
{
    if (!notes || notes->getCount() == 0)
        return true;
    QVMelodyNote* first = noteIn(notes, 0);
    QVMelodyNote* last = noteIn(notes, notes->getCount() - 1);
    // The same target end as in resetNotesTimeCurveToOriginal; the two calculations have to agree
    // for the check to hold.
    const double d = first->timeAnchorInMelody() - first->timeAnchorInSourceWave();
    const double newEnd = d + last->bezierHandleSourceWaveEnd();
    QVMelodyNote* next = last->nextNoteInMelody();
    if (!next)
        return true;
    // A following segment must not be overlapped; a following note of this
    // segment keeps at least 30 % of its recorded length.
    if (isLastNote(last))
        return newEnd <= next->externalTimeStart();
    // If the next note has 1.0 s of recorded length and ends at 12.0 in the melody, the new end
    // may be at most 11.7.
    return 0.3 * next->anchorDistDurationInSourceWave() <= next->anchorEndInMelody() - newEnd;
}

bool QVWaveSegment::moveNotesToOriginalScorePositions()
{
    if (!_melody || noteCount() == 0)
        return false;
    // Positions that fall, or one position for several notes, were never
    // found: moving by them would fold the notes onto each other.
    bool rises = false;
    // All positions are checked before any note moves. Equal neighbours are allowed as long as the
    // position rises somewhere; a single note needs no rise.
    for (int i = 1; i < noteCount(); ++i) {
        const int previous = noteAt(i - 1)->getOrigScoreNotePositionQuanta();
        const int position = noteAt(i)->getOrigScoreNotePositionQuanta();
        if (position < previous)
            return false;
        rises = rises || position > previous;
    }
    if (noteCount() > 1 && !rises)
        return false;
    moveNotesInBracket([&] {
        for (int i = 0; i < noteCount(); ++i)
            noteAt(i)->moveNoteToScoreQuanta(noteAt(i)->getOrigScoreNotePositionQuanta(), 1.0);
    });
    return true;
}
