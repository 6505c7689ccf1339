/*
 * Each setter stores its values and then raises their validity flag. The getters for tempo, cycle
 * and transport assert that flag, so a reader checks the matching validity method first. One
 * reset() makes them all stale until they are set again.
 */
#include "KTAudio/Base/KTAudioTimeEnvironment.h"

#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(KTAudioTimeEnvironment, KTObject)

void KTAudioTimeEnvironment::initObject()
{
    KTObject::initObject();
    reset();
}

void KTAudioTimeEnvironment::releaseObjects()
{
    KTObject::releaseObjects();
}

// Returns this, so that a setter or getter can be chained to the call.
KTAudioTimeEnvironment* KTAudioTimeEnvironment::reset()
{
    _flags.tempoIsValid = 0;
    _flags.cycleIsValid = 0;
    _flags.timeSignatureIsValid = 0;
    _flags.transportPlayingIsValid = 0;
    return this;
}

void KTAudioTimeEnvironment::setTempo(double tempo)
{
    _tempo = tempo;
    _flags.tempoIsValid = 1;
}

double KTAudioTimeEnvironment::getTempo()
{
    KTAssert(_flags.tempoIsValid);
    return _tempo;
}

void KTAudioTimeEnvironment::setCycle(double startBeat, double endBeat, int active)
{
    _cycleStartBeat = startBeat;
    _cycleEndBeat = endBeat;
    // Only bit 0 counts: 3 gives active, 2 gives inactive. The beats are stored as given, without
    // a check of their order.
    _flags.cycleIsActive = active & 1;
    _flags.cycleIsValid = 1;
}

double KTAudioTimeEnvironment::getCycleStartBeat()
{
    KTAssert(_flags.cycleIsValid);
    return _cycleStartBeat;
}

double KTAudioTimeEnvironment::getCycleEndBeat()
{
    KTAssert(_flags.cycleIsValid);
    return _cycleEndBeat;
}

bool KTAudioTimeEnvironment::isCycleActive()
{
    KTAssert(_flags.cycleIsValid);
    return _flags.cycleIsActive;
}

void KTAudioTimeEnvironment::setTimeSignature(int32_t numerator, int32_t denominator)
{
    _timeSignatureNumerator = numerator;
    _timeSignatureDenominator = denominator;
    _flags.timeSignatureIsValid = 1;
}

// Asserts nothing: before the first set it yields 0 and 0, and after setTimeSignature(3, 4) and a
// reset() still 3 and 4.
void KTAudioTimeEnvironment::getTimeSignature(int32_t* numerator, int32_t* denominator) const
{
    // Either pointer may be null when the caller wants just one value.
    if (numerator)
        *numerator = _timeSignatureNumerator;
    if (denominator)
        *denominator = _timeSignatureDenominator;
}

void KTAudioTimeEnvironment::setTransportPlaying(bool playing)
{
    _transportPlaying = playing;
    _flags.transportPlayingIsValid = 1;
}

bool KTAudioTimeEnvironment::isTransportPlaying()
{
    KTAssert(_flags.transportPlayingIsValid);
    return _transportPlaying;
}
