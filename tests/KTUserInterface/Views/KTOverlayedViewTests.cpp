// Overlayed views over the fake window server: the overlay's place, size and
// stacking follow the view and its host window, and the delegate hears of
// opening, resizing and closing.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTMemoryCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTOverlayedView.h"
#include "Platform/Events/PlatformOverlayWindows.h"

#include <string>
#include <vector>

namespace {

// Turns each delegate callback into a string in one log, so a test can check the order, the number
// of calls and the size differences by comparing the whole vector or its last entry.
class OverlayDelegateRecorder : public KTObject, public KTOverlayedViewDelegate {
    KT_DECLARE_CLASS(OverlayDelegateRecorder)
public:
    void overlayedViewOverlayIsOpen(KTOverlayedView* view) override
    {
        log.push_back("open");
        // The overlay exists already; the view sizes and shows it afterwards.
        openVisible = Platform::HeadlessOverlayWindows::shared().isOverlayVisible(view->getOverlayIdentifier());
    }
    void overlayedViewOverlayWillClose(KTOverlayedView* view) override
    {
        // The view must still report itself open while this runs. If its overlay were already gone
        // the entry would differ, and the comparisons with "close" would fail.
        log.push_back(view->isOpen() ? "close" : "close without overlay");
    }
    void overlayedViewOverlayResized(KTOverlayedView*, float dw, float dh) override
    {
        // The arguments are new size minus old size. The casts drop fractions, so a change from
        // 800 by 800 to 600 by 400 is logged as "resized -200 -400".
        log.push_back("resized " + std::to_string(int(dw)) + " " + std::to_string(int(dh)));
    }
    std::vector<std::string> log;
    // Starts true so that a later check for false passes only if the open callback ran and found
    // the overlay hidden.
    bool openVisible = true;
};

} // namespace

KT_IMPLEMENT_CLASS(OverlayDelegateRecorder, KTObject)

namespace {

using Platform::HostWindowEvent;
using Platform::OverlayStacking;

// Fixture with one host window and one recording delegate. The fake server is a shared object, so
// it is reset before and after a test: overlays or handlers left over from one test would spoil
// the counts in the next.
class OverlayedViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        server().reset();
        window = makeWindow();
        window->setContentSize(KTMakeSize(900, 900));
        window->orderFront();
        delegate = KTRef<OverlayDelegateRecorder>::adopt(KTNewObject<OverlayDelegateRecorder>());
    }
    // GoogleTest calls this before the fixture's destructor, so the server is reset while the
    // window and the delegate still exist.
    void TearDown() override { server().reset(); }

    static Platform::HeadlessOverlayWindows& server() { return Platform::HeadlessOverlayWindows::shared(); }
    // Adding the view to the host is what opens the overlay, so the frame and the delegate are set
    // first; a delegate set later would miss "open". The caller gets a reference of its own, so
    // the view can still be queried after it has left the window.
    KTRef<KTOverlayedView> addOverlayed(KTWindow* host, _KTRect frame)
    {
        KTRef<KTOverlayedView> view = KTRef<KTOverlayedView>::adopt(KTNewObject<KTOverlayedView>());
        view->setFrame(frame);
        view->setDelegate(delegate.get());
        host->addView(view.get());
        return view;
    }
    Platform::ScreenRect placeOf(KTOverlayedView* view) { return server().getContentRect(view->getOverlayIdentifier()); }
    // Compares without a tolerance, so a fraction left in the overlay's place or size makes the
    // test fail.
    void expectPlace(KTOverlayedView* view, double x, double y, double width, double height)
    {
        const Platform::ScreenRect rect = placeOf(view);
        EXPECT_EQ(rect.x, x);
        EXPECT_EQ(rect.y, y);
        EXPECT_EQ(rect.width, width);
        EXPECT_EQ(rect.height, height);
    }

    KTRef<KTWindow> window;
    KTRef<OverlayDelegateRecorder> delegate;
};

