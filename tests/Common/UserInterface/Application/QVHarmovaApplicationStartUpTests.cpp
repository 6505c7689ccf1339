// The family application's own start-up: its steps in the family's order
// with the launch progress, the end of the launch, and documents handed
// over before and after it (help pages in windows of their own, scripts only
// once confirmed); what a start
// shows and opens: the audio set-up assistant on a first start, the empty
// start-up document, the recording folder for a device inside a host.
#include "KTUITestSupport.h"
#include "ModelTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "Common/UserInterface/Panels/QVSetupAssistant.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Midi/PlatformMidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A null text becomes "(nil)", so a comparison with it fails with readable output instead of
// dereferencing null.
std::string startUpTextOf(KTString* text) { return text ? text->getCString() : "(nil)"; }

// One journal serves both the recording application and the launch recorder, so steps and progress
// messages land in a single list in the order they happened. It lives as long as the process,
// which is why tests have to clear it.
std::vector<std::string>& startUpJournal()
{
    static std::vector<std::string> entries;
    return entries;
}

} // namespace

// Records every step; the plug-in scan is left out, as no plug-ins are under test.
class RecordingFamilyApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(RecordingFamilyApplication)
public:
// The name is pushed before the inherited step runs, so whatever that step records itself, nested
// steps and progress messages included, comes after its name. A name in the journal shows that the
// step was entered, not that it had any effect: runAudioDeviceSetupAssistantIfNeeded is listed
// even when no assistant appears.
#define RECORDED_STEP(step)                    \
    void step() override                       \
    {                                          \
        startUpJournal().push_back(#step);            \
        QVHarmovaApplication::step();          \
    }
    RECORDED_STEP(showLaunchPanel)
    RECORDED_STEP(registerFileTypes)
    RECORDED_STEP(createPreferences)
    RECORDED_STEP(initTimeManager)
    RECORDED_STEP(loadTransportBar)
    RECORDED_STEP(registerAudioDevices)
    RECORDED_STEP(loadMixer)
    RECORDED_STEP(initMIDI)
    RECORDED_STEP(runAudioDeviceSetupAssistantIfNeeded)
    RECORDED_STEP(runAudioDevice)
    RECORDED_STEP(registerAppearances)
    RECORDED_STEP(setupUserActions)
    RECORDED_STEP(installPreferenceControllers)
    RECORDED_STEP(setupMainMenu)
    RECORDED_STEP(registerRepresentationTypes)
    RECORDED_STEP(registerInitalObervers)
    RECORDED_STEP(setupDefaultMidiInQueue)
    RECORDED_STEP(checkApplicationVersion)
    RECORDED_STEP(checkApplicationHealth)
    RECORDED_STEP(setupOpenRecentMenu)
    RECORDED_STEP(openEmptyStartupDocumentIfNeeded)
    RECORDED_STEP(openInitialOnlineHelp)
#undef RECORDED_STEP
    void setupVersion(KTString* version) override
    {
        // Written out by hand because the macro only fits steps without arguments; the order is
        // the same, name first and inherited step after it.
        startUpJournal().push_back("setupVersion");
        QVHarmovaApplication::setupVersion(version);
    }
    // The inherited method is not called, but the entry still lets the order test check where the
    // scan would take place.
    void loadAudioPlugIns() override { startUpJournal().push_back("loadAudioPlugIns"); }
    // Recorded: a test process does not end.
    void terminate() override { startUpJournal().push_back("terminate"); }
};

KT_IMPLEMENT_CLASS(RecordingFamilyApplication, QVHarmovaApplication)

class LaunchRecorder : public KTObject {
    KT_DECLARE_CLASS(LaunchRecorder)
public:
    // Turns a launch notification into one journal line. A notification with a message becomes
    // "progress", the number and the message; one without a message is written as "launch end",
    // whatever else it carries.
    void handleNotification(KTNotification* notification) override
    {
        KTDictionary* info = notification->getUserInfo();
        // Either value may be missing: without a user info dictionary both stay null, and both
        // cases are handled when the line is built.
        auto* message = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("message"))) : nullptr;
        auto* progress = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("progress"))) : nullptr;
        // Only the current application's notifications count; any other sender leaves no entry.
        if (notification->getSender() != KTApplication::getApplication())
            return;
        char text[16];
        // Two fixed decimals make the text comparable: 0.1 becomes "0.10". A message without a
        // number is written as -1.00, as in "progress -1.00 Setup Transport".
        std::snprintf(text, sizeof text, "%.2f", progress ? progress->getFloatValue() : -1.0f);
        startUpJournal().push_back(message ? std::string("progress ") + text + " " + message->getCString() : "launch end");
    }
};

