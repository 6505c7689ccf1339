// The JACK MIDI backend on a dummy server of the test's own, with sources
// that are `jack_midiseq` processes started and ended as a user does: the
// backend's first client lists them and stays while they come and go; a
// client of the backend's own for each source program hears its sources
// through a port per source, named after it, and is kept for another
// program's once they have gone. A server
// that is stopped (SIGSTOP) keeps no thread of the caller waiting for good,
// and is told once.
#include "Platform/Midi/PlatformMidi.h"
#include "Platform/System/PlatformJackServer.h"
#include "Support/DummyJackServer.h"
#include "Support/JackMidiSequencer.h"
#include "Support/LibraryMessageCollector.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <signal.h>

namespace platform_jack_midi_test {

// What a source's callback received, in order.
struct Heard {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;

    void add(const uint8_t* bytes, size_t length)
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.emplace_back(bytes, bytes + length);
    }
    bool holds(const std::vector<uint8_t>& message)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    size_t count(const std::vector<uint8_t>& message)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return size_t(std::count(messages.begin(), messages.end(), message));
    }
};

// The key jack_midiseq plays.
const std::vector<uint8_t> kPlayedKey = {0x90, 60, 64};

class JackMidiTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (access("/dev/snd/seq", R_OK | W_OK) == 0)
            GTEST_SKIP() << "the ALSA sequencer exists here: the program's MIDI goes through it, not JACK";
        server = std::make_unique<DummyJackServer>();
        if (!server->isStarted())
            GTEST_SKIP() << server->getWhyNotStarted();
        ASSERT_TRUE(waitUntil([] { return Platform::getJackServerBufferSize() > 0; }))
            << "the server takes no client:\n" << server->getOutput();
        observer = Platform::openJackClient("Zephra test observer");
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override
    {
        // A stopped server ends only once it runs again.
        if (server && server->isStarted() && !server->hasExited())
            kill(server->getPid(), SIGCONT);
        client.reset();
        sequencers.clear();
        if (observer)
            jack_client_close(observer);
        server.reset();
    }

    // The source ports of the test's sequencers the client lists.
    std::set<std::string> listedSequencers()
    {
        std::set<std::string> listed;
        for (const auto& endpoint : client->getSources())
            if (sequencers.count(endpoint.identity))
                listed.insert(endpoint.identity);
        return listed;
    }
    // The MIDI ports of every client whose name begins with the backend's.
    std::vector<std::string> backendPorts()
    {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(observer, "^Zephra test MIDI", JACK_DEFAULT_MIDI_TYPE, 0);
        for (const char** port = ports; port && *port; ++port)
            names.push_back(*port);
        if (ports)
            jack_free(ports);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The backend's port for a source, on the client of the source's
    // program ("Zephra test MIDI 2:keys:out"); empty when it has none.
    std::string ownPort(const std::string& source)
    {
        for (const auto& port : backendPorts()) {
            const std::string owner = port.substr(0, port.find(':'));
            if (owner != "Zephra test MIDI" && port.size() > source.size()
                && port.compare(port.size() - source.size() - 1, std::string::npos, ":" + source) == 0)
                return port;
        }
        return {};
    }
    // The backend's clients that hold ports for sources.
    std::set<std::string> sourceClients()
    {
        std::set<std::string> owners;
        for (const auto& port : backendPorts())
            if (port.substr(0, port.find(':')) != "Zephra test MIDI")
                owners.insert(port.substr(0, port.find(':')));
        return owners;
    }
    std::string backendClientIdentity(const std::string& name = "Zephra test MIDI")
    {
        char* uuid = jack_get_uuid_for_client_name(observer, name.c_str());
        const std::string text = uuid ? uuid : "";
        if (uuid)
            jack_free(uuid);
        return text;
    }
    bool connects(const std::string& source, const std::string& port)
    {
        jack_port_t* own = jack_port_by_name(observer, port.c_str());
        return own && jack_port_connected_to(own, source.c_str());
    }
    bool startSequencer(const std::string& name)
    {
        auto sequencer = std::make_unique<JackMidiSequencer>(name);
        if (!sequencer->isStarted())
            return false;
        sequencers[sequencer->getPortName()] = std::move(sequencer);
        return true;
    }

    std::unique_ptr<DummyJackServer> server;
    jack_client_t* observer = nullptr;
    std::map<std::string, std::unique_ptr<JackMidiSequencer>> sequencers;
    std::unique_ptr<Platform::MidiClient> client;
};

