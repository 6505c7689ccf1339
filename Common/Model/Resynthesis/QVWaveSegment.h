// QVWaveSegment: the bridge between the note model and the renderer. A run
// of consecutive notes of one melody cut from one stretch of one analysed
// recording, with where that stretch lies in the recording, the settings that
// play it, and the per-frame play tables (441 frames per second) that the
// audio thread reads through the segment's play struct.
//
//     segment->invalidateTablesForModifiedNotes(notes, QVMelody::pitchEditKind);   // after an edit
//     QVWaveSegment::getInvalidWaveSegments();    // the application validates these, last first
//     segment->validate();                        // recomputes the invalid ranges
//
// The tables are caches: an edit marks the frame range of the notes it
// changed invalid in the tables its kind affects; validation recomputes only
// those ranges, in place. Anything that remakes or frees tables (a size
// change, leaving the melody, a stereo change) first takes the play struct
// out of rendering and waits for the end of the audio cycle.
//
// While the audio thread may render the segment, an edit makes the tables
// apart instead (beginMakingTablesApart ... publishTablesMadeApart): it
// recomputes copies and hands them over whole, taking nothing out of
// rendering and waiting for nothing.
//
// Threads: main thread only; the audio thread reads the play struct.
#pragma once

#include "Common/Model/Curves/QVBezierTimeModifier.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cstdint>

class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTCoder;
class KTData;
class KTDictionary;
class KTFilePath;
class KTList;
class KTModelObjectChangeKind;
class KTString;
class QVData;
class QVDetectSoundfileParameters;
class QVMelody;
class QVMelodyNote;
class QVPlayAlgorithmParams;
class QVSourceWave;

class QVWaveSegment : public KTModelObject, public QVTimeModifierWaveSegment {
    KT_DECLARE_CLASS(QVWaveSegment)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 13;
    static constexpr double kDefaultFadeLength = 0.002;

    void initObject() override;
    void release() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    KTUndoManager* getUndoManager() override;

    static KTModelObjectChangeKind* xxxxDidChangeKind();
    static KTString* waveSegmentDidBecomeUnusedNotificationName();
    // The segments waiting for validation; retain counting is off.
    static KTList* getInvalidWaveSegments();
    // Validates every invalid segment, always the last one first, until none is left.
    static void validateInvalidWaveSegments();

    //==============================================================================
    // Accessors

    QVSourceWave* getSourceWave() const { return _sourceWave; }
    KTList* getNotes() const { return _notes; }
    QVMelody* getMelody() const { return _melody; }
    QVPlayAlgorithmParams* getPlayAlgorithm() const { return _playAlgorithm; }
    // The transformation filter (a QVTransformationFilter), or null.
    KTObject* getTransformationFilter() const { return _transformationFilter; }
    QVBezierTimeModifier* getNoteTimeModifier() const { return _noteTimeModifier; }
    QVPlaySegStruct* playStruct() const { return _playStruct; }
    double startFadeLength() const { return _startFadeLength; }
    double endFadeLength() const { return _endFadeLength; }
    double externalTimeStart() const { return _externalTimeStart; }
    double externalTimeEnd() const { return _externalTimeEnd; }
    double externalTimeStartWithoutFade() const { return _externalTimeStart + _startFadeLength; }
    double externalTimeEndWithoutFade() const { return _externalTimeEnd - _endFadeLength; }
    double tableTimeScale() const { return _tableTimeScale; }
    bool sourceWaveWasNotFound() const { return _sourceWaveWasNotFound; }
    bool areTablesMade() const { return _tablesMade; }
    bool areExternalTimeLimitsValid() const { return _externalTimeLimitsValid; }
    bool isTimeModifierSetUp() const { return _timeModifierIsSetUp; }
    double getSampleRate() const;
    bool hasDetectedNotes() override;
    float getRelativeSilenceNoteLimit();
    KTList* getRhythmPeaksForSourceTimeRange(double start, double end);
    KTList* getPossibleNoteStartsForSourceTimeRange(double start, double end);
    double getFirstNoteMelodyAnchor();
    QVMelodyNote* firstNote() const;
    QVMelodyNote* lastNote() const;
    int noteCount() const;

