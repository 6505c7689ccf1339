// What the targets of program, key-mapping, arrangement and melody files
// share after the read: the instrument without a window, made once for the
// process with the demo sound bank registered, so that the phrases read from
// an input find their recordings and their wave segments build their tables,
// and an offline render of a few buffers of every mapped key, so that the
// play tables and the voices run on what was read.
#pragma once

#include "FuzzSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <vector>

// The process's driver, with the banks of the resources folder registered.
inline OVInstrumentDriver* fuzzInstrumentDriver()
{
    static OVInstrumentDriver* const driver = [] {
        fuzzStartUp();
        KTRegisterAudioClasses();
        QVRegisterCommonModelClasses();
        OVRegisterInstrumentClasses();
        // Nobody is there to answer the pool's questions.
        QVSourceWavePool::si()->setAutorunsPanels(false);
        OVInstrumentDriver* made = KTNewObject<OVInstrumentDriver>();
        made->registerDemoSoundbanks(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return made;
    }();
    return driver;
}

// The most keys one render plays: the instrument's voices.
inline constexpr int kFuzzKeysAtOnce = 32;

// Plays every mapped key of the current program for two buffers, then lets
// it go for two more, at most kFuzzKeysAtOnce keys at a time, into a scratch
// sound file; then the current program becomes an empty one again, so that
// what the input made goes with its pool.
inline void fuzzRenderCurrentProgram()
{
    OVInstrumentDriver* driver = fuzzInstrumentDriver();
    OVProgram* program = driver->getInstrument()->getCurrentProgram();
    std::vector<int> keys;
    for (int key = 0; key < OVProgram::kKeyCount; ++key)
        if (program->getMappingForKey(uint8_t(key)))
            keys.push_back(key);
    const double buffer = double(OVInstrumentDriver::kBufferFrames) / OVInstrumentDriver::kSampleRate;
    std::vector<OVPerformanceEvent> events;
    for (size_t first = 0; first < keys.size(); first += kFuzzKeysAtOnce) {
        const double start = double(first / kFuzzKeysAtOnce) * 4 * buffer;
        const size_t end = std::min(keys.size(), first + kFuzzKeysAtOnce);
        for (size_t i = first; i < end; ++i)
            events.push_back({start, {0x90, uint8_t(keys[i]), 100}, 3});
        for (size_t i = first; i < end; ++i)
            events.push_back({start + 2 * buffer, {0x80, uint8_t(keys[i]), 0}, 3});
    }
    if (!events.empty()) {
        static const std::string output = fuzzScratchPath("render.wav");
        KTString* error = nullptr;
        double seconds = 0;
        KTCatchException([&] {
            driver->renderEvents(events, KTFilePathForSystemPath(output.c_str()), 2 * buffer, &seconds, &error);
        });
    }
    KTCatchException([&] {
        KTRef<OVProgram> empty = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        driver->setProgram(empty.get());
        program = driver->getInstrument()->getCurrentProgram();
        program->performDelayedRelease();
    });
}

// A program file's bytes read by the driver as the instrument without a
// window reads them, then played.
inline void fuzzLoadAndRenderProgramFile(const uint8_t* data, size_t size)
{
    OVInstrumentDriver* driver = fuzzInstrumentDriver();
    static const std::string path = fuzzScratchPath("program.zphd");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    KTString* error = nullptr;
    bool loaded = false;
    KTCatchException([&] { loaded = driver->loadProgramFile(KTFilePathForSystemPath(path.c_str()), &error); });
    if (loaded)
        fuzzRenderCurrentProgram();
}

// A key mapping read from a file, put on a key of an empty program as the
// panel's "loadKey" puts it, then played.
inline void fuzzRenderKeyMapping(OVKeyMapping* mapping)
{
    OVInstrumentDriver* driver = fuzzInstrumentDriver();
    KTCatchException([&] {
        KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        driver->setProgram(program.get());
        program->setKeyMappingForKey(mapping, 60);
        mapping->initArrangementAfterLoading();
    });
    fuzzRenderCurrentProgram();
}

// A phrase put on a key of an empty program, then played.
inline void fuzzRenderArrangement(QVArrangement* arrangement)
{
    OVInstrumentDriver* driver = fuzzInstrumentDriver();
    KTCatchException([&] {
        KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        driver->setProgram(program.get());
        program->setArrangementForKey(arrangement, 60);
        if (OVKeyMapping* mapping = program->getMappingForKey(60))
            mapping->initArrangementAfterLoading();
    });
    fuzzRenderCurrentProgram();
}

// A key-mapping file's bytes read as the panel's "loadKey" reads them (no
// list of allowed classes; the root a key mapping or a phrase), then played.
inline void fuzzLoadAndRenderKeyFile(const uint8_t* data, size_t size)
{
    fuzzInstrumentDriver();
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, nullptr);
    if (OVKeyMapping* mapping = KTCast<OVKeyMapping>(root))
        fuzzRenderKeyMapping(mapping);
    else if (QVArrangement* arrangement = KTCast<QVArrangement>(root))
        fuzzRenderArrangement(arrangement);
}

// A melody read from a file, played as the one track of a new phrase.
inline void fuzzRenderMelody(QVMelody* melody)
{
    fuzzInstrumentDriver();
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    KTCatchException([&] {
        KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        track->setMelody(melody);
        arrangement->insertTrack(track.get());
    });
    fuzzRenderArrangement(arrangement.get());
    KTCatchException([&] { arrangement->disposeTracks(); });
}
