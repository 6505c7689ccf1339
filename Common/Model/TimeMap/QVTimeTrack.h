// QVTimeTrack: the tempo and bar map of an arrangement or of an analysed
// recording. An ordered list of sections (QVBarTimeDefinition) converts
// between song seconds, quarter beats, quanta (3072 to the quarter note) and
// the bar, beat, sub-beat and tick shown to the user. The track also owns the
// time markers, the metronome click table and the cursors (clients) that
// views use to walk beats and bars.
//
//     QVTimeTrack* map = KTNewObject<QVTimeTrack>();   // 4/4 at 120 from 0 s
//     int bar, beat, subBeat, tick;
//     map->getPositionValuesForTime(0.5, &bar, &beat, &subBeat, &tick);   // 1, 2, 1, 0
//
// Every change is undoable through the undo manager of the track's root (its
// arrangement) and is announced upward as "timeTrackDidChangeKind".
//
// Threads: main thread only. The click table, once installed, is never
// changed in place; readers lock its data.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cstdint>
#include <vector>

class KTData;
class KTStorage;
class QVBarTimeDefinition;
class QVTimeMarker;
class QVTimeTrackClient;
class KTAudioMixerTrack;
class KTAudioTimeManager;
class KTAudioTimeStamp;
class QVHarmovaProcessor;
class QVPlaySegStruct;
class TZToneScale;

// One point of a tempo map: where a beat falls and what holds from there on.
struct QVTimeMapEntry {
    double time;   // song seconds
    double beat;   // quarter beats
    double tempo;  // quarter beats per minute up to the next entry
    int8_t numerator;
    int8_t denominator;
};

