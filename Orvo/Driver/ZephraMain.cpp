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
// one or a WAVE file the user may write: never over a program file, a
// read-only file, a device, a pipe or anything else; stopped before its first
// buffer, it writes nothing.
// Exit status: 0 done, 1 a render or device failed (a recording that fails
// while it is rendered, or the file that cannot be written, too), 2 a usage
// error or a program, bank, phrase or performance that cannot be played (a
// damaged MIDI file, or one too long for a WAVE file), 128 + n for a render
// stopped by signal n (Ctrl-C: 130; every signal whose default would end the
// process stops a render so). Live playing ends with Ctrl-C as its normal
// end. A standard output that cannot be written fails a run that did well.
#include "Platform/Audio/PlatformPulseRuntimeFolders.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Platform/Files/PlatformSpecialFolders.h"
#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformUnicode.h"
#include "Platform/System/PlatformJackCaller.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioHALDevice.h"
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
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Orvo/Driver/OVDriverLog.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/OVSentences.h"
#include "Orvo/Programs/OVProgram.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZEPHRA_RESOURCES_DIR
#define ZEPHRA_RESOURCES_DIR "resources"
#endif

namespace {

// The signal that ended the run, 0 while none came.
std::atomic<int> stopSignal{0};
std::atomic<bool> stopRequested{false};

void onSignal(int number, siginfo_t* info, void*)
{
    // A write beyond the user's size limit, or to a pipe nobody reads (a
    // closed JACK server, `zephra | head`), fails, and its failure is told
    // with its cause; only such a signal another process sends is a stop.
    if ((number == SIGXFSZ || number == SIGPIPE) && info && info->si_code <= 0 && info->si_pid == getpid())
        return;
    stopSignal.store(number);
    stopRequested.store(true);
}

// Every signal whose default action ends the process ends a run as SIGTERM
// does: a render keeps the file it was to replace and leaves no temporary
// file, live playing stops. One the program was started with ignored (a
// script's `zephra ... &` ignores SIGINT and SIGQUIT, nohup SIGHUP) stays
// ignored; a write that a closed pipe or the size limit refuses is told as
// that write's failure.
void installStopSignals()
{
    struct sigaction stop = {};
    stop.sa_sigaction = onSignal;
    stop.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (const int number : {SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXFSZ, SIGVTALRM, SIGPROF}) {
        struct sigaction inherited = {};
        if (sigaction(number, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN)
            sigaction(number, &stop, nullptr);
    }
    sigaction(SIGTERM, &stop, nullptr);
}

// One of the program's sentences on standard error, in the one form they all
// have: "zephra: " and the sentence begun in lower case, ending in one full
// stop. The formats here begin in lower case (or with a name as typed);
// sentences of the instrument's own are told by tellSentence.
[[gnu::format(printf, 1, 2)]] void tell(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = OVTextWithFormatArguments(format, arguments);
    va_end(arguments);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    std::fprintf(stderr, "zephra: %s.\n", text.c_str());
}

// Where the framework's log goes while the program runs.
OVDriverLog* driverLog = nullptr;

// A fatal error ends the process: its message is the program's last sentence,
// whatever the log, before the application's own handling.
void reportFatalError(const char* message)
{
    tell("%s", message && *message ? OVClauseOfSentence(message).c_str() : "a fatal error ended the program");
    if (driverLog && driverLog->isWritingToFile())
        tell("the log %s tells more", driverLog->getPath().c_str());
    KTFatalErrorHandler(message);
}

// Paths, like every text the system gives, are UTF-8 bytes, which the
// framework's 8-bit encoding cannot hold: they cross only as system text.
KTFilePath* pathOf(const std::string& path) { return KTFilePathForSystemPath(path); }

// A framework text as the terminal shows it: UTF-8, a name given back as typed.
std::string textOf(KTString* text) { return KTSystemTextForString(text); }

// A program's title as the terminal shows it, whole: a NUL or another
// control character in it is written as an escape (\0, \x1b) instead of
// ending the title there or reaching the terminal.
std::string shownTitle(const std::string& title)
{
    std::string shown;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            shown += "\\0";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(byte));
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// A sentence of the instrument's own ("The MIDI file ... cannot be read: ..."),
// told in the program's form; otherwise when there is none.
void tellSentence(KTString* sentence, const char* otherwise)
{
    tell("%s", sentence ? OVClauseOfSentence(textOf(sentence)).c_str() : otherwise);
}

// What the user typed, taken from the folder the program was started in: the
// absolute form of a path given on the command line or in the environment,
// resolved as the system resolves it: "." and doubled slashes go, but ".."
// stays, since it is the parent of what the system finds before it (a
// link's target's parent, or nothing where a folder is missing). A name
// typed in the other Unicode form than the one on disk (composed or
// decomposed) is taken as the file or folder that is there; a file to be
// made is put in its folder as that is on disk.
std::string absolutePath(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (absolute.empty())
        return path;
    std::filesystem::path plain;
    for (const std::filesystem::path& name : absolute)
        if (name != "." && !name.empty())
            plain /= name;
    if (absolute.filename().empty() && !plain.filename().empty())
        plain /= "";
    const std::string onDisk = Platform::getPathForUnixFunctions(plain.string()).value_or(plain.string());
    if (std::filesystem::exists(std::filesystem::symlink_status(onDisk, ignored)) || !plain.has_parent_path()
        || plain.parent_path() == plain)
        return onDisk;
    const std::string folder = Platform::getPathForUnixFunctions(plain.parent_path().string()).value_or(plain.parent_path().string());
    return (std::filesystem::path(folder) / plain.filename()).string();
}

// The resource folder: $ZEPHRA_RESOURCES; else the one beside the program,
// "Resources" in the folder above its own (where an installation puts them,
// and where the build tree links the source tree's) or "share/zephra" there;
// else the source tree's that the program was built from.
std::string resourcesFolder()
{
    const char* folder = std::getenv("ZEPHRA_RESOURCES");
    if (folder && *folder)
        return absolutePath(folder);
    const std::filesystem::path program = Platform::getExecutablePath();
    if (!program.empty()) {
        const std::filesystem::path prefix = program.parent_path().parent_path();
        for (const std::filesystem::path& beside : {prefix / "Resources", prefix / "share" / "zephra"}) {
            std::error_code ignored;
            if (std::filesystem::is_directory(beside / "Soundbanks", ignored))
                return beside.string();
        }
    }
    return absolutePath(ZEPHRA_RESOURCES_DIR);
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
    "error or a file that cannot be played; a render stopped by a signal ends with 128 + its\n"
    "number: by Ctrl-C with 130, by SIGTERM with 143, by SIGHUP (a closed terminal) with 129.\n"
    "\n"
    "The log of what the instrument and the audio and MIDI libraries report goes to\n"
    "$XDG_STATE_HOME/zephra/zephra.log (default: ~/.local/state/zephra/zephra.log).\n"
    "ZEPHRA_RESOURCES names the folder of the demo program, sound banks and performance\n"
    "(default: Resources or share/zephra in the folder above the zephra program's, as an\n"
    "installation has them; else the resources folder of the source tree it was built from).\n";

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
                tell("--seconds needs a positive number of seconds");
                return false;
            }
            // Less than one frame would play or write nothing at all.
            if (seconds * OVInstrumentDriver::kSampleRate < 1.0) {
                tell("--seconds %s is shorter than one frame (1/%.0f of a second)", argv[i + 1], OVInstrumentDriver::kSampleRate);
                return false;
            }
            options->seconds = seconds;
            ++i;
        } else if (arg == "--midi") {
            if (!hasValue) {
                tell("--midi needs a MIDI file");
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
            if (isOption(argv[i]))
                tell("unknown option %s", arg.c_str());
            else
                tell("more than one program file: %s", arg.c_str());
            return false;
        }
    }
    if (options->window && wantsDriver(*options)) {
        tell("--window takes no other option");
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
        tell("%s is a program file, which a render never writes over: give the program before --offline, "
             "or a .wav file after it",
            options.outputFile.c_str());
        return false;
    }
    std::string name = path.filename().string();
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == ".wav") {
        tell("%s names no file, only an extension: a render needs a name such as take.wav",
            options.outputFile.empty() ? output.c_str() : options.outputFile.c_str());
        return false;
    }
    if (extension != ".wav") {
        tell("%s does not end in .wav: a render writes WAVE files only",
            options.outputFile.empty() ? output.c_str() : options.outputFile.c_str());
        return false;
    }
    // The writer's rule, said before anything is loaded: a read-only file, a
    // device, a pipe or a socket (behind a link too) is never replaced. A
    // missing folder is told by isOutputFolderThere.
    const int refusal = Platform::SafeFileWriter::checkTarget(output);
    if (refusal == EISDIR) {
        tell("%s exists and is not a WAVE file, so the render does not write over it", output.c_str());
        return false;
    }
    if (refusal == Platform::SafeFileWriter::kDanglingLink) {
        tell("%s %s, so the render does not write through it", output.c_str(),
            Platform::SafeFileWriter::describeRefusal(output, refusal).c_str());
        return false;
    }
    if (refusal != 0 && refusal != ENOENT && refusal != ENOTDIR) {
        const bool exists = std::filesystem::exists(path, ignored);
        tell("%s %s, so the render %s", output.c_str(), Platform::SafeFileWriter::describeRefusal(output, refusal).c_str(),
            exists ? "does not write over it" : "cannot be written");
        return false;
    }
    // A link is written through, so the file it leads to must be one a
    // render writes too.
    if (const std::filesystem::path written = std::filesystem::canonical(path, ignored);
        !written.empty() && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored))) {
        std::string writtenExtension = written.extension().string();
        for (char& c : writtenExtension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (writtenExtension != ".wav") {
            tell("%s is a link to %s, which does not end in .wav: a render writes WAVE files only", output.c_str(), written.c_str());
            return false;
        }
    }
    if (std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) > 0
        && !isWaveFile(output)) {
        tell("%s exists and is not a WAVE file, so the render does not write over it", output.c_str());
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
        tell("the %s %s does not exist", what, path.c_str());
        return false;
    }
    // A pipe nobody writes to or a device is told at once instead of holding
    // the start: the kind is looked at before the file is opened, and opened
    // without waiting, and what is opened is looked at again.
    const auto unreadable = [&] {
        std::string reason = std::strerror(errno);
        if (!reason.empty())
            reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
        tell("the %s %s cannot be read (%s)", what, path.c_str(), reason.c_str());
        return false;
    };
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return unreadable();
    if (S_ISREG(info.st_mode)) {
        const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0 || ::fstat(opened, &info) != 0) {
            const bool failed = unreadable();
            if (opened >= 0)
                ::close(opened);
            return failed;
        }
        ::close(opened);
    }
    const mode_t type = info.st_mode & S_IFMT;
    const char* kind = type == S_IFREG ? nullptr
                       : type == S_IFDIR ? "a folder"
                       : type == S_IFIFO ? "a named pipe"
                       : type == S_IFSOCK ? "a socket"
                       : type == S_IFCHR || type == S_IFBLK ? "a device"
                                                           : "a special file";
    if (kind) {
        tell("the %s %s is %s, not a file", what, path.c_str(), kind);
        return false;
    }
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
    if (std::filesystem::exists(folder, ignored)) {
        tell("the folder %s is not a folder, so %s cannot be written", folder.c_str(), output.c_str());
        return false;
    }
    // The first folder on the way that is missing is the one named: before a
    // "..", the folder it would leave.
    std::filesystem::path missing = folder;
    for (std::filesystem::path up = folder.parent_path(); !up.empty() && up != missing && !std::filesystem::exists(up, ignored);
         up = up.parent_path())
        missing = up;
    tell("the folder %s does not exist, so %s cannot be written", missing.c_str(), output.c_str());
    return false;
}

