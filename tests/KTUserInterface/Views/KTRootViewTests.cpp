// The root view: event entry and routing, first responder, redisplay and
// help tags, over a headless window.
#include "KTViewTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Graphics/PlatformThemePainter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Kind = Platform::InputEvent::Kind;

// A controller whose chain leads to the application.
class TestChainController : public KTViewController {
    KT_DECLARE_CLASS(TestChainController)
public:
    // Set as a window's controller, this leads the responder chain on to the application, so a key
    // that no one in the window takes can be seen to climb there.
    KTResponder* getSuperresponder() override { return KTApplication::getApplication(); }
};
KT_IMPLEMENT_CLASS(TestChainController, KTViewController)

using RootViewTest = ViewTest;

// Paints the window background in the colour it holds and asks windows to
// cache it.
class TestBackgroundAppearance : public KTAppearance {
    KT_DECLARE_CLASS(TestBackgroundAppearance)
public:
    KTString* getIdentifier() override { return KTSTR("TestBackgroundAppearance"); }
    // Caching gives the window an old picture of its background, which the appearance change test
    // needs to show that it is replaced.
    bool suggestsWindowBackgroundCaching() override { return true; }
    // The colour is read at the moment of drawing. Changing the fields alters nothing on screen
    // until a window asks for its background again.
    void drawWindowBackground(KTGraphicsContext* context, _KTRect rect, _KTRect) override
    {
        context->setColor(KTColor::createWithRGBValues(red, green, blue));
        context->fillRect(rect);
    }
    float red = 1, green = 0, blue = 0;
};
KT_IMPLEMENT_CLASS(TestBackgroundAppearance, KTAppearance)

// Takes the action "TestViewAction" and records each one it is sent.
class TestActionView : public TestRecordingView {
    KT_DECLARE_CLASS(TestActionView)
public:
    // Names other than its own go to the base class, here and in handleAction, so the view still
    // takes what a recording view takes.
    bool validateActionName(KTString* name) override
    {
        return name->isEqualTo(KTSTR("TestViewAction")) || TestRecordingView::validateActionName(name);
    }
    void handleAction(KTAction* action) override
    {
        if (!action->getName()->isEqualTo(KTSTR("TestViewAction")))
            return TestRecordingView::handleAction(action);
        log.push_back("action");
    }
};
KT_IMPLEMENT_CLASS(TestActionView, TestRecordingView)

// A view that draws the window background behind its own content, as a
// panel of its own does.
class TestWindowBackgroundView : public KTView {
    KT_DECLARE_CLASS(TestWindowBackgroundView)
public:
    void drawRect(_KTRect rect) override
    {
        // The full bounds go in as the area of the background and the dirty rectangle as a
        // separate argument. A metal window must not change what this call paints, which the metal
        // window test checks.
        KTAppearance::getCurrentAppearance()->drawWindowBackground(KTGraphicsContext::getCurrentContext(), getBounds(), rect);
    }
};
KT_IMPLEMENT_CLASS(TestWindowBackgroundView, KTView)

// A first responder of its own kind in the window.
TestActionView* addActionView(KTWindow* window)
{
    KTRef<TestActionView> view = KTRef<TestActionView>::adopt(KTNewObject<TestActionView>());
    view->setFrame(KTMakeRect(0, 0, 10, 10));
    window->getRootView()->addSubview(view.get());
    window->getRootView()->setFirstResponder(view.get());
    // The change is announced now, not in a later test.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // Becoming first responder leaves an entry of its own in the log. With it removed, the tests
    // can compare the whole log with what they sent.
    view->log.clear();
    // The raw pointer stays good after the local reference ends because the root view holds its
    // subview. It is valid only as long as the view stays in the window.
    return view.get();
}

