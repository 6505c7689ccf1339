// QVMelody: the analysed phrase of one track, an ordered list of notes with
// the track's pitch and formant offsets and MIDI-send settings, and the entry
// point of every note edit (pitch, formant, amplitude, mute, timing,
// quantisation, groups, split and combine, cut, copy and paste).
//
//     QVMelody* melody = KTNewObject<QVMelody>();
//     melody->initEmptyWithName(KTSTR("Vocal"));
//     melody->_insertNoteAtIndex(note, 0);
//     melody->addPitchOffsetToNotes(notes, 100, 0, false, nullptr, 0);   // a semitone up
//
// Undo: a public edit checks and converts its arguments and then calls the
// underscore primitives of the melody and its notes; each primitive registers
// its inverse by name with the undo manager of the tree's root (the
// arrangement, through the track) and reports a change kind. One user gesture
// is one undo step: the caller names and closes the step; dragged values
// (pitch and formant ratio) register-and-freeze, so a drag is one step.
// Without a root undo manager the edits apply unrecorded.
//
// After an edit the melody invalidates the play tables of the notes it
// changed with the edit's table kind (invalidateAndUpdateParameterTables) and
// joins the list of melodies that the application validates after the event.
//
// What the melody reaches through its owners (the arrangement's time map and
// tone scale, the wave segments that play its notes, the track's MIDI sender)
// is asked through virtual hooks that answer none while those owners are
// absent; a melody without wave segments then has no play tables, sends no
// MIDI and keeps its notes' own spans.
//
// Threads: main thread only, except the four values the audio thread reads
// through the pointers below (atomic floats the main thread stores) and the
// played MIDI packets, which the MIDI sender reads on the audio thread and
// the melody swaps only outside a processing cycle.
#pragma once

#include <vector>

#include "Common/Model/Melody/TZDisplayedItem.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <atomic>

class KTAudioTimeStamp;
class KTDictionary;
class KTFilePath;
class KTStorage;
class KTString;
class QVDetectSoundfileParameters;
class QVMelodyMidiSender;
class QVMelodyNote;
class QVPlayAlgorithmParams;
class QVSourceWave;
class KTFilePath;
class QVTimeTrack;
class QVWaveSegment;
class TZToneScale;

class QVMelody : public TZDisplayedItem {
    KT_DECLARE_CLASS(QVMelody)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 1;

    // Play-table kinds: what an edit changed, for the wave segments' tables.
    enum TableKind : int {
        globalChangeKind = 0, pitchRedetectedKind = 1, noteStructureKind = 2, noteStartMovedKind = 3,
        rhythmSeparationKind = 4, pitchEditKind = 5, amplitudeKind = 6, muteKind = 7, formantKind = 8,
        pitchTransitionKind = 9, pitchAlignKind = 10, originalPitchCenterKind = 11, timeEditKind = 12,
        notesMovedOrCutKind = 13,
    };
    // Bits of invalidateAndUpdateParameterTables' flags.
    static constexpr int kUpdateTables = 1;
    static constexpr int kUpdateDisplay = 2;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    int getItemType() override { return 1; }
    bool hasSuperobject() override { return true; }
    KTModelObject* getSuperobject() override { return _track; }
    bool hasSubobjects() override { return true; }
    KTList* getSubobjects() override { return _notes; }
    // A note's change makes the melody invalid until it is validated.
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;

    static KTModelObjectChangeKind* melodyDidChangeKind();
    static KTModelObjectChangeKind* melodyNotesDidChangeKind();
    static KTModelObjectChangeKind* melodyMidiOutDidChangeKind();
    static KTString* notesWereAddedNotificationName();
    static KTString* timeRangeDidChangeNotificationName();
    static KTString* nameDidChangeNotificationName();

    //==============================================================================
    // Construction

    QVMelody* initEmptyWithName(KTString* name);
    // The analysed phrase of a sound file: one wave segment of its source
    // wave (the pool's, read from the melody-definition file beside it or
    // analysed now) with its detected notes; the melody is named after the
    // file. The identifier names the bank that holds the file (nil: found
    // from the path). Raises "QVSoundFileCannotBeOpenedException" when the
    // file yields no wave; a wave without detected notes gives a melody
    // without notes (hasDetectedNotes false). The time track is the one of
    // the arrangement the melody is meant for; the melody reads its time
    // track through its track once it joins one.
    QVMelody* initFromSoundAtPathWithTimeTrack(KTString* identifier, KTFilePath* path, QVTimeTrack* timeTrack);
    // Gives up every note (before the arrangement goes away); not undoable.
    void disposeNotes();

    //==============================================================================
    // Links: the hooks that the arrangement, the track and the wave segments
    // answer; none while they are absent.

    KTModelObject* getTrack() const { return _track; }
    void _setTrack(KTModelObject* track) { _track = track; }
    void trackDidChange() {}
    // The owners through the track (a QVTrack of a QVArrangement).
    virtual KTModelObject* getArrangement();
    virtual QVTimeTrack* getTimeTrack();
    virtual TZToneScale* getToneScale();
    // The track's place in the arrangement, from 0; -1 without one.
    virtual int getTrackIndex();
    // The sender that plays the prepared packets live; none without a track
    // that sends MIDI.
    virtual QVMelodyMidiSender* getMidiSender();
    // The given scale, else the melody's, else the default scale.
    TZToneScale* scaleOrDefault(TZToneScale* scale);
    // The first wave segment, or none.
    QVWaveSegment* baseWaveSegment();
    // Whether more than one wave segment plays the notes.
    bool isComposedOfMultipleWaveSegments();
    // Called with the notes an edit changed; the wave segments recompute their
    // tables of that kind (kUpdateTables) and the views redraw (kUpdateDisplay).
    virtual void invalidateAndUpdateParameterTables(KTList* notes, int kind, int flags);

