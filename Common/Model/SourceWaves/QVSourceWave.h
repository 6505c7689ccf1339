// QVSourceWave: one analysed recording. It names its sound file and holds the
// analysis of it: per-frame tables at 441 frames per second (pitch periods
// and cents, envelope, tonality, RMS), the note-separation candidates, the
// detected notes, the key, the tempo map, the detection parameters that made
// them and the play algorithm that suits the sound. Every wave segment cut
// from the recording refers to the same wave and reads its tables; the wave
// never changes the audio.
//
//     QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(path);
//     float* periods = wave->getLockedOrigPeriods();       // none before analysis
//     if (periods) { ...; wave->unlockOrigPeriods(); }
//     int frame = wave->dataIndexForSourceTime(1.5);        // 662 at 441 per second
//
// Frame i of every table stands for source time i / 441 s; a wave of duration
// D has N = trunc(D × 441) and every table holds N + 1 floats (data encoding
// 2, so archives store them big-endian). origCent is derived from origPeriods
// and never archived. Tables read from an archive are checked against N
// before use: a table of another length or a period that is not a positive
// number makes the archive unusable.
//
// The wave segments that play the wave register themselves (addWaveSegment);
// when the last one goes, the pool drops the wave unless the pasteboard still
// holds it.
//
// Threads: one thread at a time (the main thread, or the thread that runs a
// detection); playback reads audio through sound-file clients, never through
// the wave's ring buffers.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cstdint>
#include <functional>

class KTData;
class KTFilePath;
class KTList;
class KTSoundFile;
class KTSoundFileClient;
class KTString;
class KTUndoManager;
class QVDetectSoundfileParameters;
class QVMelody;
class QVMelodyNote;
class QVPlayAlgorithmParams;
class QVTimeTrack;
class QVWaveSegment;
class TZToneScale;
struct QVDetectionTables;

class QVSourceWave : public KTModelObject {
    KT_DECLARE_CLASS(QVSourceWave)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 27;
    static constexpr double kParameterValuesPerSecond = 441;
    static constexpr int kRingBufferFrames = 32768;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    KTUndoManager* getUndoManager() override;

    // Posted by a wave segment when a release leaves it held only by its
    // source wave's segment list.
    static KTString* waveSegmentDidBecomeUnusedNotificationName();

    //==============================================================================
    // Class-wide: the file being read, so that waves waking up from its archive
    // find their sound files next to it. Reads save and restore it, so they nest.

    static void setCurrentMainFilePath(KTFilePath* path);
    static KTFilePath* getCurrentMainFilePath();
    static void setOldMainFilePosixPath(KTString* path);
    static KTString* getOldMainFilePosixPath();

    // The undo manager of the application's current arrangement, asked for by
    // getUndoManager; the application installs it (none without).
    using CurrentUndoManagerFunction = KTUndoManager* (*)();
    static void setCurrentUndoManagerFunction(CurrentUndoManagerFunction function);

    //==============================================================================
    // State

    // Empties the analysis and keeps the sound file, its path and archive identifier.
    void resetToInitialState();
    void releaseDataTables();
    // Fresh origPeriods, origCent, origEnvelope, origRMS and origTonality of N + 1 floats.
    void makeDataTables();

    //==============================================================================
    // Sound file

    KTFilePath* getSoundFilePath() const { return _soundFilePath; }
    // Retaining; the cached posix path follows.
    void setSoundFilePath(KTFilePath* path);
    KTString* getSoundFileArchiveIdentifier() const { return _soundFileArchiveIdentifier; }
    void setSoundFileArchiveIdentifier(KTString* identifier);
    // The posix path of the sound-file path, fetched once and kept.
    KTString* getSoundFilePosixPath();
    KTSoundFile* getSoundFile() const { return _soundFile; }
    // Takes the file (retaining) as the wave's open sound file.
    void setSoundFile(KTSoundFile* soundFile);
    // A new sound file opened on the path, autoreleased; none when it cannot be
    // opened (never raises).
    KTSoundFile* getSoundFileFromPath(KTFilePath* path);
    void closeSoundFile();
    KTSoundFileClient* createSoundFileClient();
    void deleteSoundFileClient(KTSoundFileClient* client);
    bool isStereo();
    bool hasAmplitudeValuesOver1() const { return _hasAmplitudeValuesOver1; }
    bool hasAmplitudeValuesOver1NeedsChecking();

