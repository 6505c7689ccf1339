// QVMelody: what the melody reaches through its track: the arrangement, its
// time map and tone scale, the track's place and its MIDI sender.
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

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
