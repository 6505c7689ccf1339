// The instrument tempo, the selected key's tempo factor, the audition gain,
// and the export of the selected key: one cycle recorded from the running
// instrument on the offline device into a 24-bit WAVE file that is read
// back, the cancel and the stall that leave no file, and the MIDI export
// with its sheet and settings.
#include "PanelTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVExportMidiSheet.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Each test drives the controller the way the window does, by action name, then reads the effect
// back from the instrument, the mapping, the preferences or the disk. The event loop's time moves
// only when a test advances it, so timers such as the export's fire at chosen moments.
class ExportTest : public PanelTest {
protected:
    void SetUp() override
    {
        // The base set-up may skip the test, and a skip there doesn't leave this override, so it
        // is checked before the event loop is touched.
        PanelTest::SetUp();
        if (IsSkipped())
            return;
        // Several tests count alerts exactly, so any raised during set-up must not be included.
        eventLoop->headless()->clearShownAlerts();
    }
    void TearDown() override
    {
        // TearDown runs for a skipped test too, when there may be no controller. A failed ASSERT
        // can also leave an export running, which has to end before the base takes the panel down.
        if (controller)
            controller->stopExportKeyMappingIfNeeded();
        PanelTest::TearDown();
    }
    // The sender matters only for actions that read a value from their control, such as takeTempo
    // and takeAuditionGain; the others are sent without one.
    void act(const char* name, KTControl* sender = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        controller->handleAction(action);
    }
    KTRootView* rootView() { return panel->getWindow()->getRootView(); }
    // A phrase of the seconds on key 60, selected.
    OVKeyMapping* selectPhrase(double seconds)
    {
        OVKeyMapping* mapping = mapPhrase(60, makePhrase(seconds));
        controller->selectArrangementForKey(60);
        return mapping;
    }
    // Renders buffers as the device pulls them until the key's count is
    // down, then lets the export timer see it.
    void pumpUntilExported(OVKeyMapping* mapping)
    {
        // The limit of 2000 rounds turns a count that never falls into a failed expectation
        // instead of a hang. Time moves 0.2 s on every 16th round, the first included, so the
        // export's timer also runs while frames are still being counted down.
        for (int i = 0; i < 2000 && controller->isExportingKeyMapping() && mapping->getExportFramesLeft() > 0; ++i) {
            ping();
            if (i % 16 == 0)
                eventLoop->advanceTime(0.2);
        }
        // The loop ends as soon as the count is zero, but the export is finished by its timer, so
        // one more interval must pass before callers check the result.
        eventLoop->advanceTime(OVProcessorController::kExportTimerInterval);
    }
    std::string exported() { return path("key.wav"); }
};

//==============================================================================
// Tempo and gain

TEST_F(ExportTest, TempoStepsStayWithinTheLimitsAndATypedTempoIsTakenAsTyped)
{
    // A step is one beat per minute, cut off at 10 and 360: from 359.5 a full step would give
    // 360.5 and ends at 360, and from 10.5 it would give 9.5 and ends at 10.
    const struct {
        double tempo;
        const char* action;
        double expected;
    } cases[] = {{360, "increaseTempo", 360}, {359.5, "increaseTempo", 360}, {120, "increaseTempo", 121},
        {10, "decreaseTempo", 10}, {10.5, "decreaseTempo", 10}, {120, "decreaseTempo", 119}};
    auto* field = KTCast<KTTextField>(controller->getValueForKey(KTSTR("tempoField")));
    ASSERT_NE(field, nullptr);
    for (const auto& c : cases) {
        // The start value is set on the instrument directly, so no row depends on the one before
        // it.
        instrument->setTempo(c.tempo);
        act(c.action);
        EXPECT_DOUBLE_EQ(instrument->getTempo(), c.expected) << c.tempo << " " << c.action;
        EXPECT_FLOAT_EQ(field->getFloatValue(), float(c.expected));
    }
    // A typed tempo is taken as typed, beyond the steps' range too; one with
    // no beat leaves the tempo in effect, and the field shows what applies.
    const struct {
        // The order of the rows matters: 97 is the last tempo accepted, so 0, -3 and NaN must each
        // leave 97 in effect. An accepted NaN would fail the comparison, since it equals nothing.
        float typed;
        double applied;
    } typed[] = {{12060, 12060}, {500, 500}, {5, 5}, {97, 97}, {0, 97}, {-3, 97}, {NAN, 97}};
    for (const auto& t : typed) {
        // Setting the field alone doesn't change the tempo; the action reads it from the field
        // passed as sender.
        field->setFloatValue(t.typed);
        act("takeTempo", field);
        EXPECT_DOUBLE_EQ(instrument->getTempo(), t.applied) << t.typed;
        EXPECT_FLOAT_EQ(field->getFloatValue(), float(t.applied)) << t.typed;
    }
}

