// The melody view's transport, play-range, marker and global-setting
// commands, with the time ruler above the view that keeps the selected marker.
#include "RulerTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <algorithm>

using namespace rulertest;

namespace {

// Sends commands to the view as actions and counts, through the observer, the notifications that
// tell of remote-control changes. The results are then read from the arrangement, the undo steps,
// the application's recorded calls and the view's own log.
class HrmvViewTransportTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("QVChangesMadeByRemoteControlNotification"), nullptr);
    }
    // The observer is unregistered while the fixture still holds it and only then released, and
    // the base fixture goes last.
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        observer = KTRef<TestNotificationObserver>();
        RulerTest::TearDown();
    }
    // The value and the channel travel in the action's user info. A new undo frame after each
    // command keeps two equal changes in a row apart, so that undoSteps() lists both.
    void performSetting(const char* name, float value, int channel = 0)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        action->getUserInfo()->setObjectForKey(KTNumber::createWithFloatValue(value), KTSTR("value"));
        action->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(channel), KTSTR("channel"));
        view->handleAction(action);
        undo()->newUndoFrame();
    }
    // rfind from position 0 can match only at the very start, so this is a prefix test: a log line
    // with "zoom" further in is left out.
    std::vector<std::string> zooms()
    {
        std::vector<std::string> found;
        for (const std::string& line : view->log)
            if (line.rfind("zoom", 0) == 0)
                found.push_back(line);
        return found;
    }

    KTRef<TestNotificationObserver> observer;
};

} // namespace

// A shift of n semitones becomes the ratio 2^(n/12): 12 gives 2, −12 gives 0.5 and 7 gives about
// 1.4983. Each change replaces the one before, since −12 after 12 ends at 0.5 and not at 1.
TEST_F(HrmvViewTransportTest, TrackAndGlobalSettingsTakeSemitonesAsRatios)
{
    QVMelody* second = arrangement->getTrackAtIndex(1)->getMelody();
    performSetting("QVChangeTrackPitchAction", 12, 1);
    EXPECT_FLOAT_EQ(second->getPitchRatio(), 2);
    performSetting("QVChangeTrackPitchAction", -12, 1);
    EXPECT_FLOAT_EQ(second->getPitchRatio(), 0.5f);
    performSetting("QVChangeTrackFormantAction", 12, 1);
    EXPECT_FLOAT_EQ(second->getFormantRatio(), 2);
    performSetting("QVChangeGlobalPitchAction", 7);
    EXPECT_NEAR(arrangement->getArrangementPitch(), 1.4983071f, 1e-6);
    // The tempo takes the value itself.
    performSetting("QVChangeGlobalTempoAction", 1.5f);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayTempo(), 1.5);
    // One notification for each of the five settings so far; the count is read before the resets
    // below.
    EXPECT_EQ(observer->count, 5);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Track Pitch change", "Track Pitch change", "Track Formant change",
                               "Global Pitch change", "Global Tempo change"}));

    performSetting("QVResetTrackPitchAction", 0, 1);
    EXPECT_FLOAT_EQ(second->getPitchRatio(), 1);
    // The value 0 sent along is not taken as the tempo: the reset goes to the neutral ratio 1.
    performSetting("QVResetGlobalTempoAction", 0);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayTempo(), 1);
    EXPECT_EQ(undoSteps().back(), "Global Tempo reset");
}

// Channels 99 and −1 name no track. Both actions still show up in the view's record, so the
// unchanged undo steps and the silent observer come from the handling and not from a command that
// failed to arrive.
TEST_F(HrmvViewTransportTest, ATrackCommandWithoutItsTrackChangesNothing)
{
    const size_t steps = undoSteps().size();
    performSetting("QVChangeTrackPitchAction", 12, 99);
    performSetting("QVResetTrackFormantAction", 0, -1);
    EXPECT_EQ(observer->count, 0);
    EXPECT_EQ(undoSteps().size(), steps);
    EXPECT_EQ(view->actions.size(), 2u);
}

// The application records its calls in order, which shows that the temporary range is set before
// playing starts. The list is cleared between the steps so that each comparison sees one command
// only.
TEST_F(HrmvViewTransportTest, PlayingTheSelection)
{
    addNotes({6000, 6200, 6400}, 1, 2);
    showMelody();
    // Nothing selected: no temporary range before playing.
    perform("QVPlaySelectionAction");
    EXPECT_EQ(application->calls, std::vector<std::string>{"play"});
    application->calls.clear();
    select({1, 2});
    perform("QVPlaySelectionAction");
    // The range runs from the start of the first selected note to the end of the last: note 1
    // covers 3 to 4 and note 2 ends at 5.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"range 3.000000 5.000000", "play"}));
    // While playing it only stops.
    application->calls.clear();
    application->playing = true;
    perform("QVPlaySelectionAction");
    EXPECT_EQ(application->calls, std::vector<std::string>{"stop"});
    application->calls.clear();
    perform("QVPlayOriginalAction");
    EXPECT_EQ(application->calls, (std::vector<std::string>{"range 3.000000 5.000000", "play"}));
    EXPECT_TRUE(application->shouldTemporaryPlayOriginal());
    // The detected pitch plays only in a melody-definition mode.
    application->calls.clear();
    perform("QVPlayDetectedPitchAction");
    EXPECT_TRUE(application->calls.empty());
}

