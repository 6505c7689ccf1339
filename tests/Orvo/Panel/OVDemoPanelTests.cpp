// The panel with the demo program the project ships, worked through the
// panel's own controls: the selected key's Quantize slider dragged to its end
// and back gives the phrase back as it was, in its notes' places and in its
// sound; at its end every key plays its notes on their score positions, in
// order, each note keeping its level and tone, and the keys of the sung
// figure strike its notes on the beats; the quantised MIDI export of
// every key holds real notes, the unquantised one every note; "Select
// played keys" moves the key table's selection with the key played; a program
// opened, made new or built from a bank folder after a key was selected shows
// its own phrase on that key, and the key controls edit it.
#include "PanelTestSupport.h"
#include "MidiNoteSpans.h"
#include "../Instrument/PitchTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVExportMidiSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct DemoNotePlace {
    double anchor, start, end;
};

constexpr size_t kDemoPitchWindow = 2048;

// Where each note of a render strikes, in seconds: the moment its attack
// reaches half its level (RMS over 2 ms, every 0.25 ms, within 6 dB of the
// highest it reaches in the next 150 ms), after its sound rose out of a gap
// (above 30 dB under the render's loudest, after 10 ms below 40 dB under
// it). The demo phrases sing their notes with short gaps between them. The
// half-level point is where a note is heard to strike and where the
// analysis anchored it; the sound before it leads to the attack.
std::vector<double> attacksOfNotes(const std::vector<float>& samples, double rate = 44100.0)
{
    const size_t window = size_t(0.002 * rate), hop = window / 8;
    std::vector<double> level;
    for (size_t from = 0; from + window <= samples.size(); from += hop) {
        double sum = 0;
        for (size_t i = from; i < from + window; ++i)
            sum += double(samples[i]) * samples[i];
        level.push_back(10 * std::log10(sum / double(window) + 1e-20));
    }
    if (level.empty())
        return {};
    const double loudest = *std::max_element(level.begin(), level.end());
    const size_t quietNeeded = size_t(0.010 * rate) / hop, attackSpan = size_t(0.150 * rate) / hop;
    std::vector<double> attacks;
    size_t quiet = quietNeeded;
    for (size_t i = 0; i < level.size(); ++i) {
        if (level[i] < loudest - 40) {
            ++quiet;
            continue;
        }
        if (level[i] <= loudest - 30)
            continue;
        if (quiet >= quietNeeded) {
            const size_t end = std::min(level.size(), i + attackSpan);
            const double top = *std::max_element(level.begin() + long(i), level.begin() + long(end));
            size_t at = i;
            while (level[at] < top - 6)
                ++at;
            attacks.push_back(double(at * hop + window) / rate);
        }
        quiet = 0;
    }
    return attacks;
}

class DemoPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loadDemoProgram();
    }

    KTSlider* slider(const char* name) { return KTCast<KTSlider>(controller->getValueForKey(KTString::createWithCString(name))); }

    QVMelody* melodyOfKey(uint8_t key)
    {
        OVKeyMapping* mapping = program()->getMappingForKey(key);
        QVArrangement* phrase = mapping ? mapping->getArrangement() : nullptr;
        return phrase ? static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(0))->getMelody() : nullptr;
    }
    std::vector<DemoNotePlace> placesOfKey(uint8_t key)
    {
        std::vector<DemoNotePlace> places;
        KTList* notes = melodyOfKey(key)->melodyNotes();
        for (int i = 0; i < notes->getCount(); ++i) {
            auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
            places.push_back({note->timeAnchorInMelody(), note->externalTimeStart(), note->externalTimeEnd()});
        }
        return places;
    }

    // A press on the slider's knob, dragged to the fraction of its travel and
    // let go, as the window's event loop hands the drag to the slider.
    void dragSliderTo(KTSlider* target, float fraction)
    {
        const _KTRect knob = target->getKnobRect();
        const _KTRect content = target->getContentRect();
        const _KTPoint press = KTMakePoint(knob.x + knob.width / 2, knob.y + knob.height / 2);
        const float travel = content.width - knob.width;
        const float x = content.x + fraction * travel + knob.width / 2;
        for (int step = 1; step <= 8; ++step) {
            const float along = press.x + (x - press.x) * float(step) / 8;
            postMouse(Platform::InputEvent::MouseDragged, target->transformPointToScreen(KTMakePoint(along, press.y)));
        }
        postMouse(Platform::InputEvent::MouseUp, target->transformPointToScreen(KTMakePoint(x, press.y)));
        target->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, target->transformPointToScreen(press), 1, KTPrimaryMouseButton, 0));
    }


    // The key's row clicked in the key table: the table's own action.
    void clickKeyRow(int key)
    {
        table->selectRow(OVProcessorController::getTableViewRowForKey(key), false);
        table->sendActionWithClickCount(1);
    }
    // The slider set and its action sent, as a click on its track does.
    void take(const char* name, float value)
    {
        KTSlider* target = slider(name);
        ASSERT_NE(target, nullptr);
        target->setFloatValue(value);
        target->sendAction();
    }
    // What the window shows of the selected key: the controller's selection,
    // the table's row, the key controls and, on its page, the editor.
    void expectShownKey(int key, OVKeyMapping* mapping)
    {
        EXPECT_EQ(controller->getSelectedKeyMapping(), mapping);
        EXPECT_EQ(controller->getSelectedArrangement(), mapping ? mapping->getArrangement() : nullptr);
        EXPECT_EQ(table->getLastSelectedRow(), OVProcessorController::getTableViewRowForKey(key));
        for (const char* name : {"pitchSlider", "formantSlider", "panoramaSlider", "quantizeSlider", "volumeSlider"})
            EXPECT_EQ(slider(name)->isEnabled(), mapping != nullptr) << name;
        if (mapping) {
            EXPECT_FLOAT_EQ(slider("panoramaSlider")->getFloatValue(), mapping->getPanorama());
            EXPECT_FLOAT_EQ(slider("quantizeSlider")->getFloatValue(), mapping->getQuantizeFactor());
        }
        OVEditorView* editor = controller->getEditorView();
        if (editor->getRootView())
            EXPECT_EQ(editor->getKeyMapping(), mapping);
        else
            EXPECT_TRUE(!editor->getKeyMapping() || editor->getKeyMapping() == mapping) << "a phrase of a program that went";
    }
    static std::string demoProgramPath() { return std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd"; }
    // The frequency at which each note of the key's phrase sounds: its pitch
    // centre moved by the key's pitch.
    std::vector<double> frequenciesOfKey(uint8_t key)
    {
        std::vector<double> frequencies;
        KTList* notes = melodyOfKey(key)->melodyNotes();
        const double octaves = program()->getMappingForKey(key)->getPitch();
        for (int i = 0; i < notes->getCount(); ++i) {
            auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
            frequencies.push_back(440.0 * std::exp2((note->pitchCenter() - 6900.0) / 1200.0 + octaves));
        }
        return frequencies;
    }

    // The level of a stretch of samples, in dB of full scale.
    static double rmsDecibels(const std::vector<float>& samples, size_t from, size_t count)
    {
        double sum = 0;
        for (size_t i = from; i < from + count && i < samples.size(); ++i)
            sum += double(samples[i]) * samples[i];
        return 10 * std::log10(sum / double(count) + 1e-20);
    }
    // The energy, in dB, of a harmonic of f0 in a Hann window of 4096
    // samples from a point: the spectrum summed over the band within half
    // the fundamental of it, so that a vibrato stays inside.
    static double harmonicDecibels(const std::vector<float>& samples, size_t from, double f0, int harmonic)
    {
        constexpr size_t window = 4096;
        const double spacing = 44100.0 / window;
        double energy = 0;
        for (int bin = int((harmonic - 0.5) * f0 / spacing) + 1; bin * spacing < (harmonic + 0.5) * f0; ++bin) {
            std::complex<double> sum = 0;
            const std::complex<double> step = std::polar(1.0, -2 * M_PI * bin / double(window));
            std::complex<double> turn = 1;
            for (size_t i = 0; i < window && from + i < samples.size(); ++i) {
                sum += (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / window)) * double(samples[from + i]) * turn;
                turn *= step;
            }
            energy += std::norm(sum);
        }
        return 10 * std::log10(energy + 1e-30);
    }

    // The key selected and its Quantize slider dragged to its end.
    void quantizeKeyFully(uint8_t key)
    {
        controller->selectArrangementForKey(key);
        KTSlider* quantize = slider("quantizeSlider");
        ASSERT_NE(quantize, nullptr);
        ASSERT_TRUE(quantize->isEnabled());
        dragSliderTo(quantize, 1.0f);
        ASSERT_FLOAT_EQ(program()->getMappingForKey(key)->getQuantizeFactor(), 1.0f);
    }

    // Export MIDI... of the key through the sheet's own controls: "Quantized
    // timing" clicked to the state asked for, then the sheet's export button,
    // the file saved where given.
    void exportMidiThroughSheet(uint8_t key, bool quantizedTiming, const std::string& file)
    {
        controller->selectArrangementForKey(key);
        controller->handleAction(KTAction::createWithName(KTSTR("exportMidi")));
        auto* sheet = KTCast<OVExportMidiSheet>(panel->getWindow()->getRootView()->getSheetController());
        ASSERT_NE(sheet, nullptr);
        auto* quantized = KTCast<KTControl>(sheet->getNamedObjects()->getObjectForKey(KTSTR("QuantizedSwitch")));
        ASSERT_NE(quantized, nullptr);
        if ((quantized->getIntValue() != 0) != quantizedTiming) {
            // A click on the check box, as the window's event loop hands it over.
            const _KTRect bounds = quantized->getBounds();
            const _KTPoint middle = quantized->transformPointToScreen(KTMakePoint(bounds.width / 2, bounds.height / 2));
            postMouse(Platform::InputEvent::MouseUp, middle);
            quantized->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, middle, 1, KTPrimaryMouseButton, 0));
        }
        ASSERT_EQ(controller->getMidiExportSettings()->quantized(), quantizedTiming);
        KTControl* exportButton = nullptr;
        KTList* subviews = sheet->getView()->getSubviews();
        for (int i = 0; i < subviews->getCount() && !exportButton; ++i)
            if (auto* control = KTCast<KTControl>(subviews->getObjectAtIndex(i)))
                if (control->getActionName() && control->getActionName()->isEqualToCString("performExport"))
                    exportButton = control;
        ASSERT_NE(exportButton, nullptr);
        Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
        exportButton->performClick();
    }
    // The notes of the key's phrase that sound: neither silence, noise nor muted.
    size_t soundingNotesOfKey(uint8_t key)
    {
        size_t sounding = 0;
        QVMelody* melody = melodyOfKey(key);
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            sounding += melody->noteAt(i)->isSilenceOrNoise() || melody->noteAt(i)->isMuted() ? 0 : 1;
        return sounding;
    }

    std::vector<uint8_t> mappedKeys()
    {
        std::vector<uint8_t> keys;
        for (int key = 0; key < 128; ++key)
            if (program()->getMappingForKey(uint8_t(key)))
                keys.push_back(uint8_t(key));
        return keys;
    }

};

