/*
 * Plays and records through the platform's audio system, pairing an output device with an input
 * device and running the engine's cycle from the hardware's callback. Setters for rate and buffer
 * size only ask the hardware; the engine's own values change in _reloadConfiguration(), which the
 * main thread runs when a change is reported, with the device stopped around it. On the I/O thread
 * ioProcedure() enters the callback barrier and calls _performIO(), which copies input, advances
 * the time stamps, processes the buffers and copies output. The two threads meet in
 * _isReconfiguring, which silences the callback while sizes are in doubt, and in atomic counters
 * that are logged after a stop.
 */
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/Devices/KTAudioHALDevice.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstring>
#include <iterator>

KT_IMPLEMENT_CLASS(KTAudioHALDevice, KTAudioDevice)

namespace {

// True from a writeDefaults() until its timer fires or a configuration change uses it up. A change
// arriving in that time makes handleNotification() write the defaults once more, after the reload,
// so that they hold the values the hardware settled on.
bool gDidWriteDefaults = false;
// The pending timer that clears the flag, 0 when there is none; a second write replaces it instead
// of adding another.
uint64_t gDidWriteDefaultsTimer = 0;

KTString* configurationChangedName()
{
    return KTSTR("KTAudioHALDeviceConfigurationChangedNotification");
}

PlatformAudioSystem* audioSystem()
{
    return PlatformAudioSystem::getDefault();
}

const char* statusText(int32_t status)
{
    // The returned pointer must outlive this call, so the text is kept per thread. It is
    // overwritten by the next statusText() on the same thread: use it at once, and not twice in
    // one log call.
    static thread_local std::string text;
    text = PlatformAudioStatusText(status);
    return text.c_str();
}

// Any thread: the hardware changed; the main thread reloads.
void configurationListener(PlatformAudioDeviceID, void* context)
{
    KTNotificationCenter::getDistributedCenter()->postNotification(configurationChangedName(),
        static_cast<KTAudioHALDevice*>(context));
}

// The I/O thread is made ready before its first real-time call: adopted by
// the thread map and given the pool that the cycle uses.
void ioThreadWillStart()
{
    KTThread::prepareCurrentThread();
    // A thread that already has a pool keeps it. The one made here is given up by
    // ioThreadDidEnd(), so the two hooks must be installed together.
    if (!KTAutoreleasePool::autoreleasePool())
        KTNewObject<KTAutoreleasePool>()->setCapacity(8192);
}

void ioThreadDidEnd()
{
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->release();
}

// The hardware's entry point for both the input and the output device; the context is the device
// object. It answers 0 even when nothing was rendered, and makes up for that with silence.
int ioProcedure(PlatformAudioDeviceID device, const PlatformAudioBufferList* input, double inputTime,
    PlatformAudioBufferList* output, double outputTime, void* context)
{
    auto* self = static_cast<KTAudioHALDevice*>(context);
    // Stays false when the barrier does not run the block or _performIO() declines; either way the
    // output is zeroed below, so the hardware does not replay what its buffer held before.
    bool delivered = false;
    KTInterruptLevelWasEntered();
    self->getCallbackBarrier().call([&] {
        KTRealTimeScope realTime;
        delivered = self->_performIO(device, input, inputTime, output, outputTime);
    });
    KTInterruptLevelWillExit();
    if (!delivered && output)
        for (int b = 0; b < output->count; ++b)
            std::memset(output->buffers[b].data, 0, size_t(output->buffers[b].byteSize));
    return 0;
}

void clearDidWriteDefaults(void*)
{
    gDidWriteDefaults = false;
    gDidWriteDefaultsTimer = 0;
}

} // namespace

//==============================================================================
// Free functions

uint64_t KTCoreAudioTimesForSystemTime(double seconds)
{
    // Host times count nanoseconds: 1.5 seconds gives 1500000000, and a fraction of a nanosecond
    // is cut off. The result is unsigned, so seconds must not be negative.
    return uint64_t(seconds * 1e9);
}

// The inverse of KTCoreAudioTimesForSystemTime(). A double holds whole nanoseconds exactly up to
// 2^53, about 104 days of host time; beyond that the result is rounded.
double KTSystemTimeForCoreAudioTime(uint64_t hostTime)
{
    return double(hostTime) / 1e9;
}

