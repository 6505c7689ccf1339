// QVArrangement: the root of an edited phrase. It owns the tracks (one melody
// each), the tempo and bar map, the tone scale, the mixer (made on first
// use), the undo manager of the whole model tree, a user-info dictionary, the
// play range and position, the sound range, and the global play tempo, pitch,
// formant and portamento values with twenty test parameters.
//
//     KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
//     arrangement->createUndoManager();
//     QVTrack* track = arrangement->addTrack();            // "Track 1", with an empty melody
//     arrangement->setArrangementPlayRange(2, 4, true, -1); // snapped to bar starts
//     arrangement->setArrangementPitch(1.5f);              // heard at once through getPlayInfo()
//     ...
//     arrangement->disposeTracks();                        // before the last release
//
// Undo: public operations check and convert, then call the underscore
// primitives; each primitive registers its inverse by name, stores, and
// reports its change kind. Every change below (tracks, melodies, notes, time
// sections) travels up to the arrangement.
//
// Threads: main thread, except the play-information record, which the audio
// thread reads without a lock (each field is written with one store), and the
// play tempo factor, which the instrument also sets from the audio thread
// (setArrangementPlayTempoInRenderThread) and the audio thread reads.
#pragma once

#include "Common/Model/Arrangement/QVPlayInfo.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <atomic>
#include <cstdint>

class KTAudioMixer;
class KTAudioMixerTrack;
class KTAudioTimeStamp;
class KTDictionary;
class KTFilePath;
class KTList;
class KTString;
class KTUndoManager;
class QVMelody;
class QVTimeTrack;
class QVTrack;
class TZToneScale;

class QVArrangement : public KTModelObject {
    KT_DECLARE_CLASS(QVArrangement)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 10;
    // More tracks than this at once are cut after an alert.
    static constexpr int kMaximumTracksInsertedAtOnce = 16;

    QVArrangement();
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;
    bool hasSuperobject() override { return false; }
    KTModelObject* getSuperobject() override { return nullptr; }
    bool hasSubobjects() override { return true; }
    // A new list: the tracks in order, the time track, the tone scale.
    KTList* getSubobjects() override;
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;
    KTUndoManager* getUndoManager() override { return _undoManager; }

    //==============================================================================
    // Change kinds and notification names

    static KTModelObjectChangeKind* playRangeDidChangeKind();
    static KTModelObjectChangeKind* tracksDidChangeKind();
    static KTModelObjectChangeKind* trackOrderDidChangeKind();
    static KTModelObjectChangeKind* currentPositionDidChangeKind();
    static KTModelObjectChangeKind* loopStateDidChangeKind();
    static KTModelObjectChangeKind* clickStateDidChangeKind();
    static KTModelObjectChangeKind* arrTempoDidChangeKind();
    static KTModelObjectChangeKind* arrPitchDidChangeKind();
    static KTModelObjectChangeKind* arrFormantDidChangeKind();

    //==============================================================================
    // Life cycle

    // From the last track to the first, each melody gives up its notes; then
    // the undo manager goes, which breaks the references its steps hold.
    void disposeTracks();
    void createUndoManager();
    void disposeUndoManager();

    KTDictionary* getUserInfo() const { return _userInfo; }
    void setUserInfo(KTDictionary* userInfo);
    // Not retained: a member of the track list or none.
    QVTrack* getQuantizeMasterTrack() const { return _quantizeMasterTrack; }
    void setQuantizeMasterTrack(QVTrack* track) { _setQuantizeMasterTrack(track); }
    void _setQuantizeMasterTrack(QVTrack* track) { _quantizeMasterTrack = track; }
    bool importedSoundsShouldAdaptTempo() const { return _importedSoundsShouldAdaptTempo; }
    void setImportedSoundsShouldAdaptTempo(bool flag) { _importedSoundsShouldAdaptTempo = flag; }
    bool shouldAdaptLocatorsBarRelated() const { return _adaptLocatorsBarRelated; }
    void setShouldAdaptLocatorsBarRelated(bool flag) { _adaptLocatorsBarRelated = flag; }
    bool toneScaleChangesWillChangeAllNotes() const { return _toneScaleChangesChangeAllNotes; }
    void setToneScaleChangesWillChangeAllNotes(bool flag) { _toneScaleChangesChangeAllNotes = flag; }
    void melodyWasDetected();
    void melodyBecameUndetected();