    //==============================================================================
    // Wave segments: the segments that play the melody's notes, in note order.

    KTList* getWaveSegments() const { return _waveSegments; }
    // Recomputes the segment list from the notes and keeps the segment in it.
    void addWaveSegment(QVWaveSegment* segment);
    void removeWaveSegment(QVWaveSegment* segment);
    // Play settings read from old melody archives, or none.
    QVPlayAlgorithmParams* getOldPlayAlgorithm() const { return nullptr; }
    // Drops the notes of no segment, then inserts the segment's notes after
    // the last note that starts before the segment's first note. The checked
    // form then finds all score positions again, redraws, tells the
    // arrangement that the melody was detected and takes the tonal meaning
    // of the segment's source wave (once its kind of sound is decided); the
    // other form leaves that check owed.
    void takeDetectedNotesFromWaveSegment(QVWaveSegment* segment);
    void takeDetectedNotesFromWaveSegmentSkippingCheck(QVWaveSegment* segment);
    // Runs the check that earlier takes skipped (after a reset to the
    // definition), with the base segment's source wave; nothing when none is
    // owed. It first mends the note groups: no group reaches into or out of a
    // segment that took notes since the last check (its notes came fresh from
    // the detection), a group keeps at most one marked main note and a note
    // outside any group none.
    void checkTakeDetectedNotesFromWaveSegmentForSkippedCheck();
    // Whether a check is owed.
    bool isTakeCheckOwed() const { return _takeCheckSkipped; }

    //==============================================================================
    // Simple queries

    bool isEmpty() const;
    // Every wave segment of the melody has detected notes; false without any.
    bool hasDetectedNotes();
    bool notesHaveTonalMeaning() const { return _notesHaveTonalMeaning; }
    void setNotesHaveTonalMeaning(bool flag) { _setNotesHaveTonalMeaning(flag); }
    // The weighted mean pitch (Hz) of the recording whose detected notes the
    // melody took last.
    float getPitchBarycenter() const { return _pitchBarycenter; }
    KTList* melodyNotes() const { return _notes; }
    QVMelodyNote* firstNote() const;
    QVMelodyNote* noteAt(int index) const;
    // One per note group and per ungrouped note, in melody order.
    KTList* rhythmNotes();
    bool reflectsOriginalSourceWave();
    double getMelodySoundStart();
    double getMelodySoundEnd();
    double getMelodySoundDuration() { return getMelodySoundEnd() - getMelodySoundStart(); }
    double melodyStart() const { return _melodyStart; }
    double getExternalTimeOffset() const { return _externalTimeOffset; }

    // Autoreleased lists in melody order.
    KTList* getMelodyNotesTouchingTimeRange(double start, double end, bool includeTouching);
    KTList* getMelodyNotesMostlyInTimeRange(double start, double end, double fraction);
    KTList* getMelodyNotesTouchingQuantaRange(int first, int last);
    QVMelodyNote* noteWithEndClosestToExternalTime(double time);
    QVMelodyNote* nonSilentNoteAtExternalTime(double time, QVMelodyNote* fromNote);
    QVMelodyNote* getMelodyNoteAtOrAfterExternalTime(double time);

    QVMelodyNote* highestNote() { ensurePitchRange(); return _highestNote; }
    QVMelodyNote* lowestNote() { ensurePitchRange(); return _lowestNote; }
    float maxNotePitch() { ensurePitchRange(); return _maxNotePitch; }
    float minNotePitch() { ensurePitchRange(); return _minNotePitch; }
    // True when the range changed.
    bool findPitchRange();
    int octaveOffsetForScoreNoteDisplay();
    float getNotesQuantizeRatioMedian(KTList* notes);
    void invalidateScoreRepresentations() { updateSubRepresentations(); }

    //==============================================================================
    // Validation: melodies whose notes or MIDI settings changed wait in one
    // list until the application validates them after the event.

    static KTList* getInvalidMelodies();
    void validate();
    bool isInvalid() const { return _isInvalid; }

    //==============================================================================
    // Values the audio thread reads; valid while the melody lives.

    const std::atomic<float>* getPitchRatioPointer() const { return &_pitchRatio; }
    const std::atomic<float>* getFormantRatioPointer() const { return &_formantRatio; }
    const std::atomic<float>* getRealtimePitchPointer() const { return &_realtimePitch; }
    const std::atomic<float>* getTakesGlobalOffsetsPointer() const { return &_takesGlobalOffsets; }

    //==============================================================================
    // Selection: the items of the selected sub-representations of the current
    // representation. A melody that nobody shows has no selection.

    KTList* getSelectedNotes();
    KTList* getUnselectedNotes();
    QVMelodyNote* getFirstSelectedMelodyNote();
    QVMelodyNote* getCurrentMelodyNote();
    void getTimeRangeForSelectedNotes(double* start, double* end);
    KTList* getMelodyNotesInSelectionRange(bool includePartly) { return _getMelodyNotesInSelectionRange(includePartly); }
    KTList* _getMelodyNotesInSelectionRange(bool includePartly);
    KTList* getAllNotesWithSameNoteAndOctaveAsSelected();
    KTList* getAllNotesWithSameNoteAsSelected();
    KTList* getAllNotesWithSameBarPositionQuantaAsSelected();
    void editingStarted(bool) {}
    void editingFinished() {}
    // -1 nothing selected, 0 none wants a pitch transition, 1 all, 2 mixed.
    int wantedTransitionStateOfSelectedNotes();
    bool pitchOfNotesCanBeReset();
    bool noteAlignOfNotesCanBeReset();
    bool noteWideAlignOfNotesCanBeReset();
    bool pitchTransitionOfNotesCanBeReset();
    bool formantOfNotesCanBeReset();
    bool formantTransitionOfNotesCanBeReset();
    bool ampOfNotesCanBeReset();
    bool ampTransitionOfNotesCanBeReset();
    bool muteStateOfNotesCanBeReset();
    bool timeCurveOfNotesCanBeReset();
    bool speedAngleOfNotesCanBeReset();