class QVTimeTrack : public KTModelObject {
    KT_DECLARE_CLASS(QVTimeTrack)
    KT_DECLARE_METHOD_TABLE()
public:
    enum DetectionState : int32_t { detectionUndefined = 0, detectionAutomatic = 1, detectionDefined = 2 };

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;

    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return true; }
    KTModelObject* getSuperobject() override { return _arrangement; }
    KTList* getSubobjects() override { return _barPositions; }

    static KTModelObjectChangeKind* timeTrackDidChangeKind();
    static KTModelObjectChangeKind* mixerTrackWasExchangedKind();
    static KTString* timeMarkerDidChangeNotificationName();
    // A track with the initial map, made on first use and kept for the process.
    static QVTimeTrack* defaultTimeTrack();

    //==============================================================================
    // Accessors

    KTList* getBarPositions() const { return _barPositions; }
    QVBarTimeDefinition* getFirstTimeDefinition();
    QVBarTimeDefinition* getLastTimeDefinition();
    bool isFirstBarTimeDefinition(QVBarTimeDefinition* section);
    // The arrangement that owns the track, nil for a recording's track. Only
    // its place as the root of the model tree (its undo manager) is used here.
    KTModelObject* getArrangement() const { return _arrangement; }
    int getDetectionState() const { return _detectionState; }
    void setDetectionState(int state) { _setDetectionState(state); }
    KTList* getTimeMarkers() const { return _timeMarkers; }
    double getSongTimeForBeatOrigin();

    //==============================================================================
    // The section in force

    QVBarTimeDefinition* getBarTimeDefinitionForExternalTime(double time);
    QVBarTimeDefinition* getBarTimeDefinitionForBeatTime(double beat);
    QVBarTimeDefinition* getBarTimeDefinitionForQuanta(int quanta);
    // barIndex is 0-based: 0 is the first bar of the map.
    QVBarTimeDefinition* getBarTimeDefinitionForBarNumber(int barIndex);
    bool hasBarTimeDefinitionsAfterTime(double time);
    // Moves from to the first section start in [from, to) and answers true.
    bool isBarDefinitionStartInRange(double* from, double to);

    //==============================================================================
    // Conversions

    double getBeatForSongTime(double time);
    double getSongTimeForBeat(double beat);
    double getTimeForQuanta(int quanta);
    int getQuantaForTime(double time, int grid, double* outTime = nullptr, bool adaptGrid = false);
    double getTempoAtTime(double time);
    double getTempoAtQuanta(int quanta);
    double getBarDurationAtTime(double time);
    int getBarQuantaAtTime(double time);
    double getQuarterBeatDurationAtTime(double time);
    void getPropertiesWithBarTempoAtTime(double time, int* num, int* denom, bool* triplets, double* tempo);
    void getPropertiesWithLocalTempoAtQuanta(int quanta, int* num, int* denom, bool* triplets, double* tempo);
    double getAverageBeatDuration();
    double getMaximumBeatDuration();
    double getBeatStartForExternalTime(double time);
    double getClosestBeatStartForExternalTime(double time);
    double getClosestBarStartForExternalTime(double time);

    // Bars, beats and sub-beats count from 1, ticks from 0; the bar before
    // the first bar is -1 (there is no bar 0).
    void getPositionValuesForTime(double time, int* bar, int* beat, int* subBeat, int* tick);
    void getPositionValuesForTimeFromBarDef(QVBarTimeDefinition* section, double time, int* bar, int* beat, int* subBeat, int* tick);
    double getTimeForPositionValues(int bar, int beat, int subBeat, int tick);
    // 0-based: 0 is the first bar of the map, -1 the bar before it.
    int getBarNumberForExternalTime(double time);
    // Move quanta to the bar start at or after (next) or at or before it and
    // answer that bar start's song time.
    double getNextBarStartForQuanta(int* quanta);
    double getPreviousBarStartForQuanta(int* quanta);

    //==============================================================================
    // Markers

    bool canAddMarkerWithStartAndEndTime(double start, double end);
    QVTimeMarker* getMarkerWithTitle(KTString* title);
    QVTimeMarker* getMarkerAtIndex(int index);
    void addTimeMarker(QVTimeMarker* marker);
    void removeTimeMarker(QVTimeMarker* marker);

    //==============================================================================
    // Clients: the track holds the only reference to each.

    QVTimeTrackClient* createTimeTrackClient();
    void deleteTimeTrackClient(QVTimeTrackClient* client);

    //==============================================================================
    // Undoable primitives

    void _insertBarPositionAtIndex(QVBarTimeDefinition* section, int index);
    void _addBarPosition(QVBarTimeDefinition* section);
    void _resortBarPositionToIndex(QVBarTimeDefinition* section, int index);
    void _removeBarPosition(QVBarTimeDefinition* section);
    // An empty or missing list is refused: the map never becomes empty.
    void _setBarPositions(KTList* sections);
    void _setDetectionState(int state);
    void _setClickTable(KTData* table);
    void _insertTimeMarkerAtIndex(QVTimeMarker* marker, int index);
    void _removeTimeMarker(QVTimeMarker* marker);
    // The click's processor reads the arrangement's play-information record
    // from then on (none without an arrangement).
    void _setArrangement(KTModelObject* arrangement);
    void invalidateAllBarPositions();

    //==============================================================================
    // Copies

    void initFromTimeTrack(QVTimeTrack* other);
    // Whether both maps place the same sections (start, signature, triplets,
    // tempo, individual beats) at the same song times; a copy made by
    // initFromTimeTrack is equivalent to its original. False for none.
    bool isEquivalentToTimeTrack(QVTimeTrack* other);
    void backup();
    bool resetToBackup();

    //==============================================================================
    // Metronome click: a table of doubles, 7 header values (first start, first
    // beat duration, first numerator + 0.1, end, entry count + 0.1, last beat
    // duration, last numerator + 0.1), then per beat its start and its number
    // in the bar + 0.1.

    void calcClicks();
    KTData* getClickTable() const { return _clickTable; }
    // TZPosValue pairs: a section start and its quanta per beat + 0.1, one per change.
    KTList* getQuantaPerBeatChanges() const { return _quantaPerBeatChanges; }
    bool isClickCalculationSuspended() const { return _clickCalculationSuspended; }
    void setClickCalculationSuspended(bool suspended) { _clickCalculationSuspended = suspended; }

    //==============================================================================
    // Tempo and signature edits. Each changes the map through undoable
    // primitives, so that one call is one undo step of the caller's step.

    KTList* setTempo(QVBarTimeDefinition* section, double tempo, bool shiftFollowing);
    KTList* setSignature(QVBarTimeDefinition* section, int numerator, int denominator);
    KTList* setSignatureDenom(QVBarTimeDefinition* section, int denominator);
    KTList* setTriplets(QVBarTimeDefinition* section, bool triplets);
    void setAllTriplets(bool triplets);
    KTList* setSignatureNum(QVBarTimeDefinition* section, int numerator);
    bool setDoubleTempo(QVBarTimeDefinition* section);
    bool setHalfTempo(QVBarTimeDefinition* section);
    bool setAllDoubleTempo();
    bool setAllHalfTempo();
    bool setEqualTempo();
    // Smooths the tempo of the whole map by filtering its sixteenths' times;
    // a map of one section stays as it is.
    void setSmoothTempoChanges();
    KTList* setEqualBeatsInCurrentBar(QVBarTimeDefinition* section);
    KTList* setEqualBeatsInFollowingBar(QVBarTimeDefinition* section);
    bool defineByBarDuration(double barStart, double barDuration, double referenceTime);
    bool deriveTempoFromBarMultipleDuration(double barStart, double duration);
    void setAutodetectedTempo(QVBarTimeDefinition* section, double startTime);
    KTList* modifyTimeByMovingBeat(double from, double to, bool shiftFollowing);
    KTList* modifyTimeByMovingBeatForDefinition(double from, double to, double startTime, bool adaptFirstBar, bool shiftFollowing);
    KTList* addOrRemoveBarDefinitionAtTime(double time, bool keepTempo);
    KTList* setFollowingBarsToSameTempo(QVBarTimeDefinition* section);
    KTList* setFollowingBarsToSameSignature(QVBarTimeDefinition* section);
    void changeTempoByFactor(double factor, double from, double to);
    void offsetBy(double seconds);
    void setBarOriginTo(double time);
    KTList* offsetByQuanta(int quanta);
    int reduceOriginByQuanta(int quanta);
    void deleteDefinitionsAfterTime(double time);
    bool adaptNeighbourBars(QVBarTimeDefinition* section);
    void adaptFirstBarStartToStartTime(double time);

    //==============================================================================
    // Sub-beats: the map as entries one sixteenth apart, and sections rebuilt
    // from them.

    static bool getAllSubBeatsFromTimeMapEntries(const std::vector<QVTimeMapEntry>& entries, std::vector<QVTimeMapEntry>* subBeats);
    static void adjustTempoJumpsAndRecalcTempoValues(std::vector<QVTimeMapEntry>* subBeats);
    std::vector<QVTimeMapEntry> getSubBeatsFromCurrentTimeTrackUpToBeat(double beat);
    static void writeSignatureOfBeatsToOtherBeats(const std::vector<QVTimeMapEntry>& from, std::vector<QVTimeMapEntry>* to);
    void makeNewBarPositionsFromSubBeatEntries(std::vector<QVTimeMapEntry>* subBeats, double tempoTolerance = 1.0, double spreadTolerance = 1.0);

    //==============================================================================
    // Time maps from outside: the events become sub-beats, which rebuild the
    // sections. A list that gives no usable sub-beats changes nothing.

    // The kinds of outside map (QVTimeMapType).
    enum : int {
        midiClockTimeMap = 0,          // KTAudioTimeStamps, one per received clock
        midiFileTimeMap = 1,           // stamps with beats, each followed by the environment of its tempo and signature
        harmovaBridgeTimeMap = 2,      // a host's stamps (beat and system time) and environments
        tempoTappingTimeMap = 3,       // stamps with beat and song time, one per tap
        tempoTappingSystemTimeMap = 4, // the same, timed by their system times
    };
    void takeTimeMap(KTList* list, int type, double tempoTolerance = 1.0, double spreadTolerance = 1.0);
    // The converters; false (and no sub-beats) when the list cannot be used.
    bool getSubBeatsFromMidiClockTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats);
    bool getSubBeatsFromMidiFileTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats);
    bool getSubBeatsFromHarmovaBridgeTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats);
    bool getSubBeatsFromTempoTappingTimeMap(KTList* list, bool useSystemTime, std::vector<QVTimeMapEntry>* subBeats);

    //==============================================================================
    // Playing the click (made on first use)

    QVHarmovaProcessor* getProcessor();
    QVPlaySegStruct* playStruct();
    // Switches the click on or off; the player finds its place again.
    void activateClick(bool on);
    bool isClickActive() const;
    void resetRunningState();
    void updatePlaySegStructs(KTAudioTimeStamp* timeStamp);
    // When the click's mixer track will be processed in the next slice.
    void initProcess();
    void setTimeManagerTo(KTAudioTimeManager* timeManager);
    void setClickGain(float gain);
    // 1 without a mixer track.
    float getClickGain();
    // The invisible mixer track, made on first request.
    KTAudioMixerTrack* getMixerTrack();
    KTAudioMixerTrack* getExistingMixerTrack() const;
    void setMixerTrack(KTAudioMixerTrack* mixerTrack);
    void _setMixerTrack(KTAudioMixerTrack* mixerTrack);

    //==============================================================================
    // Standard MIDI Files

    // The tempo-map track between the song times start and end: time
    // signatures, tempos and (when asked and a scale is given) the key
    // signature, as QVMidiEvents in quanta minus offset, sorted.
    KTList* getTimeTrackMidiEvents(float start, float end, int offset, TZToneScale* scale, bool withKeySignature);