// The default first responder is a reference the root view does not hold: a
// root view read back from a key-value archive holds neither itself nor the
// view it gives way to, and each goes when what really holds it lets it go.
TEST_F(RootViewTest, ARootViewReadFromAKeyValueArchiveHoldsNotItsDefaultFirstResponder)
{
    for (bool toASubview : {false, true}) {
        SCOPED_TRACE(toASubview ? "a subview" : "itself");
        KTRef<KTWindow> window = makeWindow();
        KTRootView* original = window->getRootView();
        if (toASubview)
            original->setDefaultFirstResponder(addView(window.get(), KTMakeRect(10, 10, 40, 20)));
        KTRef<KTRootView> copy;
        {
            // Archiving and reading back leave temporary references in the pool. It has to end
            // before the retain counts are checked, or those references would be counted too.
            ScopedPool readPool;
            KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
            KTData* data = archiver->getDataForRootObject(original);
            ASSERT_NE(data, nullptr);
            KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
            // The object read back is not owned by the caller, so a reference is taken here to
            // carry it past the end of the pool.
            copy = KTRef<KTRootView>::retain(KTCast<KTRootView>(unarchiver->getRootObjectForData(data)));
        }
        ASSERT_NE(copy.get(), nullptr);
        // A root view that held itself as default first responder would have a count of 2 here and
        // could not go away when the test lets go of it.
        EXPECT_EQ(copy->getRetainCount(), 1) << "only the test holds the root view read back";
        if (!toASubview) {
            EXPECT_EQ(copy->getDefaultFirstResponder(), copy.get());
            continue;
        }
        KTList* views = copy->getSubviews();
        // The subview list may be null, which counts as no views and stops the test before the
        // list is used.
        ASSERT_EQ(views ? views->getCount() : 0, 1);
        EXPECT_EQ(copy->getDefaultFirstResponder(), views->getObjectAtIndex(0));
        EXPECT_EQ(views->getObjectAtIndex(0)->getRetainCount(), 1) << "held by its superview alone";
    }
}

TEST_F(RootViewTest, AClickReachesTheViewUnderThePointerInItsCoordinates)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestRecordingView* view = addView(window.get(), KTMakeRect(20, 10, 50, 40));
    // The window's content is at (200, 100) on the screen.
    headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), 235, 125));
    // The drag and the release are queued before the press is delivered, because the view follows
    // the mouse within that one delivery. Posted afterwards, they would come too late for the log
    // below.
    headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), 236, 126));
    EXPECT_TRUE(headless()->deliverInputEvent(
        mouseRecord(Kind::MouseDown, window.get(), 230, 120, Platform::PrimaryButton, Platform::ShiftModifier)));
    // The content origin 200,100 and the view's origin 20,10 come off each point: 230,120 becomes
    // 10,10, then 235,125 becomes 15,15 and 236,126 becomes 16,16. Flags 4 is the shift key.
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10 flags 4 clicks 1", "moved 15,15", "up 16,16"}));
    // Outside every view and the bounds: nobody takes it.
    EXPECT_FALSE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 500, 500)));
}

TEST_F(RootViewTest, AClickIntoAnInactiveProgramOnlyActivatesIt)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 100, 100));
    headless()->simulateActivation(false);
    Platform::InputEvent deactivation;
    // The deactivation is taken out of the queue here, so that it is not still waiting when the
    // clicks are delivered.
    ASSERT_EQ(headless()->waitForInputEvent(0, deactivation), Platform::EventLoop::WaitResult::Event);
    EXPECT_EQ(deactivation.kind, Kind::ApplicationDeactivated);
    // The first click makes the program active and goes no further. The same click again, now into
    // an active program, reaches the view.
    EXPECT_FALSE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 210, 110)));
    EXPECT_TRUE(view->log.empty());
    EXPECT_TRUE(headless()->isApplicationActive());
    EXPECT_TRUE(headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), 210, 110)));
    EXPECT_EQ(view->log.size(), 2u);
}

