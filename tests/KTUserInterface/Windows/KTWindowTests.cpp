// Windows over headless platform windows: style, closing, key status,
// sizing, placing, cascading and remembered geometry.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

// Writes what the window tells it to the journal.
class TestWindowController : public KTViewController {
    KT_DECLARE_CLASS(TestWindowController)
public:
    // The controller's entries and the observers' notifications go to the same journal, so one
    // comparison checks the order of both.
    void windowDidBecomeKey() override { testJournal().push_back("windowDidBecomeKey"); }
    void windowWillClose() override { testJournal().push_back("windowWillClose"); }
    void windowDidClose() override { testJournal().push_back("windowDidClose"); }
    bool shouldClose() override { return allowsClose; }
    // Answers with the size proposed unless keepsSize is set; then keptSize replaces it whatever
    // was proposed. keptSize starts at 0 by 0, so a test sets it together with keepsSize.
    _KTSize windowWillSizeContentTo(_KTSize size) override { return keepsSize ? keptSize : size; }
    bool allowsClose = true;
    _KTSize keptSize = {0, 0};
    bool keepsSize = false;
};
KT_IMPLEMENT_CLASS(TestWindowController, KTViewController)

class WindowTest : public ViewTest {
protected:
    // Windows refer to the controller without holding it, so this reference is what keeps it alive
    // through a test. Several tests detach it with setWindowController(nullptr) before they end.
    KTRef<TestWindowController> controller = KTRef<TestWindowController>::adopt(KTNewObject<TestWindowController>());

    void TearDown() override
    {
        // The list of open windows is shared by the whole process. A window left in it would still
        // count as open in the next test and could, for example, push a cascaded window one step
        // further. The count is read again on each pass because each removal shortens the list.
        KTList* open = KTWindow::getOpenWindows();
        while (open->getCount() > 0)
            open->removeLastObject();
    }
};

// A window refers to its controller and its initial first responder without
// holding them: its key-value archive names them, it does not carry a copy of
// the controller, and the window read back holds neither its controller nor
// itself through them. Its root view is the one member it must always have.
TEST_F(WindowTest, AKeyValueArchiveOfAWindowRefersToItsControllerAndFirstResponder)
{
    KTRef<KTWindow> window = makeWindow();
    window->setWindowController(controller.get());
    TestRecordingView* field = addView(window.get(), KTMakeRect(10, 10, 40, 20));
    window->setInitialFirstResponder(field);
    // Taken after the controller is attached and before anything is archived, so the comparison
    // below shows that neither writing nor reading the archive left a retain on it.
    const int controllerRetains = controller->getRetainCount();
    // Declared outside the block so that the window read back outlives the pool, while the
    // archiver, the unarchiver and their temporaries are gone before the retain counts are
    // checked.
    KTRef<KTWindow> copy;
    {
        ScopedPool archivePool;
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        KTData* data = archiver->getDataForRootObject(window.get());
        ASSERT_NE(data, nullptr);
        // Built from pointer and length, so the search covers the whole archive even if it
        // contains zero bytes.
        const std::string text(data->getBytes(), size_t(data->getLength()));
        EXPECT_EQ(text.find("TestWindowController"), std::string::npos) << "the controller is not in the window's archive";
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        copy = KTRef<KTWindow>::retain(KTCast<KTWindow>(unarchiver->getRootObjectForData(data)));
    }
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(copy->getWindowController(), nullptr) << "a controller outside the archive is not made up";
    EXPECT_EQ(controller->getRetainCount(), controllerRetains);
    ASSERT_NE(copy->getRootView(), nullptr);
    KTList* views = copy->getRootView()->getSubviews();
    ASSERT_EQ(views ? views->getCount() : 0, 1);
    KTObject* copiedField = views->getObjectAtIndex(0);
    // Compares identity, not equality: the view must be the very object found among the copy's
    // subviews, not a second one decoded for the reference.
    EXPECT_EQ(copy->getInitialFirstResponder(), copiedField) << "the reference leads to the copy's own view";
    EXPECT_EQ(copiedField->getRetainCount(), 1) << "held by its superview alone";

    // The root view is not given up as an owned object can be.
    KTRootView* root = window->getRootView();
    // The request is made for the window's own root view and must leave it in place. The class
    // description states the same rule as a cardinality of exactly 1..1.
    window->removeFromDirectlyOwnedObjects(root);
    EXPECT_EQ(window->getRootView(), root);
    KTRelationship* rootView = KTWindow::getClassDescriptionOfClass()->getRelationshipForKey(KTSTR("rootView"));
    ASSERT_NE(rootView, nullptr);
    EXPECT_EQ(rootView->getDestinationCardinality().minimum, 1);
    EXPECT_EQ(rootView->getDestinationCardinality().maximum, 1);
}