// Gives nil when the system cannot name the device; callers must test for it.
KTString* KTGetNameOfAudioDeviceWithDeviceID(PlatformAudioDeviceID device)
{
    std::string name;
    if (audioSystem()->getDeviceName(device, name) != kPlatformAudioNoError)
        return nullptr;
    return KTStringForSystemText(name);
}

// A failed query counts as no channels, so enumeration treats a device that does not answer as one
// without that direction.
int32_t KTGetChannelCountOfAudioDeviceWithDeviceID(PlatformAudioDeviceID device, bool isInput)
{
    int channels = 0;
    if (audioSystem()->getChannelCount(device, isInput, channels) != kPlatformAudioNoError)
        return 0;
    return channels;
}

//==============================================================================
// Enumeration

void KTAudioHALDevice::registerHardwareDevices()
{
    // A program that ends stops its devices and closes its clients itself,
    // before the sound server would have to clean up after them.
    static const bool closesAtEnd = [] {
        // The static initialiser runs once per process, so repeated searches register a single
        // clean-up handler.
        KTTask::getCurrentTask()->registerCleanUpHandler([](void*) { closeHardware(); }, nullptr);
        return true;
    }();
    (void)closesAtEnd;
    // From the application, which the audio layer reaches through the
    // application's host delegate.
    KTAudioPlugInHostDelegate::getDelegate()->postLaunchingMessage(KTSTR("Searching for CoreAudio Hardware"));
    std::vector<PlatformAudioDeviceID> devices;
    if (int32_t status = audioSystem()->getDevices(devices)) {
        KTLog("Cannot get kAudioHardwarePropertyDevices. (%i)", int(status));
        return;
    }
    // Each device with output channels becomes a candidate. One that can also record is used for
    // both directions; otherwise an input device of the same name is looked for. With output-only
    // 5 and input-only 6 both called "USB", the result is one device with input 6 and output 5,
    // and 6 is not registered by itself because it has no outputs.
    for (PlatformAudioDeviceID output : devices) {
        if (KTGetChannelCountOfAudioDeviceWithDeviceID(output, false) <= 0)
            continue;
        PlatformAudioDeviceID input = output;
        if (KTGetChannelCountOfAudioDeviceWithDeviceID(output, true) <= 0) {
            KTString* name = KTGetNameOfAudioDeviceWithDeviceID(output);
            for (PlatformAudioDeviceID other : devices) {
                if (other == output || KTGetChannelCountOfAudioDeviceWithDeviceID(other, true) <= 0)
                    continue;
                KTString* otherName = KTGetNameOfAudioDeviceWithDeviceID(other);
                if (name && otherName && name->isEqualTo(otherName)) {
                    // The first match in the system's order wins. Without a match the input ID
                    // stays equal to the output ID, and the device reports no input channels.
                    input = other;
                    break;
                }
            }
        }
        // The local reference ends with each pass, so a device whose initialisation returned nil
        // goes away here instead of being registered.
        KTRef<KTAudioHALDevice> device = KTRef<KTAudioHALDevice>::adopt(KTNewObject<KTAudioHALDevice>());
        if (device->initWithAudioDeviceIDs(input, output))
            registerDevice(device.get());
    }
}

//==============================================================================
// Construction

KTAudioHALDevice::KTAudioHALDevice()
{
    // Starting values only. The first reload compares them with the hardware and runs the change
    // steps just for those that differ: hardware at 48000 Hz with 128 frames changes the rate and
    // leaves the buffer size alone.
    _sampleFramesPerCycle = 128;
    _sampleRate = 44100.0;
    _outputChannelCount = 2;
    _inputChannelCount = 0;
}

