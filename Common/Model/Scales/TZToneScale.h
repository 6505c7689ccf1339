// TZToneScale: a tuning and a key. The octave is divided into n steps (12 in
// every scale the system makes itself); each step has a cent value, the key
// marks the steps that belong to it, and a tuning offset shifts the whole
// scale. The melody model names notes, snaps pitches to scale notes, numbers
// notes for MIDI and maps one key onto another through it.
//
// Two layers of tables: the scale tables are relative (cents of step i above
// the tuning's root, steps of the mode counted from the key's root); the key
// tables are absolute, by pitch class from C, derived from the scale tables
// and the two base notes, and are what note queries read. Note k is octave
// k / n, step k % n; with 12 steps note k is MIDI note k.
//
//     TZToneScale* scale = TZToneScale::defaultScale();
//     int note = scale->closestUsedNoteForCent(6040);    // 60
//     scale->getAbsoluteNoteNameForNote(60);              // "C 3"
//
// Every change is undoable and reported upwards as toneScaleDidChangeKind;
// tuning, key and name changes are also posted as notifications.
//
// Threads: main thread only; the class-wide flags are plain values.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTData;
class KTFilePath;
class KTFileType;
class KTStorage;

// Cents above 8.1757989 Hz and back.
float tsCentForFreq(float hz);
float tsFreqForCent(float cents);

class TZToneScale : public KTModelObject {
    KT_DECLARE_CLASS(TZToneScale)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 3;

