/*
 * Implements what audio devices have in common: settings, sample buffers, the processing cycle,
 * and the choice of the default device. A start passes through _deviceWillRun, which creates and
 * clears the buffers; after that _processBuffers hands input to the processor chain, pulls output
 * from it and measures the load. A setting that changes stops the device first, and buffers are
 * disposed of whenever their size or channel count changes. The registry, the default device, the
 * load figures and the switches are file-level state shared by the devices, not kept per device.
 * The main thread uses disableProcessing and reenableProcessing to keep cycles away while it
 * changes the graph.
 */
#include "KTAudio/Devices/KTAudioDevice.h"

#include "KTAudio/Devices/KTAudioDirectIODevice.h"
#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

KT_IMPLEMENT_CLASS(KTAudioDevice, KTAudioProcessor)

//==============================================================================
// Class-level state

namespace {

// Made on first use by registerDevice or getDevices and released by _resetDevices. Its order is
// the order in which devices are tried as default.
KTList* gRegistry = nullptr;
// Not retained here; releaseObjects clears it when the device it points to goes away, so it does
// not dangle.
KTAudioDevice* gDefaultDevice = nullptr;
// A default device that getDefaultDevice made itself (the offline fallback).
KTAudioDevice* gOwnedDefaultDevice = nullptr;
// Makes the hardware search run once, until _resetDevices clears it.
bool gDevicesRegistered = false;

// Shared between the main thread and the cycle.
std::atomic<int32_t> gDisabledCount{0};
// Forms a handshake with gDisabledCount: the cycle sets this flag and then reads the count, while
// disableProcessing raises the count and then reads this flag. With sequentially consistent order
// at least one side sees the other, so a cycle cannot slip past a caller that believes processing
// has ended.
std::atomic<bool> gInCycle{false};
// Share of the available time that the last measured cycle used; 0.5 means half. Relaxed access is
// enough because no other data is published through it.
std::atomic<float> gLoad{0.0f};
// Written by the cycle only (and reset while no cycle runs).
double gCycleStartTime = 0.0;
// 0.0 means that no cycle has ended since the start, so the first one has nothing to be measured
// against.
double gPreviousEndTime = 0.0;
// -1 unread, else 0 or 1; read on the main thread before any cycle needs it.
std::atomic<int> gIgnoreUnderruns{-1};
// Time source of the cycle's load measurement. _waitWhile calls KTSystemTime directly, so its
// time-out does not depend on this pointer.
double (*gClock)() = &KTSystemTime;

// The four sync flags are stored and handed out here; nothing in the cycle below reads them.
bool gSyncsLocatorsFromHost = false;
bool gSyncsLocatorsToHost = false;
bool gSyncsPositionFromHost = false;
bool gSyncsPositionToHost = false;
// While off, stored channel counts are neither read nor written, and a device is set up with its
// maximum counts.
bool gChannelLimitation = false;
bool gHighEndHardwareSupport = false;
// This flag and the next decide whether getDefaultDevice looks for a running host application
// before it turns to the hardware.
bool gReWireSlaveSupport = false;
bool gVstPipeSlaveSupport = false;
bool gIOMasterSupport = false;

// Size in bytes, including the terminating zero.
constexpr int kLogSize = 524288;
char* gLog = nullptr;
int gLogPosition = 0;
// Room for three characters and the terminator; snprintf cuts a longer ending.
char gLineEnding[4] = "";

// initObject and the cycle both go through this function, so that the cycle finds the string that
// was made beforehand.
KTString* processingExceptionName()
{
    return KTSTR("KTAudioDeviceProcessingExceptionNotification");
}

KTString* exceptionKey()
{
    return KTSTR("exception");
}

KTPreferences* preferences()
{
    return KTPreferences::getDefaultPreferences();
}

// Compares as double without a tolerance, which is exact for integer buffer sizes too. A null list
// contains nothing, which sends the callers to their default value.
bool listContainsValue(KTList* list, double value)
{
    if (!list)
        return false;
    for (int i = 0; i < list->getCount(); ++i)
        if (static_cast<KTNumber*>(list->getObjectAtIndex(i))->getDoubleValue() == value)
            return true;
    return false;
}

// Flush-to-zero (0x8000) and denormals-are-zero (0x0040) for the cycle.
struct FlushDenormals {
#if defined(__x86_64__) || defined(__i386__)
    // The previous control register is put back by the destructor, because the thread may belong
    // to a driver or host that relies on its own floating-point mode.
    unsigned int saved;
    // Or-ing in 0x8040 sets both bits and keeps the rounding and exception bits. Without it,
    // decaying signals such as reverb tails reach denormal values, which many processors handle
    // much more slowly.
    FlushDenormals() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
#endif
};

// Has the unused context parameter so that it fits the predicate that _waitWhile expects.
bool isInCycle(void*)
{
    return gInCycle.load(std::memory_order_seq_cst);
}

} // namespace

KTString* KTAudioLocalizedString(const char* text)
{
    return KTLocale::getUserLocalizedCString(text, "Audio");
}

// The title is a key that is translated here; the text has to arrive translated and formatted.
static void showAlert(const char* title, KTString* text)
{
    KTRunAlertPanel(KTAudioLocalizedString(title), text, nullptr, nullptr, nullptr);
}

//==============================================================================
// Construction

KTAudioDevice::KTAudioDevice()
{
    // Assigned directly because the setters call virtual methods, which would not reach a subclass
    // from a constructor, and post notifications. 1024 frames at 44100 Hz last about 23 ms.
    _sampleFramesPerCycle = 1024;
    _sampleRate = 44100.0;
}

void KTAudioDevice::initObject()
{
    KTAudioProcessor::initObject();
    // Interned here, so that the cycle never makes the string.
    processingExceptionName();
    exceptionKey();
    // Has to exist before the first cycle, since a failing cycle posts through it without a null
    // check.
    _mailbox = new KTRealTimeMailbox(8);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Both ways of ending the process lead to handleNotification, which stops the device and
    // unloads its driver.
    center->registerObserver(this, KTSTR("KTApplicationWillTerminateNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTProcessWillExitOnErrorNotification"), nullptr);
    // Creates the time manager now, because the cycle asks for an existing one and would otherwise
    // run without it.
    KTAudioTimeManager::getTimeManager();
}

void KTAudioDevice::releaseObjects()
{
    // Comes first, so that no notification reaches a device whose buffers and mailbox are already
    // gone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    if (gDefaultDevice == this)
        gDefaultDevice = nullptr;
    _disposeDeviceBuffers();
    KTAudioProcessor::releaseObjects();
    KTReleaseAndClear(_errorDescription);
    delete _mailbox;
    _mailbox = nullptr;
}

KTString* KTAudioDevice::getObjectDescription()
{
    return getName();
}

