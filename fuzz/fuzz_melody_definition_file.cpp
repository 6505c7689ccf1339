// Melody-definition files from arbitrary bytes, read beside a small sound
// file as the pool reads them: the detection state and the read end, answer
// a wave or none, and a wave that comes out answers its table queries
// without looping (periods are checked before any walk over them) and gives
// its notes as MIDI tracks. The notes are also read as the sound-file
// browser reads them: from the "MIDI" and "MITO" chunks, or, for a file
// without them, made from the decoded analysis; a malformed MIDI chunk
// raises "KTMidiFileReaderException" and nothing else.
// Seeds in fuzz/corpus/fuzz_melody_definition_file are files written for the
// harness's sound (4410 frames at 44100 Hz): tagged, tagged with the raw
// period chunks, tagged with MIDI chunks, and untagged.
#include "FuzzSupport.h"

#include "Common/Model/Arrangement/QVMidiFile.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The sound every input is read against, written once per process.
KTFilePath* harnessSound()
{
    static const std::string path = fuzzScratchPath("qvd.wav");
    static KTFilePath* sound = [] {
        KTFilePath* file = KTFilePathForSystemPath(path.c_str());
        file->retain();
        std::vector<float> samples(4410);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 441 * double(i) / 44100));
        float* channels[1] = {samples.data()};
        KTSoundFile* out = KTNewObject<KTSoundFile>();
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatInt16, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        out->close();
        out->release();
        return file;
    }();
    return sound;
}

void writeDefinition(const uint8_t* data, size_t size, KTFilePath* definition)
{
    FILE* file = std::fopen(definition->getPosixPath()->getCString(), "wb");
    if (!file)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}
} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_melody_definition_file)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    QVSourceWavePool* sourceWaves = QVSourceWavePool::si();
    KTFilePath* sound = harnessSound();
    KTFilePath* definition = sourceWaves->sourceWaveFilePathForSoundFilePath(sound);
    if (!definition)
        return 0;
    writeDefinition(data, size, definition);
    bool detected = false;
    bool checking = false;
    KTCatchException([&] { sourceWaves->getDetectionStateForSoundFilePath(nullptr, sound, &detected, &checking); });
    QVSourceWave* wave = nullptr;
    KTCatchException([&] { wave = sourceWaves->readSourceWaveFromFile(nullptr, definition, sound); });
    if (wave) {
        KTCatchException([&] {
            wave->getRawPeriodData();
            wave->getNonSilentRmsVals();
            wave->getNotePitchData();
            wave->dataIndexForSourceTime(0.05);
            float left = 0;
            float right = 0;
            wave->getSampleValuesForPos(0.05, &left, &right);
            double start = 0;
            if (KTList* tracks = wave->getNotesAsMidiTracks(&start, true))
                QVMidiFile::getFileBytes(tracks);
        });
    }
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTException* failure = KTCatchException([&] { reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, sound); });
    if (failure && std::strcmp(failure->getName()->getCString(), "KTMidiFileReaderException") != 0)
        std::abort();
    // Every input starts from an empty pool.
    while (sourceWaves->getSourceWaves()->getCount() > 0)
        sourceWaves->removeSourceWave(static_cast<QVSourceWave*>(sourceWaves->getSourceWaves()->getLastObject()));
    return 0;
}
