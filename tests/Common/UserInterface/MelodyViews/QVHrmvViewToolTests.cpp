// The melody view's tools and input: the cursors of the 44 tool modes,
// choosing and toggling tools, the tool box on a secondary click, the view's
// own tracking loop on the headless queue, the hover cursor, the time grid
// and the snaps, and the undo bracket of drag edits.
#include "HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"

#include <set>

namespace hrmvtest {
namespace {

using Kind = Platform::InputEvent::Kind;

// The fixture adds nothing to its base; it groups tests that drive the view along three paths and
// read the result back from it. Tools are chosen by action name through perform, mouse input is
// delivered as records or waits in the queue for the view's tracking loop, and grid, snap and
// group queries are called directly. The outcome is read from the tool mode, the cursor, the log
// of mouse handler calls and the undo steps.
class HrmvToolTest : public HrmvViewTest {};

TEST_F(HrmvToolTest, EveryToolModeHasItsCursorPictureAndHotSpot)
{
    // Modes 0 and 43 expect the same picture and hot spot, so equal looks do not mean a shared
    // cursor object: the set of pointers below still has to hold one entry per mode.
    struct Case {
        int mode, picture;
        float x, y;
    } cases[] = {
        {0, 1101, 2, 2}, {1, 1120, 6, 6}, {2, 1117, 6, 6}, {10, 1108, 8, 8}, {17, 1100, 7, 7},
        {34, 1127, 7, 2}, {35, 1126, 7, 2}, {39, 1125, 3, 7}, {42, 1128, 2, 2}, {43, 1101, 2, 2},
    };
    for (const Case& c : cases) {
        KTCursor* cursor = QVHrmvView::_cursorForToolMode(c.mode);
        ASSERT_NE(cursor, nullptr) << c.mode;
        EXPECT_EQ(cursor->getImage(), KTImage::imageWithResourceId(c.picture)) << c.mode;
        EXPECT_EQ(cursor->getHotSpot().x, c.x) << c.mode;
        EXPECT_EQ(cursor->getHotSpot().y, c.y) << c.mode;
    }
    // All 44 modes have a cursor with a picture from the resources; each is made once.
    std::set<KTCursor*> cursors;
    for (int mode = 0; mode < QVToolModeCount; ++mode) {
        KTCursor* cursor = QVHrmvView::_cursorForToolMode(mode);
        ASSERT_NE(cursor, nullptr) << mode;
        ASSERT_NE(cursor->getImage(), nullptr) << mode;
        // The second request must return the same object, because the other tests recognise the
        // view's cursor by comparing pointers with this function's result.
        EXPECT_EQ(QVHrmvView::_cursorForToolMode(mode), cursor);
        cursors.insert(cursor);
    }
    EXPECT_EQ(cursors.size(), size_t(QVToolModeCount));
    // The valid modes run from 0 to 43. The nearest values outside on either side have to give
    // null.
    EXPECT_EQ(QVHrmvView::_cursorForToolMode(44), nullptr);
    EXPECT_EQ(QVHrmvView::_cursorForToolMode(-1), nullptr);
}

TEST_F(HrmvToolTest, ToolActionsSelectTheirModesAndTheViewShowsTheCursor)
{
    // Each row asks for a mode other than the one left by the row before, so an action that did
    // nothing would fail. The last row leads back to mode 0.
    struct Case {
        const char* action;
        int mode;
    } cases[] = {
        {"QVSetEditPitchToolAction", 6}, {"QVSetEditTimeStretchToolAction", 11}, {"QVSetEditScoreTimeToolAction", 34},
        {"QVSetMoveNoteAnchorToolAction", 39}, {"QVSetCorrectDefinitionToolAction", 43}, {"QVSetSelectToolAction", 0},
    };
    for (const Case& c : cases) {
        perform(c.action);
        EXPECT_EQ(view->getToolMode(), c.mode) << c.action;
        EXPECT_EQ(view->getChosenToolMode(), c.mode) << c.action;
        EXPECT_STREQ(view->getToolActionName()->getCString(), c.action);
        EXPECT_EQ(view->getCursor(), QVHrmvView::_cursorForToolMode(c.mode)) << c.action;
    }
    // 27 names select tools.
    int named = 0;
    // Modes without an action give a null name and are skipped. For the others the name has to
    // lead back to the same mode, which also rules out two modes sharing one name.
    for (int mode = 0; mode < QVToolModeCount; ++mode)
        if (KTString* name = QVHrmvView::getActionNameForToolMode(mode)) {
            ++named;
            EXPECT_EQ(QVHrmvView::getToolModeForActionName(name), mode);
        }
    EXPECT_EQ(named, 27);
}

TEST_F(HrmvToolTest, TheUserActionCatalogueOffersElevenToolActionsThatTheViewPerforms)
{
    KTActionPool* pool = KTActionPool::getActionPool();
    // The pool is shared, so the group may already be registered when this test starts. The set-up
    // runs only if the group is missing.
    if (!pool->getActionGroupForIdentifier(KTSTR("QVToolsActionGroup")))
        QVPreferences::si()->setupUserActions();
    // The order of the rows matters for the last one: note separation (3) and then segment
    // separation (4) are chosen just before it, so toggling to the previous tool must end at 3. A
    // null shortcut stands for an expected empty text.
    struct Case {
        const char* action;
        const char* title;
        const char* shortcut;
        int mode;
    } cases[] = {
        {"QVSetSelectToolAction", "Select Main Tool", "F1", 0},
        {"QVSetEditPitchToolAction", "Select Pitch Tool", "F2", 6},
        {"QVSetPitchAlignToolAction", "Select Pitch Modulation Tool", nullptr, 8},
        {"QVSetPitchWideAlignToolAction", "Select Pitch Drift Tool", nullptr, 9},
        {"QVSetEditFormantToolAction", "Select Formant Tool", "F3", 14},
        {"QVSetEditAmplitudeToolAction", "Select Amplitude Tool", "F4", 16},
        {"QVSetEditTimeToolAction", "Select Time Tool", "F5", 10},
        {"QVSetEditTimeHandleToolAction", "Select Time Handle Tool", nullptr, 13},
        {"QVSetNoteSeparationToolAction", "Select Note Separation Tool", "F6", 3},
        {"QVSetSegmentSeparationToolAction", "Select Segment Separation Tool", nullptr, 4},
        {"QVTogglePreviousToolAction", "Select Previous Tool", "<", 3},
    };
    KTActionGroup* group = pool->getActionGroupForIdentifier(KTSTR("QVToolsActionGroup"));
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->getTitle()->getCString(), "Tools Commands");
    for (const Case& c : cases) {
        KTActionRegistration* registration = pool->getActionRegistrationForActionName(KTString::createWithCString(c.action));
        ASSERT_NE(registration, nullptr) << c.action;
        EXPECT_STREQ(registration->getTitle()->getCString(), c.title);
        // No default is an empty text: the action can still be given a key.
        ASSERT_NE(registration->getKeyboardShortCut(), nullptr) << c.action;
        EXPECT_STREQ(registration->getKeyboardShortCut()->getCString(), c.shortcut ? c.shortcut : "") << c.action;
        perform(c.action);
        EXPECT_EQ(view->getToolMode(), c.mode) << c.action;
    }
}

TEST_F(HrmvToolTest, ChoosingTheCurrentToolKeepsThePreviousAndTheToggleSwapsBack)
{
    perform("QVSetEditPitchToolAction");
    perform("QVSetEditTimeToolAction");
    EXPECT_EQ(view->getPreviousToolMode(), 6);
    // Choosing tool 10 while it is current must not store 10 as the previous tool. Otherwise the
    // toggle below would switch from 10 to 10 and tool 6 would be lost.
    perform("QVSetEditTimeToolAction");
    EXPECT_EQ(view->getPreviousToolMode(), 6);
    EXPECT_STREQ(view->getPreviousToolActionName()->getCString(), "QVSetEditPitchToolAction");
    // The toggle exchanges the two modes instead of only going back: 10 with previous 6 becomes 6
    // with previous 10, so a second toggle restores the first state.
    perform("QVTogglePreviousToolAction");
    EXPECT_EQ(view->getToolMode(), 6);
    EXPECT_STREQ(view->getToolActionName()->getCString(), "QVSetEditPitchToolAction");
    EXPECT_EQ(view->getPreviousToolMode(), 10);
    perform("QVTogglePreviousToolAction");
    EXPECT_EQ(view->getToolMode(), 10);
    EXPECT_STREQ(view->getToolActionName()->getCString(), "QVSetEditTimeToolAction");
}

TEST_F(HrmvToolTest, ASecondaryClickPopsUpTheToolBoxAndNeverReachesMouseDown)
{
    // The test view offers a tool box only with this flag set; the next test leaves it off and
    // gets no pop-up.
    view->offersToolBox = true;
    KTToolBox* toolBox = view->getToolBox();
    ASSERT_NE(toolBox, nullptr);
    // The pop-up opens with its row's first cell under the view's origin; the
    // second tool (the pitch tool) is 20 pixels to the right.
    postMouse(Kind::MouseDragged, 30, 10, 0, Platform::SecondaryButton);
    // The drag and the release have to be in the queue before the click is delivered, since the
    // pop-up takes its input from there while the click is still being handled. With cells 20
    // pixels apart, x = 30 lies in the second one, index 1.
    postMouse(Kind::MouseUp, 30, 10, 0, Platform::SecondaryButton);
    deliverMouse(Kind::MouseDown, 5, 5, 0, Platform::SecondaryButton);
    EXPECT_TRUE(view->log.empty());
    EXPECT_EQ(view->getToolMode(), QVEditPitchTool);
    EXPECT_EQ(view->getSelectedToolIndex(), 1);
    // The order counts: the box reports that it has closed before the chosen tool's action is
    // sent.
    EXPECT_EQ(view->actions, (std::vector<std::string>{"KTToolBoxWillOpen", "KTToolBoxDidClose", "QVSetEditPitchToolAction"}));
    EXPECT_FALSE(view->isFollowingDisabled());
}

TEST_F(HrmvToolTest, ASecondaryClickWithoutToolBoxIsNotHandled)
{
    // The click must not fall back to the primary button's path either: the log of mouse handler
    // calls stays empty and the tool stays as it was.
    deliverMouse(Kind::MouseDown, 5, 5, 0, Platform::SecondaryButton);
    EXPECT_TRUE(view->log.empty());
    EXPECT_EQ(view->getToolMode(), QVSelectTool);
}

TEST_F(HrmvToolTest, TheViewTracksTheMouseUntilTheQueueRunsDry)
{
    // These moves wait in the queue until the mouse-down below starts the tracking loop, so they
    // have to be posted first.
    postMouse(Kind::MouseDragged, 15, 12);
    postMouse(Kind::MouseDragged, 25, 18, Platform::AltModifier);
    deliverMouse(Kind::MouseDown, 10, 10, Platform::ShiftModifier);
    // Each move starts from the point of the event before it and carries its own flags: Shift (4)
    // belongs to the mouse-down alone, Alt (8) to the second move. No mouse-up was posted, so the
    // loop ends with one at the last known place and flags, 25,18 and 8.
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10 flags 4 clicks 1", "moved 15,12 from 10,10 flags 0",
                             "moved 25,18 from 15,12 flags 8", "up 25,18 flags 8"}));
    // A mouse up ends it at its own place with its own flags.
    view->log.clear();
    postMouse(Kind::MouseDragged, 12, 11);
    postMouse(Kind::MouseUp, 14, 13, Platform::ShiftModifier);
    // This drag comes after the mouse-up and must not appear in the log, which shows that the loop
    // stops at the release and does not go on emptying the queue.
    postMouse(Kind::MouseDragged, 50, 50);
    deliverMouse(Kind::MouseDown, 10, 10);
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10 flags 0 clicks 1", "moved 12,11 from 10,10 flags 0",
                             "up 14,13 flags 4"}));
}

