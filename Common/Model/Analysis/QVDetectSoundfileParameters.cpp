#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstddef>
#include <cstring>

static void setUpDetectSoundfileParameters(KTClassDescription* d)
{
    using P = QVDetectSoundfileParameters;
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _lowPitchLimit), "_lowPitchLimit", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _highPitchLimit), "_highPitchLimit", 'f');
    // The three-state flags are coded as integers, so that "undefined" (2)
    // survives the key-value form.
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _notesHaveTonalMeaning), "_notesHaveTonalMeaning", 'c');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _wantsEventBasedPlayAlgorithm), "_wantsEventBasedPlayAlgorithm", 'c');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _shouldAdaptPitchTransition), "_shouldAdaptPitchTransition", 'c');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _separationPeakLimit), "_separationPeakLimit", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _silenceNoteLimit), "_silenceNoteLimit", 'f');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _userDefinedTempo), "_userDefinedTempo", 'd');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _noteSeparationMode), "_noteSeparationMode", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _tempoDefinitionMode), "_tempoDefinitionMode", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _tempoFromNameDigitOffset), "_tempoFromNameDigitOffset", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _title), "_title", '@');
}
KT_IMPLEMENT_CLASS_WITH_SETUP(QVDetectSoundfileParameters, KTModelObject, setUpDetectSoundfileParameters)

void QVDetectSoundfileParameters::initObject()
{
    KTModelObject::initObject();
    initWithDefaultValuesForPitchedSounds();
}

void QVDetectSoundfileParameters::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_timeTrack);
    KTReleaseAndClear(_toneScale);
    KTModelObject::releaseObjects();
}

void QVDetectSoundfileParameters::setToneScale(TZToneScale* scale) { KTAssign(_toneScale, scale); }

//==============================================================================
// Presets

static float frequencyOfNote(int note) { return TZToneScale::defaultScale()->freqForNote(note); }

void QVDetectSoundfileParameters::setCommonPresetValues()
{
    _maxSlopeForPitchTransition = 1.0f;
    _needsChecking = true;
    _forwardHandleRatio = 0.3f;
    _backwardHandleRatio = 0.2f;
    _forwardHandleLimit = 0.2f;
    _backwardHandleLimit = 0.1f;
    _shouldSetTempoZeroToSoundZero = false;
    _userDefinedTempo = 120.0;
    _tempoDefinitionMode = 0;
    _tempoFromNameDigitOffset = 1;
    _hasGivenBarOriginOffsetToSoundfile = false;
    _barOriginOffsetToSoundfile = 0;
    KTReleaseAndClear(_timeTrack);
    KTReleaseAndClear(_toneScale);
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithUndefinedValues()
{
    setCommonPresetValues();
    _lowPitchLimit = -1;
    _highPitchLimit = -1;
    _notesHaveTonalMeaning = 2;
    _wantsEventBasedPlayAlgorithm = 2;
    _shouldAdaptPitchTransition = 2;
    _separationPeakLimit = -1;
    _silenceNoteLimit = -1;
    _pitchDetectionSensitivity = -1;
    _noteSeparationMode = -1;
    _shouldSetMargins = 2;
    setTitle(KTSTR("QVAutomaticSoundfileParameters"));
    return this;
}

// What the four named presets share but their title and the fields given.
static void setNamedPreset(QVDetectSoundfileParameters* p, int highNote, int tonal, float sensitivity, int separationMode, const char* title)
{
    p->_lowPitchLimit = frequencyOfNote(12);
    p->_highPitchLimit = frequencyOfNote(highNote);
    p->_notesHaveTonalMeaning = int8_t(tonal);
    p->_wantsEventBasedPlayAlgorithm = int8_t(tonal ? 0 : 1);
    p->_shouldAdaptPitchTransition = int8_t(tonal);
    p->_separationPeakLimit = 1.0f;
    p->_silenceNoteLimit = 0.02f;
    p->_pitchDetectionSensitivity = sensitivity;
    p->_noteSeparationMode = separationMode;
    p->_shouldSetMargins = 1;
    p->setTitle(KTLocale::getUserLocalizedCString(title, "Detection"));
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForPitchedSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 108, 1, 0.4f, 0, "Melodic");
    return this;
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForPercussiveSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 84, 0, 1.0f, 1, "Percussive");
    return this;
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForPolyphonicSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 84, 0, 1.0f, 2, "Polyphonic");
    return this;
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForUnpitchedSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 60, 0, 1.0f, 1, "Unpitched, Percussive");
    return this;
}

