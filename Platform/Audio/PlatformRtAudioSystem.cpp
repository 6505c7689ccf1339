#include "Platform/Audio/PlatformRtAudioSystem.h"

#include "Platform/System/PlatformCancellation.h"
#include "Platform/System/PlatformClock.h"
#include "Platform/System/PlatformJackServer.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// RtAudio leaves the buffer size to the caller within what the API accepts;
// these bounds are the engine's own list of sizes.
static constexpr double kMinimumBufferSize = 32;
static constexpr double kMaximumBufferSize = 8192;

struct PlatformRtAudioSystem::Device {
    PlatformAudioDeviceID id = 0;
    std::string identity;
    std::string name;
    unsigned int index = 0;
    int inputChannels = 0;
    int outputChannels = 0;
    std::vector<double> sampleRates;
    double sampleRate = 44100.0;
    int bufferSize = 1024;
    bool isBufferSizeSettable = true;
    bool isPresent = true;
    std::vector<std::pair<PlatformAudioConfigurationListener, void*>> listeners;
    PlatformAudioIOFunction function = nullptr;
    void* context = nullptr;
    std::unique_ptr<RtAudio> stream;
    bool running = false;
    // The device refused to record and play at once: it only plays from then on.
    bool playsOnly = false;
    // Written by the callback thread only while the stream runs.
    bool threadPrepared = false;
    PlatformAudioThreadHook willStart = nullptr;
    PlatformAudioThreadHook didEnd = nullptr;
    PlatformAudioBuffer inputBuffer{};
    PlatformAudioBuffer outputBuffer{};
};

// RtAudio gives no hook when its thread ends either: the thread's own exit
// runs the end hook of the device that prepared it.
struct IOThreadEnd {
    PlatformAudioThreadHook hook = nullptr;
    ~IOThreadEnd()
    {
        if (hook)
            hook();
    }
};
static thread_local IOThreadEnd ioThreadEnd;

static void runStream(void* output, void* input, unsigned int frames, void* user) noexcept
{
    auto* device = static_cast<PlatformRtAudioSystem::Device*>(user);
    try {
        if (!device->threadPrepared) {
            // RtAudio gives no hook before its thread's first callback.
            if (device->willStart)
                device->willStart();
            ioThreadEnd.hook = device->didEnd;
            device->threadPrepared = true;
        }
        const double now = Platform::getSystemUptime();
        PlatformAudioBufferList inputList{1, &device->inputBuffer};
        PlatformAudioBufferList outputList{1, &device->outputBuffer};
        if (input) {
            device->inputBuffer = {device->inputChannels, int(frames) * device->inputChannels * int(sizeof(float)),
                static_cast<float*>(input)};
        }
        if (output) {
            device->outputBuffer = {device->outputChannels, int(frames) * device->outputChannels * int(sizeof(float)),
                static_cast<float*>(output)};
        }
        if (device->function)
            device->function(device->id, input ? &inputList : nullptr, now, output ? &outputList : nullptr, now,
                device->context);
        else if (output)
            std::fill_n(static_cast<float*>(output), size_t(frames) * size_t(device->outputChannels), 0.0f);
    } catch (...) {
        if (output)
            std::fill_n(static_cast<float*>(output), size_t(frames) * size_t(device->outputChannels), 0.0f);
    }
}

// Not noexcept: libjack may cancel this thread while the stream runs, and the
// cancel unwinds through here once the cycle is done.
static int streamCallback(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus, void* user)
{
    auto cycle = [=]() noexcept { runStream(output, input, frames, user); };
    Platform::callWithCancellationHeldOff(cycle);
    return 0;
}

// A busy JACK server refuses a client for a moment now and then, while it
// still lets go of another. RtAudio counts JACK's devices through a client of
// its own and opens a stream through two, and takes a refusal for no device or
// no server: these ask again, five times in all, waiting 50 ms longer each
// time (half a second at most).
static constexpr int kJackAttempts = 5;

static void pauseBeforeJackAttempt(int attempt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50) * (attempt - 1));
}

// The devices the API lists. For JACK, none is asked again while a server
// answers: RtAudio counts through a client of its own, which the server may
// have refused.
static unsigned int countDevices(RtAudio& audio)
{
    unsigned int count = audio.getDeviceCount();
    if (count > 0 || audio.getCurrentApi() != RtAudio::UNIX_JACK || Platform::getJackServerBufferSize() == 0)
        return count;
    for (int attempt = 2; count == 0 && attempt <= kJackAttempts; ++attempt) {
        pauseBeforeJackAttempt(attempt);
        count = audio.getDeviceCount();
    }
    return count;
}