TEST_F(OverlayedViewTest, AddingTheViewOpensAnOverlayOfItsSizeAtItsScreenPlace)
{
    KTRef<KTOverlayedView> view = addOverlayed(window.get(), KTMakeRect(0, 0, 800, 800));
    ASSERT_TRUE(view->isOpen());
    const _KTPoint content = window->getWindowLocation();
    // The view lies at 0, 0 in the content, so its place on the screen is the window location
    // itself.
    expectPlace(view.get(), content.x, content.y, 800, 800);
    EXPECT_EQ(view->getOverlaySize().width, 800);
    EXPECT_TRUE(server().isOverlayVisible(view->getOverlayIdentifier()));
    EXPECT_EQ(server().getStacking(view->getOverlayIdentifier()), OverlayStacking::InFront);
    EXPECT_EQ(server().getHost(view->getOverlayIdentifier()), window->getPrivate());
    // Nothing but "open" is logged: giving the overlay its first size does not count as a resize.
    EXPECT_EQ(delegate->log, std::vector<std::string>{"open"});
    EXPECT_FALSE(delegate->openVisible) << "the delegate fills the overlay before it shows";
    EXPECT_TRUE(view->isInFront());

    // Inside another view, the overlay lies over the overlayed view itself.
    KTRef<KTView> box = KTRef<KTView>::adopt(KTNewObject<KTView>());
    box->setFrame(KTMakeRect(30, 20, 300, 300));
    KTRef<KTOverlayedView> inner = KTRef<KTOverlayedView>::adopt(KTNewObject<KTOverlayedView>());
    inner->setFrame(KTMakeRect(50, 40, 200.7f, 100));
    // Set while there is no overlay yet, so the view has to keep the attribute and apply it when
    // the overlay opens.
    inner->setCompositingAttribute(true);
    // The box is in no window yet, so the overlay opens when the box is added, not here. No
    // delegate is set on this view, and opening has to work without one.
    box->addSubview(inner.get());
    window->addView(box.get());
    // The offsets of the nested frames add up: 30 + 50 = 80 and 20 + 40 = 60 from the content
    // origin. The width of 200.7 is cut to 200, not rounded to 201.
    expectPlace(inner.get(), content.x + 80, content.y + 60, 200, 100);
    EXPECT_TRUE(server().isCompositing(inner->getOverlayIdentifier()));
}

TEST_F(OverlayedViewTest, TheOverlayFollowsTheHostAndItsOwnSize)
{
    KTRef<KTOverlayedView> view = addOverlayed(window.get(), KTMakeRect(50, 40, 800, 800));
    headless()->simulateUserMove(window->getPrivate(), 300, 150);
    // The place is worked out again from the host's new location and the view's frame: 300 + 50 =
    // 350 and 150 + 40 = 190.
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::BoundsChanged);
    expectPlace(view.get(), 350, 190, 800, 800);

    // Here the overlay changes first and the view has to take over the new size, while its place
    // stays as it was.
    server().simulateResize(view->getOverlayIdentifier(), 600, 400);
    EXPECT_EQ(delegate->log.back(), "resized -200 -400");
    EXPECT_EQ(view->getOverlaySize().width, 600);
    EXPECT_EQ(view->getOverlaySize().height, 400);
    expectPlace(view.get(), 350, 190, 600, 400);
    const size_t told = delegate->log.size();
    server().simulateResize(view->getOverlayIdentifier(), 600, 400);
    EXPECT_EQ(delegate->log.size(), told) << "a change without a new size tells nothing";

    // Minimising the host hides the overlay; restoring shows it at its place.
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Collapsed);
    EXPECT_FALSE(server().isOverlayVisible(view->getOverlayIdentifier()));
    // The host moves while it is collapsed and no BoundsChanged follows, so handling Expanded must
    // itself place the overlay again: 310 + 50 = 360.
    headless()->simulateUserMove(window->getPrivate(), 310, 150);
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Expanded);
    EXPECT_TRUE(server().isOverlayVisible(view->getOverlayIdentifier()));
    expectPlace(view.get(), 360, 190, 600, 400);
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Hidden);
    EXPECT_FALSE(server().isOverlayVisible(view->getOverlayIdentifier()));
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Shown);
    EXPECT_TRUE(server().isOverlayVisible(view->getOverlayIdentifier()));
}

TEST_F(OverlayedViewTest, OnlyTheOverlayBroughtToTheFrontLastStaysInFront)
{
    KTRef<KTWindow> other = makeWindow();
    other->orderFront();
    KTRef<KTOverlayedView> first = addOverlayed(window.get(), KTMakeRect(0, 0, 100, 100));
    KTRef<KTOverlayedView> second = addOverlayed(other.get(), KTMakeRect(0, 0, 100, 100));
    auto stacking = [&](KTOverlayedView* view) { return server().getStacking(view->getOverlayIdentifier()); };
    // Opening the second overlay has already pushed the first one back, although they belong to
    // different hosts: one overlay at a time is in front.
    EXPECT_EQ(stacking(first.get()), OverlayStacking::AboveHost);
    EXPECT_EQ(stacking(second.get()), OverlayStacking::InFront);
    EXPECT_EQ(KTOverlayedView::getLast(), second.get());

    first->front();
    EXPECT_EQ(stacking(first.get()), OverlayStacking::InFront);
    EXPECT_EQ(stacking(second.get()), OverlayStacking::AboveHost);
    EXPECT_FALSE(second->isInFront());
    EXPECT_EQ(KTOverlayedView::getLast(), first.get());

    // The hosts' activation moves them; a click on an overlay behind brings it forward.
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Deactivated);
    EXPECT_EQ(stacking(first.get()), OverlayStacking::AboveHost);
    // Deactivating the host leaves no overlay in front. The second one does not move up by itself;
    // it waits for its own host's activation.
    EXPECT_EQ(KTOverlayedView::getLast(), nullptr);
    server().sendHostEvent(other->getPrivate(), HostWindowEvent::Activated);
    EXPECT_EQ(stacking(second.get()), OverlayStacking::InFront);
    server().sendOverlayEvent(first->getOverlayIdentifier(), Platform::OverlayWindowEvent::ClickActivation);
    EXPECT_EQ(stacking(first.get()), OverlayStacking::InFront);
    EXPECT_EQ(stacking(second.get()), OverlayStacking::AboveHost);
    EXPECT_TRUE(window->isKeyWindow()) << "the clicked overlay's host is selected";
    first->removeFromSuperview();
    // Removing the front view clears the last one instead of falling back to the other open
    // overlay, so no pointer to a removed view remains.
    EXPECT_EQ(KTOverlayedView::getLast(), nullptr);
}

