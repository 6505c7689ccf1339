// How views take input: context menus, tracking loops, Tab navigation, the
// keyboard focus, the view actions, cursors and the printing answers.
#include "KTViewTestSupport.h"

#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Tracks the mouse and records the flags of its mouse up; takes part in
// Tab navigation while enabled.
class TestInputView : public KTView {
    // Stands in for a view under test: the switches below change how it answers, and every mouse
    // callback adds one line to the log. Points arrive in the view's own coordinates, so a view at
    // (20, 10) in a window at (200, 100) logs a press at (231, 122) as "down 11,12".
    KT_DECLARE_CLASS(TestInputView)
public:
    bool respondsToMouseEvents() override { return tracks; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override
    {
        // The base class runs before the entry is written. The tests still expect "down" ahead of
        // any "moved", so the tracking loop must run outside this call.
        KTView::mouseDown(point, keyFlags, clickCount);
        log.push_back("down " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)));
    }
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int) override
    {
        log.push_back("moved " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)) + " from "
            + std::to_string(int(lastPoint.x)) + "," + std::to_string(int(lastPoint.y)));
    }
    void mouseUp(_KTPoint point, int keyFlags) override
    {
        log.push_back("up " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)) + " flags "
            + std::to_string(keyFlags));
    }
    // Both conditions must hold: navigable can take a view out of Tab navigation but cannot force
    // it in when KTView says no.
    bool isKeyboardNavigationEnabled() override { return navigable && KTView::isKeyboardNavigationEnabled(); }
    KTCursor* getCursorAtPoint(_KTPoint point) override
    {
        // Notes the question and leaves the answer to KTView, so a cursor given with setCursor
        // still comes back.
        cursorPoints.push_back(point);
        return KTView::getCursorAtPoint(point);
    }

    bool tracks = true;
    bool navigable = true;
    std::vector<std::string> log;
    std::vector<_KTPoint> cursorPoints;
};
KT_IMPLEMENT_CLASS(TestInputView, KTView)

class ViewInputTest : public ViewTest {
protected:
    void SetUp() override
    {
        window = makeWindow();
        window->orderFront();
        // Tab moves the focus in these tests because of this switch; the test of Tab as an
        // ordinary key turns it off again.
        application->setKeyboardNavigationEnabled(true);
    }

    // The local reference ends with the function. The superview keeps the view from then on, so
    // the returned pointer is good while the view stays in the tree.
    TestInputView* add(KTView* superview, _KTRect frame)
    {
        KTRef<TestInputView> view = KTRef<TestInputView>::adopt(KTNewObject<TestInputView>());
        view->setFrame(frame);
        superview->addSubview(view.get());
        return view.get();
    }
    // The window's content is at (200, 100) on the screen.
    bool deliverMouse(Kind kind, double x, double y, int button = Platform::PrimaryButton, unsigned modifiers = 0)
    {
        // Handles the event within the call. A mouse down also runs its tracking to the end here,
        // so the log is complete on return.
        return headless()->deliverInputEvent(mouseRecord(kind, window.get(), x, y, button, modifiers));
    }
    void postMouse(Kind kind, double x, double y, unsigned modifiers = 0)
    {
        // Queues the event for a later reader. Drags and mouse ups have to be posted before the
        // mouse down is delivered, since the tracking loop takes them from the queue.
        headless()->postInputEvent(mouseRecord(kind, window.get(), x, y, Platform::PrimaryButton, modifiers));
    }
    void tab(bool shift = false)
    {
        headless()->deliverInputEvent(
            keyRecord(Kind::KeyDown, window.get(), Platform::KeySymbol::Tab, '\t', '\t', shift ? unsigned(Platform::ShiftModifier) : 0u));
    }
    // Finds open menus by their window title. The order is front to back, so the first entry is
    // the menu nearest the user.
    std::vector<Platform::ScreenRect> menuWindows()
    {
        std::vector<Platform::ScreenRect> found;
        for (Platform::WindowIdentifier identifier : headless()->getWindowsFrontToBack())
            if (headless()->getWindowTitle(identifier) == "Menu")
                found.push_back(headless()->getWindowContentRect(identifier));
        return found;
    }

