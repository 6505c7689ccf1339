/*
 * Holds the settings for detecting notes in a sound file and fills them from presets, preferences,
 * a file name, archives or calls by name. createWithCustomParametersForFilePath ties these
 * together: it copies the set selected in the preferences, or starts from undefined values, and
 * may then read a tempo from the file name. Undefined is stored in the fields themselves, as -1 in
 * limits and as 2 in three-state flags. The binary archive is a plain sequence of values, so its
 * writer and reader must change together.
 */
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
#include <type_traits>

static void setUpDetectSoundfileParameters(KTClassDescription* d)
{
    using P = QVDetectSoundfileParameters;
    // The quoted names are the keys of the key-value form, so renaming one cuts the link to data
    // stored under it.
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
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(P, _title), "_title", '@', "KTString");
}
KT_IMPLEMENT_CLASS_WITH_SETUP(QVDetectSoundfileParameters, KTModelObject, setUpDetectSoundfileParameters)

void QVDetectSoundfileParameters::initObject()
{
    // A new object starts as the melodic preset; the other init methods overwrite that.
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

// The preset methods call this first, so a reused object keeps no tempo, time track or tone scale
// from its earlier use. Fields not set here, such as the pitch limits and the three-state flags,
// are left for the caller to fill.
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
    // Counted from 1: takeTempoFromNameString subtracts 1 to get a character index.
    _tempoFromNameDigitOffset = 1;
    _hasGivenBarOriginOffsetToSoundfile = false;
    _barOriginOffsetToSoundfile = 0;
    KTReleaseAndClear(_timeTrack);
    KTReleaseAndClear(_toneScale);
}

// Marks fields as undecided with -1 or 2; a pitch limit of -1 is then reported as note -1. The
// tempo is not marked: it stays at 120 with mode 0 from the common values.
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
    // A fixed string, unlike the titles of the four named presets, which depend on the user's
    // language.
    setTitle(KTSTR("QVAutomaticSoundfileParameters"));
    return this;
}

// What the four named presets share but their title and the fields given.
static void setNamedPreset(QVDetectSoundfileParameters* p, int highNote, int tonal, float sensitivity, int separationMode, const char* title)
{
    p->_lowPitchLimit = frequencyOfNote(12);
    p->_highPitchLimit = frequencyOfNote(highNote);
    p->_notesHaveTonalMeaning = int8_t(tonal);
    // The opposite of tonal, so the melodic preset gets 0 here and the other three get 1.
    p->_wantsEventBasedPlayAlgorithm = int8_t(tonal ? 0 : 1);
    p->_shouldAdaptPitchTransition = int8_t(tonal);
    p->_separationPeakLimit = 1.0f;
    p->_silenceNoteLimit = 0.02f;
    p->_pitchDetectionSensitivity = sensitivity;
    p->_noteSeparationMode = separationMode;
    p->_shouldSetMargins = 1;
    p->setTitle(KTLocale::getUserLocalizedCString(title, "Detection"));
}

// The one preset with tonal notes, and with the lower sensitivity of 0.4 and the highest upper
// limit, note 108.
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

// Differs from the percussive preset only in separation mode, 2 instead of 1, and in title.
QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForPolyphonicSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 84, 0, 1.0f, 2, "Polyphonic");
    return this;
}

// The percussive preset with its upper limit lowered from note 84 to note 60, under another title.
QVDetectSoundfileParameters* QVDetectSoundfileParameters::initWithDefaultValuesForUnpitchedSounds()
{
    setCommonPresetValues();
    setNamedPreset(this, 60, 0, 1.0f, 1, "Unpitched, Percussive");
    return this;
}

// Copies field by field, so a field added to the class must be added here too, or
// createWithCustomParametersForFilePath would return a set with that field's initial value. Null
// and the object itself change nothing.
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
    // The three objects go through their setters and not plain assignment, because this set holds
    // references that releaseObjects gives up later.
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
    // dynamic_cast turns an entry of another type into null, so it counts the same as a missing
    // one.
    KTList* sets = dynamic_cast<KTList*>(preferences->getObjectForKey(KTSTR("QVDetectSoundFileParameterSets")));
    KTString* title = dynamic_cast<KTString*>(preferences->getObjectForKey(KTSTR("QVSelectedDetectSoundFileParameterSetTitle")));
    if (!sets || !title)
        return nullptr;
    // The title is the key: the first set with an equal title wins, and list elements of another
    // type or without a title are passed over.
    for (int i = 0; i < sets->getCount(); ++i)
        if (auto* set = dynamic_cast<QVDetectSoundfileParameters*>(sets->getObjectAtIndex(i)); set && set->getTitle() && set->getTitle()->isEqualTo(title))
            return set;
    return nullptr;
}

