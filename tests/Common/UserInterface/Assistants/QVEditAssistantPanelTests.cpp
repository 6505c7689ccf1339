// The edit assistants over a real note editor and arrangement: each modal run
// is answered by a queued step that moves the panel's controls as the user
// would (during a drag, a release or a wheel turn) and presses a button; the
// arrangement's own undo manager records the steps.
#include "MelodyViews/EditorViewTestSupport.h"

#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Common/UserInterface/Assistants/QVCorrectPitchPanel.h"
#include "Common/UserInterface/Assistants/QVQuantizeTimePanel.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <functional>

namespace hrmvtest {
namespace {

// The shipped definitions are searched from the first test on.
void assistantDefinitionsSearched()
{
    // The initialiser of a function-local static runs once per process, so the path is added a
    // single time however many tests call this. The cast below only keeps the compiler from
    // warning about an unused variable.
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}


class EditAssistantTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        assistantDefinitionsSearched();
        // The notes lie 30, 30 and 40 above a full hundred, and the expected values follow from
        // these distances: a centre of 0.5 takes 6240 to 6240 - 0.5 * 40 = 6220, a centre of 1 to
        // 6200.
        addNotes(melody, {6030, 6130, 6240});
        view->setArrangement(arrangement);
        // KTNewObject hands over a reference that the caller owns, and adopt takes it without
        // adding another. These panels belong to the test alone and are not the shared ones the
        // window's actions reach.
        pitchPanel = KTRef<QVCorrectPitchPanel>::adopt(KTNewObject<QVCorrectPitchPanel>());
        quantizePanel = KTRef<QVQuantizeTimePanel>::adopt(KTNewObject<QVQuantizeTimePanel>());
        // The window's actions reach the process's shared panel: each test
        // starts with one never opened.
        QVQuantizeTimePanel::_resetQuantizeTimePanel();
    }
    void TearDown() override
    {
        // The current event is global state, so it is cleared here for the next test. The test's
        // references to its panels go before the base class takes down the editor they were run
        // on.
        KTEvent::setCurrentEvent(nullptr);
        pitchPanel = KTRef<QVCorrectPitchPanel>();
        quantizePanel = KTRef<QVQuantizeTimePanel>();
        QVQuantizeTimePanel::_resetQuantizeTimePanel();
        EditorViewTest::TearDown();
    }
    void select(std::vector<int> indexes)
    {
        // Deselecting first makes the given notes the whole selection instead of adding them to an
        // earlier one. The indexes count in the melody's present note order.
        view->getCurrentMelodyRep()->deselectAllSubRepresentations();
        // The null is the terminator of the variable argument list, so this makes an empty list.
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i : indexes)
            items->addObject(melody->noteAt(i));
        view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
    }
    // The action sent while an event of the type is being handled (0: none).
    static void sendDuring(KTResponder* panel, const char* name, KTEventType type = 0)
    {
        // The event has to be in place before the action is handled, because the same action is
        // treated differently during a drag, a release and a wheel turn. It is cleared afterwards
        // so that a later action sent without a type does not inherit it.
        KTEvent::setCurrentEvent(type ? KTEvent::createMouseEventWith(type, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, 0) : nullptr);
        panel->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
        KTEvent::setCurrentEvent(nullptr);
    }
    int runPitchPanel(std::function<void()> whileOpen)
    {
        // The step is queued before the run starts, since runModalWithHrmvView returns only when
        // the run has ended. For the same reason whileOpen has to send an action that ends the
        // run, such as performOK (result 1) or performCancel (result -1).
        loop.headless()->queueModalStep(whileOpen);
        pitchPanel->runModalWithHrmvView(view, false);
        return pitchPanel->getLastModalResult();
    }
    int runQuantizePanel(std::function<void()> whileOpen)
    {
        loop.headless()->queueModalStep(whileOpen);
        quantizePanel->runModalWithHrmvView(view, false);
        return quantizePanel->getLastModalResult();
    }
    // The centre slider at value, released.
    void releaseCentreAt(float value)
    {
        // The value is set before the action goes out, because the panel reads the slider while it
        // handles the action. The mouse-up event makes it an applied change and not a step of a
        // drag.
        pitchPanel->getCenterSlider()->setFloatValue(value);
        sendDuring(pitchPanel.get(), "QVTakeCorrectionParameterAction", KTMouseUpEvent);
    }
    std::vector<float> pitches()
    {
        std::vector<float> out;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            out.push_back(melody->noteAt(i)->pitchCenter());
        return out;
    }
    KTUndoManager* undoManager() { return arrangement->getUndoManager(); }
    std::vector<std::string> undoSteps()
    {
        // Starting a new frame closes the step in progress, so the edits made last are on the
        // stack when it is read. Calling this therefore also separates them from whatever is
        // edited next.
        undoManager()->newUndoFrame();
        std::vector<std::string> names;
        KTList* stack = undoManager()->_getUndoStack();
        for (int i = 0; i < stack->getCount(); ++i) {
            KTString* name = static_cast<KTUndoStackFrame*>(stack->getObjectAtIndex(i))->getActionName();
            // A step without a name is listed as well, so a stray one makes the comparison fail
            // instead of passing unseen.
            names.push_back(name ? name->getCString() : "(unnamed)");
        }
        return names;
    }
    static void expectPitches(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        // A failed ASSERT returns from this helper only, which keeps the loop from indexing past
        // the shorter list; the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 0.01) << "note " << i;
    }

    KTRef<QVCorrectPitchPanel> pitchPanel;
    KTRef<QVQuantizeTimePanel> quantizePanel;
};

