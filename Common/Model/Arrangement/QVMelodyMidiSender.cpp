/*
 * Turns a melody's list of packets and their beats into timestamped MIDI output, one audio buffer
 * at a time. audioTimeManagerWillStartProcessing reads tempo and position, has findNextMidiEvent
 * search the list when the position is invalid or has jumped, then sends the packets that are due
 * and has them counted. These counts tell sendNotesOff which notes to end, while sendAllNotesOff
 * works by whole channels. The melody's channel, pitch-bend and envelope settings are copied
 * during a search and stay in force until the next one. The shared event tables are built in
 * initObject, before the audio thread needs them.
 */
#include "Common/Model/Arrangement/QVMelodyMidiSender.h"

#include "Common/Model/Melody/QVMelody.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cmath>

KT_IMPLEMENT_CLASS(QVMelodyMidiSender, KTMidiSender)

namespace {

KTString* playRangeChangedName() { return KTSTR("KTAudioTimePlayRangeChangedNotification"); }

// The reset messages as shared events, made once on the main thread so that
// the audio thread only points at them: a centred pitch bend per channel and
// controller value 127 per channel and controller.
struct ResetEvents {
    // These packets and the note-off lists inside them are borrowed pointers, while the pitch-bend
    // and controller events below are retained for good.
    KTMidiEventPacket* allNotesOff[16];
    KTList* noteOffs[16];
    KTMidiEvent* pitchBendCentre[16];
    KTMidiEvent* controllerFull[16][128];
};

const ResetEvents& resetEvents()
{
    // Built once, on the first call, and never freed. initObject makes that call, so that later
    // calls on the audio thread only fetch the pointer.
    static const ResetEvents* events = [] {
        auto* made = new ResetEvents;
        for (int channel = 0; channel < 16; ++channel) {
            // Pitch bend carries its low seven bits first: 0x00 and 0x40 give 64 * 128 = 8192, the
            // middle of the 14-bit range. The channel sits in the low half of the status byte, so
            // channel 3 sends 0xE3.
            made->pitchBendCentre[channel] = static_cast<KTMidiEvent*>(
                KTMidiEvent::createEventWith3Bytes(uint8_t(0xE0 | channel), 0x00, 0x40)->retain());
            for (int controller = 0; controller < 128; ++controller)
                made->controllerFull[channel][controller] = static_cast<KTMidiEvent*>(
                    KTMidiEvent::createEventWith3Bytes(uint8_t(0xB0 | channel), uint8_t(controller), 0x7F)->retain());
        }
        // The shared all-notes-off packets hold the single note-offs too;
        // asking for them takes a lock, so the audio thread keeps its own pointers.
        for (int channel = 0; channel < 16; ++channel) {
            made->allNotesOff[channel] = KTMidiEventPacket::getAllNotesOffPacketForChannel(channel);
            made->noteOffs[channel] = made->allNotesOff[channel]->getEvents();
        }
        return made;
    }();
    return *events;
}

// Relies on the channel's list holding the note-offs in order of note number. The channel is not
// masked here and must be 0 to 15.
KTObject* noteOffEvent(int note, int channel)
{
    return resetEvents().noteOffs[channel]->getObjectAtIndex(note);
}

KTMidiEventPacket* allNotesOffPacket(int channel) { return resetEvents().allNotesOff[channel & 15]; }

} // namespace

void QVMelodyMidiSender::initObject()
{
    KTMidiSender::initObject();
    resetEvents();
    for (KTMidiEventPacket*& packet : _noteOffPackets) {
        packet = KTNewObject<KTMidiEventPacket>();
        // The event is only a placeholder that gives the packet an event list. The list gets its
        // full capacity now and is emptied again, so that filling it later on the audio thread
        // needs no memory.
        packet->initWithEvent(static_cast<KTMidiEvent*>(noteOffEvent(0, 0)), 0);
        packet->getEvents()->setCapacity(kNoteOffPacketCapacity);
        packet->getEvents()->removeAllObjects();
    }
    clearCounts();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, playRangeChangedName(), nullptr);
}

