// KTBridgeAudioDevice: the audio device through which a host application's
// bridge plug-in drives this application. The host sends one command per
// host audio cycle to the device's message port; the port's receive thread,
// the device's audio thread, processes the cycle there and then, and answers
// with the rendered channels of mixer tracks 1 to 16 (track 0 is not
// exchanged), over further "next" commands when they do not fit one reply.
// In the other direction the device tells the host about the document (its
// path, its track count and titles) in small archived messages. While the
// host does not play, the default hardware device can pull this device
// instead (autoswitch).
//
//     KTBridgeAudioDevice* device = KTNewObject<KTBridgeAudioDevice>();
//     KTAudioProcessor::connectProcessors(mixer, device);
//     device->loadDriver();                         // registers the client port
//     device->run();                                // the host's commands now render
//     device->documentDidChangeTrackCount(mixer);   // tells the host
//
// Commands are checked against their length before they are read: a command
// shorter than its fixed fields, of another version, with more frames than
// the buffer size or with input samples beyond its end gets no reply. Replies
// never exceed 65696 bytes.
//
// Threads: loading, configuration, messages to the host and setupMixer on the
// main thread (the host lock serialises senders); commands on the client
// port's receive thread, which renders without allocating or waiting, except
// for a host's start, which waits up to 10 s for the transport.
#pragma once

#include "KTAudio/Devices/KTPortClientAudioDevice.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioMixer;
class KTAudioTimeStamp;
class KTData;
class KTLock;
class KTMessagePort;
struct KTBridge2Command;

class KTBridgeAudioDevice : public KTPortClientAudioDevice {
    KT_DECLARE_CLASS(KTBridgeAudioDevice)
public:
    static constexpr int32_t kChannelCount = 32;
    // Mixer tracks 1 to 16 are exchanged with the host.
    static constexpr int32_t kExchangedTrackCount = 16;
    static constexpr int kReplySize = 65696;

    KTBridgeAudioDevice();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    void processSamples(float** input, float** output, int32_t frames) override;
    void getOutput(float** output, int32_t frames) override;
    void setupFromDefaults() override;
    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    bool needsToBeReloadedAfterSettingSampleRate() override;
    KTList* getSupportedBufferSizes() override;
    int32_t getDefaultBufferSize() override;
    int32_t getMaximumInputChannelCount() override;
    int32_t getMaximumOutputChannelCount() override;
    // Not supported: raise the assertion exception.
    void setInputChannelCount(int32_t count) override;
    void setOutputChannelCount(int32_t count) override;
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;

    //==============================================================================
    // Class operations (main thread)

    static bool autoRunBridgeDevice();
    static bool autoOpenEmptyDocument();
    // Asks the host once for the life of the process.
    static bool isMixerApplicationRunning();
    static void setAutoswitchHardwareDeviceEnabled(bool flag);
    static bool isAutoswitchHardwareDeviceEnabled();
    // Milliseconds.
    static void setHostLatency(float milliseconds);
    // "HarmovaBridge2ClientKey" and "HarmovaBridge2HostKey"; a prefix set here
    // (a second protocol instance on one machine) goes first.
    static void setPortNamePrefix(const char* prefix);
    static KTString* getClientPortName();
    static KTString* getHostPortName();
    // Forgets the start-up query's answer and the version conflict, for tests.
    static void _resetClassState();
    static bool hasReportedVersionConflict();

    //==============================================================================
    // The application and the time manager (main thread)

    void requestNewState();
    // The document's path (POSIX) or nil for none, with hasDocument telling
    // whether there is a document at all.
    void documentDidChange(bool hasDocument, KTString* path);
    void documentDidChangeFilePath(KTString* path);
    void documentDidChangeTrackCount(KTAudioMixer* mixer);
    void documentDidChangeTrackTitle(KTAudioMixer* mixer);
    // The time manager's mixer set-up request.
    bool setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask) override;
    void runHardwareDevice();
    void stopHardwareDevice();
    void setupHardwareDevice();
    bool isDrivenByHardwareDevice() const { return _isDrivenByHardware.load(); }
    // One message to the host; its reply (valid until the next send) or nil.
    KTData* sendObjectToHost(KTObject* object);

    //==============================================================================
    // Commands (the client port's receive thread)

    // The reply to one command, or nil for none.
    KTData* processCommand(const KTBridge2Command& command);
    int32_t getStopSkipCount() const { return _stopSkipCount; }

protected:
    float getHostLatency() const override;
    void _willRun() override;

private:
    static KTData* receiveHandlerFunction(KTMessagePort* port, KTData* data);
    static void idleTimerFunction(void* device);
    KTData* playCommand(const KTBridge2Command& command);
    KTData* nextCommand();
    void recordCommand(const KTBridge2Command& command);
    void myProcessBuffers(int32_t frames);
    void collectChannels(KTAudioMixer* mixer, uint32_t trackMask);
    KTData* sendMessageOnHostPort(KTData* message);

    struct PendingChannel {
        int32_t trackIndex;
        int32_t deviceChannel;
        int32_t channel;
        int32_t firstFrame;
        int32_t frameCount;
    };
    struct HostState {
        bool cycleOn = false;
        double cycleStart = 0.0;
        double cycleEnd = 0.0;
        double tempo = 0.0;
        int32_t signatureFirst = 0;
        int32_t signatureSecond = 0;
        KTAudioProcessor* mixer = nullptr;
    };

    KTMessagePort* _hostPort = nullptr;
    KTMessagePort* _clientPort = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    KTData* _replyBuffer = nullptr;
    uint64_t _idleTimer = 0;
    KTLock* _hostLock = nullptr;
    KTAudioDevice* _hardwareDevice = nullptr;
    std::atomic<bool> _isDrivenByHardware{false};
    bool _isObserving = false;
    // Receive thread only.
    HostState _hostState;
    int32_t _stopSkipCount = 0;
    std::vector<PendingChannel> _pending;
    size_t _pendingCount = 0;
    size_t _pendingRead = 0;
    std::vector<float> _recordBuffers[2];
    std::vector<float> _silence;
    KTAudioTimeStamp* _recordTimeStamp = nullptr;
};

KTObject* _KTNew_KTBridgeAudioDevice();