class DemoProgramReplacementTest : public DemoPanelTest {};

TEST_F(DemoPanelTest, QuantizeToItsEndAndBackGivesThePhraseBackInPlaceAndSound)
{
    start();
    controller->selectArrangementForKey(64);
    KTSlider* quantize = slider("quantizeSlider");
    ASSERT_NE(quantize, nullptr);
    ASSERT_TRUE(quantize->isEnabled());
    OVKeyMapping* mapping = program()->getMappingForKey(64);
    const std::vector<DemoNotePlace> before = placesOfKey(64);
    ASSERT_EQ(before.size(), 3u);
    const std::vector<float> soundBefore = playKey(64);

    // Twice to the end and back, with a stop half-way on the second run.
    for (const std::vector<float>& run : {std::vector<float>{1.0f, 0.0f}, std::vector<float>{0.5f, 1.0f, 0.0f}}) {
        for (float fraction : run) {
            SCOPED_TRACE(fraction);
            dragSliderTo(quantize, fraction);
            EXPECT_FLOAT_EQ(mapping->getQuantizeFactor(), fraction);
            if (fraction == 1.0f) {
                // Quantised, the notes sit at their score positions, which are
                // not their own: the slider did move them.
                const std::vector<DemoNotePlace> quantized = placesOfKey(64);
                double moved = 0;
                for (size_t i = 0; i < before.size(); ++i)
                    moved += std::fabs(quantized[i].anchor - before[i].anchor);
                EXPECT_GT(moved, 0.01);
            }
        }
        const std::vector<DemoNotePlace> after = placesOfKey(64);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(after[i].anchor, before[i].anchor, 1e-9);
            EXPECT_NEAR(after[i].start, before[i].start, 1e-9);
            EXPECT_NEAR(after[i].end, before[i].end, 1e-9);
        }
    }
    const std::vector<float> soundAfter = playKey(64);
    ASSERT_EQ(soundAfter.size(), soundBefore.size());
    EXPECT_GT(peak(soundBefore), 0.01f);
    double difference = 0;
    for (size_t i = 0; i < soundBefore.size(); ++i)
        difference = std::max(difference, double(std::fabs(soundAfter[i] - soundBefore[i])));
    EXPECT_LT(difference, 1e-4) << "the phrase sounds as before";
}

// Quantize at its end, demo key 64 plays its figure on the beats at 120 beats
// a minute: each note starts, heard by its pitch, within 30 ms of 0.5 s after
// the one before.
TEST_F(DemoPanelTest, QuantizeAtItsEndPlaysTheFigureOnTheBeats)
{
    start();
    quantizeKeyFully(64);
    const std::vector<double> frequencies = frequenciesOfKey(64);
    ASSERT_EQ(frequencies.size(), 3u);
    const std::vector<float> played = playKey(64);
    ASSERT_GT(peak(played), 0.01f);
    const std::vector<double> onsets = onsetsOfNotes(played, frequencies);
    ASSERT_EQ(onsets.size(), 3u);
    RecordProperty("onsets", ::testing::PrintToString(onsets));
    EXPECT_NEAR(onsets[1] - onsets[0], 0.5, 0.03) << ::testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[2] - onsets[0], 1.0, 0.03) << ::testing::PrintToString(onsets);
}