QVDetectSoundfileParameters* QVDetectSoundfileParameters::createWithCustomParametersForFilePath(KTFilePath* path)
{
    QVDetectSoundfileParameters* set = KTNewObject<QVDetectSoundfileParameters>();
    // The result is autoreleased, so a caller that wants to keep it must retain it.
    set->autorelease();
    // Copying keeps the object in the preferences unchanged when a tempo is written into the
    // result below.
    if (QVDetectSoundfileParameters* selected = getSelectedParameterSetInPreferences())
        set->takeValuesFrom(selected);
    else
        set->initWithUndefinedValues();
    // Only mode 2 asks for a tempo from the file name. Undefined values carry mode 0 and so return
    // here; without a path, mode 2 stays as it is.
    if (!path || set->_tempoDefinitionMode != 2)
        return set;
    set->takeTempoFromNameString(path->getPosixPath()->getLastPathComponent());
    return set;
}

// Turns mode 2 into a settled one: mode 1 with the number found, or mode 3 with the tempo left as
// it was. With offset 1, "loop_128.wav" gives 128 and mode 1, while "take 7.wav" gives 7, which is
// below 15, and so mode 3.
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

// Reads the first run of digits at or after start: "120 break 98" gives 120 from index 0 and 98
// from index 4. A start inside a number cuts it, so index 1 gives 20. Null text, a start past the
// end and text without digits give 0.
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

// Spreads one yes-or-no answer over five fields, with the melodic preset's values for true and the
// percussive preset's for false. The pitch limits, the transition flag and the title stay as they
// are.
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

// A limit of 0 Hz or less, including the undefined -1, is reported as note -1.
int QVDetectSoundfileParameters::getLowPitchLimitNoteNumber() const { return noteOfFrequency(_lowPitchLimit); }
int QVDetectSoundfileParameters::getHighPitchLimitNoteNumber() const { return noteOfFrequency(_highPitchLimit); }

// Keeps the two limits in order by moving the other one: with low at note 60, setting high to 50
// puts low at 49. Equal notes are accepted.
void QVDetectSoundfileParameters::setHighPitchLimitNoteNumber(int note)
{
    _highPitchLimit = frequencyOfNote(note);
    // The note is read back from the stored frequency, so both sides of the comparison come from
    // the same rounding to the scale.
    int high = getHighPitchLimitNoteNumber();
    if (high < getLowPitchLimitNoteNumber())
        _lowPitchLimit = frequencyOfNote(high - 1);
}

// The mirror case: with high at note 50, setting low to 60 puts high at 61.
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
    // A byte of 1 is accepted as well as 'Y', and bytes other than these and 2 read as 0.
    return c == 'Y' || c == 1 ? 1 : c == 2 ? 2 : 0;
}

// The values carry no names, so their order is the format: initWithCoder must read the same
// sequence, and an addition needs a new version number. The time track, the tone scale and the bar
// origin offset are not written.
void QVDetectSoundfileParameters::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    // For a keyed coder the base class call above is all that happens here; the unnamed values
    // below belong to the binary form only.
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

