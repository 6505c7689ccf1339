// QVPlaySegStruct: the audio thread's view of one wave segment: everything
// the resynthesis processor needs to render it without touching the model.
// The wave segment hands its tables and settings over on the main thread;
// when playback nears the segment it is prepared (tables locked once, source
// rings created and filled from a sound-file client); the audio thread then
// renders it buffer after buffer and keeps the algorithm's running state
// here; when it leaves the play window it is finished again, after the
// current audio cycle has ended.
//
//     playStruct->setTimeTable(table);           // main thread, from the wave segment
//     playStruct->updatePrepareForPlay(stamp);   // main thread, follows the play window
//     if (playStruct->active && playStruct->prepared) render(playStruct);   // audio thread
//
// Hand-over rule: the main thread never unlocks or frees what the audio
// thread may read. Finishing clears `prepared`, waits for the end of the
// cycle, then unlocks. The note event data, the phase-continue modes and the
// output frequency are swapped while prepared: the new table is locked and
// published at once, the old one stays locked until its owner has waited for
// the end of a further cycle and calls releaseReplacedTables().
//
// While the audio thread may render the struct, the wave segment builds new
// tables apart and hands them over whole (replaceTables): each goes in place
// with one release store, and the audio thread reads these pointers with
// acquire loads (KTLoadAcquire for the plain ones). The tables replaced stay
// locked in QVReplacedPlayTable objects until whoever knows that no buffer
// which may read them runs any more lets those go.
//
// Threads: all operations on the main thread; the audio thread reads the
// locked pointers and the settings, and writes only the algorithm state, the
// countdowns, `started`, `tableTime` and the pending correction.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTData;
class KTList;
class KTSoundFileClient;
struct FCOMPLEX;

// The two source rings as one record (the second only for stereo).
struct QVRingBufferPair {
    KTAudioRingBuffer* rings[2];
};

class QVPlaySegStruct : public KTObject {
    KT_DECLARE_CLASS(QVPlaySegStruct)
public:
    static constexpr int kSharedBufferSize = 256;
    // The largest state, the granular algorithm's, fits.
    static constexpr int kAlgorithmStateBytes = 272;
    // The source range of a cycle stays cached with this many samples to spare.
    static constexpr int kCycleMarginSamples = 10000;

    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Hand-over from the wave segment (main thread)

    void setParameterDataOffsetToSourceWave(int offset) { _parameterDataOffset = offset; }
    int getParameterDataOffsetToSourceWave() const { return _parameterDataOffset; }
    void setStereo(bool stereo) { this->stereo = stereo; }
    // Retains the client, releasing the previous one.
    void setSoundFileClient(KTSoundFileClient* client);
    KTSoundFileClient* getSoundFileClient() const { return _soundFileClient; }
    // Clears the client and hands its reference to the caller, who gives it
    // back to the sound file (deleteSoundFileClient).
    KTSoundFileClient* takeSoundFileClient();
    void setTimeTable(KTData* table) { _timeTableData = table; }
    void setOutEnvelope(KTData* table) { _outEnvelopeData = table; }
    void setOutFormantsFof(KTData* table) { _outFormantsFofData = table; }
    void setOutFormantsOsf(KTData* table) { _outFormantsOsfData = table; }
    void setOrigPeriods(KTData* table) { _origPeriodsData = table; }
    void setOrigEnvelope(KTData* table) { _origEnvelopeData = table; }
    void setOrigTonality(KTData* table) { _origTonalityData = table; }
    // Not retained: the wave segment owns it. Its data is taken (and
    // retained) when the tables are next locked.
    void setTransformationFilter(KTObject* filter) { _transformationFilter = filter; }
    // These three may replace a table while the segment is prepared: the new
    // one is locked and published at once; the old one stays locked until
    // releaseReplacedTables().
    void setEventData(KTData* table);
    void setAllNotesPhaseContinueModes(KTData* table);
    void setOutFrequency(KTData* table);
    // After a further wait for the end of an audio cycle: unlocks the tables
    // that the three setters above replaced while prepared.
    void releaseReplacedTables();

    // The tables the audio thread reads, as one hand-over puts them in place.
    struct Tables {
        KTData* timeTable;
        KTData* outEnvelope;
        KTData* outFormantsFof;
        KTData* outFormantsOsf;
        KTData* outFrequency;
        KTData* eventData;
        KTData* phaseContinueModes;
    };
    // While locked: each table takes the place of the one read now, locked
    // and put in place with one release store, and each one replaced, still
    // locked, is added to `replaced` as a QVReplacedPlayTable; the caller
    // keeps those until no buffer that may read them runs any more. Unlocked,
    // the struct just takes the tables. Waits for nothing.
    void replaceTables(const Tables& tables, KTList* replaced);

