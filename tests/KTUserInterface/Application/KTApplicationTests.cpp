// The application object: key and main windows, documents, modal loops and
// the alert panel, on the headless platform.
#include "KTApplicationTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

// Windows made through makeWindow belong to the fixture, so a test can use plain pointers to them
// until TearDown.
class ApplicationTest : public ::testing::Test {
protected:
    KTWindow* makeWindow(int mask, const char* title)
    {
        KTWindow* window = KTNewObject<KTWindow>();
        window->initWithStyleMask(mask);
        window->setTitle(str(title));
        // adopt takes over the reference that KTNewObject returned, without adding one. The window
        // stays alive after close, so a test may still compare against it.
        windows.push_back(KTRef<KTWindow>::adopt(window));
        return window;
    }
    // Closes just the windows that are still open, as a test may have closed some itself or never
    // shown them. TearDown runs before the members are destroyed, so the application is still
    // there to be told.
    void TearDown() override
    {
        for (auto& window : windows)
            if (KTWindow::getOpenWindows()->containsObjectIdenticalTo(window.get()))
                window->close();
        windows.clear();
    }
    LogCapture log;
    ApplicationScope application;
    std::vector<KTRef<KTWindow>> windows;
};

// Key and main are separate roles. A panel takes key status when ordered front, but main stays
// with the front window that isn't a panel.
TEST_F(ApplicationTest, KeyPanelMakesTheFrontDocumentWindowMain)
{
    KTWindow* back = makeWindow(KTClosableWindowMask, "back");
    KTWindow* front = makeWindow(KTClosableWindowMask, "front");
    back->orderFront();
    front->orderFront();
    EXPECT_EQ(application->getMainWindow(), front);
    KTWindow* panel = makeWindow(KTPanelWindowMask | KTClosableWindowMask, "panel");
    panel->orderFront();
    EXPECT_EQ(application->getKeyWindow(), panel);
    EXPECT_EQ(application->getMainWindow(), front);
    // The key window moves to the front of the open-window list.
    EXPECT_EQ(KTWindow::getOpenWindows()->getObjectAtIndex(0), panel);
    // Ordering a document window front moves main to it, away from "front", even with the panel
    // open.
    back->orderFront();
    EXPECT_EQ(application->getMainWindow(), back);
}

TEST_F(ApplicationTest, KeyPanelAmongOnlyPanelsClearsTheMainWindow)
{
    KTWindow* document = makeWindow(KTClosableWindowMask, "document");
    document->orderFront();
    ASSERT_EQ(application->getMainWindow(), document);
    document->close();
    // Closing drops key and main status.
    EXPECT_EQ(application->getMainWindow(), nullptr);
    KTWindow* first = makeWindow(KTPanelWindowMask, "first");
    first->orderFront();
    // Sets a closed window as main by hand, to have something to clear. When the second panel
    // becomes key, the open windows are both panels, so no candidate is left and main becomes
    // null.
    application->_setMainWindow(document);
    KTWindow* second = makeWindow(KTPanelWindowMask, "second");
    second->orderFront();
    EXPECT_EQ(application->getKeyWindow(), second);
    EXPECT_EQ(application->getMainWindow(), nullptr);
}

// Neither showing nor closing a pop-up touches the two roles, so the document window keeps both
// throughout.
TEST_F(ApplicationTest, PopUpWindowsAreNeverKeyOrMain)
{
    KTWindow* document = makeWindow(KTClosableWindowMask, "document");
    document->orderFront();
    KTWindow* popUp = makeWindow(KTPopUpWindowMask, "menu");
    popUp->orderFront();
    EXPECT_EQ(application->getKeyWindow(), document);
    EXPECT_EQ(application->getMainWindow(), document);
    popUp->close();
    EXPECT_EQ(application->getKeyWindow(), document);
    EXPECT_EQ(application->getMainWindow(), document);
}

