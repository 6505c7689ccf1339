// The melody-view window controller base: where panes, tool bar, inspector
// and scroll view go, the pane visibilities in the preferences, the
// current-window bookkeeping and the common actions.
#include "EditorWindowTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Controls/KTToolBoxView.h"
#include "KTUserInterface/Views/KTRootView.h"

namespace editorwindowtest {
namespace {

// Coordinates are cut to whole pixels before they are compared, so 12.9 reads as 12 and a fraction
// of a pixel never fails a test. The order in the text is x, y, width, height.
std::string describe(_KTRect r)
{
    return std::to_string(int(r.x)) + " " + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + " " + std::to_string(int(r.height));
}

// Controller fixture with two panes to place, one wide and one narrow. Both names come from the
// class descriptions, so they are the same strings by which the controller looks the panes up.
class HrmvControllerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // The tool box exists and the tool bar shows before a test body runs, so expected
        // positions include the tool bar row unless a test hides it. The panes start hidden.
        controller->makeToolBoxView();
        controller->setShowsToolBar(true);
        wideName = WidePane::getClassDescriptionOfClass()->getClassname();
        narrowName = NarrowPane::getClassDescriptionOfClass()->getClassname();
    }
    _KTRect paneFrame(KTString* name) { return controller->getViewControllerWithClassname(name)->getView()->getFrame(); }
    KTString* wideName = nullptr;
    KTString* narrowName = nullptr;
};

// The window is 900 wide. The wide pane covers 12 to 412, so after a gap of 12 the narrow one
// starts at 424. The tallest pane of the row counts: 12 + 60 + 12 - 1 puts the tool bar at 83. The
// scroll view follows at 83 + 20 + 12 = 115, and sticks out one pixel at the left and the right,
// hence -1 and 902.
TEST_F(HrmvControllerTest, PanesShareARowThenToolBarAndScrollViewFollow)
{
    controller->setShowsViewControllerWithClassname(wideName, true);
    controller->setShowsViewControllerWithClassname(narrowName, true);
    EXPECT_EQ(describe(paneFrame(wideName)), "12 12 400 60");
    EXPECT_EQ(describe(paneFrame(narrowName)), "424 12 300 40");
    EXPECT_EQ(controller->getToolBoxView()->getFrame().y, 83);
    EXPECT_EQ(controller->getInspectorView()->getFrame().y, 83);
    EXPECT_EQ(describe(scrollView->getFrame()), "-1 115 902 415");
    controller->setShowsToolBar(false);
    // With the tool bar hidden, the scroll view moves up to the place the bar had, right below the
    // panes.
    EXPECT_EQ(scrollView->getFrame().y, 83);

    // 700 wide: 264 pixels are left, not more than 300, so a new row opens.
    controller->setShowsToolBar(true);
    window->setContentSize(KTMakeSize(700, 529));
    // The new content size is followed by an explicit layout call, so the frames read next belong
    // to the 700 pixel width. The 264 pixels are 700 - 424 - 12, and the new row starts at 12 + 60
    // + 12 = 84.
    controller->_controllerSetupDidChange();
    EXPECT_EQ(describe(paneFrame(narrowName)), "12 84 300 40");
}

// The inspector area takes what the tool box leaves of the 900 pixels, with 12 pixels at either
// end and between the two. A box 100 wide gives an area from x = 124 with a width of 764, ending
// at 888. Both sit at y = 12, and the scroll view starts at 12 + 20 + 12 = 44.
TEST_F(HrmvControllerTest, WithoutPanesTheToolBarLeadsAndTheInspectorAreaFollowsTheToolBox)
{
    controller->_controllerSetupDidChange();
    const _KTRect box = controller->getToolBoxView()->getFrame();
    EXPECT_EQ(box.x, 12);
    EXPECT_EQ(box.y, 12);
    EXPECT_EQ(describe(controller->getInspectorFrame()), describe(KTMakeRect(24 + box.width, 12, 900 - 24 - (box.width + 12), 20)));
    EXPECT_EQ(describe(scrollView->getFrame()), "-1 44 902 486");
}

// Half of the height beyond the area's 20 pixels goes above it, cut to whole pixels: 30 gives 5,
// 25 gives 2 rather than 2.5, and 20 gives 0. The height stays as it was, while the width of 500
// is replaced by that of the area.
TEST_F(HrmvControllerTest, ATallerInspectorStaysCentredOnTheInspectorArea)
{
    for (auto [height, up] : {std::pair{30.0f, 5.0f}, std::pair{25.0f, 2.0f}, std::pair{20.0f, 0.0f}}) {
        KTRef<QVInspectorEditSeparation> inspector = KTRef<QVInspectorEditSeparation>::adopt(KTNewObject<QVInspectorEditSeparation>());
        inspector->makeView();
        inspector->getView()->setFrame(KTMakeRect(0, 0, 500, height));
        inspector->installInView(window->getRootView(), controller->getInspectorFrame());
        view->setCurrentInspector(inspector.get());
        controller->_controllerSetupDidChange();
        const _KTRect area = controller->getInspectorFrame();
        EXPECT_EQ(inspector->getView()->getFrame().y, area.y - up) << height;
        EXPECT_EQ(inspector->getView()->getFrame().height, height);
        EXPECT_EQ(inspector->getView()->getFrame().width, area.width);
        // The inspector is taken from the view and then from the window before the loop's own
        // reference to it ends, so the next height starts with no inspector in place.
        view->setCurrentInspector(nullptr);
        inspector->removeFromView();
    }
}