    //==============================================================================
    // Note groups

    bool isAnyNoteGrouped(KTList* notes);
    // The notes must follow one another in the melody.
    bool makeNoteGroup(KTList* notes);
    bool ungroupNotes(KTList* notes);
    KTList* getNoteGroupContainingNote(QVMelodyNote* note);
    QVMelodyNote* getMainNoteOfGroupContainingNote(QVMelodyNote* note);
    void setGroupMainNote(QVMelodyNote* note);
    KTList* getAllNotesIncludedInGroupsWithNotes(KTList* notes);

    //==============================================================================
    // Pitch edits. Snap modes: 0 free, 1 assigned note, 2 scale, 3 semitones,
    // 4 used scale steps.

    bool addPitchOffsetToNotes(KTList* notes, float cents, int snapMode, bool relative, TZToneScale* scale, float formantFollow);
    virtual bool addPitchOffsetToSelectedNotes(float cents, int snapMode, bool considerOriginalScaleNotes, TZToneScale* scale, float formantFollowRatio);
    virtual bool moveSelectedNotesToNextPitchPosition(int direction, int snapMode, bool considerOriginalScaleNotes, TZToneScale* scale, float formantFollowRatio);
    bool offsetNotesPitchByRandom(KTList* notes, float cents, int snapMode, TZToneScale* scale);
    bool stretchNotesPitchRangeByCent(KTList* notes, float cents, int snapMode, TZToneScale* scale);
    bool zeroNotesPitchRange(KTList* notes, int snapMode, TZToneScale* scale);
    bool invertNotesPitchRange(KTList* notes, int snapMode, TZToneScale* scale);
    bool moveNotesToNoteNumber(KTList* notes, int noteNumber);
    void correctNotePitches(KTList* notes, float centre, float drift);
    void restoreAllPitchRelatedChanges(float amount);
    void restoreOriginalPitch(float amount) { restoreOriginalPitch(getSelectedNotes(), amount); }
    void restoreOriginalPitch(KTList* notes, float amount);
    void resetNotesPitchCorrection();
    void addPitchPitchDetectCorrectionToSelectedNotes(float cents);
    void setPitchPitchDetectCorrectionForSelectedNotes(float cents);
    void correctOriginalPitchCenterBy(float cents);
    void setNotesOriginalDisplayPitchCenter(KTList* notes, float cents);
    void resetNotesNoteAlign();
    void resetNotesNoteWideAlign();
    void resetNotePitchTransition();
    void setNoteCurveAlignRate(float rate);
    void offsetNoteCurveAlignRateBy(float delta);
    void setNoteCurveWideAlignRate(float rate);
    void offsetNoteCurveWideAlignRateBy(float delta);
    void setNotesWantTransition(bool flag);
    void offsetNotePitchTransitionBy(float amount);
    void offsetNoteAssignBy(int steps);
    void resetAllManualNoteAssignments();
    // The assigned pitches changed: redrawn, and played so in assignment mode.
    void notesAssignmentsChanged();
    bool snapNotesToAssignedPositions(KTList* notes, int kind, TZToneScale* scale, float value);
    bool setNotesToToneScale(KTList* notes, int snapMode, bool restoreOriginalPitch, int transposeSteps, bool considerOriginalScaleNotes,
        TZToneScale* newScale, TZToneScale* previousScale, int mappingMode, float formantFollowRatio);

    float getPitchRatio() const { return _pitchRatio.load(std::memory_order_relaxed); }
    float getFormantRatio() const { return _formantRatio.load(std::memory_order_relaxed); }
    void setPitchRatio(float ratio);
    void setFormantRatio(float ratio);
    bool melodyPitchCanBeReset() const { return getPitchRatio() != 1; }
    bool melodyFormantCanBeReset() const { return getFormantRatio() != 1; }
    bool getTakesGlobalOffsets() const { return _takesGlobalOffsets.load(std::memory_order_relaxed) != 0; }
    void setTakesGlobalOffsets(bool flag) { _setTakesGlobalOffsets(flag); }
    void setRealtimePitchToNoteNumber(int note);
    void resetRealtimePitch() { _realtimePitch.store(0, std::memory_order_relaxed); }
    float getRealtimePitch() const { return _realtimePitch.load(std::memory_order_relaxed); }
    // Bakes global factors into the notes between start and end (both 0: all).
    void changeNotePitchAndFormants(float pitchFactor, float formantFactor, double start, double end);

    //==============================================================================
    // Formant, amplitude and mute edits (the selected notes unless listed)

    void offsetNoteFormantByCent(float cents) { offsetNotesFormantByCent(getSelectedNotes(), cents); }
    void offsetNotesFormantByCent(KTList* notes, float cents);
    void resetNotesFormant();
    void resetNoteFormantTransition();
    void offsetNoteFormantTransitionBy(float amount);
    void offsetNoteAmplitudeByFactor(float factor);
    void resetNotesAmp();
    void resetNoteAmpTransition();
    void offsetNoteAmpTransitionBy(float amount);
    void muteSelectedNotes();
    void resetNotesMute();
    void toggleMuteStateforSelectedNotes();

    //==============================================================================
    // Time edits