KT_IMPLEMENT_CLASS(LaunchRecorder, KTObject)

namespace {

// Prepares the process-wide state a launch depends on (audio system, MIDI, preferences,
// notification observer) and creates the application, but does not launch it. Each test calls
// awake() or single steps itself, so it can first store preferences or queue answers.
class FamilyStartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startUpJournal().clear();
        // mkdtemp replaces the X characters in place, so it needs a writable array rather than a
        // literal; the resulting path is then copied into the string member.
        char pattern[] = "/tmp/zephra-family-XXXXXX";
        folder = mkdtemp(pattern);
        // A machine with one output device: a first start lists it in the audio set-up assistant.
        PlatformHeadlessAudioDeviceSettings output;
        output.name = "Headless Output";
        audio.addDevice(output);
        PlatformAudioSystem::setDefault(&audio);
        KTAudioDevice::_resetDevices();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        KTPreferences::_resetDefaultPreferences();
        // The preferences file lies in the test's own folder, so stored settings disappear with
        // that folder and do not reach the next test.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/family.prefs").c_str()));
        // Registered before any test can call awake(), so the first progress message of the launch
        // is caught as well.
        KTNotificationCenter::getDefaultCenter()->registerObserver(recorder.get(), KTSTR("KTApplicationLaunchingNotification"), nullptr);
        application = KTRef<RecordingFamilyApplication>::adopt(KTNewObject<RecordingFamilyApplication>());
        // The transport bar made at start-up is built from its shipped definition.
        KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
        // The loader's search path belongs to the process and outlasts the test, so the flag adds
        // the folder once. The application is new for each test and gets its resource directory
        // every time.
        static bool startUpSearchesResources = false;
        if (!startUpSearchesResources) {
            KTUIDLoader::addSearchPath(resources);
            startUpSearchesResources = true;
        }
        application->registerResourceDirectory(resources);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the centre must let go of it before the
        // fixture is destroyed.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(recorder.get(), nullptr, nullptr);
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice())
            device->stop();
        // The time manager is shared by the whole process; it is detached from the device here,
        // before the device list is reset below.
        KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
        // The launch panel's hiding timer holds the application until it fires.
        loop.advanceTime(0.2);
        application->hideInfoPanel();
        // The start made the shared mixer window in this test's loop.
        KTAudioMixerController::_resetDefaultMixerController();
        // Releases the test's reference here, while the loop, the audio system and the pool still
        // exist, rather than leaving it to the member's destructor.
        application = KTRef<RecordingFamilyApplication>();
        // The launch installed the program's preferences, which observe the
        // store from then on: a later test's change of a key must not reach them.
        QVPreferences::_resetInstalledPreferences();
        KTAudioDevice::_resetDevices();
        // The default points at the fixture's own audio member, so it has to be withdrawn before
        // that member is destroyed.
        PlatformAudioSystem::setDefault(nullptr);
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTPreferences::_resetDefaultPreferences();
        // Delivers what the steps above may have queued, so that it does not arrive during the
        // next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        std::filesystem::remove_all(folder);
    }
    // Creates or overwrites a file in the test folder. The temporary stream closes at the end of
    // its statement, so the contents are written out before the path is returned. The parent
    // folder must already exist.
    std::string write(const std::string& name, const std::string& contents)
    {
        const std::string file = folder + "/" + name;
        std::ofstream(file) << contents;
        return file;
    }
    static KTFilePath* pathOf(const std::string& file) { return KTFilePathForSystemPath(file.c_str()); }
    // Hands out a reference to the loop's own list, not a copy: after clearShownAlerts() the same
    // list is empty, so texts needed later must be copied first.
    const std::vector<Platform::AlertRequest>& alerts() { return loop.headless()->getShownAlerts(); }

    // Member order matters. The pool is declared first, so it is built before and destroyed after
    // the others, and objects autoreleased while those are torn down still find a pool.
    KTScopedAutoreleasePool pool;
    HeadlessLoopScope loop;
    PlatformHeadlessAudioSystem audio;
    std::string folder;
    KTRef<LaunchRecorder> recorder = KTRef<LaunchRecorder>::adopt(KTNewObject<LaunchRecorder>());
    KTRef<RecordingFamilyApplication> application;
};

