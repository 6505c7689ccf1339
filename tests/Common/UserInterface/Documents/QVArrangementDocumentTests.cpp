// What hosts a melody view: the arrangement document with its new tracks and
// its tempo-adaption switch, the melody-view controller's share of closing,
// and the tone-scale panel's shared controller.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

namespace hrmvtest {
namespace {

// Checks the arrangement document and its neighbours on objects the base fixture HrmvViewTest
// supplies: document, arrangement, controller and view all come from there, and a case changes one
// and reads the effect on another. The tempo switch is set on the document and read back on the
// view, and closing the controller is read from the view's log. Two cases leave that path: one
// pins an exception's exact name and reason, the other a controller reached through a static
// accessor.
class ArrangementDocumentTest : public HrmvViewTest {};

TEST_F(ArrangementDocumentTest, ANewDocumentHoldsAnArrangementOfEightEmptyTracksAndNoEdits)
{
    EXPECT_EQ(arrangement->getTracks()->getCount(), QVArrangementDocument::kDefaultNumberOfTracks);
    for (int i = 0; i < arrangement->getTracks()->getCount(); ++i)
        EXPECT_TRUE(arrangement->getTrackAtIndex(i)->getMelody()->isEmpty()) << i;
    EXPECT_EQ(document->getUndoManager(), arrangement->getUndoManager());
    // Needed beside the equality check, since two null managers would compare equal as well.
    ASSERT_NE(document->getUndoManager(), nullptr);
    EXPECT_FALSE(document->hasChanges());
    EXPECT_FALSE(document->isStartupDocument());
}

TEST_F(ArrangementDocumentTest, TheTempoAdaptionSwitchIsAnnouncedEveryTime)
{
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(
        observer.get(), KTSTR("QVNoteAdaptionToTempoActiveChangedNotification"), document);
    EXPECT_FALSE(view->isNoteAdaptionToTempoActive());
    EXPECT_TRUE(view->wantsToVisualizeAbsoluteZeroPosition());
    document->setNoteAdaptionToTempoActive(true);
    // Setting the same value again is the point: a setter that skipped unchanged values would
    // leave the count at 1 instead of 2.
    document->setNoteAdaptionToTempoActive(true);
    EXPECT_EQ(observer->count, 2);
    EXPECT_TRUE(view->isNoteAdaptionToTempoActive());
    EXPECT_FALSE(view->wantsToVisualizeAbsoluteZeroPosition());
    // The default center outlives the test, so the registration is taken back while the observer's
    // reference is still in scope.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(ArrangementDocumentTest, ClosingTheControllerTellsTheMelodyViewFirst)
{
    EXPECT_EQ(controller->getHrmvView(), view);
    // Holds the view past close(), so its log can still be read if closing drops the controller's
    // own reference.
    KTRef<TestHrmvView> keep = KTRef<TestHrmvView>::retain(view);
    controller->close();
    EXPECT_EQ(view->log, (std::vector<std::string>{"windowWillClose"}));
}

TEST_F(ArrangementDocumentTest, AControllerWithoutInspectorAreaHasNoInspectorFrame)
{
    KTException* caught = KTCatchException([&] { controller->getInspectorFrame(); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(caught->getReason()->getCString(),
        "Function getInspectorFrame not implemented yet in Common/UserInterface/QVHrmvViewController.");
}

TEST_F(ArrangementDocumentTest, TheToneScalePanelHasOneSharedController)
{
    TZToneScaleController* panel = TZToneScaleController::si();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(TZToneScaleController::si(), panel);
    EXPECT_EQ(panel->getWindow(), nullptr);
    // Showing a melody asks the panel to show its scale; without a window that is nothing.
    addNotes({6000});
    showMelody();
    EXPECT_EQ(panel->getWindow(), nullptr);
}

} // namespace
} // namespace hrmvtest