// The keys of the sung figure strike its notes on the beats at 120 beats a
// minute once Quantize is at its end: heard by their attacks, the second and
// third notes come within 15 ms of 0.5 and 1 s after the first. At Quantize
// 0 the figure keeps the recording's own timing, whose third note comes
// more than 15 ms early.
TEST_F(DemoPanelTest, QuantizeAtItsEndStrikesTheFiguresNotesOnTheBeats)
{
    start();
    for (uint8_t key : {uint8_t(60), uint8_t(64), uint8_t(67)}) {
        SCOPED_TRACE(int(key));
        const std::vector<double> own = attacksOfNotes(playKey(key));
        ASSERT_EQ(own.size(), 3u) << ::testing::PrintToString(own);
        EXPECT_LT(own[2] - own[0], 1.0 - 0.015) << ::testing::PrintToString(own);
        quantizeKeyFully(key);
        const std::vector<float> played = playKey(key);
        ASSERT_GT(peak(played), 0.01f);
        const std::vector<double> attacks = attacksOfNotes(played);
        ASSERT_EQ(attacks.size(), 3u) << ::testing::PrintToString(attacks);
        RecordProperty("attacks" + std::to_string(key), ::testing::PrintToString(attacks));
        EXPECT_NEAR(attacks[1] - attacks[0], 0.5, 0.015) << ::testing::PrintToString(attacks);
        EXPECT_NEAR(attacks[2] - attacks[0], 1.0, 0.015) << ::testing::PrintToString(attacks);
        for (int i = 0; i < 8; ++i)
            render();
    }
}

// Quantize at its end on every key of the demo program: each note's onset
// (its anchor) lies on its score position, the notes keep their order and
// each keeps at least half the time it had, and each sounds in its place: a
// twentieth of a second into its time its pitch is the loudest of the
// phrase's.
TEST_F(DemoPanelTest, QuantizeAtItsEndKeepsEveryKeysNotesInOrderAndSounding)
{
    start();
    for (uint8_t key : mappedKeys()) {
        SCOPED_TRACE(int(key));
        const std::vector<DemoNotePlace> before = placesOfKey(key);
        quantizeKeyFully(key);
        const std::vector<DemoNotePlace> places = placesOfKey(key);
        ASSERT_EQ(places.size(), before.size());
        QVMelody* melody = melodyOfKey(key);
        for (size_t i = 0; i < places.size(); ++i) {
            const int position = melody->noteAt(int(i))->getCurrentScoreNotePositionQuanta();
            EXPECT_NEAR(places[i].anchor, melody->getTimeTrack()->getTimeForQuanta(position), 1e-3) << "note " << i;
            EXPECT_GT(places[i].end - places[i].start, 0.5 * (before[i].end - before[i].start)) << "note " << i;
            if (i > 0) {
                EXPECT_GT(places[i].anchor - places[i - 1].anchor, 0.5 * (before[i].anchor - before[i - 1].anchor)) << "note " << i;
            }
        }
        const std::vector<double> frequencies = frequenciesOfKey(key);
        const std::vector<float> samples = playKey(key);
        // Played from the note-on, the phrase's time line starts at the key's start.
        const double startTime = program()->getMappingForKey(key)->getStartSongTime();
        for (size_t i = 0; i < places.size(); ++i) {
            const size_t at = size_t(std::max(0.0, places[i].anchor - startTime + 0.05) * 44100);
            ASSERT_LT(at + kDemoPitchWindow, samples.size());
            EXPECT_GT(peak(samples, at, at + kDemoPitchWindow), 0.01f) << "note " << i << " sounds";
            EXPECT_EQ(loudestFrequencyAt(samples, at, frequencies), i) << "note " << i;
        }
        for (int i = 0; i < 8; ++i)
            render();
    }
}

// Quantize moves notes in time and leaves their sound alone: demo key 67
// plays the figure a fifth up, and each of its notes, heard from its own
// onset at Quantize 0 and with the slider at its end, keeps its level
// within 1 dB and the balance of its first three harmonics within 2 dB.
TEST_F(DemoPanelTest, QuantizeLeavesEachNotesLevelAndToneOfATransposedKey)
{
    start();
    constexpr uint8_t key = 67;
    ASSERT_NE(program()->getMappingForKey(key)->getPitch(), 0.0f) << "the key transposes its phrase";
    const std::vector<double> frequencies = frequenciesOfKey(key);
    ASSERT_EQ(frequencies.size(), 3u);
    controller->selectArrangementForKey(key);
    struct Heard {
        std::vector<double> level, second, third;
    };
    auto hear = [&] {
        Heard heard;
        const std::vector<DemoNotePlace> places = placesOfKey(key);
        const double startTime = program()->getMappingForKey(key)->getStartSongTime();
        const std::vector<float> samples = playKey(key, 1.6);
        for (int i = 0; i < 8; ++i)
            render();
        for (size_t i = 0; i < places.size(); ++i) {
            // A third of a second of the note's steady part.
            const size_t from = size_t((places[i].anchor - startTime + 0.05) * 44100);
            const size_t count = size_t(0.33 * 44100);
            EXPECT_LE(from + count, samples.size());
            heard.level.push_back(rmsDecibels(samples, from, count));
            const double first = harmonicDecibels(samples, from, frequencies[i], 1);
            heard.second.push_back(harmonicDecibels(samples, from, frequencies[i], 2) - first);
            heard.third.push_back(harmonicDecibels(samples, from, frequencies[i], 3) - first);
        }
        return heard;
    };
    const Heard unquantised = hear();
    dragSliderTo(slider("quantizeSlider"), 1.0f);
    ASSERT_FLOAT_EQ(program()->getMappingForKey(key)->getQuantizeFactor(), 1.0f);
    const Heard quantised = hear();
    ASSERT_EQ(quantised.level.size(), unquantised.level.size());
    for (size_t i = 0; i < unquantised.level.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "note " << i);
        EXPECT_GT(unquantised.level[i], -40.0) << "the note sounds";
        EXPECT_NEAR(quantised.level[i], unquantised.level[i], 1.0);
        EXPECT_NEAR(quantised.second[i], unquantised.second[i], 2.0);
        EXPECT_NEAR(quantised.third[i], unquantised.third[i], 2.0);
    }
}