TEST_F(FamilyStartUpTest, AwakeRunsTheFamilysStepsInOrderAndEndsTheLaunch)
{
    const std::string help = write("help.html", "<html></html>");
    // The early hand-over must also leave no trace: the journal compared below has to begin with
    // registerFileTypes.
    EXPECT_FALSE(application->openDocumentWithContentsOfFile(pathOf(help))) << "nothing opens before the launch ends";
    application->awake();
    const std::vector<std::string> expected = {
        "registerFileTypes", "setupVersion", "showLaunchPanel", "createPreferences", "initTimeManager", "loadTransportBar",
        "progress -1.00 Setup Transport", "registerAudioDevices", "progress 0.10 Checking Hardware",
        // The hardware search, told through the application's host delegate.
        "progress -1.00 Searching for CoreAudio Hardware", "setupUserActions",
        "runAudioDeviceSetupAssistantIfNeeded", "loadAudioPlugIns", "loadMixer", "progress 0.50 Loading Audio Mixer", "initMIDI",
        "progress 0.70 Setting up MIDI", "runAudioDevice", "progress 0.85 Setting up Audio Hardware",
        "progress 0.90 Setting up application", "registerAppearances", "installPreferenceControllers", "setupMainMenu",
        "registerRepresentationTypes", "registerInitalObervers", "setupDefaultMidiInQueue", "checkApplicationVersion",
        "checkApplicationHealth", "setupOpenRecentMenu", "openEmptyStartupDocumentIfNeeded", "openInitialOnlineHelp",
        "launch end"};
    // The whole list is compared, so a missing, additional or swapped step or message fails the
    // test.
    EXPECT_EQ(startUpJournal(), expected);
    EXPECT_TRUE(application->hasFinishedLaunching());
    EXPECT_FALSE(application->isShowingLaunchPanel()) << "the panel is hidden by a timer";
    EXPECT_EQ(KTSlider::getDefaultDefaultKeyFlags(), 2);
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getAudioTimeManagerDelegate(), static_cast<KTAudioTimeManagerDelegate*>(application.get()));
    EXPECT_NE(application->getDefaultMidiInQueue(), nullptr);
    // SetUp reset the store and gave it a file in a fresh folder, so a version found here was
    // stored by this launch. A value of another type would read as "(nil)".
    EXPECT_EQ(startUpTextOf(KTCast<KTString>(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("QVApplicationVersion")))), "1.5");
}

TEST_F(FamilyStartUpTest, AHelpPageHandedOverOpensInAHelpWindowOfItsOwn)
{
    application->awake();
    const std::string page = write("page.html", "<html><body>Help</body></html>");
    // Counts the visible help windows whose root page is the given file, leaving out the shared
    // online help, and closes them on request.
    auto helpWindowsShowing = [&](const std::string& file, bool close = false) {
        std::vector<KTRef<QVOnlineHelp>> found;
        KTList* windows = KTWindow::getOpenWindows();
        // The null check on the list covers the case that there is none, which counts as zero
        // windows.
        for (int i = 0; windows && i < windows->getCount(); ++i) {
            auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
            auto* help = dynamic_cast<QVOnlineHelp*>(window->getWindowController());
            // The tests run from left to right: windows of other controllers drop out at the null
            // help, and the root path is checked for null before its text is read.
            if (help && help != QVOnlineHelp::getExistingOnlineHelp() && window->isVisible() && help->getRootFilePath()
                && startUpTextOf(help->getRootFilePath()->getPosixPath()) == file)
                found.push_back(KTRef<QVOnlineHelp>::retain(help));
        }
        // Closing waits until the walk is over, because it can change the list of open windows
        // being indexed. The retained references keep the controllers alive until then.
        if (close)
            for (auto& help : found)
                help->close();
        return int(found.size());
    };
    ASSERT_EQ(helpWindowsShowing(page), 0);
    EXPECT_TRUE(application->openDocumentWithContentsOfFile(pathOf(page)));
    EXPECT_EQ(helpWindowsShowing(page), 1) << "the page shows in a help window";
    EXPECT_TRUE(application->openDocumentWithContentsOfFile(pathOf(page)));
    EXPECT_EQ(helpWindowsShowing(page), 2) << "each hand-over opens a new window";
    EXPECT_EQ(application->getAllArrangementDocuments()->getCount(), 0) << "a page is no document";
    // Called for its closing only, so that no help window is left open when the application is
    // released.
    helpWindowsShowing(page, true);
}

