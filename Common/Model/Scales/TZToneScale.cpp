/*
 * Models a tone scale: each step of the octave has a tuning in cents and a used flag, stored once
 * counted from the scale's root and once by key step, the form pitch queries read. Edits pass
 * through underscore setters that register their inverse for undo, write the value and announce
 * the change. The public setters build on these and then derive the key tables again from the
 * scale tables and the two base notes. Raw pointers lead into locked data blocks, so a decoded
 * scale can be used only after it has woken up. Further parts map the notes of one scale to
 * another and import Scala text files.
 */
#include "Common/Model/Scales/TZToneScale.h"

#include "Common/Model/Analysis/Filters.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

KT_IMPLEMENT_CLASS(TZToneScale, KTModelObject)

static bool gSendChangeNotifications = true;
// With 2, note 60 belongs to named octave 60 / 12 - 2 = 3, and parsing a name adds the 2 back.
static int gMidiOctaveToNamedOctaveDifference = 2;
// Slightly less than 1 / 1200, so exactly 1200 cents gives 0.9999996 octaves and truncates to
// octave 0 with a rest of 1200. The nearest-note queries therefore also look at a step one octave
// up.
static constexpr double kCentPerOctaveFactor = 0.000833333;

// Cents count from 8.1757989 Hz, which is note 0, and the factor is 1200 / ln 2. 440 Hz gives 6900
// cents, note 69 in equal temperament; tsFreqForCent() is the inverse.
float tsCentForFreq(float hz) { return float(std::log(double(hz) * 0.122312206) * 1731.234049); }
float tsFreqForCent(float cents) { return float(std::pow(2.0, double(cents) * kCentPerOctaveFactor) * 8.1757989); }

KTModelObjectChangeKind* TZToneScale::toneScaleDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("toneScaleDidChangeKind"));
    return kind;
}

// One flag serves all scales, so while it is off no scale posts notifications.
void TZToneScale::setSendChangeNotifications(bool send) { gSendChangeNotifications = send; }
bool TZToneScale::getSendChangeNotifications() { return gSendChangeNotifications; }
int TZToneScale::getMidiOctaveToNamedOctaveDifference() { return gMidiOctaveToNamedOctaveDifference; }
void TZToneScale::setMidiOctaveToNamedOctaveDifference(int difference) { gMidiOctaveToNamedOctaveDifference = difference; }

// Every caller gets the same instance, so an edit to it is seen by all of them.
TZToneScale* TZToneScale::defaultScale()
{
    static TZToneScale* const scale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    return scale;
}

// Note naming uses fixed indices up to 18, so a localized list with fewer than 19 titles is passed
// over for the English one. A sharp name and its flat twin have separate entries.
KTList* TZToneScale::getToneTitles()
{
    if (KTLocale* locale = KTLocale::getUserLocale())
        if (KTList* titles = dynamic_cast<KTList*>(locale->getObjectForKey(KTSTR("ToneTitles"))); titles && titles->getCount() >= 19)
            return titles;
    static KTList* const english = [] {
        KTList* list = KTNewObject<KTList>();
        for (const char* name : {"C", "C#", "Db", "D", "D#", "Eb", "E", "E#", "Fb", "F", "F#", "Gb", "G", "G#", "Ab", "A", "A#", "Bb", "B"})
            list->addObject(KTString::createStaticWithConstCString(name));
        return list;
    }();
    return english;
}

KTFileType* TZToneScale::getFileType()
{
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTLocale::getUserLocalizedCString("Tone Scale File Format", "ToneScale"));
        t->setIdentifier(KTSTR("org.zephra.tonescale"));
        t->addExtension(KTSTR("hvt"));
        t->addHFSType(KTSTR("HVTS"));
        return t;
    }();
    return type;
}

KTList* TZToneScale::getReadableFileTypes()
{
    static KTList* const types = [] {
        KTFileType* scala = KTNewObject<KTFileType>();
        scala->setTitle(KTLocale::getUserLocalizedCString("Scala Scale File Format", "ToneScale"));
        scala->setIdentifier(KTSTR("private.huygensf.scala"));
        scala->addExtension(KTSTR("scl"));
        KTList* list = KTNewObject<KTList>();
        list->addObject(getFileType());
        list->addObject(scala);
        scala->release();
        return list;
    }();
    return types;
}

//==============================================================================
// Life

TZToneScale::~TZToneScale() = default;

// The tables are locked only once takeTablePointers() has run, and a set _scaleCents is the sign
// of that. Tables that were decoded but not yet taken are released without an unlock. The cleared
// pointers then mark the scale as having no tables in use.
void TZToneScale::releaseTables()
{
    for (KTData** table : {&_scaleNoteCent, &_keyNoteCent, &_scaleUsedNotes, &_keyUsedNotes})
        if (*table) {
            if (_scaleCents)
                (*table)->unlockAddress();
            KTReleaseAndClear(*table);
        }
    _scaleCents = _keyCents = nullptr;
    _scaleUsed = _keyUsed = nullptr;
}

void TZToneScale::releaseObjects()
{
    releaseTables();
    KTReleaseAndClear(_scaleName);
    KTModelObject::releaseObjects();
}

// All four tables must exist and match the step count. Call this once per set of tables, since
// releaseTables() unlocks each of them once.
void TZToneScale::takeTablePointers()
{
    for (KTData* table : {_scaleNoteCent, _keyNoteCent, _scaleUsedNotes, _keyUsedNotes})
        table->lockAddress();
    _scaleCents = reinterpret_cast<float*>(_scaleNoteCent->getBytes());
    _keyCents = reinterpret_cast<float*>(_keyNoteCent->getBytes());
    _scaleUsed = reinterpret_cast<unsigned char*>(_scaleUsedNotes->getBytes());
    _keyUsed = reinterpret_cast<unsigned char*>(_keyUsedNotes->getBytes());
}

// The caller owns the returned reference; releaseTables() gives it up later.
static KTData* newTable(int bytes, KTDataEncoding encoding)
{
    KTData* data = KTNewObject<KTData>();
    data->setLength(bytes);
    data->setDataEncoding(encoding);
    return data;
}

// Can run again on a scale that already has tables, as the fallback after decoding does. The
// pointers must be taken before resetScale(), whose setters write through them.
TZToneScale* TZToneScale::initForNoteCount(int n)
{
    KTAssert(n > 0);
    releaseTables();
    _notesPerOctave = n;
    _scaleNoteCent = newTable(4 * n, KTDataEncodingFloat32);
    _keyNoteCent = newTable(4 * n, KTDataEncodingFloat32);
    _scaleUsedNotes = newTable(n, KTDataEncodingRaw);
    _keyUsedNotes = newTable(n, KTDataEncodingRaw);
    takeTablePointers();
    TZToneScaleNotificationSilence silence;
    resetScale();
    return this;
}

// Twelve steps get 0, 100, up to 1100 cents. With both base notes at 0 the scale and key tables
// are identical, so both are filled with the same values and nothing has to be derived.
void TZToneScale::resetScale()
{
    const int n = _notesPerOctave;
    for (int i = 0; i < n; ++i) {
        _setScaleNoteCentAtIndex(1200.0f / n * i, i);
        _setKeyNoteCentAtIndex(1200.0f / n * i, i);
    }
    resetScaleUsedNotes();
    _setScaleBaseNote(0);
    _setKeyBaseNote(0);
    _setTuningOffset(0);
    _setShouldChangeKeyNotes(true);
    _setScaleName(KTLocale::getUserLocalizedCString("Equal Temperament", "ToneScale"));
}