// Every key of the demo program, at Quantize 0 and at its end: each note,
// heard from its own onset, keeps within 3 dB the level it has on its
// phrase's own key (the key that plays it untransposed), and Quantize moves
// no note's level by more than 1 dB.
TEST_F(DemoPanelTest, EveryKeysNotesKeepTheirLevelAcrossKeysAndQuantize)
{
    start();
    // Each note's level over the steady part of its time, as the key plays it.
    auto levelsOfKey = [&](uint8_t key) {
        const std::vector<DemoNotePlace> places = placesOfKey(key);
        const double startTime = program()->getMappingForKey(key)->getStartSongTime();
        const std::vector<float> samples = playKey(key, 2.2);
        for (int i = 0; i < 8; ++i)
            render();
        std::vector<double> levels;
        for (size_t i = 0; i < places.size(); ++i) {
            const double end = i + 1 < places.size() ? std::min(places[i].end, places[i + 1].anchor) : places[i].end;
            const double from = places[i].anchor - startTime + 0.05;
            const double seconds = std::min(0.3, end - places[i].anchor - 0.1);
            EXPECT_GT(seconds, 0.1) << "note " << i << " lasts";
            EXPECT_LE(size_t((from + seconds) * 44100), samples.size());
            levels.push_back(rmsDecibels(samples, size_t(from * 44100), size_t(seconds * 44100)));
        }
        return levels;
    };
    const std::vector<uint8_t> keys = mappedKeys();
    ASSERT_EQ(keys.size(), 25u);
    std::map<uint8_t, std::vector<double>> unquantised, quantised;
    for (uint8_t key : keys)
        unquantised[key] = levelsOfKey(key);
    for (uint8_t key : keys) {
        quantizeKeyFully(key);
        quantised[key] = levelsOfKey(key);
    }
    double acrossKeys = 0, acrossQuantize = 0;
    for (uint8_t key : keys) {
        SCOPED_TRACE(int(key));
        const int ownKey = key - int(std::lround(program()->getMappingForKey(key)->getPitch() * 12));
        ASSERT_TRUE(unquantised.count(uint8_t(ownKey))) << "the phrase's own key " << ownKey << " is mapped";
        ASSERT_EQ(unquantised[key].size(), unquantised[uint8_t(ownKey)].size());
        ASSERT_EQ(quantised[key].size(), unquantised[key].size());
        for (size_t i = 0; i < unquantised[key].size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "note " << i);
            EXPECT_GT(unquantised[key][i], -40.0) << "the note sounds";
            EXPECT_NEAR(unquantised[key][i], unquantised[uint8_t(ownKey)][i], 3.0) << "against the own key";
            EXPECT_NEAR(quantised[key][i], quantised[uint8_t(ownKey)][i], 3.0) << "against the own key, quantised";
            EXPECT_NEAR(quantised[key][i], unquantised[key][i], 1.0) << "against Quantize 0";
            acrossKeys = std::max({acrossKeys, std::fabs(unquantised[key][i] - unquantised[uint8_t(ownKey)][i]),
                std::fabs(quantised[key][i] - quantised[uint8_t(ownKey)][i])});
            acrossQuantize = std::max(acrossQuantize, std::fabs(quantised[key][i] - unquantised[key][i]));
        }
    }
    RecordProperty("largest_dB_against_own_key", ::testing::PrintToString(acrossKeys));
    RecordProperty("largest_dB_against_quantize_0", ::testing::PrintToString(acrossQuantize));
}

// Export MIDI... of every demo key with "Quantized timing" on, through the
// sheet's own controls: read back, every note lasts, no two notes of one
// pitch start together, and key 64's figure starts on three beats.
TEST_F(DemoPanelTest, TheQuantisedMidiExportOfEveryKeyHoldsRealNotes)
{
    for (uint8_t key : mappedKeys()) {
        SCOPED_TRACE(int(key));
        const std::string file = path("key" + std::to_string(key) + ".mid");
        ASSERT_NO_FATAL_FAILURE(exportMidiThroughSheet(key, true, file));

        MidiNoteSpanReader notes;
        ASSERT_NO_FATAL_FAILURE(readMidiFile(file, &notes));
        ASSERT_EQ(notes.spans.size(), soundingNotesOfKey(key));
        expectRealNotes(notes);
        if (key == 64) {
            ASSERT_EQ(notes.spans.size(), 3u);
            const int64_t first = std::get<2>(notes.spans[0]);
            EXPECT_EQ(std::get<2>(notes.spans[1]) - first, 3072);
            EXPECT_EQ(std::get<2>(notes.spans[2]) - first, 6144);
        }
    }
}

