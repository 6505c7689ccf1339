// Giving notes their recorded timing back: the original timing of the
// selected notes, their recorded proportions over the span they hold, and
// the original score positions of every note on the arrangement's map.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

KTList* QVMelody::selectedNotesOfSegment(KTList* selection, QVWaveSegment* segment)
{
    KTList* own = KTList::createWithObjects(nullptr);
    for (int i = 0; i < selection->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(selection->getObjectAtIndex(i));
        if (note->containingWaveSegment() == segment)
            own->addObject(note);
    }
    return own;
}

int QVMelody::resetNotesTimeCurveToOriginal(int quanta)
{
    KTList* selection = getSelectedNotes();
    if (!selection || selection->getCount() == 0)
        return 0;
    KTList* segments = waveSegmentsForNotes(selection);
    // All segments or none: a reset that stopped halfway would leave a
    // step the caller does not name.
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        if (!segment->hasRoomToResetNotesTimeCurveToOriginal(selectedNotesOfSegment(selection, segment)))
            return kNotEnoughRoomToReset;
    }
    KTList* changed = KTList::createWithList(selection);
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        KTList* own = selectedNotesOfSegment(selection, segment);
        if (own->getCount() == 0)
            continue;
        segment->resetNotesTimeCurveToOriginal(own);
        // The last note's end is where the next note begins.
        QVMelodyNote* next = static_cast<QVMelodyNote*>(own->getLastObject())->nextNoteInMelody();
        if (next && !changed->containsObjectIdenticalTo(next))
            changed->addObject(next);
    }
    findCurrentScoreNotePositions(selection, quanta);
    notesChanged(changed, timeEditKind);
    return 0;
}

void QVMelody::resetNotesTimeCurveKeepingLength(int quanta)
{
    KTList* selection = getSelectedNotes();
    if (!selection || selection->getCount() == 0)
        return;
    KTList* segments = waveSegmentsForNotes(selection);
    KTList* changed = KTList::createWithList(selection);
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        // The segment trims silences off the list it is given.
        KTList* own = selectedNotesOfSegment(selection, segment);
        if (own->getCount() == 0)
            continue;
        auto* last = static_cast<QVMelodyNote*>(own->getLastObject());
        segment->resetNotesTimeCurveKeepingLength(own);
        // The span reaches to the next voiced note of the segment, which moves too.
        QVMelodyNote* next = last->nextNoteInSegment();
        if (next && !next->isSilenceOrNoise() && !changed->containsObjectIdenticalTo(next))
            changed->addObject(next);
    }
    findCurrentScoreNotePositions(selection, quanta);
    notesChanged(changed, timeEditKind);
}

void QVMelody::adaptAllNotesToScoreUsingOriginal()
{
    if (isEmpty() || !getTimeTrack())
        return;
    KTList* segments = waveSegmentsForNotes(nullptr);
    KTList* moved = KTList::createWithObjects(nullptr);
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        if (segment->getMelody() == this && segment->moveNotesToOriginalScorePositions())
            moved->addObjectsFromList(segment->getNotes());
    }
    // The notes now stand where the score puts them: that is their
    // unquantised place from here on.
    for (int i = 0; i < moved->getCount(); ++i)
        static_cast<QVMelodyNote*>(moved->getObjectAtIndex(i))->freezeQuantizedPosition();
    notesChanged(moved, notesMovedOrCutKind);
}
