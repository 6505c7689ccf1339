// The definition editor over a recorded phrase whose sound file lies in the
// test's folder, in a headless window of a melody-view controller: how it
// takes over the arrangement, its tools and note types, its inspector
// actions, and writing the definition beside the sound file.
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using hrmvtest::DefEditorWindowTest;

// Each test starts from the same three notes, at 0, 1 and 2 seconds with pitches 6000, 6400 and
// 6700, already handed to the editor. Tests address them by index, and many use index 1 because it
// touches neither end of the phrase. Changing a time or pitch in SetUp therefore changes the
// expected numbers in several tests. The loop, document, window and editor come from the base
// fixture.
class DefEditorTest : public DefEditorWindowTest {
protected:
    void SetUp() override
    {
        // The base part has to run first, because the lines below already use the document, window
        // and editor.
        DefEditorWindowTest::SetUp();
        arrangement = document->getArrangement();
        window->orderFront();

        // The notes go into the wave before the segment is made from it, so the melody passed to
        // the editor at the end holds all three.
        wave = makeWave(3.0);
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        addNote(wave, 2.0, 2.05, 2.9, 6700);
        melody = makeSegmentInMelody(wave)->getMelody();
        editor->setEditedMelody(melody);
    }
    // Takes the route of an inspector control, which carries a value along with the name. Actions
    // without a value get 0, and the last argument is null in every call.
    void perform(const char* name, float value = 0)
    {
        editor->handleInspectorAction(KTAction::createWithName(KTString::createWithCString(name)), value, nullptr);
    }
    // Takes the route of a menu command or key. Nothing is returned, so a test has to read the
    // effect from the melody or the editor.
    void action(const char* name) { editor->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    bool valid(const char* name) { return editor->validateActionName(KTString::createWithCString(name)); }
    // Replaces the selection instead of adding to it. What gets selected depends on the current
    // tool, because getHitSubrepTypes() follows it, so a test that changes the tool calls this
    // again afterwards.
    void selectNote(int index)
    {
        TZDisplayRep* rep = editor->getCurrentMelodyRep();
        rep->deselectAllSubRepresentations();
        rep->selectRepsOfTypesForItems(editor->getHitSubrepTypes(), KTList::createWithObjects(melody->noteAt(index), nullptr));
    }
    // The extension is appended to the full file name, giving phrase.wav.qvd rather than
    // phrase.qvd.
    std::string definitionPath() { return path("phrase.wav") + ".qvd"; }
    // Alerts are answered from a queue here and recorded as they are shown. An answer must be
    // queued before the call that raises the alert.
    Platform::HeadlessEventLoop* headless() { return loopScope->headless(); }

    // These are plain pointers that the fixture does not release. They stay null until SetUp has
    // filled them.
    QVArrangement* arrangement = nullptr;
    AnalysedWave* wave = nullptr;
    QVMelody* melody = nullptr;
};

} // namespace

TEST_F(DefEditorTest, StartsInAdvancedDefinitionModeOnAnEighthGridWithTheWavesScaleAndMap)
{
    EXPECT_EQ(editor->getRepresentationViewType(), 3);
    // A beat has 3072 quanta, so 1536 is half a beat, the eighth.
    EXPECT_EQ(editor->getQuantizeQuanta(), 1536);
    EXPECT_TRUE(editor->isInAdvancedMelodyDefinitionMode());
    EXPECT_EQ(editor->getEditedMelody(), melody);
    EXPECT_EQ(editor->getEditedSourceWave(), wave);
    // Pointers are compared, not contents: an edit of the arrangement's scale or time track has to
    // be what the editor sees, which an equal copy would not give. The tempo below is compared by
    // value, between the arrangement's track and the wave's.
    EXPECT_EQ(editor->getCurrentToneScale(), arrangement->getToneScale()) << "the very object, not a copy";
    EXPECT_EQ(editor->getCurrentTimeTrack(), arrangement->getTimeTrack());
    EXPECT_DOUBLE_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(),
        wave->getTimeTrack()->getFirstTimeDefinition()->getTempo());
    EXPECT_FALSE(arrangement->shouldAdaptLocatorsBarRelated());
    // Taking over a melody must not count as an edit, or closing an untouched editor would ask
    // whether to save.
    EXPECT_FALSE(editor->hasChanges());
}