    // Non-zero when the notes moved.
    int moveSelectedNotesBy(double seconds, bool assignQuanta, int quantaSize);
    int moveSelectedNotesByQuanta(int quanta, int quantaSize);
    void moveNotesByRandom(KTList* notes, double seconds);
    bool stretchNotesBy(KTList* notes, bool fromStart, double seconds, int quantaSize);
    void stretchAllNotesQuantized(KTString* actionName);
    void moveBy(double seconds) { moveBy(seconds, 0); }
    void moveBy(double seconds, int assignQuanta);
    void moveByQuanta(int quanta);
    void offsetNoteTimeAnchorInSourceWaveBy(QVMelodyNote* note, double seconds);
    // Non-zero when something changed; curve 0 stretches evenly.
    int stretchNotesByMovingCenterNoteBy(KTList* notes, QVMelodyNote* centerNote, double seconds, double curve, int quantaSize);
    void offsetNotesSpeedAngleBy(KTList* notes, double delta);
    void offsetNotesSpeedAngleByRandom(KTList* notes, double range);
    // The attack (forward or back handle) of the selected notes and the decay
    // of one note: lengths scaled, angles turned.
    void changeTimeHandleForSelectedNotesBy(double lengthRatio, double angle, bool forward);
    void changeEndTimeHandleForNoteBy(QVMelodyNote* note, double lengthRatio, double angle);
    void changeTimeHandleEditingFinished();
    void backupTimeState();
    void undoTimeChanges();
    // State 1 while the time scale is dragged; at 0 the notes take their
    // score positions on the changed map.
    void arrangementTimeScaleChanged(int state);
    // The arrangement's factors reach the sound through its play information;
    // the views show the changed tempo and pitch.
    void arrangementPlayTempoChanged() { invalidate(2); }
    void arrangementPlayTempoEditingFinished() { invalidate(2); }
    void arrangementPitchEditingFinished() { invalidate(2); }
    void resetNotesSpeedAngle();
    void resetAllNotesToSourcePosition();

    //==============================================================================
    // Quantisation and score positions

    void setNotesQuantizeRatioTo(float ratio, bool allNotes, QVMelody* master);
    void setNotesQuantizeRatioTo1AndFreeze(QVMelody* master);
    void offsetSelectedNotesQuantizeRatioByPercentPoints(float points, QVMelody* master);
    void quantizeNoteTimings(KTList* notes, float amount, int steps, int mode, bool keep);
    void quantizeSelectedNotes(bool flag, QVMelody* master);
    // Score positions from the notes' unquantised anchors on a grid of quanta
    // (0: 1536) of the melody's time map; all notes for none.
    void findCurrentScoreNotePositions(KTList* notes, int quanta);
    void adaptAllNotesToScorePosition(bool flag);
    // Only the notes whose current score position lies in one of the
    // sections (QVBarTimeDefinitions of the melody's time map; none: all)
    // move to it; false without a time map or notes.
    bool adaptNotesToScorePositionForBarDefRange(bool flag, KTList* sections);
    // findCurrentScoreNotePositions for the notes whose unquantised anchor
    // lies in one of the sections (none: all).
    void findCurrentScoreNotePositionsForBarDefRange(KTList* sections, int quanta);
    // findOriginalScoreNotePositions for the same notes.
    void findOriginalScoreNotePositionsForBarDefRange(KTList* sections, int quanta);
    void offsetCurrentScoreNotePositionBy(QVMelodyNote* note, int quanta);
    // The time map moved under the notes: they keep their times and their
    // score positions move by quanta.
    void offsetByQuantaCompensatingTimeTrackOffset(int quanta);
    void offsetOrigScoreNotePositionBy(QVMelodyNote* note, int quanta, QVTimeTrack* timeTrack);

    //==============================================================================
    // Splitting and combining

    // The notes whose separations changed, or none. A time of 0 or a
    // negative tolerance splits at the middle of the note.
    KTList* splitSelectedNoteClosestToTime(double time, double tolerance, int assignQuanta);
    int combineSelectedNotes(int assignQuanta);
    int combineSelectedNoteWithPrevious(int assignQuanta);
    // The model-level forms the two above use.
    QVMelodyNote* splitNoteAtSourceTime(QVMelodyNote* note, double sourceTime);
    bool combineNotes(KTList* notes);

    //==============================================================================
    // Cut, copy, paste, delete. The notes pasteboard holds a dictionary:
    // "ToneScale" the melody's scale, "Notes" copies of the notes in melody
    // order, "WaveSegments" the copies' segments (one per segment the notes
    // came from). It is the installed QVNotesPasteboardHost's (the general
    // pasteboard in the application), else a store inside the process.

    static KTDictionary* getNotesPasteboard();
    static void setNotesPasteboard(KTDictionary* contents);
    bool wouldTakeNotes(KTList* notes, bool flag);
    void cutSelectedNotes(bool copy);
    void deleteAllNotes();
    void copySelectedNotesToPasteboard() { copyNotesToPasteboard(getSelectedNotes()); }
    void copyNotesToPasteboard(KTList* notes);
    // The recording at path, detected (or read from its definition file)
    // through the source-wave pool: its notes within [headCut, headCut +
    // length) of the recording go into the melody so that the recording's
    // time headCut sounds at songTime, with score positions on a grid of
    // quantaSize (0: 1536). With tempoFromRecording the melody's time map
    // becomes the recording's, moved to where it sounds. The inserted notes
    // (autoreleased), or none when the file gives no notes.
    KTList* insertRecordedSoundAtPathAtPosition(KTFilePath* path, double songTime, double length, double headCut, int quantaSize,
        bool tempoFromRecording);
    // A dropped sound file: its part [startInFile, startInFile + duration)
    // goes in so that startInFile sounds at songTime, detected first when
    // it has no analysis (isDetected false); score positions on the grid of
    // assignQuanta. With a tempoQuanta other than 0 an analysed file's notes
    // follow the melody's time map: each sounds as many beats after songTime
    // as it lies after startInFile on the recording's own time map. The
    // inserted notes (autoreleased), none or empty on failure.
    KTList* insertSoundAtPathAtPosition(KTFilePath* path, double songTime, double duration, double startInFile, int tempoQuanta,
        bool isDetected, int assignQuanta);
    // Result: 0 pasted, 1 nothing suitable on the pasteboard, 2 replace
    // requested with nothing selected, 4 no room after the paste position.
    KTList* insertNotesFromPasteboardAtTime(double time, int quanta, bool adaptToTempo, double* endTime, bool keepOwnPositions,
        bool replace, int* result, int assignQuanta);
    // 0 done, 1 nothing to paste, 2 no selected note.
    int pasteNotePitchesFromPasteboard();