    //==============================================================================
    // Tracks

    KTList* getTracks() const { return _tracks; }
    QVTrack* getTrackAtIndex(int index);
    QVTrack* getTrackForMixerTrack(KTAudioMixerTrack* mixerTrack);
    QVTrack* getFirstEmptyTrack();
    int getNumberOfUsedTracks();
    bool isEmpty();
    // After the last track whose melody is not empty.
    void insertTrack(QVTrack* track);
    void insertTrackAtIndex(QVTrack* track, int index);
    // A new track at the end, named "Track %d", with an empty melody.
    QVTrack* addTrack();
    // Position 1 before the reference track, 2 after it, 3 at the end, any
    // other at the start.
    void addTracks(QVTrack* referenceTrack, int position, int count);
    // Keeps the last remaining track.
    void removeTrack(QVTrack* track);
    void resortTrackToIndex(QVTrack* track, int index);
    void resortTrackToIndexAndNotify(QVTrack* track, int index);

    void _insertTrackAtIndex(QVTrack* track, int index);
    void _addTrack(QVTrack* track);
    void _removeTrack(QVTrack* track);
    void _setTracks(KTList* tracks);
    void _resortTrackToIndex(QVTrack* track, int index);
    void _resortTrackToIndexAndNotify(QVTrack* track, int index);

    //==============================================================================
    // Queries over the melodies (new autoreleased lists)

    KTList* getMelodies();
    KTList* getNonEmptyMelodies();
    KTList* getAllWaveSegments();
    // In order of first appearance, each once.
    KTList* getAllSourceWaves();
    KTList* getAllSoundFiles();
    KTList* getAllSoundFilePaths();
    // The earliest melody sound start (0 without melodies); clampToZero
    // answers at most 0.
    double getArrangementSoundStart() { return getArrangementSoundStart(false); }
    double getArrangementSoundStart(bool clampToZero);
    // The latest melody sound end; 1.0 without melodies.
    double getArrangementSoundEnd();
    bool allMelodiesReflectOriginalSourceWave();
    void dropSegmentsMissingSourceWaves();

    //==============================================================================
    // Mixer and playback

    void createMixer();
    KTAudioMixer* getMixer();
    // [click mixer track, the tracks' mixer tracks in track order].
    void sortMixerTracks();
    void initProcess();
    void updatePlaySegStructs(KTAudioTimeStamp* timeStamp);
    // While the audio thread may render the tracks: prepares what playing
    // from the stamp needs and finishes nothing.
    void preparePlaySegStructs(KTAudioTimeStamp* timeStamp);
    // None makes every track audible.
    void setTracksAudible(KTList* tracks);
    void connectMidiSendersIfNeeded();
    void disconnectMidiSenders();
    KTList* getTracksInRecordingState();
    bool areTracksInRecordingState();
    KTList* getTracksWhichHaveBeenRecorded();
    bool hasTracksWhichHaveBeenRecorded();
    // Every recorded track inserts its files (QVTrack::insertRecordedFile);
    // the recording sets the tempo only when one track was recorded.
    void insertRecordedFiles(int quantaSize, bool tempoFromRecording);

    //==============================================================================
    // Play information (read by the audio thread through the pointer)

    playInfoStruct* getPlayInfo() { return &_playInfo; }

    //==============================================================================
    // Play range, position, loop mode. Seconds of song time; grids in quanta
    // (0 no snapping, -1 the closest bar start).