// Marks steps 0, 2, 4, 5, 7, 9 and 11 of twelve, the major scale. The key flags are copied without
// rotation, which fits a key base of 0.
void TZToneScale::resetScaleUsedNotes()
{
    for (int i = 0; i < _notesPerOctave; ++i)
        _setScaleUsedNotesAtIndex(i < 5 ? i % 2 == 0 : i % 2 == 1, i);
    for (int i = 0; i < _notesPerOctave; ++i)
        _setKeyUsedNotesAtIndex(_scaleUsed[i] != 0, i);
}

TZToneScale* TZToneScale::createWithNameAndScaleSteps(KTString* name, KTString* usedSteps)
{
    TZToneScaleNotificationSilence silence;
    TZToneScale* scale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    scale->autorelease();
    scale->_setScaleName(name ? name->getImmutableString() : nullptr);
    // Each character stands for one step and only '0' means unused: "101011010101" is major. With
    // a missing string or another length the scale keeps its initial major steps.
    if (usedSteps && usedSteps->getLength() == 12) {
        for (int i = 0; i < 12; ++i)
            scale->_scaleUsed[i] = scale->_keyUsed[i] = usedSteps->getCharAtIndex(i) != '0';
    } else {
        KTLog("TZToneScale::createWithNameAndScaleSteps : usedSteps string has incompatible length");
    }
    return scale;
}

KTObject* TZToneScale::copy()
{
    TZToneScale* scale = KTNewObject<TZToneScale>()->initForNoteCount(_notesPerOctave);
    scale->autorelease();
    TZToneScaleNotificationSilence silence;
    for (int i = 0; i < _notesPerOctave; ++i) {
        scale->_setScaleNoteCentAtIndex(_scaleCents[i], i);
        scale->_setScaleUsedNotesAtIndex(_scaleUsed[i] != 0, i);
    }
    // Derives the key cents of the copy from the scale cents set above, so those have to be
    // complete first.
    scale->setScaleBaseNote(_scaleBaseNote);
    scale->setKeyBaseNote(_keyBaseNote);
    // Comes after setKeyBaseNote(), which fills the key flags by rotating the scale flags. Key
    // steps that were switched individually would be lost in the other order.
    for (int i = 0; i < _notesPerOctave; ++i)
        scale->_setKeyUsedNotesAtIndex(_keyUsed[i] != 0, i);
    scale->_setTuningOffset(_tuningOffset);
    scale->_setScaleName(_scaleName ? _scaleName->getImmutableString() : nullptr);
    return scale;
}

void TZToneScale::setScaleTo(TZToneScale* other)
{
    // Tables of another step count have a different length, so such a scale is ignored.
    if (!other || other == this || other->_notesPerOctave != _notesPerOctave)
        return;
    // Copies both sets of tables as they are, through the setters, so the change can be undone and
    // individually edited key steps survive.
    for (int i = 0; i < _notesPerOctave; ++i) {
        _setScaleNoteCentAtIndex(other->_scaleCents[i], i);
        _setKeyNoteCentAtIndex(other->_keyCents[i], i);
        _setScaleUsedNotesAtIndex(other->_scaleUsed[i] != 0, i);
        _setKeyUsedNotesAtIndex(other->_keyUsed[i] != 0, i);
    }
    _setScaleBaseNote(other->_scaleBaseNote);
    _setKeyBaseNote(other->_keyBaseNote);
    _setTuningOffset(other->_tuningOffset);
    _setShouldChangeKeyNotes(other->_shouldChangeKeyNotes);
    _setDefinitionState(other->_definitionState);
    _setScaleName(other->_scaleName ? other->_scaleName->getImmutableString() : nullptr);
}

//==============================================================================
// Archive

void TZToneScale::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("TZToneScale"), kClassVersion);
    // This order is the file format: initWithCoder() reads the values in the same sequence, so one
    // must not be moved without the other.
    coder->encodeObject(_scaleNoteCent);
    coder->encodeObject(_keyNoteCent);
    coder->encodeObject(_scaleUsedNotes);
    coder->encodeObject(_keyUsedNotes);
    coder->encodeObject(_scaleName);
    coder->encodeInt(_notesPerOctave);
    coder->encodeInt(_scaleBaseNote);
    coder->encodeInt(_keyBaseNote);
    coder->encodeFloat(_tuningOffset);
    coder->encodeBool(_oldMinorFlag);
    coder->encodeBool(_shouldChangeKeyNotes);
    coder->encodeInt(_definitionState);
    coder->encodeObjectReference(_superobject);
}

void TZToneScale::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("TZToneScale"));
    // Unlocks and drops any tables in use before the members are overwritten. The decoded ones
    // stay unlocked, with _scaleCents null, until awakeAfterUsingCoder().
    releaseTables();
    // An object of another class turns into null here, which tablesMatchStepCount() later treats
    // as a mismatch.
    KTAssign(_scaleNoteCent, dynamic_cast<KTData*>(coder->decodeObject()));
    KTAssign(_keyNoteCent, dynamic_cast<KTData*>(coder->decodeObject()));
    KTAssign(_scaleUsedNotes, dynamic_cast<KTData*>(coder->decodeObject()));
    KTAssign(_keyUsedNotes, dynamic_cast<KTData*>(coder->decodeObject()));
    KTAssign(_scaleName, dynamic_cast<KTString*>(coder->decodeObject()));
    _notesPerOctave = coder->decodeInt();
    _scaleBaseNote = coder->decodeInt();
    _keyBaseNote = coder->decodeInt();
    _tuningOffset = coder->decodeFloat();
    _oldMinorFlag = coder->decodeBool();
    _shouldChangeKeyNotes = coder->decodeBool();
    // Archives of version 1 hold neither of the last two values and those of version 2 lack the
    // superobject. Reading them regardless would run past what was written.
    if (version > 1)
        _definitionState = coder->decodeInt();
    if (version > 2)
        _superobject = dynamic_cast<KTModelObject*>(coder->decodeObject());
}

// The decoded tables are complete only once every object of the archive has
// been read, so they are checked when the scale wakes up.
bool TZToneScale::tablesMatchStepCount() const
{
    // In 64 bits: the step count comes from the file, and four bytes a step
    // of any count it may hold must not overflow.
    const int64_t n = _notesPerOctave;
    // Twelve steps need 48 bytes in each cent table and 12 in each flag table. The zero test comes
    // first, as a scale without steps would make every modulo by the count a division by zero.
    return n > 0 && _scaleNoteCent && _keyNoteCent && _scaleUsedNotes && _keyUsedNotes
        && _scaleNoteCent->getLength() == 4 * n && _keyNoteCent->getLength() == 4 * n
        && _scaleUsedNotes->getLength() == n && _keyUsedNotes->getLength() == n;
}

void TZToneScale::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    // Every query indexes the tables by the step count: an archive whose
    // tables do not match it is refused rather than read out of bounds.
    if (!_scaleCents && !tablesMatchStepCount())
        coder->cancelCodingWithReason(KTSTR("TZToneScale: the step count does not match the scale's tables"));
    // A base note outside the steps names no step; wrapping it would make a
    // different scale than the one written, so the archive is refused.
    else if (!_scaleCents && (_scaleBaseNote < 0 || _scaleBaseNote >= _notesPerOctave || _keyBaseNote < 0 || _keyBaseNote >= _notesPerOctave))
        coder->cancelCodingWithReason(KTSTR("TZToneScale: a base note lies outside the scale's steps"));
    // Follows even a refused archive, so that the object has tables and base notes within range if
    // it is still touched.
    performAdditionalInitsIfNeeded();
}

