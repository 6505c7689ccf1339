/*
 * Drives a DirectIO audio device through a table of driver functions loaded at run time from a
 * wrapper library. The search picks and registers one device; loading then settles buffer size,
 * stream format, channels and rate, running enables the streams and primes and starts the driver,
 * and stopping undoes this in reverse. While it runs, the driver calls back on its own thread,
 * where each block is converted between stream formats and the float device buffers before the
 * shared processing cycle runs. Control and driver threads communicate through atomics: a state
 * number for priming and depriming, and problem marks that are printed later outside the callback.
 */
#include "KTAudio/Devices/KTAudioDirectIODevice.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include <unistd.h>

KT_IMPLEMENT_CLASS(KTAudioDirectIODevice, KTAudioDevice)

namespace {

// Held while the path is changed and during a load attempt, so two callers cannot fill the
// function table at the same time.
std::mutex gWrapperMutex;
std::string gWrapperPath;
// Remembers that an attempt was made, whatever its outcome, so a failed load is not repeated on
// each call. Setting a path clears it.
bool gWrapperTried = false;
bool gWrapperLoaded = false;
Platform::DirectIOFunctions gFunctions = {};

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {{-6001, "Unsupported"}, {-6002, "NoDigiInit"}, {-6003, "Link"},
    {-6004, "DSP Error"}, {-6005, "No IODriver"}, {-6006, "Bad Device"}, {-6007, "Bad Stream"},
    {-6008, "Not Enough Memory"}, {-6009, "Device Not Acquired"}, {-6010, "Device Already Acquired"},
    {-6011, "Device Not Available"}, {-6012, "Bad Record"}, {-6013, "Client Too Slow"},
    {-6014, "Callback Not Defined"}, {-6015, "Device Already Primed"}, {-6016, "Device Already Started"},
    {-6017, "Device Not Started"}, {-6018, "Device Not Primed"}, {-6019, "Bad Sample Size"},
    {-6020, "Resource Error"}, {-6021, "DCM Send Message Error"}, {-6022, "DCM Get Message Error"},
    {-6023, "Bad TOD Chans"}, {-6024, "Bad TDM Flags Chan"}, {-6025, "Bad TDM Velocity Chan"},
    {-6026, "Bad Velocity"}, {-6027, "Too Many VTrack Switches"}, {-6028, "DSP Cant Flush Events"},
    {-6029, "No Sample Clock"}, {-6030, "Unsupported Format"}, {-6031, "Too Many Interrupts"},
    {-6032, "Invalid Stream Output"}, {-6033, "Invalid Stream Input"}, {-6034, "Failed Reading Overviews"},
    {-6035, "Failed Send Track Events"}, {-6036, "DSP Stop Error"}, {-6037, "Input Meters Error"},
    {-6038, "Free Stream Buf Error"}, {-6039, "DePrime Error"}, {-6040, "Enable IO Error"},
    {-6041, "Disable IO Error"}, {-6042, "DSP Audio Underrun"}, {-6043, "DSP Fatal Error"},
    {-6044, "DSP Spurious Interrupt"}, {-6045, "DSP Sample Int Reentered"}, {-6046, "DSP IO Transfer Too Long"},
    {-6047, "Physical Mem Error"}, {-6048, "DCM Acknowledge Error"}, {-6049, "Too Many TDM Outputs"},
    {-6050, "Too Few TDM Outputs"}, {-7000, "No Hardware found."}};

// Answers null for a number outside 0 to 4. The caller passes the result straight to a %s, which
// holds because loadDriver tries only formats 0 to 2.
const char* formatName(int32_t format)
{
    switch (format) {
    case 0: return "Device Format: 16 Bit packed";
    case 1: return "Device Format: 24 Bit packed";
    case 2: return "Device Format: 32 Bit packed";
    case 3: return "Device Format: 32 Bit float";
    case 4: return "Device Format: 64 Bit float";
    default: return nullptr;
    }
}

// Zero means that the conversions below cannot handle the format, which _renderAudio uses as its
// test. Format 4, 64 bit float, has a name above but falls in this group.
int bytesPerSample(int32_t format)
{
    return format == 0 ? 2 : format == 1 ? 3 : (format == 2 || format == 3) ? 4 : 0;
}

// Truncation towards zero, held to the integer's range; NaN gives 0.
int64_t scaled(float x, double scale, int64_t low, int64_t high)
{
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined in C++. With scale 32768, 0.5 gives 16384, while 1.0 gives 32768 and is
    // held to 32767; -1.0 gives exactly -32768.
    const double value = double(x) * scale;
    // Only NaN differs from itself.
    if (!(value == value))
        return 0;
    if (value >= double(high))
        return high;
    if (value <= double(low))
        return low;
    return int64_t(value);
}

// The driver's threads give no hook at their end: the pool made for one is
// released when the thread's own storage goes.
struct DriverThread {
    bool isReady = false;
    // Set only when the thread had no pool of its own, so the destructor never releases a pool
    // that somebody else made.
    KTAutoreleasePool* pool = nullptr;
    ~DriverThread()
    {
        if (pool)
            pool->release();
    }
};
thread_local DriverThread tDriverThread;

KTPreferences* preferences()
{
    return KTPreferences::getDefaultPreferences();
}

} // namespace

