// The HTML view in a real GTK window: a two-page local fixture, a click on
// the first page's link put into GTK's queue, and going back. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Html/PlatformHtmlRenderer.h"
#include "Platform/Html/PlatformHtmlTestSupport.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(KTHtmlViewSmokeTest, AClickInGtksQueueFollowsTheLinkAndGoingBackShowsTheFirstPage)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    RecordingApplicationScope application;
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTAppearance::setCurrentAppearance(simple.get());

    char pattern[] = "/tmp/zephra-html-smoke-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/one.html") << "<title>One</title><h1>One</h1><p>On to <a href='two.html'>page two</a>.</p>";
    std::ofstream(folder + "/two.html") << "<title>Two</title><img src='red.png' width=120 height=40><p>Page two</p>";
    writeRedPng(folder + "/red.png", 4, 4);

    KTRef<KTHtmlView> view = KTRef<KTHtmlView>::adopt(KTNewObject<KTHtmlView>());
    view->setFrame(KTMakeRect(0, 0, 320, 200));
    view->setUrl(KTURL::createWithFilePath(KTFilePathForSystemPath((folder + "/one.html").c_str())));
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(320, 200));
    window->addView(view.get());
    auto* renderer = static_cast<Platform::HtmlRenderer*>(view->getPrivate());
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->getTitle(), "One");

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
    ASSERT_NE(area, nullptr);
    const Rgb red{255, 0, 0};
    const Rgb white{255, 255, 255};
    // Inside page two's picture, beside page one's heading.
    EXPECT_EQ(readPixel(area, 100, 30), white);

    const auto links = renderer->getLinks();
    ASSERT_EQ(links.size(), 1u);
    const Platform::HtmlRect link = links[0].rects.at(0);
    const int x = int(link.x + link.width / 2), y = int(link.y + link.height / 2);
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, x, y, 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, x, y, GDK_BUTTON1_MASK));
    EXPECT_TRUE(runUntil([&] { return renderer->getTitle() == "Two"; })) << "the click followed the link";
    // As in the other smoke tests, what the event marked is drawn here
    // rather than by an application's end-of-event work.
    window->getRootView()->displayIfNeeded();
    runPendingEvents();
    EXPECT_TRUE(runUntil([&] {
        gdk_display_sync(gdk_window_get_display(area));
        return readPixel(area, 100, 30) == red;
    })) << "page two is on the screen";

    view->goBack();
    EXPECT_EQ(renderer->getTitle(), "One");
    window->getRootView()->displayIfNeeded();
    runPendingEvents();
    EXPECT_TRUE(runUntil([&] {
        gdk_display_sync(gdk_window_get_display(area));
        return readPixel(area, 100, 30) == white;
    })) << "page one is on the screen again";

    window->close();
    _KTAppearanceResetRegistry();
    std::filesystem::remove_all(folder);
}

} // namespace
