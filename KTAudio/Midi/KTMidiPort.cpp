/*
 * Keeps one process-wide MIDI client with the port objects built from its endpoints, and moves
 * bytes between those endpoints and the ports' connections. A listing goes through
 * rebuildIfNeeded, which opens the client when there is none and rebuilds both lists when the
 * client's callback has raised needsRebuild. Incoming bytes reach _receiveBytes, where the port's
 * own parser turns them into a packet that is noted in _heldNotes and sent on under the port's
 * _lock. A destination joins a packet's events into bytes for the client. A source that goes is
 * disconnected before its list is released, since the client's callback holds a bare pointer to
 * the port.
 */
#include "KTAudio/Midi/KTMidiPort.h"

#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Audio/PlatformAudioSystem.h"
#include "Platform/Midi/PlatformMidi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>

KT_IMPLEMENT_CLASS(KTMidiPort, KTMidiComponent)

KTString* KTMidiPortConfigurationDidChangeNotificationFunc()
{
    return KTSTR("KTMidiPortConfigurationDidChangeNotification");
}

KTString* KTMidiPortDefaultConfigurationChangedNotificationFunc()
{
    return KTSTR("KTMidiPortDefaultConfigurationChangedNotification");
}

// The client and the port lists, all of the main thread except the change flag.
struct KTMidiSystem {
    // Null means MIDI is closed. open makes the client and the two port lists together and close
    // drops them together, so a non-null sources list implies a client.
    std::unique_ptr<Platform::MidiClient> client;
    KTList* sources = nullptr;
    KTList* destinations = nullptr;
    KTList* defaultSources = nullptr;
    KTList* defaultDestinations = nullptr;
    // Kept apart from the list pointer because null is a valid choice of defaults: set to null
    // means none, not set means all ports.
    bool defaultSourcesSet = false;
    bool defaultDestinationsSet = false;
    // open reads this only while there is no client, so a change made later takes effect after the
    // next close.
    bool usesInMemory = false;
    // Raised by the client's callback and by open, lowered by rebuildIfNeeded; the callback
    // touches no list itself.
    std::atomic<bool> needsRebuild{false};

    // False (and the reason) when the real system failed and the stand-in took over.
    bool open(std::string* reason);
    void close();
    void rebuildIfNeeded();
    void tellProblem(const std::string& problem);
    void rebuild(KTList*& ports, const std::vector<Platform::MidiEndpoint>& endpoints, bool sources);
};

namespace {
KTMidiSystem& getMidiSystem()
{
    // Allocated once and not deleted, so the clean-up handler and the client's callback, which
    // holds its address, find it whatever the order in which statics are destroyed.
    static KTMidiSystem* system = new KTMidiSystem;
    return *system;
}

// Returns the first match in list order, which matters for descriptions, since several ports may
// share one. Callers evaluate getSources or getDestinations first, so even a lookup of null opens
// MIDI and can raise.
KTMidiPort* findPort(KTList* ports, KTString* text, bool byIdentifier)
{
    if (!text)
        return nullptr;
    for (int i = 0; i < ports->getCount(); ++i) {
        auto* port = static_cast<KTMidiPort*>(ports->getObjectAtIndex(i));
        if ((byIdentifier ? port->getIdentifier() : port->getDescription())->isEqualTo(text))
            return port;
    }
    return nullptr;
}
} // namespace

