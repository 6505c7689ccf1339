// The edit keys a Linux user presses, typed into the instrument's window as
// the desktop hands them over: Ctrl+X, Ctrl+C, Ctrl+V, Ctrl+A, Ctrl+Z and
// Ctrl+Shift+Z on the notes of the editor and in the program's name field,
// checked by what the key then plays and what the window then holds. A key
// nothing in the window can take now is left to the desktop.
#include "EditorTestSupport.h"

#include "../Instrument/PitchTestSupport.h"

#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Demo key 64 plays C, E and G of its phrase (MIDI 64, 68 and 71 as the key
// transposes them).
constexpr int kShortcutTestDemoKey = 64;

class EditorShortcutKeysTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        loadDemoProgram();
        KTPasteboard::getGeneralPasteboard()->reset();
    }
    // A letter typed with the modifiers held, as GTK reports it: the key's
    // symbol, its character and the character of the key without them.
    bool press(char letter, unsigned modifiers = Platform::ControlModifier)
    {
        Platform::InputEvent key;
        key.kind = Platform::InputEvent::KeyDown;
        key.window = panel->getWindow()->getPrivate();
        key.keySymbol = uint32_t(letter);
        key.character = uint32_t(letter);
        key.unmodifiedCharacter = uint32_t(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
        key.modifiers = modifiers;
        return eventLoop->headless()->deliverInputEvent(key);
    }
    // The key chosen with the editor's page shown and the editor clicked
    // into: it is the window's first responder.
    void showKeyInEditor(int key)
    {
        controller->getTabView()->selectItemAtIndex(1);
        controller->selectArrangementForKey(key);
        ASSERT_EQ(editor->getKeyMapping(), program()->getMappingForKey(uint8_t(key)));
        panel->getWindow()->setFirstResponder(editor);
    }
    // The notes heard when the key is played, as MIDI note numbers.
    std::vector<int> notesHeardOnKey(int key, double seconds = 2.5)
    {
        std::vector<int> notes;
        for (const auto& [number, stretches] : notesHeard(playKey(uint8_t(key), seconds)))
            if (stretches >= 3)
                notes.push_back(number);
        return notes;
    }
    std::vector<int> pitchesInSemitones()
    {
        std::vector<int> out;
        for (float cents : pitches())
            out.push_back(int(std::lround(cents / 100)));
        return out;
    }
    // One tube per note the melody holds, none for a note it lost.
    void expectOneTubePerNote()
    {
        ASSERT_EQ(noteReps()->getCount(), melody()->melodyNotes()->getCount());
        for (int i = 0; i < melody()->melodyNotes()->getCount(); ++i)
            EXPECT_NE(repOf(note(i)), nullptr) << "note " << i;
    }
};

// Ctrl+X takes E out: the key plays C and G, the editor shows two tubes.
// Ctrl+V puts it in again at the play position (the key's start, where the
// play cursor stands): the phrase starts with E now, the editor shows it
// there, and the key plays all three notes, E first.
TEST_F(EditorShortcutKeysTest, CtrlXCutsTheNoteAndCtrlVPastesItAtThePlayPositionWhereTheKeyPlaysIt)
{
    start();
    showKeyInEditor(kShortcutTestDemoKey);
    ASSERT_EQ(pitchesInSemitones(), (std::vector<int>{60, 64, 67}));
    const std::vector<int> all = notesHeardOnKey(kShortcutTestDemoKey);
    ASSERT_EQ(all.size(), 3u);
    editor->selectNotes(KTList::createWithObjects(note(1), nullptr));

    EXPECT_TRUE(press('x')) << "the editor took the key";
    EXPECT_EQ(pitchesInSemitones(), (std::vector<int>{60, 67}));
    expectOneTubePerNote();
    EXPECT_EQ(notesHeardOnKey(kShortcutTestDemoKey), (std::vector<int>{all[0], all[2]})) << "E is not heard";

    const double playPosition = editor->getArrangement()->getArrangementCurrentPos();
    EXPECT_TRUE(press('v'));
    ASSERT_EQ(pitchesInSemitones(), (std::vector<int>{64, 60, 67})) << "E stands first, at the play position";
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), playPosition, 1e-6);
    EXPECT_LT(note(0)->externalTimeEnd(), note(1)->timeAnchorInMelody() + 1e-6) << "C follows it";
    expectOneTubePerNote();
    EXPECT_NEAR(tubeOf(0).x, editor->getContentAnchor().x + float(playPosition) * editor->getPixPerSecond(), 1.5f)
        << "its tube starts at the play cursor";
    ASSERT_NE(note(0)->containingWaveSegment(), nullptr) << "the pasted note has its recording";
    EXPECT_EQ(notesHeardOnKey(kShortcutTestDemoKey), all) << "all three are heard again";
    const std::vector<double> onsets = onsetsOfNotes(playKey(uint8_t(kShortcutTestDemoKey)),
        {440.0 * std::exp2((all[1] - 69) / 12.0), 440.0 * std::exp2((all[0] - 69) / 12.0)});
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_LT(onsets[0], onsets[1]) << "E sounds before C";
}