// Returns nil on any failure, and the caller then drops the object. The order matters: listeners
// are installed before the first reload, so a change made during the reload is still reported.
KTAudioHALDevice* KTAudioHALDevice::initWithAudioDeviceIDs(PlatformAudioDeviceID inputID, PlatformAudioDeviceID outputID)
{
    _inputDeviceID = inputID;
    _outputDeviceID = outputID;
    KTString* name = KTGetNameOfAudioDeviceWithDeviceID(outputID);
    if (!name) {
        KTLog("HAL Error");
        return nullptr;
    }
    KTAssign(_deviceName, name);
    if (hasSeparateInputDevice() && audioSystem()->addConfigurationListener(inputID, &configurationListener, this)) {
        KTLog("HAL Error");
        return nullptr;
    }
    if (audioSystem()->addConfigurationListener(outputID, &configurationListener, this)) {
        // _hasListeners is not set yet, so releaseObjects() would leave the input listener behind
        // with a pointer to this object; it has to be undone here.
        if (hasSeparateInputDevice())
            audioSystem()->removeConfigurationListener(inputID, &configurationListener, this);
        KTLog("HAL Error");
        return nullptr;
    }
    // Set before the reload, so that a failure from here on still has both listeners removed by
    // releaseObjects().
    _hasListeners = true;
    // An exception from the reload is turned into the same nil result as other failures, so one
    // bad device does not end the enumeration.
    if (KTCatchException([this] { _reloadConfiguration(); }))
        return nullptr;
    // A device whose first reload failed has nothing to offer.
    if (!_supportedSampleRates || !_supportedBufferSizes)
        return nullptr;
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, configurationChangedName(), this);
    return this;
}

void KTAudioHALDevice::releaseObjects()
{
    // Stopping comes first, as it takes the I/O procedure off the hardware; the stamps released
    // further down are used by that procedure. The listeners go next because they carry this
    // object as their context.
    if (isRunning())
        stop();
    if (_hasListeners) {
        audioSystem()->removeConfigurationListener(_outputDeviceID, &configurationListener, this);
        if (hasSeparateInputDevice())
            audioSystem()->removeConfigurationListener(_inputDeviceID, &configurationListener, this);
        _hasListeners = false;
    }
    KTReleaseAndClear(_supportedSampleRates);
    KTReleaseAndClear(_supportedBufferSizes);
    KTReleaseAndClear(_deviceName);
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        // The manager does not retain the stamps it was handed.
        manager->clearCurrentTimeStamp(_outputTimeStamp);
        manager->clearCurrentRecordingTimeStamp(_inputTimeStamp);
    }
    KTReleaseAndClear(_outputTimeStamp);
    KTReleaseAndClear(_inputTimeStamp);
    KTAudioDevice::releaseObjects();
}

// Main-thread half of a hardware change: stop, reload, and run again if it was running. The stop
// must come before the reload, which changes the sizes and channel counts that the I/O procedure
// reads.
void KTAudioHALDevice::handleNotification(KTNotification* notification)
{
    if (!notification->getName()->isEqualTo(configurationChangedName())) {
        KTAudioDevice::handleNotification(notification);
        return;
    }
    const bool storeAgain = gDidWriteDefaults;
    const bool wasRunning = isRunning();
    if (wasRunning)
        stop();
    _reloadConfiguration();
    if (isGone()) {
        // Nothing can play on a device that is gone (its sound server
        // stopped): it stays stopped, its error says why, and the
        // application hears of it as of any failure of the audio cycle.
        // The process lets go of a server that went away at once, MIDI's
        // clients on it included, so that none is left for the next client
        // opened (a reload's, MIDI's own) to trip over. MIDI opens again at
        // its next listing, or the reload's.
        if (audioSystem()->closeGoneConnections())
            KTMidiPort::closeMidi();
        if (wasRunning)
            reportLoss();
        return;
    }
    if (wasRunning)
        run();
    if (storeAgain) {
        // Calls the base method on purpose: the override would set the flag and start the timer
        // again, and each further change would then cause another write.
        KTAudioDevice::writeDefaults();
        gDidWriteDefaults = false;
    }
}

// Only the output device decides; a vanished separate input device does not make this true.
bool KTAudioHALDevice::isGone()
{
    return !audioSystem()->getAbsenceReason(_outputDeviceID).empty();
}

