// The progress panel on the headless backend: its layout, which progress
// changes are drawn, Escape read between updates, the panel level of open,
// close and the delayed close, cancelling and the notifications it follows.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

namespace {

using Kind = Platform::InputEvent::Kind;

// Each test gets a panel of its own rather than the shared one, so that a stop request or progress
// left by one test cannot show up in the next.
class ProgressPanelTest : public ViewTest {
protected:
    void SetUp() override { panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>()); }
    void TearDown() override
    {
        // One close takes back one open, so a test that opens the panel several times has to
        // balance the others itself.
        if (panel->isVisible())
            panel->close();
    }
    // The labels and the bar, in the order they were added.
    KTView* subview(int index)
    {
        return static_cast<KTView*>(panel->getWindow()->getRootView()->getSubviews()->getObjectAtIndex(index));
    }
    // Only puts the key into the headless queue. Nothing reacts until an open panel's next
    // setProgress or setText polls for events.
    void postKey(uint32_t symbol, uint32_t character)
    {
        headless()->postInputEvent(keyRecord(Kind::KeyDown, panel->getWindow(), symbol, character, character));
    }
    // A negative progress leaves the "progress" key out altogether, which gives a notification
    // with a message only. A progress of 0 is still stored.
    static KTDictionary* progressInfo(const char* message, float progress)
    {
        KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTString::createWithCString(message), KTSTR("message"), nullptr);
        if (progress >= 0)
            info->setObjectForKey(KTNumber::createWithFloatValue(progress), KTSTR("progress"));
        return info;
    }

    KTRef<KTProgressPanel> panel;
};

} // namespace

TEST_F(ProgressPanelTest, ThePanelLaysOutTextBarAndHintAndHidesTheHintWithoutCancel)
{
    panel->open();
    KTWindow* window = panel->getWindow();
    EXPECT_EQ(window->getStyleMask(), 13);
    EXPECT_EQ(window->getContentSize().width, 300);
    EXPECT_EQ(window->getContentSize().height, 108);
    EXPECT_FALSE(window->isWidthSizable());
    EXPECT_FALSE(window->isHeightSizable());
    // The frames share a margin of 12 on both sides: 12 + 276 + 12 is the content width of 300.
    // The bar has no text to compare, hence its nullptr.
    struct Expected {
        _KTRect frame;
        const char* text;
    } expected[] = {
        {KTMakeRect(12, 12, 276, 21), "Please wait."},
        {KTMakeRect(12, 38, 276, 20), nullptr},
        {KTMakeRect(12, 78, 276, 21), "Press esc to cancel."},
    };
    // The loop below indexes up to 2, so a wrong count has to end the test here.
    ASSERT_EQ(window->getRootView()->getSubviews()->getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const _KTRect frame = subview(i)->getFrame();
        EXPECT_TRUE(frame.x == expected[i].frame.x && frame.y == expected[i].frame.y && frame.width == expected[i].frame.width
            && frame.height == expected[i].frame.height)
            << i;
        // The cast to KTLabel is unchecked and holds for the two labels only, so the bar must be
        // kept out of it.
        if (expected[i].text) {
            EXPECT_EQ(testUtf8(static_cast<KTLabel*>(subview(i))->getTitle()), expected[i].text);
        }
    }
    EXPECT_EQ(subview(0), panel->getTextLabel());
    EXPECT_EQ(subview(1), panel->getProgressBar());

    panel->setCancelEnabled(false);
    EXPECT_EQ(window->getContentSize().height, 72);
    // With a height of 21, a hint starting below y 51 no longer fits into the 72 that remain. At y
    // 78 it is out of sight entirely.
    EXPECT_GT(subview(2)->getFrame().y, 72 - 21) << "the hint lies below the content";
    panel->setCancelEnabled(true);
    EXPECT_EQ(window->getContentSize().height, 108);
}

TEST_F(ProgressPanelTest, OnlyChangesOfMoreThanAHalfPercentAreDrawn)
{
    panel->open();
    // Each value is measured against the one last drawn, not the one last set. 0.103 is only 0.003
    // away from 0.1 and is skipped; 0.106 is then 0.006 away from 0.1 and is drawn, though it is
    // just 0.003 past the skipped value. 0.110 is 0.004 from 0.106 and is skipped. Going back to
    // 0.05 counts like going forward.
    struct Step {
        float value;
        float shown;
    } steps[] = {{0.1f, 0.1f}, {0.103f, 0.1f}, {0.106f, 0.106f}, {0.110f, 0.106f}, {0.05f, 0.05f}};
    for (const Step& step : steps) {
        panel->setProgress(step.value);
        EXPECT_FLOAT_EQ(panel->getProgressBar()->getFloatValue(), step.shown) << step.value;
    }
}