TEST_F(HrmvToolTest, TheHoverCursorIsThatOfTheActingTool)
{
    addNotes({6000, 6200}, 1, 0);
    view->setPixPerSecond(100);
    showMelody();
    // The select tool stays chosen throughout; only the place and the keys vary. At 100 pixels per
    // second the first note covers x from 0 to 100, so x = 5 lies in its left fifth, where the
    // time tool acts. The last two rows repeat the point of the first, so the keys must win over
    // the place.
    struct Case {
        const char* label;
        float x, y;
        unsigned modifiers;
        int mode;
    } cases[] = {
        {"middle of a note", 50, 20, 0, QVEditPitchTool},
        {"start of a note", 5, 20, 0, QVEditTimeTool},
        {"upper edge", 50, 3, 0, QVNoteSeparationTool},
        {"no note", 50, 100, 0, QVSelectTool},
        {"navigation key", 50, 20, Platform::ControlModifier, QVScrollTool},
        {"navigation and zoom keys", 50, 20, Platform::ControlModifier | Platform::AltModifier, QVZoomTool},
    };
    for (const Case& c : cases) {
        const _KTPoint p = screen(c.x, c.y);
        // The position is converted because the record is addressed to the window, while the table
        // holds the view's own coordinates. No button is down, so this is a hover, and the empty
        // log at the end confirms that no mouse handler ran.
        headless()->deliverInputEvent(mouseRecord(Kind::MouseMoved, view->getEffectiveWindow(), p.x, p.y, Platform::NoButton, c.modifiers));
        EXPECT_EQ(view->getCursor(), QVHrmvView::_cursorForToolMode(c.mode)) << c.label;
    }
    // The keys are let go again: the modifiers of the last event stay the
    // current ones for whatever the process does next.
    const _KTPoint away = screen(50, 100);
    headless()->deliverInputEvent(mouseRecord(Kind::MouseMoved, view->getEffectiveWindow(), away.x, away.y, Platform::NoButton, 0));
    EXPECT_TRUE(view->log.empty());
}

