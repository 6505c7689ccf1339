// KTVstPipeAudioDevice: the audio device fed by a VST stub plug-in inside a
// host application. Each host channel slot k the stub serves is mixer track
// k+1: the host sends the slot's input audio, the device plays it into that
// track, renders the mixer and returns every track's output channels. Like
// the first-generation ReWire device it talks to the stub's relay over two
// process-bridge channels ('cbmc' for the host's messages, 'cbms' for this
// device's) with a receiver thread that queues and a worker thread that
// renders; unlike it, it takes audio input, lays out the mixer from the
// host's channel layout, pauses the default device's processing while the
// host is stopped, and reports the arrangement name and application path.
//
//     KTVstPipeAudioDevice* device = KTNewObject<KTVstPipeAudioDevice>();
//     KTAudioProcessor::connectProcessors(mixer, device);
//     device->loadDriver();                  // both threads start
//     device->run();
//     device->setArrangementName(KTSTR("Song"));
//
// Every host message is checked against its length before it is read; a
// malformed one is acknowledged with 1 and dropped. Blocks never carry more
// frames than the buffer size.
//
// Threads: configuration, loading, setupMixer and the arrangement name on the
// main thread; the receiver only queues under the lock; the worker alone
// renders, sends and reads the host state and the channel table.
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioMixer;
class KTAudioTimeStamp;
class KTList;
class KTLock;
class KTThread;
struct KTBridgeHostMessage;
class KTProcessBridge;

class KTVstPipeAudioDevice : public KTAudioDevice {
    KT_DECLARE_CLASS(KTVstPipeAudioDevice)
public:
    static constexpr int32_t kChannelCount = 32;
    static constexpr int kChannelTableSize = 64;
    // A stop that arrives behind more queued messages than this drops the queued process messages.
    static constexpr int kStopBacklog = 10;
    static constexpr int kMaximumTimeMapEntries = 65536;

    KTVstPipeAudioDevice();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    void run() override;
    void stop() override;
    bool isRunning() override;
    void setSampleRate(double sampleRate) override;
    bool supportsAsynchronousInput() override;
    void setupFromDefaults() override;
    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    KTList* getSupportedBufferSizes() override;
    int32_t getMaximumInputChannelCount() override;
    int32_t getMaximumOutputChannelCount() override;
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;
    // Not supported: raise the assertion exception.
    void setInputChannelCount(int32_t count) override;
    void setOutputChannelCount(int32_t count) override;
    double getOutputLatency() override;

    //==============================================================================
    // Class operations (main thread)

    // Whether the host's end of the request channel is registered.
    static bool isMixerApplicationRunning();
    // 'cbmc' and 'cbms'; a pair set here (a second relay on one machine) wins, 0 and 0 restore them.
    static uint32_t getCommandChannelKey();
    static uint32_t getRequestChannelKey();
    static void setChannelKeys(uint32_t command, uint32_t request);
    // The application's path reported to the host; this program's own file unless set (nil restores it).
    static void setApplicationPath(KTString* path);

    //==============================================================================
    // Main thread

    void setArrangementName(KTString* name);
    // Retained and autoreleased: safe while another thread replaces it.
    KTString* getArrangementName();
    bool setupMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask) override;
    void cleanupMixer();
    int getQueuedMessageCount();
    // The receiver's step: queues a copy of a valid host message (a stop
    // behind a backlog drops the queued process messages); false when refused.
    bool storeMessage(const unsigned char* bytes, int length);

private:
    static void receiverMain(void* device);
    static void workerMain(void* device);
    void workLoop();
    bool firstMessage(std::vector<unsigned char>& bytes);
    void removeFirstMessage();
    void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void audioInput(const KTBridgeHostMessage& message);
    void sendTrackOutput(KTProcessBridge& requests, KTAudioMixer* mixer, bool takesTimeMap);
    void sendIdleMessages(KTProcessBridge& requests, double* lastFormatTime);
    bool sendAndWait(KTProcessBridge& requests, const void* bytes, int length);

    KTString* _arrangementName = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    KTThread* _receiver = nullptr;
    KTThread* _worker = nullptr;
    KTLock* _lock = nullptr;
    KTList* _messages = nullptr;
    std::atomic<int32_t> _stopFlags{0};
    std::atomic<bool> _isPipeRunning{false};
    bool _isObserving = false;

    // Worker only.
    struct HostState {
        double cycleStart = 0.0;
        double cycleEnd = 0.0;
        bool cycleOn = false;
        double tempo = 0.0;
        bool playing = false;
        bool reportedPlaying = false;
        int32_t echo[2] = {0, 0};
    } _hostState;
    unsigned char _channelTable[kChannelTableSize] = {};
    KTAudioTimeStamp* _inputTimeStamp = nullptr;
    KTList* _timeMapObjects = nullptr;
    int _timeMapEntryCount = 0;
    std::vector<unsigned char> _receiveBuffer;
    std::vector<unsigned char> _messageBuffer;
    std::vector<unsigned char> _replyBuffer;
    std::vector<float> _inputBuffers[2];
};

KTObject* _KTNew_KTVstPipeAudioDevice();

// Lays out a mixer for a host's channels: tracks whose active bit is set get
// output and input channels within budget, stereo tracks first; the rest are
// muted. Track k uses bit (k - 1) modulo 32 of each mask. True when some
// track records. Main thread.
bool configureMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask, int32_t budget, KTAudioMixer* mixer);