void QVMelodyMidiSender::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    for (KTMidiEventPacket*& packet : _noteOffPackets)
        KTReleaseAndClear(packet);
    // Borrowed from the melody's list, so it is cleared without a release.
    _nextPacket = nullptr;
    KTMidiSender::releaseObjects();
}

void QVMelodyMidiSender::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(playRangeChangedName())) {
        // The next buffer then searches the list again, and that search first ends the notes still
        // sounding.
        invalidate();
        return;
    }
    KTMidiSender::handleNotification(notification);
}

int QVMelodyMidiSender::getSoundingNoteCount(int note, int channel) const
{
    if (note < 0 || note > 127 || channel < 0 || channel > 15)
        return 0;
    return _soundingNotes[note][channel];
}

void QVMelodyMidiSender::clearCounts()
{
    for (auto& row : _soundingNotes)
        for (uint8_t& count : row)
            count = 0;
}

//==============================================================================
// Destinations

KTMidiComponent* QVMelodyMidiSender::getDestinationForMelody(QVMelody* melody)
{
    if (!melody)
        return nullptr;
    // An identifier without a matching port falls through to the default destinations.
    if (KTString* identifier = melody->getMidiSendPortIdentifier())
        if (KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(identifier))
            return port;
    KTList* defaults = KTMidiPort::getDefaultDestinations();
    if (!defaults || defaults->getCount() == 0)
        return nullptr;
    auto* port = static_cast<KTMidiPort*>(defaults->getFirstObject());
    // Compared first, so that the melody is changed only when the identifier differs. An
    // identifier whose port was not found is replaced here as well.
    if (!port->getIdentifier()->isEqualTo(melody->getMidiSendPortIdentifier()))
        melody->setMidiSendPortIdentifier(port->getIdentifier());
    return port;
}

bool QVMelodyMidiSender::connectToDestinationForMelody(QVMelody* melody)
{
    KTMidiComponent* destination = getDestinationForMelody(melody);
    if (!destination)
        return false;
    // Reached only with a destination in hand, so a failed call leaves the sender's melody and
    // connections as they were.
    setMelody(melody);
    KTMidiConnection::connect(this, destination);
    return true;
}

//==============================================================================
// Note-offs

KTMidiEventPacket* QVMelodyMidiSender::takeFreeNoteOffPacket()
{
    // A destination that keeps a packet (a queue) holds a reference to it
    // until its reader has taken it; until then its events must stay as sent.
    for (KTMidiEventPacket* packet : _noteOffPackets)
        if (packet->getRetainCount() == 1) {
            packet->getEvents()->removeAllObjects();
            return packet;
        }
    // Every packet is still held elsewhere; addNoteOffEvent then returns false and sendNotesOff
    // takes another way.
    return nullptr;
}

void QVMelodyMidiSender::flushNoteOffPacket(KTMidiEventPacket** packet)
{
    // An empty packet is not sent. The caller's pointer is cleared in either case, so the next
    // event asks for a free packet again.
    if (*packet && (*packet)->getEvents()->getCount() > 0) {
        (*packet)->setTimestamp(0);
        receiveEventPacket(*packet);
    }
    *packet = nullptr;
}

bool QVMelodyMidiSender::addNoteOffEvent(KTMidiEventPacket** packet, KTObject* event)
{
    // The 513th event sends the full packet and goes into the next free one. False means that no
    // packet was free and the event was not added.
    if (*packet && (*packet)->getEvents()->getCount() >= kNoteOffPacketCapacity)
        flushNoteOffPacket(packet);
    if (!*packet)
        *packet = takeFreeNoteOffPacket();
    if (!*packet)
        return false;
    (*packet)->getEvents()->addObject(event);
    return true;
}

void QVMelodyMidiSender::sendResetsInto(KTMidiEventPacket** packet)
{
    // Uses the settings copied at the last search, not the melody's present ones, so the resets
    // reach the channels the notes were played on. With alternating channels, 15 is paired with 0.
    const ResetEvents& resets = resetEvents();
    const int channels[2] = {_sendChannel & 15, getAlternateChannel(_sendChannel & 15)};
    const int channelCount = _alternatesChannels ? 2 : 1;
    for (int c = 0; c < channelCount; ++c) {
        if (_usesPitchBend)
            addNoteOffEvent(packet, resets.pitchBendCentre[channels[c]]);
        if (_usesEnvelope)
            addNoteOffEvent(packet, resets.controllerFull[channels[c]][_envelopeController & 127]);
    }
}