TEST_F(DefEditorTest, SevenToolsWithTheirDefinitionTips)
{
    KTList* tools = editor->getToolBox()->getTools();
    // An ASSERT rather than an EXPECT, because the lines below read up to index 6 and must not run
    // on a shorter list.
    ASSERT_EQ(tools->getCount(), 7);
    EXPECT_TRUE(static_cast<KTToolBoxTool*>(tools->getObjectAtIndex(0))->getToolTip()->isEqualToCString("Define Pitch Detection and Note Separation"));
    EXPECT_TRUE(static_cast<KTToolBoxTool*>(tools->getObjectAtIndex(4))->getToolTip()->isEqualToCString("Define Beat Assignment"));
    EXPECT_TRUE(static_cast<KTToolBoxTool*>(tools->getObjectAtIndex(6))->getToolTip()->isEqualToCString("Define Pitch Transition"));
}

TEST_F(DefEditorTest, ShownAndHitTypesFollowTheTool)
{
    // Unpacks the boxed numbers into a vector, which gtest can compare and print. The comparison
    // covers the order too, so the same types in another order fail.
    auto numbers = [](KTList* list) {
        std::vector<int> found;
        for (int i = 0; i < list->getCount(); ++i)
            found.push_back(static_cast<KTNumber*>(list->getObjectAtIndex(i))->getIntValue());
        return found;
    };
    // The types that are drawn and the types that react to the pointer are listed apart, since
    // they differ in most tools. The pitch assignment tool, for instance, draws five types but
    // lets only 18 be hit.
    struct Case {
        int tool;
        std::vector<int> shown, hit;
    } cases[] = {
        {QVSelectTool, {8, 13, 21, 22}, {8, 13, 21, 22}},
        {QVEditPitchAssignmentTool, {8, 13, 21, 22, 18}, {18}},
        {QVAssignScoreNoteTool, {13, 21, 22, 10, 9}, {10, 9}},
        {QVEditPitchTransitionTool, {8, 13, 21, 22, 14}, {8}},
        {QVDefineScoreTimeTool, {8, 13, 21, 22}, {8}},
    };
    for (const Case& c : cases) {
        editor->setToolMode(c.tool);
        EXPECT_EQ(numbers(editor->getSubrepTypes()), c.shown) << "tool " << c.tool;
        EXPECT_EQ(numbers(editor->getHitSubrepTypes()), c.hit) << "tool " << c.tool;
    }
    // Both flags are checked in a tool that sets them and then in one that does not, so a flag
    // that stays on after the tool is left would be noticed.
    editor->setToolMode(QVEditPitchAssignmentTool);
    EXPECT_TRUE(editor->getSubrepsCanOverlapFlag());
    EXPECT_TRUE(editor->verticalRulerReflectsScaleSnapState());
    editor->setToolMode(QVSelectTool);
    EXPECT_FALSE(editor->getSubrepsCanOverlapFlag());
    EXPECT_FALSE(editor->verticalRulerReflectsScaleSnapState());
}

// Only the tool that defines the score time keeps an external tempo coming in.
TEST_F(DefEditorTest, EveryToolButDefiningTheScoreTimeStopsRecordingAnExternalTempo)
{
    // The time manager is shared by the whole process, so the transfer must not stay enabled for
    // later tests. A destructor does this even when the ASSERT in the loop leaves the test early.
    struct TransferOffAfterwards {
        ~TransferOffAfterwards() { KTAudioTimeManager::getTimeManager()->setTimeMapTransferEnabled(false); }
    } transferOffAfterwards;
    struct Case {
        int from, to;
        bool keeps;
    };
    // Each round starts in another tool than the one it tests, so every switch is a real change.
    // The middle round enters the score time tool and keeps the recording; the other two, one of
    // them leaving that tool, stop it.
    for (const Case& c : {Case{QVSelectTool, QVNoteSeparationTool, false}, Case{QVNoteSeparationTool, QVDefineScoreTimeTool, true},
             Case{QVDefineScoreTimeTool, QVEditPitchAssignmentTool, false}}) {
        editor->setToolMode(c.from);
        // Recording is switched on after the starting tool is set, because choosing that tool may
        // itself stop a recording.
        application->handleAction(KTAction::createWithName(KTSTR("QVTakeTimeFromMidiClockAction")));
        ASSERT_TRUE(application->isRecordingExternalTempoEnabled()) << c.to;
        editor->setToolMode(c.to);
        EXPECT_EQ(application->isRecordingExternalTempoEnabled(), c.keeps) << c.to;
        // The round that keeps the recording would otherwise carry it into the next one.
        application->disableRecordingExternalTempo();
    }
}

