// Renders an analysed phrase through the resynthesis processor and the
// offline (null) audio device into a WAV file. The phrase is a short tune
// of three tones written by the program itself; its notes and analysis
// tables are set in code. The second note is stretched to twice its length:
// the granular resynthesis (the default) plays it longer at its own pitch,
// while unprocessed playback keeps the recording as it is.
//
//     build/test-plain/examples/zephra_phrase_render phrase.wav            # resynthesised
//     build/test-plain/examples/zephra_phrase_render phrase.wav original   # unprocessed
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

struct Tone {
    double start, end, frequency;
};
const Tone kTones[] = {{0.1, 0.6, 262.0}, {0.6, 1.1, 330.0}, {1.1, 1.7, 392.0}};

// A source wave whose detected notes the program declares.
class CodedWave : public QVSourceWave {
public:
    void setDetected(bool flag) { _hasDetectedNotes = flag; }
};

KTFilePath* pathOf(const std::string& path)
{
    return KTFilePathForSystemPath(path.c_str());
}

void writeTune(const std::string& path)
{
    const int count = int(1.8 * kRate);
    std::vector<float> samples(static_cast<size_t>(count), 0.0f);
    for (const Tone& tone : kTones)
        for (int i = int(tone.start * kRate); i < int(tone.end * kRate); ++i) {
            const double t = i / kRate - tone.start;
            const double fade = std::min(1.0, std::min(t, tone.end - tone.start - t) / 0.01);
            samples[size_t(i)] = float(0.4 * fade * std::sin(2 * M_PI * tone.frequency * t));
        }
    float* channels[] = {samples.data()};
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    out->initForWritingAtPathWithFormat(pathOf(path), KTSoundFileFormatWAVE, 1, kRate, KTAudioSampleFormatFloatLE, 0, nullptr);
    out->appendSamples(channels, count);
    out->close();
}

void fillTable(KTData* table, double (*value)(double seconds))
{
    table->lockAddress();
    float* values = reinterpret_cast<float*>(table->getBytes());
    const int count = int(table->getLength() / 4);
    for (int k = 0; k < count; ++k)
        values[k] = float(value(k / 441.0));
    table->unlockAddress();
}

const Tone* toneAt(double seconds)
{
    for (const Tone& tone : kTones)
        if (seconds >= tone.start && seconds < tone.end)
            return &tone;
    return nullptr;
}

} // namespace

int main(int argc, const char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output.wav [original]\n", argv[0]);
        return 2;
    }
    const std::string outputPath = argv[1];
    const bool original = argc > 2 && std::strcmp(argv[2], "original") == 0;
    KTProcessInfo::createWithArgs(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    QVRegisterCommonModelClasses();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // Offline rendering reads the file directly instead of waiting for the cache.
    KTSoundFile::setSynchronousAccessEnabled(true);

    const std::string tunePath = (std::filesystem::temp_directory_path() / "zephra-phrase-tune.wav").string();
    writeTune(tunePath);

    // The phrase: the tune's analysis and its three notes, set in code.
    CodedWave* wave = new CodedWave;
    wave->_initNewObject();
    if (wave->initFromSoundFilePath(nullptr, pathOf(tunePath), nullptr) != wave) {
        KTLog("Cannot open %s.", tunePath.c_str());
        return 1;
    }
    wave->makeDataTables();
    fillTable(wave->origPeriods(), [](double s) { const Tone* t = toneAt(s); return t ? kRate / t->frequency : 100.0; });
    fillTable(wave->origEnvelope(), [](double s) { return toneAt(s) ? 0.4 : 0.0; });
    fillTable(wave->origTonality(), [](double s) { return toneAt(s) ? 0.9 : -0.000001; });
    fillTable(wave->origCent(), [](double s) {
        const Tone* t = toneAt(s);
        return t ? 1200 * std::log2(t->frequency / 440.0) + 6900 : 6900.0;
    });
    // Opening the file analysed it already; the coded notes take the place
    // of the notes found there, so that each tone is one note.
    KTRef<KTList> coded = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (const Tone& tone : kTones) {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(tone.start, tone.start + 0.02, tone.end, float(1200 * std::log2(tone.frequency / 440.0) + 6900));
        coded->addObject(note.get());
    }
    wave->takeNotesFromNotes(coded.get());
    wave->setDetected(true);

    QVWaveSegment* segment = KTNewObject<QVWaveSegment>();
    segment->initFromSourceWave(wave, nullptr, nullptr);
    QVMelody* melody = KTNewObject<QVMelody>();
    melody->initEmptyWithName(KTSTR("Tune"));
    segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
    // The tables are made as for a segment on show; that links the notes'
    // time curves, so that a note's end drags the next note along.
    segment->validate();
    // The middle note twice as long, stretched as the note editor does it:
    // the last note moves out of its way whole and the tables follow.
    QVMelodyNote* middle = static_cast<QVMelodyNote*>(segment->getNotes()->getObjectAtIndex(1));
    const double middleLength = middle->externalTimeDuration();
    if (!melody->stretchNotesBy(KTList::createWithObjects(middle, nullptr), false, middleLength, 0))
        KTLog("The middle note could not be stretched.");
    QVPlayAlgorithmParams* params = original ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound()
                                             : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    if (original)
        params->setTimeModeForPlainPlayback(1);
    segment->setPlayAlgorithm(params);
    segment->validate();
    QVPlaySegStruct* play = segment->playStruct();

    // The engine: the processor into the null device, which writes the file.
    KTRef<KTSoundFile> output = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    output->initForWritingAtPathWithFormat(pathOf(outputPath), KTSoundFileFormatWAVE, 2, kRate, KTAudioSampleFormatInt16LE, 0, nullptr);
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setOutputSoundFile(output.get());
    device->loadDriver();
    KTRef<KTAudioTimeManager> transport = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
    KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<QVHarmovaProcessor> processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
    processor->setFallBackTimeManager(transport.get());
    processor->setFirstPlaySegment(play);
    KTAudioProcessor::connectProcessors(processor.get(), device.get());
    device->run();

    // From the start of the melody, so that the file keeps the tune's timing.
    const double start = std::min(0.0, double(play->timeStart));
    const double end = segment->lastNote()->externalTimeEnd() + 0.1;
    processor->initProcess();
    play->_prepareForPlay(start);
    const int frames = device->getSampleFramesPerCycle();
    const int buffers = int(std::ceil((end - start) * kRate / frames));
    for (int b = 0; b < buffers; ++b) {
        // The transport of this program: song time runs with the samples.
        stamp->setSongTime(start + b * frames / kRate);
        transport->setCurrentTimeStamp(stamp.get());
        transport->setCurrentBufferSongDuration(frames / kRate);
        device->ping();
        processor->performMainThreadUpkeep();
    }
    device->stop();
    KTAudioProcessor::disconnectProcessors(processor.get(), device.get());
    device->setOutputSoundFile(nullptr);
    output->close();
    KTLog("Rendered %.2f s of the phrase with %s to %s.", end - start,
        original ? "unprocessed playback" : "granular resynthesis", outputPath.c_str());

    processor->setFirstPlaySegment(nullptr);
    transport->setCurrentTimeStamp(nullptr);
    play->_finishPlayState(true);
    melody->disposeNotes();
    melody->release();
    segment->release();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    pool->release();
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    wave->release();
    std::filesystem::remove(tunePath);
    KTMainLoop::setMainLoop(nullptr);
    return 0;
}
