// The arrangement window (its frame, the score-notes toggle) and the Insert
// Tracks dialog run from a script on the headless loop.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVInsertTrackController.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace hrmvtest {
namespace {

// Takes the place of the alert panel, so that an alert is recorded instead of waiting for a click.
// The list is static because the runner is a plain function without an object; it therefore
// outlives a test and SetUp has to clear it.
struct InsertTracksAlerts {
    static inline std::vector<std::string> shown;
    static int run(const KTString*, const KTString* text, const KTString*, const KTString*, const KTString*, int)
    {
        // A null text is recorded as an empty string, so the number of entries still equals the
        // number of alerts.
        shown.push_back(text ? std::string(const_cast<KTString*>(text)->getCString()) : std::string());
        return 0;
    }
};

// Adds to the melody-view fixture what the arrangement window and the Insert Tracks dialog need: a
// preferences file of its own, the recording alert runner and the dialog's definition. Tests that
// open a window store it in `window`, which is how TearDown knows to close it.
class ArrangementControllerTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/arrangement-window-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        InsertTracksAlerts::shown.clear();
        KTSetAlertPanelRunner(&InsertTracksAlerts::run);
        // The dialog's definition is found among the shipped ones, once per process.
        static bool searchesShippedDefinitions = false;
        if (!searchesShippedDefinitions) {
            KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
            searchesShippedDefinitions = true;
        }
    }
    void TearDown() override
    {
        // Still null in tests that only run the dialog on the arrangement.
        if (window)
            window->close();
        // The shared dialog's window belongs to this test's event loop: the
        // next test's run makes a new one.
        QVInsertTrackController::getInsertTrackController()->close();
        KTSetAlertPanelRunner(nullptr);
        // Preferences are let go before their folder is deleted, and the base fixture, whose event
        // loop the windows above used, is taken down last.
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        HrmvViewTest::TearDown();
    }

    // Keeps the first `count` tracks of the fixture's arrangement.
    void keepTracks(int count)
    {
        // Removing from the end leaves the indexes of the kept tracks alone. With fewer than
        // `count` tracks nothing happens, so the fixture has to supply enough of them.
        while (arrangement->getTracks()->getCount() > count)
            arrangement->removeTrack(arrangement->getTrackAtIndex(arrangement->getTracks()->getCount() - 1));
        // Drops the steps left by the removals, so that a later look at the undo steps sees what
        // the dialog did.
        undo()->clearStack();
    }
    // Where tracks that were not there before now are.
    std::vector<int> insertedIndexes(const std::vector<QVTrack*>& before)
    {
        // Tracks are told apart by pointer, not by name. With a, b, c before and a, x, y, b, c
        // now, the result is {1, 2}. Removed tracks go unnoticed.
        std::vector<int> found;
        for (int i = 0; i < arrangement->getTracks()->getCount(); ++i)
            if (std::find(before.begin(), before.end(), arrangement->getTrackAtIndex(i)) == before.end())
                found.push_back(i);
        return found;
    }
    std::vector<QVTrack*> tracks()
    {
        // The pointers are not retained, so such a list is good only while the arrangement keeps
        // its tracks.
        std::vector<QVTrack*> all;
        for (int i = 0; i < arrangement->getTracks()->getCount(); ++i)
            all.push_back(arrangement->getTrackAtIndex(i));
        return all;
    }
    // Runs the dialog, setting its fields and pressing a button from inside the modal run.
    int runInsertTracks(QVTrack* selected, int count, int position, const char* button = "performOK")
    {
        QVInsertTrackController* dialog = QVInsertTrackController::getInsertTrackController();
        // The step has to be queued before the run starts, because the call below returns only
        // when the modal run has ended. The captures are copies; `button` is copied as a pointer,
        // so its text must last until the step has run.
        headless()->queueModalStep([dialog, count, position, button] {
            dialog->getNumberField()->setIntValue(count);
            dialog->getPositionMatrix()->setIntValue(position);
            dialog->handleAction(KTAction::createWithName(KTString::createWithCString(button)));
        });
        // The result tells the buttons apart: 0 after "performOK", 1 after "performCancel".
        return dialog->runForArrangementAndSelectedTrack(arrangement, selected);
    }

    std::string folder;
    QVArrangementController* window = nullptr;
};

TEST_F(ArrangementControllerTest, TheWindowIsMadeAtItsSizeWithoutToolBar)
{
    window = document->openArrangementController();
    KTWindow* made = window->getWindow();
    ASSERT_NE(made, nullptr);
    // Style 54: the window keeps it without the double-buffering bit.
    EXPECT_EQ(made->getStyleMask(), 54 & ~KTDoubleBufferedWindowMask);
    EXPECT_EQ(made->getContentSize().width, 720);
    EXPECT_EQ(made->getContentSize().height, 450);
    // The minimum width equals the opening width, so the window can be made lower, from 450 down
    // to 350, but not narrower than it opens.
    EXPECT_EQ(made->getMinContentSize().width, 720);
    EXPECT_EQ(made->getMinContentSize().height, 350);
    EXPECT_FALSE(window->showsToolBar());
    EXPECT_EQ(window->getToolBoxView(), nullptr);
    EXPECT_FALSE(window->shouldKeepHrmvViewBottomEgde());
    ASSERT_NE(window->getArrangementView(), nullptr);
    EXPECT_EQ(window->getArrangementView()->getArrangement(), arrangement);
    EXPECT_EQ(document->getArrangementController(), window);
}

