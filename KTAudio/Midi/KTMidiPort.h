// KTMidiPort: one MIDI source or destination of the system. A source port
// sends what the system receives from its endpoint to its connections; a
// destination port's receiveEventPacket sends the packet's bytes to its
// endpoint at the packet's time stamp.
//
//     KTMidiQueue* queue = KTNewObject<KTMidiQueue>();
//     KTMidiConnection::connect(KTMidiPort::getSourceWithIdentifier(id), queue);
//
// MIDI opens on the first call of getSources or getDestinations: one client
// with the ports "Input port" and "Output port" (Platform/Midi). When the
// system has no MIDI, that first call raises "KTMidiException" with the reason
// and MIDI goes on through the in-memory system, which lists nothing until a
// test adds endpoints. The identifier of a port is its description; a later
// endpoint with the same description gets " 2", " 3" ... appended.
//
// Threads: listing, connecting and the defaults on the main thread. A source
// port parses and sends on the MIDI thread under its lock, which connecting
// and disconnecting also take. A configuration change of the system posts
// "KTMidiPortConfigurationDidChangeNotification" through the distributed
// center; the lists are rebuilt on the next main-thread call, and the ports of
// endpoints that still exist stay the same objects.
//
// A MIDI system that stops answering (a stalled JACK server) is told once,
// on the main thread's next listing: while the default audio device runs on
// the same JACK server, as a failure of that device
// ("KTAudioDeviceProcessingExceptionNotification", the reason under
// "exception"); MIDI goes on when the server answers again.
//
// A source port keeps the keys its endpoint holds down: a note-on not yet
// followed by its note-off (controllers 120 and 123 end sounds, not keys).
// When the endpoint leaves the system (a keyboard unplugged, a sequencer that
// ends) or MIDI is closed, the port sends its connections a note-off for each
// of them on the main thread, so no note of a source that went sounds on for
// good and no key of it stays down.
#pragma once

#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class KTCallbackBarrier;
class KTLock;
class KTString;

class KTMidiPort : public KTMidiComponent {
    KT_DECLARE_CLASS(KTMidiPort)
public:
    ~KTMidiPort() override;
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // The system's ports (main thread)

    static KTList* getSources();
    static KTList* getDestinations();
    static KTMidiPort* getSourceWithIdentifier(KTString* identifier);
    static KTMidiPort* getDestinationWithIdentifier(KTString* identifier);
    static KTMidiPort* getSourceWithDescription(KTString* description);
    static KTMidiPort* getDestinationWithDescription(KTString* description);
    // Until set: every source, every destination. Setting posts
    // "KTMidiPortDefaultConfigurationChangedNotification"; none is allowed.
    static KTList* getDefaultSources();
    static KTList* getDefaultDestinations();
    static void setDefaultSources(KTList* ports);
    static void setDefaultDestinations(KTList* ports);

    // Before MIDI opens: true takes the in-memory system instead of the real one.
    static void setUsesInMemoryMidiSystem(bool inMemory);
    // Disconnects every source from the system and forgets the client, the
    // ports and the defaults; the next listing opens MIDI again.
    static void closeMidi();
    // After the sound server MIDI runs on went away and one answers again
    // (the audio device's reload reached it): closes MIDI's client on the gone
    // server, or the stand-in that took over while none answered, and tells
    // of a change of the ports, so that their listeners list them again on
    // the server there now. A MIDI system of its own (the ALSA sequencer) and
    // the in-memory one stay as they are.
    static void reopenMidi();
    static KTString* getBackendName();
    // Waits up to the seconds for the system's first lists, where opening
    // it did not get them (a sound server that answered late): false when
    // they are still not there. A system not opened yet waits for nothing.
    static bool waitForFirstLists(double seconds);

    //==============================================================================
    // A port

    KTString* getIdentifier() const { return _identifier; }
    KTString* getDescription() const { return _description; }
    bool isSource() const { return _isSource; }
    // False once its endpoint left the system.
    bool isPresent() const { return _isPresent; }
    KTString* getObjectDescription() override;

    // Destination: sends the packet's bytes at its time stamp (0: now);
    // source: passes the packet on to the connections.
    void receiveEventPacket(KTMidiEventPacket* packet) override;
    void sendEventPacket(KTMidiEventPacket* packet) override;
    // Drops what is still scheduled for the destination.
    void flushReceivedEventPackets();

    // MIDI thread: bytes of the source's endpoint.
    void _receiveBytes(const uint8_t* bytes, size_t length, double timestamp);
    // Main thread, once the endpoint sends no more: a note-off (velocity 64,
    // stamped now) to the connections for every key still held, in one
    // packet; nothing when none is.
    void releaseHeldNotes();
    void _addConnection(KTMidiConnection* connection) override;
    void _removeConnection(KTMidiConnection* connection) override;

private:
    friend struct KTMidiSystem;

    KTString* _identifier = nullptr;
    KTString* _description = nullptr;
    std::string _endpointIdentity;
    bool _isSource = false;
    bool _isPresent = false;
    KTLock* _lock = nullptr;
    KTMidiByteParser _parser;
    std::unique_ptr<KTCallbackBarrier> _barrier;
    // Under the lock: the keys of each channel held by what the port sent.
    std::bitset<16 * 128> _heldNotes;

    void takeHeldNotesOf(KTMidiEventPacket* packet);
};

KTString* KTMidiPortConfigurationDidChangeNotificationFunc();
KTString* KTMidiPortDefaultConfigurationChangedNotificationFunc();

KTObject* _KTNew_KTMidiPort();
