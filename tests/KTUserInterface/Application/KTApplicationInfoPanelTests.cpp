// The application's information panel: made once from the info dictionary,
// shown and hidden by action, and fed the launch's progress once it exists.
#include "KTApplicationTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTInfoView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

// The tests make their own ApplicationScope, so they decide when an application begins and ends;
// the fixture adds the log capture and two helpers. infoViewOf reads what the panel shows, and
// postLaunchStep plays the part of the launch by posting its notification.
class InfoPanelTest : public ::testing::Test {
protected:
    // Takes the first subview of the root view and answers nullptr when there is none. The window
    // is dereferenced straight away, so the panel must exist before this is called.
    static KTInfoView* infoViewOf(KTWindow* window)
    {
        KTList* subviews = window->getRootView()->getSubviews();
        return subviews->getCount() > 0 ? KTCast<KTInfoView>(subviews->getObjectAtIndex(0)) : nullptr;
    }
    // A negative progress leaves the "progress" key out, which is how a step without progress is
    // expressed; 0 still counts as progress. KTPostNow lets the tests read the view right after
    // the call, without firing the queue.
    static void postLaunchStep(KTApplication* application, const char* message, float progress)
    {
        KTDictionary* info = KTDictionary::createWithObjectsAndKeys(str(message), str("message"), nullptr);
        if (progress >= 0)
            info->setObjectForKey(KTNumber::createWithFloatValue(progress), str("progress"));
        KTNotificationCenter::getDefaultCenter()->postNotification(str("KTApplicationLaunchingNotification"), application, info, KTPostNow);
    }

    LogCapture log;
};

} // namespace

TEST_F(InfoPanelTest, ThePanelIsMadeOnceFromTheInfoDictionaryAndShownByAction)
{
    // A null title means that no exact title is expected, and the test then checks just what the
    // title must not be.
    struct Case {
        const char* label;
        bool withVersion;
        const char* title;
    } cases[] = {{"with version", true, "Zephra 2.1"}, {"without version", false, nullptr}};
    // The scope lives for one pass, so the second case cannot meet the panel made for the first.
    for (const Case& c : cases) {
        ApplicationScope scope;
        scope->info = KTNewObject<KTDictionary>();
        scope->info->setObjectForKey(str("Zephra"), str("KTTitleInfo"));
        scope->info->setObjectForKey(str("Built for the test"), str("KTInfoPanelInfo"));
        if (c.withVersion)
            scope->info->setObjectForKey(str("2.1"), str("KTVersionInfo"));
        // Both actions are valid before a panel exists, so hiding may arrive with nothing to hide
        // and must not make the window.
        EXPECT_TRUE(scope->validateActionName(str("KTShowInfoPanel")));
        EXPECT_TRUE(scope->validateActionName(str("KTHideInfoPanel")));
        scope->handleAction(KTAction::createWithName(str("KTHideInfoPanel")));
        EXPECT_EQ(scope->getInfoPanelWindow(), nullptr) << c.label << ": hiding before showing does nothing";

        scope->handleAction(KTAction::createWithName(str("KTShowInfoPanel")));
        KTWindow* window = scope->getInfoPanelWindow();
        ASSERT_NE(window, nullptr) << c.label;
        EXPECT_TRUE(window->isVisible()) << c.label;
        // Style 37: a closable, double-buffered panel; windows keep no
        // double-buffer bit in their mask.
        EXPECT_EQ(window->getStyleMask(), KTPanelWindowMask | KTClosableWindowMask) << c.label;
        EXPECT_FALSE(window->isSizable()) << c.label;
        KTList* subviews = window->getRootView()->getSubviews();
        ASSERT_EQ(subviews->getCount(), 1) << c.label;
        auto* view = KTCast<KTInfoView>(subviews->getObjectAtIndex(0));
        ASSERT_NE(view, nullptr) << c.label;
        const _KTSize preferred = view->getPreferredSize();
        // The content takes exactly the view's preferred size and the view starts at x 0 with that
        // width, so the panel has no side margin.
        EXPECT_EQ(window->getContentSize().width, preferred.width) << c.label;
        EXPECT_EQ(window->getContentSize().height, preferred.height) << c.label;
        EXPECT_EQ(view->getFrame().x, 0) << c.label;
        EXPECT_EQ(view->getFrame().width, preferred.width) << c.label;
        // The text under KTInfoPanelInfo comes back as the view's version string, while
        // KTVersionInfo goes into the window title: "Zephra" and "2.1" give "Zephra 2.1".
        EXPECT_EQ(textOf(view->getVersionString()), "Built for the test") << c.label;
        if (c.title) {
            EXPECT_EQ(textOf(window->getTitle()), c.title) << c.label;
        } else {
            // The application's version falls back to "1" when the dictionary has none; that
            // fallback must not reach the title.
            EXPECT_NE(textOf(window->getTitle()), "Zephra 1") << c.label;
        }

        scope->hideInfoPanel();
        EXPECT_FALSE(window->isVisible()) << c.label;
        scope->showInfoPanel();
        // The same pointer after hiding and showing proves that hiding keeps the window.
        EXPECT_EQ(scope->getInfoPanelWindow(), window) << c.label << ": made once";
        EXPECT_TRUE(window->isVisible()) << c.label;
        scope->hideInfoPanel();
        // Gives back the reference that KTNewObject handed to this pass.
        KTReleaseAndClear(scope->info);
    }
}

TEST_F(InfoPanelTest, LaunchStepsReachTheInfoViewOnceThePanelExistsAndHidingHidesTheBar)
{
    ApplicationScope application;
    // A step posted while no panel exists must not make one.
    postLaunchStep(application.get(), "Too early", 0.1f);
    EXPECT_EQ(application->getInfoPanelWindow(), nullptr);

    application->showInfoPanel();
    KTInfoView* view = infoViewOf(application->getInfoPanelWindow());
    ASSERT_NE(view, nullptr);
    // With -1 the dictionary holds the message alone: the message changes, the bar stays out of
    // the view.
    postLaunchStep(application.get(), "Reading preferences", -1);
    EXPECT_EQ(textOf(view->getProgressMessage()), "Reading preferences");
    EXPECT_EQ(view->getProgressBar()->getSuperview(), nullptr) << "a step without progress leaves the bar hidden";
    postLaunchStep(application.get(), "Loading sounds", 0.5f);
    EXPECT_EQ(textOf(view->getProgressMessage()), "Loading sounds");
    // The bar object exists in either state; having the info view as superview is what makes it
    // shown.
    EXPECT_EQ(view->getProgressBar()->getSuperview(), view);
    EXPECT_FLOAT_EQ(view->getProgressBar()->getFloatValue(), 0.5f);

    application->hideInfoPanel();
    // The view is still used after hiding, which relies on the panel keeping its views while
    // hidden.
    EXPECT_EQ(view->getProgressBar()->getSuperview(), nullptr);
}