void KTAudioDevice::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualTo(KTSTR("KTApplicationWillTerminateNotification"))
        || name->isEqualTo(KTSTR("KTProcessWillExitOnErrorNotification"))) {
        // Stop before unloading, so that the driver does not disappear under a running cycle. The
        // notification is passed on to the base class in either case.
        if (isRunning())
            stop();
        if (isDriverLoaded())
            unloadDriver();
    }
    KTAudioProcessor::handleNotification(notification);
}

//==============================================================================
// Base behaviour of the driver operations

void KTAudioDevice::setupFromDefaults()
{
    applyStoredSettings();
}

void KTAudioDevice::applyStoredSettings()
{
    // Reads the settings that writeDefaults stores. Each value is checked against what this device
    // supports, since it may have been saved for another device.
    KTPreferences* prefs = preferences();
    // A device with a preset rate keeps it; the stored rate is not even read. For others a missing
    // or unsupported rate is replaced: with the base list, 44000 becomes the default of 44100.
    if (!usesPresetSapmpleRate()) {
        const double stored = prefs ? prefs->getDoubleValueForKey(KTSTR("KTDefaultAudioSampleRate")) : 0.0;
        setSampleRate(listContainsValue(getSupportedSampleRates(), stored) ? stored : getDefaultSampleRate());
    }
    const int32_t frames = prefs ? prefs->getIntValueForKey(KTSTR("KTDefaultAudioBufferSize")) : 0;
    // With the base list a stored 512 is taken as it is, while 500 becomes the default of 4096 and
    // is then reported by the log message below.
    setBufferSize(listContainsValue(getSupportedBufferSizes(), frames) ? frames : getDefaultBufferSize());
    // A device that grants another size (a sound server fixes its own) runs
    // at the granted one, and says so.
    if (frames > 0 && getSampleFramesPerCycle() != frames)
        KTLog("The audio device %s runs with buffers of %d frames, the size it grants, not with the %d frames of the preferences.",
            getName() ? getName()->getCString() : "(unnamed)", int(getSampleFramesPerCycle()), int(frames));
    KTObject* storedInputs = prefs ? prefs->getObjectForKey(KTSTR("KTDefaultAudioInputChannelCount")) : nullptr;
    KTObject* storedOutputs = prefs ? prefs->getObjectForKey(KTSTR("KTDefaultAudioOutputChannelCount")) : nullptr;
    // Both counts have to be stored; if just one is, the maximum is used for inputs and outputs
    // alike.
    if (gChannelLimitation && storedInputs && storedOutputs) {
        setInputChannelCount(prefs->getIntValueForKey(KTSTR("KTDefaultAudioInputChannelCount")));
        setOutputChannelCount(prefs->getIntValueForKey(KTSTR("KTDefaultAudioOutputChannelCount")));
    } else {
        setInputChannelCount(getMaximumInputChannelCount());
        setOutputChannelCount(getMaximumOutputChannelCount());
    }
}

bool KTAudioDevice::usesPresetSapmpleRate()
{
    return false;
}

// Stores the values in effect rather than those once requested. The channel counts depend on the
// same switch as in applyStoredSettings, so a saved limit is left alone while the limitation is
// off.
void KTAudioDevice::writeDefaults()
{
    KTPreferences* prefs = preferences();
    if (!prefs)
        return;
    prefs->setObjectForKey(getName(), KTSTR("KTDefaultAudioDeviceName"));
    prefs->setObjectForKey(KTNumber::createWithDoubleValue(getSampleRate()), KTSTR("KTDefaultAudioSampleRate"));
    prefs->setObjectForKey(KTNumber::createWithIntValue(getSampleFramesPerCycle()), KTSTR("KTDefaultAudioBufferSize"));
    if (gChannelLimitation) {
        prefs->setObjectForKey(KTNumber::createWithIntValue(getInputChannelCount()), KTSTR("KTDefaultAudioInputChannelCount"));
        prefs->setObjectForKey(KTNumber::createWithIntValue(getOutputChannelCount()), KTSTR("KTDefaultAudioOutputChannelCount"));
    }
}

KTString* KTAudioDevice::getName()
{
    // Translated once at the first call and retained for the life of the process, because the
    // static pointer outlives the caller's autorelease pool.
    static KTString* const name = static_cast<KTString*>(KTAudioLocalizedString("Undefined device")->retain());
    return name;
}

void KTAudioDevice::loadDriver() {}
void KTAudioDevice::unloadDriver() {}
void KTAudioDevice::showControlPanel() {}
void KTAudioDevice::willBecomeDefaultDevice() {}

// A device without a driver counts as loaded, so it is accepted as default without a loadDriver
// call. A subclass with a real driver has to return false after unloadDriver, or setDefaultDevice
// refuses to replace it.
bool KTAudioDevice::isDriverLoaded()
{
    return true;
}

// setSampleRate replaces a rate that is not listed here with the default, so a subclass with other
// rates has to override this list.
KTList* KTAudioDevice::getSupportedSampleRates()
{
    KTList* rates = KTList::createWithObjects(nullptr);
    for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        rates->addObject(KTNumber::createWithDoubleValue(rate));
    return rates;
}

// When true, _willChangeSampleRate unloads the driver and setSampleRate loads it again. A driver
// that can change its rate while loaded can answer false and is then only stopped and restarted.
bool KTAudioDevice::needsToBeReloadedAfterSettingSampleRate()
{
    return true;
}

// Used as the substitute for an unsupported rate without being checked against the list again, so
// a subclass has to return a rate it really supports.
double KTAudioDevice::getDefaultSampleRate()
{
    return 44100.0;
}

KTList* KTAudioDevice::getSupportedBufferSizes()
{
    // Doubling from 64 to 8192 gives eight sizes: 64, 128, 256, 512, 1024, 2048, 4096 and 8192.
    KTList* sizes = KTList::createWithObjects(nullptr);
    for (int32_t size = 64; size <= 8192; size *= 2)
        sizes->addObject(KTNumber::createWithIntValue(size));
    return sizes;
}

// The overridable way to ask for a size. A device may settle on another one, which is why
// applyStoredSettings reads the size back afterwards.
void KTAudioDevice::setBufferSize(int32_t frames)
{
    setSampleFramesPerCycle(frames);
}

bool KTAudioDevice::needsToBeReloadedAfterSettingBufferSize()
{
    return true;
}

// Larger than the 1024 frames a new device starts with; it applies once a size is set that the
// device does not support.
int32_t KTAudioDevice::getDefaultBufferSize()
{
    return 4096;
}

bool KTAudioDevice::isReloadRequested() { return false; }
bool KTAudioDevice::shouldStop() { return false; }
bool KTAudioDevice::shouldReload() { return false; }
bool KTAudioDevice::hasBufferUnderrun() { return false; }
// With a maximum of 0, a positive count passed to the setters is clamped to 0, so a subclass with
// channels has to override these two.
int32_t KTAudioDevice::getMaximumInputChannelCount() { return 0; }
int32_t KTAudioDevice::getMaximumOutputChannelCount() { return 0; }

