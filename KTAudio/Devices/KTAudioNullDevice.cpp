/*
 * Renders audio without hardware: a ping runs one cycle on the calling thread and, when a sound
 * file is set, appends the cycle's output to it. loadDriver sizes the output buffers from the
 * channel count and cycle size in force at that moment. run creates the time stamp that ping
 * requires and advances, and stop leaves that stamp in place until the next run or releaseObjects.
 * The stamp is shared with the time manager, so it is withdrawn there before it is released.
 */
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

KT_IMPLEMENT_CLASS(KTAudioNullDevice, KTAudioDevice)

KTAudioNullDevice::KTAudioNullDevice()
{
    _sampleFramesPerCycle = 1024;
    _sampleRate = 44100.0;
    _outputChannelCount = 2;
    _outputChannelFormat = KTAudioChannelFormatStereo;
    _inputChannelCount = 0;
}

void KTAudioNullDevice::releaseObjects()
{
    // Stopping comes first, so that _deviceDidStop still finds the stamp and the file in place.
    if (_isNullDeviceRunning)
        stop();
    // The manager does not retain the stamp it was handed.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager)
        manager->clearCurrentTimeStamp(_outputTimeStamp);
    KTReleaseAndClear(_outputTimeStamp);
    KTReleaseAndClear(_outputSoundFile);
    KTAudioDevice::releaseObjects();
}

KTString* KTAudioNullDevice::getName()
{
    return KTSTR("Null Device");
}

KTList* KTAudioNullDevice::getSupportedSampleRates()
{
    KTList* rates = KTList::createWithObjects(nullptr);
    for (double rate : {11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        rates->addObject(KTNumber::createWithDoubleValue(rate));
    return rates;
}

void KTAudioNullDevice::loadDriver()
{
    if (_isDriverLoaded)
        return;
    // Buffers made here are kept by the run's buffer creation, so that the
    // output format stays the caller's.
    _disposeDeviceBuffers();
    // With the constructor's values this makes 2 buffers of 1024 floats, 4096 bytes each. Without
    // output channels no table is made, yet the driver still counts as loaded.
    if (_outputChannelCount > 0) {
        _deviceOutputBuffers = static_cast<float**>(KTMalloc(int(sizeof(float*)) * _outputChannelCount));
        for (int c = 0; c < _outputChannelCount; ++c)
            _deviceOutputBuffers[c] = static_cast<float*>(KTMalloc(int(sizeof(float)) * _sampleFramesPerCycle));
    }
    _deviceBufferFrames = _sampleFramesPerCycle;
    _isDriverLoaded = true;
}

void KTAudioNullDevice::unloadDriver()
{
    _isDriverLoaded = false;
    _disposeDeviceBuffers();
}

bool KTAudioNullDevice::isDriverLoaded()
{
    return _isDriverLoaded;
}

void KTAudioNullDevice::run()
{
    // A second run returns here, so it does not set the sample index back to 0.
    if (_isNullDeviceRunning)
        return;
    _deviceWillRun(this, this);
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        manager->clearCurrentTimeStamp(_outputTimeStamp);
    KTReleaseAndClear(_outputTimeStamp);
    _outputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _outputTimeStamp->setSampleIndex(0);
    _isNullDeviceRunning = true;
}

void KTAudioNullDevice::stop()
{
    if (!_isNullDeviceRunning)
        return;
    _isNullDeviceRunning = false;
    _deviceDidStop(this, this);
}

bool KTAudioNullDevice::isRunning()
{
    return _isNullDeviceRunning;
}

bool KTAudioNullDevice::isProcessingOffline()
{
    return true;
}

bool KTAudioNullDevice::ignoresBufferUnderruns()
{
    return true;
}

void KTAudioNullDevice::ping()
{
    KTAssert(_outputTimeStamp);
    // Read before the reset and counted from the 0 that run sets: with 1024 frames the first ping
    // runs at index 1024, the second at 2048.
    const uint64_t index = _outputTimeStamp->getSampleIndex() + uint64_t(_sampleFramesPerCycle);
    _outputTimeStamp->reset();
    _outputTimeStamp->setSampleIndex(index);
    _outputTimeStamp->setSystemTime(0.0);
    if (_hasSongTimeClock && _sampleRate > 0) {
        // Computed from the whole frame count since the clock was set, so rounding does not add up
        // from ping to ping. From 10 at 44100 Hz with factor 2 and 1024 frames, the first ping
        // gets 10.0 and the second 10 + 1024 / 44100 * 2, about 10.046.
        _outputTimeStamp->setSongTime(_songTimeClockStart + double(_songTimeClockFrames) / _sampleRate * _songTimeClockFactor);
        _songTimeClockFrames += _sampleFramesPerCycle;
    }
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        manager->setCurrentTimeStamp(_outputTimeStamp);
        manager->setCurrentRecordingTimeStamp(nullptr);
    }
    _processBuffers();
    if (_outputSoundFile && getDeviceOutputBuffers())
        _outputSoundFile->appendSamples(getDeviceOutputBuffers(), _sampleFramesPerCycle);
}

void KTAudioNullDevice::setOutputSoundFile(KTSoundFile* file)
{
    KTAssign(_outputSoundFile, file);
    if (!file)
        return;
    setOutputChannelFormat(file->getChannelFormat());
    // Written after the format call, so the file's count replaces whatever count that call left.
    _outputChannelCount = file->getChannelCount();
    setSampleRate(file->getSampleRate());
}

void KTAudioNullDevice::ping(void* context)
{
    static_cast<KTAudioNullDevice*>(context)->ping();
}

void KTAudioNullDevicePing(void* context)
{
    KTAudioNullDevice::ping(context);
}

void KTAudioNullDevice::setSongTimeClock(double startSongTime, double songSecondsPerSecond)
{
    _hasSongTimeClock = true;
    _songTimeClockStart = startSongTime;
    _songTimeClockFactor = songSecondsPerSecond;
    // Starting the count again puts the next ping's first frame exactly on startSongTime, even
    // when a clock was already set.
    _songTimeClockFrames = 0;
}
