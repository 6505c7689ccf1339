// KTAudioMixerTrack: one channel strip of the mixer. A track pulls its own
// source processor (an audio player, an instrument fed with MIDI) or sums the
// tracks routed into it (a group track), runs its equaliser and insert slots,
// and adds its signal with its fader gain and balance pan to the device
// outputs (the main-out pair, explicit channels) or to a group track, and into
// the aux buses through its sends. Mute, solo, groups and the permanently
// processed track decide whether it is processed at all; recording arms it
// for device input or records its processed output.
//
//     KTAudioMixerTrack* track = KTNewObject<KTAudioMixerTrack>();
//     track->initWithType(KTAudioMixerAudioTrack);
//     track->setChannelFormat(KTAudioChannelFormatStereo);
//     track->setOutProcessor(player);
//     mixer->addTrack(track);
//     track->setOutGroupTrack(group);          // false for a group that would feed itself
//
// Threads: configuration, start and stop on the main thread; the slice work
// (prepareOutBuffers, the summing paths, device input, MIDI) on the audio
// thread, which reads the plain fields one value at a time and allocates
// nothing. Changes of buffers, slots and channel formats of a running track go
// through the mixer's edit handshake.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Midi/KTMidiQueueReader.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioMixer;
class KTAudioMixerEqualizer;
class KTAudioMixerInsert;
class KTAudioProcessor;
class KTAudioProcessorEvent;
class KTAudioTimeStamp;
class KTFilePath;
class KTMidiComponent;
class KTMidiQueue;
class KTReWireAudioProcessor;
class KTSoundFile;
class KTStorage;

// 0 audio input track, 1 group track, 2 instrument track, 3 ReWire channel.
using KTAudioMixerTrackType = int32_t;
enum : KTAudioMixerTrackType {
    KTAudioMixerAudioTrack = 0,
    KTAudioMixerGroupTrack = 1,
    KTAudioMixerInstrumentTrack = 2,
    KTAudioMixerReWireTrack = 3,
};