void QVDetectSoundfileParameters::takeValuesFrom(QVDetectSoundfileParameters* o)
{
    if (!o || o == this)
        return;
    _lowPitchLimit = o->_lowPitchLimit;
    _highPitchLimit = o->_highPitchLimit;
    _notesHaveTonalMeaning = o->_notesHaveTonalMeaning;
    _wantsEventBasedPlayAlgorithm = o->_wantsEventBasedPlayAlgorithm;
    _shouldAdaptPitchTransition = o->_shouldAdaptPitchTransition;
    _separationPeakLimit = o->_separationPeakLimit;
    _silenceNoteLimit = o->_silenceNoteLimit;
    _pitchDetectionSensitivity = o->_pitchDetectionSensitivity;
    _userDefinedTempo = o->_userDefinedTempo;
    _maxSlopeForPitchTransition = o->_maxSlopeForPitchTransition;
    _noteSeparationMode = o->_noteSeparationMode;
    _tempoDefinitionMode = o->_tempoDefinitionMode;
    _tempoFromNameDigitOffset = o->_tempoFromNameDigitOffset;
    _hasGivenBarOriginOffsetToSoundfile = o->_hasGivenBarOriginOffsetToSoundfile;
    _barOriginOffsetToSoundfile = o->_barOriginOffsetToSoundfile;
    _shouldSetMargins = o->_shouldSetMargins;
    _shouldSetTempoZeroToSoundZero = o->_shouldSetTempoZeroToSoundZero;
    _needsChecking = o->_needsChecking;
    _forwardHandleRatio = o->_forwardHandleRatio;
    _backwardHandleRatio = o->_backwardHandleRatio;
    _forwardHandleLimit = o->_forwardHandleLimit;
    _backwardHandleLimit = o->_backwardHandleLimit;
    setTitle(o->_title);
    setTimeTrack(o->_timeTrack);
    setToneScale(o->_toneScale);
}

//==============================================================================
// Choosing a set for a file

QVDetectSoundfileParameters* QVDetectSoundfileParameters::getSelectedParameterSetInPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return nullptr;
    KTList* sets = dynamic_cast<KTList*>(preferences->getObjectForKey(KTSTR("QVDetectSoundFileParameterSets")));
    KTString* title = dynamic_cast<KTString*>(preferences->getObjectForKey(KTSTR("QVSelectedDetectSoundFileParameterSetTitle")));
    if (!sets || !title)
        return nullptr;
    for (int i = 0; i < sets->getCount(); ++i)
        if (auto* set = dynamic_cast<QVDetectSoundfileParameters*>(sets->getObjectAtIndex(i)); set && set->getTitle() && set->getTitle()->isEqualTo(title))
            return set;
    return nullptr;
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::createWithCustomParametersForFilePath(KTFilePath* path)
{
    QVDetectSoundfileParameters* set = KTNewObject<QVDetectSoundfileParameters>();
    set->autorelease();
    if (QVDetectSoundfileParameters* selected = getSelectedParameterSetInPreferences())
        set->takeValuesFrom(selected);
    else
        set->initWithUndefinedValues();
    if (!path || set->_tempoDefinitionMode != 2)
        return set;
    set->takeTempoFromNameString(path->getPosixPath()->getLastPathComponent());
    return set;
}

void QVDetectSoundfileParameters::takeTempoFromNameString(KTString* name)
{
    int value = getIntValueFromString(name, _tempoFromNameDigitOffset - 1);
    if (value >= 15 && value <= 960) {
        _userDefinedTempo = value;
        _tempoDefinitionMode = 1;
    } else {
        _tempoDefinitionMode = 3;
    }
}

