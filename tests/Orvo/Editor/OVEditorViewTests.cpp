// The instrument's note editor in the panel: the phrase it lays out, its
// scales and zoom limits, its undo button, its actions and retuning.
#include "EditorTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Drives the note editor through its controls, mouse gestures and key presses, and checks the
// phrase, the undo history, the queued MIDI and the rendered sound that result. Most tests lay out
// a phrase on a key with showFixture, find a control by its name in the definition, give it a
// value and then perform the action that reads it. The playback tests render the audio buffers
// themselves, so time passes by the buffers pulled and not by the clock. EditorPlayTest also polls
// the controller after each buffer, and without that poll the key of a finished one-shot phrase
// stays down.
class EditorViewTest : public EditorTest {};

TEST_F(EditorViewTest, TheFirstPhraseSetsSixteenBeatsAcrossTheVisibleWidth)
{
    showFixture();
    const float clipWidth = editor->getEnclosingClipView()->getBounds().width;
    EXPECT_FLOAT_EQ(editor->getPixelsPerBeat(), clipWidth / 16);
    // The fixture is laid out at 120 BPM, which is two beats a second, so a second is twice as
    // wide as a beat. With a clip 800 pixels wide a beat would take 50 pixels and a second 100.
    EXPECT_FLOAT_EQ(editor->getPixPerSecond(), editor->getPixelsPerBeat() * 120 / 60);
    ASSERT_NE(melody(), nullptr);
    EXPECT_EQ(noteReps()->getCount(), 4) << "one tube per sounding note";
}

TEST_F(EditorViewTest, TempoIsFoldedIntoEightyToOneHundredSixty)
{
    // Tempos below 80 are doubled and tempos above 160 halved, so 40 is laid out as 80 and 170 as
    // 85. The upper limit itself belongs to the range: 160 stays 160 and does not become 80.
    const struct {
        double tempo, laidOutAs;
    } cases[] = {{40, 80}, {60, 120}, {170, 85}, {200, 100}, {160, 160}};
    for (const auto& c : cases) {
        OVKeyMapping* mapping = mapPhrase(60, makeFixturePhrase(c.tempo));
        editor->setKeyMapping(mapping);
        EXPECT_NEAR(editor->getPixPerSecond(), editor->getPixelsPerBeat() * c.laidOutAs / 60, 1e-3) << c.tempo;
    }
}

TEST_F(EditorViewTest, TheSameMappingKeepsItsUndoHistoryAnotherEndsIt)
{
    OVKeyMapping* first = showFixture(60);
    KTUndoManager* manager = editor->getUndoManager();
    ASSERT_NE(manager, nullptr);
    click(centreOf(1));
    // A single movement straight up, which makes the gesture a pitch drag and leaves one step in
    // the history for the checks below.
    drag(centreOf(1), {KTMakePoint(centreOf(1).x, centreOf(1).y - 40)});
    EXPECT_TRUE(manager->canUndo());
    editor->setKeyMapping(first);
    EXPECT_EQ(editor->getUndoManager(), manager);
    EXPECT_TRUE(manager->canUndo()) << "showing the same phrase again keeps its history";

    // Taken before the switch, because the editor gives out only the phrase it shows now. The
    // second phrase goes on key 62, so the first mapping is not replaced on key 60 and its phrase
    // can still be asked for its undo manager.
    QVArrangement* firstPhrase = first->getArrangement();
    OVKeyMapping* second = mapPhrase(62, makeFixturePhrase());
    editor->setKeyMapping(second);
    EXPECT_EQ(firstPhrase->getUndoManager(), nullptr) << "the previous phrase's history ends";
    ASSERT_NE(editor->getUndoManager(), nullptr);
    EXPECT_FALSE(editor->getUndoManager()->canUndo());
    // Undo actions look for a manager through the root view, so it has to follow the editor to the
    // new phrase. If it kept the old one, the window would undo in a phrase no longer shown.
    EXPECT_EQ(controller->getView()->getRootView()->getUndoManager(), editor->getUndoManager()) << "the window's undo actions reach it";
}

