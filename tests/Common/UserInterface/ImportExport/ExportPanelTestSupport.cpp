/*
 * Builds the surroundings in which the export panel can run without a screen, sound hardware or a
 * user, and takes them down again. The panel, the default audio device, the preferences and the
 * time manager are shared by the whole process, so set-up resets or replaces them before the panel
 * is fetched, and tear-down puts them back for the next test. The helpers fill the arrangement
 * with tracks whose sound comes from a plain tone. A run of the panel enters a modal loop, so a
 * step has to be queued before the run starts.
 */
#include "ExportPanelTestSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on to posix_spawn so that the child
// gets the environment of the test.
extern char** environ;

namespace exporttest {

void ToneSource::processSamples(float**, float** output, int32_t frames)
{
    // An empty std::function throws when it is called, so a tone without a callback has to skip
    // it.
    if (onCycle)
        onCycle();
    const double rate = getSampleRate() > 0 ? getSampleRate() : 44100;
    for (int32_t i = 0; i < frames; ++i) {
        const float value = amplitude * float(std::sin(_phase));
        // The phase advances once per frame, not per channel, and lives on between calls, so all
        // channels carry the same sample and buffers join without a jump. At 441 Hz and 44100
        // samples a second, one period takes 100 frames.
        _phase += 2 * M_PI * frequency / rate;
        for (int c = 0; c < getOutputChannelCount(); ++c)
            output[c][i] = value;
    }
    setProcessedSampleRange(KTMakeRange(0, frames));
}

void ExportPanelTest::SetUp()
{
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/zephra-export-XXXXXX";
    folder = mkdtemp(pattern);
    PlatformAudioSystem::setDefault(&audio);
    KTAudioDevice::_resetDevices();
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(path("preferences.plist").c_str()));
    KTAudioTimeManager::getTimeManager();
    dialogs().reset();
    loop.headless()->clearShownAlerts();
    arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    arrangement->createUndoManager();
    device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setSampleRate(44100);
    device->loadDriver();
    arrangement->getMixer()->setAudioDevice(device.get());
    // The hardware whose rate plug-ins impose.
    KTAudioDevice::setDefaultDevice(device.get());
    QVExportPanel::_resetExportPanel();
    panel = QVExportPanel::exportPanel();
    panel->setArrangement(arrangement.get());
}

void ExportPanelTest::TearDown()
{
    // The panel outlives the test: back to an audio export of the whole
    // arrangement, and the window, which belongs to this test's loop, closed
    // for good so that the next run makes a new one.
    if (panel->getWindow()) {
        panel->setKind(0);
        panel->setTimeRange(0);
        perform("QVSelectStereoMixAction");
    }
    // The panel lets go of the arrangement and the clock and device are stopped before the tracks
    // go, so nothing is still playing from tracks that are being disposed.
    panel->close();
    panel->setArrangement(nullptr);
    panel->setFilePath(nullptr);
    panel->setAutotakeFormatEnabled(false);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->_stop();
    manager->setClientMode(0);
    manager->setCurrentTimeStamp(nullptr);
    if (device->isRunning())
        device->stop();
    arrangement->getMixer()->setAudioDevice(nullptr);
    arrangement->disposeTracks();
    arrangement = KTRef<QVArrangement>();
    // The tones are dropped only after the tracks, whose mixer channels had them as processors.
    tones.clear();
    dialogs().reset();
    QVExportPanel::_resetExportPanel();
    panel = nullptr;
    KTPreferences::_resetDefaultPreferences();
    KTAudioDevice::_resetDevices();
    // The audio system is a member of the fixture and dies with it, so the default must not go on
    // pointing at it.
    PlatformAudioSystem::setDefault(nullptr);
    std::error_code ignored;
    // With an error code, remove_all does not throw on a file system error, so a folder that
    // cannot be removed does not fail the test.
    std::filesystem::remove_all(folder, ignored);
}

// The note goes to the end of the melody whatever its time, so notes have to be added in time
// order. Its anchor is its start, and type 0 leaves the type a new note has. The local reference
// ends on return, so the pointer is good only while the melody holds the note.
QVMelodyNote* ExportPanelTest::addNote(QVTrack* track, double start, double end, float pitch, int type)
{
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    note->initWithValues(start, start, end, pitch);
    if (type)
        note->setNoteType(type);
    QVMelody* melody = track->getMelody();
    melody->_insertNoteAtIndex(note.get(), melody->melodyNotes()->getCount());
    return note.get();
}

QVTrack* ExportPanelTest::addTrack(const char* title, std::vector<std::pair<double, double>> notes, float amplitude)
{
    QVTrack* track = arrangement->addTrack();
    for (auto [start, end] : notes)
        addNote(track, start, end);
    KTAudioMixerTrack* channel = track->getMixerTrack();
    channel->setTitle(KTString::createWithCString(title));
    if (amplitude > 0) {
        KTRef<ToneSource> tone = KTRef<ToneSource>::adopt(KTNewObject<ToneSource>());
        tone->amplitude = amplitude;
        channel->setOutProcessor(tone.get());
        tones.push_back(tone);
    }
    // Building the track must not count as something to undo, so a test starts with an empty
    // stack.
    arrangement->getUndoManager()->clearStack();
    return track;
}

KTFilePath* ExportPanelTest::filePath(const std::string& name) const
{
    return KTFilePathForSystemPath(path(name).c_str());
}

void ExportPanelTest::prepare(int kind)
{
    // The queued loop step ends at once: the run builds everything and returns.
    loop.headless()->queueModalStep([] {});
    // A negative kind leaves the choice between audio and MIDI to the panel, 1 asks for MIDI, and
    // other values ask for audio.
    if (kind < 0)
        panel->runWithArrangement(arrangement.get());
    else if (kind == 1)
        panel->runMidiExportWithArrangement(arrangement.get());
    else
        panel->runAudioExportWithArrangement(arrangement.get());
}

std::vector<std::string> ExportPanelTest::takeAlerts()
{
    std::vector<std::string> texts;
    for (const auto& alert : loop.headless()->getShownAlerts())
        texts.push_back(alert.text);
    loop.headless()->clearShownAlerts();
    return texts;
}

void ExportPanelTest::perform(const char* action) { panel->handleAction(KTAction::createWithName(KTString::createWithCString(action))); }

// Switches beyond the end of the vector keep their state and surplus values are dropped: with two
// tracks, {false} turns off the first and leaves the second alone.
void ExportPanelTest::setSwitches(std::vector<bool> on)
{
    KTList* switches = panel->getTrackSwitches();
    for (size_t i = 0; i < on.size() && int(i) < switches->getCount(); ++i)
        static_cast<KTControl*>(switches->getObjectAtIndex(int(i)))->setIntValue(on[i] ? 1 : 0);
}

bool ExportPanelTest::exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

// posix_spawn does not search PATH, so the first argument has to be the path of the program. The
// argument pointers borrow from the strings passed in, which outlive the call, and the list ends
// with a null pointer. Both output streams go to /dev/null to keep the test log short.
int ExportPanelTest::runTool(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit code and gives -1 as well.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool ExportPanelTest::hasTool(const char* path) { return access(path, X_OK) == 0; }

} // namespace exporttest