// The key joins the controller's class name, "_Shows_" and the pane's class name, so two
// controller classes can keep different visibilities for the same pane. Nothing is stored until a
// visibility changes.
TEST_F(HrmvControllerTest, VisibilityIsStoredPerControllerClassOnlyWhenItChanges)
{
    KTPreferences* prefs = preferences.get();
    KTString* key = controller->getPreferencesKeyForViewControllerVisibility(wideName);
    EXPECT_STREQ(key->getCString(), "QVHrmvViewController_Shows_WidePane");
    EXPECT_EQ(prefs->getObjectForKey(key), nullptr);
    controller->setShowsViewControllerWithClassname(wideName, true);
    // The object itself is kept for a later comparison by pointer. A preference replaced by
    // another object of equal value would then show up as a write, which a comparison of the two
    // truth values could not tell.
    KTObject* stored = prefs->getObjectForKey(key);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(prefs->getBoolValueForKey(key));
    // Showing it again installs it once and leaves the stored value alone.
    controller->setShowsViewControllerWithClassname(wideName, true);
    EXPECT_EQ(prefs->getObjectForKey(key), stored);
    EXPECT_EQ(controller->getInstalledViewControllers()->getCount(), 1);
    controller->toggleShowsViewControllerWithClassname(wideName);
    EXPECT_FALSE(controller->showsViewControllerWithClassname(wideName));
    EXPECT_FALSE(prefs->getBoolValueForKey(key));

    // Stored visibilities bring the panes back; absent ones hide.
    prefs->setObjectForKey(KTNumber::createWithBoolValue(true), controller->getPreferencesKeyForViewControllerVisibility(narrowName));
    KTRef<KTList> names = KTRef<KTList>::adopt(KTNewObject<KTList>());
    names->addObject(wideName);
    names->addObject(narrowName);
    // The toggle above left false stored for the wide pane. The narrow pane's value was written
    // straight to the preferences and the pane never shown, so its appearance here can only come
    // from the stored value.
    controller->showViewControllersAsStoredInPreferences(names.get());
    EXPECT_FALSE(controller->showsViewControllerWithClassname(wideName));
    EXPECT_TRUE(controller->showsViewControllerWithClassname(narrowName));
}

