// The "Realtime Play Offsets" panel over a real arrangement in a headless
// window: what it enables, what each action changes and names, and the
// question before the offsets go into the notes.
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the running application and returns whatever the test has put in its two fields,
// so the panel finds a current arrangement and melody without any editor window being open.
class OffsetsTestApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(OffsetsTestApplication)
public:
    QVArrangement* getCurrentArrangement() override { return arrangement; }
    QVMelody* getCurrentMelody() override { return melody; }
    QVArrangement* arrangement = nullptr; // not retained
    QVMelody* melody = nullptr;           // not retained
};

KT_IMPLEMENT_CLASS(OffsetsTestApplication, QVHarmovaApplication)


class GlobalOffsetsPanelTest : public testing::Test {
protected:
    // Alerts answer these in order, then with their default button.
    void answer(std::vector<int> answers)
    {
        // Each number is the index of the button to press, counted from 0.
        for (int a : answers)
            loop.headless()->queueAlertAnswer(a);
    }
    // "title: text" of every alert shown so far.
    std::vector<std::string> shownAlerts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : loop.headless()->getShownAlerts())
            texts.push_back(alert.title + ": " + alert.text);
        return texts;
    }
    void SetUp() override
    {
        // The application is created before the panel, and TearDown releases it after the panel,
        // so it exists for as long as the panel does.
        application = KTNewObject<OffsetsTestApplication>();
        panel = KTNewObject<QVGlobalEffectsController>();
        panel->makeWindow();
    }
    void TearDown() override
    {
        panel->close();
        panel->release();
        // The application does not own these two, so they are cleared before the references below
        // let the objects go.
        application->arrangement = nullptr;
        application->melody = nullptr;
        arrangement = KTRef<QVArrangement>();
        document = KTRef<QVArrangementDocument>();
        application->release();
    }
    // An arrangement of one track with two notes, current in the application.
    QVArrangement* makeArrangement()
    {
        // The document creates the arrangement, and the fixture keeps a reference to both until
        // TearDown.
        document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
        arrangement = KTRef<QVArrangement>::retain(document->getArrangement());
        QVTrack* track = arrangement->getTrackAtIndex(0);
        for (double start : {0.0, 1.0}) {
            KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
            note->initWithValues(start, start, start + 0.5, 6000);
            // Inserting at the current count appends, so the notes stay in order of their start, 0
            // and then 1.
            track->getMelody()->_insertNoteAtIndex(note.get(), track->getMelody()->melodyNotes()->getCount());
        }
        // Drops the steps that building the arrangement may have recorded, so that a test finds
        // just its own in the history.
        arrangement->getUndoManager()->clearStack();
        application->arrangement = arrangement.get();
        application->melody = track->getMelody();
        return arrangement.get();
    }
    // Sends the action straight to the panel. It needs makeArrangement() first, because undo() is
    // null without an arrangement.
    void perform(const char* name)
    {
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTString::createWithCString(name));
        panel->handleAction(action.get());
        // Ends the undo step, as the end of an event would. Without it several actions could fall
        // into one step and lastUndoName() would not tell them apart.
        undo()->newUndoFrame();
    }
    // Index 0 shows the arrangement's values and index 1 those of the selected track. The action
    // has to follow the new index, since it is what makes the panel read the pop-up.
    void selectMode(int index)
    {
        panel->getDisplayModePopUp()->setSelectedIndex(index);
        perform("QVTakeDisplayModeAction");
    }
    KTUndoManager* undo() { return arrangement ? arrangement->getUndoManager() : nullptr; }
    std::string lastUndoName()
    {
        // The menu's text, "Undo " and the step's name.
        KTString* name = undo()->getNextUndoActionName();
        // Cuts the five characters of the prefix: "Undo Track Pitch reset" gives "Track Pitch
        // reset". Without a step to undo the result is empty. A name shorter than the prefix would
        // make substr() throw.
        return name ? std::string(name->getCString()).substr(std::strlen("Undo ")) : "";
    }

    // Members are destroyed in reverse order, so the pool outlives the loop and the references
    // declared after it.
    ScopedPool pool;
    HeadlessLoopScope loop;
    OffsetsTestApplication* application = nullptr;
    QVGlobalEffectsController* panel = nullptr;
    KTRef<QVArrangementDocument> document;
    KTRef<QVArrangement> arrangement;
};