TEST_F(FamilyStartUpTest, AScriptRunsOnlyOnceTheUserConfirmedIt)
{
    application->awake();
    // Drops anything the launch may have shown, so the counts and indexes below start at the first
    // script alert.
    loop.headless()->clearShownAlerts();
    // A step nobody handles: running the script shows the scripting alert.
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>actions</key>"
                             "<array><dict><key>action</key><string>nobodyAnswers</string></dict></array></dict></plist>\n";
    const std::string script = write("batch.xml", body);
    // Answers are queued before the call, because the alerts are run and answered inside it.
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton);
    EXPECT_FALSE(application->openDocumentWithContentsOfFile(pathOf(script)));
    // Running the script would have shown the scripting alert as a second one; a single alert
    // therefore means it was only asked about.
    ASSERT_EQ(alerts().size(), 1u) << "a refused script does not run";
    EXPECT_EQ(alerts()[0].title, "Open Script");
    EXPECT_NE(alerts()[0].text.find("batch.xml"), std::string::npos) << "the alert names the file";

    loop.headless()->clearShownAlerts();
    // Answers are used in the order they were queued: the first confirms opening the script, the
    // second stops it at the scripting alert.
    loop.headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    loop.headless()->queueAlertAnswer(Platform::AlertCancelButton); // stop the script
    application->openDocumentWithContentsOfFile(pathOf(script));
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1].title, "Scripting");

    // The plist breaks off in the middle. The user is still asked first, and the error follows as
    // the second alert, so reading the contents comes after the confirmation.
    const std::string broken = write("broken.xml", "<plist><dict><key>actions</key>");
    loop.headless()->clearShownAlerts();
    loop.headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    EXPECT_FALSE(application->openDocumentWithContentsOfFile(pathOf(broken)));
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1].title, "Open Script");
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the rest of the message open; the full text is printed on failure.
    EXPECT_EQ(alerts()[1].text.rfind("Cannot open script: ", 0), 0u) << alerts()[1].text;
}

// A device that plays inside a host, as the pipe client does; it neither
// loads a driver nor runs.
class StartUpPipeDevice : public KTVstPipeAudioDevice {
public:
    void loadDriver() override { loaded = true; }
    void unloadDriver() override { loaded = false; }
    bool isDriverLoaded() override { return loaded; }
    void run() override { running = true; }
    void stop() override { running = false; }
    bool isRunning() override { return running; }
    // The driver counts as loaded from the beginning, without a call to loadDriver(). The running
    // flag is read directly by the folder test.
    bool loaded = true, running = false;
};

class FamilyStartUpEffectsTest : public FamilyStartUpTest {
protected:
    KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    // The controller of the window whose modal loop runs the next step, and
    // the step closes that window.
    void closeNextModalWindow(KTViewController** shown)
    {
        // The step keeps the pointer it was given, so the caller's variable must still exist when
        // the modal loop runs. If no modal loop runs, the variable keeps its initial null, which
        // the tests use as proof.
        loop.headless()->queueModalStep([this, shown] {
            KTWindow* modal = application->getModalWindow();
            *shown = modal ? modal->getWindowController() : nullptr;
            if (modal)
                modal->performClose();
        });
    }
    // Returns copies of the texts and empties the list, so each call covers only the alerts since
    // the previous one; it can also be called just to clear.
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const Platform::AlertRequest& alert : alerts())
            texts.push_back(alert.text);
        loop.headless()->clearShownAlerts();
        return texts;
    }
};

TEST_F(FamilyStartUpEffectsTest, TheFirstStartWithoutAChosenDeviceShowsTheAudioSetUpAssistant)
{
    KTViewController* shown = nullptr;
    // Queued before awake(), because the assistant's modal loop runs during the launch and would
    // otherwise have no step to close it.
    closeNextModalWindow(&shown);
    // Taken before the launch, so the later comparison shows only what this launch added.
    const int unstopped = loop.headless()->getUnstoppedModalLoopCount();
    application->awake();
    EXPECT_NE(KTCast<QVSetupAssistant>(shown), nullptr) << "the assistant's window ran modally";
    EXPECT_EQ(loop.headless()->getUnstoppedModalLoopCount(), unstopped) << "closing it ended its loop";
    EXPECT_TRUE(application->hasFinishedLaunching());
}

