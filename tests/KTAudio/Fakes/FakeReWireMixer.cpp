// A ReWire mixer library for the tests: three devices ("Synth" of four
// channels with a stereo pair 0-1, a "Harmova Relay" the mixer must skip,
// "Drums" of two), channels rendered as constants that name device and
// channel, MIDI buses of one named channel, and output events the tests queue.
// The tests steer it through the FakeReWire calls and read what each drive saw.
#include "Platform/Processes/PlatformReWireMixer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Platform;

namespace {

struct Device {
    const char* name;
    int32_t channels;
    uint32_t stereoPairs;
};

// The position here is both the device index and the handle KTReWireOpenDevice returns, and it
// enters the rendered values. Reordering the rows changes what the tests hear.
const Device kDevices[] = {{"Synth", 4, 1u}, {"Harmova Relay", 2, 0u}, {"Drums", 2, 0u}};
constexpr int32_t kDeviceCount = 3;

// Guards the plain records below, which test threads read while drives write them. The drive and
// idle counters are atomic and need no lock.
std::mutex gMutex;
int32_t gOpenResult = kReWireOK;
bool gOpen = false;
std::atomic<int> gDrives[kDeviceCount];
std::atomic<int> gIdles{0};
int32_t gLastPlayMode[kDeviceCount] = {};
int32_t gLastPosition[kDeviceCount] = {};
int32_t gLastTempo[kDeviceCount] = {};
// One bit per channel over eight words. KTReWireDriveAudio copies all of them, so the caller's
// request has to be at least that long.
uint32_t gLastRequested[kDeviceCount][8] = {};
std::vector<ReWireEvent> gReceived[kDeviceCount];
std::vector<ReWireEvent> gPendingOutput[kDeviceCount];
bool gDeviceOpen[kDeviceCount] = {};
int32_t gSampleRate = 0;
int32_t gFrames = 0;

// The range check comes first, so the open flag is read only for handles inside the table.
bool valid(int32_t handle)
{
    return handle >= 0 && handle < kDeviceCount && gDeviceOpen[handle];
}

} // namespace

extern "C" {

// The tests' controls.
void FakeReWireReset(int32_t openResult)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // Any value but kReWireOK makes KTReWireOpenMixer fail with exactly that value until the next
    // reset.
    gOpenResult = openResult;
    gOpen = false;
    gIdles.store(0);
    for (int d = 0; d < kDeviceCount; ++d) {
        gDrives[d].store(0);
        gLastPlayMode[d] = gLastPosition[d] = gLastTempo[d] = 0;
        std::memset(gLastRequested[d], 0, sizeof gLastRequested[d]);
        // clear() keeps the capacity, so after the first reset the reservation below costs nothing
        // more.
        gReceived[d].clear();
        gPendingOutput[d].clear();
        // Drives run on the tests' audio threads, which must not allocate.
        gReceived[d].reserve(4096);
        gDeviceOpen[d] = false;
    }
}

int FakeReWireDriveCount(int32_t handle)
{
    return gDrives[handle].load();
}

int FakeReWireIdleCount()
{
    return gIdles.load();
}

int32_t FakeReWireLastPlayMode(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastPlayMode[handle];
}

int32_t FakeReWireLastPosition(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastPosition[handle];
}

int32_t FakeReWireLastTempo(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastTempo[handle];
}

bool FakeReWireWasChannelRequested(int32_t handle, int32_t channel)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // Tells about the latest drive only, as each drive overwrites the request before it.
    return isReWireBitSet(gLastRequested[handle], channel);
}

int FakeReWireReceivedEventCount(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return int(gReceived[handle].size());
}

// Hands back a copy made under the lock, so later drives don't disturb it. The index must be below
// FakeReWireReceivedEventCount.
ReWireEvent FakeReWireReceivedEvent(int32_t handle, int index)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gReceived[handle][size_t(index)];
}

void FakeReWireQueueOutputEvent(int32_t handle, ReWireEvent event)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // Delivered by the next drive of this device, in the order queued. The vector may grow here,
    // on the queueing thread.
    gPendingOutput[handle].push_back(event);
}

bool FakeReWireIsDeviceOpen(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gDeviceOpen[handle];
}

// The library's entry points.
int32_t KTReWireOpenMixer(const ReWireOpenInfo* info)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // A failing open returns before anything is recorded.
    if (gOpenResult != kReWireOK)
        return gOpenResult;
    gOpen = true;
    gSampleRate = info->sampleRate;
    gFrames = info->frameCount;
    return kReWireOK;
}

// Closing is permitted even while devices are open; the same goes for KTReWireIsCloseDeviceOK.
int32_t KTReWireIsCloseMixerOK(int32_t* ok)
{
    *ok = 1;
    return kReWireOK;
}

int32_t KTReWireCloseMixer()
{
    std::lock_guard<std::mutex> guard(gMutex);
    gOpen = false;
    return kReWireOK;
}

int32_t KTReWireGetDeviceCount(int32_t* count)
{
    *count = kDeviceCount;
    return kReWireOK;
}