//==============================================================================
// The wrapper

void KTDirectIOSetWrapperPath(const char* path)
{
    std::lock_guard<std::mutex> guard(gWrapperMutex);
    gWrapperPath = path ? path : "";
    gWrapperTried = false;
}

// Makes at most one attempt per path and answers its remembered result afterwards. The device
// methods that need the driver call this first and give up quietly on false.
bool KTDirectIOLoadFunctions()
{
    std::lock_guard<std::mutex> guard(gWrapperMutex);
    if (gWrapperTried)
        return gWrapperLoaded;
    gWrapperTried = true;
    // A new attempt answers for itself: a wrapper loaded from an earlier
    // path does not make a failed one succeed.
    gWrapperLoaded = false;
    std::string path = gWrapperPath;
    if (path.empty()) {
        // With an error code the link is read without throwing. If that fails the parent path is
        // empty, and the bare file name is what gets loaded.
        std::error_code ignored;
        path = (std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path() / "DirectIOWrapper.so").string();
    }
    std::string missing;
    switch (Platform::loadDirectIOWrapper(path, &gFunctions, &missing)) {
    case Platform::DirectIOLoaded:
        gWrapperLoaded = true;
        break;
    case Platform::DirectIONotInstalled:
        break;
    case Platform::DirectIOCannotLoad:
        std::printf("KTDirectIO: Cannot load DirectIOWrapper bundle executable.\n");
        break;
    case Platform::DirectIOEntryPointMissing:
        // Tried, not loaded: later calls answer false without raising again.
        _KTRaiseAssertion(__LINE__, __FILE__, missing.c_str());
    }
    return gWrapperLoaded;
}

const Platform::DirectIOFunctions* KTDirectIOGetFunctions()
{
    return gWrapperLoaded ? &gFunctions : nullptr;
}

// Zero is not in the table and would give the fallback text too, so callers ask only after finding
// a nonzero result.
const char* KTDirectIOErrorStrings(int code)
{
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "Undefined DirectIO Error";
}

// Finishes a line whose beginning the caller has already printed. A result of 0 ends it with OK,
// -6005 with "No IODriver (-6005)", and an unlisted code with the number alone.
void KTDirectIOPrintError(int code)
{
    if (code == 0) {
        std::printf("OK\n");
        return;
    }
    bool known = false;
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code && code != -7000) {
            std::printf("%s", entry.text);
            known = true;
        }
    (void)known;
    std::printf(" (%ld)\n", long(code));
}

// The driver knows only a plain function, so run passes the device as refCon and this turns it
// back into a method call. A block without one is answered with 0, the same as a good cycle.
int16_t KTDirectIORenderCallback(Platform::DirectIOAudioParameterBlock* block)
{
    if (!block || !block->refCon)
        return 0;
    return static_cast<KTAudioDirectIODevice*>(block->refCon)->_renderAudio(block);
}

//==============================================================================
// Conversions

