// KTAudioMixer: the multitrack mixer of the audio engine, itself a processor
// that the device pulls once per slice. In each slice it prepares its tracks
// (group tracks after every group routed into them), its aux buses, the
// preview player on the main-out pair, sums every track and aux into the
// device's output channels, applies one gain per output channel with
// metering, runs the master insert and records the mix when asked.
//
//     KTRef<KTAudioMixer> mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
//     mixer->setAudioDevice(device);            // the device pulls the mixer
//     mixer->addTrack(track);                   // inside the edit handshake
//     device->run();
//
// Structural edits (tracks, auxes, slot processors, channel formats, the
// player) bracket their change with _willEditObjectGraph and
// _didEditObjectGraph: the main thread raises _isEditingObjectGraph and waits
// until no slice runs; a slice that starts meanwhile delivers silence.
//
// Threads: processSamples, takeSamples and takeSamplesAsynchronously on the
// audio thread, which takes no lock and allocates nothing;
// copyTrackTitlesFromIndex on any thread; everything else on the main
// thread. Stopping a recording from a real-time thread is handed to the
// main thread.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>
#include <cstdint>

class KTAudioDevice;
class KTAudioMixer;
class KTAudioMixerAux;
class KTAudioMixerTrack;
class KTAudioTimeStamp;
class KTFilePath;
class KTRealTimeMailbox;
class KTSoundFile;

// 0 none, 1 the mix into one stereo file, 2 each enabled track's output, 3 each armed track's input.
using QVAudioMixerRecordingMode = int32_t;
enum : QVAudioMixerRecordingMode {
    QVAudioMixerNoRecording = 0,
    QVAudioMixerMixRecording = 1,
    QVAudioMixerTrackOutputRecording = 2,
    QVAudioMixerTrackInputRecording = 3,
};

// Told by tracks just before they close a recorded file. The object given to
// setAudioMixerDelegate must also be a KTObject.
class KTAudioMixerDelegate {
public:
    virtual ~KTAudioMixerDelegate() = default;
    virtual void audioMixerWillCloseRecordedFile(KTAudioMixer* mixer, KTAudioMixerTrack* track, KTSoundFile* soundFile);
};

