// zephra: the instrument. With a display it starts the stand-alone
// application in its window; without one (or with --headless, or with an
// option only the driver knows) it runs without a window: with an audio
// device it loads a program (the bundled demo program on the bundled demo
// sound bank, or a program file given on the command line), listens on every
// MIDI source and plays until it is interrupted; without an audio device (a
// server, CI) it renders the bundled demo performance through the offline
// device into a WAV file and says where. `zephra --help` lists the options.
//
// Paths on the command line are taken from the current folder. Progress and
// results go to standard output, warnings and errors to standard error in
// sentences of the program's own; the framework's log and what the audio and
// MIDI libraries print go to a log file (OVDriverLog), or with
// --log-to-stderr to standard error. A
// sound bank that cannot be opened is named with its fault, and so is every
// phrase that cannot play: live the other keys play; a render refuses rather
// than write a file without them. A render writes only a new file, an empty
// one or a WAVE file: never over a program file or anything else.
// Exit status: 0 done, 1 a render or device failed (a recording that fails
// while it is rendered, too), 2 a usage error or a program, bank or phrase
// that cannot be played, 128 + n for a render stopped by signal n (Ctrl-C:
// 130). Live playing ends with Ctrl-C as its normal end.
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Driver/OVDriverLog.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVProgram.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef ZEPHRA_RESOURCES_DIR
#define ZEPHRA_RESOURCES_DIR "resources"
#endif

