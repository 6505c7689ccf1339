// PlatformJackAudioSystem: the audio system on a running JACK server, through
// one client of the process's own ("Zephra") that lives from the first look at
// the server to closeConnections. Opening and closing clients is what JACK
// does worst: libjack ends a closed client's notification thread by
// cancelling it, and a thread cancelled while it answers the server about
// another client keeps a lock of the library's for good, so that every later
// open or close in the process waits for ever. One client for listing,
// playing and following the server keeps that to one open and one close.
//
//     auto jack = PlatformJackAudioSystem::createIfServerRuns();  // null: no server
//
// Devices are the server's clients with audio ports (the first is normally
// "system", the sound card), named as JACK names them; a device's output
// channels are the client's input ports. Starting a device registers as many
// ports of the client's own and connects them to the device's; stopping only
// takes the I/O function off, so that the ports and every connection made to
// them (a recorder's) stay. The server fixes the rate and the period: neither
// can be set. When the server changes its period the client goes on at once
// and the listeners hear of it: a period that is a whole multiple of the one
// the device started with plays on in parts of that size, one I/O call each,
// and a shorter one is silent until the engine has restarted at the new size; when the server goes away, the devices are gone, and the
// listeners hear of that too. reopenConnections then closes the gone client
// and opens a new one on the server that answers now: the devices listed
// again keep their identifiers and listeners, and a start makes their
// connections again.
//
// Opening and closing the client wait on the server: they run on a
// JackCaller thread, and the thread that asked waits for them up to two
// seconds. A client whose close the server has not answered by then (a
// stalled server) is left to that thread, which ends it when the server
// answers or goes; its callbacks keep the state they were given.
//
// Threads: as PlatformAudioSystem. JACK's process thread calls the I/O
// function; the listeners are called on a thread of the system's own, never on
// JACK's threads, whose callbacks only set flags.
#pragma once

#include "Platform/Audio/PlatformAudioSystem.h"

#include <chrono>
#include <memory>

namespace Platform {
class JackCaller;
}

class PlatformJackAudioSystem : public PlatformAudioSystem {
public:
    // The system on the server of the environment (JACK_DEFAULT_SERVER), or
    // null when no server gives it a client; never starts a server. A server
    // that answers late is waited for up to the patience (at least the two
    // seconds of every open). isServerThere, if given, tells whether a server
    // was there all the same: one that refused the client every time, or did
    // not answer in time.
    static std::unique_ptr<PlatformJackAudioSystem> createIfServerRuns(
        std::chrono::milliseconds patience = std::chrono::milliseconds(0), bool* isServerThere = nullptr);
    ~PlatformJackAudioSystem() override;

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
    std::string getAbsenceReason(PlatformAudioDeviceID device) override;
    void closeConnections() override;
    bool closeGoneConnections() override;
    bool reopenConnections() override;

    // Whether the server has gone away (it stopped, or dropped the client).
    bool isServerGone() const;

    struct State;

private:
    PlatformJackAudioSystem(std::shared_ptr<State> state, std::unique_ptr<Platform::JackCaller> caller);
    std::shared_ptr<State> _state;
    std::unique_ptr<Platform::JackCaller> _caller;
};