    double getArrangementPlayRangeStartPos() const { return _playRangeStart; }
    double getArrangementPlayRangeEndPos() const { return _playRangeEnd; }
    int getArrangementPlayRangeStartQuanta();
    int getArrangementPlayRangeEndQuanta();
    double getArrangementCurrentPos() const { return _currentPosition; }
    bool getArrangementLoopMode() const { return _loopMode; }
    void setArrangementPlayRangeStartPos(double seconds);
    void setArrangementPlayRangeEndPos(double seconds);
    void setArrangementPlayRange(double start, double end, bool notify) { setArrangementPlayRange(start, end, notify, 0); }
    void setArrangementPlayRange(double start, double end, bool notify, int grid);
    void snapArrangementPlayRangeStartPos(int grid);
    void snapArrangementPlayRangeEndPos(int grid);
    void snapArrangementPlayRangeLocators(int grid);
    void moveArrangementPlayRange(int direction, bool byQuanta);
    void setArrangementPlayRangeToSoundLimits();
    void _setArrPlayRangeStartPos(double seconds);
    void _setArrPlayRangeEndPos(double seconds);
    void _setArrPlayRangeStartQuanta(int quanta);
    void _setArrPlayRangeEndQuanta(int quanta);
    void setArrangementCurrentPos(double seconds) { _setArrCurrentPos(seconds); }
    void _setArrCurrentPos(double seconds);
    void setArrangementLoopMode(bool loop);
    void _setArrLoopMode(bool loop);

    //==============================================================================
    // Sound range

    double getSoundStartTime() const { return _soundStartTime; }
    double getSoundEndTime() const { return _soundEndTime; }
    bool isSoundRangeLocked() const { return _soundRangeLocked; }
    void setSoundRangeLocked(bool locked) { _soundRangeLocked = locked; }
    void _setSoundStartTime(double seconds);
    void _setSoundEndTime(double seconds);
    void setSoundStartTime(double seconds);
    void setSoundEndTime(double seconds);
    void setSoundStartAndEndTime(double start, double end);
    void setArrangementSoundRangeToLocators();
    bool melodyRangeExceedsSoundRange();
    // Widens the sound range to the melodies; it never shrinks here.
    void updateSoundRange();
    void melodyTimeRangeDidChange(QVMelody* melody);
    void snapSoundStartTime(int grid);
    void snapSoundEndTime(int grid);

    //==============================================================================
    // Outside clock

    double getLocationInExternalTime() const { return _locationInExternalTime; }
    void setLocationInExternalTime(double seconds);
    double getLocationInExternalTimeOffset() const { return _locationInExternalTimeOffset; }
    void setLocationInExternalTimeOffset(double seconds) { _locationInExternalTimeOffset = seconds; }

    //==============================================================================
    // Global factors. Values outside the sane ranges below are clamped into
    // them (a tempo factor of 0 would stop time).

    static constexpr double kMinimumPlayTempo = 1.0 / 64;
    static constexpr double kMaximumPlayTempo = 64;
    static constexpr float kMinimumPitchOrFormant = 1.0f / 16;
    static constexpr float kMaximumPitchOrFormant = 16;
    static constexpr float kMinimumPortamentoTime = 0;
    static constexpr float kMaximumPortamentoTime = 10;
    static double clampedPlayTempo(double factor);
    static float clampedPitchOrFormant(float factor);
    static float clampedPortamentoTime(float seconds);