    //==============================================================================
    // Sizes and time conversion

    int getSampleCount() const { return _sampleCount; }
    double getSampleRate() const { return _sampleRate; }
    double getDuration() const { return _duration; }
    double getParameterValuesPerSecond() const { return _parameterValuesPerSecond; }
    int getParameterDataSize() const { return _parameterDataSize; }
    // trunc(t × values per second + 0.5), clamped to 0 … N.
    int dataIndexForSourceTime(double seconds);
    // i / values per second, clamped to 0 … duration.
    double sourceTimeForDataIndex(int index);

    //==============================================================================
    // Tables. Plain accessors answer the KTData without locking (none when
    // missing); origRMS, vibratoAmpCurve, testData1 and testData2 make theirs
    // on demand. Each locking call answers the first float (none when the table
    // is missing) and is paired with its unlock around one computation.

    KTData* origPeriods() const { return _origPeriods; }
    KTData* origCent() const { return _origCent; }
    KTData* origEnvelope() const { return _origEnvelope; }
    KTData* origTonality() const { return _origTonality; }
    KTData* origRMS();
    KTData* vibratoAmpCurve();
    KTData* testData1();
    KTData* testData2();
    bool isOrigRMSValid() const { return _origRMSValid; }

    float* getLockedOrigPeriods();
    void unlockOrigPeriods();
    float* getLockedOrigCent();
    void unlockOrigCent();
    float* getLockedOrigEnvelope();
    void unlockOrigEnvelope();
    float* getLockedOrigTonality();
    void unlockOrigTonality();
    float* getLockedOrigRMS();
    void unlockOrigRMS();
    float* getLockedVibratoAmpCurve();
    void unlockVibratoAmpCurve();
    float* getLockedSourceTestData1();
    void unlockSourceTestData1();
    float* getLockedSourceTestData2();
    void unlockSourceTestData2();

    // N + 1 values, nonzero for a frame that is not silent; kept until the
    // silence limit changes or the tables go.
    int* getNonSilentRmsVals();
    // The sample positions at which successive pitch periods start (first 0).
    KTData* getRawPeriodData();
    // One float: the frequency of the first note's detected pitch; none without notes.
    KTData* getNotePitchData();

    void* getAdditionalWaveData1() const { return _additionalWaveData[0]; }
    void* getAdditionalWaveData2() const { return _additionalWaveData[1]; }
    void* getAdditionalWaveData3() const { return _additionalWaveData[2]; }

    //==============================================================================
    // Samples

    // The samples of channels 0 and 1 at source time t (0 outside the sound,
    // right 0 on a mono file), read through the wave's ring buffers.
    void getSampleValuesForPos(double seconds, float* left, float* right);
    KTAudioRingBuffer* getLeftAudioRingBuffer();
    KTAudioRingBuffer* getAudioRingBuffer() { return getLeftAudioRingBuffer(); }
    KTAudioRingBuffer* getRightAudioRingBuffer();
    void disposeAudioRingBuffers();

    //==============================================================================
    // Analysis results

    bool hasDetectedNotes() const { return _hasDetectedNotes; }
    float getMaxAmplitude() const { return _maxAmplitude; }
    KTList* getNoteSeparations() const { return _noteSeparations; }
    KTList* getPercussiveSeparations() const { return _percussiveSeparations; }
    bool isPercussive() const { return _percussive; }
    bool hasLowPhaseCoherence() const { return _lowPhaseCoherence; }
    float getPhaseCoherence() const { return _phaseCoherence; }
    float getPitchBarycenter() const { return _pitchBarycenter; }
    float getPercussiveQuality() const { return _percussiveQuality; }
    float getRhythmicQuality() const { return _rhythmicQuality; }
    // Property k (1 to 6) of the energy-relevant regions.
    float getEnergyRegionProperty(int k) const { return (k >= 1 && k <= 6) ? _energyRegionProperties[k - 1] : 0; }
    float getReferenceAttackPeakValue() const { return _referenceAttackPeakValue; }
    float getReferencePeakRmsLevel() const { return _referencePeakRmsLevel; }
    TZToneScale* getToneScale() const { return _toneScale; }
    QVTimeTrack* getTimeTrack() const { return _timeTrack; }
    QVDetectSoundfileParameters* getDetectSoundfileParameters() const { return _detectSoundfileParameters; }
    void setDetectSoundfileParameters(QVDetectSoundfileParameters* parameters);
    QVPlayAlgorithmParams* getPlayAlgorithm() const { return _playAlgorithm; }
    void setPlayAlgorithm(QVPlayAlgorithmParams* playAlgorithm);
    // Copies the scale into the wave's own scale.
    void setToneScaleTo(TZToneScale* scale);
    // Makes the wave's time track a copy of the track.
    void setTimeTrackTo(QVTimeTrack* track);