// What the API tells of a device. JACK's comes through a client of RtAudio's
// own as well, which a busy server may refuse like the count's: the device is
// asked again while it is not probed.
static RtAudio::DeviceInfo probeDevice(RtAudio& audio, unsigned int index)
{
    RtAudio::DeviceInfo info = audio.getDeviceInfo(index);
    for (int attempt = 2; !info.probed && audio.getCurrentApi() == RtAudio::UNIX_JACK && attempt <= kJackAttempts; ++attempt) {
        pauseBeforeJackAttempt(attempt);
        info = audio.getDeviceInfo(index);
    }
    return info;
}

// RtAudio's JACK API quiets libjack's messages each time one of its objects
// is made: they are taken back at once.
static std::unique_ptr<RtAudio> makeRtAudio(RtAudio::Api api = RtAudio::UNSPECIFIED)
{
    auto audio = std::make_unique<RtAudio>(api);
    Platform::takeBackJackMessages();
    return audio;
}

// RtAudio's first system other than JACK that lists a device, or else the
// first of them there is at all, as RtAudio takes one itself.
static std::unique_ptr<RtAudio> createEnumeratorWithoutJack()
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::unique_ptr<RtAudio> first;
    for (RtAudio::Api api : apis) {
        if (api == RtAudio::UNIX_JACK || api == RtAudio::RTAUDIO_DUMMY)
            continue;
        auto audio = makeRtAudio(api);
        if (audio->getCurrentApi() != api)
            continue;
        if (audio->getDeviceCount() > 0)
            return audio;
        if (!first)
            first = std::move(audio);
    }
    return first ? std::move(first) : makeRtAudio(RtAudio::RTAUDIO_DUMMY);
}

PlatformRtAudioSystem::PlatformRtAudioSystem(bool usesJack)
{
    try {
        // RtAudio prints what it finds missing while it looks for a system.
        Platform::LibraryErrorStreamCapture capture;
        // RtAudio takes the first system that lists a device, JACK first, but
        // would pass over a JACK server that refused its count: JACK is
        // counted here first, and again while its server answers.
        if (usesJack) {
            _enumerator = makeRtAudio(RtAudio::UNIX_JACK);
            if (_enumerator->getCurrentApi() == RtAudio::UNIX_JACK && countDevices(*_enumerator) == 0)
                _enumerator = makeRtAudio();
        } else {
            _enumerator = createEnumeratorWithoutJack();
        }
        _enumerator->showWarnings(false);
    } catch (const RtAudioError& failure) {
        Platform::reportLibraryMessage(failure.getMessage());
        _enumerator.reset();
    }
}

PlatformRtAudioSystem::~PlatformRtAudioSystem()
{
    closeConnections();
}

void PlatformRtAudioSystem::closeConnections()
{
    for (auto& entry : _devices)
        closeStream(*entry.second);
}

std::string PlatformRtAudioSystem::getTitle()
{
    if (!_enumerator)
        return "Audio";
    switch (_enumerator->getCurrentApi()) {
    case RtAudio::LINUX_ALSA:
        return "ALSA";
    case RtAudio::LINUX_PULSE:
        return "PulseAudio";
    case RtAudio::UNIX_JACK:
        return "JACK";
    default:
        return RtAudio::getApiDisplayName(_enumerator->getCurrentApi());
    }
}

PlatformRtAudioSystem::Device* PlatformRtAudioSystem::find(PlatformAudioDeviceID id)
{
    auto found = _devices.find(id);
    return found == _devices.end() || !found->second->isPresent ? nullptr : found->second.get();
}

void PlatformRtAudioSystem::notify(PlatformAudioDeviceID id)
{
    auto found = _devices.find(id);
    if (found == _devices.end())
        return;
    auto listeners = found->second->listeners;
    for (auto& [listener, context] : listeners)
        listener(id, context);
}

