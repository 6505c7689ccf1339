// The stand-alone application under test: a subclass that records every
// start-up step it is asked to run (and the launch progress it posts) in one
// journal, and a fixture that gives it a headless event loop, the headless
// audio system without hardware (so the default device is the null device,
// which the test pings), one in-memory MIDI source, a preferences file of its
// own and a hooked exit.
#pragma once

#include "../Instrument/InstrumentTestSupport.h"
#include "Common/Model/SoundbankTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Orvo/Application/OVStandAloneApplication.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Midi/PlatformMidi.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Every step the application runs, then what it posts, in order.
std::vector<std::string>& standAloneJournal();

class RecordingStandAloneApplication : public OVStandAloneApplication {
    KT_DECLARE_CLASS(RecordingStandAloneApplication)
public:
    // Recorded only, unless the test lets the framework's terminate run.
    void terminate() override
    {
        standAloneJournal().push_back("terminate");
        if (runsTerminate)
            OVStandAloneApplication::terminate();
    }
    bool runsTerminate = false;
#define RECORDED_STEP(step)                                 \
    void step() override                                    \
    {                                                       \
        standAloneJournal().push_back(#step);               \
        OVStandAloneApplication::step();                    \
    }
    RECORDED_STEP(showLaunchPanel)
    RECORDED_STEP(registerFileTypes)
    RECORDED_STEP(createPreferences)
    RECORDED_STEP(initTimeManager)
    RECORDED_STEP(loadTransportBar)
    RECORDED_STEP(registerAudioDevices)
    RECORDED_STEP(loadAudioPlugIns)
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
    RECORDED_STEP(setupCaches)
    RECORDED_STEP(setupAppearance)
#undef RECORDED_STEP
    void setupVersion(KTString* version) override
    {
        standAloneJournal().push_back("setupVersion");
        OVStandAloneApplication::setupVersion(version);
    }
};

// Records the launch progress in the journal: "progress <p> <message>", or
// "launch end" for the empty user info.
class LaunchProgressRecorder : public KTObject {
    KT_DECLARE_CLASS(LaunchProgressRecorder)
public:
    void handleNotification(KTNotification* notification) override;
};

class StandAloneTest : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        standAloneJournal().clear();
        if (usesDisplay)
            display = std::make_unique<DisplayLoopScope>();
        else
            eventLoop = std::make_unique<HeadlessLoopScope>();
        PlatformAudioSystem::setDefault(&audio);
        KTAudioDevice::_resetDevices();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        keyboard = Platform::InMemoryMidi::addSource("Keyboard");
        reopenPreferences();
        OVStandAloneApplication::_resetAudioChainConnected();
        // The launch makes the program's resources the definitions' folder.
        static const bool searchesResources = [] {
            KTUIDLoader::addSearchPath(posixFilePath(ZEPHRA_RESOURCES_DIR));
            return true;
        }();
        (void)searchesResources;
        KTDisableExit();
        KTRegisterExitHandler(&recordExit);
        application = KTRef<RecordingStandAloneApplication>::adopt(KTNewObject<RecordingStandAloneApplication>());
        KTNotificationCenter::getDefaultCenter()->registerObserver(progress.get(), KTSTR("KTApplicationLaunchingNotification"), nullptr);
    }
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(progress.get(), nullptr, nullptr);
        if (application->getInstrument())
            KTAudioProcessorPanel::closePanelForAudioProcessor(application->getInstrument());
        KTAudioProcessorPanel::_resetPanels();
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice()) {
            device->stop();
            device->disconnect();
        }
        if (application->getMapper())
            application->getMapper()->disconnect();
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->setAudioDevice(nullptr);
        application = KTRef<RecordingStandAloneApplication>();
        // The launch installed the application's preferences as the family's.
        QVPreferences::_resetInstalledPreferences();
        KTRegisterExitHandler(nullptr);
        KTReenableExit();
        KTAudioDevice::_resetDevices();
        PlatformAudioSystem::setDefault(nullptr);
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        // A change queues the store's writing for the idle time; written now,
        // it lands in this test's file, not in the file of the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTPreferences::_resetDefaultPreferences();
        // The phrases' sound files cache on the event loop's timers: the loop
        // goes after them.
        InstrumentTest::TearDown();
        eventLoop.reset();
        display.reset();
        KTMainLoop::setMainLoop(nullptr);
        // A test that ended the program ran the task's clean-up, which took
        // the first autorelease pool: later tests find one again, as the
        // test main left it.
        KTFoundationStartUp();
    }
    static void recordExit() { standAloneJournal().push_back("exit"); }
    // The journal without the entries of the kinds left out.
    static std::vector<std::string> steps()
    {
        std::vector<std::string> kept;
        for (const std::string& entry : standAloneJournal())
            if (entry != "terminate" && entry != "exit")
                kept.push_back(entry);
        return kept;
    }
    const std::vector<Platform::AlertRequest>& alerts() const { return eventLoop->headless()->getShownAlerts(); }
    void send(std::vector<uint8_t> bytes) { Platform::InMemoryMidi::injectPacket(keyboard, bytes.data(), bytes.size(), 0.0); }
    KTAudioNullDevice* nullDevice() { return KTCast<KTAudioNullDevice>(KTAudioDevice::getDefaultDevice()); }
    KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    // A new store reading the test's preferences file, as at a new start.
    void reopenPreferences()
    {
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath(path("instrument.prefs")));
    }

    PlatformHeadlessAudioSystem audio;
    std::unique_ptr<HeadlessLoopScope> eventLoop;
    // The real GTK loop instead, for the smoke tests that set this first.
    bool usesDisplay = false;
    std::unique_ptr<DisplayLoopScope> display;
    std::string keyboard;
    KTRef<RecordingStandAloneApplication> application;
    KTRef<LaunchProgressRecorder> progress = KTRef<LaunchProgressRecorder>::adopt(KTNewObject<LaunchProgressRecorder>());
};