    KTData* getEventDataObject() const { return _eventDataData; }
    KTData* getPhaseContinueModesObject() const { return _phaseModesData; }
    KTData* getOutFrequencyObject() const { return _outFrequencyData; }
    KTData* getTimeTableObject() const { return _timeTableData; }

    //==============================================================================
    // Time manager

    void setTimeManager(KTAudioTimeManager* timeManager);
    // The own one, else the global one.
    KTAudioTimeManager* getTimeManager() const;
    // The own one or nil.
    KTAudioTimeManager* getOwnTimeManager() const { return _timeManager; }
    // The preload window shared by all play structs, seconds.
    static void setPreloadDuration(double seconds);
    static double getPreloadDuration();

    //==============================================================================
    // Tables and playback (main thread)

    // True only when the event data and all nine other tables were present.
    bool lockPlaySegmentTables();
    void unlockPlaySegmentTables();
    bool areTablesLocked() const { return _tablesLocked; }
    bool needsSoundData() const { return mode.load() != 0; }

    // At the time manager's current song time (0 without one).
    void prepareForPlay();
    void _prepareForPlay(double songTime);
    void updatePrepareForPlay(KTAudioTimeStamp* timeStamp);
    // The part of updatePrepareForPlay that is safe while the audio thread
    // renders the chain: prepares the segment when the stamp needs it and
    // finishes none, since a sounding note may read one it no longer needs.
    void prepareForPlayIfNeeded(KTAudioTimeStamp* timeStamp);
    // Whether playing from the stamp needs the segment ready, and from which
    // song time (*songTime).
    bool isNeededForPlayAt(KTAudioTimeStamp* timeStamp, double* songTime) const;
    void checkForLoopMode() { checkForLoopMode(false); }
    void checkForLoopMode(bool force);
    // The source samples of the time manager's cycle within the segment, with
    // the margins; 0 and 0 without a cycle over it. Needs the time table locked.
    void getCycleSourceRange(int64_t* first, int64_t* length) const;
    void finishPlayState() { _finishPlayState(false); }
    void _finishPlayState(bool force);

    // The ring size for the segment's sample count and rate: the next power
    // of two above 1.2 s of audio, or above the whole segment when shorter.
    static int ringBufferSizeFor(int sourceSampleCount, double sourceSampleRate);

    //==============================================================================
    // Work buffers of the short-time Fourier algorithm

    // Grows the work buffers to the size (never shrinks); a struct that is
    // prepared stops being rendered until the new buffers are in place.
    void setFourierSizeAndMakeTables(int size);
    // Makes the work buffers that the current mode needs: the Fourier size for
    // the short-time Fourier algorithm, none for the others.
    void makeWorkBuffersForMode();
    int getFourierSizeOfWorkBuffers() const { return _workFourierSize; }
    int getWorkBufferChannelCount() const { return 2; }
    size_t getWorkBufferByteCount() const;
    // n + 1 floats, handed out from the second element so one before may be read.
    float* getAccumulator(int channel) const { return _accumulators[channel] ? _accumulators[channel] + 1 : nullptr; }
    float* getMagnitudes(int which, int channel) const { return _magnitudes[which][channel]; }
    FCOMPLEX* getComplexBuffer(int which, int channel) const { return _complexBuffers[which][channel]; }
    float* getSharedBuffer() const { return _sharedBuffer; }

    //==============================================================================
    // Fields read by the processor and its algorithms

    QVPlaySegStruct* next = nullptr;
    int32_t sourceSampleCount = 0;
    int32_t sourceSampleOffset = 0;
    double sourceSampleRate = 44100.0;
    double tableRate = 441.0;
    int32_t frameCount = 0;
    bool sourceWithinUnitRange = true;

    // Locked source tables, advanced to the segment's first frame.
    const float* origPeriods = nullptr;
    const float* origEnvelope = nullptr;
    const float* origTonality = nullptr;
    // Locked segment tables.
    std::atomic<const double*> eventData{nullptr};
    const double* timeTable = nullptr;
    const float* outEnvelope = nullptr;
    std::atomic<const float*> outFrequency{nullptr};
    const float* outFormantsFof = nullptr;
    const float* outFormantsOsf = nullptr;
    std::atomic<const uint8_t*> phaseContinueModes{nullptr};

    // The transformation filter's locked data, or null.
    const void* transformationData = nullptr;
    int32_t transformationPartialCount = 0;
    int32_t transformationPeriodCount = 0;
    float transformationBaseFrequency = 0;
    bool transformationUsesPhases = false;