int32_t PlatformRtAudioSystem::getDevices(std::vector<PlatformAudioDeviceID>& devices)
{
    devices.clear();
    if (!_enumerator)
        return kPlatformAudioNoError;
    for (auto& entry : _devices)
        entry.second->isPresent = false;
    try {
        const unsigned int count = countDevices(*_enumerator);
        const std::string api = RtAudio::getApiName(_enumerator->getCurrentApi());
        // JACK runs every client at the server's period, which RtAudio tells
        // only once a stream is open: asked here, the engine's cycle has the
        // size of the first buffer.
        const bool isJack = _enumerator->getCurrentApi() == RtAudio::UNIX_JACK;
        const int serverFrames = isJack && count > 0 ? Platform::getJackServerBufferSize(Platform::JackServerQuery::serverAnswered) : 0;
        for (unsigned int index = 0; index < count; ++index) {
            const RtAudio::DeviceInfo info = probeDevice(*_enumerator, index);
            if (!info.probed)
                continue;
            const std::string identity = api + ":" + info.name;
            PlatformAudioDeviceID& id = _identities[identity];
            if (id == 0)
                id = _nextID++;
            std::unique_ptr<Device>& device = _devices[id];
            const bool isNew = !device;
            if (isNew)
                device = std::make_unique<Device>();
            device->id = id;
            device->identity = identity;
            device->name = info.name;
            device->index = index;
            device->inputChannels = int(info.inputChannels);
            device->outputChannels = int(info.outputChannels);
            device->sampleRates.assign(info.sampleRates.begin(), info.sampleRates.end());
            device->isBufferSizeSettable = !isJack;
            if (serverFrames > 0)
                device->bufferSize = serverFrames;
            device->isPresent = true;
            if (isNew) {
                const auto& rates = device->sampleRates;
                auto has = [&rates](double rate) { return std::find(rates.begin(), rates.end(), rate) != rates.end(); };
                if (info.preferredSampleRate && has(info.preferredSampleRate))
                    device->sampleRate = info.preferredSampleRate;
                else if (has(44100.0))
                    device->sampleRate = 44100.0;
                else if (!rates.empty())
                    device->sampleRate = rates.front();
            }
            devices.push_back(id);
        }
    } catch (const RtAudioError&) {
        return kPlatformAudioHardwareError;
    }
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::getDeviceName(PlatformAudioDeviceID id, std::string& name)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    name = device->name;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::getDeviceIdentity(PlatformAudioDeviceID id, std::string& identity)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    identity = device->identity;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::getChannelCount(PlatformAudioDeviceID id, bool isInput, int& channels)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    channels = isInput ? device->inputChannels : device->outputChannels;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::getBufferSizeRange(PlatformAudioDeviceID id, double& minimum, double& maximum)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    minimum = device->isBufferSizeSettable ? kMinimumBufferSize : device->bufferSize;
    maximum = device->isBufferSizeSettable ? kMaximumBufferSize : device->bufferSize;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::getBufferSize(PlatformAudioDeviceID id, int& frames, bool& isSettable)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    frames = device->bufferSize;
    isSettable = device->isBufferSizeSettable;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::supportsSampleRate(PlatformAudioDeviceID id, bool, double rate)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    const auto& rates = device->sampleRates;
    return std::find(rates.begin(), rates.end(), rate) != rates.end() ? kPlatformAudioNoError : kPlatformAudioUnsupportedError;
}

int32_t PlatformRtAudioSystem::getSampleRate(PlatformAudioDeviceID id, double& rate)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    rate = device->sampleRate;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::requestSampleRate(PlatformAudioDeviceID id, bool isInput, double rate)
{
    if (int32_t status = supportsSampleRate(id, isInput, rate))
        return status;
    Device* device = find(id);
    if (device->sampleRate == rate)
        return kPlatformAudioNoError;
    closeStream(*device);
    device->sampleRate = rate;
    notify(id);
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::requestBufferSize(PlatformAudioDeviceID id, bool, int frames)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (!device->isBufferSizeSettable || frames < kMinimumBufferSize || frames > kMaximumBufferSize)
        return kPlatformAudioUnsupportedError;
    if (device->bufferSize == frames)
        return kPlatformAudioNoError;
    closeStream(*device);
    device->bufferSize = frames;
    notify(id);
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::addConfigurationListener(PlatformAudioDeviceID id, PlatformAudioConfigurationListener listener,
    void* context)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    device->listeners.emplace_back(listener, context);
    return kPlatformAudioNoError;
}

void PlatformRtAudioSystem::removeConfigurationListener(PlatformAudioDeviceID id, PlatformAudioConfigurationListener listener,
    void* context)
{
    auto found = _devices.find(id);
    if (found == _devices.end())
        return;
    auto& listeners = found->second->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), std::make_pair(listener, context)), listeners.end());
}

void PlatformRtAudioSystem::setIOThreadHooks(PlatformAudioThreadHook willStart, PlatformAudioThreadHook didEnd)
{
    _willStart = willStart;
    _didEnd = didEnd;
}

int32_t PlatformRtAudioSystem::addIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    Device* device = find(id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (device->running)
        return kPlatformAudioUnsupportedError;
    device->function = function;
    device->context = context;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::removeIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    auto found = _devices.find(id);
    if (found == _devices.end())
        return kPlatformAudioBadDeviceError;
    Device& device = *found->second;
    if (device.function != function || device.context != context)
        return kPlatformAudioUnknownFunctionError;
    closeStream(device);
    device.function = nullptr;
    device.context = nullptr;
    return kPlatformAudioNoError;
}