TEST_F(ArrangementControllerTest, TogglingTheScoreNotesTwiceRestoresThePreference)
{
    window = document->openArrangementController();
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The order true, false relies on the fresh preferences file, from which the notes start
    // hidden. After each toggle the view, the stored preference and the menu item have to agree.
    for (bool expected : {true, false}) {
        window->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
        EXPECT_EQ(window->getArrangementView()->wantsToShowScoreNotes(), expected);
        EXPECT_EQ(preferences->getBoolValueForKey(KTSTR("QVArrangementViewShowsScoreNotes")), expected);
        if (KTMenuItem* item = application->getScoreNotesMenuItem()) {
            EXPECT_EQ(item->isChecked(), expected);
        }
    }
}

TEST_F(ArrangementControllerTest, AStoredChoiceShowsTheScoreNotesInANewWindow)
{
    // Stored before the window opens and with no action sent, so the new window can have the
    // choice only from the preferences.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVArrangementViewShowsScoreNotes"));
    window = document->openArrangementController();
    EXPECT_TRUE(window->getArrangementView()->wantsToShowScoreNotes());
}

// Insert Tracks ----------------------------------------------------------------

TEST_F(ArrangementControllerTest, InsertTracksPlacesTheNewTracksByPositionAndSelectedTrack)
{
    // Two tracks go into three, with index 1 selected where there is a selection. Before it they
    // land at 1 and 2 and push the selected track to 3; after it they land at 2 and 3. Without a
    // selection, "before" acts like the start and "after" like the end.
    struct Case {
        int position;
        bool withSelection; // the second track is selected
        std::vector<int> inserted;
    } cases[] = {
        {QVInsertTrackController::AtStart, true, {0, 1}},
        {QVInsertTrackController::BeforeSelectedTrack, true, {1, 2}},
        {QVInsertTrackController::AfterSelectedTrack, true, {2, 3}},
        {QVInsertTrackController::AtEnd, true, {3, 4}},
        {QVInsertTrackController::AtStart, false, {0, 1}},
        {QVInsertTrackController::BeforeSelectedTrack, false, {0, 1}},
        {QVInsertTrackController::AfterSelectedTrack, false, {3, 4}},
        {QVInsertTrackController::AtEnd, false, {3, 4}},
    };
    for (const Case& c : cases) {
        // Trimming the five tracks of the previous case back to three may keep some it inserted:
        // after an insertion at the start, two new tracks and one old one remain. The snapshot is
        // therefore taken anew for each case.
        keepTracks(3);
        const std::vector<QVTrack*> before = tracks();
        EXPECT_EQ(runInsertTracks(c.withSelection ? before[1] : nullptr, 2, c.position), 0);
        EXPECT_EQ(insertedIndexes(before), c.inserted) << c.position << " " << c.withSelection;
        EXPECT_EQ(undoSteps().back(), "Insert Tracks");
    }
}

TEST_F(ArrangementControllerTest, InsertTracksCountsAreKeptWithinTheModelsLimitsAndCancelChangesNothing)
{
    keepTracks(3);
    EXPECT_EQ(runInsertTracks(nullptr, 0, QVInsertTrackController::AtEnd), 0);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 3);
    // Nothing inserted leaves no undo step to name.
    const std::vector<std::string> steps = undoSteps();
    EXPECT_TRUE(steps.empty() || steps.back() == "Insert Tracks");

    // Of 20 tracks asked for, 16 are inserted, making 19. The list of alerts holds exactly one
    // text, which also shows that the run with a count of 0 raised none.
    EXPECT_EQ(runInsertTracks(nullptr, 20, QVInsertTrackController::AtEnd), 0);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 3 + 16);
    EXPECT_EQ(InsertTracksAlerts::shown, (std::vector<std::string>{"16 Tracks will be inserted."}));

    keepTracks(3);
    // The fields are filled in as for a real insertion, so it is the cancel button alone that
    // keeps the count at three.
    EXPECT_EQ(runInsertTracks(arrangement->getTrackAtIndex(0), 3, QVInsertTrackController::AtStart, "performCancel"), 1);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 3);
}

TEST_F(ArrangementControllerTest, TheAddTrackActionRunsTheDialogForTheCurrentTrack)
{
    keepTracks(3);
    application->setCurrentHrmvViewController(controller);
    showMelody();
    QVInsertTrackController* dialog = QVInsertTrackController::getInsertTrackController();
    // Queued ahead of the action, since handling "QVAddTrackAction" runs the dialog to its end
    // before it returns.
    headless()->queueModalStep([dialog] {
        dialog->getNumberField()->setIntValue(1);
        dialog->getPositionMatrix()->setIntValue(QVInsertTrackController::BeforeSelectedTrack);
        dialog->handleAction(KTAction::createWithName(KTSTR("performOK")));
    });
    const std::vector<QVTrack*> before = tracks();
    EXPECT_TRUE(document->validateActionName(KTSTR("QVAddTrackAction")));
    document->handleAction(KTAction::createWithName(KTSTR("QVAddTrackAction")));
    EXPECT_EQ(insertedIndexes(before), (std::vector<int>{0}));
    EXPECT_EQ(testUtf8(dialog->getWindow()->getTitle()), "Insert Tracks");
    // The action made this window, not the test; storing it here lets TearDown close it.
    window = document->getArrangementController();
    EXPECT_NE(window, nullptr) << "the arrangement window shows the new tracks";
    // The application outlives this test's body, so it is made to forget the controller before the
    // fixture is taken down.
    application->setCurrentHrmvViewController(nullptr);
}

} // namespace
} // namespace hrmvtest