TEST_F(RootViewTest, KeysGoToTheFirstResponderAndFallThroughToTheApplication)
{
    KTRef<KTWindow> window = makeWindow();
    KTRef<TestChainController> controller = KTRef<TestChainController>::adopt(KTNewObject<TestChainController>());
    // Without this controller the chain from the window would not lead to the application, and the
    // unconsumed key below would not climb as far.
    window->setWindowController(controller.get());
    KTRootView* root = window->getRootView();
    const Platform::InputEvent a = keyRecord(Kind::KeyDown, window.get(), 'a', 'a', 'a', Platform::ControlModifier);
    // No first responder: the window takes it.
    root->setDefaultFirstResponder(nullptr);
    // Both the default and the current first responder are cleared, so that no view stands between
    // the key and the window.
    ASSERT_TRUE(root->setFirstResponder(nullptr));
    EXPECT_TRUE(headless()->deliverInputEvent(a));
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 10, 10));
    ASSERT_TRUE(root->setFirstResponder(view));
    // Unconsumed: it climbs to the application.
    EXPECT_FALSE(headless()->deliverInputEvent(a));
    // Only the last entry is compared, since becoming first responder has put one in the log
    // before it. Flags 2 is the control key.
    EXPECT_EQ(view->log.back(), "key a flags 2");
    view->consumesKeys = true;
    EXPECT_TRUE(headless()->deliverInputEvent(a));
    // The link is removed while window and controller both still exist; the controller's local
    // reference is the first of the two to end.
    window->setWindowController(nullptr);
}

TEST_F(RootViewTest, TextInputArrivesOnlyAfterAKeyThatAskedForIt)
{
    KTRef<KTWindow> window = makeWindow();
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 10, 10));
    view->consumesKeys = true;
    window->getRootView()->setFirstResponder(view);
    Platform::InputEvent text;
    text.kind = Kind::TextInput;
    text.window = window->getPrivate();
    text.text = "\xC3\xA9";
    // The view would take keys, but no key has asked for text yet, so text that comes by itself is
    // refused.
    EXPECT_FALSE(headless()->deliverInputEvent(text));
    view->requestsTextInput = true;
    // The platform goes on with a key whose text was asked for.
    EXPECT_FALSE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'e', 'e', 'e')));
    EXPECT_TRUE(headless()->deliverInputEvent(text));
    EXPECT_EQ(view->log.back(), "text \xC3\xA9");
    // Only the key's own text: the next one is not delivered.
    EXPECT_FALSE(headless()->deliverInputEvent(text));
}

TEST_F(RootViewTest, ARefusingFirstResponderStaysElseTheChangeIsPosted)
{
    KTRef<KTWindow> window = makeWindow();
    KTRootView* root = window->getRootView();
    TestRecordingView* first = addView(window.get(), KTMakeRect(0, 0, 10, 10));
    TestRecordingView* second = addView(window.get(), KTMakeRect(10, 0, 10, 10));
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTRootView::KTResponderDidBecomeFirstFunc(), nullptr);
    ASSERT_TRUE(root->setFirstResponder(first));
    // The notification is only queued by setFirstResponder; the observer counts nothing until the
    // queue is fired.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(observer->count, 1);
    // A refusal makes setFirstResponder return false and keeps the first view in place. The final
    // count of 2 stands for the two accepted changes, and the single entry in the second view's
    // log shows that the refused try did not reach it.
    first->resigns = false;
    EXPECT_FALSE(root->setFirstResponder(second));
    EXPECT_EQ(root->getFirstResponder(), first);
    first->resigns = true;
    EXPECT_TRUE(root->setFirstResponder(second));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(observer->count, 2);
    EXPECT_EQ(second->log, (std::vector<std::string>{"didBecomeFirstResponder"}));
    // The notification centre is shared by all tests, so the observer is taken out before its
    // reference ends.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(RootViewTest, GetNextEventAnswersNoneAfterItsTimeOut)
{
    KTRef<KTWindow> window = makeWindow();
    const double before = headless()->getTime();
    EXPECT_EQ(window->getRootView()->getNextEvent(0.5), nullptr);
    // The times are compared as equal, which holds because the headless clock moves on by just the
    // time-out and not by the real time spent.
    EXPECT_DOUBLE_EQ(headless()->getTime() - before, 0.5);
    headless()->postInputEvent(keyRecord(Kind::KeyUp, window.get(), 'q', 'q', 'q'));
    KTEvent* event = window->getRootView()->getNextEvent(0.5);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getEventType(), KTKeyUpEvent);
    // getNextEvent also makes the event it returns the current one.
    EXPECT_EQ(KTEvent::getCurrentEvent(), event);
}