int32_t PlatformRtAudioSystem::start(PlatformAudioDeviceID id)
{
    Device* device = find(id);
    if (!device || !_enumerator)
        return kPlatformAudioBadDeviceError;
    if (!device->function)
        return kPlatformAudioUnknownFunctionError;
    if (device->running)
        return kPlatformAudioNoError;
    try {
        RtAudio::StreamParameters output;
        output.deviceId = device->index;
        output.nChannels = unsigned(device->outputChannels);
        RtAudio::StreamParameters input;
        input.deviceId = device->index;
        input.nChannels = unsigned(device->inputChannels);
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_SCHEDULE_REALTIME;
        options.streamName = "Zephra";
        unsigned int frames = unsigned(device->bufferSize);
        device->threadPrepared = false;
        device->willStart = _willStart;
        device->didEnd = _didEnd;
        // Each different reason a refused open gave goes to reasons, if asked.
        auto open = [&](bool withInput, int attempts, std::vector<std::string>* reasons = nullptr) {
            for (int attempt = 1;; ++attempt) {
                try {
                    {
                        Platform::LibraryErrorStreamCapture capture;
                        device->stream = makeRtAudio(_enumerator->getCurrentApi());
                    }
                    device->stream->showWarnings(false);
                    frames = unsigned(device->bufferSize);
                    device->stream->openStream(device->outputChannels > 0 ? &output : nullptr,
                        withInput ? &input : nullptr, RTAUDIO_FLOAT32, unsigned(std::lround(device->sampleRate)),
                        &frames, &streamCallback, device, &options);
                    return;
                } catch (const RtAudioError& refusal) {
                    if (reasons && std::find(reasons->begin(), reasons->end(), refusal.getMessage()) == reasons->end())
                        reasons->push_back(refusal.getMessage());
                    if (attempt >= attempts)
                        throw;
                }
                pauseBeforeJackAttempt(attempt + 1);
            }
        };
        const int attempts = _enumerator->getCurrentApi() == RtAudio::UNIX_JACK ? kJackAttempts : 1;
        const bool duplex = device->inputChannels > 0 && device->outputChannels > 0 && !device->playsOnly;
        // Set once the device plays without recording; a start that fails
        // altogether leaves it to try both ways again next time.
        bool gaveUpRecording = false;
        try {
            // Tried once both ways: the fallback below asks again each way.
            open(device->inputChannels > 0 && !device->playsOnly, duplex ? 1 : attempts);
        } catch (const RtAudioError&) {
            if (!duplex)
                throw;
            // A device that cannot record and play at once still plays. But
            // a busy server can also refuse a client for a moment: once the
            // device has played alone, recording too is tried again, and
            // given up only if that fails as well; the log keeps the
            // library's reasons (a refusal's among them, when there was one).
            open(false, attempts);
            device->stream.reset();
            std::vector<std::string> reasons;
            try {
                open(true, attempts, &reasons);
            } catch (const RtAudioError&) {
                for (const std::string& reason : reasons)
                    Platform::reportLibraryMessage(reason);
                open(false, attempts);
                gaveUpRecording = true;
            }
        }
        if (int(frames) != device->bufferSize) {
            // The API chose another size than it was asked or told (a JACK
            // server restarted with another period). The stream runs with it
            // (the engine skips buffers of a size it does not expect) and the
            // listeners hear of the change, so that the engine reloads and follows it.
            device->bufferSize = int(frames);
            device->stream->startStream();
            device->running = true;
            device->playsOnly = device->playsOnly || gaveUpRecording;
            notify(id);
            return kPlatformAudioNoError;
        }
        device->stream->startStream();
        device->running = true;
        device->playsOnly = device->playsOnly || gaveUpRecording;
    } catch (const RtAudioError& failure) {
        Platform::reportLibraryMessage(failure.getMessage());
        device->stream.reset();
        return kPlatformAudioHardwareError;
    }
    return kPlatformAudioNoError;
}

bool PlatformRtAudioSystem::isPlayingOnly(PlatformAudioDeviceID id)
{
    Device* device = find(id);
    return device && device->playsOnly;
}

void PlatformRtAudioSystem::closeStream(Device& device)
{
    if (!device.stream)
        return;
    try {
        // The JACK back end's stopStream waits for its callback's signal on a
        // condition, with a mutex it does not hold: a signal sent before the
        // wait begins is lost and the stop never returns. Aborting marks the
        // stream as drained first, so the library does not wait at all.
        if (device.stream->isStreamRunning()) {
            if (device.stream->getCurrentApi() == RtAudio::UNIX_JACK)
                device.stream->abortStream();
            else
                device.stream->stopStream();
        }
        if (device.stream->isStreamOpen())
            device.stream->closeStream();
    } catch (const RtAudioError&) {
    }
    device.stream.reset();
    device.running = false;
}

int32_t PlatformRtAudioSystem::stop(PlatformAudioDeviceID id)
{
    auto found = _devices.find(id);
    if (found == _devices.end())
        return kPlatformAudioBadDeviceError;
    Device& device = *found->second;
    if (!device.running)
        return kPlatformAudioNotRunningError;
    closeStream(device);
    return kPlatformAudioNoError;
}