TEST_F(ExportTest, HalfAndDoubleTempoScaleTheSelectedKeysFactor)
{
    // The factor starts at 1, so two doublings give 4 and one halving gives 2.
    OVKeyMapping* mapping = selectPhrase(1.0);
    act("makeDoubleTempo");
    act("makeDoubleTempo");
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 4.0);
    act("makeHalfTempo");
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 2.0);
    // The mapping still exists after this, so its factor can show that the action reached no key.
    controller->deselectArrangement();
    act("makeHalfTempo");
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 2.0) << "nothing without a selected key";
}

TEST_F(ExportTest, AuditionIndicesGiveTheirGainsAndOthersChangeNothing)
{
    // These are exponents of ten for an amplitude gain: -0.6 gives about 0.25 (-12 dB), 0 gives 1
    // and 0.3 gives about 2 (+6 dB).
    const double tenths[] = {-0.6, -0.3, -0.15, 0.0, 0.15, 0.3};
    for (int index = 0; index < 6; ++index) {
        controller->setAuditionGainIndex(index);
        EXPECT_FLOAT_EQ(OVVoice::getAuditionGain(), float(std::pow(10.0, tenths[index]))) << index;
    }
    // Both indices lie outside 0 to 5, so the gain of the loop's last index, 5, must stay.
    controller->setAuditionGainIndex(7);
    controller->setAuditionGainIndex(-1);
    EXPECT_FLOAT_EQ(OVVoice::getAuditionGain(), float(std::pow(10.0, 0.3)));

    auto* popUp = KTCast<KTPopUpButton>(controller->getValueForKey(KTSTR("auditionGainPopUp")));
    ASSERT_NE(popUp, nullptr);
    // Choosing through the pop-up does two things that are checked apart: the index goes into the
    // preferences and the gain takes effect, here about 0.5.
    popUp->setSelectedIndex(1);
    act("takeAuditionGain", popUp);
    EXPECT_EQ(preferences()->getIntValueForKey(KTSTR("auditionGainPopupKey")), 1);
    EXPECT_FLOAT_EQ(OVVoice::getAuditionGain(), float(std::pow(10.0, -0.3)));
    // Here the bad index comes from the preferences, which updateControls reads. The gain must
    // stay at that of index 1, chosen just before.
    preferences()->setObjectForKey(KTNumber::createWithIntValue(7), KTSTR("auditionGainPopupKey"));
    controller->updateControls();
    EXPECT_FLOAT_EQ(OVVoice::getAuditionGain(), float(std::pow(10.0, -0.3))) << "a stored 7 changes nothing";
    preferences()->setObjectForKey(KTSTR("4"), KTSTR("auditionGainPopupKey"));
    controller->updateControls();
    EXPECT_EQ(popUp->getIntValue(), 4) << "a stored text reads as its number";
    EXPECT_FLOAT_EQ(OVVoice::getAuditionGain(), float(std::pow(10.0, 0.15)));
}