// Export MIDI... with "Quantized timing" off, of a key of each phrase, its
// Quantize slider at 0, half-way and its end: read back, the file holds
// every note the key plays, each a real note, in the phrase's order. A
// quantised time puts the first note's lead-in before the phrase's start;
// the note is kept and starts with the file.
TEST_F(DemoPanelTest, TheUnquantisedMidiExportHoldsEveryNoteAtAnyQuantize)
{
    for (uint8_t key : {uint8_t(52), uint8_t(64), uint8_t(72)}) {
        controller->selectArrangementForKey(key);
        std::vector<int> unquantised;
        for (float fraction : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "key " << int(key) << " quantize " << fraction);
            dragSliderTo(slider("quantizeSlider"), fraction);
            ASSERT_FLOAT_EQ(program()->getMappingForKey(key)->getQuantizeFactor(), fraction);
            const std::string file = path("key" + std::to_string(key) + "-" + std::to_string(int(fraction * 100)) + ".mid");
            ASSERT_NO_FATAL_FAILURE(exportMidiThroughSheet(key, false, file));

            MidiNoteSpanReader notes;
            ASSERT_NO_FATAL_FAILURE(readMidiFile(file, &notes));
            ASSERT_EQ(notes.spans.size(), soundingNotesOfKey(key));
            expectRealNotes(notes);
            EXPECT_EQ(std::get<2>(notes.spans[0]), 0) << "the first note starts with the file";
            for (size_t i = 1; i < notes.spans.size(); ++i)
                EXPECT_GT(std::get<2>(notes.spans[i]), std::get<2>(notes.spans[i - 1])) << "note " << i;
            std::vector<int> pitches;
            for (const auto& span : notes.spans)
                pitches.push_back(std::get<1>(span));
            if (fraction == 0.0f)
                unquantised = pitches;
            EXPECT_EQ(pitches, unquantised) << "the notes of the phrase unquantised";
        }
    }
}

// A program saved before its notes had score positions (every note at 0)
// reads back with them: Quantize then has places to put the notes.
TEST_F(DemoPanelTest, AProgramSavedWithoutScorePositionsReadsWithThem)
{
    QVMelody* melody = melodyOfKey(64);
    std::vector<int> found;
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i) {
        found.push_back(melody->noteAt(i)->getCurrentScoreNotePositionQuanta());
        melody->noteAt(i)->setScoreNotePositionQuanta(0, melody->getTimeTrack(), false, false);
    }
    ASSERT_EQ(found, (std::vector<int>{0, 3072, 6144}));
    const std::string file = path("without-positions.zphd");
    ASSERT_TRUE(instrument->getParameterState()->writeToFile(posixFilePath(file)));
    KTString* reason = nullptr;
    ASSERT_EQ(instrument->loadProgramFile(posixFilePath(file), false, &reason, nullptr), OVProgramFileLoaded) << textOf(reason);
    raiseAndPoll({9});
    melody = melodyOfKey(64);
    std::vector<int> read;
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        read.push_back(melody->noteAt(i)->getCurrentScoreNotePositionQuanta());
    EXPECT_EQ(read, found);
}

