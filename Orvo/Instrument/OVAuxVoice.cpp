// OVAuxVoice: starting, queueing and stopping previews.
#include "Orvo/Instrument/OVAuxVoice.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

KT_IMPLEMENT_CLASS(OVAuxVoice, OVVoice)

namespace {

constexpr int32_t kAuxVoiceFinishedFlag = 12;

} // namespace

void OVAuxVoice::initObject()
{
    OVVoice::initObject();
    _currentLeftGain = _currentRightGain = 1.0f;
    _firstKeyMapping = KTNewObject<OVKeyMapping>();
    _firstKeyMapping->setVoice(this);
    _secondKeyMapping = KTNewObject<OVKeyMapping>();
    _secondKeyMapping->setVoice(this);
    _continues = true;
}

void OVAuxVoice::releaseObjects()
{
    _keyMapping = nullptr;
    KTReleaseAndClear(_firstKeyMapping);
    KTReleaseAndClear(_secondKeyMapping);
    OVVoice::releaseObjects();
}

OVKeyMapping* OVAuxVoice::otherMapping() const
{
    // The audio thread moves the voice on to the other mapping when a phrase
    // ends, while the main thread asks which comes next.
    OVKeyMapping* playing = KTLoadAcquire(_keyMapping);
    if (playing == _firstKeyMapping)
        return _secondKeyMapping;
    if (playing == _secondKeyMapping)
        return _firstKeyMapping;
    return nullptr;
}

bool OVAuxVoice::unhookFromRendering()
{
    if (!_isRendered.exchange(false))
        return false;
    if (OVInstrument* instrument = getInstrument())
        instrument->waitForRunningBuffer();
    return true;
}

void OVAuxVoice::playArrangment(QVArrangement* arrangement, QVArrangement* next)
{
    OVInstrument* instrument = getInstrument();
    OVProgram* program = instrument ? instrument->getCurrentProgram() : nullptr;
    if (program)
        _savedProgramGain = program->getGainFloatValue();
    // No buffer renders the preview while its mappings change.
    unhookFromRendering();
    setAuditioning(true);
    stopArrangment();
    _firstKeyMapping->setArrangement(arrangement);
    _secondKeyMapping->setArrangement(next);
    _timeStamp->setSongTime(next || !arrangement ? 0.0 : arrangement->getSoundStartTime());
    startMapping(_firstKeyMapping);
    _rampSamplesLeft = 0;
    _isReleased = false;
    _isPlaying = true;
    _isRendered.store(true);
}

void OVAuxVoice::stopArrangment()
{
    OVInstrument* instrument = getInstrument();
    unhookFromRendering();
    if (!_isPlaying)
        return;
    if (OVProgram* program = instrument ? instrument->getCurrentProgram() : nullptr)
        program->setGainFloatValue(_savedProgramGain);
    _isPlaying = false;
    if (_keyMapping)
        stopMapping(_keyMapping);
    _processor = nullptr;
    _firstKeyMapping->setArrangement(nullptr);
    _secondKeyMapping->setArrangement(nullptr);
}

void OVAuxVoice::startMapping(OVKeyMapping* mapping)
{
    publishKeyMapping(mapping);
    QVArrangement* arrangement = mapping ? mapping->getArrangement() : nullptr;
    if (!arrangement)
        return;
    KTAudioTimeManager* timeManager = mapping->getTimeManager();
    timeManager->setCurrentBufferSongDuration(
        double(_sampleFramesPerCycle) / getRenderSampleRate() * arrangement->getArrangementPlayTempo());
    timeManager->setCurrentTimeStamp(_timeStamp);
    timeManager->_setPlayingDirectly(true);
    arrangement->initProcess();
    // Several tracks are rendered track by track from the phrase itself.
    KTList* tracks = arrangement->getTracks();
    const int count = tracks ? tracks->getCount() : 0;
    // The phrase's tracks need not have mixer channels, through which the
    // phrase would start its processors: each starts a new run here.
    for (int i = 0; i < count; ++i)
        if (QVHarmovaProcessor* processor = static_cast<QVTrack*>(tracks->getBytes()[i])->getProcessor())
            processor->initProcess();
    _processor = count == 1 ? static_cast<QVTrack*>(tracks->getBytes()[0])->getProcessor() : nullptr;
}

void OVAuxVoice::stopMapping(OVKeyMapping* mapping)
{
    if (mapping)
        mapping->getTimeManager()->_setPlayingDirectly(false);
    publishKeyMapping(nullptr);
}

QVArrangement* OVAuxVoice::getPlayingArrangement() const
{
    // The audio thread moves the preview from mapping to mapping: one read.
    OVKeyMapping* mapping = _isPlaying ? getKeyMapping() : nullptr;
    return mapping ? mapping->getArrangement() : nullptr;
}

void OVAuxVoice::setNextArrangement(QVArrangement* arrangement)
{
    // The playing phrase may pass to the other mapping at any buffer: the
    // preview pauses first, and only then is the other mapping known, so
    // that the phrase changed is never the one that plays.
    const bool wasRendered = unhookFromRendering();
    if (OVKeyMapping* other = otherMapping())
        other->setArrangement(arrangement);
    if (wasRendered)
        _isRendered.store(true);
}

QVArrangement* OVAuxVoice::getNextArrangement() const
{
    OVKeyMapping* other = otherMapping();
    return other ? other->getArrangement() : nullptr;
}

void OVAuxVoice::playingArrangementFinished()
{
    OVKeyMapping* current = _keyMapping;
    OVKeyMapping* other = otherMapping();
    if (other) {
        stopMapping(current);
        if (other->getArrangement())
            startMapping(other);
    }
    if (OVInstrument* instrument = getInstrument())
        instrument->setChangeFlag(kAuxVoiceFinishedFlag, 1);
}
