// A family application with its preferences in a temporary folder, headless
// audio, in-memory MIDI, scripted alerts and panels and a fresh action pool,
// for the tests of the preferences, the action catalogue, the panes and the
// menu bar.
#pragma once

#include "KTUITestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/Midi/PlatformMidi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The family application with its two product switches open to the test.
class SwitchableFamilyApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(SwitchableFamilyApplication)
public:
    // The overrides read plain public fields on each call, so a test can change a switch in the
    // middle of its run without making a new application.
    bool isAddEmptyTracksEnabled() override { return addsEmptyTracks; }
    int getMaximumSoundBitResolution() override { return maximumBits; }
    KTFilePath* getInstallFolder() override
    {
        // An empty string stands for no install folder and gives null, which is also the state
        // each test starts in.
        return installFolder.empty() ? nullptr : KTFilePathForSystemPath(installFolder.c_str());
    }
    bool addsEmptyTracks = true;
    int maximumBits = 32;
    std::string installFolder;
};

class FamilyPreferencesTest : public ::testing::Test {
protected:
    // Process-wide state is reset first and the two objects under test are made last, so the
    // application and its preferences start from the temporary store, the headless audio and an
    // empty action pool, not from what an earlier test left.
    void SetUp() override
    {
        char pattern[] = "/tmp/zephra-preferences-XXXXXX";
        folder = mkdtemp(pattern);
        // The global keeps the address of a fixture member. TearDown has to set it back to null
        // before the fixture is destroyed.
        PlatformAudioSystem::setDefault(&audio);
        KTAudioDevice::_resetDevices();
        KTMidiPort::closeMidi();
        // The in-memory system is emptied after the ports are closed and before it is switched on,
        // so that no port of an earlier test survives into this one.
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(pathOf(folder + "/family.prefs"));
        KTPreferencesPanel::_resetDefaultPreferencesController();
        KTActionPool::_resetActionPool();
        KTShortCutHandler::_resetDefaultShortCutHandler();
        KTMidiDevice::_resetMidiDevices();
        QVPreferences::_resetAdvancedSettingAlert();
        // This switch is static and outlives the application, so its value is remembered here and
        // put back in TearDown.
        wasPolyphonic = QVHarmovaProcessor::isPolyphonicAlgorithmEnabled();
        application = KTRef<SwitchableFamilyApplication>::adopt(KTNewObject<SwitchableFamilyApplication>());
        preferences = KTRef<QVPreferences>::adopt(KTNewObject<QVPreferences>());
    }
    void TearDown() override
    {
        // Unregistered before the reference is dropped, as the notification centre outlives the
        // preferences object and notifications are still delivered further down.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(preferences.get(), nullptr, nullptr);
        preferences = KTRef<QVPreferences>();
        // The time manager is shared by the whole process, so both main-thread limits are set to
        // true again whatever the test chose, and the device is detached before the devices
        // themselves are reset.
        KTAudioTimeManager::getTimeManager()->setIsStartingPlaybackLimitedToMainThread(true);
        KTAudioTimeManager::getTimeManager()->setIsStoppingPlaybackLimitedToMainThread(true);
        KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
        QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(wasPolyphonic);
        KTMidiDevice::setAutorunEnabled(false);
        KTMidiDevice::_resetMidiDevices();
        KTPreferencesPanel::_resetDefaultPreferencesController();
        application = KTRef<SwitchableFamilyApplication>();
        KTActionPool::_resetActionPool();
        KTShortCutHandler::_resetDefaultShortCutHandler();
        KTAudioDevice::_resetDevices();
        PlatformAudioSystem::setDefault(nullptr);
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTPreferences::_resetDefaultPreferences();
        // Flushed after the resets, so that what they queued does not arrive in the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        std::filesystem::remove_all(folder);
    }
    static KTFilePath* pathOf(const std::string& file) { return KTFilePathForSystemPath(file.c_str()); }
    static KTString* text(const char* value) { return KTString::createWithCString(value); }
    // Looked up on each call and not cached, because _resetDefaultPreferences() may replace the
    // object.
    KTPreferences* store() { return KTPreferences::getDefaultPreferences(); }
    KTObject* stored(const char* key) { return store()->getObjectForKey(text(key)); }
    void set(const char* key, KTObject* value) { store()->setObjectForKey(value, text(key)); }
    // A reference to the loop's own list, so it also shows alerts that come up after the call.
    const std::vector<Platform::AlertRequest>& alerts() { return loop.headless()->getShownAlerts(); }

    // Members are destroyed in reverse order: the two references first, then the audio system and
    // the loop, and the pool last of all.
    KTScopedAutoreleasePool pool;
    HeadlessLoopScope loop;
    PlatformHeadlessAudioSystem audio;
    std::string folder;
    bool wasPolyphonic = false;
    KTRef<SwitchableFamilyApplication> application;
    KTRef<QVPreferences> preferences;
};
