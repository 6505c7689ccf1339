#include "Platform/Audio/PlatformJackAudioSystem.h"

#include "Platform/System/PlatformCancellation.h"
#include "Platform/System/PlatformClock.h"
#include "Platform/System/PlatformJackCaller.h"
#include "Platform/System/PlatformJackServer.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <semaphore.h>

// The largest period the client plays; JACK's own limit. A longer one plays
// silence rather than allocate on the process thread.
static constexpr int kJackMaximumFrames = 8192;
// How long the thread that opens or closes the client waits for the server.
static constexpr std::chrono::milliseconds kJackAnswerLimit{2000};

namespace {

struct JackDevice {
    PlatformAudioDeviceID id = 0;
    std::string name; // the JACK client whose ports the device stands for
    std::vector<std::string> playbackPorts; // its input ports: the device's output channels
    std::vector<std::string> capturePorts;  // its output ports: the device's input channels
    bool isPresent = true;
    std::vector<std::pair<PlatformAudioConfigurationListener, void*>> listeners;
    PlatformAudioIOFunction function = nullptr;
    void* context = nullptr;
};

// JACK gives no hook when its process thread ends: the thread's own exit runs
// the end hook of the system that prepared it.
struct JackThreadEnd {
    PlatformAudioThreadHook hook = nullptr;
    ~JackThreadEnd()
    {
        if (hook)
            hook();
    }
};
thread_local JackThreadEnd jackThreadEnd;

} // namespace

struct PlatformJackAudioSystem::State : std::enable_shared_from_this<PlatformJackAudioSystem::State> {
    State() { sem_init(&wake, 0, 0); }
    ~State() { sem_destroy(&wake); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    jack_client_t* client = nullptr;
    bool isActive = false;
    std::atomic<bool> serverGone{false};
    Platform::JackServerLoss serverLoss;
    // Counted among the process's clients whose cycles the server runs while active.
    Platform::JackRunningClient runsCycles;
    std::atomic<int> serverFrames{0};
    double sampleRate = 48000.0;

    std::map<PlatformAudioDeviceID, std::unique_ptr<JackDevice>> devices;
    std::map<std::string, PlatformAudioDeviceID> identities;
    PlatformAudioDeviceID nextID = 1;
    // The listeners, taken by the notifier while it calls them and by the
    // main thread while it adds or removes one.
    std::mutex listenerMutex;

    // The client's own ports, registered as the devices started need them.
    std::vector<jack_port_t*> outputPorts;
    std::vector<jack_port_t*> inputPorts;
    std::unique_ptr<float[]> outputInterleaved;
    std::unique_ptr<float[]> inputInterleaved;

    // The device the process thread plays, and the period it was started
    // with: a cycle of a whole multiple of it plays in parts of that size,
    // any other silence, until the engine restarts the device at the new size.
    std::atomic<JackDevice*> running{nullptr};
    std::atomic<int> startedFrames{0};
    std::atomic<int> playingOutputs{0};
    std::atomic<int> playingInputs{0};
    std::atomic<bool> isInCycle{false};
    PlatformAudioThreadHook willStart = nullptr;
    PlatformAudioThreadHook didEnd = nullptr;

    // JACK's callbacks only raise these and post the semaphore; the notifier
    // thread tells the listeners.
    sem_t wake{};
    std::atomic<bool> configurationChanged{false};
    std::atomic<bool> isQuitting{false};
    std::thread notifier;

    void notifyListeners();
    void runNotifier();
    void process(jack_nframes_t frames) noexcept;
    void attachClient(jack_client_t* opened);
    bool closeClient(Platform::JackCaller& caller);
};

void PlatformJackAudioSystem::State::notifyListeners()
{
    std::lock_guard<std::mutex> guard(listenerMutex);
    for (auto& entry : devices)
        for (auto& [listener, context] : entry.second->listeners)
            listener(entry.first, context);
}

void PlatformJackAudioSystem::State::runNotifier()
{
    while (!isQuitting.load()) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        if (configurationChanged.exchange(false) && !isQuitting.load())
            notifyListeners();
    }
}

