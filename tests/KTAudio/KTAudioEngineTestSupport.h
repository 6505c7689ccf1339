// The surroundings of the device and transport tests: a headless main loop, a
// headless audio system as the default one, a preferences file of the test's
// own, a scripted alert panel, captured log lines and notifications, and a
// clean registry of devices before and after each test.
#pragma once

#include "Support/KTScriptedAlertDismissal.h"

#include "KTAudioTestSupport.h"
#include "../KTFoundation/KTTestSupport.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>

inline std::string textOf(const KTString* s)
{
    return s ? std::string(const_cast<KTString*>(s)->getCString()) : "(nil)";
}

// Records every notification of the names it observes, with its sender.
class NotificationRecorder : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        names.push_back(textOf(notification->getName()));
        senders.push_back(notification->getSender());
    }
    int count(const std::string& name) const { return int(std::count(names.begin(), names.end(), name)); }
    std::vector<std::string> names;
    std::vector<KTObject*> senders;
};

// Every alert shown, answered from a script (0 when the script is empty);
// kScriptedAlertDismissal answers as Escape does, and where that leaves the
// alert open, it is counted and the alert takes the next answer.
struct AlertScript {
    struct Alert {
        std::string title;
        std::string text;
        std::string defaultButton;
    };
    static AlertScript& shared()
    {
        static AlertScript script;
        return script;
    }
    static int run(const KTString* title, const KTString* text, const KTString* defaultButton, const KTString* alternateButton,
        const KTString* otherButton, int harmlessAnswer)
    {
        AlertScript& script = shared();
        script.shown.push_back({textOf(title), textOf(text), textOf(defaultButton)});
        for (;;) {
            if (script.answers.empty())
                return 0;
            int answer = script.answers.front();
            script.answers.erase(script.answers.begin());
            if (answer == kScriptedAlertDismissal)
                answer = answerOfScriptedDismissal(alternateButton, otherButton, harmlessAnswer);
            if (answer != kAlertStaysOpen) {
                script.given.push_back(answer);
                return answer;
            }
            ++script.refusedDismissals;
        }
    }
    std::vector<Alert> shown;
    std::vector<int> answers;
    // The answers the alerts gave, in order.
    std::vector<int> given;
    int refusedDismissals = 0;
};

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = KTNewObject<KTAutoreleasePool>();
        KTMainLoop::setMainLoop(&loop);
        PlatformAudioSystem::setDefault(&audio);
        AlertScript::shared() = AlertScript();
        KTSetAlertPanelRunner(&AlertScript::run);
        char pattern[] = "/tmp/zephra-audio-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/Test Preferences.plist").c_str()));
        KTAudioDevice::_resetDevices();
        recorder = new NotificationRecorder;
        recorder->_initNewObject();
        KTAudioTimeManager::getTimeManager();
    }

    void TearDown() override
    {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->_stop();
        manager->setAudioTimeManagerDelegate(nullptr);
        manager->setAudioDevice(nullptr);
        manager->setClientMode(0);
        // A host's cycle left on would wrap the next test's beats; ranges a
        // host set would be the next test's ranges.
        manager->_setCycleMode(0);
        manager->_setCycleRange(nullptr, nullptr);
        manager->_setPlayRange(nullptr, nullptr);
        manager->_setTempo(0.0);
        manager->_setSignature(0, 0);
        manager->setCurrentTimeStamp(nullptr);
        manager->setCurrentRecordingTimeStamp(nullptr);
        while (KTAudioDevice::isProcessingDisabled())
            KTAudioDevice::reenableProcessing();
        KTAudioDevice::_setCycleClock(nullptr);
        for (KTObject* device : ownedDevices) {
            auto* d = static_cast<KTAudioDevice*>(device);
            if (d->isRunning())
                d->stop();
            d->release();
        }
        ownedDevices.clear();
        KTAudioDevice::_resetDevices();
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(recorder, nullptr, nullptr);
        loop.runUntilIdle();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        recorder->release();
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        PlatformAudioSystem::setDefault(nullptr);
        KTMainLoop::setMainLoop(nullptr);
        pool->release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void observe(const char* name)
    {
        KTNotificationCenter::getDefaultCenter()->registerObserver(recorder, KTString::createWithCString(name), nullptr);
    }
    // The main thread's idle moment: queued notifications fire.
    void idle()
    {
        loop.runUntilIdle();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    // Keeps a device for the test and releases it afterwards.
    template <class T>
    T* keep(T* device)
    {
        ownedDevices.push_back(device);
        return device;
    }
    KTPreferences* prefs() { return KTPreferences::getDefaultPreferences(); }

    KTAutoreleasePool* pool = nullptr;
    KTHeadlessMainLoop loop;
    PlatformHeadlessAudioSystem audio;
    std::string folder;
    NotificationRecorder* recorder = nullptr;
    std::vector<KTObject*> ownedDevices;
};
