// A window controller loads a definition into a real GTK window, shows it
// and closes it; the window's frame is stored under the controller's class
// name. Needs a display (CI gives it a virtual one); without one the test is
// skipped, never passed.
#include "Definitions/KTDefinitionTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace {

// Adds no behaviour of its own. The subclass matters for its name: a window loaded by a controller
// is filed under the controller's class name, so the test can look for the key
// "SmokeWindowController" in the preferences.
class SmokeWindowController : public KTViewController {
    KT_DECLARE_CLASS(SmokeWindowController)
};
KT_IMPLEMENT_CLASS(SmokeWindowController, KTViewController)

TEST(KTViewControllerSmokeTest, ALoadedWindowShowsOnTheDisplayAndStoresItsFrameWhenClosed)
{
    ScopedPool pool;
    DisplayLoopScope display;
    // The skip comes before the folder, the preferences and the search paths are touched, so
    // nothing has to be undone on that way out.
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    // mkdtemp() writes the unique suffix into this buffer, so it has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/zephra-controller-smoke-XXXXXX";
    const std::filesystem::path folder = mkdtemp(name);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs").c_str()));
    KTList* searchPaths = KTUIDLoader::getSearchPaths();
    // The search path list is shared by the whole process. The old count lets the loop at the end
    // take entries off the tail until the list is as long as before.
    const int savedCount = searchPaths->getCount();
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_TEST_FIXTURES_DIR "/definitions"));
    {
        // The inner scope ends the controller and the application before the preferences are reset
        // and their folder is deleted.
        RecordingApplicationScope application;
        KTRef<SmokeWindowController> controller = KTRef<SmokeWindowController>::adopt(KTNewObject<SmokeWindowController>());
        controller->loadWindowWithName(KTSTR("MinimalWindow"));
        controller->orderWindowFront();
        KTWindow* window = controller->getWindow();
        ASSERT_NE(window, nullptr);
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        // The window becomes viewable only after events have been handled, so the check is
        // repeated while the loop runs. The GDK window is null until the area is realized, which
        // is why it is tested first.
        EXPECT_TRUE(runUntil([&] { return gtk_widget_get_window(area) && gdk_window_is_viewable(gtk_widget_get_window(area)); }));
        EXPECT_EQ(display.loop->getPlatformLoop()->getWindowTitle(window->getPrivate()), "Minimal");
        controller->closeWindow();
        runPendingEvents();
        EXPECT_FALSE(window->isVisible());
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        ASSERT_NE(preferences, nullptr);
        EXPECT_NE(preferences->getObjectForKey(KTSTR("SmokeWindowController")), nullptr);
        controller->close();
    }
    while (searchPaths->getCount() > savedCount)
        searchPaths->removeLastObject();
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(folder);
}

} // namespace