void PlatformJackAudioSystem::State::process(jack_nframes_t frames) noexcept
{
    isInCycle.store(true);
    Platform::noteJackCycle();
    JackDevice* device = running.load();
    const int outputs = playingOutputs.load(std::memory_order_relaxed);
    const int inputs = playingInputs.load(std::memory_order_relaxed);
    const int started = startedFrames.load(std::memory_order_relaxed);
    // A period that is a whole multiple of the one the device started with
    // (the server changed it, and the engine has not restarted the device
    // yet) is played in parts of the started size, one call each, so that
    // its first buffer already sounds; a shorter one plays silence.
    const bool plays = device && device->function && started > 0 && int(frames) % started == 0
        && int(frames) <= kJackMaximumFrames;
    if (plays) {
        for (int c = 0; c < inputs; ++c) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(inputPorts[size_t(c)], frames));
            for (jack_nframes_t k = 0; k < frames; ++k)
                inputInterleaved[size_t(k) * size_t(inputs) + size_t(c)] = in[k];
        }
        const double now = Platform::getSystemUptime();
        for (int offset = 0; offset < int(frames); offset += started) {
            PlatformAudioBuffer inputBuffer{inputs, started * inputs * int(sizeof(float)),
                inputInterleaved.get() + size_t(offset) * size_t(inputs)};
            PlatformAudioBuffer outputBuffer{outputs, started * outputs * int(sizeof(float)),
                outputInterleaved.get() + size_t(offset) * size_t(outputs)};
            PlatformAudioBufferList inputList{1, &inputBuffer};
            PlatformAudioBufferList outputList{1, &outputBuffer};
            const double time = now + double(offset) / sampleRate;
            device->function(device->id, inputs > 0 ? &inputList : nullptr, time, outputs > 0 ? &outputList : nullptr, time,
                device->context);
        }
    }
    for (size_t c = 0; c < outputPorts.size(); ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(outputPorts[c], frames));
        if (plays && int(c) < outputs) {
            for (jack_nframes_t k = 0; k < frames; ++k)
                out[k] = outputInterleaved[size_t(k) * size_t(outputs) + c];
        } else {
            std::memset(out, 0, sizeof(float) * frames);
        }
    }
    isInCycle.store(false);
}

// False when the server did not answer the close within the caller's limit:
// the client is then left to the caller's thread, with this state, and its
// ports stay listed until a new client is attached (the process thread of
// the client left may still read them).
bool PlatformJackAudioSystem::State::closeClient(Platform::JackCaller& caller)
{
    if (!client)
        return true;
    running.store(nullptr);
    jack_client_t* closing = std::exchange(client, nullptr);
    const bool deactivates = isActive && !serverGone.load();
    isActive = false;
    runsCycles.stop();
    const bool closed = caller.call([self = shared_from_this(), closing, deactivates] {
        if (deactivates)
            jack_deactivate(closing);
        jack_client_close(closing);
        self->serverLoss.noteClosed();
    });
    if (closed) {
        outputPorts.clear();
        inputPorts.clear();
    }
    return closed;
}

//==============================================================================
// JACK's callbacks: flags only

static int jackProcess(jack_nframes_t frames, void* argument)
{
    // libjack cancels this thread when the client is deactivated: the cycle
    // runs to its end first.
    auto* state = static_cast<PlatformJackAudioSystem::State*>(argument);
    auto cycle = [=]() noexcept { state->process(frames); };
    Platform::callWithCancellationHeldOff(cycle);
    return 0;
}

static int jackBufferSizeChanged(jack_nframes_t frames, void* argument)
{
    auto* state = static_cast<PlatformJackAudioSystem::State*>(argument);
    if (state->serverFrames.exchange(int(frames)) != int(frames)) {
        state->configurationChanged.store(true);
        sem_post(&state->wake);
    }
    return 0;
}