    double getArrangementPlayTempo() const { return _playTempo.load(std::memory_order_relaxed); }
    void setArrangementPlayTempo(double factor);
    void _setArrPlayTempo(double factor);
    // One store and nothing else: called while rendering to follow a host.
    void setArrangementPlayTempoInRenderThread(double factor) noexcept;
    double getArrangementDisplayTempo();
    void arrangementPlayTempoEditingFinished();
    float getArrangementPitch() const noexcept { return KTLoadRelaxed(_playInfo.pitchFactor); }
    void setArrangementPitch(float factor) { _setArrPitch(factor); }
    void _setArrPitch(float factor);
    void arrangementPitchEditingFinished();
    float getArrangementFormant() const noexcept { return KTLoadRelaxed(_playInfo.formantFactor); }
    void setArrangementFormant(float factor) { _setArrFormant(factor); }
    void _setArrFormant(float factor);
    float getArrangementPortamentoTime() const noexcept { return KTLoadRelaxed(_playInfo.portamentoTime); }
    void setArrangementPortamentoTime(float seconds) { _setArrPortamentoTime(seconds); }
    void _setArrPortamentoTime(float seconds);
    bool arrangementPlayTempoCanBeReset() const;
    bool arrangementPitchCanBeReset() const;
    bool arrangementFormantCanBeReset() const;
    // Indices 0 to 19; others are ignored.
    void setTestParameter(int index, float value);
    float getTestParameter(int index) const;
    // Bakes tempo, pitch and formant factors into the time map and the notes
    // (within the play range when asked) and resets them to 1.
    void applyGlobalOffsetsToArrangement(bool onlyWithinPlayRange);

    //==============================================================================
    // Time map

    QVTimeTrack* getTimeTrack() const { return _timeTrack; }
    void setArrangementTimeTrackTo(QVTimeTrack* timeTrack);
    void takeArrangementTimeTrackFromArrangementOfMelody(QVMelody* melody);
    void takeArrangementTimeTrackFromSourceWaveOfMelody(QVMelody* melody) { takeArrangementTimeTrackFromSourceWaveOfMelody(melody, true); }
    void takeArrangementTimeTrackFromSourceWaveOfMelody(QVMelody* melody, bool useMelodyOffset);
    // Adaptation 1: the notes follow the new map; 0: they keep their times and
    // find their score positions anew; other values leave them alone.
    void takeTimeMap(KTList* entries, int mapType, int adaptation, double tempoTolerance, double spreadTolerance);
    // State 1 while a change is being dragged.
    void arrangementTimeScaleChanged(int state);
    void backupTimeState();
    void undoTimeChanges();
    // Every source wave takes the arrangement's time map (its notes' original
    // score positions found again on the assign grid) and tone scale.
    void setAllMelodiesSourceWaveToArrangementToneScaleAndTimeTrack();
    // Whether the application's current melody view shows this arrangement;
    // when it does, quantaSize receives the grid on which that view assigns
    // notes (0: no grid, negative: one bar). The application installs it at
    // its start; without it, or with no such view, an eighth (1536) is used.
    using AssignQuantaSizeFunction = bool (*)(QVArrangement* arrangement, int* quantaSize);
    static void setAssignQuantaSizeFunction(AssignQuantaSizeFunction function);

    //==============================================================================
    // Click and tone scale

    void setArrangementClickActive(bool active);
    bool isArrangementClickActive();
    TZToneScale* getToneScale() const { return _toneScale; }
    void setArrangementToneScaleTo(TZToneScale* scale, int definitionState);
    void takeArrangementToneScaleFromArrangementOfMelody(QVMelody* melody);
    void setToneScaleStepsTo(TZToneScale* scale);

    //==============================================================================
    // Copies into neighbouring tracks

    // The selected notes of their melody's track into the next track
    // (direction 1) or the previous one when it takes them, else into the
    // first empty track (or a new one) moved beside it; cut moves them. The
    // pasted notes, or none when no track can take them.
    KTList* copyNotesToNeighbourTrack(KTList* notes, bool cut, int direction, bool take, bool randomize, bool unused);
    // Into a new track below the melody's; the new melody or none.
    QVMelody* copyMelodyToNeighbourTrack(QVMelody* melody);
    // Every melody into a new track below it, moved by shift, offset in pitch,
    // formant and speed angle; from firstOctaveIndex on (when 0 or more) a
    // further octave up with the octave formant offset.
    void duplicateAllMelodies(double shift, float pitchCents, float formantCents, double speedAngle, int firstOctaveIndex,
        float octaveFormantCents);
    // The most tracks the application allows: its answer, installed at its
    // start; without an application, the count set here (64 at first).
    using MaximumNumberOfMelodyTracksFunction = int (*)();
    static void setMaximumNumberOfMelodyTracksFunction(MaximumNumberOfMelodyTracksFunction function);
    static void setMaximumNumberOfMelodyTracks(int count);
    static int getMaximumNumberOfMelodyTracks();

