// What the Tunebay tests share: a temporary tree with stand-in volumes (the
// tree's root for the startup volume and "Volumes/Data" below it for a second
// mount), preferences in a configuration folder of their own, the family
// application with the shipped resources, scripted alerts, and a controller
// made for the test (not the process's shared one).
#pragma once

#include "Support/KTScriptedAlertDismissal.h"
#include "KTSoundFileBrowserTestSupport.h"
#include "KTUITestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tunebaytest {

// A mono 16-bit file of the format written by libsndfile.
inline bool writeSound(const std::string& path, int format, int rate = 44100, int frames = 4410)
{
    // An error here needs no handling of its own: without the folder sf_open fails and the
    // function returns false.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    // The caller passes only the container type, such as SF_FORMAT_WAV; the 16-bit sample type is
    // added here.
    info.format = format | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> pcm;
    // A sawtooth between -10000 and 9999: frame 0 gives -10000, frame 152 gives 9912, and frame
    // 153 wraps to -9957. The int product holds up to about 16 million frames.
    for (int i = 0; i < frames; ++i)
        pcm.push_back(short((i * 131) % 20000 - 10000));
    // With one channel a frame is one sample, so the vector's length is the frame count.
    sf_writef_short(file, pcm.data(), frames);
    return sf_close(file) == 0;
}
inline bool writeWave(const std::string& path, int rate = 44100, int frames = 4410) { return writeSound(path, SF_FORMAT_WAV, rate, frames); }
inline bool writeAiff(const std::string& path, int rate = 44100, int frames = 4410) { return writeSound(path, SF_FORMAT_AIFF, rate, frames); }

// The state is static because the runner is installed as a plain function, with no object to carry
// it. TunebayTest::SetUp empties both lists, so no answer leaks into the next test.
struct ScriptedAlerts {
    static inline std::vector<std::string> shown;
    static inline std::vector<int> answers;
    // kScriptedAlertDismissal answers as Escape does.
    static int run(const KTString* title, const KTString* message, const KTString*, const KTString* alternateButton,
        const KTString* otherButton, int harmlessAnswer)
    {
        // A null title or message is recorded as empty text, and the separator stays: a null title
        // with "text" gives ": text".
        shown.push_back(std::string(title ? const_cast<KTString*>(title)->getCString() : "") + ": "
            + (message ? const_cast<KTString*>(message)->getCString() : ""));
        // An alert without a scripted answer is still recorded and gets 0, so a test never waits
        // for a user.
        if (answers.empty())
            return 0;
        // Answers are used up from the front: {1, 0} answers the first alert with 1 and the second
        // with 0.
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer == kScriptedAlertDismissal ? answerOfScriptedDismissal(alternateButton, otherButton, harmlessAnswer) : answer;
    }
};

// The stand-in volumes of the running test.
inline std::vector<std::string>& standInVolumes()
{
    // One list serves the whole process, since the root-path function takes no arguments and has
    // to find the volumes by itself. Whoever fills it must clear it again.
    static std::vector<std::string> volumes;
    return volumes;
}

inline KTList* standInRootPaths()
{
    KTList* roots = KTList::createWithObjects(nullptr);
    // The list is built anew on each call, so it follows the current contents of standInVolumes.
    for (const std::string& volume : standInVolumes())
        roots->addObject(filePathOf(volume));
    return roots;
}

inline std::string posixOf(KTObject* path)
{
    auto* filePath = KTCast<KTFilePath>(path);
    return filePath && filePath->getPosixPath() ? filePath->getPosixPath()->getCString() : "<none>";
}

// Sets up the process-wide state for one test and takes it down again. The controller is made on
// demand, so a test may change files or preferences first.
class TunebayTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        // The base class comes first because path() below relies on its folder.
        TemporaryFolder::SetUp();
        std::filesystem::create_directories(path("config"));
        std::filesystem::create_directories(path("tree/Volumes/Data"));
        tree = path("tree");
        // The second volume lies inside the first one's tree, so a path under Volumes/Data is
        // below both roots.
        standInVolumes() = {tree, tree + "/Volumes/Data"};
        QVFileBrowserController::setSystemRootPathsFunction(&standInRootPaths);
        KTPreferences::setDefaultFilePath(filePathOf(path("config/preferences.plist")));
        // SetUp runs for each test but the search path belongs to the process, so the static flag
        // adds it only once.
        static bool searching = false;
        if (!searching) {
            KTUIDLoader::addSearchPath(filePathOf(ZEPHRA_RESOURCES_DIR));
            searching = true;
        }
        application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(filePathOf(ZEPHRA_RESOURCES_DIR));
        // After the application, which installs its own runner.
        ScriptedAlerts::shown.clear();
        ScriptedAlerts::answers.clear();
        KTSetAlertPanelRunner(&ScriptedAlerts::run);
        // Listings cached by an earlier test would describe its folder and not this one.
        QVFileBrowserController::_clearDirectoryCaches();
    }
    void TearDown() override
    {
        // Null when the test made no controller. Otherwise the window closes first, and the
        // controller is released before the application.
        if (controller) {
            controller->closeWindow();
            controller->close();
            controller->release();
            controller = nullptr;
        }
        QVFileBrowserController::_clearDirectoryCaches();
        application->release();
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        QVFileBrowserController::setSystemRootPathsFunction(nullptr);
        standInVolumes().clear();
        TemporaryFolder::TearDown();
    }

    QVFileBrowserController* makeController()
    {
        // TearDown releases only the controller held here, so call this at most once per test.
        controller = KTNewObject<QVFileBrowserController>();
        return controller;
    }
    // The window built over the stand-in volumes.
    QVFileBrowserController* makeWindowController()
    {
        makeController()->makeWindow();
        return controller;
    }
    KTFilePath* treePath(const std::string& relative) { return filePathOf(tree + "/" + relative); }
    KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    std::vector<std::string> names(KTList* paths)
    {
        std::vector<std::string> out;
        for (int i = 0; paths && i < paths->getCount(); ++i) {
            auto* p = KTCast<KTFilePath>(paths->getObjectAtIndex(i));
            out.push_back(p ? KTSystemTextForString(p->getLastPathComponent()) : "<none>");
        }
        return out;
    }

    // Members are destroyed in reverse order, so the pool declared first outlives the loop. Both
    // outlive TearDown, which runs before any destructor.
    ScopedPool pool;
    HeadlessLoopScope loop;
    QVHarmovaApplication* application = nullptr;
    QVFileBrowserController* controller = nullptr;
    std::string tree;
};

} // namespace tunebaytest