    //==============================================================================
    // Derived values

    float getSilenceNoteLimit();
    void setSilenceNoteLimit(float limit);
    float getRelativeSilenceNoteLimit();
    float getMinAlwaysUsedAttackPeakValue();
    float getDefaultFormantShiftForUpTranspositions() const { return _formantShiftUp; }
    void setDefaultFormantShiftForUpTranspositions(float cents) { _formantShiftUp = cents; }
    float getDefaultFormantShiftForDownTranspositions() const { return _formantShiftDown; }
    void setDefaultFormantShiftForDownTranspositions(float cents) { _formantShiftDown = cents; }
    float getDefaultFormantShiftForTransposition(float transposition);
    bool shouldForceAllNotesToScalePositionsOnScaleSnap() const { return _forceNotesToScalePositions; }
    void setShouldForceAllNotesToScalePositionsOnScaleSnap(bool flag) { _forceNotesToScalePositions = flag; }
    bool notesHaveTonalMeaning();
    void setNotesHaveTonalMeaning(bool flag);
    bool wantsEventBasedPlayAlgorithm();
    bool definitionNeedsChecking();
    void setDefinitionNeedsChecking(bool flag);
    bool playAlgorithmCanChangeFormants();
    void doTestAction() {}

    //==============================================================================
    // Notes and wave segments

    KTList* getNotes() const { return _notes; }
    // Copies of the notes, contained in this wave, with their edits reset.
    void takeNotesFromNotes(KTList* notes);
    // The segment's note list becomes the edited notes (not retained).
    void takeEditedNotesFromWaveSegment(QVWaveSegment* segment);
    KTList* getEditedNotes() const { return _editedNotes; }
    void takeNotesFromEditedNotes(bool forget);
    void addWaveSegment(QVWaveSegment* segment);
    void removeWaveSegment(QVWaveSegment* segment);
    KTList* waveSegments() const { return _waveSegments; }
    bool isUsedByWaveSegments();
    void setFallBackUndoManager(KTUndoManager* undoManager);

    //==============================================================================
    // Saving

    // The work after decoding, done once by whichever object wakes first (the
    // wave or a wave segment of the same archive): opens and checks the sound
    // file, upgrades old versions, rebuilds origCent and pools the wave. A
    // failure cancels the coder with its reason.
    void performAdditionalInitsIfNeeded(KTCoder* coder);
    int getVersion() const { return _version; }
    static int getCurrentVersion() { return kClassVersion; }
    bool needsToBeSaved() const { return _needsToBeSaved; }
    void didSave() { _needsToBeSaved = _heldWithoutDefinitionFile = false; }
    bool fileFormatIsUpToDate() const { return _fileFormatIsUpToDate; }
    void increaseSaveIteration() { ++_saveIteration; }
    int getSaveIteration() const { return _saveIteration; }
    bool isDetecting() const { return _detecting; }
    bool writesDefinitionAfterDetection() const { return _writesDefinitionAfterDetection; }
    double getMP3ConvertedStartOffset() const { return _mp3ConvertedStartOffset; }

    //==============================================================================
    // The sound file on disk