TEST_F(ProgressPanelTest, EscapePressedBetweenUpdatesAsksToStopAtTheNextUpdate)
{
    LogCapture log;
    panel->open();
    EXPECT_FALSE(panel->shouldStop());
    postKey('a', 'a');
    panel->setProgress(0.2f);
    EXPECT_FALSE(panel->shouldStop()) << "other keys do not stop";
    // 97 is the character code of 'a': the update took the key off the queue and logged it, so the
    // missing stop is not due to an unread key.
    EXPECT_TRUE(log.contains("97"));
    postKey(Platform::KeySymbol::Escape, 27);
    EXPECT_FALSE(panel->shouldStop()) << "read at the next update only";
    // A new text polls the queue just as new progress does, so either kind of update can notice
    // the Escape.
    panel->setText(KTSTR("Reading"));
    EXPECT_TRUE(panel->shouldStop());
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Reading");

    panel->close();
    panel->open();
    EXPECT_FALSE(panel->shouldStop()) << "opening clears the request";
}

TEST_F(ProgressPanelTest, EveryOpenNeedsItsCloseAndTheDelayedCloseLowersTheLevelAtOnce)
{
    panel->open();
    panel->open();
    EXPECT_EQ(application->getPanelLevel(), 2);
    panel->close();
    EXPECT_EQ(application->getPanelLevel(), 1);
    // Opening again at level 1 shows that the level is a count and not a flag: it goes back to 2
    // and then takes two closes to reach 0.
    panel->open();
    EXPECT_EQ(application->getPanelLevel(), 2);
    panel->close();
    panel->close();
    EXPECT_EQ(application->getPanelLevel(), 0);
    EXPECT_FALSE(panel->isVisible());

    panel->open();
    panel->closeDelayed(1.0);
    // The level and the window part ways here: the application is out of the panel level at once,
    // while the window stays up for the delay.
    EXPECT_EQ(application->getPanelLevel(), 0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isClosing());
    // Updates still draw, but poll no events: the Escape stays queued.
    postKey(Platform::KeySymbol::Escape, 27);
    panel->setProgress(0.7f);
    EXPECT_FLOAT_EQ(panel->getProgressBar()->getFloatValue(), 0.7f);
    EXPECT_FALSE(panel->shouldStop());
    EXPECT_EQ(headless()->getPostedInputEventCount(), 1);
    // Time moves only by these calls, so nothing really waits: 0.5 is short of the delay of 1.0,
    // and 0.5 + 0.6 = 1.1 is past it.
    loop.advanceTime(0.5);
    EXPECT_TRUE(panel->isVisible());
    loop.advanceTime(0.6);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->isClosing());
}

TEST_F(ProgressPanelTest, CancelActionAsksToStopAndOtherActionsAreIgnored)
{
    LogCapture log;
    panel->open();
    panel->handleAction(KTAction::createWithName(KTSTR("performClose")));
    EXPECT_FALSE(panel->shouldStop());
    EXPECT_TRUE(panel->isVisible());
    panel->handleAction(KTAction::createWithName(KTSTR("performCancel")));
    EXPECT_TRUE(panel->shouldStop());
    EXPECT_TRUE(log.contains("Aber hallo"));
    // A null action raises instead of being ignored like an unknown name, and the reason carries
    // the failed condition.
    KTException* raised = KTCatchException([&] { panel->handleAction(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(testUtf8(raised->getReason()).find("action != 0"), std::string::npos);
}

TEST_F(ProgressPanelTest, LaunchProgressIsFollowedWhileOpenAndCodingProgressAlways)
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // A plain object serves as sender, since the panel follows these notifications by name whoever
    // posts them.
    KTRef<KTObject> sender = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    panel->setText(KTSTR("Idle"));
    // KTPostNow delivers before the call returns, so the checks can follow directly without
    // running the loop.
    center->postNotification(KTSTR("KTApplicationLaunchingNotification"), sender.get(), progressInfo("Loading", 0.3f), KTPostNow);
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Idle") << "not followed before open";
    center->postNotification(KTSTR("KTCodingProgressNotification"), sender.get(), progressInfo("", 0.4f), KTPostNow);
    EXPECT_FLOAT_EQ(panel->getProgressBar()->getFloatValue(), 0.4f);

    panel->open();
    center->postNotification(KTSTR("KTApplicationLaunchingNotification"), sender.get(), progressInfo("Loading", 0.6f), KTPostNow);
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Loading");
    EXPECT_FLOAT_EQ(panel->getProgressBar()->getFloatValue(), 0.6f);
    // Without a "progress" entry only the text changes, and the bar keeps the 0.6 of the
    // notification before.
    center->postNotification(KTSTR("KTApplicationLaunchingNotification"), sender.get(), progressInfo("Sounds", -1), KTPostNow);
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Sounds");
    EXPECT_FLOAT_EQ(panel->getProgressBar()->getFloatValue(), 0.6f);

    panel->close();
    center->postNotification(KTSTR("KTApplicationLaunchingNotification"), sender.get(), progressInfo("Later", 0.9f), KTPostNow);
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Sounds") << "no longer followed after close";
}

TEST_F(ProgressPanelTest, TheSharedPanelIsMadeOnce)
{
    EXPECT_EQ(KTProgressPanel::getProgressPanel(), KTProgressPanel::getProgressPanel());
    // Asking for the shared panel must stay cheap: code that merely holds it does not bring up a
    // window.
    EXPECT_EQ(KTProgressPanel::getProgressPanel()->getWindow(), nullptr) << "no window before it is needed";
}
