// The application's side of the event loops: windows in front-to-back order,
// modal loops that nest, scripted alerts and the user-cancel test on the
// headless loop, and on GTK a nested modal loop for a real window (holding
// the test display, as every test that opens windows on it does).
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformGtkEventLoop.h"
#include "Support/KTDisplayTestLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::HeadlessEventLoop;
using Platform::WindowIdentifier;

TEST(PlatformHeadlessApplication, ShownWindowsComeToTheFront)
{
    HeadlessEventLoop loop;
    const WindowIdentifier a = loop.createWindow({});
    const WindowIdentifier b = loop.createWindow({});
    EXPECT_NE(a, b);
    EXPECT_FALSE(loop.isWindowVisible(a));
    loop.showWindow(b);
    loop.showWindow(a);
    EXPECT_EQ(loop.getWindowsFrontToBack(), (std::vector<WindowIdentifier>{a, b}));
    loop.showWindow(b);
    EXPECT_EQ(loop.getWindowsFrontToBack(), (std::vector<WindowIdentifier>{b, a}));
    loop.destroyWindow(b);
    EXPECT_EQ(loop.getWindowsFrontToBack(), (std::vector<WindowIdentifier>{a}));
    // Identifiers are never reused, not even by another loop.
    HeadlessEventLoop other;
    EXPECT_NE(other.createWindow({}), b);
}

TEST(PlatformHeadlessApplication, ModalLoopsNestAndEachEndsWithItsOwnWindow)
{
    HeadlessEventLoop loop;
    const WindowIdentifier outer = loop.createWindow({});
    const WindowIdentifier inner = loop.createWindow({});
    std::vector<std::string> order;
    loop.queueModalStep([&] {
        loop.runModalLoop(inner);
        order.push_back("inner ended");
        EXPECT_TRUE(loop.isWindowModal(outer));
    });
    loop.queueModalStep([&] {
        EXPECT_TRUE(loop.isWindowModal(inner));
        loop.quitModalLoop(inner);
    });
    loop.queueModalStep([&] { loop.quitModalLoop(outer); });
    loop.runModalLoop(outer);
    order.push_back("outer ended");
    EXPECT_EQ(order, (std::vector<std::string>{"inner ended", "outer ended"}));
    EXPECT_FALSE(loop.isWindowModal(outer));
    EXPECT_EQ(loop.getUnstoppedModalLoopCount(), 0);
    // A loop nobody stops returns once the script is used up, and says so.
    loop.runModalLoop(outer);
    EXPECT_EQ(loop.getUnstoppedModalLoopCount(), 1);
}

TEST(PlatformHeadlessApplication, AlertsAnswerTheScriptAndRecordWhatTheyShowed)
{
    HeadlessEventLoop loop;
    loop.queueAlertAnswer(Platform::AlertOtherButton);
    loop.queueAlertAnswer(Platform::AlertCancelButton);
    loop.queueAlertAnswer(Platform::AlertOtherButton);
    EXPECT_EQ(loop.runAlert({"Quit", "Sure?", "Show", "Cancel", "Discard"}), Platform::AlertOtherButton);
    EXPECT_EQ(loop.runAlert({"Quit", "Sure?", "Show", "Cancel", "Discard"}), Platform::AlertCancelButton);
    // A button the alert does not have cannot be pressed.
    EXPECT_EQ(loop.runAlert({"Note", "Done.", "OK", "", ""}), Platform::AlertDefaultButton);
    EXPECT_EQ(loop.runAlert({"Note", "Again.", "OK", "", ""}), Platform::AlertDefaultButton);
    ASSERT_EQ(loop.getShownAlerts().size(), 4u);
    EXPECT_EQ(loop.getShownAlerts()[3].text, "Again.");
}