    // As a member of the derived fixture it is released before the application, the loop and the
    // pool of ViewTest, which the window needs while it goes.
    KTRef<KTWindow> window;
};

TEST_F(ViewInputTest, ASecondaryClickRunsTheContextMenuInsteadOfTracking)
{
    struct Case {
        const char* label;
        int button;
        unsigned modifiers;
    } cases[] = {
        {"right click", Platform::SecondaryButton, 0},
        {"control click", Platform::PrimaryButton, Platform::SuperModifier},
    };
    TestInputView* view = add(window->getRootView(), KTMakeRect(20, 10, 50, 40));
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->addMenuItem(KTSTR("Delete"), KTSTR("delete"));
    view->setContextMenu(menu.get());
    for (const Case& c : cases) {
        // The count is taken anew for each case, as a menu window from the case before may still
        // be open.
        const size_t before = menuWindows().size();
        EXPECT_TRUE(deliverMouse(Kind::MouseDown, 231, 122, c.button, c.modifiers)) << c.label;
        std::vector<Platform::ScreenRect> windows = menuWindows();
        ASSERT_EQ(windows.size(), before + 1) << c.label;
        // No item is placed at the point: the menu's corner is there.
        EXPECT_EQ(windows[0].x, 231) << c.label;
        EXPECT_EQ(windows[0].y, 122) << c.label;
        EXPECT_GE(windows[0].width, 12) << c.label;
        // The menu replaces tracking altogether: the view gets no mouse down, not even one ahead
        // of the menu.
        EXPECT_TRUE(view->log.empty()) << c.label;
    }
    // Without a menu the right click tracks like any other.
    view->setContextMenu(nullptr);
    deliverMouse(Kind::MouseDown, 231, 122, Platform::SecondaryButton);
    // Looks at the first entry because the tracking that follows adds its own mouse up. The point
    // is 231 - 200 - 20 = 11 and 122 - 100 - 10 = 12.
    EXPECT_EQ(view->log.front(), "down 11,12");
}

TEST_F(ViewInputTest, TrackingEndsWithOneMouseUpAtTheLastPlaceWhenTheEventsRunDry)
{
    TestInputView* view = add(window->getRootView(), KTMakeRect(20, 10, 100, 80));
    // Both drags wait in the queue until the mouse down below starts the tracking loop. In the
    // view they are at 235 - 220 = 15, 125 - 110 = 15 and at 20, 21.
    postMouse(Kind::MouseDragged, 235, 125);
    postMouse(Kind::MouseDragged, 240, 131, Platform::AltModifier);
    deliverMouse(Kind::MouseDown, 230, 120, Platform::PrimaryButton, Platform::ShiftModifier);
    // With the queue empty the loop makes up a mouse up at the last drag, 20,21. Its flags are
    // those of the mouse down, 4 for Shift; the Alt held during the last drag would have given 8.
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10", "moved 15,15 from 10,10", "moved 20,21 from 15,15",
                             "up 20,21 flags 4"}));
    // A mouse up ends it at its own place with its own flags.
    view->log.clear();
    postMouse(Kind::MouseUp, 236, 126, Platform::AltModifier);
    deliverMouse(Kind::MouseDown, 230, 120, Platform::PrimaryButton, Platform::ShiftModifier);
    // Here the posted mouse up supplies both place and flags: 236 - 220 = 16, 126 - 110 = 16, and
    // 8 for Alt instead of the 4 of the press.
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10", "up 16,16 flags 8"}));
}

TEST_F(ViewInputTest, AViewThatDoesNotTrackLetsItsSuperviewTrack)
{
    TestInputView* outer = add(window->getRootView(), KTMakeRect(0, 0, 150, 90));
    TestInputView* inner = add(outer, KTMakeRect(20, 10, 50, 40));
    inner->tracks = false;
    // At (25, 15) in the window the point is inside both views. It would be 5,5 for the inner one;
    // the outer one tracks it and gets 25,15 in its own coordinates.
    deliverMouse(Kind::MouseDown, 225, 115);
    EXPECT_TRUE(inner->log.empty());
    EXPECT_EQ(outer->log, (std::vector<std::string>{"down 25,15", "up 25,15 flags 0"}));
}

