// KTReWire2AudioDevice: the second-generation ReWire client device. The host
// sends a 64-byte command per event or buffer to this device's message port;
// the port's receive thread, the device's audio thread, carries it out and
// answers a play command with the rendered channels. Transport changes made
// in this application go to the host's port as 56-byte requests.
//
//     KTReWire2AudioDevice* device = KTNewObject<KTReWire2AudioDevice>();
//     KTAudioProcessor::connectProcessors(source, device);
//     device->loadDriver();         // registers, asks the host for its state
//     device->run();
//
// A command that is not exactly 64 bytes, has another version or asks for
// more frames than the buffer size gets no reply.
//
// Threads: loading, requests and configuration on the main thread; commands
// on the client port's receive thread, which renders without allocating.
#pragma once

#include "KTAudio/Devices/KTPortClientAudioDevice.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeStamp;
class KTData;
class KTDictionary;
class KTMessagePort;

class KTReWire2AudioDevice : public KTPortClientAudioDevice {
    KT_DECLARE_CLASS(KTReWire2AudioDevice)
public:
    static constexpr int32_t kDefaultMaxChannelCount = 8;
    static constexpr int kCommandSize = 64;
    static constexpr int kRequestSize = 56;
    static constexpr int32_t kVersion = 2;

    // Command types.
    enum : int32_t {
        kCommandStop = 0,
        kCommandPlay = 1,
        kCommandSignature = 2,
        kCommandTempo = 3,
        kCommandCycle = 4,
        kCommandSetPosition = 5,
        kCommandNothing = 6,
        kCommandStart = 7,
    };
    // Request kinds.
    enum : int32_t {
        kRequestPlayState = 1,
        kRequestSignature = 2,
        kRequestTempo = 4,
        kRequestCycle = 8,
        kRequestPlayPosition = 16,
        kRequestHostState = 32,
    };

    KTReWire2AudioDevice();
    void initObject() override;
    void releaseObjects() override;

    void setupFromDefaults() override;
    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    KTList* getSupportedSampleRates() override;
    KTList* getSupportedBufferSizes() override;
    bool needsToBeReloadedAfterSettingSampleRate() override;
    int32_t getDefaultBufferSize() override;
    int32_t getMaximumInputChannelCount() override;
    int32_t getMaximumOutputChannelCount() override;
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;
    void setInputChannelCount(int32_t count) override;
    void setOutputChannelCount(int32_t count) override;

    //==============================================================================
    // Class operations (main thread)

    static void setMaxChannelCount(int32_t count);
    static int32_t getMaxChannelCount();
    // Milliseconds.
    static void setHostLatency(float milliseconds);
    // Whether the host's port can be reached; asked once for the process,
    // and once more after the port names change.
    static bool isMixerApplicationRunning();
    // "KTReWire2AudioDeviceClient%d" and "KTReWire2AudioDeviceHost%d_0"; a
    // prefix set here (a second protocol instance on one machine) goes first.
    static void setPortNamePrefix(const char* prefix);
    static KTString* getClientPortName();
    static KTString* getHostPortName();
    // A command of another version was met; reported once per process.
    static bool hasReportedVersionConflict();

    //==============================================================================
    // Requests to the host (main thread)

    bool requestStartPlaying();
    bool requestStopPlaying();
    bool requestSetPlayPosition(double beat);
    bool requestSetTempo(double bpm);
    bool requestSetSignature(int32_t numerator, int32_t denominator);
    bool requestSetCycle(double startBeat, double endBeat, bool on);
    bool queryHostState();
    bool isQueryingHostState() const { return _isQuerying.load(); }

    // The receive thread's work on one command, answered with the reply or nil.
    KTData* processCommand(const unsigned char* command);

protected:
    float getHostLatency() const override;

private:
    static KTData* receiveHandlerFunction(KTMessagePort* port, KTData* data);
    bool sendRequest(unsigned char* request, bool retry);
    void startCommand(const unsigned char* command);
    KTData* playCommand(const unsigned char* command);

    KTMessagePort* _hostPort = nullptr;
    KTMessagePort* _clientPort = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    KTData* _replyBuffer = nullptr;
    KTData* _emptyReply = nullptr;
    std::atomic<bool> _isQuerying{false};
};

KTObject* _KTNew_KTReWire2AudioDevice();