KTList* KTAudioDevice::getSupportedInputChannelCounts()
{
    // Counts from 0 to 4 are listed whatever the maximum is, larger ones in pairs: a maximum of 8
    // gives 0, 1, 2, 3, 4, 6 and 8. setInputChannelCount clamps a count above the maximum.
    KTList* counts = KTList::createWithObjects(nullptr);
    const int32_t maximum = getMaximumInputChannelCount();
    for (int32_t count : {0, 1, 2, 3, 4})
        counts->addObject(KTNumber::createWithIntValue(count));
    for (int32_t count = 6; count <= maximum; count += 2)
        counts->addObject(KTNumber::createWithIntValue(count));
    return counts;
}

KTList* KTAudioDevice::getSupportedOutputChannelCounts()
{
    KTList* counts = KTList::createWithObjects(nullptr);
    const int32_t maximum = getMaximumOutputChannelCount();
    // Zero is offered only to a device without outputs. Otherwise the counts are stereo pairs: a
    // maximum of 8 gives 2, 4, 6 and 8.
    if (maximum == 0)
        counts->addObject(KTNumber::createWithIntValue(0));
    for (int32_t count = 2; count <= maximum; count += 2)
        counts->addObject(KTNumber::createWithIntValue(count));
    return counts;
}

void KTAudioDevice::setInputChannelCount(int32_t count)
{
    // Clamped before the comparison, so that asking for 8 channels on a device already at its
    // maximum of 2 returns without interrupting it.
    count = std::min(count, getMaximumInputChannelCount());
    if (count == _inputChannelCount)
        return;
    // Has to run before the count changes, because it frees the buffers and the number of channel
    // pointers to free is taken from the current count. Unlike setSampleRate, this setter leaves a
    // device that was running stopped.
    _willChangeInputChannelCount();
    _inputChannelCount = count;
    _didChangeInputChannelCount();
}

void KTAudioDevice::setOutputChannelCount(int32_t count)
{
    count = std::min(count, getMaximumOutputChannelCount());
    if (count == _outputChannelCount)
        return;
    // As with the inputs, the buffers are freed under the old count before the new one is stored.
    _willChangeOutputChannelCount();
    _outputChannelCount = count;
    _didChangeOutputChannelCount();
}

int32_t KTAudioDevice::getInputChannelCount()
{
    return _inputChannelCount;
}

int32_t KTAudioDevice::getOutputChannelCount()
{
    return _outputChannelCount;
}

int32_t KTAudioDevice::getMaxChannelCount()
{
    return std::max(getInputChannelCount(), getOutputChannelCount());
}

int32_t KTAudioDevice::getBufferSize()
{
    return getSampleFramesPerCycle();
}

double KTAudioDevice::getOutputLatency()
{
    // The length of one buffer in seconds: 4096 frames at 44100 Hz give about 0.093. A rate that
    // is not positive gives 0 instead of a division by zero.
    return _sampleRate > 0 ? double(_sampleFramesPerCycle) / _sampleRate : 0.0;
}

double KTAudioDevice::getInputLatency()
{
    return getOutputLatency();
}

float KTAudioDevice::getSystemLoad()
{
    // The load figure is shared by the devices, so a stopped device answers 0 rather than the last
    // value of whichever one ran.
    return isRunning() ? gLoad.load(std::memory_order_relaxed) : 0.0f;
}

bool KTAudioDevice::ignoresBufferUnderruns()
{
    // The cycle asks too: it only reads the value cached on the main thread.
    if (KTIsInRealTimeScope())
        return gIgnoreUnderruns.load(std::memory_order_relaxed) == 1;
    // Outside a real-time scope the preferences may be read if nothing is cached yet.
    return getIgnoreBufferUnderruns();
}

bool KTAudioDevice::isProcessingOffline()
{
    return false;
}

bool KTAudioDevice::supportsAsynchronousInput()
{
    return false;
}

bool KTAudioDevice::setupMixer(uint32_t, uint32_t, uint32_t)
{
    return false;
}

void KTAudioDevice::takeSamplesAsynchronously(float** buffers, int32_t frames)
{
    // Passes the request up the chain; without a previous processor the buffers stay as the caller
    // left them.
    if (_previousProcessor)
        _previousProcessor->takeSamplesAsynchronously(buffers, frames);
}

void KTAudioDevice::getOutput(float** output, int32_t frames)
{
    // Here the device acts as a source and copies what its inputs recorded. Without input buffers
    // the caller's data stays unchanged.
    if (!output || !_deviceInputBuffers)
        return;
    // A request for 2048 frames from buffers of 1024 copies 1024 and leaves the rest of the output
    // as it was.
    frames = std::min(frames, _deviceBufferFrames);
    for (int c = 0; c < _inputChannelCount; ++c)
        if (output[c] && _deviceInputBuffers[c])
            std::memcpy(output[c], _deviceInputBuffers[c], size_t(frames) * sizeof(float));
}

void KTAudioDevice::deviceWillRun(KTAudioProcessor*) {}
void KTAudioDevice::deviceDidStop(KTAudioProcessor*) {}

bool KTAudioDevice::requiresSamplePushing()
{
    return false;
}

//==============================================================================
// Configuration

void KTAudioDevice::setSampleRate(double sampleRate)
{
    // Returns early because a change interrupts playback and may reload the driver.
    if (sampleRate == _sampleRate)
        return;
    if (!listContainsValue(getSupportedSampleRates(), sampleRate))
        sampleRate = getDefaultSampleRate();
    // Compared again because the substitute may be the rate already in use: at 44100 an
    // unsupported request falls back to 44100 and nothing needs to stop.
    if (sampleRate == _sampleRate)
        return;
    // Both states have to be noted before _willChangeSampleRate, which stops the device and may
    // unload the driver.
    const bool wasRunning = isRunning();
    const bool wasLoaded = isDriverLoaded();
    _willChangeSampleRate();
    KTAudioProcessor::setSampleRate(sampleRate);
    _didChangeSampleRate();
    // Loads again only what the change unloaded; a driver that stayed loaded is left alone.
    if (wasLoaded && !isDriverLoaded())
        loadDriver();
    // If loading failed, the device stays stopped with the new rate stored.
    if (wasRunning && isDriverLoaded())
        run();
}

void KTAudioDevice::setSampleFramesPerCycle(int32_t frames)
{
    // Follows the steps of setSampleRate: compare, substitute the default, compare again, then
    // stop, change, reload and run.
    if (frames == _sampleFramesPerCycle)
        return;
    if (!listContainsValue(getSupportedBufferSizes(), frames))
        frames = getDefaultBufferSize();
    if (frames == _sampleFramesPerCycle)
        return;
    const bool wasRunning = isRunning();
    const bool wasLoaded = isDriverLoaded();
    _willChangeBufferSize();
    KTAudioProcessor::setSampleFramesPerCycle(frames);
    _didChangeBufferSize();
    if (wasLoaded && !isDriverLoaded())
        loadDriver();
    if (wasRunning && isDriverLoaded())
        run();
}