TEST_F(EditAssistantTest, OpeningCorrectsTheSelectedNotesAtOnceAndOKLeavesOneNamedStep)
{
    select({0, 1});
    // makeView creates the controls, so it comes before the sliders are touched. The values set
    // here are the ones the panel applies when it opens.
    pitchPanel->makeView();
    pitchPanel->getCenterSlider()->setFloatValue(0.5f);
    pitchPanel->getAlignSlider()->setFloatValue(0);
    std::vector<float> atOpening;
    const int result = runPitchPanel([&] {
        atOpening = pitches();
        // Each release starts again from the original pitches, not from the last result: 1.0 gives
        // 6000, 0.2 gives 6024 and 0.6 gives 6030 - 0.6 * 30 = 6012. If they were stacked, the
        // first release would leave no distance to correct and the note would stay at 6000.
        releaseCentreAt(1.0f);
        releaseCentreAt(0.2f);
        releaseCentreAt(0.6f);
        sendDuring(pitchPanel.get(), "performOK");
    });
    EXPECT_EQ(result, 1);
    expectPitches(atOpening, {6015, 6115, 6240});
    expectPitches(pitches(), {6012, 6112, 6240});
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Correct Pitch"}));
    // One undo brings back the pitches from before the opening, so the opening's application and
    // the three releases all lie in the single step.
    undoManager()->undo();
    expectPitches(pitches(), {6030, 6130, 6240});
}

TEST_F(EditAssistantTest, CancelRestoresTheNotesAndLeavesNothingToRedo)
{
    pitchPanel->makeView();
    pitchPanel->getCenterSlider()->setFloatValue(0.5f);
    const int result = runPitchPanel([&] {
        releaseCentreAt(1.0f);
        // Checked while the panel is open, because Cancel takes this correction back and the end
        // state alone could not show that it was ever applied.
        expectPitches(pitches(), {6000, 6100, 6200});
        sendDuring(pitchPanel.get(), "performCancel");
    });
    EXPECT_EQ(result, -1);
    expectPitches(pitches(), {6030, 6130, 6240});
    // A plain undo would leave the withdrawn correction to be redone; after Cancel nothing may
    // remain on that side.
    EXPECT_FALSE(undoManager()->canRedo());
    EXPECT_EQ(pitchPanel->getAppliedCount(), 0);
}

