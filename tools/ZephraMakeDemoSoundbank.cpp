// Makes the demo sound bank and the demo program that the instrument ships in
// resources/. The phrases are synthesised here: a voice-like tone (harmonics
// through three vowel formants, with vibrato) singing a short figure, a
// plucked string (Karplus-Strong) and a held low voice. The project's own
// analysis finds their notes (the melody-definition files written beside
// them), the project's archive code packs phrases, analyses and an
// "/Info.plist" into the bank, and the demo program maps every key from 48
// to 72 to one of the phrases, transposed so that the key starts the phrase
// on its own note, through the instrument's own application and program
// classes. The phrases never clip: they have no DC, peak below -3 dBFS and
// sit at a level that leaves chords of several keys room below the output
// limiter.
//
//     zephra_make_demo_soundbank resources/Soundbanks/ZephraDemo.zephra resources/Programs/Demo.zphd
//
// Everything is deterministic: the same sources give the same phrases.
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr const char* kIdentifier = "org.zephra.demo";

KTFilePath* pathOf(const std::string& path) { return KTFilePathForSystemPath(path.c_str()); }

double frequencyOfKey(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// A two-pole resonator: the formants of the voice.
struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    Resonator(double frequency, double bandwidth)
    {
        const double r = std::exp(-M_PI * bandwidth / kRate);
        a1 = 2 * r * std::cos(2 * M_PI * frequency / kRate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double process(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct VoiceNote {
    double key, seconds;
};

// Harmonics of a glottal-like pulse (1/h, fading out between 4 and 5 kHz)
// through the formants of "ah", with a vibrato of a third of a semitone at
// the given rate that sets in after the attack, a soft attack and release, and
// short gaps between the notes. The harmonics start in spread phases
// (h^2 x pi / 24) rather than all in sine phase: the spectrum is the same,
// the peaks are lower.
std::vector<float> voice(const std::vector<VoiceNote>& notes, double vibratoRate)
{
    // The recording starts with the attack: a key sounds as it is struck.
    std::vector<float> out;
    Resonator formants[] = {{730, 90}, {1090, 110}, {2440, 160}};
    const double weights[] = {1.0, 0.5, 0.25};
    double phase = 0;
    for (const VoiceNote& note : notes) {
        const int count = int(note.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            const double t = i / kRate;
            const double depth = std::min(1.0, t / 0.25) * (1.0 / 3.0);
            const double frequency = frequencyOfKey(note.key + depth * std::sin(2 * M_PI * vibratoRate * t));
            phase += frequency / kRate;
            phase -= std::floor(phase);
            double source = 0;
            for (int h = 1; h * frequency < 5000; ++h) {
                const double fade = std::min(1.0, (5000 - h * frequency) / 1000);
                source += fade * std::sin(2 * M_PI * h * phase + h * h * M_PI / 24) / h;
            }
            double value = 0;
            for (int f = 0; f < 3; ++f)
                value += weights[f] * formants[f].process(source);
            const double envelope = std::min(1.0, t / 0.04) * std::min(1.0, (note.seconds - t) / 0.06);
            out.push_back(float(envelope * value));
        }
        out.insert(out.end(), size_t(0.04 * kRate), 0.0f);
    }
    out.insert(out.end(), size_t(0.1 * kRate), 0.0f);
    return out;
}

// The sample at a fractional position, by cubic (Catmull-Rom) interpolation.
double sampleAt(const std::vector<double>& samples, double position)
{
    const long i = long(std::floor(position));
    const double t = position - double(i);
    auto at = [&](long k) { return k < 0 || k >= long(samples.size()) ? 0.0 : samples[size_t(k)]; };
    const double a = at(i - 1), b = at(i), c = at(i + 1), d = at(i + 2);
    return b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
}

// Karplus-Strong: a noise burst without DC in a delay line of a whole number
// of samples, softened (the string is plucked with a finger, not a
// plectrum) and then averaged period by period. The average of two
// neighbours delays by half a sample, so the string sounds at the rate over
// (period - 1/2); the string is read slower or faster by the ratio that
// brings it to the note's own frequency. The recording starts with the pluck.
std::vector<float> pluck(const std::vector<VoiceNote>& notes)
{
    std::vector<float> out;
    uint32_t seed = 12345;
    for (const VoiceNote& note : notes) {
        const double frequency = frequencyOfKey(note.key);
        const int period = int(std::lround(kRate / frequency + 0.5));
        const double ratio = frequency / (kRate / (period - 0.5));
        std::vector<double> line(static_cast<size_t>(period));
        double mean = 0;
        for (double& value : line) {
            seed = seed * 1664525u + 1013904223u;
            value = (seed >> 8) / double(1 << 24) * 2 - 1;
            mean += value / period;
        }
        for (double& value : line)
            value -= mean;
        for (int pass = 0; pass < 6; ++pass) {
            const std::vector<double> rough = line;
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = 0.25 * rough[(i + line.size() - 1) % line.size()] + 0.5 * rough[i] + 0.25 * rough[(i + 1) % line.size()];
        }
        const int count = int(note.seconds * kRate);
        std::vector<double> string(size_t(std::ceil(count * ratio)) + 3);
        for (size_t i = 0; i < string.size(); ++i) {
            const size_t at = i % size_t(period), next = (i + 1) % size_t(period);
            string[i] = line[at];
            line[at] = 0.999 * 0.5 * (line[at] + line[next]);
        }
        for (int i = 0; i < count; ++i) {
            const double release = std::min(1.0, (note.seconds - i / kRate) / 0.05);
            out.push_back(float(sampleAt(string, i * ratio) * release));
        }
    }
    out.insert(out.end(), size_t(0.1 * kRate), 0.0f);
    return out;
}

// The level of a phrase: no DC (a high-pass at 5 Hz), the RMS of its
// sounding part (samples within 40 dB of its peak, taken over 10 ms
// blocks) at rmsDecibels, the peak at most peakDecibels. The instrument
// plays a key at velocity 100 with a gain of about -5 dB, so a phrase at
// -15 dBFS RMS sounds at about -20 dBFS: eight keys together sound at about
// -12 dBFS, and their peaks stay below the output limiter's knee.
void setLevel(std::vector<float>& samples, double rmsDecibels, double peakDecibels)
{
    const double r = std::exp(-2 * M_PI * 5 / kRate);
    double x1 = 0, y1 = 0;
    for (float& sample : samples) {
        const double y = sample - x1 + r * y1;
        x1 = sample;
        y1 = y;
        sample = float(y);
    }
    double peak = 0;
    for (float sample : samples)
        peak = std::max(peak, double(std::fabs(sample)));
    if (peak <= 0)
        return;
    const size_t block = size_t(0.01 * kRate);
    double sum = 0;
    size_t counted = 0;
    for (size_t first = 0; first + block <= samples.size(); first += block) {
        double blockSum = 0;
        for (size_t i = first; i < first + block; ++i)
            blockSum += double(samples[i]) * samples[i];
        if (std::sqrt(blockSum / double(block)) > peak * 0.01) {
            sum += blockSum;
            counted += block;
        }
    }
    const double rms = std::sqrt(sum / double(std::max<size_t>(1, counted)));
    const double gain = std::min(std::pow(10.0, rmsDecibels / 20) / rms, std::pow(10.0, peakDecibels / 20) / peak);
    double mean = 0;
    for (float& sample : samples) {
        sample = float(sample * gain);
        mean += sample / double(samples.size());
    }
    KTLog("  level: RMS %.1f dBFS, peak %.1f dBFS, DC %.6f.", 20 * std::log10(rms * gain), 20 * std::log10(peak * gain), mean);
}

bool writeWave(const std::string& path, const std::vector<float>& samples)
{
    std::vector<float> copy = samples;
    float* channels[] = {copy.data()};
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    file->initForWritingAtPathWithFormat(pathOf(path), KTSoundFileFormatWAVE, 1, kRate, KTAudioSampleFormatInt16LE, 0, nullptr);
    file->appendSamples(channels, int(copy.size()));
    file->close();
    return std::filesystem::exists(path);
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool putMember(KTFileArchive* archive, const char* posixPath, const std::string& contents)
{
    KTFile* file = archive->getFilePathWithPosixPath(KTString::createWithCString(posixPath))->getFileForWriting();
    if (!file)
        return false;
    const bool written = file->writeBytes(contents.data(), int(contents.size()));
    file->close();
    return written;
}

// A phrase of the bank and the keys that play it: its own key (the key of
// its first note) plays it as it is, every other key of the range
// transposes it by the key's distance from the own key, so each key starts
// the phrase on its own note.
struct Phrase {
    const char* name;
    const char* folder;
    std::vector<float> samples;
    int ownKey, lowestKey, highestKey;
};

} // namespace

int main(int argc, const char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s bank.zephra program.zphd\n", argv[0]);
        return 2;
    }
    const std::string bankPath = argv[1];
    const std::string programPath = argv[2];
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVSourceWavePool* waves = QVSourceWavePool::si();
    waves->setAutorunsPanels(false);

    // 1. The phrases, analysed where they lie.
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "zephra-demo-soundbank";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::vector<Phrase> phrases = {
        {"Voice Long", "/Voices/", voice({{52, 1.4}}, 5.1), 52, 48, 55},
        {"Voice Figure", "/Voices/", voice({{60, 0.45}, {64, 0.45}, {67, 0.9}}, 5.8), 60, 56, 67},
        {"Pluck", "/Plucks/", pluck({{69, 0.7}, {76, 0.9}}), 69, 68, 72},
    };
    for (Phrase& phrase : phrases) {
        KTLog("%s:", phrase.name);
        setLevel(phrase.samples, -15.0, -3.5);
        const std::string file = (work / (std::string(phrase.name) + ".wav")).string();
        if (!writeWave(file, phrase.samples)) {
            KTLog("Cannot write %s.", file.c_str());
            return 1;
        }
        QVSourceWave* wave = waves->sourceWaveFromFile(pathOf(file));
        if (!wave || !wave->hasDetectedNotes() || !std::filesystem::exists(file + ".qvd")) {
            KTLog("The analysis of %s failed.", file.c_str());
            return 1;
        }
        KTLog("%s: %d notes.", phrase.name, wave->getNotes()->getCount());
    }
    waves->_resetForTesting();

    // 2. The bank: Info.plist, then one folder per kind of phrase.
    const std::string openForm = (work / "bank.open").string();
    KTRef<KTFileArchive> archive = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
    archive->initForWritingAtPath(pathOf(openForm));
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTString::createWithCString(kIdentifier), KTSTR("identifier"));
    info->setObjectForKey(KTSTR("Zephra Demo"), KTSTR("title"));
    info->setObjectForKey(KTSTR("green"), KTSTR("color"));
    KTData* infoData = info->getXMLData();
    bool packed = putMember(archive.get(), "/Info.plist",
        std::string(static_cast<const char*>(infoData->getBytes()), size_t(infoData->getLength())));
    packed = packed && archive->getFilePathWithPosixPath(KTSTR("/Voices"))->createDirectory();
    packed = packed && archive->getFilePathWithPosixPath(KTSTR("/Plucks"))->createDirectory();
    for (const Phrase& phrase : phrases) {
        const std::string name = std::string(phrase.name) + ".wav";
        const std::string folder = phrase.folder;
        packed = packed && putMember(archive.get(), (folder + name).c_str(), contentsOf((work / name).string()));
        packed = packed && putMember(archive.get(), (folder + name + ".qvd").c_str(), contentsOf((work / (name + ".qvd")).string()));
    }
    std::filesystem::create_directories(std::filesystem::path(bankPath).parent_path());
    std::filesystem::remove(bankPath);
    packed = packed && archive->deployToFilePath(pathOf(bankPath));
    archive->close();
    if (!packed) {
        KTLog("Cannot pack the bank %s.", bankPath.c_str());
        return 1;
    }
    KTLog("Wrote the bank %s (%ld bytes).", bankPath.c_str(), long(std::filesystem::file_size(bankPath)));

    // 3. The program: the phrases of the packed bank on keys, transposed by
    // the key's distance from the phrase's own key.
    KTFileArchive* bank = KTFileArchive::createForReadingAtPath(pathOf(bankPath));
    if (!bank) {
        KTLog("The bank %s does not open.", bankPath.c_str());
        return 1;
    }
    waves->registerFileArchiveWithIdentifier(bank, KTString::createWithCString(kIdentifier));
    KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    program->setTitle(KTSTR("Zephra Demo"));
    for (const Phrase& phrase : phrases) {
        KTFilePath* member = bank->getFilePathWithPosixPath(
            KTString::createWithCString((std::string(phrase.folder) + phrase.name + ".wav").c_str()));
        for (int key = phrase.lowestKey; key <= phrase.highestKey; ++key) {
            if (!program->makeMappingWithSoundFilePathAndKey(nullptr, member, uint8_t(key))) {
                KTLog("No phrase in %s.", phrase.name);
                return 1;
            }
            program->getMappingForKey(uint8_t(key))->setPitch(float(key - phrase.ownKey) / 12.0f);
        }
    }
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    std::filesystem::create_directories(std::filesystem::path(programPath).parent_path());
    if (!archiver->writeObjectToFile(program.get(), pathOf(programPath))) {
        KTLog("Cannot write the program %s.", programPath.c_str());
        return 1;
    }
    KTLog("Wrote the program %s (%ld bytes).", programPath.c_str(), long(std::filesystem::file_size(programPath)));

    program->resetMappings();
    program->performDelayedRelease();
    program = KTRef<OVProgram>();
    application = KTRef<OVApplication>();
    std::filesystem::remove_all(work);
    pool->release();
    return 0;
}