    // Sizes (frame grid)
    double getSourceDuration() const;
    double getDuration() override { return _duration; }
    double getParameterValuesPerSecond() const { return _parameterValuesPerSecond; }
    int getParameterDataSize() override { return _parameterDataSize; }
    int getParameterDataOffsetToSourceWave() const { return _parameterDataOffsetToSourceWave; }
    double getTimeOffsetToSourceWave() override { return _timeOffsetToSourceWave; }
    double getTableValuesPerSecond() const { return _tableValuesPerSecond; }

    //==============================================================================
    // Undoable note list, source wave and melody

    void _insertNoteAtIndex(QVMelodyNote* note, int index);
    void _addNote(QVMelodyNote* note);
    void _removeNote(QVMelodyNote* note);
    void _setNotes(KTList* list);
    void _setSourceWave(QVSourceWave* wave);
    void _setMelody(QVMelody* melody);
    void _markAsChanged() {}
    bool sourceWaveMayHaveChangedSinceLastSaveTime();
    void removeFromMelody();
    void removeAllNotesFromMelodyIfSourceWaveWasNotFound();

    // Callbacks from the source wave
    void sourceWaveWillCopySoundFile();
    void sourceWaveDidCopySoundFile();
    void sourceWaveAmplitudesOver1WereChecked();
    void sourceWaveTablesChanged(double start, double end);

    //==============================================================================
    // Play settings

    void _setPlayAlgorithm(QVPlayAlgorithmParams* params);
    // Completes the unset values of params from the current settings, then takes it.
    void setPlayAlgorithm(QVPlayAlgorithmParams* params);
    // A negative algorithm goes back to the settings' own.
    void setTemporaryPlayAlgorithm(int algorithm);
    bool wantsPlayTempoAdaption();
    bool playAlgorithmCanChangeFormants();
    void setTransformationFilter(KTObject* filter);
    // Measure a new transformation filter against other (replacing the
    // current one) and hand it to the play struct; nothing for null or this
    // segment, without periods or without notes to measure.
    void calculateTransformationFilterFromParallelRecording(QVWaveSegment* other);
    void calculateTransformationFilterFromOtherNoteUsingPhases(QVWaveSegment* other);
    // Measures nothing.
    void calculateTransformationFilterFromOtherNote(QVWaveSegment* other);
    void updateStereo();
    void setTimeManager(KTAudioTimeManager* manager);
    KTAudioTimeManager* getTimeManager() const;

    //==============================================================================
    // Note queries

    KTList* containedNotesOfNotes(KTList* list);
    bool isEntirelyContainedInNotes(KTList* list);
    bool containsOneOfTheseNotes(KTList* list);
    KTList* getNotesTouchingSourceTimeRange(double start, double end);

    // Frame conversions
    int dataIndexForSourceTime(double t) const;
    double sourceTimeForDataIndex(int i) const;

    //==============================================================================
    // Table access: null when a table does not exist; the MIDI tables are made
    // on first access.