void KTAudioHALDevice::reportLoss()
{
    KTString* reason = KTStringForSystemText(audioSystem()->getAbsenceReason(_outputDeviceID));
    // Cleared first so that the description holds this reason alone and not earlier errors as
    // well. loadDriver() clears it again once the device is back.
    clearErrorDescription();
    appendErrorDescription(reason);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioDeviceProcessingExceptionNotification"), this,
        KTDictionary::createWithObjectsAndKeys(reason, KTSTR("exception"), nullptr), KTPostWhenIdle);
}

void KTAudioHALDevice::closeHardware()
{
    // Running devices are stopped before the connections close, since stop() still has to talk to
    // the audio system. The list may be nil, and devices of other classes are passed over.
    KTList* devices = getDevices();
    for (int i = 0; devices && i < devices->getCount(); ++i)
        if (auto* device = KTCast<KTAudioHALDevice>(devices->getObjectAtIndex(i)); device && device->isRunning())
            device->stop();
    PlatformAudioSystem::closeDefaultConnections();
}

bool KTAudioHALDevice::didWriteDefaults()
{
    return gDidWriteDefaults;
}

//==============================================================================
// Configuration

void KTAudioHALDevice::_reloadConfiguration()
{
    PlatformAudioSystem* system = audioSystem();
    // Logs the status text where a format is given, and the general line in every case. It returns
    // nothing, so "return fail(...)" is just a way to leave the reload.
    auto fail = [](const char* format, int32_t status) {
        if (format)
            KTLog(format, statusText(status));
        KTLog("CoreAudio Error");
    };
    int inputChannels = 0;
    if (int32_t status = system->getChannelCount(_inputDeviceID, true, inputChannels))
        return fail("AudioDeviceGetPropertyInfo(_inputDeviceID) returned %s", status);
    int outputChannels = 0;
    if (int32_t status = system->getChannelCount(_outputDeviceID, false, outputChannels))
        return fail("AudioDeviceGetProperty(_outputDeviceID, kAudioDevicePropertyStreamConfiguration) returned %s", status);

    double minimum = 0, maximum = 0;
    if (int32_t status = system->getBufferSizeRange(_outputDeviceID, minimum, maximum))
        return fail(nullptr, status);
    // Without a separate input device these repeat the output's limits, so the one test in the
    // loop serves both cases.
    double inputMinimum = minimum, inputMaximum = maximum;
    if (hasSeparateInputDevice())
        if (int32_t status = system->getBufferSizeRange(_inputDeviceID, inputMinimum, inputMaximum))
            return fail(nullptr, status);
    KTRef<KTList> sizes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Offers powers of two from 64 to 8192 that both devices accept: an output range of 100 to
    // 2048 with an input range of 64 to 1000 leaves 128, 256 and 512.
    for (int32_t size = 64; size <= 8192; size *= 2) {
        const float value = float(size);
        if (value >= float(minimum) && value <= float(maximum) && value >= float(inputMinimum) && value <= float(inputMaximum))
            sizes->addObject(KTNumber::createWithIntValue(size));
    }
    int frames = 0;
    bool isSettable = true;
    if (int32_t status = system->getBufferSize(_outputDeviceID, frames, isSettable))
        return fail(nullptr, status);
    // Where the size cannot be chosen, the current one replaces the whole list, even if it is no
    // power of two. getDefaultBufferSize() relies on this list of one.
    if (!isSettable) {
        sizes->removeAllObjects();
        sizes->addObject(KTNumber::createWithIntValue(frames));
    }

    KTRef<KTList> rates = KTRef<KTList>::adopt(KTNewObject<KTList>());
    static const double baseRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    // Goes from the highest rate down and inserts at the front, so the list ends up ascending:
    // 48000 goes in first, then 44100 before it. A rate must be supported by both devices when
    // they are separate.
    for (int i = int(std::size(baseRates)) - 1; i >= 0; --i) {
        const double rate = baseRates[i];
        if (system->supportsSampleRate(_outputDeviceID, false, rate) != kPlatformAudioNoError)
            continue;
        if (hasSeparateInputDevice() && system->supportsSampleRate(_inputDeviceID, true, rate) != kPlatformAudioNoError)
            continue;
        rates->insertObjectAtIndex(KTNumber::createWithDoubleValue(rate), 0);
    }
    double hardwareRate = 0;
    if (int32_t status = system->getSampleRate(_outputDeviceID, hardwareRate))
        return fail("AudioDeviceGetProperty(_outputDeviceID, kAudioDevicePropertyStreamFormat) returned %s", status);

    KTAssign(_supportedSampleRates, rates.get());
    KTAssign(_supportedBufferSizes, sizes.get());
    // Adopting a value stops the device and, for the base class, unloads its
    // driver; the hardware needs no loading, so the driver stays as it was.
    const bool wasLoaded = _isDriverLoaded;
    if (hardwareRate != _sampleRate) {
        _willChangeSampleRate();
        // The base setter stores the value; this class's own setSampleRate() would send a new
        // request to the hardware instead. The buffer size below is handled the same way.
        KTAudioProcessor::setSampleRate(hardwareRate);
        _didChangeSampleRate();
    }
    if (frames != _sampleFramesPerCycle) {
        _willChangeBufferSize();
        KTAudioProcessor::setSampleFramesPerCycle(frames);
        _didChangeBufferSize();
    }
    _maximumInputChannelCount = inputChannels;
    _maximumOutputChannelCount = outputChannels;
    // The channel counts in use follow the hardware, and the change steps run only on a real
    // difference, so a reload that finds nothing new disturbs nothing.
    if (_inputChannelCount != inputChannels) {
        _willChangeInputChannelCount();
        _inputChannelCount = inputChannels;
        _didChangeInputChannelCount();
    }
    if (_outputChannelCount != outputChannels) {
        _willChangeOutputChannelCount();
        _outputChannelCount = outputChannels;
        _didChangeOutputChannelCount();
    }
    _isDriverLoaded = wasLoaded;
    // Last step: the release store pairs with the acquire load in _performIO(), so an I/O thread
    // that sees false also sees the new sizes and counts.
    _isReconfiguring.store(false, std::memory_order_release);
}