// Played on the MIDI keyboard with "Select played keys" on, a key becomes the
// key of the editor and the key table's selected row alike.
TEST_F(DemoPanelTest, APlayedKeyIsSelectedInTheKeyTableAsInTheEditor)
{
    auto* autoselect = KTCast<KTControl>(controller->getValueForKey(KTSTR("autoselectSwitch")));
    ASSERT_NE(autoselect, nullptr);
    autoselect->setIntValue(1);
    controller->getTabView()->selectItemAtIndex(1);
    ASSERT_NE(controller->getEditorView()->getRootView(), nullptr) << "the editor's page is shown";
    // A key chosen in the table first, as the user does.
    table->selectRow(OVProcessorController::getTableViewRowForKey(52));
    controller->handleAction(KTAction::createWithName(KTSTR("OVSelectKeyAction")));
    ASSERT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(52));

    for (uint8_t key : {uint8_t(60), uint8_t(67), uint8_t(48)}) {
        SCOPED_TRACE(int(key));
        send({0x90, key, 100});
        bool selected = false;
        for (int i = 0; i < 1000 && !selected; ++i) {
            ping();
            controller->idle();
            selected = controller->getSelectedKeyMapping() == program()->getMappingForKey(key);
        }
        ASSERT_TRUE(selected);
        EXPECT_EQ(controller->getEditorView()->getKeyMapping(), program()->getMappingForKey(key));
        EXPECT_EQ(table->getLastSelectedRow(), OVProcessorController::getTableViewRowForKey(key));
        send({0x80, key, 0});
        ping();
        controller->idle();
    }

    // Back on the browser's page, Delete removes the key the table shows
    // selected: the one played last.
    controller->getTabView()->selectItemAtIndex(0);
    const int shownRow = table->getLastSelectedRow();
    ASSERT_GE(shownRow, 0);
    const int shownKey = OVProcessorController::getKeyForTableViewRow(shownRow);
    ASSERT_NE(program()->getMappingForKey(uint8_t(shownKey)), nullptr);
    // A key still held is kept: wait until the instrument has let it go.
    bool released = false;
    for (int i = 0; i < 1000 && !released; ++i) {
        uint8_t pressed[128] = {};
        controller->getInstrument()->copyPressedNoteNumbers(pressed);
        released = !pressed[shownKey & 0x7F];
        if (!released)
            ping();
    }
    ASSERT_TRUE(released);
    controller->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), 0x4000, 0));
    EXPECT_EQ(program()->getMappingForKey(uint8_t(shownKey)), nullptr) << "the key the table showed selected went";
    EXPECT_NE(program()->getMappingForKey(52), nullptr) << "the key chosen in the table before playing stays";
    EXPECT_EQ(shownKey, 48);
}

// The key table's rows begin at its top: it shows no column titles.
TEST_F(DemoPanelTest, TheKeyTableShowsNoColumnTitles)
{
    EXPECT_FALSE(table->showsHeaderView());
    EXPECT_EQ(table->getTableHeaderView(), nullptr);
}

// The note-ons a Standard MIDI File holds, in the order it holds them.
class DemoNoteOnReader : public KTMidiFileReaderDelegate {
public:
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader*, uint8_t status, uint8_t key, uint8_t velocity) override
    {
        if ((status & 0xF0) == 0x90 && velocity > 0)
            noteOns.push_back({key, velocity});
    }
    std::vector<std::pair<int, int>> noteOns;
};

// Export MIDI... of a demo key: each note's velocity follows its loudness
// within the phrase through the phrase's velocity map (low 0, high 1, power
// 0.5): 127 x the square root of its peak energy over the phrase's loudest.
TEST_F(DemoPanelTest, ExportedNotesTakeTheirVelocityFromTheirLoudnessInThePhrase)
{
    QVMelody* melody = melodyOfKey(64);
    ASSERT_NE(melody, nullptr);
    std::vector<int> expected;
    float loudest = 0;
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        loudest = std::max(loudest, melody->noteAt(i)->getMaximumDisplayAmplitude());
    ASSERT_GT(loudest, 0) << "the analysis gives the notes their energy";
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        expected.push_back(int(127 * std::sqrt(melody->noteAt(i)->getMaximumDisplayAmplitude() / loudest) + 0.5));
    controller->selectArrangementForKey(64);
    const std::string file = path("Figure.mid");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(file);
    controller->exportCurrentKeyMappingAsMidi();
    DemoNoteOnReader notes;
    ASSERT_NO_FATAL_FAILURE(readMidiFile(file, &notes));
    ASSERT_EQ(notes.noteOns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(notes.noteOns[i].second, expected[i]) << "note " << i;
    // The demo's figure: three notes of rising loudness.
    EXPECT_EQ(expected, (std::vector<int>{113, 125, 127}));
}

// Program > Open... after a key was selected, from the browser's page and
// from the editor's, three times over: the key stays selected with the
// opened program's phrase on it, in the key controls, the key table and the
// editor, and a Quantize drag then moves the opened phrase's notes. Each step
// runs in a pool of its own, drained after it as the window drains one after
// each event, so that the program an Open replaces is gone at once.
TEST_F(DemoProgramReplacementTest, OpeningAProgramAfterAKeyWasSelectedShowsTheOpenedKey)
{
    const std::vector<DemoNotePlace> filed = placesOfKey(64);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        controller->getTabView()->selectItemAtIndex(tab);
        for (int open = 0; open < 3; ++open) {
            SCOPED_TRACE(open);
            {
                KTScopedAutoreleasePool step;
                clickKeyRow(64);
                ASSERT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(64));
                take("panoramaSlider", 0.6f);
                ASSERT_FLOAT_EQ(program()->getMappingForKey(64)->getPanorama(), 0.6f);
            }
            {
                KTScopedAutoreleasePool step;
                dialogs().queueOpenAnswer({demoProgramPath()});
                ASSERT_TRUE(chooseProgramCommand("Open..."));
            }
            ASSERT_EQ(dialogs().getOpenRecords().size(), size_t(open + 1));
            OVKeyMapping* opened = program()->getMappingForKey(64);
            ASSERT_NE(opened, nullptr);
            // The file's panorama, not the edit made before it was opened.
            EXPECT_NE(opened->getPanorama(), 0.6f);
            expectShownKey(64, opened);
            KTTableColumn* phrases = table->getTableColumnAtIndex(1);
            ASSERT_EQ(textOf(phrases->getTitle()), "Phrase");
            EXPECT_EQ(textOf(KTCast<KTString>(controller->getValueForTableViewRow(table, OVProcessorController::getTableViewRowForKey(64), phrases))),
                textOf(opened->getTitle()));

            // The opened phrase as filed, then quantised by the slider.
            std::vector<DemoNotePlace> places = placesOfKey(64);
            ASSERT_EQ(places.size(), filed.size());
            EXPECT_NEAR(places[0].anchor, filed[0].anchor, 1e-9);
            {
                KTScopedAutoreleasePool step;
                dragSliderTo(slider("quantizeSlider"), 1.0f);
            }
            EXPECT_FLOAT_EQ(opened->getQuantizeFactor(), 1.0f);
            places = placesOfKey(64);
            double moved = 0;
            for (size_t i = 0; i < filed.size(); ++i)
                moved += std::fabs(places[i].anchor - filed[i].anchor);
            EXPECT_GT(moved, 0.01);
        }
        dialogs().reset();
    }
}