TEST_F(EditAssistantTest, WithoutASelectionEveryNoteIsCorrected)
{
    pitchPanel->makeView();
    pitchPanel->getCenterSlider()->setFloatValue(1.0f);
    runPitchPanel([&] { sendDuring(pitchPanel.get(), "performOK"); });
    expectPitches(pitches(), {6000, 6100, 6200});
}

TEST_F(EditAssistantTest, DraggingOnlyUpdatesTheLabelsWhileReleaseAndWheelApply)
{
    pitchPanel->makeView();
    // With the centre at 0 the opening moves no note, so the later changes of pitch come from the
    // events sent below.
    pitchPanel->getCenterSlider()->setFloatValue(0);
    runPitchPanel([&] {
        pitchPanel->getCenterSlider()->setFloatValue(1.0f);
        sendDuring(pitchPanel.get(), "QVTakeCorrectionParameterAction", KTMouseMovedEvent);
        expectPitches(pitches(), {6030, 6130, 6240});
        // The expected text comes from the formatter class itself, so the test does not depend on
        // how a percentage is written.
        EXPECT_STREQ(pitchPanel->getCenterLabel()->getTitle()->getCString(),
            KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>())->getStringForFloatValue(1.0f)->getCString())
            << "the label follows the drag";
        // The slider still holds the 1.0 of the drag; the change of event type alone makes the
        // same action apply it.
        sendDuring(pitchPanel.get(), "QVTakeCorrectionParameterAction", KTMouseWheelEvent);
        expectPitches(pitches(), {6000, 6100, 6200});
        pitchPanel->getCenterSlider()->setFloatValue(0.5f);
        sendDuring(pitchPanel.get(), "QVTakeCorrectionParameterAction", KTMouseUpEvent);
        expectPitches(pitches(), {6015, 6115, 6220});
        sendDuring(pitchPanel.get(), "performOK");
    });
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Correct Pitch"}));
}

// Correcting all notes takes the live application back first: every note is
// corrected once (centre 0.5 halves the distance, not three quarters of it),
// in the one step the panel names.
TEST_F(EditAssistantTest, CorrectingAllNotesReplacesTheLiveApplication)
{
    // The opening corrects just the first note, 6030 to 6015. Correcting all notes on top of that
    // would take it to 6007.5 instead of the 6015 expected below.
    select({0});
    pitchPanel->makeView();
    pitchPanel->getCenterSlider()->setFloatValue(0.5f);
    // This button ends the run by itself, so no performOK follows. It reports 1, while the button
    // for the selected notes reports 2.
    const int result = runPitchPanel([&] { sendDuring(pitchPanel.get(), "QVCorrectAllNotesAction"); });
    EXPECT_EQ(result, 1);
    expectPitches(pitches(), {6015, 6115, 6220});
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Correct Pitch"}));
    EXPECT_EQ(pitchPanel->getAppliedCount(), 1);

    const int selected = runPitchPanel([&] { sendDuring(pitchPanel.get(), "QVCorrectSelectedNotesAction"); });
    EXPECT_EQ(selected, 2);
}

TEST_F(EditAssistantTest, TheBaseHasNoTitleAndNoNotesWithoutAView)
{
    KTRef<QVEditAssistantPanel> base = KTRef<QVEditAssistantPanel>::adopt(KTNewObject<QVEditAssistantPanel>());
    KTException* raised = KTCatchException([&] { base->getWindowTitle(); });
    // An ASSERT, because the next line reads the exception's name and KTCatchException gives null
    // when nothing was raised.
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
    EXPECT_EQ(base->getEffectedNotes()->getCount(), 0);
    EXPECT_STREQ(pitchPanel->getWindowTitle()->getCString(), "Correct Pitch");
    EXPECT_STREQ(quantizePanel->getWindowTitle()->getCString(), "Quantize Time");
}