void QVMelodyMidiSender::sendNotesOff()
{
    // Returning here leaves the counts untouched.
    if (!getMelody() || !_notesSounding)
        return;
    KTMidiEventPacket* packet = nullptr;
    for (int channel = 0; channel < 16; ++channel) {
        bool channelComplete = true;
        for (int note = 0; note < 128; ++note) {
            // Sends one note-off for each counted note-on, so a note struck twice without a
            // release gets two.
            for (int n = _soundingNotes[note][channel]; n > 0 && channelComplete; --n)
                channelComplete = addNoteOffEvent(&packet, noteOffEvent(note, channel));
            if (!channelComplete)
                break;
        }
        if (!channelComplete) {
            // Out of prepared packets (destinations still hold them, or the
            // counts are huge): the shared all-notes-off packet of the
            // channel switches off what is left.
            flushNoteOffPacket(&packet);
            receiveEventPacket(allNotesOffPacket(channel));
        }
    }
    // The resets come after the note-offs and share their last packet if it has room.
    sendResetsInto(&packet);
    flushNoteOffPacket(&packet);
    clearCounts();
    _notesSounding = false;
}

// Needs no prepared packet for the note-offs, since whole shared packets go out without a look at
// the counts. Only the resets take one.
void QVMelodyMidiSender::sendAllNotesOff()
{
    if (getMelody() && _notesSounding) {
        const int channel = _sendChannel & 15;
        receiveEventPacket(allNotesOffPacket(channel));
        if (_alternatesChannels)
            receiveEventPacket(allNotesOffPacket(getAlternateChannel(channel)));
        KTMidiEventPacket* packet = nullptr;
        sendResetsInto(&packet);
        flushNoteOffPacket(&packet);
    }
    _notesSounding = false;
    clearCounts();
}

//==============================================================================
// Per buffer

void QVMelodyMidiSender::findNextMidiEvent(KTList* packets, double beat)
{
    // Must come before the settings are read again: if the send channel changes from 2 to 5, the
    // resets still have to go to 2.
    sendNotesOff();
    QVMelody* melody = getMelody();
    if (melody) {
        _sendChannel = melody->getMidiSendChannel() & 15;
        _usesPitchBend = melody->shouldUsePitchBend();
        _usesEnvelope = melody->shouldUseEnvelope();
        _alternatesChannels = _usesPitchBend && melody->getPitchBendMode() == 2;
        _envelopeController = melody->getEnvelopeCtrlNum() & 127;
    }
    // Set before the search, so that an invalidate arriving from the main thread meanwhile is not
    // lost. It also keeps a search without a result from being repeated in every buffer.
    _positionValid.store(true);
    // Without a match below, nothing is left to send and no packet from an old list remains.
    _setNextMidiEventPacket(nullptr);
    KTStorage* beats = melody ? melody->getPlayedMidiEventBeats() : nullptr;
    if (!packets || !beats)
        return;
    const int count = std::min(packets->getCount(), beats->getCount());
    const double* times = static_cast<const double*>(beats->getBytes());
    for (int i = 0; i < count; ++i) {
        // Takes the first packet at or after the beat, which needs the beats in ascending order:
        // with 0, 1 and 2.5, a position of 1.2 gives index 2.
        if (times[i] >= beat) {
            _nextIndex = i;
            _nextPacketTime = times[i];
            _setNextMidiEventPacket(static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(i)));
            return;
        }
    }
}

void QVMelodyMidiSender::countSentEvents(KTMidiEventPacket* packet)
{
    KTList* events = packet->getEvents();
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        const int note = event->getNoteNumber() & 127;
        const int channel = event->getChannel() & 15;
        // Counts stay within 0 to 127: a note-off without a counted note-on changes nothing, and
        // the byte cannot wrap round. Events that are neither leave the table alone.
        uint8_t& count = _soundingNotes[note][channel];
        if (event->indicatesNoteOn()) {
            if (count < 127)
                ++count;
        } else if (event->indicatesNoteOff()) {
            if (count > 0)
                --count;
        }
    }
}

