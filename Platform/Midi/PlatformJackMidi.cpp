// The MIDI backend on a JACK server: a client of the program's own ("Zephra
// MIDI"), opened once, that lists the server's ports and has an output port
// for each destination it has sent to, and a small client for each program
// whose sources it listens to ("Zephra MIDI 1", "Zephra MIDI 2"..., each kept
// for another program's sources once its program's have gone), with an input
// port for each of them; every port is named after the port it is connected
// to. Sources are the MIDI output ports of the
// server's other clients, destinations their MIDI input ports; an endpoint's
// identity and name are its full JACK port name.
//
// A client per program because the server runs a client only once every
// client whose ports it listens to has run in the cycle: a program that
// stops (Ctrl-Z, a debugger) or hangs in its cycle keeps its own client of
// ours from running and no other. None of our clients is connected to
// another, so none waits for another. A server holds a limited number of
// clients (64 by default): past kJackMidiSourceClients programs, the sources
// of the others are held by the first client, which lets go of a source whose
// program holds it back (watchSources).
//
// Every libjack call that asks the server something (opening and closing the
// client, registering, connecting and removing ports) runs on the client's
// JackCaller thread: a stalled server keeps that thread waiting, never the
// thread that lists, connects or closes. Disconnecting a source only queues
// its work and returns; connecting one (its port made and connected, so that
// what the source plays once the call has returned is heard), making and
// closing the client wait for the server up to the caller's limit and then
// go on without it. A server that does not answer within the limit is told
// once: in the library messages, and as a configuration change whose problem
// the owner takes.
// The same thread looks at the server's ports 50 times a second (a read of
// libjack's shared memory) and tells of sources and destinations that came or
// went; a server that went away leaves none.
//
// JACK's process threads neither allocate nor wait: each client's copies what
// its input ports received into a ring buffer of its own (sized once, one
// writer and one reader), and a reader thread of the backend's own passes
// what every ring holds to the sources' callbacks; what is sent waits in a
// second ring buffer until the next cycle writes it to the output ports. A
// server that runs the client late runs it twice in the next cycle: what the
// second call finds again is passed on once, and the late calls are told in
// the library messages (PlatformJackMidiCycles.h).
#include "Platform/Midi/PlatformMidi.h"

#include "Platform/Midi/PlatformJackClientProcess.h"
#include "Platform/Midi/PlatformJackMidiCycles.h"
#include "Platform/Midi/PlatformJackMidiLeftOut.h"
#include "Platform/Midi/PlatformMidiScheduler.h"
#include "Platform/System/PlatformCancellation.h"
#include "Platform/System/PlatformClock.h"
#include "Platform/System/PlatformJackCaller.h"
#include "Platform/System/PlatformJackServer.h"
#include "Platform/System/PlatformLibraryMessages.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <semaphore.h>

namespace Platform {

namespace {

// How long the thread that lists, connects or closes waits for the server.
constexpr std::chrono::milliseconds kJackMidiAnswerLimit{2000};
// How often the client looks at the server's ports.
constexpr std::chrono::milliseconds kJackMidiLookInterval{20};
// How often a look mends what a call could not make (a port, a connection),
// and how long it waits before it tries one again.
constexpr std::chrono::milliseconds kJackMidiMendInterval{250};
constexpr std::chrono::milliseconds kJackMidiMendAgain{500};
// How long a client just activated may go without its first cycle, in
// seconds, before it is opened again.
constexpr double kJackMidiFirstCycleWait = 0.25;
// The client is held back by a source when the server has begun cycles for
// this long without running it (and at least this many periods): a source
// whose program is stopped is then let go of at once.
constexpr double kJackMidiHeldSeconds = 0.03;
constexpr uint64_t kJackMidiHeldPeriods = 3;
// With no stopped program to blame, the sources are tried in groups after
// the client has been held back this long; a group whose programs are not
// known holds it back in a trial only after the longer time.
constexpr double kJackMidiHeldSecondsUnknown = 0.5;
constexpr double kJackMidiHeldSecondsInTrial = 0.1;
// A trial that has not held the client back for this long is passed: a
// tenth of a second for a source whose program ran again, a second (more
// than the server's client timeout) for one whose program is not known.
constexpr double kJackMidiTrialSeconds = 0.1;
constexpr double kJackMidiTrialSecondsUnknown = 1.0;
// A source that held the client back, whose program is not known, is tried
// again after this, then twice as long each time, up to the longest.
constexpr double kJackMidiTryAgainFirst = 1.0;
constexpr double kJackMidiTryAgainLongest = 8.0;
// Ports the clients can hold at once, both directions together.
constexpr int kJackMidiPortSlots = 256;
// Clients for the sources of one program each: a few programs at most on
// most desks, while the server's clients are limited (JACK's default is 64,
// every other program's included).
constexpr int kJackMidiSourceClients = 16;
constexpr size_t kJackMidiSourceRingBytes = size_t(1) << 16;
// The longest message carried whole; a longer one (a long system-exclusive
// dump) is dropped rather than allocated for on the process thread.
constexpr size_t kJackMidiLongestMessage = 4096;
constexpr size_t kJackMidiRingBytes = size_t(1) << 18;

// A message in a ring buffer: this, then its bytes.
struct JackMidiRecord {
    uint32_t generation; // of the slot's use the message belongs to
    uint16_t slot;
    uint16_t length;
    double timestamp;
};

// A port of a client. The port pointer is set by the caller's thread once
// the server has made the port and cleared before it is removed; the
// generation tells one use of the slot from the next; the side is the
// client that holds the port (0: the first, n: source client n), set before
// the port pointer and changed only while it is cleared.
struct JackMidiPortSlot {
    std::atomic<jack_port_t*> port{nullptr};
    std::atomic<uint32_t> generation{0};
    std::atomic<bool> isInput{true};
    std::atomic<int> side{0};
};

struct JackMidiState;

// A client for the sources of one program. Its process thread copies what its
// ports received into its ring; the caller's thread opens and closes it and
// watches whether the server runs it.
struct JackMidiSourceSide {
    JackMidiSourceSide()
    {
        received = jack_ringbuffer_create(kJackMidiSourceRingBytes);
        jack_ringbuffer_mlock(received);
    }
    ~JackMidiSourceSide() { jack_ringbuffer_free(received); }
    JackMidiSourceSide(const JackMidiSourceSide&) = delete;
    JackMidiSourceSide& operator=(const JackMidiSourceSide&) = delete;

    JackMidiState* state = nullptr;
    int index = 0;
    // The caller's thread alone, and the process thread once active.
    jack_client_t* client = nullptr;
    // The caller's thread alone: its name on the server, and the client
    // whose sources it holds (empty: none now, kept for the next).
    std::string name;
    std::string prefix;
    std::string program;
    JackServerLoss serverLoss;
    JackRunningClient runsCycles;
    std::atomic<uint64_t> cycles{0};
    std::atomic<bool> isInCycle{false};
    // The process thread alone, but for the sentence a look takes of it.
    JackMidiCycleReading cycleReading;
    // Process thread → reader thread.
    jack_ringbuffer_t* received = nullptr;
    // The looks alone: its cycles as the last look saw them and the
    // server's then; the program's process (-1: not looked for yet); the
    // sources told stopped while the server does not run it.
    uint64_t cyclesSeen = 0;
    uint64_t serverCyclesAtCycle = 0;
    int pid = -1;
    std::vector<std::string> toldStopped;
};

// What the slot holds as the lists see it (under the state's mutex).
struct JackMidiSlotUse {
    std::string identity;
    bool isInput = true;
    bool isTaken = false;
};

struct JackMidiListener {
    uint32_t generation = 0;
    MidiReadCallback callback;
};

// The client's state, kept by every call queued on the caller's thread: a
// call that runs after the client object is gone (a server that answered
// late) still finds it.
struct JackMidiState {
    explicit JackMidiState(std::string name) : clientName(std::move(name))
    {
        received = jack_ringbuffer_create(kJackMidiRingBytes);
        sent = jack_ringbuffer_create(kJackMidiRingBytes);
        jack_ringbuffer_mlock(received);
        jack_ringbuffer_mlock(sent);
        sem_init(&receivedWake, 0, 0);
        for (size_t side = 0; side < sourceSides.size(); ++side) {
            sourceSides[side].state = this;
            sourceSides[side].index = int(side) + 1;
        }
    }
    ~JackMidiState()
    {
        jack_ringbuffer_free(received);
        jack_ringbuffer_free(sent);
        sem_destroy(&receivedWake);
    }
    JackMidiState(const JackMidiState&) = delete;
    JackMidiState& operator=(const JackMidiState&) = delete;

