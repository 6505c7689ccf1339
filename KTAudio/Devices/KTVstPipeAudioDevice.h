// KTVstPipeAudioDevice: the audio device fed by a VST stub plug-in inside a
// host application. Each host channel slot k the stub serves is mixer track
// k+1: the host sends the slot's input audio, the device plays it into that
// track, renders the mixer and returns every track's output channels. Like
// the first-generation ReWire device it talks to the stub's relay over two
// process-bridge channels ('cbmc' for the host's messages, 'cbms' for this
// device's, KTRelayClientAudioDevice); unlike it, it takes audio input, lays out the mixer from the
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

#include "KTAudio/Devices/KTRelayClientAudioDevice.h"

#include <cstdint>
#include <vector>

class KTAudioMixer;
class KTLock;

class KTVstPipeAudioDevice : public KTRelayClientAudioDevice {
    KT_DECLARE_CLASS(KTVstPipeAudioDevice)
public:
    static constexpr int32_t kChannelCount = 32;
    static constexpr int kChannelTableSize = 64;
    // A stop that arrives behind more queued messages than this drops the queued process messages.
    static constexpr int kStopBacklog = 10;

    void initObject() override;
    void releaseObjects() override;

    bool supportsAsynchronousInput() override;
    KTString* getName() override;
    int32_t getMaximumOutputChannelCount() override;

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

protected:
    uint32_t getCommandKey() override;
    uint32_t getRequestKey() override;
    KTList* getClassSampleRates() override;
    void willLoadDriver() override;
    void didUnloadDriver() override;
    int getStopBacklog() override;
    void handleMessage(KTProcessBridge& requests, const KTBridgeHostMessage& message) override;
    // The transport's play state when it changed, else the format once a second.
    void doIdleWork(KTProcessBridge& requests, double* lastFormatTime) override;

private:
    void processCycle(KTProcessBridge& requests, const KTBridgeHostMessage& message);
    void audioInput(const KTBridgeHostMessage& message);
    void sendTrackOutput(KTProcessBridge& requests, KTAudioMixer* mixer, bool takesTimeMap);

    KTString* _arrangementName = nullptr;
    KTLock* _nameLock = nullptr;
    // Worker only.
    bool _reportedPlaying = false;
    int32_t _echo[2] = {0, 0};
    unsigned char _channelTable[kChannelTableSize] = {};
    KTAudioTimeStamp* _inputTimeStamp = nullptr;
    std::vector<float> _inputBuffers[2];
};

KTObject* _KTNew_KTVstPipeAudioDevice();

// Lays out a mixer for a host's channels: tracks whose active bit is set get
// output and input channels within budget, stereo tracks first; the rest are
// muted. Track k uses bit (k - 1) modulo 32 of each mask. True when some
// track records. Main thread.
bool configureMixer(uint32_t activeMask, uint32_t stereoMask, uint32_t recordMask, int32_t budget, KTAudioMixer* mixer);