TEST_F(DefEditorTest, TheSelectToolCorrectsPitchInATonalNotesBandAndSeparatesElsewhere)
{
    TZDisplayRep* note = static_cast<TZDisplayRep*>(editor->getCurrentMelodyRep()->getSubRepresentations()->getObjectAtIndex(1));
    // The rectangle read next must be current, since all three probe points are derived from it.
    note->calcRects();
    const _KTRect r = note->getAppearanceRect();
    ASSERT_GT(r.height, 0);
    // With a rectangle from y 100 to 120 the points lie at 110, 101 and 95: in the middle, one
    // pixel inside the top edge, and five pixels above the note. All share the same x, so only the
    // height decides the outcome.
    const _KTPoint centre = KTMakePoint(r.x + r.width / 2, r.y + r.height / 2);
    const _KTPoint edge = KTMakePoint(r.x + r.width / 2, r.y + 1);
    const _KTPoint outside = KTMakePoint(r.x + r.width / 2, r.y - 5);
    EXPECT_EQ(editor->getActualUsedToolMode(QVSelectTool, note, centre, 0), QVCorrectDetectedPitchTool);
    EXPECT_EQ(editor->getActualUsedToolMode(QVSelectTool, note, edge, 0), QVNoteSeparationTool);
    EXPECT_EQ(editor->getActualUsedToolMode(QVSelectTool, note, outside, 0), QVSelectTool);
    // Only the select tool is resolved by the pointer's place here. The assignment tool stays
    // itself at the very point where the select tool turned into pitch correction.
    EXPECT_EQ(editor->getActualUsedToolMode(QVEditPitchAssignmentTool, note, centre, 0), QVEditPitchAssignmentTool);
    // Without tonal meaning there is no pitch to correct, so the centre now gives the same answer
    // as the edge did.
    melody->setNotesHaveTonalMeaning(false);
    EXPECT_EQ(editor->getActualUsedToolMode(QVSelectTool, note, centre, 0), QVNoteSeparationTool);
}

TEST_F(DefEditorTest, NoteTypesOnlyInTheSelectToolAndCommandsTheEditorLeavesOut)
{
    selectNote(1);
    editor->setToolMode(QVNoteSeparationTool);
    // Refusal is checked twice: validation says no, and the action sent regardless leaves the type
    // at 0. A command can reach handleAction without having been validated.
    EXPECT_FALSE(valid("QVSetNoiseNoteTypeAction"));
    action("QVSetNoiseNoteTypeAction");
    EXPECT_EQ(melody->noteAt(1)->getNoteType(), 0);
    editor->setToolMode(QVSelectTool);
    // The note is selected again because the hit types follow the tool that was just changed.
    selectNote(1);
    EXPECT_TRUE(valid("QVSetNoiseNoteTypeAction"));
    action("QVSetNoiseNoteTypeAction");
    EXPECT_EQ(melody->noteAt(1)->getNoteType(), 2);
    action("QVSetSlideNoteTypeAction");
    EXPECT_EQ(melody->noteAt(1)->getNoteType(), 8);
    // A note is still selected, as the slide action has just shown by changing it. These refusals
    // therefore come from the editor and not from an empty selection.
    for (const char* name : {"KTCopy", "KTPaste", "QVSelectSameBeatAction", "QVCorrectPitchAction", "QVQuantizeTempoAction"})
        EXPECT_FALSE(valid(name)) << name;
    EXPECT_TRUE(editor->getInvalidActionsNames()->containsObject(KTSTR("QVSetEditPitchToolAction")));
    EXPECT_TRUE(editor->getInvalidActionsNames()->containsObject(KTSTR("QVSetTool7Action")));
}

