// KTAudioTimeManager: the transport of the audio engine. It knows whether the
// song plays, where playback began, the play and cycle ranges, the tempo, the
// signature and the time stamp of the slice that the device processes. Play and
// stop each run in two phases; on the main thread the second phase waits until
// the running slice has ended, so that a start or stop falls on a slice
// boundary. Other threads ask for transport changes with requests, which the
// main thread carries out in arrival order.
//
//     KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
//     transport->setPlayRange(start, nullptr);
//     transport->play();                       // will-start, then did-start
//     transport->requestTempo(96.0);           // from any thread, the audio thread included
//
// Threads. Main thread: play, stop, the range, mode and environment setters
// (which wait for the end of the running slice) and the draining of requests.
// Audio thread: willStartProcessing, didStopProcessing, the current time
// stamps and buffer duration, the underscore forms that do not wait, and the
// request operations (through a lock-free ring, without allocating; when it
// is full, later requests wait in a lock-free overflow in their order, a
// setting made right after another of its kind replacing it; beyond the
// overflow's room the newest request takes its last place). One real-time
// thread at a time makes requests. Any thread: the transport flags (atomics)
// and the request operations.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <atomic>
#include <cstdint>

class KTAudioDevice;
class KTAudioTimeManager;
class KTAudioTimeManagerRequest;
class KTReWire2AudioDevice;
class KTMidiComponent;
class KTRealTimeMailbox;

// 0 stand-alone, 1 ReWire client, 2 Bridge or VST-pipe client, 3 ReWire2 client, 4 offline export.
using KTAudioTimeClientMode = int32_t;
// 0 asynchronously, 1 scrubbing, 2 synchronously.
using KTAudioTimeSynchronisationMode = int32_t;
// 0 off, 1 cycling.
using KTAudioCycleMode = int32_t;

