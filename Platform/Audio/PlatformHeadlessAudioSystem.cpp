/*
 * Simulates audio devices in memory and calls their I/O functions from one thread of its own, in
 * cycles the caller asks for. Devices live in a map whose values the main thread changes directly,
 * while the mutex and condition guard just the I/O thread's orders: the device, the cycle count
 * and the quit flag. A device needs an I/O function before it can start; starting builds its
 * buffers, and cycles then fill the inputs and hand both directions to that function. Requests for
 * a rate or buffer size are parked in the device until they are delivered, when the listeners hear
 * of them. Scripted failures are looked up by operation name at the head of the calls that support
 * them.
 */
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"

#include "Platform/System/PlatformClock.h"

#include <algorithm>

PlatformHeadlessAudioSystem::PlatformHeadlessAudioSystem() = default;

PlatformHeadlessAudioSystem::~PlatformHeadlessAudioSystem()
{
    {
        // The flag is set under the mutex so that the I/O thread cannot test it, miss the change
        // and then sleep through the notification. Cycles still pending are dropped, since the
        // thread looks at the flag before it takes another one.
        std::lock_guard<std::mutex> guard(_mutex);
        _quit = true;
    }
    _condition.notify_all();
    if (_thread.joinable())
        _thread.join();
}

//==============================================================================
// Scripting

PlatformAudioDeviceID PlatformHeadlessAudioSystem::addDevice(const PlatformHeadlessAudioDeviceSettings& settings)
{
    // Identifiers count up from 1 and are not reused, so 0 does not name a device.
    PlatformAudioDeviceID id = _nextID++;
    Device& device = _devices[id];
    device.settings = settings;
    return id;
}

// The name is not checked: one that no method looks up is stored without effect.
void PlatformHeadlessAudioSystem::setFailure(const std::string& operation, int32_t status)
{
    if (status == 0)
        _failures.erase(operation);
    else
        _failures[operation] = status;
}

int32_t PlatformHeadlessAudioSystem::failure(const std::string& operation)
{
    auto found = _failures.find(operation);
    return found == _failures.end() ? kPlatformAudioNoError : found->second;
}

// The layout is read when the device starts, so a running device keeps its buffers until it is
// started again. An empty list brings back the single interleaved buffer.
void PlatformHeadlessAudioSystem::setBufferLayout(PlatformAudioDeviceID id, bool isInput, std::vector<int> channelsPerBuffer,
    int framesPerBuffer)
{
    if (Device* device = find(id)) {
        Direction& direction = isInput ? device->input : device->output;
        direction.channelsPerBuffer = std::move(channelsPerBuffer);
        direction.framesPerBuffer = framesPerBuffer;
    }
}

void PlatformHeadlessAudioSystem::setInputBase(PlatformAudioDeviceID id, float base)
{
    if (Device* device = find(id))
        device->inputBase = base;
}

// Zero in a pending field means nothing was requested. A device with both a rate and a size
// waiting counts once and its listeners are called once; a request for the value it already has
// counts as a change too.
int PlatformHeadlessAudioSystem::deliverPendingChanges()
{
    std::vector<PlatformAudioDeviceID> changed;
    for (auto& [id, device] : _devices) {
        if (device.pendingRate == 0 && device.pendingBufferSize == 0)
            continue;
        if (device.pendingRate != 0)
            device.settings.sampleRate = device.pendingRate;
        if (device.pendingBufferSize != 0)
            device.settings.bufferSize = device.pendingBufferSize;
        device.pendingRate = 0;
        device.pendingBufferSize = 0;
        changed.push_back(id);
    }
    // Listeners run after all devices have their new values and cleared requests. A request made
    // inside a listener therefore stays pending for the next delivery.
    for (PlatformAudioDeviceID id : changed)
        notify(id);
    return int(changed.size());
}

// The values are taken as given, without a check against the device's rates or size range.
// Requests still pending are kept and will overwrite them when delivered.
void PlatformHeadlessAudioSystem::changeDevice(PlatformAudioDeviceID id, double sampleRate, int bufferSize)
{
    Device* device = find(id);
    if (!device)
        return;
    device->settings.sampleRate = sampleRate;
    device->settings.bufferSize = bufferSize;
    notify(id);
}

int PlatformHeadlessAudioSystem::getPendingChangeCount()
{
    int count = 0;
    for (auto& entry : _devices)
        count += (entry.second.pendingRate != 0 || entry.second.pendingBufferSize != 0) ? 1 : 0;
    return count;
}

void PlatformHeadlessAudioSystem::notify(PlatformAudioDeviceID id)
{
    Device* device = find(id);
    if (!device)
        return;
    // A listener may remove itself; walk a copy.
    auto listeners = device->listeners;
    for (auto& [listener, context] : listeners)
        listener(id, context);
}

// The pointer stays valid while devices are added, because a std::map does not move its elements.
PlatformHeadlessAudioSystem::Device* PlatformHeadlessAudioSystem::find(PlatformAudioDeviceID id)
{
    auto found = _devices.find(id);
    return found == _devices.end() ? nullptr : &found->second;
}

