// The real MIDI backend: RtMidi over the ALSA sequencer, or, when no sequencer
// is there, the JACK backend (PlatformJackMidi.cpp). RtMidi opens one port per
// object, so the client's input
// port is one RtMidiIn per listened source and its output port one RtMidiOut
// per destination, all named "Input port" and "Output port". The sequencer
// tells nobody of new or vanished endpoints through RtMidi, so a watcher
// thread compares the endpoint lists 50 times a second: the keys a source
// that goes held are let go within a few buffers of its going.
#include "Platform/Midi/PlatformMidi.h"

#include "Platform/Midi/PlatformMidiScheduler.h"
#include "Platform/System/PlatformCancellation.h"
#include "Platform/System/PlatformClock.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <RtMidi.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

// Identities are the system's port names; a name that occurs more than once
// gets "#2", "#3" ... after its later occurrences, in the system's order.
std::vector<MidiEndpoint> listEndpoints(RtMidi& midi)
{
    std::vector<MidiEndpoint> list;
    std::map<std::string, int> seen;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = midi.getPortName(i);
        if (name.empty())
            continue;
        const int occurrence = ++seen[name];
        list.push_back({occurrence == 1 ? name : name + "#" + std::to_string(occurrence), name});
    }
    return list;
}

// The port number of an identity now, -1 when it is gone.
int findPort(RtMidi& midi, const std::string& identity)
{
    std::map<std::string, int> seen;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = midi.getPortName(i);
        const int occurrence = ++seen[name];
        if ((occurrence == 1 ? name : name + "#" + std::to_string(occurrence)) == identity)
            return int(i);
    }
    return -1;
}

// How often the watcher looks at the endpoint lists.
constexpr std::chrono::milliseconds kLookInterval{20};

// RtMidi's errors after it was made are the caller's to handle; their text
// goes to the program's log.
void logRtMidiError(RtMidiError::Type, const std::string& text, void*) { reportLibraryMessage(text); }

class RtMidiClient final : public MidiClient {
public:
    RtMidiClient(RtMidi::Api api, std::string clientName, std::unique_ptr<RtMidiIn> lister,
        std::unique_ptr<RtMidiOut> outputLister)
        : _api(api), _clientName(std::move(clientName)), _inputLister(std::move(lister)),
          _outputLister(std::move(outputLister)),
          _scheduler([this](const std::string& identity, const std::vector<uint8_t>& bytes, double) {
              deliver(identity, bytes);
          })
    {
        _lastSources = names(getSources());
        _lastDestinations = names(getDestinations());
        _watcher = std::thread([this] { watch(); });
    }

    ~RtMidiClient() override
    {
        {
            std::lock_guard<std::mutex> guard(_watchMutex);
            _stopping = true;
        }
        _watchWake.notify_all();
        _watcher.join();
        std::lock_guard<std::mutex> guard(_mutex);
        _inputs.clear(); // closing a port ends its callback thread
    }

    std::vector<MidiEndpoint> getSources() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return listEndpoints(*_inputLister);
    }

    std::vector<MidiEndpoint> getDestinations() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return listEndpoints(*_outputLister);
    }

    bool connectSource(const std::string& identity, MidiReadCallback callback) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _inputs.erase(identity);
        const int port = findPort(*_inputLister, identity);
        if (port < 0 || !callback)
            return false;
        try {
            auto input = std::make_unique<Input>();
            input->callback = std::move(callback);
            input->midi = std::make_unique<RtMidiIn>(_api, _clientName);
            input->midi->setErrorCallback(&logRtMidiError, nullptr);
            input->midi->ignoreTypes(false, false, false);
            input->midi->setCallback(&Input::receive, input.get());
            input->midi->openPort(unsigned(port), "Input port");
            _inputs[identity] = std::move(input);
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }

    void disconnectSource(const std::string& identity) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _inputs.erase(identity);
    }

    bool send(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp) override
    {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            if (findPort(*_outputLister, identity) < 0)
                return false;
        }
        _scheduler.schedule(identity, bytes, length, timestamp);
        return true;
    }

    void flush(const std::string& identity) override { _scheduler.flush(identity); }

    void setConfigurationChangedCallback(std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> guard(_watchMutex);
        _configurationChanged = std::move(callback);
    }

    std::string getBackendName() override { return "RtMidi (ALSA)"; }

