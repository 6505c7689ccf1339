// zephra: the instrument. With a display it starts the stand-alone
// application in its window; without one (or with --headless, or with an
// option only the driver knows) it runs without a window: with an audio
// device it loads a program (the bundled demo program on the bundled demo
// sound bank, or a program file given on the command line), listens on every
// MIDI source and plays until it is interrupted; without an audio device (a
// server, CI) it renders the bundled demo performance through the offline
// device into a WAV file and says where.
//
//     zephra                          # the window; without a display the demo program, live
//     zephra strings.zphd             # a program file
//     zephra --headless               # no window even with a display
//     zephra --offline [out.wav]      # render the demo performance
//     zephra --seconds 30             # play live for 30 seconds
//     zephra --midi song.mid          # the performance to render offline
//     zephra --window                 # the instrument with its window
//
// Progress and errors are plain lines on the terminal; a program file that
// cannot be played ends the program with status 2. A sound bank that cannot
// be opened is named on stderr with its fault, and so is every phrase that
// cannot play: live the other keys play; a render refuses (status 2) rather
// than write a file without them, and a recording that fails while it is
// rendered ends the render with status 1.
#include "Common/Model/QVCommonModelStartUp.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVProgram.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef ZEPHRA_RESOURCES_DIR
#define ZEPHRA_RESOURCES_DIR "resources"
#endif

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted.store(true); }

KTFilePath* pathOf(const std::string& path)
{
    return KTFilePath::createWithPosixPath(KTString::createWithCString(path.c_str()));
}

// The resource folder: $ZEPHRA_RESOURCES, else the source tree's.
std::string resourcesFolder()
{
    const char* folder = std::getenv("ZEPHRA_RESOURCES");
    return folder && *folder ? folder : ZEPHRA_RESOURCES_DIR;
}

struct Options {
    std::string programFile;
    std::string midiFile;
    std::string outputFile = "zephra-demo.wav";
    bool offline = false;
    bool headless = false;
    double seconds = 0.0; // 0: until interrupted
};

// Rendering, a performance, a duration and --headless are the driver's own:
// they keep the program without a window.
bool wantsDriver(const Options& options)
{
    return options.headless || options.offline || !options.midiFile.empty() || options.seconds > 0;
}

bool parseOptions(int argc, const char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--offline") {
            options->offline = true;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                options->outputFile = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            options->seconds = std::max(0.0, std::atof(argv[++i]));
        } else if (arg == "--midi" && i + 1 < argc) {
            options->midiFile = argv[++i];
        } else if (arg == "--headless") {
            options->headless = true;
        } else if (arg == "--help" || arg == "-h") {
            return false;
        } else if (!arg.empty() && arg[0] != '-' && options->programFile.empty()) {
            options->programFile = arg;
        } else {
            std::fprintf(stderr, "zephra: unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// Each sentence on a line of its own on stderr.
void printSentences(KTList* sentences)
{
    for (int i = 0; sentences && i < sentences->getCount(); ++i)
        if (KTString* sentence = KTCast<KTString>(sentences->getObjectAtIndex(i)))
            std::fprintf(stderr, "zephra: %s\n", sentence->getCString());
}

int playLive(OVInstrumentDriver* driver, KTAudioDevice* device, KTHeadlessMainLoop* loop, double seconds)
{
    if (!driver->startWithDevice(device)) {
        KTString* reason = device->getErrorDescription();
        std::fprintf(stderr, "zephra: the audio device %s could not be started: %s\n", device->getName()->getCString(),
            reason ? reason->getCString() : "no reason given");
        return 1;
    }
    const int sources = driver->getMapper()->getMidiQueues() ? driver->getMapper()->getMidiQueues()->getCount() : 0;
    std::printf("Playing through %s (%.0f Hz, %d frames), listening on %d MIDI source%s. %s\n",
        device->getName()->getCString(), device->getSampleRate(), int(device->getSampleFramesPerCycle()), sources,
        sources == 1 ? "" : "s", seconds > 0 ? "" : "Ctrl-C ends.");
    std::fflush(stdout);
    const double start = KTSystemTime();
    while (!interrupted.load() && (seconds <= 0 || KTSystemTime() - start < seconds))
        loop->runOnce(50);
    driver->stop();
    std::printf("Stopped.\n");
    return 0;
}

int renderOffline(OVInstrumentDriver* driver, const Options& options)
{
    const std::string midi = options.midiFile.empty() ? resourcesFolder() + "/Performances/DemoPerformance.mid"
                                                      : options.midiFile;
    const std::string output = std::filesystem::absolute(options.outputFile).string();
    std::printf("Rendering %s offline...\n", midi.c_str());
    std::fflush(stdout);
    // Offline the recordings are read where they are needed.
    KTSoundFile::setSynchronousAccessEnabled(true);
    double seconds = 0.0;
    KTString* error = nullptr;
    if (!driver->renderPerformance(pathOf(midi), pathOf(output), 2.0, &seconds, &error)) {
        std::fprintf(stderr, "zephra: %s\n", error ? error->getCString() : "rendering failed.");
        return 1;
    }
    std::printf("Wrote %.1f seconds to %s\n", seconds, output.c_str());
    return 0;
}

} // namespace

int main(int argc, const char** argv)
{
    // The stand-alone application reads no option of its own.
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0)
        return OVStandAloneApplicationMain(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: zephra [program.zphd] [--headless] [--offline [out.wav]] [--midi performance.mid] [--seconds n] | zephra --window\n");
        return 2;
    }
    if (!wantsDriver(options)) {
        if (Platform::GtkEventLoop::canOpenDisplay())
            return OVStandAloneApplicationMain(argc, argv);
        std::printf("No display: Zephra runs without its window.\n");
        std::fflush(stdout);
    }
    KTProcessInfo::createWithArgs(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    OVRegisterInstrumentClasses();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    int status = 0;
    {
        KTScopedAutoreleasePool pool;
        // The application keeps the user's sound banks, which programs name,
        // and makes phrases of the demo bank's sound files.
        KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
        application->createPreferences();
        KTRef<OVInstrumentDriver> driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        KTString* error = nullptr;
        bool loaded = false;
        if (!options.programFile.empty()) {
            // A program may play the banks that ship with the instrument.
            driver->registerDemoSoundbanks(pathOf(resourcesFolder()));
            loaded = driver->loadProgramFile(pathOf(options.programFile), &error);
        } else {
            loaded = driver->loadDemoProgram(pathOf(resourcesFolder()), &error);
        }
        // Banks that cannot be opened are told first: they are why a phrase
        // cannot play, not the program file.
        printSentences(driver->getSoundbankProblems());
        if (!loaded) {
            std::fprintf(stderr, "zephra: %s\n", error ? error->getCString() : "the demo program cannot be made.");
            return 2;
        }
        // Keys that cannot play: live the others play, once warned; a render
        // without them would be a wrong file reported as written.
        KTList* silent = driver->getSilentPhrases();
        printSentences(silent);
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        std::printf("Program \"%s\" with %d mapped key%s.\n", program->getTitle() ? program->getTitle()->getCString() : "",
            program->getKeyMappings()->getCount(), program->getKeyMappings()->getCount() == 1 ? "" : "s");

        KTAudioDevice* device = nullptr;
        if (!options.offline) {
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
            if (!options.offline)
                std::printf("No audio device: the demo performance is rendered to a file instead.\n");
            status = renderOffline(driver.get(), options);
        }
        driver = KTRef<OVInstrumentDriver>();
        application = KTRef<OVApplication>();
    }
    KTMainLoop::setMainLoop(nullptr);
    return status;
}
