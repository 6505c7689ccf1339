// QVMelodyNote: one note of a melody. A span of a recorded source with the
// time curve that places it on the melody's time line, its pitch in cents
// (the detected centre plus the user's offset and the snap correction), its
// amplitude and formant factors, the transitions into the next note, its
// type, flags, scale assignment and score position.
//
//     QVMelodyNote* note = KTNewObject<QVMelodyNote>();
//     note->initWithValues(1.0, 1.02, 1.5, 6000);   // half a second of middle C
//     note->pitchCenter();                           // 6000
//
// Every value the user edits goes through an underscore primitive that
// registers its inverse with the root's undo manager, stores, and reports
// noteDidChangeKind to the containing melody; the melody turns the reports
// into table invalidations. Values that the analysis and the resynthesis
// engine keep on the note (start phases, best pitch position, transition
// integral scale) are caches and not undoable.
//
// The owners that the note points up to (wave segment, source wave) belong to
// the classes that cut notes from recordings; a note in none of them answers
// none and uses its own stored span.
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Melody/QVNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTData;
class QVBezierTimeHandle;
class QVMelody;
class QVSourceWave;
class QVTimeTrack;
class TZBezierSegment;

class QVMelodyNote : public QVNote, public QVTimeModifierNote {
    KT_DECLARE_CLASS(QVMelodyNote)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 1;
    enum NoteType : int32_t {
        tonal = 0, silence = 1, noise = 2, grace = 3, unpitchedPercussive = 4,
        pitchedPercussive = 5, speechSyllable = 6, trill = 7, slide = 8,
    };
    // Pitches are kept inside the range the engine can play.
    static constexpr float kMaximumPitch = 13200;
    // Times (seconds, in the recording or the melody) and transitions
    // (seconds) are kept within a day, so that any of them, or a sum of
    // two, times a table or sample rate stays an integer.
    static constexpr double kMaximumTime = 86400;
    // Pitch corrections are kept within the pitch range, align rates within
    // a whole curve either way.
    static constexpr float kMaximumAlignRate = 1;
    // Amplitude factors are kept within the largest an amplitude edit sets
    // (+27.6 dB): a read factor past it is no edit, and would play the note
    // far into clipping.
    static constexpr float kMaximumAmplitude = 24;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // A new autoreleased note with the same values and a copy of the time
    // curve, in no segment or melody.
    KTObject* copy() override;
    int getItemType() override { return 3; }
    bool hasSuperobject() override { return true; }
    KTModelObject* getSuperobject() override;
    bool hasSubobjects() override { return true; }
    KTList* getSubobjects() override;
    // The time curve's changes are the note's changes.
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;

    static KTModelObjectChangeKind* noteDidChangeKind();

    //==============================================================================
    // Construction

    // The source span, the onset and the detected pitch; the time curve
    // starts on the diagonal (the note plays where it was recorded).
    QVMelodyNote* initWithValues(double start, double anchor, double end, float pitch);
    // Every edited value back to its analysed original.
    void resetEditedValues();

    //==============================================================================
    // Owners

    QVMelody* containingMelody() const { return _containingMelody; }
    void _setContainingMelody(QVMelody* melody);
    // The recording the note was cut from; not retained (the wave owns its notes).
    QVSourceWave* getSourceWave() const { return _containingSourceWave; }
    void setContainingSourceWave(QVSourceWave* wave) { _containingSourceWave = wave; }
    KTUndoManager* getUndoManager() override;
    // The wave segment that plays the note (retained), or none.
    QVWaveSegment* containingWaveSegment() override { return _containingWaveSegment; }
    void _setContainingWaveSegment(QVWaveSegment* segment);
    void addToWaveSegment(QVWaveSegment* segment);
    // Flag 1 also takes the note's time segment out of the segment's time curve.
    void removeFromWaveSegment(int flag);
    QVBezierTimeHandle* getBezierHandle() const { return _timeHandle; }
    TZBezierSegment* getBezierSegment() const;
    TZBezierSegment* getBezierSegment() override { return static_cast<const QVMelodyNote*>(this)->getBezierSegment(); }
    void removeFromMelody();
    void insertInMelodyAfterNote(QVMelody* melody, QVMelodyNote* previous);