TEST_F(GlobalOffsetsPanelTest, WithoutAnArrangementTheResetsAndFixingAreDisabled)
{
    // Null is a valid argument and stands for no current arrangement.
    panel->takeParametersFromArrangement(nullptr);
    EXPECT_FALSE(panel->getPitchResetButton()->isEnabled());
    EXPECT_FALSE(panel->getFormantResetButton()->isEnabled());
    EXPECT_FALSE(panel->getTempoResetButton()->isEnabled());
    EXPECT_FALSE(panel->getFixButton()->isEnabled());
    EXPECT_EQ(panel->getWindow()->getContentSize().width, 286);
    EXPECT_EQ(panel->getWindow()->getContentSize().height, 156);
}

// Meets the conditions one by one. The panel is told to read the arrangement again after each
// change, because the button's state is worked out there and the test changes the model behind the
// panel's back.
TEST_F(GlobalOffsetsPanelTest, FixingNeedsAnOffsetAMelodyOutOfDefineModeAndADisplayTempoOfFifteen)
{
    makeArrangement();
    panel->takeParametersFromArrangement(arrangement.get());
    EXPECT_FALSE(panel->getFixButton()->isEnabled());

    arrangement->setArrangementPitch(1.5f);
    panel->takeParametersFromArrangement(arrangement.get());
    EXPECT_TRUE(panel->getPitchResetButton()->isEnabled());
    EXPECT_TRUE(panel->getFixButton()->isEnabled());

    application->melody->setDefineMode(true);
    panel->takeParametersFromArrangement(arrangement.get());
    EXPECT_FALSE(panel->getFixButton()->isEnabled());
    // Taken back so that the tempo is the one condition left unmet in the last check; the pitch
    // offset of 1.5 is still in place.
    application->melody->setDefineMode(false);

    // A display tempo below 15 bpm.
    arrangement->setArrangementPlayTempo(14.0 / arrangement->getArrangementDisplayTempo());
    // The play tempo is a factor on the displayed one. If 140 bpm is shown, 14 / 140 sets 0.1 and
    // the display falls to 14. The assertion below confirms that it did before the button is
    // judged.
    panel->takeParametersFromArrangement(arrangement.get());
    ASSERT_LT(arrangement->getArrangementDisplayTempo(), 15);
    EXPECT_FALSE(panel->getFixButton()->isEnabled());
}

TEST_F(GlobalOffsetsPanelTest, SelectedTrackModeShowsTheMelodyAndKeepsOneGlobalsSwitch)
{
    makeArrangement();
    // The arrangement's own pitch stays at 1, so a 2 in the field can have come from the melody
    // alone.
    application->melody->setPitchRatio(2.0f);
    selectMode(1);
    KTSwitchButton* globals = panel->getGlobalsSwitch();
    ASSERT_NE(globals, nullptr);
    // Choosing the same mode twice must reuse the switch; a second one would leave the first
    // behind in the panel.
    selectMode(1);
    EXPECT_EQ(panel->getGlobalsSwitch(), globals);
    EXPECT_TRUE(panel->displaysSelectedTrack());
    EXPECT_NEAR(panel->getPitchField()->getFloatValue(), 2.0f, 1e-4);
    EXPECT_TRUE(panel->getPitchResetButton()->isEnabled());
    // The tempo belongs to the whole arrangement, so it cannot be edited while a single track is
    // shown.
    EXPECT_FALSE(panel->getTempoField()->isEnabled());
    EXPECT_FALSE(panel->getTempoResetButton()->isEnabled());
    EXPECT_FALSE(panel->getFixButton()->isEnabled());

    selectMode(0);
    EXPECT_EQ(panel->getGlobalsSwitch(), nullptr);
    EXPECT_TRUE(panel->getTempoField()->isEnabled());
}