// Escape and the close box give the answer that does nothing, wherever its
// button stands; an alert of several buttons that names none stays open, and
// an alert of one button answers it.
TEST(PlatformHeadlessApplication, ADismissedAlertAnswersItsHarmlessButtonOrStaysOpen)
{
    using namespace Platform;
    const struct {
        AlertRequest request;
        int dismissed;
    } cases[] = {
        {{"", "Do you want really delete the selected soundbanks ?", "Cancel", "Delete", "", AlertDefaultButton}, AlertDefaultButton},
        {{"Quit", "Sure?", "Show", "Cancel", "Discard", AlertCancelButton}, AlertCancelButton},
        {{"Fix Play Offsets", "?", "Change Whole Arrangement", "Change between Locators", "No", AlertOtherButton}, AlertOtherButton},
        {{"Definition", "Save melody definition?", "Save", "Don't save", "", AlertKeepsOpen}, AlertKeepsOpen},
        // A button the alert lacks cannot be its harmless answer.
        {{"Audio", "?", "Reload device driver", "", "Save As & Quit", AlertCancelButton}, AlertKeepsOpen},
        {{"Note", "Done.", "OK", "", "", AlertKeepsOpen}, AlertDefaultButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.text);
        EXPECT_EQ(getAnswerOfDismissedAlert(c.request), c.dismissed);
        HeadlessEventLoop loop;
        loop.queueAlertAnswer(AlertDismissed);
        loop.queueAlertAnswer(AlertCancelButton);
        const int answer = loop.runAlert(c.request);
        if (c.dismissed == AlertKeepsOpen) {
            // Still open after Escape: the next press answers.
            EXPECT_EQ(loop.getRefusedDismissalCount(), 1);
            EXPECT_EQ(answer, c.request.cancelButton.empty() ? AlertDefaultButton : AlertCancelButton);
        } else {
            EXPECT_EQ(loop.getRefusedDismissalCount(), 0);
            EXPECT_EQ(answer, c.dismissed);
        }
    }
}

TEST(PlatformHeadlessApplication, UserCancelTakesOneEventAtATime)
{
    HeadlessEventLoop loop;
    EXPECT_FALSE(loop.takeUserCancelEvent());
    loop.queueInputEvent(false);
    loop.queueInputEvent(true);
    EXPECT_FALSE(loop.takeUserCancelEvent());
    EXPECT_TRUE(loop.takeUserCancelEvent());
    EXPECT_FALSE(loop.takeUserCancelEvent());
}

TEST(PlatformHeadlessApplication, RequestsReachTheHandlers)
{
    HeadlessEventLoop loop;
    struct Seen {
        std::vector<std::string> calls;
    } seen;
    Platform::ApplicationHandlers handlers;
    handlers.info = &seen;
    handlers.didActivate = [](void* info) { static_cast<Seen*>(info)->calls.push_back("active"); };
    handlers.openFiles = [](const std::vector<std::string>& paths, void* info) {
        for (const auto& path : paths)
            static_cast<Seen*>(info)->calls.push_back("open " + path);
    };
    handlers.quit = [](void* info) { static_cast<Seen*>(info)->calls.push_back("quit"); };
    handlers.volumeUnmounted = [](const std::string& path, void* info) { static_cast<Seen*>(info)->calls.push_back("unmounted " + path); };
    loop.setApplicationHandlers(handlers);
    loop.simulateActivation(true);
    loop.simulateActivation(false); // no handler: nothing
    loop.simulateOpenFiles({"/a", "/b"});
    loop.simulateVolume("/media/x", false);
    loop.simulateQuit();
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"active", "open /a", "open /b", "unmounted /media/x", "quit"}));
}

TEST(PlatformGtkApplication, NestedModalLoopForARealWindow)
{
    DisplayTestLock displayLock;
    std::unique_ptr<Platform::GtkEventLoop> loop = Platform::GtkEventLoop::create();
    if (!loop)
        GTEST_SKIP() << "no display";
    Platform::WindowStyle style;
    style.kind = Platform::WindowStyle::MovableModal;
    const WindowIdentifier window = loop->createWindow(style);
    loop->setWindowTitle(window, "Modal");
    loop->showWindow(window);
    EXPECT_TRUE(loop->isWindowVisible(window));
    EXPECT_EQ(loop->getWindowTitle(window), "Modal");
    struct Stop {
        Platform::GtkEventLoop* loop;
        WindowIdentifier window;
        bool wasModal = false;
    } stop{loop.get(), window};
    loop->addTimer(0.05, false, [](void* info) {
        auto* s = static_cast<Stop*>(info);
        s->wasModal = s->loop->isWindowModal(s->window);
        s->loop->quitModalLoop(s->window);
    }, &stop);
    loop->runModalLoop(window);
    EXPECT_TRUE(stop.wasModal);
    EXPECT_FALSE(loop->isWindowModal(window));
    loop->destroyWindow(window);
    EXPECT_FALSE(loop->isWindowVisible(window));
}

} // namespace