    //==============================================================================
    // Source times (seconds of the recording)

    double startInSourceWave() override { return _start; }
    double endInSourceWave() override { return _end; }
    double timeAnchorInSourceWave() override { return _anchor; }
    double anchorDistDurationInSourceWave();
    double bezierHandleSourceWaveEnd();
    double bestPitchPosition() const { return _bestPitchPosition; }
    void setBestPitchPosition(double t) { _bestPitchPosition = t; }
    double maximumEnergyTime() const { return _maximumEnergyTime; }
    // With snap the start first moves to the source wave's nearest zero crossing.
    void setInitialStartInSourceWave(double seconds, bool snap);
    void setEndInSourceWave(double seconds, bool moveCurveEnd);
    void setTimeAnchorInSourceWave(double seconds);
    void offsetPositionForChangedSourceWaveBy(double seconds, bool alsoMelodyTime);
    // Moves the start to the source wave's nearest zero crossing (nothing
    // without a source wave).
    void correctStartInSourceWaveToZeroCrossing();
    // The analysis of the note over its source wave's tables (nothing
    // without a source wave; a note in a wave segment uses the segment's).
    // Averages: pitch centre, pitch quality, maximum energy and its time.
    void findNoteAverages();
    // The best pitch position and (unless assigned by hand) the scale note.
    void findFinalPitchPosition(TZToneScale* scale);
    // The onset within the first 0.1 s; the time curve starts there.
    void findTimeAnchorInSourceWave();
    // Whether the note glides into the next note of its segment (both tonal,
    // more than 50 cents apart); recompute finds both notes' averages first.
    void decideIfWantsPitchTransition(bool recompute);
    // The averages and then the final pitch position.
    void findNoteProperties();
    // The source wave whose tables the analysis reads: the note's own, else
    // its wave segment's.
    QVSourceWave* analysedSourceWave() const;

    //==============================================================================
    // Melody times

    double timeAnchorInMelody() override;
    double anchorEndInMelody();
    double bezierHandleExternalEnd() { return anchorEndInMelody(); }
    double anchorDistDurationInMelody() override;
    double externalTimeStart() override;
    double externalTimeEnd() override;
    double externalTimeDuration() { return externalTimeEnd() - externalTimeStart(); }
    // The time of the note's score position on the melody's time map; the
    // melody anchor without one.
    double getQuantizedPositionForQuantizeMaster(QVMelody* master);

    //==============================================================================
    // Pitch (cents)

    float originalPitchCenter() const { return _originalPitchCenter; }
    float pitchOffset() const { return _pitchOffset; }
    float pitchCorrection() const { return _pitchCorrection; }
    float pitchDetectCorrection() const { return _pitchDetectCorrection; }
    virtual float pitchCenter() { return _originalPitchCenter + _pitchOffset + _pitchCorrection; }
    // The factor the note sounds at against its recording.
    double pitchRatio() const;
    float displayPitchCenter() override;
    float displayPitchCenterWithPitchDetectCorrection() { return pitchCenter() + _pitchDetectCorrection; }
    float assignedPitchCenter(int snapMode, TZToneScale* scale) override;
    float pitchTransition() const { return _pitchTransition; }
    float noteCurveAlignRate() const { return _noteCurveAlignRate; }
    float noteCurveWideAlignRate() const { return _noteCurveWideAlignRate; }
    float transitionIntegralScale() const { return _transitionIntegralScale; }
    void setTransitionIntegralScale(float scale) { _transitionIntegralScale = scale; }
    float pitchQuality() const { return _pitchQuality; }
    double getProposedPitchDetectStartPosition() const { return _bestPitchPosition; }
    void resetPitchDetectCorrection() { _setPitchDetectCorrection(0); }
    float formantOffsetInCent() const;

    //==============================================================================
    // Level, formant, transitions

