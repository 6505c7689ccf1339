// The analysis behind a melody: the edited notes written back as their
// recording's analysis, the notes rebuilt after the recording was analysed
// again, and the whole melody gathered on one pitch.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <cmath>

namespace {

QVMelodyNote* analysisResetNoteAt(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

} // namespace

// Tells whether writing back is allowed: the base segment needs a recording that the pool lets us
// write, and it must be the melody's only recording, since the notes of a second one have no place
// in the analysis of the first.
bool QVMelody::canResetBaseSourceWaveToCurrentMelodyState()
{
    QVWaveSegment* segment = baseWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    if (!wave || !QVSourceWavePool::si()->isAllowedToWriteSourceWave(wave) || getAllSourceWaves()->getCount() != 1)
        return false;
    // A note moved in time would write a recording that no longer matches its file.
    for (int i = 0; i < _notes->getCount(); ++i)
        if (std::fabs(noteAt(i)->timeAnchorInMelody() - noteAt(i)->timeAnchorInSourceWave()) > 1e-9)
            return false;
    // An anchor that differs from its place in the recording by no more than 1e-9 seconds counts
    // as unmoved, which absorbs rounding from earlier edits.
    return true;
}

// Checks only that there is a recording and at least one note. Write permission, the single
// recording and unmoved notes are the business of canResetBaseSourceWaveToCurrentMelodyState(), so
// ask that first.
bool QVMelody::resetBaseSourceWaveToCurrentMelodyState()
{
    QVWaveSegment* segment = baseWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    if (!wave || segment->noteCount() == 0)
        return false;
    return wave->resetDefinitionAndSave(getToneScale(), getTimeTrack(), segment->getPlayAlgorithm(), notesHaveTonalMeaning(),
        segment->getNotes());
}

bool QVMelody::arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()
{
    QVWaveSegment* segment = baseWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    QVTimeTrack* arrangementTrack = getTimeTrack();
    // A missing recording or a missing time track on the melody counts as not equivalent.
    return wave && arrangementTrack && arrangementTrack->isEquivalentToTimeTrack(wave->getTimeTrack());
}

void QVMelody::resetFromSourceWave(QVSourceWave* wave)
{
    if (!wave)
        return;
    // Taking notes may change the segment list: walk a copy.
    KTRef<KTList> segments = KTRef<KTList>::retain(KTList::createWithList(_waveSegments));
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        if (segment->getSourceWave() != wave)
            continue;
        // The segment has to take its notes from the new analysis first; only then does the melody
        // take them over from the segment.
        segment->takeNotesFromDetectedSourceWave(false, true);
        takeDetectedNotesFromWaveSegment(segment);
    }
}

void QVMelody::moveAllNotesToAveragePosition()
{
    double sum = 0;
    int pitched = 0;
    for (int i = 0; i < _notes->getCount(); ++i)
        if (!noteAt(i)->isSilenceOrNoise()) {
            // Silence and noise stay out of the average and are not moved. Notes at 6000 and 6200
            // cents both go to 6100.
            sum += noteAt(i)->pitchCenter();
            ++pitched;
        }
    // Without a pitched note there is no average, and the division below would be by zero.
    if (pitched == 0)
        return;
    const float average = float(sum / pitched);
    KTList* changed = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = analysisResetNoteAt(_notes, i);
        if (!note->isSilenceOrNoise() && setNotePitch(note, average, 0))
            changed->addObject(note);
    }
    notesChanged(changed, pitchEditKind);
}