    // Renames the sound file and its definition file; false, with both under
    // their old names, when either move fails.
    bool renameSoundFile(KTString* name);
    // Whether the sound file lies in the recording folder of the preferences.
    bool isRecordedInTemporarySoundFilePool();
    // Copies the sound file and its definition file into the folder (under an
    // alternate name when the name is taken) and rebinds the wave to the
    // copy; on failure the wave reopens its old file and answers false.
    bool copySoundFileToDirectory(KTFilePath* directory);
    // Shifts the analysis onto the MP3-converted sound file that replaced the
    // original ("_orig_" + name in the same folder), by the lag that matches
    // the two files best; false, with the analysis unchanged, when the two do
    // not belong together.
    bool tryToAdaptToMP3ConvertedSoundFile();
    // Writes sample buffers as a new sound file in the format of the wave's.
    void writeDataWithSoundSizeToFile(float** buffers, int frames, KTAudioChannelFormat channelFormat, KTString* posixPath);
    void writeDataWithSoundSizeToFile(float** buffers, KTString* posixPath);
    // Prepares an empty wave of the duration whose periods and tonality the
    // renderer writes during an export: both tables stay locked until the
    // export is finished.
    void initForExport(double duration);
    // Completes the exported wave from the rendered file at path and the
    // melody range [start, end) that was rendered (tempo factor dividing
    // time, pitch factor a frequency ratio; lastIndex the last frame the
    // renderer wrote, -1 for none). False when the file does not open or no
    // note of the melody lies in the range.
    bool finalizeExport(KTFilePath* path, QVMelody* melody, double start, double end, double tempoFactor, double pitchFactor, int lastIndex);

    //==============================================================================
    // Detection. The signal stages run in a detection pipeline whose results
    // the wave takes over; note making, tempo and key then work on the
    // wave's own tables. Progress goes out on the default center with the
    // wave as sender: "KTSourceWaveWillStartDetectionNotification", then
    // "KTCodingProgressNotification" ({"progress": 0.05 .. 0.95}), then
    // "KTSourceWaveDidFinishDetectionNotification".

    // Full detection of the sound file. Answers the wave, pooled and, where
    // the definition file may be written, saved beside the sound file. A wave
    // whose definition file cannot be written (read-only folder, a bank that
    // holds none) is answered and pooled all the same, and the pool keeps it
    // while the program runs so that it is not detected again on every
    // request. None when the sound file cannot be opened.
    QVSourceWave* initFromSoundFilePath(KTString* identifier, KTFilePath* path, QVDetectSoundfileParameters* parameters);
    // The signal stages on the open sound file, filling the tables, the
    // separation lists and the measures of the sound.
    void detectSourceWave();
    // The detected notes from the separation candidates, with the time map
    // (while it is undetermined) and the notes' score positions.
    void separateAndEvaluateNotes();
    // Redoes the notes for another kind of sound (0 pitched, 1 percussive,
    // any other polyphonic); whether the definition file was written.
    bool resetDetectionToMode(int mode);
    void reSeparateNotes();
    // The segment being edited, else every segment of the wave, takes the detected notes.
    void propagateNotesDetected();
    // Scans channel 0 for samples beyond ±1.
    void checkAmplitudeValuesOver1();
    static KTString* willStartDetectionNotificationName();
    static KTString* didFinishDetectionNotificationName();
    // Set when the definition file of a detected wave could not be written:
    // the pool keeps such a wave until the program ends (or a later write succeeds).
    bool isHeldWithoutDefinitionFile() const { return _heldWithoutDefinitionFile; }
    // While set, a wave that wakes up undetected is opened and sized but not
    // analysed (queries of the detection state never start one).
    static void setDetectionSuppressed(bool suppressed);
    static bool isDetectionSuppressed();
    // Opens the sound file at path when none is open, sizes the wave for it
    // and pools it; false when the file cannot be opened.
    bool openSoundFileAndPool(KTString* identifier, KTFilePath* path);