void TZToneScale::performAdditionalInitsIfNeeded()
{
    // Once the pointers are set this part is skipped, so a second call doesn't lock the tables
    // again. Mismatched tables are replaced by an equal-tempered scale of 12 steps, and the old
    // minor flag is dropped with them.
    if (!_scaleCents) {
        if (!tablesMatchStepCount()) {
            initForNoteCount(12);
            _oldMinorFlag = false;
        } else {
            takeTablePointers();
            _scaleBaseNote = step(_scaleBaseNote);
            _keyBaseNote = step(_keyBaseNote);
        }
    }
    // An older form stored minor as a flag on a major scale. It is converted into real steps, C
    // major becoming A minor on the same notes, and the flag is cleared so that this happens only
    // once.
    if (_oldMinorFlag) {
        TZToneScaleNotificationSilence silence;
        setToParallelMinor();
        _oldMinorFlag = false;
    }
}

namespace {
float floatArgument(KTStorage* arguments, int index) { return KTGetTypedArgument<float>("float", index, arguments); }
int32_t intArgument(KTStorage* arguments, int index) { return KTGetTypedArgument<int32_t>("int", index, arguments); }
// Flags travel as char, in line with the 'c' in the signatures given to
// registerInverseMethodCall().
bool flagArgument(KTStorage* arguments, int index) { return KTGetTypedArgument<char>("char", index, arguments) != 0; }

// Adapts a recorded call to a setter taking cents and an index. The setter is a template argument,
// so one adapter serves both cent tables.
template <void (TZToneScale::*method)(float, int)>
intptr_t invokeCentAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<TZToneScale*>(self)->*method)(floatArgument(arguments, 1), intArgument(arguments, 2));
    return 0;
}

template <void (TZToneScale::*method)(bool, int)>
intptr_t invokeUsedNoteAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    (static_cast<TZToneScale*>(self)->*method)(flagArgument(arguments, 1), intArgument(arguments, 2));
    return 0;
}

intptr_t invokeSetShouldChangeKeyNotes(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<TZToneScale*>(self)->_setShouldChangeKeyNotes(flagArgument(arguments, 1));
    return 0;
}
} // namespace

// Recorded undo calls name their setter by string, so each name here has to equal the one passed
// to registerInverseMethodCall(), and the argument types have to fit its signature.
KT_IMPLEMENT_METHOD_TABLE(TZToneScale, KTModelObject,
    KT_HIDDEN_METHOD("_setScaleNoteCentAtIndex", &invokeCentAtIndex<&TZToneScale::_setScaleNoteCentAtIndex>),
    KT_HIDDEN_METHOD("_setKeyNoteCentAtIndex", &invokeCentAtIndex<&TZToneScale::_setKeyNoteCentAtIndex>),
    KT_HIDDEN_METHOD("_setScaleUsedNotesAtIndex", &invokeUsedNoteAtIndex<&TZToneScale::_setScaleUsedNotesAtIndex>),
    KT_HIDDEN_METHOD("_setKeyUsedNotesAtIndex", &invokeUsedNoteAtIndex<&TZToneScale::_setKeyUsedNotesAtIndex>),
    KT_HIDDEN_SETTER(TZToneScale, "_setScaleBaseNote", "int", _setScaleBaseNote),
    KT_HIDDEN_SETTER(TZToneScale, "_setKeyBaseNote", "int", _setKeyBaseNote),
    KT_HIDDEN_SETTER(TZToneScale, "_setTuningOffset", "float", _setTuningOffset),
    KT_HIDDEN_SETTER(TZToneScale, "_setScaleName", "KTString *", _setScaleName),
    KT_HIDDEN_METHOD("_setShouldChangeKeyNotes", &invokeSetShouldChangeKeyNotes),
    KT_HIDDEN_SETTER(TZToneScale, "_setDefinitionState", "int", _setDefinitionState),
    KT_HIDDEN_SETTER(TZToneScale, "_setSuperobject", "KTModelObject *", _setSuperobject))

//==============================================================================
// Undo primitives

void TZToneScale::post(KTString* notificationName)
{
    // Setters call this after storing the new value, so an observer that reads the scale sees the
    // changed state.
    if (gSendChangeNotifications)
        KTNotificationCenter::getDefaultCenter()->postNotification(notificationName, this, nullptr, KTPostNow);
}

// Pattern of all the indexed setters: the inverse is registered with the old value before it is
// overwritten, and since undo calls the same setter, redo is registered in turn. The notification
// goes out only for a real change. The index must already be within the octave, and the key cents
// are not updated here.
void TZToneScale::_setScaleNoteCentAtIndex(float cents, int indx)
{
    KTAssert(_scaleNoteCent);
    KTAssert((indx >= 0));
    KTAssert((indx < _notesPerOctave));
    float old = _scaleCents[indx];
    registerInverseMethodCall("_setScaleNoteCentAtIndex", "vfi", double(old), indx);
    _scaleCents[indx] = cents;
    didChange(toneScaleDidChangeKind());
    if (old != cents)
        post(KTSTR("ToneScaleTuningDidChangeNotification"));
}

// A value set here lasts until the next recomputeKeyCents(), which fills the whole table from the
// scale cents.
void TZToneScale::_setKeyNoteCentAtIndex(float cents, int indx)
{
    KTAssert(_keyNoteCent);
    KTAssert((indx >= 0));
    KTAssert((indx < _notesPerOctave));
    float old = _keyCents[indx];
    registerInverseMethodCall("_setKeyNoteCentAtIndex", "vfi", double(old), indx);
    _keyCents[indx] = cents;
    didChange(toneScaleDidChangeKind());
    if (old != cents)
        post(KTSTR("ToneScaleTuningDidChangeNotification"));
}

// Changes the flag counted from the root only; rotateKeyUsedNotesFromScale() has to carry it over
// to the key steps.
void TZToneScale::_setScaleUsedNotesAtIndex(bool used, int indx)
{
    KTAssert(_scaleUsedNotes);
    KTAssert((indx >= 0));
    KTAssert((indx < _notesPerOctave));
    bool old = _scaleUsed[indx] != 0;
    registerInverseMethodCall("_setScaleUsedNotesAtIndex", "vci", int(old), indx);
    _scaleUsed[indx] = used;
    didChange(toneScaleDidChangeKind());
    if (old != used)
        post(KTSTR("ToneScaleKeyStepsDidChangeNotification"));
}

void TZToneScale::_setKeyUsedNotesAtIndex(bool used, int indx)
{
    KTAssert(_keyUsedNotes);
    KTAssert((indx >= 0));
    KTAssert((indx < _notesPerOctave));
    bool old = _keyUsed[indx] != 0;
    registerInverseMethodCall("_setKeyUsedNotesAtIndex", "vci", int(old), indx);
    _keyUsed[indx] = used;
    didChange(toneScaleDidChangeKind());
    if (old != used)
        post(KTSTR("ToneScaleKeyStepsDidChangeNotification"));
}

// Stores the note as given, without wrapping it and without moving the key cents. Undo relies on
// that: the cents written by recomputeKeyCents() have inverses of their own.
void TZToneScale::_setScaleBaseNote(int note)
{
    int old = _scaleBaseNote;
    registerInverseMethodCall("_setScaleBaseNote", "vi", old);
    _scaleBaseNote = note;
    didChange(toneScaleDidChangeKind());
    if (old != note)
        post(KTSTR("ToneScaleTuningDidChangeNotification"));
}

void TZToneScale::_setKeyBaseNote(int note)
{
    int old = _keyBaseNote;
    registerInverseMethodCall("_setKeyBaseNote", "vi", old);
    _keyBaseNote = note;
    // The cached signature was computed from the old base note.
    _keySignatureValid = false;
    didChange(toneScaleDidChangeKind());
    if (old != note)
        post(KTSTR("ToneScaleKeyStepsDidChangeNotification"));
}