TEST_F(ExportTest, TheEditorsPhraseGivesItsSourceWaveAndSoundFile)
{
    EXPECT_EQ(controller->getSourceWave(), nullptr);
    EXPECT_EQ(controller->getSoundFile(), nullptr);
    mapPhrase(60);
    controller->getTabView()->selectItemAtIndex(1);
    controller->selectArrangementForKey(60);
    QVSourceWave* wave = controller->getSourceWave();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(controller->getSoundFile(), wave->getSoundFile());
    EXPECT_NE(controller->getSoundFile(), nullptr);
    controller->deselectArrangement();
    EXPECT_EQ(controller->getSourceWave(), nullptr);
}

//==============================================================================
// Sound-file export

TEST_F(ExportTest, OneCycleIsWrittenAsA24BitWaveOfExactlyItsFrames)
{
    // The second case varies both tempo and channels: at factor 2 the cycle plays in half the
    // time, and a mono output must give a one-channel file.
    const struct {
        double tempoFactor;
        KTAudioChannelFormat output;
        int channels;
    } cases[] = {{1.0, KTAudioChannelFormatStereo, 2}, {2.0, KTAudioChannelFormatMono, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempoFactor);
        OVKeyMapping* mapping = selectPhrase(2.0);
        mapping->setTempoFactor(c.tempoFactor);
        const double playTempo = mapping->getArrangement()->getArrangementPlayTempo();
        const double cycle = mapping->getCycleDuration();
        ASSERT_NEAR(cycle, 2.0, 1e-9);
        ASSERT_NEAR(playTempo, c.tempoFactor, 1e-9);
        // The cycle lasts 2 s whatever the factor, and the frames are that time at 44100 Hz
        // divided by the play tempo: 2 × 44100 / 1 = 88200, and 2 × 44100 / 2 = 44100.
        const int64_t expected = c.tempoFactor == 1.0 ? 88200 : 44100;
        // The output format is changed only while the instrument is stopped, and it is started
        // again only if it was running before.
        const bool running = instrument->isRunning();
        if (running)
            instrument->stop();
        instrument->setOutputChannelFormat(c.output);
        if (running)
            instrument->run();
        // Both cases write to the same path; without this the second could read the first one's
        // file and pass.
        std::filesystem::remove(exported());

        // The answer has to be queued before the action, because the save dialog is asked and
        // answered inside it: the export is already running when act returns.
        Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
        act("exportSound");
        ASSERT_TRUE(controller->isExportingKeyMapping());
        EXPECT_EQ(rootView()->getSheetController() != nullptr, true) << "the progress sheet runs";
        // The count starts at the whole cycle and runs down to zero as buffers are rendered.
        EXPECT_EQ(mapping->getExportFramesLeft(), int32_t(expected));
        pumpUntilExported(mapping);
        EXPECT_FALSE(controller->isExportingKeyMapping());
        EXPECT_EQ(mapping->getExportSoundFile(), nullptr);
        EXPECT_EQ(rootView()->getSheetController(), nullptr);

        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(posixFilePath(exported())));
        ASSERT_NE(file.get(), nullptr);
        EXPECT_EQ(file->getFileFormat(), KTSoundFileFormatWAVE);
        EXPECT_EQ(file->getSampleCount(), expected);
        EXPECT_EQ(file->getChannelCount(), c.channels);
        EXPECT_EQ(file->getNativeSampleFormat(), KTAudioSampleFormatInt24);
        EXPECT_DOUBLE_EQ(file->getSampleRate(), 44100.0);
        std::vector<float> recorded(static_cast<size_t>(expected));
        file->getSamplesOfChannelForRange(recorded.data(), 0, 0, int(expected));
        // A silent file would have the right length and format too, so the first channel's peak is
        // what proves that the key was recorded.
        float peak = 0;
        for (float s : recorded)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.01f) << "the key's sound is in the file";
        // Frees key 60, which the next case maps again with its own phrase.
        program()->removeKeyMapping(mapping);
    }
}