    //==============================================================================
    // Display suspension, modes

    void disableDisplayUpdatesForGlobalChange() { ++_displaySuspension; }
    void reenableDisplayUpdatesForGlobalChange();
    void setDefineMode(bool flag) { _defineMode = flag; }
    bool isInDefineMode() const { return _defineMode; }
    void setCorrectPitchCenterMode(bool flag) { _correctPitchCenterMode = flag; }
    // On, every segment plays its notes at their assigned scale pitches (the
    // definition editor's assignment tool); off, as edited again.
    void setPlayNoteAssignMode(bool flag);
    bool isInPlayNoteAssignMode() const { return _playNoteAssignMode; }

    //==============================================================================
    // MIDI settings. Every setter is undoable, drops the prepared events and
    // reports melodyMidiOutDidChangeKind.

    bool shouldSendMidi() const { return _sendMidi; }
    // Only a melody whose wave segments all have detected notes sends.
    void setShouldSendMidi(int flag);
    int getMidiSendChannel() const { return _midiSendChannel; }
    void setMidiSendChannel(int channel);
    KTString* getMidiSendPortIdentifier() const { return _midiSendPortIdentifier; }
    void setMidiSendPortIdentifier(KTString* identifier);
    KTObject* getMidiSendInstrumentTrack() const { return _midiSendInstrumentTrack; }
    void setMidiSendInstrumentTrack(KTObject* track);
    KTString* getMidiSendReWireIdentifier() const { return _midiSendReWireIdentifier; }
    void setMidiSendReWireIdentifier(KTString* identifier);
    float getVelocityMapLowLimit() const { return _velocityMap[0]; }
    float getVelocityMapHighLimit() const { return _velocityMap[1]; }
    float getVelocityMapPower() const { return _velocityMap[2]; }
    void setVelocityMapValues(float low, float high, float power);
    bool shouldUsePitchBend() const { return _usePitchBend; }
    void setShouldUsePitchBend(bool flag);
    int getPitchBendMode() const { return _pitchBendMode; }
    void setPitchBendMode(int mode);
    int getPitchBendRange() const { return _pitchBendRange; }
    void setPitchBendRange(int semitones);
    bool shouldUseEnvelope() const { return _useEnvelope; }
    void setShouldUseEnvelope(bool flag);
    int getEnvelopeCtrlNum() const { return _envelopeCtrlNum; }
    void setEnvelopeCtrlNum(int controller);
    float getEnvelopeMapLowLimit() const { return _envelopeMap[0]; }
    float getEnvelopeMapHighLimit() const { return _envelopeMap[1]; }
    float getEnvelopeMapPower() const { return _envelopeMap[2]; }
    void setEnvelopeMapValues(float low, float high, float power);
    float getStartEnvelopeFactor() const { return _startEnvelopeFactor; }
    void setStartEnvelopeFactor(float factor);
    // The median of maximum energy × amplitude over the non-silent notes.
    float getMedianAmpScale();
    // The note-on velocity of a note whose energy × amplitude is energy, with
    // the melody's velocity map (1..127).
    int getVelocityForEnergy(float energy, float maximumEnergy) const;
    // Packets need the wave segments' MIDI tables: none without segments.
    // The notes sounding in the quanta range (all notes when the end lies
    // before the start): a note that starts before the range and still
    // sounds at its start is kept, its events from before the range at the
    // range's start.
    KTList* getMidiEvents(int startQuanta, int endQuanta);
    KTList* getQuantizedMidiNotes(int startQuanta, int endQuanta);
    // The packets for live sending, stamped with their times in quarter notes,
    // and those times as doubles (KTStorage by value), one per packet: the
    // sender stamps the packets it sends with host times, so it reads their
    // places in the song from here.
    KTList* getPlayedMidiEventPackets() const { return _playedMidiEventPackets; }
    KTStorage* getPlayedMidiEventBeats() const { return _playedMidiEventBeats; }
    // Installs a new packet list (none drops it): waits until the transport
    // is outside its processing cycle, so that the audio thread has left the
    // old list, then swaps and tells the sender to search again.
    void _setPlayedMidiEventPackets(KTList* packets);

    //==============================================================================
    // Playback settings live in the wave segments: medians over the segments
    // of the notes (all notes for none or an empty list); without segments
    // the settings' defaults (QVMelodyPlayAlgorithm.cpp).

    float getPlayAlgoFormantCorrectionMedian(KTList* notes);
    float getPlayAlgoAttackMedian(KTList* notes);
    float getPlayAlgoFormantResolutionMedian(KTList* notes);
    // The median of (period multiple + 0.1), truncated.
    int getPlayAlgoPeriodMultipleMedian(KTList* notes);

    //==============================================================================
    // Name

