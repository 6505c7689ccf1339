// QVMidiFile: writes lists of QVMidiEvents as a format-1 Standard MIDI File
// with a division of 3072 ticks per quarter note (one tick is one quantum),
// one track per list, each event with its own status byte.
//
//     KTList* tracks = KTList::createWithObjects(tempoTrack, noteTrack, nullptr);
//     QVMidiFile::writeEventsToFileWithPath(tracks, path);
//
// Each list must be in ascending time order; an event earlier than its
// predecessor is written at the predecessor's time.
//
// Threads: any; one call writes one file.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>
#include <vector>

class KTFile;
class KTFilePath;
class KTList;

class QVMidiFile : public KTObject {
    KT_DECLARE_CLASS(QVMidiFile)
public:
    static constexpr int kDivision = 3072;

    // To an open file (big-endian); true when everything, the closing header
    // update included, was written.
    static bool writeEventsToFile(KTList* lists, KTFile* file);
    // A new file at the path; false when it cannot be made or written.
    static bool writeEventsToFileWithPath(KTList* lists, KTFilePath* path);
    // The bytes of a variable-length quantity: seven bits a byte, most
    // significant first, bit 7 set on all but the last.
    static void appendVariableLengthQuantity(std::vector<uint8_t>* bytes, uint32_t value);
    // The whole file as bytes.
    static std::vector<uint8_t> getFileBytes(KTList* lists);
};

KTObject* _KTNew_QVMidiFile();
