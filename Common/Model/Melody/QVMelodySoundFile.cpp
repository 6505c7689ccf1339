// QVMelody: the melody of a sound file added to an arrangement.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Files/KTFilePath.h"

QVMelody* QVMelody::initFromSoundAtPath(KTString* name, KTFilePath* path, QVDetectSoundfileParameters* parameters, KTAudioTimeStamp* startTime,
    KTAudioTimeStamp* regionStart, KTAudioTimeStamp* regionEnd)
{
    // The recording stamp only places the file on the host's time line,
    // which the caller has already done through the bar origin.
    (void)startTime;
    if (!path)
        return nullptr;
    initEmptyWithName(path->getLastPathComponentWithoutExtension());
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    if (!segment->initFromSoundAtPath(name, path, parameters, regionStart, regionEnd))
        return nullptr;
    if (QVMelodyNote* first = segment->firstNote())
        segment->insertInMelodyAtTimeAfterNote(this, first->timeAnchorInMelody(), nullptr);
    return this;
}