KTString* KTAudioHALDevice::getName()
{
    // The audio system's title stands where the desktop platform's name stood.
    return KTString::createWithFormat("%s: %@", audioSystem()->getTitle().c_str(), _deviceName);
}

void KTAudioHALDevice::loadDriver()
{
    // A device whose sound server went away loads on the server that answers
    // now (one started again under the same name): the audio system connects
    // to it, and the device takes the configuration it finds there. While no
    // server answers, or the new one has no such device, it stays unloaded.
    if (isGone()) {
        if (!audioSystem()->reopenConnections() || isGone()) {
            _isDriverLoaded = false;
            return;
        }
        _reloadConfiguration();
        clearErrorDescription();
        // MIDI on the same server comes back with the sound: its sources
        // are listed and listened to again there.
        KTMidiPort::reopenMidi();
    }
    // Set after the reload, which puts the flag back to the value it had on entry.
    _isDriverLoaded = true;
}

void KTAudioHALDevice::unloadDriver()
{
    _isDriverLoaded = false;
}

bool KTAudioHALDevice::isDriverLoaded()
{
    return _isDriverLoaded;
}

KTList* KTAudioHALDevice::getSupportedSampleRates()
{
    return _supportedSampleRates;
}

KTList* KTAudioHALDevice::getSupportedBufferSizes()
{
    return _supportedBufferSizes;
}

int32_t KTAudioHALDevice::getDefaultBufferSize()
{
    // A hardware whose size is fixed (a JACK server's period) offers that one alone.
    if (_supportedBufferSizes && _supportedBufferSizes->getCount() == 1)
        return static_cast<KTNumber*>(_supportedBufferSizes->getObjectAtIndex(0))->getIntValue();
    return 1024;
}

// The preferred rate counts only if the hardware lists it: with 44100 preferred and only 48000
// supported, the device's current rate is returned. The exact comparison works for the standard
// rates because the list is built from the same whole numbers.
double KTAudioHALDevice::getDefaultSampleRate()
{
    const double preferred = KTAudioDevice::getDefaultSampleRate();
    for (int i = 0; _supportedSampleRates && i < _supportedSampleRates->getCount(); ++i)
        if (static_cast<KTNumber*>(_supportedSampleRates->getObjectAtIndex(i))->getDoubleValue() == preferred)
            return preferred;
    return _sampleRate;
}