    float amplitude() const { return _amplitude; }
    float ampTransition() const { return _ampTransition; }
    float formant() const { return _formant; }
    float formantTransition() const { return _formantTransition; }
    float maximumEnergy() const { return _maximumEnergy; }
    void setMaximumEnergy(float energy, double time);
    float getMaximumDisplayAmplitude() override { return _maximumEnergy * _amplitude; }
    bool wantsPitchTransition() const { return _wantsPitchTransition; }
    bool wantsFormantTransition();
    bool wantsAmpTransition();
    // Without a wave segment there is no play algorithm to ask: false.
    // Its segment's play algorithm decides; a note that no segment plays has
    // only its own formant value, which nothing stops from changing.
    bool playAlgorithmCanChangeFormants();
    // The edited attack: 0 as recorded, 1 at a vertical start.
    double getManualEditedSpeedAngleRatio() const;

    //==============================================================================
    // Type and flags

    int getNoteType() const { return _noteType; }
    void setNoteType(int type);
    bool isSilence() override { return _noteType == silence; }
    void setSilence(bool flag) { setNoteType(flag ? silence : tonal); }
    bool isSilenceOrNoise() override { return _noteType == silence || _noteType == noise; }
    bool isMuted() override { return _muted; }
    bool isFirstNoteInSegment() override { return previousNoteInSegment() == nullptr; }
    bool isLastNoteInSegment() override { return nextNoteInSegment() == nullptr; }
    bool isLastNoteInMelody() { return nextNoteInMelody() == nullptr; }
    bool isIncisionAtStart() const { return _incisionAtStart; }
    bool isIncisionAtEnd() const { return _incisionAtEnd; }
    bool hasTonalMeaning();

    //==============================================================================
    // Scale assignment

    // The note number of the scale note the note belongs to. Type 0 uses the
    // detected pitch plus the offset, -1 and any other the edited pitch.
    int assignedScaleNote(int type, TZToneScale* scale);
    int assignedScaleNote() const { return _assignedScaleNote; }
    void setAssignedScaleNote(int note, bool manually, TZToneScale* scale);
    bool noteAssignedManually() const { return _assignedManually; }
    float noteAssignQuality(TZToneScale* scale);
    void updateNoteAssign(TZToneScale* from, TZToneScale* to, bool keepsManual, float snapCents);
    bool isScaleNote(TZToneScale* scale);
    // The given scale, else the melody's, else the default scale.
    TZToneScale* scaleOrDefault(TZToneScale* scale);

    //==============================================================================
    // Score positions (quanta) and quantisation

    void setScoreNotePositionQuanta(int quanta, QVTimeTrack* timeTrack, bool original, bool flag);
    int getScoreNotePositionQuanta(bool original) const { return original ? _origScoreQuanta : _scoreQuanta; }
    int getCurrentScoreNotePositionQuanta() const { return _scoreQuanta; }
    int getOrigScoreNotePositionQuanta() const { return _origScoreQuanta; }
    void setOrigScoreNotePositionQuanta(int quanta, QVTimeTrack* timeTrack, bool flag) { setScoreNotePositionQuanta(quanta, timeTrack, true, flag); }
    int getOrigPositionQuantaSize() const { return _origPositionQuantaSize; }
    double getTimeAnchor(bool original) { return original ? _origTimeAnchor : timeAnchorInMelody(); }
    double getNoteStart(bool original) { return original ? _origStart : externalTimeStart(); }
    double getNoteEnd(bool original) { return original ? _origEnd : externalTimeEnd(); }
    double getAnchorDistDuration(bool original);
    double getAnchorDistDurationIncludingSilence(bool original);
    int getIndex(bool original);
    int getCurrentDisplayScoreNotePositionQuanta(bool groups);
    int getCurrentDisplayScoreDurationQuanta(bool groups);
    QVMelodyNote* nextNoteInScore(bool groups);
    QVMelodyNote* previousNoteInScore(bool groups);
    float quantizeRatio() const { return _quantizeRatio; }
    double unquantizedMelodyAnchor() const { return _unquantizedMelodyAnchor; }
    // Places the note between its unquantised anchor (0) and its score
    // position (1).
    void setQuantizeRatio(float ratio, QVMelody* master);
    // Takes the ratio (clamped to 0..1; a note leaving 0 keeps its place as
    // its unquantised anchor) and answers where the note's anchor belongs for
    // it, without moving the note.
    double takeQuantizeRatio(float ratio, QVMelody* master);
    // The current place becomes the unquantised anchor, at ratio 0.
    void freezeQuantizedPosition();