TEST_F(WindowTest, StyleMasksChooseThePlatformKind)
{
    using Style = Platform::WindowStyle;
    // The mask is the input; the kind and the close box are what the platform window must have
    // been given for it.
    struct Case {
        int mask;
        Style::Kind kind;
        bool closeBox;
    } cases[] = {
        {KTPanelWindowMask, Style::MovableModal, false},
        {KTPanelWindowMask | KTClosableWindowMask, Style::Document, true},
        {KTFloatingWindowMask, Style::Floating, true},
        {KTBorderlessWindowMask | KTPopUpWindowMask, Style::Overlay, false},
    };
    // Pop-up windows are plain overlays under an appearance without shadows.
    KTAppearance* previous = KTAppearance::getCurrentAppearance();
    // The current appearance is shared state, so the previous one is kept and put back once the
    // pop-up checks are done.
    KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
    for (const Case& c : cases) {
        KTRef<KTWindow> window = makeWindow(c.mask);
        // Reads the style from the headless platform rather than from the window, so the test sees
        // the outcome of the translation from the mask.
        const Style* style = headless()->getWindowStyle(window->getPrivate());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->kind, c.kind) << c.mask;
        EXPECT_EQ(style->hasCloseBox, c.closeBox) << c.mask;
    }
    // The native appearance wants shadows: its pop-ups are shadowed help windows.
    KTAppearance::setCurrentAppearance(KTAppearance::getNativeAppearance());
    KTRef<KTWindow> shadowed = makeWindow(KTBorderlessWindowMask | KTPopUpWindowMask);
    EXPECT_EQ(headless()->getWindowStyle(shadowed->getPrivate())->kind, Style::Help);
    KTAppearance::setCurrentAppearance(previous);
    // 0x25 is 0x20 plus 0x5. The window reports only 0x5, so the 0x20 bit is dropped from its
    // style mask, and it does not turn on double buffering in the root view either.
    KTRef<KTWindow> buffered = makeWindow(0x25);
    EXPECT_EQ(buffered->getStyleMask(), 0x5);
    EXPECT_FALSE(buffered->getRootView()->isDoubleBufferingEnabled());
}

TEST_F(WindowTest, MiniaturizingIsEnabledByTheCollapseBox)
{
    // The two masks differ only in KTMiniaturizableWindowMask, so that bit alone accounts for the
    // different answers of validateActionName.
    KTRef<KTWindow> closable = makeWindow(KTClosableWindowMask);
    KTRef<KTWindow> collapsible = makeWindow(KTClosableWindowMask | KTMiniaturizableWindowMask);
    EXPECT_FALSE(closable->validateActionName(KTSTR("KTMiniaturizeWindow")));
    EXPECT_TRUE(collapsible->validateActionName(KTSTR("KTMiniaturizeWindow")));
    collapsible->handleAction(KTAction::createWithName(KTSTR("KTMiniaturizeWindow")));
    EXPECT_TRUE(collapsible->isMiniaturized());
}

