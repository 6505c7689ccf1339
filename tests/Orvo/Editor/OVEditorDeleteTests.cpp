// Delete in the note editor, on the demo program: the notes deleted leave
// what the key plays, what is saved and what is copied with the key, the
// pitch ruler follows the notes left, and a program saved with a deleted note
// still listed by its recording's segment opens, plays and closes clean.
#include "EditorTestSupport.h"

#include "../Driver/ZephraProcess.h"
#include "../Instrument/PitchTestSupport.h"
#include "../Panel/MidiNoteSpans.h"

#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// How a user deletes the selected notes.
enum class DeleteBy { ForwardDeleteFlag, BackspaceFlag, DeleteKeyInTheWindow };

class EditorDeleteTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loadDemoProgram();
    }
    void TearDown() override
    {
        KTEvent::setCurrentEvent(nullptr);
        EditorTest::TearDown();
    }

    // The key chosen in the key table with the editor's page shown.
    void showKey(int key)
    {
        controller->getTabView()->selectItemAtIndex(1);
        controller->selectArrangementForKey(key);
        ASSERT_EQ(editor->getKeyMapping(), program()->getMappingForKey(uint8_t(key)));
    }
    void deleteSelected(DeleteBy how)
    {
        if (how == DeleteBy::DeleteKeyInTheWindow) {
            // As the desktop hands the key over: to the window, whose first
            // responder is the editor the user clicked into.
            panel->getWindow()->setFirstResponder(editor);
            Platform::InputEvent key;
            key.kind = Platform::InputEvent::KeyDown;
            key.window = panel->getWindow()->getPrivate();
            key.keySymbol = Platform::KeySymbol::Delete;
            ASSERT_TRUE(eventLoop->headless()->deliverInputEvent(key));
        } else {
            const int flag = how == DeleteBy::ForwardDeleteFlag ? KTForwardDeleteKeyFlag : KTBackspaceKeyFlag;
            ASSERT_TRUE(editor->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), flag, 0)));
        }
        if (KTUndoManager* manager = editor->getUndoManager())
            manager->newUndoFrame();
    }
    void selectAndDelete(int index, DeleteBy how)
    {
        editor->selectNotes(KTList::createWithObjects(note(index), nullptr));
        ASSERT_EQ(editor->getSelectedNotes()->getCount(), 1);
        deleteSelected(how);
    }

    // The notes heard when the key is played, as MIDI note numbers, each
    // heard in at least three stretches of a render.
    std::vector<int> notesHeardOnKey(int key, double seconds = 1.5)
    {
        std::vector<int> notes;
        for (const auto& [number, stretches] : notesHeard(playKey(uint8_t(key), seconds)))
            if (stretches >= 3)
                notes.push_back(number);
        return notes;
    }
    QVMelody* melodyOfKey(int key)
    {
        OVKeyMapping* mapping = program()->getMappingForKey(uint8_t(key));
        QVArrangement* phrase = mapping ? mapping->getArrangement() : nullptr;
        return phrase ? static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(0))->getMelody() : nullptr;
    }
    // Every note a segment of the melody plays is one the melody holds, and
    // every note of the melody is played by its segment.
    static void expectSegmentsPlayOnlyTheMelodysNotes(QVMelody* melody)
    {
        ASSERT_NE(melody, nullptr);
        KTList* notes = melody->melodyNotes();
        for (int i = 0; i < notes->getCount(); ++i) {
            auto* held = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
            QVWaveSegment* segment = held->containingWaveSegment();
            ASSERT_NE(segment, nullptr) << "note " << i;
            EXPECT_TRUE(segment->getNotes()->containsObjectIdenticalTo(held)) << "note " << i;
            for (int k = 0; k < segment->getNotes()->getCount(); ++k)
                EXPECT_TRUE(notes->containsObjectIdenticalTo(segment->getNotes()->getObjectAtIndex(k)))
                    << "a note of the segment of note " << i << " that the melody does not hold";
        }
    }

    // The key's row dragged onto another key's row with the modifier keys
    // held: Command moves, Option or Command and Shift copy.
    void dragKey(int from, int to, int keyFlags)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        table->selectRow(OVProcessorController::getTableViewRowForKey(from), false);
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, keyFlags));
        ASSERT_TRUE(controller->tableViewWillProvideSelectedObjects(table, pasteboard));
        ASSERT_TRUE(controller->tableViewWillPerformDragging(table, pasteboard, OVProcessorController::getTableViewRowForKey(to)));
        KTEvent::setCurrentEvent(nullptr);
    }
    void dropPhraseFromBrowser(KTFilePath* phrase, int key)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        ASSERT_TRUE(controller->browserWillProvideItems(controller->getBrowser(), KTList::createWithObjects(phrase, nullptr), pasteboard));
        ASSERT_TRUE(controller->tableViewWillPerformDragging(table, pasteboard, OVProcessorController::getTableViewRowForKey(key)));
    }
    void saveProgramAs(const std::string& file)
    {
        dialogs().queueSaveAnswer(file);
        ASSERT_TRUE(chooseProgramCommand("Save..."));
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    void openProgram(const std::string& file)
    {
        dialogs().queueOpenAnswer({file});
        ASSERT_TRUE(chooseProgramCommand("Open..."));
    }

    // Whether the window's next drawing draws the view: one of the
    // rectangles its root view holds to draw meets the view's visible part.
    bool willBeDrawnAnew(KTView* view)
    {
        KTView* root = panel->getWindow()->getRootView();
        const _KTRect visible = view->getVisibleRect();
        const _KTPoint origin = view->transformPointToView(KTMakePoint(visible.x, visible.y), root);
        const _KTRect inRoot = KTMakeRect(origin.x, origin.y, visible.width, visible.height);
        KTStorage* rects = root->getInvalidRects();
        for (int i = 0; rects && i < rects->getCount(); ++i)
            if (KTIntersectsRect(inRoot, *static_cast<_KTRect*>(rects->getElementAtIndex(i))))
                return true;
        return false;
    }

    // The program file played by the program itself, offline, to its end:
    // what it reported, the sanitizers' reports among it.
    static ZephraRun playWithTheDriver(const std::string& programFile)
    {
        ZephraProcessFolder folder;
        std::filesystem::copy_file(programFile, folder.path / "played.zphd");
        return runZephra(folder, {"played.zphd", "--headless", "--offline", "played.wav", "--seconds", "1"}, std::chrono::seconds(300));
    }
    static void expectCleanRun(const ZephraRun& run)
    {
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
            EXPECT_EQ(run.errors.find(report), std::string::npos) << run.errors;
    }
};

