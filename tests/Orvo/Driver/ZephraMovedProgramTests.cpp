// A program of the user's own, playing a recording of theirs that lies
// beside it with its analysis, after the folder was moved, copied or renamed:
// `zephra` finds the recording where it moved along with the program and
// plays exactly what it played before; a recording that is really gone is
// named as gone, with where it was looked for, never as damage.
#include "ZephraProcess.h"

#include "Common/Model/SoundbankTestSupport.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVSentences.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Key 60 held for 0.8 s from the start, at tempo 120 and 960 ticks a beat.
void writeKeyHeldPerformance(const fs::path& path)
{
    const std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100, 0x8C, 0x00, 0x80, 60, 0,
        0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0,
        uint8_t(track.size())};
    bytes.insert(bytes.end(), track.begin(), track.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string movedProgramFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MovedProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath((home.path / "instrument.prefs").string()));
        application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
        application->createPreferences();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
    void TearDown() override
    {
        application = KTRef<OVApplication>();
        QVPreferences::_resetInstalledPreferences();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::_resetRelocationState();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTPreferences::_resetDefaultPreferences();
    }

    // In the folder: prog.zphd playing take.wav (a tone) on key 60, saved as
    // the window saves a program, the recording with its analysis
    // take.wav.qvd in the folder or in the one given relative to it.
    fs::path makeProgramFolder(const fs::path& folder, const std::string& recordingFolder = "")
    {
        KTScopedAutoreleasePool pool;
        fs::create_directories(folder / recordingFolder);
        const fs::path take = (folder / recordingFolder / "take.wav").lexically_normal();
        EXPECT_TRUE(writeTone(take.string(), 1.0, 220.0));
        KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        program->setTitle(KTSTR("Take"));
        EXPECT_NE(program->makeMappingWithSoundFilePathAndKey(nullptr, posixFilePath(take.string()), 60), nullptr);
        EXPECT_TRUE(fs::is_regular_file(take.string() + ".qvd")) << "the recording is analysed beside it";
        KTRef<OVInstrument> instrument = KTRef<OVInstrument>::adopt(KTNewObject<OVInstrument>());
        instrument->init();
        instrument->setCurrentProgram(program.get());
        const fs::path file = folder / "prog.zphd";
        {
            QVSourceWavePool::DocumentScope document(posixFilePath(file.string()));
            KTData* state = instrument->getParameterState();
            EXPECT_TRUE(state && state->writeToFile(posixFilePath(file.string())));
        }
        program->resetMappings();
        program->performDelayedRelease();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        return file;
    }

    // zephra rendering the key's performance from the program to out.wav in
    // the home; the run and what it wrote.
    ZephraRun render(const fs::path& program, std::string* written)
    {
        const fs::path out = home.path / "out.wav";
        fs::remove(out);
        const ZephraRun run = runZephra(home, {"--headless", program.string(), "--midi", performance().string(), "--offline", out.string()}, 120s);
        *written = fs::exists(out) ? movedProgramFileBytes(out) : std::string();
        return run;
    }

    fs::path performance()
    {
        const fs::path path = home.path / "key.mid";
        if (!fs::exists(path))
            writeKeyHeldPerformance(path);
        return path;
    }

    ZephraProcessFolder home;
    KTRef<OVApplication> application;
};