// With a note selected the locators take its exact start and end. With an empty selection the same
// command falls back to the start and end of the arrangement's sound.
TEST_F(HrmvViewTransportTest, LocatorsEncloseTheSelectionOrTheSound)
{
    addNotes({6000, 6200, 6400}, 1, 2);
    showMelody();
    select({1});
    perform("QVSetLocatorsToEncloseSelectionExactAction");
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 3);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 4);
    select({});
    perform("QVSetLocatorsToEncloseSelectionExactAction");
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), arrangement->getArrangementSoundStart(false));
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), arrangement->getArrangementSoundEnd());

    arrangement->setArrangementCurrentPos(2.5);
    perform("QVSetPlayRangeEndToCurrentPositionAction");
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 2.5);
}

TEST_F(HrmvViewTransportTest, ScrollingToMarkersByNumberNeedsAWholeNumberInRange)
{
    // Marker B needs an offset of 1464. The fixture's width of 2000 over a clip 600 wide would
    // leave only about 1400 to scroll, hence the wider frame.
    view->setFrame(KTMakeRect(0, 0, 4000, 600));
    setGeometry(50, 0);
    addMarker("A", 20, 22);
    addMarker("B", 30, 32);
    clip->setDocumentViewOffset(KTMakePoint(0, 0));
    // Only a whole number naming an existing marker moves anything.
    for (const char* name : {"QVScrollToMarker3Action", "QVScrollToMarker0Action", "QVScrollToMarkerxAction", "QVScrollToMarker1xAction",
             "QVScrollToMarker-1Action", "QVScrollToMarker", "QVScrollToMarker99999999999999Action"}) {
        // With two markers, 3 is past the end and 0 and −1 lie before the first. The others have a
        // letter in place of or after the number, no number at all, or one too large for a 32-bit
        // int. The selection must stay empty as well as the view unmoved.
        perform(name);
        EXPECT_EQ(clip->getDocumentViewOffset().x, 0) << name;
        EXPECT_EQ(timeRuler->getSelectedTimeMarker(), nullptr) << name;
    }
    perform("QVScrollToMarker2Action");
    // Marker B starts at x 30 · 50 = 1500, and the view stops 36 pixels short of it, at 1464.
    EXPECT_EQ(clip->getDocumentViewOffset().x, 30 * 50 - 36);
    EXPECT_EQ(timeRuler->getSelectedTimeMarker()->getTitle()->getCString(), std::string("B"));
    // Selecting a marker puts the locators on it.
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 30);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 32);
    // The step back is counted from the selected marker, so it needs the selection of B made
    // above. From A there is no earlier marker and the ruler answers null.
    perform("QVScrollToPreviousMarkerAction");
    EXPECT_EQ(timeRuler->getSelectedTimeMarker()->getTitle()->getCString(), std::string("A"));
    EXPECT_EQ(timeRuler->getPreviousTimeMarker(), nullptr);
    // A marker wholly in view leaves the view where it is.
    clip->setDocumentViewOffset(KTMakePoint(980, 0));
    perform("QVScrollToMarker1Action");
    // Marker A spans x 1000 to 1100, inside the stretch that begins at 980. Had the view scrolled,
    // it would stand at 20 · 50 − 36 = 964.
    EXPECT_EQ(clip->getDocumentViewOffset().x, 980);
}

// The play range must be set first, as the command takes the marker's start and end from it.
TEST_F(HrmvViewTransportTest, ANewMarkerCoversThePlayRangeAndOpensItsTitle)
{
    arrangement->setArrangementPlayRange(2, 4, false);
    perform("QVCreateMarkerAction");
    KTList* markers = timeTrack()->getTimeMarkers();
    ASSERT_EQ(markers->getCount(), 1);
    auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(0));
    EXPECT_STREQ(marker->getTitle()->getCString(), "Marker");
    EXPECT_EQ(marker->getBase(), QVTimeMarkerBaseQuanta);
    EXPECT_NEAR(marker->getStartTime(), 2, 1e-3);
    EXPECT_NEAR(marker->getEndTime(), 4, 1e-3);
    // Adding the marker, naming it and placing it make a single undo step, and opening the title
    // field adds none.
    EXPECT_EQ(undoSteps(), std::vector<std::string>{"Create Marker"});
    ASSERT_NE(timeRuler->getMarkerTitleField(), nullptr);
    EXPECT_EQ(timeRuler->getEditedMarker(), marker);
    EXPECT_GE(timeRuler->getMarkerTitleField()->getFrame().width, 100);
    EXPECT_STREQ(timeRuler->getMarkerTitleField()->getTitle()->getCString(), "Marker");
}

TEST_F(HrmvViewTransportTest, ZoomingToAMarkerLeavesATenthEachSide)
{
    setGeometry(50, 0);
    addMarker("Chorus", 4, 14);
    KTAction* action = KTAction::createWithName(KTSTR("QVZoomToMarkerAction"));
    view->handleAction(action); // tag 0: the first marker
    const _KTRect visible = view->getVisibleRect();
    // At 50 pixels a second the marker runs from x 200 to 700. A tenth of its 500 pixels on each
    // side gives a left edge of 150 and a width of 600; top and height stay those of the visible
    // rectangle.
    EXPECT_EQ(zooms(), std::vector<std::string>{"zoomToRect 150 " + std::to_string(int(visible.y)) + " 600 " + std::to_string(int(visible.height))});
    // Without representations there is nothing to fit the view to.
    view->log.clear();
    perform("KTZoomToViewSize");
    EXPECT_TRUE(zooms().empty());
}
