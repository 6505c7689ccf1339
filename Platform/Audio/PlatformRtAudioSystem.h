// PlatformRtAudioSystem: the audio system over RtAudio, which reaches ALSA,
// PulseAudio or JACK: a running JACK server that lists devices, or else
// whichever system RtAudio finds with devices first. A busy JACK server that
// refuses a client for a moment is asked again. Device names are RtAudio's; a
// device's identity is the API's name and the device's name.
// RtAudio has no hardware-side rate or buffer size of its own: the system keeps
// each device's chosen values, applies a change by closing a running stream
// (the engine reopens it when it reloads), and confirms the change to the
// listeners at once. JACK's buffer size is the server's, read when the devices
// are listed and not settable. Streams are interleaved 32-bit float.
//
// Threads: as PlatformAudioSystem; RtAudio's callback thread calls the I/O
// functions.
#pragma once

#include "Platform/Audio/PlatformAudioSystem.h"

#include <map>
#include <memory>

class RtAudio;

class PlatformRtAudioSystem : public PlatformAudioSystem {
public:
    // Without JACK, RtAudio's other systems only (a JACK server that is
    // there but gave the program no client of its own).
    explicit PlatformRtAudioSystem(bool usesJack = true);
    ~PlatformRtAudioSystem() override;

    std::string getTitle() override;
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
    bool isPlayingOnly(PlatformAudioDeviceID device) override;
    void closeConnections() override;

    struct Device;

private:
    Device* find(PlatformAudioDeviceID device);
    void notify(PlatformAudioDeviceID device);
    void closeStream(Device& device);

    std::unique_ptr<RtAudio> _enumerator;
    std::map<PlatformAudioDeviceID, std::unique_ptr<Device>> _devices;
    std::map<std::string, PlatformAudioDeviceID> _identities;
    PlatformAudioDeviceID _nextID = 1;
    PlatformAudioThreadHook _willStart = nullptr;
    PlatformAudioThreadHook _didEnd = nullptr;
};
