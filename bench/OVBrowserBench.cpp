// The sound-bank browser's hot paths on the panel the stand-alone instrument
// opens (headless loop, headless audio, the program's resources): drawing a
// column of 1,000 phrase rows with their waveform overviews, with the
// overview caches emptied before every pass (cold) and kept (warm), and
// building a default program of 92 phrases from a bank folder.
#include "OVBenchSupport.h"

#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Browser/OVBrowserDataField.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The rows cycle through 50 files, so one pass draws each file 20 times. The caches are emptied
// between cold passes, not between rows, so in a cold pass only the first 50 rows meet a file for
// the first time.
constexpr int kColumnRows = 1000;
constexpr int kDistinctRowFiles = 50;
constexpr int kProgramPhrases = 92;
constexpr float kRowWidth = 300;
constexpr float kRowHeight = 14;

KTString* benchText(const std::string& value) { return KTString::createWithCString(value.c_str()); }
KTFilePath* benchPath(const std::string& value) { return KTFilePathForSystemPath(value); }

// A steady harmonic tone with short fades, as the analysis finds one note in.
void writeBenchTone(const std::string& path, double seconds, double frequency)
{
    // At this rate a tone of 0.5 seconds is 22050 samples.
    constexpr double rate = 44100.0;
    std::vector<float> samples(size_t(seconds * rate), 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        // A linear ramp of 20 ms at both ends: 0 at the first sample, 0.5 at 10 ms, and 1 from 20
        // ms until 20 ms before the end.
        const double fade = std::min(1.0, std::min(t, seconds - t) / 0.02);
        // The fundamental plus its octave at half strength; the sum stays below 0.3 * 1.5 = 0.45,
        // well inside full scale.
        samples[i] = float(0.3 * fade * (std::sin(2 * M_PI * frequency * t) + 0.5 * std::sin(4 * M_PI * frequency * t)));
    }
    float* channels[] = {samples.data()};
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    file->initForWritingAtPathWithFormat(benchPath(path), KTSoundFileFormatWAVE, 1, rate, KTAudioSampleFormatFloatLE, 0, nullptr);
    file->appendSamples(channels, int(samples.size()));
    // Closed here because browserBench reads the finished file back as raw bytes.
    file->close();
}

// Gives an empty string when the file cannot be opened.
std::string benchFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A member that cannot be opened for writing is skipped without a message; empty bytes still
// create the member, with nothing written to it.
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
    ovbench::BenchPanel* panel = nullptr;
    OVSoundbank* bank = nullptr;
    KTList* rowFiles = nullptr;
};

// Built at the first call and kept until the process ends, so the repeated calls the benchmark
// library makes to a benchmark function share one instrument and one bank.
BrowserBench& browserBench()
{
    static BrowserBench* made = [] {
        auto* b = new BrowserBench;
        // Has to come first: it starts the runtime and the event loop and makes the folder that
        // the files below are written to.
        b->panel = &ovbench::benchPanel("browser");
        const std::string& folder = b->panel->folder();

        b->rowFiles = KTNewObject<KTList>();
        for (int i = 0; i < kDistinctRowFiles; ++i) {
            const std::string row = folder + "/row" + std::to_string(i) + ".wav";
            // The pitches run from 110 Hz to 355 Hz in steps of 5 Hz, so no two row files hold the
            // same sound.
            writeBenchTone(row, 0.5, 110.0 + 5.0 * i);
            b->rowFiles->addObject(benchPath(row));
        }

        const std::string tone = folder + "/phrase.wav";
        writeBenchTone(tone, 0.5, 220.0);
        // Must run before phrase.wav.qvd is read below, since writeBenchTone is given only the
        // path of the sound itself.
        b->panel->application->createArrangementWithSoundFilePath(nullptr, benchPath(tone));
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
            // Three digits keep the order by name equal to the order by number, from 000.wav to
            // 091.wav.
            std::snprintf(name, sizeof name, "/Program/%03d.wav", i);
            writeArchiveMember(archive, name, sound);
            writeArchiveMember(archive, std::string(name) + ".qvd", analysis);
        }
        // The archive is closed before the bank is opened from the same path.
        archive->close();
        archive->release();
        b->bank = OVSoundbank::createWithFilePath(benchPath(bankPath));
        b->bank->retain();
        b->panel->application->addSoundbank(b->bank);
        b->panel->application->updateSoundbanks();
        b->panel->controller->updateSoundbanks();
        return b;
    }();
    return *made;
}

// Draws into the focused graphics context, so the caller must hold a BenchImageContext. The list
// must not be empty, as its count is the divisor that picks the file: row 50 takes file 0 again
// and row 999 takes file 49.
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
    // Fetched before the timed loop, so building the bank is not measured.
    BrowserBench& b = browserBench();
    KTRef<OVBrowserDataField> field = KTRef<OVBrowserDataField>::adopt(KTNewObject<OVBrowserDataField>());
    field->setFrame(KTMakeRect(0, 0, kRowWidth, kRowHeight));
    field->setDisplayMode(1);
    ovbench::BenchImageContext target(KTMakeSize(kRowWidth, kRowHeight));
    // One untimed pass fills the caches, so the first measured pass is already warm.
    if (warm)
        drawColumnOfRows(field.get(), b.rowFiles);
    for (auto _ : state) {
        if (!warm) {
            // The timer stops while the caches are emptied, so a cold pass counts only the drawing
            // and the refilling.
            state.PauseTiming();
            QVSoundFileOverView::clearImageCache();
            QVSoundFileOverView::clearFormatCaches();
            state.ResumeTiming();
        }
        // Drained at the end of every pass while the timer runs, so releasing a pass's temporary
        // objects is part of its time and they do not pile up.
        KTScopedAutoreleasePool pool;
        drawColumnOfRows(field.get(), b.rowFiles);
    }
}
// The time is for a whole column: 1 ms per pass means 1 microsecond per row.
BENCHMARK(BM_BrowserColumnOfPhraseRows)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DefaultProgramOf92Phrases(benchmark::State& state)
{
    BrowserBench& b = browserBench();
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    // The folder inside the bank's archive travels in the user info of the menu item that the
    // action names as its sender.
    item->getUserInfo()->setObjectForKey(b.bank->getFileArchive()->getFilePathWithPosixPath(benchText("/Program")), benchText("path"));
    for (auto _ : state) {
        KTScopedAutoreleasePool pool;
        KTAction* action = KTAction::createWithName(benchText("chooseDefaultProgram"));
        action->setSendingMenuItem(item.get());
        b.panel->controller->handleAction(action);
        // Fails the run if the last key has no mapping, so the time of an incomplete program is
        // not taken for a result.
        if (!b.panel->instrument->getCurrentProgram()->getMappingForKey(127))
            state.SkipWithError("the program does not reach key 127");
        // The replaced mappings wait for no key to be down.
        b.panel->instrument->getCurrentProgram()->performDelayedRelease();
    }
}
BENCHMARK(BM_DefaultProgramOf92Phrases)->Unit(benchmark::kMillisecond);

} // namespace

// The instrument starts only when a benchmark body first asks for it, so listing the benchmarks
// does not launch it.
BENCHMARK_MAIN();