private:
    struct Input {
        std::unique_ptr<RtMidiIn> midi;
        MidiReadCallback callback;

        // RtMidi's own thread; its time is a delta, so the packet is stamped
        // on arrival.
        static void receive(double, std::vector<unsigned char>* message, void* context)
        {
            if (!message || message->empty())
                return;
            auto* input = static_cast<Input*>(context);
            auto deliver = [=]() noexcept { input->callback(message->data(), message->size(), getSystemUptime()); };
            callWithCancellationHeldOff(deliver);
        }
    };

    static std::vector<std::string> names(const std::vector<MidiEndpoint>& endpoints)
    {
        std::vector<std::string> list;
        for (const auto& endpoint : endpoints)
            list.push_back(endpoint.identity);
        return list;
    }

    void deliver(const std::string& identity, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        try {
            auto& output = _outputs[identity];
            if (!output) {
                const int port = findPort(*_outputLister, identity);
                if (port < 0)
                    return;
                output = std::make_unique<RtMidiOut>(_api, _clientName);
                output->setErrorCallback(&logRtMidiError, nullptr);
                output->openPort(unsigned(port), "Output port");
            }
            output->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError&) {
            _outputs.erase(identity);
        }
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(_watchMutex);
        while (!_stopping) {
            _watchWake.wait_for(lock, kLookInterval);
            if (_stopping)
                break;
            lock.unlock();
            const auto sources = names(getSources());
            const auto destinations = names(getDestinations());
            lock.lock();
            if (sources == _lastSources && destinations == _lastDestinations)
                continue;
            _lastSources = sources;
            _lastDestinations = destinations;
            {
                // Outputs to vanished destinations reopen by name on their next use.
                std::lock_guard<std::mutex> guard(_mutex);
                _outputs.clear();
            }
            if (_configurationChanged) {
                auto callback = _configurationChanged;
                lock.unlock();
                callback();
                lock.lock();
            }
        }
    }

    RtMidi::Api _api;
    std::string _clientName;
    std::mutex _mutex; // the RtMidi objects
    std::unique_ptr<RtMidiIn> _inputLister;
    std::unique_ptr<RtMidiOut> _outputLister;
    std::map<std::string, std::unique_ptr<Input>> _inputs;
    std::map<std::string, std::unique_ptr<RtMidiOut>> _outputs;

    std::mutex _watchMutex;
    std::condition_variable _watchWake;
    bool _stopping = false;
    std::function<void()> _configurationChanged;
    std::vector<std::string> _lastSources, _lastDestinations;
    std::thread _watcher;
    // Last: its thread stops first, before the outputs it sends through go.
    MidiOutputScheduler _scheduler;
};

} // namespace

std::unique_ptr<MidiClient> createMidiClient(const std::string& clientName, std::string* error)
{
    try {
        // RtMidi prints what it finds missing while it is made, before it
        // takes an error callback.
        LibraryErrorStreamCapture capture;
        auto input = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
        auto output = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName);
        if (input->getCurrentApi() == RtMidi::LINUX_ALSA) {
            input->setErrorCallback(&logRtMidiError, nullptr);
            output->setErrorCallback(&logRtMidiError, nullptr);
            return std::make_unique<RtMidiClient>(RtMidi::LINUX_ALSA, clientName, std::move(input), std::move(output));
        }
    } catch (const RtMidiError&) {
    }
    // Without the sequencer, MIDI goes through a JACK server. A server
    // without MIDI ports yet is kept: the clients that bring them (a
    // keyboard's, a sequencer) may come later.
    if (auto jack = createJackMidiClient(clientName, nullptr))
        return jack;
    if (error)
        *error = "The ALSA sequencer cannot be opened and no JACK server runs.";
    return nullptr;
}

} // namespace Platform