// The offset is never mixed into the tables: centForNote() adds it and the nearest-note queries
// subtract it first.
void TZToneScale::_setTuningOffset(float cents)
{
    float old = _tuningOffset;
    registerInverseMethodCall("_setTuningOffset", "vf", double(old));
    _tuningOffset = cents;
    didChange(toneScaleDidChangeKind());
    if (old != cents)
        post(KTSTR("ToneScaleTuningDidChangeNotification"));
}

void TZToneScale::_setScaleName(KTString* name)
{
    // Registered first because KTAssign replaces the reference to the old name. The name may be
    // null, and the notification is posted even when the name stays the same.
    registerInverseMethodCall("_setScaleName", "v@", _scaleName);
    KTAssign(_scaleName, name);
    didChange(toneScaleDidChangeKind());
    post(KTSTR("ToneScaleNameDidChangeNotification"));
}

void TZToneScale::_setShouldChangeKeyNotes(bool change)
{
    registerInverseMethodCall("_setShouldChangeKeyNotes", "vc", int(_shouldChangeKeyNotes));
    _shouldChangeKeyNotes = change;
    didChange(toneScaleDidChangeKind());
}

void TZToneScale::_setDefinitionState(int state)
{
    registerInverseMethodCall("_setDefinitionState", "vi", _definitionState);
    _definitionState = state;
    didChange(toneScaleDidChangeKind());
}

void TZToneScale::_setSuperobject(KTModelObject* superobject)
{
    registerInverseMethodCall("_setSuperobject", "v@", _superobject);
    // A plain pointer assignment without KTAssign, unlike the name: the scale takes no reference
    // to its superobject.
    _superobject = superobject;
}

//==============================================================================
// Public setters

void TZToneScale::setScaleName(KTString* name) { _setScaleName(name ? name->getImmutableString() : nullptr); }

// Moves scale step i to key step (i + b) % n, shifts the table so that key step 0 is 0 cents, and
// then repairs the octave jump this leaves. Equal temperament with b = 2 first gives 1000, 1100,
// 0, 100 and so on, after the shift 0, 100, -1000, -900, and finally 0, 100, 200, 300.
void TZToneScale::recomputeKeyCents()
{
    const int n = _notesPerOctave;
    const int b = _scaleBaseNote;
    for (int i = 0; i < n; ++i)
        _setKeyNoteCentAtIndex(_scaleCents[i], (i + b) % n);
    if (b <= 0)
        return;
    // Taken as a copy, because the first pass of the loop sets _keyCents[0] itself to 0.
    float root = _keyCents[0];
    for (int i = 0; i < n; ++i)
        _setKeyNoteCentAtIndex(_keyCents[i] - root, i);
    // Runs upwards since each step is compared with its already corrected predecessor: -1000 after
    // 100 becomes 200, and only then is -900 seen to be too low as well.
    for (int i = 1; i < n; ++i)
        if (std::fabs(_keyCents[i] - _keyCents[i - 1]) > 600)
            _setKeyNoteCentAtIndex(_keyCents[i] < _keyCents[i - 1] ? _keyCents[i] + 1200 : _keyCents[i] - 1200, i);
}

void TZToneScale::setScaleBaseNote(int note)
{
    _setScaleBaseNote(step(note));
    recomputeKeyCents();
}

void TZToneScale::setScaleNote_toCent(int k, float cents)
{
    _setScaleNoteCentAtIndex(cents, step(k));
    // Sets the base note it already has, only to have the key cents derived again from the changed
    // step.
    setScaleBaseNote(_scaleBaseNote);
}

// With key base 2 the major steps 0, 2, 4, 5, 7, 9, 11 land on 2, 4, 6, 7, 9, 11 and 1. All key
// flags are overwritten, including any set by setKeyNote_used().
void TZToneScale::rotateKeyUsedNotesFromScale()
{
    for (int i = 0; i < _notesPerOctave; ++i)
        _setKeyUsedNotesAtIndex(_scaleUsed[i] != 0, (i + _keyBaseNote) % _notesPerOctave);
}

void TZToneScale::setKeyBaseNote(int note)
{
    // The base note has to be stored first, as the rotation reads it.
    _setKeyBaseNote(step(note));
    rotateKeyUsedNotesFromScale();
}

// Without alsoKey the key flags stay as they are and no longer follow the scale flags until the
// next rotation.
void TZToneScale::setScaleNote_used(int k, bool used, bool alsoKey)
{
    _setScaleUsedNotesAtIndex(used, step(k));
    if (alsoKey)
        rotateKeyUsedNotesFromScale();
}

void TZToneScale::setKeyNote_used(int k, bool used) { _setKeyUsedNotesAtIndex(used, step(k)); }

// Chooses another root among the notes in use and reads the scale steps anew from there, so the
// sounding notes stay the same: C major with k = 9 becomes the natural minor steps on A. A note
// that isn't used, or is already the base, changes nothing.
void TZToneScale::setKeyBaseNoteKeepingCurrentKeyUsedNotes(int k)
{
    if (!isKeyUsedNote(k) || k == _keyBaseNote)
        return;
    const int n = _notesPerOctave;
    unsigned char keySteps[256];
    // Up to 256 steps fit on the stack; larger scales use the heap, and that block is freed before
    // the base note changes.
    unsigned char* saved = n <= 256 ? keySteps : static_cast<unsigned char*>(std::malloc(size_t(n)));
    std::memcpy(saved, _keyUsed, size_t(n));
    for (int i = 0; i < n; ++i)
        _setScaleUsedNotesAtIndex(saved[step(k + i)] != 0, i);
    if (saved != keySteps)
        std::free(saved);
    _setKeyBaseNote(step(k));
    // Scale step i was taken from key step k + i, so rotating by the new base gives back the same
    // key flags.
    rotateKeyUsedNotesFromScale();
}

// Finds how far a measured frequency lies from a step, whatever its octave. For k = 69 and 442 Hz,
// 6907.85 cents reduce to 907.85, and less the 900 of step 9 an offset of 7.85 remains. A pitch of
// 1190 against step 0 counts as -10, just below the next octave.
void TZToneScale::setTuningOffsetFromNote_freq(int k, float hz)
{
    float c = tsCentForFreq(hz);
    while (c > 1200)
        c -= 1200;
    c -= _keyCents[step(k)];
    _setTuningOffset(c > 600 ? c - 1200 : c);
}

// Step 7 is required because a rotation by 3, which leads to the major form, turns it into that
// form's step 4.
bool TZToneScale::isMinorPattern() const
{
    return _notesPerOctave == 12 && _scaleUsed[3] && _scaleUsed[7] && !_scaleUsed[4];
}

// Step 9 is required because toggleMinorMajor() makes it the new step 0.
bool TZToneScale::isMajorPattern() const
{
    return _notesPerOctave == 12 && _scaleUsed[4] && _scaleUsed[9] && !_scaleUsed[3];
}

// Rotates the scale steps and keeps the key base: shifting major by 9 gives 0, 2, 3, 5, 7, 8, 10,
// so C major becomes C minor. Shifting that by 3 leads back to major. A scale that matches neither
// pattern is left alone.
void TZToneScale::toggleMinorMajor()
{
    if (_notesPerOctave != 12)
        return;
    int shift;
    if (isMajorPattern())
        shift = 9;
    else if (isMinorPattern())
        shift = 3;
    else
        return;
    // The flags are rewritten in place while each is read from another step, so the loop needs the
    // old state.
    unsigned char old[12];
    std::memcpy(old, _scaleUsed, 12);
    for (int b = 0; b < 12; ++b)
        _setScaleUsedNotesAtIndex(old[(b + shift) % 12] != 0, b);
    // Stores the base note again, which also discards the cached key signature; that depends on
    // the minor pattern just changed.
    _setKeyBaseNote(_keyBaseNote % _notesPerOctave);
    rotateKeyUsedNotesFromScale();
}

