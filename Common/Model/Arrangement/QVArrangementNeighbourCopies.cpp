// QVArrangement: moving or copying notes into the track above or below,
// copying a whole melody into a new track below its own, and duplicating
// every melody with offsets. The track moves and insertions go through the
// undoable track primitives.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

// The grid on which pasted notes take their score positions.
static constexpr int kPasteQuanta = 1536;
// Used as long as no function is installed; installing null brings this count back into effect.
static int maximumNumberOfMelodyTracks = 64;
static QVArrangement::MaximumNumberOfMelodyTracksFunction maximumNumberOfMelodyTracksFunction = nullptr;

void QVArrangement::setMaximumNumberOfMelodyTracksFunction(MaximumNumberOfMelodyTracksFunction function)
{
    maximumNumberOfMelodyTracksFunction = function;
}

void QVArrangement::setMaximumNumberOfMelodyTracks(int count) { maximumNumberOfMelodyTracks = count; }

int QVArrangement::getMaximumNumberOfMelodyTracks()
{
    return maximumNumberOfMelodyTracksFunction ? maximumNumberOfMelodyTracksFunction() : maximumNumberOfMelodyTracks;
}

// Gives null for a null melody and for one whose track is missing or not a QVTrack, so callers
// need only one test.
static QVTrack* trackOfMelody(QVMelody* melody)
{
    KTModelObject* track = melody ? melody->getTrack() : nullptr;
    return track && track->isKindOfClassWithName(KTSTR("QVTrack")) ? static_cast<QVTrack*>(track) : nullptr;
}

// Inserts the pasteboard notes and returns the inserted ones. The end time and result code are not
// passed on, so a null list is the callers' only sign that nothing was pasted.
static KTList* pasteAtOwnPositions(QVMelody* target)
{
    double endTime = 0;
    int result = 0;
    return target->insertNotesFromPasteboardAtTime(0.0, -1, true, &endTime, true, false, &result, kPasteQuanta);
}

// The source is the melody of the first note, so the notes should all belong to it. Cut and copy
// act on the selection of that melody, not on the list, so the two have to match. The notes travel
// through the pasteboard and replace what it held.
KTList* QVArrangement::copyNotesToNeighbourTrack(KTList* notes, bool cut, int direction, bool take, bool randomize, bool)
{
    if (!notes || notes->getCount() == 0)
        return nullptr;
    QVMelody* source = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0))->containingMelody();
    QVTrack* sourceTrack = trackOfMelody(source);
    const int d = sourceTrack ? _tracks->getIndexOfObjectIdenticalTo(sourceTrack) : -1;
    if (d < 0)
        return nullptr;
    QVTrack* target = getTrackAtIndex(direction == 1 ? d + 1 : d - 1);
    // If the neighbour is missing or refuses the notes, an empty track is used, and a new one is
    // added only below the track limit.
    if (!target || !target->getMelody() || !target->getMelody()->wouldTakeNotes(notes, take)) {
        target = getFirstEmptyTrack();
        if (!target && _tracks->getCount() < getMaximumNumberOfMelodyTracks())
            target = addTrack();
        // Leaves before the cut, so the notes stay where they are if no target can be found.
        if (!target)
            return nullptr;
        // Below the source, or above it (the source moves down one).
        const int from = _tracks->getIndexOfObjectIdenticalTo(target);
        int to = direction == 1 ? d + 1 : d;
        // Taking the target out from above shifts the later tracks up by one. With the source at
        // 2, direction 1 and an empty track at 0, the wanted index 3 becomes 2: the source slides
        // to 1 and the target lands right below it.
        if (from < to)
            --to;
        _resortTrackToIndexAndNotify(target, to);
        sortMixerTracks();
    }
    if (cut)
        source->cutSelectedNotes(true);
    else
        source->copySelectedNotesToPasteboard();
    KTList* pasted = pasteAtOwnPositions(target->getMelody());
    if (pasted && randomize) {
        target->getMelody()->offsetNotesSpeedAngleByRandom(pasted, 0.3);
        // Finishes the speed edit before the notes are moved.
        target->getMelody()->changeTimeHandleEditingFinished();
        target->getMelody()->moveNotesByRandom(pasted, 0.01);
    }
    return pasted;
}

QVMelody* QVArrangement::copyMelodyToNeighbourTrack(QVMelody* melody)
{
    QVTrack* sourceTrack = trackOfMelody(melody);
    if (!melody || !sourceTrack)
        return nullptr;
    QVTrack* track = addTrack();
    // The source index is looked up after the track was added, so it fits the current order.
    _resortTrackToIndexAndNotify(track, _tracks->getIndexOfObjectIdenticalTo(sourceTrack) + 1);
    sortMixerTracks();
    // Copies all notes of the melody through a new list, whatever is selected.
    melody->copyNotesToPasteboard(KTList::createWithList(melody->melodyNotes()));
    pasteAtOwnPositions(track->getMelody());
    return track->getMelody();
}

void QVArrangement::duplicateAllMelodies(double shift, float pitchCents, float formantCents, double speedAngle, int firstOctaveIndex,
    float octaveFormantCents)
{
    // Retained because each pass adds a track while the loop is still using the list.
    KTRef<KTList> melodies = KTRef<KTList>::retain(getNonEmptyMelodies());
    for (int i = 0; i < melodies->getCount(); ++i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        QVMelody* copy = copyMelodyToNeighbourTrack(melody);
        if (!copy)
            continue;
        QVTrack* sourceTrack = trackOfMelody(melody);
        trackOfMelody(copy)->setTrackName(KTString::createWithFormat("%@_1", sourceTrack->getTrackName()));
        KTList* notes = copy->melodyNotes();
        copy->moveBy(shift);
        copy->addPitchOffsetToNotes(notes, pitchCents, 0, false, nullptr, 0);
        copy->offsetNotesFormantByCent(notes, formantCents);
        copy->offsetNotesSpeedAngleBy(notes, speedAngle);
        copy->changeTimeHandleEditingFinished();
        // Melodies from this index on get another octave on top: with an offset of 10 cents and an
        // index of 2, the first two copies are raised by 10 cents and the third by 1210. A
        // negative index turns this off.
        if (firstOctaveIndex >= 0 && i >= firstOctaveIndex) {
            copy->addPitchOffsetToNotes(notes, 1200, 0, false, nullptr, 0);
            copy->offsetNotesFormantByCent(notes, octaveFormantCents);
        }
    }
}