// Ctrl+A selects every note; Ctrl+C copies them and changes nothing; Ctrl+Z
// takes a cut back, in the sound too, and Ctrl+Shift+Z does it again; the
// undo button reads what it would do next.
TEST_F(EditorShortcutKeysTest, CtrlASelectsAllCtrlCCopiesCtrlZUndoesAndCtrlShiftZRedoes)
{
    start();
    showKeyInEditor(kShortcutTestDemoKey);
    const std::vector<int> all = notesHeardOnKey(kShortcutTestDemoKey);
    ASSERT_EQ(all.size(), 3u);

    EXPECT_TRUE(press('a'));
    EXPECT_EQ(editor->getSelectedNotes()->getCount(), 3);
    EXPECT_TRUE(press('c'));
    EXPECT_EQ(melody()->melodyNotes()->getCount(), 3) << "a copy leaves the notes";
    EXPECT_TRUE(KTPasteboard::getGeneralPasteboard()->getTypes()->containsObject(KTSTR("QVNotesPboardType")));

    editor->selectNotes(KTList::createWithObjects(note(2), nullptr));
    ASSERT_TRUE(press('x'));
    ASSERT_EQ(pitchesInSemitones(), (std::vector<int>{60, 64}));
    auto* undoButton = KTCast<KTControl>(editor->getValueForKey(KTSTR("undoButton")));
    ASSERT_NE(undoButton, nullptr);

    EXPECT_TRUE(press('z'));
    EXPECT_EQ(pitchesInSemitones(), (std::vector<int>{60, 64, 67}));
    expectOneTubePerNote();
    EXPECT_EQ(notesHeardOnKey(kShortcutTestDemoKey), all) << "the undo brings G back in the sound";
    EXPECT_EQ(textOf(undoButton->getTitle()), "Redo");

    EXPECT_TRUE(press('Z', Platform::ControlModifier | Platform::ShiftModifier));
    EXPECT_EQ(pitchesInSemitones(), (std::vector<int>{60, 64}));
    expectOneTubePerNote();
    EXPECT_EQ(notesHeardOnKey(kShortcutTestDemoKey), (std::vector<int>{all[0], all[1]})) << "the redo takes G out again";
    EXPECT_EQ(textOf(undoButton->getTitle()), "Undo");
}

// With nothing selected, nothing on the pasteboard and nothing to redo, the
// keys find nothing to do: they go on to the desktop, and nothing changes.
TEST_F(EditorShortcutKeysTest, AKeyNothingCanTakeNowIsPassedOnAndChangesNothing)
{
    showKeyInEditor(kShortcutTestDemoKey);
    ASSERT_EQ(editor->getSelectedNotes()->getCount(), 0);
    EXPECT_FALSE(press('x'));
    EXPECT_FALSE(press('c'));
    EXPECT_FALSE(press('v'));
    EXPECT_FALSE(press('Z', Platform::ControlModifier | Platform::ShiftModifier));
    EXPECT_EQ(pitchesInSemitones(), (std::vector<int>{60, 64, 67}));
    EXPECT_TRUE(alerts().empty() || alerts().back().text != "Nothing to paste!");
}

// In the program's name field Ctrl+A selects the name, Ctrl+X cuts it (the
// field is empty, the name is on the pasteboard) and Ctrl+V types it back;
// Ctrl+C copies a part that Ctrl+V then puts in place of the selection.
TEST_F(EditorShortcutKeysTest, InTheProgramNameFieldCtrlACtrlXCtrlCAndCtrlVEditTheText)
{
    KTTextField* field = findViewInWindow<KTTextField>(
        [](KTTextField* candidate) { return candidate->getActionName() && candidate->getActionName()->isEqualTo(KTSTR("takeProgramName")); });
    ASSERT_NE(field, nullptr);
    const std::string name = textOf(program()->getTitle());
    ASSERT_FALSE(name.empty());
    field->startEditing();
    ASSERT_TRUE(field->isEditing());
    KTTextView* editorOfField = panel->getWindow()->getRootView()->getFieldEditor();
    auto shown = [&] { return textOf(editorOfField->getString()); };

    EXPECT_TRUE(press('a'));
    EXPECT_EQ(editorOfField->getSelectedRange().length, int(name.size()));
    EXPECT_TRUE(press('x'));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(textOf(KTCast<KTString>(KTPasteboard::getGeneralPasteboard()->getObjectForType(KTSTR("KTStringPboardType")))), name);
    EXPECT_TRUE(press('v'));
    EXPECT_EQ(shown(), name);

    editorOfField->setSelectedRange(KTMakeRange(0, 1));
    EXPECT_TRUE(press('c'));
    editorOfField->setSelectedRange(KTMakeRange(int(name.size()), 0));
    EXPECT_TRUE(press('v'));
    EXPECT_EQ(shown(), name + name.substr(0, 1));
}

} // namespace
