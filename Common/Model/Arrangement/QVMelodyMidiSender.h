// QVMelodyMidiSender: plays a melody's prepared MIDI packets while the
// transport runs, in step with the audio. Before every audio buffer it sends
// the packets that fall into the buffer, stamped with the host time at which
// they sound, to its MIDI connections; it counts the notes it switched on, so
// that it can switch them off when the position jumps, the packet list
// changes or the transport stops.
//
//     QVMelodyMidiSender* sender = KTNewObject<QVMelodyMidiSender>();
//     sender->connectToDestinationForMelody(melody);  // the melody's port, else the first default
//     ...
//     sender->setActive(false);                        // before tearing down:
//     KTAudioTimeManager::getTimeManager()->waitUntilProcessingFinished();
//     sender->sendAllNotesOff();
//     sender->disconnect();
//
// Alternating channels (pitch-bend mode 2) use the send channel and the one
// after it, wrapping from 15 to 0. Note-offs go out in a few packets of
// shared, prepared events; the audio thread only fills packets the sender
// made beforehand and never allocates.
//
// Threads: the per-buffer work and the transport hooks on the audio thread (or
// the thread running the transport); setMelody, setActive, invalidate,
// connecting and the notification on the main thread. active and the position
// flag are atomics the main thread may change at any time; the melody swaps its
// packet list only outside a processing cycle and then calls invalidate.
#pragma once

#include "KTAudio/Midi/KTMidiSender.h"

#include <atomic>
#include <cstdint>

class KTList;
class KTMidiEventPacket;
class KTStorage;
class QVMelody;

class QVMelodyMidiSender : public KTMidiSender {
    KT_DECLARE_CLASS(QVMelodyMidiSender)
public:
    // Note-offs per prepared packet, and how many such packets a sender keeps.
    static constexpr int kNoteOffPacketCapacity = 512;
    static constexpr int kNoteOffPacketCount = 4;

    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    // Not retained: the track keeps both and disconnects the sender first.
    void setMelody(QVMelody* melody) { _melody.store(melody); }
    QVMelody* getMelody() const { return _melody.load(); }
    void setActive(bool flag) { _active.store(flag); }
    bool isActive() const { return _active.load(); }
    // The next buffer searches its position in the packet list again.
    void invalidate() { _positionValid.store(false); }
    bool isPositionValid() const { return _positionValid.load(); }

    // The destination for the melody's settings, the first that is set: the
    // port with its send-port identifier, else (when none is set or found) the
    // first default destination, whose identifier the melody then keeps.
    // None without any destination.
    static KTMidiComponent* getDestinationForMelody(QVMelody* melody);
    // Takes the melody and connects to its destination; false, unconnected,
    // when there is none.
    bool connectToDestinationForMelody(QVMelody* melody);

    // Note-offs for the notes this sender switched on, then the pitch-bend and
    // envelope resets; nothing unless notes are sounding.
    void sendNotesOff();
    // All notes off on the send channel (and the alternate one), with the
    // resets; always forgets the sounding notes.
    void sendAllNotesOff();

    void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount) override;
    void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager) override;

    void findNextMidiEvent(KTList* packets, double beat);
    // Not retained: the packet belongs to the melody's list, which outlives
    // every cycle in which the sender uses it.
    void _setNextMidiEventPacket(KTMidiEventPacket* packet) { _nextPacket = packet; }

    KTMidiEventPacket* getNextPacket() const { return _nextPacket; }
    double getNextPacketTime() const { return _nextPacketTime; }
    double getLastBeat() const { return _lastBeat; }
    bool areNotesSounding() const { return _notesSounding; }
    int getSoundingNoteCount(int note, int channel) const;
    // The channel after channel, within 0 to 15.
    static int getAlternateChannel(int channel) { return (channel + 1) & 15; }

private:
    KTMidiEventPacket* takeFreeNoteOffPacket();
    // Sends packet when full (or when flush), then continues in a free one.
    bool addNoteOffEvent(KTMidiEventPacket** packet, KTObject* event);
    void sendResetsInto(KTMidiEventPacket** packet);
    void flushNoteOffPacket(KTMidiEventPacket** packet);
    void countSentEvents(KTMidiEventPacket* packet);
    void clearCounts();

    std::atomic<QVMelody*> _melody{nullptr};
    KTMidiEventPacket* _nextPacket = nullptr;
    double _nextPacketTime = 0;
    double _lastBeat = -1000;
    int32_t _nextIndex = 0;
    std::atomic<bool> _positionValid{false};
    bool _notesSounding = false;
    std::atomic<bool> _active{true};
    double _beatsPerSecondPerBPM = 1.0 / 60.0;
    int32_t _sendChannel = 0;
    int32_t _envelopeController = 11;
    bool _usesPitchBend = false;
    bool _usesEnvelope = false;
    bool _alternatesChannels = false;
    uint8_t _soundingNotes[128][16] = {};
    KTMidiEventPacket* _noteOffPackets[kNoteOffPacketCount] = {};
};

KTObject* _KTNew_QVMelodyMidiSender();