    const std::string clientName;

    // The caller's thread alone, and the process thread once active.
    jack_client_t* client = nullptr;
    std::string ownPrefix;
    std::atomic<bool> isOpen{false};
    std::atomic<bool> serverGone{false};
    // A server answered an open, or refused one, even if no client came of
    // it: the looks open the client once it takes one.
    std::atomic<bool> wasServerThere{false};
    JackServerLoss serverLoss;
    JackRunningClient runsCycles;
    std::atomic<double> sampleRate{48000.0};
    std::atomic<uint64_t> cycles{0};
    std::atomic<bool> isInCycle{false};
    std::array<JackMidiPortSlot, kJackMidiPortSlots> slots;
    // Source client n is sourceSides[n - 1].
    std::array<JackMidiSourceSide, kJackMidiSourceClients> sourceSides;
    JackMidiSourceSide& sideOf(int side) { return sourceSides[size_t(side - 1)]; }
    jack_client_t* clientOf(int side) { return side == 0 ? client : sideOf(side).client; }
    // The caller's thread alone: whether the sources of a program were put
    // on the first client for want of a client of their own.
    bool isSharingTold = false;

    // The process thread alone, but for the sentence a look takes of it.
    JackMidiCycleReading cycleReading;
    // The process thread alone.
    std::array<void*, kJackMidiPortSlots> outputBuffers{};
    std::array<uint8_t, kJackMidiLongestMessage> processBytes{};

    // Process thread → reader thread, and scheduler thread → process thread;
    // one writer and one reader each.
    jack_ringbuffer_t* received = nullptr;
    jack_ringbuffer_t* sent = nullptr;
    sem_t receivedWake{};

    // The lists and the slots' uses.
    std::mutex mutex;
    std::vector<MidiEndpoint> sources;
    std::vector<MidiEndpoint> destinations;
    std::array<JackMidiSlotUse, kJackMidiPortSlots> uses;
    std::map<std::string, int> inputSlots;
    std::map<std::string, int> outputSlots;
    std::function<void()> configurationChanged;
    // What the owner has not taken yet of a server that did not answer.
    std::string problem;
    // Held while the configuration-changed callback runs.
    std::mutex tellMutex;

    // The callbacks, held by the reader thread while it calls one.
    std::mutex listenerMutex;
    std::array<JackMidiListener, kJackMidiPortSlots> listeners;

    // The caller's thread alone: what the looks mend. A port or connection
    // that a call could not make (a server that gave up on it, a source not
    // active yet) is made again by a later look while its endpoint is
    // listed, and told once when it stays unmade for the answer limit.
    struct Mending {
        uint32_t generation = 0;
        std::chrono::steady_clock::time_point triedAt{};
        std::chrono::steady_clock::time_point failingSince{};
        bool isTold = false;
    };
    std::array<Mending, kJackMidiPortSlots> mendings;
    std::chrono::steady_clock::time_point mendedAt{};
    std::chrono::steady_clock::time_point openTriedAt{};
    // Set by close: the client is not opened again.
    bool isClosed = false;
    // Set once the lists were taken from a server that answered.
    std::atomic<bool> hasListed{false};
    // Whether the server has left the client out of its cycles.
    JackMidiLeftOutWatch leftOut{kJackMidiAnswerLimit};
    // The server's cycles as the looks see them: its frame count at the
    // start of its cycles moves only while it runs them (a stopped server
    // begins none), whether or not it runs this process's clients.
    uint64_t serverCycles = 0;
    jack_nframes_t serverFrame = 0;
    uint64_t serverFramesLeft = 0;
    bool hasServerFrame = false;
    bool countServerCycles();

    // The sources let go of because their client held this one back (the
    // server runs no client whose source's client has not run): connected
    // again, on trial, once their program runs again.
    struct HeldSource {
        uint32_t generation = 0;
        std::string identity;
        // The source's program, found stopped; 0 when not known.
        int pid = 0;
        bool isTold = false;
        bool isOnTrial = false;
        std::chrono::steady_clock::time_point tryAt{};
        double tryAgainIn = kJackMidiTryAgainFirst;
    };
    std::map<int, HeldSource> heldSources;
    // The client's cycles as the last look saw them, and the server's then.
    uint64_t ownCyclesSeen = 0;
    uint64_t serverCyclesAtOwn = 0;
    // The server's cycles when the last trial began, or sources were let go of.
    uint64_t trialServerCycles = 0;
    uint64_t ownCyclesAtTrial = 0;
    uint64_t actedServerCycles = 0;
    // How many of the sources due the next trial takes; 0: all.
    size_t nextTrialTake = 0;
    bool watchSources(std::chrono::steady_clock::time_point now);
    void letGo(int slot, HeldSource& held);
    void tellStopped(HeldSource& held);
    uint64_t periodsIn(double seconds);