class KTAudioMixer : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioMixer)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kMaximumOutputChannelCount = 255;
    // The group tracks a mixer orders in one slice; inserting more is refused.
    static constexpr int kMaximumGroupTrackCount = 256;

    KTAudioMixer();
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;
    bool hasSubobjects() override { return true; }
    KTList* getSubobjects() override;
    void modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind) override;
    void willRun() override;
    void didStop() override;
    bool canProcessOnInputBuffers() override { return true; }
    void processSamples(float** input, float** output, int32_t frames) override;
    void takeSamplesAsynchronously(float** buffers, int32_t frames) override;
    void takeSamplesAsynchronously(float** buffers, int32_t frames, int32_t channelIndex, KTAudioChannelFormat format,
        KTAudioTimeStamp* timeStamp) noexcept;
    bool canTakeSamples() override { return true; }
    void takeSamples(float** buffers, int32_t frames, double sampleRate, KTAudioChannelFormat format,
        KTAudioProcessor* device) override;
    bool nextProcessorIsEncoded() override { return false; }
    bool previousProcessorIsEncoded() override { return false; }
    void deviceWillChangeProperty(KTAudioProcessor*, KTModelObjectChangeKind*) override {}
    void deviceDidChangeProperty(KTAudioProcessor* device, KTModelObjectChangeKind* kind) override;

    //==============================================================================
    // Change kinds

    static KTModelObjectChangeKind* audioDeviceChangeKind();
    static KTModelObjectChangeKind* inputChannelCountChangeKind();
    static KTModelObjectChangeKind* outputChannelCountChangeKind();
    static KTModelObjectChangeKind* gainChangeKind();
    static KTModelObjectChangeKind* tracksChangeKind();
    static KTModelObjectChangeKind* auxsChangeKind();
    static KTModelObjectChangeKind* trackChangeKind();
    static KTModelObjectChangeKind* insertsChangeKind();
    static KTModelObjectChangeKind* equalizersChangeKind();
    static KTModelObjectChangeKind* recordingModeChangeKind();
    static KTModelObjectChangeKind* mainOutChangeKind();

    //==============================================================================
    // Tracks

    // False, with nothing changed, for nil, a track of another mixer or one
    // already here, and a group track beyond kMaximumGroupTrackCount.
    bool addTrack(KTAudioMixerTrack* track);
    bool _addTrack(KTAudioMixerTrack* track);
    bool _insertTrackAtIndex(KTAudioMixerTrack* track, int32_t index);
    void removeTrack(KTAudioMixerTrack* track) { _removeTrack(track); }
    void _removeTrack(KTAudioMixerTrack* track);
    // False, with nothing changed, unless the list holds exactly the mixer's tracks.
    bool _setTrackOrder(KTList* list);
    bool takeTrackOrder(KTList* list);
    bool takeTrackOrderOfPlayOfTracks(KTList* list);
    KTList* getTracks() const { return _tracks; }
    int32_t getTrackCount() const { return _trackCount; }
    KTAudioMixerTrack* getTrackAtIndex(int32_t index);
    int32_t getIndexOfTrack(KTAudioMixerTrack* track);
    KTList* getVisibleTracks();
    int32_t getVisibleTrackCount();
    KTAudioMixerTrack* getVisibleTrackAtIndex(int32_t index);
    void _rebuildVisibleTracks();
    KTList* getGroupTracks();
    KTList* getInstrumentTracks();
    int32_t getGroupTrackCount();
    int32_t getInstrumentTrackCount();
    KTAudioMixerTrack* getGroupTrackWithTitle(KTString* title);
    KTList* getTracksForGroupTrack(KTAudioMixerTrack* group);
    bool isAnyTrackSolo();
    void resetTrackSolo();
    bool didTrackClip();
    void setPermanentlyProcessedTrack(KTAudioMixerTrack* track);
    KTAudioMixerTrack* getPermanentlyProcessedTrack() const { return _permanentlyProcessedTrack; }

    //==============================================================================
    // Aux buses

    bool addAux(KTAudioMixerAux* aux);
    bool _addAux(KTAudioMixerAux* aux);
    bool _insertAuxAtIndex(KTAudioMixerAux* aux, int32_t index);
    void removeAux(KTAudioMixerAux* aux) { _removeAux(aux); }
    void _removeAux(KTAudioMixerAux* aux);
    KTList* getAuxs() const { return _auxs; }
    int32_t getAuxCount() const { return _auxCount; }
    KTAudioMixerAux* getAuxAtIndex(int32_t index);
    int32_t getIndexOfAux(KTAudioMixerAux* aux);

    //==============================================================================
    // Slot counts

    int32_t getInsertCount() const { return _insertCount; }
    int32_t getEqualizerCount() const { return _equalizerCount; }
    void addNewInsert();
    void removeOneInsert();
    void addNewEqualizer();
    void removeOneEqualizer();
    void _setNumberofInserts(int32_t count);
    void _setNumberOfEqualizers(int32_t count);
    void autoconfigInsertsAndAUXs();

    //==============================================================================
    // Output channels and metering

    int32_t getOutputChannelCount();
    float getGainForOutputChannelAtIndex(int32_t index);
    void setGainForOutputChannelAtIndex(float gain, int32_t index) { _setGainForOutputChannelAtIndex(gain, index); }
    void _setGainForOutputChannelAtIndex(float gain, int32_t index);
    float getInitialOutputGain() const { return _initialOutputGain; }
    void setInitialOutputGain(float gain) { _initialOutputGain = gain; }
    float getMasterGainFloatValue();
    void setMasterGainFloatValue(float gain);
    int32_t getMainOutChannelFirstIndex() const { return _mainOutFirstIndex; }
    int32_t getMainOutChannelCount() const { return _mainOutChannelCount; }
    bool isChannelAtIndexMainOut(int32_t index) const
    {
        return index >= _mainOutFirstIndex && index < _mainOutFirstIndex + _mainOutChannelCount;
    }
    void setMainOutChannel(int32_t firstIndex, int32_t channelCount);
    KTString* getMainOutChannelStringValue();
    void setMainOutChannelStringValue(KTString* string);
    KTList* getInChannelStrings();
    KTList* getMainOutChannelStrings();
    KTList* getOutChannelStrings();
    void initChannels();
    void _rebuildChannelStrings();
    static KTString* getStringForFirstChannelIndexAndChannelCount(int32_t first, int32_t count);
    static int32_t getFirstChannelIndexOfStringValue(KTString* string);
    static int32_t getChannelCountOfStringValue(KTString* string);
    float getMaxUVOfChannelAtIndex(int32_t index);
    // One atomic exchange: the peak since the last call, the channel then at 0.
    float getAndResetMaxUVOfChannelAtIndex(int32_t index);
    void resetMaxUV();
    bool didClip();
    float getMaxClippingUV();

    //==============================================================================
    // Device and processor chain

    void setAudioDevice(KTAudioDevice* device);
    KTAudioDevice* loadDevice();
    void unloadDevice();
    KTAudioDevice* getAudioDevice() const { return _device; }
    bool deviceIsLoaded();
    bool deviceIsRunning();
    void setupProcessorChain();
    void breakProcessorChain();
    // Obsolete: the device runs the mixer. Logs and answers false.
    bool runDevice();
    bool stopDevice();

    //==============================================================================
    // Processing hooks

    void setPreProcessor(KTAudioProcessor* processor);
    KTAudioProcessor* getPreProcessor() const { return _preProcessor; }
    void setMasterInsert(KTAudioProcessor* processor);
    KTAudioProcessor* getMasterInsert() const { return _masterInsert; }
    void setAudioFilePlayer(KTAudioProcessor* player);
    KTAudioProcessor* getAudioFilePlayer() const { return _audioFilePlayer; }
    void setIsPlayingThrough(bool flag) { _isPlayingThrough = flag; }
    bool isPlayingThrough() const { return _isPlayingThrough; }
    void setReflectsTimeManager(bool flag) { _reflectsTimeManager = flag; }
    bool reflectsTimeManager() const { return _reflectsTimeManager; }
    bool isPlaying() noexcept;
    void willProcessSamplesOfEmbeddedAudioProcessor(KTAudioProcessor* processor) noexcept;
    void processSamplesOfEmbeddedAudioProcessor(KTAudioProcessor* processor, float** input, float** output,
        int32_t frames) noexcept;
    void waitForRenderSliceCompletion();
    // Nest; the outermost opening raises the flag and waits for the slice to end.
    void _willEditObjectGraph();
    void _didEditObjectGraph();
    bool isEditingObjectGraph() const { return _isEditingObjectGraph.load(std::memory_order_seq_cst); }
    // Also while another thread hands recorded samples in (takeSamplesAsynchronously).
    bool isInRenderSlice() const
    {
        return _isInRenderSlice.load(std::memory_order_seq_cst) || _asynchronousTakes.load(std::memory_order_seq_cst) > 0;
    }
    // The titles of the tracks from first on (an absent title as an empty
    // text), for another thread that describes the mixer to a host; none
    // while the mixer does not run or the main thread changes the tracks or a title. A structural edit
    // or a title change waits until the titles are taken.
    KTList* copyTrackTitlesFromIndex(int32_t first);
    // Brackets a track's title change (main thread).
    void _willChangeTrackTitle();
    void _didChangeTrackTitle();
    void willStartPlaying();
    void didStopPlaying();

    void setAudioMixerDelegate(KTObject* delegate);
    KTAudioMixerDelegate* getAudioMixerDelegate() const;

    //==============================================================================
    // Recording

    QVAudioMixerRecordingMode getRecordingMode() const { return _recordingMode; }
    void setRecordingMode(QVAudioMixerRecordingMode mode);
    bool isRecording() const { return _isRecording; }
    void startRecording();
    // From a real-time thread the stop is handed to the main thread.
    void stopRecording();
    void recordingStateDidChange();
    void setRecordingFilePath(KTFilePath* path);
    KTFilePath* getRecordingFilePath() const { return _recordingFilePath; }
    void setRecordingDirectory(KTFilePath* path);
    KTFilePath* getRecordingDirectory() const { return _recordingDirectory; }
    KTSoundFile* getRecordingSoundFile() const { return _recordingSoundFile; }
    void setRecordingSoundFileFormat(int32_t format) { _recordingSoundFileFormat = format; }
    int32_t getRecordingSoundFileFormat();
    void setRecordingSampleFormat(KTAudioSampleFormat format) { _recordingSampleFormat = format; }
    KTAudioSampleFormat getRecordingSampleFormat();
    void setRecordingSoundFileLayout(int32_t layout) { _recordingSoundFileLayout = layout; }
    int32_t getRecordingSoundFileLayout() const { return _recordingSoundFileLayout; }
    static int32_t getDefaultSoundFileFormat();
    static KTAudioSampleFormat getDefaultSampleFormat();
    void setMaximumCountOfRecordedSamples(int64_t frames) { _maximumCountOfRecordedSamples = frames; }
    int64_t getMaximumCountOfRecordedSamples() const { return _maximumCountOfRecordedSamples; }
    int64_t getRecordedSampleCount() const { return _recordedSampleCount; }
    int32_t getSamplesToRecord() const { return _samplesToRecord; }
    void setPunchInTimeStamp(KTAudioTimeStamp* stamp);
    void setPunchOutTimeStamp(KTAudioTimeStamp* stamp);
    KTAudioTimeStamp* getPunchInTimeStamp() const { return _punchInTimeStamp; }
    KTAudioTimeStamp* getPunchOutTimeStamp() const { return _punchOutTimeStamp; }
    void setPunchMargin(double seconds) { _punchMargin = seconds; }
    double getPunchMargin() const { return _punchMargin; }
    bool hasValidPunchRange() noexcept;
    void createAndOpenRecordingSoundFile();
    void disposeAndCloseRecordingSoundFile();
    // Whether the attached device renders offline (files are then written in the slice).
    bool isProcessingOfflineForRecording();