    double* getLockedTimeTable();
    void unlockTimeTable();
    double* getLockedReverseTimeTable() override;
    void unlockReverseTimeTable() override;
    float* _getLockedOutEnvelope();
    void _unlockOutEnvelope();
    float* _getLockedOutFrequency();
    void _unlockOutFrequency();
    float* getLockedOutCent();
    void unlockOutCent();
    float* _getLockedOutFormantsFof();
    void _unlockOutFormantsFof();
    float* _getLockedOutFormantsOsf();
    void _unlockOutFormantsOsf();
    float* _getLockedRawNoteBlendTable();
    void _unlockRawNoteBlendTable();
    float* getLockedNoteBlendTable();
    void unlockNoteBlendTable();
    float* _getLockedOrigDistToCentralCurve();
    void _unlockOrigDistToCentralCurve();
    float* _getLockedWideAlignPitchDiff();
    void _unlockWideAlignPitchDiff();
    int32_t* getLockedMidiPitchTable();
    void unlockMidiPitchTable();
    uint8_t* getLockedMidiEnvelopeTable();
    void unlockMidiEnvelopeTable();
    // Windows into the source wave's tables at the segment's first frame.
    float* getLockedOrigEnvelope();
    void unlockOrigEnvelope();
    float* getLockedOrigTonality();
    void unlockOrigTonality();
    float* getLockedOrigPeriods();
    void unlockOrigPeriods();
    float* getLockedOrigCent();
    void unlockOrigCent();
    float* getLockedOrigRMS();
    void unlockOrigRMS();
    float* getLockedVibratoAmpCurve();
    void unlockVibratoAmpCurve();
    float* getLockedSourceTestData1();
    void unlockSourceTestData1();
    float* getLockedSourceTestData2();
    void unlockSourceTestData2();

    // The table objects themselves (null when not made).
    QVData* getTimeTableData() const { return _timeTable; }
    QVData* getReverseTimeTableData() const { return _reverseTimeTable; }
    QVData* getOutEnvelopeData() const { return _outEnvelope; }
    QVData* getOutFrequencyData() const { return _outFrequency; }
    QVData* getOutCentData() const { return _outCent; }
    QVData* getOutFormantsFofData() const { return _outFormantsFof; }
    QVData* getOutFormantsOsfData() const { return _outFormantsOsf; }
    QVData* getNoteEventData() const { return _noteEventData; }
    QVData* getPhaseContinueModesData() const { return _phaseContinueModes; }
    QVData* getRawNoteBlendData() const { return _rawNoteBlend; }
    QVData* getNoteBlendData() const { return _noteBlend; }
    QVData* getOrigDistToCentralCurveData() const { return _origDistToCentralCurve; }
    QVData* getWideAlignPitchDiffData() const { return _wideAlignPitchDiff; }
    QVData* getMidiPitchTableData() const { return _midiPitchTable; }
    QVData* getMidiEnvelopeTableData() const { return _midiEnvelopeTable; }
    QVData* getAssignedNoteFreqsData() const { return _assignedNoteFreqs; }

    //==============================================================================
    // Invalidation

    void invalidateTimeTable(KTList* list);
    void invalidateReverseTimeTable(KTList* list) { invalidateTimeTable(list); }
    void invalidateOutFrequency(KTList* list);
    void invalidateOutCent(KTList* list) { invalidateOutFrequency(list); }
    void invalidateOutFormantsOsf(KTList* list);
    void invalidateOutFormantsFof(KTList* list) { invalidateOutFormantsOsf(list); }
    void invalidateOutEnvelope(KTList* list);
    void invalidateRawNoteBlendTable(KTList* list);
    void invalidateNoteBlendTable(KTList* list);
    void invalidateOrigDistToCentralCurve(KTList* list) { invalidateNoteBlendTable(list); }
    void invalidateMidiPitchTable(KTList* list);
    void invalidateMidiEnvelopeTable(KTList* list);
    void invalidateNoteEventData();
    void invalidateTablesForModifiedNotes(KTList* list, int kind);

    //==============================================================================
    // Editing. Each constructor runs on a new, initialised segment and answers
    // it, or null when nothing can be built (the caller discards the segment).