// The application's view of the transport: beat and song time conversions
// and every transport event. The defaults convert at the manager's
// environment tempo (120 without one) and ignore the events.
class KTAudioTimeManagerDelegate {
public:
    virtual ~KTAudioTimeManagerDelegate() = default;
    virtual KTString* getRecordingDirectory(KTAudioTimeManager* manager);
    virtual double getSongTimeForBeat(KTAudioTimeManager* manager, double beat);
    virtual double getBeatForSongTime(KTAudioTimeManager* manager, double seconds);
    virtual double incrementSongTime(KTAudioTimeManager* manager, double seconds, double increment);
    virtual void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount);
    virtual void audioTimeManagerDidStopProcessing(KTAudioTimeManager* manager);
    virtual void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidStartPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerWillStopPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidChangeCycleRange(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidChangeCycleMode(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidChangePlayRange(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidChangeSignature(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidChangeTempo(KTAudioTimeManager* manager);
    virtual double getSongTimeForBeatOrigin();
};

class KTAudioTimeManager : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioTimeManager)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Creation and set-up

    // The shared manager, created on the first call on the main thread.
    static KTAudioTimeManager* getTimeManager();
    // The shared manager if it exists, without creating it.
    static KTAudioTimeManager* _getExistingTimeManager();
    void initWithClientMode(KTAudioTimeClientMode mode) { _clientMode = mode; }
    void setClientMode(KTAudioTimeClientMode mode) { _clientMode = mode; }
    KTAudioTimeClientMode getClientMode() const { return _clientMode; }
    void setAudioTimeManagerDelegate(KTAudioTimeManagerDelegate* delegate) { _delegate = delegate; }
    KTAudioTimeManagerDelegate* getAudioTimeManagerDelegate() const { return _delegate; }
    void setAudioDevice(KTAudioDevice* device);
    KTAudioDevice* getAudioDevice() const { return _device; }
    void setMidiClockSlaveComponent(KTMidiComponent* component);
    void setMidiClockMasterComponent(KTMidiComponent* component);
    void setMidiTimeCodeSlaveComponent(KTMidiComponent* component);
    void setMidiTimeCodeMasterComponent(KTMidiComponent* component);
    KTMidiComponent* getMidiClockSlaveComponent() const { return _midiClockSlaveComponent; }
    KTMidiComponent* getMidiClockMasterComponent() const { return _midiClockMasterComponent; }
    KTMidiComponent* getMidiTimeCodeSlaveComponent() const { return _midiTimeCodeSlaveComponent; }
    KTMidiComponent* getMidiTimeCodeMasterComponent() const { return _midiTimeCodeMasterComponent; }
    void setIsStartingPlaybackLimitedToMainThread(bool flag) { _isStartingPlaybackLimitedToMainThread = flag; }
    void setIsStoppingPlaybackLimitedToMainThread(bool flag) { _isStoppingPlaybackLimitedToMainThread = flag; }
    bool isStartingPlaybackLimitedToMainThread() const { return _isStartingPlaybackLimitedToMainThread; }
    bool isStoppingPlaybackLimitedToMainThread() const { return _isStoppingPlaybackLimitedToMainThread; }
    // A client device that runs the play (stop) phases on its own thread
    // clears the flag around them.
    void setIsStartingPlaybackInMainThread(bool flag) { _isStartingPlaybackInMainThread = flag; }
    void setIsStoppingPlaybackInMainThread(bool flag) { _isStoppingPlaybackInMainThread = flag; }
    bool isStartingPlaybackInMainThread() const { return _isStartingPlaybackInMainThread; }
    bool isStoppingPlaybackInMainThread() const { return _isStoppingPlaybackInMainThread; }
    void setDefaultDevicePausedProcessing(bool flag) { _defaultDevicePausedProcessing = flag; }
    bool defaultDevicePausedProcessing() const { return _defaultDevicePausedProcessing; }
    void setIsFastForwarding(bool flag) { _isFastForwarding = flag; }
    void setIsRewinding(bool flag) { _isRewinding = flag; }
    bool isFastForwarding() const { return _isFastForwarding; }
    bool isRewinding() const { return _isRewinding; }
    void setTempoFactor(double factor) { _tempoFactor = factor; }
    double getTempoFactor() const { return _tempoFactor; }
    void setSyncsHostTransport(bool flag) { _syncsHostTransport = flag; }
    bool syncsHostTransport() const { return _syncsHostTransport; }

    //==============================================================================
    // Time stamps and environment

    // Any thread: the device that runs sets the stamp on its audio thread
    // while a device that went reads and clears it on the main thread.
    KTAudioTimeStamp* getCurrentTimeStamp() override { return KTLoadAcquire(_currentTimeStamp); }
    // Not retained: the device keeps the stamp alive while it runs.
    void setCurrentTimeStamp(KTAudioTimeStamp* stamp) noexcept { KTStoreRelease(_currentTimeStamp, stamp); }
    // Clears the current stamp if it still is this one, in one step, so that a
    // device that stops or goes never clears the stamp of the one that runs now.
    void clearCurrentTimeStamp(KTAudioTimeStamp* stamp) noexcept
    {
        std::atomic_ref<KTAudioTimeStamp*>(_currentTimeStamp).compare_exchange_strong(stamp, nullptr, std::memory_order_acq_rel);
    }
    KTAudioTimeStamp* getCurrentRecordingTimeStamp() const { return KTLoadAcquire(_currentRecordingTimeStamp); }
    void setCurrentRecordingTimeStamp(KTAudioTimeStamp* stamp) noexcept { KTStoreRelease(_currentRecordingTimeStamp, stamp); }
    void clearCurrentRecordingTimeStamp(KTAudioTimeStamp* stamp) noexcept
    {
        std::atomic_ref<KTAudioTimeStamp*>(_currentRecordingTimeStamp).compare_exchange_strong(stamp, nullptr, std::memory_order_acq_rel);
    }
    KTAudioTimeStamp* getFirstTimeStamp() const { return _firstTimeStamp; }
    KTAudioTimeStamp* getFirstRecordingTimeStamp() const { return _firstRecordingTimeStamp; }
    KTAudioTimeStamp* getPreviousTimeStamp() const { return _previousTimeStamp; }
    KTAudioTimeStamp* getDisplayTimeStamp() const { return _displayTimeStamp; }
    double getCurrentBufferSongDuration() const { return _currentBufferSongDuration; }
    void setCurrentBufferSongDuration(double seconds) noexcept { _currentBufferSongDuration = seconds; }
    KTAudioTimeEnvironment* getCurrentTimeEnvironment() override { return _timeEnvironment; }
    // Waits for the end of the running slice, then retains the environment.
    void setCurrentTimeEnvironment(KTAudioTimeEnvironment* environment);
    // The host clock (CLOCK_MONOTONIC) in seconds.
    static double getSystemTime();
    double getSongTimeForBeat(double beat);
    double getBeatForSongTime(double seconds);
    double getSongTimeForBeatOrigin();

    //==============================================================================
    // Transport

    void play();
    void play(KTAudioTimeSynchronisationMode mode);
    void stop() override;
    void _stop();
    void _play(KTAudioTimeSynchronisationMode) {}
    void _preparePlay(KTAudioTimeSynchronisationMode mode);
    void _concludePlay();
    void _prepareStop();
    void _concludeStop();
    KTAudioTimeSynchronisationMode getDefaultSynchronisationMode() const { return _clientMode == 3 ? 2 : 0; }
    bool isPlaying() const { return _isPlaying.load(std::memory_order_acquire); }
    // A private transport (one that drives a single renderer, not the
    // devices) is marked playing or stopped at once, without the two-phase
    // start and stop and without notifications.
    void _setPlayingDirectly(bool flag) noexcept { _isPlaying.store(flag, std::memory_order_release); }
    bool isGoingToPlay() const { return _isGoingToPlay.load(std::memory_order_acquire); }
    bool isGoingToStop() const { return _isGoingToStop.load(std::memory_order_acquire); }
    KTAudioTimeSynchronisationMode getSynchronisationMode() const { return _synchronisationMode; }
    // Raised when a playing slice reached the play range's stop or the device
    // reported an underrun; the main thread polls it and stops the transport.
    bool hasReachedPlayRangeStop() const { return _hasReachedPlayRangeStop.load(std::memory_order_acquire); }
    bool hasBufferUnderrun() const { return _hasBufferUnderrun.load(std::memory_order_acquire); }

    // Audio thread, around every slice.
    void willStartProcessing(int32_t frameCount);
    void didStopProcessing();
    bool isProcessing() const { return _isProcessing.load(std::memory_order_acquire); }
    // Main thread: yields until no slice runs (with the engine's time-out).
    void waitUntilProcessingFinished();
    bool isProcessingOffline() override;

    //==============================================================================
    // Tempo, signature, ranges

    double getTempo() const { return _tempo; }
    void _setTempo(double bpm) { _tempo = bpm; }
    void setTempo(double bpm);
    void getSignature(int32_t* numerator, int32_t* denominator) const;
    void _setSignature(int32_t numerator, int32_t denominator);
    void setSignature(int32_t numerator, int32_t denominator);
    KTAudioTimeStamp* getPlayRangeStartTime() const { return _playRangeStartTime; }
    KTAudioTimeStamp* getPlayRangeStopTime() const { return _playRangeStopTime; }
    void setPlayRangeStartTime(KTAudioTimeStamp* stamp);
    void setPlayRangeStopTime(KTAudioTimeStamp* stamp);
    void setPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop);
    void _setPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop);
    // Any thread: a voice reads the range of its own time manager while the
    // main thread sets a new one. Each new stamp is complete before it is
    // published; the stamp it replaces is released at once, so a setter whose
    // range a rendering thread may be reading keeps the old stamps until that
    // thread's buffer has ended.
    KTAudioTimeStamp* getCycleStartTime() const { return KTLoadAcquire(_cycleStartTime); }
    KTAudioTimeStamp* getCycleEndTime() const { return KTLoadAcquire(_cycleEndTime); }
    void setCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end);
    void _setCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end);
    KTAudioCycleMode getCycleMode() const { return _cycleMode; }
    void setCycleMode(KTAudioCycleMode mode);
    void _setCycleMode(KTAudioCycleMode mode);
    void setTimeMap(KTList* list);
    KTList* getTimeMap() const { return _timeMap; }
    void setTimeMapTransferEnabled(bool flag);
    bool isTimeMapTransferEnabled() const { return _isTimeMapTransferEnabled; }

    //==============================================================================
    // Permissions for the user interface

    bool applicationCanPlay();
    bool applicationCanPlay(KTAudioTimeSynchronisationMode mode);
    bool applicationCanStop();
    bool applicationCanSetCycleRange();
    bool applicationCanSetCycleMode();
    bool applicationCanSetPlayRange();
    bool applicationCanFastForward();
    bool applicationCanRewind();
    bool applicationCanSetSignature() { return true; }
    bool applicationCanSetPlayRangeSongTimeBeforeBeatOrigin() { return _clientMode == 0; }
    bool applicationCanSetCycleRangeSongTimeBeforeBeatOrigin() { return _clientMode == 0; }
    bool _isPlayingAsBridgeClient();
    KTString* getStateDescription();

    //==============================================================================
    // Requests: any thread asks, the main thread carries out in arrival order.

    void requestPlay(KTAudioTimeSynchronisationMode mode);
    void requestStop();
    void requestSetCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end, KTAudioCycleMode mode);
    void requestSetPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop);
    void requestTempo(double bpm);
    void requestSignature(int32_t numerator, int32_t denominator);
    void requestSetupMixer(uint32_t first, uint32_t second, uint32_t third);
    void requestSetTimeMapObjects(KTList* list);
    void requestSampleRate(double rate);
    // Main thread, as the drain: it also looks at what the drain has taken.
    bool requestIsPending();
    void _dequeueRequests();
    void _setSampleRate(double rate);
    // Requests made on a real-time thread after the ring filled that the next
    // request made, of the same kind, replaced before the main thread came to
    // them.
    uint64_t getCoalescedRequestCount() const { return _coalescedRequests.load(std::memory_order_relaxed); }
    // Requests made on a real-time thread while the ring and the overflow were
    // full that a later one took the place of: dropped rather than carried out
    // out of their order. The newest request always waits.
    uint64_t getDroppedRequestCount() const { return _droppedRequests.load(std::memory_order_relaxed); }
    static constexpr int kRealTimeRequestCapacity = 64;
    static constexpr int kRealTimeOverflowCapacity = 1024;