    void open();
    void close();
    void closeClient();
    int sideFor(const std::string& program);
    bool openSide(int side, const std::string& program);
    void closeSide(int side);
    void leaveSide(int side);
    bool hasPorts(int side);
    void watchSourceSides();
    void processSide(JackMidiSourceSide& side, jack_nframes_t frames) noexcept;
    bool readInputs(int side, jack_client_t* owner, JackMidiCycleReading& reading, jack_ringbuffer_t* ring,
        jack_nframes_t frames) noexcept;
    void reopenIfLeftOut(std::chrono::steady_clock::time_point now, bool hasServerCycled);
    void look();
    void mend();
    Mending& mendingOf(int slot, uint32_t generation);
    void tellUnmade(int slot, uint32_t generation, const std::string& sentence);
    bool openPort(int slot, uint32_t generation, const std::string& identity, bool isInput);
    void awaitConnection(int slot, const std::string& identity);
    bool sideRunsWith(int side);
    bool connectPort(int slot, uint32_t generation, jack_port_t* port, const std::string& identity, bool isInput);
    void closePort(int slot);
    void releasePort(int slot);
    void process(jack_nframes_t frames) noexcept;
    int takeSlot(const std::string& identity, bool isInput, uint32_t* generation);
};

int jackMidiProcess(jack_nframes_t frames, void* argument)
{
    // libjack cancels this thread when the client is deactivated: the cycle
    // runs to its end first.
    auto* state = static_cast<JackMidiState*>(argument);
    auto cycle = [=]() noexcept { state->process(frames); };
    callWithCancellationHeldOff(cycle);
    return 0;
}

void jackMidiServerGone(jack_status_t, const char*, void* argument)
{
    auto* state = static_cast<JackMidiState*>(argument);
    state->serverLoss.noteServerGone();
    state->runsCycles.stop();
    state->serverGone.store(true);
}

int jackMidiSideProcess(jack_nframes_t frames, void* argument)
{
    auto* side = static_cast<JackMidiSourceSide*>(argument);
    auto cycle = [=]() noexcept { side->state->processSide(*side, frames); };
    callWithCancellationHeldOff(cycle);
    return 0;
}

void jackMidiSideServerGone(jack_status_t, const char*, void* argument)
{
    auto* side = static_cast<JackMidiSourceSide*>(argument);
    side->serverLoss.noteServerGone();
    side->runsCycles.stop();
    side->state->serverGone.store(true);
}

// A port name of the client's own after the endpoint's full name, within
// JACK's length for a port's short name.
std::string jackMidiPortName(const std::string& identity, int slot, bool isTaken)
{
    const size_t longest = 200;
    std::string name = identity;
    if (name.size() > longest) {
        size_t end = longest;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end; // not inside a character
        name.resize(end);
    }
    return isTaken ? name + " (" + std::to_string(slot + 1) + ")" : name;
}

// A client that libjack left holding the wake-up of a gone client is opened
// again by openJackClient before it comes here. Should the server still not
// wake the client it has just activated, its process thread waiting for its
// first cycle while the server runs the others, the same client opened again
// runs: a client that has had no cycle a quarter of a second after its
// activation is therefore closed and opened again before any port of it is
// made, so that the sources it listens to lose nothing; the next one waits
// half a second, and one still not woken then is left to the looks (the
// start waits no longer than the limit).
void JackMidiState::open()
{
    if (client || isClosed)
        return;
    openTriedAt = std::chrono::steady_clock::now();
    for (double firstCycleWait = kJackMidiFirstCycleWait;; firstCycleWait *= 2) {
        bool isServerThere = false;
        jack_client_t* opened = openJackClient(clientName, JackServerQuery::mayBeAbsent, &isServerThere);
        if (isServerThere)
            wasServerThere.store(true);
        if (!opened)
            return;
        serverGone.store(false);
        client = opened;
        hasServerFrame = false;
        countServerCycles();
        leftOut.reset(cycles.load(), serverCycles);
        serverLoss.noteOpened();
        ownPrefix = std::string(jack_get_client_name(client)) + ":";
        sampleRate.store(double(jack_get_sample_rate(client)));
        jack_set_process_callback(client, &jackMidiProcess, this);
        jack_on_info_shutdown(client, &jackMidiServerGone, this);
        const uint64_t cyclesBefore = cycles.load();
        if (jack_activate(client) != 0) {
            jack_client_close(client);
            serverLoss.noteClosed();
            client = nullptr;
            return;
        }
        runsCycles.start();
        isOpen.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(firstCycleWait);
        while (cycles.load() == cyclesBefore && !serverGone.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cycles.load() != cyclesBefore || serverGone.load()
            || firstCycleWait >= 2 * kJackMidiFirstCycleWait)
            return; // a client the server still has not woken is left to the looks
        reportLibraryMessage("The JACK server did not wake the client " + clientName
            + " after its activation: it is opened again before its ports are made.");
        closeClient();
    }
}

void JackMidiState::close()
{
    isClosed = true;
    for (int side = 1; side <= kJackMidiSourceClients; ++side)
        closeSide(side);
    closeClient();
}

// The first client alone: the source clients keep running.
void JackMidiState::closeClient()
{
    for (auto& slot : slots)
        if (slot.side.load() == 0)
            slot.port.store(nullptr);
    if (!client)
        return;
    runsCycles.stop();
    if (!serverGone.load())
        jack_deactivate(client);
    jack_client_close(client);
    serverLoss.noteClosed();
    client = nullptr;
    isOpen.store(false);
}

// The client of the program's sources: the one that holds them already, or
// one left without sources, or a new one; 0, the first client, when every
// source client is taken or the server takes no more (told once). A source
// client stays open once its program's sources have gone, for the next
// program's: a client opened and closed for every source that comes and goes
// would have the server tell every other client of each (libjack in other
// programs, `jack_lsp` among them, has been seen to hang in its close when
// such news came in meanwhile).
int JackMidiState::sideFor(const std::string& program)
{
    int idle = 0;
    int unused = 0;
    for (int side = 1; side <= kJackMidiSourceClients; ++side) {
        JackMidiSourceSide& held = sideOf(side);
        if (held.client && held.program == program)
            return side;
        if (held.client && held.program.empty() && idle == 0)
            idle = side;
        if (!held.client && unused == 0)
            unused = side;
    }
    if (idle > 0) {
        JackMidiSourceSide& held = sideOf(idle);
        held.program = program;
        held.pid = -1;
        held.toldStopped.clear();
        held.cyclesSeen = held.cycles.load();
        held.serverCyclesAtCycle = serverCycles;
        return idle;
    }
    if (unused > 0 && openSide(unused, program))
        return unused;
    if (!isSharingTold) {
        isSharingTold = true;
        reportLibraryMessage("The MIDI sources of " + program + " are heard through the client " + clientName
            + ", which the sources of other programs share: " + std::to_string(kJackMidiSourceClients)
            + " programs have a client of their own already, or the JACK server takes no more clients.");
    }
    return 0;
}

// As open: a client the server does not wake after its activation is opened
// again once, before its ports are made.
bool JackMidiState::openSide(int index, const std::string& program)
{
    JackMidiSourceSide& side = sideOf(index);
    // Numbered: the client serves one program after another.
    const std::string name = clientName + " " + std::to_string(index);
    for (double firstCycleWait = kJackMidiFirstCycleWait;; firstCycleWait *= 2) {
        jack_client_t* opened = openJackClient(name, JackServerQuery::mayBeAbsent);
        if (!opened)
            return false;
        side.client = opened;
        side.serverLoss.noteOpened();
        side.name = jack_get_client_name(opened);
        side.prefix = side.name + ":";
        side.program = program;
        side.pid = -1;
        side.toldStopped.clear();
        jack_set_process_callback(opened, &jackMidiSideProcess, &side);
        jack_on_info_shutdown(opened, &jackMidiSideServerGone, &side);
        const uint64_t cyclesBefore = side.cycles.load();
        if (jack_activate(opened) != 0) {
            closeSide(index);
            return false;
        }
        side.runsCycles.start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(firstCycleWait);
        while (side.cycles.load() == cyclesBefore && !serverGone.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        side.cyclesSeen = side.cycles.load();
        side.serverCyclesAtCycle = serverCycles;
        if (side.cycles.load() != cyclesBefore || serverGone.load() || firstCycleWait >= 2 * kJackMidiFirstCycleWait)
            return true; // a client the server still has not woken is left to the looks
        reportLibraryMessage("The JACK server did not wake the client " + side.name
            + " after its activation: it is opened again before its ports are made.");
        closeSide(index);
    }
}

// With every port of it: the server takes them along.
void JackMidiState::closeSide(int index)
{
    JackMidiSourceSide& side = sideOf(index);
    if (!side.client)
        return;
    for (auto& slot : slots)
        if (slot.side.load() == index)
            slot.port.store(nullptr);
    side.runsCycles.stop();
    if (!serverGone.load())
        jack_deactivate(side.client);
    jack_client_close(side.client);
    side.serverLoss.noteClosed();
    side.client = nullptr;
    side.program.clear();
    side.toldStopped.clear();
}

bool JackMidiState::hasPorts(int side)
{
    return std::any_of(slots.begin(), slots.end(),
        [&](const JackMidiPortSlot& slot) { return slot.side.load() == side && slot.port.load(); });
}

// A source client the server has begun cycles without, while it runs the
// first client, is held back by its program: stopped (Ctrl-Z, a debugger),
// as its process tells, after a few periods; hanging in its cycle, or of a
// process not known, after half a second. Its connected sources are named
// then, and again once it runs. Nothing else needs doing: no other client
// of ours listens to it, and the server connects and runs it again as it
// was. A source client with no source connected is held back by none: left
// out by the server, it is opened again, as the first client is.
void JackMidiState::watchSourceSides()
{
    const uint64_t heldAfter = std::max(kJackMidiHeldPeriods, periodsIn(kJackMidiHeldSeconds));
    const uint64_t heldAfterUnknown = std::max(heldAfter, periodsIn(kJackMidiHeldSecondsUnknown));
    const uint64_t leftOutAfter = std::max(heldAfter, periodsIn(kJackMidiAnswerLimit.count() / 1000.0));
    for (int index = 1; index <= kJackMidiSourceClients; ++index) {
        JackMidiSourceSide& side = sideOf(index);
        if (!side.client)
            continue;
        const uint64_t own = side.cycles.load();
        if (own != side.cyclesSeen) {
            side.cyclesSeen = own;
            side.serverCyclesAtCycle = serverCycles;
            for (const std::string& identity : side.toldStopped)
                reportLibraryMessage("The MIDI source " + identity + " runs again and is heard again.");
            side.toldStopped.clear();
            side.pid = -1;
            continue;
        }
        const uint64_t heldFor = serverCycles - side.serverCyclesAtCycle;
        if (!side.toldStopped.empty() || heldFor < heldAfter)
            continue;
        std::vector<std::string> connected;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (int slot = 0; slot < kJackMidiPortSlots; ++slot) {
                const JackMidiSlotUse& use = uses[size_t(slot)];
                jack_port_t* port = slots[size_t(slot)].port.load(std::memory_order_acquire);
                if (use.isTaken && use.isInput && port && slots[size_t(slot)].side.load() == index
                    && jack_port_connected_to(port, use.identity.c_str()))
                    connected.push_back(use.identity);
            }
        }
        if (connected.empty()) {
            if (heldFor < leftOutAfter)
                continue;
            reportLibraryMessage("The JACK server stopped running the client " + side.name + ", which is opened again.");
            const std::string program = side.program;
            closeSide(index);
            openSide(index, program);
            mendedAt = {};
            for (auto& mending : mendings)
                mending.triedAt = {};
            continue;
        }
        if (side.pid < 0)
            side.pid = findJackClientProcess(side.program);
        if (!(side.pid > 0 && isProcessStopped(side.pid)) && heldFor < heldAfterUnknown)
            continue;
        for (const std::string& identity : connected)
            reportLibraryMessage("The MIDI source " + identity
                + " stopped running: the other MIDI sources are heard without it until it runs again.");
        side.toldStopped = std::move(connected);
    }
}

// A loaded server can leave one client out of its cycles for good while it
// runs the others (seen: the server triggers the client every cycle and the
// client never wakes, after the server gave up on a request or notification
// of the process's). What the sources play is then lost: the client is
// closed and opened again, and the looks make its ports and connections
// again for the sources it listened to. A client the server merely runs
// late (not yet after its activation, or as late as every other client) is
// kept: opening it again would cost the notes it is about to play.
void JackMidiState::reopenIfLeftOut(std::chrono::steady_clock::time_point now, bool hasServerCycled)
{
    if (!client || !isOpen.load() || serverGone.load()) {
        leftOut.reset(cycles.load(), serverCycles);
        return;
    }
    const jack_nframes_t frames = jack_get_buffer_size(client);
    // The others run when the process's other clients do, or, with none of
    // them on the server (the sound through another system), when the
    // server begins cycles.
    leftOut.look(now, cycles.load(), serverCycles,
        haveJackClientsCycledWithin(5 * kJackMidiLookInterval) || hasServerCycled,
        frames > 0 ? sampleRate.load() / double(frames) : 0.0);
    if (!leftOut.isLeftOut())
        return;
    reportLibraryMessage("The JACK server stopped running the client " + clientName + ", which is opened again.");
    closeClient();
    open();
    mendedAt = {};
    for (auto& mending : mendings)
        mending.triedAt = {};
}

// Counts the cycles the server has begun since the last call, in periods;
// whether it has begun any.
bool JackMidiState::countServerCycles()
{
    const jack_nframes_t frame = jack_last_frame_time(client);
    const jack_nframes_t period = jack_get_buffer_size(client);
    const bool hasCycled = hasServerFrame && frame != serverFrame;
    if (hasServerFrame && period > 0) {
        serverFramesLeft += jack_nframes_t(frame - serverFrame);
        serverCycles += serverFramesLeft / period;
        serverFramesLeft %= period;
    }
    serverFrame = frame;
    hasServerFrame = true;
    return hasCycled;
}

uint64_t JackMidiState::periodsIn(double seconds)
{
    const jack_nframes_t frames = jack_get_buffer_size(client);
    return frames > 0 ? uint64_t(seconds * sampleRate.load() / double(frames)) : 0;
}

void JackMidiState::tellStopped(HeldSource& held)
{
    if (held.isTold)
        return;
    held.isTold = true;
    reportLibraryMessage("The MIDI source " + held.identity
        + " stopped running: the other MIDI sources are heard without it until it runs again.");
}

// Disconnects the source from its port; the port stays.
void JackMidiState::letGo(int slot, HeldSource& held)
{
    held.isOnTrial = false;
    jack_port_t* port = slots[size_t(slot)].port.load(std::memory_order_acquire);
    if (port && jack_port_connected_to(port, held.identity.c_str()))
        jack_disconnect(client, held.identity.c_str(), jack_port_name(port));
}

// The sources the first client holds (those of the programs beyond the
// source clients'). The server runs a client only once every client whose
// ports it listens to has run in the cycle: a source whose program stopped
// (Ctrl-Z, a debugger) or hangs keeps this client, and so every other source
// it holds, from being heard.
// A client the server has begun cycles without for a few periods is held
// back so: the sources whose programs are stopped are let go of at once.
// With none stopped, after half a second the sources are let go of all
// together and tried again, all at once, then in halves, so that the one to
// blame is found in a few trials (a client left out with no source connected is opened again
// by the left-out check). A source let go of is tried again once its
// program runs again, or, not known, after a second, two, and so on up to
// eight: a trial that holds the client back lets it go again, one that does
// not for a tenth of a second (a second when its program is not known)
// makes it heard again. Its stop and its return
// are told by its name. While a client of the server does not run, the
// server takes a change of its connections into its cycles only once its
// client timeout has passed (half a second on a server without real-time
// scheduling): a connection let go of or tried counts from then on. True
// while the client is held back by a source, so that the left-out check
// waits.
bool JackMidiState::watchSources(std::chrono::steady_clock::time_point now)
{
    if (!client || !isOpen.load() || serverGone.load()) {
        ownCyclesSeen = cycles.load();
        serverCyclesAtOwn = serverCycles;
        return false;
    }
    const uint64_t own = cycles.load();
    if (own != ownCyclesSeen) {
        ownCyclesSeen = own;
        serverCyclesAtOwn = serverCycles;
    }
    const uint64_t heldFor = serverCycles - serverCyclesAtOwn;
    const uint64_t heldAfter = std::max(kJackMidiHeldPeriods, periodsIn(kJackMidiHeldSeconds));
    auto isConnected = [&](int slot, const std::string& identity) {
        jack_port_t* port = slots[size_t(slot)].port.load(std::memory_order_acquire);
        return port && jack_port_connected_to(port, identity.c_str());
    };
    auto acted = [&] {
        actedServerCycles = serverCycles;
        serverCyclesAtOwn = serverCycles;
        return true;
    };
    // A source let go of whose connection the server still runs.
    bool isLettingGo = false;
    for (auto& [slot, held] : heldSources)
        if (!held.isOnTrial && isConnected(slot, held.identity))
            isLettingGo = true;
    const bool isActing = isLettingGo || serverCycles - actedServerCycles < 2 * heldAfter;

    // A trial under way: in effect, then passed or failed.
    std::vector<int> onTrial;
    bool isKnown = true;
    bool isInEffect = true;
    for (auto& [slot, held] : heldSources)
        if (held.isOnTrial) {
            onTrial.push_back(slot);
            isKnown = isKnown && held.pid > 0;
            isInEffect = isInEffect && isConnected(slot, held.identity);
        }
    if (!onTrial.empty()) {
        if (!isInEffect && serverCycles - trialServerCycles < periodsIn(2.0 * kJackMidiAnswerLimit.count() / 1000.0)) {
            // Not connected yet: the trial counts from then.
            ownCyclesAtTrial = own;
            serverCyclesAtOwn = serverCycles;
            return true;
        }
        if (isInEffect && heldFor >= std::max(heldAfter, isKnown ? 0 : periodsIn(kJackMidiHeldSecondsInTrial))) {
            for (int slot : onTrial) {
                HeldSource& held = heldSources[slot];
                letGo(slot, held);
                if (onTrial.size() == 1) {
                    tellStopped(held);
                    held.tryAt = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(held.tryAgainIn));
                    held.tryAgainIn = std::min(2 * held.tryAgainIn, kJackMidiTryAgainLongest);
                } else {
                    held.tryAt = now;
                }
            }
            nextTrialTake = onTrial.size() > 1 ? (onTrial.size() + 1) / 2 : 0;
            return acted();
        }
        if (!isInEffect || (heldFor < heldAfter && own != ownCyclesAtTrial
            && serverCycles - trialServerCycles
                   >= std::max(heldAfter, periodsIn(isKnown ? kJackMidiTrialSeconds : kJackMidiTrialSecondsUnknown)))) {
            for (int slot : onTrial) {
                HeldSource& held = heldSources[slot];
                if (held.isTold)
                    reportLibraryMessage("The MIDI source " + held.identity + " runs again and is heard again.");
                heldSources.erase(slot);
            }
            nextTrialTake = 0;
            return false;
        }
        return true;
    }
    trialServerCycles = serverCycles;