    KTString* getMelodyName() const { return _name; }
    // "%d. %@": the track's number from 1 and the name; the name alone
    // without a track.
    KTString* getUniqueMelodyName();
    void setMelodyName(KTString* name);
    bool melodyNameIsInitial() const { return _nameIsInitial; }
    void _setMelodyNameIsInital(bool flag);

    QVDetectSoundfileParameters* getDetectionParameters() const { return _detectionParameters; }
    void setDetectionParameters(QVDetectSoundfileParameters* parameters);
    // A copy of the detection parameters of the source wave that the first
    // wave segment plays; nothing changes without one.
    void takeDetectSoundfileParametersFromBaseSourceWave();

    //==============================================================================
    // Undo primitives

    void _insertNoteAtIndex(QVMelodyNote* note, int index);
    void _removeNote(QVMelodyNote* note);
    void _setMelodyName(KTString* name);
    void _setPitchRatio(float ratio);
    void _setFormantRatio(float ratio);
    void _setTakesGlobalOffsets(bool flag);
    void _setNotesHaveTonalMeaning(bool flag);
    void _setShouldSendMidi(int flag);
    void _setMidiSendChannel(int channel);
    void _setMidiSendPortIdentifier(KTString* identifier);
    void _setMidiSendInstrumentTrack(KTObject* track);
    void _setMidiSendReWireIdentifier(KTString* identifier);
    void _setVelocityMapLowLimit(float value);
    void _setVelocityMapHighLimit(float value);
    void _setVelocityMapPower(float value);
    void _setShouldUsePitchBend(bool flag);
    void _setPitchBendMode(int mode);
    void _setPitchBendRange(int semitones);
    void _setShouldUseEnvelope(bool flag);
    void _setEnvelopeCtrlNum(int controller);
    void _setEnvelopeMapLowLimit(float value);
    void _setEnvelopeMapHighLimit(float value);
    void _setEnvelopeMapPower(float value);
    void _setStartEnvelopeFactor(float factor);

private:
    KTList* midiPackets(int startQuanta, int endQuanta, bool quantized);
    void addNotePackets(KTList* packets, QVMelodyNote* note, QVTimeTrack* timeTrack, int channel, int number, int velocity,
        double earliestBeat);
    // Tell the track (none without one).
    void waveSegmentJoined(QVWaveSegment* segment);
    void waveSegmentLeft(QVWaveSegment* segment);
    // Tells the arrangement, which widens its sound range.
    void timeRangeDidChange();
    void markInvalid();
    void removeFromInvalidList();
    void notesChanged(KTList* notes, int kind);
    // Gives each listed note its quantise ratio and places it for it.
    void placeNotesForQuantizeRatios(KTList* notes, const std::vector<float>& ratios, QVMelody* master);
    // Moves each listed note's anchor to its target (the last note of a
    // segment keeps its length).
    void moveNoteAnchorsTo(KTList* notes, const std::vector<double>& targets);
    void midiOutChanged();
    // The check after a take: score positions, redraw, the arrangement told,
    // the tonal meaning of the segment's source wave.
    void checkTakenDetectedNotes(QVWaveSegment* segment);
    // The note-group part of the check (see above).
    void checkNoteGroupsOfTakenSegments();
    // Where a segment's last note sounds on into the next segment, it ends
    // where that segment begins (unless that would leave it no length) and
    // its segment is sized to its notes again; the notes so shortened are
    // answered, their time tables invalidated.
    KTList* resolveSegmentOverlaps();
    void ensurePitchRange();
    KTList* notesOfMelody(KTList* notes);
    // The notes whose unquantised anchor lies in one of the time map's sections.
    KTList* notesAnchoredInSections(KTList* sections);
    KTList* listOrSelection(KTList* notes);
    float snappedPitch(QVMelodyNote* note, float unsnapped, int snapMode, bool relative, TZToneScale* scale);
    bool applyPitchOffset(QVMelodyNote* note, float cents, int snapMode, bool relative, TZToneScale* scale, float formantFollow);
    bool setNotePitch(QVMelodyNote* note, float cents, float formantFollow);
    int indexOf(QVMelodyNote* note) const;
    void postNotesAdded(KTList* notes);
    // Puts dropped notes on the melody's time map by their beats in the recording.
    void adaptDroppedNotesToTempo(KTList* notes, double songTime, double startInFile, int assignQuanta);

    KTString* _name = nullptr;
    KTModelObject* _track = nullptr;
    KTList* _notes = nullptr;
    // Not retained: the notes retain their segments.
    KTList* _waveSegments = nullptr;
    // The archive's note list, checked once every object is decoded.
    KTObject* _decodedNotes = nullptr;
    KTList* _rhythmNotes = nullptr;
    // Segments that took detected notes without the check, until it runs.
    KTList* _segmentsTakenUnchecked = nullptr;
    QVDetectSoundfileParameters* _detectionParameters = nullptr;
    KTList* _playedMidiEventPackets = nullptr;
    KTStorage* _playedMidiEventBeats = nullptr;
    KTString* _midiSendPortIdentifier = nullptr;
    KTString* _midiSendReWireIdentifier = nullptr;
    KTObject* _midiSendInstrumentTrack = nullptr;

    std::atomic<float> _pitchRatio{1};
    std::atomic<float> _formantRatio{1};
    std::atomic<float> _realtimePitch{0};
    std::atomic<float> _takesGlobalOffsets{1};

    double _melodyStart = 0;
    double _externalTimeOffset = 0;
    double _lastSoundStart = 0;
    double _lastSoundEnd = 0;

    QVMelodyNote* _highestNote = nullptr;
    QVMelodyNote* _lowestNote = nullptr;
    float _maxNotePitch = 0;
    float _minNotePitch = 0;
    bool _pitchRangeKnown = false;

