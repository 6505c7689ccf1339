// Whether a transposed chord is the same chord moved: synthesised piano-,
// guitar- and pad-like chords of three and four notes, struck, strummed and
// arpeggiated (tests/Common/Model/Analysis/SyntheticChords.h), and single
// voices beside them, are each analysed by the project's own analysis into a
// one-key program per interval, as the pitch benchmark does
// (OVProgram::makeMappingWithSoundFilePathAndKey, then setPitch(semitones /
// 12)), and rendered by `zephra --headless --offline --midi` holding the key;
// rubberband's R2 engine (-2 --formant) transposes the same recording. For
// each output it reads, once every note sounds, the level of each note's
// fundamental moved by the interval (the strongest frequency within 60 cents
// of it, in a Hann window of 32768 samples): a note is kept when that
// frequency lies within 25 cents of the moved one and its level change lies
// within 6 dB of the median level change of the recording's notes. It prints
// for each recording the algorithm the analysis chose, the share of moments
// at which the analysis heard several pitches at once, and for each output
// whether every note was kept (else how many were), with the worst note's
// cents and dB.
//
//     orvo_chord_transposition WORK ZEPHRA [--recordings FOLDER] [--each-note] [--analysis-only]
//
// --each-note prints every note's cents and level change; --analysis-only
// prints the analysis's findings for each recording (then every NAME.wav of
// the recordings' folder, with a NAME.peaks or without) and renders nothing.
// With --recordings every NAME.wav of the folder that has a NAME.peaks beside
// it is measured too: its first number is the second from which every note
// sounds, the others the fundamentals (Hz) of its notes.
//
// Figures (RelWithDebInfo; -5, +4, +7; docs/performance.md has the table):
// before the analysis looked for several pitches at once, 8 of the 10 chords
// were given the granular algorithm (two had low phase coherence) and each of
// them lost at least one note at some interval (the piano C-E-G a fifth up
// kept one note of three, the others 60 cents and 38 dB off). Now every
// chord is given the Fourier algorithm and sounds every note within 9.6
// cents and 2.4 dB at every interval (before the Fourier renderer locked its
// bins to the spectral peaks: 11.4 cents, and the G of the C-G-C-E strum 6.3
// and 6.6 dB under at +4 and +7); R2 keeps every note of 4 of them. The
// single voices stay granular (share 0.00).
#include "Common/Model/Analysis/QVDetectionPipeline.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/Analysis/SyntheticChords.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace synthetic_chords;

constexpr int kKey = 60;
constexpr int kIntervals[] = {-5, 4, 7};
constexpr int kWindow = 32768;
constexpr double kCentsLimit = 25, kDecibelLimit = 6, kSearchCents = 60;

struct Measured {
    std::string name;
    std::vector<float> samples;
    double rate = 44100;
    std::vector<double> fundamentals;
    double from = 0; // every note sounds from here on (seconds)
};

std::vector<float> readMono(const fs::path& path, double* rate)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(size_t(info.frames));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = interleaved[i * size_t(info.channels)];
    *rate = info.samplerate;
    return mono;
}