    // Held back now: by which sources?
    if (heldFor >= heldAfter && !isLettingGo) {
        struct Connected {
            int slot;
            uint32_t generation;
            std::string identity;
        };
        std::vector<Connected> connected;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (int slot = 0; slot < kJackMidiPortSlots; ++slot) {
                const JackMidiSlotUse& use = uses[size_t(slot)];
                if (use.isTaken && use.isInput && !heldSources.count(slot) && slots[size_t(slot)].side.load() == 0)
                    connected.push_back({slot, slots[size_t(slot)].generation.load(), use.identity});
            }
        }
        connected.erase(std::remove_if(connected.begin(), connected.end(),
                            [&](const Connected& source) { return !isConnected(source.slot, source.identity); }),
            connected.end());
        if (connected.empty())
            return isActing;
        std::map<std::string, int> programs;
        bool isAnyStopped = false;
        for (const Connected& source : connected) {
            const std::string owner = source.identity.substr(0, source.identity.find(':'));
            auto found = programs.find(owner);
            if (found == programs.end())
                found = programs.emplace(owner, findJackClientProcess(owner)).first;
            if (!isProcessStopped(found->second))
                continue;
            HeldSource& held = heldSources[source.slot];
            held = HeldSource{source.generation, source.identity, found->second};
            letGo(source.slot, held);
            tellStopped(held);
            isAnyStopped = true;
        }
        if (isAnyStopped)
            return acted();
        if (heldFor < periodsIn(kJackMidiHeldSecondsUnknown))
            return true;
        // Tried again all together first: a client merely starved on a loaded
        // machine costs its sources no more than that.
        for (const Connected& source : connected) {
            HeldSource& held = heldSources[source.slot];
            held = HeldSource{source.generation, source.identity, 0};
            letGo(source.slot, held);
            held.tryAt = now;
        }
        nextTrialTake = 0;
        return acted();
    }
    if (isLettingGo)
        return true;

