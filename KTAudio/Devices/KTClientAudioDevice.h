// KTClientAudioDevice: the base of the devices that another application, the
// host, drives (the Bridge, ReWire and VST-pipe devices). Their cycles come
// from the host, so running is a flag: run starts the processing graph, stop
// ends it.
//
// Shared code only: it is no class of the registry, and each device built on
// it registers directly under KTAudioDevice, as files and hosts name it.
//
//     class KTSomeClientDevice : public KTClientAudioDevice {
//         void _willRun() override;   // forget what the last run knew of the host
//     };
//
// Threads: run and stop on the main thread; isRunning from any thread.
#pragma once

#include "KTAudio/Devices/KTAudioDevice.h"

#include <atomic>

class KTClientAudioDevice : public KTAudioDevice {
public:
    // Nothing while running.
    void run() override;
    void stop() override;
    bool isRunning() override;

protected:
    // What a subclass resets before its graph starts running.
    virtual void _willRun() {}

private:
    std::atomic<bool> _isClientRunning{false};
};