TEST_F(EditorViewTest, PopUpIndicesGiveTheirQuanta)
{
    // A quarter note is 3072 quanta. The others are fractions of it: 1536 is an eighth, 1024 an
    // eighth triplet, 768 a sixteenth and 512 a sixteenth triplet.
    const int quanta[] = {3072, 1536, 1024, 768, 512};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(OVEditorView::getQuantForPopUpValue(i), quanta[i]);
    // An index just below the range, one just above it and one far outside all fall back to the
    // quarter note, the same value as index 0.
    for (int outside : {-1, 5, 99})
        EXPECT_EQ(OVEditorView::getQuantForPopUpValue(outside), 3072) << "a quarter note";
}

TEST_F(EditorViewTest, ZoomStopsAtItsLimits)
{
    showFixture();
    // Forty doublings are far more than the range needs: seven already take 10 pixels a second
    // past 750, and five take 0.05 pixels a cent past 1.5. The scale therefore has to be held at
    // the limit however often the zoom is repeated.
    for (int i = 0; i < 40; ++i)
        editor->_doZoom(2, 2, 3);
    EXPECT_FLOAT_EQ(editor->getPixPerSecond(), 750);
    EXPECT_FLOAT_EQ(editor->getCentHeight(), 1.5f);
    for (int i = 0; i < 40; ++i)
        editor->_doZoom(0.5f, 0.5f, 3);
    EXPECT_FLOAT_EQ(editor->getPixPerSecond(), 10);
    EXPECT_FLOAT_EQ(editor->getCentHeight(), 0.05f);
    // Both depend on the zoom, so they are read here, while the editor is still at its smallest
    // scales.
    EXPECT_TRUE(editor->shouldShowEnvelope());
    EXPECT_TRUE(editor->shouldSelectNoteGroups());
}

TEST_F(EditorViewTest, TheUndoButtonTogglesBetweenUndoAndRedo)
{
    showFixture();
    KTControl* button = KTCast<KTControl>(editor->getValueForKey(KTSTR("undoButton")));
    if (!button)
        FAIL() << "the definition connects the undo button";
    EXPECT_FALSE(button->isEnabled()) << "nothing to undo or redo";
    const std::vector<float> before = pitches();
    drag(centreOf(2), {KTMakePoint(centreOf(2).x, centreOf(2).y - 30)});
    // The button is refreshed by hand after the drag, since no event loop runs here to do it.
    // After the button's own actions below no such call is needed for the title to change.
    editor->updateUndoButton();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(textOf(button->getTitle()), "Undo");
    // The action name is read from the button each time, so the test performs whatever the button
    // would send at that moment: undo first, then redo once the title has changed.
    perform(textOf(button->getActionName()).c_str());
    EXPECT_EQ(pitches(), before);
    EXPECT_EQ(textOf(button->getTitle()), "Redo");
    perform(textOf(button->getActionName()).c_str());
    EXPECT_NE(pitches(), before);
    EXPECT_EQ(textOf(button->getTitle()), "Undo");
}

TEST_F(EditorViewTest, ThePopUpsSetTheGridAndTheQuantiseStep)
{
    showFixture();
    auto* grid = KTCast<KTControl>(editor->getValueForKey(KTSTR("gridPopUp")));
    auto* quant = KTCast<KTControl>(editor->getValueForKey(KTSTR("quantPopUp")));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(quant, nullptr);
    EXPECT_EQ(editor->getDisplayGridQuanta(), 3072);
    EXPECT_EQ(quant->getIntValue(), 3) << "a sixteenth at first";
    grid->setIntValue(2);
    perform("takeGrid");
    EXPECT_EQ(editor->getDisplayGridQuanta(), 1024);
    quant->setIntValue(4);
    perform("takeQuant");
    EXPECT_EQ(editor->getQuantizeQuanta(), 512);
    // The pop-up is read at the mouse-down: a stretch steps by a sixteenth triplet.
    editor->mouseDown(centreOf(1, 0.8f), 0, 1);
    // The gesture has its own step, fixed at the mouse-down, apart from the editor's setting. The
    // point at 0.8 of the tube lies in its right half, where a stretch moves the note's end.
    EXPECT_EQ(editor->getGestureQuantizeQuanta(), 512);
    editor->mouseUp(centreOf(1, 0.8f), 0);
}

TEST_F(EditorViewTest, TheCycleButtonSetsTheKeyMappingsCycleMode)
{
    OVKeyMapping* mapping = showFixture();
    auto* cycle = KTCast<KTControl>(editor->getValueForKey(KTSTR("cycleModeButton")));
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->getIntValue(), mapping->getArrangement()->getArrangementLoopMode() ? 1 : 0);
    // Both values are set in turn, so at least one of them is a real change whichever mode the
    // phrase begins with.
    for (int value : {0, 1}) {
        cycle->setIntValue(value);
        perform("takeCycleMode");
        EXPECT_EQ(mapping->getArrangement()->getArrangementLoopMode(), value == 1);
    }
}

