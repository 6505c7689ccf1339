// QVMelody: what the melody reaches through its track: the arrangement, its
// time map and tone scale, the track's place and its MIDI sender; the check
// after detected notes were taken, and whether the arrangement's time map is
// the source wave's.
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>

static QVTrack* trackOf(KTModelObject* track)
{
    return track && track->isKindOfClassWithName(KTSTR("QVTrack")) ? static_cast<QVTrack*>(track) : nullptr;
}

static QVArrangement* arrangementOf(KTModelObject* track)
{
    QVTrack* own = trackOf(track);
    return own ? own->getArrangement() : nullptr;
}

KTModelObject* QVMelody::getArrangement() { return arrangementOf(_track); }

QVTimeTrack* QVMelody::getTimeTrack()
{
    QVArrangement* arrangement = arrangementOf(_track);
    return arrangement ? arrangement->getTimeTrack() : nullptr;
}

TZToneScale* QVMelody::getToneScale()
{
    QVArrangement* arrangement = arrangementOf(_track);
    return arrangement ? arrangement->getToneScale() : nullptr;
}

int QVMelody::getTrackIndex()
{
    QVArrangement* arrangement = arrangementOf(_track);
    return arrangement ? arrangement->getTracks()->getIndexOfObjectIdenticalTo(_track) : -1;
}

QVMelodyMidiSender* QVMelody::getMidiSender()
{
    QVTrack* track = trackOf(_track);
    return track ? track->getMidiSender() : nullptr;
}

QVWaveSegment* QVMelody::baseWaveSegment()
{
    return _waveSegments && _waveSegments->getCount() > 0 ? static_cast<QVWaveSegment*>(_waveSegments->getObjectAtIndex(0)) : nullptr;
}

bool QVMelody::isComposedOfMultipleWaveSegments() { return _waveSegments && _waveSegments->getCount() > 1; }

bool QVMelody::hasDetectedNotes()
{
    if (!_waveSegments || _waveSegments->getCount() == 0)
        return false;
    for (int i = 0; i < _waveSegments->getCount(); ++i)
        if (!static_cast<QVWaveSegment*>(_waveSegments->getObjectAtIndex(i))->hasDetectedNotes())
            return false;
    return true;
}

void QVMelody::waveSegmentJoined(QVWaveSegment* segment)
{
    if (QVTrack* track = trackOf(_track))
        track->waveSegmentJoinedMelody(segment);
}

void QVMelody::waveSegmentLeft(QVWaveSegment* segment)
{
    if (QVTrack* track = trackOf(_track))
        track->waveSegmentLeftMelody(segment);
}

void QVMelody::timeRangeDidChange()
{
    if (QVArrangement* arrangement = arrangementOf(_track))
        arrangement->melodyTimeRangeDidChange(this);
}

//==============================================================================
// Detected notes and the source wave's time map

KTList* QVMelody::resolveSegmentOverlaps()
{
    KTList* shortened = KTList::createWithObjects(nullptr);
    for (int i = 0; i + 1 < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        QVMelodyNote* next = noteAt(i + 1);
        QVWaveSegment* segment = note->containingWaveSegment();
        if (!segment || !next->containingWaveSegment() || next->containingWaveSegment() == segment)
            continue;
        const double overlap = note->externalTimeEnd() - next->externalTimeStart();
        // The note's time curve ends on its end, so moving both by the
        // overlap moves its end in melody time by as much.
        if (overlap > 0 && overlap < note->externalTimeDuration()) {
            note->setEndInSourceWave(note->endInSourceWave() - overlap, true);
            shortened->addObject(note);
        }
    }
    if (shortened->getCount() == 0)
        return shortened;
    // Each segment's sound is sized to its notes again, its time tables made anew.
    for (int i = 0; i < shortened->getCount(); ++i)
        static_cast<QVMelodyNote*>(shortened->getObjectAtIndex(i))->containingWaveSegment()->adaptParameterTablesToNotes();
    invalidateAndUpdateParameterTables(shortened, timeEditKind, kUpdateTables | kUpdateDisplay);
    return shortened;
}

void QVMelody::checkTakenDetectedNotes(QVWaveSegment* segment)
{
    _takeCheckSkipped = false;
    resolveSegmentOverlaps();
    findCurrentScoreNotePositions(nullptr, 0);
    invalidate(2);
    if (QVArrangement* arrangement = arrangementOf(_track))
        arrangement->melodyWasDetected();
    // A recording whose kind of sound is still undecided leaves the flag alone.
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    const int state = wave ? wave->getDetectSoundfileParameters()->notesHaveTonalMeaning() : 2;
    if ((state == 0 || state == 1) && wave->notesHaveTonalMeaning() != _notesHaveTonalMeaning)
        setNotesHaveTonalMeaning(wave->notesHaveTonalMeaning());
    if (wave)
        _pitchBarycenter = wave->getPitchBarycenter();
}