TEST_F(FamilyStartUpEffectsTest, AChosenDeviceStartsWithoutTheAssistant)
{
    // The name must match the output device added in SetUp, and it must be stored before awake(),
    // since the launch decides then whether to show the assistant.
    preferences()->setObjectForKey(KTSTR("Headless Output"), KTSTR("KTDefaultAudioDeviceName"));
    KTViewController* shown = nullptr;
    closeNextModalWindow(&shown);
    const int unstopped = loop.headless()->getUnstoppedModalLoopCount();
    application->awake();
    EXPECT_EQ(shown, nullptr) << "no window ran modally";
    EXPECT_EQ(loop.headless()->getUnstoppedModalLoopCount(), unstopped);
}

TEST_F(FamilyStartUpEffectsTest, AnEmptyStartUpDocumentOpensWhenThePreferenceAsksForIt)
{
    // With a device chosen, the assistant stays away and the launch needs no modal step.
    preferences()->setObjectForKey(KTSTR("Headless Output"), KTSTR("KTDefaultAudioDeviceName"));
    preferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVCreateEmptyDocumentOnStartup"));
    application->awake();
    KTList* documents = application->getAllArrangementDocuments();
    // Stops the test on any other count, as the next line reads index 0.
    ASSERT_EQ(documents->getCount(), 1);
    auto* document = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(0));
    EXPECT_TRUE(document->isStartupDocument());
    EXPECT_TRUE(application->hasStartupDocument());
    EXPECT_FALSE(application->opensStartupDocumentInEditor()) << "asked by the preference, not by a host";
    // With a document open, none more.
    application->openEmptyStartupDocumentIfNeeded();
    EXPECT_EQ(application->getAllArrangementDocuments()->getCount(), 1);
    document->close();
}

TEST_F(FamilyStartUpEffectsTest, WithoutThePreferenceNoDocumentOpensAtStart)
{
    preferences()->setObjectForKey(KTSTR("Headless Output"), KTSTR("KTDefaultAudioDeviceName"));
    application->awake();
    EXPECT_EQ(application->getAllArrangementDocuments()->getCount(), 0);
    EXPECT_FALSE(application->hasStartupDocument());
}

// Playing inside a host, recordings of unsaved arrangements need a folder: the
// user is asked, told why after a refusal and asked once more; a second
// refusal ends the application.
TEST_F(FamilyStartUpEffectsTest, AHostedDeviceAsksForARecordingFolderTwiceThenEnds)
{
    // No launch takes place here: this step and runAudioDevice() are called on their own, and the
    // preferences must exist before the cases read them.
    application->createPreferences();
    constexpr const char* kAsk = "Please choose a folder to record audio files in unsaved arrangements. You can change this setting in the recording preferences later.";
    constexpr const char* kWhy = "To use the HarmovaBridge you have to set the this folder.";
    const std::string recordings = folder + "/Recordings";
    std::filesystem::create_directories(recordings);
    // One run of the dialogue: the alert answers in order, whether a folder gets chosen, the alert
    // texts expected, and whether the application is asked to end.
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool chooses;
        std::vector<std::string> alerts;
        bool terminates;
    };
    // In these rows 1 refuses the request and 0 accepts it or dismisses the explanation. {1, 0, 0}
    // thus reads: refuse, dismiss the reason, accept when asked again, which gives the three
    // alerts ask, why, ask. {1, 0, 1} refuses again and ends the application.
    const Case cases[] = {
        {"chosen at once", {0}, true, {kAsk}, false},
        {"chosen the second time", {1, 0, 0}, true, {kAsk, kWhy, kAsk}, false},
        {"refused twice", {1, 0, 1}, false, {kAsk, kWhy, kAsk}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one application and one journal, so a "terminate" from one case must not
        // be found in the next.
        startUpJournal().clear();
        alertTexts();
        // Overwrites the folder an earlier case chose, which would otherwise still be stored.
        preferences()->setObjectForKey(KTSTR(""), KTSTR("QVDefaultRecordingDirectory"));
        KTAudioDevice::_resetDevices();
        // The test owns the reference from new and gives it back at the end of the case, so the
        // device can still be examined after runAudioDevice().
        auto* device = new StartUpPipeDevice;
        device->_initNewObject();
        KTAudioDevice::registerDevice(device);
        ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device));
        for (int answer : c.answers)
            loop.headless()->queueAlertAnswer(answer);
        // Queued only where a case reaches the folder panel; an unused answer would stay in the
        // shared dialogs and be given to a later panel.
        if (c.chooses)
            Platform::HeadlessFileDialogs::shared().queueOpenAnswer({recordings});
        application->runAudioDevice();
        EXPECT_EQ(alertTexts(), c.alerts);
        EXPECT_EQ(QVPreferences::si()->isDefaultRecordingPathAvailable(), c.chooses);
        EXPECT_EQ(std::find(startUpJournal().begin(), startUpJournal().end(), "terminate") != startUpJournal().end(), c.terminates);
        // Holds for the refused case too: the recorded terminate() returns, so the step goes on
        // and starts the device.
        EXPECT_TRUE(device->running);
        // The shared time manager and the device list are cleared before the test drops its own
        // reference.
        KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
        KTAudioDevice::_resetDevices();
        device->release();
    }
}

