// QVDetectSoundfileParameters: the choices that steer the analysis of one
// sound file: the pitch range, how notes are separated, how sensitive pitch
// detection is, whether the sound is pitched, percussive or polyphonic, how
// the tempo is found and how much room each note's time curve gets. Five
// presets cover the sound kinds; the user keeps named sets in the preferences.
//
// Flags with three states hold 0 (no), 1 (yes) or 2 (undefined: the detection
// decides from the sound); numeric values hold -1 when undefined. Both
// archive forms keep the third state.
//
//     QVDetectSoundfileParameters* p = QVDetectSoundfileParameters::createWithCustomParametersForFilePath(path);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTFilePath;
class TZToneScale;

class QVDetectSoundfileParameters : public KTModelObject {
    KT_DECLARE_CLASS(QVDetectSoundfileParameters)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 4;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    //==============================================================================
    // Presets: each sets every field but the time track and the tone scale,
    // which it releases.

    QVDetectSoundfileParameters* initWithUndefinedValues();
    QVDetectSoundfileParameters* initWithDefaultValuesForPitchedSounds();
    QVDetectSoundfileParameters* initWithDefaultValues() { return initWithDefaultValuesForPitchedSounds(); }
    QVDetectSoundfileParameters* initialize() { return initWithDefaultValuesForPitchedSounds(); }
    QVDetectSoundfileParameters* initWithDefaultValuesForPercussiveSounds();
    QVDetectSoundfileParameters* initWithDefaultValuesForPolyphonicSounds();
    QVDetectSoundfileParameters* initWithDefaultValuesForUnpitchedSounds();
    void setDefaultValuesIfUndefined() {}
    void takeValuesFrom(QVDetectSoundfileParameters* other);
    QVDetectSoundfileParameters* initFrom(QVDetectSoundfileParameters* other)
    {
        takeValuesFrom(other);
        return this;
    }

    // A new autoreleased set for analysing the file: the set selected in the
    // preferences (else the automatic preset), with the file-name tempo rule
    // applied when its tempo comes from the name.
    static QVDetectSoundfileParameters* createWithCustomParametersForFilePath(KTFilePath* path);
    // The set in the preference "QVDetectSoundFileParameterSets" whose title
    // is stored under "QVSelectedDetectSoundFileParameterSetTitle"; nil when
    // either is missing or no title matches.
    static QVDetectSoundfileParameters* getSelectedParameterSetInPreferences();
    void takeTempoFromNameString(KTString* name);
    // The first run of decimal digits at or after a character index; 0 without.
    static int getIntValueFromString(KTString* text, int start);
    void setOldIsPitchedSound(bool pitched);
    void logParameters();

    //==============================================================================
    // Values, stored plainly: no undo, no change report.

