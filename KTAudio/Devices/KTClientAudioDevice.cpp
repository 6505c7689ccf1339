/*
 * run lets the subclass reset first, then starts the graph, and raises the atomic flag isRunning
 * reads last.
 */
#include "KTAudio/Devices/KTClientAudioDevice.h"

void KTClientAudioDevice::run()
{
    if (_isClientRunning.load())
        return;
    _willRun();
    _deviceWillRun(this, this);
    _isClientRunning.store(true);
}

void KTClientAudioDevice::stop()
{
    _deviceDidStop(this, this);
    _isClientRunning.store(false);
}

bool KTClientAudioDevice::isRunning()
{
    return _isClientRunning.load();
}