// Moves the base up 3 semitones and toggles the steps. The two rotations cancel out, so the notes
// in use stay the same: A minor, base 9, becomes C major, base 0.
void TZToneScale::setToParallelMajor()
{
    if (!isMinorPattern())
        return;
    _setKeyBaseNote((_keyBaseNote + 3) % 12);
    rotateKeyUsedNotesFromScale();
    toggleMinorMajor();
}

// The reverse of setToParallelMajor(): base 0 moves to 9, and C major becomes A minor on the same
// notes.
void TZToneScale::setToParallelMinor()
{
    if (!isMajorPattern())
        return;
    _setKeyBaseNote((_keyBaseNote + 9) % 12);
    rotateKeyUsedNotesFromScale();
    toggleMinorMajor();
}

//==============================================================================
// Queries

int TZToneScale::getScaleUsedNoteCount() const
{
    int count = 0;
    for (int i = 0; i < _notesPerOctave; ++i)
        count += _scaleUsed[i] != 0;
    return count;
}

int TZToneScale::getKeyUsedNotesCount() const
{
    int count = 0;
    for (int i = 0; i < _notesPerOctave; ++i)
        count += _keyUsed[i] != 0;
    return count;
}

float TZToneScale::centForNote(int k) const
{
    // For note 69 of an equal-tempered scale this is 5 * 1200 + 900, plus the offset.
    return float(k / _notesPerOctave) * 1200.0f + _keyCents[step(k)] + _tuningOffset;
}

float TZToneScale::freqForNote(int k) const { return tsFreqForCent(centForNote(k)); }