TEST_F(HrmvToolTest, ASecondsDisplayTurnsTheMusicalGridOffExceptForTheScoreTools)
{
    view->setTimeDisplayModeValue(1);
    // A grid of 0 means none, and 3072 is a quarter note. The select tool comes last on purpose
    // for what follows: with it the grid is off, so the grid's return further down can only come
    // from tempo editing.
    struct Case {
        int mode;
        int grid;
        bool seconds;
    } cases[] = {
        {QVEditPitchTool, 0, true}, {QVEditQuantizeTool, 3072, false}, {QVEditScoreTimeTool, 3072, false},
        {QVDefineScoreTimeTool, 3072, false}, {QVAssignScoreNoteTool, 3072, false}, {QVMoveNoteAnchorTool, 3072, false},
        {QVSelectTool, 0, true},
    };
    for (const Case& c : cases) {
        view->setToolMode(c.mode);
        EXPECT_EQ(view->getCurrentQuantizeQuanta(), c.grid) << c.mode;
        EXPECT_EQ(view->getDisplayGridQuanta(), c.grid) << c.mode;
        EXPECT_EQ(view->shouldShowSecondsBackground(), c.seconds) << c.mode;
        // Beat snap by default is the exact opposite of the seconds background: where seconds are
        // shown there is no musical step to snap to.
        EXPECT_EQ(view->isBeatSnapDefaultActive(), !c.seconds) << c.mode;
    }
    // Editing the tempo by moving the background brings the grid back too.
    view->setTempoEditingByMovingBackgroundEnabled(true);
    EXPECT_EQ(view->getCurrentQuantizeQuanta(), 3072);
    EXPECT_TRUE(view->isInDefineOrEditScoreTimeMode());
}

