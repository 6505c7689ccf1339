// PlatformAudioSystem: the audio hardware as the engine's hardware device sees
// it. Devices have a stable identity and the name the backend shows, channel
// counts per direction, a buffer-size range (and whether the size can be set),
// supported sample rates, and an I/O function that the backend calls once per
// buffer with interleaved float buffers and the host time. Rate and buffer-size
// changes are requests: the backend applies them when it can and confirms them
// through the device's configuration listeners, which the engine answers by
// reloading the device's configuration on the main thread.
//
//     PlatformAudioSystem* audio = PlatformAudioSystem::getDefault();   // JACK, else RtAudio
//     std::vector<PlatformAudioDeviceID> devices;
//     audio->getDevices(devices);
//     audio->addIOFunction(devices[0], render, engine);
//     audio->start(devices[0]);                  // render() now runs on the backend's thread
//
// Three backends: PlatformJackAudioSystem (a running JACK server, through a
// client of its own), PlatformRtAudioSystem (ALSA or PulseAudio through
// RtAudio, where no JACK server runs) and PlatformHeadlessAudioSystem, whose
// devices a test scripts and whose I/O runs on a thread of its own, cycle by
// cycle as the test asks.
//
// Host time is CLOCK_MONOTONIC in seconds (getSystemUptime, Platform/System).
//
// Threads: everything on the main thread except the I/O function (the
// backend's I/O thread), the configuration listeners (any thread) and the I/O
// thread hooks (the I/O thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using PlatformAudioDeviceID = uint32_t;

// Status codes: 0, or four characters that say what failed.
enum : int32_t {
    kPlatformAudioNoError = 0,
    kPlatformAudioBadDeviceError = 0x21646576,        // '!dev': no such device
    kPlatformAudioUnsupportedError = 0x21737570,      // '!sup': value or operation not supported
    kPlatformAudioNotRunningError = 0x73746f70,       // 'stop': the device does not run
    kPlatformAudioUnknownFunctionError = 0x21666e63,  // '!fnc': the I/O function was never added
    kPlatformAudioHardwareError = 0x68726477,         // 'hrdw': the backend refused
};

// One buffer of interleaved 32-bit float samples: channels times frames floats.
struct PlatformAudioBuffer {
    int channels;
    int byteSize;
    float* data;
};

// The buffers of one direction, in channel order.
struct PlatformAudioBufferList {
    int count;
    PlatformAudioBuffer* buffers;
};

// Called once per buffer on the I/O thread. For a device that serves both
// directions both lists are set in the same call; otherwise the other one is
// nil. Times are the host times (seconds) of the buffers. Answers 0.
using PlatformAudioIOFunction = int (*)(PlatformAudioDeviceID device, const PlatformAudioBufferList* input,
    double inputTime, PlatformAudioBufferList* output, double outputTime, void* context);

// Called on any thread when the device's rate, buffer size, streams or
// channels changed, or the device went away.
using PlatformAudioConfigurationListener = void (*)(PlatformAudioDeviceID device, void* context);

// Called on an I/O thread before its first I/O function and when it ends, so
// that the engine prepares the thread outside real-time work.
using PlatformAudioThreadHook = void (*)();

class PlatformAudioSystem {
public:
    virtual ~PlatformAudioSystem() = default;

    // The system the engine uses; on the first request makes the JACK system
    // when a JACK server runs (waiting up to ten seconds for one slow to give
    // its client), else the RtAudio one, without JACK where a server is there
    // but gave no client, unless another was installed. Not owned when
    // installed.
    static PlatformAudioSystem* getDefault();
    // Nil drops an installed system, so that the next request makes one as above.
    static void setDefault(PlatformAudioSystem* system);

    // The system's title in device names ("ALSA", "PulseAudio", "JACK", "Test").
    virtual std::string getTitle() = 0;

    //==============================================================================
    // Devices