TEST_F(RootViewTest, InvalidRectanglesMergeWhenTheyOverlapByMoreThanHalf)
{
    // In the first case the rectangles share 50 by 100, exactly half of each, which is not more
    // than half, so both are drawn. In the second they share 90 by 90, 8100 of 10000, and are
    // drawn once as their union, 110 by 110.
    struct Case {
        std::vector<_KTRect> invalid;
        std::vector<_KTRect> drawn;
    } cases[] = {
        {{KTMakeRect(0, 0, 100, 100), KTMakeRect(50, 0, 100, 100)}, {KTMakeRect(0, 0, 100, 100), KTMakeRect(50, 0, 100, 100)}},
        {{KTMakeRect(0, 0, 100, 100), KTMakeRect(10, 10, 100, 100)}, {KTMakeRect(0, 0, 110, 110)}},
    };
    for (const Case& c : cases) {
        KTRef<KTWindow> window = makeWindow();
        window->setContentSize(KTMakeSize(300, 300));
        TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 300, 300));
        KTRootView* root = window->getRootView();
        // A new window still has its first drawing due. It is done and its record cleared, so that
        // only the rectangles of the case are counted.
        root->displayIfNeeded();
        view->drawnRects.clear();
        for (const _KTRect& rect : c.invalid)
            root->setNeedsDisplayRect(rect);
        root->displayIfNeeded();
        // The sizes must agree before the loop below uses the same index in both lists.
        ASSERT_EQ(view->drawnRects.size(), c.drawn.size());
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            EXPECT_EQ(view->drawnRects[i].x, c.drawn[i].x);
            EXPECT_EQ(view->drawnRects[i].width, c.drawn[i].width);
            EXPECT_EQ(view->drawnRects[i].height, c.drawn[i].height);
        }
        EXPECT_FALSE(root->needsDisplay());
    }
}

TEST_F(RootViewTest, SixteenInvalidationsDrawAsTheirUnion)
{
    KTRef<KTWindow> window = makeWindow();
    window->setContentSize(KTMakeSize(400, 100));
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 400, 100));
    KTRootView* root = window->getRootView();
    root->displayIfNeeded();
    view->drawnRects.clear();
    // The rectangles are 10 wide with gaps of 10, so none of the 17 can merge by overlap and only
    // their number brings them together. The last one runs from 320 to 330, which makes the union
    // 330 wide.
    for (int i = 0; i < 17; ++i)
        root->setNeedsDisplayRect(KTMakeRect(float(20 * i), 5, 10, 10));
    root->displayIfNeeded();
    ASSERT_EQ(view->drawnRects.size(), 1u);
    EXPECT_EQ(view->drawnRects[0].x, 0);
    EXPECT_EQ(view->drawnRects[0].width, 330);
    EXPECT_EQ(view->drawnRects[0].height, 10);
}

TEST_F(RootViewTest, AnExceptionInOneRectangleIsReportedOnceAndTheOthersAreDrawn)
{
    KTRef<KTWindow> window = makeWindow();
    window->setContentSize(KTMakeSize(300, 100));
    TestRecordingView* faulty = addView(window.get(), KTMakeRect(0, 0, 50, 50));
    TestRecordingView* other = addView(window.get(), KTMakeRect(200, 0, 50, 50));
    KTRootView* root = window->getRootView();
    root->displayIfNeeded();
    other->drawnRects.clear();
    // Set only after the first drawing, so that the one exception comes from the rectangles marked
    // below.
    faulty->raisesWhileDrawing = true;
    // Drawing pushes a focus for the view, and the exception leaves in the middle of it. The depth
    // must be back at this value afterwards, or later drawing would start from the wrong focus.
    const int focusDepth = KTGraphicsContext::getCurrentFocusIndex();
    root->setNeedsDisplayRect(KTMakeRect(0, 0, 50, 50));
    root->setNeedsDisplayRect(KTMakeRect(200, 0, 50, 50));
    root->displayIfNeeded();
    // Only the faulty view's rectangle is lost: its exception is reported a single time, and the
    // other rectangle, which does not touch it, is still drawn.
    EXPECT_EQ(application->runLoopExceptions, (std::vector<std::string>{"raised while drawing"}));
    EXPECT_EQ(other->drawnRects.size(), 1u);
    EXPECT_EQ(KTGraphicsContext::getCurrentFocusIndex(), focusDepth);
    EXPECT_FALSE(KTRootView::isReportingDrawingException());
}

