// What the MIDI device window and page tests share: the in-memory MIDI
// system, a preferences file of the test's own for the device registry, the
// actions a surface can be mapped to, and a journal of the actions the
// devices perform.
#pragma once

#include "KTAudioUITestSupport.h"

#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "Platform/Midi/PlatformMidi.h"

#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

// "action value" for every action a device performed.
inline std::vector<std::string>& performedActions()
{
    static std::vector<std::string> actions;
    return actions;
}

inline void recordPerformedAction(KTString* action, KTDictionary* userInfo, void*)
{
    auto* value = KTCast<KTNumber>(userInfo->getObjectForKey(KTSTR("value")));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value ? value->getFloatValue() : 0.0f);
    performedActions().push_back(std::string(action->getCString()) + " " + text);
}

// The surface actions of the shared pool, registered once per process:
// "setVolume" takes a value from -50 (no maximum given), "selectTrack" a
// channel and an index, "toggleMute" nothing.
inline void registerSurfaceActions()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    KTActionPool* pool = KTActionPool::getActionPool();
    pool->registerActionGroup(KTSTR("SurfaceTests"), KTSTR("Surface"), nullptr);
    pool->registerAction(KTSTR("setVolume"), KTSTR("Volume"), nullptr,
        KTDictionary::createWithObjectsAndKeys(KTNumber::createWithFloatValue(0), KTSTR("value"),
            KTNumber::createWithFloatValue(-50), KTSTR("minValue"), nullptr));
    pool->registerAction(KTSTR("selectTrack"), KTSTR("Select Track"), nullptr,
        KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(0), KTSTR("channel"),
            KTNumber::createWithIntValue(0), KTSTR("index"), nullptr));
    pool->registerAction(KTSTR("toggleMute"), KTSTR("Mute"), nullptr);
}

// The action menu's tag for a registered action (its place in the pool + 1).
inline int actionTagOf(const char* name)
{
    KTActionPool* pool = KTActionPool::getActionPool();
    return pool->getActionRegistrations()->getIndexOfObjectIdenticalTo(
               pool->getActionRegistrationForActionName(KTString::createWithCString(name)))
        + 1;
}

class MidiUserInterfaceTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        char pattern[] = "/tmp/zephra-midi-ui-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(
            KTFilePathForSystemPath((folder / "Preferences").c_str()));
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(true);
        KTMidiControllerDevice::setActionDispatcher(&recordPerformedAction, nullptr);
        performedActions().clear();
        registerSurfaceActions();
    }
    void TearDown() override
    {
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(false);
        KTMidiControllerDevice::setActionDispatcher(nullptr, nullptr);
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }

    // Bytes from an in-memory source, then the main thread's share: the
    // devices listening there drain their queues.
    static void play(const std::string& source, std::vector<uint8_t> bytes)
    {
        Platform::InMemoryMidi::injectPacket(source, bytes.data(), bytes.size(), 0.0);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }

    std::filesystem::path folder;
};
