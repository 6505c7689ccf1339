// A table with a header in a real GTK window: a press on a header edge with
// a drag and a release put into GTK's queue resizes the column; a click
// selects a row; a row pressed and dragged onto another one with the X
// server's test pointer runs a real GTK drag that reorders the rows through
// the data source. Needs a display (CI gives it a virtual one) with GTK's X11
// backend; without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTTableTestSupport.h"
#include "XTestPointerDrag.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

// Rows that answer a reorder by moving their texts.
class TestReorderingRows : public KTObject, public KTTableViewDataSource {
    KT_DECLARE_CLASS(TestReorderingRows)
public:
    int getTableViewRowCount(KTTableView*) override { return int(rows.size()); }
    KTObject* getValueForTableViewRow(KTTableView*, int row, KTTableColumn*) override
    {
        return KTString::createWithCString(rows[size_t(row)].c_str());
    }
    bool tableViewRequestsRowOrdering(KTStorage* dragged, int row) override
    {
        const int from = *static_cast<int32_t*>(dragged->getElementAtIndex(0));
        const std::string moved = rows[size_t(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + row, moved);
        return true;
    }
    std::vector<std::string> rows{"a", "b", "c", "d", "e", "f"};
};
KT_IMPLEMENT_CLASS(TestReorderingRows, KTObject)

TEST(KTTableInteractionSmokeTest, AHeaderEdgeResizesAClickSelectsAndARowDragReorders)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "the test pointer needs GTK's X11 backend";
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(xDisplay, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "the X server has no test extension";
    KTEventLoop* loop = display.loop.get();
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(simple.get());
        KTRef<TestReorderingRows> source = KTRef<TestReorderingRows>::adopt(KTNewObject<TestReorderingRows>());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->sizeContentTo(KTMakeSize(320, 240));
        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(0, 0, 320, 240));
        KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
        table->addTableColumnWithTitle(KTSTR("Key"), 160);
        table->addTableColumnWithTitle(KTSTR("Note"), 160);
        table->setAutoresizesAllColumnsToFit(false);
        table->setRowReorderingAllowed(true);
        table->setTableViewDataSource(source.get());
        table->reload();
        scroll->setDocumentView(table.get());
        table->setShowsHeaderView(true);
        window->addView(scroll.get());
        GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
        ASSERT_NE(areaWindow, nullptr);
        ASSERT_NE(table->getTableHeaderView(), nullptr);
        auto inWindow = [&](KTView* view, _KTPoint point) { return view->transformPointToView(point, nullptr); };

        // The header edge at x 160, dragged 30 to the right.
        const _KTPoint edge = inWindow(table->getTableHeaderView(), KTMakePoint(160, 10));
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, int(edge.x) + 15, int(edge.y), GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, areaWindow, int(edge.x) + 30, int(edge.y), GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, int(edge.x) + 30, int(edge.y), GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, int(edge.x), int(edge.y), 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
        EXPECT_EQ(table->getTableColumnAtIndex(0)->getWidth(), 190);
        EXPECT_EQ(table->getTableColumnAtIndex(1)->getWidth(), 160);
        EXPECT_EQ(table->getFrame().width, 350);

        // A click on row 1.
        const _KTPoint row1 = inWindow(table.get(), KTMakePoint(50, 19 + 9));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, int(row1.x), int(row1.y), GDK_BUTTON1_MASK));
        press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, int(row1.x), int(row1.y), 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
        runPendingEvents();
        EXPECT_EQ(table->getLastSelectedRow(), 1);

        // Row 1 pressed, moved sideways (a drag starts), over the upper half
        // of row 4 and released there: it lands before "e".
        const _KTPoint row4 = inWindow(table.get(), KTMakePoint(60, 4 * 19 + 3));
        bool reordered = false;
        std::string progress;
        {
            XTestPointerDrag drag(areaWindow);
            drag.moveTo(row1.x, row1.y);
            drag.press();
            drag.moveTo(row1.x + 25, row1.y + 1);
            drag.waitForTheDragToBegin();
            drag.moveTo(row1.x + 30, row1.y + 20);
            drag.moveTo(row4.x, row4.y - 2);
            drag.moveTo(row4.x, row4.y);
            drag.moveTo(row4.x + 1, row4.y);
            drag.release();
            reordered = drag.playUntil([&] { return source->rows[3] == "b"; });
            progress = drag.getProgress();
        }
        EXPECT_TRUE(reordered) << progress;
        EXPECT_EQ(source->rows, (std::vector<std::string>{"a", "c", "d", "b", "e", "f"}));
        EXPECT_EQ(table->getLastSelectedRow(), 3);
        table->setTableViewDataSource(nullptr);
        window->close();
        _KTAppearanceResetRegistry();
    }
}

} // namespace