TEST_F(RootViewTest, WhatAViewFillsReachesTheWindowPixels)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestRecordingView* view = addView(window.get(), KTMakeRect(10, 20, 30, 30));
    view->red = 1;
    window->getRootView()->displayIfNeeded();
    const uint64_t ref = window->getPrivate();
    EXPECT_EQ(headless()->getWindowPixel(ref, 15, 25), 0xFFFF0000u);
    // The view covers x 10 to 39 and y 20 to 49, so this is its last pixel; x 40 further down is
    // the first column outside it.
    EXPECT_EQ(headless()->getWindowPixel(ref, 39, 49), 0xFFFF0000u);
    // The root view's own background is cleared where no view draws.
    EXPECT_EQ(headless()->getWindowPixel(ref, 5, 5) & 0xFF0000u, headless()->getWindowPixel(ref, 45, 5) & 0xFF0000u);
    EXPECT_NE(headless()->getWindowPixel(ref, 40, 25), 0xFFFF0000u);
}

TEST_F(RootViewTest, HelpTagSidesFollowTheLocation)
{
    // Indexed by the tool tip location. Location 3 gives side 12 and location 1 gives side 2, as
    // the two tips below show.
    const int sides[4] = {0, 2, 16, 12};
    for (int location = 0; location < 4; ++location)
        EXPECT_EQ(KTRootView::getHelpTagSideForLocation(location), sides[location]);
    KTRef<KTWindow> window = makeWindow();
    TestRecordingView* view = addView(window.get(), KTMakeRect(10, 10, 40, 20));
    view->showToolTip(KTSTR("Gain"), 3, KTMakeRect(0, 0, 40, 20));
    const Platform::HelpTag* shown = headless()->getShownHelpTag();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Gain");
    EXPECT_EQ(shown->side, 12);
    EXPECT_EQ(shown->hotRect.x, 210);
    EXPECT_EQ(shown->hotRect.y, 125);
    view->hideToolTip();
    EXPECT_EQ(headless()->getShownHelpTag(), nullptr);
    // The window answers the platform's request with the view's tip.
    view->setToolTip(KTSTR("Pan"));
    view->setToolTipLocation(1);
    Platform::HelpTag tag;
    // The point is 20,15 in the window, inside the view. The text answered has a colon that was
    // not in the tip set on the view, while showToolTip above shows its text as given.
    ASSERT_TRUE(headless()->queryHelpTag(window->getPrivate(), 220, 115, tag));
    EXPECT_EQ(tag.text, "Pan:");
    EXPECT_EQ(tag.side, 2);
    EXPECT_EQ(tag.hotRect.x, 210);
    KTView::setToolTipsEnabled(false);
    EXPECT_FALSE(headless()->queryHelpTag(window->getPrivate(), 220, 115, tag));
    // The switch is static, so it is turned on again for the tests that follow.
    KTView::setToolTipsEnabled(true);
}

