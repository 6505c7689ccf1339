// The online help in a real GTK window over a two-page local fixture: a
// click on the normal link shows page two and adds to the history, a click
// on the action link sets the current arrangement's locators and leaves
// page and history as they were. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Html/PlatformHtmlRenderer.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(OnlineHelpSmokeTest, ANormalLinkIsFollowedAndAnActionLinkOnlySetsTheLocators)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    char pattern[] = "/tmp/zephra-help-smoke-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The order of the two links matters, since the test picks them from getLinks() by position: 0
    // is the page link and 1 the action link.
    std::ofstream(folder + "/one.html") << "<title>One</title><p><a href='two.html'>page two</a></p>"
                                           "<p><a href='action://QVNullAction?leftLocator=1.0&rightLocator=5.0'>locators</a></p>";
    std::ofstream(folder + "/two.html") << "<title>Two</title><p>Page two</p>";
    {
        // The inner block ends before the folder is removed, so the help object is gone while its
        // pages still exist.
        auto* application = KTNewObject<hrmvtest::TestFamilyApplication>();
        KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(simple.get());
        auto* document = KTNewObject<QVArrangementDocument>();
        QVArrangement* arrangement = document->getArrangement();
        // Starts with locators that differ from the link's 1 and 5 at both ends, so that each
        // change can be seen.
        arrangement->setArrangementPlayRange(0, 8, false);
        auto* editor = KTNewObject<QVHrmvViewController>();
        document->_addWindowController(editor);
        // An action link works on the arrangement of the current editor, so the document, its
        // editor and the application are connected before the link is clicked.
        application->setCurrentHrmvViewController(editor);

        KTRef<QVOnlineHelp> help = KTRef<QVOnlineHelp>::adopt(KTNewObject<QVOnlineHelp>());
        // Set before makeWindow(), after which page one is shown without a separate call to load
        // it.
        help->setRootFilePath(KTFilePathForSystemPath((folder + "/one.html").c_str()));
        help->makeWindow();
        KTWindow* window = help->getWindow();
        window->setContentSize(KTMakeSize(320, 240));
        // The window has to be laid out and drawn before the link rectangles can be used as click
        // positions.
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(area, nullptr);
        auto* renderer = static_cast<Platform::HtmlRenderer*>(help->getHtmlView()->getPrivate());
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(renderer->getTitle(), "One");
        const auto links = renderer->getLinks();
        ASSERT_EQ(links.size(), 2u);
        // Clicks the middle of the link's first rectangle; a link broken over several lines can
        // have more than one. The release carries the button mask because GDK reports the state as
        // it was just before the event.
        auto click = [&](const Platform::HtmlLinkInfo& link) {
            const Platform::HtmlRect rect = link.rects.at(0);
            const int x = int(rect.x + rect.width / 2), y = int(rect.y + rect.height / 2);
            putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, x, y, 0));
            putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, x, y, GDK_BUTTON1_MASK));
        };

        // The action link goes first because it leaves the page in place. Following the page link
        // would replace the page, and the rectangles collected above would no longer match it.
        click(links[1]);
        // The click is only queued, so the loop has to run until its effect shows. The end locator
        // goes from 8 to 5.
        EXPECT_TRUE(runUntil([&] { return arrangement->getArrangementPlayRangeEndPos() == 5.0; })) << "the action link ran";
        EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 1.0);
        EXPECT_EQ(renderer->getTitle(), "One");
        // The first page already counts as one entry, so 1 means that the action link added
        // nothing.
        EXPECT_EQ(help->getHtmlView()->getHistory()->getCount(), 1);

        click(links[0]);
        EXPECT_TRUE(runUntil([&] { return renderer->getTitle() == "Two"; })) << "the click followed the link";
        EXPECT_EQ(help->getHtmlView()->getHistory()->getCount(), 2);

        // The help window closes first, and the application forgets the editor before it is closed
        // and released. Objects held by plain pointers are released by hand, with the application
        // last.
        help->closeWindow();
        application->setCurrentHrmvViewController(nullptr);
        editor->close();
        editor->release();
        document->release();
        application->release();
        // Clears the appearance set above, so that it does not carry over into other tests of the
        // same process.
        _KTAppearanceResetRegistry();
    }
    std::filesystem::remove_all(folder);
}

} // namespace
