// The disclosure triangle: opening and closing a band of its window with a
// content window, the views that move, grow or stay, the minimum size,
// clicks, the state drawn and the failure without a content window.
#include "Controls/KTButtonTestSupport.h"
#include "Controls/KTControlTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTUserInterface/Controls/KTTriangle.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

std::string text(_KTRect r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + ")";
}

class TriangleTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        // The base class makes the window, the recorder and the event support that the following
        // lines use, so it must run first.
        ControlWindowTest::SetUp();
        window->sizeContentTo(300, 200);
        window->setMinContentSize(KTMakeSize(100, 150));
        triangle = KTRef<KTTriangle>::adopt(KTNewObject<KTTriangle>());
        install(triangle.get(), KTMakeRect(10, 40, 16, 16));
        content = makeWindow();
        content->sizeContentTo(250, 120);
        disclosed = addView(content.get(), KTMakeRect(5, 7, 100, 20));
        // The closed band is a line at y = 60 from x = 20 to the right edge at 300. Its zero
        // height grows on opening by the content window's height of 120.
        triangle->setCollapsedContentRect(KTMakeRect(20, 60, 280, 0));
    }

    KTRef<KTTriangle> triangle;
    KTRef<KTWindow> content;
    TestRecordingView* disclosed = nullptr;
};

TEST_F(TriangleTest, OpeningGrowsTheWindowAroundTheDisclosedViewsAndClosingUndoesIt)
{
    // The band opens at y = 60 by 120. Views starting at 60 or lower move: 60 becomes 180 and 150
    // becomes 270. The view reaching from 0 to 200 grows to 320. The one from 20 to 61 overlaps
    // the band by a single unit and is still left alone.
    struct Case {
        const char* label;
        _KTRect before;
        _KTRect open;
    } cases[] = {
        {"at the band's top moves", {0, 60, 50, 10}, {0, 180, 50, 10}},
        {"below the band moves", {0, 150, 50, 30}, {0, 270, 50, 30}},
        {"across the band grows", {250, 0, 40, 200}, {250, 0, 40, 320}},
        {"ending one below the top stays", {100, 20, 50, 41}, {100, 20, 50, 41}},
        {"above the band stays", {100, 0, 50, 30}, {100, 0, 50, 30}},
    };
    std::vector<TestRecordingView*> views;
    for (const Case& c : cases)
        views.push_back(addView(window.get(), c.before));
    triangle->setContentWindow(content.get());

    triangle->open();
    EXPECT_TRUE(triangle->isOpen());
    EXPECT_EQ(window->getContentSize().height, 320.0f);
    // The minimum height rises with the window, 150 + 120 = 270, so the open band cannot be
    // squeezed out. The width is not touched, as the band grows downwards.
    EXPECT_EQ(window->getMinContentSize().height, 270.0f);
    EXPECT_EQ(window->getMinContentSize().width, 100.0f);
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_TRUE(sameRect(views[i]->getFrame(), cases[i].open)) << cases[i].label << ": " << text(views[i]->getFrame());
    EXPECT_EQ(disclosed->getEffectiveWindow(), window.get());
    // The view itself changes windows and is offset by the band's corner: 5 + 20 = 25 and 7 + 60 =
    // 67.
    EXPECT_TRUE(sameRect(disclosed->getFrame(), KTMakeRect(25, 67, 100, 20))) << text(disclosed->getFrame());
    EXPECT_EQ(content->getContentSize().width, 280.0f) << "the content window takes the band's width";
    EXPECT_EQ(recorder->received.size(), 1u);

    triangle->close();
    EXPECT_TRUE(triangle->isClosed());
    EXPECT_EQ(window->getContentSize().height, 200.0f);
    EXPECT_EQ(window->getMinContentSize().height, 150.0f);
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_TRUE(sameRect(views[i]->getFrame(), cases[i].before)) << cases[i].label << ": " << text(views[i]->getFrame());
    EXPECT_EQ(disclosed->getEffectiveWindow(), content.get());
    // The offset is taken off again, so repeated opening and closing does not make the view drift.
    EXPECT_TRUE(sameRect(disclosed->getFrame(), KTMakeRect(5, 7, 100, 20)));
    EXPECT_EQ(recorder->received.size(), 2u);
}

