// Standard MIDI Files read for the family's model, each reader acting as the
// delegate of the framework's parser (KTMidiFileReader):
//
// QVMidiFileTimeMapReader turns the tempo and time-signature events of a
// file's first track into a time map for QVTimeTrack::takeTimeMap: a list of
// alternating KTAudioTimeStamps (beat set) and KTAudioTimeEnvironments (what
// changes at that beat).
//
//     KTRef<QVMidiFileTimeMapReader> reader = ...;
//     reader->initWithMidiFile(path);   // raises "KTMidiFileReaderException" on a malformed file
//     timeTrack->takeTimeMap(reader->getTimeMap(), QVTimeTrack::midiFileTimeMap);
//
// QVMidiFileFromQvdReader reads the "MIDI" and "MITO" chunks of a sound
// file's melody-definition file (the sound file's full name with ".qvd"
// appended, beside it or beside it inside its registered archive) without
// decoding the analysed source wave, and builds a notes-info dictionary:
//
//     "hasNotes"          KTNumber bool; the only key when false
//     "timeOffset"        KTNumber double, the sound file's offset to the beat origin
//     "totalBeatDuration" KTNumber double, the end of the last note in quarter notes
//     "keySignature"      KTNumber int, sharps positive, flats negative
//     "notes"             KTList of QVRawNote (track 1), in file order
//     "tempoChanges"      KTList of TZPosValue (beat, quarter notes per minute)
//     "timeSignatures"    KTList of TZPosValue2 (beat, numerator + 0.1, denominator + 0.1)
//
// The shared reader keeps the last 100 dictionaries with notes, by the sound
// file's posix path.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTAudioTimeEnvironment;
class KTAudioTimeStamp;
class KTData;
class KTDictionary;
class KTFilePath;
class KTList;
class KTString;

class QVMidiFileTimeMapReader : public KTObject, public KTMidiFileReaderDelegate {
    KT_DECLARE_CLASS(QVMidiFileTimeMapReader)
public:
    void initObject() override;
    void releaseObjects() override;

    // Parses the file; raises "KTMidiFileReaderException" when it is malformed.
    QVMidiFileTimeMapReader* initWithMidiFile(KTFilePath* path);
    // The same for a file's bytes.
    QVMidiFileTimeMapReader* initWithMidiData(KTData* data);
    KTList* getTimeMap() const { return _timeMap; }

    void midiFileReaderDidReadTimeSignatur(KTMidiFileReader* reader, int numerator, int denominator, int clocks,
        int thirtySeconds) override;
    void midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote) override;
    void _makeMapEntriesForBeat(double beat);

private:
    KTList* _timeMap = nullptr;
    double _tempo = 120;
    uint8_t _numerator = 4;
    uint8_t _denominator = 4;
    KTAudioTimeStamp* _currentStamp = nullptr;             // in the list
    KTAudioTimeEnvironment* _currentEnvironment = nullptr; // in the list
};

// One note of a notes-info dictionary; a negative duration marks a note still open.
class QVRawNote : public KTObject {
    KT_DECLARE_CLASS(QVRawNote)
public:
    // Autoreleased.
    static QVRawNote* createWith(double beatStart, double secondStart, int note, int channel);

    double beatStart = 0;
    double beatDuration = -1;
    double secondStart = 0;
    double secondDuration = -1;
    double track2SecondStart = 0;
    double track2SecondDuration = -1;
    double track3SecondStart = 0;
    double track3SecondDuration = -1;
    int32_t noteNumber = 0;
    int32_t channel = 0;
};

class QVMidiFileFromQvdReader : public KTObject, public KTMidiFileReaderDelegate {
    KT_DECLARE_CLASS(QVMidiFileFromQvdReader)
public:
    static constexpr int kCacheSize = 100;

    // Observes its two progress-panel notifications from any sender.
    void initObject() override;
    void releaseObjects() override;
    // "QVMidiFileFromQvdReaderShowProgressPanel" opens the shared progress
    // panel ("Opening old QVDs", half way, no cancel); the hide notification
    // closes it.
    void handleNotification(KTNotification* notification) override;
    bool isProgressPanelShown() const { return _progressPanelShown; }