    QVWaveSegment* initFromSourceWave(QVSourceWave* wave, KTAudioTimeStamp* startStamp, KTAudioTimeStamp* endStamp);
    QVWaveSegment* initFromSoundAtPath(KTString* name, KTFilePath* path, QVDetectSoundfileParameters* detectParameters,
        KTAudioTimeStamp* startStamp, KTAudioTimeStamp* endStamp);
    QVWaveSegment* initFromSoundAtPath(KTString* name, KTFilePath* path, QVDetectSoundfileParameters* detectParameters)
    {
        return initFromSoundAtPath(name, path, detectParameters, nullptr, nullptr);
    }
    // Takes over existing notes of another segment, in the same melody.
    QVWaveSegment* initWithNotes(KTList* notes);
    // Copies of the notes, outside any melody; sized when unarchived.
    QVWaveSegment* initWithCopiesOfNotes(KTList* notes);
    // A segment of the melody on the donor's recording, with its settings,
    // for notes pasted into the melody from copies the donor holds (undoable).
    QVWaveSegment* initWithPastedNotes(KTList* notes, QVWaveSegment* donor, QVMelody* melody);
    // A new autoreleased segment of copies, for the pasteboard.
    static QVWaveSegment* copyWithNotesForPasteboard(KTList* notes);
    // Trims the segment to the notes that cover the source range; null when none is left.
    QVWaveSegment* createWaveSegmentWithNotesInSourceTimeRange(double a, double b);
    void takeNotesFromDetectedSourceWave(bool adaptToTimeTrack, bool skipCheck);
    void takeNotesFromDetectedSourceWave() { takeNotesFromDetectedSourceWave(false, false); }

    // The segment holding the notes from the split point on: a new one, this
    // one when the split point is its first note, or null.
    QVWaveSegment* splitAtNotes(KTList* notes, bool removeListed);
    bool combineWithNextSegment(QVWaveSegment* next);
    bool removeNotesAtEndIfContainedInTheseNotes(KTList* notes);
    void removeNotesAtEndForInsertion(double time);
    void removeNotesAtStartForInsertion(double time, double keepBefore);

    QVWaveSegment* insertInMelodyAtTimeAfterNote(QVMelody* melody, double time, QVMelodyNote* afterNote);
    QVWaveSegment* insertInMelodyAtQuantaAfterNote(QVMelody* melody, int quanta, QVMelodyNote* afterNote);
    void offsetInMelodyBy(double seconds, int flag);
    void offsetInMelodyBy(double seconds) { offsetInMelodyBy(seconds, 0); }
    void offsetInMelodyByQuanta(int quanta);
    // False, moving nothing, when the listed notes have no room for their
    // original timing before the next note of the melody.
    bool resetNotesTimeCurveToOriginal(KTList* notes);
    // Leading and trailing silence notes are removed from the given list.
    void resetNotesTimeCurveKeepingLength(KTList* notes);

    //==============================================================================
    // Validation and life

    void validate();
    // For an edit while the audio thread may render the segment: from here
    // on the tables the play struct reads are recomputed in copies, and the
    // play struct's tables, margins and event data stay as they are. Nothing
    // changes for a segment whose play struct holds no tables.
    void beginMakingTablesApart();
    // After the edit and its validation: the copies go to the play struct,
    // each put in place with one release store, then the margins. The tables
    // replaced, still locked, are added to `replaced` (QVReplacedPlayTable);
    // the caller lets them go once no buffer that may read them runs.
    void publishTablesMadeApart(KTList* replaced);
    bool isMakingTablesApart() const { return _tablesInPlay != nullptr; }
    void releaseDataTables();
    void didBecomeUnused() { releaseDataTables(); }
    void provideTablesOnAwake(KTCoder* coder);

    //==============================================================================
    // Sizes, frame ranges and the time and amplitude tables