TEST_F(TriangleTest, OpeningAnOpenTriangleOrClosingAClosedOneSendsNothing)
{
    triangle->close();
    EXPECT_TRUE(recorder->received.empty());
    triangle->open();
    triangle->open();
    // The first call changes the state and sends, even without a content window; the second finds
    // the triangle open and does nothing.
    EXPECT_EQ(recorder->received.size(), 1u);
    // The value set directly changes the state drawn, moving nothing.
    triangle->setContentWindow(content.get());
    triangle->setIntValue(0);
    // Ends on the open value while the view is still in the content window. If setting the value
    // moved views, this step would have brought it over.
    triangle->setIntValue(1);
    EXPECT_EQ(disclosed->getEffectiveWindow(), content.get());
}

TEST_F(TriangleTest, MovingContentWithoutAContentWindowFails)
{
    // The two moving steps insist on a content window themselves, whereas open leaves them out
    // when there is none.
    EXPECT_EQ(failedAssertion([&] { triangle->_addContentViews(); }), "_contentWindow");
    EXPECT_EQ(failedAssertion([&] { triangle->_removeContentViews(); }), "_contentWindow");
    triangle->open();
    EXPECT_TRUE(triangle->isOpen()) << "open alone moves nothing";
}

TEST_F(TriangleTest, AClickToggles_ReleasedOutsideItChangesNothing)
{
    triangle->setContentWindow(content.get());
    // The release is posted first because the press is tracked while it is delivered and looks for
    // its end in the queue.
    post(Kind::MouseUp, triangle.get(), 8, 8);
    press(triangle.get(), 8, 8);
    EXPECT_TRUE(triangle->isOpen());
    EXPECT_EQ(disclosed->getEffectiveWindow(), window.get());
    EXPECT_FALSE(triangle->isPressed());

    // The triangle is 16 wide, so x = 40 is well outside, and the release there must neither close
    // it nor send a second action.
    post(Kind::MouseDragged, triangle.get(), 40, 8);
    post(Kind::MouseUp, triangle.get(), 40, 8);
    press(triangle.get(), 8, 8);
    EXPECT_TRUE(triangle->isOpen());
    EXPECT_EQ(recorder->received.size(), 1u);

    triangle->setEnabled(false);
    post(Kind::MouseUp, triangle.get(), 8, 8);
    press(triangle.get(), 8, 8);
    EXPECT_TRUE(triangle->isOpen()) << "disabled";
    Platform::InputEvent left;
    // The disabled triangle did not track, so its release is still queued. It is drained here to
    // keep it from being taken by a later test.
    while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
    }
}

TEST_F(TriangleTest, TheSuperviewsGrowthMovesTheCollapsedRectangle)
{
    triangle->setContentWindow(content.get());
    triangle->adjust(KTMakeSize(300, 200), KTMakeSize(330, 250));
    // The superview grew by 30 and 50. The band keeps its left edge and gets wider, 280 + 30 =
    // 310, and moves down, 60 + 50 = 110, while its height stays 0.
    EXPECT_TRUE(sameRect(triangle->getCollapsedContentRect(), KTMakeRect(20, 110, 310, 0)));
}

TEST_F(TriangleTest, TheAppearanceDrawsTheStateAsButtonState)
{
    KTRef<TestSpyAppearance> spy = KTRef<TestSpyAppearance>::adopt(KTNewObject<TestSpyAppearance>());
    KTAppearance::setCurrentAppearance(spy.get());
    for (int open : {0, 1}) {
        triangle->setIntValue(open);
        // Forgets what was drawn before, and the redraw is then requested outright, so that
        // exactly one background call is expected even when the value did not change.
        spy->calls.clear();
        triangle->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
        const std::vector<TestDrawCall> calls = spy->callsOf("background");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].type, 20);
        EXPECT_EQ(calls[0].state, open);
        EXPECT_FALSE(calls[0].focused);
    }
}

} // namespace