int32_t KTAudioHALDevice::getMaximumInputChannelCount()
{
    return _maximumInputChannelCount;
}

int32_t KTAudioHALDevice::getMaximumOutputChannelCount()
{
    return _maximumOutputChannelCount;
}

// Only a request: _sampleRate keeps its value until a reload reads the new rate back from the
// hardware. If the output refuses, the input is not asked, so that the two do not drift apart.
void KTAudioHALDevice::setSampleRate(double sampleRate)
{
    if (int32_t status = audioSystem()->requestSampleRate(_outputDeviceID, false, sampleRate)) {
        KTLog("AudioDeviceSetProperty(output, kAudioDevicePropertyStreamFormat) failed (%s).", statusText(status));
        return;
    }
    if (hasSeparateInputDevice())
        if (int32_t status = audioSystem()->requestSampleRate(_inputDeviceID, true, sampleRate))
            KTLog("AudioDeviceSetProperty(input, kAudioDevicePropertyStreamFormat) failed (%s).", statusText(status));
}

// Like the sample rate, the size is requested here and adopted by a reload. After an accepted
// request the device stays silent until the configuration change arrives and the reload clears the
// flag.
void KTAudioHALDevice::setSampleFramesPerCycle(int32_t frames)
{
    if (frames == _sampleFramesPerCycle)
        return;
    // Raised before the request, because the hardware may call with the new size as soon as it is
    // asked, while _sampleFramesPerCycle still holds the old one.
    _isReconfiguring.store(true, std::memory_order_release);
    int32_t status = audioSystem()->requestBufferSize(_outputDeviceID, false, frames);
    if (status) {
        KTLog("AudioDeviceSetProperty: returned '%s' when setting kAudioDevicePropertyBufferFrameSize", statusText(status));
    } else if (hasSeparateInputDevice()) {
        status = audioSystem()->requestBufferSize(_inputDeviceID, true, frames);
        if (status)
            KTLog("AudioDeviceSetProperty: returned '%s' when setting kAudioDevicePropertyBufferFrameSize on separate input device",
                statusText(status));
    }
    // No confirmation follows a refused change: reload at once rather than
    // stay reconfiguring, and silent, until some later change.
    if (status) {
        const bool wasRunning = isRunning();
        if (wasRunning)
            stop();
        _reloadConfiguration();
        // The reload clears the flag itself only when it gets to its end; after one that failed
        // early the device would otherwise stay silent.
        _isReconfiguring.store(false, std::memory_order_release);
        if (wasRunning)
            run();
    }
}

void KTAudioHALDevice::writeDefaults()
{
    KTAudioDevice::writeDefaults();
    gDidWriteDefaults = true;
    if (KTMainLoop* loop = KTMainLoop::getMainLoop()) {
        // Restarts the wait, so the flag stays up for the full interval after the latest write.
        if (gDidWriteDefaultsTimer)
            loop->removeTimer(gDidWriteDefaultsTimer);
        gDidWriteDefaultsTimer = loop->addTimer(1.0, false, &clearDidWriteDefaults, nullptr);
    }
}

//==============================================================================
// Running

bool KTAudioHALDevice::isRunning()
{
    return _isRunning;
}

