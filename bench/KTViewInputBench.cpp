// Mouse input through the headless queue: 10^5 events into a window of a
// thousand tracking views nested three deep (10 panels of 10 rows of 10).
// Each gesture is a move (hit test and cursor update), a press, two drags
// and a release taken by the view's tracking loop.
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The leaf of the view tree. It accepts mouse events and adds up the positions of its moves, so
// that each move it receives does a little work.
class TrackingView : public KTView {
public:
    bool respondsToMouseEvents() override { return true; }
    void mouseMoved(_KTPoint point, _KTPoint, int) override { travelled += point.x; }
    float travelled = 0;
};

// Fills in one input record. Only a move carries no button, and only a press carries a click
// count; drags and releases have the primary button and a count of 0.
Platform::InputEvent mouse(Platform::InputEvent::Kind kind, uint64_t window, double x, double y)
{
    Platform::InputEvent record;
    record.kind = kind;
    record.window = window;
    record.x = x;
    record.y = y;
    record.button = kind == Platform::InputEvent::MouseMoved ? Platform::NoButton : Platform::PrimaryButton;
    record.clickCount = kind == Platform::InputEvent::MouseDown ? 1 : 0;
    return record;
}

void BM_MouseEventsIntoAThousandViews(benchmark::State& state)
{
    static bool started = (KTFoundationStartUp(), KTRegisterUserInterfaceClasses(), true);
    (void)started;
    KTScopedAutoreleasePool pool;
    KTMainLoop* previous = KTMainLoop::getMainLoop();
    std::unique_ptr<KTEventLoop> loop = KTEventLoop::createHeadless();
    // Installed before the window is created, so that the window comes into being under the
    // headless loop.
    loop->install();
    // Borrowed from the loop, so it must not be used after the reset at the end.
    Platform::HeadlessEventLoop* headless = loop->getHeadlessLoop();
    {
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(1000, 700));
        KTRootView* root = window->getRootView();
        KTCursor* cursors[2];
        KTRef<KTImage> images[2];
        for (int i = 0; i < 2; ++i) {
            images[i] = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
            images[i]->initOffscreenBitmapWithSize(KTMakeSize(16, 16));
            cursors[i] = KTCursor::createWithImageAndHotSpot(images[i].get(), KTMakePoint(8, 8));
            // Holds the cursor independently of the pool; the loop after the timing gives this
            // reference back.
            cursors[i]->retain();
        }
        std::vector<_KTPoint> centres;
        for (int p = 0; p < 10; ++p) {
            KTRef<KTView> panel = KTRef<KTView>::adopt(KTNewObject<KTView>());
            // Ten panels of 100 by 700 fill the 1000 by 700 content, and ten rows of 70 fill each
            // panel.
            panel->setFrame(KTMakeRect(float(p * 100), 0, 100, 700));
            root->addSubview(panel.get());
            for (int r = 0; r < 10; ++r) {
                KTRef<KTView> row = KTRef<KTView>::adopt(KTNewObject<KTView>());
                row->setFrame(KTMakeRect(0, float(r * 70), 100, 70));
                panel->addSubview(row.get());
                for (int c = 0; c < 10; ++c) {
                    KTRef<TrackingView> leaf = KTRef<TrackingView>::adopt(KTNewObject<TrackingView>());
                    // Leaves are 9 wide at a distance of 10, and 60 high in rows of 70, so there
                    // are gaps between them that belong to the row.
                    leaf->setFrame(KTMakeRect(float(c * 10), 0, 9, 60));
                    // Neighbours within a row, and leaves above one another, get different
                    // cursors, so moving between views often means a real cursor change.
                    leaf->setCursor(cursors[(p + r + c) % 2]);
                    row->addSubview(leaf.get());
                    // In root view coordinates. For p = 3, r = 2, c = 5 this is (354, 170), inside
                    // the leaf that covers x 350 to 359 and y 140 to 200.
                    centres.push_back(KTMakePoint(float(p * 100 + c * 10 + 4), float(r * 70 + 30)));
                }
            }
        }
        // Taken once, as the window doesn't move during the run; each event only adds its view's
        // centre to it.
        const _KTPoint origin = window->getRootView()->transformPointToScreen(KTMakePoint(0, 0));
        const uint64_t identifier = window->getPrivate();
        using Kind = Platform::InputEvent::Kind;
        uint32_t seed = 12345;
        int64_t events = 0;
        for (auto _ : state) {
            for (int gesture = 0; gesture < 20000; ++gesture) {
                // Unsigned arithmetic wraps, so each run picks the same sequence of views. The
                // first step gives 87,628,868, hence index 868: panel 8, row 6, leaf 8, at (884,
                // 450).
                seed = seed * 1664525u + 1013904223u;
                const _KTPoint at = centres[seed % centres.size()];
                const double x = origin.x + at.x;
                const double y = origin.y + at.y;
                headless->deliverInputEvent(mouse(Kind::MouseMoved, identifier, x, y));
                // The drags and the release are queued before the press is delivered. The press
                // enters the view's tracking loop, which takes its events from the queue until the
                // release; delivered first, it would find nothing there to end it.
                headless->postInputEvent(mouse(Kind::MouseDragged, identifier, x + 1, y + 2));
                headless->postInputEvent(mouse(Kind::MouseDragged, identifier, x + 2, y + 4));
                // Released 2 right of and 4 below the press, which is still inside the 9 by 60
                // leaf.
                headless->postInputEvent(mouse(Kind::MouseUp, identifier, x + 2, y + 4));
                headless->deliverInputEvent(mouse(Kind::MouseDown, identifier, x, y));
                // Five events for each of 20,000 gestures make the 100,000 of one iteration.
                events += 5;
            }
        }
        state.SetItemsProcessed(events);
        for (KTCursor* cursor : cursors)
            cursor->release();
    }
    // Comes after the block, so that the window's reference is dropped while the loop still
    // exists.
    loop.reset();
    KTMainLoop::setMainLoop(previous);
}
BENCHMARK(BM_MouseEventsIntoAThousandViews)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