    // The original score positions of every detected note on the time map
    // (the wave's own for none), on a grid of quanta: quantize mode for a
    // grid other than 0 (3072 for one below 0), variable grids for 0.
    void findOriginalScoreNotePositions(QVTimeTrack* track, int grid);
    // The original score positions of the notes of subset (every note of
    // notes for an empty or missing one): on an eighth and the wave's own time
    // map, unless no detection runs and the application's melody view in
    // front defines a melody of this wave; then on that view's assign grid
    // and its arrangement's time map.
    void findOriginalScoreNotePositions(KTList* notes, KTList* subset, bool flag);
    // Whether the application's melody view in front is in a melody-definition
    // mode and shows a melody whose base wave segment plays this wave; when it
    // is, track and grid receive its arrangement's time map and its assign
    // grid. The application installs it at its start (none: never).
    using DefinitionViewGridFunction = bool (*)(QVSourceWave* wave, QVTimeTrack** track, int* grid);
    static void setDefinitionViewGridFunction(DefinitionViewGridFunction function);

    //==============================================================================
    // Detected notes as MIDI, in quanta from the start of the bar that holds
    // the first note; channel 1, velocity 64.

    // [the time map's tempo, signature and key events; the notes on their
    // score positions; on their time anchors; at their exact start and end]
    // (autoreleased), or none without detected notes or when no note event
    // comes out. startTime becomes the song time of the origin (0 for none).
    // With groupAsOne a note group counts as one note keyed by its main note.
    KTList* getNotesAsMidiTracks(double* startTime, bool groupAsOne);
    // Appends each detected note's on and off events to the three lists;
    // nothing without a time map or detected notes.
    void getNotesAsMidiNotes(int origin, KTList* quantised, KTList* anchored, KTList* exact, bool groupAsOne);

    //==============================================================================
    // Separation candidates and note curves

    // New autoreleased lists of the candidates with from <= peak time <= to
    // (copies when asked).
    KTList* getNoteSeparationsForSourceTimeRange(double from, double to, bool copies);
    KTList* getPercussiveSeparationsForSourceTimeRange(double from, double to, bool copies);
    // The sample position nearest the time where the signal crosses zero
    // (within 0.7 periods), in seconds.
    double getClosestZeroPositionFor(double seconds);
    // Every note's time curve from its anchor to the next note's anchor, on
    // the diagonal, with the handle room given.
    static void setupNoteBezierSegments(KTList* notes, float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit);
    // The note's averages (pitch centre, pitch quality, maximum energy) from
    // the wave's tables.
    void findNoteAverages(QVMelodyNote* note);
    // Runs a note analysis over the wave's locked tables; false (and nothing
    // run) while the wave has no analysis tables.
    bool analyseWithTables(const std::function<void(const QVDetectionTables&)>& analysis);

    //==============================================================================
    // Pitch re-detection and its undo

    // Re-detects the pitch tables under a run of consecutive detected notes;
    // 3 after a re-detection, 0 for no notes.
    int redetectPitchForNotes(KTList* notes, float sensitivity, bool useCombFilter, bool useSuboctave, bool setPitchDirectly);
    // Registers the undo step for frames [index, index + count) of the pitch tables.
    void _willSetPitchDetectionValues(int index, int count);
    // The undo and redo primitive (also reached by name); data that does not
    // fit the tables at index changes nothing.
    void _setPitchDetectionValues(KTData* periods, KTData* cents, KTData* tonality, int index, int count);
    void backupPitchDetectionValues();
    void restorePitchDetectionValues();
    void releasePitchDetectionBackup();
    // Fills the vibrato table from the pitch tables.
    void calcVibratoCurve();
    // Whether notes re-detected by the user are saved at once; the
    // application installs the answer (false without).
    using ShouldSaveImmediatelyFunction = bool (*)();
    static void setShouldSavePitchDetectCorrectionImmediatelyFunction(ShouldSaveImmediatelyFunction function);

    //==============================================================================
    // Definitions made from edits

    // The edited notes become the wave's definition with the given key, tempo
    // map and play algorithm, and the definition file is written; false when
    // it may not or could not be written (the new definition stays in memory).
    bool resetDefinitionAndSave(TZToneScale* scale, QVTimeTrack* timeTrack, QVPlayAlgorithmParams* playAlgorithm, bool tonalMeaning,
        KTList* notes);

    // The analysis version as an older definition file would have given it.
    void _setVersion(int version) { _version = version; }

protected:
    // The legacy tables exist only between decoding an old archive and its upgrade.
    KTData* _legacyPitchValidity = nullptr;
    KTData* _legacyVoicedFrames = nullptr;