TEST_F(HrmvToolTest, TheDynamicGridDoublesUntilAStepCoversSixPixels)
{
    // 120 BPM: half a second per quarter.
    struct Case {
        int quantize;
        float pixPerSecond;
        int grid;
    } cases[] = {
        {3072, 66, 768},  // 0.5 / 4 x 66 = 8.25 pixels
        {3072, 20, 3072}, // 2.5, 5, then 10 pixels
        {2048, 66, 1024}, // not divisible by 3: half
        {-1, 66, 3072},   // a bar starts at a quarter
        {0, 66, 768},     // no grid starts at a sixteenth
        {1536, 66, 768},  // 384 gives 4.1 pixels, doubled once
    };
    for (const Case& c : cases) {
        view->setQuantizeQuanta(c.quantize);
        view->setPixPerSecond(c.pixPerSecond);
        EXPECT_EQ(view->getDynamicQuantizeQuanta(0), c.grid) << c.quantize << " at " << c.pixPerSecond;
    }
    // Option suspends beat snap and with it the dynamic grid.
    EXPECT_EQ(view->getDynamicQuantizeQuanta(KTOptionKeyFlag), 0);
}

TEST_F(HrmvToolTest, TheDynamicGridStopsDoublingWhenAStepHasNoPixels)
{
    view->setQuantizeQuanta(3072);
    // At zero pixels per second a step is 0 pixels wide however often it is doubled, so the six
    // pixels are never reached. The search has to give up and return its starting value, 3072 / 4
    // = 768.
    view->setPixPerSecond(0);
    EXPECT_EQ(view->getDynamicQuantizeQuanta(0), 768);
    // The scale is made normal again so that the tempo alone causes the next case. At -120 a step
    // of 768 is -8.25 pixels wide, and doubling only takes it further from six.
    view->setPixPerSecond(66);
    arrangement->getTimeTrack()->getFirstTimeDefinition()->_setTempo(-120);
    EXPECT_EQ(view->getDynamicQuantizeQuanta(0), 768);
}