// Demo key 64 plays C, E and G of its phrase, transposed by the key.
constexpr int kDemoKey = 64;

TEST_F(EditorDeleteTest, ADeletedNoteLeavesWhatTheKeyPlaysTheOthersStayAndUndoBringsItBack)
{
    start();
    showKey(kDemoKey);
    ASSERT_EQ(melody()->melodyNotes()->getCount(), 3);
    const std::vector<int> before = notesHeardOnKey(kDemoKey);
    ASSERT_EQ(before.size(), 3u) << "three notes, one after the other, in pitch order";

    const struct {
        int index;
        DeleteBy how;
    } cases[] = {{1, DeleteBy::ForwardDeleteFlag}, {0, DeleteBy::BackspaceFlag}, {2, DeleteBy::DeleteKeyInTheWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        selectAndDelete(c.index, c.how);
        ASSERT_EQ(melody()->melodyNotes()->getCount(), 2);
        expectSegmentsPlayOnlyTheMelodysNotes(melody());
        std::vector<int> others = before;
        others.erase(others.begin() + c.index);
        EXPECT_EQ(notesHeardOnKey(kDemoKey), others) << "the deleted note is not heard, the others are";

        perform("KTUndo");
        ASSERT_EQ(melody()->melodyNotes()->getCount(), 3);
        expectSegmentsPlayOnlyTheMelodysNotes(melody());
        EXPECT_EQ(notesHeardOnKey(kDemoKey), before) << "the undo brings it back in the sound too";
    }
}

// Delete closes the gap the note leaves: the notes after it move up to its
// place, and with them their places on the score. Under Quantize at its
// end, G of demo key 64 then sounds on the second beat, the quantised MIDI
// export puts it there too, and Quantize taken back to 0 and to its end
// again leaves it there: the gap does not open again.
TEST_F(EditorDeleteTest, ADeleteUnderQuantizeClosesTheGapInTheSoundTheQuantisedMidiAndAfterQuantizingAgain)
{
    start();
    showKey(kDemoKey);
    auto* quantize = KTCast<KTSlider>(controller->getValueForKey(KTSTR("quantizeSlider")));
    ASSERT_NE(quantize, nullptr);
    auto quantizeTo = [&](float value) {
        quantize->setFloatValue(value);
        quantize->sendAction();
        ASSERT_FLOAT_EQ(program()->getMappingForKey(kDemoKey)->getQuantizeFactor(), value);
    };
    ASSERT_NO_FATAL_FAILURE(quantizeTo(1.0f));
    selectAndDelete(1, DeleteBy::ForwardDeleteFlag);
    ASSERT_EQ(melody()->melodyNotes()->getCount(), 2);
    const double octaves = program()->getMappingForKey(kDemoKey)->getPitch();
    std::vector<double> frequencies;
    for (int i = 0; i < 2; ++i)
        frequencies.push_back(440.0 * std::exp2((note(i)->pitchCenter() - 6900.0) / 1200.0 + octaves));
    auto expectGOnTheSecondBeat = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<double> onsets = onsetsOfNotes(playKey(uint8_t(kDemoKey)), frequencies);
        ASSERT_EQ(onsets.size(), 2u) << ::testing::PrintToString(onsets);
        EXPECT_NEAR(onsets[1] - onsets[0], 0.5, 0.03) << ::testing::PrintToString(onsets);
        for (int i = 0; i < 8; ++i)
            render();
    };
    expectGOnTheSecondBeat("after the Delete");

    const std::string file = path("After a delete.mid");
    controller->getMidiExportSettings()->setQuantized(true);
    dialogs().queueSaveAnswer(file);
    controller->exportCurrentKeyMappingAsMidi();
    MidiNoteSpanReader notes;
    ASSERT_NO_FATAL_FAILURE(readMidiFile(file, &notes));
    ASSERT_EQ(notes.spans.size(), 2u);
    expectRealNotes(notes);
    EXPECT_EQ(std::get<2>(notes.spans[1]) - std::get<2>(notes.spans[0]), 3072) << "G on the second beat";

    ASSERT_NO_FATAL_FAILURE(quantizeTo(0.0f));
    expectGOnTheSecondBeat("at Quantize 0");
    ASSERT_NO_FATAL_FAILURE(quantizeTo(1.0f));
    expectGOnTheSecondBeat("at Quantize 1 again");
}