TEST_F(JackMidiTest, SourcesThatComeAndGoAreHeardThroughPortsNamedAfterThemOnAClientPerProgram)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    EXPECT_EQ(client->getBackendName(), "JACK");
    const std::string identity = backendClientIdentity();
    ASSERT_FALSE(identity.empty()) << "the client is there before any source";

    // The sequencers alive at each step: each starts or ends as a user's would.
    const std::vector<std::set<std::string>> steps = {{"keys"}, {"keys", "pads"}, {"pads"}, {"pads", "drums"}, {}};
    std::map<std::string, std::shared_ptr<Heard>> heard;
    for (const auto& alive : steps) {
        std::string stepName;
        for (const auto& name : alive)
            stepName += name + " ";
        SCOPED_TRACE("alive: " + stepName);
        std::set<std::string> ports;
        for (const auto& name : alive)
            ports.insert(name + ":out");
        for (auto entry = sequencers.begin(); entry != sequencers.end();)
            entry = ports.count(entry->first) ? std::next(entry) : sequencers.erase(entry);
        for (const auto& name : alive) {
            if (!sequencers.count(name + ":out")) {
                ASSERT_TRUE(startSequencer(name)) << "jack_midiseq cannot be started";
            }
        }
        ASSERT_TRUE(waitUntil([&] { return listedSequencers() == ports; }));

        // The system connects what comes and lets go of what went.
        for (auto entry = heard.begin(); entry != heard.end();) {
            if (ports.count(entry->first)) {
                ++entry;
            } else {
                client->disconnectSource(entry->first);
                entry = heard.erase(entry);
            }
        }
        for (const auto& port : ports) {
            if (heard.count(port))
                continue;
            auto listener = std::make_shared<Heard>();
            heard[port] = listener;
            ASSERT_TRUE(client->connectSource(port, [listener](const uint8_t* bytes, size_t length, double) {
                listener->add(bytes, length);
            }));
        }

        // A port for each source, named after it, on a client of its own.
        auto portsAreThere = [&] {
            const auto owned = backendPorts();
            if (owned.size() != ports.size())
                return false;
            std::set<std::string> owners;
            for (const auto& port : ports) {
                const std::string own = ownPort(port);
                if (own.empty())
                    return false;
                owners.insert(own.substr(0, own.find(':')));
            }
            return owners.size() == ports.size();
        };
        EXPECT_TRUE(waitUntil(portsAreThere)) << "a port for each source, named after it, on a client of its program";
        for (const auto& port : ports) {
            EXPECT_TRUE(waitUntil([&] { return connects(port, ownPort(port)); })) << port;
            EXPECT_TRUE(waitUntil([&] { return heard[port]->holds(kPlayedKey); })) << "nothing heard from " << port;
        }
        // Never more source clients than programs there at once: a client
        // whose program went serves the next one.
        for (int number = 3; number <= 5; ++number)
            EXPECT_TRUE(backendClientIdentity("Zephra test MIDI " + std::to_string(number)).empty())
                << "a client opened for every program that came";
        EXPECT_EQ(backendClientIdentity(), identity) << "the same first client, never opened again";
    }
}

// A MIDI source of the test's own process that has made its port but is not
// active yet, as a sequencer starting up is: its cycles play key 60 once it
// runs. A keyboard plays it only once pressed, in one cycle alone: the first
// of the server's cycles in which its port is connected. The server tells
// it of the cycles it ran late (a client, this one or another, not finished
// in time), in which it may have dropped what was played; one that stops
// runs no cycle until it is let go.
class LateSource {
public:
    enum class Plays { everyCycle, oncePressed };

    explicit LateSource(Plays plays = Plays::everyCycle, const char* name = "late")
        : _pressed(plays == Plays::everyCycle ? kAlways : kNotYet)
    {
        _client = Platform::openJackClient(name);
        _port = _client ? jack_port_register(_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) : nullptr;
        if (_port) {
            jack_set_process_callback(_client, &LateSource::process, this);
            jack_set_xrun_callback(_client, &LateSource::lateCycle, this);
        }
    }
    ~LateSource()
    {
        if (!_client)
            return;
        goOn();
        jack_deactivate(_client);
        jack_client_close(_client);
    }
    LateSource(const LateSource&) = delete;
    LateSource& operator=(const LateSource&) = delete;
    bool isMade() const { return _port != nullptr; }
    std::string getPortName() const { return jack_port_name(_port); }
    bool run() { return jack_activate(_client) == 0; }
    // The key, in the next cycle alone in which the port is connected.
    void press() { _pressed.store(kNow, std::memory_order_release); }
    bool hasPlayed() const { return _pressed.load(std::memory_order_acquire) == kPlayed; }
    int getLateCycleCount() const { return _lateCycles.load(); }
    // A frozen program: its next cycle does not end until goOn.
    void stop() { _isStopped.store(true); }
    bool isHeld() const { return _isHeld.load(); }
    void goOn()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _isStopped.store(false);
        _wake.notify_all();
    }

