// PlatformHeadlessAudioSystem: an audio system without hardware. A test (or a
// headless run) adds the devices it wants, with their channels, buffer sizes
// and rates; rate and buffer-size requests wait until deliverPendingChanges
// applies them and calls the configuration listeners, as hardware confirms a
// change later. Started devices are driven from one I/O thread of the system's
// own, as many cycles as the caller asks:
//
//     PlatformHeadlessAudioSystem audio;
//     PlatformAudioDeviceID id = audio.addDevice({"Test Out", 0, 2});
//     PlatformAudioSystem::setDefault(&audio);
//     ... the engine adds its I/O function and starts the device ...
//     audio.runCycles(id, 3);           // three callbacks on the I/O thread
//     std::vector<float> out = audio.getLastOutput(id, 0);
//
// Threads: main thread, except the I/O functions (the system's I/O thread).
#pragma once

#include "Platform/Audio/PlatformAudioSystem.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct PlatformHeadlessAudioDeviceSettings {
    std::string name;
    int inputChannels = 0;
    int outputChannels = 2;
    double minimumBufferSize = 32;
    double maximumBufferSize = 8192;
    bool isBufferSizeSettable = true;
    int bufferSize = 512;
    std::vector<double> sampleRates = {44100.0, 48000.0, 96000.0};
    double sampleRate = 44100.0;
};

class PlatformHeadlessAudioSystem : public PlatformAudioSystem {
public:
    PlatformHeadlessAudioSystem();
    ~PlatformHeadlessAudioSystem() override;

    //==============================================================================
    // Scripting (main thread)

    PlatformAudioDeviceID addDevice(const PlatformHeadlessAudioDeviceSettings& settings);
    // The next failures: every call of the named operation answers status
    // while it is not 0 ("requestBufferSize", "requestSampleRate", "start",
    // "getSampleRate", "getDeviceName", "addConfigurationListener", "addIOFunction").
    void setFailure(const std::string& operation, int32_t status);
    // How a direction's hardware buffers are split: channels per buffer. By
    // default one interleaved buffer of all channels. framesPerBuffer other
    // than -1 gives buffers of a wrong size.
    void setBufferLayout(PlatformAudioDeviceID device, bool isInput, std::vector<int> channelsPerBuffer,
        int framesPerBuffer = -1);
    // The input every cycle delivers: channel c, frame k holds value(c, k)
    // = base + c + k / 1000.
    void setInputBase(PlatformAudioDeviceID device, float base);
    // Applies the requested changes and calls the listeners of the changed
    // devices on this thread. Answers how many devices changed.
    int deliverPendingChanges();
    // Changes a device's values as the hardware would on its own, then calls
    // its listeners.
    void changeDevice(PlatformAudioDeviceID device, double sampleRate, int bufferSize);
    int getPendingChangeCount();

    //==============================================================================
    // Driving (main thread)

    // Runs count cycles of a started device on the I/O thread and waits for them.
    void runCycles(PlatformAudioDeviceID device, int count);
    // The same without waiting; waitForCycles waits.
    void startCycles(PlatformAudioDeviceID device, int count);
    void waitForCycles();
    bool isRunning(PlatformAudioDeviceID device);
    // The samples of output buffer index after the last cycle, interleaved.
    std::vector<float> getLastOutput(PlatformAudioDeviceID device, int buffer);
    int getCycleCount(PlatformAudioDeviceID device);

    //==============================================================================
    // PlatformAudioSystem

    std::string getTitle() override { return "Test"; }
    int32_t getDevices(std::vector<PlatformAudioDeviceID>& devices) override;
    int32_t getDeviceName(PlatformAudioDeviceID device, std::string& name) override;
    int32_t getDeviceIdentity(PlatformAudioDeviceID device, std::string& identity) override;
    int32_t getChannelCount(PlatformAudioDeviceID device, bool isInput, int& channels) override;
    int32_t getBufferSizeRange(PlatformAudioDeviceID device, double& minimum, double& maximum) override;
    int32_t getBufferSize(PlatformAudioDeviceID device, int& frames, bool& isSettable) override;
    int32_t supportsSampleRate(PlatformAudioDeviceID device, bool isInput, double rate) override;
    int32_t getSampleRate(PlatformAudioDeviceID device, double& rate) override;
    int32_t requestSampleRate(PlatformAudioDeviceID device, bool isInput, double rate) override;
    int32_t requestBufferSize(PlatformAudioDeviceID device, bool isInput, int frames) override;
    int32_t addConfigurationListener(PlatformAudioDeviceID device, PlatformAudioConfigurationListener listener,
        void* context) override;
    void removeConfigurationListener(PlatformAudioDeviceID device, PlatformAudioConfigurationListener listener,
        void* context) override;
    void setIOThreadHooks(PlatformAudioThreadHook willStart, PlatformAudioThreadHook didEnd) override;
    int32_t addIOFunction(PlatformAudioDeviceID device, PlatformAudioIOFunction function, void* context) override;
    int32_t removeIOFunction(PlatformAudioDeviceID device, PlatformAudioIOFunction function, void* context) override;
    int32_t start(PlatformAudioDeviceID device) override;
    int32_t stop(PlatformAudioDeviceID device) override;

private:
    struct Direction {
        std::vector<int> channelsPerBuffer;
        int framesPerBuffer = -1;
        std::vector<std::vector<float>> storage;
        std::vector<PlatformAudioBuffer> buffers;
    };
    struct Device {
        PlatformHeadlessAudioDeviceSettings settings;
        double pendingRate = 0;
        int pendingBufferSize = 0;
        std::vector<std::pair<PlatformAudioConfigurationListener, void*>> listeners;
        PlatformAudioIOFunction function = nullptr;
        void* context = nullptr;
        bool running = false;
        float inputBase = 0.0f;
        int cycles = 0;
        Direction input;
        Direction output;
    };

    int32_t failure(const std::string& operation);
    Device* find(PlatformAudioDeviceID device);
    void notify(PlatformAudioDeviceID device);
    void prepareDirection(Direction& direction, int channels, int frames);
    void ioThread();
    void runOneCycle(PlatformAudioDeviceID id, Device& device);

    std::map<PlatformAudioDeviceID, Device> _devices;
    std::map<std::string, int32_t> _failures;
    PlatformAudioDeviceID _nextID = 1;
    PlatformAudioThreadHook _willStart = nullptr;
    PlatformAudioThreadHook _didEnd = nullptr;

    // The I/O thread's orders: run _pendingCycles cycles of _cycleDevice.
    std::mutex _mutex;
    std::condition_variable _condition;
    std::thread _thread;
    PlatformAudioDeviceID _cycleDevice = 0;
    int _pendingCycles = 0;
    bool _quit = false;
};