    float getLowPitchLimit() const { return _lowPitchLimit; }
    void setLowPitchLimit(float hz) { _lowPitchLimit = hz; }
    float getHighPitchLimit() const { return _highPitchLimit; }
    void setHighPitchLimit(float hz) { _highPitchLimit = hz; }
    int getLowPitchLimitNoteNumber() const;
    int getHighPitchLimitNoteNumber() const;
    void setLowPitchLimitNoteNumber(int note);
    void setHighPitchLimitNoteNumber(int note);
    int notesHaveTonalMeaning() const { return _notesHaveTonalMeaning; }
    void setNotesHaveTonalMeaning(int state) { _notesHaveTonalMeaning = int8_t(state); }
    int wantsEventBasedPlayAlgorithm() const { return _wantsEventBasedPlayAlgorithm; }
    void setWantsEventBasedPlayAlgorithm(int state) { _wantsEventBasedPlayAlgorithm = int8_t(state); }
    int shouldAdaptPitchTransition() const { return _shouldAdaptPitchTransition; }
    void setShouldAdaptPitchTransition(int state) { _shouldAdaptPitchTransition = int8_t(state); }
    float getSeparationPeakLimit() const { return _separationPeakLimit; }
    void setSeparationPeakLimit(float limit) { _separationPeakLimit = limit; }
    float getSilenceNoteLimit() const { return _silenceNoteLimit; }
    void setSilenceNoteLimit(float limit) { _silenceNoteLimit = limit; }
    float getPitchDetectionSensitivity() const { return _pitchDetectionSensitivity; }
    void setPitchDetectionSensitivity(float sensitivity) { _pitchDetectionSensitivity = sensitivity; }
    double getUserDefinedTempo() const { return _userDefinedTempo; }
    void setUserDefinedTempo(double tempo) { _userDefinedTempo = tempo; }
    float getMaxSlopeForPitchTransition() const { return _maxSlopeForPitchTransition; }
    void setMaxSlopeForPitchTransition(float slope) { _maxSlopeForPitchTransition = slope; }
    int getNoteSeparationMode() const { return _noteSeparationMode; }
    void setNoteSeparationMode(int mode) { _noteSeparationMode = mode; }
    int getTempoDefinitionMode() const { return _tempoDefinitionMode; }
    void setTempoDefinitionMode(int mode) { _tempoDefinitionMode = mode; }
    int getTempoFromNameDigitOffset() const { return _tempoFromNameDigitOffset; }
    void setTempoFromNameDigitOffset(int offset) { _tempoFromNameDigitOffset = offset; }
    bool hasGivenBarOriginOffsetToSoundfile() const { return _hasGivenBarOriginOffsetToSoundfile; }
    void setHasGivenBarOriginOffsetToSoundfile(bool given) { _hasGivenBarOriginOffsetToSoundfile = given; }
    double getBarOriginOffsetToSoundfile() const { return _barOriginOffsetToSoundfile; }
    void setBarOriginOffsetToSoundfile(double seconds) { _barOriginOffsetToSoundfile = seconds; }
    int shouldSetMargins() const { return _shouldSetMargins; }
    void setShouldSetMargins(int state) { _shouldSetMargins = int8_t(state); }
    bool shouldSetTempoZeroToSoundZero() const { return _shouldSetTempoZeroToSoundZero; }
    void setShouldSetTempoZeroToSoundZero(bool set) { _shouldSetTempoZeroToSoundZero = set; }
    bool needsChecking() const { return _needsChecking; }
    void setNeedsChecking(bool needs) { _needsChecking = needs; }
    float getForwardHandleRatio() const { return _forwardHandleRatio; }
    void setForwardHandleRatio(float ratio) { _forwardHandleRatio = ratio; }
    float getBackwardHandleRatio() const { return _backwardHandleRatio; }
    void setBackwardHandleRatio(float ratio) { _backwardHandleRatio = ratio; }
    float getForwardHandleLimit() const { return _forwardHandleLimit; }
    void setForwardHandleLimit(float limit) { _forwardHandleLimit = limit; }
    float getBackwardHandleLimit() const { return _backwardHandleLimit; }
    void setBackwardHandleLimit(float limit) { _backwardHandleLimit = limit; }
    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title) { KTAssign(_title, title); }
    // The time map given to the detection (a QVTimeTrack), retained.
    KTModelObject* getTimeTrack() const { return _timeTrack; }
    void setTimeTrack(KTModelObject* timeTrack) { KTAssign(_timeTrack, timeTrack); }
    TZToneScale* getToneScale() const { return _toneScale; }
    void setToneScale(TZToneScale* scale);

    // The members the key-value form codes; public for the class's set-up.
    float _lowPitchLimit = 0;
    float _highPitchLimit = 0;
    int8_t _notesHaveTonalMeaning = 1;
    int8_t _wantsEventBasedPlayAlgorithm = 0;
    int8_t _shouldAdaptPitchTransition = 1;
    float _separationPeakLimit = 1.0f;
    float _silenceNoteLimit = 0.02f;
    float _pitchDetectionSensitivity = 0.4f;
    double _userDefinedTempo = 120.0;
    float _maxSlopeForPitchTransition = 1.0f;
    int32_t _noteSeparationMode = 0;
    int32_t _tempoDefinitionMode = 0;
    int32_t _tempoFromNameDigitOffset = 1;
    bool _hasGivenBarOriginOffsetToSoundfile = false;
    double _barOriginOffsetToSoundfile = 0;
    int8_t _shouldSetMargins = 1;
    bool _shouldSetTempoZeroToSoundZero = false;
    bool _needsChecking = true;
    float _forwardHandleRatio = 0.3f;
    float _backwardHandleRatio = 0.2f;
    float _forwardHandleLimit = 0.2f;
    float _backwardHandleLimit = 0.1f;
    KTString* _title = nullptr;

private:
    void setCommonPresetValues();
    KTModelObject* _timeTrack = nullptr;
    TZToneScale* _toneScale = nullptr;
};

KTObject* _KTNew_QVDetectSoundfileParameters();