TEST_F(HrmvToolTest, SnapQueriesFollowTheGridAndTheKeys)
{
    struct Case {
        int quantize;
        int assign;
    } cases[] = {{-1, 3072}, {1536, 1536}, {0, 0}};
    // A bar grid (-1) has no step size of its own to assign with and falls back to a quarter,
    // 3072. A real step is used as it is, and 0 stays without a grid.
    for (const Case& c : cases) {
        view->setQuantizeQuanta(c.quantize);
        EXPECT_EQ(view->getPreferredAssignQuantaSize(), c.assign) << c.quantize;
    }
    EXPECT_TRUE(view->isBeatSnapActive());
    // Shift leaves beat snap alone; only Option suspends it, and only for the query that carries
    // the flag.
    EXPECT_TRUE(view->isBeatSnapActive(KTShiftKeyFlag));
    EXPECT_FALSE(view->isBeatSnapActive(KTOptionKeyFlag));
    view->setBeatSnapActive(false);
    EXPECT_FALSE(view->isBeatSnapActive());
    // Seconds display: no assign grid.
    view->setQuantizeQuanta(1536);
    view->setTimeDisplayModeValue(2);
    EXPECT_EQ(view->getPreferredAssignQuantaSize(), 0);
}

TEST_F(HrmvToolTest, NoteGroupsAreSelectedAsAWholeOnlyWithToolsThatAllowIt)
{
    // This setting is static and therefore shared by all views, so the test switches it off again
    // before it ends.
    QVHrmvView::setShouldSelectNoteGroups(true);
    for (int mode = 0; mode < QVToolModeCount; ++mode) {
        // Seven modes refuse whole groups. The setting is on during the loop, yet these modes must
        // still answer no.
        const bool refused = mode == 3 || mode == 4 || mode == 7 || mode == 12 || mode == 18 || mode == 19 || mode == 38;
        EXPECT_EQ(view->toolAllowsNoteGroupSelection(mode), !refused) << mode;
    }
    view->setToolMode(QVEditPitchTool);
    EXPECT_TRUE(view->shouldSelectNoteGroups());
    view->setToolMode(QVEditQuantizeTool);
    // Two conditions have to hold together: the setting is still on here and the tool alone makes
    // the answer no. Below, the tool allows groups and the setting alone makes it no.
    EXPECT_FALSE(view->shouldSelectNoteGroups());
    QVHrmvView::setShouldSelectNoteGroups(false);
    view->setToolMode(QVEditPitchTool);
    EXPECT_FALSE(view->shouldSelectNoteGroups());
}

TEST_F(HrmvToolTest, SelectingOneNoteSelectsItsGroupWhenGroupsAreSelectedAsAWhole)
{
    addNotes({6000, 6100, 6200, 6300});
    showMelody();
    KTList* pair = KTList::createWithObjects(note(1), note(2), nullptr);
    ASSERT_TRUE(melody->makeNoteGroup(pair));
    QVHrmvView::setShouldSelectNoteGroups(true);
    // Only note 1 is passed in, but its group partner, note 2, has to be selected with it.
    view->selectSingleNote(note(1));
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2}));
    QVHrmvView::setShouldSelectNoteGroups(false);
    // With the setting off the group no longer counts. Selecting note 2 also replaces the earlier
    // selection, so note 1 must be gone.
    view->selectSingleNote(note(2));
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{2}));
    // Notes 1 and 2 are neighbours. Notes 0 and 2 have note 1 between them, and a single note has
    // nothing to follow, so both of those lists are refused.
    EXPECT_TRUE(view->areNotesSubsequent(pair));
    EXPECT_FALSE(view->areNotesSubsequent(KTList::createWithObjects(note(0), note(2), nullptr)));
    EXPECT_FALSE(view->areNotesSubsequent(KTList::createWithObjects(note(0), nullptr)));
}