    float _velocityMap[3] = {0, 1, 0.5f};
    float _envelopeMap[3] = {0, 1, 0.5f};
    float _startEnvelopeFactor = 0.3f;
    int32_t _midiSendChannel = 0;
    int32_t _pitchBendMode = 0;
    int32_t _pitchBendRange = 2;
    int32_t _envelopeCtrlNum = 11;
    int32_t _displaySuspension = 0;
    bool _sendMidi = false;
    bool _usePitchBend = false;
    bool _useEnvelope = false;
    bool _nameIsInitial = false;
    bool _notesHaveTonalMeaning = true;
    float _pitchBarycenter = 130.8128f;
    // A take skipped its check and the check is still owed.
    bool _takeCheckSkipped = false;
    bool _defineMode = false;
    bool _correctPitchCenterMode = false;
    bool _playNoteAssignMode = false;
    bool _isInvalid = false;

    //==============================================================================
    // Playback settings of the wave segments of notes (QVMelodyPlayAlgorithm.cpp)
public:
    // A new autoreleased copy of the first segment's settings over the
    // segments of the notes (all segments for none or an empty list), in
    // which an integer field the segments differ in is 0 and a float field
    // −100. allHaveDetectedNotes tells whether every one of those segments
    // has detected notes; without segments: default settings and false.
    QVPlayAlgorithmParams* getPlayAlgorithmForSegmentsOfNotes(KTList* notes, bool* allHaveDetectedNotes);
    // Play settings of the wave segments that play the notes (QVMelodyPlayAlgorithm.cpp)
public:
    // The segments of the notes, each once, in note order; all segments for
    // none or an empty list.
    KTList* waveSegmentsForNotes(KTList* notes);
    // Each segment takes a copy of params completed from its own settings; undoable.
    void setPlayAlgorithm(QVPlayAlgorithmParams* params, KTList* notes);
    void offsetPlayAlgoFormantCorrectionBy(float delta, KTList* notes);
    // Never below one period.
    void offsetPlayAlgoPeriodMultipleBy(int delta, KTList* notes);
    void setPlayAlgoAttack(float value, KTList* notes);
    void setPlayAlgoFormantResolution(float value, KTList* notes);
    void offsetPlayAlgoStretchPositionRatioBy(float delta, KTList* notes);
    void offsetPlayAlgoStretchScalePowBy(float delta, KTList* notes);
    void offsetPlayAlgoOverallDecayFactorBy(float delta, KTList* notes);
    void offsetPlayAlgoReleaseRampTimeBy(float delta, KTList* notes);

private:
    template <typename Change>
    void changePlayAlgorithms(KTList* notes, Change change);
    // Pitches recorded from MIDI keys
public:
    // positions: TZPosValues (quanta from the bar origin, note number; −1 a
    // released key), in time order. Each listed pitched note moves to the key
    // that sounded longest within its score span; a key shorter than
    // minimumQuanta there does not count, and a note no key reached keeps its
    // pitch. True when a pitch changed (undoable).
    bool setNotePitchesToPitchPositionList(KTList* notes, KTList* positions, int minimumQuanta);

    // Trying out pitch assignments in the definition editor
public:
    // Spreads the pitched notes alternately up and down by cents, the first
    // one in direction (+1 up, −1 down), each then kept to snapMode's
    // positions of scale (none: the melody's); true when a pitch changed.
    bool redistributeNotesAlternating(KTList* notes, float cents, int direction, int snapMode, TZToneScale* scale);

    // The source waves of the melody (QVMelodySourceWaves.cpp)
public:
    // The distinct source waves of its wave segments, in segment order; a
    // new autoreleased list.
    KTList* getAllSourceWaves();
    // The segments of all notes, each once, in note order; a new autoreleased list.
    KTList* waveSegmentsForAllNotes();
    // Whether one of its wave segments plays the source wave.
    bool usesSourceWave(QVSourceWave* wave);
    // Every note of the melody (in melody order) whose wave segment plays one
    // of the given notes; a new autoreleased list, empty for none.
    KTList* getAllNotesOfSegmentsContainingNotes(KTList* notes);
    // A sound file added to an arrangement
public:
    // The analysed phrase of the sound file (its analysis file read, or the
    // file analysed now with parameters, which may carry the arrangement's
    // time track), named after the file; the region times (either may be
    // none) limit it to a region of the file, and startTime is the file's
    // recording stamp. None when the file yields no wave; a user cancel
    // raises "QVUserCancelException".
    QVMelody* initFromSoundAtPath(KTString* name, KTFilePath* path, QVDetectSoundfileParameters* parameters, KTAudioTimeStamp* startTime,
        KTAudioTimeStamp* regionStart, KTAudioTimeStamp* regionEnd);
    // Separations moved in the note editor and original score positions (QVMelodySeparations.cpp)
public:
    // Whether the separation at the note's start may move by seconds of
    // melody time: the note must follow another of its segment, the
    // separation stays after the previous note's anchor and a millisecond of
    // recording before the note's end (the note's anchor follows a later start).
    virtual bool mayNoteStartMoveBy(QVMelodyNote* note, double seconds);
    // Moves that separation (the previous note's end with it); the two notes
    // (autoreleased) with score positions found anew on quantaSize (0: kept),
    // or none when it may not move. Undoable.
    virtual KTList* moveNoteStartBy(QVMelodyNote* note, double seconds, int quantaSize);
    // The start (end) of the first selected note's segment, its first (last)
    // note's start (end) moved by seconds of melody time within the
    // recording, never past that note's anchor; true when it moved. Undoable.
    bool moveSelectedSegmentStartBy(double seconds, int quantaSize);
    bool moveSelectedSegmentEndBy(double seconds);
    // The notes' original score positions from their recorded anchors on the
    // melody's time map, on a grid of quantaSize (0: an eighth). Undoable.
    void findOriginalScoreNotePositions(KTList* notes, int quantaSize);
    // The analysis behind the melody: written back from the edit, rebuilt from it (QVMelodyAnalysisResets.cpp)
public:
    // Whether the notes can be written back as the analysis of their source
    // wave: one wave, writable through the first segment, and every note
    // still at its recorded place.
    bool canResetBaseSourceWaveToCurrentMelodyState();
    // The base wave takes the first segment's notes (their edits reset) and
    // writes its analysis file; false when there is nothing to write or the
    // file cannot be written.
    bool resetBaseSourceWaveToCurrentMelodyState();
    // Whether the time map of the melody's arrangement is the one its base
    // source wave was analysed with, so that writing the melody back keeps
    // the analysis's beats; false without either map.
    bool arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack();
    // The segments of wave take its detected notes anew, and the melody with
    // them; segments of other waves stay as they are.
    void resetFromSourceWave(QVSourceWave* wave);
    // Every pitched note to the average pitch of the pitched notes, its
    // formant kept (undoable).
    void moveAllNotesToAveragePosition();

private:
    // The source time the separation would move to, or −1 when it may not.
    double separationSourceTimeForMove(QVMelodyNote* note, double seconds);

