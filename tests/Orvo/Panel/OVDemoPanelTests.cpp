// The panel with the demo program the project ships, worked through the
// panel's own controls: the selected key's Quantize slider dragged to its end
// and back gives the phrase back as it was, in its notes' places and in its
// sound; "Select played keys" moves the key table's selection with the key
// played.
#include "PanelTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct DemoNotePlace {
    double anchor, start, end;
};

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
};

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
    KTData* bytes = nullptr;
    KTCatchException([&] { bytes = KTData::createWithContentsOfFile(posixFilePath(file)); });
    ASSERT_NE(bytes, nullptr);
    DemoNoteOnReader notes;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithDataAndDelegate(bytes, &notes);
    ASSERT_EQ(KTCatchException([&] { reader->parse(); }), nullptr);
    ASSERT_EQ(notes.noteOns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(notes.noteOns[i].second, expected[i]) << "note " << i;
    // The demo's figure: three notes of rising loudness.
    EXPECT_EQ(expected, (std::vector<int>{113, 125, 127}));
}

} // namespace