TEST_F(ApplicationTest, OpenWindowsAreVisibleUncollapsedAndFrontToBack)
{
    KTWindow* a = makeWindow(KTClosableWindowMask | KTMiniaturizableWindowMask, "a");
    KTWindow* b = makeWindow(KTClosableWindowMask | KTMiniaturizableWindowMask, "b");
    // Made but never ordered front, so it must be missing from the count of 2 below.
    KTWindow* hidden = makeWindow(KTClosableWindowMask, "never shown");
    (void)hidden;
    a->orderFront();
    b->orderFront();
    KTList* open = application->getOpenWindows();
    ASSERT_EQ(open->getCount(), 2);
    EXPECT_EQ(open->getObjectAtIndex(0), b);
    EXPECT_EQ(open->getObjectAtIndex(1), a);
    // A miniaturized window leaves the list, and "a" alone remains.
    b->miniaturize();
    EXPECT_EQ(application->getOpenWindows()->getCount(), 1);
}

// The queued steps are handed out one at a time to whichever modal loop is running. The outer loop
// takes the first, which starts the inner loop; the inner loop takes the second and is stopped
// with 7; back in the outer loop, the third stops it with 3.
TEST_F(ApplicationTest, StoppingTheInnerOfTwoModalLoopsReturnsOnlyTheInner)
{
    KTWindow* outer = makeWindow(KTPanelWindowMask, "outer");
    KTWindow* inner = makeWindow(KTPanelWindowMask, "inner");
    outer->orderFront();
    inner->orderFront();
    std::vector<std::string> order;
    int innerResult = -1;
    application.platform()->queueModalStep([&] {
        EXPECT_EQ(application->getModalWindow(), outer);
        // Blocks inside the first step until the inner loop is stopped. The outer loop therefore
        // can't take another step before this returns.
        innerResult = application->runModalForWindow(inner);
        order.push_back("inner returned");
        // Ending the inner loop puts the outer window back as the modal one, in the application
        // and on the platform.
        EXPECT_EQ(application->getModalWindow(), outer);
        EXPECT_TRUE(application.platform()->isWindowModal(outer->getPrivate()));
    });
    application.platform()->queueModalStep([&] {
        EXPECT_EQ(application->getModalWindow(), inner);
        EXPECT_TRUE(inner->isModal());
        application->stopModalWithResult(7);
        // Still runs after the stop: stopping marks the loop to end, and the loop returns once
        // this step is done. That is why "inner stopped" comes before "inner returned".
        order.push_back("inner stopped");
    });
    application.platform()->queueModalStep([&] {
        order.push_back("outer step");
        application->stopModalWithResult(3);
    });
    EXPECT_EQ(application->runModalForWindow(outer), 3);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(order, (std::vector<std::string>{"inner stopped", "inner returned", "outer step"}));
    EXPECT_EQ(application->getModalWindow(), nullptr);
    // Every modal loop begun on the platform was also ended there.
    EXPECT_EQ(application.platform()->getUnstoppedModalLoopCount(), 0);
}

// The result is stored even though there is no loop to stop: the misuse costs a log line, and
// getModalResult still answers 5.
TEST_F(ApplicationTest, StopModalWithoutModalWindowLogsAndKeepsTheResult)
{
    application->stopModalWithResult(5);
    EXPECT_TRUE(log.contains("KTApplication::stopModal(): Cannot stop because there is no modal window."));
    EXPECT_EQ(application->getModalResult(), 5);
}

// A hidden window is reported in the log but doesn't keep the loop from running, so the caller
// gets its result 1 as usual.
TEST_F(ApplicationTest, ModalLoopOnHiddenWindowLogsAndRuns)
{
    KTWindow* window = makeWindow(KTPanelWindowMask, "hidden");
    application.platform()->queueModalStep([&] { application->stopModalWithResult(1); });
    EXPECT_EQ(application->runModalForWindow(window), 1);
    EXPECT_TRUE(log.contains("KTApplication::runModalForWindow(): Window is not visible."));
}