private:
    static constexpr int kAlways = 0, kNotYet = 1, kNow = 2, kPlayed = 3;

    static int process(jack_nframes_t frames, void* context)
    {
        auto* self = static_cast<LateSource*>(context);
        if (self->_isStopped.load()) {
            std::unique_lock<std::mutex> lock(self->_mutex);
            self->_isHeld.store(true);
            self->_wake.wait(lock, [self] { return !self->_isStopped.load(); });
            self->_isHeld.store(false);
        }
        void* midi = jack_port_get_buffer(self->_port, frames);
        jack_midi_clear_buffer(midi);
        int now = kNow;
        if (self->_pressed.load(std::memory_order_acquire) == kAlways
            || (jack_port_connected(self->_port) > 0
                && self->_pressed.compare_exchange_strong(now, kPlayed, std::memory_order_acq_rel)))
            jack_midi_event_write(midi, 0, kPlayedKey.data(), kPlayedKey.size());
        return 0;
    }
    static int lateCycle(void* context)
    {
        static_cast<LateSource*>(context)->_lateCycles.fetch_add(1);
        return 0;
    }

    std::atomic<int> _pressed;
    std::atomic<int> _lateCycles{0};
    std::atomic<bool> _isStopped{false};
    std::atomic<bool> _isHeld{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    jack_client_t* _client = nullptr;
    jack_port_t* _port = nullptr;
};

// A key played once, in one cycle, right after the source has been connected
// (a keyboard pressed as soon as the program says it listens) is heard: the
// connection is made by the time connecting returns, where before it was
// made a moment later and the key went to no one.
TEST_F(JackMidiTest, AKeyPlayedOnceRightAfterItsSourceIsConnectedIsHeard)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    LateSource keyboard(LateSource::Plays::oncePressed);
    ASSERT_TRUE(keyboard.isMade() && keyboard.run());
    const std::string source = keyboard.getPortName();
    ASSERT_TRUE(waitUntil([&] {
        const auto sources = client->getSources();
        return std::any_of(sources.begin(), sources.end(), [&](const auto& endpoint) { return endpoint.identity == source; });
    }));
    auto heard = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource(source, [heard](const uint8_t* bytes, size_t length, double) { heard->add(bytes, length); }));
    EXPECT_TRUE(connects(source, ownPort(source))) << "connected once connecting has returned";
    // A cycle the server ran late may have dropped the key (a loaded
    // machine's loss, not the backend's): it is played again then, in a cycle
    // the server ran in time.
    bool isHeard = false;
    for (int attempt = 0; attempt < 20 && !isHeard; ++attempt) {
        const int lateBefore = keyboard.getLateCycleCount();
        keyboard.press();
        ASSERT_TRUE(waitUntil([&] { return keyboard.hasPlayed(); })) << "the keyboard's port is not connected";
        isHeard = waitUntil([&] { return heard->holds(kPlayedKey) || keyboard.getLateCycleCount() != lateBefore; },
                      std::chrono::seconds(10))
            && heard->holds(kPlayedKey);
        if (!isHeard && keyboard.getLateCycleCount() == lateBefore)
            break; // lost in cycles the server ran in time
    }
    EXPECT_TRUE(isHeard) << "the key is heard";
    client.reset();
}