    // The devices present now, in the backend's order; an identifier stays
    // the same for the same identity for the life of the system.
    virtual int32_t getDevices(std::vector<PlatformAudioDeviceID>& devices) = 0;
    virtual int32_t getDeviceName(PlatformAudioDeviceID device, std::string& name) = 0;
    // Stable across runs: the backend's kind and the device's name.
    virtual int32_t getDeviceIdentity(PlatformAudioDeviceID device, std::string& identity) = 0;
    virtual int32_t getChannelCount(PlatformAudioDeviceID device, bool isInput, int& channels) = 0;
    virtual int32_t getBufferSizeRange(PlatformAudioDeviceID device, double& minimum, double& maximum) = 0;
    virtual int32_t getBufferSize(PlatformAudioDeviceID device, int& frames, bool& isSettable) = 0;
    // kPlatformAudioNoError when the direction of the device can run at rate.
    virtual int32_t supportsSampleRate(PlatformAudioDeviceID device, bool isInput, double rate) = 0;
    virtual int32_t getSampleRate(PlatformAudioDeviceID device, double& rate) = 0;

    //==============================================================================
    // Changes, confirmed later through the configuration listeners

    virtual int32_t requestSampleRate(PlatformAudioDeviceID device, bool isInput, double rate) = 0;
    virtual int32_t requestBufferSize(PlatformAudioDeviceID device, bool isInput, int frames) = 0;
    virtual int32_t addConfigurationListener(PlatformAudioDeviceID device, PlatformAudioConfigurationListener listener,
        void* context) = 0;
    virtual void removeConfigurationListener(PlatformAudioDeviceID device, PlatformAudioConfigurationListener listener,
        void* context) = 0;

    //==============================================================================
    // I/O

    // The hooks every I/O thread of this system calls; set before starting.
    virtual void setIOThreadHooks(PlatformAudioThreadHook willStart, PlatformAudioThreadHook didEnd) = 0;
    virtual int32_t addIOFunction(PlatformAudioDeviceID device, PlatformAudioIOFunction function, void* context) = 0;
    virtual int32_t removeIOFunction(PlatformAudioDeviceID device, PlatformAudioIOFunction function, void* context) = 0;
    virtual int32_t start(PlatformAudioDeviceID device) = 0;
    // Returns after the device's last I/O function call has returned.
    virtual int32_t stop(PlatformAudioDeviceID device) = 0;
    // Whether a device with inputs refused to record and play at once, so
    // that its streams play only, from the start that found it on.
    virtual bool isPlayingOnly(PlatformAudioDeviceID) { return false; }

    //==============================================================================
    // The sound server

    // Why a device that was listed is gone, as a sentence ("The JACK server
    // went away."); empty while it is there or when the backend cannot tell.
    virtual std::string getAbsenceReason(PlatformAudioDeviceID) { return ""; }
    // Stops every device and lets go of the sound server (closes the
    // backend's clients), as a program does before it ends, so that the
    // server has nothing to clean up after it. The JACK system lists no
    // device afterwards; RtAudio's opens its streams again when started.
    virtual void closeConnections() {}
    // Closes the clients on a sound server that went away, at once: once it
    // is gone, the next client the process opens anywhere makes libjack
    // free every client still open on it, under its owner's hands (the MIDI
    // system's too, which its owner closes when told). True when it closed
    // them; false while the server is there.
    virtual bool closeGoneConnections() { return false; }
    // Lets go of a sound server that went away and connects to the one that
    // answers now (the server started again under the same name), so that
    // its devices, listed again, keep their identifiers and can start; true
    // when the system is connected afterwards. A server that is still there
    // is kept; a backend without a server of its own has nothing to do.
    virtual bool reopenConnections() { return true; }
    // closeConnections of the system in use, if one was made; makes none.
    static void closeDefaultConnections();
};

// The four characters of a status ("!dev"), or "" for 0.
std::string PlatformAudioStatusText(int32_t status);