bool KTDirectIOConvertToStream(const float* source, void* destination, int32_t format, int32_t frames) noexcept
{
    auto* bytes = static_cast<unsigned char*>(destination);
    switch (format) {
    case 0:
        for (int32_t k = 0; k < frames; ++k) {
            const int16_t value = int16_t(scaled(source[k], 32768.0, INT16_MIN, INT16_MAX));
            // Copied bytewise because the stream is only a byte pointer here: memcpy needs no
            // alignment and breaks no aliasing rule.
            std::memcpy(bytes + 2 * size_t(k), &value, 2);
        }
        return true;
    case 1:
        for (int32_t k = 0; k < frames; ++k) {
            // The sample is scaled to the full 32 bits and the lowest byte is dropped, which
            // leaves the top 24. The bytes are stored highest first whatever the machine's order:
            // 0.5 becomes 0x40000000 and is written as 40 00 00.
            const int32_t value = int32_t(scaled(source[k], 2147483648.0, INT32_MIN, INT32_MAX));
            unsigned char* at = bytes + 3 * size_t(k);
            at[0] = uint8_t(uint32_t(value) >> 24);
            at[1] = uint8_t(uint32_t(value) >> 16);
            at[2] = uint8_t(uint32_t(value) >> 8);
        }
        return true;
    case 2:
        for (int32_t k = 0; k < frames; ++k) {
            const int32_t value = int32_t(scaled(source[k], 2147483648.0, INT32_MIN, INT32_MAX));
            std::memcpy(bytes + 4 * size_t(k), &value, 4);
        }
        return true;
    case 3:
        std::memcpy(destination, source, 4 * size_t(frames));
        return true;
    default:
        return false;
    }
}

bool KTDirectIOConvertFromStream(const void* source, float* destination, int32_t format, int32_t frames) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(source);
    switch (format) {
    case 0:
        for (int32_t k = 0; k < frames; ++k) {
            int16_t value;
            std::memcpy(&value, bytes + 2 * size_t(k), 2);
            destination[k] = float(value) * (1.0f / 32768.0f);
        }
        return true;
    case 1:
        for (int32_t k = 0; k < frames; ++k) {
            const unsigned char* at = bytes + 3 * size_t(k);
            // The three bytes go into the top of the word so that the sample's sign bit lands on
            // the integer's sign bit. The bytes 80 00 00 become -2147483648 and hence -1.0; placed
            // lower, negative samples would read as large positive ones.
            const int32_t value = int32_t((uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8));
            destination[k] = float(double(value) / 2147483648.0);
        }
        return true;
    case 2:
        for (int32_t k = 0; k < frames; ++k) {
            int32_t value;
            std::memcpy(&value, bytes + 4 * size_t(k), 4);
            // Dividing as a double keeps all 32 bits exact until the single rounding to float.
            destination[k] = float(double(value) / 2147483648.0);
        }
        return true;
    case 3:
        std::memcpy(destination, source, 4 * size_t(frames));
        return true;
    default:
        return false;
    }
}

//==============================================================================
// The device

KTAudioDirectIODevice::KTAudioDirectIODevice()
{
    // Starting values only: loadDriver raises the cycle to the driver's minimum, then takes the
    // granted size, and replaces both channel counts and the rate with what the device reports.
    _sampleFramesPerCycle = 256;
    _inputChannelCount = 2;
    _outputChannelCount = 2;
    _sampleRate = 44100.0;
}

void KTAudioDirectIODevice::releaseObjects()
{
    // Stopping comes first because the driver holds a pointer to this object for its callback, and
    // because stop still needs the device number, which unloadDriver resets.
    if (_isDirectIORunning.load())
        stop();
    if (_isLoaded)
        unloadDriver();
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager) {
        // The render callback hands these stamps to the manager as the current ones, so they are
        // withdrawn before their references are given up.
        manager->clearCurrentTimeStamp(_outputTimeStamp);
        manager->clearCurrentRecordingTimeStamp(_recordingTimeStamp);
    }
    KTReleaseAndClear(_outputTimeStamp);
    KTReleaseAndClear(_recordingTimeStamp);
    KTReleaseAndClear(_supportedSampleRates);
    KTReleaseAndClear(_supportedBufferSizes);
    KTAudioDevice::releaseObjects();
}

void KTAudioDirectIODevice::initWithDirectIODevice(int32_t device)
{
    _deviceNumber = device;
}