// Starts the output first, then a separate input, and notes each step that succeeded so that a
// failure can be undone. A failed start is logged and leaves isRunning() false; callers have to
// ask for it. Calling it while running does nothing.
void KTAudioHALDevice::run()
{
    if (_isRunning)
        return;
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        // The time manager holds plain pointers to the stamps, so it has to forget them before
        // they are released. Each run gets new stamps and counts its samples from the start.
        manager->clearCurrentTimeStamp(_outputTimeStamp);
        manager->clearCurrentRecordingTimeStamp(_inputTimeStamp);
    }
    KTReleaseAndClear(_inputTimeStamp);
    KTReleaseAndClear(_outputTimeStamp);
    _inputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _inputTimeStamp->setSampleIndex(0);
    _outputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _outputTimeStamp->setSampleIndex(0);
    _deviceWillRun(this, this);

    PlatformAudioSystem* system = audioSystem();
    // Installed before start(), since the I/O thread may begin inside that call and needs its pool
    // for the first cycle.
    system->setIOThreadHooks(&ioThreadWillStart, &ioThreadDidEnd);
    bool outputAdded = false, inputAdded = false, outputStarted = false;
    int32_t status = system->addIOFunction(_outputDeviceID, &ioProcedure, this);
    if (status) {
        KTLog("AudioDeviceAddIOProc: returned '%s'", statusText(status));
    } else {
        outputAdded = true;
        if (hasSeparateInputDevice()) {
            status = system->addIOFunction(_inputDeviceID, &ioProcedure, this);
            if (status)
                KTLog("AudioDeviceAddIOProc: returned '%s' on separate input device", statusText(status));
            else
                inputAdded = true;
        }
    }
    if (!status) {
        // Read before the start so that only a change from recording to playing only is logged,
        // not each later run in that state.
        const bool playedOnly = system->isPlayingOnly(_outputDeviceID);
        status = system->start(_outputDeviceID);
        if (status) {
            KTLog("AudioDeviceStart: returned %d", int(status));
        } else {
            outputStarted = true;
            // Told once, when the device gives up recording: it stays so.
            if (!playedOnly && system->isPlayingOnly(_outputDeviceID))
                KTLog("The audio device %s cannot record and play at once: it plays, and records nothing from now on.",
                    getName() ? getName()->getCString() : "(unnamed)");
            if (hasSeparateInputDevice()) {
                status = system->start(_inputDeviceID);
                if (status)
                    KTLog("AudioDeviceStart: returned %d on separate input device", int(status));
            }
        }
    }
    if (!status) {
        // The first callbacks may arrive before this line; _performIO() does not look at the flag.
        _isRunning = true;
        return;
    }
    // Undoes the steps in order, stopping before removing. No stop is needed for the input:
    // starting it is the last step, so if that failed it is not running. _deviceDidStop() balances
    // the _deviceWillRun() above.
    if (outputStarted)
        system->stop(_outputDeviceID);
    if (outputAdded)
        system->removeIOFunction(_outputDeviceID, &ioProcedure, this);
    if (inputAdded)
        system->removeIOFunction(_inputDeviceID, &ioProcedure, this);
    _deviceDidStop(this, this);
}

// Errors are logged and the remaining steps still run, so the device ends up stopped whatever the
// hardware answers.
void KTAudioHALDevice::stop()
{
    if (!_isRunning)
        return;
    PlatformAudioSystem* system = audioSystem();
    if (int32_t status = system->stop(_outputDeviceID))
        KTLog("AudioDeviceStop: returned %d", int(status));
    if (hasSeparateInputDevice())
        if (int32_t status = system->stop(_inputDeviceID))
            KTLog("AudioDeviceStop: returned %d on separate input device", int(status));
    if (int32_t status = system->removeIOFunction(_outputDeviceID, &ioProcedure, this))
        KTLog("AudioDeviceRemoveIOProc: returned %d", int(status));
    if (hasSeparateInputDevice())
        if (int32_t status = system->removeIOFunction(_inputDeviceID, &ioProcedure, this))
            KTLog("AudioDeviceRemoveIOProc: returned %d on separate input device", int(status));
    // Waits for processing under way before _deviceDidStop() takes down what a cycle uses.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        manager->waitUntilProcessingFinished();
    _deviceDidStop(this, this);
    _isRunning = false;
    reportInconsistentBuffers();
}

void KTAudioHALDevice::reportInconsistentBuffers()
{
    // Counted on the I/O thread, which must not log; told here.
    if (_inconsistentInputBuffers.exchange(0) > 0)
        KTLog("KTAudioHALDevice detected inconsistent input buffer sizes");
    if (_inconsistentOutputBuffers.exchange(0) > 0)
        KTLog("KTAudioHALDevice detected inconsistent output buffer sizes");
}

//==============================================================================
// The I/O procedure