namespace {

// The octave and the cents within it of a pitch, as every nearest-note query
// starts.
struct OctavePosition {
    int octave;
    float rest;
};

// Pitches and offsets may come from a damaged file: a pitch that is no
// number lies in octave 0, and octaves saturate far beyond any audible pitch.
OctavePosition octavePosition(float cents, float tuningOffset)
{
    constexpr float mostOctaves = 1 << 20;
    float d = cents - tuningOffset;
    // A NaN is the one value unequal to itself.
    if (!(d == d))
        d = 0;
    // The clamp comes before the conversion, since a float beyond the range of int has no defined
    // result. Truncation goes towards zero, so -50 cents lies in octave 0 with a rest of -50.
    int octave = int(std::clamp(float(d * kCentPerOctaveFactor), -mostOctaves, mostOctaves));
    return {octave, d - 1200.0f * float(octave)};
}

// The note of a step in an octave, saturating for the far octaves of a scale
// with many steps.
int noteOfStep(int notesPerOctave, int octave, int step)
{
    const int64_t note = int64_t(notesPerOctave) * octave + step;
    return int(std::clamp<int64_t>(note, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Looks at every step, used or not, and at step 0 once more an octave higher: a rest of 1190 is
// nearer to that one at 1200 than to step 11 at 1100, and gives the note n. On a tie the lower
// step wins, as only a smaller distance replaces the best.
int TZToneScale::closestNoteForCent(float cents) const
{
    const int n = _notesPerOctave;
    OctavePosition at = octavePosition(cents, _tuningOffset);
    float best = 2000;
    int chosen = 0;
    for (int i = 0; i <= n; ++i) {
        float stepCent = i < n ? _keyCents[i] : _keyCents[0] + 1200;
        float distance = std::fabs(at.rest - stepCent);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    }
    return noteOfStep(n, at.octave, chosen);
}

// The used key steps from step 0 upwards, the first used step at or beyond
// n closing the scan; a scale without any used step stops after two octaves.
template <class Visit>
static void scanUsedSteps(const float* keyCents, const unsigned char* keyUsed, int n, Visit visit)
{
    // For major this visits 0, 2, 4, 5, 7, 9, 11 and then 12 at 1200 cents. If step 4 is the only
    // one in use, it is visited at 400 and as step 16 at 1600.
    for (int i = 0; i < 2 * n; ++i) {
        if (!keyUsed[i % n])
            continue;
        visit(i, keyCents[i % n] + (i >= n ? 1200.0f : 0.0f));
        if (i >= n)
            return;
    }
}

// In a major scale 130 cents gives step 2, 70 cents away, though the unused step 1 is nearer.
// Without any used step the first step of the octave is the answer.
int TZToneScale::closestUsedNoteForCent(float cents) const
{
    OctavePosition at = octavePosition(cents, _tuningOffset);
    float best = 2000;
    int chosen = 0;
    scanUsedSteps(_keyCents, _keyUsed, _notesPerOctave, [&](int i, float stepCent) {
        float distance = std::fabs(at.rest - stepCent);
        if (distance < best) {
            best = distance;
            chosen = i;
        }
    });
    return noteOfStep(_notesPerOctave, at.octave, chosen);
}

// Only steps strictly above the pitch count: in major both 400 and 450 cents lead to step 5.
int TZToneScale::upperUsedNoteForCent(float cents) const
{
    OctavePosition at = octavePosition(cents, _tuningOffset);
    float best = 3000;
    int chosen = 0;
    scanUsedSteps(_keyCents, _keyUsed, _notesPerOctave, [&](int i, float stepCent) {
        float difference = stepCent - at.rest;
        if (difference > 0 && difference < best) {
            best = difference;
            chosen = i;
        }
    });
    return noteOfStep(_notesPerOctave, at.octave, chosen);
}

// The mirror image of upperUsedNoteForCent(): a pitch exactly on a step is passed to the one
// below, so 400 cents in major gives step 2.
int TZToneScale::lowerUsedNoteForCent(float cents) const
{
    OctavePosition at = octavePosition(cents, _tuningOffset);
    float best = 3000;
    int chosen = 0;
    scanUsedSteps(_keyCents, _keyUsed, _notesPerOctave, [&](int i, float stepCent) {
        float difference = at.rest - stepCent;
        if (difference > 0 && difference < best) {
            best = difference;
            chosen = i;
        }
    });
    return noteOfStep(_notesPerOctave, at.octave, chosen);
}

// Searches at most one octave and never goes below note 0, answering k itself when nothing is
// found. If k's step is the only one in use, the upward search ends on k + n.
int TZToneScale::nextUsedNote(int direction, int k) const
{
    int delta = direction >= 0 ? 1 : -1;
    for (int i = 1, note = k + delta; i <= _notesPerOctave && note >= 0; ++i, note += delta)
        if (isKeyUsedNote(note))
            return note;
    return k;
}

int TZToneScale::nextUsedNoteAboveNote(int k) const
{
    for (int note = k + 1; note <= k + _notesPerOctave; ++note)
        if (isKeyUsedNote(note))
            return note;
    return k;
}

// The lower limit is note 0 or one octave down, whichever is higher.
int TZToneScale::nextUsedNoteBelowNote(int k) const
{
    for (int note = k - 1; note >= std::max(k - _notesPerOctave, 0); --note)
        if (isKeyUsedNote(note))
            return note;
    return k;
}

bool TZToneScale::isThirdMinor() const { return _notesPerOctave == 12 && _scaleUsed[3] && !_scaleUsed[4]; }
bool TZToneScale::isThirdMajor() const { return _notesPerOctave == 12 && _scaleUsed[4] && !_scaleUsed[3]; }
// Looser than isMajorPattern(), as step 3 isn't looked at: a scale that contains both thirds
// passes as well.
bool TZToneScale::canToggleToMinor() const { return _notesPerOctave == 12 && _scaleUsed[4] && _scaleUsed[9]; }
bool TZToneScale::canToggleToMajor() const { return _notesPerOctave == 12 && _scaleUsed[3] && _scaleUsed[7]; }

bool TZToneScale::hasSameScaleNoteSteps(TZToneScale* other) const
{
    return other && other->_notesPerOctave == _notesPerOctave && std::memcmp(other->_scaleUsed, _scaleUsed, size_t(_notesPerOctave)) == 0;
}

// Compares sounding notes regardless of the root: C major and A natural minor match here but
// differ in hasSameScaleNoteSteps().
bool TZToneScale::hasSameKeyNoteSteps(TZToneScale* other) const
{
    return other && other->_notesPerOctave == _notesPerOctave && std::memcmp(other->_keyUsed, _keyUsed, size_t(_notesPerOctave)) == 0;
}

// Covers tuning alone, with a tolerance of 0.01 cents for the offset and each step. Used steps,
// key base and name play no part.
bool TZToneScale::isEqualBaseScale(TZToneScale* other) const
{
    if (!other || other->_notesPerOctave != _notesPerOctave || other->_scaleBaseNote != _scaleBaseNote)
        return false;
    if (std::fabs(other->_tuningOffset - _tuningOffset) > 0.01f)
        return false;
    for (int i = 0; i < _notesPerOctave; ++i)
        if (std::fabs(other->_scaleCents[i] - _scaleCents[i]) > 0.01f)
            return false;
    return true;
}

// The name is left out, so two scales that differ in name alone are equal.
bool TZToneScale::isEqual(TZToneScale* other) const
{
    return isEqualBaseScale(other) && other->_keyBaseNote == _keyBaseNote && hasSameScaleNoteSteps(other) && hasSameKeyNoteSteps(other);
}

// Counts the steps of 7 semitones from C to the root: D is reached after 2, which means two
// sharps, while F takes 11 and becomes -1, one flat. A minor scale uses the root 3 semitones
// higher, so A minor gives 0. A root that is never reached, possible with more than 12 steps, also
// gives 0.
int TZToneScale::getKeySignature()
{
    if (_keySignatureValid)
        return _cachedKeySignature;
    int root = _keyBaseNote;
    if (isMinorPattern())
        root = (root + 3) % 12;
    int fifths = 0;
    for (int x = 0; x != root && fifths < 12; x = (x + 7) % 12)
        ++fifths;
    if (fifths >= 12)
        fifths = 0;
    _cachedKeySignature = fifths > 6 ? fifths - 12 : fifths;
    _keySignatureValid = true;
    return _cachedKeySignature;
}

KTString* TZToneScale::getRelativeNoteNameForNote(int k) { return getRelativeNoteNameForNote(k, false); }

KTString* TZToneScale::getRelativeNoteNameForNote(int k, bool sharp)
{
    // The entry of "ToneTitles" per pitch class, with sharps and with flats.
    static constexpr int entries[2][12] = {{0, 1, 3, 4, 6, 9, 10, 12, 13, 15, 16, 18}, {0, 2, 3, 5, 6, 9, 11, 12, 14, 15, 17, 18}};
    if (_notesPerOctave != 12 || k < 0)
        return nullptr;
    const int pitchClass = k % 12;
    // A signature of 0 counts as sharp: pitch class 1 reads entry 1, "C#" in the English list, and
    // only a negative signature picks entry 2, "Db".
    const bool useSharps = sharp || getKeySignature() >= 0;
    const int entry = entries[useSharps ? 0 : 1][pitchClass];
    return static_cast<KTString*>(getToneTitles()->getObjectAtIndex(entry));
}

KTString* TZToneScale::getAbsoluteNoteNameForNote(int k)
{
    KTString* name = getRelativeNoteNameForNote(k);
    if (!name)
        return nullptr;
    return KTString::createWithFormat("%s %d", name->getCString(), getOctaveNumberForNote(k));
}

int TZToneScale::getOctaveNumberForNote(int k) const { return k / 12 - gMidiOctaveToNamedOctaveDifference; }

// Reads letter, accidentals and octave in one pass: "F#3" gives pitch 5 + 1 and the note 6 + (2 +
// 3) * 12 = 66. Without digits the bare pitch is returned. If the scale doesn't have 12 steps or
// the name is null, hasOctave isn't written.
int TZToneScale::getNoteNumberForNoteName(KTString* name, bool* hasOctave)
{
    if (_notesPerOctave != 12 || !name)
        return -1;
    KTString* lastTitle = static_cast<KTString*>(getToneTitles()->getObjectAtIndex(18));
    // German titles call the last pitch H, and then B means 10 instead of 11.
    const bool german = lastTitle->containsChar('H');
    int octave = 0, sign = 1, pitch = 0;
    bool recognized = false, digits = false, digitsEnded = false;
    for (int i = 0; i < name->getLength(); ++i) {
        char c = name->getCharAtIndex(i);
        if (c >= '0' && c <= '9') {
            // Only the first run of digits forms the octave; any later digits are skipped.
            if (!digitsEnded) {
                // Octave numbers beyond any note range stop growing.
                if (octave < 100000)
                    octave = octave * 10 + (c - '0');
                digits = true;
            }
            continue;
        }
        if (digits)
            digitsEnded = true;
        // The sign applies to the octave, wherever the minus stands: "C-1" gives (2 - 1) * 12 =
        // 12.
        if (c == '-') {
            sign = -sign;
            continue;
        }
        // Letters that name no note leave the search open for the next one. Once a note is found,
        // a lowercase b lowers it, so in English naming "bb" is B flat, 11 - 1.
        if (!recognized) {
            recognized = true;
            switch (c) {
            case 'C': case 'c': pitch = 0; break;
            case 'D': case 'd': pitch = 2; break;
            case 'E': case 'e': pitch = 4; break;
            case 'F': case 'f': pitch = 5; break;
            case 'G': case 'g': pitch = 7; break;
            case 'A': case 'a': pitch = 9; break;
            case 'B': case 'b': pitch = german ? 10 : 11; break;
            case 'H': case 'h':
                if (german)
                    pitch = 11;
                else
                    recognized = false;
                break;
            default: recognized = false; break;
            }
        } else if (c == '#') {
            ++pitch;
        } else if (c == 'b') {
            --pitch;
        }
    }
    if (hasOctave)
        *hasOctave = digits;
    if (!recognized)
        return -1;
    return digits ? pitch + (gMidiOctaveToNamedOctaveDifference + sign * octave) * 12 : pitch;
}

// The position on the circle of fifths, equal to 7 * note modulo 12: G, note 7, is at 1 and D,
// note 2, at 2.
int TZToneScale::getFifthCircleIndexForNoteNumber(int note)
{
    int x = note % 12;
    if (x < 0)
        x += 12;
    return x % 2 == 0 ? x : (x + 6) % 12;
}

// The mapping is its own inverse, since 7 * 7 = 49 leaves 1 modulo 12.
int TZToneScale::getNoteNumberForFifthCircleIndex(int index) { return getFifthCircleIndexForNoteNumber(index); }

// Lays the used notes out on the circle of fifths, smooths them and answers where they are
// densest. The circle is repeated four times so that neighbours across the seam stay neighbours:
// in C major F is at 11 and the other notes at 0 to 5.
int TZToneScale::getFifthCircleGravityIndex() const
{
    if (_notesPerOctave != 12)
        return -1;
    float curve[48] = {};
    for (int p = 0; p < 12; ++p)
        if (_keyUsed[p]) {
            int f = getFifthCircleIndexForNoteNumber(p);
            for (int o = 0; o < 48; o += 12)
                curve[f + o] = 1;
        }
    Filters_filter(curve, 48, 12.0f, 0);
    float maximum = 0;
    int position = 0;
    for (int i = 0; i < 48; ++i)
        if (curve[i] > maximum) {
            maximum = curve[i];
            position = i;
        }
    return position % 12;
}

// The step itself is tried last, after a whole turn, and is also the answer when nothing matches.
// Towards C major, step 1 goes to 2 upwards and to 0 downwards. The downward branch counts from 12
// higher to keep the remainders positive.
int TZToneScale::nearestTargetStep(const TZToneScale* target, int from, int direction) const
{
    const int steps = target->_notesPerOctave;
    if (direction > 0) {
        for (int x = from + 1; x <= from + steps; ++x)
            if (target->isKeyUsedNote(x % 12))
                return x % 12;
        return from % 12;
    }
    for (int x = from + 11; x >= std::max(from + 12 - steps, 0); --x)
        if (target->isKeyUsedNote(x % 12))
            return x % 12;
    return (from + 12) % 12;
}

// Takes the shorter way round the octave: a move of 11 semitones up becomes 1 down.
static int withinHalfOctave(int semitones)
{
    if (semitones > 6)
        semitones -= 12;
    if (semitones < -6)
        semitones += 12;
    return semitones;
}

// Answers twelve 32-bit semitone shifts, one per step of this scale. Both scales must have the
// same number of used key steps, as they are paired one to one; otherwise the answer is null.
KTStorage* TZToneScale::getNoteMappingToScale(TZToneScale* target, int, int mode) const
{
    if (!target || _notesPerOctave != 12 || getKeyUsedNotesCount() == 0 || target->_notesPerOctave <= 0
        || getKeyUsedNotesCount() != target->getKeyUsedNotesCount())
        return nullptr;
    int entries[12] = {};
    int d;
    if (target->_notesPerOctave == _notesPerOctave && hasSameKeyNoteSteps(target)) {
        // The notes already agree, so the shifts stay 0 and d matters only for the unused steps
        // that mode 2 fills in below.
        d = isThirdMajor() ? 1 : -1;
    } else {
        int g1 = getFifthCircleGravityIndex();
        int g2 = target->getFifthCircleGravityIndex();
        // Keeps the distance along the circle of fifths between 0 and 11.
        if (g2 < g1)
            g2 += 12;
        int diff = g2 - g1;
        if (target->_notesPerOctave == _notesPerOctave && hasSameScaleNoteSteps(target) && (diff == 7 || diff == 5)) {
            // The same scale moved by one semitone: seven fifths are 49 semitones, which is one up
            // from four octaves, and five fifths are 35, one short of three octaves. Mode 2 leaves
            // the unused steps to its own pass below.
            d = diff == 7 ? 1 : -1;
            for (int i = 0; i < 12; ++i)
                if (mode != 2 || _keyUsed[i])
                    entries[i] = d;
        } else {
            bool up = (diff == 6 && (g1 + 10) % 12 < 6) || (diff >= 1 && diff <= 5) || (diff == 0 && (g1 + 10) % 12 >= 6);
            d = up ? 1 : -1;
            int anchor = -1, partner = -1;
            for (int i = 0; i < 12; ++i) {
                int neighbour = (i + d + 12) % 12;
                // Looks for a used step that the target lacks but whose neighbour in direction d
                // it has. From C major to G major with d = 1 this is F, step 5, paired with F#,
                // step 6.
                if (_keyUsed[i] && !target->isKeyUsedNote(i) && target->isKeyUsedNote(neighbour)) {
                    anchor = i;
                    partner = neighbour;
                }
            }
            if (anchor < 0) {
                // This search ends because the opening test ruled out a scale without used steps.
                for (anchor = 0; !_keyUsed[anchor]; ++anchor) {}
                partner = target->isKeyUsedNote(anchor) ? anchor : nearestTargetStep(target, anchor, d);
            }
            const int usedCount = getKeyUsedNotesCount();
            // Walks the used steps of both scales together from the anchor, so the notes keep
            // their order and no two are meant for the same place. In the move from C to G major F
            // gets +1, and all pairs after it differ by 0.
            for (int count = 0; count < usedCount; ++count) {
                entries[anchor] = withinHalfOctave(partner - anchor);
                do
                    anchor = (anchor + 1) % 12;
                while (!_keyUsed[anchor]);
                // Gives up after one full turn, so a target without a matching step cannot trap
                // the loop.
                for (int guard = 0; guard < 12; ++guard) {
                    partner = (partner + 1) % 12;
                    if (target->isKeyUsedNote(partner))
                        break;
                }
            }
        }
    }
    if (mode == 1) {
        // An unused step follows its neighbours if both move by the same amount: with steps 0 and
        // 2 at +1, step 1 gets +1 as well.
        for (int i = 0; i < 12; ++i)
            if (!_keyUsed[i] && entries[(i + 11) % 12] == entries[(i + 1) % 12] && entries[(i + 1) % 12] != 0)
                entries[i] = entries[(i + 1) % 12];
    } else if (mode == 2) {
        // Unused steps that the target also lacks are pulled to its next used step in direction d;
        // those it contains keep their shift of 0.
        for (int i = 0; i < 12; ++i)
            if (!_keyUsed[i] && !target->isKeyUsedNote(i))
                entries[i] = withinHalfOctave(nearestTargetStep(target, i, d) - i);
    }
    KTStorage* mapping = KTNewObject<KTStorage>();
    mapping->autorelease();
    // The element layout has to be set before anything is added, and storing by value lets the
    // entries outlive the local array.
    mapping->setStoresElementsByReference(false);
    mapping->setElementSize(4);
    mapping->setDataEncoding(KTDataEncodingInt32);
    for (int i = 0; i < 12; ++i)
        mapping->addElement(&entries[i]);
    return mapping;
}

//==============================================================================
// Scala import

// The leading number of a line after optional blanks, as strtod reads it;
// false when the line does not start with one.
static bool leadingNumber(const char* text, double* value)
{
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan" and overflows to infinity, none of which can be used as
    // a pitch or count. Text after the number is ignored.
    if (end == text || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

static void scalaAlert(const char* format, KTString* fileName)
{
    KTString* title = KTLocale::getUserLocalizedCString("Read Scala Format Scale", "ToneScale");
    // The English text doubles as the key for the translated one, so changing its wording also
    // means changing the translation table.
    KTString* localized = KTLocale::getUserLocalizedCString(format, "ToneScale");
    KTString* message = KTString::createWithFormatString(localized, fileName ? fileName->getCString() : "");
    KTRunAlertPanel(title, message, nullptr, nullptr, nullptr);
}

TZToneScale* TZToneScale::createScaleFromDocumentFilePath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    // A document is a file the user chose: only the classes a scale is made
    // of may be created from it.
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("TZToneScale"), KTSTR("KTString"), KTSTR("KTData"), nullptr));
    KTObject* root = nullptr;
    // An exception while reading leaves root null, and a root of another class fails the cast, so
    // both end in a null result.
    KTCatchException([&] { root = unarchiver->getRootObjectWithContentsOfFile(path); });
    return dynamic_cast<TZToneScale*>(root);
}

TZToneScale* TZToneScale::createScaleFromScalaFilePath(KTFilePath* path)
{
    KTString* fileName = path ? path->getLastPathComponent() : nullptr;
    KTData* data = nullptr;
    // A file that cannot be opened is reported like one that cannot be read.
    if (path)
        KTCatchException([&] { data = KTData::createWithContentsOfFile(path); });
    if (!data) {
        // Also reached with a null path; the message then has an empty file name.
        scalaAlert("Cannot Read File %s!", fileName);
        return nullptr;
    }
    KTString* text = KTString::createWithCharsAndEncoding(data->getBytes(), data->getLength(), KTStringEncodingMacRoman);
    return createScaleFromScalaText(text, path->getLastPathComponentWithoutExtension(), fileName);
}

namespace {

// The text's lines, split at LF, CR or CR LF, without comment lines.
std::vector<std::string> scalaLines(KTString* text)
{
    std::vector<std::string> lines;
    const char* c = text ? text->getCString() : "";
    // Bytes of the 8-bit form, which has more of them than characters.
    int length = int(std::strlen(c));
    std::string line;
    auto finish = [&] {
        // Empty lines are kept, because the first two lines count by position and the description
        // may be blank.
        if (line.empty() || line[0] != '!')
            lines.push_back(line);
        line.clear();
    };
    for (int i = 0; i < length; ++i) {
        if (c[i] == '\r' || c[i] == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise add an empty line and shift the
            // positions.
            if (c[i] == '\r' && i + 1 < length && c[i + 1] == '\n')
                ++i;
            finish();
        } else {
            line.push_back(c[i]);
        }
    }
    if (!line.empty())
        finish();
    return lines;
}

// A pitch line's value in cents; false for a line that holds no pitch.
// Unusable ratios give a value that is not finite.
bool scalaPitch(const std::string& line, double* cents)
{
    double leading = 0;
    // A value of 0 isn't taken as a pitch; the caller adds the root at 0 cents itself.
    if (!leadingNumber(line.c_str(), &leading) || leading == 0)
        return false;
    // A point marks the value as cents and its absence as a ratio: "701.955" is used directly,
    // while "3/2" gives ln(1.5) * 1731.234, also about 701.955, and "2" gives 1200.
    if (line.find('.') != std::string::npos) {
        *cents = leading;
        return true;
    }
    // Stands if there is no slash or the fraction is unusable. A negative number ends up as NaN,
    // which makes the caller refuse the file.
    double ratio = std::trunc(leading);
    size_t slash = line.find('/');
    if (slash != std::string::npos) {
        double p = 0, q = 0;
        bool hasP = leadingNumber(line.substr(0, slash).c_str(), &p);
        bool hasQ = leadingNumber(line.substr(slash + 1).c_str(), &q);
        p = std::trunc(p);
        q = std::trunc(q);
        if (hasP && hasQ && p >= 1 && q >= 1)
            ratio = p / q;
    }
    *cents = ratio > 0 ? std::log(ratio) * 1731.234049 : NAN;
    return true;
}

} // namespace

// Builds a 12-step scale from a description line, a line with the pitch count and the pitches
// after it. The file must be consistent in itself, have at most 12 pitches and repeat at the
// octave, or the user gets an alert and the result is null.
TZToneScale* TZToneScale::createScaleFromScalaText(KTString* text, KTString* name, KTString* fileName)
{
    std::vector<std::string> lines = scalaLines(text);
    if (lines.size() < 2) {
        scalaAlert("Cannot Read  File %s!", fileName);
        return nullptr;
    }
    double declared = 0;
    if (!leadingNumber(lines[1].c_str(), &declared))
        declared = 0;
    std::vector<double> pitches;
    for (size_t i = 2; i < lines.size(); ++i) {
        double cents;
        if (scalaPitch(lines[i], &cents)) {
            // A ratio that has no logarithm makes the file unreadable
            // rather than a scale of undefined steps.
            if (!std::isfinite(cents)) {
                scalaAlert("Cannot Read File %s!", fileName);
                return nullptr;
            }
            pitches.push_back(cents);
        }
    }
    // The checks and the assignment below expect rising values; the last one is then the highest.
    std::sort(pitches.begin(), pitches.end());
    if (std::trunc(declared) != double(pitches.size())) {
        scalaAlert("Cannot Read File %s!", fileName);
        return nullptr;
    }
    if (pitches.size() > 12) {
        scalaAlert("Scala File %s has more than 12 Steps per Octave!", fileName);
        return nullptr;
    }
    if (!pitches.empty() && std::fabs(pitches.back() - 1200) > 0.001) {
        scalaAlert("Scala File %s is not 2/1 Octave-Periodic!", fileName);
        return nullptr;
    }
    // The root isn't listed in the file while the octave is, so 0 replaces 1200: 200, 700 and 1200
    // become 0, 200 and 700. Inserting first makes sure there is something to remove, even from an
    // empty list.
    pitches.insert(pitches.begin(), 0.0);
    pitches.pop_back();
    const int m = int(pitches.size());

    TZToneScale* scale = KTNewObject<TZToneScale>()->initForNoteCount(12);
    // Holds the reference while steps are assigned, so an early return releases the unfinished
    // scale. At the end it is passed to the autorelease mechanism.
    KTRef<TZToneScale> holder = KTRef<TZToneScale>::adopt(scale);
    scale->_setScaleName(name ? name->getImmutableString() : nullptr);
    auto setCent = [scale](int stepIndex, double cents) {
        scale->_setScaleNoteCentAtIndex(float(cents), stepIndex);
        scale->setScaleBaseNote(scale->_scaleBaseNote);
    };
    // Twelve pitches fit the steps one to one, so the used flags keep their initial major pattern.
    if (m == 12) {
        for (int i = 1; i < 12; ++i)
            setCent(i, pitches[size_t(i)]);
    } else {
        // With fewer pitches only the root starts as used, and each pitch then claims a step of
        // its own.
        for (int i = 1; i < 12; ++i) {
            scale->_setScaleUsedNotesAtIndex(false, i);
            scale->_setKeyUsedNotesAtIndex(false, i);
        }
        for (int j = 1; j < m; ++j) {
            double v = pitches[size_t(j)];
            // Leaves one step above for every pitch still to come: with m = 3 the first pitch may
            // go up to step 10 and the second up to 11.
            int limit = 12 - (m - j);
            // Rounds to the nearest semitone, so 702 cents goes to step 7. Step 0 belongs to the
            // root, hence the lower bound of 1.
            int guess = int(std::clamp(std::trunc((v + 50) / 100), 1.0, double(limit)));
            int chosen = guess;
            if (scale->_scaleUsed[guess]) {
                chosen = -1;
                // If the step is taken, the next free one above is used: of 200 and 210 cents the
                // first gets step 2 and the second step 3.
                for (int k = guess + 1; k <= limit && chosen < 0; ++k)
                    if (!scale->_scaleUsed[k])
                        chosen = k;
                if (chosen < 0) {
                    int k = limit - 1;
                    while (k >= 1 && scale->_scaleUsed[k])
                        --k;
                    if (k < 1) {
                        scalaAlert("Assign Error for Scala File %s!", fileName);
                        return nullptr;
                    }
                    scale->_setScaleUsedNotesAtIndex(true, k);
                    for (int s = k; s < limit; ++s)
                        setCent(s, scale->_scaleCents[s + 1]);
                    chosen = limit;
                }
            }
            scale->_setScaleUsedNotesAtIndex(true, chosen);
            setCent(chosen, v);
        }
    }
    scale->setScaleBaseNote(scale->_scaleBaseNote);
    // Copied without rotation, since the key base of this new scale is still 0.
    for (int i = 0; i < 12; ++i)
        scale->_setKeyUsedNotesAtIndex(scale->_scaleUsed[i] != 0, i);
    holder.detach()->autorelease();
    return scale;
}