bool KTMidiSystem::open(std::string* reason)
{
    if (client)
        return true;
    if (!usesInMemory)
        client = Platform::createMidiClient("Zephra", reason);
    const bool failed = usesInMemory ? Platform::InMemoryMidi::isUnavailable(reason) : !client;
    if (!client)
        client = Platform::createInMemoryMidiClient("Zephra");
    // A program that ends closes its MIDI clients itself, before the sound
    // server would have to clean up after them.
    static const bool closesAtEnd = [] {
        // The static initializer runs once per process, while open may run again after each close,
        // so the handler is registered a single time. Should MIDI be closed already when it runs,
        // close finds no lists and does nothing harmful.
        KTTask::getCurrentTask()->registerCleanUpHandler([](void*) { KTMidiPort::closeMidi(); }, nullptr);
        return true;
    }();
    (void)closesAtEnd;
    // The flag goes up before the notification is posted, so a listener that lists the ports in
    // answer gets rebuilt lists. The callback brings its own pool and so does not depend on one in
    // the calling thread.
    client->setConfigurationChangedCallback([this] {
        needsRebuild.store(true, std::memory_order_release);
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTNotificationCenter::getDistributedCenter()->postNotification(
            KTMidiPortConfigurationDidChangeNotificationFunc(), KTSTR("KTMidiPort"));
        pool->release();
    });
    sources = KTNewObject<KTList>();
    destinations = KTNewObject<KTList>();
    // The new lists are empty; this makes the first rebuildIfNeeded fill them without waiting for
    // a change.
    needsRebuild.store(true, std::memory_order_release);
    return !failed;
}

// For each source the order matters: disconnect first, then send the note-offs for held keys,
// while its connections are still there. The client goes after the loop that needs it. A second
// call skips the loop and clears what is already clear.
void KTMidiSystem::close()
{
    if (sources)
        for (int i = 0; i < sources->getCount(); ++i) {
            auto* port = static_cast<KTMidiPort*>(sources->getObjectAtIndex(i));
            client->disconnectSource(port->_endpointIdentity);
            port->_isPresent = false;
            port->releaseHeldNotes();
        }
    client.reset();
    KTReleaseAndClear(sources);
    KTReleaseAndClear(destinations);
    KTReleaseAndClear(defaultSources);
    KTReleaseAndClear(defaultDestinations);
    defaultSourcesSet = defaultDestinationsSet = false;
    needsRebuild.store(false);
}

void KTMidiSystem::rebuildIfNeeded()
{
    std::string reason;
    const bool opened = open(&reason);
    // The flag is lowered before the endpoints are read. A change that arrives during the rebuild
    // raises it again and is picked up by the next listing instead of being lost.
    if (needsRebuild.exchange(false, std::memory_order_acq_rel)) {
        rebuild(sources, client->getSources(), true);
        rebuild(destinations, client->getDestinations(), false);
    }
    // Both this and the raise below come after the rebuild, so a caller that catches the exception
    // finds valid lists.
    tellProblem(client->takeProblem());
    // The caller of the first listing hears of the failure; later ones list the stand-in.
    if (!opened)
        KTException::raiseFormat(KTSTR("KTMidiException"), "%s", reason.c_str());
}

void KTMidiSystem::tellProblem(const std::string& problem)
{
    // A JACK server that stopped answering stops the sound played through it
    // as well: the application hears of it as of a failure of the audio
    // device on that server, with the reason. A device elsewhere plays on.
    if (problem.empty())
        return;
    // Without a running default device of this class on JACK the problem is dropped here, not kept
    // for later.
    auto* device = KTCast<KTAudioHALDevice>(KTAudioDevice::_getDefaultDevice());
    if (!device || !device->isRunning())
        return;
    // The running hardware device made the audio system already: asking for
    // it asks no server.
    PlatformAudioSystem* audio = PlatformAudioSystem::getDefault();
    if (!audio || audio->getTitle() != "JACK")
        return;
    // Marked as a stall of the server: the one who hears of it late (its
    // own thread starved on a loaded machine) can tell whether the server
    // has answered again by then.
    KTString* reason = KTStringForSystemText(problem);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioDeviceProcessingExceptionNotification"), device,
        KTDictionary::createWithObjectsAndKeys(reason, KTSTR("exception"), KTNumber::createWithBoolValue(true), KTSTR("serverStall"), nullptr),
        KTPostWhenIdle);
}