TEST_F(ExportTest, CancelAndStallLeaveNoFile)
{
    OVKeyMapping* mapping = selectPhrase(2.0);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
    act("exportSound");
    ASSERT_TRUE(controller->isExportingKeyMapping());
    // Some sound is rendered first, so the cancel meets an export under way and not just one that
    // has been opened.
    ping();
    auto* sheet = rootView()->getSheetController();
    ASSERT_NE(sheet, nullptr);
    auto* cancel = KTCast<KTControl>(sheet->getNamedObjects()->getObjectForKey(KTSTR("CancelButton")));
    ASSERT_NE(cancel, nullptr);
    // The click takes the button's own route to the controller. A cancel by the user removes the
    // file and closes the sheet without an alert.
    cancel->performClick();
    EXPECT_FALSE(controller->isExportingKeyMapping());
    EXPECT_EQ(mapping->getExportSoundFile(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(exported()));
    EXPECT_EQ(rootView()->getSheetController(), nullptr);
    EXPECT_TRUE(alerts().empty());

    // Nothing renders the key: after 2 s without progress the export gives up.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
    act("exportSound");
    ASSERT_TRUE(controller->isExportingKeyMapping());
    // No buffer is rendered in this part, so the count stands still: 1.6 s is within the 2 s
    // allowed, and 0.5 s more makes 2.1 s, which is past it.
    eventLoop->advanceTime(1.6);
    EXPECT_TRUE(controller->isExportingKeyMapping());
    eventLoop->advanceTime(0.5);
    EXPECT_FALSE(controller->isExportingKeyMapping());
    EXPECT_FALSE(std::filesystem::exists(exported()));
    // The one alert belongs to the stall, as the cancel before it raised none.
    EXPECT_EQ(alerts().size(), 1u);
}

// The sound export is listed among the recently used files once written,
// under the name it was written with (the ".wav" the program adds to a name
// typed without it); a cancelled export is not, and one into a read-only
// folder says why in an alert titled with its file.
TEST_F(ExportTest, OnlyAWrittenExportIsListedUnderItsWaveName)
{
    OVKeyMapping* mapping = selectPhrase(2.0);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(path("Typed Take"));
    act("exportSound");
    ASSERT_TRUE(controller->isExportingKeyMapping());
    pumpUntilExported(mapping);
    ASSERT_FALSE(controller->isExportingKeyMapping());
    EXPECT_TRUE(std::filesystem::is_regular_file(path("Typed Take.wav")));
    EXPECT_EQ(dialogs().getWrittenFiles(), std::vector<std::string>{path("Typed Take.wav")});

    // Forgets the file written above, so that an empty list below speaks for the cancelled export
    // alone.
    dialogs().reset();
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
    act("exportSound");
    auto* sheet = rootView()->getSheetController();
    ASSERT_NE(sheet, nullptr);
    auto* cancel = KTCast<KTControl>(sheet->getNamedObjects()->getObjectForKey(KTSTR("CancelButton")));
    ASSERT_NE(cancel, nullptr);
    cancel->performClick();
    EXPECT_TRUE(dialogs().getWrittenFiles().empty()) << "a cancelled export is not listed";

    // The space and the non-ASCII characters must come through unchanged in both the path and the
    // alert's text.
    const std::string readOnly = path("lecture seule 読み取り専用");
    std::filesystem::create_directory(readOnly);
    // Without the write permission no file can be created in the folder, while read and execute
    // still let it be listed and entered.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Gives the permissions back however the test ends, a failed ASSERT included, so the folder
    // can be deleted afterwards.
    KTScopeExit writable([&] { std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all); });
    eventLoop->headless()->clearShownAlerts();
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(readOnly + "/Take");
    act("exportSound");
    EXPECT_FALSE(controller->isExportingKeyMapping());
    ASSERT_EQ(alerts().size(), 1u);
    // The title already carries the ".wav" that was not typed, so the extension is added before
    // the file is opened.
    EXPECT_EQ(alerts()[0].title, "The key could not be exported as '" + readOnly + "/Take.wav'.");
    EXPECT_EQ(alerts()[0].text, "The file is in the folder " + readOnly + ", which is read-only.");
    EXPECT_TRUE(dialogs().getWrittenFiles().empty());
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}