TEST_F(WindowTest, CloseTakesItsStepsInOrder)
{
    KTRef<KTWindow> window = makeWindow();
    window->setWindowController(controller.get());
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTRef<TestNotificationObserver> closeObserver = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // What earlier windows left queued is not this window's.
    center->fireQueuedNotifications();
    // Cleared after the old queue has been fired and before the observers register, so the first
    // entry belongs to this window.
    testJournal().clear();
    center->registerObserver(observer.get(), KTSTR("KTWindowDidBecomeKeyNotification"), nullptr);
    center->registerObserver(closeObserver.get(), KTSTR("KTWindowDidCloseNotification"), nullptr);
    window->orderFront();
    // The notification waits in the queue until this call, which is why it stands after both
    // controller entries in the journal.
    center->fireQueuedNotifications();
    // Once through the application's key change, once from orderFront; one
    // coalesced notification.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"windowDidBecomeKey", "windowDidBecomeKey",
                                 "notification KTWindowDidBecomeKeyNotification"}));
    // Another view is made first responder so that the check after closing proves a change: close
    // hands the role back to the root view.
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 10, 10));
    window->setFirstResponder(view);
    testJournal().clear();
    // close tells the controller before and after, and the notification follows when the queue is
    // fired. The test's own reference keeps the window alive, so its state can still be examined
    // afterwards.
    window->close();
    center->fireQueuedNotifications();
    EXPECT_EQ(testJournal(),
        (std::vector<std::string>{"windowWillClose", "windowDidClose", "notification KTWindowDidCloseNotification"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->getFirstResponder(), window->getRootView());
    EXPECT_FALSE(KTWindow::getOpenWindows()->containsObjectIdenticalTo(window.get()));
    EXPECT_EQ(application->getKeyWindow(), nullptr);
    center->unregisterObserver(observer.get(), nullptr, nullptr);
    center->unregisterObserver(closeObserver.get(), nullptr, nullptr);
    window->setWindowController(nullptr);
}

TEST_F(WindowTest, ARefusedCloseKeepsTheWindowOpen)
{
    KTRef<KTWindow> window = makeWindow();
    window->setWindowController(controller.get());
    window->setClosesWindowControllerWhenPerformingClose(true);
    window->orderFront();
    // shouldClose now answers false, and performClose must take that as a refusal and leave the
    // window on screen.
    controller->allowsClose = false;
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    window->setWindowController(nullptr);
}

TEST_F(WindowTest, MinimumAndMaximumResizeTheContent)
{
    KTRef<KTWindow> window = makeWindow();
    // The window starts with a content of 200 by 100. The minimum raises the width to 300, while
    // the height of 100 already exceeds 50 and stays.
    window->setMinContentSize(KTMakeSize(300, 50));
    EXPECT_EQ(window->getContentSize().width, 300);
    EXPECT_EQ(window->getContentSize().height, 100);
    // The maximum width of 150 lies below the minimum of 300 set before, and the later call
    // decides: the width drops to 150. The height of 100 is under 500 and stays. The root view and
    // the outer window follow at once.
    window->setMaxContentSize(KTMakeSize(150, 500));
    EXPECT_EQ(window->getContentSize().width, 150);
    EXPECT_EQ(window->getContentSize().height, 100);
    EXPECT_EQ(window->getRootView()->getFrame().width, 150);
    EXPECT_EQ(window->getWindowSize().width, 150);
    // A width of zero is not clamped to a limit but raises an exception.
    EXPECT_NE(KTCatchException([&] { window->setContentSize(KTMakeSize(0, 10)); }), nullptr);
}

TEST_F(WindowTest, CascadingStepsOffOpenWindowsAndRestartsAtTheLeft)
{
    // Without insets the frame and the content coincide, so the positions below are free of title
    // bar and border sizes.
    headless()->setFrameInsets(0, 0, 0, 0);
    const _KTRect f = KTMakeRect(100, 100, 200, 100);
    KTRef<KTWindow> first = makeWindow();
    first->setFrame(f);
    first->orderFront();
    KTRef<KTWindow> second = makeWindow();
    second->setFrame(KTMakeRect(122, 122, 200, 100));
    second->orderFront();
    KTRef<KTWindow> third = makeWindow();
    third->setCascadeWindows(true);
    // The asked position 100, 100 is taken by the first window and one step of 22 further, 122,
    // 122, by the second, so the third lands at 144, 144.
    third->arrangeWindowOnScreen(f);
    EXPECT_EQ(third->getFrame().x, 144);
    EXPECT_EQ(third->getFrame().y, 144);
    // Steps that leave the usable area restart at x 0, then 22, with y 44.
    third->orderFront();
    // The screen shrinks only now, after the third window has been placed. A window 100 high at y
    // 100 would end at 200, beyond the height of 150; at y 44 it ends at 144 and fits.
    headless()->setScreenBounds({0, 0, 340, 150}, {0, 0, 340, 150});
    KTRef<KTWindow> fourth = makeWindow();
    fourth->setCascadeWindows(true);
    fourth->arrangeWindowOnScreen(f);
    EXPECT_EQ(fourth->getFrame().x, 0);
    EXPECT_EQ(fourth->getFrame().y, 44);
    // The fourth window must be open before the fifth is arranged, since it is what pushes the
    // fifth from x 0 to x 22.
    fourth->orderFront();
    KTRef<KTWindow> fifth = makeWindow();
    fifth->setCascadeWindows(true);
    fifth->arrangeWindowOnScreen(f);
    EXPECT_EQ(fifth->getFrame().x, 22);
    EXPECT_EQ(fifth->getFrame().y, 44);
    // Without cascading the frame is taken as asked.
    KTRef<KTWindow> sixth = makeWindow();
    // x stays 100 although the first window already stands there.
    sixth->arrangeWindowOnScreen(f);
    EXPECT_EQ(sixth->getFrame().x, 100);
}

TEST_F(WindowTest, AWindowIsPulledBackOntoTheScreen)
{
    headless()->setFrameInsets(0, 0, 0, 0);
    KTRef<KTWindow> window = makeWindow();
    window->setFrame(KTMakeRect(1000, 50, 100, 100));
    window->moveAndSizeToBeCompletelyVisibleInRect(KTMakeRect(0, 0, 1024, 768));
    // The right edge would be at 1100, past 1024. The window moves left until it ends at 1023, one
    // short of the edge: 1024 - 100 - 1 = 923. Vertically it already fits, so y is untouched.
    EXPECT_EQ(window->getFrame().x, 923);
    EXPECT_EQ(window->getFrame().y, 50);
    // Larger than the area: shrunk to it at its top-left corner.
    window->setFrame(KTMakeRect(-50, -50, 2000, 1000));
    window->moveAndSizeToBeCompletelyVisibleInRect(KTMakeRect(0, 22, 1024, 746));
    EXPECT_EQ(window->getFrame().x, 0);
    EXPECT_EQ(window->getFrame().y, 22);
    EXPECT_EQ(window->getFrame().width, 1024);
    EXPECT_EQ(window->getFrame().height, 746);
}

TEST_F(WindowTest, ALiveResizeKeepsADimensionThatIsNotSizable)
{
    KTRef<KTWindow> window = makeWindow();
    window->setIsHeightSizable(false);
    // The drag asks for 300 by 250. The width is taken, while the height stays at 100 because it
    // is not sizable.
    headless()->simulateUserResize(window->getPrivate(), 300, 250);
    EXPECT_EQ(window->getContentSize().width, 300);
    EXPECT_EQ(window->getContentSize().height, 100);
    EXPECT_EQ(window->getRootView()->getFrame().width, 300);
    // A controller that keeps the size keeps it whatever the user drags.
    window->setWindowController(controller.get());
    controller->keepsSize = true;
    // The kept size is now 300 by 100. The drag to 350 by 100 changes only the width, so the
    // result of 300 comes from the controller and not from the fixed height.
    controller->keptSize = window->getContentSize();
    headless()->simulateUserResize(window->getPrivate(), 350, 100);
    EXPECT_EQ(window->getContentSize().width, 300);
    window->setWindowController(nullptr);
}

TEST_F(WindowTest, AnUnreadableScreenIs640By400)
{
    KTRef<KTWindow> window = makeWindow();
    // With false as the last argument the 800 by 600 given here is not used. getScreenSize falls
    // back to 640 by 400, whereas getScreenVisibleBounds has no fallback and raises an exception.
    headless()->setScreenBounds({0, 0, 800, 600}, {0, 0, 800, 600}, false);
    EXPECT_EQ(window->getScreenSize().width, 640);
    EXPECT_EQ(window->getScreenSize().height, 400);
    EXPECT_NE(KTCatchException([&] { window->getScreenVisibleBounds(); }), nullptr);
}

TEST_F(WindowTest, AGrowthTheWindowCannotFollowIsRefused)
{
    KTRef<KTWindow> window = makeWindow();
    window->setMinContentSize(KTMakeSize(16, 90));
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 200, 100));
    view->setAutoresizesSuperview(true);
    // The view fills the content and passes its size on to the window. A height of 80 would take
    // the content below its minimum of 90, so the change is refused as a whole: view and window
    // both keep their height of 100.
    KTException* refused = KTCatchException([&] { view->setFrameSize(KTMakeSize(200, 80)); });
    ASSERT_NE(refused, nullptr);
    EXPECT_STREQ(refused->getName()->getCString(), "KTViewGeometryException");
    EXPECT_EQ(view->getFrame().height, 100);
    EXPECT_EQ(window->getContentSize().height, 100);
    // A growth it can follow resizes the window's content.
    view->setFrameSize(KTMakeSize(230, 120));
    EXPECT_EQ(window->getContentSize().width, 230);
    EXPECT_EQ(window->getContentSize().height, 120);
}