namespace {

// The signal that ended the run, 0 while none came.
std::atomic<int> stopSignal{0};
std::atomic<bool> stopRequested{false};

void onSignal(int number)
{
    stopSignal.store(number);
    stopRequested.store(true);
}

// Where the framework's log goes while the program runs.
OVDriverLog* driverLog = nullptr;

// A fatal error ends the process: its message is the program's last sentence,
// whatever the log, before the application's own handling.
void reportFatalError(const char* message)
{
    std::fprintf(stderr, "zephra: %s\n", message ? message : "fatal error.");
    if (driverLog && !driverLog->isToStandardError())
        std::fprintf(stderr, "zephra: the log %s tells more.\n", driverLog->getPath().c_str());
    KTFatalErrorHandler(message);
}

// Paths, like every text the system gives, are UTF-8 bytes, which the
// framework's 8-bit encoding cannot hold: they cross only as system text.
KTFilePath* pathOf(const std::string& path) { return KTFilePathForSystemPath(path); }

// A framework text as the terminal shows it: UTF-8, a name given back as typed.
std::string textOf(KTString* text) { return KTSystemTextForString(text); }

// What the user typed, taken from the folder the program was started in.
std::string absolutePath(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// The resource folder: $ZEPHRA_RESOURCES, else the source tree's.
std::string resourcesFolder()
{
    const char* folder = std::getenv("ZEPHRA_RESOURCES");
    return absolutePath(folder && *folder ? folder : ZEPHRA_RESOURCES_DIR);
}

constexpr const char* kUsage = "usage: zephra [program.zphd] [--headless] [--offline [out.wav]] [--midi performance.mid] "
                               "[--seconds n] [--log-to-stderr] | zephra --window | zephra --help\n";

constexpr const char* kHelp =
    "zephra: plays sound banks of recorded phrases from a MIDI keyboard.\n"
    "\n"
    "  program.zphd        the program to play (default: the demo program on the demo sound bank)\n"
    "  --headless          no window, even with a display\n"
    "  --offline [out.wav] render a performance to a WAV file instead of playing live\n"
    "                      (default file: zephra-demo.wav in the current folder)\n"
    "  --midi FILE         the Standard MIDI File to render (default: the demo performance);\n"
    "                      a performance is always rendered offline, to --offline's file or\n"
    "                      to FILE's name with .wav in the current folder\n"
    "  --seconds N         play live for N seconds, or render at most N seconds offline\n"
    "  --window            the instrument with its window (needs a display)\n"
    "  --log-to-stderr     the log to standard error instead of its file (see below)\n"
    "  --help, -h          this text\n"
    "\n"
    "With a display and no option the window opens; without one the demo program plays live\n"
    "on the default audio device, or is rendered to zephra-demo.wav when there is none.\n"
    "Paths are taken from the current folder. Ctrl-C stops; a render stopped early keeps\n"
    "what it wrote. Exit status: 0 done, 1 a failure while playing or rendering, 2 a usage\n"
    "error or a file that cannot be played; a render stopped by Ctrl-C ends with 130, by\n"
    "SIGTERM with 143.\n"
    "\n"
    "The log of what the instrument and the audio and MIDI libraries report goes to\n"
    "$XDG_STATE_HOME/zephra/zephra.log (default: ~/.local/state/zephra/zephra.log).\n"
    "ZEPHRA_RESOURCES names the folder of the demo program, sound banks and performance\n"
    "(default: the resources folder of the source tree zephra was built from).\n";

struct Options {
    std::string programFile;
    std::string midiFile;
    std::string outputFile; // empty: chosen from the performance
    bool offline = false;
    bool headless = false;
    bool window = false;
    bool help = false;
    bool logToStandardError = false;
    double seconds = 0.0; // 0: until interrupted, or the whole performance
};

// Rendering, a performance, a duration and --headless are the driver's own:
// they keep the program without a window.
bool wantsDriver(const Options& options)
{
    return options.headless || options.offline || !options.midiFile.empty() || options.seconds > 0;
}

bool isOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// False, with the reason on standard error, for arguments that make no sense.
bool parseOptions(int argc, const char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc && !isOption(argv[i + 1]);
        if (arg == "--offline") {
            options->offline = true;
            if (hasValue)
                options->outputFile = argv[++i];
        } else if (arg == "--seconds") {
            char* end = nullptr;
            const double seconds = hasValue ? std::strtod(argv[i + 1], &end) : 0.0;
            if (!hasValue || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0) {
                std::fprintf(stderr, "zephra: --seconds needs a positive number of seconds.\n");
                return false;
            }
            options->seconds = seconds;
            ++i;
        } else if (arg == "--midi") {
            if (!hasValue) {
                std::fprintf(stderr, "zephra: --midi needs a MIDI file.\n");
                return false;
            }
            options->midiFile = argv[++i];
        } else if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--window") {
            options->window = true;
        } else if (arg == "--log-to-stderr") {
            options->logToStandardError = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (!isOption(argv[i]) && options->programFile.empty()) {
            options->programFile = arg;
        } else {
            std::fprintf(stderr, isOption(argv[i]) ? "zephra: unknown option %s\n" : "zephra: more than one program file: %s\n",
                arg.c_str());
            return false;
        }
    }
    if (options->window && wantsDriver(*options)) {
        std::fprintf(stderr, "zephra: --window takes no other option.\n");
        return false;
    }
    return true;
}

// Whether the file at path begins as a WAVE file does.
bool isWaveFile(const std::string& path)
{
    char header[12] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return read == sizeof header && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

// False, with the reason on standard error, when a render would write over a
// file that is no render: a program file named after --offline (meant as the
// program, or mistyped), or any existing file but a WAVE file or an empty one;
// and when the name is not one of a WAVE file, which is all a render writes.
bool isOutputFileSafe(const Options& options, const std::string& output)
{
    const std::filesystem::path path(output);
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::error_code ignored;
    if (extension == ".zphd") {
        std::fprintf(stderr,
            "zephra: %s is a program file, which a render never writes over: give the program before --offline, "
            "or a .wav file after it.\n",
            options.outputFile.c_str());
        return false;
    }
    if (extension != ".wav") {
        std::fprintf(stderr, "zephra: %s does not end in .wav: a render writes WAVE files only.\n",
            options.outputFile.empty() ? output.c_str() : options.outputFile.c_str());
        return false;
    }
    if (std::filesystem::exists(path, ignored)
        && (!std::filesystem::is_regular_file(path, ignored)
            || (std::filesystem::file_size(path, ignored) > 0 && !isWaveFile(output)))) {
        std::fprintf(stderr, "zephra: %s exists and is not a WAVE file, so the render does not write over it.\n",
            output.c_str());
        return false;
    }
    return true;
}

// False, with the sentence on standard error, when a file the run is to read
// is not there or cannot be read: said before anything is loaded.
bool isInputFileReadable(const char* what, const std::string& file)
{
    const std::string path = absolutePath(file);
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        std::fprintf(stderr, "zephra: the %s %s does not exist.\n", what, path.c_str());
        return false;
    }
    if (std::filesystem::is_directory(path, ignored)) {
        std::fprintf(stderr, "zephra: the %s %s is a folder, not a file.\n", what, path.c_str());
        return false;
    }
    FILE* opened = std::fopen(path.c_str(), "rb");
    if (!opened) {
        std::string reason = std::strerror(errno);
        if (!reason.empty())
            reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
        std::fprintf(stderr, "zephra: the %s %s cannot be read (%s).\n", what, path.c_str(), reason.c_str());
        return false;
    }
    std::fclose(opened);
    return true;
}

// False, with the sentence on standard error, when the folder a render is to
// write into is not there.
bool isOutputFolderThere(const std::string& output)
{
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    std::error_code ignored;
    if (folder.empty() || std::filesystem::is_directory(folder, ignored))
        return true;
    std::fprintf(stderr, "zephra: the folder %s %s, so %s cannot be written.\n", folder.c_str(),
        std::filesystem::exists(folder, ignored) ? "is not a folder" : "does not exist", output.c_str());
    return false;
}

// The file a render writes: the one named, else the performance's name, else
// the demo's, in the current folder.
std::string outputFileOf(const Options& options)
{
    if (!options.outputFile.empty())
        return absolutePath(options.outputFile);
    if (!options.midiFile.empty())
        return absolutePath(std::filesystem::path(options.midiFile).filename().replace_extension(".wav").string());
    return absolutePath("zephra-demo.wav");
}

// The status of a run that a signal ended.
int statusAfterSignal() { return 128 + stopSignal.load(); }

// Each sentence on a line of its own on stderr.
void printSentences(KTList* sentences)
{
    for (int i = 0; sentences && i < sentences->getCount(); ++i)
        if (KTString* sentence = KTCast<KTString>(sentences->getObjectAtIndex(i)))
            std::fprintf(stderr, "zephra: %s\n", textOf(sentence).c_str());
}

int playLive(OVInstrumentDriver* driver, KTAudioDevice* device, KTHeadlessMainLoop* loop, double seconds)
{
    if (!driver->startWithDevice(device)) {
        KTString* reason = device->getErrorDescription();
        std::fprintf(stderr, "zephra: the audio device %s could not be started: %s\n", textOf(device->getName()).c_str(),
            reason ? textOf(reason).c_str() : "no reason given");
        return 1;
    }
    const int sources = driver->getMapper()->getMidiQueues() ? driver->getMapper()->getMidiQueues()->getCount() : 0;
    if (KTString* problem = driver->getMidiProblem())
        std::fprintf(stderr, "zephra: %s\n", textOf(problem).c_str());
    else if (sources == 0)
        std::fprintf(stderr, "zephra: no MIDI source is there yet; the instrument listens on each one that appears.\n");
    std::printf("Playing through %s (%.0f Hz, %d frames), listening on %d MIDI source%s. %s\n",
        textOf(device->getName()).c_str(), device->getSampleRate(), int(device->getSampleFramesPerCycle()), sources,
        sources == 1 ? "" : "s", seconds > 0 ? "" : "Ctrl-C ends.");
    std::fflush(stdout);
    const double start = KTSystemTime();
    while (!stopRequested.load() && (seconds <= 0 || KTSystemTime() - start < seconds))
        loop->runOnce(50);
    driver->stop();
    std::printf("Stopped.\n");
    return 0;
}

int renderOffline(OVInstrumentDriver* driver, const Options& options)
{
    const std::string midi = options.midiFile.empty() ? resourcesFolder() + "/Performances/DemoPerformance.mid"
                                                      : absolutePath(options.midiFile);
    const std::string output = outputFileOf(options);
    // Asked for a render, the file was looked at before anything was loaded;
    // a render for want of a device looks at it here.
    if (!isOutputFileSafe(options, output) || !isOutputFolderThere(output))
        return 2;
    std::printf("Rendering %s offline...\n", midi.c_str());
    std::fflush(stdout);
    // Offline the recordings are read where they are needed.
    KTSoundFile::setSynchronousAccessEnabled(true);
    driver->setRenderStopFlag(&stopRequested);
    driver->setMaximumRenderSeconds(options.seconds);
    double seconds = 0.0;
    KTString* error = nullptr;
    if (!driver->renderPerformance(pathOf(midi), pathOf(output), 2.0, &seconds, &error)) {
        std::fprintf(stderr, "zephra: %s\n", error ? textOf(error).c_str() : "rendering failed.");
        return 1;
    }
    if (driver->wasRenderStopped()) {
        std::printf("Stopped: wrote %.1f seconds to %s\n", seconds, output.c_str());
        return statusAfterSignal();
    }
    std::printf("Wrote %.1f seconds to %s\n", seconds, output.c_str());
    return 0;
}

} // namespace