private:
    static KTString* stopRecordingRequestName();
    static KTString* stopPlayingRequestName();
    void registerObservers();
    void readPreferences();
    void prepareGroupTracks(int32_t frames) noexcept;
    void computeRecordingBudget(int32_t frames) noexcept;
    void writeMixRecording(float** output, int32_t frames) noexcept;
    void configureForOutputChannels(KTAudioProcessor* processor);
    bool isRealTimeCaller() const noexcept;

    int32_t _insertCount = 0;
    KTList* _tracks = nullptr;
    KTList* _auxs = nullptr;
    KTStorage* _outputGains = nullptr;
    bool _isPlayingThrough = true;
    KTAudioDevice* _device = nullptr;
    // Written by the slice, read and reset by the meters in one exchange, so
    // a peak the slice leaves between a read and its reset is never lost.
    std::atomic<float> _maxUV[kMaximumOutputChannelCount] = {};
    float _maxClippingUV[kMaximumOutputChannelCount] = {};
    KTAudioProcessor* _preProcessor = nullptr;
    KTList* _inChannelStrings = nullptr;
    KTList* _mainOutChannelStrings = nullptr;
    KTList* _outChannelStrings = nullptr;
    KTList* _visibleTracks = nullptr;
    KTSoundFile* _recordingSoundFile = nullptr;
    KTFilePath* _recordingFilePath = nullptr;
    bool _isRecording = false;
    QVAudioMixerRecordingMode _recordingMode = QVAudioMixerNoRecording;
    KTAudioSampleFormat _recordingSampleFormat = KTAudioSampleFormatNoNativeForm;
    int32_t _recordingSoundFileFormat = 0;
    int32_t _recordingSoundFileLayout = 0;
    int32_t _trackCount = 0;
    int32_t _auxCount = 0;
    int64_t _maximumCountOfRecordedSamples = -1;
    int64_t _recordedSampleCount = 0;
    int32_t _samplesToRecord = 0;
    int32_t _equalizerCount = 0;
    KTFilePath* _recordingDirectory = nullptr;
    KTAudioTimeStamp* _punchInTimeStamp = nullptr;
    KTAudioTimeStamp* _punchOutTimeStamp = nullptr;
    double _punchMargin = 0.5;
    int32_t _mainOutFirstIndex = 0;
    int32_t _mainOutChannelCount = 2;
    KTAudioProcessor* _audioFilePlayer = nullptr;
    std::atomic<bool> _isInRenderSlice{false};
    // Threads inside takeSamplesAsynchronously: they use the tracks' recording
    // files as a slice does, so an edit waits for them too.
    std::atomic<int> _asynchronousTakes{0};
    // Threads inside copyTrackTitlesFromIndex, and the main thread's title change.
    std::atomic<int> _trackTitleReaders{0};
    std::atomic<bool> _isChangingTrackTitle{false};
    // Whether the mixer runs, as another thread may read it.
    std::atomic<bool> _runsForTitleReaders{false};
    float _initialOutputGain = 1.0f;
    KTObject* _delegate = nullptr;
    std::atomic<bool> _isEditingObjectGraph{false};
    int32_t _editDepth = 0;
    KTAudioProcessor* _masterInsert = nullptr;
    bool _reflectsTimeManager = true;
    KTAudioMixerTrack* _permanentlyProcessedTrack = nullptr;
    // The output channels the running slice works on, fixed in willRun.
    int32_t _runningOutputChannelCount = 0;
    // Hands stops requested on a real-time thread to the main thread.
    KTRealTimeMailbox* _mailbox = nullptr;
};

KTObject* _KTNew_KTAudioMixer();
