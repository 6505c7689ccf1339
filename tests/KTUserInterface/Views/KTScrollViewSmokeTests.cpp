// A real GTK window with a scroll view over a 2000 x 2000 striped document:
// after its vertical scroller moves the document by 10 units, the window
// shows the stripes shifted by 10, as read back from the X server, and the
// document drew one new strip. Needs a display (CI gives it a virtual one);
// without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// Rows of 7 units, red and blue in turn: a shift by 10 shows.
class TestStripedDocument : public KTView {
    KT_DECLARE_CLASS(TestStripedDocument)
public:
    static Rgb colorOfRow(int y) { return (y / 7) % 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; }
    void drawRect(_KTRect rect) override
    {
        drawnRects.push_back(rect);
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        for (int y = int(std::floor(rect.y / 7)) * 7; y < rect.y + rect.height; y += 7) {
            const Rgb c = colorOfRow(y);
            context->setColor(KTColor::createWithRGBValues(float(c[0]) / 255, float(c[1]) / 255, float(c[2]) / 255));
            context->fillRect(KTMakeRect(rect.x, float(y), rect.width, 7));
        }
    }
    std::vector<_KTRect> drawnRects;
};
KT_IMPLEMENT_CLASS(TestStripedDocument, KTView)

TEST(KTScrollViewSmokeTest, MovingTheScrollerShiftsTheStripesAndDrawsOneStrip)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    {
        RecordingApplicationScope application;
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(320, 240));
        KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
        scroll->setFrame(KTMakeRect(10, 10, 300, 220));
        scroll->setHasVerticalScroller(true);
        scroll->getClipView()->setBackgroundColor(KTColor::createWithRGBValues(1, 1, 1));
        KTRef<TestStripedDocument> document = KTRef<TestStripedDocument>::adopt(KTNewObject<TestStripedDocument>());
        document->setFrame(KTMakeRect(0, 0, 2000, 2000));
        scroll->setDocumentView(document.get());
        window->addView(scroll.get());
        window->orderFront();
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        GdkWindow* areaWindow = gtk_widget_get_window(area);
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
        runPendingEvents();
        window->displayContent();
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));

        KTClipView* clip = scroll->getClipView();
        const _KTRect frame = clip->getFrame();
        // One column of the clip view as the X server shows it, checked
        // against the document at the offset.
        auto mismatches = [&](int offset) {
            const int x = 10 + int(frame.x) + 50;
            const int top = 10 + int(frame.y);
            GdkPixbuf* pixels = gdk_pixbuf_get_from_window(areaWindow, x, top, 1, int(frame.height));
            const guchar* p = gdk_pixbuf_read_pixels(pixels);
            const int stride = gdk_pixbuf_get_rowstride(pixels);
            int wrong = 0;
            for (int y = 0; y < int(frame.height); ++y)
                if ((Rgb{p[y * stride], p[y * stride + 1], p[y * stride + 2]}) != TestStripedDocument::colorOfRow(y + offset))
                    ++wrong;
            g_object_unref(pixels);
            return wrong;
        };
        EXPECT_EQ(mismatches(0), 0);

        document->drawnRects.clear();
        KTScroller* scroller = scroll->getVerticalScroller();
        const float range = 2000 - frame.height;
        scroller->setFloatValue((10 + 0.5f) / range);
        clip->scrollWithScroller(scroller);
        EXPECT_EQ(clip->getDocumentViewOffset().y, 10);
        ASSERT_EQ(document->drawnRects.size(), 1u);
        EXPECT_EQ(document->drawnRects[0].y, frame.height);
        EXPECT_EQ(document->drawnRects[0].height, 10);
        window->getRootView()->displayIfNeeded();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(areaWindow));
        EXPECT_EQ(mismatches(10), 0);
        window->close();
    }
}

} // namespace