TEST_F(DefEditorTest, LeavingTheBeatAssignmentToolRestoresTheRealTimeMap)
{
    arrangement->getTimeTrack()->getFirstTimeDefinition()->initWith(4, 4, 100, 0);
    arrangement->getTimeTrack()->calcClicks();
    // Entering the tool sets the real map aside in the saved time track, which is why the tempo of
    // 100 is looked up there while the tool is active.
    editor->setToolMode(QVAssignScoreNoteTool);
    EXPECT_DOUBLE_EQ(editor->getSavedTimeTrack()->getFirstTimeDefinition()->getTempo(), 100);
    editor->setToolMode(QVSelectTool);
    EXPECT_DOUBLE_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 100);
    // The second note was recorded at 1.0 second. If the tool's temporary map were still in force,
    // or the notes had not been moved back, this start would be off.
    EXPECT_NEAR(melody->noteAt(1)->externalTimeStart(), 1.0, 1e-6) << "back at its source position";
}

TEST_F(DefEditorTest, RedistributionAlternatesAndTheResetStartsUpwardsAgain)
{
    // Each run flips the direction, which is read after the run: the first leaves -1, the second
    // 1.
    perform("QVRedistributeNotesAction");
    EXPECT_EQ(editor->getRedistributionDirection(), -1);
    perform("QVRedistributeNotesAction");
    EXPECT_EQ(editor->getRedistributionDirection(), 1);
    perform("QVResetRedistributedNotesAction");
    EXPECT_EQ(editor->getRedistributionDirection(), 1);
    // The reset also undoes the pitches that the two runs may have moved; 6000 is the first note's
    // pitch from SetUp.
    EXPECT_FLOAT_EQ(melody->noteAt(0)->pitchCenter(), 6000);
    // The first run after the reset ends at -1, just as the very first run did.
    perform("QVRedistributeNotesAction");
    EXPECT_EQ(editor->getRedistributionDirection(), -1);
    perform("QVTakeDiatonicSnapRangeAction", 0.8f);
    EXPECT_FLOAT_EQ(editor->getDiatonicAssignSnapRange(), 0.8f);
}

TEST_F(DefEditorTest, DeclinedTuningOffsetChangesNothing)
{
    const float offset = arrangement->getToneScale()->tuningOffset();
    // Answer 1 declines and answer 0 is the default button, "Apply". It is queued first because
    // the alert is answered while perform() is still running.
    headless()->queueAlertAnswer(1);
    perform("QVFindTuningOffsetFromStandardTuning");
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].title, "Tuning Offset");
    EXPECT_EQ(headless()->getShownAlerts()[0].defaultButton, "Apply");
    EXPECT_FLOAT_EQ(arrangement->getToneScale()->tuningOffset(), offset);
    EXPECT_FALSE(editor->hasChanges());
}

// Whatever scale the tone-scale panel showed, a change of the defined scale
// brings it to the panel.
TEST_F(DefEditorTest, EveryScaleActionShowsTheDefinedScaleOnTheToneScalePanel)
{
    TZToneScaleController* panel = TZToneScaleController::si();
    // The panel is one shared object, so the scale it showed before must come back on every way
    // out of the test. The scale is retained because the panel may let go of it once another one
    // is set.
    struct Restore {
        TZToneScaleController* panel;
        KTRef<TZToneScale> scale;
        ~Restore() { panel->setCurrentScale(scale.get()); }
    } restore{panel, KTRef<TZToneScale>::retain(panel->currentScale())};
    KTRef<TZToneScale> other = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
    other->initForNoteCount(12);
    const struct {
        const char* action;
        float value;
    } cases[] = {
        {"QVTakeScaleBaseNoteAction", 2},
        {"QVTakeScaleTuningOffsetAction", 10},
        {"QVFindScaleAssumingStandardTuningAction", 0},
        {"QVFindScaleAssumingOwnTuningAction", 0},
        {"QVFindTuningOffsetFromStandardTuning", 0},
        {"QVFindNoteAssignsForCurrentTuningAction", 0},
    };
    for (const auto& c : cases) {
        // Every round starts with a foreign scale on the panel. Without this, the scale left by
        // the round before would let an action pass that does not update the panel at all.
        panel->setCurrentScale(other.get());
        // Only this action asks a question. An answer queued for the others would stay in the
        // queue and be taken by a later alert.
        if (std::string(c.action) == "QVFindTuningOffsetFromStandardTuning")
            headless()->queueAlertAnswer(0); // "Apply"
        perform(c.action, c.value);
        EXPECT_EQ(panel->currentScale(), arrangement->getToneScale()) << c.action;
    }
}