    // Fields in declared order.
    int32_t _pitchMatrixFrameCount = 0;
    float* _pitchMatrix = nullptr;
    KTList* _pitchMatrixPeaks = nullptr;
    void* _additionalWaveData[3] = {nullptr, nullptr, nullptr};
    bool _writesDefinitionAfterDetection = true;
    KTFilePath* _soundFilePath = nullptr;
    KTString* _soundFileArchiveIdentifier = nullptr;
    QVDetectSoundfileParameters* _detectSoundfileParameters = nullptr;
    int32_t _sampleCount = 0;
    double _sampleRate = 0;
    double _duration = 0;
    double _parameterValuesPerSecond = 0;
    int32_t _parameterDataSize = 0;
    bool _hasDetectedNotes = false;
    float _maxAmplitude = 1.0f;
    bool _hasAmplitudeValuesOver1 = false;
    bool _amplitudeOver1Checked = false;
    int32_t _saveIteration = 0;
    KTList* _noteSeparations = nullptr;
    KTList* _percussiveSeparations = nullptr;
    bool _percussive = false;
    bool _lowPhaseCoherence = false;
    float _pitchBarycenter = 130.8128f;
    float _percussiveQuality = 0;
    float _rhythmicQuality = 0;
    float _energyRegionProperties[6] = {0, 0, 0, 0, 0, 0};
    float _phaseCoherence = 1.0f;
    float _referenceAttackPeakValue = 0.001f;
    float _referencePeakRmsLevel = 0.001f;
    float _formantShiftUp = 0;
    float _formantShiftDown = 0;
    bool _forceNotesToScalePositions = false;
    KTData* _origPeriods = nullptr;
    KTData* _origEnvelope = nullptr;
    KTData* _origRMS = nullptr;
    KTData* _origTonality = nullptr;
    bool _origRMSValid = false;
    KTList* _notes = nullptr;
    TZToneScale* _toneScale = nullptr;
    QVTimeTrack* _timeTrack = nullptr;
    QVPlayAlgorithmParams* _playAlgorithm = nullptr;
    KTSoundFile* _soundFile = nullptr;
    KTData* _origCent = nullptr;
    KTData* _vibratoAmpCurve = nullptr;
    KTData* _pitchBackups[3] = {nullptr, nullptr, nullptr};
    KTData* _testData1 = nullptr;
    KTData* _testData2 = nullptr;
    KTList* _waveSegments = nullptr;
    KTList* _editedNotes = nullptr;
    int* _nonSilentRmsVals = nullptr;
    KTAudioRingBuffer* _leftRingBuffer = nullptr;
    KTAudioRingBuffer* _rightRingBuffer = nullptr;
    KTString* _soundFilePosixPath = nullptr;
    bool _needsToBeSaved = true;
    bool _fileFormatIsUpToDate = true;
    bool _detecting = false;
    int32_t _version = 0;
    double _mp3ConvertedStartOffset = 0;
    KTUndoManager* _fallBackUndoManager = nullptr;
    // Set while the wave lets go of its objects or swaps in decoded ones: no
    // undo step may be recorded then (one would hold the wave again).
    bool _recordsNoUndo = false;
    bool _heldWithoutDefinitionFile = false;

    // A new table of N + 1 floats with data encoding 2, retained.
    KTData* newFrameTable();
    float* lockTable(KTData* table);
    void unlockTable(KTData* table);
    // origCent from origPeriods; answers the tonality-weighted mean cent (and
    // whether any frame was pitched) for the pitch barycenter.
    bool rebuildOrigCent(float* meanCent);
    void dropSegment(QVWaveSegment* segment);
    // Whether decoded sizes and tables agree and every period is a positive number.
    bool hasUsableTables();
    void upgradeLegacyTables();
    // The wave's tables as note making reads them; lockTables must be paired
    // with unlockTables around the use of the view.
    QVDetectionTables lockTables();
    void unlockTables();
    void assignKeyToNotes();
    void takePlayAlgorithmDecision(bool eventBased, float attack, int fourierSize);
    void applyMedianRule();
};

KTObject* _KTNew_QVSourceWave();
