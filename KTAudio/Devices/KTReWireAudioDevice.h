// KTReWireAudioDevice: the audio device through which a ReWire mixer
// application (the host) drives this application's engine as a ReWire device,
// first generation. The host's relay talks to it over two process-bridge
// channels: on the command channel the host sends start, stop, process and
// time-map messages, which a receiver thread acknowledges and queues; on the
// request channel a worker thread, the device's audio thread, answers each
// process message with the rendered output channels in cycle replies and
// sends the transport wishes of this application and the device's format.
//
//     KTReWireAudioDevice* device = KTNewObject<KTReWireAudioDevice>();
//     KTAudioProcessor::connectProcessors(source, device);
//     device->loadDriver();                   // the two threads start
//     device->run();                          // cycles follow the host's process messages
//     KTReWireAudioDevice::userRequestStartPlaying();  // sent to the host by the worker
//
// Every host message is checked against its length before it is read; a
// malformed one is acknowledged with 1 and dropped. Frames are the device's
// buffer size; blocks never exceed it.
//
// Threads: configuration, loading and the user requests on the main thread;
// the receiver only queues under the message lock; the worker alone renders,
// sends and reads the host state. The user requests store their values
// before raising their flags, and the worker clears a flag only after the
// host answered.
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioTimeStamp;
class KTList;
class KTLock;
class KTThread;
struct KTBridgeHostMessage;
class KTProcessBridge;

class KTReWireAudioDevice : public KTAudioDevice {
    KT_DECLARE_CLASS(KTReWireAudioDevice)
public:
    static constexpr int32_t kDefaultMaxChannelCount = 8;
    // Time-map entries kept from one host map at most; the rest is dropped.
    static constexpr int kMaximumTimeMapEntries = 65536;

    KTReWireAudioDevice();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    void run() override;
    void stop() override;
    bool isRunning() override;
    void setSampleRate(double sampleRate) override;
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
    // The counts follow the maximum channel count: raise the assertion exception.
    void setInputChannelCount(int32_t count) override;
    void setOutputChannelCount(int32_t count) override;
    double getOutputLatency() override;

    //==============================================================================
    // Class operations (main thread)

    // Set before devices are made; 8 unless set.
    static void setMaxChannelCount(int32_t count);
    static int32_t getMaxChannelCount();
    // Whether the host's end of the request channel is registered, asked anew each time.
    static bool isMixerApplicationRunning();
    // 'cr2c' and 'cr2s' with two channels, else 'crec' and 'cres'; a pair set
    // here (a second relay protocol on one machine) wins, 0 and 0 restores them.
    static uint32_t getCommandChannelKey();
    static uint32_t getRequestChannelKey();
    static void setChannelKeys(uint32_t command, uint32_t request);

    // The time manager's wishes in client mode 1, sent by the worker.
    static void userRequestStartPlaying();
    static void userRequestStopPlaying();
    static void setHostPlayPosition(double beat);
    static void setHostTempo(double bpm);
    static void setHostSignature(int32_t numerator, int32_t denominator);
    static void setHostCycle(double startBeat, double endBeat, bool on);
    // Any request still waiting for the host's answer.
    static bool hasPendingUserRequests();

    // Host messages queued for the worker.
    int getQueuedMessageCount();

private:
    static void receiverMain(void* device);
    static void workerMain(void* device);
    void receiveLoop();
    void workLoop();
    // Receiver: queues a copy of a valid message; false when it was refused.
    bool storeMessage(const unsigned char* bytes, int length);
    bool firstMessage(std::vector<unsigned char>& bytes);
    void removeFirstMessage();
    void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void sendOutputChannels(KTProcessBridge& requests, bool takesTimeMap, int32_t echo0, int32_t echo1);
    bool sendPendingUserRequest(KTProcessBridge& requests);
    bool sendAndWait(KTProcessBridge& requests, const void* bytes, int length);

    KTAudioTimeStamp* _timeStamp = nullptr;
    KTThread* _receiver = nullptr;
    KTThread* _worker = nullptr;
    KTLock* _messageLock = nullptr;
    KTList* _messages = nullptr;
    // Bit 0 ends the worker, bit 1 the receiver; each clears its bit as it ends.
    std::atomic<int32_t> _stopFlags{0};
    std::atomic<bool> _isReWireRunning{false};
    bool _isObserving = false;

    // Worker only: the host's last state.
    struct HostState {
        double cycleStart = 0.0;
        double cycleEnd = 0.0;
        bool cycleOn = false;
        double tempo = 0.0;
        bool playing = false;
    } _hostState;
    KTList* _timeMapObjects = nullptr;
    int _timeMapEntryCount = 0;
    std::vector<unsigned char> _receiveBuffer;
    // Answers from the host, and the replies the worker writes.
    std::vector<unsigned char> _messageBuffer;
    std::vector<unsigned char> _replyBuffer;
};

KTObject* _KTNew_KTReWireAudioDevice();