void KTAudioDirectIODevice::logResult(const char* step, int16_t result)
{
    std::printf("%s", step);
    KTDirectIOPrintError(result);
}

KTString* KTAudioDirectIODevice::getName()
{
    return KTSTR("DirectIO");
}

KTList* KTAudioDirectIODevice::getSupportedSampleRates()
{
    return _supportedSampleRates;
}

KTList* KTAudioDirectIODevice::getSupportedBufferSizes()
{
    return _supportedBufferSizes;
}

int32_t KTAudioDirectIODevice::getMaximumInputChannelCount()
{
    return _maximumInputChannels;
}

int32_t KTAudioDirectIODevice::getMaximumOutputChannelCount()
{
    return _maximumOutputChannels;
}

bool KTAudioDirectIODevice::isDriverLoaded()
{
    return _isLoaded;
}

bool KTAudioDirectIODevice::isRunning()
{
    return _isDirectIORunning.load();
}

// Initialises the driver, asks for a bit mask of the devices present, and registers one device for
// the chosen number. Answers null when the wrapper, the driver or the hardware is absent. The
// device is not acquired here; that is left to loadDriver.
KTAudioDirectIODevice* KTAudioDirectIODevice::searchAndRegisterDevice()
{
    if (!KTDirectIOLoadFunctions())
        return nullptr;
    // The start-up window shows the search while the driver looks for its
    // hardware. The audio layer cannot name the application, which lies above
    // it: the application's host delegate posts it, from the application.
    KTAudioPlugInHostDelegate::getDelegate()->postLaunchingMessage(KTSTR("Searching for DirectIO Hardware"));
    const Platform::DirectIOFunctions& io = gFunctions;
    int16_t result = io.init();
    std::printf("IODriverInit: ");
    KTDirectIOPrintError(result);
    if (result != 0) {
        std::printf("KTAudioDirectIODevice: Cannot initialize driver: %s\n", KTDirectIOErrorStrings(result));
        return nullptr;
    }
    uint32_t mask = 0;
    result = io.findDevices(&mask);
    std::printf("IODriverFindDevices: ");
    KTDirectIOPrintError(result);
    if (result != 0) {
        std::printf("KTAudioDirectIODevice: No devices found: %s\n", KTDirectIOErrorStrings(result));
        return nullptr;
    }
    if (mask == 0)
        return nullptr;
    // The stored number when that device is there, else the lowest device found.
    int32_t lowest = 0;
    while (lowest < 32 && !(mask & (1u << lowest)))
        ++lowest;
    KTString* key = KTSTR("KTAudioDirectIODeviceNum");
    int32_t number = 0;
    if (preferences() && preferences()->getObjectForKey(key)) {
        // The range is checked before the shift, since shifting by a negative count or by 32 or
        // more is undefined. With mask 6, devices 1 and 2 are present: a stored 2 is kept, while a
        // stored 3 finds its bit clear and gives way to 1.
        const int32_t stored = preferences()->getIntValueForKey(key);
        number = (stored >= 0 && stored < 32 && (mask & (1u << stored))) ? stored : lowest;
    }
    std::printf("directIODevice = %ld\n", long(number));
    if (preferences())
        preferences()->setObjectForKeyIfNeeded(KTNumber::createWithIntValue(number), key);
    KTAudioDirectIODevice* device = KTNewObject<KTAudioDirectIODevice>();
    device->initWithDirectIODevice(number);
    registerDevice(device);
    // Gives up the reference from creation, so the caller receives a pointer it does not own.
    device->release();
    return device;
}