    void calcParameterSizeForNotes(KTList* notes, double startFade, double endFade);
    // Moves the notes into this segment, whose recording and melody are set,
    // sized for them with the given end fade and played with the settings.
    void takeNotesWithPlayAlgorithm(KTList* notes, QVPlayAlgorithmParams* settings, double endFade);
    void adaptParameterTablesToNotes();
    void _setTimeOffsetToSourceWaveAndDuration(double timeOffset, double duration, int dataOffset, int dataSize,
        double startFade, double endFade);
    void setPlayStructMargins();
    void makeDataTables();
    void setParameterTables();
    // Location -1 and length 0 for no notes.
    void dataIndexRangeForNotes(KTList* notes, int* location, int* length);
    KTList* notesForDataIndexRange(int location, int length);
    void calcTimeTable(KTList* notes);
    void calcTimeTableFromReverseTable(int first, int last);
    void validateTimeTable();
    void validateReverseTimeTable() { validateTimeTable(); }
    void calcExternalTimeLimits();
    void calcOutAmp(KTList* notes);
    void validateOutEnvelope();
    double externalTimeForSourceTime(double s);
    double displayExternalTimeForSourceTime(double s);
    double sourceTimeForExternalTime(double t);
    double displaySourceTimeForExternalTime(double t);
    int displayDataIndexforExternalTime(double t);
    float displayDataForExternalTimeRange(const float* values, double t0, double t1, bool continues);
    float displayEnvelopeForExternalTimeRange(double t0, double t1, bool continues, bool withOutput);
    float displayEnvelopeForSourceTimeRange(double s0, double s1, bool continues);
    double getPlayTempoAndPitchAdaptionRatio();

    //==============================================================================
    // Pitch, formant and MIDI tables

    void calcOutPitch(KTList* notes);
    void validateOutFrequency();
    void validateOutCent() { validateOutFrequency(); }
    void calcOutFormant(KTList* notes);
    void validateOutFormantsOsf();
    void validateOutFormantsFof() { validateOutFormantsOsf(); }
    void calcAssignedNoteFreqs();
    void setPlayNoteAssignMode(bool on);
    void calcMidiPitchTable(KTList* notes);
    void validateMidiPitchTable();
    void calcMidiEnvelopeTable(KTList* notes);
    void validateMidiEnvelopeTable();
    // The frame of the segment's tables (MIDI tables among them) at a time of
    // the source wave, clamped to 0 … the parameter data size.
    int getTableFrameForSourceTime(double seconds) const { return frameOfSourceTime(seconds); }
    void validateForUndetectedNotes();

    //==============================================================================
    // Note blends and note event data

    void calcRawNoteBlend(KTList* notes);
    void validateRawNoteBlendTable();
    void calcNoteBlendTransition(KTList* notes);
    void validateNoteBlendTable();
    void validateOrigDistToCentralCurve() { validateNoteBlendTable(); }
    void calcNoteEventData();
    void validateNoteEventData();

private:
    void takeRatesFromSourceWave();
    // Curve checks off around the moves, then the time table and the note
    // event data invalid.
    template <class Moves>
    void moveNotesInBracket(Moves moves);
    void setUpBezierSegmentsFromDetection();
    void insertNotesIntoMelody(QVMelody* melody, QVMelodyNote* afterNote);
    int frameOfSourceTime(double s) const;
    // The table frames a transition of the seconds given covers from the
    // frame given on: none for a duration that is not positive, and never
    // more than the table holds from there.
    int transitionFrameCount(double seconds, int from) const;
    void joinInvalidSegments();
    void leaveInvalidSegments();
    void invalidateTables(QVData* first, QVData* second, KTList* list);
    // Validates one table (and its companion) with the common pattern. The
    // tables are named by member, as making them anew replaces them.
    void validateTable(QVData* QVWaveSegment::*table, QVData* QVWaveSegment::*companion, void (QVWaveSegment::*compute)(KTList*));
    QVData* makeTable(int unitSize, int count, int used);
    void handTablesToPlayStruct();
    // The tables the play struct reads, as the segment has them now.
    QVPlaySegStruct::Tables getTablesForPlayStruct() const;
    // Lets go of the tables kept for the play struct while making them apart.
    void endMakingTablesApart();
    void clearMelodyLinks();
    void setMelodyLinks();
    void swapNoteEventData(QVData* events, QVData* modes);
    bool sourceTablesCoverSegment() const;
    // Gives the play struct's sound-file client back to the source wave's file.
    void handBackSoundFileClient();
    static void encodeSourceWaveReference(KTCoder* coder, QVSourceWave* wave);
    // After decoding: the notes from the decoded list, and the wave of the
    // reference as the source-wave pool resolves it (pooled, read from its
    // definition file, relocated or detected). A missing recording cancels
    // the read with its reason unless the user chose to drop its notes,
    // which sets _sourceWaveWasNotFound.
    void resolveDecodedReferences(KTCoder* coder);
    float* lockSourceTable(KTData* table);
    void unlockSourceTable(KTData* table);
    QVMelodyNote* noteAt(int index) const;
    bool isFirstNote(QVMelodyNote* note) const;
    bool isLastNote(QVMelodyNote* note) const;
    QVMelodyNote* nextNote(QVMelodyNote* note) const;
    QVMelodyNote* previousNote(QVMelodyNote* note) const;