TEST_F(RootViewTest, AMetalWindowDrawsTheNativeAppearancesMetalVariantOnlyForItsBackground)
{
    auto* native = KTCast<KTCarbonAppearance>(KTAppearance::getNativeAppearance());
    ASSERT_NE(native, nullptr);
    KTAppearance* previous = KTAppearance::getCurrentAppearance();
    KTAppearance::setCurrentAppearance(native);
    Platform::RecordingThemePainter painter;
    // The painter is a local object behind a static pointer. It must be taken out again before
    // this function returns, as the appearance would otherwise keep a pointer to a dead object.
    KTCarbonAppearance::_setThemePainter(&painter);
    for (const bool metal : {true, false}) {
        painter.calls.clear();
        KTRef<KTWindow> window = makeWindow(KTClosableWindowMask | (metal ? KTMetalWindowMask : 0));
        KTRef<TestWindowBackgroundView> panel = KTRef<TestWindowBackgroundView>::adopt(KTNewObject<TestWindowBackgroundView>());
        panel->setFrame(KTMakeRect(20, 20, 60, 40));
        window->addView(panel.get());
        window->orderFront();
        // A second drawing after the one from orderFront. A metal background drawn afresh each
        // time, or one used by the panel, would now show up as more than one metal call.
        window->getRootView()->displayRect(window->getRootView()->getBounds());
        // The window's own background first (a metal one is cached after the
        // first drawing), then the view's, at each drawing.
        std::vector<std::string> backgrounds;
        // Only the two kinds of call that stand for a window background are kept, in their order;
        // the rest of what the painter records is passed over.
        for (const auto& call : painter.calls) {
            if (call.kind == Platform::RecordingThemePainter::Kind::Background && call.subkind == Platform::ThemeBackgroundMetal)
                backgrounds.push_back("metal");
            else if (call.kind == Platform::RecordingThemePainter::Kind::MenuBackground)
                backgrounds.push_back("plain");
        }
        ASSERT_GE(backgrounds.size(), 2u) << (metal ? "metal window" : "plain window");
        EXPECT_EQ(backgrounds[0], metal ? "metal" : "plain") << (metal ? "metal window" : "plain window");
        EXPECT_EQ(std::count(backgrounds.begin(), backgrounds.end(), "metal"), metal ? 1 : 0)
            << "the view draws the plain background in a metal window too";
        // The metal variant is a state of the one shared native appearance, so if it were left on,
        // the plain window of the next round would be drawn metal.
        EXPECT_FALSE(native->isMetal()) << "the variant ends with the drawing";
        EXPECT_FALSE(native->suggestsWindowBackgroundCaching());
    }
    KTCarbonAppearance::_setThemePainter(nullptr);
    KTAppearance::setCurrentAppearance(previous);
}

TEST_F(RootViewTest, TheApplicationSendsActionsIntoTheKeyWindow)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    // The application sends actions to its key window, so ordering the window to the front must
    // have made it key.
    ASSERT_EQ(application->getKeyWindow(), window.get());
    TestActionView* view = addActionView(window.get());
    application->dispatchAction(KTAction::createWithName(KTSTR("TestViewAction")));
    EXPECT_EQ(view->log, (std::vector<std::string>{"action"}));
    // Without a first responder the window itself takes what it knows.
    window->getRootView()->setDefaultFirstResponder(nullptr);
    ASSERT_TRUE(window->getRootView()->setFirstResponder(nullptr));
    application->dispatchAction(KTAction::createWithName(KTSTR("TestViewAction")));
    // The window knows this action but not the one before it. With no first responder the view
    // gets neither, so its log keeps the one entry from above.
    application->dispatchAction(KTAction::createWithName(KTSTR("KTMiniaturizeWindow")));
    EXPECT_EQ(view->log.size(), 1u);
    EXPECT_TRUE(window->isMiniaturized());
}

TEST_F(RootViewTest, WithoutAKeyWindowOnlyTheApplicationIsAsked)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestActionView* view = addActionView(window.get());
    // The window stays open and the view stays its first responder; only the key window is
    // missing, which is enough to keep both the action and the key away from the view.
    application->_setKeyWindow(nullptr);
    application->dispatchAction(KTAction::createWithName(KTSTR("TestViewAction")));
    application->dispatchEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("a"), 0, 'a'));
    EXPECT_TRUE(view->log.empty());
    // The application's own actions still reach it.
    application->dispatchAction(KTAction::createWithName(KTSTR("KTProvokeExceptionWithinEventAction")));
    EXPECT_TRUE(application->isProvokingEventException());
    // Left on, the switch would make the next dispatched event raise.
    application->setProvokesEventException(false);
}

TEST_F(RootViewTest, TheApplicationSendsEventsIntoTheKeyWindow)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestActionView* view = addActionView(window.get());
    view->consumesKeys = true;
    // Cleared first, so that finding it false at the end means this key did not get as far as the
    // application.
    application->setKeyEventReachedApplication(false);
    application->dispatchEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("a"), 0, 'a'));
    EXPECT_EQ(view->log, (std::vector<std::string>{"key a flags 0"}));
    EXPECT_FALSE(application->isKeyEventReachedApplication());
}