// Negotiates with the driver step by step and adopts what it grants. Every early return leaves
// _isLoaded false, so a caller learns of failure through isDriverLoaded; a failed query or
// acquisition is also added to the error description, later failures are only printed.
void KTAudioDirectIODevice::loadDriver()
{
    if (_isLoaded || !KTDirectIOLoadFunctions())
        return;
    const Platform::DirectIOFunctions& io = gFunctions;
    int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    int16_t result = io.getBufferOptions(_deviceNumber, &minimum, &maximum, &preferred, &granularity);
    if (result != 0) {
        appendErrorDescription(KTString::createWithFormatString(KTAudioLocalizedString("Cannot query device: %s"),
            KTDirectIOErrorStrings(result)));
        return;
    }
    std::printf("BufferOptions = min: %ld   max: %ld   pref: %ld   gran: %ld\n", long(minimum), long(maximum),
        long(preferred), long(granularity));
    if (_sampleFramesPerCycle < minimum)
        _sampleFramesPerCycle = minimum;
    KTReleaseAndClear(_supportedBufferSizes);
    _supportedBufferSizes = KTNewObject<KTList>();
    // A driver that reports no granularity is stepped by its minimum. From 64 to 1024 in steps of
    // 64, the sizes 64, 128, 256, 512 and 1024 are listed; from 96 in steps of 64 no listed size
    // is ever hit and the list stays empty.
    const int32_t step = granularity > 0 ? granularity : minimum;
    if (step > 0 && minimum > 0)
        for (int64_t size = minimum; size <= maximum; size += step)
            if (size == 64 || size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048 || size == 4096)
                _supportedBufferSizes->addObject(KTNumber::createWithIntValue(int32_t(size)));

    int32_t granted = 0;
    result = io.acquireDevice(_deviceNumber, _sampleFramesPerCycle, &granted);
    std::printf("IODriverAcquireDevice(%d): ", int(_deviceNumber));
    KTDirectIOPrintError(result);
    if (result != 0) {
        appendErrorDescription(KTString::createWithFormatString(KTAudioLocalizedString("Cannot acquire device: %s"),
            KTDirectIOErrorStrings(result)));
        return;
    }
    std::printf("Requested Buffer Size = %ld\n", long(_sampleFramesPerCycle));
    std::printf("Granted Buffer Size = %ld\n", long(granted));
    // The driver has the last word on the cycle length: the buffers, the latency and the time
    // stamps are all computed from this value.
    if (granted > 0)
        _sampleFramesPerCycle = granted;

    result = -6030;
    // Tries 32 bit first, then 24, then 16, and keeps the first format the driver accepts. run
    // later sets the same format on each stream it enables.
    for (int32_t format : {2, 1, 0}) {
        result = io.setDefaultStreamFormat(_deviceNumber, format);
        if (result == 0) {
            _streamFormat = format;
            std::printf("%s\n", formatName(format));
            break;
        }
    }
    if (result != 0) {
        logResult("FindAndSetStreamFormat: ", result);
        return;
    }

    int32_t channels = 0, streams = 0;
    if ((result = io.getNumOutputChannels(_deviceNumber, &channels)) != 0)
        return logResult("IODriverGetNumOutputChannels: ", result);
    std::printf("Number Of Output Channels: %ld\n", long(channels));
    if ((result = io.getNumOutputStreams(_deviceNumber, &streams)) != 0)
        return logResult("IODriverGetNumOutputStreams: ", result);
    std::printf("Number Of Output Streams: %ld\n", long(streams));
    // Each channel is carried by a stream of its own, so the smaller number counts: 8 channels
    // over 2 streams give 2. A negative answer is held to 0.
    _maximumOutputChannels = std::max(std::min(channels, streams), 0);
    _outputChannelCount = _maximumOutputChannels;
    if ((result = io.getNumInputChannels(_deviceNumber, &channels)) != 0)
        return logResult("IODriverGetNumInputChannels: ", result);
    std::printf("Number Of Input Channels: %ld\n", long(channels));
    if ((result = io.getNumInputStreams(_deviceNumber, &streams)) != 0)
        return logResult("IODriverGetNumInputStreams: ", result);
    std::printf("Number Of Input Streams: %ld\n", long(streams));
    _maximumInputChannels = std::max(std::min(channels, streams), 0);
    _inputChannelCount = _maximumInputChannels;

    std::printf("Will set sample rate %lf kHz\n", _sampleRate);
    logResult("IODriverSetSampleRate: ", io.setSampleRate(_deviceNumber, _sampleRate));
    // The rate is read back after setting it, because the device's own answer is what the time
    // stamps must be computed with.
    double rate = _sampleRate;
    io.getSampleRate(_deviceNumber, &rate);
    std::printf("GetSampleRate: %lf\n", rate);
    KTReleaseAndClear(_supportedSampleRates);
    _supportedSampleRates = KTNewObject<KTList>();
    bool listed = false;
    for (double supported : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        _supportedSampleRates->addObject(KTNumber::createWithDoubleValue(supported));
        listed = listed || supported == rate;
    }
    // A rate outside the six standard ones, such as 32000, is added so that the current rate
    // always appears in the list.
    if (!listed && rate > 0.0)
        _supportedSampleRates->addObject(KTNumber::createWithDoubleValue(rate));
    if (rate > 0.0)
        _sampleRate = rate;
    // The buffers are rebuilt only now, when the cycle length and both channel counts are final.
    _disposeDeviceBuffers();
    _createDeviceBuffers();
    _isLoaded = true;
}

