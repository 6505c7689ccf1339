// KTReWireAudioDevice: the audio device through which a ReWire mixer
// application (the host) drives this application's engine as a ReWire device,
// first generation. The host's relay talks to it over two process-bridge
// channels (KTRelayClientAudioDevice): the worker answers each process
// message with the rendered output channels in cycle replies and, between
// messages, sends the transport wishes of this application and the device's
// format.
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

#include "KTAudio/Devices/KTRelayClientAudioDevice.h"

#include <cstdint>

class KTReWireAudioDevice : public KTRelayClientAudioDevice {
    KT_DECLARE_CLASS(KTReWireAudioDevice)
public:
    static constexpr int32_t kDefaultMaxChannelCount = 8;

    void initObject() override;
    KTString* getName() override;
    int32_t getMaximumOutputChannelCount() override;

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

protected:
    uint32_t getCommandKey() override;
    uint32_t getRequestKey() override;
    KTList* getClassSampleRates() override;
    int32_t getClientModeWhileLoaded() override;
    void willLoadDriver() override;
    void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message) override;
    // The user's next wish, else the format once a second.
    void doIdleWork(KTProcessBridge& requests, double* lastFormatTime) override;

private:
    void processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void sendOutputChannels(KTProcessBridge& requests, bool takesTimeMap, int32_t echo0, int32_t echo1);
    bool sendPendingUserRequest(KTProcessBridge& requests);
};

KTObject* _KTNew_KTReWireAudioDevice();