TEST_F(ExportTest, ABufferRunningAtTheFinishLeavesNoCountBehind)
{
    OVKeyMapping* mapping = selectPhrase(2.0);
    // Both ways an export can end, a regular stop and a cancel, must withstand the same late
    // write.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
        act("exportSound");
        ASSERT_TRUE(controller->isExportingKeyMapping());
        const int32_t full = mapping->getExportFramesLeft();
        // The late write is the count less 512, so a larger start keeps it above zero: 88200 - 512
        // = 87688 would be plainly visible if it stayed.
        ASSERT_GT(full, 512);
        // A voice's buffer runs as the export finishes: it read the count
        // while the file was there, and writes what it counted down once
        // the finish has begun.
        std::atomic<bool> inBuffer{false};
        std::thread audio([&] {
            KTRealTimeScope realTime;
            if (!instrument->beginRender())
                return;
            const int32_t read = mapping->getExportFramesLeft();
            inBuffer = true;
            // The file going away is the sign that the finish has begun. The old count is written
            // only then, and still before endRender, so a zero at the end means the count was
            // cleared after this write.
            while (mapping->getExportSoundFile())
                std::this_thread::yield();
            mapping->setExportFramesLeft(read - 512);
            instrument->endRender();
        });
        // The finish may start only once the thread is inside its buffer and has read the count;
        // otherwise the two would not overlap.
        while (!inBuffer)
            std::this_thread::yield();
        if (cancelled)
            controller->cancelExportKeyMapping(false);
        else
            controller->stopExportKeyMapping();
        // The thread must be done before the count is checked, or the check could come ahead of
        // the late write.
        audio.join();
        EXPECT_FALSE(controller->isExportingKeyMapping());
        EXPECT_EQ(mapping->getExportFramesLeft(), 0) << "no late count stays for the next export";
    }
    // The next export counts its whole cycle.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported());
    act("exportSound");
    ASSERT_TRUE(controller->isExportingKeyMapping());
    // 2 s at 44100 Hz; a leftover from the exports above would show here as a different number.
    EXPECT_EQ(mapping->getExportFramesLeft(), 88200);
    controller->cancelExportKeyMapping(false);
}

TEST_F(ExportTest, ACancelledDialogOrAnEmptyCycleExportsNothing)
{
    OVKeyMapping* mapping = selectPhrase(1.0);
    Platform::HeadlessFileDialogs::shared().queueCancel();
    act("exportSound");
    EXPECT_FALSE(controller->isExportingKeyMapping());
    EXPECT_TRUE(alerts().empty());

    // With the end moved onto the start the cycle has no length, so there are no frames to record.
    mapping->setCycleEndSongTime(mapping->getCycleStartSongTime());
    act("exportSound");
    EXPECT_FALSE(controller->isExportingKeyMapping());
    EXPECT_EQ(alerts().size(), 1u) << "an empty cycle says why";
    // The single record is the dialog cancelled above; the empty cycle is turned down before a
    // dialog is shown.
    EXPECT_TRUE(Platform::HeadlessFileDialogs::shared().getSaveRecords().size() == 1u) << "and asks for no file";
}

//==============================================================================
// MIDI export

