// The MIDI system as the framework sees it: one client with an input port that
// listens to sources and an output port that sends to destinations. Sources and
// destinations carry a display name and an identity that stays the same while
// the endpoint exists. Received bytes arrive on a MIDI thread with a time stamp
// in seconds of getSystemUptime(); sent bytes leave at their own time stamp
// (0 or a past time: at once), and a destination's pending output can be
// flushed.
//
//     std::string error;
//     std::unique_ptr<Platform::MidiClient> client = Platform::createMidiClient("Zephra", &error);
//     if (!client) client = Platform::createInMemoryMidiClient("Zephra");  // no MIDI system
//     client->connectSource(sources[0].identity, [](const uint8_t* b, size_t n, double t) { ... });
//     client->send(destinations[0].identity, bytes, 3, Platform::getSystemUptime() + 0.010);
//
// Three backends: RtMidi over the ALSA sequencer; a JACK server through one
// client of the program's own ("<name> MIDI", a port per source listened to
// and per destination sent to, named after it), whose calls that wait on the
// server never keep the calling thread longer than a time limit; and an
// in-memory MIDI system of virtual sources and destinations that tests drive
// (InMemoryMidi).
//
// Threads: a client is set up and its endpoints are listed on one thread (the
// main thread); source callbacks run on a MIDI thread of the backend (for the
// in-memory backend: the thread that injects); send and flush from any thread.
// After disconnectSource or the client's destruction no callback of that source
// runs any more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct MidiEndpoint {
    // Unique among the endpoints of one direction while the endpoint exists.
    std::string identity;
    // What the system calls it, for display (device and port names).
    std::string name;
};

using MidiReadCallback = std::function<void(const uint8_t* bytes, size_t length, double timestamp)>;

class MidiClient {
public:
    virtual ~MidiClient() = default;

    // In the system's order.
    virtual std::vector<MidiEndpoint> getSources() = 0;
    virtual std::vector<MidiEndpoint> getDestinations() = 0;

    // Starts listening to a source through the input port; false when the
    // source does not exist (any more) or cannot be opened. A second call for
    // the same source replaces the callback.
    virtual bool connectSource(const std::string& identity, MidiReadCallback callback) = 0;
    virtual void disconnectSource(const std::string& identity) = 0;

    // Queues bytes (whole messages) for a destination, sent at timestamp.
    // False when the destination does not exist.
    virtual bool send(const std::string& identity, const uint8_t* bytes, size_t length, double timestamp) = 0;
    // Drops what is still waiting to be sent to the destination.
    virtual void flush(const std::string& identity) = 0;

    // Called on a backend thread after sources or destinations came or went.
    virtual void setConfigurationChangedCallback(std::function<void()> callback) = 0;

    // "RtMidi (ALSA)", "JACK", "In-memory", ...
    virtual std::string getBackendName() = 0;

    // Why the system stopped answering (a JACK server that did not answer
    // within the time limit), once per time it did, after a configuration
    // change told of it; empty otherwise.
    virtual std::string takeProblem() { return ""; }

    // Waits until the lists hold what the system had when they were first
    // taken from it (a server that has not answered yet), up to longest;
    // false when they still do not. Lists taken at once return at once.
    virtual bool waitForFirstLists(std::chrono::milliseconds longest)
    {
        (void)longest;
        return true;
    }
};

// The real backend: the ALSA sequencer, else a JACK server; nullptr and a
// reason in error when no MIDI system can be opened (a machine without the
// ALSA sequencer or a JACK server).
std::unique_ptr<MidiClient> createMidiClient(const std::string& clientName, std::string* error);

// The JACK backend alone; nullptr and a reason when no JACK server runs. A
// server that does not answer within the time limit gets the client when it
// answers.
std::unique_ptr<MidiClient> createJackMidiClient(const std::string& clientName, std::string* error);

// A client of the process-wide in-memory MIDI system below.
std::unique_ptr<MidiClient> createInMemoryMidiClient(const std::string& clientName);

// The in-memory MIDI system: virtual endpoints for tests and for running
// without a MIDI system. Every function may be called from any thread.
namespace InMemoryMidi {

struct SentPacket {
    std::vector<uint8_t> bytes;
    double timestamp;   // the stamp it was sent with
    double deliveredAt; // getSystemUptime() when it left the output port
};

// A new source or destination; answers its identity. Clients hear of the
// change through their configuration-changed callback.
std::string addSource(const std::string& name);
std::string addDestination(const std::string& name);
void removeEndpoint(const std::string& identity);
// Removes every endpoint and makes the system available again; clients
// stay, with nothing to list.
void reset();
// Until reset, the in-memory system stands for a machine without MIDI: those
// that take it as the MIDI system fail to open it, with the reason.
void setUnavailable(const std::string& reason);
bool isUnavailable(std::string* reason);

// Delivers bytes from a source to every client listening to it, on the
// calling thread, which plays the MIDI thread. False for an unknown source.
bool injectPacket(const std::string& sourceIdentity, const uint8_t* bytes, size_t length, double timestamp);

// What reached a destination so far, in order of delivery; taking empties it.
std::vector<SentPacket> takeSentPackets(const std::string& destinationIdentity);
// Waits (up to timeoutSeconds) until the destination received count packets.
bool waitForSentPackets(const std::string& destinationIdentity, size_t count, double timeoutSeconds);

} // namespace InMemoryMidi

} // namespace Platform
