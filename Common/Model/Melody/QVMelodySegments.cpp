// Cutting a melody's wave segment in two at a note, and joining the segments
// of the selected notes again.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

bool QVMelody::splitSegmentAtSelectedNote()
{
    QVMelodyNote* note = getFirstSelectedMelodyNote();
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    if (!segment || note->containingMelody() != this || segment->firstNote() == note)
        return false;
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(segment);
    QVMelodyNote* previous = note->previousNoteInMelody();
    QVWaveSegment* tail = segment->splitAtNotes(KTList::createWithObjects(note, nullptr), false);
    if (!tail || tail == segment)
        return false;
    notesChanged(KTList::createWithObjects(previous, note, nullptr), noteStructureKind);
    return true;
}

int QVMelody::combineSegmentsAtSelectedNotes()
{
    KTList* selected = getSelectedNotes();
    KTRef<KTList> segments = KTRef<KTList>::retain(waveSegmentsForNotes(selected));
    if (!selected || selected->getCount() == 0 || segments->getCount() < 2)
        return 0;
    int joined = 0, refused = 0;
    QVWaveSegment* current = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(0));
    for (int i = 1; i < segments->getCount(); ++i) {
        auto* next = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        if (current->combineWithNextSegment(next)) {
            ++joined;
        } else {
            ++refused;
            current = next;
        }
    }
    if (joined)
        notesChanged(notesOfMelody(_notes), noteStructureKind);
    if (!refused)
        return 1;
    return joined ? 2 : 3;
}