    std::atomic<int32_t> mode{2};
    int32_t currentAlgorithm = 2;

    // The melody's values, read every buffer; null without a melody.
    const std::atomic<float>* melodyPitchRatio = nullptr;
    const std::atomic<float>* melodyFormantRatio = nullptr;
    const std::atomic<float>* melodyRealtimePitch = nullptr;
    const std::atomic<float>* melodyTakesGlobalOffsets = nullptr;

    float formantCorrection = 1.0f;
    int32_t periodMultiple = 1;
    float stretchPositionRatio = 0.5f;
    float stretchScalePow = 0.0f;
    float overallDecayFactor = 0.0f;
    float releaseRampTime = 0.0f;
    bool wantsPososcStretch = true;
    float attack = 1.0f;
    int32_t fourierSize = 0;
    float formantResolution = 0.5f;

    std::atomic<bool> active{false};
    bool stereo = false;
    // The margins: the wave segment sets them anew while the audio thread
    // may render the struct, each value whole.
    KTRelaxedValue<double> timeStart = 0;
    KTRelaxedValue<double> timeEnd = 0;
    KTRelaxedValue<double> limitStart = 0;
    KTRelaxedValue<double> limitEnd = 0;
    KTRelaxedValue<double> fadeInEnd = 0;
    KTRelaxedValue<double> fadeOutStart = 0;
    KTRelaxedValue<double> fadeInEndLimit = 0;
    KTRelaxedValue<double> fadeOutStartLimit = 0;
    KTRelaxedValue<double> timeScale = 1.0;
    KTRelaxedValue<double> pendingTimeCorrection = 0;
    std::atomic<bool> hasPendingTimeCorrection{false};
    int32_t parameterUpdateCountdown = 0;
    int32_t bufferRefillCountdown = 0;
    std::atomic<bool> prepared{false};
    std::atomic<bool> started{false};
    KTRelaxedValue<double> tableTime = 0;
    alignas(8) unsigned char algorithmState[kAlgorithmStateBytes] = {};

    // Source rings: one per channel.
    QVRingBufferPair* ringBuffers = nullptr;
    int32_t ringBufferCount = 0;

private:
    void freeWorkBuffers();
    void lockTransformationFilter();
    void unlockTransformationFilter();
    void lockSwappable(KTData* table, KTData*& field, KTData*& replaced, bool isLocked);
    // replaceTables for one table and the pointer the audio thread reads.
    template <class Bytes>
    void replaceLockedTable(KTData* table, KTData*& field, Bytes& bytes, KTList* replaced);
    double sourcePositionForPreparing(double d) const;

    KTSoundFileClient* _soundFileClient = nullptr;
    KTAudioTimeManager* _timeManager = nullptr;
    KTObject* _transformationFilter = nullptr;
    KTData* _lockedTransformationData = nullptr;
    int32_t _parameterDataOffset = 0;
    bool _tablesLocked = false;

    // The table objects whose bytes are locked above (owned by the wave
    // segment and the source wave).
    KTData* _eventDataData = nullptr;
    KTData* _phaseModesData = nullptr;
    KTData* _timeTableData = nullptr;
    KTData* _outFrequencyData = nullptr;
    KTData* _outEnvelopeData = nullptr;
    KTData* _outFormantsFofData = nullptr;
    KTData* _outFormantsOsfData = nullptr;
    KTData* _origPeriodsData = nullptr;
    KTData* _origEnvelopeData = nullptr;
    KTData* _origTonalityData = nullptr;
    // Swapped out while prepared and still locked until the next cycle end.
    KTData* _replacedEventData = nullptr;
    KTData* _replacedPhaseModes = nullptr;
    KTData* _replacedOutFrequency = nullptr;

    int32_t _workFourierSize = 0;
    float* _accumulators[2] = {};
    float* _magnitudes[2][2] = {};
    FCOMPLEX* _complexBuffers[5][2] = {};
    float* _sharedBuffer = nullptr;
};

KTObject* _KTNew_QVPlaySegStruct();

// QVReplacedPlayTable: a table a play struct no longer reads, which a buffer
// that ran when it was replaced may still read: it stays locked and alive
// until this object goes.
//
// Threads: main thread.
class QVReplacedPlayTable : public KTObject {
    KT_DECLARE_CLASS(QVReplacedPlayTable)
public:
    // Takes over one lock of the table and retains it.
    QVReplacedPlayTable* initWithLockedTable(KTData* table);
    KTData* getTable() const { return _table; }
    void releaseObjects() override;

private:
    KTData* _table = nullptr;
};

KTObject* _KTNew_QVReplacedPlayTable();