// What the model asks of the application, answered by the started one.
class FamilyStartUpModelTest : public FamilyStartUpTest {
protected:
    // The wave pool and the file dialogs are shared by all tests, so they are reset before the
    // launch. Alerts shown during the launch are dropped afterwards, so tests count only their
    // own.
    void SetUp() override
    {
        FamilyStartUpTest::SetUp();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::_resetRelocationState();
        Platform::HeadlessFileDialogs::shared().reset();
        application->awake();
        loop.headless()->clearShownAlerts();
    }
    // Undoes the shared state first and calls the base version last, because the application must
    // still exist to give up its current arrangement.
    void TearDown() override
    {
        QVSourceWave::setCurrentMainFilePath(nullptr);
        application->setCurrentArrangement(nullptr);
        Platform::HeadlessFileDialogs::shared().reset();
        QVSourceWavePool::_resetRelocationState();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
        FamilyStartUpTest::TearDown();
    }
    // Creates the missing parent folders, which write() needs, and then a file of four characters.
    // That is enough for tests that look for a file, but it is not a playable sound.
    std::string made(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + relative).parent_path());
        return write(relative, "RIFF");
    }
};

TEST_F(FamilyStartUpModelTest, WhatThePoolReadsShowsOnTheProgressPanelWhileThePanelIsUp)
{
    const std::string sound = made("take.wav");
    const std::string analysis = write("take.wav.qvd", "no archive");
    KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
    KTProgressPanel::setProgressPanel(panel.get());
    // A known starting text, so an untouched label can be told from one the pool has written.
    panel->setText(KTSTR("Idle"));
    // Reads the damaged analysis file and returns the label's text afterwards. Its check is an
    // EXPECT because ASSERT macros need a function that returns void.
    auto read = [&] {
        // A damaged file gives no wave: only the panel is looked at here.
        EXPECT_EQ(QVSourceWavePool::si()->readSourceWaveFromFile(nullptr, pathOf(analysis), pathOf(sound)), nullptr);
        return startUpTextOf(panel->getTextLabel()->getTitle());
    };
    EXPECT_EQ(read(), "Idle") << "a hidden panel is left alone";
    panel->open();
    // The label names the analysis file by its last path component, not the sound file passed
    // along with it.
    EXPECT_EQ(read(), "Reading take.wav.qvd");
    panel->close();
    // The shared pointer is cleared before the local reference to the panel goes out of scope.
    KTProgressPanel::setProgressPanel(nullptr);
}