    // Sources let go of that may run again: a trial.
    std::vector<int> due;
    for (auto& [slot, held] : heldSources)
        if (held.pid > 0 ? !isProcessStopped(held.pid) : now >= held.tryAt)
            due.push_back(slot);
    if (!due.empty()) {
        const size_t take = nextTrialTake > 0 ? std::min(nextTrialTake, due.size()) : due.size();
        for (size_t i = 0; i < take; ++i) {
            const int slot = due[i];
            HeldSource& held = heldSources[slot];
            held.isOnTrial = true;
            jack_port_t* port = slots[size_t(slot)].port.load(std::memory_order_acquire);
            if (!port)
                openPort(slot, held.generation, held.identity, true);
            else
                connectPort(slot, held.generation, port, held.identity, true);
        }
        trialServerCycles = serverCycles;
        ownCyclesAtTrial = own;
        serverCyclesAtOwn = serverCycles;
        return true;
    }
    return isActing;
}

void JackMidiState::look()
{
    // A client the start could not open (a server that answered too late,
    // or refused it for a while) is opened once the server takes it.
    const auto now = std::chrono::steady_clock::now();
    if (!client && !isClosed && !serverGone.load() && now - openTriedAt > std::chrono::seconds(1))
        open();
    const bool hasServerCycled = client && isOpen.load() && !serverGone.load() && countServerCycles();
    // A client held back by a source is not left out: opening it again
    // would not help.
    if (!watchSources(now))
        reopenIfLeftOut(now, hasServerCycled);
    if (client && isOpen.load() && !serverGone.load())
        watchSourceSides();
    const std::string late = cycleReading.takeSentence(clientName, now);
    if (!late.empty())
        reportLibraryMessage(late);
    for (auto& side : sourceSides) {
        const std::string sideLate = side.client ? side.cycleReading.takeSentence(side.name, now) : std::string();
        if (!sideLate.empty())
            reportLibraryMessage(sideLate);
    }
    if (now - mendedAt >= kJackMidiMendInterval) {
        mendedAt = now;
        mend();
    }
    // A server that went away took every port along; the client is closed
    // at the end only: libjack's calls after the server has gone may run
    // only on one thread at a time, and the audio system makes its own then.
    const bool gone = serverGone.load();
    if (gone)
        for (auto& slot : slots)
            slot.port.store(nullptr);
    std::vector<MidiEndpoint> nowSources, nowDestinations;
    if (client && !gone) {
        auto list = [this](unsigned long flags, std::vector<MidiEndpoint>& endpoints) {
            const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
            auto isOwn = [this](const char* port) {
                if (std::strncmp(port, ownPrefix.c_str(), ownPrefix.size()) == 0)
                    return true;
                return std::any_of(sourceSides.begin(), sourceSides.end(), [&](const JackMidiSourceSide& side) {
                    return side.client && std::strncmp(port, side.prefix.c_str(), side.prefix.size()) == 0;
                });
            };
            for (const char** port = ports; port && *port; ++port)
                if (!isOwn(*port))
                    endpoints.push_back({*port, *port});
            if (ports)
                jack_free(ports);
        };
        list(JackPortIsOutput, nowSources);
        list(JackPortIsInput, nowDestinations);
    }
    const bool hasListedNow = client && !gone;
    auto same = [](const std::vector<MidiEndpoint>& a, const std::vector<MidiEndpoint>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
            [](const MidiEndpoint& x, const MidiEndpoint& y) { return x.identity == y.identity; });
    };
    std::function<void()> tell;
    std::vector<int> goneOutputs, goneInputs;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (same(nowSources, sources) && same(nowDestinations, destinations)) {
            if (hasListedNow)
                hasListed.store(true);
            return;
        }
        sources = std::move(nowSources);
        destinations = std::move(nowDestinations);
        // Output ports to destinations that went are removed; a destination
        // that comes again gets a new one on its next message.
        for (auto entry = outputSlots.begin(); entry != outputSlots.end();) {
            const bool stays = std::any_of(destinations.begin(), destinations.end(),
                [&](const MidiEndpoint& endpoint) { return endpoint.identity == entry->first; });
            if (stays) {
                ++entry;
            } else {
                goneOutputs.push_back(entry->second);
                entry = outputSlots.erase(entry);
            }
        }
        // Input ports of sources that went are removed, their uses kept: a
        // source that comes again gets its port again from a later look.
        for (int slot = 0; slot < kJackMidiPortSlots; ++slot) {
            const JackMidiSlotUse& use = uses[size_t(slot)];
            if (!use.isTaken || !use.isInput)
                continue;
            const bool stays = std::any_of(sources.begin(), sources.end(),
                [&](const MidiEndpoint& endpoint) { return endpoint.identity == use.identity; });
            if (!stays)
                goneInputs.push_back(slot);
        }
        tell = configurationChanged;
    }
    for (int slot : goneOutputs)
        closePort(slot);
    for (int slot : goneInputs) {
        heldSources.erase(slot);
        releasePort(slot);
    }
    if (!tell) {
        if (hasListedNow)
            hasListed.store(true);
        return;
    }
    // Whoever takes the callback away waits for this call to end.
    std::lock_guard<std::mutex> telling(tellMutex);
    {
        std::lock_guard<std::mutex> guard(mutex);
        tell = configurationChanged;
    }
    if (tell)
        tell();
    // Told first: whoever waits for the first lists finds the change told.
    if (hasListedNow)
        hasListed.store(true);
}