void KTAudioDirectIODevice::unloadDriver()
{
    if (!_isLoaded)
        return;
    logResult("IODriverReleaseDevice: ", gFunctions.releaseDevice(_deviceNumber));
    logRenderProblems();
    // The number is forgotten with the driver. Code that means to load the same device again must
    // keep it beforehand, as runConfigPanel does.
    _deviceNumber = 0;
    _isLoaded = false;
    _disposeDeviceBuffers();
}

// Requires a loaded driver and does nothing when already running. The order matters: streams, time
// stamps and the announcement to the chain must be ready before the callback is installed, because
// priming may already call it.
void KTAudioDirectIODevice::run()
{
    KTAssert(_isLoaded);
    if (_isDirectIORunning.load())
        return;
    const Platform::DirectIOFunctions& io = gFunctions;
    std::printf("Going to run device.\n");
    std::printf("Output Streams To Use: %ld - %ld\n", 1L, long(_outputChannelCount + 1));
    // The driver counts streams from 1, while the device buffers count from 0: stream 1 carries
    // channel 0.
    for (int32_t stream = 1; stream <= _outputChannelCount; ++stream) {
        int16_t result = io.enableOutputStream(_deviceNumber, stream);
        if (result != 0) {
            std::printf("IODriverEnableOutputStream(%ld): ", long(stream));
            return KTDirectIOPrintError(result);
        }
        if ((result = io.setOutputStreamDataFormat(_deviceNumber, stream, _streamFormat)) != 0) {
            std::printf("IODriverSetOutputStreamDataFormat(%ld): ", long(stream));
            return KTDirectIOPrintError(result);
        }
    }
    std::printf("Input Streams To Use: %ld - %ld\n", 1L, long(_inputChannelCount + 1));
    for (int32_t stream = 1; stream <= _inputChannelCount; ++stream) {
        int16_t result = io.enableInputStream(_deviceNumber, stream);
        if (result != 0) {
            std::printf("IODriverEnableInputStream(%ld): ", long(stream));
            return KTDirectIOPrintError(result);
        }
        if ((result = io.setInputStreamDataFormat(_deviceNumber, stream, _streamFormat)) != 0) {
            std::printf("IODriverSetInputStreamDataFormat(%ld): ", long(stream));
            return KTDirectIOPrintError(result);
        }
    }
    KTReleaseAndClear(_recordingTimeStamp);
    _recordingTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _recordingTimeStamp->setSampleIndex(0);
    // Output is stamped three cycles ahead of recording. With 256 frames at 44100 Hz that is 768
    // samples, about 17.4 ms.
    _latency = 3 * _sampleFramesPerCycle;
    _latencySeconds = _sampleRate > 0.0 ? _latency / _sampleRate : 0.0;
    KTReleaseAndClear(_outputTimeStamp);
    _outputTimeStamp = KTNewObject<KTAudioTimeStamp>();
    _outputTimeStamp->setSampleIndex(uint64_t(_latency));
    // -1.0 marks that no reference time exists yet; the first ordinary callback after priming sets
    // it.
    _referenceTime = -1.0;
    _deviceWillRun(this, this);
    int16_t result = io.setAudioCallbackProc(_deviceNumber, &KTDirectIORenderCallback, this);
    if (result != 0)
        return logResult("IODriverSetAudioCallbackProc: ", result);
    // The state tells the callback which phase it is in: 1 while priming, 2 while depriming, 0
    // otherwise. It returns to 0 before start, so that the blocks after it carry sound.
    _driverState.store(1);
    result = io.prime();
    _driverState.store(0);
    if (result != 0)
        return logResult("IODriverPrime: ", result);
    result = io.start();
    if (result != 0)
        return logResult("IODriverStart: ", result);
    _isDirectIORunning.store(true);
    std::printf("Device is running.\n");
}