TEST_F(HrmvToolTest, ADragEditIsOneNamedUndoStep)
{
    addNotes({6000, 6200});
    showMelody();
    select({0, 1});
    // What a note editor's mouse handlers do over a drag.
    view->editingStarted(melody, true, true);
    EXPECT_TRUE(view->isDragEditing());
    for (int i = 0; i < 3; ++i) {
        melody->addPitchOffsetToSelectedNotes(50, 0, false, nullptr, 0);
        view->setActionNameAndFreezeInvocations(KTSTR("Changing Pitch"), true);
    }
    EXPECT_EQ(view->editingFinished(), melody);
    EXPECT_FALSE(view->isDragEditing());
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Pitch"}));
    // The offsets add up over the passes: 6000 + 3 x 50 = 6150. One undo takes back all three, for
    // both selected notes.
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6150);
    undo()->undo();
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6000);
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6200);
}

TEST_F(HrmvToolTest, ABarStartOffsetIsCollectedUntilTheTempoChangeIsChecked)
{
    addNotes({6000, 6200});
    showMelody();
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // The start is kept as it was found, so that the shift and its undo are both measured against
    // it.
    const double before = timeTrack->getFirstTimeDefinition()->getExternalTime();
    EXPECT_TRUE(view->checkForTempoChange()); // nothing changed yet
    EXPECT_TRUE(view->offsetBarStartByQuanta(3072));
    EXPECT_TRUE(view->offsetBarStartByQuanta(3072));
    // The view adapts on both calls, although the changed section is collected only once.
    EXPECT_EQ(view->adaptCount, 2);
    // The same section changed twice is collected once.
    EXPECT_EQ(view->getChangedBarDefinitions()->getCount(), 1);
    // At 120 BPM a quarter lasts half a second, so two offsets of 3072 move the start by 1 second.
    EXPECT_DOUBLE_EQ(timeTrack->getFirstTimeDefinition()->getExternalTime(), before + 1);
    EXPECT_TRUE(view->checkForTempoChange());
    // The check that completes the change also empties the collection, so a later change starts
    // with a fresh one.
    EXPECT_EQ(view->getChangedBarDefinitions()->getCount(), 0);
    // The notes kept their times: only their score positions were found anew.
    EXPECT_DOUBLE_EQ(note(1)->externalTimeStart(), 1);
    // Both offsets share one undo step, so a single undo brings back the original start.
    EXPECT_EQ(undoSteps().size(), 1u);
    undo()->undo();
    EXPECT_DOUBLE_EQ(timeTrack->getFirstTimeDefinition()->getExternalTime(), before);
}

TEST_F(HrmvToolTest, ChangingTheCurrentMelodyIsAnnouncedOnlyWhenItChanges)
{
    addNotes({6000});
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    // The observer is registered before the melody is shown, because showing it already makes the
    // first announcement, which has to be counted.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("CurrentMelodySelectionDidChangeNotification"), view);
    showMelody();
    EXPECT_EQ(view->getCurrentMelodyRep(), melodyRep.get());
    EXPECT_EQ(view->getCurrentMelody(), melody);
    EXPECT_EQ(observer->count, 1);
    // The return value says whether the selection changed. Choosing the same representation again
    // gives false and sends nothing, while clearing it with null is a real change and is
    // announced.
    EXPECT_FALSE(view->setSelectedRepresentation(melodyRep.get()));
    EXPECT_EQ(observer->count, 1);
    EXPECT_TRUE(view->setSelectedRepresentation(nullptr));
    EXPECT_EQ(view->getCurrentMelody(), nullptr);
    EXPECT_EQ(observer->count, 2);
    // The default center outlives this test, so the observer is taken out while the local
    // reference still holds it.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

} // namespace
} // namespace hrmvtest