bool writeWave(const fs::path& path, const std::vector<float>& samples, double rate)
{
    SF_INFO info {};
    info.samplerate = int(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return written == sf_count_t(samples.size());
}

// A format-0 file holding the key from 0 for the given seconds at 120 beats
// a minute (480 ticks a beat, so a tick is 1/960 s).
bool writeHeldKey(const fs::path& path, double seconds)
{
    auto length = [](uint32_t value) {
        std::string out(1, char(value & 0x7F));
        while (value >>= 7)
            out.insert(out.begin(), char(0x80 | (value & 0x7F)));
        return out;
    };
    std::string track;
    track += std::string("\x00\x90", 2) + char(kKey) + char(100);
    track += length(uint32_t(seconds * 960)) + std::string("\x80", 1) + char(kKey) + char(0);
    track += length(960) + std::string("\xff\x2f\x00", 3);
    std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14) + "MTrk";
    for (int shift : {24, 16, 8, 0})
        file += char((track.size() >> shift) & 0xFF);
    file += track;
    std::ofstream out(path, std::ios::binary);
    out << file;
    return bool(out);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string slug(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return out;
}

// The power of one frequency in a Hann window of the given length from a
// sample (Goertzel).
double powerAt(const std::vector<float>& x, double rate, long start, int length, double hz)
{
    const double w = 2 * M_PI * hz / rate, coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int j = 0; j < length; ++j) {
        const double s = x[size_t(start + j)] * (0.5 - 0.5 * std::cos(2 * M_PI * (j + 0.5) / length)) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency within the search range of the given one, in a
// Hann window from the second (a sweep a cent apart, refined by a parabola),
// and its mean power (dB) over windows of 16384 samples a tenth of a second
// apart from there to the end (a pad's beating oscillators averaged out).
struct Peak {
    double frequency = 0, decibels = -200;
};
Peak strongestNear(const std::vector<float>& x, double rate, double from, double hz)
{
    const long start = std::lround(from * rate);
    if (start < 0 || size_t(start) + kWindow > x.size())
        return {};
    const int steps = int(kSearchCents);
    std::vector<double> powers;
    for (int c = -steps; c <= steps; ++c)
        powers.push_back(powerAt(x, rate, start, kWindow, hz * std::exp2(c / 1200.0)));
    const size_t best = size_t(std::max_element(powers.begin(), powers.end()) - powers.begin());
    double cents = double(best) - steps;
    if (best > 0 && best + 1 < powers.size()) {
        const double a = std::log(powers[best - 1] + 1e-30), b = std::log(powers[best] + 1e-30), c = std::log(powers[best + 1] + 1e-30);
        if (a - 2 * b + c < 0)
            cents += 0.5 * (a - c) / (a - 2 * b + c);
    }
    Peak peak;
    peak.frequency = hz * std::exp2(cents / 1200);
    constexpr int kLevelWindow = 16384;
    double sum = 0;
    int windows = 0;
    for (long at = start; size_t(at) + kLevelWindow + size_t(0.1 * rate) <= x.size(); at += long(0.1 * rate), ++windows)
        sum += powerAt(x, rate, at, kLevelWindow, peak.frequency);
    peak.decibels = windows ? 10 * std::log10(sum / windows + 1e-30) : -200;
    return peak;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Heard {
    int kept = 0, notes = 0;
    double worstCents = 0, worstDecibels = 0;
    std::vector<double> cents, changes; // per note
};

// The recording's notes moved by the interval, looked for in the output
// (whose time 0 is the recording's time offset).
Heard hear(const Measured& input, const std::vector<float>& out, double outRate, int semitones, double offset)
{
    Heard heard;
    std::vector<double> cents, changes;
    for (double f : input.fundamentals) {
        const Peak before = strongestNear(input.samples, input.rate, input.from, f);
        const double moved = f * std::exp2(semitones / 12.0);
        const Peak after = strongestNear(out, outRate, input.from - offset, moved);
        cents.push_back(after.frequency > 0 ? 1200 * std::log2(after.frequency / moved) : 1e9);
        changes.push_back(after.decibels - before.decibels);
    }
    const double typical = median(changes);
    heard.notes = int(cents.size());
    heard.cents = cents;
    heard.changes = changes;
    for (size_t n = 0; n < cents.size(); ++n) {
        const double off = std::fabs(changes[n] - typical);
        heard.kept += std::fabs(cents[n]) <= kCentsLimit && off <= kDecibelLimit;
        heard.worstCents = std::max(heard.worstCents, std::fabs(cents[n]));
        heard.worstDecibels = std::max(heard.worstDecibels, off);
    }
    return heard;
}

std::string algorithmName(int algorithm)
{
    if (algorithm == QVPlayAlgorithmParams::shortTimeFourierAlgorithm)
        return "Fourier";
    if (algorithm == QVPlayAlgorithmParams::granularAlgorithm)
        return "granular";
    return std::to_string(algorithm);
}

// The program of the recording on the key, transposed by the interval; the
// phrase's start time and the algorithm its analysis chose.
bool writeProgram(const fs::path& wave, int semitones, const fs::path& programPath, double* startTime, int* algorithm)
{
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    if (!program->makeMappingWithSoundFilePathAndKey(nullptr, KTFilePathForSystemPath(wave.c_str()), uint8_t(kKey)))
        return false;
    OVKeyMapping* mapping = program->getMappingForKey(uint8_t(kKey));
    mapping->setPitch(float(semitones) / 12.0f);
    *startTime = mapping->getStartSongTime();
    *algorithm = -1;
    if (QVSourceWave* analysed = QVSourceWavePool::si()->sourceWaveFromFile(KTFilePathForSystemPath(wave.c_str())))
        if (QVPlayAlgorithmParams* params = analysed->getPlayAlgorithm())
            *algorithm = params->getActualProcessingAlgorithm();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    const bool written = archiver->writeObjectToFile(program.get(), KTFilePathForSystemPath(programPath.c_str()));
    program->resetMappings();
    program->performDelayedRelease();
    return written;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string verdict(const Heard& h)
{
    char text[64];
    if (h.kept == h.notes)
        std::snprintf(text, sizeof text, "all %d  %4.1fc %4.1fdB", h.notes, h.worstCents, h.worstDecibels);
    else
        std::snprintf(text, sizeof text, "%d of %d %5.0fc %4.1fdB", h.kept, h.notes, std::min(h.worstCents, 9999.0), h.worstDecibels);
    return text;
}

} // namespace

int main(int argc, const char** argv)
{
    std::vector<std::string> arguments;
    fs::path recordings;
    bool analysisOnly = false, eachNote = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--recordings" && i + 1 < argc)
            recordings = fs::absolute(argv[++i]);
        else if (std::string(argv[i]) == "--analysis-only")
            analysisOnly = true;
        else if (std::string(argv[i]) == "--each-note")
            eachNote = true;
        else
            arguments.push_back(argv[i]);
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s WORK ZEPHRA [--recordings FOLDER]\n", argv[0]);
        return 2;
    }
    const fs::path work = fs::absolute(arguments[0]);
    const std::string zephra = fs::absolute(arguments[1]).string();
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());

    std::vector<Measured> inputs;
    std::vector<Recording> made = chords();
    for (const Recording& r : singleVoices())
        made.push_back(r);
    for (const Recording& r : made) {
        Measured m;
        m.name = r.name;
        m.samples = render(r);
        m.from = r.sustainStart();
        if (r.severalPitches)
            for (const ChordNote& n : r.notes)
                m.fundamentals.push_back(n.frequency);
        else
            m.fundamentals.push_back(r.notes.back().frequency * (r.timbre == Timbre::overtones ? 2 : 1));
        inputs.push_back(m);
    }
    if (!recordings.empty())
        for (const auto& entry : fs::directory_iterator(recordings)) {
            const fs::path peaks = fs::path(entry.path()).replace_extension(".peaks");
            if (entry.path().extension() != ".wav" || (!fs::exists(peaks) && !analysisOnly))
                continue;
            Measured m;
            m.name = entry.path().stem().string();
            m.samples = readMono(entry.path(), &m.rate);
            std::ifstream in(peaks);
            in >> m.from;
            for (double f; in >> f;)
                m.fundamentals.push_back(f);
            if (!m.samples.empty() && (!m.fundamentals.empty() || analysisOnly))
                inputs.push_back(m);
        }

    std::printf("every note moved by the interval, within %.0f cents and %.0f dB of the notes' median level change: kept notes, worst cents, worst dB\n",
        kCentsLimit, kDecibelLimit);
    std::printf("%-26s %-9s %5s", "recording", "algorithm", "share");
    for (int semitones : kIntervals)
        std::printf(" | %+d zephra %-16s R2 %-16s", semitones, "", "");
    std::printf("\n");
    int chordsAllKept = 0, chordCount = 0, r2AllKept = 0;
    for (const Measured& input : inputs) {
        const fs::path place = work / slug(input.name);
        fs::create_directories(place);
        const fs::path wave = place / (slug(input.name) + ".wav");
        if (!writeWave(wave, input.samples, input.rate)) {
            std::fprintf(stderr, "%s: not written\n", wave.c_str());
            return 1;
        }
        fs::remove(fs::path(wave.string() + ".qvd"));
        // The analysis's own measure, from a run of its own on the samples.
        KTRef<QVDetectionPipeline> detection = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
        detection->detect(input.samples.data(), nullptr, int(input.samples.size()), input.rate, false, nullptr, nullptr);
        const double length = double(input.samples.size()) / input.rate;
        if (analysisOnly) {
            std::printf("%-26s share %.2f percussive %d low coherence %d (%.2f) event based %d\n", input.name.c_str(), detection->simultaneousPitchShare,
                detection->isPercussive, detection->lowPhaseCoherence, detection->phaseCoherence, detection->wantsEventBasedPlayAlgorithm);
            continue;
        }
        std::string line;
        int algorithm = -1;
        bool everyOutputKeptAll = true, r2KeptAll = true;
        for (int semitones : kIntervals) {
            const std::string tag = slug(input.name) + (semitones < 0 ? "-" : "+") + std::to_string(std::abs(semitones));
            double startTime = 0;
            if (!writeProgram(wave, semitones, place / (tag + ".zphd"), &startTime, &algorithm)) {
                std::fprintf(stderr, "%s: no program made\n", tag.c_str());
                return 1;
            }
            writeHeldKey(place / (tag + ".mid"), length - startTime);
            const std::string ours = tag + ".zephra.wav", theirs = tag + ".R2.wav";
            if (!run("cd " + quoted(place.string()) + " && " + quoted(zephra) + " --headless --log-to-stderr --offline " + quoted(ours)
                    + " --midi " + quoted(tag + ".mid") + " " + quoted(tag + ".zphd") + " >>render.log 2>&1")
                || !run("cd " + quoted(place.string()) + " && rubberband -2 --formant -p " + std::to_string(semitones) + " "
                    + quoted(wave.filename().string()) + " " + quoted(theirs) + " >>render.log 2>&1")) {
                std::fprintf(stderr, "%s: a render failed (see %s)\n", tag.c_str(), (place / "render.log").c_str());
                return 1;
            }
            double rate = 44100;
            const Heard z = hear(input, readMono(place / ours, &rate), rate, semitones, startTime);
            const Heard r = hear(input, readMono(place / theirs, &rate), rate, semitones, 0.0);
            everyOutputKeptAll = everyOutputKeptAll && z.kept == z.notes;
            r2KeptAll = r2KeptAll && r.kept == r.notes;
            if (eachNote)
                for (size_t n = 0; n < z.cents.size(); ++n)
                    std::printf("  %s %+d note %.1f Hz: zephra %+.1f cents %+.1f dB, R2 %+.1f cents %+.1f dB\n", input.name.c_str(), semitones,
                        input.fundamentals[n], z.cents[n], z.changes[n], r.cents[n], r.changes[n]);
            char cell[96];
            std::snprintf(cell, sizeof cell, " | %-23s %-19s", verdict(z).c_str(), verdict(r).c_str());
            line += cell;
        }
        std::printf("%-26s %-9s %5.2f%s\n", input.name.c_str(), algorithmName(algorithm).c_str(), detection->simultaneousPitchShare, line.c_str());
        std::fflush(stdout);
        if (input.fundamentals.size() > 1) {
            ++chordCount;
            chordsAllKept += everyOutputKeptAll;
            r2AllKept += r2KeptAll;
        }
        QVSourceWavePool::si()->_resetForTesting();
    }
    std::printf("recordings of several notes keeping every note at every interval: zephra %d of %d, R2 %d of %d\n", chordsAllKept, chordCount,
        r2AllKept, chordCount);
    application = KTRef<OVApplication>();
    pool->release();
    return 0;
}