TEST_F(DefEditorTest, ClosingResetsFactorsBeyondTheToleranceAndAsksOnlyAfterChanges)
{
    // The wave's own pending checks are cleared first, so that an alert about them cannot be
    // mistaken for the save question this test rules out.
    wave->setDefinitionNeedsChecking(false);
    wave->checkAmplitudeValuesOver1();
    ASSERT_FALSE(wave->hasAmplitudeValuesOver1NeedsChecking());
    struct Case {
        double tempo;
        double after;
    } cases[] = {{1.5, 1.0}, {1.00005, 1.00005}};
    // The two tempos lie on either side of the tolerance: 1.5 is set back to 1.0, while 1.00005 is
    // close enough to be left as it is. The comparison allows 1e-9, far less than the 0.00005 that
    // separates the two outcomes.
    for (const Case& c : cases) {
        arrangement->setArrangementPlayTempo(c.tempo);
        editor->windowWillClose();
        EXPECT_NEAR(arrangement->getArrangementPlayTempo(), c.after, 1e-9) << c.tempo;
    }
    EXPECT_TRUE(headless()->getShownAlerts().empty()) << "nothing changed, nothing asked";
    EXPECT_FALSE(std::filesystem::exists(definitionPath()));
}

TEST_F(DefEditorTest, ClosingAfterAChangeAsksAndWritesTheDefinitionBesideTheSoundFile)
{
    // Any edit of the definition would serve; this one needs neither a selection nor a particular
    // tool.
    editor->setNotesHaveTonalMeaning(false);
    EXPECT_TRUE(editor->hasChanges());
    headless()->queueAlertAnswer(0);
    // The editor is told directly that its window is closing, so it can still be examined
    // afterwards.
    editor->windowWillClose();
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].title, "Definition");
    EXPECT_EQ(headless()->getShownAlerts()[0].text, "Save melody definition?");
    EXPECT_EQ(headless()->getShownAlerts()[0].cancelButton, "Don't save");
    EXPECT_TRUE(std::filesystem::exists(definitionPath()));
}

// Both answers act (one writes, the other drops the edits): Escape and the
// close box, which used to answer "Don't save", leave the question open.
TEST_F(DefEditorTest, EscapeAtTheCloseQuestionLeavesItOpenAndDropsNoEdit)
{
    editor->setNotesHaveTonalMeaning(false);
    ASSERT_TRUE(editor->hasChanges());
    // Both answers go to the same alert: the dismissal is refused, and the alert stays up and
    // takes the next answer, 0 for "Save". That is why one alert and one refused dismissal are
    // counted below.
    headless()->queueAlertAnswer(Platform::AlertDismissed);
    headless()->queueAlertAnswer(0);
    editor->windowWillClose();
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].text, "Save melody definition?");
    EXPECT_EQ(headless()->getRefusedDismissalCount(), 1) << "still open after Escape";
    EXPECT_TRUE(std::filesystem::exists(definitionPath())) << "\"Save\", pressed after it, wrote the edits";
}

TEST_F(DefEditorTest, SavingInTheBeatAssignmentToolStoresTheRealMapAndReturnsToEqualTempo)
{
    arrangement->getTimeTrack()->getFirstTimeDefinition()->initWith(4, 4, 100, 0);
    arrangement->getTimeTrack()->calcClicks();
    // The save happens while the tool is active, when the real map sits in the saved time track.
    // Writing the arrangement's current map would store the wrong tempo.
    editor->setToolMode(QVAssignScoreNoteTool);
    editor->setNotesHaveTonalMeaning(true);
    editor->saveQVD();
    ASSERT_TRUE(std::filesystem::exists(definitionPath()));
    EXPECT_DOUBLE_EQ(wave->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 100) << "the real map went to the file";
    // The map set aside must survive the save, since leaving the tool later restores the
    // arrangement from it.
    EXPECT_DOUBLE_EQ(editor->getSavedTimeTrack()->getFirstTimeDefinition()->getTempo(), 100);
    EXPECT_FALSE(editor->hasChanges());
    EXPECT_TRUE(headless()->getShownAlerts().empty());
}