TEST_F(EditorViewTest, WithoutAMappingTheActionsDoNothingAndTheButtonIsDisabled)
{
    editor->setKeyMapping(nullptr);
    // Each action is performed with no phrase to act on. The empty MIDI queue at the end shows
    // that Play and Stop sent no note either.
    for (const char* name : {"play", "stop", "takeScale", "takeKey", "takeCycleMode", "KTUndo", "KTRedo"})
        perform(name);
    EXPECT_EQ(editor->getUndoManager(), nullptr);
    auto* button = KTCast<KTControl>(editor->getValueForKey(KTSTR("undoButton")));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(takeQueuedMidi().empty());
}

TEST_F(EditorViewTest, PlayWhilePlayingSendsTheNoteOff)
{
    OVKeyMapping* mapping = showFixture(60);
    perform("play");
    EXPECT_EQ(takeQueuedMidi(), std::vector<std::string>{"on 60 127 @0"});
    // No audio is rendered in this test, so the note-on never starts the mapping. The playing
    // state is set directly instead, and the next Play then takes the branch that sends the
    // note-off.
    mapping->getTimeManager()->_setPlayingDirectly(true);
    ASSERT_TRUE(editor->isPlaying());
    perform("play");
    EXPECT_EQ(takeQueuedMidi(), std::vector<std::string>{"off 60 0 @0"});
    // The note-off is not rendered either, so the state has to be cleared by hand before Stop is
    // tried on a key that is not playing.
    mapping->getTimeManager()->_setPlayingDirectly(false);
    perform("stop");
    EXPECT_TRUE(takeQueuedMidi().empty()) << "stop only while the key plays";
}

TEST_F(EditorViewTest, RetuningTouchesTheSelectionOrAllNotes)
{
    showFixture();
    QVArrangement* phrase = editor->getArrangement();
    KTList* templates = TZToneScaleController::si()->getScaleStepTemplateScales();
    ASSERT_GT(templates->getCount(), 1);
    int minor = -1;
    // Looks for the first template that leaves out step 4. Each candidate is applied to the phrase
    // in order to ask it, so the phrase is left with the last one tried and has to be put back
    // afterwards.
    for (int i = 0; i < templates->getCount() && minor < 0; ++i) {
        auto* scale = static_cast<TZToneScale*>(templates->getObjectAtIndex(i));
        // A scale without the major third moves E (step 4).
        phrase->setToneScaleStepsTo(scale);
        if (!phrase->getToneScale()->isScaleUsedNote(4))
            minor = i;
    }
    ASSERT_GE(minor, 0);
    phrase->setToneScaleStepsTo(static_cast<TZToneScale*>(templates->getObjectAtIndex(0)));
    // The template was set on the phrase behind the editor's back, so the editor is told to read
    // it again before its pop-up is used.
    editor->takeToneScaleFromArrangement();

    auto* popUp = KTCast<KTControl>(editor->getValueForKey(KTSTR("toneScalePopUp")));
    if (!popUp)
        FAIL() << "the definition connects the scale pop-up";
    const std::vector<float> before = pitches();
    editor->selectNotes(KTList::createWithObjects(note(0), nullptr));
    popUp->setIntValue(minor);
    perform("takeScale");
    std::vector<float> after = pitches();
    // Note 2 is the one the new scale would move, but only note 0 is selected. Its unchanged pitch
    // shows that the selection limits the retuning.
    EXPECT_EQ(after[2], before[2]) << "only the selected note is retuned";

    editor->selectNotes(nullptr);
    // Goes back to the first template so that choosing the other scale again is a change of scale,
    // this time with no selection to limit it.
    popUp->setIntValue(0);
    perform("takeScale");
    popUp->setIntValue(minor);
    perform("takeScale");
    after = pitches();
    EXPECT_NE(after[2], before[2]) << "with nothing selected every note is retuned";
}