// The server refuses to connect a source whose client is not active yet: the
// backend connects it once it runs, by itself, and it is heard; a connection
// refused for a moment is not told.
TEST_F(JackMidiTest, ASourceNotRunningYetWhenItIsConnectedIsHeardOnceItRuns)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    LateSource late;
    ASSERT_TRUE(late.isMade());
    const std::string source = late.getPortName();
    ASSERT_TRUE(waitUntil([&] {
        const auto sources = client->getSources();
        return std::any_of(sources.begin(), sources.end(), [&](const auto& endpoint) { return endpoint.identity == source; });
    }));
    LibraryMessageCollector reported;
    auto heard = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource(source, [heard](const uint8_t* bytes, size_t length, double) { heard->add(bytes, length); }));
    // The backend has made its port and asked for the connection, in vain.
    const std::string own = ownPort(source);
    ASSERT_TRUE(waitUntil([&] { return backendPorts() == std::vector<std::string>{own}; })) << reported.takeText();
    EXPECT_FALSE(connects(source, own)) << "the server connects a source that does not run";

    ASSERT_TRUE(late.run());
    EXPECT_TRUE(waitUntil([&] { return connects(source, own); })) << reported.takeText();
    EXPECT_TRUE(waitUntil([&] { return heard->holds(kPlayedKey); }));
    const std::string told = reported.takeText();
    EXPECT_EQ(told.find("cannot be connected"), std::string::npos) << told;
    client.reset();
}

// How a source's program stops running while the server runs on.
enum class Stop { signalled, hanging };

// One source of two stops running (its program stopped by a signal, as
// Ctrl-Z does, or hanging in its cycle): the server runs no client that
// listens to it, but the other source, heard through a client of its own,
// keeps being heard, the one that stopped is named, and it is heard again,
// and named, once it runs again. No client is opened again for it.
class JackMidiStoppedSourceTest : public JackMidiTest, public testing::WithParamInterface<Stop> {};

TEST_P(JackMidiStoppedSourceTest, AStoppedSourceCostsOnlyItsOwnNotesAndIsToldByName)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    const std::string identity = backendClientIdentity();
    LateSource steady(LateSource::Plays::everyCycle, "steady");
    ASSERT_TRUE(steady.isMade() && steady.run());
    LateSource hanging(LateSource::Plays::everyCycle, "hanging");
    std::string stopping;
    if (GetParam() == Stop::signalled) {
        ASSERT_TRUE(startSequencer("stopping")) << "jack_midiseq cannot be started";
        stopping = "stopping:out";
    } else {
        ASSERT_TRUE(hanging.isMade() && hanging.run());
        stopping = hanging.getPortName();
    }
    ASSERT_TRUE(waitUntil([&] {
        const auto sources = client->getSources();
        auto listed = [&](const std::string& name) {
            return std::any_of(sources.begin(), sources.end(), [&](const auto& endpoint) { return endpoint.identity == name; });
        };
        return listed(steady.getPortName()) && listed(stopping);
    }));
    auto heardSteady = std::make_shared<Heard>();
    auto heardStopping = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource(steady.getPortName(),
        [heardSteady](const uint8_t* bytes, size_t length, double) { heardSteady->add(bytes, length); }));
    ASSERT_TRUE(client->connectSource(stopping,
        [heardStopping](const uint8_t* bytes, size_t length, double) { heardStopping->add(bytes, length); }));
    ASSERT_TRUE(waitUntil([&] { return heardSteady->holds(kPlayedKey) && heardStopping->holds(kPlayedKey); }));

    LibraryMessageCollector reported;
    std::vector<std::string> told;
    auto hasTold = [&](const std::string& line) {
        for (auto& taken : reported.takeLines())
            told.push_back(taken);
        return std::find(told.begin(), told.end(), line) != told.end();
    };
    if (GetParam() == Stop::signalled) {
        ASSERT_EQ(kill(sequencers["stopping:out"]->getPid(), SIGSTOP), 0);
    } else {
        hanging.stop();
        ASSERT_TRUE(waitUntil([&] { return hanging.isHeld(); }));
    }
    const std::string stopped = "The MIDI source " + stopping
        + " stopped running: the other MIDI sources are heard without it until it runs again.";
    EXPECT_TRUE(waitUntil([&] { return hasTold(stopped); })) << LibraryMessageCollector::joined(told);
    // The steady source sounds on: a cycle's key after another.
    const size_t before = heardSteady->count(kPlayedKey);
    EXPECT_TRUE(waitUntil([&] { return heardSteady->count(kPlayedKey) >= before + 50; }))
        << "the other source is not heard while one is stopped";
    EXPECT_TRUE(connects(stopping, ownPort(stopping))) << "the stopped source stays connected, on a client of its own";
    const std::string steadyPort = ownPort(steady.getPortName());
    EXPECT_NE(steadyPort.substr(0, steadyPort.find(':')), ownPort(stopping).substr(0, ownPort(stopping).find(':')))
        << "the two sources on clients of their own";
    const std::string stoppingClient = backendClientIdentity(ownPort(stopping).substr(0, ownPort(stopping).find(':')));

    const size_t stoppingBefore = heardStopping->count(kPlayedKey);
    if (GetParam() == Stop::signalled)
        ASSERT_EQ(kill(sequencers["stopping:out"]->getPid(), SIGCONT), 0);
    else
        hanging.goOn();
    const std::string back = "The MIDI source " + stopping + " runs again and is heard again.";
    EXPECT_TRUE(waitUntil([&] { return hasTold(back); })) << LibraryMessageCollector::joined(told);
    EXPECT_TRUE(waitUntil([&] { return heardStopping->count(kPlayedKey) > stoppingBefore; }))
        << "the source that runs again is not heard";
    const size_t steadyAfter = heardSteady->count(kPlayedKey);
    EXPECT_TRUE(waitUntil([&] { return heardSteady->count(kPlayedKey) >= steadyAfter + 50; }));
    hasTold("");
    EXPECT_EQ(std::count(told.begin(), told.end(), stopped), 1) << LibraryMessageCollector::joined(told);
    for (const auto& line : told)
        EXPECT_EQ(line.find("stopped running the client"), std::string::npos) << line;
    EXPECT_EQ(backendClientIdentity(), identity) << "the same first client, never opened again";
    EXPECT_EQ(backendClientIdentity(ownPort(stopping).substr(0, ownPort(stopping).find(':'))), stoppingClient)
        << "the stopped source's client is never opened again";
    client.reset();
}