// The cases run in order on one arrangement. A reset has to follow the change it undoes: pitch
// goes to 1.5 and back to 1 for the arrangement, then to 0.5 and back to 1 for the track.
TEST_F(GlobalOffsetsPanelTest, EachActionChangesItsTargetAndNamesItsUndoStep)
{
    makeArrangement();
    struct Case {
        int mode;
        const char* action;
        float value;
        const char* undoName;
    } cases[] = {{0, "QVTakeArrangementPitchAction", 1.5f, "Global Pitch change"}, {0, "QVResetArrangementPitchAction", 1.5f, "Global Pitch reset"},
        {1, "QVTakeArrangementPitchAction", 0.5f, "Track Pitch change"}, {1, "QVResetArrangementPitchAction", 0.5f, "Track Pitch reset"},
        {0, "QVTakeArrangementFormantAction", 1.5f, "Global Formant change"}, {1, "QVTakeArrangementFormantAction", 0.75f, "Track Formant change"},
        {0, "QVResetArrangementTempoAction", 1.0f, "Global Tempo reset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        selectMode(c.mode);
        // Both fields get the value and the action picks its own. For a reset the field still
        // holds the old offset, which must not be written back.
        panel->getPitchField()->setFloatValue(c.value);
        panel->getFormantField()->setFloatValue(c.value);
        perform(c.action);
        EXPECT_EQ(lastUndoName(), c.undoName);
    }
    // The resets put both back to 1.
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f);
    // The formant changes come after the pitch resets, so this also shows that they leave the
    // pitch alone.
    EXPECT_FLOAT_EQ(application->melody->getPitchRatio(), 1.0f);

    // The globals switch exists in selected track mode only, so the mode is chosen before the
    // switch is touched.
    selectMode(1);
    panel->getGlobalsSwitch()->setIntValue(0);
    perform("QVSetTrackTakesGlobalOffsetsAction");
    EXPECT_FALSE(application->melody->getTakesGlobalOffsets());
    EXPECT_EQ(lastUndoName(), "Track Global Mode Change");
}

TEST_F(GlobalOffsetsPanelTest, NoOrEscapeInTheFixQuestionLeavesArrangementAndUndoHistory)
{
    makeArrangement();
    arrangement->setArrangementPitch(2.0f);
    // Locators around both notes: "Change between Locators" would change them.
    arrangement->setArrangementPlayRange(0, 2, true, 0);
    // As the events that made it would have: the end of each event validates the melodies.
    application->validateWaveSegmentsAndMelodies();
    // Cleared after the validation, which may itself record steps, so that canUndo() below answers
    // for the question alone.
    undo()->clearStack();
    // "No", and Escape or the close box, which used to answer the second
    // button ("Change between Locators").
    for (int answered : {2, int(Platform::AlertDismissed)}) {
        SCOPED_TRACE(answered);
        // The headless loop collects alerts, so the list is emptied for each round to let the
        // count of one hold.
        loop.headless()->clearShownAlerts();
        answer({answered});
        perform("QVApplyGlobalOffsetsToArrangementAction");
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_EQ(shownAlerts()[0], "Fix Play Offsets: Do you really want to change the arrangement constantly with these values?");
        EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 2.0f);
        // perform() has started a new undo frame by now, yet an empty frame must not count as
        // something to undo.
        EXPECT_FALSE(undo()->canUndo());
    }

    // The first button agrees. The same action now takes effect, which shows that the two rounds
    // above changed nothing because of their answer: the offset goes into the notes and the
    // arrangement's pitch returns to 1.
    answer({0});
    perform("QVApplyGlobalOffsetsToArrangementAction");
    EXPECT_FLOAT_EQ(arrangement->getArrangementPitch(), 1.0f);
    EXPECT_EQ(lastUndoName(), "Applying Global Changes");
}

} // namespace