TEST_F(EditAssistantTest, QuantizingOpensWithoutAGridAndTheChosenGridSetsTheEditorsQuanta)
{
    view->setCurrentQuantizeQuanta(768);
    // The value is read back and not assumed to be 768, so the comparisons below hold for whatever
    // the editor made of it.
    const int before = view->getCurrentQuantizeQuanta();
    int atOpening = -1;
    int chosenCell = -1;
    int afterEighths = -1;
    const int result = runQuantizePanel([&] {
        atOpening = view->getCurrentQuantizeQuanta();
        chosenCell = quantizePanel->getSignatureMatrix()->getIntValue();
        // Cell 2 stands for 8 steps in the grid table, and the quanta become 1536, twice the 768
        // set above.
        quantizePanel->getSignatureMatrix()->setIntValue(2);
        sendDuring(quantizePanel.get(), "QVTakeQuantizeParameterAction", KTMouseUpEvent);
        afterEighths = view->getCurrentQuantizeQuanta();
        sendDuring(quantizePanel.get(), "performCancel");
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(chosenCell, QVQuantizeTimePanel::kNoGridCell);
    EXPECT_EQ(atOpening, before);
    EXPECT_EQ(afterEighths, 1536);
    EXPECT_EQ(view->getCurrentQuantizeQuanta(), before) << "Cancel gives the grid back";
    EXPECT_EQ(quantizePanel->getSavedQuantizeQuanta(), before);
}

TEST_F(EditAssistantTest, TheReferencePopUpListsTheTracksAndNoReferenceReappliesWhateverTheEvent)
{
    arrangement->setQuantizeMasterTrack(arrangement->getTrackAtIndex(1));
    int items = 0;
    int chosen = -1;
    int appliedBefore = -1;
    runQuantizePanel([&] {
        KTPopUpButton* popUp = quantizePanel->getQuantizeMasterPopUp();
        items = popUp->getItemCount();
        chosen = popUp->getSelectedIndex();
        appliedBefore = quantizePanel->getAppliedCount();
        // Entry 0 means no reference, so the track at index 1 was shown as entry 2 and the list is
        // one longer than the tracks. The action is sent with a mouse-moved event, which for a
        // slider would be a drag that applies nothing.
        popUp->setSelectedIndex(0);
        sendDuring(quantizePanel.get(), "QVChooseQuantizeMasterAction", KTMouseMovedEvent);
        sendDuring(quantizePanel.get(), "performOK");
    });
    EXPECT_EQ(items, 1 + arrangement->getTracks()->getCount());
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(arrangement->getQuantizeMasterTrack(), nullptr);
    EXPECT_EQ(appliedBefore, 1);
    EXPECT_EQ(quantizePanel->getAppliedCount(), 1) << "re-applied in place of the opening's application";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Quantize Time"}));
}

TEST_F(EditAssistantTest, TheGridTableHasNineCells)
{
    // The series 4, 8, 16, 32 alternates with 6, 12, 24, 48. The ninth cell has no grid and
    // answers 0, as does the index past the table.
    const int expected[] = {4, 6, 8, 12, 16, 24, 32, 48, 0};
    for (int cell = 0; cell < 9; ++cell)
        EXPECT_EQ(QVQuantizeTimePanel::getGridStepsForCell(cell), expected[cell]) << cell;
    EXPECT_EQ(QVQuantizeTimePanel::getGridStepsForCell(9), 0);
}

// The window's actions reach the shared panels: applying the quantise
// assistant before it was ever opened opens it instead.
TEST_F(EditAssistantTest, ApplyingTheQuantiseAssistantBeforeAnyOpeningOpensIt)
{
    bool opened = false;
    loop.headless()->queueModalStep([&] {
        opened = true;
        // The answer goes to the shared panel, not to the fixture's quantizePanel, since the
        // controller's action opens the shared one. The flag proves that a modal run took place at
        // all.
        QVQuantizeTimePanel::getQuantizeTimePanel()->handleAction(KTAction::createWithName(KTSTR("performOK")));
    });
    controller->handleAction(KTAction::createWithName(KTSTR("QVApplyQuantizeTempoAction")));
    EXPECT_TRUE(opened);
    EXPECT_EQ(QVQuantizeTimePanel::getQuantizeTimePanel()->getLastModalResult(), 1);
}

} // namespace
} // namespace hrmvtest
