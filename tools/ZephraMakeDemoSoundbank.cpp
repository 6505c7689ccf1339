// Makes the demo sound bank and the demo program that the instrument ships in
// resources/. The phrases are synthesised here: a voice-like tone (harmonics
// through three vowel formants, with vibrato) singing a short figure, a
// plucked string (Karplus-Strong) and a held low voice. The project's own
// analysis finds their notes (the melody-definition files written beside
// them), the project's archive code packs phrases, analyses and an
// "/Info.plist" into the bank, and the demo program maps the phrases to keys
// through the instrument's own application and program classes.
//
//     zephra_make_demo_soundbank resources/Soundbanks/ZephraDemo.zephra resources/Programs/Demo.zphd
//
// Everything is deterministic: the same sources give the same phrases.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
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

KTFilePath* pathOf(const std::string& path) { return KTFilePath::createWithPosixPath(KTString::createWithCString(path.c_str())); }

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

// Harmonics of a glottal-like pulse (1/h) through the formants of "ah",
// with 5.5 Hz vibrato of a third of a semitone that sets in after the
// attack, a soft attack and release, and short gaps between the notes.
std::vector<float> voice(const std::vector<VoiceNote>& notes)
{
    std::vector<float> out(size_t(0.05 * kRate), 0.0f);
    Resonator formants[] = {{730, 90}, {1090, 110}, {2440, 160}};
    const double weights[] = {1.0, 0.5, 0.25};
    double phase = 0;
    for (const VoiceNote& note : notes) {
        const int count = int(note.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            const double t = i / kRate;
            const double depth = std::min(1.0, t / 0.25) * (1.0 / 3.0);
            const double frequency = frequencyOfKey(note.key + depth * std::sin(2 * M_PI * 5.5 * t));
            phase += frequency / kRate;
            phase -= std::floor(phase);
            double source = 0;
            for (int h = 1; h * frequency < 5000; ++h)
                source += std::sin(2 * M_PI * h * phase) / h;
            double value = 0;
            for (int f = 0; f < 3; ++f)
                value += weights[f] * formants[f].process(source);
            const double envelope = std::min(1.0, t / 0.04) * std::min(1.0, (note.seconds - t) / 0.06);
            out.push_back(float(2.2 * envelope * value));
        }
        out.insert(out.end(), size_t(0.04 * kRate), 0.0f);
    }
    out.insert(out.end(), size_t(0.1 * kRate), 0.0f);
    return out;
}

// Karplus-Strong: a noise burst in a delay line of one period, averaged.
std::vector<float> pluck(const std::vector<VoiceNote>& notes)
{
    std::vector<float> out(size_t(0.05 * kRate), 0.0f);
    uint32_t seed = 12345;
    for (const VoiceNote& note : notes) {
        const int period = int(std::lround(kRate / frequencyOfKey(note.key)));
        std::vector<double> line(static_cast<size_t>(period));
        for (double& value : line) {
            seed = seed * 1664525u + 1013904223u;
            value = (seed >> 8) / double(1 << 24) * 2 - 1;
        }
        const int count = int(note.seconds * kRate);
        for (int i = 0; i < count; ++i) {
            const size_t at = size_t(i % period), next = size_t((i + 1) % period);
            const double value = line[at];
            line[at] = 0.996 * 0.5 * (line[at] + line[next]);
            const double release = std::min(1.0, (note.seconds - i / kRate) / 0.05);
            out.push_back(float(0.6 * value * release));
        }
    }
    out.insert(out.end(), size_t(0.1 * kRate), 0.0f);
    return out;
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

struct Phrase {
    const char* name;
    std::vector<float> samples;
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
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    OVRegisterInstrumentClasses();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVSourceWavePool* waves = QVSourceWavePool::si();
    waves->setAutorunsPanels(false);

    // 1. The phrases, analysed where they lie.
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "zephra-demo-soundbank";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::vector<Phrase> phrases = {
        {"Voice Figure", voice({{57, 0.45}, {60, 0.45}, {64, 0.9}})},
        {"Voice Long", voice({{52, 1.4}})},
        {"Pluck", pluck({{57, 0.7}, {64, 0.9}})},
    };
    for (const Phrase& phrase : phrases) {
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
        const std::string folder = std::string(phrase.name).rfind("Voice", 0) == 0 ? "/Voices/" : "/Plucks/";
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
    struct Mapping {
        const char* member;
        int key, ownKey;
    } const mappings[] = {
        {"/Voices/Voice Figure.wav", 60, 60}, {"/Voices/Voice Figure.wav", 62, 60}, {"/Voices/Voice Figure.wav", 64, 60},
        {"/Voices/Voice Figure.wav", 65, 60}, {"/Voices/Voice Figure.wav", 67, 60},
        {"/Voices/Voice Long.wav", 48, 52}, {"/Voices/Voice Long.wav", 52, 52}, {"/Voices/Voice Long.wav", 55, 52},
        {"/Plucks/Pluck.wav", 69, 69}, {"/Plucks/Pluck.wav", 72, 69},
    };
    for (const Mapping& m : mappings) {
        if (!program->makeMappingWithSoundFilePathAndKey(nullptr, bank->getFilePathWithPosixPath(KTString::createWithCString(m.member)), uint8_t(m.key))) {
            KTLog("No phrase in %s.", m.member);
            return 1;
        }
        program->getMappingForKey(uint8_t(m.key))->setPitch(float(m.key - m.ownKey) / 12.0f);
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