// Standard input, output and error are open for the whole run: one the
// program was started without (`zephra >&-`) is held by /dev/null opened the
// wrong way, so that no file the program opens takes its number (a take or
// the log would receive what is said) and every write to it fails, which the
// end tells.
bool standardOutputWasClosed = false;

void keepStandardFilesOpen()
{
    for (const int number : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(number, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (number == STDOUT_FILENO)
            standardOutputWasClosed = true;
        const int held = ::open("/dev/null", (number == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (held >= 0 && held != number) {
            ::dup2(held, number);
            ::close(held);
        }
    }
}

// The status of a run whose standard output could not take what it said (a
// closed output, a full disk, a pipe nobody reads): a run that had done well
// failed all the same, said on standard error with its cause.
int finishStandardOutput(int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    int cause = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    // The stream keeps only that a write failed, not why: a write of one
    // byte more asks the output again (it fails as the others did).
    if (flushed && ::write(STDOUT_FILENO, "\n", 1) < 0)
        cause = errno;
    std::string reason = standardOutputWasClosed ? "it is closed"
        : cause != 0                           ? std::strerror(cause)
                                               : "it refused a write";
    if (!standardOutputWasClosed && cause != 0 && !reason.empty())
        reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    tell("what the program had to say could not be written to standard output (%s)", reason.c_str());
    return status == 0 ? 1 : status;
}

// False, with the sentence, when the folder the program was started in has
// been removed: a relative path names nothing there.
bool isCurrentFolderThere(const Options& options)
{
    if (!options.outputFile.empty() && options.outputFile.front() == '/')
        return true;
    std::error_code error;
    if (const std::filesystem::path here = std::filesystem::current_path(error); !error && !here.empty())
        return true;
    const std::string output = options.outputFile.empty() ? std::string("the render") : options.outputFile;
    if (error == std::errc::no_such_file_or_directory)
        tell("the current folder has been removed, so %s cannot be written", output.c_str());
    else
        tell("the current folder cannot be found (%s), so %s cannot be written", OVClauseOfSentence(error.message()).c_str(),
            output.c_str());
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
            tellSentence(sentence, "");
}

// How long a start may wait for the sound server and the MIDI system, and how
// long the end may take to close their clients.
constexpr int kStartSeconds = 5;
constexpr int kEndSeconds = 10;

// Watches a stage that waits on the sound server and the MIDI system: libjack
// can keep a thread waiting for good (a busy server, a lock of its own left
// taken), and neither the user's Ctrl-C nor the end of the program may wait
// behind it. A stage that has not finished within its seconds ends the
// process with its status, after its sentence if it has one; during the
// start, a stop asked for ends the process half a second later if the start
// has not noticed it by then. Both end it at once (_exit): the thread that
// waits cannot be ended any other way.
class StageWatch {
public:
    // The sentence ends with a newline, or is empty.
    StageWatch(int seconds, std::string sentence, int status, bool stopEndsIt)
        : _seconds(seconds), _sentence(std::move(sentence)), _status(status), _stopEndsIt(stopEndsIt),
          _thread([this] { watch(); })
    {
    }
    ~StageWatch() { finish(); }
    StageWatch(const StageWatch&) = delete;
    StageWatch& operator=(const StageWatch&) = delete;

    // The stage has ended (or given up): nothing more is watched.
    void finish()
    {
        {
            std::lock_guard<std::mutex> guard(_mutex);
            _isFinished = true;
        }
        _finished.notify_all();
        if (_thread.joinable())
            _thread.join();
    }

private:
    static void say(int file, const std::string& text) { [[maybe_unused]] const ssize_t written = ::write(file, text.data(), text.size()); }

    void watch()
    {
        using namespace std::chrono;
        const auto began = steady_clock::now();
        steady_clock::time_point stopAskedAt{};
        std::unique_lock<std::mutex> lock(_mutex);
        while (!_finished.wait_for(lock, milliseconds(20), [this] { return _isFinished; })) {
            const auto now = steady_clock::now();
            if (_stopEndsIt && stopRequested.load() && stopAskedAt == steady_clock::time_point{})
                stopAskedAt = now;
            if (stopAskedAt != steady_clock::time_point{} && now - stopAskedAt > milliseconds(500)) {
                say(STDOUT_FILENO, "Stopped.\n");
                std::_Exit(0);
            }
            if (now - began > seconds(_seconds)) {
                say(STDERR_FILENO, _sentence);
                std::_Exit(_status);
            }
        }
    }

    const int _seconds;
    const std::string _sentence; // made before the watch begins
    const int _status;
    const bool _stopEndsIt;
    std::mutex _mutex;
    std::condition_variable _finished;
    bool _isFinished = false;
    std::thread _thread;
};

// The program's last sentence when the device stopped while it played: why,
// as the device tells it.
void reportDeviceStopped(KTAudioDevice* device)
{
    // A device that went away has said why in its error description.
    auto* hardware = KTCast<KTAudioHALDevice>(device);
    std::string reason = hardware && hardware->isGone() ? textOf(device->getErrorDescription()) : std::string();
    if (!reason.empty()) {
        reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
        std::fprintf(stderr, "zephra: playing stopped: %s\n", reason.c_str());
    } else {
        std::fprintf(stderr, "zephra: playing stopped: the audio device %s stopped and cannot be started again.\n",
            textOf(device->getName()).c_str());
    }
}

// What the instrument plays through, at which rate and period, and how many
// MIDI sources it hears: said at the start and again for each new period.
void sayPlaying(OVInstrumentDriver* driver, KTAudioDevice* device, double seconds)
{
    const int sources = driver->getMapper()->getListenedSourceCount();
    std::printf("Playing through %s (%.0f Hz, %d frames), listening on %d MIDI source%s.%s\n",
        textOf(device->getName()).c_str(), device->getSampleRate(), int(device->getSampleFramesPerCycle()), sources,
        sources == 1 ? "" : "s", seconds > 0 ? "" : " Ctrl-C ends.");
    std::fflush(stdout);
}

int playLive(OVInstrumentDriver* driver, KTAudioDevice* device, KTHeadlessMainLoop* loop, double seconds, StageWatch* watch)
{
    const bool started = driver->startWithDevice(device);
    watch->finish();
    if (!started) {
        KTString* reason = device->getErrorDescription();
        tell("the audio device %s could not be started: %s", textOf(device->getName()).c_str(),
            reason ? textOf(reason).c_str() : "no reason given");
        return 1;
    }
    if (stopRequested.load()) {
        driver->stop();
        std::printf("Stopped.\n");
        return 0;
    }
    const int sources = driver->getMapper()->getListenedSourceCount();
    if (KTString* problem = driver->getMidiProblem())
        tellSentence(problem, "");
    else if (sources == 0)
        tell("no MIDI source is there yet; the instrument listens on each one that appears");
    sayPlaying(driver, device, seconds);
    int frames = int(device->getSampleFramesPerCycle());
    uint64_t stalls = Platform::getJackStallCount();
    const double start = KTSystemTime();
    while (!stopRequested.load() && (seconds <= 0 || KTSystemTime() - start < seconds)) {
        loop->runOnce(50);
        // A change of the server's period stops and restarts the device
        // within one event; a device that stays stopped cannot play on.
        if (!device->isRunning()) {
            reportDeviceStopped(device);
            driver->stop();
            return 1;
        }
        // The period it follows is told as the one it started at was.
        if (int(device->getSampleFramesPerCycle()) != frames) {
            frames = int(device->getSampleFramesPerCycle());
            sayPlaying(driver, device, seconds);
        }
        // A server that stopped running the instrument's clients is told
        // once a stall; the instrument plays again by itself once the
        // server answers. A log on standard error has said it already.
        if (const uint64_t now = Platform::getJackStallCount(); now != stalls) {
            stalls = now;
            if (!driverLog || !driverLog->isToStandardError())
                tell("the JACK server did not answer within 2 seconds");
        }
    }
    driver->stop();
    std::printf("Stopped.\n");
    return 0;
}

// A render stopped before its first buffer was written has written nothing.
void sayStoppedBeforeRendering(const std::string& output, bool existed)
{
    if (existed)
        std::printf("Stopped before anything was rendered: %s is as it was.\n", output.c_str());
    else
        std::printf("Stopped before anything was rendered: nothing was written to %s.\n", output.c_str());
}

int renderOffline(OVInstrumentDriver* driver, const Options& options)
{
    const std::string midi = options.midiFile.empty() ? resourcesFolder() + "/Performances/DemoPerformance.mid"
                                                      : absolutePath(options.midiFile);
    const std::string output = outputFileOf(options);
    // Asked for a render, the file was looked at before anything was loaded;
    // a render for want of a device looks at it here.
    if (!isCurrentFolderThere(options) || !isOutputFileSafe(options, output) || !isOutputFolderThere(output))
        return 2;
    // A performance that cannot be played, or not into one WAVE file, is
    // refused before anything is written.
    constexpr double kReleaseSeconds = 2.0;
    std::vector<OVPerformanceEvent> events;
    KTString* error = nullptr;
    driver->setMaximumRenderSeconds(options.seconds);
    if (!OVInstrumentDriver::readPerformance(pathOf(midi), &events, &error, options.seconds)
        || !driver->checkRenderLength(events, pathOf(output), kReleaseSeconds, &error)) {
        tellSentence(error, "the performance cannot be played");
        return 2;
    }
    std::error_code ignored;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(output, ignored));
    if (stopRequested.load()) {
        sayStoppedBeforeRendering(output, existed);
        return statusAfterSignal();
    }
    std::printf("Rendering %s offline...\n", midi.c_str());
    std::fflush(stdout);
    // Offline the recordings are read where they are needed.
    KTSoundFile::setSynchronousAccessEnabled(true);
    driver->setRenderStopFlag(&stopRequested);
    double seconds = 0.0;
    if (!driver->renderEvents(events, pathOf(output), kReleaseSeconds, &seconds, &error)) {
        tellSentence(error, "rendering failed");
        return 1;
    }
    if (driver->wasRenderStopped()) {
        if (seconds == 0.0)
            sayStoppedBeforeRendering(output, existed);
        else
            std::printf("Stopped: wrote %.1f seconds to %s\n", seconds, output.c_str());
        return statusAfterSignal();
    }
    std::printf("Wrote %.1f seconds to %s\n", seconds, output.c_str());
    if (KTString* notice = driver->getRenderNotice())
        tellSentence(notice, "");
    return 0;
}

} // namespace

int main(int argc, const char** argv)
{
    // The sound server's client library leaves a folder in TMPDIR: taken
    // away at the end, however the program ends (the window ends by exit).
    Platform::notePulseRuntimeFolders();
    std::atexit(Platform::removeNewPulseRuntimeFolders);
    KTTask::getCurrentTask()->registerCleanUpHandler([](void*) { Platform::removeNewPulseRuntimeFolders(); }, nullptr);
    keepStandardFilesOpen();
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return finishStandardOutput(0);
    }
    // A render replaces its file, so that file must be one a render may
    // replace: the sentence says why not; the command itself was well formed.
    if ((options.offline || !options.midiFile.empty())
        && (!isCurrentFolderThere(options) || !isOutputFileSafe(options, outputFileOf(options))))
        return 2;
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
                tell("the display %s cannot be opened, so the window cannot open", display);
            else
                tell("there is no display (DISPLAY is not set), so the window cannot open");
            return 2;
        }
        std::printf("No display: Zephra runs without its window.\n");
        std::fflush(stdout);
    }
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    installStopSignals();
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
            // A demo program that is a pipe or a device is said to be one,
            // not to be missing.
            const std::string demo = resourcesFolder() + "/Programs/Demo.zphd";
            std::error_code ignored;
            if (std::filesystem::exists(std::filesystem::status(demo, ignored)) && !isInputFileReadable("demo program", demo))
                return 2;
            loaded = driver->loadDemoProgram(pathOf(resourcesFolder()), &error);
        }
        // Banks that cannot be opened are told first: they are why a phrase
        // cannot play, not the program file.
        printSentences(driver->getSoundbankProblems());
        if (!loaded) {
            tellSentence(error, "the demo program cannot be made");
            return 2;
        }
        // Keys that cannot play: live the others play, once warned; a render
        // without them would be a wrong file reported as written.
        KTList* silent = driver->getSilentPhrases();
        printSentences(silent);
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        std::printf("Program \"%s\" with %d mapped key%s.\n", shownTitle(textOf(program->getTitle())).c_str(),
            program->getKeyMappings()->getCount(), program->getKeyMappings()->getCount() == 1 ? "" : "s");

        KTAudioDevice* device = nullptr;
        // What was said so far is out before the start, which may end the process.
        std::fflush(stdout);
        StageWatch watch(kStartSeconds,
            "zephra: the sound server did not answer within " + std::to_string(kStartSeconds)
                + " seconds, so the instrument cannot play.\n",
            1, true);
        if (!offline && !stopRequested.load()) {
            KTAudioDevice::registerDevices();
            device = KTAudioDevice::getDefaultDevice();
            loop.runUntilIdle();
        }
        if (!device || device->isProcessingOffline())
            watch.finish();
        if (stopRequested.load() && !offline) {
            watch.finish();
            std::printf("Stopped.\n");
        } else if (device && !device->isProcessingOffline()) {
            status = playLive(driver.get(), device, &loop, options.seconds, &watch);
        } else if (silent->getCount() > 0) {
            tell("nothing rendered: %d phrase%s of the program cannot play", silent->getCount(),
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
    // The sound server is left as it was found: every client closed. A close
    // that libjack keeps waiting ends the process all the same.
    {
        std::fflush(nullptr);
        StageWatch closing(kEndSeconds, "", status, false);
        KTTask::getCurrentTask()->cleanUp();
    }
    KTMainLoop::setMainLoop(nullptr);
    return finishStandardOutput(status);
}
