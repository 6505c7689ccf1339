// QVPlayAlgorithmParams: the play settings of a wave segment, their
// factories and their archive of class versions 0 to 7.
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"

// Holds the play settings of a segment and turns them into the number of a rendering algorithm:
// the playback mode decides first, then a time mode, then the variation. The factories start from
// one common set and write the remaining fields on top, so an object they return has no unset
// value. The archive is a bare sequence of values without names, so reader and writer must keep
// the same order. An older archive ends earlier in that sequence, and the reader fills the fields
// it lacks with fixed defaults and stops there.
static void setUpPlayAlgorithmParams(KTClassDescription* description)
{
    // initWithCoder chooses its path by this number alone, so it has to rise with each change to
    // what encodeWithCoder writes.
    description->setVersion(QVPlayAlgorithmParams::kClassVersion);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(QVPlayAlgorithmParams, KTModelObject, setUpPlayAlgorithmParams)

void QVPlayAlgorithmParams::initObject()
{
    KTModelObject::initObject();
    // With playback mode 0 neither branch of getActualProcessingAlgorithm applies, so an object
    // left in this state normally answers 2, the original algorithm.
    _playbackMode = _timeMode = _timeModeForPlainPlayback = _algorithm = _playAlgorithmState = 0;
    _periodMultiple = _wantsPososcStretch = _fourierSize = 0;
    _formantCorrection = _stretchPositionRatio = _stretchScalePow = _overallDecayFactor = kUnsetFloat;
    _releaseRampTime = _attack = _formantResolution = kUnsetFloat;
}

KTObject* QVPlayAlgorithmParams::copy()
{
    // A field added to the class needs its own line below, otherwise the copy keeps the unset
    // value for it.
    QVPlayAlgorithmParams* other = KTNewObject<QVPlayAlgorithmParams>();
    other->_playbackMode = _playbackMode;
    other->_timeMode = _timeMode;
    other->_timeModeForPlainPlayback = _timeModeForPlainPlayback;
    other->_algorithm = _algorithm;
    other->_playAlgorithmState = _playAlgorithmState;
    other->_formantCorrection = _formantCorrection;
    other->_periodMultiple = _periodMultiple;
    other->_stretchPositionRatio = _stretchPositionRatio;
    other->_stretchScalePow = _stretchScalePow;
    other->_overallDecayFactor = _overallDecayFactor;
    other->_releaseRampTime = _releaseRampTime;
    other->_wantsPososcStretch = _wantsPososcStretch;
    other->_fourierSize = _fourierSize;
    other->_attack = _attack;
    other->_formantResolution = _formantResolution;
    other->autorelease();
    return other;
}

//==============================================================================
// Derived answers

int QVPlayAlgorithmParams::getActualProcessingAlgorithm() const
{
    // Plain playback ignores _timeMode and _algorithm. Its own time mode decides: 2 gives
    // algorithm 3, any other value gives 2.
    if (_playbackMode == 1)
        return _timeModeForPlainPlayback == 2 ? samplePlayAlgorithm : originalPlayAlgorithm;
    // Time mode 1 gives 4 whatever the variation is. Time mode 2 gives 5 for variation 1 and 6 for
    // variation 2. Variations 3 to 7 become 7 to 11 for every time mode except 1.
    if (_playbackMode == 2) {
        if (_timeMode == 1)
            return shortTimeFourierAlgorithm;
        if (_timeMode == 2 && _algorithm == 1)
            return granularAlgorithm;
        if (_timeMode == 2 && _algorithm == 2)
            return pitchSynchronousAlgorithm;
        // The reserved variations select a number that renders nothing.
        if (_algorithm >= 3 && _algorithm <= 7)
            return _algorithm + 4;
    }
    return originalPlayAlgorithm;
}

bool QVPlayAlgorithmParams::canChangeFormants() const
{
    if (_playbackMode == 1)
        return false;
    // For the short-time Fourier algorithm the answer depends on a setting of the processor, so it
    // can differ between two calls on unchanged params.
    if (_playbackMode == 2 && _timeMode == 1)
        return QVHarmovaProcessor::isPolyphonicAlgorithmEnabled();
    return true;
}

//==============================================================================
// Factories

QVPlayAlgorithmParams* QVPlayAlgorithmParams::createWithCommonDefaults()
{
    // Fills seven of the fifteen fields. The modes, the variation, formant correction, release
    // ramp, Fourier size and attack stay unset until withValues writes them.
    QVPlayAlgorithmParams* params = KTNewObject<QVPlayAlgorithmParams>();
    params->autorelease();
    params->_periodMultiple = 1;
    params->_stretchPositionRatio = 0.5f;
    params->_stretchScalePow = 0.0f;
    params->_overallDecayFactor = 0.0f;
    params->_wantsPososcStretch = 2;
    params->_formantResolution = 0.5f;
    params->_playAlgorithmState = 0;
    return params;
}

static QVPlayAlgorithmParams* withValues(QVPlayAlgorithmParams* params, int playback, int time, int plainTime,
    int algorithm, float formantCorrection, float releaseRamp, int fourierSize, float attack)
{
    params->setPlaybackMode(playback);
    params->setTimeMode(time);
    params->setTimeModeForPlainPlayback(plainTime);
    params->setAlgorithm(algorithm);
    params->setFormantCorrection(formantCorrection);
    params->setReleaseRampTime(releaseRamp);
    params->setFourierSize(fourierSize);
    params->setAttack(attack);
    return params;
}

QVPlayAlgorithmParams* QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound()
{
    // Playback 1 with plain time mode 1 gives algorithm 2. The other time mode and the variation
    // take effect once the playback mode is changed to 2.
    return withValues(createWithCommonDefaults(), 1, 1, 1, 1, 0.0f, 0.1f, 2048, 1.0f);
}

QVPlayAlgorithmParams* QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound()
{
    return withValues(createWithCommonDefaults(), 2, 2, 1, 1, 1.0f, 0.1f, 4096, 0.5f);
}

QVPlayAlgorithmParams* QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
{
    // Playback 2 with time mode 1 gives algorithm 4, where the pitched set above gives 5.
    return withValues(createWithCommonDefaults(), 2, 1, 1, 1, 1.0f, 0.1f, 2048, 1.0f);
}

QVPlayAlgorithmParams* QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(int number)
{
    // These starting values serve the numbers without a case of their own: number 9, for example,
    // gives 2, 2, 1 and so algorithm 5 with full formant correction.
    int playback = 2, time = 2, algorithm = 1;
    float correction = 1.0f;
    switch (number) {
    // The time value is passed on for both time modes, so number 0 gets plain time mode 2 and
    // plays with algorithm 3.
    case 0: playback = 1; time = 2; algorithm = 1; correction = 0.0f; break;
    case 1: playback = 2; time = 1; algorithm = 1; correction = 0.0f; break;
    case 2: playback = 2; time = 2; algorithm = 2; correction = 0.0f; break;
    // Same algorithm 6 as number 2; the formant correction of 1 is the difference.
    case 3: case 4: case 13: playback = 2; time = 2; algorithm = 2; correction = 1.0f; break;
    default: break;
    }
    return withValues(createWithCommonDefaults(), playback, time, time, algorithm, correction, 0.0f, 2048, 1.0f);
}

//==============================================================================
// Archive

void QVPlayAlgorithmParams::setStretchDefaults()
{
    // Leaves _periodMultiple alone: archives of version 2 have already read it when they come
    // here, and versions 0 and 1 set it themselves.
    _stretchPositionRatio = 0.5f;
    _stretchScalePow = 0.0f;
    _overallDecayFactor = 0.0f;
    _releaseRampTime = 0.0f;
    _wantsPososcStretch = 2;
    _fourierSize = 2048;
    _attack = 1.0f;
    _formantResolution = 0.5f;
}

void QVPlayAlgorithmParams::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    // The order below is the archive format and differs from the order of the fields in the class.
    // A new value belongs at the end, where older archives simply stop.
    coder->encodeInt(_playbackMode);
    coder->encodeInt(_timeMode);
    coder->encodeFloat(_formantCorrection);
    coder->encodeInt(_algorithm);
    coder->encodeInt(_playAlgorithmState);
    coder->encodeInt(_timeModeForPlainPlayback);
    coder->encodeInt(_periodMultiple);
    coder->encodeFloat(_stretchPositionRatio);
    coder->encodeFloat(_stretchScalePow);
    coder->encodeFloat(_overallDecayFactor);
    coder->encodeFloat(_releaseRampTime);
    coder->encodeInt(_wantsPososcStretch);
    coder->encodeInt(_fourierSize);
    coder->encodeFloat(_attack);
    coder->encodeFloat(_formantResolution);
}