TEST_F(EditorDeleteTest, WhatIsSavedAfterADeleteHoldsNoDeletedNoteAndPlaysWithoutIt)
{
    start();
    showKey(kDemoKey);
    const std::vector<int> before = notesHeardOnKey(kDemoKey);
    ASSERT_EQ(before.size(), 3u);
    selectAndDelete(1, DeleteBy::ForwardDeleteFlag);
    const std::string file = path("After a delete.zphd");
    saveProgramAs(file);

    ASSERT_TRUE(chooseProgramCommand("New"));
    ASSERT_EQ(program()->getMappingForKey(kDemoKey), nullptr);
    openProgram(file);
    QVMelody* reopened = melodyOfKey(kDemoKey);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->melodyNotes()->getCount(), 2);
    expectSegmentsPlayOnlyTheMelodysNotes(reopened);
    EXPECT_EQ(notesHeardOnKey(kDemoKey), (std::vector<int>{before[0], before[2]}));

    expectCleanRun(playWithTheDriver(file));
}

// After a Delete the key's phrase goes through the key table's pasteboard
// (moved, copied, copied again), a copy's note is dragged in pitch, and the
// program is saved, opened, left for an empty key and replaced: under the
// sanitizers any note still read after it was freed fails the test. The key
// plays either the demo program's phrase or the same phrase dropped from
// the browser.
TEST_F(EditorDeleteTest, AfterADeleteTheKeyIsMovedCopiedDraggedSavedAndOpenedClean)
{
    start();
    KTFilePath* phrase = KTCast<KTFilePath>(program()->getArrangementForKey(kDemoKey)->getAllSoundFilePaths()->getObjectAtIndex(0));
    ASSERT_NE(phrase, nullptr);
    KTRef<KTFilePath> keepPhrase = KTRef<KTFilePath>::retain(phrase);
    for (bool fromBrowser : {false, true}) {
        SCOPED_TRACE(fromBrowser ? "dropped from the browser" : "of the demo program");
        const int key = fromBrowser ? 44 : kDemoKey;
        if (fromBrowser)
            dropPhraseFromBrowser(keepPhrase.get(), key);
        showKey(key);
        ASSERT_EQ(melody()->melodyNotes()->getCount(), 3);
        const std::vector<int> before = notesHeardOnKey(key);
        ASSERT_EQ(before.size(), 3u);
        selectAndDelete(1, DeleteBy::ForwardDeleteFlag);

        dragKey(key, 40, KTCommandKeyFlag);
        ASSERT_EQ(program()->getMappingForKey(uint8_t(key)), nullptr) << "moved";
        dragKey(40, 41, KTCommandKeyFlag | KTShiftKeyFlag);
        dragKey(41, 42, KTOptionKeyFlag);
        for (int copy : {40, 41, 42}) {
            SCOPED_TRACE(copy);
            ASSERT_NE(melodyOfKey(copy), nullptr);
            EXPECT_EQ(melodyOfKey(copy)->melodyNotes()->getCount(), 2);
            expectSegmentsPlayOnlyTheMelodysNotes(melodyOfKey(copy));
        }
        // The copy's last note dragged up in pitch, as the editor's gesture does.
        showKey(42);
        const _KTPoint from = centreOf(1);
        const int draggedFrom = note(1)->assignedScaleNote(0, editor->getToneScale());
        click(from);
        drag(from, {KTMakePoint(from.x, from.y - 40)});
        ASSERT_GT(note(1)->assignedScaleNote(0, editor->getToneScale()), draggedFrom);
        // What the application does after the gesture's events.
        application->validateWaveSegmentsAndMelodies();
        const std::vector<int> copied = notesHeardOnKey(42);
        ASSERT_EQ(copied.size(), 2u);
        EXPECT_EQ(copied[0], before[0]);
        EXPECT_GT(copied[1], before[2]) << "the dragged note sounds higher";
        EXPECT_EQ(notesHeardOnKey(40), (std::vector<int>{before[0], before[2]}));

        const std::string file = path(fromBrowser ? "copied from a dropped phrase.zphd" : "copied.zphd");
        saveProgramAs(file);
        openProgram(file);
        for (int copy : {40, 41, 42})
            expectSegmentsPlayOnlyTheMelodysNotes(melodyOfKey(copy));
        // A click on a key without a phrase, then another program.
        table->selectRow(OVProcessorController::getTableViewRowForKey(30), false);
        controller->handleAction(KTAction::createWithName(KTSTR("OVSelectKeyAction")));
        openProgram(std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd");
        ASSERT_EQ(program()->getMappingForKey(40), nullptr);

        expectCleanRun(playWithTheDriver(file));
    }
}

// The notes re-centre when a Delete narrows the phrase's pitch range: the
// pitch ruler is drawn anew with them, so that it names the rows the notes
// now lie on.
TEST_F(EditorDeleteTest, ThePitchRulerIsDrawnAnewWhenADeleteMovesTheNotes)
{
    showKey(kDemoKey);
    KTRulerView* ruler = KTCast<KTScrollView>(editor->getEnclosingScrollView())->getVerticalRulerView();
    ASSERT_NE(ruler, nullptr);
    panel->getWindow()->getRootView()->displayIfNeeded();
    ASSERT_FALSE(willBeDrawnAnew(ruler));
    const float visibleTop = editor->getEnclosingClipView()->getBounds().y;
    const float before = tubeOf(1).y - visibleTop;
    // The lowest note goes: the others are centred anew once the
    // application has done its work after the event.
    selectAndDelete(0, DeleteBy::ForwardDeleteFlag);
    application->validateWaveSegmentsAndMelodies();
    editor->updateInvalidDisplayRectsFromInvalidReps();
    const float after = tubeOf(0).y - editor->getEnclosingClipView()->getBounds().y;
    ASSERT_NE(after, before) << "the note left moved in the window";
    EXPECT_TRUE(willBeDrawnAnew(ruler));
    // Drawn again, the ruler names the row at the note's height by its note.
    panel->getWindow()->getRootView()->displayIfNeeded();
    const _KTRect tube = tubeOf(0);
    const float cent = editor->getCentForViewY(tube.y + 0.5f * tube.height);
    EXPECT_EQ(int(std::lround(cent / 100)), note(0)->assignedScaleNote(0, editor->getToneScale()));
}

// A program saved by a version whose Delete left the note in its recording's
// segment: the segment's note is dropped when the program is read, so the
// key plays, copies and saves only the notes its phrase holds, and the
// program itself opens, plays and closes it clean.
TEST_F(EditorDeleteTest, AProgramSavedWithADeletedNoteStillInItsSegmentIsReadWithoutIt)
{
    const std::string fixture = std::string(ZEPHRA_TEST_FIXTURES_DIR) + "/programs/program-saved-after-a-delete.zphd";
    start();
    openProgram(fixture);
    int keys = 0;
    for (int key = 0; key < 128; ++key)
        if (QVMelody* read = melodyOfKey(key)) {
            SCOPED_TRACE(key);
            ++keys;
            expectSegmentsPlayOnlyTheMelodysNotes(read);
        }
    EXPECT_EQ(keys, 26);
    // Key 46 holds a phrase dropped from the browser whose first note was
    // deleted before it was saved: its segment lists the one note left, and
    // that note alone is heard.
    constexpr int kEditedKey = 46;
    ASSERT_NE(melodyOfKey(kEditedKey), nullptr);
    ASSERT_EQ(melodyOfKey(kEditedKey)->melodyNotes()->getCount(), 1);
    auto* left = static_cast<QVMelodyNote*>(melodyOfKey(kEditedKey)->melodyNotes()->getObjectAtIndex(0));
    ASSERT_NE(left->containingWaveSegment(), nullptr);
    EXPECT_EQ(left->containingWaveSegment()->noteCount(), 1);
    EXPECT_EQ(notesHeardOnKey(kEditedKey).size(), 1u);
    // Copied onto another key and saved again.
    dragKey(kEditedKey, 40, KTOptionKeyFlag);
    expectSegmentsPlayOnlyTheMelodysNotes(melodyOfKey(40));
    const std::string file = path("saved again.zphd");
    saveProgramAs(file);

    expectCleanRun(playWithTheDriver(fixture));
    expectCleanRun(playWithTheDriver(file));
}

} // namespace
