// The application's MIDI input settings that the melody views read on every
// event, and the step playing they start.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"

int QVHarmovaApplication::getMidiMode() { return _midiMode; }

void QVHarmovaApplication::setMidiMode(int mode)
{
    if (mode >= 0 && mode <= 4)
        _midiMode = mode;
}

int QVHarmovaApplication::getMidiChannelMode() { return _midiChannelMode; }

void QVHarmovaApplication::setMidiChannelMode(int mode)
{
    if (mode == 0 || mode == 1)
        _midiChannelMode = mode;
}

KTAudioTimeStamp* QVHarmovaApplication::getCurrentSongTimeStamp()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager && manager->isPlaying() ? manager->getCurrentTimeStamp() : nullptr;
}

double QVHarmovaApplication::getCurrentTempoFactor()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager ? manager->getTempoFactor() : 1.0;
}

// Step playing lasts from one step to the next, so that the next key
// continues from the note played last; an ordinary play ends it.
bool QVHarmovaApplication::isStepPlaying() { return _isStepPlaying; }

void QVHarmovaApplication::playStep()
{
    validateWaveSegmentsAndMelodies();
    doPlay();
    _isStepPlaying = true;
}