void QVPlayAlgorithmParams::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    const int v = coder->getVersionForClassname(KTSTR("QVPlayAlgorithmParams"));
    _playbackMode = coder->decodeInt();
    _timeMode = coder->decodeInt();
    // Version 0 stored an int here: 1 means no correction (0.0), any other number full correction
    // (1.0).
    if (v == 0)
        _formantCorrection = coder->decodeInt() == 1 ? 0.0f : 1.0f;
    else
        _formantCorrection = coder->decodeFloat();
    _algorithm = coder->decodeInt();
    _playAlgorithmState = coder->decodeInt();
    // Archives up to version 5 hold one more float here. Its value is dropped, but it must be
    // read, or each later value would be taken from the wrong place.
    if (v <= 5)
        (void)coder->decodeFloat();
    // Version 0 had a single time mode, which now serves plain playback too, as in
    // getPlayAlgorithmParamsForOldAlgorithm.
    if (v == 0) {
        _timeModeForPlainPlayback = _timeMode;
        _periodMultiple = 1;
        setStretchDefaults();
        return;
    }
    _timeModeForPlainPlayback = coder->decodeInt();
    if (v == 1) {
        _periodMultiple = 1;
        setStretchDefaults();
        return;
    }
    _periodMultiple = coder->decodeInt();
    if (v == 2) {
        setStretchDefaults();
        return;
    }
    _stretchPositionRatio = coder->decodeFloat();
    _stretchScalePow = coder->decodeFloat();
    _overallDecayFactor = coder->decodeFloat();
    _releaseRampTime = coder->decodeFloat();
    _wantsPososcStretch = coder->decodeInt();
    // Versions 3 and 4 end here. setStretchDefaults has the same three values but would also
    // overwrite the five just read.
    if (v <= 4) {
        _fourierSize = 2048;
        _attack = 1.0f;
        _formantResolution = 0.5f;
        return;
    }
    _fourierSize = coder->decodeInt();
    _attack = coder->decodeFloat();
    _formantResolution = v <= 6 ? 0.5f : coder->decodeFloat();
}