//==============================================================================
// Driving

void PlatformHeadlessAudioSystem::runCycles(PlatformAudioDeviceID device, int count)
{
    startCycles(device, count);
    waitForCycles();
}

// The thread is created by the first call and kept until destruction. The count replaces the one
// pending instead of adding to it, so wait for one run before ordering the next.
void PlatformHeadlessAudioSystem::startCycles(PlatformAudioDeviceID device, int count)
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_thread.joinable())
        _thread = std::thread([this] { ioThread(); });
    _cycleDevice = device;
    _pendingCycles = count;
    _condition.notify_all();
}

void PlatformHeadlessAudioSystem::waitForCycles()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _condition.wait(lock, [this] { return _pendingCycles == 0; });
}

bool PlatformHeadlessAudioSystem::isRunning(PlatformAudioDeviceID id)
{
    Device* device = find(id);
    return device && device->running;
}

// Answers a copy, empty for an unknown device, an index out of range or a device not yet started.
// Output is zeroed at start but not between cycles: a function that writes nothing leaves the
// samples of the cycle before.
std::vector<float> PlatformHeadlessAudioSystem::getLastOutput(PlatformAudioDeviceID id, int buffer)
{
    Device* device = find(id);
    if (!device || buffer < 0 || buffer >= int(device->output.storage.size()))
        return {};
    return device->output.storage[size_t(buffer)];
}

// The count runs on across stops and restarts.
int PlatformHeadlessAudioSystem::getCycleCount(PlatformAudioDeviceID id)
{
    Device* device = find(id);
    return device ? device->cycles : 0;
}

void PlatformHeadlessAudioSystem::ioThread()
{
    if (_willStart)
        _willStart();
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        // The same condition serves this thread and waitForCycles, hence the notify_all calls and
        // a predicate on each side.
        _condition.wait(lock, [this] { return _quit || _pendingCycles > 0; });
        if (_quit)
            break;
        const PlatformAudioDeviceID id = _cycleDevice;
        // The I/O function runs without the mutex, so it does not hold up a main thread that needs
        // the lock meanwhile.
        lock.unlock();
        // The main thread does not change a device while its cycles run.
        Device* device = find(id);
        if (device && device->running && device->function)
            runOneCycle(id, *device);
        lock.lock();
        // A count of 3 goes 2, 1, 0, and the waiter returns at 0. For an unknown or stopped device
        // the rest is dropped at once, so that a waiter is not kept for cycles that cannot run.
        if (--_pendingCycles == 0 || !device || !device->running)
            _pendingCycles = 0;
        _condition.notify_all();
    }
    lock.unlock();
    if (_didEnd)
        _didEnd();
}

// Builds a direction's buffers from its layout. Two channels at 512 frames give by default one
// buffer of 1024 floats, 4096 bytes; the layout {1, 1} gives two of 512 floats, 2048 bytes each.
// No layout and no channels give no buffers.
void PlatformHeadlessAudioSystem::prepareDirection(Direction& direction, int channels, int frames)
{
    std::vector<int> layout = direction.channelsPerBuffer;
    if (layout.empty() && channels > 0)
        layout.push_back(channels);
    const int bufferFrames = direction.framesPerBuffer >= 0 ? direction.framesPerBuffer : frames;
    direction.storage.resize(layout.size());
    direction.buffers.resize(layout.size());
    for (size_t i = 0; i < layout.size(); ++i) {
        direction.storage[i].assign(size_t(layout[i]) * size_t(bufferFrames), 0.0f);
        // The buffer points into storage, so storage must not be resized afterwards without
        // setting these pointers again.
        direction.buffers[i] = {layout[i], int(direction.storage[i].size() * sizeof(float)), direction.storage[i].data()};
    }
}

void PlatformHeadlessAudioSystem::runOneCycle(PlatformAudioDeviceID id, Device& device)
{
    // Buffers are made when the device starts; each cycle only fills them.
    Direction& in = device.input;
    for (size_t b = 0; b < in.buffers.size(); ++b) {
        PlatformAudioBuffer& buffer = in.buffers[b];
        // Frames come back from the byte size: 4096 bytes / 4 / 2 channels = 512. A buffer without
        // channels is skipped, which also avoids dividing by zero.
        const int frames = buffer.channels > 0 ? buffer.byteSize / int(sizeof(float)) / buffer.channels : 0;
        for (int k = 0; k < frames; ++k)
            for (int c = 0; c < buffer.channels; ++c)
                buffer.data[k * buffer.channels + c] = device.inputBase + float(c) + float(k) / 1000.0f;
    }
    PlatformAudioBufferList inputList{int(in.buffers.size()), in.buffers.data()};
    PlatformAudioBufferList outputList{int(device.output.buffers.size()), device.output.buffers.data()};
    const double now = Platform::getSystemUptime();
    // The device's channel counts, not its buffer layout, decide whether a direction is passed as
    // null.
    device.function(id, device.settings.inputChannels > 0 ? &inputList : nullptr, now,
        device.settings.outputChannels > 0 ? &outputList : nullptr, now, device.context);
    ++device.cycles;
}

