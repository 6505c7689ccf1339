// KTReWireAudioProcessor: one ReWire device (another application's engine)
// hosted by this application as the ReWire mixer. The mixer side of the
// ReWire library opens once, on the first request for the processors; each
// installed device becomes a processor of up to 256 channels. Mixer tracks of
// the ReWire-channel kind pull one channel or a stereo pair from it; the first
// pull of a cycle drives the device once with the time manager's transport
// and the MIDI queued for its destinations, and only the channels some track
// activated are requested.
//
//     KTList* processors = KTReWireAudioProcessor::getAllReWireAudioProcessors();   // main thread
//     KTReWireAudioProcessor* device = KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(name);
//     device->setChannelWithIndexActive(0, true);
//     device->processSamplesForChannelWithAudioFormat(buffers, 0, 2, frames);     // audio thread
//
// Without a ReWire library (the usual case here) the list stays empty. The
// device's transport requests (reposition, tempo, loop, play, stop, ...) are
// queued without allocating on the audio thread and carried out by the idle
// timer on the main thread; out-of-order MIDI is counted there and logged by
// the timer.
//
// Threads: opening, closing, audio settings, bus descriptions, MIDI queues and
// the idle timer on the main thread (the class lock); the audio thread only
// tries the class lock and the processor's lock, rendering silence or
// leaving MIDI queued for the next cycle when either is busy.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "Platform/Processes/PlatformReWireMixer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class KTDictionary;
class KTLock;
class KTMidiQueue;
class KTMidiQueueReader;

// The drive-audio parameter blocks of one device.
class KTReWireAttributes {
public:
    static constexpr int kInputEventCapacity = 1000;
    KTReWireAttributes(int32_t frames, int32_t outputEventCapacity);
    virtual ~KTReWireAttributes();

    Platform::ReWireDriveAudioInput input = {};
    Platform::ReWireDriveAudioOutput output = {};
    std::vector<Platform::ReWireEvent> inputEvents;
    std::vector<Platform::ReWireEvent> outputEvents;
    Platform::ReWireEventInfo eventInfo = {};
};

class KTReWireAudioProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTReWireAudioProcessor)
public:
    static constexpr int kReWireAudioChannelCount = Platform::kReWireAudioChannelCount;
    static constexpr double kIdleInterval = 0.092;

    ~KTReWireAudioProcessor() override;
    void initObject() override;
    void releaseObjects() override;
    void run() override;
    void stop() override;
    void willRun() override;
    void didStop() override;
    void setSampleRate(double sampleRate) override;
    void setSampleFramesPerCycle(int32_t frames) override;
    KTString* getTitle() override;
    // Renders the device's channels into its own channel buffers, once per
    // cycle however many tracks pull; the given buffers are not used.
    void processSamples(float** input, float** output, int32_t frames) override;

    //==============================================================================
    // Class operations (main thread)

    // The library's path; next to this program's file ("ReWireMixer.so") unless set.
    static void setLibraryPath(const char* path);
    static KTList* getAllReWireAudioProcessors();
    static KTReWireAudioProcessor* createWithIndexSampleRateAndSampleFrames(int32_t index, double rate, int32_t frames);
    static KTReWireAudioProcessor* getReWireAudioProcessorWithIdentifier(KTString* name);
    // The audio thread's lookup, retained for the caller: nil also when the class lock is busy.
    static KTReWireAudioProcessor* _findReWireAudioProcessorWithIdentifierWithoutWaiting(KTString* name) noexcept;
    static bool tryCloseReWireSubSystem();
    static void updateMidiSendReWireIdentifiers();
    static KTList* getCurrentMidiSendReWireIdentifiers();
    static KTMidiQueue* getReWireMidiInQueueForIdentifier(KTString* name);
    static void idleTimeFunction(void* unused);
    // Forgets the library and the processors, for tests that load their own.
    static void _resetSubSystem();

    //==============================================================================
    // Channels (any thread: the bits are atomic)

    bool isInUse() const noexcept;
    bool isChannelWithIndexActivated(int32_t index) const;
    void setChannelWithIndexActive(int32_t index, bool on);
    void setAllChannelActive(bool on) noexcept;
    bool isChannelWithIndexPartOfStereoChannel(int32_t index) const;
    KTString* getChannelNameAtIndex(int32_t index);
    int32_t getChannelCount() const { return _channelCount; }

    //==============================================================================
    // MIDI destinations (main thread)

    KTDictionary* getBusDescription();
    KTMidiQueue* getMidiInQueueForIdentifier(KTString* name);
    bool hasBusChanges() const { return _busChanges; }
    void setHasBusChanges(bool flag) { _busChanges = flag; }
    // MIDI packets dropped for arriving out of order, since the processor was made.
    int32_t getDroppedMidiPacketCount() const { return _droppedMidi.load(); }

    //==============================================================================
    // Panel application and closing (main thread)

    bool isPanelApplicationRunning();
    void launchPanelApplication();
    bool tryQuitPanelApplication();
    bool tryCloseDevice();
    bool isOpen() const { return _isOpen; }

    //==============================================================================
    // Audio thread

    void processSamplesForChannelWithAudioFormat(float** buffers, int32_t channel, KTAudioChannelFormat format,
        int32_t frames) noexcept;
    // mode > 0 playing, 0 stopped, < 0 idle (nothing requested).
    void driveAudio(int32_t mode, int32_t frames) noexcept;

private:
    struct MidiDestination;
    static void checkIndex(int32_t index);
    void allocateChannelBuffers(int32_t frames);
    void feedMidi(int32_t frames) noexcept;
    void queueOutputEvents() noexcept;
    void carryOutOutputEvents();
    void dropMidiQueues();

    std::atomic<uint32_t> _activatedChannels[8] = {};
    uint32_t _stereoPairs[4] = {};
    int32_t _deviceHandle = -1;
    int32_t _maximumOutputEvents = 0;
    double _lastSystemTime = -1.0;
    uint64_t _lastSampleIndex = ~uint64_t(0);
    std::vector<float> _channelBuffers[kReWireAudioChannelCount];
    std::atomic<bool> _isStarted{false};
    bool _isOpen = false;
    int32_t _lastPosition = 0;
    std::unique_ptr<KTReWireAttributes> _attributes;
    std::atomic<bool> _busChangesPending{false};
    bool _busChanges = false;
    KTDictionary* _busDescription = nullptr;
    KTDictionary* _midiQueues = nullptr;
    KTLock* _lock = nullptr;
    KTString* _title = nullptr;
    KTList* _channelNames = nullptr;
    int32_t _channelCount = 0;
    bool _isRunning = false;
    // The device's transport requests, from the audio thread to the idle timer.
    std::array<Platform::ReWireEvent, 64> _requests = {};
    std::atomic<uint32_t> _requestHead{0};
    std::atomic<uint32_t> _requestTail{0};
    // Guarded by _lock; read by the audio thread.
    std::vector<std::unique_ptr<MidiDestination>> _destinations;
    std::atomic<int32_t> _droppedMidi{0};
    std::atomic<int32_t> _lastDroppedFrame{0};
    std::atomic<int32_t> _lastKeptFrame{0};
    int32_t _loggedDrops = 0;
};

KTObject* _KTNew_KTReWireAudioProcessor();
