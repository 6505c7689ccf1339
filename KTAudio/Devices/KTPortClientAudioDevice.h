// KTPortClientAudioDevice: the base of the client devices whose host sends
// each of its audio cycles as a command to the device's message port (the
// Bridge device and the second-generation ReWire device). It keeps what
// both know of the host's cycles: whether the device is awake (offline
// rendering puts it to sleep, and commands are ignored meanwhile), the host
// buffers behind the output latency and the share of each host cycle that
// rendering takes (the system load).
//
// Shared code only: it is no class of the registry, and each device built on
// it registers directly under KTAudioDevice, as files and hosts name it.
//
//     class KTSomeHostDevice : public KTPortClientAudioDevice {
//         float getHostLatency() const override;   // seconds the host adds
//     };
//     // On the port's receive thread, for each play command:
//     const double start = KTSystemTime();
//     _latency.add(frames, hostRate);
//     ...render...
//     _hostCycleDidEnd(start);
//
// Threads: sleep and awake on the main thread; the cycle
// bookkeeping on the port's receive thread (the device's audio thread),
// without allocating; the flags, the latency and the load are read from any
// thread.
#pragma once

#include "KTAudio/Devices/KTClientAudioDevice.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"

#include <atomic>

class KTPortClientAudioDevice : public KTClientAudioDevice {
public:
    // Only a change of rate reaches the device.
    void setSampleRate(double sampleRate) override;
    // The host's own latency and two host buffers.
    double getOutputLatency() override;
    // 0 while the device does not run.
    float getSystemLoad() override;

    // Offline rendering brackets its work with them: commands are ignored while asleep.
    void sleep();
    void awake();
    bool isAwake() const { return _isAwake.load(); }

protected:
    // Seconds the host adds to the output latency; none here.
    virtual float getHostLatency() const { return 0.0f; }
    // One host cycle rendered, begun at start (system seconds): the load is
    // the share of the time since the previous cycle's end that it took.
    void _hostCycleDidEnd(double start);

    KTClientDeviceLatency _latency;

private:
    std::atomic<bool> _isAwake{true};
    std::atomic<float> _systemLoad{0.0f};
    double _lastCycleEnd = 0.0;
};