class KTAudioMixerTrack : public KTModelObject {
    KT_DECLARE_CLASS(KTAudioMixerTrack)
    KT_DECLARE_METHOD_TABLE()
public:
    // Events handed to an instrument in one slice at most.
    static constexpr int kSliceEventCapacity = 256;
    // Slices an idle audio track goes on processing its effects.
    static constexpr int32_t kSilenceHold = 10;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // Brings what an archive gave into range (the mixer calls it too, as the
    // order in which decoded objects awake is not fixed).
    void _validateDecodedState();
    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override;
    KTList* getSubobjects() override { return nullptr; }
    void modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind) override;

    //==============================================================================
    // Change kinds and notifications

    static KTModelObjectChangeKind* titleChangeKind();
    static KTModelObjectChangeKind* gainChangeKind();
    static KTModelObjectChangeKind* soloChangeKind();
    static KTModelObjectChangeKind* muteChangeKind();
    static KTModelObjectChangeKind* recordingChangeKind();
    static KTModelObjectChangeKind* inChangeKind();
    static KTModelObjectChangeKind* outChangeKind();
    static KTModelObjectChangeKind* auxGainChangeKind();
    static KTModelObjectChangeKind* auxBypassChangeKind();
    static KTModelObjectChangeKind* channelFormatChangeKind();
    static KTModelObjectChangeKind* panoramaChangeKind();
    static KTModelObjectChangeKind* configurationChangeKind();
    static KTModelObjectChangeKind* insertsChangeKind();
    static KTModelObjectChangeKind* equalizersChangeKind();
    static KTString* KTAudioMixerWillStartProcessingNotificationFunc();
    static KTString* KTAudioMixerDidStopProcessingNotificationFunc();
    static KTString* KTAudioMixerWillResumeProcessingNotificationFunc();
    static KTString* KTAudioMixerDidPauseProcessingNotificationFunc();
    static KTString* KTAudioMixerTrackChangedNotificationFunc();
    // Posts "KTAudioMixerTrackChangedNotification" when the center is idle.
    void _postChangeNotification(KTString* parameter);

    //==============================================================================
    // Set-up

    void initWithType(KTAudioMixerTrackType type);
    // A ReWire channel (a stereo pair when the device pairs it) of the device named identifier.
    void initWithReWireDeviceIdentifierAndChannel(KTString* identifier, int32_t channel);
    KTReWireAudioProcessor* getReWireProcessor() const { return _reWireProcessor; }
    void _setMixer(KTAudioMixer* mixer);
    // Obsolete: logs so, then as _setMixer.
    void setMixer(KTAudioMixer* mixer);
    // The mixer's release: the track, which may outlive it, no longer points to it.
    void _forgetReleasedMixer();
    KTAudioMixerTrackType getType() const { return _type; }
    KTAudioMixer* getMixer() const { return _mixer; }
    KTString* getTitle() const { return _title; }
    KTAudioChannelFormat getChannelFormat() const { return _channelFormat; }
    float getGainFloatValue() const { return _gain; }
    float getPanFloatValue() const { return _pan; }
    bool isMuted() const { return _isMuted; }
    bool isSolo() const { return _isSolo; }
    bool isApplicationMuted() const { return _isApplicationMuted; }
    bool isInvisible() const { return _isInvisible; }
    bool isGoingToProcess() const { return _isGoingToProcess; }
    int32_t getInChannelFirstIndex() const { return _inChannelFirstIndex; }
    int32_t getInChannelCount() const { return _inChannelCount; }
    int32_t getOutChannelFirstIndex() const { return _outChannelFirstIndex; }
    int32_t getOutChannelCount() const { return _outChannelCount; }
    bool isRoutedToMainOut() const { return _isRoutedToMainOut; }
    KTAudioMixerTrack* getOutGroupTrack() const { return _outGroupTrack; }
    KTString* getReWireDeviceIdentifier() const { return _reWireDeviceIdentifier; }
    int32_t getReWireDeviceChannel() const { return _reWireDeviceChannel; }
    KTMidiQueue* getInstrumentMidiInQueue() const { return _midiInQueue; }
    KTAudioProcessor* getPreviousProcessor() const { return _outProcessor; }
    bool isLeftChannelOfStereoSignal() const { return _isLeftChannelOfStereoSignal; }
    bool isRightChannelOfStereoSignal() const { return _isRightChannelOfStereoSignal; }
    bool isMonitoring() const { return _isMonitoring; }
    void setIsMonitoring(bool flag) { _isMonitoring = flag; }
    bool isRunning() const { return _isRunning; }
    bool isPanAvailable() const { return _outChannelCount > 1; }
    float getDefaultPanFloatValue() const { return _outChannelCount < 2 ? 0.0f : _pan; }

    //==============================================================================
    // Level, balance and sends

    void setGainFloatValue(float gain);
    void setPanFloatValue(float pan);
    void setAuxGainFloatValueAtIndex(float gain, int32_t index);
    void setIsAuxBypassingAtIndex(bool flag, int32_t index);
    float getAuxGainFloatValueAtIndex(int32_t index);
    bool isAuxBypassingAtIndex(int32_t index);
    bool hasSamplesForAuxAtIndex(int32_t index) noexcept;
    void updateAuxGains();
    void insertNewAuxGainAtIndex(int32_t index);
    void removeAuxGainAtIndex(int32_t index);
    int32_t getAuxGainCount() const;

    //==============================================================================
    // Title and visibility

    void setTitle(KTString* title);
    void setIsInvisible(bool flag);

    //==============================================================================
    // Mute, solo and the processing flag

    void setIsMuted(bool flag);
    void setIsSolo(bool flag);
    void setIsMutedSyncingDependentTracks(bool flag);
    void setIsSoloSyncingDependentTracks(bool flag);
    void _syncToGroupTrackMuteState(bool flag);
    void _syncToGroupTrackSoloState(bool flag);
    void _syncToSupertrackSoloState(bool flag);
    void _syncToSupertrackMuteState(bool flag);
    void setIsApplicationMuted(bool flag);
    void _updateProcessingFlag();

    //==============================================================================
    // Channels and routing

    void setChannelFormat(KTAudioChannelFormat format);
    bool canSetChannelFormat();
    void setInChannel(int32_t first, int32_t count);
    // A plain store: no undo, no announcement (preference changes).
    void _storeInChannel(int32_t first, int32_t count);
    void setInChannelStringValue(KTString* text);
    KTString* getInChannelStringValue();
    KTString* getOutChannelStringValue();
    // False, with nothing changed, when the text names a group that would
    // route into this track.
    bool setOutChannelStringValue(KTString* text);
    // False, with nothing changed, for a track that is not a group track, for
    // this track itself and for a group that is routed into this track.
    bool setOutGroupTrack(KTAudioMixerTrack* group);
    // Whether routing this track into group would close a loop of groups.
    bool wouldRouteIntoItself(KTAudioMixerTrack* group);
    void setIsRoutedToMainOut(bool flag);
    void setOutChannel(int32_t first, int32_t count);

    //==============================================================================
    // Source processor

    void setOutProcessor(KTAudioProcessor* processor);
    void setupProcessorChain();
    void breakProcessorChain();
    bool containsAudioProcessor(KTAudioProcessor* processor);
    void _resetBuffers();

    //==============================================================================
    // Slots

    KTList* getInserts() const { return _inserts; }
    KTList* getEqualizers() const { return _equalizers; }
    KTAudioMixerInsert* getInsertAtIndex(int32_t index);
    KTAudioMixerEqualizer* getEqualizerAtIndex(int32_t index);
    void _insertInsertAtIndex(KTAudioMixerInsert* insert, int32_t index);
    void addNewInsert();
    void _removeInsert(KTAudioMixerInsert* insert);
    void removeOneInsert();
    void updateInserts();
    void _insertEqualizerAtIndex(KTAudioMixerEqualizer* equalizer, int32_t index);
    void addNewEqualizer();
    void _removeEqualizer(KTAudioMixerEqualizer* equalizer);
    void removeOneEqualizer();
    void updateEqualizers();

    //==============================================================================
    // Metering

    float getMaxUV() const { return _maxUV.load(std::memory_order_relaxed); }
    // One atomic exchange: the peak since the last call, then 0.
    float getAndResetMaxUV();
    void resetMaxUV() { _maxUV.store(0.0f, std::memory_order_relaxed); }
    void setTracksMaxUV(bool flag);
    bool tracksMaxUV() const { return _tracksMaxUV; }
    bool didClip() const { return _maxClippingUV > 1.0f; }
    float getMaxClippingUV() const { return _maxClippingUV; }

    //==============================================================================
    // MIDI sources of instrument tracks (main thread)

    void addMidiSource(KTMidiComponent* component);
    KTList* getMidiSources();
    void removeMidiSource(KTMidiComponent* component);
    void receiveOnAllMidiSources();
    void removeAllMidiSources();

    //==============================================================================
    // Recording

    static constexpr int kMaximumRecordingFileNumber = 99999;
    void setIsRecording(bool flag);
    bool isRecording() const { return _isRecording; }
    bool canSetRecording() const { return _type != KTAudioMixerReWireTrack; }
    void setRecordingOutputEnabled(bool flag);
    bool isRecordingOutputEnabled() const { return _isRecordingOutputEnabled; }
    bool isRecordingOutput() const { return _isRecordingOutput; }
    bool isRecordingInput() const { return _isRecordingInput; }
    void recordingStateDidChange();
    void mixerWillStartPlaying() { recordingStateDidChange(); }
    void mixerDidStopPlaying();
    void startRecordingInput();
    void stopRecordingInput();
    void startRecordingOutput();
    void stopRecordingOutput();
    void createAndOpenRecordingSoundFile();
    void disposeAndCloseRecordingSoundFile();
    KTFilePath* getAvailableRecordingFilePath();
    void setRecordingFilePath(KTFilePath* path);
    KTFilePath* getRecordingFilePath() const { return _recordingFilePath; }
    void setRecordingDirectory(KTFilePath* path);
    KTFilePath* getRecordingDirectory() const { return _recordingDirectory; }
    KTSoundFile* getRecordingSoundFile() const { return _recordingSoundFile; }
    KTAudioTimeStamp* getRecordingTimeStamp() const { return _recordingTimeStamp; }
    bool didRecord();
    KTSoundFile* getNextRecordedSoundFile();
    // The thread of a device that delivers input apart from the cycle.
    void takeSamplesForInChannelAtIndexAsynchronously(float** buffers, int32_t frames, int32_t channelIndex,
        KTAudioChannelFormat format, KTAudioTimeStamp* timeStamp) noexcept;

    //==============================================================================
    // Start and stop (main thread)

    virtual void willRun();
    virtual void didStop();
    void _setupAndRunProcessor();

    //==============================================================================
    // The slice (audio thread)

    void prepareOutBuffers(int32_t frames) noexcept;
    bool hasSamplesForOutChannelAtIndex(int32_t channel) noexcept;
    void processSamplesForOutChannelAtIndex(float* buffer, int32_t channel, int32_t frames) noexcept;
    void processSamplesForAuxAtIndex(float** auxBuffers, int32_t auxIndex, int32_t auxChannelCount, bool isPreFader,
        int32_t frames) noexcept;
    void processSamplesForGroupTrack(KTAudioMixerTrack* group, float** groupBuffers, int32_t frames) noexcept;
    bool takesSamplesForInChannelAtIndex(int32_t channel) noexcept;
    void takeSamplesForInChannelAtIndex(float** inputBuffers, int32_t channel, KTAudioChannelFormat format,
        int32_t frames) noexcept;
    void applyGainAndPanoramaToOutBuffers(int32_t offset, int32_t frames) noexcept;
    void processMidi(int32_t frames) noexcept;
    void _clearOutBuffers() noexcept;
    float** getOutBuffers() { return _outBuffers; }
    bool isIdle() const noexcept { return _type == KTAudioMixerAudioTrack && _silenceCountdown == 0; }