void KTAudioDevice::_willChangeSampleRate()
{
    // Stopped first, then unloaded, then announced, so that the change is announced while no cycle
    // of this device is running.
    if (isRunning())
        stop();
    if (isDriverLoaded() && needsToBeReloadedAfterSettingSampleRate())
        unloadDriver();
    _deviceWillChangeProperty(this, this, sampleRateChangeKind());
}

void KTAudioDevice::_didChangeSampleRate()
{
    // The buffers are kept here, because their size depends on frames and channels and not on the
    // rate.
    _deviceDidChangeProperty(this, this, sampleRateChangeKind());
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioDeviceDidChangeConfigurationNotification"), this);
}

void KTAudioDevice::_willChangeBufferSize()
{
    if (isRunning())
        stop();
    if (isDriverLoaded() && needsToBeReloadedAfterSettingBufferSize())
        unloadDriver();
    _deviceWillChangeProperty(this, this, bufferSizeChangeKind());
}

void KTAudioDevice::_didChangeBufferSize()
{
    _deviceDidChangeProperty(this, this, bufferSizeChangeKind());
    // The buffers still have the old length, and _createDeviceBuffers keeps buffers it finds.
    // Disposing of them makes the next start allocate the new length; the channel counts have not
    // changed, so freeing them this late is correct.
    _disposeDeviceBuffers();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioDeviceDidChangeConfigurationNotification"), this);
}

void KTAudioDevice::_willChangeInputChannelCount()
{
    if (isRunning())
        stop();
    _deviceWillChangeProperty(this, this, inputChannelCountChangeKind());
    // Runs while the old count is still stored, which is the count the buffers were allocated
    // with.
    _disposeDeviceBuffers();
}

void KTAudioDevice::_didChangeInputChannelCount()
{
    _deviceDidChangeProperty(this, this, inputChannelCountChangeKind());
    // Does nothing unless buffers were created since the count changed; such buffers are freed
    // with the new count.
    _disposeDeviceBuffers();
}

void KTAudioDevice::_willChangeOutputChannelCount()
{
    if (isRunning())
        stop();
    _deviceWillChangeProperty(this, this, outputChannelCountChangeKind());
    _disposeDeviceBuffers();
}

void KTAudioDevice::_didChangeOutputChannelCount()
{
    _deviceDidChangeProperty(this, this, outputChannelCountChangeKind());
    _disposeDeviceBuffers();
}

KTString* KTAudioDevice::getErrorDescription()
{
    // Gives the alerts a text to show even when a driver failed without a reason.
    return _errorDescription ? _errorDescription : KTAudioLocalizedString("No specific error.");
}

void KTAudioDevice::clearErrorDescription()
{
    KTReleaseAndClear(_errorDescription);
}

void KTAudioDevice::appendErrorDescription(KTString* text)
{
    if (!text)
        return;
    // Messages accumulate with a space between them, so "A" followed by "B" reads "A B". Callers
    // that want the reason of one attempt call clearErrorDescription before it.
    KTString* combined = _errorDescription ? KTString::createWithFormat("%@ %@", _errorDescription, text) : text;
    KTAssign(_errorDescription, combined);
}

void KTAudioDevice::requestRelaunching()
{
    // Records the message and does nothing else; it becomes visible where the error description is
    // shown.
    appendErrorDescription(KTAudioLocalizedString("The hardware configuration has changed. Please restart the application."));
}

//==============================================================================
// Device buffers

static float** allocateChannelBuffers(int count, int frames)
{
    // One pointer array plus a separate block for each channel. The samples are not set here;
    // _deviceWillRun clears them. Zero frames still allocate room for one sample.
    auto** buffers = static_cast<float**>(KTMalloc(int(sizeof(float*)) * count));
    for (int i = 0; i < count; ++i)
        buffers[i] = static_cast<float*>(KTMalloc(int(sizeof(float)) * (frames > 0 ? frames : 1)));
    return buffers;
}

static void freeChannelBuffers(float** buffers, int count)
{
    // The count has to be the one used for the allocation, since the array does not store its own
    // length.
    for (int i = 0; i < count; ++i)
        KTFree(buffers[i]);
    KTFree(buffers);
}

void KTAudioDevice::_createDeviceBuffers()
{
    // Existing buffers are reused as they are, so a change of size or channel count has to dispose
    // of them first.
    if (_hasDeviceBuffers())
        return;
    const int32_t frames = _sampleFramesPerCycle;
    if (_outputChannelCount > 0) {
        _deviceOutputBuffers = allocateChannelBuffers(_outputChannelCount, frames);
        KTAssert(_deviceOutputBuffers);
    }
    // The format is 0x100 plus the channel count: two channels give 0x102, and no channels give 0.
    // The base class setter is named explicitly, so an override in a subclass is not called.
    KTAudioProcessor::setOutputChannelFormat(_outputChannelCount > 0 ? 0x100 + _outputChannelCount : 0);
    if (_inputChannelCount > 0) {
        _deviceInputBuffers = allocateChannelBuffers(_inputChannelCount, frames);
        KTAssert(_deviceInputBuffers);
    }
    KTAudioProcessor::setInputChannelFormat(_inputChannelCount > 0 ? 0x100 + _inputChannelCount : 0);
    // Kept apart from _sampleFramesPerCycle, which already holds the new size while the old
    // buffers still exist during a size change.
    _deviceBufferFrames = frames;
}

void KTAudioDevice::_disposeDeviceBuffers()
{
    if (_deviceOutputBuffers)
        freeChannelBuffers(_deviceOutputBuffers, _outputChannelCount);
    if (_deviceInputBuffers)
        freeChannelBuffers(_deviceInputBuffers, _inputChannelCount);
    // Null pointers make a repeated call harmless, which the paired calls around a channel change
    // rely on.
    _deviceOutputBuffers = nullptr;
    _deviceInputBuffers = nullptr;
    _deviceBufferFrames = 0;
}

// Called from the cycle, so it neither allocates nor throws. It clears the whole buffer, not just
// the frames of a shorter cycle.
void KTAudioDevice::silenceOutputBuffers() noexcept
{
    if (!_deviceOutputBuffers)
        return;
    for (int c = 0; c < _outputChannelCount; ++c)
        std::memset(_deviceOutputBuffers[c], 0, size_t(_deviceBufferFrames) * sizeof(float));
}

//==============================================================================
// Starting and stopping the graph

