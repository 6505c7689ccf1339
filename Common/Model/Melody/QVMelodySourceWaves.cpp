// The source waves a melody's notes are made from.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Collections/KTList.h"

// Goes by way of the segments, so a wave held only by a note without a segment is not listed;
// sourceWavesForNotes does find those.
KTList* QVMelody::getAllSourceWaves()
{
    KTList* waves = KTList::createWithObjects(nullptr);
    KTList* segments = getWaveSegments();
    for (int i = 0; segments && i < segments->getCount(); ++i)
        if (QVSourceWave* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->getSourceWave())
            waves->addObjectIfAbsent(wave);
    return waves;
}

KTList* QVMelody::sourceWavesForNotes(KTList* notes)
{
    KTList* waves = KTList::createWithObjects(nullptr);
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        QVWaveSegment* segment = note->containingWaveSegment();
        // The segment's wave wins; the note's own counts only when it has no segment or its
        // segment has no wave.
        if (QVSourceWave* wave = segment && segment->getSourceWave() ? segment->getSourceWave() : note->getSourceWave())
            waves->addObjectIfAbsent(wave);
    }
    return waves;
}

KTList* QVMelody::waveSegmentsForAllNotes() { return waveSegmentsForNotes(nullptr); }

bool QVMelody::usesSourceWave(QVSourceWave* wave)
{
    // A wave that only a segmentless note refers to answers false here, as the list comes from the
    // segments.
    return wave && getAllSourceWaves()->containsObjectIdenticalTo(wave);
}

KTList* QVMelody::getAllNotesOfSegmentsContainingNotes(KTList* notes)
{
    KTList* result = KTList::createWithObjects(nullptr);
    // Must come before waveSegmentsForNotes, where null stands for all notes: nothing given has to
    // yield an empty list, not the whole melody.
    if (!notes || notes->getCount() == 0)
        return result;
    KTList* segments = waveSegmentsForNotes(notes);
    // Walking _notes gives the result in the melody's order, whatever order the given notes came
    // in.
    for (int i = 0; i < _notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i));
        if (segments->containsObjectIdenticalTo(note->containingWaveSegment()))
            result->addObject(note);
    }
    return result;
}
