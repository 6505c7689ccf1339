// KTRelayClientAudioDevice: the base of the client devices that a host's
// relay drives over two process-bridge channels (the first-generation ReWire
// device and the VST-pipe device). On the command channel the relay sends
// start, stop, process and time-map messages, which a receiver thread
// acknowledges and queues; on the request channel a worker thread, the
// device's audio thread, carries each queued message out and, while none
// waits, does the subclass's idle work. The device takes the buffer size of
// its host and every sample rate a host sets; its channel counts are fixed.
//
// Shared code only: it is no class of the registry, and each device built on
// it registers directly under KTAudioDevice, as files and hosts name it.
//
//     class KTSomeClientDevice : public KTRelayClientAudioDevice {
//         uint32_t getCommandKey() override;      // the relay's two channels
//         uint32_t getRequestKey() override;
//         void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message) override;
//     };
//     device->loadDriver();   // both threads start
//
// Threads: configuration and loading on the main thread; the receiver only
// queues under the message lock; the worker alone renders, sends and reads
// what the subclass keeps of the host's state.
#pragma once

#include "KTAudio/Devices/KTClientAudioDevice.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioTimeStamp;
class KTList;
class KTLock;
class KTThread;
struct KTBridgeHostMessage;
class KTProcessBridge;

class KTRelayClientAudioDevice : public KTClientAudioDevice {
public:
    // Time-map entries kept from one host map at most; the rest is dropped.
    static constexpr int kMaximumTimeMapEntries = 65536;

    KTRelayClientAudioDevice();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    // Every rate a host sets joins the supported rates of the device's class.
    void setSampleRate(double sampleRate) override;
    void setupFromDefaults() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    KTList* getSupportedBufferSizes() override;
    int32_t getMaximumInputChannelCount() override;
    // Both follow the maximum output count.
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;
    // The counts are fixed: raise the assertion exception.
    void setInputChannelCount(int32_t count) override;
    void setOutputChannelCount(int32_t count) override;
    double getOutputLatency() override;

    // Host messages queued for the worker.
    int getQueuedMessageCount();
    // The receiver's step: queues a copy of a valid host message; false when refused.
    bool storeMessage(const unsigned char* bytes, int length);

protected:
    // A channel key from its four characters.
    static constexpr uint32_t fourCharacterCode(const char (&code)[5])
    {
        return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
            (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
    }
    // The relay's command and request channels.
    virtual uint32_t getCommandKey();
    virtual uint32_t getRequestKey();
    // The time manager's client mode while the driver is loaded.
    virtual int32_t getClientModeWhileLoaded();
    // Before the device buffers are made: the channel counts and the device's own state.
    virtual void willLoadDriver();
    // After both threads ended.
    virtual void didUnloadDriver();
    // A stop queued behind more than this many messages drops the queued
    // process messages first; negative never.
    virtual int getStopBacklog();
    // The rates hosts set so far on devices of the class, its supported
    // rates: each class keeps a list of its own (empty at first).
    virtual KTList* getClassSampleRates();
    // The worker's work on one queued message.
    virtual void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    // The worker's work while no message waits; lastFormatTime is when the
    // format was last reported.
    virtual void doIdleWork(KTProcessBridge& requests, double* lastFormatTime);

    // Sends and waits for the relay's answer; false when either failed. With
    // waitsAfterFailedSend the answer is waited for even after a failed send.
    bool sendAndWait(KTProcessBridge& requests, const void* bytes, int length, bool waitsAfterFailedSend = false);
    // Collects a fragment of the host's time map; at the last fragment the
    // whole map (stamps and time environments in turn) is returned, else nil.
    // withTimes also takes each entry's system and song time.
    KTList* collectTimeMapFragment(const KTBridgeHostMessage& message, bool withTimes);
    // Advances the device time stamp by one buffer at the host's song
    // position and makes it the time manager's current stamp.
    void advanceTimeStamp(double songPosition);
    // A start message: the host's state is taken and, while the transport
    // plays locked to the host, its cycle, position and tempo are requested.
    void takeHostStart(const KTBridgeHostMessage& message);
    // What a process message changed of the host's state, which is taken.
    struct HostChanges {
        bool cycle = false;
        bool tempo = false;
        bool playing = false;
    };
    HostChanges takeHostState(const KTBridgeHostMessage& message);
    // The changes as requests to the time manager: cycle, tempo, and a start
    // at the device stamp's beat or a stop.
    void requestHostChanges(const HostChanges& changes);

    KTAudioTimeStamp* _timeStamp = nullptr;
    // Worker only: the host's last state.
    struct HostState {
        double cycleStart = 0.0;
        double cycleEnd = 0.0;
        bool cycleOn = false;
        double tempo = 0.0;
        bool playing = false;
    } _hostState;
    // Answers from the host, and the replies the worker writes.
    std::vector<unsigned char> _messageBuffer;
    std::vector<unsigned char> _replyBuffer;

private:
    static void receiverMain(void* device);
    static void workerMain(void* device);
    void workLoop();
    bool firstMessage(std::vector<unsigned char>& bytes);
    void removeFirstMessage();

    KTThread* _receiver = nullptr;
    KTThread* _worker = nullptr;
    KTLock* _messageLock = nullptr;
    KTList* _messages = nullptr;
    // Bit 0 ends the worker, bit 1 the receiver; each clears its bit as it ends.
    std::atomic<int32_t> _stopFlags{0};
    bool _isObserving = false;
    KTList* _timeMapObjects = nullptr;
    int _timeMapEntryCount = 0;
    std::vector<unsigned char> _receiveBuffer;
};

KTObject* _KTNew_KTRelayClientAudioDevice();
