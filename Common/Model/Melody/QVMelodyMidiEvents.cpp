// QVMelody: the melody as MIDI events, for the MIDI export and live sending:
// one note-on and note-off per sounding note, timed in quarter notes of the
// melody's time map, with pitch bends and envelope controller values along
// the unquantised notes when the melody's settings ask for them.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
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

// Where the quantised note i ends, in quarter notes: one quantum before the
// next later score position among the notes after it, else (the last one)
// at its own end. It ends at least one quantum after its start, also when
// the next note starts right after it or shares its position, or when its
// end lies before its score position: there it keeps its own length.
double quantizedNoteOff(const std::vector<QVMelodyNote*>& notes, size_t i, QVTimeTrack* timeTrack)
{
    const int position = notes[i]->getCurrentScoreNotePositionQuanta();
    for (size_t j = i + 1; j < notes.size(); ++j)
        if (const int next = notes[j]->getCurrentScoreNotePositionQuanta(); next > position)
            return double(std::max(next - 1, position + 1)) / kQuantaPerQuarterNote;
    const double end = timeTrack->getBeatForSongTime(notes[i]->externalTimeEnd());
    if (std::lround(end * kQuantaPerQuarterNote) > position)
        return end;
    const double length = end - timeTrack->getBeatForSongTime(notes[i]->externalTimeStart());
    return double(position) / kQuantaPerQuarterNote + std::max(length, 1.0 / kQuantaPerQuarterNote);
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

// A note-on and a note-off packet per sounding note, in melody order; the
// unquantised form adds the pitch bends and envelope controller values the
// melody's settings ask for, from its segments' MIDI tables.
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
        if (endQuanta >= startQuanta && quanta > endQuanta)
            continue;
        // An unquantised note that starts before the range still sounds
        // there when it ends after the range's start: a quantised time puts
        // the first note's lead-in before the phrase's start, and the note
        // is one the phrase plays.
        if (endQuanta >= startQuanta && quanta < startQuanta
            && (quantized || timeTrack->getQuantaForTime(note->externalTimeEnd(), 1) <= startQuanta))
            continue;
        notes.push_back(note);
    }
    // Nothing is sent before the range's start.
    const double earliestBeat = endQuanta >= startQuanta ? double(startQuanta) / kQuantaPerQuarterNote : -HUGE_VAL;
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
            off = quantizedNoteOff(notes, i, timeTrack);
            addPacket(packets, on, uint8_t(0x90 | channel), uint8_t(number), uint8_t(velocity));
        } else {
            on = std::max(timeTrack->getBeatForSongTime(note->externalTimeStart()), earliestBeat);
            off = std::max(timeTrack->getBeatForSongTime(note->externalTimeEnd()), on);
            addNotePackets(packets, note, timeTrack, channel, number, velocity, earliestBeat);
        }
        addPacket(packets, off, uint8_t(0x80 | channel), uint8_t(number), kNoteOffVelocity);
    }
    return packets;
}

// The note-on of an unquantised note, led (one analysis frame before it) and
// followed along the note by the pitch bends and envelope values that moved
// enough: a bend every third frame when it moved by 5 cents or more, a
// controller value whenever it moved by more than 1. Nothing is placed
// before the earliest beat: what lies before it is sent there.
void QVMelody::addNotePackets(KTList* packets, QVMelodyNote* note, QVTimeTrack* timeTrack, int channel, int number, int velocity,
    double earliestBeat)
{
    const double start = note->externalTimeStart();
    auto beatOfTime = [&](double seconds) { return std::max(timeTrack->getBeatForSongTime(seconds), earliestBeat); };
    QVWaveSegment* segment = note->containingWaveSegment();
    const bool bends = _usePitchBend && _pitchBendRange >= 1 && segment;
    const bool envelope = _useEnvelope && segment;
    if (!bends && !envelope) {
        addPacket(packets, beatOfTime(start), uint8_t(0x90 | channel), uint8_t(number), uint8_t(velocity));
        return;
    }
    if (bends)
        segment->validateMidiPitchTable();
    if (envelope)
        segment->validateMidiEnvelopeTable();
    int32_t* pitchTable = bends ? segment->getLockedMidiPitchTable() : nullptr;
    uint8_t* envelopeTable = envelope ? segment->getLockedMidiEnvelopeTable() : nullptr;

    const double o = 8192.0 / (_pitchBendRange * 100.0);
    const int32_t centre = int32_t(o * 100 * number + 0.5);
    const double framesPerSecond = segment->getParameterValuesPerSecond() > 0 ? segment->getParameterValuesPerSecond() : 441.0;
    const int first = segment->getTableFrameForSourceTime(note->startInSourceWave());
    const int last = std::max(first, segment->getTableFrameForSourceTime(note->endInSourceWave()));
    // Source frames are placed on the melody time line linearly across the note.
    const double sourceSpan = note->endInSourceWave() - note->startInSourceWave();
    const double scale = sourceSpan > 0 ? (note->externalTimeEnd() - start) / sourceSpan : 1.0;
    auto beatOfFrame = [&](int frame) { return beatOfTime(start + (frame - first) / framesPerSecond * scale); };
    const uint8_t controller = uint8_t(std::clamp(_envelopeCtrlNum, 0, 127));
    auto bendAt = [&](int frame) { return std::clamp(8192 + pitchTable[frame] - centre, 0, 16383); };
    auto sendBend = [&](double beat, int bend) {
        addPacket(packets, beat, uint8_t(0xE0 | channel), uint8_t(bend & 0x7F), uint8_t(bend >> 7));
    };
    auto sendController = [&](double beat, int value) { addPacket(packets, beat, uint8_t(0xB0 | channel), controller, uint8_t(value)); };

    const double lead = beatOfTime(start - 1.0 / framesPerSecond);
    int lastBend = 0, lastValue = 0;
    if (pitchTable)
        sendBend(lead, lastBend = bendAt(first));
    if (envelopeTable)
        sendController(lead, lastValue = std::min<int>(envelopeTable[first], 127));
    addPacket(packets, beatOfTime(start), uint8_t(0x90 | channel), uint8_t(number), uint8_t(velocity));
    const double bendStep = 5 * o;
    for (int frame = first + 1; frame < last; ++frame) {
        if (pitchTable && (frame - first) % 3 == 0) {
            const int bend = bendAt(frame);
            if (std::abs(bend - lastBend) >= bendStep)
                sendBend(beatOfFrame(frame), lastBend = bend);
        }
        if (envelopeTable) {
            const int value = std::min<int>(envelopeTable[frame], 127);
            if (std::abs(value - lastValue) > 1)
                sendController(beatOfFrame(frame), lastValue = value);
        }
    }
    if (pitchTable)
        segment->unlockMidiPitchTable();
    if (envelopeTable)
        segment->unlockMidiEnvelopeTable();
}