static void advance(KTAudioTimeStamp* stamp, int32_t frames, double hostTime) noexcept
{
    // The index is read before reset() clears the stamp. At 1024 with 128 frames it becomes 1152;
    // a stamp without a valid index starts at 0.
    const uint64_t index = stamp->isSampleIndexValid() ? stamp->getSampleIndex() + uint64_t(frames) : 0;
    stamp->reset();
    stamp->setSampleIndex(index);
    stamp->setSystemTime(hostTime);
}

// I/O thread: one callback of either device. False asks ioProcedure() to write silence; true means
// the output has been dealt with or this call had none to fill. It must not lock, allocate or log,
// so problems are only counted.
bool KTAudioHALDevice::_performIO(PlatformAudioDeviceID device, const PlatformAudioBufferList* input, double inputTime,
    PlatformAudioBufferList* output, double outputTime) noexcept
{
    if (_isReconfiguring.load(std::memory_order_acquire))
        return false;
    const int32_t frames = _sampleFramesPerCycle;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (device == _inputDeviceID && input && _inputTimeStamp) {
        int channel = 0;
        for (int b = 0; b < input->count && channel < _inputChannelCount; ++b) {
            const PlatformAudioBuffer& buffer = input->buffers[b];
            // The cycle's size is required exactly: two channels at 128 frames are 2 * 128 * 4 =
            // 1024 bytes. Any other size could be read past its end, so the buffer is counted and
            // skipped.
            if (buffer.channels <= 0 || buffer.byteSize != buffer.channels * frames * int(sizeof(float))) {
                _inconsistentInputBuffers.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            // Limits the copy to the engine channels still free, so a buffer with more channels
            // does not write beyond the input buffers.
            const int n = std::min(buffer.channels, _inputChannelCount - channel);
            if (buffer.channels == 1) {
                std::memcpy(_deviceInputBuffers[channel], buffer.data, size_t(frames) * sizeof(float));
            } else {
                for (int k = 0; k < frames; ++k)
                    for (int j = 0; j < n; ++j)
                        _deviceInputBuffers[channel + j][k] = buffer.data[k * buffer.channels + j];
            }
            channel += n;
        }
        advance(_inputTimeStamp, frames, inputTime);
        if (manager)
            manager->setCurrentRecordingTimeStamp(_inputTimeStamp);
    }
    // Only the output device drives the engine. With separate devices the input's callback ends
    // here, and its samples wait in _deviceInputBuffers for the output's next cycle; a single
    // device goes on in the same call.
    if (device != _outputDeviceID || !output || !_outputTimeStamp)
        return true;
    // A buffer of another size than the cycle's (the hardware changed it and
    // the main thread has not reloaded yet) plays silence: rendering a cycle
    // for it would run the song faster than the hardware plays.
    bool consistent = true;
    for (int b = 0; b < output->count; ++b) {
        const PlatformAudioBuffer& buffer = output->buffers[b];
        consistent = consistent && buffer.channels > 0 && buffer.byteSize == buffer.channels * frames * int(sizeof(float));
    }
    if (!consistent) {
        for (int b = 0; b < output->count; ++b)
            std::memset(output->buffers[b].data, 0, size_t(output->buffers[b].byteSize));
        _inconsistentOutputBuffers.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    advance(_outputTimeStamp, frames, outputTime);
    if (manager)
        manager->setCurrentTimeStamp(_outputTimeStamp);
    // The stamps are set before this call so that processing sees the time of its own cycle. On
    // failure they have still advanced, and the position keeps pace with the hardware.
    if (!_processBuffers())
        return false;
    int channel = 0;
    for (int b = 0; b < output->count; ++b) {
        PlatformAudioBuffer& buffer = output->buffers[b];
        // Zeroed first because the hardware may have more channels than the engine: of four
        // channels fed by two, the last two stay silent.
        std::memset(buffer.data, 0, size_t(buffer.byteSize));
        const int n = std::min(buffer.channels, _outputChannelCount - channel);
        for (int j = 0; j < n; ++j) {
            const float* source = _deviceOutputBuffers[channel + j];
            for (int k = 0; k < frames; ++k)
                buffer.data[k * buffer.channels + j] = source[k];
        }
        // Once the engine's channels are used up n is 0, and further buffers keep their silence.
        channel += std::max(n, 0);
    }
    return true;
}