TEST_F(ExportTest, TheMidiSheetShowsTheSettingsAndStoresThemOnlyOnExport)
{
    OVExportMidiSettings* settings = controller->getMidiExportSettings();
    EXPECT_FALSE(settings->quantized());
    EXPECT_FALSE(settings->usePitchBend());
    EXPECT_EQ(settings->getPitchBendRange(), 2);

    act("exportMidi");
    EXPECT_EQ(rootView()->getSheetController(), nullptr) << "nothing without a selected key";
    selectPhrase(1.0);
    act("exportMidi");
    auto* sheet = KTCast<OVExportMidiSheet>(rootView()->getSheetController());
    ASSERT_NE(sheet, nullptr);
    // The sheet edits the controller's settings object itself, not a copy. Cancelling therefore
    // keeps the edits in memory and only leaves the preferences alone, which is why the second
    // sheet below still exports with 12 and quantized.
    EXPECT_EQ(sheet->getDisplayGroup()->getObject(), settings);
    settings->setPitchBendRange(12);
    sheet->getDisplayGroup()->takeValueForKeyAtIndex(KTNumber::createWithBoolValue(true), KTSTR("quantized"), 0);
    EXPECT_TRUE(settings->quantized()) << "the sheet's bindings edit the settings";
    // Cancelling takes the sheet off the window while its own method is still running; this
    // reference keeps it alive through that.
    KTRef<OVExportMidiSheet> keep = KTRef<OVExportMidiSheet>::retain(sheet);
    sheet->handleAction(KTAction::createWithName(KTSTR("performCancel")));
    EXPECT_EQ(rootView()->getSheetController(), nullptr);
    EXPECT_EQ(preferences()->getObjectForKey(KTSTR("midiExportPitchBendRange")), nullptr) << "cancel stores nothing";

    act("exportMidi");
    sheet = KTCast<OVExportMidiSheet>(rootView()->getSheetController());
    ASSERT_NE(sheet, nullptr);
    // With the save dialog cancelled, stored preferences can only mean that they are written
    // whatever becomes of the file.
    Platform::HeadlessFileDialogs::shared().queueCancel();
    sheet->handleAction(KTAction::createWithName(KTSTR("performExport")));
    EXPECT_EQ(rootView()->getSheetController(), nullptr);
    EXPECT_TRUE(preferences()->getBoolValueForKey(KTSTR("midiExportQuantized")));
    EXPECT_FALSE(preferences()->getBoolValueForKey(KTSTR("midiExportPitchBend")));
    EXPECT_EQ(preferences()->getIntValueForKey(KTSTR("midiExportPitchBendRange")), 12) << "stored although the dialog was cancelled";

    // A new object shares nothing with the edited settings, so its values must come from the
    // preferences.
    KTRef<OVExportMidiSettings> restored = KTRef<OVExportMidiSettings>::adopt(KTNewObject<OVExportMidiSettings>());
    restored->initFromPreferences();
    EXPECT_EQ(restored->getPitchBendRange(), 12);
    EXPECT_TRUE(restored->quantized());
}

TEST_F(ExportTest, TheMidiFileHasATempoTrackThenTheKeysTrack)
{
    selectPhrase(1.0);
    const std::string midi = path("key.mid");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(midi);
    // Called directly, this goes straight to the save dialog without the settings sheet.
    controller->exportCurrentKeyMappingAsMidi();
    std::ifstream in(midi, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header chunk takes 14 bytes, 8 for its name and length and 6 for three words; the reads
    // below rely on them being there.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 4), "MThd");
    // MIDI files store the high byte first: the bytes 0x0C and 0x00 make 3072. The casts keep a
    // byte of 0x80 or more from turning negative where char is signed.
    auto word = [&](size_t at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
    EXPECT_EQ(word(8), 1) << "format";
    EXPECT_EQ(word(10), 2) << "tracks";
    // The division is the number of ticks in a quarter note, on which all times in the tracks
    // depend.
    EXPECT_EQ(word(12), 3072) << "division";
    // The first track has to begin directly after the 14 header bytes.
    EXPECT_EQ(bytes.substr(14, 4), "MTrk");
}

} // namespace