TEST_F(ViewInputTest, TabWalksTheRingOfSubviewsAndSkipsDisabledViews)
{
    TestInputView* group = add(window->getRootView(), KTMakeRect(0, 0, 200, 100));
    TestInputView* a = add(group, KTMakeRect(0, 0, 10, 10));
    TestInputView* b = add(group, KTMakeRect(20, 0, 10, 10));
    TestInputView* c = add(group, KTMakeRect(40, 0, 10, 10));
    // Adding subviews does not link them. This call joins them in the order they were added and
    // closes the ring, so the last leads to the first.
    group->buildKeyboardNavigationChainForSubviews();
    EXPECT_EQ(c->getNextKeyboardNavigationTarget(), a);
    EXPECT_EQ(a->getPreviousKeyboardNavigationTarget(), c);
    KTRootView* root = window->getRootView();
    // Every step below counts from a, so the test stops here if a cannot take the focus.
    ASSERT_TRUE(a->makeFirstResponder());
    tab();
    EXPECT_EQ(root->getFirstResponder(), b);
    // Two more steps: b to c, then c back to a.
    tab();
    tab();
    EXPECT_EQ(root->getFirstResponder(), a) << "round the ring";
    // Shift reverses the direction, from a over the closed end of the ring to c.
    tab(true);
    EXPECT_EQ(root->getFirstResponder(), c);
    // The links stay as built. A disabled view is passed over during the walk, so c still leads to
    // a, and a now leads past b to c.
    b->navigable = false;
    tab();
    EXPECT_EQ(root->getFirstResponder(), a);
    tab();
    EXPECT_EQ(root->getFirstResponder(), c) << "b is skipped";
}

TEST_F(ViewInputTest, ARingWithoutAnEnabledViewEndsTheWalk)
{
    TestInputView* group = add(window->getRootView(), KTMakeRect(0, 0, 200, 100));
    TestInputView* views[3];
    for (int i = 0; i < 3; ++i)
        views[i] = add(group, KTMakeRect(20 * i, 0, 10, 10));
    group->buildKeyboardNavigationChainForSubviews();
    for (TestInputView* view : views)
        view->navigable = false;
    // With all three disabled the search must notice that it is back at its start and give up;
    // following the links alone would go round for ever.
    EXPECT_EQ(views[0]->getNextValidKeyboardNavigationTarget(), nullptr);
    EXPECT_EQ(views[0]->getPreviousValidKeyboardNavigationTarget(), nullptr);
    // The focus stays where it was.
    window->getRootView()->setFirstResponder(group);
    // No valid target means no change, rather than a cleared focus.
    views[0]->selectNextKeyboardNavigationTarget();
    EXPECT_EQ(window->getRootView()->getFirstResponder(), group);
    // Coming back to an enabled start answers the start.
    views[0]->navigable = true;
    // The walk passes views 1 and 2, both disabled, and returns to view 0. The start counts as a
    // candidate once it is enabled, so a single enabled view is its own next target.
    EXPECT_EQ(views[0]->getNextValidKeyboardNavigationTarget(), views[0]);
}

TEST_F(ViewInputTest, NavigationTargetsComeFromTheViewElseItsSuperview)
{
    TestInputView* group = add(window->getRootView(), KTMakeRect(0, 0, 200, 100));
    TestInputView* inner = add(group, KTMakeRect(0, 0, 10, 10));
    TestInputView* other = add(window->getRootView(), KTMakeRect(0, 0, 10, 10));
    // Neither inner nor group has a target yet, and being siblings under the root view gives them
    // none.
    EXPECT_EQ(inner->_findNextKeyboardNavigationTarget(), nullptr);
    group->setNextKeyboardNavigationTarget(other);
    // inner has no link of its own, so the one set on its superview is used, by the plain search
    // as well as by the one that checks for enabled views.
    EXPECT_EQ(inner->_findNextKeyboardNavigationTarget(), other);
    EXPECT_EQ(inner->getNextValidKeyboardNavigationTarget(), other);
    // A view whose next target is itself keeps the focus.
    inner->setNextKeyboardNavigationTarget(inner);
    inner->navigable = false;
    // A link to itself wins over two other rules: inner is returned although it is disabled, and
    // the superview's link to other is not consulted.
    EXPECT_EQ(inner->getNextValidKeyboardNavigationTarget(), inner);
    // Outside a root view nothing becomes first responder.
    KTRef<KTView> loose = KTRef<KTView>::adopt(KTNewObject<KTView>());
    EXPECT_FALSE(loose->makeFirstResponder());
    EXPECT_FALSE(loose->becomeKeyboardNavigationTarget());
    EXPECT_FALSE(loose->isFirstResponder());
}