TEST_F(EditorViewTest, AnUnknownKeyNameIsNotAppliedAndTheFieldShowsTheKey)
{
    showFixture();
    auto* field = KTCast<KTControl>(editor->getValueForKey(KTSTR("toneKeyField")));
    if (!field)
        FAIL() << "the definition connects the key field";
    const int key = editor->getArrangement()->getToneScale()->keyBaseNote();
    // This is no note name, so the key must stay as it was and the field must go back to that
    // key's name instead of keeping the typed text.
    field->setStringValue(KTSTR("H##x"));
    perform("takeKey");
    EXPECT_EQ(editor->getArrangement()->getToneScale()->keyBaseNote(), key);
    EXPECT_EQ(textOf(field->getStringValue()), textOf(editor->getArrangement()->getToneScale()->getRelativeNoteNameForNote(key, true)));
    field->setStringValue(KTSTR("D"));
    perform("takeKey");
    // Keys count in semitones from C, so D is 2.
    EXPECT_EQ(editor->getArrangement()->getToneScale()->keyBaseNote(), 2);
}

TEST_F(EditorViewTest, DrawingTheSelectionRectangleNeedsAGraphicsContext)
{
    showFixture();
    // Drops every focused graphics context, so that none is current when the rectangle is drawn
    // and the assertion is raised.
    KTGraphicsContext::rollbackToFocusIndex(0);
    KTException* raised = KTCatchException([&] { editor->drawSelectionRect(KTMakeRect(10, 10, 40, 20)); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
}

// BackSpace and Delete cut the selected notes, each one step to undo; with
// nothing selected they change nothing and leave nothing to undo.
TEST_F(EditorViewTest, BackSpaceAndDeleteRemoveTheSelectedNotesAndNothingElse)
{
    for (int flag : {0x4000, 0x1000}) {
        SCOPED_TRACE(flag);
        showFixture(uint8_t(flag == 0x4000 ? 60 : 62));
        KTUndoManager* manager = editor->getUndoManager();
        ASSERT_NE(manager, nullptr);
        auto press = [&] {
            editor->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), flag, 0));
            // Closes the undo step after each key press, so that the cut is one step by itself and
            // a press that changed nothing can be seen to leave none.
            manager->newUndoFrame();
        };
        const std::vector<float> before = pitches();
        press();
        EXPECT_EQ(pitches(), before);
        EXPECT_FALSE(manager->canUndo()) << "no empty step";

        click(centreOf(1));
        ASSERT_EQ(melody()->getSelectedNotes()->getCount(), 1);
        // The reference keeps the note alive while it is out of the melody, so it can still be
        // looked up after the cut and after the undo.
        KTRef<QVMelodyNote> cutNote = KTRef<QVMelodyNote>::retain(note(1));
        const float cut = cutNote->displayPitchCenter();
        press();
        EXPECT_EQ(repOf(cutNote.get()), nullptr) << "the cut note is no longer drawn";
        const std::vector<float> after = pitches();
        // This works because no other note of the fixture has the pitch of note 1; a second note
        // at that pitch would still be counted.
        EXPECT_EQ(std::count(after.begin(), after.end(), cut), 0) << "the selected note is gone";
        // The melody's list can also hold entries of silence or noise, so its length does not tell
        // how many notes sound. Only the sounding ones are counted, and there must be one fewer
        // than before.
        int sounding = 0;
        for (int i = 0; i < melody()->melodyNotes()->getCount(); ++i)
            sounding += note(i)->isSilenceOrNoise() ? 0 : 1;
        EXPECT_EQ(sounding, int(before.size()) - 1);
        ASSERT_TRUE(manager->canUndo());
        perform("KTUndo");
        EXPECT_EQ(pitches(), before) << "one step brings it back";
        // The lookup uses the same note object as before the cut, so undo has to put that very
        // note back and not a copy with the same pitch.
        EXPECT_NE(repOf(cutNote.get()), nullptr) << "and draws it again";
    }
}

