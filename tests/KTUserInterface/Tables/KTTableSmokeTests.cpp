// A real GTK window with a 1,000-row, three-column table in a scroll view:
// it draws, scrolls to row 900 by code, selects two rows and copies them; a
// second program reads the text back from the X clipboard. Needs a display
// (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "KTTableTestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// Runs the clipboard tool's "text" mode while this process keeps answering
// the clipboard requests; its output, or "<failed>".
std::string readClipboardThroughAnotherProgram()
{
    static std::string tool = KT_CLIPBOARD_TOOL;
    char* argv[] = {tool.data(), const_cast<char*>("text"), nullptr};
    GPid pid = 0;
    int output = -1;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child for this function to collect; without it
    // the waitpid calls below could not.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr, &output,
            nullptr, nullptr))
        return "<failed>";
    // The tool waits for text that this process must serve from its event loop. A blocking read
    // here would stop that loop, and each side would wait for the other.
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    std::string text;
    bool running = true;
    runUntil([&] {
        char buffer[256];
        ssize_t count;
        while ((count = read(output, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(count));
        // WNOHANG gives 0 while the tool runs and its pid once it has ended. That call also
        // collects the child, so `running` must turn false here, or the code below would signal a
        // pid that may by then belong to another process.
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            running = false;
        return !running;
    });
    // Reached when runUntil gave up before the tool ended. The blocking waitpid after the signal
    // leaves no zombie, and the text read so far is still returned.
    if (running) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    close(output);
    return text;
}

TEST(KTTableSmokeTest, ATableScrollsSelectsAndCopiesToTheClipboard)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    // Pasteboards made earlier in this process stand on the in-memory backend.
    KTPasteboardCleanUpHandler(nullptr);
    {
        // This inner block ends the table, the window and the application before the second
        // pasteboard clean-up, while `display` is still open.
        RecordingApplicationScope application;
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
        KTRef<TestTableSource> source = KTRef<TestTableSource>::adopt(KTNewObject<TestTableSource>());
        source->rows = 1000;
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(320, 240));
        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(10, 10, 300, 220));
        scroll->setHasVerticalScroller(true);
        KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
        for (const char* title : {"Key", "Note", "Level"})
            table->addTableColumnWithTitle(KTString::createWithCString(title), 90);
        table->setMultipleSelectionAllowed(true);
        table->setAssciiExportEnabled(true);
        table->setTableViewDataSource(source.get());
        table->reload();
        scroll->setDocumentView(table.get());
        window->addView(scroll.get());
        window->orderFront();
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        GdkWindow* areaWindow = gtk_widget_get_window(area);
        // The X server maps the window asynchronously, so drawing waits until the window and its
        // ancestors are mapped.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
        window->displayContent();
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        EXPECT_TRUE(std::any_of(source->valueRequests.begin(), source->valueRequests.end(), [](auto cell) { return cell.first == 0; }))
            << "the first rows were drawn";

        table->scrollRowToVisible(900);
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        const _KTRect visible = table->getVisibleRect();
        // Rows step by 19 (height 18 plus spacing 1), so row 900 spans 17100 to 17118 and the
        // visible part must cover all of it.
        EXPECT_LE(visible.y, 900 * 19);
        EXPECT_GE(visible.y + visible.height, 900 * 19 + 18);
        EXPECT_GT(scroll->getClipView()->getDocumentViewOffset().y, 0);
        // The request list still holds the first drawing, but that cannot account for row 900: a
        // view 220 high shows about 12 rows.
        EXPECT_TRUE(std::any_of(source->valueRequests.begin(), source->valueRequests.end(), [](auto cell) { return cell.first == 900; }))
            << "row 900 was drawn";

        // Selected in falling order, yet the expected text starts with row 900: the copy follows
        // row numbers, not the order of selection. Each row, the last too, ends in a newline.
        table->selectRow(901, true);
        table->selectRow(900, true);
        table->handleAction(KTAction::createWithName(KTSTR("KTCopy")));
        EXPECT_EQ(readClipboardThroughAnotherProgram(), "r900c0\tr900c1\tr900c2\nr901c0\tr901c1\tr901c2\n");
        table->setTableViewDataSource(nullptr);
        KTPasteboard::getGeneralPasteboard()->reset();
        window->close();
    }
    KTPasteboardCleanUpHandler(nullptr);
}

} // namespace