JackMidiState::Mending& JackMidiState::mendingOf(int slot, uint32_t generation)
{
    Mending& mending = mendings[size_t(slot)];
    if (mending.generation != generation)
        mending = Mending{generation};
    return mending;
}

// A port or connection that has stayed unmade for the answer limit is told,
// once for the slot's use.
void JackMidiState::tellUnmade(int slot, uint32_t generation, const std::string& sentence)
{
    Mending& mending = mendingOf(slot, generation);
    const auto now = std::chrono::steady_clock::now();
    if (mending.failingSince == std::chrono::steady_clock::time_point{})
        mending.failingSince = now;
    if (!mending.isTold && now - mending.failingSince >= kJackMidiAnswerLimit) {
        mending.isTold = true;
        reportLibraryMessage(sentence);
    }
}

// True once the port is made and the server took its connection.
bool JackMidiState::openPort(int slot, uint32_t generation, const std::string& identity, bool isInput)
{
    // A use that was given up before its port was made has nothing to make;
    // one whose port a look made already has it.
    if (!client || serverGone.load() || slots[size_t(slot)].generation.load() != generation
        || slots[size_t(slot)].port.load())
        return false;
    // A source's port is made on the client of its program.
    const int side = isInput ? sideFor(identity.substr(0, identity.find(':'))) : 0;
    jack_client_t* owner = clientOf(side);
    mendingOf(slot, generation).triedAt = std::chrono::steady_clock::now();
    const unsigned long flags = isInput ? JackPortIsInput : JackPortIsOutput;
    jack_port_t* port = jack_port_register(owner, jackMidiPortName(identity, slot, false).c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (!port) // a name that two endpoints shorten to
        port = jack_port_register(owner, jackMidiPortName(identity, slot, true).c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (!port) {
        if (side > 0 && !hasPorts(side))
            leaveSide(side);
        tellUnmade(slot, generation, "The MIDI port for " + identity + " cannot be made on the JACK server.");
        return false;
    }
    slots[size_t(slot)].isInput.store(isInput);
    slots[size_t(slot)].side.store(side);
    slots[size_t(slot)].port.store(port, std::memory_order_release);
    return connectPort(slot, generation, port, identity, isInput);
}

// The server takes a connection into its graph at the start of a cycle after
// it answered: from that cycle on the port receives what the source plays.
// Waits for it while the server runs, up to the limit.
// A source's client that the server does not run once the source is
// connected to it is opened again, with the port, twice at most (see
// sideRunsWith).
void JackMidiState::awaitConnection(int slot, const std::string& identity)
{
    for (int reopened = 0;; ++reopened) {
        const auto until = std::chrono::steady_clock::now() + kJackMidiAnswerLimit;
        jack_port_t* port = slots[size_t(slot)].port.load(std::memory_order_acquire);
        while (port && client && !serverGone.load() && !jack_port_connected_to(port, identity.c_str())
            && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!port || !client || serverGone.load() || !jack_port_connected_to(port, identity.c_str()))
            return;
        const int index = slots[size_t(slot)].side.load();
        if (index == 0 || reopened == 2 || sideRunsWith(index))
            return;
        JackMidiSourceSide& side = sideOf(index);
        reportLibraryMessage("The JACK server did not run the client " + side.name + " once " + identity
            + " was connected to it: it is opened again.");
        const std::string program = side.program;
        const uint32_t generation = slots[size_t(slot)].generation.load();
        closeSide(index);
        // The program's other sources are made again by the next look.
        mendedAt = {};
        for (auto& mending : mendings)
            mending.triedAt = {};
        if (!openPort(slot, generation, identity, true))
            return;
    }
}

// libjack in a source's process may still hold, at the place the server has
// just given a new client of ours, the wake-up of a client that went there
// before (the process hears of the going and of the coming on threads of
// its own, and may take them in either order): that source then wakes the
// gone client every cycle, never ours, and the server shows ours as woken
// and not run. Whether the source client runs now that a source is
// connected to it: it has had two cycles since, or the server has not had
// enough cycles to tell (stalled), or the source's program is stopped, which
// keeps it from running in any case.
bool JackMidiState::sideRunsWith(int index)
{
    JackMidiSourceSide& side = sideOf(index);
    if (!client || serverGone.load())
        return true;
    const uint64_t cyclesBefore = side.cycles.load();
    countServerCycles();
    const uint64_t serverBefore = serverCycles;
    const uint64_t enough = std::max<uint64_t>(8, periodsIn(0.1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (side.cycles.load() < cyclesBefore + 2) {
        if (serverGone.load() || std::chrono::steady_clock::now() >= until)
            return true;
        countServerCycles();
        if (serverCycles - serverBefore >= enough) {
            const int pid = findJackClientProcess(side.program);
            return pid > 0 && isProcessStopped(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// False when the server refused the connection (a source whose client is not
// active yet, say): a later look tries again.
bool JackMidiState::connectPort(int slot, uint32_t generation, jack_port_t* port, const std::string& identity, bool isInput)
{
    Mending& mending = mendingOf(slot, generation);
    mending.triedAt = std::chrono::steady_clock::now();
    const int connected = isInput ? jack_connect(client, identity.c_str(), jack_port_name(port))
                                  : jack_connect(client, jack_port_name(port), identity.c_str());
    if (connected == 0 || connected == EEXIST) {
        mending.failingSince = {};
        return true;
    }
    tellUnmade(slot, generation, "The MIDI port " + identity + " cannot be connected on the JACK server.");
    return false;
}

void JackMidiState::mend()
{
    if (!client || serverGone.load())
        return;
    struct Wanted {
        int slot;
        uint32_t generation;
        std::string identity;
        bool isInput;
    };
    std::vector<Wanted> wanted;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (int slot = 0; slot < kJackMidiPortSlots; ++slot) {
            const JackMidiSlotUse& use = uses[size_t(slot)];
            if (!use.isTaken)
                continue;
            const auto& endpoints = use.isInput ? sources : destinations;
            const bool listed = std::any_of(endpoints.begin(), endpoints.end(),
                [&](const MidiEndpoint& endpoint) { return endpoint.identity == use.identity; });
            if (listed)
                wanted.push_back({slot, slots[size_t(slot)].generation.load(), use.identity, use.isInput});
        }
    }
    const auto now = std::chrono::steady_clock::now();
    for (const Wanted& want : wanted) {
        // A source let go of is connected again by its trial alone.
        if (auto held = heldSources.find(want.slot); held != heldSources.end() && !held->second.isOnTrial)
            continue;
        Mending& mending = mendingOf(want.slot, want.generation);
        if (now - mending.triedAt < kJackMidiMendAgain)
            continue;
        jack_port_t* port = slots[size_t(want.slot)].port.load(std::memory_order_acquire);
        bool isConnecting = false;
        if (!port)
            isConnecting = openPort(want.slot, want.generation, want.identity, want.isInput);
        // Asked by name only while the endpoint is there: libjack tells of
        // a name it does not know.
        else if (jack_port_by_name(client, want.identity.c_str()) && !jack_port_connected_to(port, want.identity.c_str()))
            isConnecting = connectPort(want.slot, want.generation, port, want.identity, want.isInput);
        if (isConnecting && want.isInput)
            awaitConnection(want.slot, want.identity);
    }
}

void JackMidiState::closePort(int slot)
{
    heldSources.erase(slot);
    releasePort(slot);
    std::lock_guard<std::mutex> guard(mutex);
    uses[size_t(slot)] = JackMidiSlotUse{};
}

// A source client left without ports is closed.
void JackMidiState::releasePort(int slot)
{
    const int side = slots[size_t(slot)].side.load();
    jack_port_t* port = slots[size_t(slot)].port.exchange(nullptr);
    jack_client_t* owner = clientOf(side);
    if (port && owner && !serverGone.load()) {
        // The cycle that may have taken the port before it was cleared ends
        // in a moment: it neither waits nor allocates.
        std::atomic<uint64_t>& ownerCycles = side == 0 ? cycles : sideOf(side).cycles;
        std::atomic<bool>& ownerInCycle = side == 0 ? isInCycle : sideOf(side).isInCycle;
        const uint64_t cycle = ownerCycles.load();
        while (ownerInCycle.load() && ownerCycles.load() == cycle && !serverGone.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        jack_port_unregister(owner, port);
    }
    if (side > 0 && !hasPorts(side))
        leaveSide(side);
}

// A source client without sources any more is kept for another program's.
void JackMidiState::leaveSide(int index)
{
    JackMidiSourceSide& side = sideOf(index);
    side.program.clear();
    side.pid = -1;
    side.toldStopped.clear();
}

int JackMidiState::takeSlot(const std::string& identity, bool isInput, uint32_t* generation)
{
    for (int slot = 0; slot < kJackMidiPortSlots; ++slot) {
        JackMidiSlotUse& use = uses[size_t(slot)];
        if (use.isTaken)
            continue;
        use = JackMidiSlotUse{identity, isInput, true};
        *generation = slots[size_t(slot)].generation.fetch_add(1) + 1;
        return slot;
    }
    return -1;
}

// The process thread of the client that holds the side's ports: what its
// input ports received, into the ring. True when it copied any.
bool JackMidiState::readInputs(
    int side, jack_client_t* owner, JackMidiCycleReading& reading, jack_ringbuffer_t* ring, jack_nframes_t frames) noexcept
{
    const double rate = sampleRate.load(std::memory_order_relaxed);
    // What the inputs hold arrived during the last period.
    const double periodStart = getSystemUptime() - double(frames) / rate;
    reading.beginCall(jack_last_frame_time(owner));
    bool heard = false;
    for (size_t s = 0; s < slots.size(); ++s) {
        if (side == 0)
            outputBuffers[s] = nullptr;
        jack_port_t* port = slots[s].port.load(std::memory_order_acquire);
        // The side is read after the port: a port made for another client
        // is seen with that client's side.
        if (!port || slots[s].side.load(std::memory_order_relaxed) != side)
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        if (!slots[s].isInput.load(std::memory_order_relaxed)) {
            if (side == 0) {
                jack_midi_clear_buffer(buffer);
                outputBuffers[s] = buffer;
            }
            continue;
        }
        const uint32_t generation = slots[s].generation.load(std::memory_order_relaxed);
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > kJackMidiLongestMessage)
                continue;
            // A second call of one cycle finds what the first passed on.
            if (!reading.isNew(s, event.time, event.buffer, event.size))
                continue;
            const JackMidiRecord record{generation, uint16_t(s), uint16_t(event.size), periodStart + double(event.time) / rate};
            if (jack_ringbuffer_write_space(ring) < sizeof record + event.size)
                break; // the reader is behind: dropped, never waited for
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&record), sizeof record);
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(event.buffer), event.size);
            heard = true;
        }
    }
    return heard;
}

void JackMidiState::process(jack_nframes_t frames) noexcept
{
    isInCycle.store(true);
    cycles.fetch_add(1);
    noteJackCycle();
    const bool heard = readInputs(0, client, cycleReading, received, frames);
    JackMidiRecord record{};
    while (jack_ringbuffer_read_space(sent) >= sizeof record) {
        jack_ringbuffer_peek(sent, reinterpret_cast<char*>(&record), sizeof record);
        if (jack_ringbuffer_read_space(sent) < sizeof record + record.length)
            break; // still being written
        jack_ringbuffer_read_advance(sent, sizeof record);
        jack_ringbuffer_read(sent, reinterpret_cast<char*>(processBytes.data()), record.length);
        void* buffer = record.slot < outputBuffers.size() ? outputBuffers[record.slot] : nullptr;
        if (buffer && slots[record.slot].generation.load(std::memory_order_relaxed) == record.generation)
            jack_midi_event_write(buffer, 0, processBytes.data(), record.length);
    }
    if (heard)
        sem_post(&receivedWake);
    isInCycle.store(false);
}

void JackMidiState::processSide(JackMidiSourceSide& side, jack_nframes_t frames) noexcept
{
    side.isInCycle.store(true);
    side.cycles.fetch_add(1);
    noteJackCycle();
    if (readInputs(side.index, side.client, side.cycleReading, side.received, frames))
        sem_post(&receivedWake);
    side.isInCycle.store(false);
}

// The caller's threads: the server did not answer within the limit. The caller
// has said so in the library messages; the lists' owner hears of it as a
// configuration change.
void tellJackMidiStall(const std::weak_ptr<JackMidiState>& weak)
{
    const std::string sentence
        = "The JACK server did not answer within " + std::to_string(kJackMidiAnswerLimit.count() / 1000) + " seconds.";
    std::shared_ptr<JackMidiState> state = weak.lock();
    if (!state)
        return;
    std::lock_guard<std::mutex> telling(state->tellMutex);
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->problem = sentence;
        tell = state->configurationChanged;
    }
    if (tell)
        tell();
}

class JackMidiClient final : public MidiClient {
public:
    explicit JackMidiClient(std::shared_ptr<JackMidiState> state)
        : _state(std::move(state)),
          _caller(kJackMidiAnswerLimit, [state = _state] { state->look(); }, kJackMidiLookInterval,
              [weak = std::weak_ptr<JackMidiState>(_state)] { tellJackMidiStall(weak); }),
          _scheduler(std::make_unique<MidiOutputScheduler>(
              [this](const std::string& identity, const std::vector<uint8_t>& bytes, double) { deliver(identity, bytes); }))
    {
        _reader = std::thread([this] { read(); });
    }

    ~JackMidiClient() override
    {
        // Nothing of the client's own waits for the server any more: the
        // sender drops what it still holds, and the reader ends.
        _caller.stopWaiting();
        _scheduler.reset();
        _isQuitting.store(true);
        sem_post(&_state->receivedWake);
        _reader.join();
        {
            std::lock_guard<std::mutex> guard(_state->listenerMutex);
            for (auto& listener : _state->listeners)
                listener = JackMidiListener{};
        }
        setConfigurationChangedCallback(nullptr);
        // The caller waits up to its limit for the close; a stalled server
        // gets it when it answers again.
        _caller.post([state = _state] { state->close(); });
    }

    // Opens the client and takes the first lists; false when the server did
    // not answer within the limit (the client is then opened when it does).
    bool start() { return _caller.call([state = _state] { state->open(); state->look(); }); }
    bool isOpen() const { return _state->isOpen.load(); }
    bool wasServerThere() const { return _state->wasServerThere.load(); }

    std::vector<MidiEndpoint> getSources() override
    {
        std::lock_guard<std::mutex> guard(_state->mutex);
        return _state->sources;
    }

    std::vector<MidiEndpoint> getDestinations() override
    {
        std::lock_guard<std::mutex> guard(_state->mutex);
        return _state->destinations;
    }

    bool connectSource(const std::string& identity, MidiReadCallback callback) override
    {
        JackMidiState& state = *_state;
        std::unique_lock<std::mutex> lock(state.mutex);
        const bool exists = std::any_of(state.sources.begin(), state.sources.end(),
            [&](const MidiEndpoint& endpoint) { return endpoint.identity == identity; });
        auto held = state.inputSlots.find(identity);
        if (held != state.inputSlots.end()) {
            if (exists && callback) {
                // A second call replaces the callback on the same port.
                std::lock_guard<std::mutex> guard(state.listenerMutex);
                state.listeners[size_t(held->second)].callback = std::move(callback);
                return true;
            }
            lock.unlock();
            disconnectSource(identity);
            return false;
        }
        if (!exists || !callback)
            return false;
        uint32_t generation = 0;
        const int slot = state.takeSlot(identity, true, &generation);
        if (slot < 0)
            return false;
        state.inputSlots[identity] = slot;
        {
            std::lock_guard<std::mutex> guard(state.listenerMutex);
            state.listeners[size_t(slot)] = JackMidiListener{generation, std::move(callback)};
        }
        lock.unlock();
        // What the source plays once the call has returned is heard: the
        // call waits for the port and its connection, up to the limit (a
        // port or connection not made by then is made by a later look).
        _caller.call([state = _state, slot, generation, identity] {
            if (state->openPort(slot, generation, identity, true))
                state->awaitConnection(slot, identity);
        });
        return true;
    }

    void disconnectSource(const std::string& identity) override
    {
        JackMidiState& state = *_state;
        int slot = -1;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            auto held = state.inputSlots.find(identity);
            if (held == state.inputSlots.end())
                return;
            slot = held->second;
            state.inputSlots.erase(held);
            // Waits for a callback of the source under way.
            std::lock_guard<std::mutex> guard(state.listenerMutex);
            state.listeners[size_t(slot)] = JackMidiListener{};
        }
        _caller.post([state = _state, slot] { state->closePort(slot); });
    }

    bool send(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp) override
    {
        {
            std::lock_guard<std::mutex> guard(_state->mutex);
            const auto& destinations = _state->destinations;
            if (std::none_of(destinations.begin(), destinations.end(),
                    [&](const MidiEndpoint& endpoint) { return endpoint.identity == identity; }))
                return false;
        }
        _scheduler->schedule(identity, bytes, length, timestamp);
        return true;
    }

    void flush(const std::string& identity) override { _scheduler->flush(identity); }

    void setConfigurationChangedCallback(std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> telling(_state->tellMutex);
        std::lock_guard<std::mutex> guard(_state->mutex);
        _state->configurationChanged = std::move(callback);
    }

    std::string getBackendName() override { return "JACK"; }

    std::string takeProblem() override
    {
        std::lock_guard<std::mutex> guard(_state->mutex);
        return std::exchange(_state->problem, std::string());
    }

    // A server that stalled while the client started has not given the
    // lists yet: each look asks it again, and the start waits for the one
    // that gets them.
    bool waitForFirstLists(std::chrono::milliseconds longest) override
    {
        const auto until = std::chrono::steady_clock::now() + longest;
        while (!_state->hasListed.load() && !_state->serverGone.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return _state->hasListed.load();
    }

private:
    // The scheduler's thread: the one writer of the sent ring buffer.
    void deliver(const std::string& identity, const std::vector<uint8_t>& bytes)
    {
        JackMidiState& state = *_state;
        if (bytes.empty() || bytes.size() > kJackMidiLongestMessage)
            return;
        int slot = -1;
        uint32_t generation = 0;
        bool isNew = false;
        {
            std::lock_guard<std::mutex> guard(state.mutex);
            auto held = state.outputSlots.find(identity);
            if (held != state.outputSlots.end()) {
                slot = held->second;
                generation = state.slots[size_t(slot)].generation.load();
            } else {
                const bool exists = std::any_of(state.destinations.begin(), state.destinations.end(),
                    [&](const MidiEndpoint& endpoint) { return endpoint.identity == identity; });
                if (!exists || (slot = state.takeSlot(identity, false, &generation)) < 0)
                    return;
                state.outputSlots[identity] = slot;
                isNew = true;
            }
        }
        // The first message to a destination waits for its port, up to the limit.
        if (isNew)
            _caller.call([state = _state, slot, generation, identity] { state->openPort(slot, generation, identity, false); });
        const JackMidiRecord record{generation, uint16_t(slot), uint16_t(bytes.size()), 0.0};
        if (jack_ringbuffer_write_space(state.sent) < sizeof record + bytes.size())
            return;
        jack_ringbuffer_write(state.sent, reinterpret_cast<const char*>(&record), sizeof record);
        jack_ringbuffer_write(state.sent, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The reader thread: what the process threads copied, to the callbacks,
    // each ring's in its order.
    void read()
    {
        JackMidiState& state = *_state;
        std::vector<uint8_t> bytes(kJackMidiLongestMessage);
        auto drain = [&](jack_ringbuffer_t* ring) {
            JackMidiRecord record{};
            while (!_isQuitting.load() && jack_ringbuffer_read_space(ring) >= sizeof record) {
                jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&record), sizeof record);
                if (jack_ringbuffer_read_space(ring) < sizeof record + record.length)
                    break;
                jack_ringbuffer_read_advance(ring, sizeof record);
                jack_ringbuffer_read(ring, reinterpret_cast<char*>(bytes.data()), record.length);
                std::lock_guard<std::mutex> guard(state.listenerMutex);
                JackMidiListener& listener = state.listeners[record.slot];
                if (listener.callback && listener.generation == record.generation) {
                    // A thread cancelled while it delivers ends after the delivery.
                    auto call = [&]() noexcept { listener.callback(bytes.data(), record.length, record.timestamp); };
                    callWithCancellationHeldOff(call);
                }
            }
        };
        while (!_isQuitting.load()) {
            while (sem_wait(&state.receivedWake) != 0 && errno == EINTR) {
            }
            drain(state.received);
            for (auto& side : state.sourceSides)
                drain(side.received);
        }
    }

    std::shared_ptr<JackMidiState> _state;
    JackCaller _caller;
    std::unique_ptr<MidiOutputScheduler> _scheduler;
    std::atomic<bool> _isQuitting{false};
    std::thread _reader;
};

} // namespace

std::unique_ptr<MidiClient> createJackMidiClient(const std::string& clientName, std::string* error)
{
    auto client = std::make_unique<JackMidiClient>(std::make_shared<JackMidiState>(clientName + " MIDI"));
    // A server that answers late gets the client when it answers; so does a
    // server that refused it (stalled, or busy on a loaded machine): the
    // client's looks open it again, where the sequencer's API would never
    // hear the server's sources.
    if (!client->start() || client->isOpen() || client->wasServerThere())
        return client;
    if (error)
        *error = "No JACK server runs.";
    return nullptr;
}

} // namespace Platform
