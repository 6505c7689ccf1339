// KTAudioNullDevice: a device without hardware. Each ping runs one processing
// cycle on the caller's thread, as fast as the caller likes: the device for
// offline rendering, and the default device when no hardware device can be
// loaded (nothing pings it then, so the engine stays silent).
//
//     KTAudioNullDevice* device = KTNewObject<KTAudioNullDevice>();
//     device->setSampleRate(48000.0);
//     device->loadDriver();
//     KTAudioProcessor::connectProcessors(mixer, device);
//     device->run();
//     while (rendering) device->ping();      // one buffer per ping
//
// Threads: everything on the thread that pings; nothing else touches the
// device while it renders. A ping that writes an output file is not
// real-time work: offline rendering pings from an ordinary thread.
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"

class KTSoundFile;

class KTAudioNullDevice : public KTAudioDevice {
    KT_DECLARE_CLASS(KTAudioNullDevice)
public:
    KTAudioNullDevice();
    void releaseObjects() override;

    KTString* getName() override;
    void loadDriver() override;
    void unloadDriver() override;
    bool isDriverLoaded() override;
    void run() override;
    void stop() override;
    bool isRunning() override;
    bool isProcessingOffline() override;
    bool ignoresBufferUnderruns() override;
    KTList* getSupportedSampleRates() override;
    int32_t getMaximumInputChannelCount() override { return _inputChannelCount; }
    int32_t getMaximumOutputChannelCount() override { return _outputChannelCount; }

    // One offline step: advances the output time stamp by one buffer, hands
    // it to the time manager and runs the cycle. Only while running
    // (assertion "_outputTimeStamp").
    void ping();
    KTAudioTimeStamp* getOutputTimeStamp() const { return _outputTimeStamp; }

    // A plain function for timers: pings the device passed as context.
    static void ping(void* context);

    // Every ping appends the buffer's output to the file (retained; nil stops
    // writing). The device takes the file's channel format and rate, so set
    // it while the driver is unloaded and loadDriver sizes the buffers for it.
    void setOutputSoundFile(KTSoundFile* file);
    KTSoundFile* getOutputSoundFile() const { return _outputSoundFile; }

private:
    KTAudioTimeStamp* _outputTimeStamp = nullptr;
    KTSoundFile* _outputSoundFile = nullptr;
    bool _isDriverLoaded = false;
    bool _isNullDeviceRunning = false;

    // Song time: an offline render plays a song range, and each ping then
    // stamps its buffer with the song time of the buffer's first frame,
    // advancing songSecondsPerSecond per second of audio from startSongTime.
public:
    void setSongTimeClock(double startSongTime, double songSecondsPerSecond);
    void clearSongTimeClock() { _hasSongTimeClock = false; }

private:
    bool _hasSongTimeClock = false;
    double _songTimeClockStart = 0;
    double _songTimeClockFactor = 1;
    int64_t _songTimeClockFrames = 0;
};

KTObject* _KTNew_KTAudioNullDevice();

// The timer form of ping.
void KTAudioNullDevicePing(void* context);