    //==============================================================================
    // Neighbours and note groups

    QVMelodyNote* previousNoteInSegment() override;
    QVMelodyNote* nextNoteInSegment() override;
    QVMelodyNote* previousNonSilentNoteInSegment();
    QVMelodyNote* nextNonSilentNoteInSegment();
    QVMelodyNote* previousNoteInMelody() override;
    virtual QVMelodyNote* nextNoteInMelody();
    QVMelodyNote* previousNonSilentNoteInMelody();
    QVMelodyNote* nextNonSilentNoteInMelody();
    QVMelodyNote* getPreviousNote(bool original) { return previousNoteInMelody(); }
    QVMelodyNote* getNextNote(bool original) { return nextNoteInMelody(); }
    QVMelodyNote* getPreviousNonSilentNote(bool original) { return previousNonSilentNoteInMelody(); }
    QVMelodyNote* getNextNonSilentNote(bool original) { return nextNonSilentNoteInMelody(); }
    bool isGroupedWithNextNote() const { return _groupedWithNext; }
    bool isGroupMainNote() const { return _groupMainNote; }
    bool isNoteGroupMember();
    // A new autoreleased list of the group's notes in melody order, or none.
    KTList* getContainingNoteGroup();
    QVMelodyNote* getNoteGroupMainNote();
    void setIsGroupedWithNextNote(bool flag) { _setGroupedWithNext(flag); }

    //==============================================================================
    // Time curve edits (melody time)

    bool moveNoteBy(double seconds);
    bool moveNoteEndBy(double seconds);
    bool moveNoteTo(double seconds);
    bool moveNoteEndTo(double seconds);
    // Start and end together, so a note on its own keeps its length; false,
    // and the note where it was, when its curve does not allow the move.
    bool shiftInMelodyBy(double seconds);
    bool moveNoteByScoreQuanta(int quanta);
    bool moveNoteToScoreQuanta(int quanta, double endScale);
    void disableCurveCheck();
    bool reenableCurveCheckAndCalcCoefficients();
    void setBezierHandleLimits(float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit);

    //==============================================================================
    // Values kept for the analysis and the resynthesis engine (not undoable)

    KTData* getNoteStartPhasesData() const { return _noteStartPhasesData; }
    // How clearly the note's pitch was detected (0 to 1), set by note making.
    void setPitchQuality(float quality) { _pitchQuality = quality; }
    void setNoteStartPhasesData(KTData* data);

    //==============================================================================
    // Undoable value setters, used by the melody's edits

    void setPitchOffset(float cents) { _setPitchOffset(cents); }
    void setPitchCorrection(float cents) { _setPitchCorrection(cents); }
    void setPitchDetectCorrection(float cents) { _setPitchDetectCorrection(cents); }
    void setOriginalPitchCenter(float cents) { _setOriginalPitchCenter(cents); }
    void setPitchTransition(float value) { _setPitchTransition(value); }
    void setNoteCurveAlignRate(float rate) { _setNoteCurveAlignRate(rate); }
    void setNoteCurveWideAlignRate(float rate) { _setNoteCurveWideAlignRate(rate); }
    void setAmplitude(float factor) { _setAmplitude(factor); }
    void setAmpTransition(float seconds) { _setAmpTransition(seconds); }
    void setFormant(float ratio) { _setFormant(ratio); }
    void setFormantTransition(float seconds) { _setFormantTransition(seconds); }
    void setMuted(bool muted) { _setMuted(muted); }
    void setWantsPitchTransition(bool flag) { _setWantsPitchTransition(flag); }
    void setGroupMainNote(bool flag) { _setGroupMainNote(flag); }
    // The sounding pitch: offset and correction that give it.
    void setPitchCenterKeepingCorrection(float cents);