INSTANTIATE_TEST_SUITE_P(Stops, JackMidiStoppedSourceTest, testing::Values(Stop::signalled, Stop::hanging),
    [](const testing::TestParamInfo<Stop>& info) { return info.param == Stop::signalled ? "Signalled" : "Hanging"; });

// A source that goes takes its port of the client along, whoever listens to
// it; a source of that name that comes again gets a port again, and is heard.
TEST_F(JackMidiTest, TheClientsPortOfASourceThatWentGoesWithIt)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    ASSERT_TRUE(startSequencer("keys"));
    ASSERT_TRUE(waitUntil([&] { return listedSequencers() == std::set<std::string>{"keys:out"}; }));
    auto keys = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource("keys:out", [keys](const uint8_t* bytes, size_t length, double) { keys->add(bytes, length); }));
    ASSERT_TRUE(waitUntil([&] { return keys->holds(kPlayedKey); }));
    sequencers.clear();
    EXPECT_TRUE(waitUntil([&] { return backendPorts().empty(); })) << "a port kept for a source that went";
    ASSERT_TRUE(startSequencer("keys"));
    EXPECT_TRUE(waitUntil([&] { return backendPorts() == std::vector<std::string>{"Zephra test MIDI 1:keys:out"}; }))
        << "the source that comes again is heard through the client kept";
    const size_t before = keys->count(kPlayedKey);
    EXPECT_TRUE(waitUntil([&] { return keys->count(kPlayedKey) > before; })) << "the source that came again is not heard";
}

// The server holds a limited number of clients: the backend opens a client
// for the sources of 16 programs at most, and the sources of the programs
// beyond are heard through its first client, which is told once.
TEST_F(JackMidiTest, SourcesOfMoreProgramsThanTheBackendHasClientsForAreHeardThroughItsFirstClient)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    const int programs = 18;
    std::vector<std::unique_ptr<LateSource>> keyboards;
    std::vector<std::string> sources;
    for (int i = 0; i < programs; ++i) {
        const std::string name = "many" + std::to_string(i + 1);
        keyboards.push_back(std::make_unique<LateSource>(LateSource::Plays::everyCycle, name.c_str()));
        ASSERT_TRUE(keyboards.back()->isMade() && keyboards.back()->run()) << name;
        sources.push_back(keyboards.back()->getPortName());
    }
    ASSERT_TRUE(waitUntil([&] {
        const auto listed = client->getSources();
        return std::all_of(sources.begin(), sources.end(), [&](const std::string& source) {
            return std::any_of(listed.begin(), listed.end(), [&](const auto& endpoint) { return endpoint.identity == source; });
        });
    }));
    LibraryMessageCollector reported;
    std::vector<std::shared_ptr<Heard>> heard;
    for (const auto& source : sources) {
        heard.push_back(std::make_shared<Heard>());
        ASSERT_TRUE(client->connectSource(source,
            [listener = heard.back()](const uint8_t* bytes, size_t length, double) { listener->add(bytes, length); }));
    }
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_TRUE(waitUntil([&] { return heard[i]->holds(kPlayedKey); })) << "nothing heard from " << sources[i];
    std::set<std::string> ownClients;
    int onTheFirst = 0;
    for (const auto& port : backendPorts()) {
        const std::string owner = port.substr(0, port.find(':'));
        if (owner == "Zephra test MIDI")
            ++onTheFirst;
        else
            ownClients.insert(owner);
    }
    EXPECT_EQ(ownClients.size(), 16u);
    EXPECT_EQ(onTheFirst, programs - 16);
    int shared = 0;
    for (const auto& line : reported.takeLines())
        shared += line.find("which the sources of other programs share") != std::string::npos;
    EXPECT_EQ(shared, 1);
    client.reset();
}