void KTAudioDirectIODevice::stop()
{
    if (!_isDirectIORunning.load())
        return;
    const Platform::DirectIOFunctions& io = gFunctions;
    std::printf("Going to stop device.\n");
    logResult("IODriverStop: ", io.stop());
    // From here until depriming ends, callbacks neither fill the output streams nor read the
    // input.
    _driverState.store(2);
    logResult("IODriverDePrime: ", io.dePrime());
    _driverState.store(0);
    for (int32_t stream = 1; stream <= _outputChannelCount; ++stream)
        if (int16_t result = io.disableOutputStream(_deviceNumber, stream)) {
            std::printf("IODriverDisableOutputStream(%ld): ", long(stream));
            KTDirectIOPrintError(result);
        }
    for (int32_t stream = 1; stream <= _inputChannelCount; ++stream)
        if (int16_t result = io.disableInputStream(_deviceNumber, stream)) {
            std::printf("IODriverDisableInputStream(%ld): ", long(stream));
            KTDirectIOPrintError(result);
        }
    _deviceDidStop(this, this);
    _isDirectIORunning.store(false);
    logRenderProblems();
    std::printf("Device stopped.\n");
}

// Prints what the callback could only note down, since it must not log. Each exchange takes a note
// and clears it in one step, so a problem is printed once, and repeats between two calls merge
// into one line.
void KTAudioDirectIODevice::logRenderProblems()
{
    if (_hasUnloggedReentry.exchange(false))
        std::printf("KTAudioDirectIODevice already rendering.\n");
    // No format is marked by -1 because 0 is a real format, 16 bit packed.
    const int32_t format = _unloggedUnsupportedFormat.exchange(-1);
    if (format != -1)
        std::printf("DirectIO: Format %i not supported\n", int(format));
    if (const int16_t error = _unloggedRenderError.exchange(0))
        std::printf("DirectIO: Render error: %i\n", int(error));
}

// The device is stopped and released while the driver's panel is open, then brought back to the
// state it was in. If the panel changes device 1 to 2, then 2 is stored under the key that the
// search reads, and loadDriver acquires device 2.
void KTAudioDirectIODevice::runConfigPanel()
{
    if (!KTDirectIOLoadFunctions())
        return;
    const bool wasRunning = isRunning();
    const bool wasLoaded = isDriverLoaded();
    if (wasRunning)
        stop();
    const int32_t before = _deviceNumber;
    if (wasLoaded)
        unloadDriver();
    int32_t number = before;
    gFunctions.hardwareSetup(&number);
    // Needed even when the choice did not change, because unloadDriver has set the number to 0.
    _deviceNumber = number;
    if (number != before && preferences())
        preferences()->setObjectForKey(KTNumber::createWithIntValue(number), KTSTR("KTAudioDirectIODeviceNum"));
    if (wasLoaded)
        loadDriver();
    // Loading may have failed for the newly chosen device, and run asserts that a driver is
    // loaded.
    if (wasRunning && isDriverLoaded())
        run();
}

