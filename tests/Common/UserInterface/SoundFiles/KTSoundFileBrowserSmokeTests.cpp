// A real GTK window with a sound-file browser over a folder of fixtures: the
// WAVE row draws its play button and a synthetic press on the button and its
// release reach an observer as the play and the stop request, in that order.
// Needs a display (CI gives it a virtual one); without one it is skipped.
#include "KTSoundFileBrowserTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(KTSoundFileBrowserSmokeTest, APressOnTheWaveRowsButtonAsksForPlayThenStop)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    std::string folder = (std::filesystem::temp_directory_path() / "zephra-sound-browser-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    writeSoundFileFixtures(folder);
    _KTAppearanceResetRegistry();
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        KTRef<TestPreviewObserver> observer = KTRef<TestPreviewObserver>::adopt(KTNewObject<TestPreviewObserver>());
        observer->start();
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(420, 240));
        KTRef<KTBrowserFileSystemDataSource> files = KTRef<KTBrowserFileSystemDataSource>::adopt(KTNewObject<KTBrowserFileSystemDataSource>());
        files->setDirectory(filePathOf(folder));
        KTRef<KTSoundFileBrowser> browser = KTRef<KTSoundFileBrowser>::adopt(KTNewObject<KTSoundFileBrowser>());
        browser->setFrame(KTMakeRect(10, 10, 400, 220));
        browser->setBrowserDataSource(files.get());
        window->addView(browser.get());
        browser->reload();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
        ASSERT_NE(area, nullptr);

        auto* column = static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(0));
        KTTableView* table = column->getTableView();
        auto rowOf = [&](const char* name) {
            KTList* entries = column->getSubitems();
            for (int row = 0; row < entries->getCount(); ++row)
                if (entries->getObjectAtIndex(row)->isEqualTo(filePathOf(folder + "/" + name)))
                    return row;
            return -1;
        };
        const int wave = rowOf("sound.wav");
        const int text = rowOf("notsound.wav");
        ASSERT_GE(wave, 0);
        ASSERT_GE(text, 0);
        // The arrow of the play button, in the window's pixels.
        auto arrowPixel = [&](int row) {
            const _KTRect cell = table->getRectForRowAndColumn(row, 0);
            const float buttonWidth = 27;
            const _KTPoint p = table->transformPointToRootView(
                KTMakePoint(cell.x + cell.width - 1 - buttonWidth + buttonWidth / 2, cell.y + 9));
            return readPixel(area, int(p.x), int(p.y));
        };
        const Rgb onWave = arrowPixel(wave);
        const Rgb onText = arrowPixel(text);
        EXPECT_LT(onWave[0] + onWave[1] + onWave[2], 200) << "the WAVE row shows its button's arrow";
        EXPECT_GT(onText[0] + onText[1] + onText[2], 500) << "the text file's row shows none";

        // The working copy the column's table places over the pressed cell.
        KTRef<KTSoundFileBrowserDataField> cell = KTRef<KTSoundFileBrowserDataField>::adopt(KTNewObject<KTSoundFileBrowserDataField>());
        column->tableViewWillDrawCell(table, wave, table->getTableColumnAtIndex(0), cell.get());
        cell->setFrame(table->getRectForRowAndColumn(wave, 0));
        table->addSubview(cell.get());
        const _KTRect bounds = cell->getBounds();
        const _KTPoint button = cell->transformPointToRootView(KTMakePoint(bounds.width - 8, bounds.height / 2));
        putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(button.x), int(button.y), 0));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(button.x), int(button.y), GDK_BUTTON1_MASK));
        EXPECT_TRUE(runUntil([&] { return observer->heard.size() >= 2; }));
        runPendingEvents();
        EXPECT_EQ(observer->heard, (std::vector<std::string>{"play sound.wav", "stop"}));
        cell->removeFromSuperview();
        observer->stop();
        window->close();
        // While the appearance is still alive: the registry lets go of it as the current one.
        _KTAppearanceResetRegistry();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