// Reads the current sequence and the older ones. A field that an old version lacks keeps the value
// the object already had, except the two modes, which are worked out below.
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
    // Archives up to version 3 hold extra booleans between the flags. They must be consumed at
    // exactly these points, even the one whose value is dropped, or the later values would be read
    // from the wrong place.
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
    // Later versions extend the end: 1 adds the tempo, 2 the title, 3 the slope, 4 the modes and
    // the digit offset. A version 2 archive therefore stops after the title.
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
        // oldSeparation false gives mode 3; true gives 0 with oldIsPitched and 1 without, the same
        // pairing as in setOldIsPitchedSound.
        _noteSeparationMode = oldSeparation ? (oldIsPitched ? 0 : 1) : 3;
        _tempoDefinitionMode = 0;
    }
    // From here on the checks apply to all versions. This one brings the limit into 0 to 2, so 2.5
    // becomes 2.
    if (_separationPeakLimit < 0)
        _separationPeakLimit = 0;
    if (_separationPeakLimit > 2)
        _separationPeakLimit = 2;
    // 15 is also the lowest tempo takeTempoFromNameString accepts. A smaller value falls back to
    // the preset 120 and is not raised to 15.
    if (_userDefinedTempo < 15)
        _userDefinedTempo = 120;
    // A limit that is too large is replaced by the presets' 0.02, not cut to 0.9.
    if (_silenceNoteLimit > 0.9f)
        _silenceNoteLimit = 0.02f;
}

//==============================================================================
// Log and calls by name