static void jackServerGone(jack_status_t, const char*, void* argument)
{
    auto* state = static_cast<PlatformJackAudioSystem::State*>(argument);
    state->serverLoss.noteServerGone();
    state->runsCycles.stop();
    state->serverGone.store(true);
    state->configurationChanged.store(true);
    sem_post(&state->wake);
}

static void jackThreadInit(void* argument)
{
    auto* state = static_cast<PlatformJackAudioSystem::State*>(argument);
    auto start = [state]() noexcept {
        if (state->willStart)
            state->willStart();
    };
    Platform::callWithCancellationHeldOff(start);
    jackThreadEnd.hook = state->didEnd;
}

//==============================================================================
// Construction

// The process's client "Zephra" on the server of the environment, opened on
// the caller's thread; null when no server gives one within the patience (at
// least the caller's limit). A client the server gives after that is closed
// there. isServerThere tells whether a server answered, or kept the open
// waiting.
static jack_client_t* openServerClientThrough(Platform::JackCaller& caller, std::chrono::milliseconds patience,
    bool* isServerThere = nullptr, Platform::JackServerQuery query = Platform::JackServerQuery::mayBeAbsent)
{
    struct Opening {
        std::mutex mutex;
        std::condition_variable ended;
        bool isEnded = false;
        bool isGivenUp = false;
        bool isServerThere = false;
        jack_client_t* client = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    const auto began = std::chrono::steady_clock::now();
    caller.call([opening, query] {
        bool answered = false;
        jack_client_t* opened = Platform::openJackClient("Zephra", query, &answered);
        std::unique_lock<std::mutex> lock(opening->mutex);
        if (!opening->isGivenUp) {
            opening->client = opened;
            opening->isServerThere = answered;
            opening->isEnded = true;
            opening->ended.notify_all();
            return;
        }
        lock.unlock();
        if (opened)
            jack_client_close(opened);
    });
    std::unique_lock<std::mutex> lock(opening->mutex);
    opening->ended.wait_until(lock, began + std::max(patience, caller.getLimit()), [&] { return opening->isEnded; });
    opening->isGivenUp = true;
    if (isServerThere)
        *isServerThere = opening->isServerThere || !opening->isEnded;
    return opening->client;
}

void PlatformJackAudioSystem::State::attachClient(jack_client_t* opened)
{
    // Whatever the client before had left here has ended with it.
    outputPorts.clear();
    inputPorts.clear();
    outputInterleaved.reset();
    inputInterleaved.reset();
    client = opened;
    isActive = false;
    serverLoss.noteOpened();
    serverFrames.store(int(jack_get_buffer_size(client)));
    sampleRate = double(jack_get_sample_rate(client));
    jack_set_process_callback(client, &jackProcess, this);
    jack_set_buffer_size_callback(client, &jackBufferSizeChanged, this);
    jack_set_thread_init_callback(client, &jackThreadInit, this);
    jack_on_info_shutdown(client, &jackServerGone, this);
}

std::unique_ptr<PlatformJackAudioSystem> PlatformJackAudioSystem::createIfServerRuns(
    std::chrono::milliseconds patience, bool* isServerThere)
{
    // The caller says itself that the server did not answer.
    auto caller = std::make_unique<Platform::JackCaller>(
        kJackAnswerLimit, std::function<void()>(), std::chrono::milliseconds(0), std::function<void()>());
    jack_client_t* client = openServerClientThrough(*caller, patience, isServerThere);
    if (!client)
        return nullptr;
    auto state = std::make_shared<State>();
    state->attachClient(client);
    state->notifier = std::thread([raw = state.get()] { raw->runNotifier(); });
    return std::unique_ptr<PlatformJackAudioSystem>(new PlatformJackAudioSystem(std::move(state), std::move(caller)));
}

PlatformJackAudioSystem::PlatformJackAudioSystem(std::shared_ptr<State> state, std::unique_ptr<Platform::JackCaller> caller)
    : _state(std::move(state)), _caller(std::move(caller))
{
}

PlatformJackAudioSystem::~PlatformJackAudioSystem()
{
    closeConnections();
}

std::string PlatformJackAudioSystem::getTitle()
{
    return "JACK";
}

bool PlatformJackAudioSystem::isServerGone() const
{
    return _state->serverGone.load();
}

//==============================================================================
// Devices

static JackDevice* findJackDevice(PlatformJackAudioSystem::State& state, PlatformAudioDeviceID id)
{
    auto found = state.devices.find(id);
    return found == state.devices.end() || !found->second->isPresent || state.serverGone.load() || !state.client
        ? nullptr
        : found->second.get();
}

int32_t PlatformJackAudioSystem::getDevices(std::vector<PlatformAudioDeviceID>& devices)
{
    State& state = *_state;
    devices.clear();
    std::lock_guard<std::mutex> guard(state.listenerMutex);
    for (auto& entry : state.devices)
        entry.second->isPresent = false;
    if (!state.client || state.serverGone.load())
        return kPlatformAudioNoError;
    // The clients with audio ports, in the server's order; the ports of this
    // client are its own streams, not a device.
    const std::string own = std::string(jack_get_client_name(state.client)) + ":";
    const char** ports = jack_get_ports(state.client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> found;
    for (const char** port = ports; port && *port; ++port) {
        const std::string name = *port;
        if (name.rfind(own, 0) == 0)
            continue;
        const std::string owner = name.substr(0, name.find(':'));
        if (!found.count(owner))
            order.push_back(owner);
        const int flags = jack_port_flags(jack_port_by_name(state.client, *port));
        auto& [playback, capture] = found[owner];
        (flags & JackPortIsInput ? playback : capture).push_back(name);
    }
    if (ports)
        jack_free(ports);
    for (const std::string& owner : order) {
        PlatformAudioDeviceID& id = state.identities["jack:" + owner];
        if (id == 0)
            id = state.nextID++;
        std::unique_ptr<JackDevice>& device = state.devices[id];
        if (!device)
            device = std::make_unique<JackDevice>();
        device->id = id;
        device->name = owner;
        device->playbackPorts = found[owner].first;
        device->capturePorts = found[owner].second;
        device->isPresent = true;
        devices.push_back(id);
    }
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::getDeviceName(PlatformAudioDeviceID id, std::string& name)
{
    JackDevice* device = findJackDevice(*_state, id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    name = device->name;
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::getDeviceIdentity(PlatformAudioDeviceID id, std::string& identity)
{
    JackDevice* device = findJackDevice(*_state, id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    identity = "jack:" + device->name;
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::getChannelCount(PlatformAudioDeviceID id, bool isInput, int& channels)
{
    JackDevice* device = findJackDevice(*_state, id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    channels = int(isInput ? device->capturePorts.size() : device->playbackPorts.size());
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::getBufferSizeRange(PlatformAudioDeviceID id, double& minimum, double& maximum)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    minimum = maximum = _state->serverFrames.load();
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::getBufferSize(PlatformAudioDeviceID id, int& frames, bool& isSettable)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    frames = _state->serverFrames.load();
    isSettable = false;
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::supportsSampleRate(PlatformAudioDeviceID id, bool, double rate)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    return rate == _state->sampleRate ? kPlatformAudioNoError : kPlatformAudioUnsupportedError;
}

int32_t PlatformJackAudioSystem::getSampleRate(PlatformAudioDeviceID id, double& rate)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    rate = _state->sampleRate;
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::requestSampleRate(PlatformAudioDeviceID id, bool isInput, double rate)
{
    return supportsSampleRate(id, isInput, rate);
}

int32_t PlatformJackAudioSystem::requestBufferSize(PlatformAudioDeviceID id, bool, int frames)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    return frames == _state->serverFrames.load() ? kPlatformAudioNoError : kPlatformAudioUnsupportedError;
}

std::string PlatformJackAudioSystem::getAbsenceReason(PlatformAudioDeviceID id)
{
    if (_state->serverGone.load())
        return "The JACK server went away.";
    auto found = _state->devices.find(id);
    if (found != _state->devices.end() && !found->second->isPresent)
        return "Its JACK client " + found->second->name + " went away.";
    return "";
}

int32_t PlatformJackAudioSystem::addConfigurationListener(PlatformAudioDeviceID id, PlatformAudioConfigurationListener listener,
    void* context)
{
    if (!findJackDevice(*_state, id))
        return kPlatformAudioBadDeviceError;
    std::lock_guard<std::mutex> guard(_state->listenerMutex);
    _state->devices[id]->listeners.emplace_back(listener, context);
    return kPlatformAudioNoError;
}

void PlatformJackAudioSystem::removeConfigurationListener(PlatformAudioDeviceID id, PlatformAudioConfigurationListener listener,
    void* context)
{
    std::lock_guard<std::mutex> guard(_state->listenerMutex);
    auto found = _state->devices.find(id);
    if (found == _state->devices.end())
        return;
    auto& listeners = found->second->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), std::make_pair(listener, context)), listeners.end());
}

//==============================================================================
// I/O

void PlatformJackAudioSystem::setIOThreadHooks(PlatformAudioThreadHook willStart, PlatformAudioThreadHook didEnd)
{
    // Read by JACK's process thread when it starts, which is after activation.
    if (!_state->isActive) {
        _state->willStart = willStart;
        _state->didEnd = didEnd;
    }
}

int32_t PlatformJackAudioSystem::addIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    JackDevice* device = findJackDevice(*_state, id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (_state->running.load() == device)
        return kPlatformAudioUnsupportedError;
    device->function = function;
    device->context = context;
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::removeIOFunction(PlatformAudioDeviceID id, PlatformAudioIOFunction function, void* context)
{
    auto found = _state->devices.find(id);
    if (found == _state->devices.end())
        return kPlatformAudioBadDeviceError;
    JackDevice& device = *found->second;
    if (device.function != function || device.context != context)
        return kPlatformAudioUnknownFunctionError;
    if (_state->running.load() == &device)
        stop(id);
    device.function = nullptr;
    device.context = nullptr;
    return kPlatformAudioNoError;
}

// How many times a start opens its client anew when the server refused the
// one it had (each attempt asks for about half a second).
constexpr int kJackReopenAttempts = 3;

int32_t PlatformJackAudioSystem::start(PlatformAudioDeviceID id)
{
    State& state = *_state;
    JackDevice* device = findJackDevice(state, id);
    if (!device)
        return kPlatformAudioBadDeviceError;
    if (!device->function)
        return kPlatformAudioUnknownFunctionError;
    if (state.running.load() == device)
        return kPlatformAudioNoError;
    if (state.running.load())
        return kPlatformAudioUnsupportedError;
    const int outputs = int(device->playbackPorts.size());
    const int inputs = int(device->capturePorts.size());
    // Ports are registered before activation where it can be, and kept: a
    // restart (a new period) plays through the same ports, connections and all.
    auto registerPorts = [&](std::vector<jack_port_t*>& ports, int count, bool isInput) {
        while (int(ports.size()) < count) {
            const std::string name = std::string(isInput ? "input_" : "output_") + std::to_string(ports.size() + 1);
            jack_port_t* port = jack_port_register(state.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                isInput ? JackPortIsInput : JackPortIsOutput, 0);
            if (!port)
                return false;
            ports.push_back(port);
        }
        return true;
    };
    const bool wasActive = state.isActive;
    if (wasActive && (int(state.outputPorts.size()) < outputs || int(state.inputPorts.size()) < inputs))
        return kPlatformAudioUnsupportedError; // the process thread reads the port lists
    auto preparePorts = [&] {
        if (!registerPorts(state.outputPorts, outputs, false) || !registerPorts(state.inputPorts, inputs, true))
            return false;
        if (!state.outputInterleaved) {
            state.outputInterleaved = std::make_unique<float[]>(size_t(kJackMaximumFrames) * std::max<size_t>(1, state.outputPorts.size()));
            state.inputInterleaved = std::make_unique<float[]>(size_t(kJackMaximumFrames) * std::max<size_t>(1, state.inputPorts.size()));
        }
        state.playingOutputs.store(outputs);
        state.playingInputs.store(inputs);
        state.startedFrames.store(state.serverFrames.load());
        state.running.store(device);
        return true;
    };
    if (wasActive) {
        if (!preparePorts())
            return kPlatformAudioHardwareError;
        return kPlatformAudioNoError;
    }
    // A server stopped for a moment while it told this client of another
    // one (a stall as another client opens) can be left out of step with
    // the client's channel: it then refuses the client's ports or its
    // activation, though it answers, and may refuse new clients for a while
    // after. A client opened anew once it takes them is started as usual.
    bool isActivated = preparePorts() && jack_activate(state.client) == 0;
    // A close the server does not answer leaves libjack's channel to it
    // broken for the whole process: no client opened after it would work.
    if (!isActivated && !state.serverGone.load() && state.closeClient(*_caller)) {
        for (int attempt = 0; attempt < kJackReopenAttempts && !isActivated && !state.client; ++attempt) {
            if (jack_client_t* reopened = openServerClientThrough(
                    *_caller, _caller->getLimit(), nullptr, Platform::JackServerQuery::serverAnswered)) {
                state.attachClient(reopened);
                isActivated = preparePorts() && jack_activate(state.client) == 0;
            }
        }
    }
    if (!isActivated) {
        state.running.store(nullptr);
        return kPlatformAudioHardwareError;
    }
    state.isActive = true;
    state.runsCycles.start();
    for (int c = 0; c < outputs; ++c)
        jack_connect(state.client, jack_port_name(state.outputPorts[size_t(c)]), device->playbackPorts[size_t(c)].c_str());
    for (int c = 0; c < inputs; ++c)
        jack_connect(state.client, device->capturePorts[size_t(c)].c_str(), jack_port_name(state.inputPorts[size_t(c)]));
    return kPlatformAudioNoError;
}

int32_t PlatformJackAudioSystem::stop(PlatformAudioDeviceID id)
{
    State& state = *_state;
    auto found = state.devices.find(id);
    if (found == state.devices.end())
        return kPlatformAudioBadDeviceError;
    if (state.running.load() != found->second.get())
        return kPlatformAudioNotRunningError;
    state.running.store(nullptr);
    // The cycle that may have taken the device before it was cleared ends
    // in a moment: it neither waits nor allocates. A server that went away
    // runs no cycle any more.
    while (state.isInCycle.load() && !state.serverGone.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return kPlatformAudioNoError;
}

bool PlatformJackAudioSystem::closeGoneConnections()
{
    State& state = *_state;
    if (!state.client || !state.serverGone.load())
        return false;
    // The gone client's threads have ended once it is closed; its ports and
    // the buffers sized for them go with it, and a start registers and
    // connects them again on a new client.
    if (state.closeClient(*_caller)) {
        state.outputInterleaved.reset();
        state.inputInterleaved.reset();
    }
    return true;
}

bool PlatformJackAudioSystem::reopenConnections()
{
    State& state = *_state;
    if (state.isQuitting.load())
        return false;
    if (state.client && !state.serverGone.load())
        return true;
    closeGoneConnections();
    jack_client_t* client = openServerClientThrough(*_caller, _caller->getLimit());
    if (!client)
        return false;
    state.attachClient(client);
    state.serverGone.store(false);
    // The server's clients as they are now: those of the same names are the
    // devices of before, under their identifiers.
    std::vector<PlatformAudioDeviceID> listed;
    getDevices(listed);
    return true;
}

void PlatformJackAudioSystem::closeConnections()
{
    _state->closeClient(*_caller);
    // With the client closed nothing raises a change any more: the notifier
    // ends now, before the program takes down what its listeners post to
    // (the main loop's wake-up).
    _state->isQuitting.store(true);
    sem_post(&_state->wake);
    if (_state->notifier.joinable() && _state->notifier.get_id() != std::this_thread::get_id())
        _state->notifier.join();
}
