// Tunebay in a real GTK window over a temporary folder holding a generated
// WAVE file, with overviews on: the file's overview shows its waveform, and a
// synthetic press and release on its play button post the play and then the
// stop request. Needs a display (CI gives it a virtual one); without one it
// is skipped.
#include "GtkWindowTestSupport.h"
#include "QVFileBrowserTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tunebaytest;

namespace {

// The window, the controller and the process-wide hooks are all real, so the order matters: hooks
// and caches are set before the application and controller exist, and are put back after both have
// been released. Synthetic events go through GDK, and the observer collects the requests that
// result.
TEST(QVFileBrowserSmokeTest, TheOverviewShowsTheWaveformAndThePlayButtonAsksForPlayThenStop)
{
    ScopedPool pool;
    DisplayLoopScope display;
    // The skip returns here, before a folder is made or a process-wide setting is changed, so it
    // leaves nothing to undo.
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    std::string folder = (std::filesystem::temp_directory_path() / "zephra-tunebay-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so from here on the string holds the real
    // folder name.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // The preferences live beside the browsed root, not in it, so the browser lists a.wav alone.
    std::filesystem::create_directories(folder + "/config");
    std::filesystem::create_directories(folder + "/root");
    ASSERT_TRUE(writeWave(folder + "/root/a.wav", 44100, 44100));
    standInVolumes() = {folder + "/root"};
    QVFileBrowserController::setSystemRootPathsFunction(&standInRootPaths);
    QVFileBrowserController::_clearDirectoryCaches();
    KTPreferences::setDefaultFilePath(filePathOf(folder + "/config/preferences.plist"));
    KTUIDLoader::addSearchPath(filePathOf(ZEPHRA_RESOURCES_DIR));
    {
        QVHarmovaApplication* application = KTNewObject<QVHarmovaApplication>();
        application->registerResourceDirectory(filePathOf(ZEPHRA_RESOURCES_DIR));
        KTRef<TestPreviewObserver> observer = KTRef<TestPreviewObserver>::adopt(KTNewObject<TestPreviewObserver>());
        observer->start();
        QVFileBrowserController* controller = KTNewObject<QVFileBrowserController>();
        controller->makeWindow();
        // With loading done synchronously, the waveform can be expected in the first drawing, and
        // the pixels are read once without waiting.
        controller->getOverView()->setAsyncLoadingEnabled(false);
        controller->setShowsOverview(true);
        controller->getBrowser()->reload();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), controller->getWindow());
        ASSERT_NE(area, nullptr);

        KTBrowserColumn* column = controller->getBrowser()->_getLastColumn();
        ASSERT_NE(column, nullptr);
        KTTableView* table = column->getTableView();
        ASSERT_EQ(column->getSubitems()->getCount(), 1);
        // A row grows by 34 for the overview, which is 32 high with a pixel of border below it.
        EXPECT_EQ(table->getRowHeight(), controller->getInitialRowHeight() + 34);
        const _KTRect row = table->getRectForRowAndColumn(0, 0);

        // The waveform: dark pixels in the band the overview covers, read in one go.
        const _KTPoint bandOrigin = table->transformPointToRootView(KTMakePoint(row.x + 40, row.y + row.height - 32));
        // The sample skips 40 pixels on the left and 20 on the right. Its 30 rows start 32 above
        // the row's bottom, which keeps them inside the overview.
        const int bandWidth = int(row.width) - 60;
        GdkPixbuf* band = gdk_pixbuf_get_from_window(area, int(bandOrigin.x), int(bandOrigin.y), bandWidth, 30);
        ASSERT_NE(band, nullptr);
        // Rows may be padded, so a pixel is found through the stride and not through width times
        // channels.
        const int stride = gdk_pixbuf_get_rowstride(band);
        const int channels = gdk_pixbuf_get_n_channels(band);
        const guchar* pixels = gdk_pixbuf_read_pixels(band);
        int dark = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < bandWidth; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                // The sum runs to 765, so 600 means an average of 200: (200, 200, 200) does not
                // count, (199, 200, 200) does.
                if (p[0] + p[1] + p[2] < 600)
                    ++dark;
            }
        }
        g_object_unref(band);
        EXPECT_GT(dark, 20) << "the overview shows the waveform";

        // This is about the middle of the play button, which starts at (4, 1) in its field and
        // measures 23 by 16.
        const _KTPoint button = table->transformPointToRootView(KTMakePoint(row.x + 1 + 3 + 11, row.y + 1 + 8));
        putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(button.x), int(button.y), 0));
        // GDK's state field describes the buttons before the event, so the release carries the
        // button 1 mask and the press carries none.
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(button.x), int(button.y), GDK_BUTTON1_MASK));
        // Requests are queued notifications, so each turn has to fire them before counting. A
        // surplus request also ends the wait and then fails the exact comparison below.
        EXPECT_TRUE(runUntil([&] {
            KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
            return observer->heard.size() >= 2;
        }));
        runPendingEvents();
        EXPECT_EQ(observer->heard, (std::vector<std::string>{"play a.wav", "stop"}));

        observer->stop();
        controller->closeWindow();
        controller->close();
        controller->release();
        application->release();
    }
    // Cached listings name a folder that is about to be deleted, so they must not outlive this
    // test.
    QVFileBrowserController::_clearDirectoryCaches();
    QVFileBrowserController::setSystemRootPathsFunction(nullptr);
    standInVolumes().clear();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