    // Fields in declared order.
    QVSourceWave* _sourceWave = nullptr;
    KTList* _notes = nullptr;
    QVMelody* _melody = nullptr;
    double _startFadeLength = kDefaultFadeLength;
    double _endFadeLength = kDefaultFadeLength;
    QVPlayAlgorithmParams* _playAlgorithm = nullptr;
    KTObject* _transformationFilter = nullptr;
    int32_t _sourceWaveSaveIteration = -1;
    QVPlaySegStruct* _playStruct = nullptr;
    double _duration = 0;
    double _timeOffsetToSourceWave = 0;
    int32_t _parameterDataSize = 0;
    int32_t _parameterDataOffsetToSourceWave = 0;
    double _parameterValuesPerSecond = 441.0;
    double _secondsPerParameterValue = 1.0 / 441.0;
    double _tableValuesPerSecond = 441.0;
    double _externalTimeStart = 0;
    double _externalTimeEnd = 0;
    double _tableTimeScale = 1.0;
    QVBezierTimeModifier* _noteTimeModifier = nullptr;
    bool _tablesMade = false;
    bool _externalTimeLimitsValid = false;
    bool _timeModifierIsSetUp = false;
    bool _sourceWaveWasNotFound = false;
    QVData* _timeTable = nullptr;
    QVData* _outEnvelope = nullptr;
    QVData* _outFrequency = nullptr;
    QVData* _outFormantsFof = nullptr;
    QVData* _outFormantsOsf = nullptr;
    QVData* _noteEventData = nullptr;
    QVData* _phaseContinueModes = nullptr;
    QVData* _reverseTimeTable = nullptr;
    QVData* _origDistToCentralCurve = nullptr;
    QVData* _wideAlignPitchDiff = nullptr;
    QVData* _rawNoteBlend = nullptr;
    QVData* _noteBlend = nullptr;
    QVData* _outCent = nullptr;
    QVData* _midiPitchTable = nullptr;
    QVData* _midiEnvelopeTable = nullptr;
    QVData* _assignedNoteFreqs = nullptr;
    // While making the tables apart: the tables the play struct reads, kept
    // alive until the copies have replaced them there; nil otherwise.
    KTList* _tablesInPlay = nullptr;
    KTAudioTimeManager* _timeManager = nullptr;
    // The class version the segment was read with (-1 for a new segment).
    int32_t _decodedVersion = -1;
    KTDictionary* _decodedReference = nullptr;
    KTList* _decodedNotes = nullptr;
    bool _playsAssignedNotes = false;

    //==============================================================================
    // Original timing and score positions (with the time curves in QVWaveSegmentEditing.cpp)
public:
    // Whether the listed notes (none or empty: trivially) fit with their
    // original timing before the note that follows the last of them.
    bool hasRoomToResetNotesTimeCurveToOriginal(KTList* notes);
    // Every note moves to its original score position on the melody's time
    // map, the last keeping its length. Nothing (false) without a melody or
    // notes, or when the original positions fall along the segment (never
    // found, or all one position for several notes). Undoable.
    bool moveNotesToOriginalScorePositions();
};

KTObject* _KTNew_QVWaveSegment();
