// The in-memory MIDI system: endpoints live in one process-wide table, and
// injected bytes reach the listening clients on the injecting thread.
#include "Platform/Midi/PlatformMidi.h"

#include "Platform/Midi/PlatformMidiScheduler.h"
#include "Platform/System/PlatformClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

// Keeps MIDI endpoints in a shared table so that client code can run without MIDI hardware or a
// server. The InMemoryMidi functions act as the outside world: they add and remove endpoints,
// inject source packets and collect what clients sent. A packet from a source goes straight from
// injectPacket to the connected callbacks, while a packet to a destination passes through the
// client's scheduler and is then recorded by deliver. One mutex guards the table and the clients'
// listeners and callbacks. Changes to the endpoints are announced only after the changing function
// has released its own hold on that mutex.
class InMemoryClient;

// What was sent accumulates in the table, not in the client, so it outlives the client that sent
// it and mixes the packets of all clients in delivery order.
struct Destination {
    std::string name;
    std::vector<InMemoryMidi::SentPacket> sent;
};

// Recursive: a source callback may list endpoints or disconnect itself.
struct System {
    std::recursive_mutex mutex;
    // The _any variant is needed because std::condition_variable waits only on a std::mutex, not
    // on a recursive one.
    std::condition_variable_any sentChanged;
    std::vector<std::pair<std::string, std::string>> sources; // identity, name, in order
    std::vector<std::pair<std::string, Destination>> destinations;
    // Not owned: each client adds itself in its constructor and takes itself out in its
    // destructor, both under the mutex.
    std::vector<InMemoryClient*> clients;
    // Shared by sources and destinations and not set back by reset, so an old identity never comes
    // to name a new endpoint. A source added first and a destination second become
    // "memory-source-1" and "memory-destination-2".
    uint64_t nextIdentity = 1;
    std::string unavailableReason; // empty: the system opens
};

// The static is initialized once even when several threads make the first call together.
System& getSystem()
{
    static System* system = new System; // outlives every static client
    return *system;
}

class InMemoryClient final : public MidiClient {
public:
    explicit InMemoryClient(std::string name)
        : _name(std::move(name)),
          _scheduler([this](const std::string& identity, const std::vector<uint8_t>& bytes, double timestamp) {
              // Runs when the scheduler hands a packet over. The lambda holds this, so the
              // scheduler must not outlive the client.
              deliver(identity, bytes, timestamp);
          })
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        system.clients.push_back(this);
    }

    ~InMemoryClient() override
    {
        // The guard ends with this body, before the members are destroyed. The scheduler can
        // therefore still finish a deliver, which needs the same mutex, while it is being stopped.
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        std::erase(system.clients, this);
        _listeners.clear();
    }

    std::vector<MidiEndpoint> getSources() override
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        std::vector<MidiEndpoint> list;
        for (const auto& [identity, name] : system.sources)
            list.push_back({identity, name});
        return list;
    }

    std::vector<MidiEndpoint> getDestinations() override
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        std::vector<MidiEndpoint> list;
        for (const auto& [identity, destination] : system.destinations)
            list.push_back({identity, destination.name});
        return list;
    }

    bool connectSource(const std::string& identity, MidiReadCallback callback) override
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        auto found = std::find_if(system.sources.begin(), system.sources.end(),
            [&](const auto& source) { return source.first == identity; });
        // An unknown source or an empty callback is refused and leaves an earlier listener in
        // place; otherwise a second connection replaces the first one's callback.
        if (found == system.sources.end() || !callback)
            return false;
        _listeners[identity] = std::move(callback);
        return true;
    }

    void disconnectSource(const std::string& identity) override
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        _listeners.erase(identity);
    }

    bool send(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp) override
    {
        {
            System& system = getSystem();
            std::lock_guard<std::recursive_mutex> guard(system.mutex);
            auto found = std::find_if(system.destinations.begin(), system.destinations.end(),
                [&](const auto& destination) { return destination.first == identity; });
            if (found == system.destinations.end())
                return false;
        }
        // Scheduled after the lock is released. A destination removed before the packet is due
        // still got true here; deliver then finds no match and drops the packet.
        _scheduler.schedule(identity, bytes, length, timestamp);
        return true;
    }

    void flush(const std::string& identity) override { _scheduler.flush(identity); }

    void setConfigurationChangedCallback(std::function<void()> callback) override
    {
        std::lock_guard<std::recursive_mutex> guard(getSystem().mutex);
        _configurationChanged = std::move(callback);
    }

    std::string getBackendName() override { return "In-memory"; }

    // Under the system's lock.
    bool deliverFromSource(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp)
    {
        auto found = _listeners.find(identity);
        if (found == _listeners.end())
            return false;
        found->second(bytes, length, timestamp);
        return true;
    }

    void dropListener(const std::string& identity) { _listeners.erase(identity); }
    // Returns a copy, so that announceConfigurationChange can call it after giving up the lock.
    // Call it with the lock held.
    std::function<void()> getConfigurationChangedCallback() { return _configurationChanged; }