void KTAudioDevice::_deviceWillRun(KTAudioProcessor* device, KTAudioProcessor* from)
{
    // The cycle reads the setting without touching the preferences.
    getIgnoreBufferUnderruns();
    // The load state is reset so that the pause since the last run is not measured as a cycle and
    // an earlier overload does not mute the new run.
    gLoad.store(0.0f, std::memory_order_relaxed);
    gCycleStartTime = 0.0;
    gPreviousEndTime = 0.0;
    _overloadCount = 0;
    _skipsProcessing = false;
    // Buffers and channel formats are in place before the base class handles the start.
    _createDeviceBuffers();
    KTAudioProcessor::_deviceWillRun(device, from);
    // The buffers may be new memory or still hold samples of the previous run, so both directions
    // are cleared before the first cycle.
    for (int c = 0; c < _inputChannelCount; ++c)
        std::memset(_deviceInputBuffers[c], 0, size_t(_deviceBufferFrames) * sizeof(float));
    silenceOutputBuffers();
}

void KTAudioDevice::_deviceDidStop(KTAudioProcessor* device, KTAudioProcessor* from)
{
    // The buffers are kept, so a restart with the same settings does not allocate them again.
    KTAudioProcessor::_deviceDidStop(device, from);
}

//==============================================================================
// The processing cycle

bool KTAudioDevice::_processBuffers()
{
    return _processBuffersForFrames(_sampleFramesPerCycle);
}

bool KTAudioDevice::_processBuffersForFrames(int32_t requestedFrames, bool reportsException)
{
    // Returns false when processing is disabled, in which case the output buffers are not touched.
    // It returns true for a cycle that ran, even if it failed and produced silence. The flag is
    // set before the count is read; in the reverse order disableProcessing could return while this
    // cycle goes on.
    gInCycle.store(true, std::memory_order_seq_cst);
    if (gDisabledCount.load(std::memory_order_seq_cst) != 0) {
        // Withdraws the flag, or a caller in disableProcessing would wait until its time-out.
        gInCycle.store(false, std::memory_order_seq_cst);
        return false;
    }
    // Once per thread, before real-time work begins.
    KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool();
    // A thread that runs its first cycle has no pool yet. It is made and sized ahead of the
    // real-time scope, because this allocates memory.
    if (!pool) {
        pool = KTNewObject<KTAutoreleasePool>();
        pool->setCapacity(8192);
    }
    const bool isMainThread = KTThread::getCurrentThread()->isMainThread();
    {
        // Marks the thread as real-time until the end of the block. ignoresBufferUnderruns and
        // _waitWhile check this mark.
        KTRealTimeScope realTime;
        const double start = gClock();
        gCycleStartTime = start;
        FlushDenormals flush;
        KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
        // Never more than the device buffers hold.
        const int32_t frames = std::clamp<int32_t>(requestedFrames, 0, _sampleFramesPerCycle);
        // Set once the chain has filled the output; while false, the output is silenced at the
        // end. The failure flag is separate because a C++ exception leaves no KTException object
        // to test for.
        bool pulled = false;
        bool failed = false;
        KTException* exception = nullptr;
        // Wrapped in a lambda so that KTCatchException can run it as a whole. Time starts before
        // the first processor is called, and input is handed over before output is pulled, so the
        // chain can use this cycle's input for this cycle's output.
        auto cycle = [&] {
            if (manager)
                manager->willStartProcessing(frames);
            if (_nextProcessor && !_skipsProcessing && _nextProcessor->requiresSamplePushing())
                _nextProcessor->takeInput(frames, _sampleRate, _inputChannelFormat, this);
            if (_previousProcessor && !_skipsProcessing) {
                if (_previousProcessor->canTakeSamples())
                    _previousProcessor->takeSamples(_deviceInputBuffers, frames, _sampleRate, _inputChannelFormat, this);
                _previousProcessor->getOutput(_deviceOutputBuffers, frames);
                // Reached only if getOutput returned; a raise inside the chain leaves the flag
                // false.
                pulled = true;
            }
            const double end = gClock();
            // A cycle that follows the previous one at once (a JACK server
            // catching up after an xrun runs them back to back) is measured
            // against its period: against the moment since the previous end
            // alone, even a skipped, empty cycle counts as overloaded, and the
            // device stays silent for as long as the catching up lasts.
            const double period = _sampleRate > 0 ? double(frames) / _sampleRate : 0.0;
            // The first cycle after a start has no previous end and leaves the load at 0. With
            // 1024 frames at 44100 Hz the period is 23.2 ms: 11.6 ms of work with ends 23.2 ms
            // apart give 0.5. A cycle of 2 ms run directly after another gives 2 / 23.2, about
            // 0.09, instead of 1.
            if (gPreviousEndTime != 0.0 && end > gPreviousEndTime)
                gLoad.store(float((end - start) / std::max(end - gPreviousEndTime, period)), std::memory_order_relaxed);
            gPreviousEndTime = end;
            if (!ignoresBufferUnderruns() && gLoad.load(std::memory_order_relaxed) >= 0.95f)
                ++_overloadCount;
            else
                _overloadCount = 0;
            // Two overloaded cycles in a row are needed; a single peak is still played. The
            // skipped cycle that follows does little work, so its load normally drops below 0.95,
            // the count returns to 0 and the chain is used again.
            _skipsProcessing = _overloadCount > 1;
            if (manager)
                manager->didStopProcessing();
        };
        try {
            // Null means that the cycle ran to its end. An exception that escaped from here would
            // leave gInCycle set, and the next disableProcessing would wait in vain.
            exception = KTCatchException(cycle);
            failed = exception != nullptr;
        } catch (...) {
            // Not a raise: a C++ exception of a library the chain called.
            failed = true;
        }
        if (failed) {
            // The raise may have come after the output was pulled, for example from
            // didStopProcessing; such a cycle is silenced too.
            pulled = false;
            // The raise may have skipped didStopProcessing, so it is made up for if the manager is
            // still processing. That call can raise as well, hence its own catch, whose result is
            // dropped.
            KTCatchException([&] {
                if (manager && manager->isProcessing())
                    manager->didStopProcessing();
            });
            // The mailbox keeps the exception; the main thread makes the user
            // info {"exception": it} for a client device's cycle, an empty one
            // for any other cycle and for a C++ exception of a library.
            _mailbox->postWithUserInfoObject(processingExceptionName(), this, exceptionKey(), reportsException ? exception : nullptr);
        }
        // Silence rather than the previous buffer again.
        if (!pulled)
            silenceOutputBuffers();
    }
    // Done after the real-time scope has ended, since releasing objects can free memory. On the
    // main thread the pool is left alone, because the code that called the cycle may still use
    // objects in it.
    if (!isMainThread)
        pool->releaseCollectedObjects();
    // Cleared last: from here on a caller in disableProcessing may change the graph, so releasing
    // the collected objects has to be finished.
    gInCycle.store(false, std::memory_order_seq_cst);
    return true;
}

//==============================================================================
// Registry and default device

void KTAudioDevice::registerDevice(KTAudioDevice* device)
{
    // A device is added without a check for duplicates; registering it twice lists it twice.
    if (!gRegistry)
        gRegistry = KTNewObject<KTList>();
    gRegistry->addObject(device);
}

