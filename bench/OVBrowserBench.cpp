// The sound-bank browser's hot paths on the panel the stand-alone instrument
// opens (headless loop, headless audio, the program's resources): drawing a
// column of 1,000 phrase rows with their waveform overviews, with the
// overview caches emptied before every pass (cold) and kept (warm), and
// building a default program of 92 phrases from a bank folder.
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Browser/OVBrowserDataField.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Midi/PlatformMidi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kColumnRows = 1000;
constexpr int kDistinctRowFiles = 50;
constexpr int kProgramPhrases = 92;
constexpr float kRowWidth = 300;
constexpr float kRowHeight = 14;

KTString* benchText(const std::string& value) { return KTString::createWithCString(value.c_str()); }
KTFilePath* benchPath(const std::string& value) { return KTFilePath::createWithPosixPath(benchText(value)); }

class BenchBrowserApplication : public OVStandAloneApplication {
public:
    KTFilePath* getResourceFilePath() override { return benchPath(ZEPHRA_RESOURCES_DIR); }
    KTFilePath* getPreferencesFilePath() override { return benchPath(folder() + "/instrument.prefs"); }
    static const std::string& folder()
    {
        static const std::string made = [] {
            std::string path = (std::filesystem::temp_directory_path() / ("zephra-bench-browser-" + std::to_string(getpid()))).string();
            std::filesystem::create_directories(path);
            return path;
        }();
        return made;
    }
};

// A steady harmonic tone with short fades, as the analysis finds one note in.
void writeBenchTone(const std::string& path, double seconds, double frequency)
{
    constexpr double rate = 44100.0;
    std::vector<float> samples(size_t(seconds * rate), 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        const double fade = std::min(1.0, std::min(t, seconds - t) / 0.02);
        samples[i] = float(0.3 * fade * (std::sin(2 * M_PI * frequency * t) + 0.5 * std::sin(4 * M_PI * frequency * t)));
    }
    float* channels[] = {samples.data()};
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    file->initForWritingAtPathWithFormat(benchPath(path), KTSoundFileFormatWAVE, 1, rate, KTAudioSampleFormatFloatLE, 0, nullptr);
    file->appendSamples(channels, int(samples.size()));
    file->close();
}

std::string benchFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeArchiveMember(KTFileArchive* archive, const std::string& member, const std::string& bytes)
{
    KTFile* file = archive->getFilePathWithPosixPath(benchText(member))->getFileForWriting();
    if (!file)
        return;
    if (!bytes.empty())
        file->writeBytes(bytes.data(), int(bytes.size()));
    file->close();
}

// One launched instrument with a bank of 92 copies of one analysed phrase.
struct BrowserBench {
    std::unique_ptr<KTEventLoop> loop;
    PlatformHeadlessAudioSystem audio;
    BenchBrowserApplication* application = nullptr;
    OVInstrument* instrument = nullptr;
    OVProcessorController* controller = nullptr;
    OVSoundbank* bank = nullptr;
    KTList* rowFiles = nullptr;
};

