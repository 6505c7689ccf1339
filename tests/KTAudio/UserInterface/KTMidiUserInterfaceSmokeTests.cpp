// The MIDI devices page and a control surface's window on a real GTK display,
// drawn by the simple appearance: screenshots read back from the X server are
// probed where the rows, the check boxes, the column headers and a learned
// number must show. Needs a display (CI gives it a virtual one); without one
// the tests are skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTMidiUITestSupport.h"

#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>

#include <stdlib.h>

namespace {

// The simple appearance, a registry of its own and the in-memory MIDI system
// for the length of a test.
struct MidiSmokeScope {
    MidiSmokeScope() : previous(KTAppearance::getCurrentAppearance())
    {
        KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        char pattern[] = "/tmp/zephra-midi-smoke-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(true);
        registerSurfaceActions();
    }
    ~MidiSmokeScope()
    {
        KTMidiDevice::_resetMidiDevices();
        KTMidiDevice::setAutorunEnabled(false);
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KTAppearance::setCurrentAppearance(previous);
    }
    KTAppearance* previous;
    std::filesystem::path folder;
};

// How many pixels of the rectangle (window coordinates) differ from the
// colour at (referenceX, referenceY) by more than a rounding step.
int pixelsUnlike(GdkWindow* window, _KTRect rect, int referenceX, int referenceY)
{
    const Rgb reference = readPixel(window, referenceX, referenceY);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, int(rect.x), int(rect.y), int(rect.width), int(rect.height));
    if (!pixels)
        return -1;
    const int stride = gdk_pixbuf_get_rowstride(pixels);
    const int channels = gdk_pixbuf_get_n_channels(pixels);
    const guchar* data = gdk_pixbuf_read_pixels(pixels);
    int count = 0;
    for (int y = 0; y < int(rect.height); ++y)
        for (int x = 0; x < int(rect.width); ++x) {
            const guchar* p = data + y * stride + x * channels;
            if (std::abs(p[0] - reference[0]) > 2 || std::abs(p[1] - reference[1]) > 2 || std::abs(p[2] - reference[2]) > 2)
                ++count;
        }
    g_object_unref(pixels);
    return count;
}

// How many pixels differ between two rectangles of the same size.
int pixelsDifferentBetween(GdkWindow* window, _KTRect a, _KTRect b)
{
    int count = 0;
    for (int y = 0; y < int(a.height); ++y)
        for (int x = 0; x < int(a.width); ++x) {
            const Rgb p = readPixel(window, int(a.x) + x, int(a.y) + y);
            const Rgb q = readPixel(window, int(b.x) + x, int(b.y) + y);
            if (std::abs(p[0] - q[0]) > 2 || std::abs(p[1] - q[1]) > 2 || std::abs(p[2] - q[2]) > 2)
                ++count;
        }
    return count;
}

// A table cell's rectangle in window coordinates, inset by a few pixels so
// that grid lines stay out.
_KTRect cellInWindow(KTTableView* table, int row, int column)
{
    const _KTRect cell = table->getRectForRowAndColumn(row, column);
    const _KTPoint origin = table->transformPointToRootView(KTMakePoint(cell.x, cell.y));
    return KTMakeRect(origin.x + 2, origin.y + 2, cell.width - 4, cell.height - 4);
}

void redraw(KTWindow* window, GdkWindow* area)
{
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
}

TEST(KTMidiUserInterfaceSmokeTest, TheDevicesPageShowsItsRowsWithTheEnabledDevicesCheckBox)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    MidiSmokeScope midi;
    for (const char* title : {"Desk", "Faders"}) {
        KTRef<KTMidiControllerDevice> device = KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
        device->setTitle(KTString::createWithCString(title));
        KTMidiDevice::addMidiDevice(device.get());
    }
    KTMidiDevice::setMidiDeviceEnabled(static_cast<KTMidiDevice*>(KTMidiDevice::getMidiDevices()->getObjectAtIndex(0)), true);
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTMidiDevicesPrefCtrl> page = KTRef<KTMidiDevicesPrefCtrl>::adopt(KTNewObject<KTMidiDevicesPrefCtrl>());
        page->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), KTSTR("Generic Controller"));
        panel->setWindowWidth(450);
        panel->addPreferenceController(KTSTR("MIDI"), page.get());
        panel->orderFront();
        GdkWindow* area = showAndDrawWindow(display.loop.get(), panel->getWindow());
        ASSERT_NE(area, nullptr);
        KTTableView* table = page->getTableView();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->getNumberOfRows(), 2);
        // The empty row below the devices shows what lies behind the titles.
        const _KTRect empty = cellInWindow(table, 3, 1);
        const int backgroundX = int(empty.x + empty.width / 2), backgroundY = int(empty.y + empty.height / 2);
        EXPECT_LE(pixelsUnlike(area, empty, backgroundX, backgroundY), 0);
        for (int row : {0, 1})
            EXPECT_GT(pixelsUnlike(area, cellInWindow(table, row, 1), backgroundX, backgroundY), 10) << "the title of row " << row;
        // Both rows draw a check box; only the enabled device's is checked.
        EXPECT_GT(pixelsUnlike(area, cellInWindow(table, 1, 0), backgroundX, backgroundY), 4) << "the box of the disabled device";
        EXPECT_GT(pixelsDifferentBetween(area, cellInWindow(table, 0, 0), cellInWindow(table, 1, 0)), 4)
            << "the mark of the enabled device";
        panel->close();
        runPendingEvents();
    }
}