KTList* KTAudioDevice::getDevices()
{
    // Returns the registry itself and not a copy, so changes to the list change the registry. It
    // does not search for hardware; registerDevices does.
    if (!gRegistry)
        gRegistry = KTNewObject<KTList>();
    return gRegistry;
}

KTList* KTAudioDevice::getDeviceNames()
{
    // The names are in registry order, so an index in this list is valid for getDevices until a
    // device is added.
    KTList* names = KTList::createWithObjects(nullptr);
    KTList* devices = getDevices();
    for (int i = 0; i < devices->getCount(); ++i)
        names->addObject(static_cast<KTAudioDevice*>(devices->getObjectAtIndex(i))->getName());
    return names;
}

void KTAudioDevice::registerDevices()
{
    // The classes that can be created by name.
    KTAudioProcessor::getClassDescriptionOfClass();
    KTAudioMixer::getClassDescriptionOfClass();
    KTAudioMixerTrack::getClassDescriptionOfClass();
    KTAudioMixerAux::getClassDescriptionOfClass();
    KTAudioMixerInsert::getClassDescriptionOfClass();
    KTSimpleReverb::getClassDescriptionOfClass();
    KTSimpleLimiter::getClassDescriptionOfClass();
    KTAudioNullDevice::getClassDescriptionOfClass();
    KTAudioHALDevice::getClassDescriptionOfClass();
    KTVstPipeAudioDevice::getClassDescriptionOfClass();
    KTBridgeAudioDevice::getClassDescriptionOfClass();
    KTReWireAudioDevice::getClassDescriptionOfClass();
    // The switch has to be on before this method is called, or the class is not made known.
    if (gHighEndHardwareSupport)
        KTAudioDirectIODevice::getClassDescriptionOfClass();
    // The class descriptions above are requested on each call, the hardware search happens once.
    // Turning the high-end switch on after the first call therefore adds the class but no devices
    // until _resetDevices.
    if (gDevicesRegistered)
        return;
    gDevicesRegistered = true;
    KTAudioHALDevice::registerHardwareDevices();
    if (gHighEndHardwareSupport)
        KTAudioDirectIODevice::searchAndRegisterDevice();
}

// Unlike getDefaultDevice, this does not choose a device, ask the user or load a driver, and it
// may return null.
KTAudioDevice* KTAudioDevice::_getDefaultDevice()
{
    return gDefaultDevice;
}

static KTString* applicationTitle()
{
    KTProcessInfo* info = KTProcessInfo::processInfo();
    // Falls back to a fixed name, so that the question to the user never has a gap.
    KTString* name = info ? info->getProcessName() : nullptr;
    return name ? name : KTSTR("Zephra");
}

// The client device for a host application that runs, as the user chooses
// it; nil when client support is off, no host runs or the user keeps the
// hardware. A ReWire mixer of the second generation wins over the first; a
// VST-pipe host without a Bridge host gets the VST-pipe device.
static KTAudioDevice* createClientDeviceForRunningHost()
{
    // With support switched off, the host is not even looked for. The first generation is asked
    // only if no mixer of the second is found.
    const bool reWire2Host = gReWireSlaveSupport && KTReWire2AudioDevice::isMixerApplicationRunning();
    const bool reWireHost = reWire2Host || (gReWireSlaveSupport && KTReWireAudioDevice::isMixerApplicationRunning());
    // Asking the Bridge host first also fetches its wish to be taken automatically.
    const bool bridgeHost = gVstPipeSlaveSupport && KTBridgeAudioDevice::isMixerApplicationRunning();
    const bool pipeHost = gVstPipeSlaveSupport && KTVstPipeAudioDevice::isMixerApplicationRunning();
    if (!reWireHost && !bridgeHost && !pipeHost)
        return nullptr;
    auto createReWireDevice = [reWire2Host]() -> KTAudioDevice* {
        if (reWire2Host)
            return KTNewObject<KTReWire2AudioDevice>();
        return KTNewObject<KTReWireAudioDevice>();
    };
    // With just this kind of client enabled, getting past the test above means that such a host
    // runs, so a yes-or-no question is enough.
    if (gReWireSlaveSupport && !gVstPipeSlaveSupport) {
        const int answer = KTRunAlertPanel(nullptr, KTAudioLocalizedString("Running as ReWire Client"),
            KTAudioLocalizedString("Yes"), KTAudioLocalizedString("No"), nullptr, KTAlertAlternateAnswer);
        return answer == 0 ? createReWireDevice() : nullptr;
    }
    // A Bridge host that wants to be taken automatically skips the question. Otherwise answer 0
    // goes on to the pipe devices below, 1 takes ReWire, and another answer returns null, which
    // leads to the hardware.
    if (!(bridgeHost && KTBridgeAudioDevice::autoRunBridgeDevice())) {
        const int answer = KTRunAlertPanel(KTAudioLocalizedString("Audio IO"),
            KTString::createWithFormatString(
                KTAudioLocalizedString("How would you like to connect %@ to the running host application."),
                applicationTitle()),
            KTAudioLocalizedString("HarmovaBridge"), KTAudioLocalizedString("ReWire"),
            KTAudioLocalizedString("Don't connect"), KTAlertOtherAnswer);
        if (answer == 1)
            return createReWireDevice();
        if (answer != 0)
            return nullptr;
    }
    // With only a VST-pipe host running, a Bridge device would find no host
    // to connect to and the user's choice would end on the hardware: the
    // VST-pipe device connects to the host that runs.
    if (!bridgeHost)
        return KTNewObject<KTVstPipeAudioDevice>();
    return KTNewObject<KTBridgeAudioDevice>();
}

KTAudioDevice* KTAudioDevice::getDefaultDevice()
{
    // The choice is made once and then kept. The order is a client device for a running host, then
    // hardware, then a null device, so the caller gets a device even when no driver can be loaded.
    if (gDefaultDevice)
        return gDefaultDevice;
    if (gReWireSlaveSupport || gVstPipeSlaveSupport) {
        if (KTAudioDevice* client = createClientDeviceForRunningHost()) {
            // Set before loading, so that code called by loadDriver which asks for the default
            // device gets this one instead of starting the choice again.
            gDefaultDevice = client;
            client->loadDriver();
            if (client->isDriverLoaded()) {
                // A client device is not added to the registry here; this pointer lets
                // _resetDevices release it. Hardware devices come from the registry and are not
                // recorded as owned.
                gOwnedDefaultDevice = client;
                return client;
            }
            // Loading failed: the client is forgotten and released, and the search goes on with
            // the hardware.
            gDefaultDevice = nullptr;
            client->release();
        }
    }
    if (KTAudioDevice* hardware = findAndLoadDefaultHardwareDevice()) {
        gDefaultDevice = hardware;
        return hardware;
    }
    KTAudioNullDevice* fallback = KTNewObject<KTAudioNullDevice>();
    // Recorded before the alert, so that code running while the panel is open already finds a
    // default device.
    gOwnedDefaultDevice = fallback;
    gDefaultDevice = fallback;
    showAlert("Audio Device", KTAudioLocalizedString("No device available."));
    KTLog("No driver for registered audio devices loadable.");
    return fallback;
}