TEST_F(RootViewTest, TheDeveloperSwitchMakesEveryDispatchedEventRaise)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    TestActionView* view = addActionView(window.get());
    view->consumesKeys = true;
    // The action is given to the application directly, so no event is needed to turn on the switch
    // that makes events raise.
    application->handleAction(KTAction::createWithName(KTSTR("KTProvokeExceptionWithinEventAction")));
    // Called directly, dispatchEvent lets the exception out to its caller. Delivered by the
    // platform, as further down, the same exception is caught and recorded, and the event counts
    // as not taken.
    KTException* raised = KTCatchException([&] {
        window->getRootView()->dispatchEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("a"), 0, 'a'));
    });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(testUtf8(raised->getName()), "KTTestException");
    EXPECT_EQ(testUtf8(raised->getReason()), "Event exception handling test.");
    // From the platform the exception ends in the run loop's handling, and
    // the view never sees the key.
    EXPECT_FALSE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'a', 'a', 'a')));
    EXPECT_EQ(application->runLoopExceptions, (std::vector<std::string>{"Event exception handling test."}));
    EXPECT_TRUE(view->log.empty());
    // With the switch off the same key is taken again, which shows that the exception left the
    // window able to handle events.
    application->setProvokesEventException(false);
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'a', 'a', 'a')));
    EXPECT_EQ(view->log.size(), 1u);
}

TEST_F(RootViewTest, VisibleRootViewsAreThoseOfTheOpenWindowsFrontToBack)
{
    KTRef<KTWindow> back = makeWindow();
    KTRef<KTWindow> front = makeWindow();
    KTRef<KTWindow> hidden = makeWindow();
    back->orderFront();
    front->orderFront();
    KTList* rootViews = application->getVisibleRootViews();
    // The third window was not ordered in and is left out. The one ordered to the front last comes
    // first in the list.
    ASSERT_EQ(rootViews->getCount(), 2);
    EXPECT_EQ(rootViews->getObjectAtIndex(0), front->getRootView());
    EXPECT_EQ(rootViews->getObjectAtIndex(1), back->getRootView());
}

// A window that caches its background shows the appearance's new colours
// once the change is announced.
TEST_F(RootViewTest, AnAppearanceChangeRedrawsTheCachedBackgroundInItsNewColours)
{
    // The registry is emptied before and after, so that this test neither starts from appearances
    // registered earlier nor leaves its own behind.
    _KTAppearanceResetRegistry();
    KTRef<TestBackgroundAppearance> appearance = KTRef<TestBackgroundAppearance>::adopt(KTNewObject<TestBackgroundAppearance>());
    KTAppearance::registerAppearance(appearance.get());
    KTAppearance::setCurrentAppearance(appearance.get());
    KTRef<KTWindow> window = makeWindow(KTClosableWindowMask);
    window->orderFront();
    KTRootView* root = window->getRootView();
    // The drawing surface is asked for at each call, so a replaced one is not missed. Alpha is
    // masked off, and a window without a surface gives 0xDEAD, which matches neither expected
    // colour.
    auto pixel = [&] {
        PlatformImageSurface* surface = headless()->getWindowDrawingTarget(window->getPrivate()).surface;
        return surface ? surface->getPixel(5, 5) & 0xFFFFFFu : 0xDEADu;
    };
    root->displayRect(root->getBounds());
    EXPECT_EQ(pixel(), 0xFF0000u);

    appearance->red = 0;
    appearance->blue = 1;
    // Changing the fields does not mark the window for redrawing. The notification has to be
    // posted and the queue fired before displayIfNeeded, or that call would find nothing to draw
    // and the pixel would stay red.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAppearanceChangedNotification"), appearance.get());
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    root->displayIfNeeded();
    EXPECT_EQ(pixel(), 0x0000FFu) << "the background is drawn anew, not from the old picture";
    window->close();
    _KTAppearanceResetRegistry();
}

} // namespace
