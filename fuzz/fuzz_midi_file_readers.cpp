// The family's MIDI file readers from arbitrary bytes: a Standard MIDI File
// (or, for input beginning with "KTOA", a melody-definition file) gives a
// time map that a time track takes, and a notes-info dictionary whose values
// the conversions use; a malformed file raises "KTMidiFileReaderException"
// and nothing else, and no value read turns into a crash or a hang.
#include "FuzzSupport.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

void requireReaderFailure(KTException* failure)
{
    if (failure && std::strcmp(failure->getName()->getCString(), "KTMidiFileReaderException") != 0)
        std::abort();
}

void useNotesInfo(KTDictionary* info)
{
    if (!info)
        return;
    volatile double sink = 0;
    for (double x : {0.0, 0.5, 3.0, 100.0}) {
        sink = sink + QVMidiFileFromQvdReader::getBeatsForSeconds(x, info, true);
        sink = sink + QVMidiFileFromQvdReader::getSecondsForBeats(x, info, false);
        sink = sink + QVMidiFileFromQvdReader::getTempoAtBeat(x, info);
    }
    float location = 0, length = 0;
    QVMidiFileFromQvdReader::getBeatRangeForTimeRange(0.25f, 2, info, true, &location, &length);
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_midi_file_readers)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size >= 4 && std::memcmp(data, "KTOA", 4) == 0) {
        // A definition file beside a sound file of the same name.
        static const std::string sound = fuzzScratchPath("readers.wav");
        static const std::string definition = sound + ".qvd";
        FILE* file = std::fopen(definition.c_str(), "wb");
        if (!file)
            return 0;
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        KTFilePath* soundPath = KTFilePathForSystemPath(sound.c_str());
        KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
        KTDictionary* info = nullptr;
        requireReaderFailure(KTCatchException([&] { info = reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, soundPath); }));
        useNotesInfo(info);
        return 0;
    }

    KTData* bytes = KTData::createWithBytes(data, int(size));
    KTRef<QVMidiFileTimeMapReader> mapReader = KTRef<QVMidiFileTimeMapReader>::adopt(KTNewObject<QVMidiFileTimeMapReader>());
    KTException* failure = KTCatchException([&] { mapReader->initWithMidiData(bytes); });
    requireReaderFailure(failure);
    if (!failure) {
        KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        track->takeTimeMap(mapReader->getTimeMap(), QVTimeTrack::midiFileTimeMap);
    }
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTDictionary* info = nullptr;
    requireReaderFailure(KTCatchException([&] { info = reader->getNotesInfoForMidiData(bytes, 0.5); }));
    useNotesInfo(info);
    return 0;
}
