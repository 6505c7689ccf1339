// The instrument panel under test: the stand-alone application started on
// the headless loop, with the program's resources searched for images, so
// that the panel is the one the instrument opens, with the shipped "Tivorn".
#pragma once

#include "../Application/StandAloneTestSupport.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Panel/OVTabView.h"
#include "Orvo/Programs/OVProgramComboBox.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <string>


class PanelTest : public StandAloneTest {
protected:
    void SetUp() override
    {
        StandAloneTest::SetUp();
        dialogs().reset();
        if (usesDisplay && !display->loop)
            GTEST_SKIP() << "no display";
        if (usesDisplay) {
            // A device of the headless audio system, not driven: no alert.
            PlatformHeadlessAudioDeviceSettings output;
            output.name = "Test Out";
            audio.addDevice(output);
        }
        application->registerResourceDirectory(posixFilePath(ZEPHRA_RESOURCES_DIR));
        // The program's green theme, which the test program's resource
        // folder does not hold: the panel's colours come from it.
        _KTAppearanceResetRegistry();
        KTRef<KTBitmapAppearance> green = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
        green->initWithFilePath(posixFilePath(std::string(ZEPHRA_RESOURCES_DIR) + "/Green.appearance/Info.plist"));
        KTAppearance::registerAppearance(green.get());
        application->awake();
        instrument = KTRef<OVInstrument>::retain(application->getInstrument());
        panel = KTAudioProcessorPanel::getPanelForAudioProcessor(instrument.get());
        controller = panel ? KTCast<OVProcessorController>(panel->getController()) : nullptr;
        ASSERT_NE(controller, nullptr);
        table = controller->getKeyTableView();
        ASSERT_NE(table, nullptr);
        // As a running device has: the mapper has handed the instrument the
        // list of its first slice, into which the queued notes go.
        if (nullDevice())
            ping();
    }
    void TearDown() override
    {
        OVKeyboardTableView::clearResourceCache();
        KTGraphicsContext::rollbackToFocusIndex(0);
        dialogs().reset();
        StandAloneTest::TearDown();
        QVAppearance::releaseCurrentAppearance();
        _KTAppearanceResetRegistry();
    }
    // The file panels, answered by the test; each test starts and ends with
    // none asked for and none answered.
    static Platform::HeadlessFileDialogs& dialogs() { return Platform::HeadlessFileDialogs::shared(); }
    // Raises the flags on the instrument as the audio thread does, then one poll.
    void raiseAndPoll(std::initializer_list<int> flags)
    {
        for (int flag : flags)
            instrument->setChangeFlag(flag, 1);
        controller->idle();
    }
    // One buffer pulled by the device, as the audio thread pulls it.
    void ping()
    {
        KTRealTimeScope realTime;
        nullDevice()->ping();
    }
    // The MIDI events queued in the instrument, in order, as "on 60 127 @0"
    // (channel 0 only; other channels are written with their number).
    std::vector<std::string> takeQueuedMidi()
    {
        beginSlice(instrument.get());
        instrument->evaluateParameterEvents();
        std::vector<std::string> events;
        KTList* slice = instrument->getEventsForNextProcessingSlice();
        for (int i = 0; i < slice->getCount(); ++i) {
            auto* event = static_cast<KTAudioProcessorEvent*>(slice->getObjectAtIndex(i));
            KTMidiEvent* midi = event->getMidiEvent();
            if (!midi)
                continue;
            std::string text = midi->indicatesNoteOn() ? "on" : midi->indicatesNoteOff() ? "off" : "other";
            if (midi->getChannel() != 0)
                text += " ch" + std::to_string(midi->getChannel());
            text += " " + std::to_string(midi->getNoteNumber()) + " " + std::to_string(midi->getVelocity()) + " @"
                + std::to_string(event->getSampleIndex());
            events.push_back(text);
        }
        slice->removeAllObjects();
        return events;
    }
    // The row of key table at which key lies, and a point in its keyboard column.
    _KTPoint keyboardPointOfKey(int key)
    {
        const int row = OVProcessorController::getTableViewRowForKey(key);
        return table->transformPointToScreen(KTMakePoint(8, 16.0f * float(row) + 8.0f));
    }
    void postMouse(Platform::InputEvent::Kind kind, _KTPoint screen)
    {
        Platform::InputEvent record;
        record.kind = kind;
        record.window = panel->getWindow()->getPrivate();
        record.x = screen.x;
        record.y = screen.y;
        record.button = Platform::PrimaryButton;
        record.clickCount = kind == Platform::InputEvent::MouseDown ? 1 : 0;
        eventLoop->headless()->postInputEvent(record);
    }

    // The controller's outlet of that name.
    template <typename T>
    T* outlet(const char* name)
    {
        return KTCast<T>(controller->getValueForKey(KTString::createWithCString(name)));
    }
    // The item with the title chosen from the panel's "Program" pull-down as a
    // user does (choosePullDownItem).
    bool chooseProgramCommand(const char* title)
    {
        return choosePullDownItem(eventLoop->headless(), outlet<KTPullDownButton>("programPullDown"), title);
    }
    // The first view of the class in the window that the test accepts.
    template <typename T, typename Accepts>
    T* findViewInWindow(Accepts accepts)
    {
        return findViewIn<T>(panel->getWindow()->getRootView(), accepts);
    }
    template <typename T, typename Accepts>
    static T* findViewIn(KTView* view, Accepts accepts)
    {
        if (T* found = KTCast<T>(view); found && accepts(found))
            return found;
        KTList* subviews = view ? view->getSubviews() : nullptr;
        for (int i = 0; subviews && i < subviews->getCount(); ++i)
            if (T* found = findViewIn<T>(KTCast<KTView>(subviews->getObjectAtIndex(i)), accepts))
                return found;
        return nullptr;
    }
    // The panel's default-program combo box.
    OVProgramComboBox* programComboBox()
    {
        return findViewInWindow<OVProgramComboBox>([](OVProgramComboBox*) { return true; });
    }

    // The demo sound bank registered and the demo program the project ships
    // loaded, as a user who starts with them has them.
    void loadDemoProgram()
    {
        const std::string resources = ZEPHRA_RESOURCES_DIR;
        demoBank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(resources + "/Soundbanks/ZephraDemo.zephra")));
        ASSERT_TRUE(demoBank);
        application->addSoundbank(demoBank.get());
        application->updateSoundbanks();
        controller->updateSoundbanks();
        KTString* reason = nullptr;
        ASSERT_EQ(instrument->loadProgramFile(posixFilePath(resources + "/Programs/Demo.zphd"), false, &reason, nullptr), OVProgramFileLoaded)
            << textOf(reason);
        raiseAndPoll({9});
        ASSERT_EQ(program()->getKeyMappings()->getCount(), 25);
    }

    // The key played for the seconds from its note-on, then let go: the
    // first channel, buffer after buffer.
    std::vector<float> playKey(uint8_t key, double seconds = 1.5)
    {
        noteOn(key);
        std::vector<float> samples;
        const int buffers = int(seconds * 44100 / instrument->getSampleFramesPerCycle());
        for (int i = 0; i < buffers; ++i) {
            Channels out = render();
            samples.insert(samples.end(), out[0].begin(), out[0].end());
        }
        noteOff(key);
        render();
        return samples;
    }

    KTAudioProcessorPanel* panel = nullptr;
    OVProcessorController* controller = nullptr;
    KTRef<OVSoundbank> demoBank;
    OVKeyboardTableView* table = nullptr;
};