    // The shared reader, made on first use and kept for the process.
    static QVMidiFileFromQvdReader* si();

    // The cached or newly read dictionary; none for a none path.
    KTDictionary* getNotesInfoForSoundFilePath(KTString* soundName, KTFilePath* soundFile);
    void uncacheNotesInfoForSoundFilePath(KTFilePath* soundFile);
    // Read without the cache (autoreleased). Raises "KTMidiFileReaderException"
    // for a malformed MIDI chunk.
    KTDictionary* getMidiNotesInfoFromQvdFileForSoundFilePath(KTString* soundName, KTFilePath* soundFile);
    // The dictionary of a Standard MIDI File's bytes with the given time
    // offset (autoreleased); the same failures.
    KTDictionary* getNotesInfoForMidiData(KTData* data, double timeOffset);
    // The "MIDI" chunk and the "MITO" value through timeOffset. A file
    // without the chunk whose sound has detected notes is rewritten in the
    // current form when the preferences allow it (asked once, with panels),
    // else its MIDI data is made from the analysis it holds.
    KTData* getMidiDataFromQvdFile(KTString* soundName, KTFilePath* soundFile, double* timeOffset);
    // The source-wave pool's naming: the current form, and the old form when it counts.
    KTFilePath* getQvdFilePath(KTFilePath* soundFile);
    KTFilePath* getQvdFilePath_oldFashion(KTFilePath* soundFile);

    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t data1, uint8_t data2) override;
    void midiFileReaderDidReadTimeSignatur(KTMidiFileReader* reader, int numerator, int denominator, int clocks,
        int thirtySeconds) override;
    void midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote) override;
    void midiFileReaderDidReadKeySignature(KTMidiFileReader* reader, int sharps, bool minor) override;

    //==============================================================================
    // Conversions over a notes-info dictionary; a dictionary that is none or
    // has no notes answers the input (or the default named).

    static double getBeatsForSeconds(double seconds, KTDictionary* info, bool useTimeOffset);
    static double getSecondsForBeats(double beats, KTDictionary* info, bool useTimeOffset);
    // 120 by default.
    static double getTempoAtBeat(double beat, KTDictionary* info);
    // 0 by default.
    static double getSoundFileTimeOffsetToBeatOrigin(KTDictionary* info);
    static bool hasNotes(KTDictionary* info);
    // (location, length) in seconds to beats; (-1, 0) by default and for a
    // negative location.
    static void getBeatRangeForTimeRange(float location, float length, KTDictionary* info, bool useTimeOffset,
        float* beatLocation, float* beatLength);
    // Two letters a note after the first: the step in pitch (U, E, D) and in
    // rhythm (L, E, S); none when the file has no notes.
    static KTString* getSearchRepresentationForFilePath(KTFilePath* soundFile);

    // Enters a dictionary into the shared cache as if read for the sound file
    // (tests and benchmarks stand in for analysis files with it).
    static void _cacheNotesInfoForSoundFilePath(KTDictionary* info, KTFilePath* soundFile);

private:
    double secondsForBeat(double beat);
    void startTrack(int track);
    void dropWorkingLists();

    KTList* _notes[3] = {nullptr, nullptr, nullptr};
    KTList* _tempoChanges = nullptr;
    KTList* _timeSignatures = nullptr;
    int32_t _trackIndex = -1;
    double _secondsPerBeat = 0.5;
    double _lastTempoBeat = 0;
    double _lastTempoSecond = 0;
    int32_t _keySignature = 0;
    int32_t _nextTempoIndex = 0;
    double _nextTempoBeat = 0;
    bool _progressPanelShown = false;
};

KTObject* _KTNew_QVMidiFileTimeMapReader();
KTObject* _KTNew_QVRawNote();
KTObject* _KTNew_QVMidiFileFromQvdReader();