TEST_F(ViewInputTest, TabWithoutNavigationIsAnOrdinaryKey)
{
    TestRecordingView* view = addView(window.get(), KTMakeRect(0, 0, 10, 10));
    view->consumesKeys = true;
    // Gives Tab somewhere to go, so that the focus staying on the view shows navigation is off and
    // not merely that a target is lacking.
    view->setNextKeyboardNavigationTarget(window->getRootView());
    window->getRootView()->setFirstResponder(view);
    application->setKeyboardNavigationEnabled(false);
    tab();
    // The tab character reaches handleKeyDown like any typed character.
    EXPECT_EQ(view->log.back(), "key \t flags 0");
    EXPECT_EQ(window->getRootView()->getFirstResponder(), view);
    // Unlinks the view from its own root view before the fixture takes the window down.
    view->setNextKeyboardNavigationTarget(nullptr);
}

TEST_F(ViewInputTest, TheViewActionsAreValidatedAndTheOthersClimb)
{
    const char* validated[] = {"KTZoomIn", "KTZoomOut", "KTZoomInVertically", "KTZoomOutVertically", "KTZoomInHorizontally",
        "KTZoomOutHorizontally", "KTScrollLeft", "KTScrollRight", "KTScrollUp", "KTScrollDown", "KTZoomToViewSize"};
    // Sits above the plain view and records what climbs to it, so an action that the view does not
    // consume shows up here.
    KTRef<TestActionRecordingView> superview = KTRef<TestActionRecordingView>::adopt(KTNewObject<TestActionRecordingView>());
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    superview->addSubview(view.get());
    for (const char* name : validated) {
        EXPECT_TRUE(view->validateActionName(KTString::createWithCString(name))) << name;
        view->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
    }
    for (const char* name : {"KTToolBoxWillOpen", "KTToolBoxDidClose"}) {
        // These two are consumed but not validated: handleAction accepts them while
        // validateActionName answers false.
        EXPECT_FALSE(view->validateActionName(KTString::createWithCString(name))) << name;
        view->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
    }
    EXPECT_TRUE(superview->received.empty()) << "every view action is consumed";
    EXPECT_FALSE(view->validateActionName(KTSTR("KTCopy")));
    view->handleAction(KTAction::createWithName(KTSTR("KTCopy")));
    ASSERT_EQ(superview->received.size(), 1u);
    // KTCopy is neither validated nor consumed by a plain view, so it is the one action that
    // reaches the superview.
    EXPECT_EQ(superview->received[0].name, "KTCopy");
    superview->removeAllSubviews();
}

TEST_F(ViewInputTest, ScrollActionsMoveTheVisibleAreaByAThird)
{
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clip->setFrame(KTMakeRect(0, 0, 300, 150));
    KTRef<KTView> document = KTRef<KTView>::adopt(KTNewObject<KTView>());
    document->setFrame(KTMakeRect(0, 0, 1000, 1000));
    clip->setDocumentView(document.get());
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {
        // 0.333 of 300 is 99.9; offsets are whole numbers.
        {"KTScrollLeft", 99, 0},
        {"KTScrollLeft", 198, 0},
        // 198 - 99.9 truncates to 98.
        {"KTScrollRight", 98, 0},
        {"KTScrollUp", 98, 49},
        {"KTScrollDown", 98, 0},
        {"KTScrollDown", 98, 0},
        {"KTScrollRight", 0, 0},
        {"KTScrollRight", 0, 0},
    };
    for (const Case& c : cases) {
        // The action goes to the document, yet it is the clip view around it whose offset moves.
        document->handleAction(KTAction::createWithName(KTString::createWithCString(c.name)));
        EXPECT_EQ(clip->getDocumentViewOffset().x, c.x) << c.name;
        EXPECT_EQ(clip->getDocumentViewOffset().y, c.y) << c.name;
    }
    // A page is the size of the clip view, not that of the 1000 x 1000 document.
    EXPECT_EQ(document->getPageScrollAmount().width, 300);
    EXPECT_EQ(document->getPageScrollAmount().height, 150);
    EXPECT_EQ(document->getLineScrollAmount(), 1.0f);
}