int QVDetectSoundfileParameters::getIntValueFromString(KTString* text, int start)
{
    if (!text)
        return 0;
    const int length = text->getLength();
    if (start < 0)
        start = 0;
    if (start >= length)
        return 0;
    int i = start;
    while (i < length && !(text->getCharAtIndex(i) >= '0' && text->getCharAtIndex(i) <= '9'))
        ++i;
    long long value = 0;
    // Runs too long for an int only have to stay outside the tempo range.
    for (; i < length && text->getCharAtIndex(i) >= '0' && text->getCharAtIndex(i) <= '9'; ++i)
        if (value < 1000000000)
            value = value * 10 + (text->getCharAtIndex(i) - '0');
    return int(value);
}

void QVDetectSoundfileParameters::setOldIsPitchedSound(bool pitched)
{
    _notesHaveTonalMeaning = pitched ? 1 : 0;
    _wantsEventBasedPlayAlgorithm = pitched ? 0 : 1;
    _separationPeakLimit = 1.0f;
    _pitchDetectionSensitivity = pitched ? 0.4f : 1.0f;
    _noteSeparationMode = pitched ? 0 : 1;
}

//==============================================================================
// Pitch limits as notes of the default scale

static int noteOfFrequency(float hz) { return hz > 0 ? TZToneScale::defaultScale()->closestNoteForFreq(hz) : -1; }

int QVDetectSoundfileParameters::getLowPitchLimitNoteNumber() const { return noteOfFrequency(_lowPitchLimit); }
int QVDetectSoundfileParameters::getHighPitchLimitNoteNumber() const { return noteOfFrequency(_highPitchLimit); }

void QVDetectSoundfileParameters::setHighPitchLimitNoteNumber(int note)
{
    _highPitchLimit = frequencyOfNote(note);
    int high = getHighPitchLimitNoteNumber();
    if (high < getLowPitchLimitNoteNumber())
        _lowPitchLimit = frequencyOfNote(high - 1);
}

void QVDetectSoundfileParameters::setLowPitchLimitNoteNumber(int note)
{
    _lowPitchLimit = frequencyOfNote(note);
    int low = getLowPitchLimitNoteNumber();
    if (getHighPitchLimitNoteNumber() < low)
        _highPitchLimit = frequencyOfNote(low + 1);
}

//==============================================================================
// Binary archive

// Three-state flags sit where plain flags ('Y', 'N') were: the third state is
// its own byte, so readers of two-state archives still read the first two.
static void encodeThreeStates(KTCoder* coder, int8_t state)
{
    coder->encodeChar(state == 1 ? 'Y' : state == 2 ? char(2) : 'N');
}

static int8_t decodeThreeStates(KTCoder* coder)
{
    char c = coder->decodeChar();
    return c == 'Y' || c == 1 ? 1 : c == 2 ? 2 : 0;
}

void QVDetectSoundfileParameters::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding())
        return;
    coder->setVersionForClassname(KTSTR("QVDetectSoundfileParameters"), kClassVersion);
    for (float value : {_lowPitchLimit, _highPitchLimit, _separationPeakLimit, _silenceNoteLimit, _pitchDetectionSensitivity,
             _forwardHandleRatio, _backwardHandleRatio, _forwardHandleLimit, _backwardHandleLimit})
        coder->encodeFloat(value);
    encodeThreeStates(coder, _notesHaveTonalMeaning);
    encodeThreeStates(coder, _wantsEventBasedPlayAlgorithm);
    encodeThreeStates(coder, _shouldAdaptPitchTransition);
    encodeThreeStates(coder, _shouldSetMargins);
    coder->encodeBool(_shouldSetTempoZeroToSoundZero);
    coder->encodeBool(_needsChecking);
    coder->encodeDouble(_userDefinedTempo);
    coder->encodeObject(_title);
    coder->encodeFloat(_maxSlopeForPitchTransition);
    coder->encodeInt(_noteSeparationMode);
    coder->encodeInt(_tempoDefinitionMode);
    coder->encodeInt(_tempoFromNameDigitOffset);
}