    //==============================================================================
    // Undo primitives

    void _setPitchOffset(float cents);
    void _setPitchCorrection(float cents);
    void _setPitchDetectCorrection(float cents);
    void _setOriginalPitchCenter(float cents);
    void _setPitchTransition(float value);
    void _setNoteCurveAlignRate(float rate);
    void _setNoteCurveWideAlignRate(float rate);
    void _setAmplitude(float factor);
    void _setAmpTransition(float seconds);
    void _setFormant(float ratio);
    void _setFormantTransition(float seconds);
    void _setMuted(bool muted);
    void _setNoteType(int type);
    void _setWantsPitchTransition(bool flag);
    void _setGroupedWithNext(bool flag);
    void _setGroupMainNote(bool flag);
    void _setIncisionAtStart(bool flag);
    void _setIncisionAtEnd(bool flag);
    void _setAssignedScaleNote(int note);
    void _setAssignedManually(bool flag);
    void _setScoreQuanta(int quanta);
    void _setOrigScoreQuanta(int quanta);
    void _setQuantizeRatio(float ratio);
    void _setUnquantizedMelodyAnchor(double seconds);
    void _setStartInSourceWave(double seconds);
    void _setEndInSourceWave(double seconds);
    void _setTimeAnchorInSourceWave(double seconds);

private:
    void changed();
    QVMelodyNote* neighbourInMelody(int step, bool skipSilence);
    QVTimeTrack* timeTrack();
    void decodeChecked(KTCoder* coder);

    QVMelody* _containingMelody = nullptr;
    QVWaveSegment* _containingWaveSegment = nullptr;
    QVSourceWave* _containingSourceWave = nullptr;
    QVBezierTimeHandle* _timeHandle = nullptr;
    KTData* _noteStartPhasesData = nullptr;

    double _start = 0;
    double _end = 0;
    double _anchor = 0;
    double _bestPitchPosition = 0;
    double _maximumEnergyTime = 0;
    double _unquantizedMelodyAnchor = 0;
    double _origTimeAnchor = 0;
    double _origStart = 0;
    double _origEnd = 0;

    float _originalPitchCenter = 0;
    float _pitchOffset = 0;
    float _pitchCorrection = 0;
    float _pitchDetectCorrection = 0;
    // 1 plays the recorded pitch through the transition to the next note as
    // it was recorded; towards 0 the recorded course there gives way to the
    // notes' centres (at 0 a slide between two notes is held flat).
    float _pitchTransition = 1;
    float _noteCurveAlignRate = 1;
    float _noteCurveWideAlignRate = 1;
    float _transitionIntegralScale = 1;
    float _pitchQuality = 0;
    float _amplitude = 1;
    float _ampTransition = 0;
    float _formant = 1;
    float _formantTransition = 0;
    float _maximumEnergy = 0;
    float _quantizeRatio = 0;
    // The analysed values that resetEditedValues and the reset queries use.
    float _analysedPitchTransition = 1;
    float _analysedAlignRate = 1;
    float _analysedWideAlignRate = 1;
    float _analysedAmpTransition = 0;
    float _analysedFormantTransition = 0;

    int32_t _noteType = tonal;
    int32_t _assignedScaleNote = 0;
    int32_t _scoreQuanta = 0;
    int32_t _origScoreQuanta = 0;
    int32_t _origPositionQuantaSize = 0;
    bool _muted = false;
    bool _wantsPitchTransition = false;
    bool _groupedWithNext = false;
    bool _groupMainNote = false;
    bool _incisionAtStart = false;
    bool _incisionAtEnd = false;
    bool _assignedManually = false;

    friend class QVMelody;
};

KTObject* _KTNew_QVMelodyNote();