    // Recorded timing and original score positions (QVMelodyTimeResets.cpp)
public:
    // The result of resetNotesTimeCurveToOriginal when a segment's notes
    // have no room for their recorded timing.
    static constexpr int kNotEnoughRoomToReset = 4;
    // The selected notes of each wave segment take the recording's timing
    // from their segment's first selected note on (QVWaveSegment), and their
    // score positions anew on a grid of quanta (0: an eighth). Nothing moves
    // when a segment lacks the room: the result is then
    // kNotEnoughRoomToReset, else 0. Undoable.
    int resetNotesTimeCurveToOriginal(int quanta);
    // The selected notes of each wave segment follow the recording's relative
    // timing over the span they hold now; score positions as above. Undoable.
    void resetNotesTimeCurveKeepingLength(int quanta);
    // Every wave segment's notes move to their original score positions (as
    // analysed on the recording's time map) on the melody's time map, so
    // that the phrase follows the arrangement's tempo. Nothing without a
    // time map; a segment whose positions were never found stays. Undoable.
    void adaptAllNotesToScoreUsingOriginal();

private:
    // The selected notes of one segment, in melody order.
    static KTList* selectedNotesOfSegment(KTList* selection, QVWaveSegment* segment);
    // Separating notes into trills, slides and beats (QVMelodySeparations.cpp)
public:
    // A trill: the first pitched note of the list (the editor allows one
    // note, or a note and the silence after it) cut at each step of quanta
    // (0: a 32nd) on the melody's time map, a last piece shorter than half a
    // step staying with the one before; every piece takes the pitch its
    // recording sings over its own span (so a recorded trill alternates) and
    // keeps the note's edits. A slide: the note cut where the recording's
    // pitch passes into another semitone, each piece at least one step long
    // and taking the pitch sung over it; without a recorded pitch curve
    // nothing is cut. Both answer the pieces in order (autoreleased), or
    // none when nothing was cut; undoable.
    KTList* separateNotesAsTrill(KTList* notes, int quanta);
    KTList* separateNotesAsSlide(KTList* notes, int quanta);
    // Each pitched note of the list is cut at the grid lines of quanta on the
    // melody's time map (at the beats of timeMap) that lie inside it, where
    // both sides are at least minimumFraction of the grid step (the beat) long;
    // the pieces take score positions on the grid. True when a note was cut;
    // undoable.
    bool separateNotesToBeats(KTList* notes, int quanta, float minimumFraction);
    bool separateNotesToBeatsWithTimeMap(KTList* notes, QVTimeTrack* timeMap, float minimumFraction);

private:
    // Cuts the note at the ascending melody times; the pieces in order, or
    // none when no cut was made.
    KTList* splitNoteAtMelodyTimes(QVMelodyNote* note, const double* times, int count, int quanta);

    // The source waves of given notes (QVMelodySourceWaves.cpp)
public:
    // The distinct recordings the notes are cut from (each note's wave
    // segment's, else its own), in note order; a new autoreleased list.
    KTList* sourceWavesForNotes(KTList* notes);

    // Splitting and combining wave segments (QVMelodySegments.cpp)
public:
    // The first selected note's segment is cut before that note, which then
    // begins a segment of its own with the notes after it; false when the
    // note already begins its segment or nothing is selected. Undoable.
    bool splitSegmentAtSelectedNote();
    // The segments of the selected notes, in melody order, each joined to the
    // one before it when both play the same recording at about its own pace
    // (QVWaveSegment::combineWithNextSegment). 0: fewer than two segments,
    // nothing done; 1: all joined; 2: some joined, others don't fit; 3: none
    // fit, nothing done. Undoable.
    int combineSegmentsAtSelectedNotes();
    // The notes leave their wave segments and the melody: each run of them
    // that follows one another in a segment is cut out of it, the notes
    // after a run going on in a segment of their own, and a segment left
    // without notes leaves the melody. Notes without a segment leave the
    // melody alone. Undoable.
    void cutNotesOutOfWaveSegments(KTList* notes);
    // After reading: a note that a segment of the melody lists but the
    // melody does not hold (left behind by a cut saved before cuts took
    // notes out of their segments) is cut out of that segment, so nothing
    // plays, copies or saves it. Records no undo step.
    void dropSegmentNotesNotInMelody();
};

KTObject* _KTNew_QVMelody();