int32_t KTReWireGetDeviceInfo(int32_t index, ReWireDeviceInfo* info)
{
    if (index < 0 || index >= kDeviceCount)
        return 2;
    // Clearing first leaves the names of absent channels empty and the remaining stereo pair words
    // zero.
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->name, sizeof info->name, "%s", kDevices[index].name);
    info->channelCount = kDevices[index].channels;
    // Names count from one: channel 0 of the first device is "Synth 1", its channel 3 is "Synth
    // 4".
    for (int c = 0; c < info->channelCount; ++c)
        std::snprintf(info->channelNames[c], sizeof info->channelNames[c], "%s %d", kDevices[index].name, c + 1);
    info->stereoPairs[0] = kDevices[index].stereoPairs;
    // Only reported. What a drive delivers is limited by the eventCapacity the caller passes.
    info->maximumEventOutputCount = 16;
    return kReWireOK;
}

int32_t KTReWireOpenDevice(int32_t index, int32_t* handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // The handle is the index itself, so opening a device twice gives the same handle and leaves
    // it open once.
    gDeviceOpen[index] = true;
    *handle = index;
    return kReWireOK;
}

int32_t KTReWireIsCloseDeviceOK(int32_t, int32_t* ok)
{
    *ok = 1;
    return kReWireOK;
}

int32_t KTReWireCloseDevice(int32_t handle)
{
    std::lock_guard<std::mutex> guard(gMutex);
    // From here on driving the device or asking for its event information returns 3, until it is
    // opened again.
    gDeviceOpen[handle] = false;
    return kReWireOK;
}

// Channel c of device d renders (d * 10 + c + 1) / 100 when requested.
int32_t KTReWireDriveAudio(int32_t handle, ReWireDriveAudioInput* input, ReWireDriveAudioOutput* output)
{
    // A refused drive is not counted and leaves buffers, records and queued events alone.
    if (!valid(handle))
        return 3;
    gDrives[handle].fetch_add(1);
    for (int c = 0; c < kDevices[handle].channels; ++c) {
        // A channel needs both its request bit and a buffer. One that is skipped keeps its samples
        // and gets no served bit.
        if (!isReWireBitSet(input->requestedChannels, c) || !input->channelBuffers[c])
            continue;
        // For example channel 1 of "Drums", handle 2, renders (20 + 1 + 1) / 100 = 0.22 in every
        // frame.
        for (int32_t k = 0; k < input->frameCount; ++k)
            input->channelBuffers[c][k] = float(handle * 10 + c + 1) / 100.0f;
        // Bits are only added here, so the caller has to clear servedChannels before the drive.
        setReWireBit(output->servedChannels, c);
    }
    // The mutex only guards the tests' records: a real library would not wait here.
    std::lock_guard<std::mutex> guard(gMutex);
    gLastPlayMode[handle] = input->playMode;
    gLastPosition[handle] = input->songPosition;
    gLastTempo[handle] = input->tempo;
    std::memcpy(gLastRequested[handle], input->requestedChannels, sizeof gLastRequested[handle]);
    // Stops at the reserved capacity so that push_back does not reallocate on the audio thread;
    // events beyond it go unrecorded. Before the first FakeReWireReset nothing is reserved, so
    // none would be kept.
    for (int32_t i = 0; i < input->eventCount && gReceived[handle].size() < gReceived[handle].capacity(); ++i)
        gReceived[handle].push_back(input->events[i]);
    // Must be zero before the loop, which uses it as the write position.
    output->eventCount = 0;
    for (const ReWireEvent& event : gPendingOutput[handle])
        if (output->eventCount < output->eventCapacity)
            output->events[output->eventCount++] = event;
    // Clears also what did not fit: with 20 events queued and room for 16, the first 16 are
    // delivered and the last 4 are dropped.
    gPendingOutput[handle].clear();
    return kReWireOK;
}

int32_t KTReWireIdle()
{
    gIdles.fetch_add(1);
    return kReWireOK;
}

int32_t KTReWireSetAudioInfo(int32_t sampleRate, int32_t frameCount)
{
    std::lock_guard<std::mutex> guard(gMutex);
    gSampleRate = sampleRate;
    gFrames = frameCount;
    return kReWireOK;
}

int32_t KTReWireGetEventInfo(int32_t handle, ReWireEventInfo* info)
{
    if (!valid(handle))
        return 3;
    std::memset(info, 0, sizeof *info);
    // Bus 0 is the only one marked as used, so a host that follows the bits asks for the name "Bus
    // 1" alone.
    setReWireBit(info->usedBuses, 0);
    return kReWireOK;
}

int32_t KTReWireGetEventBusInfo(int32_t, int32_t bus, char name[kReWireChannelNameSize])
{
    std::snprintf(name, kReWireChannelNameSize, "Bus %d", bus + 1);
    return kReWireOK;
}

int32_t KTReWireGetEventChannelInfo(int32_t, int32_t, int32_t channel, char name[kReWireChannelNameSize])
{
    // Only the first channel of a bus has a name.
    std::snprintf(name, kReWireChannelNameSize, "%s", channel == 0 ? "Piano" : "");
    return kReWireOK;
}

int32_t KTReWireIsPanelAppLaunched(int32_t, int32_t* launched)
{
    *launched = 0;
    return kReWireOK;
}

int32_t KTReWireLaunchPanelApp(int32_t)
{
    return kReWireOK;
}

int32_t KTReWireQuitPanelApp(int32_t)
{
    return kReWireOK;
}

} // extern "C"