KTAudioDevice* KTAudioDevice::findAndLoadDefaultHardwareDevice()
{
    KTPreferences* prefs = preferences();
    KTString* preferred = prefs ? prefs->getStringValueForKey(KTSTR("KTDefaultAudioDeviceName")) : nullptr;
    KTList* devices = getDevices();
    KTRef<KTString> reason;
    // The first pass tries the device named in the preferences. If several share the name, they
    // are tried in turn.
    if (preferred) {
        for (int i = 0; i < devices->getCount(); ++i) {
            auto* device = static_cast<KTAudioDevice*>(devices->getObjectAtIndex(i));
            if (!device->getName()->isEqualTo(preferred))
                continue;
            // A device that is already loaded is returned with its current settings; the stored
            // ones are applied only to a device loaded here.
            if (device->isDriverLoaded())
                return device;
            device->clearErrorDescription();
            device->loadDriver();
            if (device->isDriverLoaded()) {
                device->setupFromDefaults();
                return device;
            }
            // Retained because the second pass may try the same device again and thereby replace
            // its description.
            reason = KTRef<KTString>::retain(device->getErrorDescription());
        }
    }
    // The second pass takes the first device in registry order that is loaded or can be loaded,
    // and does not leave out the preferred one.
    for (int i = 0; i < devices->getCount(); ++i) {
        auto* device = static_cast<KTAudioDevice*>(devices->getObjectAtIndex(i));
        if (device->isDriverLoaded())
            return device;
        device->loadDriver();
        if (!device->isDriverLoaded())
            continue;
        device->setupFromDefaults();
        // A reason exists only if a device matched the preferred name, so that name is not null
        // here.
        if (reason.get()) {
            showAlert("Audio Device", KTString::createWithFormatString(
                KTAudioLocalizedString("Device %s cannot be used: %s Using %s instead."), preferred->getCString(),
                reason->getCString(), device->getName()->getCString()));
        }
        return device;
    }
    return nullptr;
}

bool KTAudioDevice::tryToSetDefaultDevice(KTAudioDevice* device)
{
    // Quieter than setDefaultDevice: it shows no alert, writes no preference and posts no
    // notification. If loading fails, there is no default device afterwards, and the next
    // getDefaultDevice chooses anew.
    gDefaultDevice = device;
    if (device->isDriverLoaded())
        return true;
    device->loadDriver();
    if (device->isDriverLoaded()) {
        device->setupFromDefaults();
        return true;
    }
    gDefaultDevice = nullptr;
    return false;
}

void KTAudioDevice::setDefaultDevice(KTAudioDevice* device)
{
    // The device has to be stopped by the caller; this method loads drivers but neither stops nor
    // starts playback.
    KTAssert(device);
    KTAssert(device->isRunning() == 0);
    // Saved before loading, so the choice is tried first at the next search even if the driver
    // fails now.
    if (KTPreferences* prefs = preferences())
        prefs->setObjectForKey(device->getName(), KTSTR("KTDefaultAudioDeviceName"));
    // Unloads the current device before the new one loads. Passing the current device again
    // therefore reloads its driver.
    if (KTAudioDevice* current = gDefaultDevice) {
        current->clearErrorDescription();
        if (current->isDriverLoaded())
            current->unloadDriver();
        // A driver that refuses to unload stays the default, and the method returns without
        // posting the notification.
        if (current->isDriverLoaded()) {
            showAlert("Audio Device", KTString::createWithFormatString(
                KTAudioLocalizedString("Cannot unload the current driver: %s"), current->getErrorDescription()->getCString()));
            return;
        }
    }
    device->willBecomeDefaultDevice();
    // The new device remains the default even if its driver fails to load; the alert tells the
    // user, and the notification is posted in both cases.
    gDefaultDevice = device;
    device->clearErrorDescription();
    device->loadDriver();
    if (device->isDriverLoaded()) {
        // Stores the settings the device has now. The previously stored ones are overwritten here,
        // not applied to it.
        device->writeDefaults();
    } else {
        showAlert("Audio Device", KTString::createWithFormatString(KTAudioLocalizedString("Cannot use %s: %s"),
            device->getName()->getCString(), device->getErrorDescription()->getCString()));
    }
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDefaultAudioDeviceDidChangeNotification"),
        gDefaultDevice, nullptr, KTPostNow);
}

void KTAudioDevice::_resetDevices()
{
    gDefaultDevice = nullptr;
    // Releases a client or null device that getDefaultDevice made; the others go with the
    // registry. The switches, the log and the disabled count are left as they are.
    if (gOwnedDefaultDevice) {
        KTAudioDevice* owned = gOwnedDefaultDevice;
        gOwnedDefaultDevice = nullptr;
        owned->release();
    }
    KTReleaseAndClear(gRegistry);
    gDevicesRegistered = false;
    // Makes the next query read the preferences again.
    gIgnoreUnderruns.store(-1, std::memory_order_relaxed);
}

//==============================================================================
// Processing control

void KTAudioDevice::_waitWhile(bool (*isBusy)(void*), void* context)
{
    // Nothing to wait for, so a real-time thread may come through here; the assertion below
    // applies only to an actual wait.
    if (!isBusy(context))
        return;
    // A real-time thread waiting for a cycle waits for itself.
    KTAssert(!KTIsInRealTimeScope());
    const double start = KTSystemTime();
    while (isBusy(context)) {
        // Raises an assertion rather than hanging for ever if the condition never ends, for
        // instance because the cycle's thread is blocked.
        if (KTSystemTime() - start > kCycleWaitTimeout)
            _KTRaiseAssertion(__LINE__, __FILE__, "the cycle ended within the time-out");
        KTThread::yieldToOtherThread();
    }
}

void KTAudioDevice::disableProcessing()
{
    // Calls nest, and the call that raises the count from 0 waits for a running cycle to end.
    // After two calls and one reenableProcessing the count is 1 and cycles still return false.
    if (gDisabledCount.fetch_add(1, std::memory_order_seq_cst) == 0)
        _waitWhile(&isInCycle, nullptr);
}

void KTAudioDevice::reenableProcessing()
{
    // The loop lowers the count only while it is above 0, so a surplus call has no effect. A plain
    // subtraction would reach -1, which the cycle's test against 0 would take for disabled. A
    // failed exchange loads the current count for the next try.
    int32_t count = gDisabledCount.load(std::memory_order_seq_cst);
    while (count > 0 && !gDisabledCount.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst)) {
    }
}

bool KTAudioDevice::isProcessingDisabled()
{
    return gDisabledCount.load(std::memory_order_seq_cst) != 0;
}