private:
    void makeClickPlayer();
    void releaseClickPlayer();
    void handClickTableToPlayer(KTData* previous);
    void handPlayInfoToClickProcessor();
    // A recording that starts at sixteenth k0 replaces the map or is merged
    // into a defined one; signatures come from the map when copySignatures.
    void joinRecordedSubBeats(std::vector<QVTimeMapEntry>* recorded, int k0, double startTempo, bool copySignatures,
        std::vector<QVTimeMapEntry>* result);
    // Signature changes of sub-beats move to the bar line before them, or the
    // next one when they lie in the last quarter of their bar.
    static void snapSignatureChangesToBarLines(std::vector<QVTimeMapEntry>* subBeats);
    template <typename Edit>
    KTList* editOneSection(QVBarTimeDefinition* section, Edit edit);
    void markDefined();
    KTList* sectionsFrom(QVBarTimeDefinition* section);
    KTList* rebuildFollowingBars(QVBarTimeDefinition* section, bool takeTimingFromSection);
    QVBarTimeDefinition* sectionAt(int index);
    int indexOf(QVBarTimeDefinition* section);
    bool contains(QVBarTimeDefinition* section);
    void removeSectionsWithoutUndo(int from, int to);
    QVBarTimeDefinition* grabbedBeat(double from, double* beat, bool* atStart);

    KTList* _barPositions = nullptr;
    KTData* _clickTable = nullptr;
    KTList* _quantaPerBeatChanges = nullptr;
    KTModelObject* _arrangement = nullptr;
    int32_t _detectionState = detectionUndefined;
    // The click's mixer channel is kept as read from an archive and written
    // back, so that a saved arrangement keeps it.
    KTObject* _mixerTrack = nullptr;
    QVHarmovaProcessor* _processor = nullptr;
    QVPlaySegStruct* _playStruct = nullptr;
    KTList* _timeMarkers = nullptr;
    KTList* _timeTrackClients = nullptr;
    bool _clickCalculationSuspended = false;
    QVTimeTrack* _backupTimeTrack = nullptr;
    // Lists read from an archive, not retained: the coder holds them until
    // they are installed, once every object is read.
    KTList* _decodedBarPositions = nullptr;
    KTList* _decodedTimeMarkers = nullptr;
};

KTObject* _KTNew_QVTimeTrack();