int main(int argc, const char** argv)
{
    Options options;
    // A render replaces its file, so that file must be one a render may replace.
    if (!parseOptions(argc, argv, &options)
        || ((options.offline || !options.midiFile.empty()) && !isOutputFileSafe(options, outputFileOf(options)))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // What is missing is said before anything starts.
    if ((!options.programFile.empty() && !isInputFileReadable("program file", options.programFile))
        || (!options.midiFile.empty() && !isInputFileReadable("MIDI file", options.midiFile))
        || ((options.offline || !options.midiFile.empty()) && !isOutputFolderThere(outputFileOf(options))))
        return 2;
    // The log lives as long as the process: threads of the libraries may
    // report while it ends.
    driverLog = new OVDriverLog(OVDriverLog::getDefaultPath(), options.logToStandardError);
    driverLog->install();
    if (options.window || !wantsDriver(options)) {
        if (Platform::GtkEventLoop::canOpenDisplay()) {
            // The stand-alone application reads no option of its own; a
            // program file is loaded after start-up, from the current folder.
            std::string program = options.programFile.empty() ? std::string() : absolutePath(options.programFile);
            std::vector<const char*> arguments = {argv[0]};
            if (!program.empty())
                arguments.push_back(program.c_str());
            return OVStandAloneApplicationMain(int(arguments.size()), arguments.data());
        }
        const char* display = std::getenv("DISPLAY");
        if (options.window) {
            if (display && *display)
                std::fprintf(stderr, "zephra: the display %s cannot be opened, so the window cannot open.\n", display);
            else
                std::fprintf(stderr, "zephra: there is no display (DISPLAY is not set), so the window cannot open.\n");
            return 2;
        }
        std::printf("No display: Zephra runs without its window.\n");
        std::fflush(stdout);
    }
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A performance is only ever rendered.
    const bool offline = options.offline || !options.midiFile.empty();
    int status = 0;
    {
        KTScopedAutoreleasePool pool;
        // The application keeps the user's sound banks, which programs name,
        // and makes phrases of the demo bank's sound files.
        KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
        application->createPreferences();
        KTRegisterErrorHandler(&reportFatalError);
        KTRef<OVInstrumentDriver> driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        KTString* error = nullptr;
        bool loaded = false;
        if (!options.programFile.empty()) {
            // A program may play the banks that ship with the instrument.
            driver->registerDemoSoundbanks(pathOf(resourcesFolder()));
            loaded = driver->loadProgramFile(pathOf(absolutePath(options.programFile)), &error);
        } else {
            loaded = driver->loadDemoProgram(pathOf(resourcesFolder()), &error);
        }
        // Banks that cannot be opened are told first: they are why a phrase
        // cannot play, not the program file.
        printSentences(driver->getSoundbankProblems());
        if (!loaded) {
            std::fprintf(stderr, "zephra: %s\n", error ? textOf(error).c_str() : "the demo program cannot be made.");
            return 2;
        }
        // Keys that cannot play: live the others play, once warned; a render
        // without them would be a wrong file reported as written.
        KTList* silent = driver->getSilentPhrases();
        printSentences(silent);
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        std::printf("Program \"%s\" with %d mapped key%s.\n", textOf(program->getTitle()).c_str(),
            program->getKeyMappings()->getCount(), program->getKeyMappings()->getCount() == 1 ? "" : "s");

        KTAudioDevice* device = nullptr;
        if (!offline) {
            KTAudioDevice::registerDevices();
            device = KTAudioDevice::getDefaultDevice();
            loop.runUntilIdle();
        }
        if (device && !device->isProcessingOffline()) {
            status = playLive(driver.get(), device, &loop, options.seconds);
        } else if (silent->getCount() > 0) {
            std::fprintf(stderr, "zephra: nothing rendered: %d phrase%s of the program cannot play.\n", silent->getCount(),
                silent->getCount() == 1 ? "" : "s");
            status = 2;
        } else {
            if (!offline)
                std::printf("No audio device: the demo performance is rendered to a file instead.\n");
            status = renderOffline(driver.get(), options);
        }
        driver = KTRef<OVInstrumentDriver>();
        application = KTRef<OVApplication>();
    }
    KTMainLoop::setMainLoop(nullptr);
    return status;
}
