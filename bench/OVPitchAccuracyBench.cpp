// How well a transposed recording keeps its pitch and its level: every phrase
// of a corpus of recorded-like phrases with known notes (scripts/make-pitch-
// corpus: General MIDI strings, reeds, flutes, brass, voices and synth voices
// rendered by fluidsynth) is analysed by the project's own analysis into a
// one-key program per interval, as the demo bank's tool maps its phrases
// (OVProgram::makeMappingWithSoundFilePathAndKey, then setPitch(semitones /
// 12)), and rendered by `zephra --headless --offline --midi` holding that key
// for the phrase. For each output it prints the pitch error, the median
// absolute distance in cents from the transposed true note over the frames
// inside the notes (a difference-function pitch estimator searched within
// half an octave of the intended pitch), and each note's level change
// against the same note of the recording.
//
//     orvo_pitch_accuracy CORPUS|- WORK ZEPHRA [ZEPHRA-TO-COMPARE] [--recordings FOLDER]
//
// A second zephra is rendered from the same programs, its figures printed
// beside the first's. Each output is also read against the recording's own
// pitch at the same moment, moved by the interval ("own"). With --recordings
// every WAVE file of the folder (real recordings, no notes known) is made a
// program the same way and transposed by the zephras and by rubberband's R2
// (-2 --formant) and R3 (-3 --formant) engines; each output is read by
// aubiopitch (yinfft) against the recording's own track moved by the
// interval, over the frames where both are voiced and the recording's pitch
// is steady, octave errors of the tracker forgiven; beside it the p90 of the
// 100 ms segments' level change off its median, the dropouts the recording
// lacks and the CPU of analysis and render. CORPUS "-" runs the recordings
// alone. scripts/pitch-bench makes the corpus, builds this and
// zephra and runs them, against another build's zephra when given one.
//
// Figures (RelWithDebInfo, the corpus of 14 phrases, intervals -5, +4, +7;
// every phrase's analysis chose the granular algorithm): median pitch error
// over the 42 outputs, worst output, and the most a note's level change
// lies off the median of its output's:
//   grain marks in whole analysed periods, never looking at the pulse
//   (the commit before the grains were centred on the pulse):
//                                     3.27 cents, worst 13.7 (choir +4), 4.5 dB
//   each grain centred on the pulse of its own period:
//                                     7.23 cents, worst 31.0 (synth voice -5), 2.2 dB
//   a note's first grain on the pulse, the marks after it in whole periods
//   following the pulse within a thousandth of a period a period (now):
//                                     3.24 cents, worst 14.8 (choir +4), 2.6 dB
// By output against the first, now: from -0.3 to +1.1 cents (clarinet, cello
// +7, choir +4). The source phrases read by the same estimator: 0.9 (clarinet)
// to 12.4 cents (choir, a chorus of voices).
// Once a note's pitch followed its recording through the transition to the
// next note (a detected note's pitch transition starting at 1, not 0): 3.84
// cents against the written notes, worst 14.1, 3.3 dB; against the
// recordings' own pitch 2.31 (3.33 before). Ten Sonic Pi recordings, 30
// outputs: median 9.5 cents (16.5 before; R2 11.1, R3 22.7).
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kKey = 60;
constexpr int kIntervals[] = {-5, 4, 7};
// The frames of a note that count: past its attack, before its release.
constexpr double kAfterOnset = 0.06, kBeforeOffset = 0.04;
constexpr int kWindow = 1024, kHop = 256;

struct Note {
    double onset, offset;
    int key;
};