TEST(KTMidiUserInterfaceSmokeTest, TheSurfaceWindowShowsItsNineColumnsAndALearnedNumber)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    MidiSmokeScope midi;
    const std::string source = Platform::InMemoryMidi::addSource("Smoke Surface");
    KTRef<KTMidiControllerDevice> device = KTRef<KTMidiControllerDevice>::adopt(KTNewObject<KTMidiControllerDevice>());
    device->setTitle(KTSTR("Desk"));
    device->makeNewMapping();
    device->makeNewMapping();
    device->setMidiSourceIdentifier(KTSTR("Smoke Surface"));
    KTMidiDevice::addMidiDevice(device.get());
    KTMidiDevice::setMidiDeviceEnabled(device.get(), true);
    {
        KTRef<KTMidiCtrlDevConfigCtrl> controller = KTRef<KTMidiCtrlDevConfigCtrl>::adopt(KTNewObject<KTMidiCtrlDevConfigCtrl>());
        controller->setMidiDevice(device.get());
        controller->orderWindowFront();
        KTWindow* window = controller->getWindow();
        ASSERT_NE(window, nullptr);
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(area, nullptr);
        KTTableView* table = controller->getTableView();
        ASSERT_EQ(table->getNumberOfColumns(), 9);

        // The header above the rows: each column's title draws inside its own width.
        const char* titles[] = {"Title", "Event", "CH", "NUM", "Action", "CN", "INX", "MIN", "MAX"};
        const float fixedWidths[] = {0, 100, 36, 36, 0, 36, 36, 50, 50};
        const _KTPoint tableTop = table->transformPointToRootView(KTMakePoint(0, 0));
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(titles[i]);
            KTTableColumn* column = table->getTableColumnAtIndex(i);
            EXPECT_STREQ(column->getTitle()->getCString(), titles[i]);
            if (fixedWidths[i] > 0) {
                EXPECT_FLOAT_EQ(column->getWidth(), fixedWidths[i]);
            }
            const _KTRect cell = table->getRectForRowAndColumn(0, i);
            const _KTPoint left = table->transformPointToRootView(KTMakePoint(cell.x, 0));
            const _KTRect header = KTMakeRect(left.x + 3, tableTop.y - 16, cell.width - 6, 12);
            EXPECT_GT(pixelsUnlike(area, header, int(left.x + cell.width / 2), int(tableTop.y - 19)), 3);
        }

        // Learning while the window is key: controller 74 becomes row 1's number.
        ASSERT_TRUE(window->isKeyWindow());
        table->selectRow(1);
        redraw(window, area);
        const _KTRect number = cellInWindow(table, 1, 3);
        const _KTRect emptyCell = cellInWindow(table, 1, 5);
        const int before = pixelsUnlike(area, number, int(emptyCell.x + 2), int(emptyCell.y + 2));
        const uint8_t bytes[] = {0xB0, 74, 100};
        Platform::InMemoryMidi::injectPacket(source, bytes, sizeof bytes, 0.0);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_EQ(static_cast<KTMidiControllerMapping*>(device->getCurrentBank()->getMappings()->getObjectAtIndex(1))
                      ->getMidiControllerNumber(),
            74);
        redraw(window, area);
        const int after = pixelsUnlike(area, number, int(emptyCell.x + 2), int(emptyCell.y + 2));
        EXPECT_GT(after, before) << "two digits where one stood";
        window->close();
        runPendingEvents();
    }
}

} // namespace