// With Cycle off a phrase plays once, and its key sounds on silently until
// its note-off: Play then starts it again rather than stopping the silence.
TEST_F(EditorViewTest, PlayAfterAFinishedOneShotPhraseStartsItAgain)
{
    OVKeyMapping* mapping = showFixture(60);
    // Cycle off, with the editor's button.
    auto* cycle = KTCast<KTControl>(editor->getValueForKey(KTSTR("cycleModeButton")));
    ASSERT_NE(cycle, nullptr);
    cycle->setIntValue(0);
    perform("takeCycleMode");
    ASSERT_EQ(mapping->getTimeManager()->getCycleMode(), 0);
    start();
    auto loudness = [&](double seconds) {
        float loudest = 0;
        // Counts whole buffers of 512 samples at 44100 a second and drops the remainder: 0.5
        // seconds gives 43 buffers, 0.1 seconds gives 8.
        for (int i = 0; i < int(seconds * 44100 / 512); ++i)
            loudest = std::max(loudest, peak(render()[0]));
        return loudest;
    };
    perform("play");
    EXPECT_GT(loudness(0.5), 0.01f);
    // To the phrase's end and past it: silence, the key still down.
    loudness(1.6);
    EXPECT_LT(loudness(0.5), 1e-4f);
    // The panel is not polled in this test, so nothing lets go of the key when the phrase ends.
    // The editor still counts as playing although only silence comes out, and hasPlayedToEnd is
    // what tells the two apart.
    ASSERT_TRUE(editor->isPlaying());
    ASSERT_TRUE(mapping->hasPlayedToEnd());

    perform("play");
    EXPECT_GT(loudness(0.5), 0.01f) << "the phrase sounds again";
    EXPECT_FALSE(mapping->hasPlayedToEnd());
    perform("play");
    // A few buffers have to be rendered before the note-off sent by Play takes effect; checked at
    // once, the key would still count as playing.
    loudness(0.1);
    EXPECT_FALSE(editor->isPlaying()) << "while it sounds Play stops it";
}

// The editor's Play as the panel runs it: buffers rendered as the audio
// thread renders them, the panel's poll after each.
class EditorPlayTest : public EditorTest {
protected:
    // The loudest sample of the next seconds.
    float loudness(double seconds)
    {
        float loudest = 0;
        for (int i = 0; i < int(seconds * 44100 / 512); ++i) {
            loudest = std::max(loudest, peak(render()[0]));
            // The poll comes after the buffer, so it sees what that buffer did, such as a phrase
            // reaching its end, and can let go of the key.
            controller->idle();
        }
        return loudest;
    }
    void setCycle(int mode)
    {
        auto* cycle = KTCast<KTControl>(editor->getValueForKey(KTSTR("cycleModeButton")));
        // A failed ASSERT leaves only this helper and not the test that called it, and it needs a
        // function returning void. The callers go on after such a failure.
        ASSERT_NE(cycle, nullptr);
        cycle->setIntValue(mode);
        perform("takeCycleMode");
    }
    bool held(int key)
    {
        // One entry for each MIDI key, so the key asked for must lie between 0 and 127. This is
        // the instrument's own view of the key, whereas lit reads what the browser's table draws.
        uint8_t pressed[128];
        instrument->copyPressedNoteNumbers(pressed);
        return pressed[key] != 0;
    }
    bool lit(int key) { return table->isRowHighlighted(OVProcessorController::getTableViewRowForKey(key)); }
};

// With Cycle on the phrase Play started loops until it is stopped; a phrase
// dropped on its key or Program > New stops it as well, and the key is then
// no longer held: it is drawn up and can be deleted.
TEST_F(EditorPlayTest, APhraseLoopingFromPlayStopsWhenItsKeyIsGivenAnotherPhraseOrOnNew)
{
    const struct {
        const char* name;
        std::function<void()> replace;
    } steps[] = {
        {"a phrase dropped on the key", [&] { program()->setArrangementForKey(makeFixturePhrase(), 60); }},
        {"Program > New", [&] { ASSERT_TRUE(chooseProgramCommand("New")); }},
    };
    start();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Kept here: once let go, the program lets go of the mapping it replaced.
        KTRef<OVKeyMapping> mapping = KTRef<OVKeyMapping>::retain(showFixture(60));
        setCycle(1);
        ASSERT_EQ(mapping->getTimeManager()->getCycleMode(), 1);
        perform("play");
        EXPECT_GT(loudness(0.5), 0.01f);
        // With the half second before it this makes 2.5 seconds, longer than the phrase, which is
        // silent after 2.1 seconds when it does not loop.
        EXPECT_GT(loudness(2.0), 0.01f) << "past its end it loops on";
        EXPECT_TRUE(lit(60));

        step.replace();
        // 1024 samples are two buffers, the time allowed for the phrase to fade out. From then on
        // the output must be exactly zero, not merely quiet.
        loudness(1024.0 / 44100);
        EXPECT_EQ(loudness(1.0), 0.0f) << "silent from the third buffer on";
        EXPECT_FALSE(held(60));
        EXPECT_FALSE(lit(60));
        EXPECT_FALSE(mapping->getTimeManager()->isPlaying());
    }
    // Stopped with Stop, the key can be deleted on the browser tab.
    showFixture(62);
    setCycle(1);
    perform("play");
    EXPECT_GT(loudness(0.5), 0.01f);
    perform("stop");
    loudness(1024.0 / 44100);
    EXPECT_EQ(loudness(0.5), 0.0f) << "Stop stops it";
    EXPECT_FALSE(held(62));
    controller->getTabView()->selectItemAtIndex(0);
    controller->selectArrangementForKey(62);
    // The key press goes to the controller and not to the editor, with the browser tab in front
    // and key 62 selected, so it deletes the key's mapping instead of notes.
    controller->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), 0x4000, 0));
    EXPECT_EQ(program()->getMappingForKey(62), nullptr) << "the key no longer counts as held";
}