private:
    void setChannelCountsFromText(KTString* text, int32_t* first, int32_t* count);
    void freeBuffers();
    void activateReWireChannels() noexcept;
    void updateMidiInQueue();
    void addMidiReader(KTMidiQueue* queue);
    void removeMidiReader(KTMidiQueue* queue);
    void freeMidiReaders();
    // Audio thread: events of one queue into _midiEvents, with offsets from
    // the packets' time stamps when sliceTime is valid.
    void drainMidiReader(KTMidiQueueReader& reader, int32_t frames, bool timed, double sliceEnd, double rate) noexcept;
    KTAudioProcessorEvent* takePooledEvent() noexcept;
    void prepareSourceBuffers(int32_t frames) noexcept;
    void addRightSignal(float* buffer, float factor, int32_t frames) noexcept;
    void meter(float peak) noexcept;
    void raisePeak(float peak) noexcept;
    void captureInput(float** buffers, int32_t frames) noexcept;
    void captureOutput(int32_t frames) noexcept;
    KTAudioMixer* editingMixer();
    // What the slice met and may not log itself (no I/O on the audio thread):
    // raised there, logged once on the main thread when the recording file
    // closes, the transport stops or the track stops.
    enum AudioThreadEvent : uint32_t {
        kMissedSongTime = 1,
        kMissedRecordingTimeStamp = 2,
        kEqualizerCannotProcessInPlace = 4,
        kInsertCannotProcessInPlace = 8,
    };
    void noteAudioThreadEvent(AudioThreadEvent event) noexcept
    {
        _audioThreadEvents.fetch_or(event, std::memory_order_relaxed);
    }
    void logAudioThreadEvents();

    int32_t _outChannelFirstIndex = 0;
    int32_t _outChannelCount = 2;
    int32_t _inChannelFirstIndex = 0;
    int32_t _inChannelCount = 1;
    bool _isLeftChannelOfStereoSignal = false;
    bool _isRightChannelOfStereoSignal = false;
    KTList* _inserts = nullptr;
    KTStorage* _auxGains = nullptr;
    float _pan = 0.0f;
    float _reservedValue = 0.0f;
    float _gain = 1.0f;
    bool _isInvisible = false;
    KTAudioMixer* _mixer = nullptr; // not retained
    bool _isMuted = false;
    KTAudioChannelFormat _channelFormat = KTAudioChannelFormatMono;
    KTAudioProcessor* _outProcessor = nullptr;
    // Raised by the slice, read and reset by the meter in one exchange.
    std::atomic<float> _maxUV{0.0f};
    std::atomic<uint32_t> _audioThreadEvents{0};
    float _maxClippingUV = 0.0f;
    bool _tracksMaxUV = true;
    float* _outBuffers[2] = {nullptr, nullptr};
    float* _recordingBuffers[2] = {nullptr, nullptr};
    int32_t _bufferFrames = 0;
    bool _isApplicationMuted = false;
    KTSoundFile* _recordingSoundFile = nullptr;
    KTList* _recordedSoundFiles = nullptr;
    KTFilePath* _recordingFilePath = nullptr;
    KTAudioTimeStamp* _recordingTimeStamp = nullptr;
    bool _recordingFileHadSamples = false;
    bool _isSolo = false;
    bool _isRecording = false;
    bool _isRecordingOutput = false;
    bool _isRecordingInput = false;
    bool _isGoingToProcess = true;
    bool _isRecordingOutputEnabled = false;
    KTString* _title = nullptr;
    KTList* _equalizers = nullptr;
    KTAudioMixerTrack* _outGroupTrack = nullptr;
    bool _isRoutedToMainOut = true;
    bool _isMonitoring = false;
    KTAudioMixerTrackType _type = KTAudioMixerAudioTrack;
    KTString* _reWireDeviceIdentifier = nullptr;
    int32_t _reWireDeviceChannel = 0;
    KTReWireAudioProcessor* _reWireProcessor = nullptr;
    bool _isRunning = false;
    KTFilePath* _recordingDirectory = nullptr;
    KTMidiQueue* _midiInQueue = nullptr;
    int32_t _silenceCountdown = 0;
    int32_t _silenceHold = kSilenceHold;
    KTList* _midiSourceConnections = nullptr;
    KTList* _midiEvents = nullptr;
    // The audio thread's side of the MIDI queues and the events it hands out.
    std::vector<KTMidiQueueReader> _midiReaders;
    KTList* _eventPool = nullptr;
    int _poolIndex = 0;
    // A copy of the first input block's stamp, made on the audio thread
    // without allocating; published into _recordingTimeStamp there.
    KTAudioTimeStamp* _spareRecordingTimeStamp = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrack();