TEST_F(JackMidiTest, AStoppedServerKeepsNoCallerWaitingAndIsToldOnce)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    ASSERT_TRUE(startSequencer("keys"));
    ASSERT_TRUE(waitUntil([&] { return listedSequencers() == std::set<std::string>{"keys:out"}; }))
        << "the source: " << sequencers["keys:out"]->getOutput() << "\nthe server: " << server->getOutput();
    auto keys = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource("keys:out", [keys](const uint8_t* bytes, size_t length, double) { keys->add(bytes, length); }));
    ASSERT_TRUE(waitUntil([&] { return keys->holds(kPlayedKey); }));

    LibraryMessageCollector reported;
    ASSERT_EQ(kill(server->getPid(), SIGSTOP), 0);
    // Sources come and go while the server cannot hear of it.
    sequencers.clear();
    ASSERT_TRUE(startSequencer("pads"));
    // What a window does meanwhile: the source that went is let go of, the
    // system is closed and opened again, and closed at the end.
    auto calls = std::async(std::launch::async, [&] {
        client->disconnectSource("keys:out");
        client->connectSource("keys:out", [](const uint8_t*, size_t, double) {});
        client.reset();
        std::string again;
        auto reopened = Platform::createJackMidiClient("Zephra test", &again);
        const bool opened = reopened != nullptr;
        reopened.reset();
        return opened;
    });
    const bool returned = calls.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    kill(server->getPid(), SIGCONT);
    EXPECT_TRUE(returned) << "the calls wait for the stopped server";
    EXPECT_TRUE(calls.get()) << "a server that does not answer yet gets its client when it answers";
    std::vector<std::string> told;
    for (const auto& line : reported.takeLines())
        if (line.find("did not answer") != std::string::npos)
            told.push_back(line);
    EXPECT_EQ(told, std::vector<std::string>{"The JACK server did not answer within 2 seconds."});

    // Once the server runs again, the source that came is heard.
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    ASSERT_TRUE(waitUntil([&] { return listedSequencers() == std::set<std::string>{"pads:out"}; }))
        << "the source: " << sequencers["pads:out"]->getOutput() << "\nthe server: " << server->getOutput();
    auto pads = std::make_shared<Heard>();
    ASSERT_TRUE(client->connectSource("pads:out", [pads](const uint8_t* bytes, size_t length, double) { pads->add(bytes, length); }));
    EXPECT_TRUE(waitUntil([&] { return pads->holds(kPlayedKey); }));
}

TEST_F(JackMidiTest, AServerThatGoesAwayTakesItsSourcesAlongAndIsToldAsAChange)
{
    std::string error;
    client = Platform::createJackMidiClient("Zephra test", &error);
    ASSERT_NE(client, nullptr) << error;
    ASSERT_TRUE(startSequencer("keys"));
    ASSERT_TRUE(waitUntil([&] { return listedSequencers() == std::set<std::string>{"keys:out"}; }))
        << "the source: " << sequencers["keys:out"]->getOutput() << "\nthe server: " << server->getOutput();
    std::atomic<bool> changed{false};
    client->setConfigurationChangedCallback([&] { changed = true; });
    jack_client_close(observer);
    observer = nullptr;
    server->stop();
    EXPECT_TRUE(waitUntil([&] { return changed.load() && client->getSources().empty(); }))
        << "the sources of a server that went are gone";
    client->setConfigurationChangedCallback(nullptr);
    EXPECT_FALSE(client->connectSource("keys:out", [](const uint8_t*, size_t, double) {}));
}

} // namespace platform_jack_midi_test