TEST_F(ViewInputTest, AViewPrintsAsOnePageOfItsBounds)
{
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(5, 6, 70, 80));
    EXPECT_EQ(view->getPageCount(), 1);
    EXPECT_EQ(view->getPageRange().location, 1);
    EXPECT_EQ(view->getPageRange().length, 1);
    // Pages count from 1 and there is one, but index 5 gets an answer too: the bounds, with origin
    // 0 instead of the frame's 5.
    const _KTRect page = view->getRectOfPageAtIndex(5);
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.width, 70);
    EXPECT_EQ(page.height, 80);
    EXPECT_EQ(view->getAutoContextMenuTimeInterval(), -1.0);
    EXPECT_FALSE(view->acceptsMouseEventsOutOfBounds());
}

TEST_F(ViewInputTest, AdditionalPreviousRespondersFollowTheSubviews)
{
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    KTRef<KTView> subview = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->addSubview(subview.get());
    KTRef<TestActionRecorder> extra = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    view->addAdditionalPreviousResponder(extra.get());
    KTList* responders = view->getSubresponders();
    ASSERT_EQ(responders->getCount(), 2);
    // Subviews come first and the added responders after them.
    EXPECT_EQ(responders->getObjectAtIndex(0), subview.get());
    EXPECT_EQ(responders->getObjectAtIndex(1), extra.get());
    // Removing nullptr, or a subview that was never added as an additional responder, changes
    // nothing. Only the third call takes one out, from two to one.
    view->removeAdditionalPreviousResponder(nullptr);
    view->removeAdditionalPreviousResponder(subview.get());
    view->removeAdditionalPreviousResponder(extra.get());
    EXPECT_EQ(view->getSubresponders()->getCount(), 1);
    view->removeAllSubviews();
}

TEST_F(ViewInputTest, AfterAMouseEventTheCursorOfTheViewUnderTheMouseShows)
{
    TestInputView* view = add(window->getRootView(), KTMakeRect(20, 10, 50, 40));
    // The cursor does not depend on tracking: a view that leaves the mouse to its superview is
    // still asked.
    view->tracks = false;
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSize(KTMakeSize(16, 16));
    KTCursor* cross = KTCursor::createWithImageAndHotSpot(image.get(), KTMakePoint(7, 7));
    view->setCursor(cross);
    const Platform::WindowIdentifier identifier = window->getPrivate();
    deliverMouse(Kind::MouseMoved, 230, 120);
    EXPECT_EQ(window->getRootView()->getCurrentCursor(), cross);
    EXPECT_EQ(headless()->getWindowCursorWidth(identifier), 16);
    ASSERT_FALSE(view->cursorPoints.empty());
    // 230 - 200 - 20 = 10.
    EXPECT_EQ(view->cursorPoints.back().x, 10) << "asked in its own coordinates";
    // The same cursor again changes nothing on the platform.
    const int changes = headless()->getCursorChangeCount();
    deliverMouse(Kind::MouseMoved, 231, 121);
    EXPECT_EQ(headless()->getCursorChangeCount(), changes);
    // Outside the view the root view's own (none): the arrow.
    deliverMouse(Kind::MouseMoved, 350, 180);
    EXPECT_EQ(window->getRootView()->getCurrentCursor(), nullptr);
    EXPECT_EQ(headless()->getWindowCursorWidth(identifier), 0);
}

} // namespace