// Builds a new list in endpoint order and reuses the port whose _endpointIdentity matches, so
// connections to a port survive the rebuild. The old list stays untouched until the end because
// both the matching and the search for gone ports read it.
void KTMidiSystem::rebuild(KTList*& ports, const std::vector<Platform::MidiEndpoint>& endpoints, bool isSource)
{
    // The keys of sources that went are let go first: opening and closing
    // the connections below can take a while.
    for (int i = 0; isSource && i < ports->getCount(); ++i) {
        auto* old = static_cast<KTMidiPort*>(ports->getObjectAtIndex(i));
        const auto stays = [old](const Platform::MidiEndpoint& endpoint) { return endpoint.identity == old->_endpointIdentity; };
        if (std::none_of(endpoints.begin(), endpoints.end(), stays))
            old->releaseHeldNotes();
    }
    KTList* rebuilt = KTNewObject<KTList>();
    std::map<std::string, int> seen;
    for (const auto& endpoint : endpoints) {
        KTMidiPort* port = nullptr;
        for (int i = 0; i < ports->getCount() && !port; ++i) {
            auto* old = static_cast<KTMidiPort*>(ports->getObjectAtIndex(i));
            if (old->_endpointIdentity == endpoint.identity)
                port = old;
        }
        // Holds a new port until rebuilt has it; the reference ends with this pass of the loop.
        KTRef<KTMidiPort> made;
        if (!port) {
            made = KTRef<KTMidiPort>::adopt(KTNewObject<KTMidiPort>());
            port = made.get();
            port->_endpointIdentity = endpoint.identity;
            port->_isSource = isSource;
            KTAssign(port->_description, KTStringForSystemText(endpoint.name));
        }
        // Identifiers are given anew at each rebuild. Two endpoints named "Keys" become "Keys" and
        // "Keys 2"; when the first one goes, the remaining port is renamed "Keys", though it stays
        // the same object. Code that must follow one endpoint should hold the port, not its
        // identifier.
        const int occurrence = ++seen[endpoint.name];
        const std::string identifier = occurrence == 1 ? endpoint.name : endpoint.name + " " + std::to_string(occurrence);
        KTAssign(port->_identifier, KTStringForSystemText(identifier));
        // A source already present keeps its connection and is not connected twice. One whose
        // connection failed stays in the list with _isPresent false and is tried again at the next
        // rebuild.
        if (isSource && !port->_isPresent) {
            port->_isPresent = client->connectSource(endpoint.identity,
                [port](const uint8_t* bytes, size_t length, double timestamp) { port->_receiveBytes(bytes, length, timestamp); });
        } else {
            port->_isPresent = true;
        }
        rebuilt->addObject(port);
    }
    // Ports whose endpoints are gone leave the lists; connections keep them alive.
    for (int i = 0; i < ports->getCount(); ++i) {
        // The disconnect has to precede both the second release of held notes and the release of
        // the old list: after it, no callback should add a held key or reach a port that may be
        // destroyed.
        auto* old = static_cast<KTMidiPort*>(ports->getObjectAtIndex(i));
        if (!rebuilt->containsObjectIdenticalTo(old)) {
            if (old->_isSource)
                client->disconnectSource(old->_endpointIdentity);
            old->_isPresent = false;
            // Anything it sent while it went.
            if (old->_isSource)
                old->releaseHeldNotes();
        }
    }
    KTReleaseAndClear(ports);
    ports = rebuilt;
}

//==============================================================================
// Class operations

KTList* KTMidiPort::getSources()
{
    KTMidiSystem& system = getMidiSystem();
    system.rebuildIfNeeded();
    return system.sources;
}

KTList* KTMidiPort::getDestinations()
{
    KTMidiSystem& system = getMidiSystem();
    system.rebuildIfNeeded();
    return system.destinations;
}

KTMidiPort* KTMidiPort::getSourceWithIdentifier(KTString* identifier)
{
    return findPort(getSources(), identifier, true);
}

KTMidiPort* KTMidiPort::getDestinationWithIdentifier(KTString* identifier)
{
    return findPort(getDestinations(), identifier, true);
}

KTMidiPort* KTMidiPort::getSourceWithDescription(KTString* description)
{
    return findPort(getSources(), description, false);
}