TEST_F(FamilyStartUpModelTest, AGenericMidiControllersKnobPerformsTheActionMappedToIt)
{
    // A knob of a controller, mapped as the MIDI remote-control preferences
    // map it, switches a display option of the application.
    const std::string knobs = Platform::InMemoryMidi::addSource("Knobs");
    KTRef<KTMidiControllerDevice> device = KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
    // Creates the mapping that the next two statements fill in at index 0.
    device->makeNewMapping();
    // Controller number 20 goes to mapping 0; the packets sent below carry the same number in
    // their second byte.
    device->setMidiControllerNumberOfMappingsAtIndex(20, 0);
    static_cast<KTMidiControllerMapping*>(device->getCurrentBank()->getMappings()->getObjectAtIndex(0))
        ->setActionName(KTSTR("QVToggleAlwaysShowPitchCurveAction"));
    // The same name as the source added above, which is how the device is tied to it; packets are
    // injected through the identifier that addSource returned.
    device->setMidiSourceIdentifier(KTSTR("Knobs"));
    device->run();
    ASSERT_TRUE(device->isRunning());

    const bool shown = application->alwaysWantsToShowPitchCurve();
    // Two identical packets show that the action toggles: if the curve was hidden, it must be
    // shown after the first and hidden after the second, which also restores the starting state.
    for (bool expected : {!shown, shown}) {
        // A MIDI control change on the first channel: status 0xB0, controller 20, value 127.
        const uint8_t knob[] = {0xB0, 20, 127};
        ASSERT_TRUE(Platform::InMemoryMidi::injectPacket(knobs, knob, sizeof knob, 1.0));
        // Queued notifications are delivered by hand, as the test does not run the loop between
        // the packet and the check.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_EQ(application->alwaysWantsToShowPitchCurve(), expected);
    }
    device->stop();
}

TEST_F(FamilyStartUpModelTest, AnArrangementTakesAsManyTracksAsTheApplicationAllows)
{
    EXPECT_EQ(QVArrangement::getMaximumNumberOfMelodyTracks(), application->getMaximumNumberOfMelodyTracks());
    EXPECT_GT(QVArrangement::getMaximumNumberOfMelodyTracks(), 64) << "more than a model on its own allows";
}

TEST_F(FamilyStartUpModelTest, AnAnalysisUndoesItsEditsWithTheCurrentArrangement)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    EXPECT_EQ(wave->getUndoManager(), nullptr) << "no arrangement, no fallback";
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    // Created explicitly, so that the comparison below is meant to find a real manager and not two
    // nulls.
    arrangement->createUndoManager();
    application->setCurrentArrangement(arrangement.get());
    // Compares pointers: the wave must use the arrangement's own manager, so that its edits join
    // the same undo history.
    EXPECT_EQ(wave->getUndoManager(), arrangement->getUndoManager());
}

TEST_F(FamilyStartUpModelTest, AMissingSoundFileIsFoundInTheAudioFolderOfTheArrangementBeingRead)
{
    // The folder searched is named after the arrangement file with " Audio" appended and lies
    // beside it.
    const std::string kept = made("Project/song.hva Audio/take.wav");
    // Only the path is set; song.hva itself is not created, so the search cannot depend on its
    // contents.
    QVSourceWave::setCurrentMainFilePath(pathOf(folder + "/Project/song.hva"));
    // The folder in the stored path does not exist in the test folder; the file name take.wav is
    // what leads to the copy in the audio folder.
    KTFilePath* found = QVSourceWavePool::si()->findSoundFileForPosixPath(KTSTR("/Gone/take.wav"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isEqualTo(pathOf(kept)));
}

TEST_F(FamilyStartUpModelTest, ChoosingAMissingSoundFileOpensTheApplicationsPanelForSoundFiles)
{
    QVSourceWavePool::si()->setAutorunsPanels(true);
    // The first answer accepts the alert about the missing file, which leads to the file panel;
    // the cancel queued next closes that panel without a choice.
    loop.headless()->queueAlertAnswer(Platform::AlertDefaultButton);
    Platform::HeadlessFileDialogs::shared().queueCancel();
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
    coder->setVersionForClassname(KTSTR("QVWaveSegment"), 13);
    // The coder supplies the objects in the order they were put in: first the path of the sound,
    // then a null.
    coder->encodeObject(KTSTR("/Nowhere/take.wav"));
    coder->encodeObject(nullptr);
    EXPECT_EQ(QVSourceWavePool::si()->decodeSourceWave(coder.get()), nullptr);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text, "Cannot locate sound file take.wav.");
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getOpenRecords().size(), 1u) << "the user was asked for the file";
    EXPECT_TRUE(Platform::HeadlessFileDialogs::shared().getOpenRecords()[0].hasFilter) << "sound files only";
    // The alert shows only the file name, while the reason for cancelling the decoding keeps the
    // full path.
    EXPECT_EQ(coder->cancelReason, "Missing soundfile /Nowhere/take.wav") << "nothing chosen";
}

} // namespace