TEST_F(OverlayedViewTest, LeavingTheWindowClosesTheOverlayOnce)
{
    KTRef<KTOverlayedView> view = addOverlayed(window.get(), KTMakeRect(0, 0, 100, 100));
    // One handler is on the host window and one on the overlay, matching the two install steps
    // that can fail on their own. Both have to go when the overlay closes.
    EXPECT_EQ(server().getHandlerCount(), 2);
    view->removeFromSuperview();
    EXPECT_FALSE(view->isOpen());
    EXPECT_TRUE(server().getOverlays().empty());
    EXPECT_EQ(server().getHandlerCount(), 0);
    // Closing a view that is already closed must do nothing; a second "close" in the log would
    // fail the next check.
    view->close();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"open", "close"}));

    // The host closing closes its overlays too.
    KTRef<KTOverlayedView> again = addOverlayed(window.get(), KTMakeRect(0, 0, 100, 100));
    // The view is still in the window after this; just its overlay and handlers are gone.
    server().sendHostEvent(window->getPrivate(), HostWindowEvent::Close);
    EXPECT_FALSE(again->isOpen());
    EXPECT_EQ(server().getHandlerCount(), 0);

    // Without an overlay a new size is only told and stored.
    again->setOverlaySize(KTMakeSize(30, 40));
    // The differences are taken from the size kept after closing, 100 by 100: 30 - 100 = -70 and
    // 40 - 100 = -60.
    EXPECT_EQ(delegate->log.back(), "resized -70 -60");
    EXPECT_TRUE(server().getOverlays().empty());
}

TEST_F(OverlayedViewTest, AnOpenViewThatIsDeallocatedClosesItsOverlay)
{
    // A raw pointer, because a KTRef would keep the view alive. The release below gives up the
    // creator's reference and leaves the window's side as the holder.
    KTOverlayedView* view = KTNewObject<KTOverlayedView>();
    view->setFrame(KTMakeRect(0, 0, 100, 100));
    view->setDelegate(delegate.get());
    window->addView(view);
    view->release();
    ASSERT_TRUE(view->isOpen());
    // The root view's list is the view's last holder: letting it go
    // deallocates the view without its leaving the window first.
    KTList* held = window->getRootView()->_setSubviewsTemporary(KTNewObject<KTList>());
    // After this the view pointer dangles, so the checks below ask the server and the delegate,
    // not the view.
    held->release();
    EXPECT_TRUE(server().getOverlays().empty());
    EXPECT_EQ(server().getHandlerCount(), 0);
    EXPECT_EQ(delegate->log.back(), "close");
    EXPECT_EQ(KTOverlayedView::getLast(), nullptr);
}

TEST_F(OverlayedViewTest, FailuresRaiseWithTheErrorCodeAndCloseRemovesWhatWasMade)
{
    using Step = Platform::HeadlessOverlayWindows::Step;
    struct Case {
        Step step;
        int status;
        size_t overlaysLeft;
    };
    // A failed Create leaves nothing behind, but a failed handler leaves the overlay that was
    // already made, until close() removes it.
    for (const Case& c : {Case{Step::Create, -5601, 0}, Case{Step::InstallHostHandler, -5602, 1}, Case{Step::InstallOverlayHandler, -5603, 1}}) {
        server().failNext(c.step, c.status);
        KTRef<KTOverlayedView> view = KTRef<KTOverlayedView>::adopt(KTNewObject<KTOverlayedView>());
        view->setFrame(KTMakeRect(0, 0, 100, 100));
        // The failure surfaces as an exception out of addView, since adding the view is what opens
        // the overlay.
        KTException* raised = KTCatchException([&] { window->addView(view.get()); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(testUtf8(raised->getName()), "KTAssertionException");
        const std::string reason = testUtf8(raised->getReason());
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(reason.rfind("Assertion failed in line ", 0), 0u) << reason;
        EXPECT_NE(reason.find("Error code: " + std::to_string(c.status)), std::string::npos) << reason;
        EXPECT_EQ(server().getOverlays().size(), c.overlaysLeft);
        // close() has to cope with a half-opened view: no overlay at all, or an overlay with some
        // handlers missing.
        view->close();
        EXPECT_TRUE(server().getOverlays().empty());
        EXPECT_EQ(server().getHandlerCount(), 0);
        view->removeFromSuperview();
    }
}

} // namespace
