// Keys whose note-off never comes: a key held on a MIDI keyboard that is
// unplugged, and held keys whose program is replaced (Program > New, Open of
// another program). Each falls silent within a few buffers, is drawn up in
// the key table and no longer counts as held, as if its note-off had come;
// what the key then holds plays when it is pressed again.
#include "PanelTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class ReleasedKeysTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(nullDevice(), nullptr);
    }

    // One buffer pulled by the device, then the panel's poll; the buffer's peak.
    float cycle()
    {
        ping();
        controller->idle();
        float** out = nullDevice()->getDeviceOutputBuffers();
        float loudest = 0;
        for (int c = 0; out && c < nullDevice()->getOutputChannelCount(); ++c)
            for (int i = 0; i < nullDevice()->getSampleFramesPerCycle(); ++i)
                loudest = std::max(loudest, std::fabs(out[c][i]));
        return loudest;
    }
    int buffersOf(double seconds) { return int(seconds * nullDevice()->getSampleRate() / nullDevice()->getSampleFramesPerCycle()); }
    // The loudest of the buffers of the next seconds.
    float loudestFor(double seconds)
    {
        float loudest = 0;
        for (int i = 0; i < buffersOf(seconds); ++i)
            loudest = std::max(loudest, cycle());
        return loudest;
    }
    // Pressed on the keyboard until it sounds.
    bool pressUntilItSounds(uint8_t key)
    {
        send({0x90, key, 100});
        for (int i = 0; i < 100; ++i)
            if (cycle() > 0.05f)
                return true;
        return false;
    }
    // A phrase that loops while the key is held, on the key, held on the keyboard.
    void holdLoopingKey(uint8_t key)
    {
        OVKeyMapping* mapping = mapPhrase(key, makePhrase(0.5));
        mapping->setCycleMode(1);
        ASSERT_TRUE(pressUntilItSounds(key));
        // Past the phrase's end it loops on.
        ASSERT_GT(loudestFor(0.7), 0.05f);
        ASSERT_TRUE(held(key));
        ASSERT_TRUE(lit(key));
    }
    bool held(int key)
    {
        uint8_t pressed[128];
        instrument->copyPressedNoteNumbers(pressed);
        return pressed[key] != 0;
    }
    bool lit(int key) { return table->isRowHighlighted(OVProcessorController::getTableViewRowForKey(key)); }
    // A program with a phrase on key 60, saved for a test to open: its
    // file, empty when the saving failed.
    std::string saveProgramToOpen()
    {
        mapPhrase(60, makePhrase(0.5, -1, "other.wav"));
        const std::string programFile = path("Other.zphd");
        dialogs().queueSaveAnswer(programFile);
        return chooseProgramCommand("Save...") ? programFile : std::string();
    }
    // Silent from the third buffer on (the note-off reaches the instrument in
    // the next buffer, which fades the voice out), and the key drawn up.
    void expectLetGo(uint8_t key)
    {
        cycle();
        cycle();
        EXPECT_EQ(loudestFor(1.0), 0.0f) << "silent from the third buffer on";
        EXPECT_FALSE(held(key));
        EXPECT_FALSE(lit(key));
    }
};

} // namespace

TEST_F(ReleasedKeysTest, AKeyHeldOnAKeyboardThatIsUnpluggedFallsSilentAndCanBeDeleted)
{
    holdLoopingKey(60);
    Platform::InMemoryMidi::removeEndpoint(keyboard);
    // The main loop hears of the change.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    expectLetGo(60);

    // Delete on the browser tab is no longer refused for a held key.
    controller->getTabView()->selectItemAtIndex(0);
    controller->selectArrangementForKey(60);
    controller->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), 0x4000, 0));
    EXPECT_EQ(program()->getMappingForKey(60), nullptr);
}

TEST_F(ReleasedKeysTest, NewAndOpenOfAnotherProgramLetGoOfHeldKeys)
{
    const std::string programFile = saveProgramToOpen();
    ASSERT_FALSE(programFile.empty());

    const struct {
        const char* name;
        std::function<void()> perform;
        bool keyPlaysAgain; // the key holds a phrase afterwards
    } steps[] = {
        {"Program > New", [&] { ASSERT_TRUE(chooseProgramCommand("New")); }, false},
        {"Program > Open... of another program",
            [&] {
                dialogs().queueOpenAnswer({programFile});
                ASSERT_TRUE(chooseProgramCommand("Open..."));
                ASSERT_NE(program()->getMappingForKey(60), nullptr);
            },
            true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        holdLoopingKey(60);
        step.perform();
        expectLetGo(60);
        if (!step.keyPlaysAgain)
            continue;
        EXPECT_TRUE(pressUntilItSounds(60)) << "the new phrase plays when the key is pressed again";
        EXPECT_TRUE(lit(60));
        send({0x80, 60, 0});
        expectLetGo(60);
    }
}

// Every way a held key's sound can end before its note-off, each followed by
// the keyboard's going: where the way ends the sound, the key falls silent at
// once; where it does not, it sounds on until the keyboard goes. Then it is
// silent and drawn up, and plays again from another keyboard.
TEST_F(ReleasedKeysTest, AKeyEndedBeforeItsKeyboardGoesIsSilentAndUpOnceTheKeyboardGoes)
{
    const std::string programFile = saveProgramToOpen();
    ASSERT_FALSE(programFile.empty());

    const struct {
        const char* name;
        std::function<void()> perform;
        bool endsTheSound;
    } ways[] = {
        {"all sound off (controller 120)", [&] { send({0xB0, 0x78, 0x00}); }, true},
        {"all notes off (controller 123)", [&] { send({0xB0, 0x7B, 0x00}); }, true},
        {"a program change message", [&] { send({0xC0, 0x05}); }, false},
        {"Program > New", [&] { ASSERT_TRUE(chooseProgramCommand("New")); }, true},
        {"Program > Open... of another program",
            [&] {
                dialogs().queueOpenAnswer({programFile});
                ASSERT_TRUE(chooseProgramCommand("Open..."));
            },
            true},
        {"nothing before the keyboard goes", [] {}, false},
    };
    int plugged = 1;
    // A keyboard of its own for each way; the first is the fixture's.
    const auto plugInAnother = [&] {
        keyboard = Platform::InMemoryMidi::addSource("Keyboard " + std::to_string(++plugged));
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        holdLoopingKey(60);
        way.perform();
        if (way.endsTheSound) {
            cycle();
            cycle();
            EXPECT_EQ(loudestFor(0.5), 0.0f) << "silent from the third buffer on";
        } else {
            EXPECT_GT(loudestFor(0.5), 0.05f) << "sounds on while the key is down";
        }
        Platform::InMemoryMidi::removeEndpoint(keyboard);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        expectLetGo(60);

        plugInAnother();
        mapPhrase(60, makePhrase(0.5));
        EXPECT_TRUE(pressUntilItSounds(60)) << "the key plays from another keyboard";
        send({0x80, 60, 0});
        expectLetGo(60);
    }
}