TEST_F(ApplicationTest, AlertWithoutTitleShowsTheApplicationTitleAndOK)
{
    // No answer is queued in this test, so both alerts give 0, the default button.
    EXPECT_EQ(application->runAlertPanel(nullptr, str("x"), nullptr, nullptr, nullptr), 0);
    // An empty default button title is treated like a null one and becomes "OK".
    EXPECT_EQ(application->runAlertPanel(str("T"), str("y"), str(""), nullptr, nullptr), 0);
    const auto& shown = application.platform()->getShownAlerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Application");
    EXPECT_EQ(shown[0].text, "x");
    EXPECT_EQ(shown[0].defaultButton, "OK");
    EXPECT_EQ(shown[0].cancelButton, "");
    EXPECT_EQ(shown[0].otherButton, "");
    EXPECT_EQ(shown[1].defaultButton, "OK");
}

// The platform's button index comes back unchanged: 0 for the default button, 1 for cancel, 2 for
// the other one.
TEST_F(ApplicationTest, AlertAnswersTheButtonPressed)
{
    const struct {
        int pressed;
        int answer;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        application.platform()->queueAlertAnswer(c.pressed);
        EXPECT_EQ(application->runAlertPanel(str("Quit"), str("Sure?"), str("Yes"), str("No"), str("Later")), c.answer) << c.pressed;
    }
    EXPECT_EQ(application.platform()->getShownAlerts().back().otherButton, "Later");
}

// Two levels count the nested alerts, and both must fall back as the alerts return. The callbacks
// run while their alert is up and pack both levels into one number, panel level times ten plus
// alert level: 11 in the outer alert, 22 in the inner one.
TEST_F(ApplicationTest, AlertLevelsComeBackAlsoForNestedAlerts)
{
    int levelsDuringOuter = -1;
    int levelsDuringInner = -1;
    application.platform()->queueAlertAnswer(1, [&] {
        levelsDuringOuter = application->getPanelLevel() * 10 + application->getAlertLevel();
        // Queued from inside the outer alert's callback, so it serves the inner alert that is run
        // next.
        application.platform()->queueAlertAnswer(2, [&] {
            levelsDuringInner = application->getPanelLevel() * 10 + application->getAlertLevel();
        });
        EXPECT_EQ(application->runAlertPanel(str("inner"), str("b"), nullptr, str("Cancel"), str("Other")), 2);
        // The inner alert has returned while the outer is still up, so the level is back to 1 and
        // not to 0.
        EXPECT_EQ(application->getAlertLevel(), 1);
    });
    EXPECT_EQ(application->runAlertPanel(str("outer"), str("a"), nullptr, str("Cancel"), nullptr), 1);
    EXPECT_EQ(levelsDuringOuter, 11);
    EXPECT_EQ(levelsDuringInner, 22);
    EXPECT_EQ(application->getPanelLevel(), 0);
    EXPECT_EQ(application->getAlertLevel(), 0);
}

// The Foundation function knows no application, yet its alert appears on the application's
// platform and the pressed button, 1, travels back through it.
TEST_F(ApplicationTest, FoundationAlertsReachTheApplicationsAlert)
{
    application.platform()->queueAlertAnswer(1);
    EXPECT_EQ(KTRunAlertPanel(nullptr, str("Replace the file?"), str("Replace"), str("Cancel"), nullptr), 1);
    ASSERT_EQ(application.platform()->getShownAlerts().size(), 1u);
    EXPECT_EQ(application.platform()->getShownAlerts()[0].defaultButton, "Replace");
}