void QVMelodyMidiSender::audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t)
{
    QVMelody* melody = getMelody();
    // An inactive sender does not end its notes here; that is left to an explicit sendAllNotesOff.
    if (!_active.load() || !melody)
        return;
    KTList* packets = melody->getPlayedMidiEventPackets();
    KTStorage* beats = melody->getPlayedMidiEventBeats();
    if (!packets || !beats)
        return;
    // Holds both lists until the method returns, since the loop below uses pointers into them.
    KTRef<KTList> keepPackets = KTRef<KTList>::retain(packets);
    KTRef<KTStorage> keepBeats = KTRef<KTStorage>::retain(beats);

    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    KTAudioTimeEnvironment* environment = manager ? manager->getCurrentTimeEnvironment() : nullptr;
    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    // An environment between two tempo updates (reset for the next buffer)
    // or a stamp without a host time tells no more than a missing one:
    // reading either would raise on the audio thread and cut the cycle short.
    if (!device || !environment || !environment->isTempoValid() || !stamp || !stamp->isBeatValid()
        || !stamp->isSystemTimeValid()) {
        sendAllNotesOff();
        return;
    }
    // Song seconds times beats per second: 0.01 s at 120 BPM is 0.01 * 120 / 60 = 0.02 beats.
    const double beatsInBuffer = manager->getCurrentBufferSongDuration() * environment->getTempo() * _beatsPerSecondPerBPM;
    const double sampleRate = device->getSampleRate();
    // The real length of the buffer, which may differ from the song time passing in it: 480 frames
    // at 48000 Hz last 0.01 s.
    const double secondsPerBuffer = sampleRate > 0 ? device->getBufferSize() / sampleRate : 0;
    const double beat = stamp->getBeat();
    const double systemTime = stamp->getSystemTime();
    // Without song time passing in the buffer (no tempo) a packet can only
    // sound at the buffer's start.
    const double secondsPerBeat = beatsInBuffer > 0 && std::isfinite(beatsInBuffer) ? secondsPerBuffer / beatsInBuffer : 0;

    // Measured from the start beat of the last processed buffer, in both directions: a step of
    // 0.02 beats plays on, a jump from 4 to 8 or back searches again.
    if (!_positionValid.load() || std::fabs(beat - _lastBeat) > 0.1)
        findNextMidiEvent(packets, beat);
    _lastBeat = beat;

    const int count = std::min(packets->getCount(), beats->getCount());
    const double* times = static_cast<const double*>(beats->getBytes());
    // The buffer's end is included. A packet exactly there goes out now, and as the index moves
    // on, the next buffer does not send it again.
    while (_nextPacket && _nextPacketTime <= beat + beatsInBuffer) {
        // Spreads the packets over the real length of the buffer: when 0.02 beats take 0.01 s, a
        // beat lasts 0.5 s and a packet 0.01 beats in sounds 0.005 s after the buffer starts. The
        // stamp is written into the melody's own packet and replaced at each playing.
        _nextPacket->setTimestamp(systemTime + (_nextPacketTime - beat) * secondsPerBeat);
        receiveEventPacket(_nextPacket);
        countSentEvents(_nextPacket);
        if (++_nextIndex < count) {
            _nextPacketTime = times[_nextIndex];
            _setNextMidiEventPacket(static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(_nextIndex)));
        } else {
            // Ends the loop, and nothing more is sent until another search finds a packet.
            _setNextMidiEventPacket(nullptr);
        }
        // Set for a packet of any content, so that the resets are also sent after packets without
        // notes.
        _notesSounding = true;
    }
}

// The first buffer will search for its position. With _notesSounding cleared, the sendNotesOff at
// the start of that search sends nothing.
void QVMelodyMidiSender::audioTimeManagerWillStartPlaying(KTAudioTimeManager*)
{
    invalidate();
    _lastBeat = -1000;
    _notesSounding = false;
}

void QVMelodyMidiSender::audioTimeManagerDidStopPlaying(KTAudioTimeManager*)
{
    sendAllNotesOff();
}
