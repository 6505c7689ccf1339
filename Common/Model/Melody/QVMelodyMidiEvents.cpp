// QVMelody: the melody as MIDI events, for the MIDI export and live sending:
// one note-on and note-off per sounding note, timed in quarter notes of the
// melody's time map.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kQuantaPerQuarterNote = 3072;
constexpr uint8_t kNoteOffVelocity = 64;

void addPacket(KTList* packets, double beat, uint8_t status, uint8_t data1, uint8_t data2)
{
    packets->addObject(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith3Bytes(status, data1, data2), beat));
}

} // namespace

KTList* QVMelody::getMidiEvents(int startQuanta, int endQuanta)
{
    return midiPackets(startQuanta, endQuanta, false);
}

KTList* QVMelody::getQuantizedMidiNotes(int startQuanta, int endQuanta)
{
    return midiPackets(startQuanta, endQuanta, true);
}

// A note-on and a note-off packet per sounding note, in melody order.
KTList* QVMelody::midiPackets(int startQuanta, int endQuanta, bool quantized)
{
    QVTimeTrack* timeTrack = getTimeTrack();
    if (!timeTrack || !hasDetectedNotes())
        return nullptr;
    TZToneScale* scale = getToneScale();
    std::vector<QVMelodyNote*> notes;
    float maximumEnergy = 0;
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        if (note->isSilenceOrNoise() || note->isMuted())
            continue;
        maximumEnergy = std::max(maximumEnergy, note->getMaximumDisplayAmplitude());
        const int quanta = quantized ? note->getCurrentScoreNotePositionQuanta() : timeTrack->getQuantaForTime(note->externalTimeStart(), 1);
        if (endQuanta >= startQuanta && (quanta < startQuanta || quanta > endQuanta))
            continue;
        notes.push_back(note);
    }
    KTList* packets = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    const int centreNote = int(std::lround((maxNotePitch() + minNotePitch()) / 200.0));
    for (size_t i = 0; i < notes.size(); ++i) {
        QVMelodyNote* note = notes[i];
        int channel = _midiSendChannel & 15;
        if (_pitchBendMode == 2 && (i & 1))
            channel = (channel + 1) & 15;
        const int number = std::clamp(_pitchBendMode == 1 ? centreNote : note->assignedScaleNote(-1, scale), 0, 127);
        const int velocity = getVelocityForEnergy(note->getMaximumDisplayAmplitude(), maximumEnergy);
        double on, off;
        if (quantized) {
            on = double(note->getCurrentScoreNotePositionQuanta()) / kQuantaPerQuarterNote;
            off = i + 1 < notes.size() ? double(notes[i + 1]->getCurrentScoreNotePositionQuanta() - 1) / kQuantaPerQuarterNote
                                       : timeTrack->getBeatForSongTime(note->externalTimeEnd());
            off = std::max(off, on);
        } else {
            on = timeTrack->getBeatForSongTime(note->externalTimeStart());
            off = std::max(timeTrack->getBeatForSongTime(note->externalTimeEnd()), on);
        }
        addPacket(packets, on, uint8_t(0x90 | channel), uint8_t(number), uint8_t(velocity));
        addPacket(packets, off, uint8_t(0x80 | channel), uint8_t(number), kNoteOffVelocity);
    }
    return packets;
}
