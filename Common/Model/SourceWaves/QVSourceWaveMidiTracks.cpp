// QVSourceWave: the detected notes as MIDI tracks, the form in which the
// melody-definition file carries them so that browsers can draw a sound's
// notes without decoding its analysis. The same notes are placed three ways:
// on their score positions, at their time anchors and at their exact span in
// the sound file.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Arrangement/QVMidiEvent.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {
// In quanta, the unit of the score positions; a quarter note is therefore 3072.
constexpr int kSixteenthQuanta = 768;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kVelocity = 64;
// Key given to the notes of a wave without tonal meaning, middle C in MIDI.
constexpr int kPlainKey = 60;

QVMelodyNote* noteAt(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

// Saturates instead of wrapping, so a distance computed in 64 bits keeps its sign when it becomes
// an event position.
int clampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The detected notes are the wave's own list, so neighbours and groups are
// found in it: [first, last] of the group around index (a single note when
// it is grouped with nothing).
void groupAround(KTList* notes, int index, int* first, int* last)
{
    *first = *last = index;
    // The link is stored on the earlier note of a pair, so going back asks the note before while
    // going forward asks the current one. With the flag set on notes 1 and 2, index 2 yields first
    // 1 and last 3.
    while (*first > 0 && noteAt(notes, *first - 1)->isGroupedWithNextNote())
        --*first;
    // The count is tested first, so a link flag on the final note of the list has no effect.
    while (*last + 1 < notes->getCount() && noteAt(notes, *last)->isGroupedWithNextNote())
        ++*last;
}

QVMelodyNote* groupMainNote(KTList* notes, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (noteAt(notes, i)->isGroupMainNote())
            return noteAt(notes, i);
    // A group in which no note is marked as main takes its key from its first note.
    return noteAt(notes, first);
}

void appendPair(KTList* list, int on, int off, uint8_t key)
{
    list->addObject(QVMidiEvent::createWith(on, kNoteOn, key, kVelocity));
    list->addObject(QVMidiEvent::createWith(off, kNoteOff, key, kVelocity));
}
} // namespace

// Appends one on/off pair per sounding note or group to each of the three lists, so entry k
// describes the same note in all of them. Positions are relative to origin. The lists are not
// emptied first.
void QVSourceWave::getNotesAsMidiNotes(int origin, KTList* quantised, KTList* anchored, KTList* exact, bool groupAsOne)
{
    QVTimeTrack* track = _timeTrack;
    KTList* notes = _notes;
    if (!track || !notes || !_hasDetectedNotes)
        return;
    const bool tonal = notesHaveTonalMeaning();
    const int count = notes->getCount();
    for (int i = 0; i < count;) {
        QVMelodyNote* note = noteAt(notes, i);
        if (note->isSilenceOrNoise()) {
            ++i;
            continue;
        }
        int first = i, last = i;
        // The group may reach back to a silent note that was skipped before; the onset still comes
        // from the note at i.
        if (groupAsOne)
            groupAround(notes, i, &first, &last);
        QVMelodyNote* main = first < last ? groupMainNote(notes, first, last) : note;
        QVMelodyNote* lastNote = noteAt(notes, last);
        // The neighbour counts even when it is silence or noise, so a rest ends the sounding note
        // where the rest begins.
        QVMelodyNote* next = last + 1 < count ? noteAt(notes, last + 1) : nullptr;
        // Advanced before the checks below, so their continue cannot visit the same note again.
        i = last + 1;

        const int64_t endQuanta = track->getQuantaForTime(lastNote->endInSourceWave(), 0);
        const int64_t qOn = note->getOrigScoreNotePositionQuanta();
        int64_t qOff;
        if (next) {
            qOff = next->getOrigScoreNotePositionQuanta();
        } else {
            // The last note lasts whole sixteenths up to its end, at least one.
            int64_t length = (int64_t(track->getQuantaForTime(lastNote->endInSourceWave(), 1)) - qOn) / kSixteenthQuanta * kSixteenthQuanta;
            // A length of 1900 quanta is cut to 1536, two sixteenths; one of 500 is cut to 0 and
            // raised to 768.
            qOff = qOn + (length == 0 ? kSixteenthQuanta : length);
        }
        const int64_t aOn = track->getQuantaForTime(note->timeAnchorInSourceWave(), 0);
        // Like the quantised form, the anchored one runs up to the next note without a gap; the
        // exact form ends at the note's own end and keeps the gaps.
        const int64_t aOff = next ? track->getQuantaForTime(next->timeAnchorInSourceWave(), 0) : endQuanta;
        const int64_t eOn = track->getQuantaForTime(note->startInSourceWave(), 0);
        const int64_t eOff = endQuanta;

        // A note that ends at or before the origin in one form is left out of all three, which
        // keeps the lists parallel.
        if (qOff - origin <= 0 || aOff - origin <= 0 || eOff - origin <= 0)
            continue;
        // A key outside the MIDI range would turn into a status byte.
        const int key = tonal ? std::clamp(main->assignedScaleNote(0, _toneScale), 0, 127) : kPlainKey;
        auto position = [origin](int64_t quanta) { return clampToInt(quanta - origin); };
        // A note that began before the origin is cut, not dropped: with origin 3072, a note from
        // 2800 to 4000 becomes 0 to 928.
        appendPair(quantised, std::max(0, position(qOn)), position(qOff), uint8_t(key));
        appendPair(anchored, std::max(0, position(aOn)), position(aOff), uint8_t(key));
        appendPair(exact, std::max(0, position(eOn)), position(eOff), uint8_t(key));
    }
}