class WindowGeometryTest : public WindowTest {
protected:
    // The process id in the name keeps test processes that run at the same time out of each
    // other's preferences.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kt-window-geometry-" + std::to_string(getpid()));

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        // The default preferences are reset before the path is set, so a test starts from its own
        // folder and not from preferences loaded earlier. TearDown resets them again before it
        // deletes the folder.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs").c_str()));
    }
    void TearDown() override
    {
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        WindowTest::TearDown();
    }
};

TEST_F(WindowGeometryTest, GeometryRoundTripsThroughThePreferences)
{
    KTRef<KTWindow> window = makeWindow();
    window->setGeometryName(KTSTR("Mixer"));
    window->setFrame(KTMakeRect(300, 200, 250, 150));
    window->storeGeometryInPreferences();
    KTRef<KTWindow> again = makeWindow();
    // The minimum is set before the geometry is read back, so the stored width of 250 is raised to
    // 260. The stored height of 150 is above the minimum of 16 and comes back unchanged. Both
    // windows find the same entry through the geometry name they share.
    again->setMinContentSize(KTMakeSize(260, 16));
    again->setGeometryName(KTSTR("Mixer"));
    again->setupGeometryFromPreferences();
    EXPECT_EQ(again->getFrame().x, 300);
    EXPECT_EQ(again->getFrame().y, 200);
    EXPECT_EQ(again->getFrame().width, 260); // raised to the minimum
    EXPECT_EQ(again->getFrame().height, 150);
}

TEST_F(WindowGeometryTest, DamagedGeometryIsRemoved)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTDictionary* damaged = KTDictionary::create();
    // The entry under the window's geometry name is a dictionary, but the value inside it is a
    // text that cannot be read as a frame. Reading it must remove the whole entry and leave the
    // window at its initial width of 200.
    damaged->setObjectForKey(KTSTR("not a frame"), KTSTR("Mixer"));
    preferences->setObjectForKey(damaged, KTSTR("Mixer"));
    KTRef<KTWindow> window = makeWindow();
    window->setGeometryName(KTSTR("Mixer"));
    window->setupGeometryFromPreferences();
    EXPECT_EQ(preferences->getObjectForKey(KTSTR("Mixer")), nullptr);
    EXPECT_EQ(window->getContentSize().width, 200);
}

} // namespace