    ~TZToneScale() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // A new autoreleased scale with the same steps, keys, tuning and name.
    KTObject* copy() override;
    bool hasSuperobject() override { return _superobject != nullptr; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override { return _superobject; }
    KTList* getSubobjects() override { return nullptr; }

    static KTModelObjectChangeKind* toneScaleDidChangeKind();

    //==============================================================================
    // Class-wide values

    static void setSendChangeNotifications(bool send);
    static bool getSendChangeNotifications();
    static int getMidiOctaveToNamedOctaveDifference();
    static void setMidiOctaveToNamedOctaveDifference(int difference);
    // The shared 12-step scale, made on first use and never released.
    static TZToneScale* defaultScale();
    // The 19 note names ("ToneTitles" of the user's locale; English names
    // when no locale has them). Index by pitch class as the note names do.
    static KTList* getToneTitles();
    static KTFileType* getFileType();
    static KTList* getReadableFileTypes();

    //==============================================================================
    // Creation and copying

    TZToneScale* initForNoteCount(int n);
    void resetScale();
    // An autoreleased 12-step scale; usedSteps of 12 characters marks the used
    // steps ('0' not used).
    static TZToneScale* createWithNameAndScaleSteps(KTString* name, KTString* usedSteps);
    // Reads a tone-scale document (autoreleased); nil when the file is not a
    // readable archive of one scale.
    static TZToneScale* createScaleFromDocumentFilePath(KTFilePath* path);
    // Reads a Scala scale file into a 12-step scale (autoreleased); nil after
    // an alert when the file cannot be used.
    static TZToneScale* createScaleFromScalaFilePath(KTFilePath* path);
    // The same from the file's text; name is the scale's name and fileName the
    // name the alerts show.
    static TZToneScale* createScaleFromScalaText(KTString* text, KTString* name, KTString* fileName);
    void setScaleTo(TZToneScale* other);
    // Validates the decoded tables and takes their byte pointers.
    void performAdditionalInitsIfNeeded();

    //==============================================================================
    // Accessors

    int notesPerOctave() const { return _notesPerOctave; }
    int scaleBaseNote() const { return _scaleBaseNote; }
    int keyBaseNote() const { return _keyBaseNote; }
    float tuningOffset() const { return _tuningOffset; }
    bool shouldChangeKeyNotes() const { return _shouldChangeKeyNotes; }
    int definitionState() const { return _definitionState; }
    KTString* scaleName() const { return _scaleName; }
    float scaleCentForNote(int k) const { return _scaleCents[step(k)]; }
    float keyCentForNote(int k) const { return _keyCents[step(k)]; }
    bool isScaleUsedNote(int k) const { return _scaleUsed[step(k)] != 0; }
    bool isKeyUsedNote(int k) const { return _keyUsed[step(k)] != 0; }
    int getScaleUsedNoteCount() const;
    int getKeyUsedNotesCount() const;

    //==============================================================================
    // Undo primitives

    void _setScaleNoteCentAtIndex(float cents, int indx);
    void _setKeyNoteCentAtIndex(float cents, int indx);
    void _setScaleUsedNotesAtIndex(bool used, int indx);
    void _setKeyUsedNotesAtIndex(bool used, int indx);
    void _setScaleBaseNote(int note);
    // Also clears the key-signature cache, even for an unchanged value.
    void _setKeyBaseNote(int note);
    void _setTuningOffset(float cents);
    void _setScaleName(KTString* name);
    void _setShouldChangeKeyNotes(bool change);
    void _setDefinitionState(int state);
    void _setSuperobject(KTModelObject* superobject);

    //==============================================================================
    // Public setters

    void setScaleName(KTString* name);
    void setTuningOffset(float cents) { _setTuningOffset(cents); }
    void setChangeKeyNotes(bool change) { _setShouldChangeKeyNotes(change); }
    void setDefinitionState(int state) { _setDefinitionState(state); }
    void setSuperobject(KTModelObject* superobject) { _setSuperobject(superobject); }
    void setScaleBaseNote(int note);
    void setScaleNote_toCent(int k, float cents);
    void setKeyBaseNote(int note);
    void setScaleNote_used(int k, bool used, bool alsoKey);
    void setKeyNote_used(int k, bool used);
    void setKeyBaseNoteKeepingCurrentKeyUsedNotes(int k);
    void setTuningOffsetFromNote_freq(int k, float hz);
    void resetScaleUsedNotes();
    void toggleMinorMajor();
    void setToParallelMajor();
    void setToParallelMinor();

    //==============================================================================
    // Queries

    float centForNote(int k) const;
    float freqForNote(int k) const;
    int closestNoteForCent(float cents) const;
    int closestNoteForFreq(float hz) const { return closestNoteForCent(tsCentForFreq(hz)); }
    int closestUsedNoteForCent(float cents) const;
    int upperUsedNoteForCent(float cents) const;
    int lowerUsedNoteForCent(float cents) const;
    int nextUsedNote(int direction, int k) const;
    int nextUsedNoteAboveNote(int k) const;
    int nextUsedNoteBelowNote(int k) const;
    bool isThirdMinor() const;
    bool isThirdMajor() const;
    bool canToggleToMinor() const;
    bool canToggleToMajor() const;
    bool hasSameScaleNoteSteps(TZToneScale* other) const;
    bool hasSameKeyNoteSteps(TZToneScale* other) const;
    bool isEqual(TZToneScale* other) const;
    bool isEqualBaseScale(TZToneScale* other) const;
    // Fifths from C to the key (to its relative major for a minor key):
    // positive counts sharps, negative flats.
    int getKeySignature();
    KTString* getRelativeNoteNameForNote(int k);
    KTString* getRelativeNoteNameForNote(int k, bool sharp);
    KTString* getAbsoluteNoteNameForNote(int k);
    int getNoteNumberForNoteName(KTString* name, bool* hasOctave);
    int getOctaveNumberForNote(int k) const;
    static int getFifthCircleIndexForNoteNumber(int note);
    static int getNoteNumberForFifthCircleIndex(int index);
    int getFifthCircleGravityIndex() const;
    // Per pitch class the semitones (-6 .. 6) a note moves to fit the target
    // key; an autoreleased storage of n ints, or nil.
    KTStorage* getNoteMappingToScale(TZToneScale* target, int unused, int mode) const;

private:
    int step(int k) const { int s = k % _notesPerOctave; return s < 0 ? s + _notesPerOctave : s; }
    void takeTablePointers();
    bool tablesMatchStepCount() const;
    void releaseTables();
    void rotateKeyUsedNotesFromScale();
    void recomputeKeyCents();
    void post(KTString* notificationName);
    bool isMinorPattern() const;
    bool isMajorPattern() const;
    // The used key step nearest to pitch class from in direction d (+1 or -1),
    // as the note mapping searches it.
    int nearestTargetStep(const TZToneScale* target, int from, int direction) const;

    KTData* _scaleNoteCent = nullptr;
    KTData* _keyNoteCent = nullptr;
    KTData* _scaleUsedNotes = nullptr;
    KTData* _keyUsedNotes = nullptr;
    KTString* _scaleName = nullptr;
    int32_t _notesPerOctave = 0;
    int32_t _scaleBaseNote = 0;
    int32_t _keyBaseNote = 0;
    float _tuningOffset = 0;
    bool _oldMinorFlag = false;
    bool _shouldChangeKeyNotes = true;
    int32_t _definitionState = 0;
    KTModelObject* _superobject = nullptr;
    float* _scaleCents = nullptr;
    float* _keyCents = nullptr;
    unsigned char* _scaleUsed = nullptr;
    unsigned char* _keyUsed = nullptr;
    int32_t _cachedKeySignature = 0;
    bool _keySignatureValid = false;
};

// Switches the change notifications off for a scope and restores the
// previous value.
class TZToneScaleNotificationSilence {
public:
    TZToneScaleNotificationSilence() : _previous(TZToneScale::getSendChangeNotifications()) { TZToneScale::setSendChangeNotifications(false); }
    ~TZToneScaleNotificationSilence() { TZToneScale::setSendChangeNotifications(_previous); }
    TZToneScaleNotificationSilence(const TZToneScaleNotificationSilence&) = delete;
    TZToneScaleNotificationSilence& operator=(const TZToneScaleNotificationSilence&) = delete;

private:
    bool _previous;
};

KTObject* _KTNew_TZToneScale();
