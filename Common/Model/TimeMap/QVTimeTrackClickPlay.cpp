// QVTimeTrack: playing the metronome click. The track's own play segment
// (mode 0) carries the click table to its own resynthesis processor, which
// an invisible mixer track pulls into the arrangement's mix. Processor and
// segment are made on first use: only an arrangement's time track plays.
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"

// The click sounds at every song time.
static constexpr double kClickSpan = 10000;

// The presence of _playStruct marks both objects as made, so repeated calls cost nothing.
// getProcessor, playStruct, activateClick and getMixerTrack come through here first and may then
// use the pair without a null test.
void QVTimeTrack::makeClickPlayer()
{
    if (_playStruct)
        return;
    _playStruct = KTNewObject<QVPlaySegStruct>();
    _playStruct->mode.store(0);
    // Each fade begins and ends at the same time as the segment's own edge, so the fades have no
    // length.
    _playStruct->timeStart = _playStruct->limitStart = _playStruct->fadeInEnd = _playStruct->fadeInEndLimit = -kClickSpan;
    _playStruct->timeEnd = _playStruct->limitEnd = _playStruct->fadeOutStart = _playStruct->fadeOutStartLimit = kClickSpan;
    _playStruct->next = nullptr;
    _playStruct->active.store(false);
    _playStruct->setEventData(_clickTable);
    _processor = KTNewObject<QVHarmovaProcessor>();
    _processor->setFirstPlaySegment(_playStruct);
    // A track set into its arrangement before first use had no processor to take the play info, so
    // it is handed over now. The same holds for a mixer track set earlier.
    handPlayInfoToClickProcessor();
    if (KTAudioMixerTrack* mixerTrack = getExistingMixerTrack())
        mixerTrack->setOutProcessor(_processor);
}

void QVTimeTrack::_setArrangement(KTModelObject* arrangement)
{
    // The old record is taken out before the pointer changes, so the processor does not hold play
    // info of an arrangement the track has left.
    if (_processor)
        _processor->setPlayInfo(nullptr);
    _arrangement = arrangement;
    handPlayInfoToClickProcessor();
}

void QVTimeTrack::handPlayInfoToClickProcessor()
{
    if (!_processor)
        return;
    // Only an arrangement has a record; a source wave's map plays none.
    QVArrangement* arrangement = _arrangement && _arrangement->isKindOfClassWithName(KTSTR("QVArrangement"))
        ? static_cast<QVArrangement*>(_arrangement)
        : nullptr;
    _processor->setPlayInfo(arrangement ? arrangement->getPlayInfo() : nullptr);
}

// Works from the outside in: the mixer track lets go of the processor, the processor stops and
// drops its segment, and then both are released. With _playStruct null again, the next use builds
// a new pair.
void QVTimeTrack::releaseClickPlayer()
{
    if (KTAudioMixerTrack* mixerTrack = getExistingMixerTrack())
        mixerTrack->setOutProcessor(nullptr);
    if (_processor && _processor->isRunning())
        _processor->stop();
    if (_processor)
        _processor->setFirstPlaySegment(nullptr);
    KTReleaseAndClear(_processor);
    KTReleaseAndClear(_playStruct);
}

// Expects _clickTable to hold the new table already, with the replaced one passed as previous.
void QVTimeTrack::handClickTableToPlayer(KTData* previous)
{
    if (!_playStruct)
        return;
    // The previous table stays alive and locked until the audio thread has
    // left the cycle that may still read it.
    KTRef<KTData> keep = KTRef<KTData>::retain(previous);
    // The new table goes in before the wait. In the other order, a cycle starting just after the
    // wait could still pick up the old one.
    _playStruct->setEventData(_clickTable);
    // Without a time manager there is no cycle to wait for. The loop blocks its caller until
    // processing ends, so it must not run inside the cycle itself.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        while (manager->isProcessing())
            KTThread::yieldToOtherThread();
    _playStruct->releaseReplacedTables();
}

QVHarmovaProcessor* QVTimeTrack::getProcessor()
{
    makeClickPlayer();
    return _processor;
}

QVPlaySegStruct* QVTimeTrack::playStruct()
{
    makeClickPlayer();
    return _playStruct;
}

// Switching off also makes the player if there is none, and either direction clears started.
void QVTimeTrack::activateClick(bool on)
{
    makeClickPlayer();
    _playStruct->active.store(on);
    _playStruct->started.store(false);
}

bool QVTimeTrack::isClickActive() const { return _playStruct && _playStruct->active.load(); }

void QVTimeTrack::resetRunningState()
{
    if (_playStruct)
        _playStruct->started.store(false);
}

void QVTimeTrack::updatePlaySegStructs(KTAudioTimeStamp* timeStamp)
{
    if (_playStruct)
        _playStruct->updatePrepareForPlay(timeStamp);
}

void QVTimeTrack::initProcess()
{
    KTAudioMixerTrack* mixerTrack = getExistingMixerTrack();
    if (mixerTrack && mixerTrack->isGoingToProcess() && _processor)
        _processor->initProcess();
}

void QVTimeTrack::setTimeManagerTo(KTAudioTimeManager* timeManager)
{
    for (QVPlaySegStruct* s = _playStruct; s; s = s->next)
        s->setTimeManager(timeManager);
}

// The gain lives in the mixer track alone. Without one the value is dropped, and getClickGain
// answers 1, which is also what getMixerTrack gives a new track.
void QVTimeTrack::setClickGain(float gain)
{
    if (KTAudioMixerTrack* mixerTrack = getExistingMixerTrack())
        mixerTrack->setGainFloatValue(gain);
}

float QVTimeTrack::getClickGain()
{
    KTAudioMixerTrack* mixerTrack = getExistingMixerTrack();
    return mixerTrack ? mixerTrack->getGainFloatValue() : 1.0f;
}

// _mixerTrack is held as a plain object, so its class is checked before the cast; an object of
// another class counts as no track.
KTAudioMixerTrack* QVTimeTrack::getExistingMixerTrack() const
{
    return _mixerTrack && _mixerTrack->isKindOfClassWithName(KTSTR("KTAudioMixerTrack")) ? static_cast<KTAudioMixerTrack*>(_mixerTrack) : nullptr;
}

KTAudioMixerTrack* QVTimeTrack::getMixerTrack()
{
    makeClickPlayer();
    if (KTAudioMixerTrack* existing = getExistingMixerTrack())
        return existing;
    KTRef<KTAudioMixerTrack> mixerTrack = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    _setMixerTrack(mixerTrack.get());
    mixerTrack->setOutProcessor(_processor);
    mixerTrack->setIsInvisible(true);
    mixerTrack->setGainFloatValue(1);
    return mixerTrack.get();
}

void QVTimeTrack::setMixerTrack(KTAudioMixerTrack* mixerTrack)
{
    // The old track is disconnected first, or two tracks would pull the same processor.
    if (KTAudioMixerTrack* old = getExistingMixerTrack())
        old->setOutProcessor(nullptr);
    _setMixerTrack(mixerTrack);
    if (mixerTrack && _processor)
        mixerTrack->setOutProcessor(_processor);
}

void QVTimeTrack::_setMixerTrack(KTAudioMixerTrack* mixerTrack)
{
    // Registered while _mixerTrack is still the old track; after the assignment, undo would put
    // back the new one.
    registerInverseMethodCall("_setMixerTrack", "v@", _mixerTrack);
    KTAssign(_mixerTrack, static_cast<KTObject*>(mixerTrack));
    didChange(mixerTrackWasExchangedKind());
}
