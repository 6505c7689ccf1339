/*
 * Measures which share of the time between two cycle ends went into rendering, and holds the flag
 * that keeps commands out during offline work.
 */
#include "KTAudio/Devices/KTPortClientAudioDevice.h"

#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Threads/KTThread.h"

void KTPortClientAudioDevice::setSampleRate(double sampleRate)
{
    if (sampleRate != getSampleRate())
        KTAudioDevice::setSampleRate(sampleRate);
}

double KTPortClientAudioDevice::getOutputLatency()
{
    return double(getHostLatency()) + _latency.getMean();
}

float KTPortClientAudioDevice::getSystemLoad()
{
    return isRunning() ? _systemLoad.load() : 0.0f;
}

void KTPortClientAudioDevice::sleep()
{
    _isAwake.store(false);
    // A command under way when the flag fell finishes meanwhile.
    KTThread::yieldToOtherThread();
    KTThread::sleepCurrentThread(0.1);
}

void KTPortClientAudioDevice::awake()
{
    _isAwake.store(true);
}

void KTPortClientAudioDevice::_hostCycleDidEnd(double start)
{
    const double now = KTSystemTime();
    // The first cycle has no earlier end and only sets the mark. Begun at 10.004 and ended at
    // 10.006 after an end at 9.996, a cycle stores 0.002 / 0.010 = 0.2.
    if (_lastCycleEnd != 0.0 && now > _lastCycleEnd)
        _systemLoad.store(float((now - start) / (now - _lastCycleEnd)));
    _lastCycleEnd = now;
}