TEST_F(DefEditorTest, AFailedSaveIsAlertedAndKeepsTheDefinitionUnsaved)
{
    // A folder where the definition file should go cannot be replaced by a file.
    std::filesystem::create_directory(definitionPath());
    editor->setNotesHaveTonalMeaning(false);
    editor->saveQVD();
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].title, "Save");
    // The message names the sound file, not the definition file that could not be written.
    EXPECT_EQ(headless()->getShownAlerts()[0].text, "Saving melody definition of " + path("phrase.wav") + " failed.");
    EXPECT_TRUE(editor->hasChanges()) << "closing will ask again";
    EXPECT_TRUE(editor->isDefinitionChanged());
    // A directory can be removed this way only while it is empty, so this line would also throw if
    // the save had put something inside.
    std::filesystem::remove(definitionPath());
}

// A new detection sensitivity detects the selected notes again at once: the
// correction the user gave is used up.
TEST_F(DefEditorTest, TheDetectionSensitivityRedetectsTheSelectedNotes)
{
    selectNote(1);
    // A correction other than zero is needed beforehand; with zero, the last check would pass
    // without any detection. The value of -1200 is an octave down.
    melody->noteAt(1)->_setPitchDetectCorrection(-1200);
    perform("QVTakeDetectionSensitivityAction", 0.7f);
    EXPECT_FLOAT_EQ(wave->getDetectSoundfileParameters()->getPitchDetectionSensitivity(), 0.7f);
    EXPECT_FLOAT_EQ(melody->noteAt(1)->pitchDetectCorrection(), 0) << "redetected";
}

// A definition is trimmed at its start or its end only: the Edit menu offers
// Delete and Cut exactly then.
TEST_F(DefEditorTest, DeleteAndCutAreOfferedOnlyForNotesAtTheStartOrTheEnd)
{
    // Pairs the indexes of the selected notes with whether Delete and Cut should be offered for
    // them.
    struct Case {
        std::vector<int> selected;
        bool offered;
    };
    // In these cases a selection must reach one end and leave something over. {0, 1} keeps the
    // last note and is offered, {1} would tear a hole in the middle, and {0, 1, 2} would leave no
    // definition at all.
    const Case cases[] = {
        {{}, false},
        {{0}, true},
        {{1}, false},
        {{2}, true},
        {{0, 1}, true},
        {{1, 2}, true},
        {{0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.selected));
        TZDisplayRep* rep = editor->getCurrentMelodyRep();
        rep->deselectAllSubRepresentations();
        // The null ends the argument list at once, so this is an empty list. With no index to add,
        // it stands for the case without a selection.
        KTList* notes = KTList::createWithObjects(nullptr);
        for (int index : c.selected)
            notes->addObject(melody->noteAt(index));
        rep->selectRepsOfTypesForItems(editor->getHitSubrepTypes(), notes);
        EXPECT_EQ(valid("KTDelete"), c.offered);
        EXPECT_EQ(valid("KTCut"), c.offered);
    }
    // What is offered does what it says: the first note goes.
    selectNote(0);
    action("KTDelete");
    ASSERT_EQ(melody->melodyNotes()->getCount(), 2);
    EXPECT_FLOAT_EQ(melody->noteAt(0)->originalPitchCenter(), 6400) << "the second note now opens the definition";
    EXPECT_FLOAT_EQ(melody->noteAt(1)->originalPitchCenter(), 6700);
}

// Splitting a note detects the pitch of its parts again, as the detection
// sensitivity does: a correction the user gave the whole note no longer
// lifts the parts, which show and sound at the recorded pitch.
TEST_F(DefEditorTest, SplittingANoteDetectsItsPartsAgainWithoutTheCorrection)
{
    selectNote(1);
    // Read before the correction is set, so the next check can show that the displayed pitch
    // really rises by the full 700. Otherwise its absence after the split would prove nothing.
    const float recorded = melody->noteAt(1)->displayPitchCenterWithPitchDetectCorrection();
    melody->noteAt(1)->_setPitchDetectCorrection(700);
    ASSERT_FLOAT_EQ(melody->noteAt(1)->displayPitchCenterWithPitchDetectCorrection(), recorded + 700);
    // The bounds are taken before the split, because afterwards index 1 no longer stands for the
    // whole note.
    const double start = melody->noteAt(1)->externalTimeStart();
    const double end = melody->noteAt(1)->externalTimeEnd();
    editor->editNoteSeparation(false);
    KTList* notes = melody->melodyNotes();
    ASSERT_EQ(notes->getCount(), 4) << "the note was split";
    int parts = 0;
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        // The parts are found by time, not by index: whatever lies within the old note's bounds is
        // a part of it. The small margin absorbs rounding in the start and end times.
        if (note->externalTimeStart() < start - 1e-6 || note->externalTimeEnd() > end + 1e-6)
            continue;
        ++parts;
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(note->pitchDetectCorrection(), 0);
        // The expected value is 6900 for 440 Hz plus 1200 * log2(441 / 440), about 3.9. The
        // tolerance of 50 allows for detection error but is far below the 700 a surviving
        // correction would add.
        EXPECT_NEAR(note->displayPitchCenterWithPitchDetectCorrection(), 6903.9f, 50) << "the recorded tone, 441 Hz";
    }
    EXPECT_EQ(parts, 2);
}