struct Phrase {
    std::string name;
    std::vector<Note> notes;
    std::vector<float> samples;
    double rate = 44100;
    double startTime = 0;  // the phrase time the key starts playing at
    int algorithm = -1;    // the rendering algorithm its analysis chose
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

std::vector<Note> readNotes(const fs::path& path)
{
    std::vector<Note> notes;
    std::ifstream in(path);
    Note note;
    while (in >> note.onset >> note.offset >> note.key)
        notes.push_back(note);
    return notes;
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

// The period (in samples) around the expected one that best repeats the
// frame: the lowest normalised difference over lags within half an octave,
// refined by a parabola. 0 past the samples.
double periodAt(const std::vector<float>& x, size_t at, double expected)
{
    const int lowest = std::max(2, int(expected / std::sqrt(2.0)));
    const int highest = int(expected * std::sqrt(2.0)) + 2;
    if (at + size_t(kWindow + highest + 1) > x.size())
        return 0;
    std::vector<double> d(size_t(highest + 2), 0.0);
    for (int lag = lowest - 1; lag <= highest + 1; ++lag) {
        double sum = 0, energy = 0;
        for (int j = 0; j < kWindow; ++j) {
            const double a = x[at + size_t(j)], b = x[at + size_t(j + lag)];
            sum += (a - b) * (a - b);
            energy += a * a + b * b;
        }
        d[size_t(lag)] = energy > 0 ? sum / energy : 1.0;
    }
    int best = lowest;
    for (int lag = lowest; lag <= highest; ++lag)
        if (d[size_t(lag)] < d[size_t(best)])
            best = lag;
    const double a = d[size_t(best - 1)], b = d[size_t(best)], c = d[size_t(best + 1)];
    const double bend = a - 2 * b + c;
    return best + (bend > 0 ? 0.5 * (a - c) / bend : 0.0);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double rmsDecibels(const std::vector<float>& x, double rate, double from, double to)
{
    const size_t first = size_t(std::max(0.0, from * rate)), last = std::min(x.size(), size_t(std::max(0.0, to * rate)));
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += double(x[i]) * x[i];
    return last > first ? 10 * std::log10(sum / double(last - first) + 1e-20) : -200;
}

struct Heard {
    double error = NAN;           // median absolute cents over the notes' frames
    double wildShare = NAN;       // the share of frames more than 50 cents off
    double ownError = NAN;        // the same against the recording's own pitch, moved
    std::vector<double> levels;   // per note: dB against the recording
};

// An output read against the phrase's notes transposed: output time 0 is
// the phrase's start time.
Heard hear(const Phrase& phrase, const std::vector<float>& out, double rate, int semitones)
{
    Heard heard;
    std::vector<double> cents, own;
    for (const Note& note : phrase.notes) {
        const double from = note.onset + kAfterOnset - phrase.startTime, to = note.offset - kBeforeOffset - phrase.startTime;
        const double frequency = 440.0 * std::exp2((note.key + semitones - 69) / 12.0);
        const double recordedFrequency = 440.0 * std::exp2((note.key - 69) / 12.0);
        for (double t = from; t + double(kWindow) / rate <= to; t += kHop / rate) {
            const double period = periodAt(out, size_t(t * rate), rate / frequency);
            if (period > 0)
                cents.push_back(std::fabs(1200 * std::log2(rate / period / frequency)));
            // Against the recording's own pitch at that moment, moved.
            const double recorded = periodAt(phrase.samples, size_t((t + phrase.startTime) * phrase.rate), phrase.rate / recordedFrequency);
            if (period > 0 && recorded > 0)
                own.push_back(std::fabs(1200 * std::log2(phrase.rate / recorded * std::exp2(semitones / 12.0) / (rate / period))));
        }
        heard.levels.push_back(rmsDecibels(out, rate, from, to)
            - rmsDecibels(phrase.samples, phrase.rate, from + phrase.startTime, to + phrase.startTime));
    }
    heard.error = median(cents);
    heard.ownError = median(own);
    heard.wildShare = cents.empty() ? NAN : double(std::count_if(cents.begin(), cents.end(), [](double c) { return c > 50; })) / double(cents.size());
    return heard;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The program of the phrase on the key, transposed by the interval; the
// phrase's start time noted.
bool writeProgram(Phrase& phrase, const fs::path& wave, int semitones, const fs::path& programPath)
{
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    if (!program->makeMappingWithSoundFilePathAndKey(nullptr, KTFilePathForSystemPath(wave.c_str()), uint8_t(kKey)))
        return false;
    OVKeyMapping* mapping = program->getMappingForKey(uint8_t(kKey));
    mapping->setPitch(float(semitones) / 12.0f);
    phrase.startTime = mapping->getStartSongTime();
    if (QVSourceWave* analysed = QVSourceWavePool::si()->sourceWaveFromFile(KTFilePathForSystemPath(wave.c_str())))
        if (QVPlayAlgorithmParams* params = analysed->getPlayAlgorithm())
            phrase.algorithm = params->getActualProcessingAlgorithm();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    const bool written = archiver->writeObjectToFile(program.get(), KTFilePathForSystemPath(programPath.c_str()));
    program->resetMappings();
    program->performDelayedRelease();
    return written;
}

bool render(const std::string& zephra, const fs::path& folder, const std::string& program, const std::string& midi, const std::string& out)
{
    const std::string command = "cd " + quoted(folder.string()) + " && " + quoted(zephra) + " --headless --log-to-stderr --offline "
        + quoted(out) + " --midi " + quoted(midi) + " " + quoted(program) + " >>render.log 2>&1";
    return std::system(command.c_str()) == 0;
}


// The CPU seconds this process's finished children have used so far.
double childCpuSeconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double ownCpuSeconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A pitch track read by aubio's yinfft tracker: one frequency a hop
// (kTrackHop samples), 0 where it hears no pitch; empty without the tool.
// The tracker's listing is written into the folder given, a folder of the
// bench's own: the wave's folder may be the user's recordings.
constexpr int kTrackHop = 256;
std::vector<double> aubioTrack(const fs::path& wave, const fs::path& listingFolder)
{
    const fs::path listing = listingFolder / fs::path(wave.filename()).replace_extension(".pitch");
    const std::string command = "aubiopitch -p yinfft -H " + std::to_string(kTrackHop) + " -i " + quoted(wave.string()) + " >"
        + quoted(listing.string()) + " 2>/dev/null";
    std::vector<double> track;
    if (std::system(command.c_str()) != 0)
        return track;
    std::ifstream in(listing);
    double time, frequency;
    while (in >> time >> frequency)
        track.push_back(frequency);
    return track;
}

double centsOf(double frequency) { return 1200 * std::log2(frequency / 440.0); }

// The input's frames that count: voiced, and its own pitch steady over two
// hops either side (a slide counts, a jump or a tracker's leap does not).
std::vector<bool> steadyFrames(const std::vector<double>& track)
{
    std::vector<bool> steady(track.size(), false);
    for (size_t i = 2; i + 2 < track.size(); ++i) {
        bool ok = track[i] > 0;
        for (int d : {-2, -1, 1, 2})
            ok = ok && track[size_t(int(i) + d)] > 0
                && std::fabs(centsOf(track[size_t(int(i) + d)]) - centsOf(track[i])) < 30.0 * std::abs(d);
        steady[i] = ok;
    }
    return steady;
}

struct HeardRecording {
    double error = NAN;       // median absolute cents, octave errors of the tracker forgiven
    double wildShare = NAN;   // the share of counted frames more than 50 cents off
    double levelSpread = NAN; // p90 of the 100 ms segments' level change off its median, dB
    double dropout = 0;       // seconds where the input sounds and the output has dropped away
};

// An output read against the input's own track moved by the interval; the
// output's time 0 is the input's time `offset`.
HeardRecording hearRecording(const std::vector<float>& input, const std::vector<double>& inputTrack, const std::vector<float>& out,
    const std::vector<double>& outTrack, double rate, int semitones, double offset)
{
    HeardRecording heard;
    const std::vector<bool> steady = steadyFrames(inputTrack);
    const long shift = std::lround(offset * rate / kTrackHop);
    std::vector<double> cents;
    for (size_t i = 0; i < inputTrack.size(); ++i) {
        const long j = long(i) - shift;
        if (!steady[i] || j < 0 || size_t(j) >= outTrack.size() || outTrack[size_t(j)] <= 0)
            continue;
        const double off = centsOf(outTrack[size_t(j)]) - centsOf(inputTrack[i]) - 100.0 * semitones;
        cents.push_back(std::fabs(std::remainder(off, 1200.0)));
    }
    heard.error = median(cents);
    heard.wildShare = cents.empty() ? NAN : double(std::count_if(cents.begin(), cents.end(), [](double c) { return c > 50; })) / double(cents.size());
    // Levels over segments where the input sounds (within 40 dB of its loudest).
    auto levels = [&](double seconds, std::vector<double>* changes, std::vector<double>* inputLevels) {
        const double inputLength = double(input.size()) / rate;
        for (double t = std::max(0.0, offset); t + seconds <= inputLength; t += seconds) {
            inputLevels->push_back(rmsDecibels(input, rate, t, t + seconds));
            changes->push_back(rmsDecibels(out, rate, t - offset, t - offset + seconds) - inputLevels->back());
        }
    };
    std::vector<double> changes, inputLevels;
    levels(0.1, &changes, &inputLevels);
    const double loudest = inputLevels.empty() ? 0.0 : *std::max_element(inputLevels.begin(), inputLevels.end());
    std::vector<double> counted;
    for (size_t k = 0; k < changes.size(); ++k)
        if (inputLevels[k] > loudest - 40)
            counted.push_back(changes[k]);
    const double typical = median(counted);
    std::vector<double> spread;
    for (double change : counted)
        spread.push_back(std::fabs(change - typical));
    std::sort(spread.begin(), spread.end());
    heard.levelSpread = spread.empty() ? NAN : spread[std::min(spread.size() - 1, size_t(0.9 * double(spread.size())))];
    // Dropouts: 25 ms frames where the input is within 30 dB of its loudest
    // and the output lies 20 dB under its typical level change.
    changes.clear();
    inputLevels.clear();
    levels(0.025, &changes, &inputLevels);
    const double loudestFrame = inputLevels.empty() ? 0.0 : *std::max_element(inputLevels.begin(), inputLevels.end());
    for (size_t k = 0; k < changes.size(); ++k)
        if (inputLevels[k] > loudestFrame - 30 && changes[k] < typical - 20)
            heard.dropout += 0.025;
    return heard;
}

// Every recording of the folder (44.1 kHz mono WAVE files) transposed by
// each interval by the zephras and by rubberband's two engines, each read
// by aubio's tracker against the recording's own track.
int runRecordings(const fs::path& folder, const fs::path& work, const std::vector<std::string>& zephras)
{
    std::vector<fs::path> waves;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".wav")
            waves.push_back(entry.path());
    std::sort(waves.begin(), waves.end());
    const fs::path probe = work / "recording-probe";
    fs::create_directories(probe);
    if (waves.empty() || aubioTrack(waves.front(), probe).empty()) {
        std::fprintf(stderr, "%s: no recording read (aubiopitch and rubberband: scripts/install-deps --bench)\n", folder.c_str());
        return 2;
    }
    std::vector<std::string> names;
    for (size_t z = 0; z < zephras.size(); ++z)
        names.push_back("zephra" + std::to_string(z + 1));
    const std::vector<std::pair<std::string, std::string>> engines = {{"R2", "-2 --formant"}, {"R3", "-3 --formant"}};
    for (const auto& engine : engines)
        names.push_back(engine.first);
    std::printf("\nreal recordings: cents off the input's own track moved (aubio yinfft; share over 50 cents); level p90 dB; dropout ms\n");
    std::printf("%-24s", "output");
    for (const std::string& name : names)
        std::printf(" %19s", name.c_str());
    std::printf("\n");
    std::vector<std::vector<HeardRecording>> heard(names.size());
    std::vector<double> cpu(names.size(), 0.0);
    for (const fs::path& wave : waves) {
        const std::string name = wave.stem().string();
        const fs::path place = work / ("recording-" + name);
        fs::create_directories(place);
        const fs::path copy = place / wave.filename();
        fs::copy_file(wave, copy, fs::copy_options::overwrite_existing);
        fs::remove(fs::path(copy.string() + ".qvd"));
        double rate = 44100;
        const std::vector<float> input = readMono(copy, &rate);
        const std::vector<double> inputTrack = aubioTrack(copy, place);
        const double length = double(input.size()) / rate;
        for (int semitones : kIntervals) {
            const std::string tag = name + (semitones < 0 ? "-" : "+") + std::to_string(std::abs(semitones));
            Phrase phrase;
            const double analysisStart = ownCpuSeconds();
            if (!writeProgram(phrase, copy, semitones, place / (tag + ".zphd"))) {
                std::fprintf(stderr, "%s: no program made\n", tag.c_str());
                return 1;
            }
            const double analysis = ownCpuSeconds() - analysisStart;
            writeHeldKey(place / (tag + ".mid"), length - phrase.startTime);
            std::printf("%-24s", tag.c_str());
            for (size_t e = 0; e < names.size(); ++e) {
                const std::string out = tag + "." + names[e] + ".wav";
                const double start = childCpuSeconds();
                bool rendered;
                if (e < zephras.size())
                    rendered = render(zephras[e], place, tag + ".zphd", tag + ".mid", out);
                else {
                    const std::string command = "cd " + quoted(place.string()) + " && rubberband " + engines[e - zephras.size()].second + " -p "
                        + std::to_string(semitones) + " " + quoted(wave.filename().string()) + " " + quoted(out) + " >>render.log 2>&1";
                    rendered = std::system(command.c_str()) == 0;
                }
                if (!rendered) {
                    std::printf("\n%s: %s failed (see %s)\n", tag.c_str(), names[e].c_str(), (place / "render.log").c_str());
                    return 1;
                }
                cpu[e] += childCpuSeconds() - start + (e < zephras.size() ? analysis : 0.0);
                double outRate = 44100;
                const std::vector<float> output = readMono(place / out, &outRate);
                const HeardRecording h = hearRecording(input, inputTrack, output, aubioTrack(place / out, place), rate, semitones,
                    e < zephras.size() ? phrase.startTime : 0.0);
                heard[e].push_back(h);
                std::printf(" %6.1f %3.0f%% %3.1f %4.0f", h.error, 100 * h.wildShare, h.levelSpread, 1000 * h.dropout);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        QVSourceWavePool::si()->_resetForTesting();
    }
    std::printf("%zu outputs:\n", heard[0].size());
    for (size_t e = 0; e < names.size(); ++e) {
        std::vector<double> errors, spreads;
        int dropped = 0;
        double droppedSeconds = 0;
        for (const HeardRecording& h : heard[e]) {
            errors.push_back(h.error);
            spreads.push_back(h.levelSpread);
            dropped += h.dropout > 0;
            droppedSeconds += h.dropout;
        }
        std::printf("  %-8s pitch: median %5.1f cents (worst output %5.1f); level p90 median %.1f dB; %d outputs with dropouts (%.0f ms); CPU %.2f s (%.1fx zephra1)\n",
            names[e].c_str(), median(errors), *std::max_element(errors.begin(), errors.end()), median(spreads), dropped, 1000 * droppedSeconds,
            cpu[e], cpu[0] > 0 ? cpu[e] / cpu[0] : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, const char** argv)
{
    std::vector<std::string> arguments;
    fs::path recordings;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--recordings" && i + 1 < argc)
            recordings = fs::absolute(argv[++i]);
        else
            arguments.push_back(argv[i]);
    }
    if (arguments.size() < 3 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: %s CORPUS|- WORK ZEPHRA [ZEPHRA-TO-COMPARE] [--recordings FOLDER]\n", argv[0]);
        return 2;
    }
    const bool withCorpus = arguments[0] != "-";
    const fs::path corpus = withCorpus ? fs::absolute(arguments[0]) : fs::path(), work = fs::absolute(arguments[1]);
    std::vector<std::string> zephras = {fs::absolute(arguments[2]).string()};
    if (arguments.size() > 3)
        zephras.push_back(fs::absolute(arguments[3]).string());
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());

    std::vector<fs::path> waves;
    for (const auto& entry : fs::directory_iterator(withCorpus ? corpus : work))
        if (withCorpus && entry.path().extension() == ".wav" && fs::exists(fs::path(entry.path()).replace_extension(".notes")))
            waves.push_back(entry.path());
    std::sort(waves.begin(), waves.end());
    if (withCorpus && waves.empty()) {
        std::fprintf(stderr, "%s holds no phrase (NAME.wav with NAME.notes); scripts/make-pitch-corpus makes them\n", corpus.c_str());
        return 2;
    }

    if (withCorpus) {
        std::printf("%-22s %4s %7s", "output", "alg", "source");
        for (size_t z = 0; z < zephras.size(); ++z)
            std::printf(" %9s%zu %6s %5s", "cents", z + 1, ">50c", "own");
        std::printf("   level change per note, dB (zephra 1 | 2)\n");
    }
    std::vector<std::vector<double>> errors(zephras.size()), ownErrors(zephras.size());
    std::vector<double> worstLevel(zephras.size(), 0.0);
    for (const fs::path& wave : waves) {
        Phrase phrase;
        phrase.name = wave.stem().string();
        phrase.notes = readNotes(fs::path(wave).replace_extension(".notes"));
        phrase.samples = readMono(wave, &phrase.rate);
        const fs::path folder = work / phrase.name;
        fs::create_directories(folder);
        const fs::path copy = folder / wave.filename();
        fs::copy_file(wave, copy, fs::copy_options::overwrite_existing);
        fs::remove(fs::path(copy.string() + ".qvd"));
        // The source itself, read by the same estimator: its own tuning and vibrato.
        const double sourceError = [&] {
            Phrase unshifted = phrase;
            unshifted.startTime = 0;
            return hear(unshifted, phrase.samples, phrase.rate, 0).error;
        }();
        const double length = double(phrase.samples.size()) / phrase.rate;
        for (int semitones : kIntervals) {
            const std::string tag = phrase.name + (semitones < 0 ? "-" : "+") + std::to_string(std::abs(semitones));
            const std::string program = tag + ".zphd";
            if (!writeProgram(phrase, copy, semitones, folder / program)) {
                std::fprintf(stderr, "%s: no program made\n", tag.c_str());
                return 1;
            }
            const std::string midi = tag + ".mid";
            writeHeldKey(folder / midi, length - phrase.startTime);
            std::printf("%-22s %4d %7.1f", tag.c_str(), phrase.algorithm, sourceError);
            std::vector<std::vector<double>> levels;
            for (size_t z = 0; z < zephras.size(); ++z) {
                const std::string out = tag + ".out" + std::to_string(z + 1) + ".wav";
                if (!render(zephras[z], folder, program, midi, out)) {
                    std::printf("\n%s: the render failed (see %s)\n", tag.c_str(), (folder / "render.log").c_str());
                    return 1;
                }
                double rate = 44100;
                const std::vector<float> rendered = readMono(folder / out, &rate);
                const Heard heard = hear(phrase, rendered, rate, semitones);
                errors[z].push_back(heard.error);
                ownErrors[z].push_back(heard.ownError);
                std::printf(" %10.1f %5.0f%% %5.1f", heard.error, 100 * heard.wildShare, heard.ownError);
                levels.push_back(heard.levels);
                const double reference = heard.levels.empty() ? 0.0 : median(heard.levels);
                for (double level : heard.levels)
                    worstLevel[z] = std::max(worstLevel[z], std::fabs(level - reference));
            }
            for (size_t z = 0; z < levels.size(); ++z) {
                std::printf(z ? "  |" : "  ");
                for (double level : levels[z])
                    std::printf(" %+5.1f", level);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        QVSourceWavePool::si()->_resetForTesting();
    }
    for (size_t z = 0; withCorpus && z < zephras.size(); ++z) {
        const auto worst = std::max_element(errors[z].begin(), errors[z].end());
        std::printf("zephra %zu (%s): median %.2f cents over %zu outputs, worst %.1f (against the recordings' own pitch: median %.2f); notes' level off their output's median by at most %.1f dB\n",
            z + 1, zephras[z].c_str(), median(errors[z]), errors[z].size(), *worst, median(ownErrors[z]), worstLevel[z]);
    }
    if (withCorpus && zephras.size() > 1) {
        double worse = -1e9;
        for (size_t i = 0; i < errors[0].size(); ++i)
            worse = std::max(worse, errors[0][i] - errors[1][i]);
        std::printf("zephra 1 against 2: median %+.2f cents, worst output %+.1f cents\n", median(errors[0]) - median(errors[1]), worse);
    }
    const int status = recordings.empty() ? 0 : runRecordings(recordings, work, zephras);
    application = KTRef<OVApplication>();
    pool->release();
    return status;
}