    //==============================================================================
    // MIDI export (format 1, 3072 ticks per quarter note)

    // The plain events of the track's melody in quanta minus offset, on the
    // channel; none when the melody gives none. Autoreleased.
    KTList* getTrackNoteEvents(QVTrack* track, int startQuanta, int endQuanta, int offset, bool quantized, int channel);
    // The arrangement tracks of the mixer tracks (in the list's order, the
    // channel of each its place, at most 15) between the song times: into
    // one file at path, or one file per track named after it inside the
    // folder path. True when every file was written.
    bool writeMIDITracks(KTList* mixerTracks, bool oneFile, double start, double end, bool quantized, KTFilePath* path);

    //==============================================================================
    // Archive and the class-wide paths

    // Reads an arrangement document (a tagged "KTOA" file, chunk "DATA");
    // none on any failure. Autoreleased.
    static QVArrangement* createWithContentsOfFile(KTFilePath* path);
    // The classes an arrangement's archive may hold (its model, its mixer
    // and the built-in processors, and plain values): the unarchivers of
    // arrangement documents make nothing else.
    static KTList* getArchiveClassnames();
    static void setCurrentArrangementPosixPath(KTString* path);
    static KTString* getCurrentArrangementPosixPath();
    static void setStoredArrangementPosixPath(KTString* path);
    static KTString* getStoredArrangementPosixPath();

private:
    KTList* melodiesOf(bool nonEmptyOnly);
    void postNotification(const char* name);
    void tellMelodies(void (QVMelody::*message)());
    double snappedTime(double time, int grid);
    // A decoded arrangement wakes up before its time track has its sections:
    // the play range quanta are computed on first use.
    void ensurePlayRangeQuanta();

    double _locationInExternalTime = 0;
    double _locationInExternalTimeOffset = 0;
    double _soundStartTime = 0;
    double _soundEndTime = 0;
    KTList* _tracks = nullptr;
    TZToneScale* _toneScale = nullptr;
    QVTimeTrack* _timeTrack = nullptr;
    KTAudioMixer* _mixer = nullptr;
    KTDictionary* _userInfo = nullptr;
    QVTrack* _quantizeMasterTrack = nullptr;
    std::atomic<double> _playTempo{1.0};
    double _currentPosition = 0;
    double _playRangeStart = 0;
    double _playRangeEnd = 0;
    bool _loopMode = true;
    KTUndoManager* _undoManager = nullptr;
    int32_t _playRangeStartQuanta = 0;
    int32_t _playRangeEndQuanta = 0;
    playInfoStruct _playInfo;
    bool _timeTrackChanged = false;
    bool _importedSoundsShouldAdaptTempo = false;
    bool _adaptLocatorsBarRelated = true;
    bool _soundRangeLocked = false;
    bool _toneScaleChangesChangeAllNotes = false;
    // The archive's objects, checked once every object is read.
    KTObject* _decodedTracks = nullptr;
    KTObject* _decodedToneScale = nullptr;
    KTObject* _decodedTimeTrack = nullptr;
    KTObject* _decodedMixer = nullptr;
    KTObject* _decodedUserInfo = nullptr;
    KTObject* _decodedQuantizeMasterTrack = nullptr;
    int32_t _decodedVersion = kClassVersion;
    bool _playRangeQuantaPending = false;
};

KTObject* _KTNew_QVArrangement();