void QVDetectSoundfileParameters::logParameters()
{
    // The three-state flags are logged as numbers, so a 2 means undefined. The title, the slope
    // and the modes are not logged.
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

namespace {
// The type name each coded value travels under.
template <class T>
constexpr const char* typeNameOf()
{
    // The last branch catches all remaining types, so an int8_t would be announced as a string.
    // That is why the flag fields travel as int32_t.
    if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "int";
    else
        return "KTString *";
}

// The result travels in the arguments; the call itself answers 0.
template <class Field, class Coded, Field QVDetectSoundfileParameters::*field>
intptr_t getField(KTObject* self, KTStorage* arguments, const char*)
{
    KTSetTypedResult<Coded>(typeNameOf<Coded>(), arguments, Coded(static_cast<QVDetectSoundfileParameters*>(self)->*field));
    return 0;
}

// Writes argument 1 straight into the field, with no range check and no reference counting. The
// title and the note numbers therefore go through their own setters in the table below.
template <class Field, class Coded, Field QVDetectSoundfileParameters::*field>
intptr_t setField(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVDetectSoundfileParameters*>(self)->*field = Field(KTGetTypedArgument<Coded>(typeNameOf<Coded>(), 1, arguments));
    return 0;
}

// Serves values that a const method works out, such as the note numbers, which have no field of
// their own to point at.
template <class Coded, int (QVDetectSoundfileParameters::*method)() const>
intptr_t getValue(KTObject* self, KTStorage* arguments, const char*)
{
    KTSetTypedResult<Coded>(typeNameOf<Coded>(), arguments, (static_cast<QVDetectSoundfileParameters*>(self)->*method)());
    return 0;
}
} // namespace

// Callers use the quoted names, so renaming a C++ method must leave them as they are. The
// parentheses round each template address keep its commas from splitting the macro argument. Some
// fields, such as the handle ratios, have a setter here but no getter.
KT_IMPLEMENT_METHOD_TABLE(QVDetectSoundfileParameters, KTModelObject,
    KT_HIDDEN_METHOD("getLowPitchLimit", (&getField<float, float, &QVDetectSoundfileParameters::_lowPitchLimit>)),
    KT_HIDDEN_METHOD("setLowPitchLimit", (&setField<float, float, &QVDetectSoundfileParameters::_lowPitchLimit>)),
    KT_HIDDEN_METHOD("getHighPitchLimit", (&getField<float, float, &QVDetectSoundfileParameters::_highPitchLimit>)),
    KT_HIDDEN_METHOD("setHighPitchLimit", (&setField<float, float, &QVDetectSoundfileParameters::_highPitchLimit>)),
    KT_HIDDEN_METHOD("getSeparationPeakLimit", (&getField<float, float, &QVDetectSoundfileParameters::_separationPeakLimit>)),
    KT_HIDDEN_METHOD("setSeparationPeakLimit", (&setField<float, float, &QVDetectSoundfileParameters::_separationPeakLimit>)),
    KT_HIDDEN_METHOD("getSilenceNoteLimit", (&getField<float, float, &QVDetectSoundfileParameters::_silenceNoteLimit>)),
    KT_HIDDEN_METHOD("setSilenceNoteLimit", (&setField<float, float, &QVDetectSoundfileParameters::_silenceNoteLimit>)),
    KT_HIDDEN_METHOD("getMaxSlopeForPitchTransition", (&getField<float, float, &QVDetectSoundfileParameters::_maxSlopeForPitchTransition>)),
    KT_HIDDEN_METHOD("setMaxSlopeForPitchTransition", (&setField<float, float, &QVDetectSoundfileParameters::_maxSlopeForPitchTransition>)),
    KT_HIDDEN_METHOD("getPitchDetectionSensitivity", (&getField<float, float, &QVDetectSoundfileParameters::_pitchDetectionSensitivity>)),
    KT_HIDDEN_METHOD("setPitchDetectionSensitivity", (&setField<float, float, &QVDetectSoundfileParameters::_pitchDetectionSensitivity>)),
    KT_HIDDEN_METHOD("setForwardHandleRatio", (&setField<float, float, &QVDetectSoundfileParameters::_forwardHandleRatio>)),
    KT_HIDDEN_METHOD("setBackwardHandleRatio", (&setField<float, float, &QVDetectSoundfileParameters::_backwardHandleRatio>)),
    KT_HIDDEN_METHOD("setForwardHandleLimit", (&setField<float, float, &QVDetectSoundfileParameters::_forwardHandleLimit>)),
    KT_HIDDEN_METHOD("setBackwardHandleLimit", (&setField<float, float, &QVDetectSoundfileParameters::_backwardHandleLimit>)),
    KT_HIDDEN_METHOD("notesHaveTonalMeaning", (&getField<int8_t, int32_t, &QVDetectSoundfileParameters::_notesHaveTonalMeaning>)),
    KT_HIDDEN_METHOD("setNotesHaveTonalMeaning", (&setField<int8_t, int32_t, &QVDetectSoundfileParameters::_notesHaveTonalMeaning>)),
    KT_HIDDEN_METHOD("wantsEventBasedPlayAlgorithm", (&getField<int8_t, int32_t, &QVDetectSoundfileParameters::_wantsEventBasedPlayAlgorithm>)),
    KT_HIDDEN_METHOD("setWantsEventBasedPlayAlgorithm", (&setField<int8_t, int32_t, &QVDetectSoundfileParameters::_wantsEventBasedPlayAlgorithm>)),
    KT_HIDDEN_METHOD("shouldAdaptPitchTransition", (&getField<int8_t, int32_t, &QVDetectSoundfileParameters::_shouldAdaptPitchTransition>)),
    KT_HIDDEN_METHOD("setShouldAdaptPitchTransition", (&setField<int8_t, int32_t, &QVDetectSoundfileParameters::_shouldAdaptPitchTransition>)),
    KT_HIDDEN_METHOD("setShouldSetMargins", (&setField<int8_t, int32_t, &QVDetectSoundfileParameters::_shouldSetMargins>)),
    KT_HIDDEN_METHOD("getLowPitchLimitNoteNumber", (&getValue<int32_t, &QVDetectSoundfileParameters::getLowPitchLimitNoteNumber>)),
    KT_HIDDEN_METHOD("getHighPitchLimitNoteNumber", (&getValue<int32_t, &QVDetectSoundfileParameters::getHighPitchLimitNoteNumber>)),
    KT_HIDDEN_METHOD("getUserDefinedTempo", (&getField<double, double, &QVDetectSoundfileParameters::_userDefinedTempo>)),
    KT_HIDDEN_METHOD("getTitle", (&getField<KTString*, KTString*, &QVDetectSoundfileParameters::_title>)),
    KT_HIDDEN_METHOD("setShouldSetTempoZeroToSoundZero", (&setField<bool, bool, &QVDetectSoundfileParameters::_shouldSetTempoZeroToSoundZero>)),
    KT_HIDDEN_METHOD("setNeedsChecking", (&setField<bool, bool, &QVDetectSoundfileParameters::_needsChecking>)),
    KT_HIDDEN_METHOD("setUserDefinedTempo", (&setField<double, double, &QVDetectSoundfileParameters::_userDefinedTempo>)),
    KT_HIDDEN_SETTER(QVDetectSoundfileParameters, "setLowPitchLimitNoteNumber", "int", setLowPitchLimitNoteNumber),
    KT_HIDDEN_SETTER(QVDetectSoundfileParameters, "setHighPitchLimitNoteNumber", "int", setHighPitchLimitNoteNumber),
    KT_HIDDEN_SETTER(QVDetectSoundfileParameters, "setTitle", "KTString *", setTitle))
