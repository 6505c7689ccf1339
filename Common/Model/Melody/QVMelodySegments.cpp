// Cutting a melody's wave segment in two at a note, joining the segments of
// the selected notes again, and cutting notes out of their segments.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include <algorithm>
#include <vector>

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

namespace {
// The distinct wave segments of the notes, in the order met; each kept alive
// while a split may take it out of its melody.
std::vector<KTRef<QVWaveSegment>> segmentsOfNotes(KTList* notes)
{
    std::vector<KTRef<QVWaveSegment>> segments;
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        auto* note = KTCast<QVMelodyNote>(notes->getObjectAtIndex(i));
        QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
        if (segment && std::none_of(segments.begin(), segments.end(), [&](const auto& known) { return known.get() == segment; }))
            segments.push_back(KTRef<QVWaveSegment>::retain(segment));
    }
    return segments;
}
} // namespace

void QVMelody::cutNotesOutOfWaveSegments(KTList* notes)
{
    if (!notes || notes->getCount() == 0)
        return;
    // The notes stay alive until they are out of both lists.
    KTRef<KTList> cut = KTRef<KTList>::retain(KTList::createWithList(notes));
    for (const KTRef<QVWaveSegment>& segment : segmentsOfNotes(cut.get())) {
        // The runs of cut notes in the segment's own order. The last run is
        // cut first: the runs before it stay in the segment they were found in.
        KTList* own = segment->getNotes();
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < own->getCount(); ++i) {
            if (!cut->containsObjectIdenticalTo(own->getObjectAtIndex(i)))
                continue;
            if (!runs.empty() && runs.back().second == i - 1)
                runs.back().second = i;
            else
                runs.emplace_back(i, i);
        }
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            KTRef<KTList> listed = KTRef<KTList>::adopt(KTNewObject<KTList>());
            for (int i = run->first; i <= run->second; ++i)
                listed->addObject(segment->getNotes()->getObjectAtIndex(i));
            segment->splitAtNotes(listed.get(), true);
        }
    }
    // Notes of no segment leave the melody alone.
    for (int i = cut->getCount() - 1; i >= 0; --i)
        if (auto* note = KTCast<QVMelodyNote>(cut->getObjectAtIndex(i)); note && note->containingMelody() == this)
            _removeNote(note);
}

void QVMelody::dropSegmentNotesNotInMelody()
{
    KTRef<KTList> strays = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (const KTRef<QVWaveSegment>& segment : segmentsOfNotes(_notes)) {
        KTList* own = segment->getNotes();
        for (int i = 0; i < own->getCount(); ++i)
            if (indexOf(static_cast<QVMelodyNote*>(own->getObjectAtIndex(i))) < 0)
                strays->addObject(own->getObjectAtIndex(i));
    }
    if (strays->getCount() == 0)
        return;
    // Part of reading the melody, not an edit: nothing to undo.
    KTUndoManager* undo = getUndoManager();
    const bool wasFrozen = undo && undo->methodInvocationsAreFrozen();
    if (undo)
        undo->freezeMethodInvocations();
    cutNotesOutOfWaveSegments(strays.get());
    if (undo && !wasFrozen)
        undo->unfreezeMethodInvocations();
    // As every segment read is validated when it wakes, so are those cut
    // apart here: the play chains made next take their tables as they are.
    for (const KTRef<QVWaveSegment>& segment : segmentsOfNotes(_notes))
        segment->validate();
}