void QVDetectSoundfileParameters::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    if (coder->supportsKeyedDecoding())
        return;
    int version = coder->getVersionForClassname(KTSTR("QVDetectSoundfileParameters"));
    for (float* value : {&_lowPitchLimit, &_highPitchLimit, &_separationPeakLimit, &_silenceNoteLimit, &_pitchDetectionSensitivity,
             &_forwardHandleRatio, &_backwardHandleRatio, &_forwardHandleLimit, &_backwardHandleLimit})
        *value = coder->decodeFloat();
    bool oldIsPitched = false, oldSeparation = false;
    _notesHaveTonalMeaning = decodeThreeStates(coder);
    if (version <= 3)
        oldIsPitched = coder->decodeBool();
    _wantsEventBasedPlayAlgorithm = decodeThreeStates(coder);
    _shouldAdaptPitchTransition = decodeThreeStates(coder);
    if (version <= 3) {
        coder->decodeBool();
        oldSeparation = coder->decodeBool();
    }
    _shouldSetMargins = decodeThreeStates(coder);
    _shouldSetTempoZeroToSoundZero = coder->decodeBool();
    _needsChecking = coder->decodeBool();
    if (version >= 1)
        _userDefinedTempo = coder->decodeDouble();
    if (version >= 2)
        setTitle(dynamic_cast<KTString*>(coder->decodeObject()));
    if (version >= 3)
        _maxSlopeForPitchTransition = coder->decodeFloat();
    if (version >= 4) {
        _noteSeparationMode = coder->decodeInt();
        _tempoDefinitionMode = coder->decodeInt();
        _tempoFromNameDigitOffset = coder->decodeInt();
    } else {
        _noteSeparationMode = oldSeparation ? (oldIsPitched ? 0 : 1) : 3;
        _tempoDefinitionMode = 0;
    }
    if (_separationPeakLimit < 0)
        _separationPeakLimit = 0;
    if (_separationPeakLimit > 2)
        _separationPeakLimit = 2;
    if (_userDefinedTempo < 15)
        _userDefinedTempo = 120;
    if (_silenceNoteLimit > 0.9f)
        _silenceNoteLimit = 0.02f;
}

//==============================================================================
// Log and calls by name

void QVDetectSoundfileParameters::logParameters()
{
    KTLog("    lowPitchLimit %f", double(_lowPitchLimit));
    KTLog("    highPitchLimit %f", double(_highPitchLimit));
    KTLog("    shouldSetMargins %d", int(_shouldSetMargins));
    KTLog("    needsChecking %d", int(_needsChecking));
    KTLog("    notesHaveTonalMeaning %d", int(_notesHaveTonalMeaning));
    KTLog("    wantsEventBasedPlayAlgorithm %d", int(_wantsEventBasedPlayAlgorithm));
    KTLog("    separationPeakLimit %f", double(_separationPeakLimit));
    KTLog("    silenceNoteLimit %f", double(_silenceNoteLimit));
    KTLog("    pitchDetectionSensitivity %f", double(_pitchDetectionSensitivity));
    KTLog("    userDefinedTempo %f", _userDefinedTempo);
    KTLog("         forwardHandleRatio %f", double(_forwardHandleRatio));
    KTLog("         backwardHandleRatio %f", double(_backwardHandleRatio));
    KTLog("         forwardHandleLimit %f", double(_forwardHandleLimit));
    KTLog("         backwardHandleLimit %f", double(_backwardHandleLimit));
    KTLog("         shouldAdaptPitchTransition %d", int(_shouldAdaptPitchTransition));
    KTLog("         shouldSetTempoZeroToSoundZero %d", int(_shouldSetTempoZeroToSoundZero));
}

