// QVArrangement: MIDI export, one Standard MIDI File for all chosen tracks or
// one per track, each starting with the tempo-map track.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Arrangement/QVMidiEvent.h"
#include "Common/Model/Arrangement/QVMidiFile.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <set>
#include <string>

// Collects the notes of tracks as MIDI events and writes them next to a shared tempo track, into
// one file or one file per track. writeMIDITracks first settles the range and a common time
// offset, then calls getTrackNoteEvents for each mixer track. The tempo track and the notes get
// the same offset, which keeps them aligned. A null event list means that the track has nothing to
// export, and it is skipped.
KTList* QVArrangement::getTrackNoteEvents(QVTrack* track, int startQuanta, int endQuanta, int offset, bool quantized, int channel)
{
    QVMelody* melody = track ? track->getMelody() : nullptr;
    if (!melody)
        return nullptr;
    KTList* packets = quantized ? melody->getQuantizedMidiNotes(startQuanta, endQuanta) : melody->getMidiEvents(startQuanta, endQuanta);
    if (!packets || packets->getCount() == 0)
        return nullptr;
    // Autoreleased, so the caller does not own the list and must retain it to keep it.
    KTList* events = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (int i = 0; i < packets->getCount(); ++i) {
        auto* packet = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(i));
        const int time = int(packet->getTimestamp() * QVMidiEvent::kQuantaPerQuarterNote + 0.5) - offset;
        KTList* midiEvents = packet->getEvents();
        for (int k = 0; midiEvents && k < midiEvents->getCount(); ++k) {
            auto* midiEvent = static_cast<KTMidiEvent*>(midiEvents->getObjectAtIndex(k));
            const uint8_t* bytes = midiEvent->getBytes();
            const int length = midiEvent->getLength();
            // Only channel messages, with status bytes 0x80 to 0xEF, go on. System messages and
            // events that start with a data byte are dropped.
            if (!bytes || length < 1 || bytes[0] < 0x80 || bytes[0] >= 0xF0)
                continue;
            // Missing data bytes become 0, as for a program change, which has only one. The
            // channel in the status byte is then replaced by the one for this track.
            QVMidiEvent* event = QVMidiEvent::createWith(time, bytes[0], length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0);
            event->setChannel(uint8_t(channel));
            events->addObject(event);
        }
    }
    return events->getCount() > 0 ? events : nullptr;
}

bool QVArrangement::writeMIDITracks(KTList* mixerTracks, bool oneFile, double start, double end, bool quantized, KTFilePath* path)
{
    if (!path)
        return false;
    // The export starts at the beat, and both the notes and the tempo track use this start.
    const double s = _timeTrack->getBeatStartForExternalTime(start);
    int startQuanta = _timeTrack->getQuantaForTime(s, 1536);
    const int endQuanta = _timeTrack->getQuantaForTime(end, 384);
    int offset = 0;
    if (startQuanta < 0) {
        int barStart = startQuanta;
        // Changes its argument in place, hence the copy: startQuanta is still needed to select the
        // notes. If the bar starts at -6144, that becomes the offset, and subtracting it moves the
        // bar to 0. A start at or after 0 keeps offset 0, so the notes keep their distance from
        // the beginning.
        _timeTrack->getPreviousBarStartForQuanta(&barStart);
        offset = barStart;
    }
    KTList* tempoTrack = _timeTrack->getTimeTrackMidiEvents(float(s), float(end), offset, _toneScale, false);
    KTList* oneFileLists = KTList::createWithObjects(tempoTrack, nullptr);
    std::set<std::string> usedNames;
    bool written = true;
    for (int i = 0; mixerTracks && i < mixerTracks->getCount(); ++i) {
        KTObject* mixerTrack = mixerTracks->getObjectAtIndex(i);
        // The list holds plain objects, so the class is checked before the cast.
        QVTrack* track = mixerTrack && mixerTrack->isKindOfClassWithName(KTSTR("KTAudioMixerTrack"))
            ? getTrackForMixerTrack(static_cast<KTAudioMixerTrack*>(mixerTrack))
            : nullptr;
        if (!track)
            continue;
        // The channel follows the position in the mixer list, so skipped tracks leave gaps, and
        // the tracks from index 15 on share channel 15.
        KTList* events = getTrackNoteEvents(track, startQuanta, endQuanta, offset, quantized, std::min(i, 15));
        if (!events)
            continue;
        if (oneFile) {
            oneFileLists->addObject(events);
            continue;
        }
        KTString* base = KTFilePath::getFilenameForString(track->getTrackName());
        KTString* name = base;
        // Two tracks called Voice give Voice and Voice_1; a third gives Voice_2. Only names from
        // this export are compared.
        for (int n = 1; usedNames.count(name->getCString()); ++n)
            name = KTString::createWithFormat("%@_%i", base, n);
        usedNames.insert(name->getCString());
        KTFilePath* file = path->getPathToFileWithNameAndType(name, KTSTR("Midi"));
        // The write stands before the && so that it still runs after an earlier failure; one
        // failed file makes the whole result false.
        written = QVMidiFile::writeEventsToFileWithPath(KTList::createWithObjects(tempoTrack, events, nullptr), file) && written;
    }
    if (oneFile)
        written = QVMidiFile::writeEventsToFileWithPath(oneFileLists, path);
    return written;
}