KTMidiPort* KTMidiPort::getDestinationWithDescription(KTString* description)
{
    return findPort(getDestinations(), description, false);
}

// Once defaults are set, this neither opens MIDI nor drops ports that have left; the list comes
// back as it was given, possibly null.
KTList* KTMidiPort::getDefaultSources()
{
    KTMidiSystem& system = getMidiSystem();
    return system.defaultSourcesSet ? system.defaultSources : getSources();
}

KTList* KTMidiPort::getDefaultDestinations()
{
    KTMidiSystem& system = getMidiSystem();
    return system.defaultDestinationsSet ? system.defaultDestinations : getDestinations();
}

void KTMidiPort::setDefaultSources(KTList* ports)
{
    KTMidiSystem& system = getMidiSystem();
    KTAssign(system.defaultSources, ports);
    system.defaultSourcesSet = true;
    KTNotificationCenter::getDistributedCenter()->postNotification(
        KTMidiPortDefaultConfigurationChangedNotificationFunc(), KTSTR("KTMidiPort"));
}

void KTMidiPort::setDefaultDestinations(KTList* ports)
{
    KTMidiSystem& system = getMidiSystem();
    KTAssign(system.defaultDestinations, ports);
    system.defaultDestinationsSet = true;
    KTNotificationCenter::getDistributedCenter()->postNotification(
        KTMidiPortDefaultConfigurationChangedNotificationFunc(), KTSTR("KTMidiPort"));
}

void KTMidiPort::setUsesInMemoryMidiSystem(bool inMemory)
{
    getMidiSystem().usesInMemory = inMemory;
}

void KTMidiPort::closeMidi()
{
    getMidiSystem().close();
}

void KTMidiPort::reopenMidi()
{
    KTMidiSystem& system = getMidiSystem();
    if (system.usesInMemory || (system.client && system.client->getBackendName() == "RtMidi (ALSA)"))
        return;
    system.close();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTNotificationCenter::getDistributedCenter()->postNotification(
        KTMidiPortConfigurationDidChangeNotificationFunc(), KTSTR("KTMidiPort"));
    pool->release();
}

bool KTMidiPort::waitForFirstLists(double seconds)
{
    KTMidiSystem& system = getMidiSystem();
    // Seconds become whole milliseconds, so 1.5 waits up to 1500; a negative value counts as 0.
    return !system.client
        || system.client->waitForFirstLists(std::chrono::milliseconds(int64_t(std::max(0.0, seconds) * 1000.0)));
}

KTString* KTMidiPort::getBackendName()
{
    KTMidiSystem& system = getMidiSystem();
    return system.client ? KTStringForSystemText(system.client->getBackendName()) : nullptr;
}

//==============================================================================
// A port

KTMidiPort::~KTMidiPort() = default;

void KTMidiPort::initObject()
{
    KTMidiComponent::initObject();
    _lock = KTNewObject<KTLock>();
    _barrier = std::make_unique<KTCallbackBarrier>("MIDI read");
}

void KTMidiPort::releaseObjects()
{
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_description);
    // The lock outlives the base class's clean-up, so that base code reaching _removeConnection,
    // which takes the lock, still finds it.
    KTMidiComponent::releaseObjects();
    KTReleaseAndClear(_lock);
    _barrier.reset();
}

KTString* KTMidiPort::getObjectDescription()
{
    return KTString::createWithFormat("KTMidiPort: %s (%s)", _identifier ? _identifier->getCString() : "",
        _isSource ? "source" : "destination");
}

// A destination that has left, or a closed system, drops the packet silently. Otherwise the events
// are joined: 90 3C 64 and 80 3C 40 go out as one run of six bytes with the packet's one time
// stamp.
void KTMidiPort::receiveEventPacket(KTMidiEventPacket* packet)
{
    KTAssert(packet);
    if (_isSource) {
        sendEventPacket(packet);
        return;
    }
    KTMidiSystem& system = getMidiSystem();
    if (!system.client || !_isPresent)
        return;
    // One run of whole messages; the events keep their own bytes.
    std::vector<uint8_t> bytes;
    KTList* events = packet->getEvents();
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        bytes.insert(bytes.end(), event->getBytes(), event->getBytes() + event->getLength());
    }
    if (!bytes.empty())
        system.client->send(_endpointIdentity, bytes.data(), bytes.size(), packet->getTimestamp());
}