// Dragging the pitch assignment draws the assignment's outline where the
// pointer takes it, between the steps as well, and gives the picture back at
// the end of the drag.
TEST_F(DefEditorTest, TheAssignmentOutlineFollowsThePointerWhileDragging)
{
    // The tool comes first, because the representations that exist to be searched follow from it.
    editor->setToolMode(QVEditPitchAssignmentTool);
    TZDisplayRep* assignment = nullptr;
    KTList* reps = editor->getCurrentMelodyRep()->getSubRepresentations();
    for (int i = 0; reps && i < reps->getCount() && !assignment; ++i) {
        auto* rep = static_cast<TZDisplayRep*>(reps->getObjectAtIndex(i));
        if (rep->getDisplayedItem() == melody->noteAt(1) && rep->getRepresentationType()->getIntValue() == QVEditorNoteAssignmentRepType)
            assignment = rep;
    }
    ASSERT_NE(assignment, nullptr);
    assignment->getNewBackgroundRect();
    const _KTRect r = assignment->getAppearanceRect();
    ASSERT_GT(r.width, 2);
    ASSERT_GT(r.height, 2);
    // A quarter of a step's travel up.
    const float rise = std::max(3.0f, 15 * editor->getCentHeight());
    // Pixels can be compared only where the view is visible, so the assignment and the band above
    // it are scrolled in, with 10 pixels to spare on either side.
    editor->scrollRectToVisible(KTMakeRect(r.x, r.y - rise - 10, r.width, r.height + rise + 20));
    // The whole window is drawn once, so the surface holds a complete picture before any pixel is
    // read.
    window->getRootView()->displayRect(window->getRootView()->getBounds());
    PlatformImageSurface* surface = headless()->getWindowDrawingTarget(window->getPrivate()).surface;
    ASSERT_NE(surface, nullptr);
    // The band the outline moves into, above the assignment, in window pixels.
    const _KTRect band = KTIntersectionRect(KTMakeRect(r.x, r.y - rise, r.width, rise), editor->getVisibleRect());
    ASSERT_GT(band.width, 0);
    // Reads the band pixel by pixel, turning view coordinates into window coordinates first. The
    // band is fixed, so two results have the same length and can be compared directly.
    auto picture = [&] {
        std::vector<uint32_t> pixels;
        for (float y = band.y; y < band.y + band.height; y += 1)
            for (float x = band.x; x < band.x + band.width; x += 1) {
                const _KTPoint p = editor->transformPointToView(KTMakePoint(x, y), nullptr);
                pixels.push_back(surface->getPixel(int(p.x), int(p.y)));
            }
        return pixels;
    };
    const int assigned = melody->noteAt(1)->assignedScaleNote();
    const _KTPoint start = KTMakePoint(r.x + r.width / 2, r.y + r.height / 2);
    editor->mouseDown(start, 0, 1);
    // The press may select the assignment: the picture as it then shows.
    window->getRootView()->displayIfNeeded();
    const std::vector<uint32_t> before = picture();
    editor->mouseMoved(KTMakePoint(start.x, start.y - rise), start, 0);
    // The assignment itself has not moved, so the difference found next comes from the outline and
    // not from a note redrawn on another step.
    EXPECT_EQ(melody->noteAt(1)->assignedScaleNote(), assigned) << "no step yet";
    // No display call stands between the move and this check: the drag has to put the outline on
    // the surface itself. The same holds for its removal by mouseUp() below.
    EXPECT_NE(picture(), before) << "the outline is drawn above the assignment";
    editor->mouseUp(KTMakePoint(start.x, start.y - rise), 0);
    EXPECT_EQ(picture(), before) << "the picture is given back, with no trace of the outline";
}