TEST_F(ApplicationTest, AlertMessageNotificationShowsAnErrorAlert)
{
    // The scope creates the application without launching it, so awake has to be called by hand.
    application->awake();
    // KTPostNow delivers during the call, so the alert can be examined right after it. Its text is
    // the value stored under "message".
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAlertMessageNotification"), application.get(),
        KTDictionary::createWithObjectsAndKeys(str("Disk full"), KTSTR("message"), nullptr), KTPostNow);
    ASSERT_EQ(application.platform()->getShownAlerts().size(), 1u);
    EXPECT_EQ(application.platform()->getShownAlerts()[0].title, "Error");
    EXPECT_EQ(application.platform()->getShownAlerts()[0].text, "Disk full");
}

// Each call takes one event from the queue. The plain event gives false, the cancelling one true,
// and the empty queue false again.
TEST_F(ApplicationTest, ReceivedStopEventTakesOneEventAndReportsACancel)
{
    application.platform()->queueInputEvent(false);
    application.platform()->queueInputEvent(true);
    EXPECT_FALSE(application->receivedStopEvent());
    EXPECT_TRUE(application->receivedStopEvent());
    EXPECT_FALSE(application->receivedStopEvent());
}

TEST_F(ApplicationTest, KeyEventsThatReachTheApplicationSetTheFlag)
{
    const struct {
        KTEventType type;
        bool sets;
    } cases[] = {{KTKeyDownEvent, true}, {KTKeyModifiersChangedEvent, true}, {KTKeyRepeatEvent, true}, {KTKeyUpEvent, true},
        {KTTextInputEvent, true}, {KTMouseDownEvent, false}, {KTMouseMovedEvent, false}, {KTMouseWheelEvent, false}};
    for (const auto& c : cases) {
        // Cleared before each case; otherwise the flag set by the first key event would make the
        // mouse cases look as if they had set it.
        application->setKeyEventReachedApplication(false);
        // The same factory builds the mouse events too, so the cases differ in the event type
        // alone.
        application->dispatchEvent(KTEvent::createKeyEventWithStringAndFlags(c.type, nullptr, 0, 0));
        EXPECT_EQ(application->isKeyEventReachedApplication(), c.sets) << c.type;
    }
}

TEST_F(ApplicationTest, OpeningAnOpenFileOrdersItsDocumentFront)
{
    const std::string file = application.folder() + "/Song.hva";
    // No file is written at this path: TestDocument takes its name from the path and reports
    // success.
    EXPECT_TRUE(application->openDocumentWithContentsOfFile(pathOf(file)));
    ASSERT_EQ(application->getDocuments()->getCount(), 1);
    ASSERT_EQ(application->getRecentlyOpenedPaths()->getCount(), 1);
    // Forgets the first opening, so the comparison below sees the second one alone.
    testJournal().clear();
    // A path made afresh names the same file: no second document.
    EXPECT_TRUE(application->openDocumentWithContentsOfFile(pathOf(file)));
    EXPECT_EQ(application->getDocuments()->getCount(), 1);
    EXPECT_EQ(application->getRecentlyOpenedPaths()->getCount(), 1);
    // "open" is recorded on entry, before the base class finds the document already there. "front"
    // then shows that the existing document was brought forward.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"open Song.hva", "front Song.hva"}));
    // The level has to return to 0 on the early way out as well, not just after a real load.
    EXPECT_EQ(application->getProcessingLevel(), 0);
}

TEST_F(ApplicationTest, AddingADocumentTwiceIsRefused)
{
    auto* document = static_cast<TestDocument*>(KTNewObject<TestDocument>()->autorelease());
    application->addDocument(document);
    // KTCatchException hands back what the call raised, or null if nothing was raised, so the
    // check below comes before the reason is read.
    KTException* raised = KTCatchException([&] { application->addDocument(document); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(textOf(raised->getReason()).find("containsDoc == 0"), std::string::npos);
    // TestDocument doesn't override makeWindowControllers, so adding it reaches the base class,
    // which logs this line and doesn't raise. The exception comes from the second add.
    EXPECT_TRUE(log.contains("KTDocument::makeWindowControllers() should be implemented by a concrete subclass"));
}

} // namespace