// New, and a default program chosen from the panel's combo box, after a key
// was selected on the editor's page: New leaves the key with nothing on it
// and the key controls off; the default program selects its first key, whose
// phrase the editor shows and the key controls edit.
TEST_F(DemoProgramReplacementTest, NewOrADefaultProgramAfterAKeyWasSelectedShowsTheNewProgram)
{
    OVProgramComboBox* comboBox = programComboBox();
    ASSERT_NE(comboBox, nullptr);
    for (const char* folder : {"", "Plucks", "Voices"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(instrument->loadProgramFile(posixFilePath(demoProgramPath()), false, nullptr, nullptr), OVProgramFileLoaded);
        raiseAndPoll({9});
        controller->getTabView()->selectItemAtIndex(1);
        clickKeyRow(64);
        ASSERT_EQ(controller->getEditorView()->getKeyMapping(), program()->getMappingForKey(64));
        if (!*folder) {
            ASSERT_TRUE(chooseProgramCommand("New"));
            EXPECT_EQ(textOf(program()->getTitle()), "New Program");
            expectShownKey(64, nullptr);
            EXPECT_EQ(controller->getEditorView()->getKeyMapping(), nullptr);
            // The quantise slider is off and edits nothing.
            take("quantizeSlider", 1.0f);
            EXPECT_EQ(program()->getMappingForKey(64), nullptr);
            continue;
        }
        KTRef<KTMenu> menu = KTRef<KTMenu>::retain(comboBox->createMenu());
        KTMenuItem* item = nullptr;
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            if (textOf(menu->getItemAtIndex(i)->getTitle()) == folder)
                item = menu->getItemAtIndex(i);
        ASSERT_NE(item, nullptr);
        item->sendAction();
        EXPECT_EQ(textOf(program()->getTitle()), folder);
        OVKeyMapping* first = program()->getMappingForKey(36);
        ASSERT_NE(first, nullptr);
        controller->getTabView()->selectItemAtIndex(1);
        expectShownKey(36, first);
        take("quantizeSlider", 1.0f);
        EXPECT_FLOAT_EQ(first->getQuantizeFactor(), 1.0f);
    }
}

// A program made current outside the panel (a program file the application
// opens, a host's saved state): until the panel's next poll the selection
// still reads the replaced key safely; at the poll it follows the new program.
TEST_F(DemoProgramReplacementTest, AProgramReplacedOutsideThePanelIsFollowedAtTheNextPoll)
{
    controller->getTabView()->selectItemAtIndex(1);
    clickKeyRow(64);
    take("panoramaSlider", -0.5f);
    KTRef<KTData> state = KTRef<KTData>::retain(instrument->getParameterState());
    ASSERT_TRUE(state);
    ASSERT_EQ(instrument->loadProgramFile(posixFilePath(demoProgramPath()), false, nullptr, nullptr), OVProgramFileLoaded);
    // The key controls refreshed before the poll (as an undo in the editor
    // refreshes them) read the key the program had.
    EXPECT_FLOAT_EQ(controller->getSelectedKeyMapping()->getPanorama(), -0.5f);
    controller->updateArrangementControls();
    EXPECT_FLOAT_EQ(slider("panoramaSlider")->getFloatValue(), -0.5f);
    controller->idle();
    OVKeyMapping* opened = program()->getMappingForKey(64);
    ASSERT_NE(opened, nullptr);
    expectShownKey(64, opened);
    EXPECT_NE(opened->getPanorama(), -0.5f);

    // The saved state back, as a host gives it.
    instrument->setParameterState(state.get());
    controller->idle();
    OVKeyMapping* restored = program()->getMappingForKey(64);
    ASSERT_NE(restored, nullptr);
    EXPECT_FLOAT_EQ(restored->getPanorama(), -0.5f);
    expectShownKey(64, restored);
}

} // namespace
