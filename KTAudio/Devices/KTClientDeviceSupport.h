// What the client devices (driven by another application, the host) share:
// the ring of host buffer durations behind their output latency, the host's
// stop and start carried out on the device's thread, the device found through
// its message port, and the receiver thread that queues what a host's relay
// sends over a process bridge.
//
//     KTClientDeviceLatency latency;
//     latency.add(frames, hostRate);              // the device's audio thread
//     double seconds = latency.getMean();         // any thread
//     KTClientDeviceStopPlayback(manager);        // a host's stop command
//
// Threads: the latency ring is written by one thread and read by any; the
// transport functions run on a device's command thread; the receiver loop
// runs on a thread of its own and stops when its stop bit is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTDictionary;
class KTMessagePort;
class KTObject;

class KTClientDeviceLatency {
public:
    // Records two host buffers' duration; nothing for 0 frames or a rate not above 0.
    void add(uint32_t frames, double rate) noexcept;
    double getMean() const noexcept { return _mean.load(std::memory_order_relaxed); }
    void reset() noexcept;

private:
    int32_t _index = 0;
    double _ring[16] = {};
    std::atomic<double> _mean{0.0};
};

// A host's stop: through the request queue when stopping is limited to the
// main thread, else at once on this thread when the manager plays and is not
// already changing.
void KTClientDeviceStopPlayback(KTAudioTimeManager* manager);
// A host's start at beat in synchronous mode: through the request queue, or
// at once on this thread with the main-thread flag cleared.
void KTClientDeviceStartPlayback(KTAudioTimeManager* manager, double beat);
// Polls every millisecond until the manager plays or seconds have passed.
bool KTClientDeviceWaitUntilPlaying(KTAudioTimeManager* manager, double seconds);

// Whether the application has a document open, which the client devices ask
// before they lay out the mixer for a host; the application installs the
// answer. Without one every mixer counts as a document's.
void KTClientDeviceSetDocumentQuery(bool (*hasDocument)());
bool KTClientDeviceHasDocument();

// The user dictionary a device's port carries: its address under
// "KTAudioDeviceKey" (a retained device would keep itself alive).
KTDictionary* KTClientDeviceCreateUserDictionary(KTObject* device);
KTObject* KTClientDeviceForPort(KTMessagePort* port);

// The receiver of a host's relay: the server end of the command channel for
// key at priority 63. Each message is handed to store (true when it was
// taken) and acknowledged with the answer word; without one the loop sleeps
// 5 ms. Ends when stopBit is set in stopFlags, then clears it.
using KTBridgeMessageStore = bool (*)(void* context, const unsigned char* bytes, int length);
void KTRunBridgeMessageReceiver(uint32_t key, std::atomic<int32_t>& stopFlags, int32_t stopBit,
    std::vector<unsigned char>& buffer, KTBridgeMessageStore store, void* context);