private:
    void deliver(const std::string& identity, const std::vector<uint8_t>& bytes, double timestamp)
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        // Each record keeps both the time asked for and the uptime at which the packet was really
        // handed over, so the two can be compared.
        for (auto& [id, destination] : system.destinations)
            if (id == identity)
                destination.sent.push_back({bytes, timestamp, getSystemUptime()});
        system.sentChanged.notify_all();
    }

    std::string _name;
    std::map<std::string, MidiReadCallback> _listeners;
    std::function<void()> _configurationChanged;
    // Last, so that its thread stops before the rest goes.
    MidiOutputScheduler _scheduler;
};

// Tells every client outside the system's lock, as a backend thread would.
void announceConfigurationChange()
{
    // Collected first and called later: a callback may then take the mutex from another thread or
    // change the client list without disturbing the loop over it.
    std::vector<std::function<void()>> callbacks;
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        for (InMemoryClient* client : system.clients)
            if (auto callback = client->getConfigurationChangedCallback())
                callbacks.push_back(std::move(callback));
    }
    for (auto& callback : callbacks)
        callback();
}

} // namespace

std::unique_ptr<MidiClient> createInMemoryMidiClient(const std::string& clientName)
{
    return std::make_unique<InMemoryClient>(clientName);
}

namespace InMemoryMidi {

std::string addSource(const std::string& name)
{
    std::string identity;
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        identity = "memory-source-" + std::to_string(system.nextIdentity++);
        system.sources.emplace_back(identity, name);
    }
    announceConfigurationChange();
    return identity;
}

std::string addDestination(const std::string& name)
{
    std::string identity;
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        identity = "memory-destination-" + std::to_string(system.nextIdentity++);
        system.destinations.emplace_back(identity, Destination{name, {}});
    }
    announceConfigurationChange();
    return identity;
}

void removeEndpoint(const std::string& identity)
{
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        std::erase_if(system.sources, [&](const auto& source) { return source.first == identity; });
        std::erase_if(system.destinations, [&](const auto& destination) { return destination.first == identity; });
        // Listeners go along with the source, so no client keeps a callback for an identity that
        // has left the table. For a destination's identity this erases nothing.
        for (InMemoryClient* client : system.clients)
            client->dropListener(identity);
    }
    announceConfigurationChange();
}

void reset()
{
    {
        System& system = getSystem();
        std::lock_guard<std::recursive_mutex> guard(system.mutex);
        // Must come before the sources are cleared, as their identities tell which listeners to
        // drop. The clients stay registered and hear of the change below.
        for (const auto& source : system.sources)
            for (InMemoryClient* client : system.clients)
                client->dropListener(source.first);
        system.sources.clear();
        system.destinations.clear();
        system.unavailableReason.clear();
    }
    announceConfigurationChange();
}

void setUnavailable(const std::string& reason)
{
    System& system = getSystem();
    std::lock_guard<std::recursive_mutex> guard(system.mutex);
    // An empty reason makes the system available again. Clients are not told of the change.
    system.unavailableReason = reason;
}

bool isUnavailable(std::string* reason)
{
    System& system = getSystem();
    std::lock_guard<std::recursive_mutex> guard(system.mutex);
    if (system.unavailableReason.empty())
        return false;
    // The pointer may be null when only the answer matters; the string is left untouched while the
    // system is available.
    if (reason)
        *reason = system.unavailableReason;
    return true;
}

bool injectPacket(const std::string& sourceIdentity, const uint8_t* bytes, size_t length, double timestamp)
{
    System& system = getSystem();
    std::lock_guard<std::recursive_mutex> guard(system.mutex);
    auto found = std::find_if(system.sources.begin(), system.sources.end(),
        [&](const auto& source) { return source.first == sourceIdentity; });
    if (found == system.sources.end())
        return false;
    // A copy: a callback may connect or disconnect clients.
    std::vector<InMemoryClient*> clients = system.clients;
    // Each client is looked up again before its turn, because an earlier callback may have
    // destroyed it and its pointer would then dangle. Clients created by a callback do not get
    // this packet.
    for (InMemoryClient* client : clients)
        if (std::find(system.clients.begin(), system.clients.end(), client) != system.clients.end())
            client->deliverFromSource(sourceIdentity, bytes, length, timestamp);
    // True means that the source exists, even if no client listens to it.
    return true;
}

std::vector<SentPacket> takeSentPackets(const std::string& destinationIdentity)
{
    System& system = getSystem();
    std::lock_guard<std::recursive_mutex> guard(system.mutex);
    // Empties the record while returning it, so the next call gives only packets delivered since.
    // An unknown destination gives an empty list.
    for (auto& [identity, destination] : system.destinations)
        if (identity == destinationIdentity)
            return std::exchange(destination.sent, {});
    return {};
}

bool waitForSentPackets(const std::string& destinationIdentity, size_t count, double timeoutSeconds)
{
    System& system = getSystem();
    std::unique_lock<std::recursive_mutex> lock(system.mutex);
    // Counts the packets still held, not all ever sent: after three were taken, a count of 1 waits
    // for a fourth. An unknown destination answers true at once. The wait gives up one level of
    // the recursive mutex, so a thread that already holds it, such as one inside a source
    // callback, would keep deliver out until the timeout.
    return system.sentChanged.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        for (auto& [identity, destination] : system.destinations)
            if (identity == destinationIdentity)
                return destination.sent.size() >= count;
        return true;
    });
}

} // namespace InMemoryMidi

} // namespace Platform
