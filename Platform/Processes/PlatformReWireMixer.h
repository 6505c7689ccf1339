// The ReWire mixer library: a shared library, present only where ReWire
// devices (other applications' engines) are installed, through which this
// application hosts them as the ReWire mixer. Our interface to it: the entry
// points under names of our own ("KTReWireOpenMixer", ...), the blocks they
// fill or read, the bitfield and event helpers, and a loader that answers
// "not available" when no library is installed.
//
//     Platform::ReWireMixerFunctions functions;
//     if (Platform::loadReWireMixerLibrary(path, &functions, &missing) == Platform::ReWireLoaded)
//         functions.openMixer(&info);
//
// Every entry point answers 1 for success or an error code (7: another mixer
// application runs).
//
// Threads: load once on the main thread; driveAudio runs on the audio thread,
// the others on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

constexpr int32_t kReWireOK = 1;
constexpr int32_t kReWireAnotherMixerRunning = 7;
constexpr int kReWireAudioChannelCount = 256;
constexpr int kReWireNameSize = 64;
constexpr int kReWireChannelNameSize = 32;
constexpr int kReWireBusCount = 256;
// Positions and loop points per quarter note.
constexpr int32_t kReWirePPQ = 15360;

// Event types: MIDI into a device; the device's transport requests out of it.
enum : int32_t {
    kReWireMidiEvent = 1,
    kReWireRepositionEvent = 11,
    kReWireSignatureEvent = 12,
    kReWireTempoEvent = 13,
    kReWireLoopEvent = 14,
    kReWirePlayEvent = 15,
    kReWireStopEvent = 16,
    kReWireBusChangesEvent = 101,
};

// 24 bytes. MIDI: words 0 frame offset, 1 (bus << 4) | channel, 2 status,
// 3 data 1, 4 data 2. Reposition: word 0 position (PPQ). Signature: words 0
// and 1 numerator and denominator. Tempo: word 0 tempo x 1000. Loop: words 0
// and 1 start and end (PPQ), 2 on.
struct ReWireEvent {
    int32_t type;
    int32_t words[5];
};

struct ReWireOpenInfo {
    int32_t sampleRate;
    int32_t frameCount;
};

struct ReWireDeviceInfo {
    char name[kReWireNameSize];
    int32_t channelCount;
    char channelNames[kReWireAudioChannelCount][kReWireChannelNameSize];
    // Bit p: channels 2p and 2p + 1 form a stereo pair.
    uint32_t stereoPairs[4];
    int32_t maximumEventOutputCount;
};

struct ReWireDriveAudioInput {
    uint32_t requestedChannels[8];
    float* channelBuffers[kReWireAudioChannelCount];
    int32_t frameCount;
    // 0 stopped, 1 playing, 2 the first cycle of playing.
    int32_t playMode;
    int32_t songPosition;
    // Beats per minute x 1000.
    int32_t tempo;
    int32_t signatureNumerator;
    int32_t signatureDenominator;
    int32_t loopStart;
    int32_t loopEnd;
    int32_t loopOn;
    int32_t eventCount;
    int32_t eventCapacity;
    ReWireEvent* events;
};

struct ReWireDriveAudioOutput {
    uint32_t servedChannels[8];
    int32_t eventCount;
    int32_t eventCapacity;
    ReWireEvent* events;
};

struct ReWireEventInfo {
    // Bit b: the device has MIDI bus b.
    uint32_t usedBuses[8];
};

struct ReWireMixerFunctions {
    int32_t (*openMixer)(const ReWireOpenInfo* info);
    int32_t (*isCloseMixerOK)(int32_t* ok);
    int32_t (*closeMixer)();
    int32_t (*getDeviceCount)(int32_t* count);
    int32_t (*getDeviceInfo)(int32_t index, ReWireDeviceInfo* info);
    int32_t (*openDevice)(int32_t index, int32_t* handle);
    int32_t (*isCloseDeviceOK)(int32_t handle, int32_t* ok);
    int32_t (*closeDevice)(int32_t handle);
    int32_t (*driveAudio)(int32_t handle, ReWireDriveAudioInput* input, ReWireDriveAudioOutput* output);
    int32_t (*idle)();
    int32_t (*setAudioInfo)(int32_t sampleRate, int32_t frameCount);
    int32_t (*getEventInfo)(int32_t handle, ReWireEventInfo* info);
    int32_t (*getEventBusInfo)(int32_t handle, int32_t bus, char name[kReWireChannelNameSize]);
    int32_t (*getEventChannelInfo)(int32_t handle, int32_t bus, int32_t channel, char name[kReWireChannelNameSize]);
    int32_t (*isPanelAppLaunched)(int32_t handle, int32_t* launched);
    int32_t (*launchPanelApp)(int32_t handle);
    int32_t (*quitPanelApp)(int32_t handle);
};

enum ReWireLoadResult {
    ReWireLoaded = 0,
    // No library at the path: ReWire is not available, nothing to report.
    ReWireNotInstalled,
    ReWireCannotLoad,
    // An entry point is missing; its name is in missing.
    ReWireEntryPointMissing,
};

// The library is kept loaded for the life of the process.
ReWireLoadResult loadReWireMixerLibrary(const std::string& path, ReWireMixerFunctions* functions, std::string* missing);

// Bitfields of 32-bit words.
inline void setReWireBit(uint32_t* field, int bit)
{
    field[bit / 32] |= 1u << (bit % 32);
}
inline void clearReWireBit(uint32_t* field, int bit)
{
    field[bit / 32] &= ~(1u << (bit % 32));
}
inline bool isReWireBitSet(const uint32_t* field, int bit)
{
    return (field[bit / 32] >> (bit % 32)) & 1u;
}

// A MIDI message of up to three bytes, addressed to a bus and channel.
ReWireEvent makeReWireMidiEvent(int32_t frameOffset, int32_t target, uint8_t status, uint8_t data1, uint8_t data2);

} // namespace Platform