// Each move of the user's folder, and what zephra then does with the program
// found at its new place.
TEST_F(MovedProgramTest, AMovedCopiedOrRenamedFolderPlaysAsBeforeAndAMissingRecordingIsNamed)
{
    struct Case {
        const char* name;
        const char* recordingFolder;                                // where the recording lies in the program's folder
        std::function<fs::path(const fs::path& original)> move;     // the program's new path
        bool plays;                                                 // else: refused, the recording named
    };
    const fs::path other = home.path / "other disk";
    const std::vector<Case> cases = {
        {"moved to a sibling folder", "", [&](const fs::path& a) { fs::rename(a, a.parent_path() / "B"); return a.parent_path() / "B/prog.zphd"; }, true},
        {"moved deeper", "", [&](const fs::path& a) { fs::create_directories(a.parent_path() / "x/y"); fs::rename(a, a.parent_path() / "x/y/A"); return a.parent_path() / "x/y/A/prog.zphd"; }, true},
        {"moved shallower", "", [&](const fs::path& a) { fs::rename(a, a.parent_path().parent_path() / "A"); return a.parent_path().parent_path() / "A/prog.zphd"; }, true},
        {"copied to another root, the old place gone", "", [&](const fs::path& a) {
             fs::create_directories(other);
             fs::copy(a, other / "A", fs::copy_options::recursive);
             fs::remove_all(a);
             return other / "A/prog.zphd"; }, true},
        {"renamed beyond ASCII", "", [&](const fs::path& a) { fs::rename(a, a.parent_path() / "Zéphyr 録音"); return a.parent_path() / "Zéphyr 録音/prog.zphd"; }, true},
        {"copied, the old place kept", "", [&](const fs::path& a) { fs::copy(a, a.parent_path() / "C", fs::copy_options::recursive); return a.parent_path() / "C/prog.zphd"; }, true},
        {"a folder of programs beside its recordings, moved whole", "../Recordings", [&](const fs::path& a) {
             fs::rename(a.parent_path(), a.parent_path().parent_path() / "moved");
             return a.parent_path().parent_path() / "moved/A/prog.zphd"; }, true},
        {"its sub-folder moved along", "Audio", [&](const fs::path& a) { fs::rename(a, a.parent_path() / "B"); return a.parent_path() / "B/prog.zphd"; }, true},
        {"moved without the analysis", "", [&](const fs::path& a) {
             fs::remove(a / "take.wav.qvd");
             fs::rename(a, a.parent_path() / "B");
             return a.parent_path() / "B/prog.zphd"; }, true},
        {"the recording alone moved", "", [&](const fs::path& a) {
             fs::create_directories(other);
             fs::rename(a / "take.wav", other / "take.wav");
             return a / "prog.zphd"; }, false},
        {"the recording deleted", "", [&](const fs::path& a) { fs::remove(a / "take.wav"); return a / "prog.zphd"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path top = home.path / "music";
        fs::remove_all(top);
        fs::remove_all(other);
        const fs::path original = top / "deep/A";
        const fs::path program = makeProgramFolder(original, c.recordingFolder);
        std::string before;
        const ZephraRun first = render(program, &before);
        ASSERT_EQ(first.status, 0) << first.errors;
        ASSERT_GT(before.size(), size_t(44100)) << "the render holds the phrase";

        const fs::path moved = c.move(original);
        const fs::path analysis = moved.parent_path() / c.recordingFolder / "take.wav.qvd";
        struct stat analysed = {};
        const bool hadAnalysis = ::stat(analysis.c_str(), &analysed) == 0;
        std::string after;
        const ZephraRun second = render(moved, &after);
        EXPECT_EQ(sentencesOutOfForm(second.errors), "") << second.errors;
        EXPECT_EQ(second.errors.find("damaged"), std::string::npos) << second.errors;
        if (c.plays) {
            EXPECT_EQ(second.status, 0) << second.errors;
            EXPECT_TRUE(after == before) << "the same render, byte for byte, from the new place: " << second.errors;
            struct stat now = {};
            if (hadAnalysis) {
                ASSERT_EQ(::stat(analysis.c_str(), &now), 0);
                EXPECT_EQ(now.st_mtim.tv_sec, analysed.st_mtim.tv_sec) << "the analysis that moved along is used, not made anew";
                EXPECT_EQ(now.st_mtim.tv_nsec, analysed.st_mtim.tv_nsec);
            }
            continue;
        }
        EXPECT_EQ(second.status, 2) << second.errors;
        EXPECT_EQ(after, "") << "nothing rendered";
        const std::string recording = (original / "take.wav").string();
        EXPECT_NE(second.errors.find("its recording " + recording + " is not there, nor beside the program in " + moved.parent_path().string()),
            std::string::npos)
            << second.errors;
        EXPECT_NE(second.errors.find("nothing rendered"), std::string::npos) << second.errors;
    }
}

// A program saved after its recordings were found at their new place names
// them there: the next open needs no search, even from a folder where the
// search would find nothing.
TEST_F(MovedProgramTest, AProgramSavedAfterItsRecordingMovedNamesItsNewPlace)
{
    const fs::path original = home.path / "A";
    makeProgramFolder(original);
    fs::rename(original, home.path / "B");
    const fs::path moved = home.path / "B/prog.zphd";
    {
        KTScopedAutoreleasePool pool;
        KTRef<OVInstrument> instrument = KTRef<OVInstrument>::adopt(KTNewObject<OVInstrument>());
        instrument->init();
        KTString* reason = nullptr;
        KTList* missing = nullptr;
        ASSERT_EQ(instrument->loadProgramFile(posixFilePath(moved.string()), false, &reason, &missing), OVProgramFileLoaded)
            << textOf(reason);
        EXPECT_EQ(missing->getCount(), 0);
        // Saved elsewhere, as the window saves it.
        const fs::path saved = home.path / "elsewhere/saved.zphd";
        fs::create_directories(saved.parent_path());
        QVSourceWavePool::DocumentScope document(posixFilePath(saved.string()));
        KTData* state = instrument->getParameterState();
        ASSERT_TRUE(state && state->writeToFile(posixFilePath(saved.string())));
        instrument->getCurrentProgram()->resetMappings();
    }
    QVSourceWavePool::si()->_resetForTesting();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    QVSourceWavePool::_resetRelocationState();
    // Nothing of the recording's beside the saved program: only the path it
    // names finds it.
    std::string written;
    const ZephraRun run = render(home.path / "elsewhere/saved.zphd", &written);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_GT(written.size(), size_t(44100));
}

// Read in the window's way (the user asked about a recording that cannot be
// found): dropping it opens the program with the key silent and says so;
// without anybody to answer, the opening is refused as a missing recording,
// never as a damaged file.
TEST_F(MovedProgramTest, AMissingRecordingDroppedInTheWindowLeavesItsKeySilentAndIsTold)
{
    const fs::path program = makeProgramFolder(home.path / "A");
    fs::remove(home.path / "A/take.wav");
    KTScopedAutoreleasePool pool;
    KTRef<OVInstrument> instrument = KTRef<OVInstrument>::adopt(KTNewObject<OVInstrument>());
    instrument->init();
    OVProgram* before = instrument->getCurrentProgram();
    KTString* reason = nullptr;
    KTList* missing = nullptr;

    EXPECT_EQ(instrument->loadProgramFile(posixFilePath(program.string()), false, &reason, &missing), OVProgramFileRecordingNotFound);
    EXPECT_EQ(instrument->getCurrentProgram(), before) << "the window stays as it was";
    const std::string refused = OVProgramFileSentence(OVProgramFileRecordingNotFound, program.string(), reason ? textOf(reason) : "");
    EXPECT_EQ(refused.find("damaged"), std::string::npos) << refused;
    EXPECT_NE(refused.find("cannot be found"), std::string::npos) << refused;

    // "Drop notes", as the user answers the pool's question.
    QVSourceWavePool::si()->setAutorunsPanels(true);
    QVSourceWavePool::setMissingSoundfileCallback(nullptr);
    QVSourceWavePool::si()->getDroppedFileNames()->addObject(text((home.path / "A/take.wav").string()));
    EXPECT_EQ(instrument->loadProgramFile(posixFilePath(program.string()), false, &reason, &missing), OVProgramFileLoaded) << textOf(reason);
    ASSERT_NE(missing, nullptr);
    const std::vector<std::string> told = OVDroppedRecordingSentences(instrument->getCurrentProgram(), missing);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "The program plays without the recording " + (home.path / "A/take.wav").string()
            + ", which cannot be found: key 60 is silent.");
    instrument->getCurrentProgram()->resetMappings();
}

} // namespace