BrowserBench& browserBench()
{
    static BrowserBench* made = [] {
        auto* b = new BrowserBench;
        KTFoundationStartUp();
        KTRegisterAudioClasses();
        KTDisableLog();
        const std::string& folder = BenchBrowserApplication::folder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        b->loop = KTEventLoop::createHeadless();
        b->loop->install();
        PlatformHeadlessAudioDeviceSettings output;
        output.name = "Bench Out";
        b->audio.addDevice(output);
        PlatformAudioSystem::setDefault(&b->audio);
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        Platform::InMemoryMidi::addSource("Keyboard");
        KTApplicationWillCreate();
        b->application = new BenchBrowserApplication;
        b->application->_initNewObject();
        KTApplicationDidCreate(b->application);
        b->instrument = b->application->getInstrument();
        b->controller = KTCast<OVProcessorController>(KTAudioProcessorPanel::getPanelForAudioProcessor(b->instrument)->getController());

        b->rowFiles = KTNewObject<KTList>();
        for (int i = 0; i < kDistinctRowFiles; ++i) {
            const std::string row = folder + "/row" + std::to_string(i) + ".wav";
            writeBenchTone(row, 0.5, 110.0 + 5.0 * i);
            b->rowFiles->addObject(benchPath(row));
        }

        const std::string tone = folder + "/phrase.wav";
        writeBenchTone(tone, 0.5, 220.0);
        b->application->createArrangementWithSoundFilePath(nullptr, benchPath(tone));
        const std::string sound = benchFileBytes(tone);
        const std::string analysis = benchFileBytes(tone + ".qvd");
        const std::string bankPath = folder + "/bench.zephra";
        KTFileArchive* archive = KTNewObject<KTFileArchive>();
        archive->initForWritingAtPath(benchPath(bankPath));
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(benchText("org.zephra.bench"), benchText("identifier"));
        KTData* infoData = info->getXMLData();
        writeArchiveMember(archive, "/Info.plist", std::string(static_cast<const char*>(infoData->getBytes()), size_t(infoData->getLength())));
        archive->getFilePathWithPosixPath(benchText("/Program"))->createDirectory();
        for (int i = 0; i < kProgramPhrases; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/Program/%03d.wav", i);
            writeArchiveMember(archive, name, sound);
            writeArchiveMember(archive, std::string(name) + ".qvd", analysis);
        }
        archive->close();
        archive->release();
        b->bank = OVSoundbank::createWithFilePath(benchPath(bankPath));
        b->bank->retain();
        b->application->addSoundbank(b->bank);
        b->application->updateSoundbanks();
        b->controller->updateSoundbanks();
        return b;
    }();
    return *made;
}

void drawColumnOfRows(OVBrowserDataField* field, KTList* files)
{
    const _KTRect bounds = field->getBounds();
    for (int i = 0; i < kColumnRows; ++i) {
        field->setFilePath(static_cast<KTFilePath*>(files->getObjectAtIndex(i % files->getCount())));
        field->drawRect(bounds);
        field->drawSubviewsInRect(bounds);
    }
}

void BM_BrowserColumnOfPhraseRows(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    BrowserBench& b = browserBench();
    KTRef<OVBrowserDataField> field = KTRef<OVBrowserDataField>::adopt(KTNewObject<OVBrowserDataField>());
    field->setFrame(KTMakeRect(0, 0, kRowWidth, kRowHeight));
    field->setDisplayMode(1);
    PlatformImageSurface surface(int(kRowWidth), int(kRowHeight), 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTGraphicsContext* context = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    context->retain();
    target.context->release();
    context->lockFocus();
    if (warm)
        drawColumnOfRows(field.get(), b.rowFiles);
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            QVSoundFileOverView::clearImageCache();
            QVSoundFileOverView::clearFormatCaches();
            state.ResumeTiming();
        }
        KTScopedAutoreleasePool pool;
        drawColumnOfRows(field.get(), b.rowFiles);
    }
    context->unlockFocus();
    context->release();
}
BENCHMARK(BM_BrowserColumnOfPhraseRows)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DefaultProgramOf92Phrases(benchmark::State& state)
{
    BrowserBench& b = browserBench();
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    item->getUserInfo()->setObjectForKey(b.bank->getFileArchive()->getFilePathWithPosixPath(benchText("/Program")), benchText("path"));
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        KTAction* action = KTAction::createWithName(benchText("chooseDefaultProgram"));
        action->setSendingMenuItem(item.get());
        b.controller->handleAction(action);
        if (!b.instrument->getCurrentProgram()->getMappingForKey(127))
            state.SkipWithError("the program does not reach key 127");
        // The replaced mappings wait for no key to be down.
        b.instrument->getCurrentProgram()->performDelayedRelease();
    }
}
BENCHMARK(BM_DefaultProgramOf92Phrases)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