bool KTAudioDevice::getIgnoreBufferUnderruns()
{
    int cached = gIgnoreUnderruns.load(std::memory_order_relaxed);
    // Reads the preferences once; a change made to them directly is not seen until _resetDevices.
    // setIgnoreBufferUnderruns updates both.
    if (cached < 0) {
        KTPreferences* prefs = preferences();
        cached = prefs && prefs->getBoolValueForKey(KTSTR("KTDefaultAudioIgnoreBufferUnderruns")) ? 1 : 0;
        gIgnoreUnderruns.store(cached, std::memory_order_relaxed);
    }
    return cached == 1;
}

void KTAudioDevice::setIgnoreBufferUnderruns(bool ignore)
{
    if (KTPreferences* prefs = preferences())
        prefs->setObjectForKey(KTNumber::createWithBoolValue(ignore), KTSTR("KTDefaultAudioIgnoreBufferUnderruns"));
    // Stored even without preferences, and a running device follows it from its next check.
    gIgnoreUnderruns.store(ignore ? 1 : 0, std::memory_order_relaxed);
}

void KTAudioDevice::_setCycleClock(double (*clock)())
{
    // Null restores the system clock. The pointer is not atomic and the cycle reads it, so it
    // should be changed only while no cycle runs.
    gClock = clock ? clock : &KTSystemTime;
}

//==============================================================================
// Switches

bool KTAudioDevice::syncsLocatorsFromHost() { return gSyncsLocatorsFromHost; }
// These setters store the flag and do nothing more; a flag takes effect when code next reads it.
void KTAudioDevice::setSyncsLocatorsFromHost(bool flag) { gSyncsLocatorsFromHost = flag; }
bool KTAudioDevice::syncsLocatorsToHost() { return gSyncsLocatorsToHost; }
void KTAudioDevice::setSyncsLocatorsToHost(bool flag) { gSyncsLocatorsToHost = flag; }
bool KTAudioDevice::syncsPositionFromHost() { return gSyncsPositionFromHost; }
void KTAudioDevice::setSyncsPositionFromHst(bool flag) { gSyncsPositionFromHost = flag; }
bool KTAudioDevice::syncsPositionToHost() { return gSyncsPositionToHost; }
void KTAudioDevice::setSyncsPositionToHost(bool flag) { gSyncsPositionToHost = flag; }
bool KTAudioDevice::isChannelLimitationEnabed() { return gChannelLimitation; }
// Has no effect on a device already set up until applyStoredSettings or writeDefaults runs again.
void KTAudioDevice::setChannelLimitationEnabed(bool flag) { gChannelLimitation = flag; }
bool KTAudioDevice::isHighEndHardwareSupportEnabled() { return gHighEndHardwareSupport; }
void KTAudioDevice::setHighEndHardwareSupportEnabled(bool flag) { gHighEndHardwareSupport = flag; }
bool KTAudioDevice::isReWireSlaveSupportEnabled() { return gReWireSlaveSupport; }
// Matters only until a default device has been chosen, since getDefaultDevice returns an existing
// one without looking at the switches.
void KTAudioDevice::setReWireSlaveSupportEnabled(bool flag) { gReWireSlaveSupport = flag; }
bool KTAudioDevice::isVstPipeSlaveSupportEnabled() { return gVstPipeSlaveSupport; }
void KTAudioDevice::setVstPipeSlaveSupportEnabled(bool flag) { gVstPipeSlaveSupport = flag; }
bool KTAudioDevice::isIOMasterSupportEnabled() { return gIOMasterSupport; }
void KTAudioDevice::setIOMasterSupportEnabled(bool flag) { gIOMasterSupport = flag; }

//==============================================================================
// Change kinds

KTModelObjectChangeKind* KTAudioDevice::sampleRateChangeKind()
{
    // Created at the first call and kept, so that each caller gets the same object. The other
    // change kinds work likewise.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("sampleRateChangeKind"));
    return kind;
}

KTModelObjectChangeKind* KTAudioDevice::inputChannelCountChangeKind()
{
    static KTModelObjectChangeKind* const kind =
        KTModelObjectChangeKind::createStaticWithName(KTSTR("inputChannelCountChangeKind"));
    return kind;
}

KTModelObjectChangeKind* KTAudioDevice::outputChannelCountChangeKind()
{
    static KTModelObjectChangeKind* const kind =
        KTModelObjectChangeKind::createStaticWithName(KTSTR("outputChannelCountChangeKind"));
    return kind;
}

KTModelObjectChangeKind* KTAudioDevice::bufferSizeChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("bufferSizeChangeKind"));
    return kind;
}

//==============================================================================
// Debug log

void KTAudioDevice::enableLogging()
{
    // Enabling twice keeps the text collected so far.
    if (gLog)
        return;
    gLog = static_cast<char*>(KTMalloc(kLogSize));
    gLog[0] = 0;
    gLogPosition = 0;
    KTString* ending = KTString::getDefaultLineEnding();
    // The ending is copied here, so that appending does not have to ask for it each time.
    std::snprintf(gLineEnding, sizeof(gLineEnding), "%s", ending ? ending->getCString() : "");
}

void KTAudioDevice::disableLogging()
{
    if (gLog)
        KTFree(gLog);
    // The text is lost. The null pointer is also what marks logging as off.
    gLog = nullptr;
    gLogPosition = 0;
}

bool KTAudioDevice::isLoggingEnabled()
{
    return gLog != nullptr;
}

void KTAudioDevice::appendCStringToLog(const char* text)
{
    if (!gLog || !text || !*text)
        return;
    // A full log keeps what it has: it is a debugging aid.
    const int length = int(std::strlen(text)) + int(std::strlen(gLineEnding));
    // Keeps one byte for the terminator. At position 524280 a line of 7 bytes still fits and one
    // of 8 is dropped; a shorter line may be accepted later.
    if (gLogPosition + length >= kLogSize)
        return;
    std::snprintf(gLog + gLogPosition, size_t(kLogSize - gLogPosition), "%s%s", text, gLineEnding);
    // Advances up to the terminator but not past it, so that the next line overwrites it and the
    // log stays one string.
    gLogPosition += length;
}

void KTAudioDevice::appendFormatToLog(const char* format, ...)
{
    char scratch[1024];
    va_list arguments;
    va_start(arguments, format);
    // Cuts the text to 1023 characters. The formatting is done even while logging is off;
    // appendCStringToLog then discards the result.
    std::vsnprintf(scratch, sizeof(scratch), format, arguments);
    va_end(arguments);
    appendCStringToLog(scratch);
}

void KTAudioDevice::clearLog()
{
    // Empties the text but keeps the memory, so logging stays enabled.
    gLogPosition = 0;
    if (gLog)
        gLog[0] = 0;
}

KTString* KTAudioDevice::getLog()
{
    // This text means that logging is off; an enabled log without entries gives an empty string.
    if (!gLog)
        return KTAudioLocalizedString("No log.");
    return KTString::createWithCString(gLog);
}
