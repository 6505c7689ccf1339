// QVMidiFile: the Standard MIDI File writer.
#include "Common/Model/Arrangement/QVMidiFile.h"

#include "Common/Model/Arrangement/QVMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVMidiFile, KTObject)

void QVMidiFile::appendVariableLengthQuantity(std::vector<uint8_t>* bytes, uint32_t value)
{
    // Groups are collected lowest first, five being enough for 32 bits, and written back to front.
    // 3072 splits into 0x00 and 0x18 and comes out as 0x98 0x00. The do loop runs once even for 0,
    // which therefore still takes one byte.
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && count < 5);
    while (count > 1)
        bytes->push_back(uint8_t(groups[--count] | 0x80));
    bytes->push_back(groups[0]);
}

static void appendBigEndian(std::vector<uint8_t>* bytes, uint32_t value, int width)
{
    // Width 3 writes the bits at shifts 16, 8 and 0; bits above the width are dropped.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes->push_back(uint8_t(value >> shift));
}

static void appendEvent(std::vector<uint8_t>* track, QVMidiEvent* event)
{
    switch (event->getEventType()) {
    case QVMidiEvent::tempoEventType: {
        const double tempo = event->getFloatValue();
        // Microseconds per quarter note, rounded: a tempo of 120 gives 500000, the bytes 07 A1 20.
        // A tempo that is zero, negative or not a number takes the longest time three bytes can
        // hold.
        const double micros = tempo > 0 ? 60000000.0 / tempo + 0.5 : 0xFFFFFF;
        track->insert(track->end(), {0xFF, 0x51, 0x03});
        appendBigEndian(track, uint32_t(std::clamp(micros, 1.0, double(0xFFFFFF))), 3);
        break;
    }
    case QVMidiEvent::timeSignatureEventType:
        track->insert(track->end(), {0xFF, 0x58, 0x04, event->getByte1(), event->getByte2(), event->getByte3(), event->getByte4()});
        break;
    case QVMidiEvent::keySignatureEventType:
        track->insert(track->end(), {0xFF, 0x59, 0x02, event->getByte1(), event->getByte2()});
        break;
    default: {
        const int count = std::clamp(event->getByteCount(), 0, 4);
        // Status bytes from 0xF0 up have meanings of their own in a file, 0xFF opening a meta
        // event, so such an event is wrapped as an escape: 0xF7, the length, then its bytes.
        if (count != 0 && event->getByte1() >= 0xF0) {
            track->push_back(0xF7);
            QVMidiFile::appendVariableLengthQuantity(track, uint32_t(count));
        }
        track->insert(track->end(), event->getBytes(), event->getBytes() + count);
        break;
    }
    }
}

std::vector<uint8_t> QVMidiFile::getFileBytes(KTList* lists)
{
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    const int trackCount = lists ? lists->getCount() : 0;
    appendBigEndian(&bytes, uint32_t(trackCount), 2);
    appendBigEndian(&bytes, kDivision, 2);
    // The end of each track is timed at the last event written in the file,
    // so a track without events ends where the one before it ended.
    int32_t lastWritten = 0;
    for (int t = 0; t < trackCount; ++t) {
        KTList* events = static_cast<KTList*>(lists->getObjectAtIndex(t));
        // Built apart from the file's bytes, since the chunk's length must be written before its
        // events.
        std::vector<uint8_t> track;
        int32_t previous = 0;
        for (int i = 0; events && i < events->getCount(); ++i) {
            auto* event = static_cast<QVMidiEvent*>(events->getObjectAtIndex(i));
            // Keeps the delta from going negative, which as an unsigned value would be huge: after
            // 3072, an event at 3000 gets the delta 0.
            const int32_t time = std::max(event->getTimeQuanta(), previous);
            appendVariableLengthQuantity(&track, uint32_t(time - previous));
            appendEvent(&track, event);
            previous = lastWritten = time;
        }
        // Zero for a track with events of its own; in an empty track previous is still 0, so the
        // delta is the whole of lastWritten.
        appendVariableLengthQuantity(&track, uint32_t(std::max(lastWritten - previous, 0)));
        track.insert(track.end(), {0xFF, 0x2F, 0x00});
        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
        appendBigEndian(&bytes, uint32_t(track.size()), 4);
        bytes.insert(bytes.end(), track.begin(), track.end());
    }
    return bytes;
}

bool QVMidiFile::writeEventsToFile(KTList* lists, KTFile* file)
{
    if (!file)
        return false;
    std::vector<uint8_t> bytes = getFileBytes(lists);
    return file->writeBytes(bytes.data(), int(bytes.size()));
}

bool QVMidiFile::writeEventsToFileWithPath(KTList* lists, KTFilePath* path)
{
    KTFile* file = nullptr;
    bool written = false;
    KTCatchException([&] {
        file = path ? path->getFileForWriting() : nullptr;
        if (file) {
            file->setEndian(1);
            written = writeEventsToFile(lists, file);
        }
    });
    // close() is called first in the expression, so the file is closed even when writing failed or
    // raised, and a failing close turns the result false.
    if (file)
        written = file->close() && written;
    return written;
}
