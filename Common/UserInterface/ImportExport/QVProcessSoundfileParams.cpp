// The parameter record of scripted sound-file processing.
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"

#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>

// Holds the settings of one processing request as a chainable record: initObject sets every
// default, and each setter stores its value and returns the record itself. The play algorithm is
// the only object it owns, and the duration factor is the only value it checks.
KT_IMPLEMENT_CLASS(QVProcessSoundfileParams, KTObject)

void QVProcessSoundfileParams::releaseObjects()
{
    KTReleaseAndClear(_playAlgorithm);
    KTObject::releaseObjects();
}

void QVProcessSoundfileParams::initObject()
{
    KTObject::initObject();
    _allowUserEditing = false;
    _skipIfTargetExists = true;
    _useSoundFormatsFromSource = true;
    _soundFileFormat = KTSoundFileFormatWAVE;
    _sampleRate = 44100;
    _sampleFormat = KTAudioSampleFormatInt16;
    // Goes through the setter so that the record holds its own reference, which releaseObjects
    // later gives up.
    setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound());
    // Offsets of 0 and a factor of 1 leave pitch, formants and length as they are.
    _pitchOffset = 0;
    _formantOffset = 0;
    _durationFactor = 1;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setShouldAllowUserEditing(bool flag)
{
    _allowUserEditing = flag;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setShouldSkipIfTargetExists(bool flag)
{
    _skipIfTargetExists = flag;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setShouldUseSoundFormatsFromSource(bool flag)
{
    _useSoundFormatsFromSource = flag;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setSoundFileFormat(KTSoundFileFormat format)
{
    _soundFileFormat = format;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setSampleRate(double rate)
{
    _sampleRate = rate;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setSampleFormat(KTAudioSampleFormat format)
{
    _sampleFormat = format;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setPlayAlgorithm(QVPlayAlgorithmParams* algorithm)
{
    if (algorithm != _playAlgorithm)
        KTAssign(_playAlgorithm, algorithm);
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setPitchOffset(float cents)
{
    // Stored without a range check; 100 cents make a semitone, so 1200 is an octave up.
    _pitchOffset = cents;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setFormantOffset(float cents)
{
    _formantOffset = cents;
    return this;
}

QVProcessSoundfileParams* QVProcessSoundfileParams::setDurationFactor(float factor)
{
    // Both tests are needed: zero, negatives and NaN fail the comparison, while infinity passes it
    // and is caught by isfinite. The check precedes the assignment, so a refused factor leaves the
    // old one in place.
    KTAssert(factor > 0 && std::isfinite(factor));
    _durationFactor = factor;
    return this;
}