KTList* QVSourceWave::getNotesAsMidiTracks(double* startTime, bool groupAsOne)
{
    // Written before the early returns, so a null result leaves a start time of 0.
    if (startTime)
        *startTime = 0;
    if (!_hasDetectedNotes || !_notes || _notes->getCount() == 0 || !_timeTrack)
        return nullptr;
    int origin = noteAt(_notes, 0)->getOrigScoreNotePositionQuanta();
    // Moves the origin back to a bar line, so position 0 in the tracks is the start of a bar and
    // not the first note.
    _timeTrack->getPreviousBarStartForQuanta(&origin);

    KTList* quantised = KTList::createWithObjects(nullptr);
    KTList* anchored = KTList::createWithObjects(nullptr);
    KTList* exact = KTList::createWithObjects(nullptr);
    getNotesAsMidiNotes(origin, quantised, anchored, exact, groupAsOne);
    // The three lists are filled together, so testing one is enough.
    if (quantised->getCount() == 0)
        return nullptr;
    KTList* tempo = _timeTrack->getTimeTrackMidiEvents(0, float(_duration), origin, _toneScale, true);
    if (startTime)
        *startTime = _timeTrack->getTimeForQuanta(origin);
    // The order is fixed: tempo, quantised, anchored, exact. The closing null ends the argument
    // list.
    return KTList::createWithObjects(tempo, quantised, anchored, exact, nullptr);
}

// Shared by every wave; while it is null, positions are found on the wave's own time track.
static QVSourceWave::DefinitionViewGridFunction definitionViewGridFunction = nullptr;

void QVSourceWave::setDefinitionViewGridFunction(DefinitionViewGridFunction function) { definitionViewGridFunction = function; }

void QVSourceWave::findOriginalScoreNotePositions(KTList* notes, KTList* subset, bool flag)
{
    if (!notes || notes->getCount() == 0)
        return;
    QVTimeTrack* track = _timeTrack;
    int grid = 1536;
    QVTimeTrack* shownTrack = nullptr;
    int shownGrid = 0;
    // The callback is not asked during detection. Its track and grid are taken together, and only
    // if it returns true and supplies a track.
    if (!_detecting && definitionViewGridFunction && definitionViewGridFunction(this, &shownTrack, &shownGrid) && shownTrack) {
        track = shownTrack;
        grid = shownGrid;
    }
    if (!track)
        return;
    // A null or empty subset stands for the whole list.
    QVDetection_findScoreNotePositions(notes, subset && subset->getCount() > 0 ? subset : notes, track, grid, true, flag);
}

void QVSourceWave::findOriginalScoreNotePositions(QVTimeTrack* track, int grid)
{
    // Here the caller decides and the view callback is not consulted. A null track falls back to
    // the wave's own, but the caller's grid still applies.
    if (!track)
        track = _timeTrack;
    if (!track || !_notes || _notes->getCount() == 0)
        return;
    QVDetection_findScoreNotePositions(_notes, _notes, track, grid, true, true);
}