// With Cycle off the phrase plays once: at its end the key Play started is
// let go and drawn up, and Play starts the phrase again.
TEST_F(EditorPlayTest, AOneShotPhraseFromPlayLetsGoOfItsKeyAtItsEnd)
{
    OVKeyMapping* mapping = showFixture(60);
    setCycle(0);
    start();
    perform("play");
    EXPECT_GT(loudness(0.5), 0.01f);
    EXPECT_TRUE(lit(60));
    EXPECT_TRUE(held(60));
    // Together with the half second above this passes the phrase's end, and the polls in loudness
    // then release the key without a Stop.
    loudness(1.6);
    EXPECT_FALSE(held(60)) << "let go at the phrase's end";
    EXPECT_FALSE(lit(60));
    EXPECT_FALSE(editor->isPlaying());
    EXPECT_FALSE(mapping->getTimeManager()->isPlaying());

    perform("play");
    EXPECT_GT(loudness(0.5), 0.01f) << "the phrase sounds again";
    EXPECT_TRUE(lit(60));
}

// A key of the MIDI keyboard while the editor is in front sounds from the
// instrument alone, in each mode that lets MIDI input play or edit notes: the
// editor steps through nothing on the transport, moves no note, and the key
// does not stay in the application's MIDI input queue.
TEST_F(EditorPlayTest, KeysOfTheMidiKeyboardSoundFromTheInstrumentAloneAndLeaveNoInputQueued)
{
    OVKeyMapping* mapping = showFixture(60);
    controller->selectArrangementForKey(60);
    controller->getTabView()->selectItemAtIndex(1);
    ASSERT_NE(editor->getRootView(), nullptr) << "the editor's page is shown";
    ASSERT_EQ(editor->getKeyMapping(), mapping);
    EXPECT_EQ(application->getMidiMode(), 1) << "MIDI In Plays Notes";
    KTMidiQueue* queue = application->getDefaultMidiInQueue();
    ASSERT_NE(queue, nullptr);
    const std::vector<float> before = pitches();
    const double rangeStart = application->getTemporaryPlayRangeStart();
    const double rangeEnd = application->getTemporaryPlayRangeEnd();
    // Buffers pulled by the device until the key is down or up in the instrument.
    auto pullUntilHeld = [&](bool down) {
        for (int i = 0; i < 200 && held(60) != down; ++i) {
            ping();
            controller->idle();
        }
        return held(60) == down;
    };
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        application->setMidiMode(mode);
        send({0x90, 60, 100});
        // The event must be seen in the queue first; otherwise the empty queue below would prove
        // nothing.
        ASSERT_FALSE(queue->isEmpty()) << "the key reached the application's queue";
        // The queued notifications are fired by hand, as no event loop runs to deliver them, and
        // handling them is what empties the queue.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_TRUE(queue->isEmpty());
        EXPECT_TRUE(pullUntilHeld(true)) << "the instrument plays the key";
        EXPECT_FALSE(application->isStepPlaying());
        EXPECT_FALSE(application->isPlaying());
        EXPECT_EQ(application->getTemporaryPlayRangeStart(), rangeStart);
        EXPECT_EQ(application->getTemporaryPlayRangeEnd(), rangeEnd);
        // The note-off also readies the next mode: with the key still down, waiting for it to be
        // held would succeed at once.
        send({0x80, 60, 0});
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_TRUE(queue->isEmpty());
        EXPECT_TRUE(pullUntilHeld(false));
    }
    EXPECT_EQ(pitches(), before) << "no note moved to the key";
}

} // namespace