// One driver callback: it advances the time stamps, sends out the device output buffers, takes in
// the input, then runs the processing cycle. The output sent is what an earlier cycle left behind,
// so the sound computed here leaves with the next block.
int16_t KTAudioDirectIODevice::_renderAudio(Platform::DirectIOAudioParameterBlock* block) noexcept
{
    // The exchange both tests and claims the flag, so a second callback arriving during the first
    // returns at once instead of touching the same buffers and stamps. Every later exit must clear
    // the flag, or all following callbacks would be turned away.
    if (_isRendering.exchange(true)) {
        _reenteredRenders.fetch_add(1);
        _hasUnloggedReentry.store(true);
        return 0;
    }
    // A driver thread met for the first time is adopted, and given the pool the
    // cycle uses, before real-time work begins; the pool goes with the thread.
    if (!tDriverThread.isReady) {
        KTThread::prepareCurrentThread();
        if (!KTAutoreleasePool::autoreleasePool()) {
            tDriverThread.pool = KTNewObject<KTAutoreleasePool>();
            tDriverThread.pool->setCapacity(8192);
        }
        tDriverThread.isReady = true;
    }
    int16_t failure = 0;
    {
    KTRealTimeScope realTime;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    // Read once, so the whole callback acts on a single phase even if the controlling thread moves
    // on meanwhile.
    const uint16_t state = _driverState.load();
    const double rate = _sampleRate > 0.0 ? _sampleRate : 44100.0;
    const int32_t frames = _sampleFramesPerCycle;
    if (state == 1) {
        _referenceTime = KTAudioTimeManager::getSystemTime();
        _outputTimeStamp->reset();
        _outputTimeStamp->setSampleIndex(uint64_t(_latency));
        _outputTimeStamp->setSystemTime(_latency / rate + _referenceTime);
        _recordingTimeStamp->reset();
        _recordingTimeStamp->setSampleIndex(0);
        _recordingTimeStamp->setSystemTime(_referenceTime);
        // The reference served only for the two stamps above; clearing it makes the first callback
        // after priming measure the clock afresh.
        _referenceTime = -1.0;
    } else {
        // The reference lies one cycle after the clock reading. At 256 frames and 44100 Hz, the
        // first output stamp has index 1024 and a time 11.6 ms after that reading, the recording
        // stamp index 256 and a time 5.8 ms before it: 768 samples apart, as set in run.
        if (_referenceTime == -1.0)
            _referenceTime = frames / rate + KTAudioTimeManager::getSystemTime();
        for (KTAudioTimeStamp* stamp : {_outputTimeStamp, _recordingTimeStamp}) {
            const uint64_t index = (stamp->isSampleIndexValid() ? stamp->getSampleIndex() : 0) + uint64_t(frames);
            stamp->setSampleIndex(index);
            stamp->setSystemTime((double(index) - _latency) / rate + _referenceTime);
        }
    }
    if (manager) {
        manager->setCurrentTimeStamp(_outputTimeStamp);
        manager->setCurrentRecordingTimeStamp(_recordingTimeStamp);
    }
    if (state != 2 && block->outputStreams) {
        for (int32_t i = 0; i < block->outputStreamCount && !failure; ++i) {
            Platform::DirectIOStream& stream = block->outputStreams[i];
            // The stream's length is held to one cycle, as that is all the device buffers are
            // filled with; a negative length counts as 0.
            const int32_t count = std::clamp(stream.frameCount, 0, frames);
            if (!stream.buffer)
                continue;
            if (bytesPerSample(stream.format) == 0) {
                _unloggedUnsupportedFormat.store(stream.format);
                // Ends the loop and also skips the input and the processing cycle; the code goes
                // back to the driver as the callback's result.
                failure = -6030;
            } else if (state == 1) {
                // Priming sends silence, because no sound has been prepared for these first
                // blocks. Zero bytes mean silence in each of the supported formats, float
                // included.
                std::memset(stream.buffer, 0, size_t(bytesPerSample(stream.format)) * size_t(count));
            } else if (i < _outputChannelCount && _deviceOutputBuffers) {
                KTDirectIOConvertToStream(_deviceOutputBuffers[i], stream.buffer, stream.format, count);
            }
        }
    }
    // Input is read only in the ordinary phase, and before the processing cycle, so that the chain
    // works on the samples of this very block.
    if (!failure && state == 0 && block->inputStreams && _deviceInputBuffers) {
        for (int32_t i = 0; i < std::min(block->inputStreamCount, _inputChannelCount) && !failure; ++i) {
            Platform::DirectIOStream& stream = block->inputStreams[i];
            const int32_t count = std::clamp(stream.frameCount, 0, frames);
            if (stream.buffer && !KTDirectIOConvertFromStream(stream.buffer, _deviceInputBuffers[i], stream.format, count)) {
                _unloggedUnsupportedFormat.store(stream.format);
                failure = -6030;
            }
        }
    }
    }
    if (failure) {
        // Kept after logging, whereas the second copy is cleared once logRenderProblems has
        // printed it.
        _lastRenderError.store(failure);
        _unloggedRenderError.store(failure);
        _isRendering.store(false);
        return failure;
    }
    _processBuffers();
    _isRendering.store(false);
    return 0;
}