private:
    struct RealTimeRequest;
    struct OverflowEntry;
    void enqueue(KTAudioTimeManagerRequest* request);
    void enqueueRealTime(const RealTimeRequest& request) noexcept;
    // After the ring filled, and until the main thread has emptied the
    // overflow: the request joins the overflow.
    void enqueueOverflow(const RealTimeRequest& request) noexcept;
    // The record into the ring on a real-time thread, else as a request object.
    void submit(const RealTimeRequest& record);
    static KTAudioTimeManagerRequest* createRequestFromRecord(const RealTimeRequest& record, bool retainObjects);
    // The next request in arrival order, from the list, the ring and the
    // overflow; nil when all are empty.
    KTAudioTimeManagerRequest* takeNextRequest();
    void carryOut(KTAudioTimeManagerRequest* request);
    void _willAssignEnvironmentOrRanges();
    void postTransportNotification(KTString* name, bool now);
    void fillInSongTime(KTAudioTimeStamp* stamp);
    // Puts the stamp, filled in, into a cycle field with one release store.
    void publishCycleStamp(KTAudioTimeStamp*& field, KTAudioTimeStamp* stamp);
    // The beat of a stamp; false when it has none.
    bool getBeatOfStamp(KTAudioTimeStamp* stamp, double* beat);
    // The device as the ReWire2 client device; nil for any other.
    KTReWire2AudioDevice* getReWire2Device() const;
    // Client mode 1 playing locked to the host: transport wishes go to the host.
    bool isSynchronisedReWireClient() const;
    // The cycle as beats to the ReWire or ReWire2 host.
    void sendCycleToHost(KTAudioTimeStamp* start, KTAudioTimeStamp* end, bool active);

    KTAudioTimeClientMode _clientMode = 0;
    KTAudioTimeSynchronisationMode _synchronisationMode = 0;
    KTAudioTimeEnvironment* _timeEnvironment = nullptr; // retained
    KTAudioTimeStamp* _playRangeStartTime = nullptr;
    KTAudioTimeStamp* _playRangeStopTime = nullptr;
    KTAudioTimeStamp* _cycleStartTime = nullptr;
    KTAudioTimeStamp* _cycleEndTime = nullptr;
    KTAudioTimeStamp* _firstTimeStamp = nullptr;
    KTAudioTimeStamp* _currentTimeStamp = nullptr; // not retained
    KTAudioTimeStamp* _previousTimeStamp = nullptr;
    KTAudioTimeStamp* _currentRecordingTimeStamp = nullptr; // not retained
    KTAudioTimeStamp* _firstRecordingTimeStamp = nullptr;
    KTAudioTimeStamp* _displayTimeStamp = nullptr;
    double _tempoFactor = 1.0;
    std::atomic<bool> _isPlaying{false};
    std::atomic<bool> _isGoingToPlay{false};
    std::atomic<bool> _isGoingToStop{false};
    std::atomic<bool> _isProcessing{false};
    std::atomic<bool> _isStartingToProcess{false};
    KTAudioTimeManagerDelegate* _delegate = nullptr;
    double _currentBufferSongDuration = 0.0;
    KTAudioCycleMode _cycleMode = 0;
    KTMidiComponent* _midiClockSlaveComponent = nullptr;
    KTMidiComponent* _midiClockMasterComponent = nullptr;
    KTMidiComponent* _midiTimeCodeSlaveComponent = nullptr;
    KTMidiComponent* _midiTimeCodeMasterComponent = nullptr;
    std::atomic<bool> _hasReachedPlayRangeStop{false};
    std::atomic<bool> _hasBufferUnderrun{false};
    bool _isFastForwarding = false;
    bool _isRewinding = false;
    int32_t _signatureNumerator = 0;
    int32_t _signatureDenominator = 0;
    double _tempo = 0.0;
    KTList* _requests = nullptr;
    KTList* _timeMap = nullptr;
    bool _isTimeMapTransferEnabled = false;
    KTLock* _requestLock = nullptr;
    bool _defaultDevicePausedProcessing = false;
    KTAudioDevice* _device = nullptr;
    int32_t _playRangeNesting = 0;
    bool _isStartingPlaybackLimitedToMainThread = true;
    bool _isStoppingPlaybackLimitedToMainThread = true;
    bool _isStartingPlaybackInMainThread = true;
    bool _isStoppingPlaybackInMainThread = true;
    bool _syncsHostTransport = true;

    // Requests from real-time threads: a ring of plain records written by one
    // real-time producer and read by the main thread; arrival order between
    // them and the list follows one sequence counter.
    RealTimeRequest* _realTimeRequests = nullptr;
    alignas(64) std::atomic<uint32_t> _realTimeHead{0};
    alignas(64) std::atomic<uint32_t> _realTimeTail{0};
    std::atomic<uint64_t> _requestSequence{0};
    // The requests made after the ring filled, oldest first, with the same
    // producer and reader; its newest entry can be taken back by the producer
    // to merge a request into it.
    OverflowEntry* _overflow = nullptr;
    alignas(64) std::atomic<uint32_t> _overflowHead{0};
    alignas(64) std::atomic<uint32_t> _overflowTail{0};
    std::atomic<uint64_t> _coalescedRequests{0};
    std::atomic<uint64_t> _droppedRequests{0};
    uint64_t _reportedDroppedRequests = 0; // main thread
    // The real-time side's notifications (requests, a transport change off
    // the main thread).
    KTRealTimeMailbox* _mailbox = nullptr;
};

KTObject* _KTNew_KTAudioTimeManager();

// Always true: any thread may set the tempo.
bool applicationCanSetTempo();