// Receivers run while _lock is held, so a thread that connects or disconnects waits until the
// delivery is over.
void KTMidiPort::sendEventPacket(KTMidiEventPacket* packet)
{
    KTLockGuard guard(_lock);
    if (_isSource)
        takeHeldNotesOf(packet);
    KTMidiComponent::sendEventPacket(packet);
}

// The caller holds _lock. A key's bit is channel * 128 + note, so note 60 on channel 1 is bit 188.
// Events are applied in order, so the last one for a key decides.
void KTMidiPort::takeHeldNotesOf(KTMidiEventPacket* packet)
{
    KTList* events = packet->getEvents();
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        const size_t channel = event->getChannel();
        // Only a key's note-off lets it go. All sound off (120) and all notes
        // off (123) end the sound, not the keys: an instrument keeps such a
        // key as held until its note-off, and the one this port sends when the
        // source goes is that note-off.
        if (event->indicatesNoteOn() || event->indicatesNoteOff())
            _heldNotes.set(channel * 128 + (event->getNoteNumber() & 0x7F), event->indicatesNoteOn());
    }
}

// Turns each bit back into a note-off: bit 188 gives 0x81, 60, 64. The bits are cleared in the
// same locked step, so a second call sends nothing more unless new notes came in between.
void KTMidiPort::releaseHeldNotes()
{
    KTLockGuard guard(_lock);
    if (_heldNotes.none())
        return;
    std::vector<uint8_t> bytes;
    for (size_t note = 0; note < _heldNotes.size(); ++note)
        if (_heldNotes.test(note))
            bytes.insert(bytes.end(), {uint8_t(0x80 | (note / 128)), uint8_t(note % 128), uint8_t(64)});
    _heldNotes.reset();
    // A parser of its own, because _parser may be in the middle of the endpoint's stream and must
    // not be disturbed.
    KTMidiByteParser parser;
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    packet->initWithBytes(bytes.data(), int(bytes.size()), 0.0, &parser);
    packet->setSourcePort(this);
    // Calls the base class directly, since this class's sendEventPacket would take _lock again.
    KTMidiComponent::sendEventPacket(packet.get());
}

void KTMidiPort::flushReceivedEventPackets()
{
    KTMidiSystem& system = getMidiSystem();
    if (system.client && !_isSource)
        system.client->flush(_endpointIdentity);
}

// Parsing, noting held keys and sending form one locked step, so releaseHeldNotes on the main
// thread sees a packet's notes either wholly or not at all. Bytes that complete no event send
// nothing: F0 7D 01 stays in _parser until a later call brings F7, and the event then carries that
// call's time stamp.
void KTMidiPort::_receiveBytes(const uint8_t* bytes, size_t length, double timestamp)
{
    _barrier->call([&] {
        KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
        KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
        {
            KTLockGuard guard(_lock);
            packet->initWithBytes(bytes, int(length), timestamp, &_parser);
            packet->setSourcePort(this);
            if (packet->getEvents()->getCount() > 0) {
                takeHeldNotesOf(packet.get());
                KTMidiComponent::sendEventPacket(packet.get());
            }
        }
    });
}

// The MIDI thread sends to the connections under the same lock, so their list cannot change during
// a delivery.
void KTMidiPort::_addConnection(KTMidiConnection* connection)
{
    KTLockGuard guard(_lock);
    KTMidiComponent::_addConnection(connection);
}

void KTMidiPort::_removeConnection(KTMidiConnection* connection)
{
    KTLockGuard guard(_lock);
    KTMidiComponent::_removeConnection(connection);
}