//==============================================================================
// PlatformAudioSystem

int32_t PlatformHeadlessAudioSystem::getDevices(std::vector<PlatformAudioDeviceID>& devices)
{
    devices.clear();
    for (auto& entry : _devices)
        devices.push_back(entry.first);
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::getDeviceName(PlatformAudioDeviceID id, std::string& name)
{
    if (int32_t status = failure("getDeviceName"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    name = device->settings.name;
    return kPlatformAudioNoError;
}

// The identity is made from the name alone, so devices of the same name share it.
int32_t PlatformHeadlessAudioSystem::getDeviceIdentity(PlatformAudioDeviceID id, std::string& identity)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    identity = "test:" + device->settings.name;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::getChannelCount(PlatformAudioDeviceID id, bool isInput, int& channels)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    channels = isInput ? device->settings.inputChannels : device->settings.outputChannels;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::getBufferSizeRange(PlatformAudioDeviceID id, double& minimum, double& maximum)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    minimum = device->settings.minimumBufferSize;
    maximum = device->settings.maximumBufferSize;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::getBufferSize(PlatformAudioDeviceID id, int& frames, bool& isSettable)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    frames = device->settings.bufferSize;
    isSettable = device->settings.isBufferSizeSettable;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::supportsSampleRate(PlatformAudioDeviceID id, bool, double rate)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    const auto& rates = device->settings.sampleRates;
    // Rates are compared exactly: 44100.0 is found in the default list, 44100.5 is not.
    return std::find(rates.begin(), rates.end(), rate) != rates.end() ? kPlatformAudioNoError : kPlatformAudioUnsupportedError;
}

int32_t PlatformHeadlessAudioSystem::getSampleRate(PlatformAudioDeviceID id, double& rate)
{
    if (int32_t status = failure("getSampleRate"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    rate = device->settings.sampleRate;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::requestSampleRate(PlatformAudioDeviceID id, bool isInput, double rate)
{
    if (int32_t status = failure("requestSampleRate"))
        return status;
    if (int32_t status = supportsSampleRate(id, isInput, rate))
        return status;
    // The support check has already refused an unknown id, so find cannot answer null here. A
    // second request before delivery replaces the first.
    find(id)->pendingRate = rate;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::requestBufferSize(PlatformAudioDeviceID id, bool, int frames)
{
    if (int32_t status = failure("requestBufferSize"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    // Both limits are allowed: with the default settings 32 and 8192 pass, 31 and 8193 do not.
    if (!device->settings.isBufferSizeSettable || frames < device->settings.minimumBufferSize || frames > device->settings.maximumBufferSize)
        return kPlatformAudioUnsupportedError;
    device->pendingBufferSize = frames;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::addConfigurationListener(PlatformAudioDeviceID id,
    PlatformAudioConfigurationListener listener, void* context)
{
    if (int32_t status = failure("addConfigurationListener"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    // Duplicates are kept: a pair added twice is called twice, and one removal takes out both.
    device->listeners.emplace_back(listener, context);
    return kPlatformAudioNoError;
}

void PlatformHeadlessAudioSystem::removeConfigurationListener(PlatformAudioDeviceID id,
    PlatformAudioConfigurationListener listener, void* context)
{
    Device* device = find(id);
    if (!device)
        return;
    auto& listeners = device->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), std::make_pair(listener, context)), listeners.end());
}

// The start hook runs once, as the I/O thread begins, so set the hooks before the first cycles are
// ordered.
void PlatformHeadlessAudioSystem::setIOThreadHooks(PlatformAudioThreadHook willStart, PlatformAudioThreadHook didEnd)
{
    _willStart = willStart;
    _didEnd = didEnd;
}

int32_t PlatformHeadlessAudioSystem::addIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    if (int32_t status = failure("addIOFunction"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    // A device holds one function; adding another replaces it.
    device->function = function;
    device->context = context;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::removeIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    // Function and context must both match, so one owner cannot remove what another has added.
    if (device->function != function || device->context != context)
        return kPlatformAudioUnknownFunctionError;
    device->function = nullptr;
    device->context = nullptr;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::start(PlatformAudioDeviceID id)
{
    if (int32_t status = failure("start"))
        return status;
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (!device->function)
        return kPlatformAudioUnknownFunctionError;
    // The buffers are rebuilt and zeroed at the current buffer size, which is how a delivered size
    // change reaches the I/O function. No callback happens until cycles are ordered.
    prepareDirection(device->input, device->settings.inputChannels, device->settings.bufferSize);
    prepareDirection(device->output, device->settings.outputChannels, device->settings.bufferSize);
    device->running = true;
    return kPlatformAudioNoError;
}

int32_t PlatformHeadlessAudioSystem::stop(PlatformAudioDeviceID id)
{
    // Ordered cycles finish first, so the running flag does not change under the I/O thread.
    // Calling this from an I/O function would wait for the very cycle it is in.
    waitForCycles();
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (!device->running)
        return kPlatformAudioNotRunningError;
    device->running = false;
    return kPlatformAudioNoError;
}