intptr_t QVDetectSoundfileParameters::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    auto is = [selector](const char* name) { return std::strcmp(selector, name) == 0; };
    auto floatArgument = [&] { return KTGetTypedArgument<float>("float", 1, arguments); };
    auto intArgument = [&] { return KTGetTypedArgument<int32_t>("int", 1, arguments); };
    struct FloatField {
        const char* getter;
        const char* setter;
        float QVDetectSoundfileParameters::*field;
    };
    static const FloatField floatFields[] = {
        {"getLowPitchLimit", "setLowPitchLimit", &QVDetectSoundfileParameters::_lowPitchLimit},
        {"getHighPitchLimit", "setHighPitchLimit", &QVDetectSoundfileParameters::_highPitchLimit},
        {"getSeparationPeakLimit", "setSeparationPeakLimit", &QVDetectSoundfileParameters::_separationPeakLimit},
        {"getSilenceNoteLimit", "setSilenceNoteLimit", &QVDetectSoundfileParameters::_silenceNoteLimit},
        {"getMaxSlopeForPitchTransition", "setMaxSlopeForPitchTransition", &QVDetectSoundfileParameters::_maxSlopeForPitchTransition},
        {"getPitchDetectionSensitivity", "setPitchDetectionSensitivity", &QVDetectSoundfileParameters::_pitchDetectionSensitivity},
        {nullptr, "setForwardHandleRatio", &QVDetectSoundfileParameters::_forwardHandleRatio},
        {nullptr, "setBackwardHandleRatio", &QVDetectSoundfileParameters::_backwardHandleRatio},
        {nullptr, "setForwardHandleLimit", &QVDetectSoundfileParameters::_forwardHandleLimit},
        {nullptr, "setBackwardHandleLimit", &QVDetectSoundfileParameters::_backwardHandleLimit},
    };
    for (const FloatField& f : floatFields) {
        if (f.getter && is(f.getter))
            return KTSetTypedResult<float>("float", arguments, this->*(f.field)), 0;
        if (is(f.setter)) {
            this->*(f.field) = floatArgument();
            return 0;
        }
    }
    struct StateField {
        const char* getter;
        const char* setter;
        int8_t QVDetectSoundfileParameters::*field;
    };
    static const StateField stateFields[] = {
        {"notesHaveTonalMeaning", "setNotesHaveTonalMeaning", &QVDetectSoundfileParameters::_notesHaveTonalMeaning},
        {"wantsEventBasedPlayAlgorithm", "setWantsEventBasedPlayAlgorithm", &QVDetectSoundfileParameters::_wantsEventBasedPlayAlgorithm},
        {"shouldAdaptPitchTransition", "setShouldAdaptPitchTransition", &QVDetectSoundfileParameters::_shouldAdaptPitchTransition},
        {nullptr, "setShouldSetMargins", &QVDetectSoundfileParameters::_shouldSetMargins},
    };
    for (const StateField& f : stateFields) {
        if (f.getter && is(f.getter))
            return KTSetTypedResult<int32_t>("int", arguments, this->*(f.field)), 0;
        if (is(f.setter)) {
            this->*(f.field) = int8_t(intArgument());
            return 0;
        }
    }
    if (is("getLowPitchLimitNoteNumber"))
        return KTSetTypedResult<int32_t>("int", arguments, getLowPitchLimitNoteNumber()), 0;
    if (is("getHighPitchLimitNoteNumber"))
        return KTSetTypedResult<int32_t>("int", arguments, getHighPitchLimitNoteNumber()), 0;
    if (is("getUserDefinedTempo"))
        return KTSetTypedResult<double>("double", arguments, _userDefinedTempo), 0;
    if (is("getTitle"))
        return KTSetTypedResult<KTString*>("KTString *", arguments, _title), 0;
    if (is("setShouldSetTempoZeroToSoundZero"))
        _shouldSetTempoZeroToSoundZero = KTGetTypedArgument<bool>("bool", 1, arguments);
    else if (is("setNeedsChecking"))
        _needsChecking = KTGetTypedArgument<bool>("bool", 1, arguments);
    else if (is("setUserDefinedTempo"))
        _userDefinedTempo = KTGetTypedArgument<double>("double", 1, arguments);
    else if (is("setLowPitchLimitNoteNumber"))
        setLowPitchLimitNoteNumber(intArgument());
    else if (is("setHighPitchLimitNoteNumber"))
        setHighPitchLimitNoteNumber(intArgument());
    else if (is("setTitle"))
        setTitle(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
    else
        return KTModelObject::invokeMethodWithArguments(selector, arguments);
    return 0;
}