// A name with no controller behind it must leave no trace: no controller, no preference and no
// installed pane. A misspelt class name therefore does not fill the preferences with keys.
TEST_F(HrmvControllerTest, UnknownPanesAreIgnoredAndUninstalledOnesHaveNoFrame)
{
    KTString* unknown = KTSTR("QVNoSuchPane");
    controller->setShowsViewControllerWithClassname(unknown, true);
    EXPECT_EQ(controller->getViewControllerWithClassname(unknown), nullptr);
    EXPECT_EQ(preferences.get()->getObjectForKey(controller->getPreferencesKeyForViewControllerVisibility(unknown)), nullptr);
    EXPECT_EQ(controller->getInstalledViewControllers()->getCount(), 0);

    // The wide pane is not shown anywhere in this test, so it has no place in the layout. Asking
    // for its frame raises an exception instead of giving an empty rectangle that a caller might
    // lay out with.
    KTException* raised = KTCatchException([&] { controller->getFrameForViewController(controller->getViewControllerWithClassname(wideName)); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTInternalInconsistencyException");
    EXPECT_STREQ(raised->getReason()->getCString(), "getFrameForViewController(): controller not installed");
}

TEST(HrmvControllerBareTest, NoInspectorAreaMeansNoInspectorFrame)
{
    // This test runs without the fixture and brings its own pool. Declared first, the pool is
    // destroyed last, after the reference to the controller has gone.
    ScopedPool pool;
    KTRef<QVHrmvViewController> controller = KTRef<QVHrmvViewController>::adopt(KTNewObject<QVHrmvViewController>());
    KTException* raised = KTCatchException([&] { controller->getInspectorFrame(); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
    const std::string reason = raised->getReason()->getCString();
    // Only the parts of the reason that name the method and its source are compared, so the
    // wording around them may change.
    EXPECT_NE(reason.find("getInspectorFrame"), std::string::npos);
    EXPECT_NE(reason.find("Common/UserInterface/QVHrmvViewController"), std::string::npos);
    // With no window to go by, the next location is the fixed point 50, 50.
    const _KTPoint location = QVNextWindowLocation(nullptr);
    EXPECT_EQ(location.x, 50);
    EXPECT_EQ(location.y, 50);
}

// The arrangement is not set here by hand: it follows from the document of the controller that
// became main.
TEST_F(HrmvControllerTest, BecomingMainMakesTheControllerCurrent)
{
    controller->windowDidBecomeMain();
    EXPECT_EQ(application->getCurrentHrmvViewController(), controller);
    EXPECT_EQ(application->getCurrentArrangement(), document->getArrangement());
}

TEST_F(HrmvControllerTest, ClosingANoteEditorFrontsTheArrangementWindowOrClearsTheCurrentController)
{
    // An arrangement window of the same document.
    KTRef<QVArrangementController> arrangementWindow = KTRef<QVArrangementController>::adopt(KTNewObject<QVArrangementController>());
    arrangementWindow->makeWindowWithStyle(KTClosableWindowMask);
    document->_addWindowController(arrangementWindow.get());
    KTRef<RecordingView> arrangementView = KTRef<RecordingView>::adopt(KTNewObject<RecordingView>());
    arrangementView->viewType = 1;
    arrangementWindow->getWindow()->addView(arrangementView.get());
    arrangementWindow->setHrmvView(arrangementView.get());

    controller->windowDidBecomeMain();
    // Closing leads to one request to the application for the arrangement window, which then shows
    // and becomes current. The document must hold that window's controller beforehand, and so it
    // is added above.
    controller->close();
    EXPECT_EQ(application->arrangementWindowRequests, 1);
    EXPECT_TRUE(arrangementWindow->isWindowVisible());
    EXPECT_EQ(application->getCurrentHrmvViewController(), arrangementWindow.get()) << "the application made it current";
    // Without it, the current controller goes.
    arrangementWindow->close();
    EXPECT_EQ(application->getCurrentHrmvViewController(), nullptr);
}

// The request does not depend on the closing controller being current. The document has no
// arrangement window here, so nothing takes its place and the current controller stays null.
TEST_F(HrmvControllerTest, ClosingANoteEditorAsksForTheArrangementWindowAlsoWithoutACurrentController)
{
    application->setCurrentHrmvViewController(nullptr);
    controller->close();
    EXPECT_EQ(application->arrangementWindowRequests, 1);
    EXPECT_EQ(application->getCurrentHrmvViewController(), nullptr);
}

// Unlike the test above, the controller is current when it closes, so closing has to clear that
// entry. Otherwise the application would go on pointing at a closed editor.
TEST_F(HrmvControllerTest, ClosingTheLastNoteEditorLeavesNoCurrentController)
{
    controller->windowDidBecomeMain();
    controller->close();
    EXPECT_EQ(application->getCurrentHrmvViewController(), nullptr);
}

TEST_F(HrmvControllerTest, TheQuantizeClickSwitchesBeatSnapExceptInASecondsDisplay)
{
    view->setBeatSnapValue(true);
    controller->handleAction(KTAction::createWithName(KTSTR("KMToggleQuantizeAction")));
    EXPECT_FALSE(view->isBeatSnapActive());
    view->setTimeDisplayModeValue(1);
    view->setBeatSnapValue(true);
    controller->handleAction(KTAction::createWithName(KTSTR("KMToggleQuantizeAction")));
    // The display mode goes back to 0 before the check, so both checks read the snap state under
    // the same mode. Had the action worked in mode 1, the value would now be false.
    view->setTimeDisplayModeValue(0);
    EXPECT_TRUE(view->isBeatSnapActive());
}

TEST_F(HrmvControllerTest, CommonActionsAreValidatedAndTheMidiPaneTogglesByName)
{
    for (const char* name : {"QVToggleShowScoreNotesAction", "KMToggleQuantizeAction", "QVToggleShowMidiIOAction",
             "QVToggleShowAlgorithmAction", "QVToggleIsNoteAdaptionToTempoActiveAction"})
        EXPECT_TRUE(controller->validateActionName(KTString::createWithCString(name))) << name;
    // Only a plain note editor offers the correct-definition tool.
    EXPECT_FALSE(controller->validateActionName(KTSTR("QVToggleCorrectDefinitionToolAction")));
    // The same action shows the pane the first time and hides it the second time, so the handler
    // has to look at the present visibility.
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    EXPECT_TRUE(controller->showsViewControllerWithClassname(KTSTR("QVInspectorMidiSend")));
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    EXPECT_FALSE(controller->showsViewControllerWithClassname(KTSTR("QVInspectorMidiSend")));
}

} // namespace
} // namespace editorwindowtest
